// The cleared job state.  The module data live from one job to the next (sequential runs, a
// second run from the menu), so every control-file read starts here: whole records are
// reset to their defaults, so that a field added to a record later is cleared with it.  The
// few fields that the reader sets before this call, or that outlive a read, are carried over.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"

#include <algorithm>
#include <string>
#include <type_traits>

namespace Refinement_Codes {

using namespace Engine_State;

namespace {

// An array of plain entries is made afresh rather than filled: this clear comes right after
// the arrays are made for the run dimensions, and writing every entry would touch all the room
// they reserve, where fresh zero pages cost nothing until the job writes them.  The values are
// the same either way.
template <class E, class T>
void Make_Afresh(platform::Array1<E>& a, const T& value) {
  a.allocate(a.lbound(), a.ubound(), E(value));
}
template <class E, class T>
void Make_Afresh(platform::Array2<E>& a, const T& value) {
  a.allocate(a.lbound(1), a.ubound(1), a.lbound(2), a.ubound(2), E(value));
}
template <class E, class T>
void Make_Afresh(platform::Array3<E>& a, const T& value) {
  a.allocate(a.lbound(1), a.ubound(1), a.lbound(2), a.ubound(2), a.lbound(3), a.ubound(3), E(value));
}

template <class A, class T>
void Fill_If_Allocated(A& array, const T& value) {
  if (!array.allocated()) return;
  if constexpr (std::is_trivially_copyable_v<std::remove_cvref_t<decltype(*array.data())>>)
    Make_Afresh(array, value);
  else
    array.fill(value);
}

template <int N>
void Clear_Slots(Slot_Group<N>& g) {
  g.Value.fill(0.0f);
  g.Mult.fill(0.0f);
  g.Lcode.fill(0);
}

}  // namespace

void Clear_Job_Settings() {
  Run_IO::IO_Error_Flag = false;
  Run_IO::IO_Error_Message.clear();
  // Aut and Opt are the job line's and the four coefficients of the orbital models are set
  // once for the process: they outlive the clearing.
  const bool aut = Job.Aut, opt = Job.Opt;
  std::array<std::array<float, 4>, 50> coefficients;
  for (std::size_t i = 0; i < coefficients.size(); ++i) coefficients[i] = Job.Orbital_Models[i].Coefficients;
  Job = Job_Record{};
  Job.Aut = aut;
  Job.Opt = opt;
  for (std::size_t i = 0; i < coefficients.size(); ++i) Job.Orbital_Models[i].Coefficients = coefficients[i];
  Phase.for_all([](Phase_Record& r) { r.Special_Ref_Base = 97; });
}

void Clear_Pattern_Settings() {
  Pattern.for_all([](Pattern_Record& r) {
    // The reader sets the pattern flags before it clears the job state.
    const int flag = r.Pattern_Flag;
    r = Pattern_Record{};
    r.Pattern_Flag = flag;
  });
  // A first pattern without a wavelength line is a Cu K-alpha doublet.
  Pattern(1).Lambda1 = 1.54056f;
  Pattern(1).Lambda2 = 1.54439f;
  Pattern(1).Wavelength_Weights = {1.0f, 0.5f};
  Refinement_Controls = Refinement_Controls_Record{};
  // The scattering entries of every pattern: names blanked, values zeroed, the count kept.
  Clear_Species_Form_Factor_Arrays();
}

void Clear_Phase_Data() {
  Phase.for_all([](Phase_Record& r) {
    // The domain sets are the magnetic reader's, which keeps them across reads.
    const int domain_set = r.Domain_Set_Index;
    r = Phase_Record{};
    r.Domain_Set_Index = domain_set;
  });
  Atom.fill(Atom_Record{});
}

void Clear_Phase_Pattern_Data(Arrays_State arrays) {
  Phase_Pattern.fill(Phase_Pattern_Record{});
  Phase_Pattern(1, 1).Jtyp = 2;
  if (arrays == Arrays_State::Written) Fill_If_Allocated(Run_Dimensions::SPEC_REF, false);
}

void Clear_Refinement_Data(Arrays_State arrays) {
  using namespace Run_Dimensions;
  Pattern.for_all([](Pattern_Record& r) { Clear_Slots(r.Global); });
  Phase_Pattern.for_all([](Phase_Pattern_Record& r) { Clear_Slots(r.Slots); });
  Atom.for_all([](Atom_Record& r) {
    Clear_Slots(r.Slots);
    r.Atom_Label.clear();
    r.Typ.clear();
  });
  Phase.for_all([](Phase_Record& r) {
    r.Minus_K_Flag.clear();
    for (std::string& label : r.Furth_Label) label.clear();
  });
  // A phase whose control file gives no profile values starts from these (phase 1 of
  // pattern 1 only).
  auto& start = Phase_Pattern(1, 1).Slots.Value;
  start[0] = 0.001f;     // scale factor
  start[2] = 0.004133f;  // U
  start[3] = -0.007618f;  // V
  start[4] = 0.006255f;  // W
  start[14] = 0.018961f;  // X

  // Arrays fresh from the allocation hold zeros and empty texts already; of them only Code_ph
  // starts from another value.
  if (arrays == Arrays_State::Just_Allocated) {
    Fill_If_Allocated(Code_ph, std::int8_t{1});
    return;
  }
  // The names are blanked over the run dimension, within the room the array has.
  if (NAMPAR.allocated())
    for (int i = 1; i <= std::min(MaxPARAM, NAMPAR.ubound()); ++i) NAMPAR(i).clear();
  for (auto* a : {&ILI, &NUMPAR, &JPOUT, &IANA}) Fill_If_Allocated(*a, 0);
  for (auto* a : {&SHF, &VLIM1, &VLIM2, &DERIV, &VX, &DVX, &VALX, &SVALX, &TANN, &TANN2, &HSS}) Fill_If_Allocated(*a, 0.0f);
  Fill_If_Allocated(VL_Ch, false);
  for (auto* a : {&RJAC, &SOLUC, &DERSTO, &FF, &PHASEN, &HALFL, &HALFG, &GAM, &GGI, &CCI, &ALFI, &BETI, &SL_I, &DL_I,
                  &ASFA, &BSFA, &FOBS, &SIGM, &CORR, &TXV, &Y, &VAR, &YC, &BK})
    Fill_If_Allocated(*a, 0.0f);
  for (auto* a : {&IREFS, &MLT, &ICOD, &IHKL, &IWW}) Fill_If_Allocated(*a, 0);
  Fill_If_Allocated(KR, std::int64_t{0});
  Fill_If_Allocated(REFS, 0.0f);
  Fill_If_Allocated(Mhv, 0.0);
  Fill_If_Allocated(extraSXinfo, std::string());
  Fill_If_Allocated(Code_ph, std::int8_t{1});
}

// The per-pattern sums and reliability factors join this step with the subsystems that keep
// them.
void Clear_Statistics() {
  Working_Cell.fill(0.0f);
  Reciprocal_Form = {};
}

void Clear_Work_Arrays(Arrays_State arrays) {
  Forget_Code_Errors();
  Clear_Job_Settings();
  Clear_Pattern_Settings();
  Clear_Phase_Data();
  Clear_Phase_Pattern_Data(arrays);
  Clear_Refinement_Data(arrays);
  Clear_Statistics();
}

}  // namespace Refinement_Codes

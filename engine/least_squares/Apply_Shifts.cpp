// The shift rule of a slot, the walk over the job's blocks of slots, and the shifts of the
// atoms (positions, modulation, anisotropic and form-factor slots) and of the global
// parameters of every pattern with their repairs.
#include "engine/least_squares/Apply_Shifts.h"

#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Least_Squares.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/state/Profile_Kinds.h"
#include "platform/format.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace Least_Squares {

// One mark per refinement code, indexed by the code itself with index 0 left for unrefined slots.
// Start_Shift_Application sizes and clears it, so that call must come before the first Shift_Slot.
// The marks are shared by the atom and global blocks alike: a code is booked once per application,
// whichever block reaches it first.
std::vector<bool> Recorded_Marks;
// Indexed by slot number, so entry 0 is spare and slot k sits at k, while the owners' Value, Mult
// and Lcode arrays hold it at k - 1. Each run overwrites these entries, so a block must be copied
// into the record before the next owner is shifted.
std::array<float, Work_Slots + 1> Shift_Work{}, Sigma_Work{};
int Limit_Hits = 0;
int Mixing_Withdrawals = 0;
Applied_Record Applied;

using namespace Engine_State;

// ---------------------------------------------------------------------------------------
// The shift rule
// ---------------------------------------------------------------------------------------

void Start_Shift_Application() {
  // One mark for every parameter the run may refine, however many that is.
  Recorded_Marks.assign(std::size_t(std::max(Run_Dimensions::MaxPARAM, 0) + 1), false);
  // Nre is also the switch that sends codes 1 to N_Refined_Par through the limit routine in
  // Add_Shift, so their entries are cleared here before a new application.
  if (Job.Nre != 0)
    for (int k = 1; k <= Job.N_Refined_Par; ++k) Run_Dimensions::IANA(k) = 0;
  Limit_Hits = 0;
  Mixing_Withdrawals = 0;
  Shift_Work.fill(0.0f);
  Sigma_Work.fill(0.0f);
}

// Returns true when the shift was simply added and false when the limit routine decided the new
// value. Shift and multiplier arrive by value, so the caller's Shift_Work entry keeps the shift
// that was asked for.
bool Add_Shift(float& value, float shift, float mult, int code) {
  if (Job.Nre != 0 && code <= Job.N_Refined_Par) {
    Apply_Shift_With_Limits(value, shift, mult, code, Limit_Hits);
    return false;
  }
  value = value + shift;
  return true;
}

void Book_Parameter(int code, float mult, float value, float sigma, float shift) {
  using namespace Run_Dimensions;
  // The first slot with a positive multiplier represents the parameter. If slots with multipliers
  // -1.0, 0.5 and 1.0 share a code and come in that order, the second is booked: its own value,
  // with sigma and shift already scaled by 0.5. The code must lie within the marks, since the
  // index is not checked.
  if (Recorded_Marks[std::size_t(code)] || mult <= 0.0f) return;
  VALX(code) = value;
  SVALX(code) = sigma;
  DVX(code) = shift;
  Recorded_Marks[std::size_t(code)] = true;
}

bool Shift_Slot(float& value, int code, float mult, float relax, int slot, bool cap_sigma, float crazy_limit) {
  using namespace Run_Dimensions;
  // An unrefined slot keeps its value, but its work entries must still be zeroed, or the record
  // would show the shift of the previous owner in this slot.
  if (code == 0) {
    Shift_Work[std::size_t(slot)] = Sigma_Work[std::size_t(slot)] = 0.0f;
    return false;
  }
  // The sigma comes from the diagonal element of the code and takes the multiplier but not the
  // relaxation factor. With mult 0.5, relax 0.8, RJAC 0.0004 and VX 0.02, sigma is 0.5 * 0.02 =
  // 0.01 and shift is 0.5 * 0.8 * 0.02 = 0.008.
  float sigma = std::fabs(mult * std::sqrt(std::fabs(RJAC(code, code))));
  float shift = mult * relax * VX(code);
  bool discarded = false;
  // A limit of zero or less turns this check off. The comparison is on the slot's own shift, after
  // multiplier and relaxation, and a shift exactly at the limit still passes. A discarded shift
  // goes on as zero, so the parameter is still booked, with zero shift and sigma.
  if (crazy_limit > 0.0f && std::fabs(shift) > crazy_limit) {
    shift = sigma = 0.0f;
    discarded = true;
  }
  Shift_Work[std::size_t(slot)] = shift;
  Sigma_Work[std::size_t(slot)] = sigma;
  Add_Shift(value, shift, mult, code);
  Book_Parameter(code, mult, value, sigma, shift);
  // The cap comes after the booking, so a sigma of 2.5 is stored in SVALX as 2.5 and only the work
  // entry, later copied to the record, becomes 0.999999.
  if (cap_sigma && sigma >= 1.0f) Sigma_Work[std::size_t(slot)] = 0.999999f;
  return discarded;
}

// ---------------------------------------------------------------------------------------
// Notes
// ---------------------------------------------------------------------------------------

void Note_Warning(Shift_Notes& notes, std::string_view screen, std::string_view out) {
  // One event gives two notes, since the screen and the output unit may carry different wording;
  // the order of the list is the order of writing.
  notes.push_back({Shift_Note::Kind::Screen, "", std::string(screen), "", 0});
  notes.push_back({Shift_Note::Kind::Out, "(A)", std::string(out), "", 0});
}

void Write_Shift_Notes(const Shift_Notes& notes) {
  for (const Shift_Note& n : notes) switch (n.kind) {
      case Shift_Note::Kind::Screen: Run_IO::Write_Screen_Line(n.text); break;
      case Shift_Note::Kind::Message: Run_IO::Write_Message_Value(n.text, n.number, 0.0f, 1); break;
      case Shift_Note::Kind::Out:
        // The format must match the number of texts: an empty text2 means a format with one A,
        // such as "(A)", and a filled one needs a second, such as "(/,A,/,A)".
        if (n.text2.empty())
          platform::Write(Out_Unit, n.format, n.text);
        else
          platform::Write(Out_Unit, n.format, n.text, n.text2);
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Classes of a phase
// ---------------------------------------------------------------------------------------

bool Structural_Phase(int phase) {
  // The sign of Jbt is dropped here because it carries a separate choice, read in
  // Spherical_Moments.
  const int jbt = std::abs(Phase(phase).Jbt);
  return jbt != 2 && jbt != 3;
}

bool Magnetic_Phase(int phase) {
  const auto& ph = Phase(phase);
  const int jbt = std::abs(ph.Jbt);
  // Kinds 10 and 15 count as magnetic only when MagMat is nonzero; kinds 1 and 5, or the Shubnikov
  // flag, are enough alone.
  return jbt == 1 || jbt == 5 || ph.Shubnikov_Flag || ((jbt == 10 || jbt == 15) && ph.MagMat != 0);
}

Phase_Scan Scan_Magnetic_Atoms(int phase) {
  Phase_Scan scan;
  const auto& ph = Phase(phase);
  const int first = Control_File::Atom_Offset(phase);
  for (int n = first + 1; n <= first + ph.Nat; ++n) {
    const auto& atom = Atom(n);
    // Index 11 is slot 12. This test stands before the break below, so the atom that ends the walk
    // still counts for it.
    if (Phase_Kind(ph.Jbt).magnetic_modes && atom.Slots.Value[11] > 1.0f) scan.spherical_moments = true;
    // In the crystal-and-magnetic layout N_t 2 gives betas without a moment: they are refined in
    // a magnetic phase as in a nuclear one.
    const bool betas_only = atom.N_t == 2 && (Phase_Kind(ph.Jbt).crystal_and_magnetic || Phase_Kind(ph.Jbt).modulated);
    if (atom.N_t == 3 || betas_only) {
      scan.anisotropic_atom = true;
      break;
    }
  }
  return scan;
}

bool Spherical_Moments(int phase, const Phase_Scan& scan) {
  const int jbt = Phase(phase).Jbt;
  // For kind -6 the atoms decide through the scan; for the other kinds a negative Jbt is the
  // answer by itself.
  return jbt == -6 ? scan.spherical_moments : jbt < 0;
}

Magnetic_Model Choose_Magnetic_Model(int phase, bool spherical_moments) {
  const auto& ph = Phase(phase);
  // The tests go by precedence: a conical spiral wins over Hel 2, which wins over basis functions,
  // so a phase that meets several conditions gets the first. Spherical moments matter only when
  // none of the three applies.
  if (Phase_Kind(ph.Jbt).conical_spiral) return Magnetic_Model::Conical;
  if (ph.Hel == 2) return Magnetic_Model::Helix;
  if (std::abs(ph.Jbt) == 1 && ph.Isy == -2) return Magnetic_Model::Basis_Functions;
  if (spherical_moments) return Magnetic_Model::Spherical;
  return Magnetic_Model::Components;
}

// The remainder keeps the sign of the angle: 725 gives 5 and -370 gives -10, not 350.
float Angle_Remainder(float degrees) { return std::fmod(degrees, 360.0f); }

bool Any_Pattern_Refined() {
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p)
    if (Pattern(p).Pattern_Flag != 0) return true;
  return false;
}

// The phase has displacement waves (a modulated phase may carry only other waves).
bool Modulated_Displacements(int phase) {
  const int first = Control_File::Atom_Offset(phase);
  for (int n = first + 1; n <= first + Phase(phase).Nat; ++n) {
    const auto& atom = Atom(n);
    // The wave count is cut to the size of Wave_Dep so that a larger Nki cannot read past the
    // array.
    for (int w = 0; w < std::min(atom.Nki, int(atom.Wave_Dep.size())); ++w)
      if (atom.Wave_Dep[std::size_t(w)] != 0) return true;
  }
  return false;
}

Slot_Range Wave_Slots(int phase, int n) {
  // The test for displacement waves covers the whole phase: once one atom has them, the other
  // atoms with waves get a range too.
  if (!Phase_Kind(Phase(phase).Jbt).modulated || !Modulated_Displacements(phase)) return {};
  const auto& atom = Atom(n);
  const int waves = std::min(atom.Nki, int(atom.Wave_Dep.size()));
  // Each wave takes seven slots from 19 on, so two waves give 19 to 32. An atom without waves gets
  // the empty range, which callers recognise by last lying below first.
  return waves > 0 ? Slot_Range{19, 18 + 7 * waves} : Slot_Range{};
}

// ---------------------------------------------------------------------------------------
// The record
// ---------------------------------------------------------------------------------------

Applied_Phase& Applied_Of_Phase(int phase) {
  // The list grows on demand and phases are numbered from 1. Growth may move the entries, so take
  // a new reference after a call that can enlarge the list.
  if (int(Applied.phases.size()) < phase) Applied.phases.resize(std::size_t(phase));
  return Applied.phases[std::size_t(phase - 1)];
}

Applied_Atom& Applied_Of_Atom(int phase, int n) {
  Applied_Phase& ph = Applied_Of_Phase(phase);
  // Atom numbers run through all phases, the record through one. With an offset of 12, atom 15 is
  // the third of its phase and sits at index 2.
  const int i = n - Control_File::Atom_Offset(phase);
  if (int(ph.atoms.size()) < i) ph.atoms.resize(std::size_t(i));
  return ph.atoms[std::size_t(i - 1)];
}

Applied_Profile& Applied_Of_Profile(int pattern, int phase) {
  Applied_Phase& ph = Applied_Of_Phase(phase);
  if (int(ph.profiles.size()) < pattern) ph.profiles.resize(std::size_t(pattern));
  return ph.profiles[std::size_t(pattern - 1)];
}

Applied_Global& Applied_Of_Pattern(int p) {
  if (int(Applied.patterns.size()) < p) Applied.patterns.resize(std::size_t(p));
  return Applied.patterns[std::size_t(p - 1)];
}

void Start_Applied_Record() {
  // Marks, counters and work arrays are reset before anything is shifted. The atom blocks of an
  // earlier application are not cleared below, only their notes, so a block is current only if its
  // run has been made again.
  Start_Shift_Application();
  for (int phase = 1; phase <= Job.Nph; ++phase) {
    Applied_Phase& ph = Applied_Of_Phase(phase);
    ph.scan = {};
    // Taken here because it has to be the cell as it stood ahead of this application's shifts.
    ph.cell_before = Phase(phase).Phase_Cell_Record;
    for (Applied_Atom& a : ph.atoms) a.form_notes.clear();
    for (Applied_Profile& pr : ph.profiles) {
      pr.applied = false;
      pr.at_shift.clear();
      pr.at_repair.clear();
      pr.at_orientation.clear();
    }
  }
  for (Applied_Global& g : Applied.patterns) g.microabsorption.clear();
  for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) {
    const Pattern_Record& pt = std::as_const(Pattern)(p);
    // Must be decided before the shifts: a refined slot 9 makes Apply_Global_Shifts set both
    // wavelengths equal, after which the difference would be zero and the doublet no longer seen.
    Applied.doublet[std::size_t(p - 1)] = std::fabs(pt.Lambda1 - pt.Lambda2) > 1.0e-6f;
  }
}

// ---------------------------------------------------------------------------------------
// The walk over a block of slots
// ---------------------------------------------------------------------------------------

namespace {

// A run of slots first..last of one owner's slot arrays, each shifted by the rule with the
// owner's relaxation factor.
struct Slot_Run {
  // The pointers refer to the owner's arrays and own nothing, so a run is built for one call of
  // Apply_Run and not kept.
  float* value;
  const float* mult;
  const int* lcode;
  // Slot numbers from 1, both ends included. The last slot must exist in the group, as nothing
  // checks it; a last below first shifts nothing.
  int first, last;
  float relax;
  bool cap_sigma;
};

void Apply_Run(const Slot_Run& r) {
  for (int k = r.first; k <= r.last; ++k) {
    const std::size_t i = std::size_t(k - 1);
    Shift_Slot(r.value[i], r.lcode[i], r.mult[i], r.relax, k, r.cap_sigma);
  }
}

template <int N>
Slot_Run Run_Of(Slot_Group<N>& g, int first, int last, float relax, bool cap_sigma) {
  return {g.Value.data(), g.Mult.data(), g.Lcode.data(), first, last, relax, cap_sigma};
}

void Keep_Block(Atom_Block& b, const Atom_Record& atom) {
  // The whole work row is copied, not just the slots of the last run. Entries outside that run may
  // be left over from an earlier owner, so read a block only within its own slot range.
  std::copy(Shift_Work.begin(), Shift_Work.begin() + Atom_Slots + 1, b.shift.begin());
  std::copy(Sigma_Work.begin(), Sigma_Work.begin() + Atom_Slots + 1, b.sigma.begin());
  b.value = atom.Slots.Value;
}

// Largest change a form-factor slot may make in one application, compared with the shift after
// multiplier and relaxation.
constexpr float Crazy_Shift = 10.0f;

}  // namespace

// ---------------------------------------------------------------------------------------
// Atoms
// ---------------------------------------------------------------------------------------

void Apply_Atom_Shifts(int phase) {
  const auto& ph = Phase(phase);
  Applied_Phase& rec = Applied_Of_Phase(phase);
  if (!Structural_Phase(phase)) return;
  const bool magnetic = Magnetic_Phase(phase);
  // The scan is stored in the record because Anisotropic_Slots and Spherical_Moments depend on it
  // later; this function therefore has to run first for each phase.
  rec.scan = magnetic ? Scan_Magnetic_Atoms(phase) : Phase_Scan{};
  // Slots 6 to 8 join the run only in a phase without magnetic part and with at least one refined
  // pattern; otherwise the run stops at slot 5.
  const int leading = !magnetic && Any_Pattern_Refined() ? 8 : 5;
  const float r_at = Refinement_Controls.R_at;
  const int first = Control_File::Atom_Offset(phase);
  for (int n = first + 1; n <= first + ph.Nat; ++n) {
    auto& atom = Atom(n);
    Apply_Run(Run_Of(atom.Slots, 1, leading, r_at, true));
    Keep_Block(Applied_Of_Atom(phase, n).positions, atom);
  }
  // A second walk, so all leading slots of the phase are booked before any wave slot. Joining the
  // loops would change which slot represents a code shared between them.
  for (int n = first + 1; n <= first + ph.Nat; ++n) {
    const Slot_Range waves = Wave_Slots(phase, n);
    if (waves.last < waves.first) continue;
    auto& atom = Atom(n);
    Apply_Run(Run_Of(atom.Slots, waves.first, waves.last, r_at, true));
    Keep_Block(Applied_Of_Atom(phase, n).modulation, atom);
  }
}

bool Anisotropic_Atoms(int phase, const Phase_Scan& scan) {
  const int kind = Phase(phase).Atom_Extra_Lines;  // the richest kind of atom data of the phase
  // A magnetic phase goes by what the scan found in its atoms, other phases by the kind of atom
  // data alone.
  return Magnetic_Phase(phase) ? scan.anisotropic_atom : (kind == 1 || kind == 3 || kind == 4);
}

Slot_Range Anisotropic_Slots(int phase) {
  const auto& ph = Phase(phase);
  if (!Structural_Phase(phase)) return {};
  if (!Anisotropic_Atoms(phase, Applied_Of_Phase(phase).scan)) return {};
  // In kind 4 the block is slots 9 to 15, elsewhere 13 to 18. The form-factor loop uses the same
  // range to know which slots are already moved.
  return std::abs(ph.Jbt) == 4 ? Slot_Range{9, 15} : Slot_Range{13, 18};
}

void Apply_Anisotropic_Shifts(int phase) {
  const auto& ph = Phase(phase);
  if (!Structural_Phase(phase)) return;
  const int kind = ph.Atom_Extra_Lines;  // the richest kind of atom data of the phase
  const bool rigid = std::abs(ph.Jbt) == 4;
  const bool magnetic = Magnetic_Phase(phase);
  const Slot_Range betas = Anisotropic_Slots(phase);
  // The form-factor slots of model atoms (N_t 4 and 5: MPOL weights, orbital models, with their
  // betas) are shifted here in a magnetic phase too, such as a flipping-ratio phase given with
  // its magnetic symmetry: the magnetic block shifts only its own slots (the moments, to slot
  // 15 for the conical and basis-function models), which are left to it.
  const bool form_factors = kind == 3 || kind == 4;
  const int first_slot = magnetic && (Phase_Kind(ph.Jbt).conical_spiral || ph.Isy == -2) ? 16 : 13;
  const int first = Control_File::Atom_Offset(phase);
  const float r_an = Refinement_Controls.R_an;
  if (betas.last >= betas.first)
    for (int n = first + 1; n <= first + ph.Nat; ++n) {
      auto& atom = Atom(n);
      Apply_Run(Run_Of(atom.Slots, betas.first, betas.last, r_an, false));
      Keep_Block(Applied_Of_Atom(phase, n).anisotropic, atom);
    }
  if (!form_factors) return;
  for (int n = first + 1; n <= first + ph.Nat; ++n) {
    auto& atom = Atom(n);
    // In a kind 4 phase only atoms with N_t 4 or more have form-factor slots to shift here.
    if (rigid && atom.N_t < 4) continue;
    Applied_Atom& rec = Applied_Of_Atom(phase, n);
    auto& s = atom.Slots;
    // In a modulated phase an atom without form-factor lines may carry displacement waves in
    // the slots from 19 on, which the modulation run has shifted.
    const Slot_Range waves = Wave_Slots(phase, n);
    for (int k = first_slot; k <= Atom_Slots; ++k) {
      // A slot another block moved keeps that shift.
      if (betas.Holds(k) || waves.Holds(k)) {
        // Shifting such a slot again would add its shift twice. Its numbers are copied back into
        // the work row instead, so that the form block kept below is complete. The two ranges
        // cannot overlap: the betas end at 18 at the latest and the waves start at 19.
        const Atom_Block& owner = betas.Holds(k) ? rec.anisotropic : rec.modulation;
        Shift_Work[std::size_t(k)] = owner.shift[std::size_t(k)];
        Sigma_Work[std::size_t(k)] = owner.sigma[std::size_t(k)];
        continue;
      }
      // With mult and r_an both 1, a VX of 12 exceeds the limit of 10, so a zero shift is applied
      // and three notes are added. The notes come per slot, so two such slots of one atom give
      // six.
      if (Shift_Slot(s.Value[std::size_t(k - 1)], s.Lcode[std::size_t(k - 1)], s.Mult[std::size_t(k - 1)], r_an, k, false,
                     Crazy_Shift)) {
        auto& notes = rec.form_notes;
        notes.push_back({Shift_Note::Kind::Screen, "", " Warning! A form-factor parameter is undergoing a crazy variation!", "", 0});
        notes.push_back({Shift_Note::Kind::Screen, "", " Program is fixing such parameter to its previous value! ", "", 0});
        notes.push_back({Shift_Note::Kind::Out, "(/,A,/,A)",
                         " ----> Warning! Some form-factor parameter is undergoing a crazy variation!",
                         "       Program is fixing such parameter to its previous value (s.d. unreliable)", 0});
      }
    }
    Keep_Block(rec.form, atom);
  }
}

// ---------------------------------------------------------------------------------------
// Global parameters of a pattern
// ---------------------------------------------------------------------------------------

namespace {

// A value and its multiplier set back after a repair: the value before the shift, the
// multiplier halved for the next cycle.
void Set_Back(Slot_Group<Engine_Limits::NGL>& g, int slot) {
  // Reads the shift from the work array, so it has to run before another run of slots overwrites
  // it. A value of 1.05 reached by a shift of 0.10 goes back to 0.95.
  g.Value[std::size_t(slot - 1)] -= Shift_Work[std::size_t(slot)];
  Refinement_Codes::Halve_Multiplier(g.Mult[std::size_t(slot - 1)]);
}

void Repair_Microabsorption(Slot_Group<Engine_Limits::NGL>& g, Shift_Notes& notes) {
  // Reads the current value at each call, so the test for negative values below sees slot 10 as
  // the P0 repair left it.
  auto v = [&](int slot) { return g.Value[std::size_t(slot - 1)]; };
  if (v(10) > 1.0f) {
    Set_Back(g, 10);
    notes.push_back({Shift_Note::Kind::Screen, "", " Warning! Microabsorption parameter P0 > 1, fixed to previous value !", "", 0});
    notes.push_back({Shift_Note::Kind::Out, "(/,A,/,A)", " ----> Warning! Microabsorption parameter P0 >1 !",
                     "       Program is fixing P0 to previous value (s.d. unreliable)", 0});
  }
  for (int slot = 10; slot <= 12; ++slot) {
    if (v(slot) >= 0.0f) continue;
    Set_Back(g, slot);
    notes.push_back({Shift_Note::Kind::Screen, "", " Warning! Some microabsorption parameter < 0", "", 0});
    notes.push_back({Shift_Note::Kind::Screen, "", " Program is fixing such parameters to previous values! ", "", 0});
    notes.push_back({Shift_Note::Kind::Out, "(/,A,/,A)", " ----> Warning! Some microabsorption parameter is negative!",
                     "    Program is fixing such parameters to previous values (s.d. unreliables)", 0});
    break;
  }
}

// The sign is held apart from the number: Nba 1 with a negative Nba_Sign gives -1, and the range
// checks on slots 16 and 17 are then passed over.
int Signed_Nba_Of(int p) { return Pattern(p).Nba * (Pattern(p).Nba_Sign < 0 ? -1 : 1); }

}  // namespace

void Apply_Global_Shifts(int p) {
  auto& pt = Pattern(p);
  auto& g = pt.Global;
  Apply_Run(Run_Of(g, 1, Work_Slots, Refinement_Controls.R_gl, false));
  Applied_Global& rec = Applied_Of_Pattern(p);
  // Called at each exit, not right after the run, because the range checks below change Sigma_Work
  // and the record must carry those changes.
  auto keep = [&] {
    rec.shift = Shift_Work;
    rec.sigma = Sigma_Work;
  };
  // For Uni 10 the shifted slots are all there is to do; the wavelengths, repairs and peak
  // position constants below are not touched.
  if (pt.Uni == 10) {
    keep();
    return;
  }
  auto v = [&](int s) { return g.Value[std::size_t(s - 1)]; };
  auto refined = [&](int s) { return g.Lcode[std::size_t(s - 1)] != 0; };
  // The refined value replaces both wavelengths, so they stay equal from here on. A zero or
  // negative value is not taken over and the old wavelengths remain.
  if (refined(9) && v(9) > 0.0f) pt.Lambda1 = pt.Lambda2 = v(9);
  if (refined(13) && v(13) > 0.0f) pt.Wavelength_Weights[1] = v(13);
  if (pt.MORE == 1 || pt.MORE == 3) Repair_Microabsorption(g, rec.microabsorption);
  if (Signed_Nba_Of(p) == 1) {
    // Transforming coefficients out of their range go back to 0; the sigma printed says so.
    if (refined(16) && std::fabs(v(16)) > 0.1f) {
      // Index 15 is slot 16. A coefficient of 0.12 is beyond 0.1 and becomes 0, while exactly 0.1
      // is kept; slot 17 follows the same rule with 3.0.
      g.Value[15] = 0.0f;
      Sigma_Work[16] = 0.9999f;
    }
    if (refined(17) && std::fabs(v(17)) > 3.0f) {
      g.Value[16] = 0.0f;
      Sigma_Work[17] = 0.9999f;
    }
  }
  // The instrument constants of the peak positions from the refined slots.
  if (pt.Uni == 1) {
    // Built anew from the starting constant plus the whole refined slot, never from the previous
    // total, so repeated cycles do not add the slot twice. A start of 7000 with slot 2 at 1.5
    // gives 7001.5 however often this runs.
    pt.Dtt1_Total = pt.Dtt1_i + v(2);
    pt.Dtt2_Total = pt.Dtt2_i + v(3);
    if (Profile_Kind(pt.Npr).two_regimes) {
      pt.Dtt1t_Total = pt.Dtt1t_i + v(5);
      pt.Dtt2t_Total = pt.Dtt2t_i + v(6);
    }
  } else if (pt.Uni == 2) {
    pt.Dtt1_Total = pt.Dtt1_i + v(2);
    pt.Dtt2_Total = pt.Dtt2_i + v(3);
  }
  // The second call of keep, after all repairs, so the sigmas of 0.9999 set above reach the
  // record.
  keep();
}

// ---------------------------------------------------------------------------------------
// The whole application
// ---------------------------------------------------------------------------------------

bool Profile_Shifted(int pattern, int phase) {
  // Both conditions are needed: the pattern is refined and the phase contributes to it.
  return Pattern(pattern).Pattern_Flag != 0 && Phase_Pattern(phase, pattern).Phase_Contrib != 0;
}

void Apply_Shifts() {
  // Has to come first: it clears the marks, without which no code booked in the previous
  // application would be booked again.
  Start_Applied_Record();
  // Stands after the reset, which sets Mixing_Withdrawals to zero, and before the first slot is
  // moved.
  Find_Mixing_Shifts_Withdrawn();
  const int npatt = Run_Dimensions::NPATT;
  auto refined = [](int p) { return Pattern(p).Pattern_Flag != 0; };
  for (int phase = 1; phase <= Job.Nph; ++phase) {
    // A phase that takes part in no refined pattern is not listed, nor shifted.
    if (Phase(phase).Phase_Excluded) continue;
    Apply_Atom_Shifts(phase);
    // Needs the scan and the modulation block that Apply_Atom_Shifts has just stored, so the two
    // calls cannot be swapped.
    Apply_Anisotropic_Shifts(phase);
    // The scan must already be filled; for kind -6 an empty one would choose the wrong description
    // of the moments.
    if (Magnetic_Phase(phase)) Apply_Magnetic_Shifts(phase, Spherical_Moments(phase, Applied_Of_Phase(phase).scan));
    for (int p = 1; p <= npatt; ++p)
      if (Profile_Shifted(p, phase)) Apply_Profile_Shifts(p, phase);
  }
  // Global slots come after all phases, so a code shared with an atom slot of positive multiplier
  // is booked from the atom. Integrated patterns are left out unless their Uni is 10.
  for (int p = 1; p <= npatt; ++p)
    if (refined(p) && (!Pattern(p).Integrated_Pattern || Pattern(p).Uni == 10)) Apply_Global_Shifts(p);
}

}  // namespace Least_Squares

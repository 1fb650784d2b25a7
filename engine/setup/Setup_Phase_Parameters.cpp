// The parameters of a phase in every pattern it contributes to: scale and profile values of a
// powder pattern, or scale factors, domain fractions, extinction and cell of a single-crystal
// data set; the cell volume of the pattern, the absorption coefficients of a time-of-flight
// bank, three repaired starting values; then the codewords, the microstructure models, the
// cell report and the local frames.
#include "engine/setup/Setup_Phase_Stages.h"

#include "engine/data/Profile_Data_Input.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"

#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace Setup_Phase {

namespace {

using namespace Engine_State;
using platform::Write;

// For each pattern the phase contributes to, writes the starting values to the .out listing and
// repairs a few of them in the phase's own state. Phase_Parameters_Stage drives the loop: it
// derives the cell volume first, then hands the pattern to the single-crystal or the powder
// branch, and finally calls the codeword, microstructure and cell reports. Values and codewords
// sit in two parallel slot blocks, Value and Mult, counted from 1, while the arrays count from 0,
// hence the "- 1" in the helpers. The powder listing is driven by tables, so one routine serves
// both blocks. Repairs are made in place, so whatever runs later reads the repaired numbers.
std::vector<float> Scale_Values(const std::array<float, Engine_Limits::MPAR>& a, int first, int last) {
  std::vector<float> v;
  for (int k = first; k <= last; ++k) v.push_back(a[std::size_t(Scale_Factor_Slot(k) - 1)]);
  return v;
}

}  // namespace

// The 24 scale factors are scattered because other single-crystal values own the slots between
// them: the cell codewords 6-11, extinction 13-19 and Lambda/2 slot 35. So factor 6 goes to 12,
// factor 7 to 13 + 7 = 20, factor 21 to 34, and factor 22 jumps over 35 to 36. The range of k is
// not checked here; callers keep it within 1..24.
int Scale_Factor_Slot(int k) {
  if (k <= 5) return k;
  if (k == 6) return 12;
  if (k <= 21) return 13 + k;
  return 14 + k;
}

// Returns a view into the block, not a copy: it must not outlive the block, and it shows later
// changes to it. The run has to lie inside the MPAR slots, since subspan does no checking.
std::span<const float> Slot_Run(const std::array<float, Engine_Limits::MPAR>& a, int first, int count) {
  return std::span<const float>(a).subspan(std::size_t(first - 1), std::size_t(count));
}

// Copies the chosen slots in the order given, for values that are to be gathered into a list of
// their own. Slot numbers count from 1.
std::vector<float> Picked(const std::array<float, Engine_Limits::MPAR>& a, std::initializer_list<int> slots) {
  std::vector<float> v;
  for (int s : slots) v.push_back(a[std::size_t(s - 1)]);
  return v;
}

void Domain_Fraction_Lines(const std::array<float, Engine_Limits::MPAR>& a, int domains) {
  // Fraction k is scale factor k + 1 and the factors end at 24, so a larger count would ask for
  // slots beyond the mapping.
  if (domains > 24) return;
  if (domains <= 6) {
    // The fractions run to domains - 1, the last domain having no entry: 4 domains list scale
    // factors 2..4, which are fractions 1..3.
    Write(Out, "(A,6F8.3)", " => Domain Fractions ( 1: 5): ", Scale_Values(a, 2, domains));
    return;
  }
  Write(Out, "(A,6F8.3)", " => Domain Fractions ( 1: 6): ", Scale_Values(a, 2, 7));
  static const char* const more[] = {"                     ( 7:12): ", "                     (13:18): ",
                                     "                     (19:24): "};
  for (int line = 0; line < 3; ++line) {
    const int first = 7 + 6 * line;  // first fraction of the line
    // For 10 domains the first pass has first = 7 and prints scale factors 8..10, that is
    // fractions 7..9; the next has first = 13 and ends the loop.
    if (domains < first) break;
    Write(Out, "(A,6F8.3)", more[line], Scale_Values(a, first + 1, std::min(domains, first + 6)));
  }
}

namespace {

// The lines of the powder listing: the value label, the codeword label (blank: the value
// label), the slots (0: the cell of the pattern) and the edit descriptors of values and codes.
struct Listing_Line {
  const char* value_label;
  const char* code_label;
  // Slots count from 1. A leading 0 stands for the whole cell, whose values and codewords come
  // from different places, so Powder_Listing_Lines treats it apart.
  std::vector<int> slots;
  // Descriptor for a single item; the repeat count is put in front when the line is written.
  const char* value_edit;
  const char* code_edit;
  bool strain = false;  // its codewords are shown only for Str 0 (constant wavelength)
};

// The order of the entries is the order on the listing. No line sets the strain flag, so
// time-of-flight strain codewords are shown whatever Str is. The table is built once, at the first
// call.
const std::vector<Listing_Line>& Time_Of_Flight_Lines() {
  static const std::vector<Listing_Line> lines{
      {" => Overall scale factor: ", " => Codeword - Overall scale factor: ", {1}, "E14.6", "E13.6"},
      {" => T.O.F. Extinction parameter: ", " => Codeword  - T.O.F. Extinction parameter: ", {17}, "F12.5", "F8.3"},
      {" => Overall temperature factor: ", " => Codeword  - Overall temperature factor: ", {2}, "F12.5", "F8.3"},
      {" => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0: ",
       " => Codewords - T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0: ", {3, 4, 5}, "F12.5", "F8.3"},
      {" => T.O.F. <Unused> Xt,Yt parameters: ", " => Codewords - T.O.F. <Unused> Xt,Yt parameters: ", {15, 16}, "F12.5", "F8.3"},
      {" => T.O.F. Gaussian and <unused> Size parameters Z1,Z0  : ",
       " => Codewords - T.O.F. Gaussian and <unused> Size parameters Z1,Z0  : ", {34, 51}, "F12.5", "F8.3"},
      {" => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ", " => Codewords - T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ",
       {46, 47, 48}, "F12.5", "F8.3"},
      {" => T.O.F. Lorentzian strain and size parameters (LStr,LSiz): ",
       " => Codewords - T.O.F. Lorentzian strain and size parameters (LStr,LSiz): ", {49, 50}, "F12.5", "F8.3"},
      {" => Direct cell parameters: ", " => Codewords - Direct cell parameters: ", {0}, "F9.4", "F8.3"},
      {" => Preferred orientation parameters: ", " => Codewords - Preferred orientation parameters: ", {12, 13}, "F8.4", "F8.3"},
      {" => T.O.F. Peak shape parameter alpha0,beta0,alpha1,beta1/kappa: ",
       " => Codewords - T.O.F. Peak shape parameter alpha0,beta0,alpha1,beta1/kappa: ", {14, 35, 36, 37}, "F12.5", "F8.3"},
      {" => Strain parameters s2,s1,s0: ", " => Codewords - Strain parameters s2,s1,s0: ", {18, 19, 20}, "F12.5", "F8.3"}};
  return lines;
}

// Every code label is null here, so the codeword listing repeats the value labels. Some slots
// carry another meaning than in the time-of-flight table: 17 is the shape parameter here and
// extinction there, so a slot can't be read without knowing the kind of pattern.
const std::vector<Listing_Line>& Constant_Wavelength_Lines() {
  static const std::vector<Listing_Line> lines{
      {" => Overall scale factor: ", nullptr, {1}, "E14.6", "F8.3"},
      {" => ETA (p-Voigt) OR M (Pearson VII): ", nullptr, {17}, "F8.4", "F8.3"},
      {" => Overall temperature factor: ", nullptr, {2}, "F12.5", "F8.3"},
      {" => Halfwidth U,V,W: ", nullptr, {3, 4, 5}, "F12.5", "F8.3"},
      {" => X and Y parameters: ", nullptr, {15, 16}, "F12.4", "F8.3"},
      {" => Direct cell parameters: ", nullptr, {0}, "F9.4", "F8.3"},
      {" => Preferred orientation parameters: ", nullptr, {12, 13}, "F8.4", "F8.3"},
      {" => Asymmetry parameters     : ", nullptr, {14, 35, 36, 37}, "F12.5", "F8.3"},
      {" => Strain parameters        : ", nullptr, {18, 19, 20}, "F12.5", "F8.3", true},
      {" => Size   parameters        : ", nullptr, {34, 51}, "F12.5", "F8.3"}};
  return lines;
}

}  // namespace

// Walks the table for the pattern's kind and writes one line per entry, from Value or from Mult.
// Sharing the walk keeps the two listings in step: a line added to a table appears in both.
void Powder_Listing_Lines(int phase, int pattern, bool codes) {
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto& block = codes ? pp.Slots.Mult : pp.Slots.Value;
  const bool tof = Pattern(pattern).Uni == 1;
  for (const auto& line : tof ? Time_Of_Flight_Lines() : Constant_Wavelength_Lines()) {
    std::vector<float> items;
    // The cell values come from the pattern's own cell, but their codewords from slots 6-11 of the
    // block.
    if (line.slots[0] == 0) {
      if (codes)
        items = Picked(block, {6, 7, 8, 9, 10, 11});
      else
        items.assign(pp.Phase_Pattern_Cell.begin(), pp.Phase_Pattern_Cell.end());
    } else {
      for (int slot : line.slots) items.push_back(block[std::size_t(slot - 1)]);
    }
    // Zeros replace the codewords in the listing alone; the block keeps them. The count stays the
    // same, so the format still fits.
    if (codes && line.strain && Phase(phase).Str != 0) items.assign(items.size(), 0.0f);
    const char* label = codes && line.code_label != nullptr ? line.code_label : line.value_label;
    // The count goes into the format: the three halfwidths with F12.5 give "(A,3F12.5)".
    Write(Out, "(A," + std::to_string(items.size()) + (codes ? line.code_edit : line.value_edit) + ")", label, items);
  }
  // Slots 60-63 are listed just for profiles with a second, thermal regime; other time-of-flight
  // shapes end with the table.
  if (tof && Engine_State::Profile_Kind(pp.Npr).two_regimes)
    Write(Out, "(A,4F10.4,A)",
          codes ? " => Codewords - Thermal alpha0t,beta0t,alpha1t,beta1t:" : " => Thermal alpha0t,beta0t,alpha1t,beta1t:",
          Slot_Run(block, 60, 4), "  (thermal laws beyond the epithermal-thermal crossover)");
}

namespace {

// The slots mean something different here than in a powder pattern, so this layout has its own
// fixed lines and does not use the listing tables.
void Single_Crystal_Lines(int phase, int n) {
  const auto& pp = Phase_Pattern(phase, n);
  const auto& v = pp.Slots.Value;
  const int domains = Phase(phase).N_Domains;
  // With domains, slot 1 is the common scale and the following factors are fractions; without
  // them, all the factors are independent scales.
  if (domains != 0) {
    Write(Out, "(A)", " ==> Scale and Domain Fractions:");
    Write(Out, "(A,F8.3)", " => Scale factor : ", v[0]);
    Domain_Fraction_Lines(v, domains);
  } else {
    Write(Out, "(A,6E14.6)", " => Scale factors ( 1: 6) : ", Scale_Values(v, 1, 6));
    static const char* const more[] = {" => Scale factors ( 7:12) :", " => Scale factors (13:18) :", " => Scale factors (19:24) :"};
    for (int line = 0; line < 3; ++line)
      if (pp.Num_ScaleFact > 6 * (line + 1)) Write(Out, "(A,6E14.6)", more[line], Scale_Values(v, 7 + 6 * line, 12 + 6 * line));
  }
  Write(Out, "(A,7F14.4)", " => Extinction  parameters: ", Slot_Run(v, 13, 7));
  Write(Out, "(A,6F14.4)", " => Direct cell parameters: ", pp.Phase_Pattern_Cell);
  Write(Out, "(A,F14.4)", " => Lambda/2    parameters: ", v[34]);
}

void Powder_Lines(int phase, int n) {
  auto& pp = Phase_Pattern(phase, n);
  auto& v = pp.Slots.Value;
  const auto& pat = Pattern(n);
  // A first orientation parameter (slot 12) of practically 1 is moved to 0.999 if its codeword is
  // 0.2 or more in size. It is done before the listing, so the listing already shows 0.999.
  if (pat.Nor == 1 && std::fabs(pp.Slots.Mult[11]) >= 0.2f && std::fabs(v[11] - 1.0f) < 1.0e-5f) v[11] = 0.999f;
  Powder_Listing_Lines(phase, n, false);
  if (pat.Ratio_Negative != 0) Write(Out, "(A,3F10.5)", " => U2,V2,W2 for lambda(2) :", Slot_Run(v, 43, 3));
  // These branches exclude each other because slots 41 and 42 change meaning with the profile. The
  // split shape also takes 46-50, which the time-of-flight table uses for Lorentzian terms.
  if (Engine_State::Profile_Kind(pp.Npr).split) {
    Write(Out, "(A,3F10.5)", " => Split pV right halfwidth parameters Ur,Vr,Wr: ", Slot_Run(v, 46, 3));
    Write(Out, "(A,2F10.5)", " => Split pV right EtaR0 and Xr parameters: ", Slot_Run(v, 49, 2));
    Write(Out, "(A,2F10.5)", " => Left and right Par (FWHM ~ Par/tanT):", Slot_Run(v, 41, 2));
  } else if (pp.Npr == 4) {
    Write(Out, "(A,2F10.5)", " => Further shape parameters :", Slot_Run(v, 41, 2));
  } else if (pp.Npr == 12 || (pp.Npr == 7 && pat.Uni == 0)) {
    Write(Out, "(A,2F10.5)", " => Further shape parameters (S_L and D_L):", Slot_Run(v, 41, 2));
    Write(Out, "(A)", "    S_L is source width/detector distance");
    Write(Out, "(A)", "    D_L is detector width/detector distance");
    // Both are ratios of lengths: a value below 0 is a slip of the sign (it is used as given,
    // and the peaks lean the wrong way), said where the run starts.
    for (int k = 0; k < 2; ++k) {
      // A value of exactly 0 is accepted without a warning, and the value is never changed here.
      if (!(v[std::size_t(40 + k)] < 0.0f)) continue;
      const std::string value = platform::Format("(F14.5)", v[std::size_t(40 + k)]);
      const std::string warning = platform::Format("(A,A,A,A,I0,A,I0,A)", " => Warning: ", k == 0 ? "S_L = " : "D_L = ",
                                                   value.substr(value.find_first_not_of(' ')), " of phase ", phase,
                                                   " in pattern ", n,
                                                   " is below 0: S_L and D_L are lengths over the radius, 0 or more");
      Run_IO::Write_Screen_Line(warning);
      Write(Out, "(A)", warning);
    }
  }
  // X and Y are slots 15 and 16. One message covers both, but each is raised only if it is itself
  // negative; a zero stays zero.
  if (Engine_State::Profile_Kind(pp.Npr).thompson_cox_hastings && (v[14] < 0.0f || v[15] < 0.0f)) {
    // The listing says so too: it shows the value as read above and the raised one from the
    // first cycle on, and the rewritten control file keeps the raised one.
    for (const char* line : {" Input X and/or Y parameters negative!", "                (value fixed at 0.001)"}) {
      Run_IO::Write_Screen_Line(line);
      Write(Out, "(A)", line);
    }
    if (v[14] < 0.0f) v[14] = 0.001f;
    if (v[15] < 0.0f) v[15] = 0.001f;
  }
  if (pat.Nor == 2 || pat.Nor == 3) {
    Write(Out, "(A)", " =>  March-Dollase multi-axial model for preferred orientation (naxes, NOrstp)");
    Write(Out, "(2I6)", pp.naxes, pp.N_Int_steps);
    Write(Out, "(A)", "!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)");
    const auto& c = pp.Slots.Mult;
    // At most 5 axes are listed, though the line above prints naxes as given.
    for (int i = 0; i < std::min(pp.naxes, 5); ++i) {
      // These are indexes from 0: axis i = 0 has its coefficient at 84 and its fraction at 85, and
      // the fifth axis ends at 93. Values and codewords use the same indexes.
      const auto r = std::size_t(84 + 2 * i), f = r + 1;
      const auto& d = pp.PO_Directions[std::size_t(i)];
      Write(Out, "(3F6.2,F12.4,F9.3,F12.4,F9.3)", d[0], d[1], d[2], v[r], c[r], v[f], c[f]);
    }
  }
}

}  // namespace

// Must run after the pattern data are read and before anything that uses the volume or the
// repaired values.
void Phase_Parameters_Stage(int phase) {
  const auto& ph = Phase(phase);
  // Declared outside the loop and passed by reference, so that work due once per phase is tied to
  // the first contributing pattern, which need not be pattern 1.
  bool first = true;
  for (int n = 1; n <= Run_Dimensions::NPATT; ++n) {
    auto& pp = Phase_Pattern(phase, n);
    if (pp.Phase_Contrib == 0) continue;
    const auto& pat = Pattern(n);
    Write(Out, "(A)", "");
    Write(Out, "(A,I3)",
          pp.Irf == 4 || Job.Cry == 4 ? " =>-------> SCALE FACTORS, EXTINCTION AND CELL PARAMETERS FOR PATTERN:"
                                      : " =>-------> PROFILE PARAMETERS FOR PATTERN:",
          n);
    using QZTV_Math_General::Cosd_sp;
    const auto& c = pp.Phase_Pattern_Cell;
    const float ca = Cosd_sp(c[3]), cb = Cosd_sp(c[4]), cg = Cosd_sp(c[5]);
    // General triclinic formula with angles in degrees. For a = b = 5, c = 10 and angles 90, 90,
    // 120 the root is sqrt(1 - 0.25) = 0.866, giving 216.5. The three angles must be able to form
    // a cell, or the root has a negative argument.
    pp.Phase_Pattern_Volume = c[0] * c[1] * c[2] * std::sqrt(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg);
    // The absorption of the bank is a function of its sin(theta), half the 2 sin(theta) kept
    // in the pattern's slot 9; each pattern keeps its own set.  Its pair of the phase sits on
    // the line of slots 41 and 42, which the phase's shape may have.
    const bool pair_line = Engine_State::Profile_Kind(pp.Npr).pair_line != Engine_State::Pair_Line::None;
    if (pair_line && pat.Uni == 1 && (pat.Iabscor == 2 || pat.Iabscor == 4))
      Profile_Data_Input::Absorption_Coefficients(0.5f * pat.Global.Value[8], Profile_Data_Input::Tof_Abs_Coeff(n));
    // A kind of phase with a fixed scale must not carry a scale codeword. It is cleared before
    // Write_Profile_Codewords runs, and the message appears only when there was one to clear.
    if (Engine_State::Phase_Kind(ph.Jbt).profile_matching_fixed_scale && std::fabs(pp.Slots.Mult[0]) >= 1.0e-7f) {
      Run_IO::Write_Message_Value(" Scale factor fixed for phase:", phase, 0.0f, 1);
      pp.Slots.Mult[0] = 0.0f;
    }
    // Job.Cry 4 sends every pattern down the single-crystal branch, whatever its Irf.
    if (std::abs(pp.Irf) == 4 || Job.Cry == 4)
      Single_Crystal_Lines(phase, n);
    else
      Powder_Lines(phase, n);
    // Comes after the branch above, whose repairs test the codewords and change the values.
    Write_Profile_Codewords(phase, n);
    Microstructure_Reports(phase, n);
    Cell_Report_And_Frames(phase, first);
  }
}

}  // namespace Setup_Phase

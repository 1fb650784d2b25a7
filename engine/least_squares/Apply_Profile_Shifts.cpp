// The shifts of a phase's profile slots in a pattern with their repairs: the widths held at
// their floors, the scales, extinction, absorption, preferred orientation and pseudo-Voigt
// mixing brought back into range, the symmetry-mode amplitudes held in their bounds, the
// propagation vectors, the phase cell rebuilt from the refined reciprocal metric with its
// standard deviations, and the multi-axial March-Dollase orientation.
//
// A repaired value is set to a fixed value or back to its value before the shift and the
// multiplier of its slot is halved, so that later shifts of it are halved too; its warning is
// noted for the listing (screen and .out).  Repairs never stop a run.
#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Apply_Shifts.h"
#include "engine/least_squares/Least_Squares.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/parameters/Cell_Dependence.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace Least_Squares {

std::array<float, 3>& Phase_Volume_Stats(int phase, int pattern) {
  static std::array<std::array<std::array<float, 3>, Engine_Limits::Max_Patterns>, Engine_Limits::NPHT> stats{};
  return stats[std::size_t(phase - 1)][std::size_t(pattern - 1)];
}

namespace {

using namespace Engine_State;

bool Integrated(int pattern, int phase) { return std::abs(Phase_Pattern(phase, pattern).Irf) == 4; }


std::string_view Width_Repair_Text(int pattern, int m) {
  if (Pattern(pattern).Uni == 1 && m == 17)
    return " WARNING, Extinction < 0 avoided: shifted no further than 0.0001, the other shifts matched to it";
  if (Pattern(pattern).Uni == 1 && m == 41)
    return " WARNING, Absorption parameter < 0 avoided: shifted no further than 0.0001, the other shifts matched to it";
  switch (m) {
    case 47: return " WARNING, Lorentzian gamma-1 < 0 avoided: shifted no further than 0, the other shifts matched to it";
    case 15: return " WARNING, parameter X < 0 avoided: shifted no further than 0.0001, the other shifts matched to it";
    case 16: return " WARNING, parameter Y < 0 avoided: shifted no further than 0.0001, the other shifts matched to it";
    case 33:
      return " WARNING, parameter L_Aniso_Strain < 0 avoided: shifted no further than 0.00001, the other shifts matched to it";
    case 41: return " WARNING, asymmetry parameter S_L < 0 avoided: shifted no further than 0, the other shifts matched to it";
    default: return " WARNING, asymmetry parameter D_L < 0 avoided: shifted no further than 0, the other shifts matched to it";
  }
}

// The repair made right after a shift added directly to the slot (`before`: its value before
// the shift).  A width whose shift Keep_Widths_In_Range stopped at its floor is listed, keeping
// its deviation and its multiplier: a halved multiplier would not shorten the next shift (the
// derivative carries it), only shrink the derivative at every repair until the matrix is
// singular (the time-of-flight extinction, fixed at 0.0001 every cycle, stopped so after 48
// cycles).  Fixed at its floor with the other shifts left as they were, the Lorentzian X held
// the run above its minimum (chi2 14.5 where X held at 0 gives 9.4) with a deviation of 1.
void Repair_At_Shift(Applied_Profile& R, int pattern, int phase, int m, float before, float& value) {
  if (!Width_At_Or_Above_Zero(pattern, phase, m)) return;
  if (value >= 0.0f && !Width_Stopped_At_Zero(pattern, phase, m)) return;
  const float floor = Width_Floor(pattern, m);
  // A shift stopped at the floor ends on it, not a rounding off it: just above 0, S_L and D_L
  // give the shape of 0 without sitting at the bound.
  const bool stopped_on_floor = value - floor <= 1.0e-6f * std::fabs(before - floor);
  value = Width_Stopped_At_Zero(pattern, phase, m) && stopped_on_floor ? floor : std::max(value, floor);
  R.shift[std::size_t(m)] = value - before;
  Note_Warning(R.at_shift, Width_Repair_Text(pattern, m), Width_Repair_Text(pattern, m));
}

// The mixing eta0 of an angle-dispersive pseudo-Voigt peak: the slot Keep_Mixing_In_Range keeps.
bool Mixing_Slot_Kept_In_Range(int pattern, int phase) {
  const int npr = Phase_Pattern(phase, pattern).Npr;
  return Pattern(pattern).Uni == 0 && (npr == 5 || npr == 11 || npr == 12);
}

// The codes of the mixings whose shift is withdrawn in this application at every slot they
// drive: one parameter for the eta0 of several phases or patterns is one value, and withdrawn
// only where it leaves 0..1, it moved on in the others and the values no longer kept the ratio
// the multipliers give them (two phases of Na2Ca3Al2F14 and CaF2 on one code, the second at half:
// 0.4 and 0.63 after the first cycle, and from narrow widths the run ended at chi2 1.20 where
// the minimum with the tie is 1.079).
std::vector<int> Mixing_Codes_Withdrawn;

// The pseudo-Voigt mixing eta0 (Shape1) of an angle-dispersive peak weighs the Lorentzian
// against the Gaussian: outside 0..1 one of them enters with a negative weight, which no
// peak has.  The shift of this cycle is withdrawn: back to the value before it, taken into
// 0..1 where the control file itself gave one outside. The codeword stays as the user wrote it:
// its multiplier also scales the listed deviation, which must not depend on whether a repair
// fired.
//
// With a slope X the mixing of a peak is eta0 + X 2theta, which runs one way in 2theta: the ends
// of the pattern tell whether it leaves 0..1 at a peak.  It is used as it is there, and said:
// the least-squares minimum of PbSO4 X-rays with X refined has eta 1.31 at 159 deg, which a bound
// over the pattern kept every start from, and the withdrawal above on eta0 alone let it pass
// without a word.
//
// A code of several slots whose shift takes one of them outside (Mixing_Codes_Withdrawn) has it
// withdrawn at the others too, each said.
void Keep_Mixing_In_Range(Applied_Profile& R, int pattern, int phase) {
  if (!Mixing_Slot_Kept_In_Range(pattern, phase)) return;
  const auto& pt = Pattern(pattern);
  auto& g = Phase_Pattern(phase, pattern).Slots;
  float& eta0 = g.Value[16];
  const int code = g.Lcode[16];
  const auto book_repaired = [&](float unrepaired) {
    // The value booked for the final listing is the repaired one.
    if (code != 0 && Run_Dimensions::VALX(code) == unrepaired) {
      Run_Dimensions::VALX(code) = eta0;
      Run_Dimensions::DVX(code) = R.shift[17];
    }
  };
  if (eta0 < 0.0f || eta0 > 1.0f) {
    static constexpr std::string_view t =
        " WARNING, pseudo-Voigt mixing parameter Eta outside 0..1: the shift of this cycle is withdrawn";
    const float before = eta0 - R.shift[17], unrepaired = eta0;
    eta0 = std::clamp(before, 0.0f, 1.0f);
    R.shift[17] = eta0 - before;
    ++Mixing_Withdrawals;
    book_repaired(unrepaired);
    Note_Warning(R.at_repair, t, t);
  } else if (R.shift[17] != 0.0f && code != 0 &&
             std::find(Mixing_Codes_Withdrawn.begin(), Mixing_Codes_Withdrawn.end(), code) != Mixing_Codes_Withdrawn.end()) {
    static constexpr std::string_view t =
        " WARNING, pseudo-Voigt mixing parameter Eta shares its code with one outside 0..1: the shift of this cycle is withdrawn";
    const float unrepaired = eta0;
    eta0 -= R.shift[17];
    R.shift[17] = 0.0f;
    ++Mixing_Withdrawals;
    book_repaired(unrepaired);
    Note_Warning(R.at_repair, t, t);
  }
  const float slope = g.Value[14];
  if (slope == 0.0f) return;
  for (const float two_theta : {std::min(pt.Thmin, pt.Thmax), std::max(pt.Thmin, pt.Thmax)}) {
    const float eta = eta0 + slope * two_theta;
    if (eta >= 0.0f && eta <= 1.0f) continue;
    const std::string t = platform::Format("(A,F8.4,A,F8.3,A,A,A)", " WARNING, pseudo-Voigt mixing Eta + X 2theta =", eta,
                                           " at 2theta", two_theta, ", outside 0..1: the ",
                                           eta > 1.0f ? "Gaussian" : "Lorentzian", " part of the peaks there is below 0");
    Note_Warning(R.at_repair, t, t);
    return;
  }
}

}  // namespace

void Find_Mixing_Shifts_Withdrawn() {
  Mixing_Codes_Withdrawn.clear();
  const float relax = Refinement_Controls.R_pr;
  for (int phase = 1; phase <= Job.Nph; ++phase) {
    if (Phase(phase).Phase_Excluded) continue;
    for (int pattern = 1; pattern <= Run_Dimensions::NPATT; ++pattern) {
      if (!Profile_Shifted(pattern, phase) || !Mixing_Slot_Kept_In_Range(pattern, phase)) continue;
      const auto& g = Phase_Pattern(phase, pattern).Slots;
      const int code = g.Lcode[16];
      // A shift the box limits stop is theirs; a start outside is only brought into the range.
      if (code <= 0 || (Job.Nre != 0 && code <= Job.N_Refined_Par)) continue;
      const float before = g.Value[16], after = before + relax * g.Mult[16] * Run_Dimensions::VX(code);
      if (before >= 0.0f && before <= 1.0f && (after < 0.0f || after > 1.0f) &&
          std::find(Mixing_Codes_Withdrawn.begin(), Mixing_Codes_Withdrawn.end(), code) == Mixing_Codes_Withdrawn.end())
        Mixing_Codes_Withdrawn.push_back(code);
    }
  }
}

void Shift_Profile_Slots(int pattern, int phase) {
  Applied_Profile& R = Applied_Of_Profile(pattern, phase);
  R.at_shift.clear();
  auto& g = Phase_Pattern(phase, pattern).Slots;
  const float relax = Refinement_Controls.R_pr;
  for (int m = 1; m <= Profile_Slots; ++m) {
    const std::size_t i = std::size_t(m - 1), s = std::size_t(m);
    const int code = g.Lcode[i];
    if (code == 0) {
      R.shift[s] = R.sigma[s] = 0.0f;
      continue;
    }
    float& mult = g.Mult[i];
    float& value = g.Value[i];
    R.sigma[s] = std::fabs(std::sqrt(std::fabs(Run_Dimensions::RJAC(code, code))) * mult);
    R.shift[s] = relax * mult * Run_Dimensions::VX(code);
    const float booked_mult = mult, before = value;
    // A shift through the box limits is not repaired, unless it was stopped at the bound of the
    // value's range, which the box does not keep.
    if (Add_Shift(value, R.shift[s], mult, code) || Width_Stopped_At_Zero(pattern, phase, m))
      Repair_At_Shift(R, pattern, phase, m, before, value);
    Book_Parameter(code, booked_mult, value, R.sigma[s], R.shift[s]);
  }
}

void Repair_Profile_Values(int pattern, int phase) {
  Applied_Profile& R = Applied_Of_Profile(pattern, phase);
  R.at_repair.clear();
  auto& g = Phase_Pattern(phase, pattern).Slots;
  const auto& pt = Pattern(pattern);
  auto v = [&](int slot) -> float& { return g.Value[std::size_t(slot - 1)]; };
  auto halve = [&](int slot) { Refinement_Codes::Halve_Multiplier(g.Mult[std::size_t(slot - 1)]); };
  static constexpr std::string_view scale_screen = " Program is fixing SCALE to 1.E-10 and dividing by 2 the multiplier of shifts";
  static constexpr std::string_view scale_out = " WARNING, Scale factor <0, fixed to 1.E-10: Multiplier divided by 2";
  auto to_floor = [&](int slot) {
    const float unrepaired = v(slot);
    v(slot) = Scale_Floor;
    R.shift[std::size_t(slot)] += v(slot) - unrepaired;
    // The value booked for the final listing is the repaired one.
    if (const int code = g.Lcode[std::size_t(slot - 1)]; code != 0 && Run_Dimensions::VALX(code) == unrepaired) {
      Run_Dimensions::VALX(code) = v(slot);
      Run_Dimensions::DVX(code) = R.shift[std::size_t(slot)];
    }
  };
  auto fix_scale = [&](int slot, std::string_view head, int number) {
    to_floor(slot);
    halve(slot);
    R.at_repair.push_back({Shift_Note::Kind::Message, "", std::string(head), "", number});
    Note_Warning(R.at_repair, scale_screen, scale_out);
  };
  if (Integrated(pattern, phase)) {
    // A scale factor whose shift Keep_Widths_In_Range stopped at the floor ends there and keeps
    // its multiplier, the other shifts matched to it.  Fixed there with its multiplier halved, the
    // scale of a batch of reflections with nothing in them was pushed below 0 again at every
    // cycle, the run never converged and the scale was written held.
    for (int slot : Integrated_Scale_Slots) {
      const int number = slot == 12 ? 6 : slot;
      if (Width_Stopped_At_Zero(pattern, phase, slot)) {
        to_floor(slot);
        const std::string t = platform::Format("(A,I0,A)", " WARNING, Scale factor number ", number,
                                               " < 0 avoided: shifted no further than 1.E-10, the other shifts matched to it");
        Note_Warning(R.at_repair, t, t);
      } else if (v(slot) < 0.0f) {
        fix_scale(slot, " WARNING, Negative Scale factor number:", number);
      }
    }
    return;
  }
  auto fix = [&](int slot, float to, std::string_view screen, std::string_view out) {
    v(slot) = to;
    halve(slot);
    Note_Warning(R.at_repair, screen, out);
  };
  // A scale whose shift Keep_Widths_In_Range stopped at the floor ends there (and not at 0 or
  // just above it, which the relaxation of the shift leaves), repaired as a negative one.
  if (v(1) < 0.0f || Width_Stopped_At_Zero(pattern, phase, 1))
    fix_scale(1, " WARNING, Negative Scale factor for phase:", phase);
  if (pt.Uni == 1 && v(17) < 0.0f) {
    v(17) = 0.0001f;
    halve(17);
    R.at_repair.push_back({Shift_Note::Kind::Message, "", " WARNING, Negative Extinction for phase:", "", phase});
    Note_Warning(R.at_repair, " Program is fixing Extinction to 0.0001 and dividing by 2 the multiplier of shifts",
         " WARNING, Extinction <0, fixed to 0.0001: Multiplier divided by 2");
  }
  if (pt.Uni == 1 && pt.Iabscor == 4 && v(41) < 0.0f)
    fix(41, 0.0001f, " WARNING, Absorption parameter < 0, fixed to 0.0001: Multiplier divided by 2",
        " WARNING, Absorption <0, fixed to 0.0001: Multiplier divided by 2");
  // A fraction whose shift Keep_Widths_In_Range stopped at 0 or 1 is held there with the other
  // shifts matched to it and keeps its multiplier: fixing it and halving the multiplier left the
  // others moving as if it went on, and the run climbed cycle after cycle.
  if (const int code = g.Lcode[12]; Width_Stopped_At_Zero(pattern, phase, 13)) {
    static constexpr std::string_view t =
        " WARNING, Pref. Or. fraction outside 0..1 avoided: shifted no further than its bound, the other shifts matched to it";
    const float unrepaired = v(13);
    v(13) = std::clamp(v(13), 0.0f, 1.0f);
    R.shift[13] += v(13) - unrepaired;
    if (code != 0 && Run_Dimensions::VALX(code) == unrepaired) {
      Run_Dimensions::VALX(code) = v(13);
      Run_Dimensions::DVX(code) = R.shift[13];
    }
    Note_Warning(R.at_repair, t, t);
  }
  if (v(13) < 0.0f) {
    static constexpr std::string_view t = " WARNING, Pref. Or. parameter < 0, fixed to 0.0: Multiplier divided by 2";
    fix(13, 0.0f, t, t);
  }
  if (v(13) > 1.0f) {
    static constexpr std::string_view t = " WARNING, Fraction Pref. Or. parameter > 1, fixed to 1.0: Multiplier divided by 2";
    fix(13, 1.0f, t, t);
  }
  Keep_Mixing_In_Range(R, pattern, phase);
  if (pt.Nor == 1 && v(12) < 0.0f) {
    static constexpr std::string_view t = " WARNING, M-D Pref. Or. parameter < 0, fixed to 1.0: Multiplier divided by 2";
    fix(12, 1.0f, t, t);
  }
}

void Shift_Propagation_Vectors(int pattern, int phase) {
  Applied_Profile& R = Applied_Of_Profile(pattern, phase);
  auto& ph = Phase(phase);
  const int n = std::min(ph.Nvk, Max_Kvec_Listed);
  // The vectors belong to the phase, not to a pattern: they take their shift once, at the first
  // refined pattern the phase contributes to; a later pattern lists that shift.
  int first = pattern;
  for (int p = 1; p < pattern; ++p)
    if (Profile_Shifted(p, phase)) {
      first = p;
      break;
    }
  if (first != pattern) {
    const Applied_Profile& F = Applied_Of_Profile(first, phase);
    R.kvec_shift = F.kvec_shift;
    R.kvec_sigma = F.kvec_sigma;
    R.kvec_value = F.kvec_value;
    return;
  }
  for (int v = 1; v <= n; ++v)
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t j = std::size_t(v - 1);
      const int code = ph.Kvec_Lcode[j][c];
      float& shift = R.kvec_shift[std::size_t(v)][c];
      float& sigma = R.kvec_sigma[std::size_t(v)][c];
      if (code == 0) {
        shift = sigma = 0.0f;
        continue;
      }
      const float mult = ph.Kvec_Mult[j][c];
      sigma = std::sqrt(std::fabs(Run_Dimensions::RJAC(code, code)));
      shift = Refinement_Controls.R_pr * mult * Run_Dimensions::VX(code);
      Add_Shift(ph.Kvec_Value[j][c], shift, mult, code);
      Book_Parameter(code, mult, ph.Kvec_Value[j][c], sigma, shift);
    }
  // The vectors as this pattern left them: a later pattern of the phase shifts them again.
  for (int v = 1; v <= n; ++v) R.kvec_value[std::size_t(v)] = ph.Kvec_Value[std::size_t(v - 1)];
}

void Update_Phase_Cell(int pattern, int phase) {
  Applied_Profile& R = Applied_Of_Profile(pattern, phase);
  auto& ph = Phase(phase);
  auto& pp = Phase_Pattern(phase, pattern);
  // A cell none of whose terms is refined keeps the values it was given to the last digit: built
  // again from its single-precision metric terms it would move by rounding at every cycle, and
  // every rewrite of the control file would carry that walk on.
  // (A codeword numbered above the count of refined parameters is never shifted.)
  bool refined = false;
  for (std::size_t i = 0; i < 6; ++i) {
    const int code = pp.Slots.Lcode[5 + i];
    refined = refined || (code != 0 && std::abs(code) <= Job.N_Refined_Par);
  }
  if (refined) {
    Refinement_Codes::Keep_Held_Cell(phase, pattern);
    Cell_Covariance V{};
    Cell_Covariance_Matrix(pattern, V, R.cell, phase);
    for (std::size_t i = 0; i < 6; ++i) R.cell_sigma[i] = V[i][i];
    // A held edge or angle keeps the value it was given to the last digit, not its single-precision
    // image.
    for (int i = 0; i < 6; ++i)
      if (float held = 0.0f; Refinement_Codes::Held_Cell_Value(phase, pattern, i, held)) {
        R.cell[std::size_t(i)] = held;
        R.cell_sigma[std::size_t(i)] = 0.0f;
      }
    for (std::size_t i = 3; i < 6; ++i) {
      if (std::fabs(R.cell[i] - 90.0f) < 2.0e-5f) R.cell[i] = 90.0f;
      if (std::fabs(R.cell[i] - 120.0f) < 2.0e-5f) R.cell[i] = 120.0f;
    }
  } else {
    R.cell = pp.Phase_Pattern_Cell;
    R.cell_sigma.fill(0.0f);
  }
  for (std::size_t i = 0; i < 6; ++i) {
    R.shift[6 + i] = R.cell[i] - pp.Phase_Pattern_Cell[i];
    pp.Phase_Pattern_Cell[i] = R.cell[i];
  }
  const bool hexagonal_axes = ph.Phase_Laue_Class >= 8 && ph.Phase_Laue_Class <= 12;
  for (std::size_t i = 0; i < 6; ++i) {
    if ((hexagonal_axes && i != 0 && i != 2) || Refinement_Codes::Metric_Term_Tied(phase, pattern, int(i))) continue;
    const int code = pp.Slots.Lcode[5 + i];
    if (code == 0) continue;
    Run_Dimensions::VALX(code) = R.cell[i];
    Run_Dimensions::SVALX(code) = R.cell_sigma[i];
  }
  const float ca = QZTV_Math_General::Cosd_sp(R.cell[3]), cb = QZTV_Math_General::Cosd_sp(R.cell[4]),
              cg = QZTV_Math_General::Cosd_sp(R.cell[5]);
  const float volume = R.cell[0] * R.cell[1] * R.cell[2] *
                       std::sqrt(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg);
  // The volume's variance through the covariance of the refined parameters behind it: the edges
  // share parameters where the lattice ties them and are correlated where they do not, so their
  // relative deviations do not add in quadrature (a cubic volume a^3 carries 3 sigma(a)/a, not
  // sqrt(3) sigma(a)/a), and the angles count too.  A held cell has none.
  const double volume_variance =
      Refinement_Codes::Refined_Variance(Refinement_Codes::Cell_Parameter_Dependence(phase, pattern).Volume);
  Phase_Volume_Stats(phase, pattern) = {volume, float(volume_variance), R.sigma[1] * R.sigma[1]};
  if (hexagonal_axes) R.cell_sigma[3] = R.cell_sigma[4] = R.cell_sigma[5] = 0.0f;
  if (!refined) return;  // the cell record stays the one built from the values given

  // The next cycle must not run on a record that could not be built: keep the previous one.
  const QZTV_Cell_Metrics::Cell_Type previous = ph.Phase_Cell_Record;
  const QZTV_Cell_Metrics::Vec3 lengths{R.cell[0], R.cell[1], R.cell[2]},
      angles{R.cell[3], R.cell[4], R.cell[5]}, ls{R.cell_sigma[0], R.cell_sigma[1], R.cell_sigma[2]},
      as{R.cell_sigma[3], R.cell_sigma[4], R.cell_sigma[5]};
  QZTV_Cell_Metrics::Set_Cell_Record(lengths, angles, ph.Phase_Cell_Record, "A", &ls, &as);
  if (QZTV_Cell_Metrics::Cell_Error_Flag) {
    ph.Phase_Cell_Record = previous;
    const std::string text = platform::Format("(A,I3,A,I3,A)", " WARNING, the refined cell of phase", phase,
                                              " in pattern", pattern, " is not valid: previous cell kept");
    Note_Warning(R.at_repair, text, text);
    return;
  }
  ph.Phase_Cr_Orth = ph.Phase_Cell_Record.Cr_Orth_cel;
  ph.Phase_Orth_Cr = ph.Phase_Cell_Record.Orth_Cr_cel;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) ph.Phase_Orth_Cr_T[i][j] = ph.Phase_Orth_Cr[j][i];
}

void Hold_Mode_Amplitudes(int pattern, int phase) {
  auto& ph = Phase(phase);
  if (pattern != 1 || ph.Furth < 1) return;
  auto& g = Phase_Pattern(phase, pattern).Slots;
  const int n_struct = ph.N_amplitudes;
  for (int i = 1; i <= ph.Furth; ++i) {
    float& a = g.Value[std::size_t(97 + i) - 1];
    const bool structural = i <= n_struct;
    if (structural && ph.Max_Amplitude_Given)
      a = std::min(ph.Max_Mode_Amplitude, std::max(-ph.Max_Mode_Amplitude, a));
    else if (!structural && ph.Max_Magnetic_Amplitude_Given)
      a = std::min(ph.Max_Magnetic_Amplitude, std::max(-ph.Max_Magnetic_Amplitude, a));
  }
}

void Repair_Multiaxial_Orientation(int pattern, int phase) {
  const auto& pt = Pattern(pattern);
  if (pt.Nor != 2 && pt.Nor != 3) return;
  auto& pp = Phase_Pattern(phase, pattern);
  auto& g = pp.Slots;
  const int n = std::min(pp.naxes, 5);
  Applied_Profile& R = Applied_Of_Profile(pattern, phase);
  R.at_orientation.clear();
  if (n < 1) return;
  auto v = [&](int slot) -> float& { return g.Value[std::size_t(slot - 1)]; };
  auto set_back = [&](int slot, std::string_view text) {
    const float unrepaired = v(slot);
    v(slot) -= R.shift[std::size_t(slot)];
    // The value booked for the final listing is the repaired one (it listed the value the repair
    // withdrew, -0.256 for an r that stayed at 0.5).
    if (const int code = g.Lcode[std::size_t(slot - 1)]; code != 0 && Run_Dimensions::VALX(code) == unrepaired)
      Run_Dimensions::VALX(code) = v(slot);
    Refinement_Codes::Halve_Multiplier(g.Mult[std::size_t(slot - 1)]);
    Note_Warning(R.at_orientation, text, text);
  };
  // A shift that Keep_Widths_In_Range stopped at the bound of the axis's range was not withdrawn:
  // the other shifts of the cycle were matched to it.
  auto stopped = [&](int slot, std::string_view text) {
    if (!Width_Stopped_At_Zero(pattern, phase, slot)) return false;
    Note_Warning(R.at_orientation, text, text);
    return true;
  };
  for (int j = 1; j <= n; ++j) {
    const int r = 83 + 2 * j, f = 84 + 2 * j;
    if (stopped(r, " WARNING, March-Dollase parameter outside 0..3 avoided: shifted no further than 3 or half way to 0, "
                   "the other shifts matched to it")) {
    } else if (v(r) < 0.0f || v(r) > 3.0f) {
      set_back(r, " WARNING, March-Dollase parameter diverging, fixed to previous value: Multiplier divided by 2");
    }
    if (stopped(f, " WARNING, Multi-axial MD fraction parameter outside 0..1 avoided: shifted no further than its bound, "
                   "the other shifts matched to it")) {
    } else if (v(f) < 0.0f || v(f) > 1.0f) {
      set_back(f, " WARNING, Multi-axial MD fraction parameter diverging, fixed to previous value: Multiplier divided by 2");
    }
  }
  float others = 0.0f;
  for (int j = 1; j < n; ++j) others += v(84 + 2 * j);
  v(84 + 2 * n) = 1.0f - others;
  if (1.0f - others < 0.0f) {
    static constexpr std::string_view t = " WARNING, Inconsistent Multi-axial MD fraction parameters, fixing all to 1.0/naxes";
    Note_Warning(R.at_orientation, t, t);
    for (int j = 1; j <= n; ++j) v(84 + 2 * j) = 1.0f / float(n);
  }
}

void Apply_Profile_Shifts(int pattern, int phase) {
  Applied_Profile& R = Applied_Of_Profile(pattern, phase);
  R.applied = true;
  Shift_Profile_Slots(pattern, phase);
  Hold_Mode_Amplitudes(pattern, phase);
  Repair_Profile_Values(pattern, phase);
  Shift_Propagation_Vectors(pattern, phase);
  Update_Phase_Cell(pattern, phase);
  Repair_Multiaxial_Orientation(pattern, phase);
}

}  // namespace Least_Squares

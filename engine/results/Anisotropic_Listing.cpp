// The anisotropic betas (or rigid-body internal coordinates) and the form-factor parameters
// of a phase in the cycle listing, as the cycle's shifts left them.
#include "engine/control_file/Control_File.h"
#include "engine/least_squares/Apply_Shifts.h"
#include "engine/least_squares/Least_Squares.h"
#include "engine/results/Cycle_Results.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

namespace Cycle_Results {

namespace {

using namespace Engine_State;
using QZTV_Strings::Padded;

// Prints two parts of a phase's atom data: beta or rigid-body rows, then form-factor rows.
// Write_Anisotropic_Parameters decides which parts apply, writes the column heads and walks the
// atoms, so heads and row formats have to change together. full_listing governs the output on
// Out_Unit and last_call that on Sum_Unit, independently of each other. The numbers come from the
// Atom_Block kept for each atom, whose value array counts slots from 0 while shift and sigma count
// them from 1.
constexpr float Degrees = 57.29577951308232f;
using Least_Squares::Atom_Block;

// Flattens slots first to last, both included, into value, shift, sigma, the order of the column
// heads. Slots 13 to 18 give 18 numbers. A positive scaled_from multiplies that slot and the next
// two by the three scale factors; the default 0 leaves the numbers as they are.
std::vector<float> Triples(const Atom_Block& b, int first, int last, const std::array<float, 3>& scale = {1.0f, 1.0f, 1.0f},
                           int scaled_from = 0) {
  std::vector<float> out;
  for (int k = first; k <= last; ++k) {
    const int j = k - scaled_from;
    const float f = scaled_from > 0 && j >= 0 && j < 3 ? scale[std::size_t(j)] : 1.0f;
    out.insert(out.end(), {b.value[std::size_t(k - 1)] * f, b.shift[std::size_t(k)] * f, b.sigma[std::size_t(k)] * f});
  }
  return out;
}
// Both ends are included: slots 9 to 15 are value[8] to value[14], seven numbers.
std::vector<float> Values(const Atom_Block& b, int first, int last) {
  return std::vector<float>(b.value.begin() + first - 1, b.value.begin() + last);
}
// The same slots sit one index higher here: 9 to 15 are sigma[9] to sigma[15], so that Values and
// Sigmas with equal arguments pair up.
std::vector<float> Sigmas(const Atom_Block& b, int first, int last) {
  return std::vector<float>(b.sigma.begin() + first, b.sigma.begin() + last + 1);
}

// The heads follow the slot order 11, 22, 33, 12, 13, 23. Only the summary heading carries the
// factor 1E04, as Write_Betas scales the summary rows alone.
void Beta_Headers() {
  if (full_listing)
    platform::Write(Out_Unit, "(/,2A,/,2A)", " Atom         B11      DB11      SB11       B22      DB22",
                    "      SB22       B33      DB33      SB33", "              B12      DB12      ",
                    "SB12       B13      DB13      SB13       B23      DB23      SB23");
  if (last_call)
    platform::Write(Sum_Unit, "(/,A,/,/,A,/,A,/)", " =>   Anisotropic Betas*1E04",
                    " Name        B11     B22     B33     B12     B13     B23  ",
                    "            sB11    sB22    sB33    sB12    sB13    sB23  ");
}

// The numbers in the heads are the slot numbers in the atom's block, from r in slot 9 to chi in
// slot 15.
void Rigid_Headers() {
  if (full_listing)
    platform::Write(Out_Unit, "(/,2A,/,2A,/,A,/)", " Atom        r9       dr9       sr9",
                    "     the10      dt10      st10     phi11      dP11      sP11",
                    "           Xo12      dX12      sX12      Yo13      dY13      sY13", "      Zo14      dZ14      sZ14",
                    "          Chi15      dC15      sC15");
  if (last_call)
    platform::Write(Sum_Unit, "(/,A,/,/,A,/,A,/)",
                    " =>  Rigid Body parameters (internal coordinates, Xo,Yo,Zo and CHI_RGB):",
                    " Name     r9     the10     phi11      Xo12      Yo13      Zo14     Chi15",
                    "         sr9      sr10      sp11      sX12      sY13      sZ14      sC15");
}

void Write_Betas(int phase, const Atom_Record& atom, const Atom_Block& b) {
  const auto& v = b.value;
  const std::string label = Padded(atom.Atom_Label, 6);
  if (full_listing) platform::Write(Out_Unit, "(1X,A,9F10.6,/,7X,9F10.6)", label, Triples(b, 13, 18));
  if (!last_call) return;
  std::array<float, 6> betas{}, sigmas{};
  for (int k = 0; k < 6; ++k) {
    // A beta of 0.0125 is shown as 125.0; unscaled, the single decimal of the summary format would
    // lose it. Slot 13 + k is value[12 + k] but sigma[13 + k].
    betas[std::size_t(k)] = v[std::size_t(12 + k)] * 10000.0f;
    sigmas[std::size_t(k)] = b.sigma[std::size_t(13 + k)] * 10000.0f;
  }
  platform::Write(Sum_Unit, "(1X,A,1X,6F8.1,/,8X,6F8.1)", label, betas, sigmas);
  // The axes in the cell the betas were refined in, before this cycle rebuilt it.
  Least_Squares::Write_ADP_Eigen(phase, betas, &Least_Squares::Applied_Of_Phase(phase).cell_before);
}

void Write_Rigid_Body(const Atom_Record& atom, const Atom_Block& b, const std::array<float, 3>& scale) {
  const auto& v = b.value;
  const std::string label = Padded(atom.Atom_Label, 6);
  if (atom.Vek < 1) {  // DEG (Vek) below 1: angles in radians
    if (full_listing)
      platform::Write(Out_Unit, "(1X,A,9F10.6,/,7X,9F10.6,/,7X,9F10.6,/,7X,9F10.6)", label, Triples(b, 9, 15));
    if (last_call) {
      // Local copies, because the scaling below must not reach the block of the cycle.
      std::vector<float> values = Values(b, 9, 15), sigmas = Sigmas(b, 9, 15);
      // Elements 3 to 5 of the copies are slots 12 to 14, the origin Xo, Yo, Zo, which take the
      // output factors of the three axes. The radius and the angles stay unscaled.
      for (int j = 0; j < 3; ++j) {
        values[std::size_t(3 + j)] *= scale[std::size_t(j)];
        sigmas[std::size_t(3 + j)] *= scale[std::size_t(j)];
      }
      // Seven values followed by seven sigmas fill the 6 + 8 number fields of the format.
      platform::Write(Sum_Unit, "(1X,A,6(1X,F9.5),/,7X,8(1X,F9.5))", label, values, sigmas);
    }
    return;
  }
  // KIND (Mag): which of theta and phi are angles to show in degrees.
  const int kind = atom.Mag;
  // Kind 1 leaves both slots unconverted, kind 2 converts theta only, and other kinds convert
  // both. Chi in slot 15 is converted for each kind.
  const float f_theta = kind == 1 ? 1.0f : Degrees;
  const float f_phi = kind == 1 || kind == 2 ? 1.0f : Degrees;
  // One slot as value, shift and sigma with a common factor, so that the three stay in the same
  // unit.
  auto t = [&](int k, float f) {
    return std::array<float, 3>{v[std::size_t(k - 1)] * f, b.shift[std::size_t(k)] * f, b.sigma[std::size_t(k)] * f};
  };
  auto p = [&](int k, float f) { return std::array<float, 2>{v[std::size_t(k - 1)] * f, b.sigma[std::size_t(k)] * f}; };
  if (full_listing)
    platform::Write(Out_Unit, "(1X,A,3F10.6,6F10.3,/,7X,9F10.6,/,7X,3F10.3,6F10.6,/,7X,9F10.6)", label, t(9, 1.0f),
                    t(10, f_theta), t(11, f_phi), t(12, scale[0]), t(13, scale[1]), t(14, scale[2]), t(15, Degrees));
  // Value and sigma alternate here, unlike the radian row, which puts the values first. The format
  // depends on it: five decimals for r and the origin, three for the angle pairs.
  if (last_call)
    platform::Write(Sum_Unit, "(1X,A,2(1X,F9.5),4(1X,F9.3),/,7X,6(1X,F9.5),2(1X,F9.3))", label, p(9, 1.0f),
                    p(10, f_theta), p(11, f_phi), p(12, scale[0]), p(13, scale[1]), p(14, scale[2]), p(15, Degrees));
}

void Form_Factor_Headers() {
  if (full_listing) {
    platform::Write(Out_Unit, "(/,1X,A,/)", "=>", "Form-Factor Parameters and ADPs:");
    platform::Write(Out_Unit, "(/,1X,A)", "Atom      f1,3..     df1,3..     sf1,3..      f2,4..     df2,4..     sf2,4..");
    platform::Write(Out_Unit, "(/,1X,A,/)", "Atom      beta11    dbeta11    sbeta11   .... beta23    dbeta23      sbeta23");
  }
  if (last_call) {
    platform::Write(Sum_Unit, "(/,1X,A,A,/)", "=>", "Form-Factor Parameters and ADPs:");
    for (std::string_view line : {"Atom        f1        f2        f3        f4        f5        f6        f7",
                                  "           sf1       sf2       sf3       sf4       sf5       sf6       sf7",
                                  "            f8        f9       f10       f11       f12       f13       f14",
                                  "           sf8       sf9      sf10      sf11      sf12      sf13      sf14",
                                  "         bet11     bet22     bet33     bet12     bet13     bet23",
                                  "        sbet11    sbet22    sbet33    sbet12    sbet13    sbet23"})
      platform::Write(Sum_Unit, "(A)", line);
  }
}

// Slots 13 to 18 hold the betas and slots 19 to 32 hold f1 to f14. The shift notes come first and
// do not depend on full_listing or last_call here. Further rows follow by the atom's type and by
// N_t.
void Write_Form_Factors(const Atom_Record& atom, const Least_Squares::Applied_Atom& applied) {
  Least_Squares::Write_Shift_Notes(applied.form_notes);
  const Atom_Block& b = applied.form;
  const auto& v = b.value;
  const std::string label = Padded(atom.Atom_Label, 6);
  if (full_listing) platform::Write(Out_Unit, "(1X,A,6F12.6,/,6(7X,6F12.6,/))", label, Triples(b, 13, 32));
  if (last_call)
    platform::Write(Sum_Unit, "(1X,A,7(1X,F9.5),/,3(7X,7(1X,F9.5),/))", label, Values(b, 19, 25), Sigmas(b, 19, 25),
                    Values(b, 26, 32), Sigmas(b, 26, 32));
  // Trimmed so that padding blanks cannot defeat the comparisons with the type names below.
  const std::string typ(QZTV_Strings::Trim(atom.Typ));
  bool moment_line = false;
  float m = 0.0f, sm = 0.0f;
  if (typ == "MULT") {
    // Type MULT goes on to slot 50: 18 slots of three numbers fill nine lines of six.
    if (full_listing) platform::Write(Out_Unit, "(9(5X,6F12.6,/))", Triples(b, 33, 50));
    if (last_call)
      platform::Write(Sum_Unit, "(4(5X,7(1X,F9.5),/),2(5X,4(1X,F9.5),/))", Values(b, 33, 39), Sigmas(b, 33, 39),
                      Values(b, 40, 46), Sigmas(b, 40, 46), Values(b, 47, 50), Sigmas(b, 47, 50));
    // The moment is f1 + f3, from slots 19 and 21, hence value[18] and value[20].
    m = v[18] + v[20];
    // The two sigmas are added directly, which is the largest sigma the sum can have whatever the
    // correlation of its terms.
    sm = b.sigma[19] + b.sigma[21];
    moment_line = true;
  } else if (typ == "DIPO" || typ == "DISP" || typ == "QUAD" || typ == "HXAP") {
    // For these types the moment is f1 alone.
    m = v[18];
    sm = b.sigma[19];
    moment_line = true;
  }
  // With N_t 5 the atom also gets its betas as a row of their own; in the summary they appear
  // unscaled, without the 1E04 of Write_Betas.
  if (atom.N_t == 5) {
    if (full_listing) platform::Write(Out_Unit, "(1X,A,6F12.6,/,6(7X,6F12.6,/))", label, Triples(b, 13, 18));
    if (last_call) platform::Write(Sum_Unit, "(1X,A,6(1X,F9.5),/,3(5X,6(1X,F9.5),/))", label, Values(b, 13, 18), Sigmas(b, 13, 18));
  }
  // Held back until here so that the moment closes the atom's rows, after the betas.
  if (moment_line) {
    if (full_listing)
      platform::Write(Out_Unit, "(8X,A,F10.4,A,F10.4,A,/)", "Magnetic Moment: ", m, " (+/- ", sm, ") Bohr magnetons");
    if (last_call)
      platform::Write(Sum_Unit, "(8X,A,F10.4,A,F10.4,A,/)", "Magnetic Moment: ", m, " (+/- ", sm, ") Bohr magnetons");
  }
}

}  // namespace

// Leaves at once for a phase without a structure. The two parts are independent: a phase may get
// the beta or rigid-body rows, the form-factor rows, both or neither.
void Write_Anisotropic_Parameters(int phase, const Phase_Scan& scan) {
  const auto& ph = Phase(phase);
  if (!Structural_Phase(phase)) return;
  const int kind = ph.Atom_Extra_Lines;  // the richest kind of atom data of the phase
  const bool rigid = std::abs(ph.Jbt) == 4;
  const bool anisotropic = Least_Squares::Anisotropic_Atoms(phase, scan);
  const bool form_factors = kind == 3 || kind == 4;
  const int first = Control_File::Atom_Offset(phase);
  // Output factors of the three axes, used by the rigid-body rows only.
  std::array<float, 3> scale{};
  for (int k = 1; k <= 3; ++k) scale[std::size_t(k - 1)] = Control_File::Output_Factor(phase, k);
  if (anisotropic) {
    if (rigid)
      Rigid_Headers();
    else
      Beta_Headers();
    // The atoms of a phase are numbered on from its offset: with offset 4 and Nat 3 these are
    // atoms 5, 6 and 7.
    for (int n = first + 1; n <= first + ph.Nat; ++n) {
      const auto& atom = Atom(n);
      const Atom_Block& b = Least_Squares::Applied_Of_Atom(phase, n).anisotropic;
      if (rigid)
        Write_Rigid_Body(atom, b, scale);
      else
        Write_Betas(phase, atom, b);
    }
  }
  if (!form_factors) return;
  Form_Factor_Headers();
  for (int n = first + 1; n <= first + ph.Nat; ++n) {
    const auto& atom = Atom(n);
    // In a rigid-body phase only atoms with N_t of 4 or more have form-factor rows; in other
    // phases this test skips no atom.
    if (rigid && atom.N_t < 4) continue;
    Write_Form_Factors(atom, Least_Squares::Applied_Of_Atom(phase, n));
  }
}

}  // namespace Cycle_Results

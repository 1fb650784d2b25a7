// The anisotropic betas (or rigid-body internal coordinates) and the form-factor parameters
// of a phase in the cycle listing.
#include "engine/control_file/Control_File.h"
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

constexpr float Degrees = 57.29577951308232f;
constexpr float Crazy_Shift = 10.0f;

// Shift and sigma of the slots an atom's first block moved in this call, kept for the
// form-factor lines of the same atom.
struct Moved_Slots {
  std::array<bool, Engine_Limits::NAT_P + 1> moved{};
  std::array<float, Engine_Limits::NAT_P + 1> shift{}, sigma{};
};

std::vector<float> Triples(const std::array<float, Engine_Limits::NAT_P>& v, int first, int last,
                           const std::array<float, 3>& scale = {1.0f, 1.0f, 1.0f}, int scaled_from = 0) {
  std::vector<float> out;
  for (int k = first; k <= last; ++k) {
    const int j = k - scaled_from;
    const float f = scaled_from > 0 && j >= 0 && j < 3 ? scale[std::size_t(j)] : 1.0f;
    out.insert(out.end(), {v[std::size_t(k - 1)] * f, Shift_Work[std::size_t(k)] * f, Sigma_Work[std::size_t(k)] * f});
  }
  return out;
}
std::vector<float> Values(const std::array<float, Engine_Limits::NAT_P>& v, int first, int last) {
  return std::vector<float>(v.begin() + first - 1, v.begin() + last);
}
std::vector<float> Sigmas(int first, int last) {
  return std::vector<float>(Sigma_Work.begin() + first, Sigma_Work.begin() + last + 1);
}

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

void Write_Betas(int phase, const Atom_Record& atom) {
  const auto& v = atom.Slots.Value;
  const std::string label = Padded(atom.Atom_Label, 6);
  if (full_listing) platform::Write(Out_Unit, "(1X,A,9F10.6,/,7X,9F10.6)", label, Triples(v, 13, 18));
  if (!last_call) return;
  std::array<float, 6> betas{}, sigmas{};
  for (int k = 0; k < 6; ++k) {
    betas[std::size_t(k)] = v[std::size_t(12 + k)] * 10000.0f;
    sigmas[std::size_t(k)] = Sigma_Work[std::size_t(13 + k)] * 10000.0f;
  }
  platform::Write(Sum_Unit, "(1X,A,1X,6F8.1,/,8X,6F8.1)", label, betas, sigmas);
  Least_Squares::Write_ADP_Eigen(phase, betas);
}

void Write_Rigid_Body(const Atom_Record& atom, const std::array<float, 3>& scale) {
  const auto& v = atom.Slots.Value;
  const std::string label = Padded(atom.Atom_Label, 6);
  if (atom.Vek < 1) {  // DEG (Vek) below 1: angles in radians
    if (full_listing)
      platform::Write(Out_Unit, "(1X,A,9F10.6,/,7X,9F10.6,/,7X,9F10.6,/,7X,9F10.6)", label, Triples(v, 9, 15));
    if (last_call) {
      std::vector<float> values = Values(v, 9, 15), sigmas = Sigmas(9, 15);
      for (int j = 0; j < 3; ++j) {
        values[std::size_t(3 + j)] *= scale[std::size_t(j)];
        sigmas[std::size_t(3 + j)] *= scale[std::size_t(j)];
      }
      platform::Write(Sum_Unit, "(1X,A,6(1X,F9.5),/,7X,8(1X,F9.5))", label, values, sigmas);
    }
    return;
  }
  // KIND (Mag): which of theta and phi are angles to show in degrees.
  const int kind = atom.Mag;
  const float f_theta = kind == 1 ? 1.0f : Degrees;
  const float f_phi = kind == 1 || kind == 2 ? 1.0f : Degrees;
  auto t = [&](int k, float f) {
    return std::array<float, 3>{v[std::size_t(k - 1)] * f, Shift_Work[std::size_t(k)] * f, Sigma_Work[std::size_t(k)] * f};
  };
  auto p = [&](int k, float f) { return std::array<float, 2>{v[std::size_t(k - 1)] * f, Sigma_Work[std::size_t(k)] * f}; };
  if (full_listing)
    platform::Write(Out_Unit, "(1X,A,3F10.6,6F10.3,/,7X,9F10.6,/,7X,3F10.3,6F10.6,/,7X,9F10.6)", label, t(9, 1.0f),
                    t(10, f_theta), t(11, f_phi), t(12, scale[0]), t(13, scale[1]), t(14, scale[2]), t(15, Degrees));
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

void Write_Form_Factors(Atom_Record& atom, const Moved_Slots& moved, int first_slot) {
  auto& s = atom.Slots;
  const float r_an = Refinement_Controls.R_an;
  for (int k = first_slot; k <= Engine_Limits::NAT_P; ++k) {
    if (moved.moved[std::size_t(k)]) {
      Shift_Work[std::size_t(k)] = moved.shift[std::size_t(k)];
      Sigma_Work[std::size_t(k)] = moved.sigma[std::size_t(k)];
      continue;
    }
    if (Shift_Slot(s.Value[std::size_t(k - 1)], s.Lcode[std::size_t(k - 1)], s.Mult[std::size_t(k - 1)], r_an, k, false,
                   Crazy_Shift)) {
      Run_IO::Write_Screen_Line(" Warning! A form-factor parameter is undergoing a crazy variation!");
      Run_IO::Write_Screen_Line(" Program is fixing such parameter to its previous value! ");
      platform::Write(Out_Unit, "(/,A,/,A)", " ----> Warning! Some form-factor parameter is undergoing a crazy variation!",
                      "       Program is fixing such parameter to its previous value (s.d. unreliable)");
    }
  }
  const auto& v = s.Value;
  const std::string label = Padded(atom.Atom_Label, 6);
  if (full_listing) platform::Write(Out_Unit, "(1X,A,6F12.6,/,6(7X,6F12.6,/))", label, Triples(v, 13, 32));
  if (last_call)
    platform::Write(Sum_Unit, "(1X,A,7(1X,F9.5),/,3(7X,7(1X,F9.5),/))", label, Values(v, 19, 25), Sigmas(19, 25),
                    Values(v, 26, 32), Sigmas(26, 32));
  const std::string typ(QZTV_Strings::Trim(atom.Typ));
  bool moment_line = false;
  float m = 0.0f, sm = 0.0f;
  if (typ == "MULT") {
    if (full_listing) platform::Write(Out_Unit, "(9(5X,6F12.6,/))", Triples(v, 33, 50));
    if (last_call)
      platform::Write(Sum_Unit, "(4(5X,7(1X,F9.5),/),2(5X,4(1X,F9.5),/))", Values(v, 33, 39), Sigmas(33, 39),
                      Values(v, 40, 46), Sigmas(40, 46), Values(v, 47, 50), Sigmas(47, 50));
    m = v[18] + v[20];
    sm = Sigma_Work[19] + Sigma_Work[21];
    moment_line = true;
  } else if (typ == "DIPO" || typ == "DISP" || typ == "QUAD" || typ == "HXAP") {
    m = v[18];
    sm = Sigma_Work[19];
    moment_line = true;
  }
  if (atom.N_t == 5) {
    if (full_listing) platform::Write(Out_Unit, "(1X,A,6F12.6,/,6(7X,6F12.6,/))", label, Triples(v, 13, 18));
    if (last_call) platform::Write(Sum_Unit, "(1X,A,6(1X,F9.5),/,3(5X,6(1X,F9.5),/))", label, Values(v, 13, 18), Sigmas(13, 18));
  }
  if (moment_line) {
    if (full_listing)
      platform::Write(Out_Unit, "(8X,A,F10.4,A,F10.4,A,/)", "Magnetic Moment: ", m, " (+/- ", sm, ") Bohr magnetons");
    if (last_call)
      platform::Write(Sum_Unit, "(8X,A,F10.4,A,F10.4,A,/)", "Magnetic Moment: ", m, " (+/- ", sm, ") Bohr magnetons");
  }
}

}  // namespace

void Write_Anisotropic_Parameters(int phase, const Phase_Scan& scan) {
  const auto& ph = Phase(phase);
  if (!Structural_Phase(phase)) return;
  const int kind = ph.Atom_Extra_Lines;  // the richest kind of atom data of the phase
  const bool rigid = std::abs(ph.Jbt) == 4;
  const bool magnetic = Magnetic_Phase(phase);
  const bool anisotropic = magnetic ? scan.anisotropic_atom : (kind == 1 || kind == 3 || kind == 4);
  // The form-factor slots of model atoms (N_t 4 and 5: MPOL weights, orbital models, with their
  // betas) are shifted here in a magnetic phase too, such as a flipping-ratio phase given with
  // its magnetic symmetry: the magnetic block shifts only its own slots (the moments, to slot
  // 15 for the conical and basis-function models), which are left to it.
  const bool form_factors = kind == 3 || kind == 4;
  const int first_slot = magnetic && (Engine_State::Phase_Kind(ph.Jbt).conical_spiral || ph.Isy == -2) ? 16 : 13;
  const int first = Control_File::Atom_Offset(phase);
  std::vector<Moved_Slots> moved(std::size_t(std::max(ph.Nat, 0)));
  std::array<float, 3> scale{};
  for (int k = 1; k <= 3; ++k) scale[std::size_t(k - 1)] = Control_File::Output_Factor(phase, k);
  if (anisotropic) {
    const int lo = rigid ? 9 : 13, hi = rigid ? 15 : 18;
    if (rigid)
      Rigid_Headers();
    else
      Beta_Headers();
    const float r_an = Refinement_Controls.R_an;
    for (int i = 0; i < ph.Nat; ++i) {
      auto& atom = Atom(first + 1 + i);
      auto& s = atom.Slots;
      for (int k = lo; k <= hi; ++k) {
        Shift_Slot(s.Value[std::size_t(k - 1)], s.Lcode[std::size_t(k - 1)], s.Mult[std::size_t(k - 1)], r_an, k, false);
        auto& m = moved[std::size_t(i)];
        m.moved[std::size_t(k)] = true;
        m.shift[std::size_t(k)] = Shift_Work[std::size_t(k)];
        m.sigma[std::size_t(k)] = Sigma_Work[std::size_t(k)];
      }
      if (rigid)
        Write_Rigid_Body(atom, scale);
      else
        Write_Betas(phase, atom);
    }
  }
  if (!form_factors) return;
  Form_Factor_Headers();
  for (int i = 0; i < ph.Nat; ++i) {
    auto& atom = Atom(first + 1 + i);
    if (rigid && atom.N_t < 4) continue;
    Write_Form_Factors(atom, moved[std::size_t(i)], first_slot);
  }
}

}  // namespace Cycle_Results

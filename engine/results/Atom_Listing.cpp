// The phase header and the atom blocks of the cycle listing: positions, B, occupancies,
// rigid-body angles and displacive modulation amplitudes, with the phase and atom records of
// the .rpa file.
#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/results/Cycle_Results.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <cmath>
#include <cstdlib>

namespace Cycle_Results {

namespace {

using namespace Engine_State;
using QZTV_Strings::Padded;

constexpr float Degrees_Atom = 57.29577951308232f;

// Integer part of a scaled sigma for the .sum parentheses.
int Sigma_Digits(float factor, float sigma) { return int(factor * sigma); }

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
    for (int w = 0; w < std::min(atom.Nki, int(atom.Wave_Dep.size())); ++w)
      if (atom.Wave_Dep[std::size_t(w)] != 0) return true;
  }
  return false;
}

void Write_Header(int phase) {
  const auto& ph = Phase(phase);
  const bool structural = Structural_Phase(phase);
  if (full_listing) {
    platform::Write(Out_Unit, "(' ',87('-'),/,A,I2,A,A70,/,' ',87('-'))", " => Phase ", phase, " Name: ",
                    Padded(ph.Phase_Name, 164));
    if (structural) {
      if (std::abs(ph.Jbt) == 4)
        platform::Write(Out_Unit, "(A,/,/,2A,/,3A,/)", " => New parameters, shifts, and standard deviations",
                        " Atom        x1     dx1     sx1       y2     dy2     sy2       ",
                        "z3     dz3     sz3       b4     db4     sb4     o5     do5     so5",
                        "          Thet7     dP7     sT7     Phi8     dP8     sP8");
      else
        platform::Write(Out_Unit, "(A,/,/,3A,/)", " => New parameters, shifts, and standard deviations",
                        " Atom        x       dx      sx       y       dy      sy       ",
                        "z       dz      sz       B       dB      sB", "      occ.    docc.   socc.");
    }
  }
  if (last_call) {
    static const std::vector<std::string> dashes(78, "-");
    platform::Write(Sum_Unit, "(/,78A1,/,A,I2,1X,A40,A20,/,78A1,/)", dashes, " => Phase No. ", phase,
                    Padded(ph.Phase_Name, 164), Padded(ph.Phase_SpG_Symbol, 20), dashes);
    for (int p = 1; p <= Run_Dimensions::NPATT; ++p) {
      const auto& pp = Phase_Pattern(phase, p);
      if (Pattern(p).Pattern_Flag == 0 || pp.Phase_Contrib == 0) continue;
      const bool doublet = std::fabs(Pattern(p).Lambda1 - Pattern(p).Lambda2) > 1.0e-6f;
      platform::Write(Sum_Unit, "(A,I3,A,I6,A,/)", " =>  No. of reflections for pattern#: ", p, ":", pp.NREF,
                      doublet ? "/2" : "  ");
    }
  }
  if (Rpa_Records()) {
    platform::Write(Rpa_Unit, "(A,I1,1X,A30)", "PHAS", phase, Padded(ph.Phase_Name, 164));
    platform::Write(Rpa_Unit, "(A,A20)", "SPGR ", Padded(ph.Phase_SpG_Symbol, 20));
    platform::Write(Rpa_Unit, "(A,I4)", "NATM ", ph.Nat);
    platform::Write(Rpa_Unit, "(A,4I4)", "COND ", ph.Jbt, ph.Atom_Extra_Lines, ph.Str, ph.Furth);
  }
  if (last_call && structural) {
    if (std::abs(ph.Jbt) == 4) {
      platform::Write(Sum_Unit, "(/,A,/)", "   ==> ATOM PARAMETERS (Rigid Body description) :");
      platform::Write(Sum_Unit, "(A)", "  Name      x1      sx1     y2    sy2      z3    sz3     b4  sb4    o5   so5   Mult");
      platform::Write(Sum_Unit, "(A)", "            Thet7   sT7    Phi8   sP8");
    } else {
      platform::Write(Sum_Unit, "(/,A,/)", " ==> ATOM PARAMETERS:");
      platform::Write(Sum_Unit, "(A)", "  Name      x     sx       y     sy       z      sz      B   sB   occ. socc.  Mult");
    }
  }
}

void Write_Atom(int phase, int n, int leading, const std::array<float, 5>& scale) {
  auto& atom = Atom(n);
  auto& s = atom.Slots;
  const float r_at = Refinement_Controls.R_at;
  for (int k = 1; k <= leading; ++k)
    Shift_Slot(s.Value[std::size_t(k - 1)], s.Lcode[std::size_t(k - 1)], s.Mult[std::size_t(k - 1)], r_at, k, true);
  const std::string label = Padded(atom.Atom_Label, 6);
  const bool rigid = std::abs(Phase(phase).Jbt) == 4;
  const bool radians = atom.Vek < 1;  // DEG (Vek) below 1: angles in radians
  if (Rpa_Records()) {
    platform::Write(Rpa_Unit, "(A,A,5F10.5,2I3,I5)", "ATOM ", label, std::span<const float>(s.Value.data(), 5),
                    atom.Atom_In_Fin[0], atom.Atom_In_Fin[1], atom.Spc);
    platform::Write(Rpa_Unit, "(A,5F10.5)", "SIGM     ", std::span<const float>(Sigma_Work.data() + 1, 5));
  }
  if (full_listing) {
    std::vector<float> columns;
    for (int k = 1; k <= 5; ++k) {
      const float f = scale[std::size_t(k - 1)];
      columns.insert(columns.end(), {s.Value[std::size_t(k - 1)] * f, Shift_Work[std::size_t(k)] * f, Sigma_Work[std::size_t(k)] * f});
    }
    platform::Write(Out_Unit, "(1X,A,2X,5(3F8.5,1X))", label, columns);
    if (rigid && Any_Pattern_Refined()) {
      const float f = radians ? 1.0f : Degrees_Atom;
      platform::Write(Out_Unit, radians ? "(1X,8X,2(3F8.5,1X))" : "(1X,8X,2(3F8.3,1X))", s.Value[6] * f,
                      Shift_Work[7] * f, Sigma_Work[7] * f, s.Value[7] * f, Shift_Work[8] * f, Sigma_Work[8] * f);
    }
  }
  if (last_call) {
    platform::Write(Sum_Unit, "(1X,A,1X,3(F8.5,'(',I4,') '),2(F6.3,'(',I3,') '),I4)", label, s.Value[0] * scale[0],
                    Sigma_Digits(100000.0f, Sigma_Work[1] * scale[0]), s.Value[1] * scale[1],
                    Sigma_Digits(100000.0f, Sigma_Work[2] * scale[1]), s.Value[2] * scale[2],
                    Sigma_Digits(100000.0f, Sigma_Work[3] * scale[2]), s.Value[3], Sigma_Digits(1000.0f, Sigma_Work[4]),
                    s.Value[4], Sigma_Digits(1000.0f, Sigma_Work[5]), atom.Site_Multiplicity);
    if (rigid) {
      if (radians)
        platform::Write(Sum_Unit, "(A,2(F8.5,A,I4,A))", "        ", s.Value[6], "(", Sigma_Digits(100000.0f, Sigma_Work[7]),
                        ") ", s.Value[7], "(", Sigma_Digits(100000.0f, Sigma_Work[8]), ") ");
      else
        platform::Write(Sum_Unit, "(A,2(F8.3,A,I4,A))", "        ", s.Value[6] * Degrees_Atom, "(",
                        Sigma_Digits(57295.77951308232f, Sigma_Work[7]), ") ", s.Value[7] * Degrees_Atom, "(",
                        Sigma_Digits(57295.77951308232f, Sigma_Work[8]), ") ");
    }
  }
}

// Value, shift and sigma of `count` slots from `first`.
std::vector<float> Atom_Triples(const std::array<float, Engine_Limits::NAT_P>& value, int first, int count) {
  std::vector<float> out;
  for (int k = first; k < first + count; ++k)
    out.insert(out.end(), {value[std::size_t(k - 1)], Shift_Work[std::size_t(k)], Sigma_Work[std::size_t(k)]});
  return out;
}
// Value and the sigma digits (100000 x sigma) of slots first, first+1, ...: one pair per slot.
platform::Out_List Value_Digits(std::string_view lead, const std::array<float, Engine_Limits::NAT_P>& value, int first,
                                int count) {
  platform::Out_List items = platform::Make_Out_List(lead);
  for (int k = first; k < first + count; ++k) {
    platform::detail::add_item(items, value[std::size_t(k - 1)]);
    platform::detail::add_item(items, Sigma_Digits(100000.0f, Sigma_Work[std::size_t(k)]));
  }
  return items;
}

// The displacive modulation amplitudes of the atoms of a modulated phase.  An atom without
// waves has nothing to list.
void Write_Modulation(int phase) {
  if (full_listing)
    platform::Write(Out_Unit, "(/,/,A,/,/,A)", " => Atomic Displacement parameters, shifts, and standard deviations",
                    " Atom      Dx     dDx    sDx     Dy     dDy    sDy     Dz     dDz    sDz         DPhas  dDPhas sDPhas");
  if (last_call)
    platform::Write(Sum_Unit, "(/,A,/,/,A,/)", " ==> Atomic Displacement parameters:",
                    "  Name     Dx    sDx    Dy    sDy    Dz    sDz    sD     DPhas   sDPhas");
  const int first = Control_File::Atom_Offset(phase);
  const float r_at = Refinement_Controls.R_at;
  for (int n = first + 1; n <= first + Phase(phase).Nat; ++n) {
    auto& atom = Atom(n);
    auto& s = atom.Slots;
    const int waves = std::min(atom.Nki, int(atom.Wave_Dep.size()));
    if (waves <= 0) continue;
    for (int w = 1; w <= waves; ++w)
      for (int k = 19 + 7 * (w - 1); k <= 25 + 7 * (w - 1); ++k)
        Shift_Slot(s.Value[std::size_t(k - 1)], s.Lcode[std::size_t(k - 1)], s.Mult[std::size_t(k - 1)], r_at, k, true);
    const std::string label = Padded(atom.Atom_Label, 6);
    for (int w = 1; w <= waves; ++w) {
      const int b = 19 + 7 * (w - 1);
      if (full_listing) {
        if (w == 1) {
          platform::Write(Out_Unit, "(1X,A,2X,3(3F8.5,1X))", label, Atom_Triples(s.Value, b, 3));
          platform::Write(Out_Unit, "(1X,A,2X,4(3F8.5,1X),A)", "    ", Atom_Triples(s.Value, b + 3, 4),
                          "  <-- imaginary component+phase");
        } else {
          platform::Write(Out_Unit, "(A,3(3F8.5,1X))", "         ", Atom_Triples(s.Value, b, 3));
          platform::Write(Out_Unit, "(A,4(3F8.5,1X),A)", "         ", Atom_Triples(s.Value, b + 3, 4),
                          "  <-- imaginary component+phase");
        }
      }
      if (last_call) {
        platform::Write_List(Sum_Unit, "(1X,A,2X,3(F8.5,'(',I4,') '))", Value_Digits(label, s.Value, b, 3));
        platform::Out_List imaginary = Value_Digits(w == 1 ? "      " : "    ", s.Value, b + 3, 4);
        platform::detail::add_item(imaginary, " <-- imaginary components");
        platform::Write_List(Sum_Unit, "(1X,A,2X,4(F8.5,'(',I4,') '),A)", imaginary);
      }
    }
  }
}

}  // namespace

bool Structural_Phase(int phase) {
  const int jbt = std::abs(Phase(phase).Jbt);
  return jbt != 2 && jbt != 3;
}

bool Magnetic_Phase(int phase) {
  const auto& ph = Phase(phase);
  const int jbt = std::abs(ph.Jbt);
  return jbt == 1 || jbt == 5 || ph.Shubnikov_Flag || ((jbt == 10 || jbt == 15) && ph.MagMat != 0);
}

Phase_Scan Scan_Magnetic_Atoms(int phase) {
  Phase_Scan scan;
  const auto& ph = Phase(phase);
  const int first = Control_File::Atom_Offset(phase);
  for (int n = first + 1; n <= first + ph.Nat; ++n) {
    const auto& atom = Atom(n);
    if (Engine_State::Phase_Kind(ph.Jbt).magnetic_modes && atom.Slots.Value[11] > 1.0f) scan.spherical_moments = true;
    // In the crystal-and-magnetic layout N_t 2 gives betas without a moment: they are refined in
    // a magnetic phase as in a nuclear one.
    const bool betas_only = atom.N_t == 2 && (Engine_State::Phase_Kind(ph.Jbt).crystal_and_magnetic || Engine_State::Phase_Kind(ph.Jbt).modulated);
    if (atom.N_t == 3 || betas_only) {
      scan.anisotropic_atom = true;
      break;
    }
  }
  return scan;
}

Phase_Scan Write_Atom_Parameters(int phase) {
  const auto& ph = Phase(phase);
  Write_Header(phase);
  if (!Structural_Phase(phase)) return {};
  const bool magnetic = Magnetic_Phase(phase);
  const Phase_Scan scan = magnetic ? Scan_Magnetic_Atoms(phase) : Phase_Scan{};
  const int leading = !magnetic && Any_Pattern_Refined() ? 8 : 5;
  std::array<float, 5> scale{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  for (int k = 1; k <= 3; ++k) scale[std::size_t(k - 1)] = Control_File::Output_Factor(phase, k);
  const int first = Control_File::Atom_Offset(phase);
  for (int n = first + 1; n <= first + ph.Nat; ++n) Write_Atom(phase, n, leading, scale);
  if (Engine_State::Phase_Kind(ph.Jbt).modulated && Modulated_Displacements(phase)) Write_Modulation(phase);
  return scan;
}

}  // namespace Cycle_Results

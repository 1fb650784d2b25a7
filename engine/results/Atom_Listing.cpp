// The phase header and the atom blocks of the cycle listing: positions, B, occupancies,
// rigid-body angles and displacive modulation amplitudes as the cycle's shifts left them, with
// the phase and atom records of the .rpa file.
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

// Prints the heading of a phase and the rows of its atoms to three outputs: Out_Unit under
// full_listing, Sum_Unit under last_call and the record file under Rpa_Records().
// Write_Atom_Parameters drives it: heading first, then one Write_Atom call per atom, then the
// modulation amplitudes where the phase has them. The rows read the blocks kept in Least_Squares,
// in which slot k is value[k - 1] but shift[k] and sigma[k]. The phase scan is handed back to the
// caller.
constexpr float Degrees_Atom = 57.29577951308232f;

// Integer part of a scaled sigma for the .sum parentheses.
int Sigma_Digits(float factor, float sigma) { return int(factor * sigma); }

using Least_Squares::Any_Pattern_Refined;
using Least_Squares::Modulated_Displacements;

// Runs for phases without a structure too: they get their name, reflection counts and records, but
// no column heads, as no atom rows follow.
void Write_Header(int phase) {
  const auto& ph = Phase(phase);
  const bool structural = Structural_Phase(phase);
  if (full_listing) {
    // The name is padded to 164 characters and cut by the width of the edit descriptor: 70 here,
    // 40 in the summary and 30 in the records.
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
    // The descriptor 78A1 takes one item per character, so the rule is a list of 78 one-character
    // strings, printed above and below the title.
    static const std::vector<std::string> dashes(78, "-");
    platform::Write(Sum_Unit, "(/,78A1,/,A,I2,1X,A40,A20,/,78A1,/)", dashes, " => Phase No. ", phase,
                    Padded(ph.Phase_Name, 164), Padded(ph.Phase_SpG_Symbol, 20), dashes);
    for (int p = 1; p <= Run_Dimensions::NPATT; ++p) {
      const auto& pp = Phase_Pattern(phase, p);
      // Patterns that are switched off, or to which this phase does not contribute, get no count.
      if (Pattern(p).Pattern_Flag == 0 || pp.Phase_Contrib == 0) continue;
      const bool doublet = Least_Squares::Applied.doublet[std::size_t(p - 1)];
      // In a doublet pattern NREF counts a row for each wavelength, so two reflections with both
      // lines in range show as 4/2.
      platform::Write(Sum_Unit, "(A,I3,A,I6,A,/)", " =>  No. of reflections for pattern#: ", p, ":", pp.NREF,
                      doublet ? "/2" : "  ");
    }
  }
  // Keyword records, written whether or not the phase has a structure.
  if (Rpa_Records()) {
    platform::Write(Rpa_Unit, "(A,I1,1X,A30)", "PHAS", phase, Padded(ph.Phase_Name, 164));
    platform::Write(Rpa_Unit, "(A,A20)", "SPGR ", Padded(ph.Phase_SpG_Symbol, 20));
    platform::Write(Rpa_Unit, "(A,I4)", "NATM ", ph.Nat);
    platform::Write(Rpa_Unit, "(A,4I4)", "COND ", ph.Jbt, ph.Atom_Extra_Lines, ph.Str, ph.Furth);
  }
  // The choice of heads must agree with the rigid test in Write_Atom, which adds the second line
  // with theta and phi.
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

// Slots 1 to 5 are x, y, z, B and occupancy; slots 7 and 8 are the rigid-body angles theta and
// phi. The scale applies to the listing and summary rows, while the records keep the numbers as
// they are in the block.
void Write_Atom(int phase, int n, const std::array<float, 5>& scale) {
  const auto& atom = Atom(n);
  const Least_Squares::Atom_Block& b = Least_Squares::Applied_Of_Atom(phase, n).positions;
  const std::string label = Padded(atom.Atom_Label, 6);
  const bool rigid = std::abs(Phase(phase).Jbt) == 4;
  const bool radians = atom.Vek < 1;  // DEG (Vek) below 1: angles in radians
  if (Rpa_Records()) {
    platform::Write(Rpa_Unit, "(A,A,5F10.5,2I3,I5)", "ATOM ", label, std::span<const float>(b.value.data(), 5),
                    atom.Atom_In_Fin[0], atom.Atom_In_Fin[1], atom.Spc);
    // The + 1 skips sigma[0], so that the five sigmas line up with the five values of the ATOM
    // record.
    platform::Write(Rpa_Unit, "(A,5F10.5)", "SIGM     ", std::span<const float>(b.sigma.data() + 1, 5));
  }
  if (full_listing) {
    std::vector<float> columns;
    // Value, shift and sigma of a slot share one factor; five slots make the 15 numbers of the
    // row.
    for (int k = 1; k <= 5; ++k) {
      const float f = scale[std::size_t(k - 1)];
      columns.insert(columns.end(), {b.value[std::size_t(k - 1)] * f, b.shift[std::size_t(k)] * f, b.sigma[std::size_t(k)] * f});
    }
    platform::Write(Out_Unit, "(1X,A,2X,5(3F8.5,1X))", label, columns);
    if (rigid && Any_Pattern_Refined()) {
      const float f = radians ? 1.0f : Degrees_Atom;
      // Angles have five decimals in radians and three in degrees, and the shift and sigma are
      // converted along with the value.
      platform::Write(Out_Unit, radians ? "(1X,8X,2(3F8.5,1X))" : "(1X,8X,2(3F8.3,1X))", b.value[6] * f,
                      b.shift[7] * f, b.sigma[7] * f, b.value[7] * f, b.shift[8] * f, b.sigma[8] * f);
    }
  }
  if (last_call) {
    // Each sigma is given in units of the last printed decimal, so its factor must follow the
    // format: 100000 for F8.5, 1000 for F6.3. The fraction is cut off, not rounded: 0.000125 on x
    // prints as 12, and a sigma below 0.00001 prints as 0.
    platform::Write(Sum_Unit, "(1X,A,1X,3(F8.5,'(',I4,') '),2(F6.3,'(',I3,') '),I4)", label, b.value[0] * scale[0],
                    Sigma_Digits(100000.0f, b.sigma[1] * scale[0]), b.value[1] * scale[1],
                    Sigma_Digits(100000.0f, b.sigma[2] * scale[1]), b.value[2] * scale[2],
                    Sigma_Digits(100000.0f, b.sigma[3] * scale[2]), b.value[3], Sigma_Digits(1000.0f, b.sigma[4]),
                    b.value[4], Sigma_Digits(1000.0f, b.sigma[5]), atom.Site_Multiplicity);
    if (rigid) {
      if (radians)
        platform::Write(Sum_Unit, "(A,2(F8.5,A,I4,A))", "        ", b.value[6], "(", Sigma_Digits(100000.0f, b.sigma[7]),
                        ") ", b.value[7], "(", Sigma_Digits(100000.0f, b.sigma[8]), ") ");
      else
        platform::Write(Sum_Unit, "(A,2(F8.3,A,I4,A))", "        ", b.value[6] * Degrees_Atom, "(",
                        Sigma_Digits(57295.77951308232f, b.sigma[7]), ") ", b.value[7] * Degrees_Atom, "(",
                        Sigma_Digits(57295.77951308232f, b.sigma[8]), ") ");
    }
  }
}

// Value, shift and sigma of `count` slots from `first`.
std::vector<float> Atom_Triples(const Least_Squares::Atom_Block& b, int first, int count) {
  std::vector<float> out;
  // With first 22 and count 4 this covers slots 22 to 25 and returns 12 numbers.
  for (int k = first; k < first + count; ++k)
    out.insert(out.end(), {b.value[std::size_t(k - 1)], b.shift[std::size_t(k)], b.sigma[std::size_t(k)]});
  return out;
}
// Value and the sigma digits (100000 x sigma) of slots first, first+1, ...: one pair per slot.
platform::Out_List Value_Digits(std::string_view lead, const Least_Squares::Atom_Block& b, int first, int count) {
  // Reals and integers alternate in the row, which a vector of floats could not carry to the F8.5
  // and I4 fields, so the items are added one at a time behind the lead text.
  platform::Out_List items = platform::Make_Out_List(lead);
  for (int k = first; k < first + count; ++k) {
    platform::detail::add_item(items, b.value[std::size_t(k - 1)]);
    platform::detail::add_item(items, Sigma_Digits(100000.0f, b.sigma[std::size_t(k)]));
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
  for (int n = first + 1; n <= first + Phase(phase).Nat; ++n) {
    const auto& atom = Atom(n);
    // The wave count of the atom is held to the size of its wave array; a count of zero or less
    // skips the atom.
    const int waves = std::min(atom.Nki, int(atom.Wave_Dep.size()));
    if (waves <= 0) continue;
    const Least_Squares::Atom_Block& s = Least_Squares::Applied_Of_Atom(phase, n).modulation;
    const std::string label = Padded(atom.Atom_Label, 6);
    for (int w = 1; w <= waves; ++w) {
      // Each wave takes seven slots from 19 on: wave 1 has 19 to 25, wave 2 has 26 to 32. The
      // first three are the components along x, y and z, the next three their imaginary parts and
      // the last the phase.
      const int b = 19 + 7 * (w - 1);
      if (full_listing) {
        // Only the first wave carries the atom label; the rows of later waves start with blanks.
        if (w == 1) {
          platform::Write(Out_Unit, "(1X,A,2X,3(3F8.5,1X))", label, Atom_Triples(s, b, 3));
          platform::Write(Out_Unit, "(1X,A,2X,4(3F8.5,1X),A)", "    ", Atom_Triples(s, b + 3, 4),
                          "  <-- imaginary component+phase");
        } else {
          platform::Write(Out_Unit, "(A,3(3F8.5,1X))", "         ", Atom_Triples(s, b, 3));
          platform::Write(Out_Unit, "(A,4(3F8.5,1X),A)", "         ", Atom_Triples(s, b + 3, 4),
                          "  <-- imaginary component+phase");
        }
      }
      if (last_call) {
        platform::Write_List(Sum_Unit, "(1X,A,2X,3(F8.5,'(',I4,') '))", Value_Digits(label, s, b, 3));
        platform::Out_List imaginary = Value_Digits(w == 1 ? "      " : "    ", s, b + 3, 4);
        // The closing text has to be the last item, as the format ends with the A that takes it.
        platform::detail::add_item(imaginary, " <-- imaginary components");
        platform::Write_List(Sum_Unit, "(1X,A,2X,4(F8.5,'(',I4,') '),A)", imaginary);
      }
    }
  }
}

}  // namespace

// The heading comes before the structure test, so each phase gets one. Without a structure the
// result is an empty scan, which Write_Anisotropic_Parameters does not read, since it leaves on
// the same test.
Phase_Scan Write_Atom_Parameters(int phase) {
  const auto& ph = Phase(phase);
  Write_Header(phase);
  if (!Structural_Phase(phase)) return {};
  const Phase_Scan scan = Least_Squares::Applied_Of_Phase(phase).scan;
  // Only x, y and z take an output factor; the entries for B and occupancy stay 1, so Write_Atom
  // can treat its five columns alike.
  std::array<float, 5> scale{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  for (int k = 1; k <= 3; ++k) scale[std::size_t(k - 1)] = Control_File::Output_Factor(phase, k);
  const int first = Control_File::Atom_Offset(phase);
  for (int n = first + 1; n <= first + ph.Nat; ++n) Write_Atom(phase, n, scale);
  // Both conditions are needed: the kind of phase must be modulated and the phase must have
  // modulated displacements. Otherwise not even the amplitude heads are written.
  if (Engine_State::Phase_Kind(ph.Jbt).modulated && Modulated_Displacements(phase)) Write_Modulation(phase);
  return scan;
}

}  // namespace Cycle_Results

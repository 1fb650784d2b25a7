// The data set and preferences files of the maximum-entropy program.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Intensity_Exchange.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Intensity_Exchange {

namespace {

using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;
using platform::Write_Line;

}  // namespace

// Looks the number up in a fixed list and does not check its range, so a number outside the list
// gives 1: 227 gives 2, 225 gives 1.
int MEM_Origin_Choice(int spg) {
  static constexpr int two_origins[] = {48,  50,  59,  68,  70,  85,  86,  88,  125, 126, 129, 130,
                                        133, 134, 137, 138, 141, 142, 201, 203, 222, 224, 227, 228};
  return std::find(std::begin(two_origins), std::end(two_origins), spg) != std::end(two_origins) ? 2 : 1;
}

// Rounds ten times the length to the nearest whole number before multiplying by 4, so the result
// is a multiple of 4, and the cap of 256 keeps that. A length of 5.43 gives 54 and then 216
// points; from about 6.4 upwards the answer stays 256. There is no lower limit, and a zero length
// gives 0.
int MEM_Grid_Points(float length) { return std::min(4 * int(std::lround(10.0f * length)), 256); }

// For Irf 4 the stored count is returned without touching the reflection list. Otherwise the list
// of the pattern is scanned, since it holds the reflections of all phases together and the phase
// of an entry is known only after decoding it.
int MEM_Reflection_Count(int phase, int pattern) {
  if (Phase_Pattern(phase, pattern).Irf == 4) return Phase_Pattern(phase, pattern).Integrated.Nobs_Phase;
  int total = 0;
  // The scan has to cover the entries of all phases, so NREF is summed over the whole job and not
  // taken from the requested phase alone.
  for (int q = 1; q <= Engine_State::Job.Nph; ++q) total += Phase_Pattern(q, pattern).NREF;
  int count = 0;
  for (int r = 1; r <= total; ++r) {
    const auto f = Reflection_Input::Decode_Irefs(Run_Dimensions::IREFS(r, pattern));
    // Entries of a further wavelength are left out, so a reflection listed for two wavelengths
    // counts once.
    if (f.phase == phase && f.wavelength == 1) ++count;
  }
  return count;
}

// The header lines have a fixed order, with comment lines starting with # between the values. On
// success the unit stays open and is handed back through the reference, because the reflection
// lines must follow directly after the last header line.
void Write_MEM_Data_Set(int phase, int pattern, int& unit) {
  unit = Exchange_Files::Open_For_Writing(Exchange_Files::Job_Stem() + "_dys.mem");
  // Nothing is written after a failed opening; the caller sees the failure from unit being below 1
  // and must test it before writing reflections.
  if (unit < 1) return;
  const auto& cell = Phase_Pattern(phase, pattern).Phase_Pattern_Cell;
  const int spg = Phase(phase).Phase_Space_Group.Number;
  Write_Line(unit, "# Title ( up to 70 character )");
  Write_Line(unit, Exchange_Files::Title_Text());
  Write_Line(unit, "#        a         b         c     alpha      beta     gamma");
  Write(unit, "(6F10.5)", cell);
  Write_Line(unit, "# P.O. correction (not necessary for NEUTRON)");
  Write_Line(unit, "# When TORAYA & MARUMO type function is used, add P option.");
  Write_Line(unit, "# IPTYP : -1 = No Correction, 0 = Plate Like, 1 = Needle Like");
  Write_Line(unit, "#          POP1           POP2  IPTYP  JPH  JPK  JPL");
  // A constant line: IPTYP is -1, which the comment line above it in the file explains as no
  // correction, so both POP values stay at zero.
  Write_Line(unit, "      0.0000000      0.0000000     -1    0    0    0     P");
  Write_Line(unit, "# SPG  ORG   NX   NY   NZ    <- Only standard settings are admissible");
  // The three grid numbers follow the order of the cell lengths a, b, c. A cell of 4.0, 5.43 and
  // 12.0 gives 160, 216 and 256.
  Write(unit, "(5I5)", spg, MEM_Origin_Choice(spg), MEM_Grid_Points(cell[0]), MEM_Grid_Points(cell[1]),
        MEM_Grid_Points(cell[2]));
  Write_Line(unit, "# Total scattering amplitude in barns (for NEUTRON)");
  Write_Line(unit, "# positive     negative      lambda");
  Write_Line(unit, "  40.00000   -40.000000     0.0100000");
  Write_Line(unit, "# NREF1");
  // The count stands ahead of the reflections, so it is worked out here before any of them is
  // written. The lines the caller adds have to agree with it.
  Write(unit, "(I7)", MEM_Reflection_Count(phase, pattern));
  Write_Line(unit, "#  h   k   l      Fo(R)          Fo(I)        sigma(F)");
}

// Writes each setting directly below the text that explains it, so a value and its comment lines
// must be moved together. Unlike the data set, this file is complete when the function returns and
// is closed here.
void Write_MEM_Preferences(int pattern) {
  const std::string stem = Exchange_Files::Job_Stem();
  const int u = Exchange_Files::Open_For_Writing(stem + "_dys.prf");
  if (u < 1) return;
  auto I2 = [&](int v) { Write(u, "(I2)", v); };
  auto L = [&](std::string_view text) { Write_Line(u, text); };
  L("$PREFERENCES");
  L(" ");
  L("# The name of the MEM data set file (*.fos, *.mem, *.fcf, *.BayMEM) or condition file (*.prf).");
  // The first name is the file that Write_MEM_Data_Set creates from the same stem and ending;
  // changing the ending in one place means changing it in the other.
  for (const char* tail : {"_dys.mem", "_dys.out", "_dys.pgrid", "_dys.fba", "_dys_eps.raw"}) L(stem + tail);
  L(" ");
  L("# The type of the MEM data set file.");
  L("# 0. (a) X-ray diffraction data or (b) neutron diffraction data of a compound");
  L("#    containing no element with a negative bc value.");
  L("# 1. Neutron diffraction data of a compound containing at least one element");
  L("#    with a negative bc value.");
  // The sign of Job is dropped, so 1 and -1 both write 1.
  I2(std::abs(Engine_State::Pattern(pattern).Job));
  L(" ");
  L("# From which densities will you start?");
  L("# 0. Uniform densities.");
  L("# 1. Restart from densities recorded in the 3D densities file (*.pgrid).");
  I2(0);
  L(" ");
  L("# Optimization algorithm.");
  L("# 0. 0th order single-pixel approximation (ZSPA).");
  L("# 1. The Limited-memory BFGS algorithm (L-BFGS).");
  L("# 2. The Cambridge algorithm (Obsolete).");
  I2(1);
  L(" ");
  L("# Will you use the G-constraint?.");
  L("# (This option is a dummy to keep backward compatibility with PRIMA.)");
  I2(1);
  L("");
  L("# Which initial Lagrangian multiplier will you use (LM_type)?");
  L("# 0. The value written in this file.");
  L("# 1. The value calculated by Dysnomia.");
  L("# 2. The value written in the MEM data set file.");
  // With type 1 the multiplier is calculated by the program, which makes the 0.001 written further
  // down a dummy, as the file's own text says.
  I2(1);
  L(" ");
  L("# The initial Lagrangian multiplier, lambda (dummy if LM_type = 1 or 2), and");
  L("# A parameter x to impose weighting factors on the basis of");
  L("# lattice-plane spacing.");
  L("0.001 0");
  L(" ");
  L("# The coefficient, t, to adjust the Lagrangian multiplier.");
  Write(u, "(F8.3)", 0.05f);
  L(" ");
  L("# The coefficient, E, to adjust estimated standard uncertainty of");
  L("# structure factors.");
  I2(1);
  L(" ");
  L("# Will you save a feedback data file?");
  L("# 0. Yes (output only individual F data).");
  L("# 1. Yes (output all the F data including those for grouped reflections");
  L("#    and estimated for unobserved reflections).");
  L("# 2. No.");
  // No feedback file is asked for here, and no eps distribution file by the next setting, although
  // names for both stand in the list at the top.
  I2(2);
  L(" ");
  L("# Will you save a e(GAUSS) distribution data file?");
  L("# 0. Yes (raw data file, * eps.raw).");
  L("# 1. No.");
  I2(1);
  L(" ");
  L("# Maximum number of cycles.");
  Write(u, "(I4)", 800);
  L(" ");
  L("# Save output files (dummy)");
  I2(1);
  L("");
  L("# Fractions of lambda for generalized constraints.");
  L("# (8 parameters; l_2, l_4, l_6, l_8, l_10, l_12, l_14, l_16)");
  // Eight equal fractions in fields of three columns, one for each of the parameters named in the
  // line above.
  Write(u, "(8I3)", std::array<int, 8>{1, 1, 1, 1, 1, 1, 1, 1});
  L(" ");
  L("# Which prior densities will you use?");
  L("# 0. Uniform densities.");
  L("# 1. Densities recorded in the 3D densities file (*_prior.pgrid).");
  I2(0);
  platform::Flush_Unit(u);
  platform::Close_Unit(u);
}

}  // namespace Intensity_Exchange

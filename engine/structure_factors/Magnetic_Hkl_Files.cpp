// The end-of-run magnetic reflection files of a phase in a pattern: the list of magnetic
// reflections with observed and calculated squared magnetic structure factors (equivalent
// reflections merged into one line) and the agreement factor RF2, and on request the vectors
// M and M_perp of every reflection of the phase.
#include "engine/services/Engine_Units.h"
#include "engine/structure_factors/Magnetic_Common.h"

#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

using Engine_Units::Out_Unit;

namespace Structure_Factors {

using Engine_State::Phase;
using Run_Dimensions::BSFA;
using Run_Dimensions::FF;
using Run_Dimensions::IHKL;
using Run_Dimensions::MLT;
using Run_Dimensions::REFS;

namespace {

using Reflection_Code = Reflection_Input::Irefs_Fields;

Reflection_Code Code_Of(int r, int pattern) { return Reflection_Input::Decode_Irefs(Run_Dimensions::IREFS(r, pattern)); }

// Q = (h, k, l) + k_n, or (h, k, l) for a fundamental reflection or a phase without vectors.
Vec3 Scattering_Vector(int phase, const Reflection_Code& c, int kn) {
  Vec3 q = {float(c.h), float(c.k), float(c.l)};
  const auto& ph = Phase(phase);
  if (ph.Nvk != 0 && kn >= 1 && kn <= Engine_Limits::N_EQ)
    for (int i = 0; i < 3; ++i) q[i] += ph.Kvec_Value[std::size_t(kn - 1)][std::size_t(i)];
  return q;
}

const char* const Mstf_Titles =
    "                                                  Real-Magnetic Structure Factor      Imag-Magnetic Structure "
    "Factor       Real-Magnetic Interaction Vector    Imag-Magnetic Interaction Vector";
const char* const Mstf_Columns =
    "   h   k   l   n      Qx       Qy       Qz        MRx         MRy         MRz         MIx         MIy         MIz  "
    "         MpRx        MpRy        MpRz        MpIx        MpIy        MpIz        d-spacing";

// The .mstf file: M and its part perpendicular to the scattering vector for every reflection
// of the phase.  A file that cannot be opened is reported on the screen and in the listing;
// the reflection file is still written.
void Write_Structure_Factor_File(int pattern, int nref, int phase) {
  const std::string name = QZTV_Strings::Remove_Blanks(std::string(QZTV_Strings::Trim(Run_IO::Job_Code)) + "_ph" +
                                                       platform::Format("(I2)", phase) + ".mstf");
  const std::string file = std::string(QZTV_Strings::Trim(name));
  const int unit = platform::Get_Free_Unit_Number();
  if (unit < 0 || platform::Open_Unit(unit, file, {platform::File_Status::Replace, platform::File_Action::Write}) != 0) {
    const std::string line = " => Error opening the magnetic structure-factor file: " + file;
    Run_IO::Write_Screen_Line(line);
    if (platform::Unit_Connected(Out_Unit)) platform::Write_Line(Out_Unit, line);
    return;
  }
  platform::Write_Line(unit, "   Magnetic structure factor and Magnetic Interaction vector from Helvorin  ");
  platform::Write_Line(unit, "   They are calculated per a volume corresponding to the conventional crystallographic cell");
  platform::Write_Line(unit, "");
  platform::Write_Line(unit, Mstf_Titles);
  platform::Write_Line(unit, Mstf_Columns);
  const auto& cell = Phase(phase).Phase_Cell_Record;
  const Vec3& abc = cell.Cell_Lengths;
  for (int r = 1; r <= nref; ++r) {
    const Reflection_Code c = Code_Of(r, pattern);
    if (c.phase != phase) continue;
    const int kn = IHKL(r, pattern);
    const Vec3 q = Scattering_Vector(phase, c, kn);
    const float d = REFS(r, 4, pattern);
    const Vec3 e = {d * q[0], d * q[1], d * q[2]};
    const Vec3 u = Apply(cell.GR, e);
    std::array<std::complex<float>, 3> m{}, mp{};
    std::complex<float> em = 0.0f;
    for (int i = 0; i < 3; ++i) {
      m[i] = Run_Dimensions::Mhv(i + 1, r, pattern) / abc[i];
      em += e[i] * m[i];
    }
    for (int i = 0; i < 3; ++i) mp[i] = abc[i] * (m[i] - em * u[i]);
    platform::Write(unit, "(4I4,2X,3F9.4,6F12.5,2X,6F12.5,2X,F12.5)", c.h, c.k, c.l, kn, q,
                    Run_Dimensions::Mhv(1, r, pattern).real(), Run_Dimensions::Mhv(2, r, pattern).real(),
                    Run_Dimensions::Mhv(3, r, pattern).real(), Run_Dimensions::Mhv(1, r, pattern).imag(),
                    Run_Dimensions::Mhv(2, r, pattern).imag(), Run_Dimensions::Mhv(3, r, pattern).imag(), mp[0].real(),
                    mp[1].real(), mp[2].real(), mp[0].imag(), mp[1].imag(), mp[2].imag(), d);
  }
  platform::Close_Unit(unit);
}

struct Hkl_Line {
  int r = 0;  // the closing reflection
  int mult = 0;
  float obs = 0.0f, calc = 0.0f;
  bool excluded = false;
};

}  // namespace

void Write_Magnetic_Hkl(int pattern, int nref, int phase) {
  const auto& ph = Phase(phase);
  const auto& pat = Engine_State::Pattern(pattern);

  // 1. The structure-factor file, for the first pattern only.
  if (ph.Save_Mag_Strf && pattern == 1) Write_Structure_Factor_File(pattern, nref, phase);

  // 2. The reflection file.
  Run_IO::Open_Job_File(10, pattern, phase);
  if (Run_IO::IO_Error_Flag) {
    Run_IO::Stop_With_Message(Run_IO::IO_Error_Message, 1);
    return;
  }
  const int u = Run_IO::Job_File_Unit;
  platform::Write(u, "(A,I3,1X,A)", "! Phase No.: ", phase, QZTV_Strings::Padded(ph.Phase_Name, 30));

  // 3. The reflections of the phase with F2 of at least 0.001, grouped by position.
  std::vector<int> selected;
  for (int r = 1; r <= nref; ++r)
    if (Code_Of(r, pattern).phase == phase && FF(r, pattern) >= 0.001f) selected.push_back(r);
  // 4. Within a group, by decreasing F2.
  for (std::size_t first = 0; first < selected.size();) {
    std::size_t last = first + 1;
    const float opener = REFS(selected[first], 2, pattern);
    while (last < selected.size() && std::abs(REFS(selected[last], 2, pattern) - opener) <= 0.001f) ++last;
    std::stable_sort(selected.begin() + std::ptrdiff_t(first), selected.begin() + std::ptrdiff_t(last),
                     [&](int a, int b) { return FF(a, pattern) > FF(b, pattern); });
    first = last;
  }

  // 5. Equivalent reflections (same position, F2 within 0.05 %) merge into one line.
  std::vector<Hkl_Line> lines;
  Hkl_Line open;
  int count = 0;
  for (std::size_t j = 0; j < selected.size(); ++j) {
    const int r = selected[j];
    open.obs += BSFA(r, pattern);
    open.calc += FF(r, pattern);
    ++count;
    bool merged = false;
    if (j + 1 < selected.size()) {
      const int next = selected[j + 1];
      const float a = FF(r, pattern), b = FF(next, pattern);
      merged = REFS(next, 2, pattern) - REFS(r, 2, pattern) < 0.001f && 200.0f * std::abs(a - b) / (a + b) < 0.1f;
    }
    if (merged) continue;
    open.r = r;
    open.mult = count * MLT(r, pattern);
    lines.push_back(open);
    open = Hkl_Line{};
    count = 0;
  }

  // 6. RF2 over the lines inside the range and outside the excluded regions.
  const float zero = pat.Global.Value[0];
  double sum_diff = 0.0, sum_obs = 0.0;
  for (Hkl_Line& line : lines) {
    const float x = REFS(line.r, 2, pattern) + zero;
    line.excluded = x >= pat.Thmax || x <= pat.Thmin;
    for (int e = 0; e < std::min(pat.Nex, Engine_Limits::IEXCL) && !line.excluded; ++e)
      line.excluded = pat.Excluded_Regions[std::size_t(e)][0] <= x && x <= pat.Excluded_Regions[std::size_t(e)][1];
    if (line.excluded) continue;
    sum_diff += std::abs(line.calc - line.obs);
    sum_obs += line.obs;
  }
  const float rf2 = float(100.0 * sum_diff / (sum_obs < 1.0e-20 ? 1.0 : sum_obs));

  // 7. The records.
  platform::Write(u, "(I8,I8,F8.2,A,F6.2)", int(lines.size()), pat.Numor, pat.Tsample,
                  " RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} = ", rf2);
  if (ph.Nvk != 0) {
    platform::Write(u, "(A,I3)", " Number of propagation vectors:", ph.Nvk);
    platform::Write_Line(u, "          Kx        Ky        Kz ");
    for (int k = 1; k <= ph.Nvk; ++k) platform::Write(u, "(I3,2X,3F10.5)", k, ph.Kvec_Value[std::size_t(k - 1)]);
    platform::Write_Line(u, "   h   k   l   n  Mult      F2(obs)       F2(calc)      Qx     Qy      Qz     d-spacing");
  } else {
    platform::Write_Line(u, "   h   k   k  Mult       F2(obs)      F2(calc)     d-spacing");
  }
  for (const Hkl_Line& line : lines) {
    const Reflection_Code c = Code_Of(line.r, pattern);
    const std::string note = line.excluded ? "Excluded from RF2" : std::string(17, ' ');
    const float d = REFS(line.r, 4, pattern);
    if (ph.Nvk == 0) {
      platform::Write(u, "(3I4,I5,2F14.3,F12.5,3X,A)", c.h, c.k, c.l, line.mult, line.obs, line.calc, d, note);
    } else {
      const int kn = IHKL(line.r, pattern);
      platform::Write(u, "(4I4,I5,2F14.3,2X,3F8.4,F12.5,3X,A)", c.h, c.k, c.l, kn, line.mult, line.obs, line.calc,
                      Scattering_Vector(phase, c, kn), d, note);
    }
  }
  platform::Close_Unit(u);
}

}  // namespace Structure_Factors

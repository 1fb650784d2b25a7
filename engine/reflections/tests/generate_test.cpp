// The powder generator: the NaCl reflections with their multiplicities from the
// International Tables and their positions from Bragg's law, a dozen groups covering every
// Laue class and centring checked against a brute-force list of allowed reflections,
// satellites and propagation vectors, the worked limits and the listing lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "crystal/QZTV_Reflections.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/tests/test_support.h"
#include "symmetry/QZTV_Symmetry.h"

namespace generate_test {

namespace ri = Reflection_Input;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using namespace Run_Dimensions;

namespace {

// Degrees times this give radians: 60 becomes 1.0472. It is a double, so the expected angles are
// worked in more precision than the float values they are compared with.
constexpr double Rad = 3.14159265358979 / 180.0;

// One phase of group `symbol` and cell `cell` in a 2theta pattern from 10 to thmax degrees.
void Powder_Job(const char* symbol, const std::array<float, 6>& cell, float thmax = 100.0f, int max_refl = 2000) {
  // The job is created first because everything below writes into its pattern and phase. Tests
  // that need another unit, profile or phase type overwrite these defaults after this function
  // returns and before they generate.
  refl_test::New_Job(1, 1, max_refl);
  auto& pt = Pattern(1);
  pt.Uni = 0;
  pt.Lambda1 = 1.5406f;
  pt.Lambda2 = 0.0f;
  pt.Thmin = 10.0f;
  pt.Thmax = thmax;
  pt.Wdt = 8.0f;
  pt.U_w = {0.0f, 0.0f};
  pt.V_w = {0.0f, 0.0f};
  // With U and V zero the width is sqrt(1e-4) = 0.01 at every angle. The margin widens the upper
  // limit, so a pattern ending at 100 degrees is generated up to 100.24; the tests count on that
  // figure.
  pt.W_w = {1.0e-4f, 1.0e-4f};  // H = 0.01 degrees: a margin of 0.24 degrees
  auto& ph = Phase(1);
  ph.Phase_SpG_Symbol = symbol;
  // The symbol is kept as text and also decoded into the group record. Both come from the same
  // argument, so they agree, and the brute-force test reads the record to decide absences and
  // equivalence.
  QZTV_Symmetry::Set_SpaceGroup(symbol, ph.Phase_Space_Group);
  ph.Nat = 1;
  ph.Minus_K_Flag = "N";
  auto& pp = Phase_Pattern(1, 1);
  pp.Npr = 5;
  pp.Slots.Value[0] = 1.0f;
  pp.Slots.Value[2] = 1.0e-4f;
  refl_test::Set_Cell(1, cell);
  // The listing must be open before generating. Each generation that is expected to return is
  // followed by a Listing call, even where its text is discarded.
  refl_test::Open_Listing();
}

float Two_Theta(double d, double lambda = 1.5406) { return float(2.0 * std::asin(lambda / (2.0 * d)) / Rad); }

}  // namespace

// Checks the first six rows against families listed in order of falling d, so the order of
// generation is tested along with indices, multiplicity and position.
TEST(GenerateReflections, SodiumChlorideRowsFromBraggsLaw) {
  Powder_Job("F m -3 m", {5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f});
  ri::Generate_Reflections(1, MaxREFLX, 1);
  const auto lines = refl_test::Listing();
  // 111, 200, 220, 311, 222, 400, 331, 420, 422, 511/333, 440, 531, 600/442, 620: 2theta up to 100.
  struct Row {
    int h, k, l, m;
  };
  const Row rows[] = {{1, 1, 1, 8}, {2, 0, 0, 6}, {2, 2, 0, 12}, {3, 1, 1, 24}, {2, 2, 2, 8}, {4, 0, 0, 6}};
  // Stops the test here if there are fewer rows, because the loop reads rows 1 to 6 without
  // another check.
  ASSERT_GE(Phase_Pattern(1, 1).NREF, 6);
  for (int n = 1; n <= 6; ++n) {
    const Row& r = rows[n - 1];
    const auto f = ri::Decode_Irefs(IREFS(n, 1));
    // The generator may pick any member of a family, so signs and order of the indices are not
    // compared. The sum of absolute values and the sum of squares identify the family: 3 1 1 and
    // -1 3 1 both give 5 and 11.
    EXPECT_EQ(std::abs(f.h) + std::abs(f.k) + std::abs(f.l), r.h + r.k + r.l) << n;
    EXPECT_EQ(f.h * f.h + f.k * f.k + f.l * f.l, r.h * r.h + r.k * r.k + r.l * r.l) << n;
    EXPECT_EQ(f.phase, 1);
    EXPECT_EQ(f.wavelength, 1);
    EXPECT_EQ(MLT(n, 1), r.m) << n;
    const double d = 5.64 / std::sqrt(double(r.h * r.h + r.k * r.k + r.l * r.l));
    EXPECT_NEAR(REFS(n, 2, 1), Two_Theta(d), 2e-4) << n;
    // For a 2theta pattern column 4 holds (lambda / 2d)^2, which is sin^2(theta): about 0.05596
    // for 1 1 1. In time of flight and energy the same column holds d itself.
    EXPECT_NEAR(REFS(n, 4, 1), std::pow(1.5406 / (2 * d), 2), 1e-6);
    EXPECT_EQ(IHKL(n, 1), 0);
  }
  // Every row within the window, ordered.
  for (int n = 1; n <= Phase_Pattern(1, 1).NREF; ++n) {
    EXPECT_LE(REFS(n, 2, 1), 100.24f);
    if (n > 1) {
      EXPECT_LE(REFS(n - 1, 2, 1), REFS(n, 2, 1));
    }
  }
  EXPECT_TRUE(refl_test::Has_Line(lines, " => Laue symmetry m-3m  will be used to generate HKL for pattern#   1"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " => The max. scatt. variable (gen.ref.) is:       100.2400"));
}

// Lists every index triple in the window that the group allows and demands exactly one equivalent
// generated row for it. No match means a lost reflection, two mean a duplicate.
TEST(GenerateReflections, EveryAllowedReflectionEquivalentToExactlyOneRow) {
  struct Group {
    const char* symbol;
    std::array<float, 6> cell;
  };
  const Group groups[] = {
      {"P -1", {5.1f, 5.7f, 6.3f, 80.0f, 95.0f, 105.0f}},   {"C 1 2/c 1", {9.0f, 5.5f, 7.2f, 90.0f, 104.0f, 90.0f}},
      {"P n m a", {7.1f, 5.3f, 6.2f, 90.0f, 90.0f, 90.0f}}, {"A m m 2", {4.1f, 6.2f, 5.3f, 90.0f, 90.0f, 90.0f}},
      {"I 4/m", {6.5f, 6.5f, 5.1f, 90.0f, 90.0f, 90.0f}},   {"P 4/n c c", {6.0f, 6.0f, 7.7f, 90.0f, 90.0f, 90.0f}},
      {"R -3", {6.1f, 6.1f, 9.3f, 90.0f, 90.0f, 120.0f}},   {"R -3 m", {5.0f, 5.0f, 13.6f, 90.0f, 90.0f, 120.0f}},
      {"P 6/m", {7.2f, 7.2f, 4.3f, 90.0f, 90.0f, 120.0f}},  {"P 63/m m c", {3.2f, 3.2f, 5.2f, 90.0f, 90.0f, 120.0f}},
      {"P a -3", {5.4f, 5.4f, 5.4f, 90.0f, 90.0f, 90.0f}},  {"I a -3 d", {11.5f, 11.5f, 11.5f, 90.0f, 90.0f, 90.0f}},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE(g.symbol);
    Powder_Job(g.symbol, g.cell, 70.0f);
    ri::Generate_Reflections(1, MaxREFLX, 1);
    refl_test::Listing();
    const auto& group = Phase(1).Phase_Space_Group;
    const auto& cell = Phase(1).Phase_Cell_Record;
    const int nref = Phase_Pattern(1, 1).NREF;
    ASSERT_GT(nref, 3);
    // The limits are sin(theta) / lambda, so the 2theta limits are halved: 10 gives 5 degrees, and
    // 70 plus the margin of 0.24 gives 35.12. The upper one, about 0.3734, means d down to about
    // 1.34.
    const float smin = std::sin(5.0f * 0.017453292f) / 1.5406f;
    const float smax = std::sin((35.0f + 0.12f) * 0.017453292f) / 1.5406f;
    int allowed = 0, multiplicities = 0;
    for (int n = 1; n <= nref; ++n) multiplicities += MLT(n, 1);
    // An index cannot exceed axis / d. The longest axis here, 13.6, reaches about 13.6 / 1.34 =
    // 10, so 12 covers every group in the table. A longer cell or a higher Thmax needs a wider
    // range.
    for (int h = -12; h <= 12; ++h)
      for (int k = -12; k <= 12; ++k)
        for (int l = -12; l <= 12; ++l) {
          const QZTV_Reflections::Vec3I hkl{h, k, l};
          const float s = QZTV_Reflections::Hkl_Stl_Integer(hkl, cell);
          // The window is narrowed by one part in 10^4 at both ends so that rounding at the limits
          // cannot demand a row that was not generated. 0 0 0 falls out through the lower limit.
          // The final count still needs cells with no reflection inside those slivers.
          if (s < smin * 1.0001f || s > smax * 0.9999f || QZTV_Reflections::Hkl_Is_Absent(hkl, group)) continue;
          ++allowed;
          int matches = 0;
          for (int n = 1; n <= nref; ++n) {
            const auto f = ri::Decode_Irefs(IREFS(n, 1));
            if (QZTV_Reflections::Hkl_Equivalent(hkl, {f.h, f.k, f.l}, group, true)) ++matches;
          }
          ASSERT_EQ(matches, 1) << h << " " << k << " " << l;
        }
    // A row of multiplicity m stands for m triples, so the multiplicities must add up to the
    // number of allowed triples. This catches a wrong multiplicity, which the matching above
    // cannot see.
    EXPECT_EQ(multiplicities, allowed);
  }
}

TEST(GenerateReflections, DoubletUserLimitAndListing) {
  Powder_Job("F m -3 m", {5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f}, 120.0f);
  // A nonzero second wavelength turns on the doublet; the default job sets it to 0 and gets a
  // single line per reflection.
  Pattern(1).Lambda2 = 1.5444f;
  // This limit is tighter than Thmax: d = 1.0 corresponds to 2 asin(1.5406 / 2) = 100.76 degrees,
  // below the 120 asked for, and is the maximum expected in the listing.
  Phase_Pattern(1, 1).Phase_Dlim = 1.0f;
  ri::Generate_Reflections(1, MaxREFLX, 1);
  const auto lines = refl_test::Listing();
  EXPECT_TRUE(
      refl_test::Has_Line(lines, "                                         2Theta(max) =     100.761665 degrees "));
  EXPECT_TRUE(refl_test::Has_Line(
      lines, " => Generation of reflections limited by user to d > dmin:       1.000000 Angstroms"));
  const int nref = Phase_Pattern(1, 1).NREF;
  // Each reflection twice, the second line a little higher; every d above 1.0.
  int second = 0;
  for (int n = 1; n <= nref; ++n) {
    const auto f = ri::Decode_Irefs(IREFS(n, 1));
    if (f.wavelength == 2) ++second;
    const double d = 5.64 / std::sqrt(double(f.h * f.h + f.k * f.k + f.l * f.l));
    EXPECT_GT(d, 0.999);
    EXPECT_NEAR(REFS(n, 2, 1), Two_Theta(d, f.wavelength == 2 ? 1.5444 : 1.5406), 3e-4);
  }
  // Exactly half of the rows must belong to the second wavelength; one missing partner would break
  // the equality.
  EXPECT_EQ(2 * second, nref);
  EXPECT_TRUE(refl_test::Has_Line(
      lines, platform::Format("(A,I8)", " => The effective number of generated reflections is: ", nref)));
}

TEST(GenerateReflections, PropagationVectorsSatellitesAndDuplicates) {
  // With Irf 0 both fundamentals and satellites are expected, with -1 the satellites alone.
  for (int irf : {0, -1}) {
    SCOPED_TRACE(irf);
    Powder_Job("P m -3 m", {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f}, 60.0f);
    auto& ph = Phase(1);
    ph.Nvk = 1;
    // Twice this vector is the lattice vector 1 0 0, so k and -k differ by a lattice vector.
    // Different indices can then lead to the same or the opposite satellite, which is what the
    // duplicate check below exercises.
    ph.Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
    Phase_Pattern(1, 1).Irf = irf;
    ri::Generate_Reflections(1, MaxREFLX, 1);
    refl_test::Listing();
    const int nref = Phase_Pattern(1, 1).NREF;
    int pure = 0, fundamentals = 0;
    std::vector<std::array<float, 3>> vectors;
    for (int n = 1; n <= nref; ++n) {
      const auto f = ri::Decode_Irefs(IREFS(n, 1));
      std::array<float, 3> v{float(f.h), float(f.k), float(f.l)};
      // v becomes the true scattering vector: rows with IHKL 1 store only the integer part, and k
      // is added here. 1 0 0 becomes 1.5 0 0.
      if (IHKL(n, 1) == 1) v[0] += 0.5f;
      if (IHKL(n, 1) == 0) ++fundamentals;
      // 0 0 0 is legitimate only as a satellite, the vector k itself. Its d is 4 / 0.5 = 8, at
      // about 11.05 degrees, just inside the lower limit of 10, and its multiplicity of 2 counts k
      // and -k.
      if (f.h == 0 && f.k == 0 && f.l == 0) {
        ++pure;
        EXPECT_EQ(IHKL(n, 1), 1);
        EXPECT_EQ(MLT(n, 1), 2);
      }
      // Compared with the earlier rows only, before v is added, so a row is never matched with
      // itself. Opposite vectors count as duplicates too.
      for (const auto& w : vectors) {
        const bool same = std::abs(w[0] - v[0]) + std::abs(w[1] - v[1]) + std::abs(w[2] - v[2]) < 1e-4f;
        const bool opposite = std::abs(w[0] + v[0]) + std::abs(w[1] + v[1]) + std::abs(w[2] + v[2]) < 1e-4f;
        EXPECT_FALSE(same || opposite) << n;
      }
      vectors.push_back(v);
      // The stored position is that of the satellite's own d.
      const double d = 4.0 / std::sqrt(double(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
      EXPECT_NEAR(REFS(n, 2, 1), Two_Theta(d), 2e-4);
    }
    EXPECT_EQ(pure, 1);  // 000 + k once
    if (irf == -1) {
      EXPECT_EQ(fundamentals, 0);
    } else {
      EXPECT_GT(fundamentals, 3);
    }
    // The satellites of 1 0 0: 1.5 0 0 kept, -1 0 0 + k = -k dropped as the pure vector's opposite.
    bool found = false;
    for (const auto& v : vectors) found = found || (std::abs(v[0] - 1.5f) < 1e-4f && v[1] == 0.0f && v[2] == 0.0f);
    EXPECT_TRUE(found);
  }
  // Irf -1 without vectors: nothing.
  Powder_Job("P m -3 m", {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f}, 60.0f);
  Phase_Pattern(1, 1).Irf = -1;
  ri::Generate_Reflections(1, MaxREFLX, 1);
  refl_test::Listing();
  EXPECT_EQ(Phase_Pattern(1, 1).NREF, 0);
}

TEST(GenerateReflections, LayerFilterAndFactorAndTheCentricSymbol) {
  Powder_Job("P 4/m m m", {3.0f, 3.0f, 9.0f, 90.0f, 90.0f, 90.0f}, 90.0f);
  auto& ph = Phase(1);
  // Of the 0 0 l rows only those with l a multiple of 3 may remain; rows with h or k nonzero are
  // not subject to the check.
  ph.Layer_Axis = 3;
  ph.Layer_Order = 3;
  ri::Generate_Reflections(1, MaxREFLX, 1);
  refl_test::Listing();
  bool l6 = false;
  for (int n = 1; n <= Phase_Pattern(1, 1).NREF; ++n) {
    const auto f = ri::Decode_Irefs(IREFS(n, 1));
    if (f.h == 0 && f.k == 0) {
      EXPECT_EQ(std::abs(f.l) % 3, 0) << f.l;
    }
    if (f.h == 0 && f.k == 0 && std::abs(f.l) == 6) {
      l6 = true;
      const double s = std::sin(REFS(n, 2, 1) / 2 * Rad), c = std::cos(REFS(n, 2, 1) / 2 * Rad);
      // cos(2theta) is written as 1 - 2 sin^2(theta). For 0 0 6, d = 1.5 and sin(theta) = 0.5135,
      // so the fraction is about 2.659 and the expected factor, three times that, about 7.98.
      EXPECT_NEAR(REFS(n, 3, 1), 3.0 * (1 + 0.91 * std::pow(1 - 2 * s * s, 2)) / (2 * s * s * c), 1e-3);
    }
  }
  // Without this the factor check could be skipped unnoticed if 0 0 6 were never generated.
  EXPECT_TRUE(l6);
  // "P 1" of a magnetic-moment phase given by operators generates with -1 and keeps it.
  Powder_Job("P 1", {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f}, 40.0f);
  Phase(1).Jbt = 1;
  Phase(1).Isy = 1;
  ri::Generate_Reflections(1, MaxREFLX, 1);
  const auto lines = refl_test::Listing();
  EXPECT_EQ(Phase(1).Phase_SpG_Symbol, "P -1");
  // The Laue name fills six columns including its trailing blanks, as "m-3m  " and "4/mmm " do in
  // the other tests, so the spaces belong to the expected line.
  EXPECT_TRUE(refl_test::Has_Line(lines, " => Laue symmetry -1    will be used to generate HKL for pattern#   1"));
}

TEST(GenerateReflections, TimeOfFlightLimitsAndProfileMatchingIntensity) {
  Powder_Job("F m -3 m", {5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f});
  auto& pt = Pattern(1);
  pt.Uni = 1;
  pt.Npr = 9;
  // In this unit the limits are times of flight, and dividing by Dtt1 gives d: 30000 / 10000 = 3.0
  // is the dmax of the listing. The limits in 1/d are the reciprocals, 0.3333 and 1 / 0.47 =
  // 2.1277.
  pt.Thmin = 5500.0f;
  pt.Thmax = 30000.0f;
  pt.Dtt1_Total = 10000.0f;
  pt.Global.Value[8] = 2.0f * std::sin(75.0f * 0.017453292f);
  ri::Generate_Reflections(1, MaxREFLX, 1);
  const auto lines = refl_test::Listing();
  // d from 5500/10000 = 0.55 lowered by 0.08: 0.47; the highest d is 3.0; no lower s limit.
  EXPECT_TRUE(
      refl_test::Has_Line(lines, " =>                                    dmax:  3.0000 A   and      dmin:  0.4700 A"));
  EXPECT_TRUE(refl_test::Has_Line(
      lines, " => Reflections generated between S(1/d)min:  0.3333 A-1 and S(1/d)max:  2.1277 A-1"));
  for (int n = 1; n <= Phase_Pattern(1, 1).NREF; ++n) {
    // The shortest d of 0.47 times 10000 is 4700; the 0.5 leaves room for rounding.
    EXPECT_GE(REFS(n, 2, 1), 4700.0f - 0.5f);
    EXPECT_NEAR(REFS(n, 2, 1), 10000.0f * REFS(n, 4, 1), 0.01f);
  }
  // A profile-matching phase without atoms where the observed point equals the background:
  // the floor 0.001.
  Powder_Job("F m -3 m", {5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f});
  Phase(1).Jbt = 2;
  Phase(1).Nat = 0;
  Phase_Pattern(1, 1).Pr = {0.0f, 0.0f, 1.0f};
  Pattern(1).NPTS = 10;
  for (int i = 1; i <= 10; ++i) {
    TXV(i, 1) = 10.0f + 10.0f * float(i - 1);
    // Observed equals background at each point of the 10 to 100 degree grid, so the net intensity
    // is zero and the floor takes over.
    Y(i, 1) = BK(i, 1) = 50.0f;
  }
  Pattern(1).Constant_Step = 0;
  // A scale other than 1 makes a missing division by it visible in the check below.
  Phase_Pattern(1, 1).Slots.Value[0] = 2.0f;
  ri::Generate_Reflections(1, MaxREFLX, 1);
  refl_test::Listing();
  ASSERT_GT(Phase_Pattern(1, 1).NREF, 0);
  // The starting FF is the floor divided by the column 3 factor, the scale, the correction and the
  // multiplicity. For a row of multiplicity 8 the scale and multiplicity alone divide 0.001 by 16.
  for (int n = 1; n <= Phase_Pattern(1, 1).NREF; ++n)
    EXPECT_NEAR(FF(n, 1), 0.001f / (REFS(n, 3, 1) * 2.0f * CORR(n, 1) * float(MLT(n, 1))), 1e-9f);
}

// Profile 10 blends an epithermal and a thermal law over the cross-over: with
// n = erfc(Width (x-cross - 1/d)) / 2, TOF = n (Zero + Dtt1 d) + (1 - n) (Zerot + Dtt1t d -
// Dtt2t / d), worked here in double. Dtt2 has no part in it: the positions are the same with
// Dtt2 -1.5 and 0.
TEST(GenerateReflections, TimeOfFlightProfile10PositionsFollowTheTwoLawsWithoutDtt2) {
  std::vector<float> positions[2];
  for (int run = 0; run < 2; ++run) {
    Powder_Job("F m -3 m", {5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f});
    auto& pt = Pattern(1);
    pt.Uni = 1;
    pt.Npr = 10;
    Phase_Pattern(1, 1).Npr = 10;
    pt.Thmin = 5500.0f;
    pt.Thmax = 30000.0f;
    pt.Dtt1_Total = 10000.0f;
    pt.Dtt2_Total = run == 0 ? -1.5f : 0.0f;
    pt.Dtt1t_Total = 9990.0f;
    pt.Dtt2t_Total = 12.0f;
    auto& g = pt.Global.Value;
    g[0] = 3.0f;     // Zero
    g[3] = -8.0f;    // Zerot
    g[6] = 1.2f;     // x-cross, in 1/d
    g[7] = 4.0f;     // Width
    g[8] = 2.0f * std::sin(75.0f * 0.017453292f);
    ri::Generate_Reflections(1, MaxREFLX, 1);
    refl_test::Listing();
    ASSERT_GT(Phase_Pattern(1, 1).NREF, 10);
    for (int n = 1; n <= Phase_Pattern(1, 1).NREF; ++n) {
      // At 1/d = 1.2 the erfc argument is 0 and e = 0.5, an even mix. At d = 2 it is 2.8 and e is
      // nearly 0, leaving the second law; at d = 0.5 it is -3.2 and e is nearly 1, leaving the
      // first.
      const double d = REFS(n, 4, 1), e = 0.5 * std::erfc(4.0 * (1.2 - 1.0 / d));
      const double tof = e * (3.0 + 10000.0 * d) + (1.0 - e) * (-8.0 + 9990.0 * d - 12.0 / d);
      EXPECT_NEAR(REFS(n, 2, 1), tof, 2e-6 * tof) << "d " << d;
      positions[run].push_back(REFS(n, 2, 1));
    }
  }
  // The comparison is exact, not within a tolerance: Dtt2 may change neither the number of rows
  // nor a single bit of a position.
  EXPECT_EQ(positions[0], positions[1]);
}

TEST(GenerateReflections, TooManyReflectionsStopsTheRun) {
  // The last argument gives the job room for 30 reflections, far fewer than this large triclinic
  // cell has up to 100 degrees.
  Powder_Job("P -1", {9.0f, 9.5f, 10.0f, 80.0f, 95.0f, 105.0f}, 100.0f, 30);
  // The call ends the process, so gtest runs it in a child process and checks the exit code there;
  // the remaining tests go on.
  EXPECT_EXIT(ri::Generate_Reflections(1, MaxREFLX, 1), testing::ExitedWithCode(1), "");
}

TEST(GenerateReflections, StartingWidthsByKindAndProfileCode) {
  // Thompson-Cox-Hastings with no strain: HL = Y/cos + X tan in 2theta, Y + X E in energy.
  Powder_Job("P m -3 m", {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f}, 100.0f);
  auto& pt = Pattern(1);
  Phase_Pattern(1, 1).Npr = 7;
  pt.X_c = 0.05f;
  pt.Y_c = 0.02f;
  ri::Generate_Reflections(1, MaxREFLX, 1);
  refl_test::Listing();
  for (int n = 1; n <= Phase_Pattern(1, 1).NREF; ++n) {
    const double t = REFS(n, 2, 1) / 2 * Rad;
    // At 2theta = 60 this is 0.02 / 0.8660 + 0.05 * 0.5774 = 0.0520. The angle used is theta, half
    // the stored position.
    EXPECT_NEAR(HALFL(n, 1), 0.02 / std::cos(t) + 0.05 * std::tan(t), 1e-5);
    EXPECT_NEAR(HALFG(n, 1), std::sqrt(1.0e-4), 1e-6);
    EXPECT_GT(REFS(n, 1, 1), HALFG(n, 1));
  }
  Powder_Job("P m -3 m", {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f});
  Pattern(1).Uni = 2;
  // The limits are now energies, and a higher energy means a smaller d: 5 to 15 corresponds to d
  // from about 1.24 down to 0.41.
  Pattern(1).Thmin = 5.0f;
  Pattern(1).Thmax = 15.0f;
  Pattern(1).Dtt1_Total = 6.199f;  // keV angstrom: E = 6.199 / d
  Phase_Pattern(1, 1).Npr = 7;
  Pattern(1).X_c = 0.05f;
  Pattern(1).Y_c = 0.02f;
  ri::Generate_Reflections(1, MaxREFLX, 1);
  refl_test::Listing();
  ASSERT_GT(Phase_Pattern(1, 1).NREF, 3);
  for (int n = 1; n <= Phase_Pattern(1, 1).NREF; ++n) {
    EXPECT_NEAR(REFS(n, 2, 1), 6.199f / REFS(n, 4, 1), 1e-4f);
    EXPECT_NEAR(HALFL(n, 1), 0.02f + 0.05f * REFS(n, 2, 1), 1e-5f);
    EXPECT_NEAR(REFS(n, 3, 1), REFS(n, 4, 1) * REFS(n, 4, 1), 1e-5f);  // L = d^2
  }
  // Time of flight, back-to-back exponentials of code 9 with the phase's alpha and beta.
  Powder_Job("P m -3 m", {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f});
  Pattern(1).Uni = 1;
  Pattern(1).Npr = 9;
  Pattern(1).Thmin = 5000.0f;
  Pattern(1).Thmax = 30000.0f;
  Pattern(1).Dtt1_Total = 10000.0f;
  auto& v = Phase_Pattern(1, 1).Slots.Value;
  Phase_Pattern(1, 1).Npr = 9;
  // The four coefficients are not stored in sequence: beta0 sits at 34, between alph0 at 13 and
  // alph1 at 35. Swapping 34 and 35 would exchange a constant term of beta with the 1/d term of
  // alpha.
  v[13] = 0.1f;    // alph0
  v[35] = 0.2f;    // alph1
  v[34] = 0.03f;   // beta0
  v[36] = 0.004f;  // beta1
  v[4] = 4.0f;     // Sig-0
  ri::Generate_Reflections(1, MaxREFLX, 1);
  refl_test::Listing();
  ASSERT_GT(Phase_Pattern(1, 1).NREF, 3);
  for (int n = 1; n <= Phase_Pattern(1, 1).NREF; ++n) {
    const float d = REFS(n, 4, 1);
    // At d = 2 alpha is 0.1 + 0.2 / 2 = 0.2, and beta, which falls with the fourth power, is 0.03
    // + 0.004 / 16 = 0.03025.
    EXPECT_NEAR(REFS(n, 5, 1), 0.1f + 0.2f / d, 1e-5f);
    EXPECT_NEAR(REFS(n, 6, 1), 0.03f + 0.004f / (d * d * d * d), 1e-5f);
    // At d = 2 this is 4.0016. The 2theta case above stores the square root, 0.01, in the same
    // array, so its meaning depends on the kind of pattern.
    EXPECT_NEAR(HALFG(n, 1), 4.0f + 1.0e-4f * d * d * d * d, 1e-5f);  // the variance
  }
}

TEST(GenerateReflections, MagneticPhaseUsesTheLatticeConditionsOnly) {
  // P 42/n n m forbids 0 k l with k + l odd; its lattice alone (P 4/m m m) does not.
  Powder_Job("P 42/n n m", {5.0f, 5.0f, 7.0f, 90.0f, 90.0f, 90.0f}, 60.0f);
  Phase(1).Jbt = 10;
  Phase(1).TimeRev_Flag = 1;
  ri::Generate_Reflections(1, MaxREFLX, 1);
  const auto lines = refl_test::Listing();
  EXPECT_TRUE(refl_test::Has_Line(lines, " => Laue symmetry 4/mmm will be used to generate HKL for pattern#   1"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " => Only Lattice reflection conditions are considered (magnetic phase)"));
  bool found = false;
  for (int n = 1; n <= Phase_Pattern(1, 1).NREF; ++n) {
    const auto f = ri::Decode_Irefs(IREFS(n, 1));
    // 1 0 0 or 0 1 0 with either sign: its index sum is odd, so the full group would forbid it,
    // and finding it shows that the glide conditions were left out.
    found = found || (std::abs(f.h) + std::abs(f.k) == 1 && f.l == 0);  // 1 0 0
  }
  EXPECT_TRUE(found);
  // The cubic text of the lattice symbol reads as m-3m.
  Powder_Job("F m -3 m", {5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f}, 60.0f);
  Phase(1).Jbt = 10;
  Phase(1).TimeRev_Flag = 1;
  ri::Generate_Reflections(1, MaxREFLX, 1);
  EXPECT_TRUE(refl_test::Has_Line(refl_test::Listing(),
                                  " => Laue symmetry m-3m  will be used to generate HKL for pattern#   1"));
  // The first row is 1 1 1 with eight equivalents. The F centring must still apply: without it 1 0
  // 0, at a lower angle and with multiplicity 6, would come first.
  EXPECT_EQ(MLT(1, 1), 8);
}

}  // namespace generate_test

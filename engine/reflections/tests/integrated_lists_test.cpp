// The simulated list of a Cry 4 job (limits, the unique NaCl reflections of the
// International Tables, the copies to the top rows, two phases side by side, satellites),
// the merging of equivalents worked by hand, and the merged-intensity file read back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/tests/test_support.h"
#include "engine/services/tests/test_support.h"
#include "symmetry/QZTV_Symmetry.h"

namespace integrated_lists_test {

namespace ii = Integrated_Intensities;
namespace ri = Reflection_Input;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using namespace Run_Dimensions;

namespace {

void Simulation_Job(int phases = 1) {
  refl_test::New_Job(1, phases, 200);
  Pattern(1).Thmin = 0.0f;
  Pattern(1).Thmax = 100.0f;
  Pattern(1).Sxtal_Lambda = 1.0f;
  for (int ph = 1; ph <= phases; ++ph) {
    QZTV_Symmetry::Set_SpaceGroup("F m -3 m", Phase(ph).Phase_Space_Group);
    refl_test::Set_Cell(ph, {5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f});
    Phase(ph).Minus_K_Flag = "N";
    Phase_Pattern(ph, 1).Phase_Dlim = 1.0f;
  }
  refl_test::Open_Listing();
}

}  // namespace

TEST(SimulatedList, UniqueReflectionsCopiedToTheTopRows) {
  Simulation_Job();
  ii::Generate_Integrated_Reflections(MaxREFLX, 1);
  const auto lines = refl_test::Listing();
  // d > 1.0: 111 200 220 311 222 400 331 420 422 333 511, multiplicities from the tables.
  const int mult[] = {8, 6, 12, 24, 8, 6, 24, 24, 24, 8, 24};
  ASSERT_EQ(Phase_Pattern(1, 1).NREF, 11);
  int m333 = 0;
  for (int n = 1; n <= 11; ++n) {
    const auto f = ri::Decode_Irefs(IREFS(n, 1));
    const int q = f.h * f.h + f.k * f.k + f.l * f.l;
    if (q == 27) {
      m333 += MLT(n, 1);
    } else {
      EXPECT_EQ(MLT(n, 1), mult[n - 1]) << n;
    }
    const double s = std::sqrt(double(q)) / (2 * 5.64);
    EXPECT_NEAR(REFS(n, 4, 1), s, 1e-6);
    EXPECT_NEAR(REFS(n, 2, 1), 2 * std::asin(s) * 57.29577951, 2e-4);
    EXPECT_FLOAT_EQ(GAM(n, 1), 1.0f);
    // The observation copy counted from the top.
    const int top = MaxREFLX + 1 - n;
    EXPECT_EQ(IREFS(top, 1), IREFS(n, 1));
    EXPECT_FLOAT_EQ(REFS(top, 2, 1), REFS(n, 2, 1));
    EXPECT_FLOAT_EQ(REFS(top, 1, 1), 0.0f);
    EXPECT_FLOAT_EQ(SIGM(top, 1), 0.1f);
    EXPECT_EQ(ICOD(top, 1), 1);
  }
  EXPECT_EQ(m333, 32);
  const auto& d = Phase_Pattern(1, 1).Integrated;
  EXPECT_EQ(d.Nobs_Phase, 11);
  EXPECT_FLOAT_EQ(d.SumF2w, 1.0f);
  // Thmin 0 gives s_min 0.001 (dmax 500); dmin 1.0 gives s_max 0.5.
  EXPECT_TRUE(
      refl_test::Has_Line(lines, " =>                                    dmax:500.0000 A   and      dmin:  1.0000 A"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " => The maximum sinTheta/Lambda (gen.ref.) is:     0.5000"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " => The final number of reflections is:     11"));
}

TEST(SimulatedList, OrientationMatrixSecondPhaseAndSatellites) {
  // A matrix that turns a* into the field axis: 2 0 0 along it has GAM 0.
  Simulation_Job(2);
  const ii::Matrix3 UB{{{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}};
  ii::Generate_Integrated_Reflections(MaxREFLX, 1, &UB);
  Phase_Pattern(2, 1).Phase_Dlim = 1.5f;
  ii::Generate_Integrated_Reflections(MaxREFLX, 2);
  refl_test::Listing();
  const auto f2 = ri::Decode_Irefs(IREFS(2, 1));
  ASSERT_EQ(f2.h * f2.h + f2.k * f2.k + f2.l * f2.l, 4);
  EXPECT_NEAR(GAM(2, 1), f2.h != 0 ? 0.0f : 1.0f, 1e-6f);
  // Phase 2 after phase 1 in both blocks.
  const int n1 = Phase_Pattern(1, 1).NREF, n2 = Phase_Pattern(2, 1).NREF;
  ASSERT_GT(n2, 0);
  for (int n = 1; n <= n1; ++n) EXPECT_EQ(ri::Decode_Irefs(IREFS(n, 1)).phase, 1);
  for (int n = n1 + 1; n <= n1 + n2; ++n) EXPECT_EQ(ri::Decode_Irefs(IREFS(n, 1)).phase, 2);
  for (int i = 1; i <= n2; ++i) EXPECT_EQ(IREFS(MaxREFLX - n1 + 1 - i, 1), IREFS(n1 + i, 1));
  EXPECT_EQ(IREFS(MaxREFLX, 1), IREFS(1, 1));

  // Satellites only: the pure vector once, no fundamental, no two equivalent vectors.
  Simulation_Job();
  Phase(1).Nvk = 1;
  Phase(1).Kvec_Value[0] = {0.0f, 0.0f, 0.5f};
  Phase_Pattern(1, 1).Irf = -1;
  ii::Generate_Integrated_Reflections(MaxREFLX, 1);
  refl_test::Listing();
  int pure = 0;
  for (int n = 1; n <= Phase_Pattern(1, 1).NREF; ++n) {
    EXPECT_EQ(IHKL(n, 1), 1);
    const auto f = ri::Decode_Irefs(IREFS(n, 1));
    if (f.h == 0 && f.k == 0 && f.l == 0) ++pure;
  }
  EXPECT_EQ(pure, 1);
}

// The satellites of a simulated list, one row per class with the class's size as its
// multiplicity: the sizes add up to every satellite H + k and H - k in the range, counted here
// over the lattice, and no vector is listed twice.  A vector of the reciprocal lattice gives
// none; so does k = 0 unless the main reflections are left out (Irf -1), when they are its.
TEST(SimulatedList, SatelliteClassSizesCountEverySatelliteInTheRange) {
  struct Case {
    const char* name;
    const char* group;
    std::array<float, 3> k;
    bool with_opposite;  // Nvk given negative: -k is the second vector, its satellites apart
    int irf;
    std::vector<std::array<double, 3>> centrings;
    bool none;  // no satellite at all
  };
  const Case cases[] = {
      {"P m m m, k = (0.3, 0.1, 0), mirrors take it to other arms", "P m m m", {0.3f, 0.1f, 0.0f}, false, 0, {}, false},
      {"P m m m, k = (0.3, 0.1, 0) with its opposite", "P m m m", {0.3f, 0.1f, 0.0f}, true, 0, {}, false},
      {"P m m m, k = (0, 0, 0.3)", "P m m m", {0.0f, 0.0f, 0.3f}, false, 0, {}, false},
      {"P m m m, k = (1/2, 0, 1/2) at the zone boundary", "P m m m", {0.5f, 0.0f, 0.5f}, false, 0, {}, false},
      {"I m m m, k = (1, 0, 0): not a vector of the lattice", "I m m m", {1.0f, 0.0f, 0.0f}, false, 0,
       {{0.5, 0.5, 0.5}}, false},
      {"P 4/m m m, k = (0.3, 0, 0), the four-fold axis takes it to another arm", "P 4/m m m", {0.3f, 0.0f, 0.0f},
       false, 0, {}, false},
      {"P m m m, k = (1, 0, 0): a vector of the lattice", "P m m m", {1.0f, 0.0f, 0.0f}, false, 0, {}, true},
      {"P m m m, k = 0 beside the main reflections", "P m m m", {0.0f, 0.0f, 0.0f}, false, 0, {}, true},
      {"P m m m, k = 0 in place of the main reflections", "P m m m", {0.0f, 0.0f, 0.0f}, false, -1, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refl_test::New_Job(1, 1, 6000);
    Pattern(1).Thmin = 0.0f;
    Pattern(1).Thmax = 100.0f;
    Pattern(1).Sxtal_Lambda = 1.0f;
    const std::string symbol = c.group;
    QZTV_Symmetry::Set_SpaceGroup(symbol, Phase(1).Phase_Space_Group);
    const double a = 5.7, b = symbol == "P 4/m m m" ? 5.7 : 7.7, cc = 5.5;
    refl_test::Set_Cell(1, {float(a), float(b), float(cc), 90.0f, 90.0f, 90.0f});
    Phase_Pattern(1, 1).Phase_Dlim = 1.0f;  // s from 0.001 to 0.5
    Phase_Pattern(1, 1).Irf = c.irf;
    auto& ph = Phase(1);
    ph.Minus_K_Flag = c.with_opposite ? "Y" : "N";
    ph.Nvk = c.with_opposite ? 2 : 1;
    ph.Kvec_Value[0] = c.k;
    ph.Kvec_Value[1] = {-c.k[0], -c.k[1], -c.k[2]};
    refl_test::Open_Listing();
    ii::Generate_Integrated_Reflections(MaxREFLX, 1);
    refl_test::Listing();

    // Every satellite of each vector in the range, by its vector in units of 1/1000.
    const auto key = [](double x, double y, double z) {
      return std::array<long, 3>{std::lround(x * 1000.0), std::lround(y * 1000.0), std::lround(z * 1000.0)};
    };
    const auto s_of = [&](double x, double y, double z) {
      return 0.5 * std::sqrt(x * x / (a * a) + y * y / (b * b) + z * z / (cc * cc));
    };
    const auto in_lattice = [&](int h, int k, int l) {
      for (const auto& t : c.centrings) {
        const double p = h * t[0] + k * t[1] + l * t[2];
        if (std::abs(p - std::round(p)) > 1.0e-9) return false;
      }
      return true;
    };
    std::map<int, std::set<std::array<long, 3>>> expected;  // by vector number
    const int vectors = c.with_opposite ? 2 : 1;
    for (int h = -12; h <= 12; ++h)
      for (int k = -12; k <= 12; ++k)
        for (int l = -12; l <= 12; ++l) {
          if (!in_lattice(h, k, l)) continue;
          for (int sign : {1, -1}) {
            // Given alone, the satellites H - k are listed by their opposites, satellites of k.
            const int vector = c.with_opposite && sign == -1 ? 2 : 1;
            const double x = h + sign * double(c.k[0]), y = k + sign * double(c.k[1]), z = l + sign * double(c.k[2]);
            const double s = s_of(x, y, z);
            if (s < 0.001 || s > 0.5 || s < 1.0e-9) continue;
            expected[vector].insert(key(x, y, z));
          }
        }

    std::map<int, long> sizes;
    std::map<int, std::set<std::array<long, 3>>> listed;
    int satellites = 0;
    for (int n = 1; n <= Phase_Pattern(1, 1).NREF; ++n) {
      const int j = IHKL(n, 1);
      if (j == 0) continue;
      ++satellites;
      ASSERT_LE(j, vectors);
      const auto f = ri::Decode_Irefs(IREFS(n, 1));
      const auto& kv = ph.Kvec_Value[std::size_t(j - 1)];
      const auto v = key(f.h + double(kv[0]), f.k + double(kv[1]), f.l + double(kv[2]));
      EXPECT_TRUE(listed[j].insert(v).second) << "listed twice: " << f.h << " " << f.k << " " << f.l << " + k" << j;
      EXPECT_TRUE(expected[j].count(v)) << "not a satellite in the range: " << f.h << " " << f.k << " " << f.l;
      sizes[j] += MLT(n, 1);
    }
    if (c.none) {
      EXPECT_EQ(satellites, 0);
      continue;
    }
    for (int j = 1; j <= vectors; ++j) {
      ASSERT_GT(expected[j].size(), 100u) << "vector " << j;
      // Given alone, a vector not equivalent to its opposite has its classes hold the H - k too.
      EXPECT_EQ(sizes[j], long(expected[j].size())) << "vector " << j;
    }
  }
}

namespace {

std::string Fourier_Line(int h, int k, int l, float fc, float fo, float sigma, float s) {
  return platform::Format("(3I4,5F14.6)", h, k, l, fc, 0.0f, fo, sigma, s);
}

}  // namespace

TEST(Merging, EquivalentsAveragedByHand) {
  engine_test::In_Scratch_Directory here;
  refl_test::New_Job();
  Pattern(1).Job = 1;  // neutrons: Friedel mates merge
  QZTV_Symmetry::Set_SpaceGroup("P m -3 m", Phase(1).Phase_Space_Group);
  refl_test::Set_Cell(1, {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f});
  Run_IO::Job_Code = "job";
  const std::string list =
      Fourier_Line(2, 0, 0, 3.0f, 3.0f, 0.3f, 0.25f) + "\n" + Fourier_Line(1, 0, 0, 10.0f, 9.0f, 1.0f, 0.125f) + "\n" +
      Fourier_Line(1, 1, 0, 5.0f, 5.0f, 0.5f, 0.176777f) + "\n" + Fourier_Line(0, 1, 0, 10.0f, 11.0f, 1.0f, 0.125001f) +
      "\n" + Fourier_Line(0, 0, -1, 10.0f, 10.0f, 2.0f, 0.125002f) + "\n";
  refl_test::Write_File(test_scratch::Path("fourier.txt"), list);
  platform::Open_Unit(9, test_scratch::Path("fourier.txt"),
                      {platform::File_Status::Old, platform::File_Action::ReadWrite});
  ii::Merge_Equivalent_Reflections(9, 1);
  platform::Close_Unit(9);
  // Group of 1 0 0: <F> = (9 + 11 + 10/4) / 2.25 = 10, sigma = max((1 + 1 + 2) / 2, 0.943) = 2.
  const auto unique = engine_test::File_Lines(test_scratch::Path("fourier.txt"));
  ASSERT_EQ(unique.size(), 3u);
  EXPECT_EQ(unique[0], platform::Format("(3I4,2F14.8,F12.4)", 1, 0, 0, 10.0f, 10.0f, 0.0f));
  EXPECT_EQ(unique[2], platform::Format("(3I4,2F14.8,F12.4)", 2, 0, 0, 3.0f, 3.0f, 0.0f));
  const auto report = engine_test::File_Lines(test_scratch::Path("job.mrg"));
  EXPECT_TRUE(refl_test::Has_Line(report, "   =>   1   0   0     3     1     3      10.000       2.000"));
  EXPECT_TRUE(
      refl_test::Has_Line(report, "    2   0   1   0                        11.000       1.000                0.1250"));
  EXPECT_TRUE(refl_test::Has_Line(report, " => Number of equivalent          reflections:      3"));
  // R-internal 100 x 2 / 30, R-weighted 100 sqrt((2 / 2.25) / (227 / 2.25)), mean sigma 2.8 / 3.
  EXPECT_TRUE(refl_test::Has_Line(report, " => R-internal for equivalent reflections (%):   6.67"));
  EXPECT_TRUE(refl_test::Has_Line(report, " => R-weighted for equivalent reflections (%):   9.39"));
  EXPECT_TRUE(refl_test::Has_Line(report, " => Average sigfob  equivalent reflections   :   0.93"));

  // The Friedel rule by Job in an acentric group: 0 0 1 and 0 0 -1.
  for (int job : {0, 1}) {
    Pattern(1).Job = job;
    QZTV_Symmetry::Set_SpaceGroup("P 4", Phase(1).Phase_Space_Group);
    refl_test::Write_File(test_scratch::Path("fourier.txt"), Fourier_Line(0, 0, 1, 1.0f, 1.0f, 0.1f, 0.125f) + "\n" +
                                                                 Fourier_Line(0, 0, -1, 1.0f, 2.0f, 0.1f, 0.125f) +
                                                                 "\n");
    platform::Open_Unit(9, test_scratch::Path("fourier.txt"),
                        {platform::File_Status::Old, platform::File_Action::ReadWrite});
    ii::Merge_Equivalent_Reflections(9, 1);
    platform::Close_Unit(9);
    EXPECT_EQ(engine_test::File_Lines(test_scratch::Path("fourier.txt")).size(), job == 0 ? 2u : 1u);
  }
  // An empty list: no group, the average written as 0.
  refl_test::Write_File(test_scratch::Path("fourier.txt"), "");
  platform::Open_Unit(9, test_scratch::Path("fourier.txt"),
                      {platform::File_Status::Old, platform::File_Action::ReadWrite});
  ii::Merge_Equivalent_Reflections(9, 1);
  platform::Close_Unit(9);
  EXPECT_TRUE(refl_test::Has_Line(engine_test::File_Lines(test_scratch::Path("job.mrg")),
                                  " => Average sigfob  equivalent reflections   :   0.00"));
}

TEST(Merging, MergedFileOfEqualCalculatedValuesReadsBack) {
  engine_test::In_Scratch_Directory here;
  refl_test::New_Job(1, 1, 100, 200);
  QZTV_Symmetry::Set_SpaceGroup("P m -3 m", Phase(1).Phase_Space_Group);
  refl_test::Set_Cell(1, {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f});
  Run_IO::Job_Code = "job";
  auto& pp = Phase_Pattern(1, 1);
  pp.Slots.Value[0] = 2.0f;  // Scale
  pp.Integrated.Lambda = 1.2f;
  pp.Integrated.Nobs_Phase = 3;
  // Three observations in reading order from the top: two with the same calculated value.
  const int h[] = {1, 0, 1}, k[] = {0, 1, 1};
  const float fo[] = {9.0f, 11.0f, 5.0f}, ff[] = {5.0f, 5.0f, 2.5f}, s[] = {0.125f, 0.125f, 0.176777f};
  for (int i = 0; i < 3; ++i) {
    const int K = MaxREFLX - i;
    IREFS(K, 1) = ri::Pack_Irefs(h[i], k[i], 0, 1, 1);
    FOBS(K, 1) = fo[i];
    SIGM(K, 1) = 1.0f;
    FF(K, 1) = ff[i];
    CORR(K, 1) = 1.0f;
    ICOD(K, 1) = 1;
    REFS(K, 4, 1) = s[i];
  }
  float RF = 0.0f;
  ii::Write_Merged_Intensities(1, 1, RF);
  // Groups: <F> 10 against F_c 10, and 5 against 5: RF 0.
  EXPECT_FLOAT_EQ(RF, 0.0f);
  const auto merged = engine_test::File_Lines(test_scratch::Path("job_1_1_merged.int"));
  ASSERT_EQ(merged.size(), 6u);
  EXPECT_EQ(merged[1], "(3i4,2f13.4,i3,4f8.4)");
  EXPECT_EQ(merged[2], "!  Lambda  Itypdata  iPow ");
  EXPECT_EQ(merged[3], "  1.2000       0       0");
  // F_c = FF x Scale x CORR; sigma of the pair: max((1 + 1) / 1, 1).
  EXPECT_EQ(merged[4], "   1   0   0      10.0000       2.0000  1 10.0000  0.1250");
  EXPECT_EQ(merged[5], "   1   1   0       5.0000       1.0000  1  5.0000  0.1768");
  EXPECT_TRUE(engine_test::File_Lines(test_scratch::Path("job_1_1.mrg")).size() > 10);
  // Read back as an intensity file: F_c and s come in as W and X.
  refl_test::Write_File(test_scratch::Path("job1.hkl"), [&] {
    std::string t;
    for (const auto& l : merged) t += l + "\n";
    return t;
  }());
  pp.Irf = 4;
  pp.Jtyp = 1;
  pp.Integrated = {};
  refl_test::Open_Listing();
  ii::Read_Integrated_Intensities(1, 1);
  refl_test::Listing();
  ASSERT_EQ(pp.Integrated.Nobs_Phase, 2);
  EXPECT_FLOAT_EQ(FOBS(MaxREFLX, 1), 10.0f);
  EXPECT_FLOAT_EQ(REFS(MaxREFLX, 1, 1), 10.0f);
  EXPECT_NEAR(REFS(MaxREFLX, 2, 1), 0.125f, 1e-4f);
}

}  // namespace integrated_lists_test

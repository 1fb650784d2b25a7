// The magnetic reflection files (.hkl and .mstf) and the listing of the Fourier coefficients
// of moments.
#include "engine/structure_factors/tests/magnetic_test_support.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace magnetic_files_test {

namespace {

using namespace mag_test;
using Run_Dimensions::BSFA;
using Run_Dimensions::FF;
using Run_Dimensions::IHKL;
using Run_Dimensions::IREFS;
using Run_Dimensions::MLT;
using Run_Dimensions::REFS;

std::vector<std::string> Lines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Blanks(int n) { return std::string(std::size_t(n), ' '); }

struct Reflection {
  int h, k, l, phase, n;
  float position, ff, obs, d;
  int mult;
};

class MagneticFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh_Magnetic_Job();
    Run_IO::Job_Code = test_scratch::Path("job");
    Run_IO::Pattern_Suffix_On = false;
    Run_IO::Pattern_Suffix = "";
    Run_IO::Hkl_Fallback_Used = 0;
    Magnetic_Phase(1, "P 1", 1, 1);  // cell 5, 6, 7, orthogonal
    Phase(1).Phase_Name = "MnO magnetic";
    Phase(1).Nvk = 1;
    Phase(1).Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
    Magnetic_Phase(2, "P 1", 1, 1);
    Phase(2).Phase_Name = "second phase with a name longer than thirty characters";
    Magnetic_Phase(3, "P 1", 1, 1);
    Phase(3).Phase_Name = "empty";
    auto& pat = Engine_State::Pattern(1);
    pat.Numor = 1234;
    pat.Tsample = 1.5f;
    pat.Thmin = 5.0f;
    pat.Thmax = 100.0f;
    pat.Global.Value[0] = 0.1f;  // zero shift
    pat.Nex = 1;
    pat.Excluded_Regions[0] = {50.0f, 60.0f};
    // Two equivalent reflections 0.04 % apart, two at one position 0.2 % apart, one of
    // another phase, one in the excluded region, one too weak, one beyond the range.
    const Reflection refl[] = {
        {1, 0, 0, 1, 1, 10.0f, 10.000f, 9.0f, 3.333333f, 2},   {-1, 0, 0, 1, 1, 10.0005f, 10.004f, 10.5f, 3.333333f, 2},
        {0, 1, 0, 1, 1, 20.0f, 10.000f, 11.0f, 3.0f, 4},       {0, 0, 1, 1, 1, 20.0f, 10.020f, 9.0f, 5.73464f, 4},
        {1, 1, 1, 2, 0, 30.0f, 2.0f, 2.5f, 2.8868f, 8},       {1, 1, 0, 1, 0, 55.0f, 5.0f, 4.0f, 2.5f, 2},
        {2, 0, 0, 1, 1, 60.5f, 0.0005f, 0.0f, 2.0f, 2},       {2, 1, 0, 1, 0, 99.95f, 3.0f, 3.0f, 1.5f, 1},
    };
    int r = 0;
    for (const Reflection& x : refl) {
      ++r;
      IREFS(r, 1) = (x.h + 128) * 65536 + (x.k + 128) * 256 + (x.l + 128) + (1 << 24) + (x.phase << 27);
      IHKL(r, 1) = x.n;
      REFS(r, 2, 1) = x.position;
      REFS(r, 4, 1) = x.d;
      FF(r, 1) = x.ff;
      BSFA(r, 1) = x.obs;
      MLT(r, 1) = x.mult;
    }
    nref = r;
  }
  int nref = 0;
};

TEST_F(MagneticFiles, ReflectionFileMergesEquivalentsAndExcludesRegions) {
  SF::Write_Magnetic_Hkl(1, nref, 1);
  const std::string job = Run_IO::Job_Code;
  const std::string note = Blanks(17);
  const std::vector<std::string> expected = {
      "! Phase No.:   1 MnO magnetic" + Blanks(18),
      // RF2 = 100 (0.504 + 1.02 + 1) / (19.5 + 9 + 11)
      "       5    1234    1.50 RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} =   6.39",
      " Number of propagation vectors:  1",
      "          Kx        Ky        Kz ",
      "  1     0.50000   0.00000   0.00000",
      "   h   k   l   n  Mult      F2(obs)       F2(calc)      Qx     Qy      Qz     d-spacing",
      "   1   0   0   1    4        19.500        20.004    1.5000  0.0000  0.0000     3.33333   " + note,
      "   0   0   1   1    4         9.000        10.020    0.5000  0.0000  1.0000     5.73464   " + note,
      "   0   1   0   1    4        11.000        10.000    0.5000  1.0000  0.0000     3.00000   " + note,
      "   1   1   0   0    2         4.000         5.000    1.0000  1.0000  0.0000     2.50000   Excluded from RF2",
      "   2   1   0   0    1         3.000         3.000    2.0000  1.0000  0.0000     1.50000   Excluded from RF2",
  };
  EXPECT_EQ(Lines(job + "1.hkl"), expected);

  // A phase without vectors, and a phase without reflections.
  SF::Write_Magnetic_Hkl(1, nref, 2);
  EXPECT_EQ(Lines(job + "2.hkl"),
            (std::vector<std::string>{"! Phase No.:   2 second phase with a name longe",
                                      "       1    1234    1.50 RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} =  20.00",
                                      "   h   k   k  Mult       F2(obs)      F2(calc)     d-spacing",
                                      "   1   1   1    8         2.500         2.000     2.88680   " + note}));
  SF::Write_Magnetic_Hkl(1, nref, 3);
  EXPECT_EQ(Lines(job + "3.hkl"),
            (std::vector<std::string>{"! Phase No.:   3 empty" + Blanks(25),
                                      "       0    1234    1.50 RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} =   0.00",
                                      "   h   k   k  Mult       F2(obs)      F2(calc)     d-spacing"}));
}

TEST_F(MagneticFiles, StructureFactorFileForThePatternOne) {
  Phase(1).Save_Mag_Strf = true;
  for (int r = 1; r <= nref; ++r)
    for (int c = 1; c <= 3; ++c) Run_Dimensions::Mhv(c, r, 1) = {0.1f * float(c + r), -0.05f * float(c * r)};
  Run_Dimensions::Mhv(1, 1, 1) = 0.0f;
  Run_Dimensions::Mhv(2, 1, 1) = {0.2f, -0.5f};
  Run_Dimensions::Mhv(3, 1, 1) = {0.3f, -0.4f};
  SF::Write_Magnetic_Hkl(1, nref, 1);
  const auto lines = Lines(Run_IO::Job_Code + "_ph1.mstf");
  ASSERT_EQ(lines.size(), 5u + 7u);  // every reflection of the phase, the weak one too
  EXPECT_EQ(lines[0], "   Magnetic structure factor and Magnetic Interaction vector from Helvorin  ");
  EXPECT_EQ(lines[1], "   They are calculated per a volume corresponding to the conventional crystallographic cell");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3].size(), 191u);
  EXPECT_EQ(lines[3].substr(50, 30), "Real-Magnetic Structure Factor");
  EXPECT_EQ(lines[3].substr(159), "Imag-Magnetic Interaction Vector");
  EXPECT_EQ(lines[4].size(), 205u);
  EXPECT_EQ(lines[4].substr(176), "        MpIz        d-spacing");
  // M along a for H along a: the interaction vector loses it.
  EXPECT_EQ(lines[5], "   1   0   0   1     1.5000   0.0000   0.0000     0.00000     0.20000     0.30000     0.00000    "
                      "-0.50000    -0.40000       0.00000     0.20000     0.30000     0.00000    -0.50000    -0.40000  "
                      "     3.33333");
  // (0, 0, 1) + k: M_perp = M - e (e.M) in Cartesian axes of the orthogonal cell.
  std::istringstream in(lines[8]);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  ASSERT_EQ(v.size(), 4u + 3u + 12u + 1u);
  const double q[3] = {0.5 / 5, 0.0, 1.0 / 7};
  const double norm = std::sqrt(q[0] * q[0] + q[2] * q[2]);
  for (int part = 0; part < 2; ++part) {
    double m[3], em = 0.0;
    for (int i = 0; i < 3; ++i) {
      m[i] = v[std::size_t(7 + 3 * part + i)];
      em += q[i] / norm * m[i];
    }
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[std::size_t(13 + 3 * part + i)], m[i] - q[i] / norm * em, 2e-5) << part << i;
  }
  // Pattern 2 writes no structure-factor file.
  std::filesystem::remove(Run_IO::Job_Code + "_ph1.mstf");
  Engine_State::Pattern(2) = Engine_State::Pattern(1);
  SF::Write_Magnetic_Hkl(2, 0, 1);
  EXPECT_FALSE(std::filesystem::exists(Run_IO::Job_Code + "_ph1.mstf"));
}

// A structure-factor file that cannot be made is said on the screen and in the listing; the
// reflection file is still written.
TEST_F(MagneticFiles, StructureFactorFileThatCannotBeMade) {
  Phase(1).Save_Mag_Strf = true;
  std::filesystem::create_directories(Run_IO::Job_Code + "_ph1.mstf");
  ASSERT_EQ(platform::Open_Unit(7, test_scratch::Path("job.out"), {platform::File_Status::Replace}), 0);
  SF::Write_Magnetic_Hkl(1, nref, 1);
  platform::Close_Unit(7);
  const auto out = Lines(test_scratch::Path("job.out"));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], " => Error opening the magnetic structure-factor file: " + Run_IO::Job_Code + "_ph1.mstf");
  EXPECT_EQ(Lines(Run_IO::Job_Code + "1.hkl").size(), 11u);
}

TEST_F(MagneticFiles, ReflectionFileThatCannotBeOpenedStopsTheRun) {
  Stop_Catcher catcher;
  Run_IO::Job_Code = test_scratch::Path("no_such_directory/job");
  EXPECT_THROW(SF::Write_Magnetic_Hkl(1, nref, 1), Run_Stopped);
}

// The listing of a phase with spherical moments in an orthogonal cell: the components are the
// Cartesian ones; atoms of type 0 (and 3 unless Jbt is -1 or -10) stay out of the tables.
TEST(MomentListing, OrthogonalCellAndTables) {
  Fresh_Magnetic_Job();
  Magnetic_Phase(1, "P 1", -1, 3);
  // The orthogonal frame without the round-off of the cell module's cosines of 90 degrees.
  Phase(1).Phase_Orth_Cr = {{{0.2f, 0.0f, 0.0f}, {0.0f, 1.0f / 6.0f, 0.0f}, {0.0f, 0.0f, 1.0f / 7.0f}}};
  Magnetic_Atom(1, {0, 0, 0}, {2.0f, 0.0f, 90.0f}, {1.0f, 90.0f, 90.0f}, 0.25f);  // Rm Rphi Rtheta, Im Iphi Itheta
  Atom(1).Atom_Label = "Fe1";
  Magnetic_Atom(2, {0, 0, 0}, {3.0f, 0.0f, 0.0f}, {0, 0, 0}, -0.5f);
  Atom(2).Atom_Label = "O1";
  Atom(2).N_t = 0;
  Magnetic_Atom(3, {0, 0, 0}, {1.5f, 90.0f, 90.0f}, {0, 0, 0});
  Atom(3).Atom_Label = "Mn3";
  Atom(3).N_t = 3;
  // Deviations of the refined modulus and azimuth of atom 1.
  Refine_Atom_Slot(1, 6, 1);
  Refine_Atom_Slot(1, 7, 2);
  Run_Dimensions::SVALX(1) = 0.1f;
  Run_Dimensions::SVALX(2) = 2.0f;
  ASSERT_EQ(platform::Open_Unit(7, test_scratch::Path("job.out"), {platform::File_Status::Replace}), 0);
  SF::Write_Moment_Fourier_Coefficients(1, 1, 0);
  platform::Close_Unit(7);
  EXPECT_EQ(Lines(test_scratch::Path("job.out")),
            (std::vector<std::string>{
                "", " => Crystallographic components of Fourier Coefficients of Magnetic Moments", "",
                "    Atom        Rx        Ry        Rz        Ix        Iy        Iz    Phase(mod 2pi)", "",
                "     Fe1       2.0000    0.0000    0.0000    0.0000    1.0000    0.0000    0.2500",
                "     O1        0.0000    0.0000    3.0000    0.0000    0.0000    0.0000   -0.5000",
                "     Mn3       0.0000    1.5000    0.0000    0.0000    0.0000    0.0000    0.0000"}));
  const auto& comp = SF::Moment_Component_Table[0];
  const auto& sig = SF::Moment_Sigma_Table[0];
  ASSERT_GE(comp.size(), 3u);
  EXPECT_NEAR(comp[0][0], 2.0f, 1e-6);
  EXPECT_EQ(comp[1], (Vec3{0, 0, 0}));  // type 0: not entered
  EXPECT_NEAR(comp[2][1], 1.5f, 1e-6);
  // sigma along a from the modulus, along b from the azimuth: Rm sigma_phi (radians).
  EXPECT_NEAR(sig[0][0], 0.1f, 1e-6);
  EXPECT_NEAR(sig[0][1], 2.0 * 2.0 * Pi / 180.0, 1e-5);
  EXPECT_NEAR(sig[0][2], 0.0f, 1e-6);
  EXPECT_EQ(sig[2], (Vec3{0, 0, 0}));  // nothing refined

  // With Jbt -5 an atom of type 3 is listed but not entered; a phase without atoms gives the
  // head alone.
  SF::Moment_Component_Table[0].clear();
  Phase(1).Jbt = -5;
  ASSERT_EQ(platform::Open_Unit(7, test_scratch::Path("job2.out"), {platform::File_Status::Replace}), 0);
  SF::Write_Moment_Fourier_Coefficients(1, 1, 0);
  Phase(1).Nat = 0;
  SF::Write_Moment_Fourier_Coefficients(1, 1, 0);
  platform::Close_Unit(7);
  EXPECT_EQ(Lines(test_scratch::Path("job2.out")).size(), 8u + 5u);
  EXPECT_EQ(SF::Moment_Component_Table[0][2], (Vec3{0, 0, 0}));
}

// More atoms than the old 48 places: the tables grow with the phase.
TEST(MomentListing, TablesHoldEveryAtomOfThePhase) {
  Fresh_Magnetic_Job();
  Magnetic_Phase(1, "P 1", -1, 60);
  for (int g = 1; g <= 60; ++g) Magnetic_Atom(g, {0, 0, 0}, {float(g), 0.0f, 90.0f}, {0, 0, 0});
  ASSERT_EQ(platform::Open_Unit(7, test_scratch::Path("job.out"), {platform::File_Status::Replace}), 0);
  SF::Write_Moment_Fourier_Coefficients(1, 1, 0);
  platform::Close_Unit(7);
  ASSERT_EQ(SF::Moment_Component_Table[0].size(), 60u);
  EXPECT_NEAR(SF::Moment_Component_Table[0][59][0], 60.0f, 1e-4);
}

}  // namespace

}  // namespace magnetic_files_test

// The derivative check of models whose values take a branch that the jobs of the other families
// keep away from (the method is in derivative_check_support.cpp): a strain form that is
// negative for some reflections.
#include "engine/run/tests/derivative_check_support.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Engine_State.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace derivative_check_models_test {

namespace {

using derivative_check::Check_Family;

// Quartic strain coefficients of both signs make the strain form negative along some
// directions (00l here) and positive along others. The Lorentzian part of the strain widens a
// peak by the root of |form| and the Gaussian part by the form itself, so the two parts'
// derivatives differ in sign where the form is negative; the mixing (LorStr) halfway between
// keeps both parts in every peak. Through the general pass and the pass of the optimised jobs of
// a constant-wavelength pattern, a time-of-flight and an energy-dispersive pattern.
TEST(DerivativeCheckModels, NegativeStrainForm) {
  const std::vector<std::string> kinds = {"Scale", "U-Cagl", "Strain1", "Strain2", "Strain3", "Strain4", "LorStr"};
  Check_Family({"negative strain form", "mod_strain_tetragonal", "prof_cw.dat", kinds});
  Check_Family({"negative strain form, optimised pass", "mod_strain_tetragonal_opt", "prof_cw.dat", kinds});
  // A time-of-flight pattern takes the root of the same form for its Lorentzian width, and an
  // energy-dispersive one the shape of the constant-wavelength pattern (its W has no name: kind "").
  Check_Family({"negative strain form, time of flight", "mod_strain_tof", "tof.dat",
                {"Scale", "Sig-2", "Strain1", "Strain2", "Strain3", "Strain4", "LorStr"}});
  Check_Family({"negative strain form, energy", "mod_strain_energy", "prof_energy.dat",
                {"Scale", "", "Strain1", "Strain2", "Strain3", "Strain4", "LorStr"}});
}

// Background heights refined on points that do not span the pattern: below the point of the
// first background point the background is its height, beyond the last background point the
// last height (up to the point put at the pattern's end), and the pattern's last point takes the
// value of the one before it, in every cycle as at the start. Through the general pass and the
// pass of the optimised jobs, and with the last background point on the last pattern point.
TEST(DerivativeCheckModels, BackgroundPointsInsideThePattern) {
  for (const char* job : {"mod_bck_points_inside", "mod_bck_points_inside_opt", "mod_bck_points_at_end"})
    Check_Family({job, job, "prof_cw.dat", {"Scale", "Bck"}});
}

// The crossover of a two-regime moderator (Npr 10), its place (Xcross) and width (Wcross)
// refined with the thermal conversion's Dtt2t: the peak position nf Te + (1 - nf) Tt and the
// decay constants follow the epithermal share nf = erfc(Wcross (Xcross - 1/d))/2. A peak
// position is a single-precision number (its last place some thousandths of a microsecond at
// 40000): the conversions are taken far apart and the crossover inside the pattern, so that the
// steps move the peaks by a good part of a microsecond and the differences resolve the
// derivatives to 1e-3 (with conversions a few tens of microseconds apart they scatter by some
// tenths of a percent between steps). Zero and Ztherm, refined in the family of the two
// regimes, are left fixed here.
TEST(DerivativeCheckModels, TwoRegimeCrossover) {
  Check_Family({"two-regime crossover", "mod_tof10_crossover", "tof.dat",
                {"Dtt1",   "Dtt1t",  "Dtt2t",  "Xcross", "Wcross", "Bck",    "X",      "Y",      "Z",      "Biso",
                 "Occ",    "bet11",  "bet22",  "bet33",  "bet12",  "bet13",  "bet23",  "Scale",  "ExtTOF", "Bover",
                 "Sig-2",  "Sig-1",  "Sig-0",  "Gam-2",  "Gam-1",  "Gam-0",  "Cell_A", "Cell_B", "Cell_C", "Or1",
                 "Or2",    "Alpha0", "Beta0",  "Alpha1", "Beta1",  "TOF_Abs1", "TOF_Abs2", "LStr", "Z1", "Alph0t",
                 "Beta0t", "Alph1t", "Beta1t"}});
}

// The set-up widens each reflection as the cycles do, by the root of |form|: a root of the form
// itself gave the reflections of a negative form a width that is not a number, and with it an
// empty window, so that they reached no point of the pattern in any cycle.
std::vector<std::string> Unreached;  // the reflections the stage found no point for

void Window_Stage(int& abort_flag, int) {
  abort_flag = 0;
  Unreached.clear();
  const int n = 1, npts = Engine_State::Pattern(n).NPTS;
  Peak_Profiles::Order_Contributing_Reflections(n, npts);
  const int nr = Engine_State::Phase_Pattern(1, n).NREF;
  std::vector<bool> reached(std::size_t(nr + 1), false);
  for (int i = 1; i <= npts; ++i) {
    const auto r = Peak_Profiles::Unpack_KR(Run_Dimensions::KR(i, n));
    for (int k = std::max(r.first, 1); k <= std::min(r.last, nr); ++k) reached[std::size_t(k)] = true;
  }
  for (int k = 1; k <= nr; ++k)
    if (!reached[std::size_t(k)] || !std::isfinite(Run_Dimensions::REFS(k, 1, n)))
      Unreached.push_back(std::to_string(k) + " (2theta " + std::to_string(Run_Dimensions::REFS(k, 2, n)) + ", width " +
                          std::to_string(Run_Dimensions::REFS(k, 1, n)) + ")");
}

void No_Final_Results(int) {}

TEST(DerivativeCheckModels, NegativeStrainFormReachesThePattern) {
  engine_test::In_Scratch_Directory here;
  for (const char* file : {"mod_strain_tetragonal.pcr", "prof_cw.dat"})
    std::filesystem::copy_file(std::string(TESTDATA_DIR) + "/derivatives/" + file, file,
                               std::filesystem::copy_options::overwrite_existing);
  Run_Driver::Stages = Run_Driver::Engine_Stages;
  Run_Driver::Stages.Refinement_Cycles = &Window_Stage;
  Run_Driver::Stages.Write_Final_Results = &No_Final_Results;
  Run_IO::Job_Code = "mod_strain_tetragonal";
  Run_IO::Data_File_Names(1) = "prof_cw";
  Run_IO::Data_File_Ext(1) = ".dat";
  {
    engine_test::Screen_Capture screen("screen_windows.txt");
    Unreached = {"the stage did not run"};
    Run_Driver::Run_Job();
  }
  Run_Driver::Stages = Run_Driver::Engine_Stages;
  platform::Close_All_Units();
  EXPECT_TRUE(Unreached.empty()) << "unreached reflections: " << ::testing::PrintToString(Unreached);
}

}  // namespace

}  // namespace derivative_check_models_test

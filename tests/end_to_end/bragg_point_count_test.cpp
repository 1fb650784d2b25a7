// The count of points that the windows of the peaks of the last pass reach, worked out without
// ordering the reflections of each point again (Peak_Profiles::Points_Windows_Reach): at a
// convergence the cycles compare it with the Bragg points the chi2 was divided by, and find the
// windows again where the two differ.  It must be the count the ordering and a pass give, on
// jobs of one and several phases and patterns, in 2theta and time of flight, with excluded
// regions, and for windows other than those the ordering was made with.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/run/Run_Job.h"
#include "engine/run/tests/cycle_pass.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Engine_State.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace bragg_point_count_test {

namespace {

using Engine_State::Pattern;

struct Job {
  const char* job;
  const char* data;  // "" when the control file names its data files
  std::vector<std::string> files = {};
};

void PrintTo(const Job& j, std::ostream* os) { *os << j.job; }

// Per powder pattern: the Bragg points of a pass after the ordering and the count of the
// windows at that pass; the same with every window a third as wide, the count first (from the
// peaks of the pass before, unordered), then the Bragg points after ordering and a pass.
struct Counts {
  std::vector<int> bragg, reached, narrow_reached, narrow_bragg;
};
Counts Found;

bool Powder(int p) { return Pattern(p).Pattern_Flag != 0 && !Pattern(p).Integrated_Pattern; }

int Bragg_Points(int p) { return Reliability_Factors::Pattern_Statistics[std::size_t(p)].N_Bragg_Points; }

void Count_In_Place_Of_Cycles(int&, int npar) {
  using Run_Dimensions::NPATT;
  cycle_pass::Cycle_Pass(1, npar);
  for (int p = 1; p <= NPATT; ++p)
    if (Powder(p)) {
      Found.bragg.push_back(Bragg_Points(p));
      Found.reached.push_back(Peak_Profiles::Points_Windows_Reach(p, Pattern(p).NPTS));
    }
  std::vector<float> wdt(std::size_t(NPATT) + 1, 0.0f);
  for (int p = 1; p <= NPATT; ++p) {
    wdt[std::size_t(p)] = Pattern(p).Wdt;
    Pattern(p).Wdt /= 3.0f;
  }
  for (int p = 1; p <= NPATT; ++p)
    if (Powder(p)) {
      Found.narrow_reached.push_back(Peak_Profiles::Points_Windows_Reach(p, Pattern(p).NPTS));
      Peak_Profiles::Order_Contributing_Reflections(p, Pattern(p).NPTS);
    }
  Least_Squares::Powder_Pattern_Pass();
  for (int p = 1; p <= NPATT; ++p)
    if (Powder(p)) Found.narrow_bragg.push_back(Bragg_Points(p));
  for (int p = 1; p <= NPATT; ++p) Pattern(p).Wdt = wdt[std::size_t(p)];
}

void No_Final_Results(int) {}

class BraggPointCount : public ::testing::TestWithParam<Job> {};

TEST_P(BraggPointCount, WindowsCountTheBraggPointsTheOrderingGives) {
  const Job& j = GetParam();
  std::vector<std::string> files{std::string(j.job) + ".pcr"};
  if (*j.data != '\0') files.emplace_back(j.data);
  files.insert(files.end(), j.files.begin(), j.files.end());
  for (const std::string& file : files)
    std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/" + file, test_scratch::Path(file),
                               std::filesystem::copy_options::overwrite_existing);
  Found = Counts{};
  {
    engine_test::In_Scratch_Directory here;
    engine_test::Screen_Capture screen("screen_" + std::string(j.job) + ".txt");
    Run_Driver::Stages = Run_Driver::Engine_Stages;
    Run_Driver::Stages.Refinement_Cycles = &Count_In_Place_Of_Cycles;
    Run_Driver::Stages.Write_Final_Results = &No_Final_Results;
    Run_IO::Job_Code = j.job;
    const std::string data = *j.data != '\0' ? j.data : j.job;
    const auto dot = data.rfind('.');
    Run_IO::Data_File_Names(1) = data.substr(0, dot);
    Run_IO::Data_File_Ext(1) = dot == std::string::npos ? "" : data.substr(dot);
    Run_Driver::Run_Job();
    Run_Driver::Stages = Run_Driver::Engine_Stages;
  }
  platform::Close_All_Units();
  ASSERT_FALSE(Found.bragg.empty());
  EXPECT_EQ(Found.reached, Found.bragg);
  EXPECT_EQ(Found.narrow_reached, Found.narrow_bragg);
  // The narrower windows reach fewer points: the count follows the windows, not the ordering.
  for (std::size_t p = 0; p < Found.bragg.size() && p < Found.narrow_bragg.size(); ++p)
    EXPECT_LT(Found.narrow_bragg[p], Found.bragg[p]) << "pattern " << p + 1;
}

INSTANTIATE_TEST_SUITE_P(Examples, BraggPointCount,
                         ::testing::Values(Job{"pbso4_xra", "PBSO4.XRA"}, Job{"pbso4_joint", "", {"PBSO4.CWN", "PBSO4.XRA"}},
                                           // An excluded region, Thompson-Cox-Hastings peaks.
                                           Job{"lamno3_magnetic", "LaMnO3_50k.gsas"},
                                           // Time of flight and X-rays, two phases.
                                           Job{"nac_caf2_joint", "", {"PG3_22048.gsa", "nac_caf2_xray.dat"}}),
                         [](const ::testing::TestParamInfo<Job>& i) { return std::string(i.param.job); });

}  // namespace

}  // namespace bragg_point_count_test

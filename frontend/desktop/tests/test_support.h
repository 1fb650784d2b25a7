// Helpers for the desktop tests: job stages in place of the engine's (each job records its
// data file, sets the counts and the chi-square given for it and writes the outputs a series
// may keep), the test's scratch directory as the working directory, and the state put back.
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Engine_State.h"
#include "frontend/desktop/Sequential_Mode.h"
#include "numerics/QZTV_Strings.h"
#include "platform/system.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace desktop_test {

using engine_test::File_Lines;
using engine_test::Write_File;

struct Stage_Scenario {
  int npatt = 1, nph = 1;
  std::map<std::string, float> chi2;  // by data-file name with extension
  std::vector<std::string> outputs;   // files each job writes, after the job code
};
inline Stage_Scenario Scenario;
inline std::vector<std::string> Jobs;  // "code:data file", one per job, in order
inline std::vector<int> Job_Parval;    // PARVAL as each job saw it

inline std::string Trimmed(std::string_view s) { return std::string(QZTV_Strings::Trim(s)); }

inline void Stage_Read(std::optional<int>) {
  const std::string data = Trimmed(Run_IO::Data_File_Names(1)) + Trimmed(Run_IO::Data_File_Ext(1));
  Jobs.push_back(Trimmed(Run_IO::Job_Code) + ":" + data);
  Job_Parval.push_back(Run_IO::PARVAL);
  Run_Dimensions::NPATT = Scenario.npatt;
  Engine_State::Job.Nph = Scenario.nph;
  for (int k = 2; k <= Scenario.npatt; ++k) Run_IO::Data_File_Names(k) = "pat" + std::to_string(k);
  Engine_State::Pattern(1).Pattern_Chi2 = Scenario.chi2.count(data) ? Scenario.chi2[data] : 0.0f;
  QZTV_Strings::FindFMT_Status = 0;
}
inline void Stage_Nothing() {}
inline void Stage_Cycles(int&, int) {}
inline void Stage_Final(int) {
  const std::string code = Trimmed(Run_IO::Job_Code);
  for (const std::string& name : Scenario.outputs) Write_File(code + name, Trimmed(Run_IO::Data_File_Names(1)) + "\n");
}
inline void Stage_Annealing(int, int) {}
inline void Stage_Search(int) {}

inline const Run_Driver::Job_Stages Test_Stages = {&Stage_Read,  &Stage_Nothing,   &Stage_Cycles,
                                                   &Stage_Final, &Stage_Annealing, &Stage_Search};

// The test stages in place and the scratch directory as the working directory.
class Desktop_Test : public testing::Test {
 protected:
  void SetUp() override {
    saved_dir_ = platform::Current_Directory();
    platform::Change_Directory(test_scratch::Dir());
    Scenario = {};
    Jobs.clear();
    Job_Parval.clear();
    Run_Driver::Stages = Test_Stages;
    Reset_Switches();
  }
  void TearDown() override {
    Run_Driver::Stages = Run_Driver::Engine_Stages;
    platform::Close_All_Units();
    Reset_Switches();
    Run_IO::Screen_Unit = platform::Stdout_Unit;
    platform::Change_Directory(saved_dir_);
  }
  static void Reset_Switches() {
    Run_IO::Multi_Pattern_Job = false;
    Run_IO::Save_Calc_Files = false;
    Run_IO::Temperature_File.clear();
    Run_IO::Temperature_File_Given = false;
    Run_Dimensions::NPATT = 1;
    Desktop_Front_End::Sequential_Options.fill(false);
  }

 private:
  std::string saved_dir_;
};

}  // namespace desktop_test

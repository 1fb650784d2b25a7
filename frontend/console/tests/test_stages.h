// Job stages for the console tests in place of the engine's: each job records its data-file
// name, sets the pattern and phase counts and the chi-square given for that name, and writes
// the output files a series may keep, each holding the name of the job's data file.
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "frontend/console/Console_Services.h"
#include "frontend/console/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <map>
#include <string>
#include <vector>

namespace console_test {

struct Stage_Scenario {
  int npatt = 1, nph = 1;
  std::map<std::string, float> chi2;            // by data-file name with extension
  std::vector<std::string> second_pattern_names;  // data-file name of pattern 2, job by job
  std::vector<std::string> outputs;             // files the job writes, after the job code
  int abort = 0;                                // the cycles' abnormal-end flag
  int hkl = 1;                                  // the output flag Hkl of pattern 1
};
inline Stage_Scenario Scenario;
inline std::vector<std::string> Jobs;  // data-file name and extension of every job run

inline void Stage_Read(std::optional<int>) {
  const std::string data = std::string(QZTV_Strings::Trim(Run_IO::Data_File_Names(1))) +
                           std::string(QZTV_Strings::Trim(Run_IO::Data_File_Ext(1)));
  Jobs.push_back(std::string(QZTV_Strings::Trim(Run_IO::Job_Code)) + ":" + data);
  Run_Dimensions::NPATT = Scenario.npatt;
  Engine_State::Job.Nph = Scenario.nph;
  Engine_State::Job.Hkl[0] = Scenario.hkl;
  Engine_State::Pattern(1).Pattern_Chi2 = Scenario.chi2.count(data) ? Scenario.chi2[data] : 0.0f;
  if (Scenario.npatt > 1 && Jobs.size() <= Scenario.second_pattern_names.size())
    Run_IO::Data_File_Names(2) = Scenario.second_pattern_names[Jobs.size() - 1];
  QZTV_Strings::FindFMT_Status = 0;
}
inline void Stage_Nothing() {}
inline void Stage_Cycles(int& abort_flag, int) { abort_flag = Scenario.abort; }
inline void Stage_Final(int) {
  const std::string code(QZTV_Strings::Trim(Run_IO::Job_Code));
  for (const std::string& name : Scenario.outputs)
    Write_File(code + name, std::string(QZTV_Strings::Trim(Run_IO::Data_File_Names(1))) + "\n");
}
inline void Stage_Annealing(int, int) {}
inline void Stage_Search(int) {}

inline const Run_Driver::Job_Stages Test_Stages = {&Stage_Read,  &Stage_Nothing,   &Stage_Cycles,
                                                   &Stage_Final, &Stage_Annealing, &Stage_Search};

// The test stages in place and the test's scratch directory as the working directory, for
// the test's lifetime.
class Console_Test : public testing::Test {
 protected:
  void SetUp() override {
    saved_dir_ = platform::Current_Directory();
    platform::Change_Directory(test_scratch::Dir());
    Scenario = {};
    Jobs.clear();
    Run_Driver::Stages = Test_Stages;
    Run_IO::Multi_Pattern_Job = false;
  }
  void TearDown() override {
    Run_Driver::Stages = Run_Driver::Engine_Stages;
    platform::Close_All_Units();
    Run_IO::Screen_Unit = platform::Stdout_Unit;
    Console_Services::Console_Unit = platform::Stdout_Unit;
    Run_IO::Multi_Pattern_Job = false;
    Run_Dimensions::NPATT = 1;
    platform::Change_Directory(saved_dir_);
  }
  // The console lines go to a file of the scratch directory.
  void Capture_Console() {
    platform::Open_Unit(45, "console.txt", {platform::File_Status::Replace, platform::File_Action::Write});
    Console_Services::Console_Unit = 45;
  }
  std::vector<std::string> Console_Lines() {
    platform::Flush_Unit(45);
    return File_Lines("console.txt");
  }

 private:
  std::string saved_dir_;
};

}  // namespace console_test

// Helpers of the profile data reader tests: a job of a few patterns with small point
// arrays, data files in the test's scratch directory, the .out listing and the screen lines
// of a stopped run read back.
#pragma once

#include "engine/data/Profile_Data_Input.h"
#include "engine/data/tests/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace profile_test {

namespace rd = Run_Dimensions;

inline std::string Listing_Path() { return test_scratch::Path("job.out"); }

// A job of `patterns` patterns of format code `ins`, point arrays of `max_point` rows.
inline void New_Job(int patterns, int ins, int max_point = 10000) {
  data_test::New_Job(patterns, 0, 0);
  rd::MaxPOINT = max_point;
  for (auto* a : {&rd::TXV, &rd::Y, &rd::VAR, &rd::YC, &rd::BK}) a->allocate(1, max_point, 1, patterns, 0.0f);
  rd::IWW.allocate(1, max_point, 1, patterns, 0);
  Engine_State::Job.Rpa = 0;
  for (int n = 1; n <= patterns; ++n) {
    Engine_State::Pattern(n).Ins = ins;
    Run_IO::Data_File_Names(n).clear();
    Run_IO::Data_File_Ext(n).clear();
  }
  platform::Close_Unit(4);
  Profile_Data_Input::Data_Unit_Kept_Open = false;
  Profile_Data_Input::Data_Set_Number = 0;
  platform::Open_Unit(7, Listing_Path(), {platform::File_Status::Replace, platform::File_Action::Write});
}

// Names the file for the patterns, split into name and extension as a control file gives
// them.
inline void Name_File(const std::string& path, std::vector<int> patterns = {1}) {
  const auto dot = path.rfind('.');
  for (int n : patterns) {
    Run_IO::Data_File_Names(n) = path.substr(0, dot);
    Run_IO::Data_File_Ext(n) = path.substr(dot);
  }
}

// Writes the text as data file `name` in the scratch directory and names it.
inline std::string Data_File(const std::string& name, const std::string& text, std::vector<int> patterns = {1}) {
  const std::string path = test_scratch::Path(name);
  std::ofstream(path) << text;
  Name_File(path, patterns);
  return path;
}

inline std::string Real_File(const std::string& name, std::vector<int> patterns = {1}) {
  const std::string path = std::string(TESTDATA_DIR) + "/" + name;
  Name_File(path, patterns);
  return path;
}

// A data file of a bundled example, read where the example keeps it rather than from a copy.
inline std::string Example_File(const std::string& name, std::vector<int> patterns = {1}) {
  const std::string path = std::string(EXAMPLES_DIR) + "/" + name;
  Name_File(path, patterns);
  return path;
}

// Opens the job's .rpa file on unit 2 and asks for its "DATT " lines; returns its path.
inline std::string Open_Rpa() {
  Engine_State::Job.Rpa = 1;
  const std::string rpa = test_scratch::Path("job.rpa");
  platform::Open_Unit(2, rpa, {platform::File_Status::Replace, platform::File_Action::Write});
  return rpa;
}

// A record of 80 columns, as GSAS files have them, with its newline.
inline std::string Record(const std::string& text) {
  std::string r = text;
  r.resize(80, ' ');
  return r + "\n";
}

inline std::vector<std::string> Listing() {
  platform::Flush_Unit(7);
  return data_test::File_Lines(Listing_Path());
}

inline bool Has_Line(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l == text) return true;
  return false;
}

// Runs `read` in a child process that must stop; returns its screen lines.
inline std::vector<std::string> Stopped_Screen(const std::function<void()>& read) {
  const std::string screen = test_scratch::Path("screen.txt");
  EXPECT_EXIT(
      {
        platform::Open_Unit(60, screen, {platform::File_Status::Replace, platform::File_Action::Write});
        Run_IO::Screen_Unit = 60;
        read();
      },
      testing::ExitedWithCode(1), "");
  return data_test::File_Lines(screen);
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// Reading pattern 1 stops the run: the screen names `file` followed by `where` (", line k:"
// or ":") and shows `message`.
inline void Expect_Refusal(const std::string& file, const std::string& where, const std::string& message) {
  const std::string all = Joined(Stopped_Screen([] { Profile_Data_Input::Read_Profile_Data(1); }));
  EXPECT_NE(all.find("Data file " + file + where), std::string::npos) << all;
  EXPECT_NE(all.find(message), std::string::npos) << all;
}

}  // namespace profile_test

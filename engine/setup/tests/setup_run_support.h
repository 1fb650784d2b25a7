// A small job for the set-up stages: a cleared job state of a few patterns with the global
// arrays allocated, the .out and .sum listings on scratch files, and their lines read back.
#pragma once

#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Run.h"
#include "engine/state/Engine_State.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

namespace setup_test {

using Lines = std::vector<std::string>;

// The bundled examples, worked out lexically from the test-data folder (which a checkout
// need not hold, so the kernel cannot walk through it).
inline const std::string Examples =
    (std::filesystem::path(TESTDATA_DIR).parent_path().parent_path().parent_path().parent_path() / "examples")
        .string();

inline Lines File_Lines(const std::string& path) {
  std::ifstream in(path);
  Lines lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline void Write_File(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A cleared job of npatt profile patterns (Job 0, 2theta) with data files named in the
// scratch directory, the job code there too, and the global arrays at the given MaxPOINT.
inline void Fresh_Job(int npatt, int max_point = 2000) {
  using namespace Engine_State;
  Run_Dimensions::NPATT = npatt;
  for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) Pattern(p).Pattern_Flag = 1;
  Refinement_Codes::Clear_Work_Arrays();
  for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) {
    Pattern(p).Job = 0;
    Job.Ioc[std::size_t(p - 1)] = 0;
    Run_IO::Data_File_Names(p) = test_scratch::Path("pat" + std::to_string(p));
    Run_IO::Data_File_Ext(p) = ".dat";
    Control_File::W_PAT[std::size_t(p - 1)] = 1.0f / float(npatt);
  }
  Run_IO::Job_Code = test_scratch::Path("job");
  Run_IO::IO_Error_Flag = false;
  Run_IO::Pattern_Suffix_On = false;
  Control_File::PCR_Title = "Small test job";
  Run_Dimensions::MaxPOINT = max_point;
  Run_Dimensions::MaxREFLX = 200;
  Run_Dimensions::MaxPARAM = 20;
  Run_Dimensions::MaxOVERL = 20;
  Run_Dimensions::Allocate_Arrays();
  Setup_Run::Start_Setup();
}

// Runs the stage with .out on unit 7 and .sum on unit 8; the two listings' lines.
struct Listings {
  Lines out, sum;
};
inline Listings Run_Listed(const std::function<void()>& stage) {
  const std::string out = test_scratch::Path("job.out"), sum = test_scratch::Path("job.sum");
  const platform::Open_Options w{platform::File_Status::Replace, platform::File_Action::Write};
  platform::Open_Unit(7, out, w);
  platform::Open_Unit(8, sum, w);
  stage();
  platform::Close_Unit(7);
  platform::Close_Unit(8);
  return {File_Lines(out), File_Lines(sum)};
}

// The lines from the first one equal to `first` on, `count` of them (fewer at the end).
inline Lines From(const Lines& lines, const std::string& first, std::size_t count) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == first) return Lines(lines.begin() + long(i), lines.begin() + long(std::min(lines.size(), i + count)));
  return {};
}

inline void Expect_Lines(const Lines& got, const Lines& want) {
  EXPECT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

inline bool Has_Line(const Lines& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

// The scratch directory as the working directory while it lives: the files that the set-up
// names without a directory ("corr_var.wgt", "test_var.xy", profile files) are the test's own.
class Scratch_Working_Directory {
 public:
  Scratch_Working_Directory() : saved_(std::filesystem::current_path()) { std::filesystem::current_path(test_scratch::Dir()); }
  ~Scratch_Working_Directory() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

// The numbers of a text file, line by line.
inline std::vector<std::vector<double>> File_Numbers(const std::string& path) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : File_Lines(path)) {
    std::istringstream in(line);
    std::vector<double> row;
    for (double v; in >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// Runs `stage` with its screen lines going to a scratch file; those lines.
inline Lines Screen_Lines(const std::function<void()>& stage) {
  const std::string screen = test_scratch::Path("screen_lines.txt");
  platform::Open_Unit(60, screen, {platform::File_Status::Replace, platform::File_Action::Write});
  Run_IO::Screen_Unit = 60;
  stage();
  Run_IO::Screen_Unit = 6;
  platform::Close_Unit(60);
  return File_Lines(screen);
}

// Runs `stage` in a child process that must stop with a non-zero status; its screen lines.
inline Lines Stopped_Screen(const std::function<void()>& stage) {
  const std::string screen = test_scratch::Path("screen.txt");
  EXPECT_EXIT(
      {
        platform::Open_Unit(60, screen, {platform::File_Status::Replace, platform::File_Action::Write});
        Run_IO::Screen_Unit = 60;
        platform::Open_Unit(7, test_scratch::Path("stopped.out"), {platform::File_Status::Replace, platform::File_Action::Write});
        platform::Open_Unit(8, test_scratch::Path("stopped.sum"), {platform::File_Status::Replace, platform::File_Action::Write});
        stage();
      },
      testing::ExitedWithCode(1), "");
  return File_Lines(screen);
}

inline std::string Joined(const Lines& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// The stage stops, with every one of `texts` somewhere on the screen.
inline void Expect_Stop(const std::function<void()>& stage, const std::vector<std::string>& texts) {
  const std::string all = Joined(Stopped_Screen(stage));
  for (const auto& t : texts) EXPECT_NE(all.find(t), std::string::npos) << "missing: " << t << "\nscreen:\n" << all;
}

// One case of a table of edge cases: a change of the job, then lines that the .out (or the
// .sum) listing of the stage must hold and lines it must not.
struct Edge_Case {
  const char* name;
  std::function<void()> change;
  std::vector<std::string> present, absent;
  bool in_sum = false;
};

// Runs every case from a fresh job (`reset`) through the stage.
inline void Check_Cases(const std::vector<Edge_Case>& cases, const std::function<void()>& reset,
                        const std::function<void()>& stage) {
  for (const auto& c : cases) {
    reset();
    c.change();
    const Listings l = Run_Listed(stage);
    const Lines& lines = c.in_sum ? l.sum : l.out;
    for (const auto& line : c.present) EXPECT_TRUE(Has_Line(lines, line)) << c.name << ": missing \"" << line << "\"";
    for (const auto& line : c.absent) EXPECT_FALSE(Has_Line(lines, line)) << c.name << ": unexpected \"" << line << "\"";
  }
}

}  // namespace setup_test

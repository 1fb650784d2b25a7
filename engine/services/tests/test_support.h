// Helpers for the engine's tests: screen lines sent to a file and read back, a test's own
// working directory, the lines of a file.
#pragma once

#include "engine/services/Run_IO.h"
#include "platform/system.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <fstream>
#include <string>
#include <vector>

namespace engine_test {

inline std::vector<std::string> File_Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// While it lives, the screen lines go to a file of the test's scratch directory.
class Screen_Capture {
 public:
  static constexpr int Unit = 40;
  explicit Screen_Capture(const std::string& name = "screen.txt") : path_(test_scratch::Path(name)) {
    saved_ = Run_IO::Screen_Unit;
    platform::Open_Unit(Unit, path_, {platform::File_Status::Replace, platform::File_Action::Write});
    Run_IO::Screen_Unit = Unit;
  }
  ~Screen_Capture() {
    platform::Close_Unit(Unit);
    Run_IO::Screen_Unit = saved_;
  }
  std::vector<std::string> lines() {
    platform::Flush_Unit(Unit);
    return File_Lines(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int saved_ = 6;
};

// While it lives, the current directory is the test's scratch directory.
class In_Scratch_Directory {
 public:
  In_Scratch_Directory() : saved_(platform::Current_Directory()) { platform::Change_Directory(test_scratch::Dir()); }
  ~In_Scratch_Directory() { platform::Change_Directory(saved_); }

 private:
  std::string saved_;
};

// Runs the statement in a child process (a death test) with the screen lines sent to a file;
// expects the child to end with status 1 and returns its screen lines.
template <class F>
std::vector<std::string> Screen_Of_Failing_Child(F statement) {
  const std::string path = test_scratch::Path("child_screen.txt");
  platform::Flush_All_Units();
  EXPECT_EXIT(
      {
        platform::Open_Unit(41, path, {platform::File_Status::Replace, platform::File_Action::Write});
        Run_IO::Screen_Unit = 41;
        statement();
      },
      testing::ExitedWithCode(1), "");
  return File_Lines(path);
}

inline void Write_File(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace engine_test

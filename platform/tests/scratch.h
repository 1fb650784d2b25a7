// A fresh scratch directory for the running test.  CTest runs every test as its own process,
// side by side, so a file a test writes lives in a directory named after the test and the
// process id: no other test, and no other run, can share it.  The directories a process made
// are removed when it ends, passed or failed, unless HELVORIN_KEEP_TEST_FILES is set (to
// anything but "0") to look at what a test wrote.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace test_scratch {

inline bool Keep_Test_Files() {
  const char* keep = std::getenv("HELVORIN_KEEP_TEST_FILES");
  return keep != nullptr && *keep != '\0' && std::string(keep) != "0";
}

// Owns the scratch directories of the process and removes them when it ends.  A child made
// by fork (a death test, a program started by a test) ends with a copy of the guard: only the
// process that made the directories removes them, so a child never takes them from under the
// test that is still running.
class Scratch_Guard {
 public:
  Scratch_Guard() = default;
  Scratch_Guard(const Scratch_Guard&) = delete;
  Scratch_Guard& operator=(const Scratch_Guard&) = delete;
  ~Scratch_Guard() {
    if (::getpid() != owner_ || Keep_Test_Files()) return;
    for (const std::filesystem::path& dir : dirs_) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  void Take(const std::filesystem::path& dir) { dirs_.push_back(dir); }

 private:
  pid_t owner_ = ::getpid();
  std::vector<std::filesystem::path> dirs_;
};

// <temp>/helvorin_<Suite>.<Test>_<pid>/, emptied when first asked for in a process.
inline std::string Dir() {
  static Scratch_Guard guard;
  static std::string made;
  static std::string made_for;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "no_test";
  for (char& c : test)
    if (c == '/') c = '_';
  if (made.empty() || made_for != test) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("helvorin_" + test + "_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    guard.Take(dir);
    made = dir.string() + "/";
    made_for = test;
  }
  return made;
}

// A file in the test's scratch directory.
inline std::string Path(const std::string& name) { return Dir() + name; }

}  // namespace test_scratch

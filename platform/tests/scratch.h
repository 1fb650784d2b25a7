// A fresh scratch directory for the running test.  CTest runs every test as its own process,
// side by side, so a file a test writes lives in a directory named after the test and the
// process id: no other test, and no other run, can share it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace test_scratch {

// <temp>/helvorin_<Suite>.<Test>_<pid>/, emptied when first asked for in a process.
inline std::string Dir() {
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
    made = dir.string() + "/";
    made_for = test;
  }
  return made;
}

// A file in the test's scratch directory.
inline std::string Path(const std::string& name) { return Dir() + name; }

}  // namespace test_scratch

// A job gives the same run whatever floating-point environment its caller left: the desktop
// toolkit loads a library that switches subnormal numbers off (flush to zero, denormals are
// zero), and the joint time-of-flight and X-ray job then took 48 cycles there against 34 in
// the console, its shifts different from the first cycle on.  The job is run here once as the
// console runs it and once with subnormals switched off by its caller: every line of the two
// listings but the clock's is the same.
#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace floating_point_environment_test {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Listing_Without_Clock(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.find("Date") == std::string::npos && line.find("Time") == std::string::npos &&
        line.find("seconds") == std::string::npos && line.find("minutes") == std::string::npos)
      lines.push_back(line);
  return lines;
}

std::vector<std::string> Run_In(const std::string& folder) {
  const fs::path examples = fs::path(TESTDATA_DIR).parent_path().parent_path().parent_path().parent_path() / "examples";
  const fs::path dir = fs::path(test_scratch::Dir()) / folder;
  fs::create_directories(dir);
  for (const char* name : {"nac_caf2_joint.pcr", "PG3_22048.gsa", "nac_caf2_xray.dat"})
    fs::copy_file(examples / name, dir / name, fs::copy_options::overwrite_existing);
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  Run_IO::Job_Code = "nac_caf2_joint";
  Run_IO::Data_File_Names(1).clear();
  Run_IO::Data_File_Ext(1).clear();
  Run_Driver::Run_Job();
  fs::current_path(before);
  EXPECT_FALSE(Run_Driver::Last_Job_Abnormal);
  return Listing_Without_Clock(dir / "nac_caf2_joint.out");
}

TEST(FloatingPointEnvironment, SubnormalsSwitchedOffByTheCallerChangeNothing) {
#if !defined(__SSE2__)
  GTEST_SKIP() << "subnormals are switched off through the SSE control register";
#else
  const std::vector<std::string> plain = Run_In("plain");
  ASSERT_GT(plain.size(), 1000u);
  _mm_setcsr(_mm_getcsr() | 0x8040u);  // flush to zero and denormals are zero
  const std::vector<std::string> flushed = Run_In("flushed");
  std::fesetenv(FE_DFL_ENV);
  ASSERT_EQ(flushed.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(flushed[i], plain[i]) << "line " << i + 1;
#endif
}

}  // namespace

}  // namespace floating_point_environment_test

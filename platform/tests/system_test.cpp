#include "platform/format.h"
#include "platform/random.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "platform/units.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace system_test {

namespace {

TEST(Clock, DateIsPlausibleAndCpuTimeAdvances) {
  const auto d = platform::Now();
  EXPECT_GE(d.year, 2020);
  EXPECT_TRUE(d.month >= 1 && d.month <= 12);
  EXPECT_TRUE(d.millisecond >= 0 && d.millisecond <= 999);
  EXPECT_LE(std::abs(d.utc_offset_minutes), 14 * 60);
  const double t0 = platform::Cpu_Time();
  volatile double x = 0;
  for (int i = 0; i < 3000000; ++i) x = x + std::sqrt(double(i));
  EXPECT_GT(platform::Cpu_Time(), t0);
  const auto k0 = platform::Clock_Ticks();
  EXPECT_GE(platform::Clock_Ticks(), k0);
  EXPECT_EQ(platform::Clock_Rate(), 1000000);
}

TEST(Environment, VariablesAndCommandLine) {
  bool present = true;
  EXPECT_EQ(platform::Get_Environment("HELVORIN_SURELY_UNSET_VARIABLE", &present), "");
  EXPECT_FALSE(present);
  setenv("HELVORIN_TEST_VAR", "a b", 1);
  EXPECT_EQ(platform::Get_Environment("HELVORIN_TEST_VAR", &present), "a b");
  EXPECT_TRUE(present);
  char a0[] = "prog", a1[] = "job", a2[] = "lprompt";
  char* argv[] = {a0, a1, a2};
  platform::Set_Command_Line(3, argv);
  EXPECT_EQ(platform::Program_Name(), "prog");
  EXPECT_EQ(platform::Command_Arguments(), (std::vector<std::string>{"job", "lprompt"}));
}

TEST(Files, DirectoriesCopyDeleteAndPrograms) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("hv_sys_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ASSERT_TRUE(platform::Make_Directory(dir.string()));
  const std::string old = platform::Current_Directory();
  ASSERT_TRUE(platform::Change_Directory(dir.string()));
  EXPECT_EQ(fs::path(platform::Current_Directory()), fs::canonical(dir));
  { std::ofstream("a.txt") << "line\n"; }
  EXPECT_TRUE(platform::Copy_File("a.txt", "b.txt"));
  EXPECT_TRUE(platform::Copy_File("a.txt", "b.txt"));  // overwrites
  EXPECT_FALSE(platform::Copy_File("missing.txt", "c.txt"));
  EXPECT_TRUE(platform::Delete_File("b.txt"));
  EXPECT_FALSE(platform::Delete_File("b.txt"));
  EXPECT_FALSE(platform::Delete_File(dir.string()));  // never a directory
  // Arguments reach the program as they are: no shell sees the ";" or the "$".
  EXPECT_EQ(platform::Run_Program({"sh", "-c", "test \"$1\" = 'x; rm -f a.txt $HOME'", "sh", "x; rm -f a.txt $HOME"}), 0);
  EXPECT_TRUE(fs::exists("a.txt"));
  EXPECT_EQ(platform::Run_Program({"false"}), 1);
  EXPECT_EQ(platform::Run_Program({"no-such-program-here"}), -1);
  EXPECT_EQ(platform::Run_Program({}), -1);
  ASSERT_TRUE(platform::Change_Directory(old));
  EXPECT_FALSE(platform::Change_Directory((dir / "nope").string()));
  fs::remove_all(dir);
}

// A copy is an output: it replaces a link or a file of several names by a new file (what they
// name elsewhere is left as it was) and refuses a FIFO, a folder or an input of the run.
TEST(Files, CopyIsMadeAsEveryOutputIs) {
  namespace fs = std::filesystem;
  const fs::path dir = test_scratch::Dir();
  const auto path = [&](const std::string& name) { return (dir / name).string(); };
  const auto text = [](const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  { std::ofstream(path("source.txt")) << "the copy\n"; }
  fs::create_directory(dir / "elsewhere");
  struct Case {
    std::string target, kind, refusal;  // refusal "" for a copy made
  };
  const std::vector<Case> cases = {
      {"absent.txt", "absent", ""},
      {"plain.txt", "plain", ""},
      {"link.txt", "link", ""},
      {"hard.txt", "hard link", ""},
      {"fifo.txt", "fifo", "it is a FIFO, not a regular file"},
      {"folder", "folder", "Is a directory"},
      {"folder_link", "folder link", "Is a directory"},
      {"input.txt", "input", "it is an input of this run"},
  };
  for (const Case& c : cases) {
    const std::string target = path(c.target), other = path("elsewhere/" + c.target);
    { std::ofstream(other) << "kept\n"; }
    if (c.kind == "plain" || c.kind == "input") { std::ofstream(target) << "old\n"; }
    if (c.kind == "link") fs::create_symlink(other, target);
    if (c.kind == "hard link") fs::create_hard_link(other, target);
    if (c.kind == "fifo") {
      ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    }
    if (c.kind == "folder") fs::create_directory(target);
    if (c.kind == "folder link") fs::create_directory_symlink(dir / "elsewhere", target);
    if (c.kind == "input") platform::Protect_Input(target);
    const bool made = platform::Copy_File(path("source.txt"), target);
    EXPECT_EQ(made, c.refusal.empty()) << c.kind;
    if (made) {
      EXPECT_EQ(text(target), "the copy\n") << c.kind;
      EXPECT_FALSE(fs::is_symlink(target)) << c.kind;
      EXPECT_EQ(fs::hard_link_count(target), 1u) << c.kind;
    } else {
      EXPECT_NE(platform::Iostat_Message(platform::IOSTAT_OS).find(c.refusal), std::string::npos)
          << c.kind << ": " << platform::Iostat_Message(platform::IOSTAT_OS);
    }
    EXPECT_EQ(text(other), "kept\n") << c.kind;
    if (c.kind == "input") {
      EXPECT_EQ(text(target), "old\n");
    }
  }
  platform::Clear_Protected_Inputs();
  // A source that is not a file gives no copy, and no target.
  ASSERT_EQ(::mkfifo(path("source_fifo").c_str(), 0644), 0);
  EXPECT_FALSE(platform::Copy_File(path("source_fifo"), path("from_fifo.txt")));
  EXPECT_FALSE(fs::exists(path("from_fifo.txt")));
}

TEST(Random, SeedIsRepeatableAndValuesAreUniform) {
  EXPECT_EQ(platform::Random_Seed_Size(), 2);
  const std::int32_t seed[3] = {1, 2, 3};  // words beyond the seed size are ignored
  platform::Random_Seed_Put(seed);
  EXPECT_EQ(platform::Random_Seed_Get(), (std::vector<std::int32_t>{1, 2}));
  std::vector<float> a(1000);
  for (auto& x : a) x = platform::Random_Number();
  platform::Random_Seed_Put(seed);
  for (float x : a) EXPECT_EQ(platform::Random_Number(), x);
  // Moments of 200000 uniform values: mean 1/2, variance 1/12, all in [0, 1).
  double s = 0, s2 = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const float x = platform::Random_Number();
    ASSERT_GE(x, 0.0f);
    ASSERT_LT(x, 1.0f);
    s += x;
    s2 += double(x) * x;
  }
  const double mean = s / n, var = s2 / n - mean * mean;
  EXPECT_NEAR(mean, 0.5, 0.005);
  EXPECT_NEAR(var, 1.0 / 12.0, 0.002);
  const double d = platform::Random_Number_Dp();
  EXPECT_TRUE(d >= 0.0 && d < 1.0);
  // A short seed is completed with zeros.
  const std::int32_t one[1] = {7};
  platform::Random_Seed_Put(one);
  EXPECT_EQ(platform::Random_Seed_Get(), (std::vector<std::int32_t>{7, 0}));
}

}  // namespace

namespace {

TEST(StopDeathTest, NormalAndErrorStopsSetTheExitStatus) {
  EXPECT_EXIT(platform::Stop("done"), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(platform::Stop({}, 3), testing::ExitedWithCode(3), "");
  EXPECT_EXIT(platform::Error_Stop(" Program interrupted"), testing::ExitedWithCode(1), "Program interrupted");
  // An error stop never reports success, whatever status it is given.
  EXPECT_EXIT(platform::Error_Stop("bad", 0), testing::ExitedWithCode(1), "bad");
}

// Data written to a unit before a stop reaches the file: units are flushed and closed.
// Two workers of one pass that meet the same bad value ask for the stop together: the process
// ends once, with the status asked for, whichever of them comes first (the main thread is still
// waiting for them).
void Two_Workers_Stop() {
  std::atomic<int> ready{0};
  const auto stopper = [&ready] {
    ++ready;
    while (ready.load() < 2) {
    }
    platform::Error_Stop(" stopped by a worker", 4);
  };
  std::thread first(stopper);
  std::thread second(stopper);
  first.join();
  second.join();
}

// Every block of a pass stops, the calling thread's among them: the exit must not tear down
// the process's statics under the blocks still running on the other threads.
// A table of the process that the blocks read, large enough that its release at exit returns
// its pages to the system.
std::vector<double> Block_Table(1 << 20, 1.0);

void Every_Block_Stops() {
  platform::Set_Thread_Count(4);
  platform::Run_Ordered_Blocks(
      16,
      [](int b) {
        volatile double sum = 0.0;
        for (int pass = 0; pass <= 4 * b; ++pass)
          for (const double x : Block_Table) sum = sum + x;
        platform::Error_Stop(" stopped by a block", 5);
      },
      [](int) {});
}

TEST(StopDeathTest, StopsAskedForByTwoWorkersEndTheProcessOnce) {
  for (int round = 0; round < 10; ++round) {
    EXPECT_EXIT(Two_Workers_Stop(), testing::ExitedWithCode(4), "^ stopped by a worker\n$");
    EXPECT_EXIT(Every_Block_Stops(), testing::ExitedWithCode(5), "^ stopped by a block\n$");
  }
}

// A block stops while the other blocks of the pass are writing lines to units of their own:
// the units are flushed but not closed under those writes, and the process ends with the status
// of the stop, the line written before the pass in its file.
void Stop_While_Blocks_Write(const std::string& file) {
  platform::Set_Thread_Count(4);
  const platform::Open_Options w{platform::File_Status::Replace, platform::File_Action::Write};
  platform::Open_Unit(22, file, w);
  platform::Write_Line(22, "before the pass");
  // Each block's unit is written once here, so that the blocks' writes only add to it.
  for (int u = 23; u <= 25; ++u) {
    platform::Open_Unit(u, file + std::to_string(u), w);
    platform::Write_Line(u, "opened");
  }
  std::atomic<int> writing{0};
  platform::Run_Ordered_Blocks(
      4,
      [&writing](int b) {
        if (b == 0) {
          const auto start = std::chrono::steady_clock::now();
          while (writing.load() < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
          }
          platform::Error_Stop(" stopped while others write", 6);
        }
        ++writing;
        for (;;) platform::Write_Line(22 + b, "a line written by a block that goes on while the process ends");
      },
      [](int) {});
}

TEST(StopDeathTest, StopWhileOtherBlocksWriteEndsTheProcessWithItsStatus) {
  const std::string file = test_scratch::Path("stop_writes");
  for (int round = 0; round < 10; ++round) {
    EXPECT_EXIT(Stop_While_Blocks_Write(file), testing::ExitedWithCode(6), " stopped while others write");
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "before the pass");
  }
}

TEST(StopDeathTest, UnitsAreFlushedOnStop) {
  const std::string file = std::filesystem::temp_directory_path() / ("hv_stop_" + std::to_string(::getpid()) + ".txt");
  EXPECT_EXIT(
      {
        platform::Open_Unit(21, file, {platform::File_Status::Replace, platform::File_Action::Write});
        platform::Write_Line(21, "kept line");
        platform::Stop();
      },
      testing::ExitedWithCode(0), "");
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "kept line");
  std::filesystem::remove(file);
}

}  // namespace

namespace {

TEST(Files, ModificationTimeOnTheWallClockScale) {
  namespace fs = std::filesystem;
  const std::string f = test_scratch::Path("a.txt");
  EXPECT_EQ(platform::File_Modification_Time(f), -1);
  { std::ofstream(f) << "x\n"; }
  const std::int64_t now = platform::Wall_Clock_Ns();
  const std::int64_t t = platform::File_Modification_Time(f);
  EXPECT_LT(std::abs(now - t), 5'000'000'000LL);
  // Set one hour back: the reading follows.
  fs::last_write_time(f, fs::last_write_time(f) - std::chrono::hours(1));
  EXPECT_NEAR(double(t - platform::File_Modification_Time(f)), 3600e9, 1e6);
}

}  // namespace

namespace {

// The tests' scratch guard: what it took is removed when it goes, unless the variable keeps
// it; the copy that a forked child (a death test's) has leaves the directory to its owner.
TEST(ScratchGuard, RemovesItsDirectoriesUnlessKept) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(test_scratch::Dir()) / "guarded";
  const fs::path file = dir / "inner" / "file.txt";
  auto make = [&] {
    fs::create_directories(dir / "inner");
    std::ofstream(file) << "written by the test\n";
  };

  make();
  auto* guard = new test_scratch::Scratch_Guard;
  guard->Take(dir);
  EXPECT_EXIT(
      {
        delete guard;
        std::exit(fs::exists(file) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::exists(file));
  delete guard;
  EXPECT_FALSE(fs::exists(dir));

  make();
  ::setenv("HELVORIN_KEEP_TEST_FILES", "1", 1);
  guard = new test_scratch::Scratch_Guard;
  guard->Take(dir);
  delete guard;
  ::unsetenv("HELVORIN_KEEP_TEST_FILES");
  EXPECT_TRUE(fs::exists(file));
}

}  // namespace

}  // namespace system_test

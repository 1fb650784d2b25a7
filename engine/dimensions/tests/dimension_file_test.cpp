// Reading the dimension file: search order, the value field between "=" and "!", warnings.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace dimension_file_test {

namespace {

using engine_test::Screen_Capture;
using engine_test::Write_File;
namespace rd = Run_Dimensions;

// Checks Read_Dimensions through what a caller can observe: the four global dimensions and the
// screen lines. Each test puts a dimension file, or something in its place, in a scratch
// directory, sets HELVORIN and the system tag as needed, calls the reader and compares both
// results exactly. The environment variable, the tag and the dimensions are process-wide, so the
// fixture resets the first two around each test and spoils the dimensions beforehand.
class DimensionFile : public testing::Test {
 protected:
  void SetUp() override {
    // A HELVORIN inherited from the developer's shell would otherwise lead the reader to an
    // installed file and change the results.
    unsetenv("HELVORIN");
    Run_IO::OS_Tag = "LIN";
    // No test expects -99, so a dimension that the first read of a test fails to set shows up in
    // the comparison.
    rd::MaxPOINT = rd::MaxREFLX = rd::MaxPARAM = rd::MaxOVERL = -99;
  }
  // Runs even when an ASSERT has ended the test body early, so the tag and directory do not leak
  // into later tests of the same process.
  void TearDown() override {
    unsetenv("HELVORIN");
    Run_IO::OS_Tag = Run_IO::System_OS_Tag();
  }
  // The order is that of the file's lines, and also the index order of Warn and of Case::warned.
  std::array<int, 4> Dims() const { return {rd::MaxPOINT, rd::MaxREFLX, rd::MaxPARAM, rd::MaxOVERL}; }
  engine_test::In_Scratch_Directory here_;
};

// Compared character for character, uneven spacing included. The standard values are spelled out
// here and in the expected dimensions, so a change to the Standard_Max constants must be repeated
// in both.
const std::string Warn[4][2] = {
    {"=>       WARNING: error reading MaxPOINT in file helvorin.dim",
     " =>                   Standard value MaxPOINT = 70000 adopted"},
    {"=>       WARNING: error reading MaxREFLX  in file helvorin.dim",
     " =>                   Standard value MaxREFLX = 20000 adopted"},
    {"=>       WARNING: error reading MaxPARAM  in file helvorin.dim",
     " =>                   Standard value MaxPARAM = 500 adopted"},
    {"=>       WARNING: error reading MaxOVERL  in file helvorin.dim",
     " =>                   Standard value MaxOVERL = 2024 adopted"},
};

TEST_F(DimensionFile, ValueFieldsOfTheFirstFourLines) {
  struct Case {
    const char* name;
    std::string text;
    std::array<int, 4> dims;
    std::vector<int> warned;  // dimensions that got their warning pair
  };
  const std::string rest = "MaxREFLX = 21 ! r\nMaxPARAM = 22 ! p\nMaxOVERL = 23 ! o\n";
  const Case cases[] = {
      {"plain", "MaxPOINT = 20 ! points\n" + rest + "shorten = 0.5 ! window\n", {20, 21, 22, 23}, {}},
      {"keys are not compared", "MaxREFLX = 30000 !\n" + rest, {30000, 21, 22, 23}, {}},
      {"no exclamation mark", "MaxPOINT = 20\n" + rest, {70000, 21, 22, 23}, {0}},
      {"exclamation before equals", "! MaxPOINT = 20\n" + rest, {70000, 21, 22, 23}, {0}},
      {"no equals sign", "  250 ! points\n" + rest, {250, 21, 22, 23}, {}},
      {"two numbers", "MaxPOINT = 100 200 !\n" + rest, {100, 21, 22, 23}, {}},
      {"comma ends the number", "MaxPOINT = 100,7 !\n" + rest, {100, 21, 22, 23}, {}},
      {"decimal point", "MaxPOINT = 1.5 !\n" + rest, {70000, 21, 22, 23}, {0}},
      {"exponent", "MaxPOINT = 1e3 !\n" + rest, {70000, 21, 22, 23}, {0}},
      {"text", "MaxPOINT = many !\n" + rest, {70000, 21, 22, 23}, {0}},
      {"empty field", "MaxPOINT =  !\n" + rest, {70000, 21, 22, 23}, {0}},
      {"mark after column 80", "MaxPOINT = 20" + std::string(70, ' ') + "!\n" + rest, {70000, 21, 22, 23}, {0}},
      {"mark at column 80", "MaxPOINT = 20" + std::string(66, ' ') + "!\n" + rest, {20, 21, 22, 23}, {}},
      {"zero and negative kept", "MaxPOINT = 0 !\nMaxREFLX = -5 !\nMaxPARAM = 0 !\nMaxOVERL = 1 !\n", {0, -5, 0, 1}, {}},
      {"file ends after two lines", "MaxPOINT = 20 !\nMaxREFLX = 21 !\n", {20, 21, 500, 2024}, {2, 3}},
      {"empty file", "", {70000, 20000, 500, 2024}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    Write_File("helvorin.dim", c.text);
    // Made anew for each case, so the lines compared below come from this one read.
    Screen_Capture screen;
    rd::Read_Dimensions();
    EXPECT_EQ(Dims(), c.dims) << c.name;
    std::vector<std::string> expected;
    // Whole lists are compared, so a surplus warning fails as well as a missing one. The file that
    // ends after two lines has warned = {2, 3} and expects four lines, the MaxPARAM pair before
    // the MaxOVERL pair.
    for (int k : c.warned) expected.insert(expected.end(), {Warn[k][0], Warn[k][1]});
    EXPECT_EQ(screen.lines(), expected) << c.name;
  }
}

// The steps depend on their order: no helvorin.dim may exist in the current directory until the
// last part, since it would hide every HELVORIN lookup before it.
TEST_F(DimensionFile, SearchOrderAndSeparators) {
  namespace fs = std::filesystem;
  // Not found anywhere: standard values, silently.
  {
    Screen_Capture screen;
    rd::Read_Dimensions();
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Dims(), (std::array<int, 4>{70000, 20000, 500, 2024}));
    EXPECT_TRUE(screen.lines().empty());
  }
  // In the HELVORIN directory, with the separator added or not.
  fs::create_directory("inst");
  Write_File("inst/helvorin.dim", "a = 1 !\nb = 2 !\nc = 3 !\nd = 4 !\n");
  // No separator at the end, so the reader has to add one under the LIN tag to reach
  // inst/helvorin.dim.
  const std::string dir = test_scratch::Dir() + "inst";
  setenv("HELVORIN", dir.c_str(), 1);
  rd::Read_Dimensions();
  EXPECT_EQ(Dims(), (std::array<int, 4>{1, 2, 3, 4}));
  // A Windows tag whose directory already ends in its separator gets no second one (on
  // this file system the backslash is part of the name).
  Write_File("win\\helvorin.dim", "a = 5 !\nb = 6 !\nc = 7 !\nd = 8 !\n");
  Run_IO::OS_Tag = "WIN";
  setenv("HELVORIN", (test_scratch::Dir() + "win\\").c_str(), 1);
  rd::Read_Dimensions();
  EXPECT_EQ(Dims(), (std::array<int, 4>{5, 6, 7, 8}));
  // An unknown tag adds no separator at all.
  Write_File("prehelvorin.dim", "a = 9 !\nb = 9 !\nc = 9 !\nd = 9 !\n");
  Run_IO::OS_Tag = "XYZ";
  // The directory text and the file name are simply joined: "pre" + "helvorin.dim" gives
  // prehelvorin.dim. An added separator would miss the file and yield the standard values instead
  // of the nines.
  setenv("HELVORIN", (test_scratch::Dir() + "pre").c_str(), 1);
  rd::Read_Dimensions();
  EXPECT_EQ(Dims(), (std::array<int, 4>{9, 9, 9, 9}));
  // A blank HELVORIN counts as not found.
  setenv("HELVORIN", "   ", 1);
  rd::Read_Dimensions();
  EXPECT_EQ(Dims(), (std::array<int, 4>{70000, 20000, 500, 2024}));
  // The current directory's file wins over the HELVORIN one, and is read afresh each time.
  Run_IO::OS_Tag = "LIN";
  // Points back at the directory holding 1, 2, 3, 4, with the tag that makes it reachable, so that
  // reading 11 to 14 proves precedence and not a failed lookup.
  setenv("HELVORIN", dir.c_str(), 1);
  Write_File("helvorin.dim", "a = 11 !\nb = 12 !\nc = 13 !\nd = 14 !\n");
  rd::Read_Dimensions();
  EXPECT_EQ(Dims(), (std::array<int, 4>{11, 12, 13, 14}));
  Write_File("helvorin.dim", "a = 15 !\nb = 12 !\nc = 13 !\nd = 14 !\n");
  rd::Read_Dimensions();
  EXPECT_EQ(rd::MaxPOINT, 15);
}

TEST_F(DimensionFile, FileThatCannotBeOpened) {
  // A socket stands where the file is: it is found, but it does not open as a file.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", "helvorin.dim");
  // Binding creates the directory entry under the relative name; opening a socket as a file fails
  // whatever the user's permissions, so the test also holds for root.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  Screen_Capture screen;
  rd::Read_Dimensions();
  close(fd);
  // One warning pair covers the whole file here, unlike the pair per dimension for bad values and
  // the silence when no file is found.
  EXPECT_EQ(Dims(), (std::array<int, 4>{70000, 20000, 500, 2024}));
  EXPECT_EQ(screen.lines(), (std::vector<std::string>{"=>       WARNING: error opening file helvorin.dim",
                                                      " =>                   Standard dimensions are adopted"}));
}

}  // namespace

}  // namespace dimension_file_test

// The job-file opener: names, units and open modes of every file code, its fallbacks and
// failure messages.  Each test works in its own scratch directory with the job "job".
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace job_files_test {

namespace {

using engine_test::File_Lines;
using engine_test::Write_File;

class JobFiles : public testing::Test {
 protected:
  void SetUp() override {
    Run_IO::Job_Code = "job";
    Run_IO::Pattern_Suffix_On = false;
    Run_IO::IO_Error_Flag = false;
    Run_IO::IO_Error_Message.clear();
    Run_IO::Hkl_Fallback_Used = 0;
    for (int p = 1; p <= 80; ++p) {
      Run_IO::Data_File_Names(p) = "data";
      Run_IO::Data_File_Ext(p) = "";
      Run_IO::Resolution_File_Names(p) = "";
      Run_IO::Reflections_In_Data_File(p) = false;
    }
  }
  void TearDown() override {
    platform::Close_All_Units();
    Run_IO::Pattern_Suffix_On = false;
  }
  // Opens and checks that the unit is connected to the named file.
  void Expect_Opened(int code, int pattern, int number, int unit, const std::string& name, bool msf = false) {
    Run_IO::IO_Error_Flag = false;
    Run_IO::Open_Job_File(code, pattern, number, msf);
    EXPECT_FALSE(Run_IO::IO_Error_Flag) << code << " " << name << ": " << Run_IO::IO_Error_Message;
    EXPECT_EQ(Run_IO::Job_File_Unit, unit) << code;
    EXPECT_EQ(std::filesystem::path(platform::Unit_File_Name(unit)).filename().string(), name) << code;
    platform::Close_Unit(unit);
  }
  void Expect_Failure(int code, int pattern, int number, const std::string& message) {
    Run_IO::IO_Error_Flag = false;
    Run_IO::Open_Job_File(code, pattern, number);
    EXPECT_TRUE(Run_IO::IO_Error_Flag) << code;
    EXPECT_EQ(Run_IO::IO_Error_Message, message) << code;
  }
  engine_test::In_Scratch_Directory here_;
};

// Files that are created: name and unit without the suffix, and for patterns 3 and 12 with it.
TEST_F(JobFiles, CreatedFilesWithAndWithoutThePatternSuffix) {
  struct Case {
    int code, number, unit;
    const char *plain, *p3, *p12;
  };
  const Case cases[] = {
      {3, 1, 3, "job.sym", "job.sym", "job.sym"},
      {7, 1, 9, "job.fou", "job_3.fou", "job_12.fou"},
      {8, 1, 10, "job.hkl", "job_3.hkl", "job_12.hkl"},
      {10, 2, 16, "job2.hkl", "job2_3.hkl", "job2_12.hkl"},
      {11, 0, 17, "job.prf", "job_3.prf", "job_12.prf"},
      {11, -1, 17, "job.prf", "job_3.prf", "job_12.prf"},
      {11, -3, 17, "job3.prf", "job_33.prf", "job_123.prf"},
      {14, 1, 14, "job.sim", "job.sim", "job.sim"},
      {15, 16, 18, "job16.sch", "job16.sch", "job16.sch"},
      {17, 1, 21, "job.inp", "job_3.inp", "job_12.inp"},
      {18, 2, 22, "job2.atm", "job2.atm", "job2.atm"},
      {19, 2, 23, "job2.sub", "job2_3.sub", "job2_12.sub"},
      {22, 2, 26, "job2_cltr.int", "job2_3_cltr.int", "job2_12_cltr.int"},
      {24, 10, 29, "job10.mic", "job10_3.mic", "job10_12.mic"},
      {25, 1, 31, "job.spf", "job.spf", "job.spf"},
      {26, 1, 32, "edma.input", "edma.input", "edma.input"},
  };
  for (const Case& c : cases) Expect_Opened(c.code, 3, c.number, c.unit, c.plain);
  Run_IO::Open_Job_File(1000, 1, 1);
  EXPECT_TRUE(Run_IO::Pattern_Suffix_On);
  for (const Case& c : cases) {
    Expect_Opened(c.code, 3, c.number, c.unit, c.p3);
    Expect_Opened(c.code, 12, c.number, c.unit, c.p12);
  }
  EXPECT_EQ(Run_IO::Pattern_Suffix, "_12");
  Expect_Opened(7, 3, 1, 9, "job_3.msf", true);
  Expect_Opened(17, 0, 1, 21, "job.ins");   // pattern 0: the SHELX file, no suffix
  Expect_Opened(22, 1, 2, 26, "job2_cltr.int");  // pattern 1 never takes the suffix here
  Expect_Opened(8, 0, 1, 10, "job_.hkl");   // pattern 0 or less: "_" alone
  Expect_Opened(8, 150, 1, 10, "job_150.hkl");
}

TEST_F(JobFiles, ListingsControlFileAndModes) {
  // Code 1: the control file must exist.
  Expect_Failure(1, 1, 1, " => Error opening file: job.pcr Unit: 1");
  Write_File("job.pcr", "control\n");
  Expect_Opened(1, 1, 1, 1, "job.pcr");
  // Code 2: both listings, emptied; the suffix never applies.
  Write_File("job.out", "old out\n");
  Run_IO::Open_Job_File(1000, 1, 1);
  Run_IO::Open_Job_File(2, 5, 1);
  EXPECT_FALSE(Run_IO::IO_Error_Flag);
  EXPECT_EQ(Run_IO::Job_File_Name, "job.sum");
  platform::Write_Line(7, "new out");
  platform::Close_All_Units();
  EXPECT_EQ(File_Lines("job.out"), std::vector<std::string>{"new out"});
  EXPECT_TRUE(std::filesystem::exists("job.sum"));
  // Code 3 empties an existing file; codes 4 and 9 append to one, or create it.
  Write_File("job.sym", "old\n");
  Expect_Opened(3, 1, 1, 3, "job.sym");
  EXPECT_TRUE(File_Lines("job.sym").empty());
  for (auto [code, unit, name] : {std::tuple{4, 2, "job.rpa"}, std::tuple{9, 11, "job.sav"}}) {
    Run_IO::Open_Job_File(code, 1, 1);
    platform::Write_Line(unit, "first run");
    platform::Close_Unit(unit);
    Run_IO::Open_Job_File(code, 1, 1);
    platform::Write_Line(unit, "second run");
    platform::Close_Unit(unit);
    EXPECT_FALSE(Run_IO::IO_Error_Flag);
    EXPECT_EQ(File_Lines(name), (std::vector<std::string>{"first run", "second run"})) << code;
  }
  // A failed open of a file that cannot be created.
  std::filesystem::create_directory("job.sim");
  Expect_Failure(14, 1, 1, " => Error opening file: job.sim Unit:14 (a directory, not a file)");
}

// An output that the system will not make is reported with the system's reason (a job folder
// that cannot be written, here a folder that does not exist); a missing input is not.
TEST_F(JobFiles, OutputsThatCannotBeMadeSayWhy) {
  Run_IO::Job_Code = "no_such_folder/job";
  Expect_Failure(3, 1, 1, " => Error opening file: no_such_folder/job.sym Unit: 3 (No such file or directory)");
  Expect_Failure(1, 1, 1, " => Error opening file: no_such_folder/job.pcr Unit: 1");
}

// A control file that is a directory is an input of the run, but what the user must hear is
// that it is a directory, not that an output would overwrite it.
TEST_F(JobFiles, ControlFileThatIsADirectory) {
  std::filesystem::create_directory("job.pcr");
  Run_IO::Protect_Job_Inputs();
  Expect_Failure(1, 1, 1, " => Error opening file: job.pcr Unit: 1 (a directory, not a file)");
}

TEST_F(JobFiles, ObservedDataFallbacks) {
  // Blank extension, no .dat, but a .csv: the .csv opens and its extension is kept.
  Write_File("data.csv", "1 2\n");
  Expect_Opened(5, 1, 1, 4, "data.csv");
  EXPECT_EQ(Run_IO::Data_File_Ext(1), ".csv");
  // Blank extension with a .dat: .dat first.
  Write_File("data.dat", "1 2\n");
  Run_IO::Data_File_Ext(1) = "";
  Expect_Opened(5, 1, 1, 4, "data.dat");
  EXPECT_EQ(Run_IO::Data_File_Ext(1), ".dat");
  // A given extension that fails: .dat is not tried after it, all others fail.
  std::filesystem::remove("data.csv");
  Run_IO::Data_File_Ext(2) = ".xy";
  Run_IO::Data_File_Names(2) = "data";
  Expect_Failure(5, 2, 1,
                 " ==> Error opening file CODEFIL.DAT(UXD,ACQ,CSV,UDF,JCP,XRDML) with CODEFIL=data Unit: 4");
  EXPECT_EQ(Run_IO::Data_File_Ext(2), ".xrdml");
  Run_IO::Data_File_Names(2) = "";
  Expect_Failure(5, 2, 1, " ==> Error opening file CODEFIL.DAT(UXD,ACQ,CSV,UDF,JCP,XRDML) with CODEFIL=  Unit: 4");
  // The message is held in 132 characters.
  Run_IO::Data_File_Names(2) = std::string(200, 'd');
  Run_IO::Open_Job_File(5, 2, 1);
  EXPECT_EQ(Run_IO::IO_Error_Message.size(), 132u);
}

TEST_F(JobFiles, ReflectionInputFallbacksAndTheOutputName) {
  // All four names missing: the message lists three names as it always has.
  Run_IO::Open_Job_File(1000, 1, 1);
  Expect_Failure(6, 2, 3, " => Error opening a (hkl)-file: job3.hkl,hkl3.hkl,data_2.int Unit:15");
  EXPECT_EQ(Run_IO::Hkl_Fallback_Used, 1);
  // The fallbacks in order: data_2.int, hkl3_2.hkl, job3_2.int.
  Write_File("job3_2.int", "");
  Expect_Opened(6, 2, 3, 15, "job3_2.int");
  Write_File("hkl3_2.hkl", "");
  Expect_Opened(6, 2, 3, 15, "hkl3_2.hkl");
  Write_File("data_2.int", "");
  Expect_Opened(6, 2, 3, 15, "data_2.int");
  // After a fallback the output reflection file is hkl_out{ph}.
  Expect_Opened(10, 2, 3, 16, "hkl_out3_2.hkl");
  // The first name opens: no fallback.
  Write_File("job3_2.hkl", "");
  Expect_Opened(6, 2, 3, 15, "job3_2.hkl");
  EXPECT_EQ(Run_IO::Hkl_Fallback_Used, 0);
  Expect_Opened(10, 2, 3, 16, "job3_2.hkl");
  // Reflections in the data file: the data file itself, with its extension.
  Run_IO::Reflections_In_Data_File(2) = true;
  Run_IO::Data_File_Ext(2) = ".int";
  Write_File("data.int", "");
  Expect_Opened(6, 2, 3, 15, "data.int");
}

TEST_F(JobFiles, BackgroundResolutionShapeAndCorrectionFiles) {
  Run_IO::Open_Job_File(1000, 1, 1);
  // Code 12 reads only a file that exists and never creates one.
  Expect_Failure(12, 3, 1, " => Error opening a BAC-file: job_3.bac   - or - data.bac");
  EXPECT_FALSE(std::filesystem::exists("job_3.bac"));
  Write_File("data.bac", "");
  Expect_Opened(12, 3, 1, 12, "data.bac");
  Write_File("job_3.bac", "");
  Expect_Opened(12, 3, 1, 12, "job_3.bac");
  // Code -12 creates the missing file; when both names fail it names the second.
  Expect_Opened(-12, 4, 1, 12, "job_4.bac");
  EXPECT_TRUE(std::filesystem::exists("job_4.bac"));
  std::filesystem::create_directory("job_5.bac");
  std::filesystem::create_directory("other.bac");
  Run_IO::Data_File_Names(5) = "other";
  Expect_Failure(-12, 5, 1, " => Error opening a BAC-file: other.bac (a directory, not a file)");
  // Code 13: the resolution file as named.
  Run_IO::Resolution_File_Names(2) = "res.irf  ";
  Expect_Failure(13, 2, 1, "Error opening Instrumental Resolution File: res.irf");
  Write_File("res.irf", "");
  Expect_Opened(13, 2, 1, 13, "res.irf");
  // Codes 20 and 21: the job's own file, else the common one.
  Expect_Failure(20, 1, 1, " => Error opening file: global.shp Unit:24");
  Write_File("global.shp", "");
  Expect_Opened(20, 1, 1, 24, "global.shp");
  Write_File("job.shp", "");
  Expect_Opened(20, 1, 1, 24, "job.shp");
  Write_File("cor_3.cor", "");
  Expect_Opened(21, 3, 1, 25, "cor_3.cor");
  Write_File("job_3.cor", "");
  Expect_Opened(21, 3, 1, 25, "job_3.cor");
}

TEST_F(JobFiles, RefusedCodesAndNumbersOutsideTheTables) {
  Expect_Failure(0, 1, 1, " => Illegal option nopf:0");
  Expect_Failure(23, 1, 1, " => Illegal option nopf:23");
  Expect_Failure(-7, 1, 1, " => Illegal option nopf:-7");
  // A phase outside 1..16 or a pattern outside 1..80 never indexes past the tables.
  Expect_Failure(10, 1, 17, " => Error opening file of code 10: phase number 17 is not from 1 to 16");
  Expect_Failure(15, 1, 0, " => Error opening file of code 15: phase number 0 is not from 1 to 16");
  Expect_Failure(5, 0, 1, " => Error opening file of code 5: pattern number 0 is not from 1 to 80");
  Expect_Failure(13, 81, 1, " => Error opening file of code 13: pattern number 81 is not from 1 to 80");
  // Code 1000 opens nothing and leaves the error state alone.
  Run_IO::IO_Error_Flag = true;
  Run_IO::IO_Error_Message = "kept";
  Run_IO::Open_Job_File(1000, 1, 1);
  EXPECT_TRUE(Run_IO::IO_Error_Flag);
  EXPECT_EQ(Run_IO::IO_Error_Message, "kept");
  // Open_Error_Report composes from the last name tried.
  Run_IO::Job_File_Name = "some.file   ";
  Run_IO::Open_Error_Report(7);
  EXPECT_EQ(Run_IO::IO_Error_Message, " => Error opening file: some.file Unit: 7");
}

}  // namespace

}  // namespace job_files_test

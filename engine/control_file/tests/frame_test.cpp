// The whole control file: read, written back and read again; the frame's start (title,
// chi-square comment, layout, weights), its errors with the line they name, the per-pattern
// instrument lines, and the writer's safe replacement of the user's file.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/control_file/tests/section_io.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Profile_Kinds.h"
#include "engine/state/Species_Form_Factor_Arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <sys/resource.h>

// The bundled example of the repository.
#ifndef EXAMPLES_DIR
#define EXAMPLES_DIR TESTDATA_DIR "/../../../../examples"
#endif
// The jobs of the end-to-end tests.
#define END_TO_END_DATA TESTDATA_DIR "/../../../../tests/end_to_end/testdata"

namespace frame_test {

namespace {

namespace fs = std::filesystem;
using namespace Engine_State;
using QZTV_Strings::FindFMT_Status;

std::string Example_Text() { return pcr_test::File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr"); }

// A job directory in the test's scratch space holding the example's data file; the tests
// work in it so that the relative names of the control file resolve there.
std::string Job_Dir() {
  const fs::path dir = fs::path(test_scratch::Path("job"));
  fs::create_directories(dir);
  fs::copy_file(std::string(EXAMPLES_DIR) + "/nacl.dat", dir / "nacl.dat", fs::copy_options::overwrite_existing);
  fs::current_path(dir);
  return dir.string();
}

// Reads the control file `code`.pcr of the current directory; unit 1 stays open (the writer
// replaces the file it names).  True when the read succeeded.
bool Read_Job(const std::string& code, std::optional<int> arg = std::nullopt) {
  Run_IO::Job_Code = code;
  Run_IO::Data_File_Names(1) = "nacl";
  Run_IO::Data_File_Ext(1) = ".dat";
  pcr_test::Open_Control(code + ".pcr");
  Control_File::Read_Control_File(arg);
  return FindFMT_Status == 0 && !Run_IO::IO_Error_Flag;
}

void Write_Text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Read `text` as job `code`, write it to code.new, and return what was written.
std::string Round_Trip(const std::string& code, const std::string& text) {
  Write_Text(code + ".pcr", text);
  EXPECT_TRUE(Read_Job(code)) << pcr_test::Report();
  Job.Pcr = 2;
  Control_File::Write_Control_File();
  EXPECT_EQ(FindFMT_Status, 0) << pcr_test::Report();
  platform::Close_Unit(Control_File::Control_Unit);
  return pcr_test::File_Text(code + ".new");
}

TEST(ControlFileFrame, ExampleReadsWholeAndIsWrittenBackByteForByte) {
  Job_Dir();
  const std::string text = Example_Text();
  // The example is written by hand; what the writer makes of it reads back to itself.
  const std::string first = Round_Trip("nacl", text);
  EXPECT_EQ(pcr_test::File_Text("nacl.pcr"), text);  // Pcr 2 leaves the control file alone
  EXPECT_NE(first.find("   0   0   1   0   2   0   4   0"), std::string::npos);
  EXPECT_EQ(Round_Trip("nacl", first), first);
  EXPECT_EQ(Job.Nph, 1);
  EXPECT_EQ(Phase(1).Nat, 2);
  EXPECT_EQ(Job.N_Refined_Par, 7);
  EXPECT_FLOAT_EQ(Pattern(1).Lambda1, 1.54056f);
  EXPECT_FLOAT_EQ(Pattern(1).Global.Value[13], 60.0f);  // first background coefficient
  EXPECT_FLOAT_EQ(Pattern(1).Plot_High, 75.0f);
  EXPECT_EQ(Job.Ls2[0], 4);  // the pattern to plot is drawn
}

// The comment lines by which the phase's profile lines of one shape or another are known.
namespace Profile_Headers {
const std::string Asymmetry = "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4  ";
const std::string Asymmetry_SL_DL = "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L";
const std::string Tof = "!      Pref1      Pref2        alph0       beta0       alph1       beta1";
const std::string Tof_Kappa = "!      Pref1      Pref2        alph0       beta0       alph1       Kappa";
const std::string Regimes = "!     alph0t      beta0t      alph1t      beta1t";
const std::string Right_Side = "!       Ur        Vr         Wr        Etar0       Xr   ";
const std::string Shape_Pair = "!Additional shape parameters";
const std::string SL_DL_Pair = "!Additional asymmetry parameters (S_L, D_L)";
const std::string Absorption_Pair = "!Absorption correction parameters";
const std::vector<std::string> All = {Asymmetry, Asymmetry_SL_DL, Tof,      Tof_Kappa,      Regimes,
                                      Right_Side, Shape_Pair,     SL_DL_Pair, Absorption_Pair};
}  // namespace Profile_Headers

int Lines_Equal_To(const std::string& text, const std::string& line) {
  int n = 0;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) n += l == line;
  return n;
}

// A control file of every profile code: the example read, every pattern and phase given the
// code, written, then read and written back.  What is written reads back to itself byte for
// byte (a reader that took one line more or less than its writer misreads every line after
// it), and the lines the code adds are the ones of its shape, in every phase.
TEST(ControlFileFrame, EveryProfileCodeIsReadWithTheLinesItIsWrittenWith) {
  Job_Dir();
  namespace H = Profile_Headers;
  struct Case {
    int npr;
    std::string example;  // constant wavelength (nacl, one phase) or time of flight (two phases, Job -1)
    std::vector<std::string> headers;
  };
  const std::vector<Case> cases = {
      {0, "nacl", {H::Asymmetry}},
      {1, "nacl", {H::Asymmetry}},
      {2, "nacl", {H::Asymmetry}},
      {3, "nacl", {H::Asymmetry}},
      {4, "nacl", {H::Asymmetry, H::Shape_Pair}},
      {5, "nacl", {H::Asymmetry}},
      {6, "nacl", {H::Asymmetry}},
      {7, "nacl", {H::Asymmetry_SL_DL}},
      {8, "nacl", {H::Asymmetry, H::Shape_Pair}},
      {11, "nacl", {H::Asymmetry, H::Right_Side, H::Shape_Pair}},
      {12, "nacl", {H::Asymmetry, H::SL_DL_Pair}},
      {7, "nac_caf2_tof", {H::Tof}},
      {9, "nac_caf2_tof", {H::Tof, H::Absorption_Pair}},
      {10, "nac_caf2_tof", {H::Tof, H::Regimes, H::Absorption_Pair}},
      {13, "nac_caf2_tof", {H::Tof_Kappa, H::Absorption_Pair}},
  };
  std::set<int> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE("Npr " + std::to_string(c.npr) + " in " + c.example);
    covered.insert(c.npr);
    Write_Text(c.example + ".pcr", pcr_test::File_Text(std::string(EXAMPLES_DIR) + "/" + c.example + ".pcr"));
    ASSERT_TRUE(Read_Job(c.example)) << pcr_test::Report();
    for (int p = 1; p <= Run_Dimensions::NPATT; ++p) {
      Pattern(p).Npr = c.npr;
      for (int ph = 1; ph <= Job.Nph; ++ph) Phase_Pattern(ph, p).Npr = c.npr;
    }
    // The plot range closes the file: a reader that took a line more or less before it loses
    // these values (the range it falls back on is the pattern's, which the example gives).
    const float low = Pattern(1).Plot_Low + 0.25f, high = Pattern(1).Plot_High - 0.25f;
    Pattern(1).Plot_Low = low;
    Pattern(1).Plot_High = high;
    Job.Pcr = 2;
    Control_File::Write_Control_File();
    platform::Close_Unit(Control_File::Control_Unit);
    // Read with the code's own repairs once, then a fixed point.
    const std::string first = Round_Trip("code", pcr_test::File_Text(c.example + ".new"));
    EXPECT_EQ(Round_Trip("code", first), first);
    EXPECT_EQ(Pattern(1).Plot_Low, low);
    EXPECT_EQ(Pattern(1).Plot_High, high);
    for (const std::string& header : H::All) {
      const bool wanted = std::find(c.headers.begin(), c.headers.end(), header) != c.headers.end();
      EXPECT_EQ(Lines_Equal_To(first, header), wanted ? Job.Nph : 0) << header;
    }
  }
  std::set<int> every;
  for (int npr = 0; npr <= Engine_State::Last_Profile_Code; ++npr) every.insert(npr);
  EXPECT_EQ(covered, every) << "a profile code without its case here";
}

TEST(ControlFileFrame, LinesThatAskForTheDataFiles) {
  // Where each pattern's data file is asked for, kept for the message when it cannot be
  // opened: the job line of the pattern and, in the layout of several patterns, the name line.
  Job_Dir();
  Write_Text("nacl.pcr", Example_Text());
  ASSERT_TRUE(Read_Job("nacl")) << pcr_test::Report();
  EXPECT_EQ(Pattern(1).Job_Line, 4);
  EXPECT_EQ(Pattern(1).Data_File_Line, 0);  // named with the job
  platform::Close_Unit(Control_File::Control_Unit);

  for (const char* file : {"pbso4_joint.pcr", "PBSO4.CWN", "PBSO4.XRA"})
    fs::copy_file(std::string(EXAMPLES_DIR) + "/" + file, file, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(Read_Job("pbso4_joint")) << pcr_test::Report();
  EXPECT_EQ(Pattern(1).Job_Line, 7);
  EXPECT_EQ(Pattern(2).Job_Line, 8);
  EXPECT_EQ(Pattern(1).Data_File_Line, 11);
  EXPECT_EQ(Pattern(2).Data_File_Line, 12);
  platform::Close_Unit(Control_File::Control_Unit);
}

TEST(ControlFileFrame, PlotRequestOfTheRunCommandKeepsAStopPoll) {
  // Ls2 is the seventh output flag.  The Run command's request sets 4 on pattern 1 unless a
  // pattern asks for the plot already; -4 (plot and stop-request poll) is such a request.
  Job_Dir();
  const std::string flags = "   0   0   1   0   1   0   0   0   0   1   0   0   0   0   0   0   0";
  for (const auto& [ls2, expected] : std::vector<std::pair<std::string, int>>{{"   0", 4}, {"  -4", -4}, {"   2", 4}}) {
    std::string text = Example_Text();
    const auto at = text.find(flags);
    ASSERT_NE(at, std::string::npos);
    text.replace(at + 24, 4, ls2);
    Write_Text("nacl.pcr", text);
    ASSERT_TRUE(Read_Job("nacl", 1)) << pcr_test::Report();
    EXPECT_EQ(Job.Ls2[0], expected) << ls2;
    platform::Close_Unit(Control_File::Control_Unit);
  }
}

TEST(ControlFileFrame, TitleWithoutCommIsWrittenInTheMultiPatternLayoutAndReadsBack) {
  Job_Dir();
  std::string text = Example_Text();
  text.replace(0, 4, "Salt");
  const std::string first = Round_Trip("salt", text);
  EXPECT_NE(first.find("NPATT      1       1 <- Flags for patterns (1:refined, 0: excluded)\nW_PAT   1.000\n"), std::string::npos) << first;
  EXPECT_NE(first.find("!File names of data(patterns) files\nnacl.dat\n"), std::string::npos) << first;
  EXPECT_EQ(Round_Trip("salt2", first), first);
  EXPECT_FALSE(Control_File::Single_Pattern_Layout);
  EXPECT_EQ(Phase(1).Nat, 2);
}

TEST(ControlFileFrame, ChiSquareCommentAndEchoFile) {
  Job_Dir();
  std::string text = Example_Text();
  text.insert(text.find('\n') + 1, "! Current global Chi2 (Bragg contrib.) =      12.3456\n");
  text.replace(0, 4, "COMM PRINT_PCR");
  Write_Text("echo.pcr", text);
  ASSERT_TRUE(Read_Job("echo")) << pcr_test::Report();
  platform::Close_Unit(Control_File::Control_Unit);
  EXPECT_FLOAT_EQ(Control_File::Initial_Global_Chi2, 12.3456f);
  const std::string echo = pcr_test::File_Text("debug_PCR.lst");
  EXPECT_EQ(echo.substr(0, 14), "COMM PRINT_PCR");
  EXPECT_NE(echo.find("   5.640200   5.640200"), std::string::npos) << echo;
  Write_Text("plain.pcr", Example_Text());
  ASSERT_TRUE(Read_Job("plain"));
  platform::Close_Unit(Control_File::Control_Unit);
  EXPECT_FLOAT_EQ(Control_File::Initial_Global_Chi2, 1.0e8f);
}

// Errors of the frame: the status, a report line, and the line it names.
TEST(ControlFileFrame, ErrorsNameTheLine) {
  Job_Dir();
  const std::string text = Example_Text();
  auto with_job_line = [&](const std::string& line) {
    std::string t = text;
    const auto at = t.find("   0   5   1   0");
    t.replace(at, t.find('\n', at) - at, line);
    return t;
  };
  struct Case {
    std::string text, message;
    int status, line;
  };
  const std::vector<Case> cases = {
      {"", "  Error reading the *.PCR at the first line", -2, 1},
      {"Title\n! only comments\n", "Non FATAL End of file", -1, 2},
      {"Title\nNPATT  81\nW_PAT 1\n", " The number of patterns on the NPATT line must be 1 to 80: 81", 100, 2},
      {"Title\nNPATT      2       0 0\nW_PAT 1 1\n", " No pattern is refined", 100, 3},
      {with_job_line("   0   5   1 278   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0"), " Too many background points", 100, 4},
      {with_job_line("   0   5   1   0  31   0   0   0   0   0   0   0   0   0   0   0   0   0   0"), " Too many excluded regions", 100, 4},
      {with_job_line("   0   5  17   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0"), " Number of phases, Nph =", 100, 4},
  };
  for (const Case& c : cases) {
    Write_Text("bad.pcr", c.text);
    EXPECT_FALSE(Read_Job("bad"));
    platform::Close_Unit(Control_File::Control_Unit);
    EXPECT_EQ(FindFMT_Status, c.status) << c.message;
    const std::string report = pcr_test::Report();
    EXPECT_NE(report.find(c.message), std::string::npos) << report;
    EXPECT_NE(report.find(platform::Format("(A,I6,A)", " => Please check your input file at line: ", c.line, " !")), std::string::npos) << report;
    EXPECT_NE(report.find("bad.pcr"), std::string::npos) << report;
  }
  // Nba 277 and Nex 30 pass the limits (the read then wants their lines).
  Write_Text("ok.pcr", with_job_line("   0   5   1 277  30   0   0   0   0   0   0   0   0   0   0   0   0   0   0"));
  Read_Job("ok");
  platform::Close_Unit(Control_File::Control_Unit);
  EXPECT_EQ(pcr_test::Report().find("Too many"), std::string::npos);
}

// Every truncation of the example ends in a complete read or a reported error naming a line.
TEST(ControlFileFrame, EveryTruncationEndsInAReportedError) {
  Job_Dir();
  const std::string text = Example_Text();
  for (std::size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size(); at = text.find('\n', at + 1)) {
    Write_Text("cut.pcr", text.substr(0, at + 1));
    const bool ok = Read_Job("cut");
    platform::Close_Unit(Control_File::Control_Unit);
    if (!ok) {
      EXPECT_NE(pcr_test::Report().find("cut.pcr"), std::string::npos) << at;
    }
  }
}

TEST(ControlFileFrame, WeightsAreNormalisedOverRefinedPatterns) {
  Job_Dir();
  for (const auto& [flags, expected] : std::vector<std::pair<std::string, std::array<float, 3>>>{
           {"1 1 1", {0.25f, 0.25f, 0.5f}}, {"1 1 0", {0.5f, 0.5f, 1.0f}}}) {
    Write_Text("w.pcr", "Title\nNPATT      3       " + flags + "\nW_PAT 2 2 4\n");
    Read_Job("w");  // ends at the missing job lines, after the weights
    platform::Close_Unit(Control_File::Control_Unit);
    for (int p = 0; p < 3; ++p) EXPECT_FLOAT_EQ(Control_File::W_PAT[std::size_t(p)], expected[std::size_t(p)]) << flags;
  }
}

// The instrument line of time-of-flight and energy patterns: the bank angle both ways and
// the energy conversion constant.
TEST(ControlFileFrame, BankAngleAndEnergyConstant) {
  struct Case {
    int uni;
    std::string line;
    float two_sin, bank, dtt1;
  };
  const std::vector<Case> cases = {
      {1, "0.0 0.0 6000.0 0.0 -1.0 0.0 145.0\n", 1.9074f, 145.0f, 6000.0f},
      {1, "0.0 0.0 6000.0 0.0 -1.0 0.0 1.9074\n", 1.9074f, 145.0f, 6000.0f},
      {2, "0.0 0.0 0.0 0.0 0.0 0.0 0.5\n", 0.5f, 28.9550f, 24.796838f},
  };
  for (const Case& c : cases) {
    pcr_test::Fresh_Job(1, true);
    Pattern(1).Uni = c.uni;
    Pattern(1).Nba = 7;  // points: no model lines here
    ASSERT_TRUE(pcr_test::Read_With(c.line, [] { Control_File::Read_Pattern_Instrument(1); }, "bank")) << pcr_test::Report();
    EXPECT_NEAR(Pattern(1).Global.Value[8], c.two_sin, 1e-4f);
    EXPECT_NEAR(Pattern(1).TwoThetaBank, c.bank, 0.01f);
    EXPECT_NEAR(Pattern(1).Dtt1_Total, c.dtt1, 1e-3f);
    EXPECT_EQ(Pattern(1).MORE, 0);
  }
}

TEST(ControlFileFrame, PcrOneReplacesTheFileAndAFailedWriteOrReplacementLeavesIt) {
  Job_Dir();
  std::string text = Example_Text();
  Write_Text("job.pcr", text);
  ASSERT_TRUE(Read_Job("job"));
  Job.Pcr = 1;
  Engine_State::Pattern(1).Lambda1 = 1.5f;
  const auto keep = Control_File::Replace_File;
  Control_File::Replace_File = [](const std::string&, const std::string&) { return false; };
  Control_File::Write_Control_File();
  Control_File::Replace_File = keep;
  EXPECT_EQ(FindFMT_Status, 100);
  EXPECT_TRUE(Run_IO::IO_Error_Flag);
  EXPECT_NE(Run_IO::IO_Error_Message.find("Error replacing file: "), std::string::npos);
  EXPECT_EQ(pcr_test::File_Text("job.pcr"), text);
  EXPECT_FALSE(fs::exists(platform::Unit_File_Name(Control_File::Control_Unit) + ".partial"));
  FindFMT_Status = 0;
  Run_IO::IO_Error_Flag = false;

  // A write that fails midway (a file-size limit here, a full disk alike) keeps the user's
  // file, leaves no partial file behind and says which file and why.
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Control_File::Write_Control_File();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(Run_IO::IO_Error_Flag);
  EXPECT_NE(Run_IO::IO_Error_Message.find("Error writing file: "), std::string::npos) << Run_IO::IO_Error_Message;
  EXPECT_NE(Run_IO::IO_Error_Message.find("File too large); the file is kept as it was"), std::string::npos)
      << Run_IO::IO_Error_Message;
  EXPECT_EQ(pcr_test::File_Text("job.pcr"), text);
  EXPECT_FALSE(fs::exists(platform::Unit_File_Name(Control_File::Control_Unit) + ".partial"));
  EXPECT_TRUE(platform::Failed_Writes().empty());
  FindFMT_Status = 0;
  Run_IO::IO_Error_Flag = false;

  Control_File::Write_Control_File();
  platform::Close_Unit(Control_File::Control_Unit);
  EXPECT_EQ(FindFMT_Status, 0);
  const std::string written = pcr_test::File_Text("job.pcr");
  EXPECT_NE(written, text);
  EXPECT_NE(written.find(" 1.500000 1.544390"), std::string::npos);
}

// Every refinable value of the job, in a fixed order: the global slots of each pattern, the
// phase slots of each phase and pattern, the slots of every atom.
std::vector<float*> Value_Slots() {
  std::vector<float*> v;
  for (int k = 1; k <= Run_Dimensions::NPATT; ++k)
    for (float& x : Pattern(k).Global.Value) v.push_back(&x);
  int atoms = 0;
  for (int p = 1; p <= Job.Nph; ++p) {
    for (int k = 1; k <= Run_Dimensions::NPATT; ++k)
      for (float& x : Phase_Pattern(p, k).Slots.Value) v.push_back(&x);
    atoms += Phase(p).Nat;
  }
  for (int a = 1; a <= atoms; ++a)
    for (float& x : Atom(a).Slots.Value) v.push_back(&x);
  return v;
}

// Numbers of the other kinds: an integer of three columns, reals of five.
struct Other_Fields {
  int ncy;
  std::array<float, 5> controls;
};
Other_Fields Others() {
  const auto& rc = Engine_State::Refinement_Controls;
  return {Job.NCY, {rc.Eps, rc.R_at, rc.R_an, rc.R_pr, rc.R_gl}};
}
void Set_Others(int ncy, float x) {
  auto& rc = Engine_State::Refinement_Controls;
  Job.NCY = ncy;
  rc.Eps = 99999999.0f;
  rc.R_at = rc.R_an = rc.R_pr = rc.R_gl = x;
}

// Writes the job read last to code.new and reads that back as job code + "_back".
bool Write_And_Read_Back(const std::string& code) {
  Job.Pcr = 2;
  Control_File::Write_Control_File();
  platform::Close_Unit(Control_File::Control_Unit);
  if (FindFMT_Status != 0 || Run_IO::IO_Error_Flag) return false;
  fs::copy_file(code + ".new", code + "_back.pcr", fs::copy_options::overwrite_existing);
  return Read_Job(code + "_back");
}

// No number goes into the rewritten control file in a form its reader refuses or reads as
// another number: values far too wide for their fields, too small to show a digit in them,
// and integers of eight digits in fields of three, in every value slot of a nuclear job and of
// a crystal-plus-magnetic one (moment lines, time-reversal line), read back to the same value.
TEST(ControlFileFrame, ExtremeValuesInEveryFieldReadBackToTheSameValue) {
  Job_Dir();
  for (const char* file : {"lamno3_magnetic.pcr", "LaMnO3_50k.gsas"})
    fs::copy_file(std::string(EXAMPLES_DIR) + "/" + file, file, fs::copy_options::overwrite_existing);
  Write_Text("nacl.pcr", Example_Text());
  for (const std::string code : {"nacl", "lamno3_magnetic"}) {
    SCOPED_TRACE(code);
    // The slots the file holds are those that carry a marker through a write and a read.
    ASSERT_TRUE(Read_Job(code)) << pcr_test::Report();
    for (float* x : Value_Slots()) *x = 1.0e16f;
    ASSERT_TRUE(Write_And_Read_Back(code)) << pcr_test::Report();
    std::vector<std::size_t> held;
    const auto back = Value_Slots();
    for (std::size_t i = 0; i < back.size(); ++i)
      if (*back[i] == 1.0e16f) held.push_back(i);
    platform::Close_Unit(Control_File::Control_Unit);
    EXPECT_GT(held.size(), 25u);

    // Each pass gives neighbouring slots different extremes (so that the reader's own checks,
    // such as a peak width that is not zero, still hold), and over the three passes every slot
    // takes every extreme.
    const std::array<float, 3> extremes = {1.0e16f, -1.0e-30f, 99999999.0f};
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE(pass);
      const auto value = [&](std::size_t i) { return extremes[(i + std::size_t(pass)) % 3]; };
      ASSERT_TRUE(Read_Job(code)) << pcr_test::Report();
      auto slots = Value_Slots();
      for (std::size_t i : held) *slots[i] = value(i);
      Set_Others(99999999, value(0));
      ASSERT_TRUE(Write_And_Read_Back(code)) << pcr_test::Report() << pcr_test::File_Text(code + ".new");
      slots = Value_Slots();
      // The reader's one repair of a value: the pseudo-Voigt mixing of Npr 5 is at least 1e-5.
      const float* const mixing = &Phase_Pattern(1, 1).Slots.Value[16];
      for (std::size_t i : held)
        EXPECT_EQ(*slots[i], slots[i] == mixing ? std::max(value(i), 1.0e-5f) : value(i)) << "slot " << i;
      const Other_Fields o = Others();
      EXPECT_EQ(o.ncy, 99999999);
      // Eps below 0.001 is repaired to 0.01 by the reader.
      EXPECT_EQ(o.controls[0], 99999999.0f);
      for (std::size_t k = 1; k < o.controls.size(); ++k) EXPECT_EQ(o.controls[k], value(0));
      platform::Close_Unit(Control_File::Control_Unit);
    }
  }
}

// A value that no field can hold (not a number) is not written: the rewrite is refused with
// the file kept as it was.
TEST(ControlFileFrame, ANumberThatIsNotFiniteRefusesTheRewrite) {
  Job_Dir();
  const std::string text = Example_Text();
  Write_Text("job.pcr", text);
  ASSERT_TRUE(Read_Job("job"));
  Job.Pcr = 1;
  Atom(1).Slots.Value[3] = std::nanf("");
  Control_File::Write_Control_File();
  platform::Close_Unit(Control_File::Control_Unit);
  EXPECT_EQ(FindFMT_Status, 100);
  EXPECT_TRUE(Run_IO::IO_Error_Flag);
  EXPECT_NE(Run_IO::IO_Error_Message.find("1 value(s) not finite, which the file cannot hold); the file is kept as it was"),
            std::string::npos)
      << Run_IO::IO_Error_Message;
  EXPECT_EQ(pcr_test::File_Text("job.pcr"), text);
  EXPECT_FALSE(fs::exists("job.pcr.partial"));
  FindFMT_Status = 0;
  Run_IO::IO_Error_Flag = false;
}

// A moment component that the magnetic symmetry of its site fixes at zero is held there, named
// on the screen, and its parameter released (numbered by hand here): on the time-reversal route
// Cr on 4e (0,0,z) of Pnnm with 1 1 1 1 1 allows only Mz; on the magnetic-group route Mn on 4c
// of Pn'ma' allows only My.  The rewritten file reads back with the component held.
TEST(ControlFileFrame, MomentComponentsForbiddenByTheSiteAreHeld) {
  struct Case {
    const char* file;
    bool automatic;   // numbered automatically, the moments given multipliers by VARY mxmymz
    int held;         // slot of the held component (6 Mx, 7 My)
    int kept;         // slot of the refined one that stays
    const char* line;
  } cases[] = {
      {"forbidden_moment_pnnm", false, 7, 8,
       " => Moment component My of atom Cr (phase 1) is zero by the magnetic symmetry of its site: held at 0, not refined"},
      {"forbidden_moment_pnnm", true, 7, 8,
       " => Moment component My of atom Cr (phase 1) is zero by the magnetic symmetry of its site: held at 0, not refined"},
      {"forbidden_moment_pnma", false, 6, 7,
       " => Moment component Mx of atom Mn1 (phase 1) is zero by the magnetic symmetry of its site: held at 0, not refined"},
  };
  Job_Dir();
  static std::vector<std::string>* screen = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.automatic ? " automatic" : ""));
    const std::string code = c.file;
    std::string text = pcr_test::File_Text(std::string(END_TO_END_DATA) + "/" + code + ".pcr");
    if (c.automatic) {
      // Aut 1, no moment codewords, and the phase name asking for the moments to vary.
      const std::string job_line = "   3   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0";
      ASSERT_NE(text.find(job_line), std::string::npos);
      text.replace(text.find(job_line) + job_line.size() - 1, 1, "1");
      const std::string codes = "        0.00     11.00     21.00      0.00      0.00      0.00      0.00";
      ASSERT_NE(text.find(codes), std::string::npos);
      text.replace(text.find(codes), codes.size(), "        0.00      0.00      0.00      0.00      0.00      0.00      0.00");
      text.replace(text.find("CrToy"), 5, "CrToy VARY mxmymz");
    }
    Write_Text(code + ".pcr", text);
    std::vector<std::string> lines;
    screen = &lines;
    Run_IO::Screen_Line_Form = [](std::string_view t) { screen->emplace_back(t); };
    const bool read = Read_Job(code);
    Run_IO::Screen_Line_Form = nullptr;
    ASSERT_TRUE(read) << pcr_test::Report();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.line)), 1) << lines.size();
    // The codewords as read (number x 10 + multiplier), before the set-up decodes them.
    const auto& atom = Atom(1);
    EXPECT_EQ(atom.Slots.Mult[std::size_t(c.held - 1)], 0.0f);
    EXPECT_EQ(atom.Slots.Value[std::size_t(c.held - 1)], 0.0f);
    if (c.automatic) {
      EXPECT_GT(atom.Slots.Mult[std::size_t(c.kept - 1)], 0.5f);
      platform::Close_Unit(Control_File::Control_Unit);
      continue;
    }
    EXPECT_EQ(atom.Slots.Mult[std::size_t(c.kept - 1)], 11.0f);  // the hand numbering closes up
    ASSERT_TRUE(Write_And_Read_Back(code)) << pcr_test::Report();
    EXPECT_EQ(Atom(1).Slots.Mult[std::size_t(c.held - 1)], 0.0f);
    EXPECT_EQ(Atom(1).Slots.Mult[std::size_t(c.kept - 1)], 11.0f);
    platform::Close_Unit(Control_File::Control_Unit);
  }
}

// The new text goes to a file that nothing else names: a symbolic or hard link left under the
// name of the temporary file, or under the name of the .new file, is replaced, never written
// through, so a job folder from elsewhere cannot make the run write outside it, and the
// control file stays a plain file.
TEST(ControlFileFrame, TheRewriteNeverWritesThroughALink) {
  const fs::path dir = Job_Dir();
  const fs::path precious = dir.parent_path() / "precious.txt";
  const std::string text = Example_Text();
  struct Case {
    int pcr;
    const char* linked;  // the entry made a link to the file outside
    bool hard;
  };
  const Case cases[] = {{1, "job.pcr.partial", false}, {1, "job.pcr.partial", true}, {2, "job.new.partial", false},
                        {2, "job.new.partial", true},  {2, "job.new", false},        {2, "job.new", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.linked) + (c.hard ? " hard" : " symbolic"));
    Write_Text(precious.string(), "precious\n");
    for (const char* name : {"job.pcr.partial", "job.new.partial", "job.new"}) fs::remove(name);
    Write_Text("job.pcr", text);
    ASSERT_TRUE(Read_Job("job")) << pcr_test::Report();
    Job.Pcr = c.pcr;
    if (c.hard) {
      fs::create_hard_link(precious, c.linked);
    } else {
      fs::create_symlink("../precious.txt", c.linked);
    }
    Control_File::Write_Control_File();
    platform::Close_Unit(Control_File::Control_Unit);
    EXPECT_EQ(FindFMT_Status, 0) << pcr_test::Report();
    EXPECT_EQ(pcr_test::File_Text(precious.string()), "precious\n");
    const std::string target = c.pcr == 1 ? "job.pcr" : "job.new";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(fs::hard_link_count(target), 1u);
    EXPECT_EQ(pcr_test::File_Text(target).substr(0, 10), text.substr(0, 10));
    EXPECT_FALSE(fs::exists(fs::symlink_status(target + ".partial")));
    if (c.pcr == 2) {
      EXPECT_EQ(pcr_test::File_Text("job.pcr"), text);
    }
  }
  fs::remove(precious);
}

}  // namespace

namespace {

// The pattern sections of a three-pattern job, from the NPATT line to the last pattern's
// background lines: constant wavelength with background points, an excluded region, a
// scattering table and VARY/FIX keywords; time of flight with the epithermal lines,
// microabsorption, background profiles and a Chebyshev background; an excluded energy
// pattern with a Fourier window.
void Read_Pattern_Sections() {
  std::string line;
  int counter = 1;
  Control_File::Read_Direct_Line(line);
  if (!Control_File::Read_Multi_Pattern_Lines(line, counter)) return;
  QZTV_Strings::Add_To_Line_Number(counter);
  Control_File::Read_Job_Lines();
  if (FindFMT_Status == 0) Control_File::Read_Data_File_Names();
  if (FindFMT_Status == 0) Control_File::Apply_Cry_Consequences();
  if (FindFMT_Status == 0) Control_File::Read_Resolution_Names_And_Limits();
  if (FindFMT_Status == 0) Control_File::Read_Output_Flags(std::nullopt);
  if (FindFMT_Status == 0) Control_File::Read_Instrument_Lines();
  if (FindFMT_Status == 0) Control_File::Read_Range_Lines();
  if (FindFMT_Status == 0) Control_File::Read_Background_Points_And_Regions();
  if (FindFMT_Status == 0) Control_File::Read_Scattering_Entries();
  int count = 0;
  if (FindFMT_Status == 0 && Control_File::Read_Data_Line("i")) Control_File::Read_Fields(count);
  for (int p = 2; p <= 3 && FindFMT_Status == 0; ++p) Control_File::Read_Pattern_Instrument(p);
}

void Write_Pattern_Sections(int unit) {
  for (int p = 1; p <= 3; ++p)
    if (Pattern(p).Nba_Sign == -1) Pattern(p).Nba = -Pattern(p).Nba;
  Control_File::Write_Job_Lines(unit);
  Control_File::Write_File_Names(unit);
  Control_File::Write_Output_Flags(unit);
  Control_File::Write_Instrument_Lines(unit);
  Control_File::Write_Range_Lines(unit);
  Control_File::Write_Background_Points_And_Regions(unit);
  for (int p = 1; p <= 3; ++p) Pattern(p).Nba = std::abs(Pattern(p).Nba);
  platform::Write_Line(unit, "!");
  platform::Write(unit, "(I8,A)", 0, "    !Number of refined parameters");
  for (int p = 2; p <= 3; ++p) {
    platform::Write_Line(unit, "!");
    Control_File::Write_Pattern_Instrument(unit, p);
  }
}

TEST(ControlFilePatterns, ThreePatternSectionsReadAndWriteBack) {
  Job_Dir();
  for (const char* f : {"p1.dat", "p2.xy", "p3.dat"}) Write_Text(f, "");
  const std::string text = pcr_test::File_Text(pcr_test::Fixture("frame_patterns.pcr"));
  pcr_test::Fresh_Job(3, false);
  Run_Dimensions::Allocate_Arrays();
  ASSERT_TRUE(pcr_test::Read_With(text, Read_Pattern_Sections, "patterns.in")) << pcr_test::Report();
  EXPECT_EQ(QZTV_Strings::FindFMT_Line_Number, int(std::count(text.begin(), text.end(), '\n')));
  const auto& p1 = Pattern(1);
  // Wavelength line repairs and keywords.
  EXPECT_FLOAT_EQ(p1.Wavelength_Weights[1], 0.5f);
  EXPECT_EQ(p1.Ratio_Negative, 1);
  EXPECT_FLOAT_EQ(p1.muR[0], 0.3f);
  EXPECT_EQ(p1.Iabscor, 4);
  EXPECT_FLOAT_EQ(p1.Global.Mult[12], 1.0f);  // VARY ratio
  EXPECT_TRUE(Run_Dimensions::WGHT(1).Refine);
  EXPECT_FLOAT_EQ(Run_Dimensions::WGHT(1).Coeff[5], 0.5f);
  // VARY backgd frees the points outside the excluded region: 10 (free), 60 (at its limit: fixed).
  EXPECT_FLOAT_EQ(p1.Global.Mult[13], 1.0f);
  EXPECT_FLOAT_EQ(p1.Global.Mult[15], 0.0f);
  EXPECT_EQ(Engine_State::Refinement_Controls.Eps, 0.01f);
  // The additional scattering factors are the patterns' first species.
  EXPECT_EQ(Engine_State::Species_Form_Factors(1).Table_Count[0], 3);
  EXPECT_EQ(Engine_State::Species_Form_Factors(3).Coefficient_Points[0].size(), 2u);
  EXPECT_EQ(Engine_State::Species_Form_Factors(3).Coefficient_Points[1].size(), 0u);
  EXPECT_EQ(Run_IO::Data_File_Ext(2), ".xy");
  // Time of flight: bank, keywords (dtt1t also matches dtt1, FIX after VARY), profiles.
  const auto& p2 = Pattern(2);
  EXPECT_NEAR(p2.Global.Value[8], 1.9074f, 1e-4f);
  EXPECT_FLOAT_EQ(p2.Global.Mult[0], 0.0f);  // VARY has no zero; FIX zero
  EXPECT_FLOAT_EQ(p2.Global.Mult[1], 1.0f);  // dtt1 in dtt1t
  EXPECT_FLOAT_EQ(p2.Global.Mult[3], 1.0f);  // Zt
  EXPECT_FLOAT_EQ(p2.Global.Mult[4], 1.0f);  // dtt1t
  for (int k = 9; k <= 11; ++k) EXPECT_FLOAT_EQ(p2.Global.Mult[std::size_t(k)], 0.0f);  // Microabs
  EXPECT_EQ(p2.N_Back_Profiles, 2);
  EXPECT_FLOAT_EQ(p2.Global.Mult[290], 1.0f);  // add_back
  EXPECT_EQ(p2.Back_Profile_Codes[1], "bk_b     ");
  for (int k = 13; k <= 18; ++k) EXPECT_FLOAT_EQ(p2.Global.Mult[std::size_t(k)], k < 16 ? 0.0f : 1.0f) << k;  // back_6, then FIX back_3
  EXPECT_NEAR(Pattern(3).Global.Value[1], 24.796838f, 1e-4f);  // 12.398419 / 0.5, from the bank angle
  EXPECT_FLOAT_EQ(Pattern(3).Fourier_Window, 10.0f);
  EXPECT_FLOAT_EQ(Control_File::W_PAT[1], 0.75f);

  const std::string written = pcr_test::Write_With(Write_Pattern_Sections, "patterns.out");
  pcr_test::Fresh_Job(3, false);
  ASSERT_TRUE(pcr_test::Read_With(written, Read_Pattern_Sections, "patterns.again")) << pcr_test::Report();
  EXPECT_EQ(pcr_test::Write_With(Write_Pattern_Sections, "patterns.out2"), written);
  EXPECT_EQ(Pattern(2).Back_Profile_Codes[1], "bk_b     ");
}

// Profile 10 places its peaks at Zero + Dtt1 d and Zerot + Dtt1t d - Dtt2t / d: Dtt2 has no
// part in them. A code on it is refused, naming its line; a VARY keyword that names dtt2t (and
// so contains dtt2) frees Dtt2t and leaves Dtt2 held.
TEST(ControlFilePatterns, Profile10RefusesACodeOnDtt2) {
  Job_Dir();
  for (const char* f : {"p1.dat", "p2.xy", "p3.dat"}) Write_Text(f, "");
  const std::string text = pcr_test::File_Text(pcr_test::Fixture("frame_patterns.pcr"));
  const std::string line = "     1.000    0.00  6000.000    0.00    -1.000    0.00   145.000    0.00   3";
  const std::size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos);
  const int line_number = int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n')) + 1;
  for (const char* code : {"   21.00", "    1.00", "   -1.00"}) {
    std::string coded = text;
    coded.replace(at + 46, 8, code);
    pcr_test::Fresh_Job(3, false);
    Run_Dimensions::Allocate_Arrays();
    EXPECT_FALSE(pcr_test::Read_With(coded, Read_Pattern_Sections, "dtt2.in")) << code;
    EXPECT_NE(pcr_test::Report().find("Dtt2 is not used by the profile function 10"), std::string::npos) << pcr_test::Report();
    EXPECT_EQ(QZTV_Strings::FindFMT_Line_Number, line_number) << code;
  }
  std::string varied = text;
  varied.replace(varied.find("VARY dtt1t Zt"), 13, "VARY dtt2t Zt");
  pcr_test::Fresh_Job(3, false);
  Run_Dimensions::Allocate_Arrays();
  ASSERT_TRUE(pcr_test::Read_With(varied, Read_Pattern_Sections, "dtt2t.in")) << pcr_test::Report();
  EXPECT_FLOAT_EQ(Pattern(2).Global.Mult[2], 0.0f);  // Dtt2
  EXPECT_FLOAT_EQ(Pattern(2).Global.Mult[5], 1.0f);  // Dtt2t
}

}  // namespace

namespace {

// A Laue pattern: two intensity files (a comment between them), a 5-point histogram
// spectrum, the exponential absorption model and the detector efficiency, with the keywords.
const char* Laue_Block =
    "!   Information about Laue patterns\n"
    "! Laue_Sets   Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    Delta(SinT/Lamb)\n"
    "         2         5         1         1          0.00000          0.80000          0.01000\n"
    "!   List of Intensity files:\n"
    "     set1.int\n"
    "     set2.int\n"
    "!\n"
    "VARY eff_12 flux_10 abs_3 multiphase\n"
    "FIX flux_5\n"
    "!\n"
    "!\n"
    "! Histogram coefficients for interpolating the incident spectrum \n"
    "!    Wavelength         Flux             Code\n"
    "        0.80000        1.00000           0.00\n"
    "        1.00000        2.00000           0.00\n"
    "        1.20000        3.00000           0.00\n"
    "        1.40000        2.00000           0.00\n"
    "        1.60000        1.00000           0.00\n"
    "!\n"
    "! Coefficients for modelling the absorption correction\n"
    "! A, B, C, D coefficients (exponential) and codes\n"
    "     1.00000     0.10000     0.00000     0.00000\n"
    "        0.00        0.00        0.00        0.00\n"
    "! Absorption Chebychev coefficients for horizontal variable \n"
    "! Codes are hidden, for refining use: VARY abs_n (max: VARY abs_12)\n"
    "     1.00000     0.00000     0.00000     0.00000     0.00000     0.00000\n"
    "     0.00000     0.00000     0.00000     0.00000     0.00000     0.00000\n"
    "! Absorption Chebychev coefficients for vertical variable \n"
    "     1.00000     0.00000     0.00000     0.00000     0.00000     0.00000\n"
    "     0.00000     0.00000     0.00000     0.00000     0.00000     0.00000\n"
    "!\n"
    "!\n"
    "! Detector Efficiency correction coefficients ... (codes hidden, use VARY eff_n)\n"
    "     1.00000     0.00000     0.00000     0.00000     0.00000     0.00000\n"
    "     0.00000     0.00000     0.00000     0.00000     0.00000     0.00000\n";

TEST(ControlFileSets, LaueBlockReadsKeywordsAndWritesBack) {
  Job_Dir();
  Write_Text("set1.int", "");
  Write_Text("set2.int", "");
  pcr_test::Fresh_Job(1, true);
  Pattern(1).Uni = 10;
  Pattern(1).Job = 1;
  const std::string text = Laue_Block;
  ASSERT_TRUE(pcr_test::Read_With(text, [] { Control_File::Read_Sxtal_Laue_Sets(1); }, "laue.in")) << pcr_test::Report();
  EXPECT_EQ(QZTV_Strings::FindFMT_Line_Number, int(std::count(text.begin(), text.end(), '\n')));
  const auto& p = Pattern(1);
  EXPECT_EQ(p.Intensity_Files, (std::vector<std::string>{"set1.int", "set2.int"}));
  EXPECT_FLOAT_EQ(p.Lambda_min, 0.8f);
  EXPECT_FLOAT_EQ(p.Lambda_max, 1.6f);
  for (int k = 1; k <= 12; ++k) EXPECT_FLOAT_EQ(p.Global.Mult[std::size_t(k - 1)], k <= 11 ? 1.0f : 0.0f) << k;  // eff_ up to 11
  for (int k = 1; k <= 10; ++k) EXPECT_FLOAT_EQ(p.Global.Mult[std::size_t(39 + k)], k < 5 ? 1.0f : 0.0f) << k;  // FIX flux_5
  for (int k = 1; k <= 4; ++k) EXPECT_FLOAT_EQ(p.Global.Mult[std::size_t(15 + k)], k <= 3 ? 1.0f : 0.0f) << k;
  EXPECT_TRUE(p.Multiphase_Sxtal);
  // Written back with the codes the keywords set; read again it writes the same lines.
  const std::string written = pcr_test::Write_With([](int u) { Control_File::Write_Sxtal_Laue_Sets(u, 1); }, "laue.out");
  EXPECT_NE(written.find("        0.80000        1.00000           1.00\n"), std::string::npos) << written;
  pcr_test::Fresh_Job(1, true);
  Pattern(1).Uni = 10;
  Pattern(1).Job = 1;
  ASSERT_TRUE(pcr_test::Read_With(written, [] { Control_File::Read_Sxtal_Laue_Sets(1); }, "laue.again")) << pcr_test::Report();
  EXPECT_EQ(pcr_test::Write_With([](int u) { Control_File::Write_Sxtal_Laue_Sets(u, 1); }, "laue.out2"), written);

  // A missing file, and a sets count that would never end the name loop.
  struct Case {
    std::string first_line, message;
  };
  for (const Case& c : {Case{"         1         0         0         0  0.0 0.8 0.0\n     none.int\n", " The LAUE reflection file: none.int does not exist! -> Pattern#  1"},
                        Case{"         0         0         0         0  0.0 0.8 0.0\n", " The number of data sets,     0, must be at least 1"}}) {
    pcr_test::Fresh_Job(1, true);
    EXPECT_FALSE(pcr_test::Read_With(c.first_line, [] { Control_File::Read_Sxtal_Laue_Sets(1); }, "laue.bad"));
    EXPECT_NE(pcr_test::Report().find(c.message), std::string::npos) << pcr_test::Report();
  }
}

TEST(ControlFileSeries, NextFileOfANumberedSeries) {
  Job_Dir();
  Write_Text("scan_011.dat", "");
  Write_Text("scan_0012.dat", "");
  EXPECT_EQ(Control_File::Next_Series_Name("scan_009", ".dat"), "scan_011");
  EXPECT_EQ(Control_File::Next_Series_Name("scan_011", ".dat"), "scan_011");
  EXPECT_EQ(Control_File::Next_Series_Name("scan", ".dat"), "scan");
  EXPECT_EQ(Control_File::Next_Series_Name("scan_x1", ".dat"), "scan_x1");
  std::string name, ext;
  Control_File::Split_Data_File_Name("runs.2024/run1", name, ext);
  EXPECT_EQ(name, "runs.2024/run1");
  EXPECT_EQ(ext, "");
  Control_File::Split_Data_File_Name("run1.xy", name, ext);
  EXPECT_EQ(ext, ".xy");
}

}  // namespace

namespace {

// Nba -6: six background points whose heights are written without codes (not refined).
TEST(ControlFileBackground, NegativePointCountWritesHeightsOnly) {
  pcr_test::Fresh_Job(1, true);
  auto& p = Pattern(1);
  p.Nba = 6;
  p.Nba_Sign = -1;
  p.Vary_Present = true;
  p.Vary_Line = "VARY backgd";
  std::string text;
  for (int j = 1; j <= 6; ++j) text += platform::Format("(2(1X,F14.4),F14.2)", 10.0f * float(j), 100.0f + float(j), 0.0f) + "\n";
  ASSERT_TRUE(pcr_test::Read_With(text, Control_File::Read_Background_Points_And_Regions, "nba6.in")) << pcr_test::Report();
  EXPECT_FLOAT_EQ(p.Background_Positions[5], 60.0f);
  EXPECT_FLOAT_EQ(p.Global.Value[18], 106.0f);
  EXPECT_FLOAT_EQ(p.Global.Mult[13], 1.0f);  // VARY backgd
  p.Nba = -6;
  const std::string written = pcr_test::Write_With(Control_File::Write_Background_Points_And_Regions, "nba6.out");
  EXPECT_NE(written.find("\n        60.0000       106.0000\n!\n"), std::string::npos) << written;
  // Nba -4 (a Fourier series, not points) reads no point lines and VARY backgd touches nothing.
  pcr_test::Fresh_Job(1, true);
  Pattern(1).Nba = 4;
  Pattern(1).Nba_Sign = -1;
  Pattern(1).Vary_Present = true;
  Pattern(1).Vary_Line = "VARY backgd";
  ASSERT_TRUE(pcr_test::Read_With("", Control_File::Read_Background_Points_And_Regions, "nba4.in"));
  EXPECT_FLOAT_EQ(Pattern(1).Global.Mult[13], 0.0f);
  EXPECT_FALSE(Pattern(1).Bkg_Points_Refined);
}

}  // namespace

}  // namespace frame_test

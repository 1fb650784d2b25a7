// GSAS banks: the measured files as published (counts with and without count numbers,
// intensity and deviation pairs, a time-of-flight file whose BANK line follows comment lines
// and whose points stand one a line), hand written banks of each data type, banks taken in
// turn by consecutive patterns, refusals.
#include "engine/data/tests/profile_support.h"

#include "platform/format.h"

namespace profile_gsas_test {

namespace pdi = Profile_Data_Input;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

TEST(ProfileGSAS, MeasuredConstantWavelengthBanks) {
  struct Case {
    const char* file;
    int points;
    float thmin, step, y1, var1, ylast, varlast;
  };
  const Case cases[] = {
      {"PBSO4.XRA", 6001, 10.0f, 0.025f, 179, 179, 368, 368},      // STD, counts only
      {"PBSO4.CWN", 2919, 10.0f, 0.05f, 220, 220, 450, 450},       // STD, count numbers and counts
      {"NIST660CBI.gsas", 8378, 15.0066f, 0.0131303f, 2364, 2364, 370, 370},
      {"LaMnO3_50k.gsas", 3296, 3.0f, 0.05f, 523, 48 * 48, 681, 34 * 34},  // ESD pairs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    New_Job(1, 12);
    Real_File(c.file);
    pdi::Read_Profile_Data(1);
    const auto& p = Pattern(1);
    ASSERT_EQ(p.NPTS, c.points);
    EXPECT_FLOAT_EQ(p.Thmin, c.thmin);
    EXPECT_FLOAT_EQ(p.Step, c.step);
    EXPECT_FLOAT_EQ(p.Thmax, c.thmin + float(c.points - 1) * c.step);
    EXPECT_EQ(p.Constant_Step, 1);
    EXPECT_FLOAT_EQ(rd::Y(1, 1), c.y1);
    EXPECT_FLOAT_EQ(rd::VAR(1, 1), c.var1);
    EXPECT_FLOAT_EQ(rd::Y(c.points, 1), c.ylast);
    EXPECT_FLOAT_EQ(rd::VAR(c.points, 1), c.varlast);
    EXPECT_FLOAT_EQ(rd::TXV(c.points, 1), c.thmin + float(c.points - 1) * c.step);
    EXPECT_EQ(rd::IWW(1, 1), 1);
  }
  const auto out = Listing();
  EXPECT_TRUE(Has_Line(out, " => Heading of GSAS file:"));
  EXPECT_TRUE(Has_Line(out, " => Number of items read in BANK line:  9"));
  EXPECT_TRUE(Has_Line(out, " -> IBANK,NCHAN,NREC:     1 3296  660"));
  EXPECT_TRUE(Has_Line(out, " -> BINTYP          : CONST   "));
  EXPECT_TRUE(Has_Line(out, " -> COEFFS          :        300.000         5.000         0.000         0.000"));
  EXPECT_TRUE(Has_Line(out, " -> DATTYP          : ESD     "));
}

// The heading lines of a file are listed with their printable characters only: the measured
// LaMnO3 file carries a zero byte and others in its title, a hand file a tab (a blank) and
// control and high bytes; no byte of the listing is other than printable.
TEST(ProfileGSAS, HeadingLinesAreListedWithTheirPrintableCharactersOnly) {
  const auto listed_printable = [](const std::string& title) {
    pdi::Read_Profile_Data(1);
    bool found = false;
    for (const auto& line : Listing()) {
      found |= line.rfind(title, 0) == 0;
      for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
    }
    EXPECT_TRUE(found) << title;
  };
  New_Job(1, 12);
  Real_File("LaMnO3_50k.gsas");
  listed_printable("    lamno LaMnO3/GNLi 50K");
  New_Job(1, 12);
  Data_File("bytes.gsas", Record(std::string("PbSO4\tat\x01 295 K\xfe\x7f", 16) + "!") +
                              Record("BANK 1 2 1 CONST 1000 2 0 0") + Record(" 1    50 1    60"));
  listed_printable("    PbSO4 at 295 K!");
}

TEST(ProfileGSAS, CountNumbersAndTwoBanksInTurn) {
  New_Job(2, 12);
  const std::string bank1 = Record("BANK 1 3 1 CONST 1000 2 0 0 STD") + Record(" 1   100 2   300 0     0");
  const std::string bank2 = Record("BANK 2 2 1 CONST 2000 4 0 0") + Record(" 1    50 1    60");
  Data_File("two.gsas", Record("title line") + bank1 + bank2, {1, 2});
  pdi::Read_Profile_Data(1);
  EXPECT_TRUE(pdi::Data_Unit_Kept_Open);
  EXPECT_EQ(Pattern(1).NPTS, 3);
  EXPECT_FLOAT_EQ(Pattern(1).Thmin, 10.0f);
  EXPECT_FLOAT_EQ(Pattern(1).Step, 0.02f);
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), 150.0f);  // count number 2
  EXPECT_EQ(rd::IWW(2, 1), 2);
  EXPECT_FLOAT_EQ(rd::Y(3, 1), 1.0f);  // no count: 1.0
  EXPECT_EQ(rd::IWW(3, 1), 1);
  pdi::Read_Profile_Data(2);
  EXPECT_FALSE(pdi::Data_Unit_Kept_Open);
  EXPECT_EQ(Pattern(2).NPTS, 2);
  EXPECT_FLOAT_EQ(Pattern(2).Thmin, 20.0f);
  EXPECT_FLOAT_EQ(rd::Y(2, 2), 60.0f);
  int headings = 0;
  for (const auto& l : Listing()) headings += l == " => Heading of GSAS file:";
  EXPECT_EQ(headings, 1);
}

TEST(ProfileGSAS, TimeOfFlightStdAndEsdWindow) {
  New_Job(1, 12);
  Pattern(1).Job = -1;
  Data_File("tof.gsas", Record("BANK 1 3 1 CONST 5000 4 0 0 STD") + Record("      10      20      30"));
  pdi::Read_Profile_Data(1);
  EXPECT_FLOAT_EQ(Pattern(1).Thmin, 5000.0f);
  EXPECT_FLOAT_EQ(Pattern(1).Step, 4.0f);
  EXPECT_FLOAT_EQ(rd::Y(3, 1), 30.0f);
  EXPECT_EQ(rd::IWW(3, 1), 1);

  New_Job(1, 12);
  Pattern(1).Job = -1;
  Pattern(1).TOF_Range_Min = 5002.0f;
  Pattern(1).TOF_Range_Max = 5010.0f;
  Data_File("esd.gsas", Record("BANK 1 4 1 CONST 5000 4 0 0 ESD") +
                            Record(platform::Format("(8F8.4)", 10.0, 1.0, 0.0005, 2.0, 30.0, 3.0, 40.0, 4.0)));
  pdi::Read_Profile_Data(1);
  const auto& p = Pattern(1);
  ASSERT_EQ(p.NPTS, 2);  // 5004 and 5008 inside the window
  EXPECT_FLOAT_EQ(p.Thmin, 5004.0f);
  EXPECT_FLOAT_EQ(p.Thmax, 5008.0f);
  EXPECT_FLOAT_EQ(rd::VAR(1, 1), 4.0f);
  // Mean of 1/10, 4/0.001, 9/30, 16/40 over the four points read.
  EXPECT_FLOAT_EQ(p.Cnorm, (0.1f + 4000.0f + 0.3f + 0.4f) / 4.0f);
}

// A RALF bank of `points` triplets 32000 + 32 (i - 1), 1.0, 0.1: channels of 1 microsecond.
std::string Ralf_Bank(int points, const std::string& bintyp) {
  std::string text = Record("BANK 1 " + std::to_string(points) + " 1 " + bintyp + " 32000 32 0 0 ALT");
  std::string record;
  for (int i = 0; i < points; ++i) {
    record += platform::Format("(I8,A)", 32000 + 32 * i, " 1.0000.1000");
    if (i % 4 == 3 || i == points - 1) {
      text += Record(record);
      record.clear();
    }
  }
  return text;
}

TEST(ProfileGSAS, AltBanks) {
  New_Job(1, 12);
  Pattern(1).Job = -1;
  Data_File("ralf.gsas", Ralf_Bank(1000, "RALF"));
  pdi::Read_Profile_Data(1);
  const auto& p = Pattern(1);
  EXPECT_EQ(p.NPTS, 999);
  EXPECT_EQ(p.Constant_Step, 0);
  EXPECT_FLOAT_EQ(rd::TXV(1, 1), 1000.0f);
  EXPECT_FLOAT_EQ(rd::Y(1, 1), 1000.0f);
  EXPECT_FLOAT_EQ(rd::VAR(999, 1), 10000.0f);
  EXPECT_FLOAT_EQ(p.Cnorm, 10.0f);
  EXPECT_FLOAT_EQ(p.Thmin, 1000.0f);
  EXPECT_FLOAT_EQ(p.Step, 1.0f);
  EXPECT_FLOAT_EQ(p.Thmax, 1998.0f);
  const auto out = Listing();
  EXPECT_TRUE(Has_Line(out, "          Scorr(i)=1000*Sread(i)/(TOF(i+1)-TOF(i))"));

  New_Job(1, 12);
  Pattern(1).Job = -1;
  Data_File("alt.gsas", Ralf_Bank(5, "CONST"));
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 5);
  EXPECT_FLOAT_EQ(rd::Y(5, 1), 1.0f);
  EXPECT_FLOAT_EQ(rd::VAR(5, 1), 0.01f);
  EXPECT_FLOAT_EQ(Pattern(1).Thmin, 32000.0f);
  EXPECT_FLOAT_EQ(Pattern(1).Thmax, 1004.0f);
}

TEST(ProfileGSAS, Refusals) {
  struct Case {
    const char* name;
    std::string text;
    std::string line;  // ", line k:" of the screen
    std::string message;
    bool time_of_flight = false;  // the pattern's Job is -1
  };
  const std::string head = Record("BANK 1 12 2 CONST 1000 2 0 0");
  const std::string full = Record(" 1   100 1   100 1   100 1   100 1   100 1   100 1   100 1   100 1   100 1   100");
  const std::vector<Case> cases = {
      {"no BANK line", Record("t") + Record("t") + Record("t") + Record("t") + Record("t") + Record("t") + Record("t") +
                           head,
       ", line 7:", " => Error in the input GSAS-file: BANK not found!"},
      {"STD not CONST", Record("BANK 1 3 1 RALF 1000 2 0 0"), ", line 1:",
       " => Only BINTYP=CONST is allowed for standard data"},
      {"ESD not CONST", Record("BANK 1 3 1 LOG 1000 2 0 0 ESD"), ", line 1:",
       " => Only BINTYP=CONST is allowed for ESD data"},
      {"ALT binning", Record("BANK 1 3 1 SLOG 1000 2 0 0 ALT"), ", line 1:",
       " => Only BINTYP=RALF or CONST is allowed for ALT data"},
      {"lower-case type", Record("BANK 1 3 1 CONST 1000 2 0 0 esd"), ", line 1:", "unknown data type DATTYP=esd"},
      {"unreadable count", Record("BANK 1 many 1 CONST 1000 2 0 0"), ", line 1:",
       "item 2 of the BANK line (many) cannot be read"},
      {"no record", head, ", line 1:", "the data records end before 12 points"},
      {"record that is no data", head + full + Record(" 1   100 1  x100"), ", line 3:",
       "a data record cannot be read after 10 of 12 points"},
      {"too many points", Record("BANK 1 21 3 CONST 1000 2 0 0"), ", line 1:", " Too many points"},
      {"comment lines are not counted",
       Record("#") + Record("t") + Record("# c") + Record("t") + Record("t") + Record("t") + Record("t") +
           Record("t") + Record("t") + head,
       ", line 9:", " => Error in the input GSAS-file: BANK not found!"},
      {"free-format bank without a point", Record("BANK 1 3 3 CONST 1000 2 0 0 FXYE"),
       ", line 1:", "the data records end before 3 points"},
      {"free-format line short of a deviation", Record("BANK 1 2 2 CONST 1000 2 0 0 FXYE") + "1000 5 2\n1001 6\n",
       ", line 3:", "a data record cannot be read after 1 of 2 points"},
      {"free-format line ended by a slash", Record("BANK 1 2 2 CONST 1000 2 0 0 FXYE") + "1000 5 2\n1001 6 /\n",
       ", line 3:", "a data record cannot be read after 1 of 2 points"},
      {"free-format bank over the point limit", Record("BANK 1 21 21 SLOG 1000 2000 0.001 0 FXYE"), ", line 1:",
       " Too many points"},
      // Bins of times of flight on an angle pattern: the file is not of the pattern's kind.
      {"logarithmic bins on an angle pattern", Record("BANK 1 2 2 SLOG 1000 2000 0.001 0 FXYE") + "1000 5 2\n1001 6 2\n",
       ", line 1:", " The bank's binning SLOG is one of time-of-flight data, and the pattern is not of time of flight"},
      {"RALF bins on an angle pattern", Record("BANK 1 2 1 RALF 32000 32 0 0 ALT"), ", line 1:",
       " The bank's binning RALF is one of time-of-flight data, and the pattern is not of time of flight"},
      {"equal times of flight", Record("BANK 1 2 1 RALF 32000 32 0 0 ALT") + Record("   32000 1.0000.1000   32000 1.0000.1000"),
       ", line 2:", "two equal times of flight", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    New_Job(1, 12, 20);
    if (c.time_of_flight) Pattern(1).Job = -1;
    const std::string file = Data_File("bad.gsas", c.text);
    Expect_Refusal(file, c.line, c.message);
  }
}

// A bank that holds fewer points than its BANK line announces (the file ends, or the next
// bank begins) keeps the points it holds, with a warning naming both numbers; a free-format
// bank that goes on after its count says so, in records of fixed columns as in free format.
// Every data type, and the next bank still found.
TEST(ProfileGSAS, BanksThatDisagreeWithTheirCountAreReadWithAWarning) {
  const std::string pairs = Record(" 1   100 1   101 1   102 1   103 1   104 1   105 1   106 1   107 1   108 1   109");
  const std::string esd = Record("   100.0     10.   101.0     10.   102.0     10.   103.0     10.   104.0     10.");
  const struct {
    const char* name;
    std::string text;
    int points;
    std::string warning;
    std::string repeats = "";  // the line that says the record after the bank repeats its last one
  } cases[] = {
      {"STD, file ends", Record("BANK 1 12 2 CONST 1000 2 0 0") + pairs, 10,
       " => Warning: the BANK line of bad.gsas announces 12 points, the bank holds 10: the 10 points are read"},
      {"STD, next bank", Record("BANK 1 12 2 CONST 1000 2 0 0") + pairs + Record("BANK 2 2 1 CONST 2000 4 0 0") +
                             Record(" 1    50 1    60"),
       10, " => Warning: the BANK line of bad.gsas announces 12 points, the bank holds 10: the 10 points are read"},
      {"ESD, file ends", Record("BANK 1 7 2 CONST 1000 2 0 0 ESD") + esd, 5,
       " => Warning: the BANK line of bad.gsas announces 7 points, the bank holds 5: the 5 points are read"},
      {"free format, file ends", Record("BANK 1 3 3 CONST 1000 2 0 0 FXYE") + "1000 5 2\n1002 6 2\n", 2,
       " => Warning: the BANK line of bad.gsas announces 3 points, the bank holds 2: the 2 points are read"},
      {"STD, one record more", Record("BANK 1 10 1 CONST 1000 2 0 0") + pairs + pairs, 10,
       " => Warning: the bank of bad.gsas goes on after the 10 points its BANK line announces (line 3): those are not read",
       " => Line 3 repeats the last line of the bank: no point of the pattern is lost"},
      {"STD, another record more", Record("BANK 1 10 1 CONST 1000 2 0 0") + pairs + Record(" 1   110"), 10,
       " => Warning: the bank of bad.gsas goes on after the 10 points its BANK line announces (line 3): those are not read"},
      {"ESD, two records more", Record("BANK 1 5 1 CONST 1000 2 0 0 ESD") + esd + esd + esd, 5,
       " => Warning: the bank of bad.gsas goes on after the 5 points its BANK line announces (line 3): those are not read",
       " => Line 3 repeats the last line of the bank: no point of the pattern is lost"},
      {"free format, one line more", Record("BANK 1 2 3 CONST 1000 2 0 0 FXYE") + "1000 5 2\n1002 6 2\n1004 7 2\n", 2,
       " => Warning: the bank of bad.gsas goes on after the 2 points its BANK line announces (line 4): those are not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    New_Job(2, 12);
    const std::string file = Data_File("bad.gsas", c.text, {1, 2});
    pdi::Read_Profile_Data(1);
    const auto& p = Pattern(1);
    EXPECT_EQ(p.NPTS, c.points);
    EXPECT_FLOAT_EQ(p.Thmin, 10.0f);
    EXPECT_NEAR(p.Thmax, 10.0f + 0.02f * float(c.points - 1), 1e-4f);
    EXPECT_FLOAT_EQ(rd::TXV(c.points, 1), p.Thmax);
    std::string warning = c.warning;
    warning.replace(warning.find("bad.gsas"), 8, file);
    EXPECT_TRUE(Has_Line(Listing(), warning));
    int repeat_lines = 0;
    for (const auto& l : Listing()) repeat_lines += l.find("repeats the last line of the bank") != std::string::npos;
    EXPECT_EQ(repeat_lines, c.repeats.empty() ? 0 : 1);
    if (!c.repeats.empty()) {
      EXPECT_TRUE(Has_Line(Listing(), c.repeats));
    }
    if (std::string(c.name) == "STD, next bank") {
      EXPECT_FLOAT_EQ(rd::Y(10, 1), 109.0f);
      pdi::Read_Profile_Data(2);
      EXPECT_EQ(Pattern(2).NPTS, 2);
      EXPECT_FLOAT_EQ(Pattern(2).Thmin, 20.0f);
    }
    platform::Close_All_Units();
  }
}

TEST(ProfileGSAS, MeasuredTimeOfFlightFreeFormatBank) {
  // Thirteen title and comment lines, then a logarithmically binned bank of one time of
  // flight, intensity and deviation a line (its points, made counts per microsecond, are
  // checked in profile_per_bin_test.cpp).
  New_Job(1, 12);
  Pattern(1).Job = -1;
  Example_File("PG3_22048.gsa");
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 6824);
  EXPECT_EQ(Pattern(1).Constant_Step, 0);
  EXPECT_EQ(rd::IWW(6824, 1), 1);
  const auto out = Listing();
  // Comment lines are listed with the heading, as records of 80 columns.
  EXPECT_TRUE(Has_Line(out, "    " + Record("# Total flight path 63.18m, tth 90deg, DIFC 22585.8").substr(0, 80)));
  EXPECT_TRUE(Has_Line(out, " -> IBANK,NCHAN,NREC:     2 6825 6825"));
  EXPECT_TRUE(Has_Line(out, " -> BINTYP          : SLOG    "));
  EXPECT_TRUE(Has_Line(out, " -> DATTYP          : FXYE    "));
  EXPECT_TRUE(Has_Line(out, " => Intensities read as counts per bin (the heading says Y was multiplied by the bin "
                            "widths): they are divided by the bin width"));
}

TEST(ProfileGSAS, FreeFormatBankInAngles) {
  // Abscissae in hundredths of a degree; a line longer than a GSAS record is read whole.
  New_Job(1, 12);
  Data_File("fxye.gsas", Record("BANK 1 2 2 CONST 1000 2 0 0 FXYE") + "1000 50 5\n" + std::string(90, ' ') +
                             "1002, 60.5, 0.5\n");
  pdi::Read_Profile_Data(1);
  const auto& p = Pattern(1);
  ASSERT_EQ(p.NPTS, 2);
  EXPECT_FLOAT_EQ(rd::TXV(1, 1), 10.0f);
  EXPECT_FLOAT_EQ(rd::TXV(2, 1), 10.02f);
  EXPECT_FLOAT_EQ(rd::Y(2, 1), 60.5f);
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), 0.25f);
  EXPECT_FLOAT_EQ(p.Cnorm, (25.0f / 50.0f + 0.25f / 60.5f) / 2.0f);
  EXPECT_NEAR(p.Step, 0.02f, 1e-6f);
}

}  // namespace

}  // namespace profile_gsas_test

// What every data reader refuses, through the real readers: numbers that are not finite, scan
// steps that place no point, files of another format read with the wrong format code, and
// lines longer than any data file holds (also from a file that is an endless stream).
#include "engine/data/tests/profile_support.h"

#include "engine/data/Profile_Data_Lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace profile_refusals_test {

namespace pdi = Profile_Data_Input;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

const std::string Not_Finite = " A number of the data file is not finite (NaN or infinity)";
const std::string Not_Positive_Step = " The scan step must be above 0, not ";
const std::string Too_Long = " The line is longer than ";

std::string Six_Comments() { return "c1\nc2\nc3\nc4\nc5\nc6\n"; }

std::string Csv_Heading(int points) {
  return "Title 1,scan\nData angle range,10.000,20.000\nScan step size,0.01\nNo. of points," + std::to_string(points) +
         "\n[Scan points]\nAngle,Counts\n";
}

std::string Uxd(const std::string& step, const std::string& data) {
  return "_FILEVERSION = 1\n_START = 10.0\n_STEPSIZE = " + step + "\n_COUNTS\n" + data;
}

std::string Gsas_Bank(const std::string& bank, const std::string& records) {
  return Record("title") + Record(bank) + records;
}

struct Refusal {
  const char* name;
  int ins;
  std::string file, text;
  int line;  // 0: the message names the file only
  std::string message;
};

}  // namespace

TEST(ProfileRefusals, EveryReaderByOneRule) {
  const std::string gsas_esd = Record("     10.      3.     inf      4.");
  const Refusal cases[] = {
      // Numbers that are not finite, as words or beyond the range of a real.
      {"free inf", 0, "a.dat", "10 1 12\n5 inf 7\n", 2, Not_Finite},
      {"free NaN", 0, "a.dat", "10 1 12\n5\n6 NaN\n", 3, Not_Finite},
      {"free heading", 0, "a.dat", "10 nan 12\n5 6 7\n", 1, Not_Finite},
      {"fixed pairs", 1, "a.dat", "10 1 11\n 1   inf 1    20\n", 2, Not_Finite},
      {"csv NaN", 13, "a.csv", Csv_Heading(3) + "10.00,5\n10.01,NaN\n10.02,7\n", 8, Not_Finite},
      {"csv inf angle", 13, "a.csv", Csv_Heading(2) + "inf,5\n10.01,6\n", 7, Not_Finite},
      // A heading count that counts no row, at its line.
      {"csv no point", 13, "a.csv", Csv_Heading(0) + "10.00,5\n", 4,
       " The heading of the CSV file gives 0 points: a scan holds one point or more"},
      {"csv negative count", 13, "a.csv", Csv_Heading(-5) + "10.00,5\n", 4,
       " The heading of the CSV file gives -5 points: a scan holds one point or more"},
      {"uxd", 9, "a.uxd", Uxd("0.02", "1 2 3\n4 inf 6\n"), 6, Not_Finite},
      {"gsas esd", 12, "a.gsas", Gsas_Bank("BANK 1 2 1 CONST 1000 2 0 0 ESD", gsas_esd), 3, Not_Finite},
      {"xy overflow", 10, "a.xye", Six_Comments() + "10 5 1\n11 1e39 1\n", 8, Not_Finite},
      {"xy overflow deviation, after a comment", 10, "a.xye", Six_Comments() + "10 5 1\n\n# note\n11 5 1e39\n12 6 1\n", 10,
       Not_Finite},
      {"xy overflow abscissa, tab", 10, "a.xye", Six_Comments() + "-1e39\t5 1\n", 7, Not_Finite},
      // A deviation squared beyond the range of a real: the point is named.
      {"xy variance", 10, "a.xye", Six_Comments() + "10 5 1\n11 5 1e30\n", 0,
       " Point 2 has an abscissa, intensity or variance that is not a finite number"},
      // Steps that place no point, at the line that gives them.
      {"uxd zero step", 9, "a.uxd", Uxd("0", "1 2 3\n"), 3, Not_Positive_Step + "0.00000"},
      {"uxd negative step", 9, "a.uxd", Uxd("-0.02", "1 2 3\n"), 3, Not_Positive_Step + "-0.200000E-01"},
      {"gsas zero step", 12, "a.gsas", Gsas_Bank("BANK 1 2 1 CONST 1000 0 0 0 STD", Record(" 1  10 1  20")), 2,
       Not_Positive_Step + "0.00000"},
      {"gsas negative step", 12, "a.gsas", Gsas_Bank("BANK 1 2 1 CONST 2500 -2 0 0 ESD", Record("   10.    3.")), 2,
       Not_Positive_Step + "-2.00000"},
      {"free descending", 0, "a.dat", "25 -0.05 -25\n1 2 3\n", 1, Not_Positive_Step + "-0.500000E-01"},
      {"free bank zero step", 0, "a.dat", std::string("BANK 1 3") + std::string(33, ' ') + "     20.0 0\n1 2 3\n", 1,
       Not_Positive_Step + "0.00000"},
      // Files of another format: the line that shows it.
      {"gsas as numor", 2, "a.dat", Record("title") + Record("BANK 1 400 40 CONST 1000 20 0 0 STD") + "1 2\n", 2,
       " This line opens the heading of a GSAS or multi-bank file (BANK line, format code 12 or 14), not a file of "
       "format code 2"},
      {"uxd as two-axis", 5, "a.dat", Uxd("0.02", "1 2 3\n"), 1,
       " This line opens the heading of a UXD file (format code 9), not a file of format code 5"},
      {"free as xy", 10, "a.dat", Six_Comments() + "10 0.05 10.2\n 144 121 100\n 99 80 70\n", 9,
       " The abscissa goes back from the line before: the lines are not the X, Y, sigma points of one scan"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    New_Job(1, c.ins);
    Pattern(1).Job = 0;
    const std::string file = Data_File(c.file, c.text);
    Expect_Refusal(file, c.line > 0 ? ", line " + std::to_string(c.line) + ":" : ":", c.message);
  }
}

// A line one character longer than any data file holds is refused at its number, whichever
// way the reader takes its lines; one of exactly that length is read.
TEST(ProfileRefusals, LineLongerThanAnyFormat) {
  New_Job(1, 0, 100);
  const std::size_t longest = Profile_Data_Input::Data_Lines::Longest_Line();
  std::string words;
  while (words.size() + 2 < longest) words += "1 ";
  words.resize(longest, ' ');
  Data_File("a.dat", "1 1 3\n" + words + "\n");
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 3);

  const Refusal cases[] = {
      {"free", 0, "b.dat", "1 1 3\n" + words + "2\n", 2, Too_Long},
      {"xy through its field finder", 10, "b.xye", Six_Comments() + "10 1 1\n" + words + "2\n", 8, Too_Long},
      {"xrdml whole lines", 13, "b.xrdml", "<?xml version=\"1.0\"?>\n" + words + "2\n", 2, Too_Long},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    New_Job(1, c.ins, 100);
    Expect_Refusal(Data_File(c.file, c.text), ", line " + std::to_string(c.line) + ":", c.message);
  }
}

// A data file that is an endless stream without line ends (here a pipe fed by the test, which
// stops after 64 MB so that a reader without the bound fails instead of filling the memory) is
// no regular file: it is refused when it is opened, with what it is, and never read.
TEST(ProfileRefusals, EndlessStreamIsRefusedAsNoRegularFile) {
  for (const int ins : {0, 10}) {
    SCOPED_TRACE(ins);
    New_Job(1, ins, 100);
    const std::string fifo = test_scratch::Path("stream" + std::to_string(ins) + ".dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Name_File(fifo);
    const std::string prefix = ins == 10 ? Six_Comments() : std::string();
    const std::string all = Joined(Stopped_Screen([&] {
      std::signal(SIGPIPE, SIG_IGN);
      std::thread([fifo, prefix] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string chunk(1 << 16, '7');
        bool ok = ::write(fd, prefix.data(), prefix.size()) == ssize_t(prefix.size());
        for (int k = 0; ok && k < 1024; ++k) ok = ::write(fd, chunk.data(), chunk.size()) == ssize_t(chunk.size());
        ::close(fd);
      }).detach();
      pdi::Read_Profile_Data(1);
    }));
    EXPECT_NE(all.find(" ==> " + fifo + " (a FIFO, not a file): only a regular file is read"), std::string::npos) << all;
    EXPECT_EQ(all.find(Too_Long), std::string::npos) << all;
  }
}

// A CSV heading that declares more or fewer points than its rows give is noted in the listing
// and on the screen; the rows read are the points.
TEST(ProfileRefusals, CsvHeadingCountAgainstRows) {
  std::string rows;
  for (int i = 0; i < 501; ++i) rows += std::to_string(10.0 + 0.02 * i) + "," + std::to_string(100 + i) + "\n";
  const struct {
    int declared, read;
  } cases[] = {{600, 501}, {100, 100}, {501, 501}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declared);
    New_Job(1, 13);
    Data_File("a.csv", Csv_Heading(c.declared) + rows);
    pdi::Read_Profile_Data(1);
    EXPECT_EQ(Pattern(1).NPTS, c.read);
    const std::string note = " => The heading of the CSV file declares " + std::to_string(c.declared) +
                             " points, its rows give 501: " + std::to_string(c.read) + " points are read";
    EXPECT_EQ(Has_Line(Listing(), note), c.declared != 501);
  }
}

}  // namespace profile_refusals_test

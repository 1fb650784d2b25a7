// Long runs of free values, which the reader parses over the threads: the values, the records
// taken, the position after them and the stops on bad input must be those of the reading
// record by record (one thread), whatever the number of threads and wherever the text is cut.
#include "engine/data/tests/profile_support.h"

#include "engine/data/Profile_Data_Lines.h"
#include "platform/threads.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace profile_free_parallel_test {

namespace pdi = Profile_Data_Input;
namespace dl = Profile_Data_Input::Data_Lines;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

// The thread counts compared: 1 reads record by record.
constexpr int Thread_Counts[] = {1, 2, 3, 8};

struct Thread_Count_Restored {
  int before = platform::Thread_Count();
  ~Thread_Count_Restored() { platform::Set_Thread_Count(before); }
};

// The words of a long run as files write them, in turn: plain decimals, exponents of every
// case and sign, a sign alone before the exponent, a point at either end, integers, numbers
// single precision only rounds to; with blanks, commas and tabs between them, records of 1
// to 11 values, empty records and records of separators only, trailing blanks, carriage
// returns before some line ends, and records longer than the 132 columns read, whose word
// across column 132 is cut there.
struct Run_Text {
  std::string text;
  std::vector<float> expected;  // by strtof, where the word is one strtof reads whole
  std::vector<bool> known;
};

Run_Text Long_Run(int values, bool end_without_newline) {
  Run_Text run;
  static const char* const separators[] = {" ", ",", "\t", ", ", "  ", " ,\t"};
  int in_record = 0, record_size = 1, record = 0;
  std::size_t record_start = 0;
  const auto end_record = [&](bool last) {
    ++record;
    if (record % 5 == 0) run.text += "   ";
    if (record % 13 == 0) run.text += "\r";
    if (!last || !end_without_newline) run.text += "\n";
    if (last) return;
    if (record % 17 == 0) run.text += "\n";  // an empty record
    if (record % 19 == 0) run.text += " \t ,\n";  // separators only
    in_record = 0;
    record_size = 1 + record % 11;
    record_start = run.text.size();
  };
  for (int i = 0; i < values; ++i) {
    if (record % 29 == 28 && in_record == 0 && i + 1 < values) {
      // Columns 131 and 132 hold the first digits of a word that runs on: 12 is read.
      run.text += std::string(130, ' ') + "12345 678";
      run.expected.push_back(12.0f);
      run.known.push_back(true);
      end_record(false);
      continue;
    }
    std::string word;
    switch (i % 9) {
      case 0: word = platform::Format("(F12.4)", 100.0f + 0.37f * float(i % 997)); break;
      case 1: word = std::to_string(i % 50000); break;
      case 2: word = "1.25E+0" + std::to_string(i % 4); break;
      case 3: word = "-3.5e-" + std::to_string(1 + i % 7); break;
      case 4: word = "+." + std::to_string(5 + i % 90); break;
      case 5: word = std::to_string(i % 300) + "."; break;
      case 6: word = "16777217"; break;
      case 7: word = "0.1000000000000000055511151231257827"; break;  // more digits than a double holds
      default: word = "2.5" + std::string(i % 2 ? "+" : "-") + "3"; break;  // a sign alone opens the exponent
    }
    word = word.substr(word.find_first_not_of(' '));
    if (in_record > 0 && run.text.size() - record_start + word.size() > 126) end_record(false);
    if (in_record > 0) run.text += separators[(i + record) % 6];
    run.text += word;
    char* end = nullptr;
    run.expected.push_back(std::strtof(word.c_str(), &end));
    run.known.push_back(*end == '\0');
    if (++in_record == record_size || i + 1 == values) end_record(i + 1 == values);
  }
  return run;
}

// What a read of `count` values left: their bits, the line count, and the next record.
struct Read_Result {
  int ios = 0;
  std::vector<std::uint32_t> bits;
  int line = 0;
  std::string next;
  bool operator==(const Read_Result&) const = default;
};

Read_Result Read_Values(const std::string& path, const std::vector<int>& counts) {
  Read_Result r;
  platform::Close_Unit(dl::Data_Unit);
  EXPECT_EQ(platform::Open_Unit(dl::Data_Unit, path, {platform::File_Status::Old, platform::File_Action::Read}), 0);
  dl::Opened();
  for (const int count : counts) {
    std::vector<float> values(std::size_t(count), -7.0f);
    r.ios = dl::Read_Free_Values(values);
    for (const float v : values) r.bits.push_back(std::bit_cast<std::uint32_t>(v));
    r.line = dl::Line_Number();
    if (r.ios != 0) break;
  }
  if (dl::Read_Record(r.next, 0) != 0) r.next = "<end>";
  platform::Close_Unit(dl::Data_Unit);
  return r;
}

TEST(ProfileFreeParallel, SameValuesRecordsAndPositionAtAnyThreadCount) {
  Thread_Count_Restored restore;
  New_Job(1, 0, 40000);
  const Run_Text run = Long_Run(30000, false);
  const Run_Text tail = Long_Run(12000, true);
  const std::string path = test_scratch::Path("run.dat");
  std::ofstream(path) << run.text << "after the run\n" << tail.text;
  // Reads that end inside a record, at its end, just before the words that are not numbers,
  // and reads on after them; runs cut in many places, and the end of the file without a line end.
  const std::vector<std::vector<int>> reads = {{30000}, {29999}, {30001}, {9000, 21000}, {12345, 8192, 9463},
                                               {20000}, {25000, 5000, 1}};
  for (const auto& counts : reads) {
    platform::Set_Thread_Count(1);
    const Read_Result serial = Read_Values(path, counts);
    for (const int threads : Thread_Counts) {
      platform::Set_Thread_Count(threads);
      EXPECT_EQ(Read_Values(path, counts), serial) << counts.size() << " reads, first " << counts[0] << ", "
                                                   << threads << " threads";
    }
    // The words strtof reads are the nearest singles (a read after the first starts at a record).
    for (std::size_t i = 0; i < std::min<std::size_t>(std::size_t(counts[0]), run.expected.size()); ++i)
      if (run.known[i]) {
        ASSERT_EQ(serial.bits[i], std::bit_cast<std::uint32_t>(run.expected[i])) << "value " << i + 1;
      }
  }
  // The run of 30000 is read whole, the next record is the line after it.
  platform::Set_Thread_Count(8);
  const Read_Result whole = Read_Values(path, {30000});
  EXPECT_EQ(whole.ios, 0);
  EXPECT_EQ(whole.next, "after the run");
  // The run after the line that follows it ends the file without a line end; a value beyond is the end.
  {
    platform::Close_Unit(dl::Data_Unit);
    platform::Open_Unit(dl::Data_Unit, path, {platform::File_Status::Old, platform::File_Action::Read});
    dl::Opened();
    std::vector<float> first(30000), rest(12000), beyond(1);
    ASSERT_EQ(dl::Read_Free_Values(first), 0);
    std::string line;
    ASSERT_EQ(dl::Read_Record(line, 0), 0);
    EXPECT_EQ(dl::Read_Free_Values(rest), 0);
    EXPECT_EQ(rest.back(), tail.expected.back());
    EXPECT_EQ(dl::Read_Free_Values(beyond), platform::IOSTAT_END);
    platform::Close_Unit(dl::Data_Unit);
  }
}

// Through the real readers: code 0 (the scan range, then the intensities) and code 5, whose
// deviations follow the intensities in the same file, so that the second run starts where
// the first one left the file.
TEST(ProfileFreeParallel, ReadersOfFreeRunsAgreeAcrossThreadCounts) {
  Thread_Count_Restored restore;
  const Run_Text y = Long_Run(20001, false), sigma = Long_Run(20001, true);
  struct Case {
    int ins;
    std::string text;
  };
  const Case cases[] = {
      {0, "! a comment\na title\n10.0 0.005 110.0\n" + y.text},
      {5, "h1\nh2\nh3\n20001 4.2 4.0 1 1 1\n10.0 0.005 110.0\n" + y.text + sigma.text},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> serial;
    for (const int threads : Thread_Counts) {
      platform::Set_Thread_Count(threads);
      New_Job(1, c.ins, 40000);
      Data_File("code" + std::to_string(c.ins) + ".dat", c.text);
      pdi::Read_Profile_Data(1);
      ASSERT_EQ(Pattern(1).NPTS, 20001);
      std::vector<std::uint32_t> bits;
      for (int i = 1; i <= 20001; ++i)
        for (const float v : {rd::Y(i, 1), rd::VAR(i, 1), rd::TXV(i, 1)}) bits.push_back(std::bit_cast<std::uint32_t>(v));
      if (threads == 1) serial = bits;
      EXPECT_EQ(bits, serial) << "code " << c.ins << ", " << threads << " threads";
    }
  }
}

// Bad input deep in a long run stops the run with the message and the line of the reading
// record by record; so does a run the file ends before.
TEST(ProfileFreeParallel, StopsNameTheLineAtAnyThreadCount) {
  Thread_Count_Restored restore;
  std::string values;
  for (int line = 1; line <= 3000; ++line) {
    for (int k = 0; k < 8; ++k) values += platform::Format("(F10.3)", float(line * 8 + k));
    values += "\n";
  }
  const auto at_line = [&](int line, const std::string& word) {
    std::string text = values;
    std::size_t at = 0;
    for (int l = 1; l < line; ++l) at = text.find('\n', at) + 1;
    return text.replace(at + 20, 10, " " + word);
  };
  struct Case {
    std::string text;
    int line;  // of the data file: the range is line 1
    std::string message;
  };
  const Case cases[] = {
      {at_line(2500, "12.5x"), 2501, dl::Read_Failure},
      {at_line(1777, "1.0e99"), 1778, " A number of the data file is not finite (NaN or infinity) "},
      {at_line(1200, "'4.5'"), 1201, dl::Read_Failure},
      {at_line(2999, "Infinity"), 3000, " A number of the data file is not finite (NaN or infinity) "},
      {values.substr(0, values.size() - 81 * 20), 2981, dl::Read_Failure},  // 20 lines short
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    for (const int threads : {1, 8}) {
      platform::Set_Thread_Count(threads);
      New_Job(1, 0, 40000);
      const std::string file = Data_File("bad" + std::to_string(k) + ".dat", "1 1 24000\n" + cases[k].text);
      SCOPED_TRACE("case " + std::to_string(k) + ", " + std::to_string(threads) + " threads");
      Expect_Refusal(file, ", line " + std::to_string(cases[k].line) + ":", dl::Trimmed(cases[k].message));
    }
  }
}

// Words the fast parse leaves alone (a repeat count, a slash) deep in
// a long run: their records are read by the list-directed rules, and the values around them
// are the same at any thread count.
TEST(ProfileFreeParallel, SpecialWordsTakeTheReadingByRecords) {
  Thread_Count_Restored restore;
  std::string text = "1 1 16000\n";
  for (int line = 1; line <= 2000; ++line) {
    for (int k = 0; k < 8; ++k) {
      const int i = (line - 1) * 8 + k + 1;
      if (line == 700 && k == 2) text += " 3*2.5";
      else if (line == 1300 && k == 5) text += " /";
      else text += " " + std::to_string(i);
    }
    text += "\n";
  }
  std::vector<std::uint32_t> serial;
  for (const int threads : Thread_Counts) {
    platform::Set_Thread_Count(threads);
    New_Job(1, 0, 40000);
    rd::Y(1300 * 8 - 2, 1) = -1.0f;  // what the slash leaves of the value it stands for
    Data_File("special.dat", text);
    pdi::Read_Profile_Data(1);
    std::vector<std::uint32_t> bits;
    for (int i = 1; i <= 16000; ++i) bits.push_back(std::bit_cast<std::uint32_t>(rd::Y(i, 1)));
    if (threads == 1) {
      serial = bits;
      EXPECT_EQ(rd::Y(699 * 8 + 3, 1), 2.5f);  // one value of the repeat
      EXPECT_EQ(rd::Y(699 * 8 + 4, 1), float(699 * 8 + 4));
      EXPECT_EQ(rd::Y(1299 * 8 + 6, 1), -1.0f);  // the slash
      EXPECT_EQ(rd::Y(1299 * 8 + 7, 1), float(1299 * 8 + 7));
      EXPECT_EQ(rd::Y(16000, 1), 16000.0f);
    }
    EXPECT_EQ(bits, serial) << threads << " threads";
  }
}

}  // namespace

}  // namespace profile_free_parallel_test

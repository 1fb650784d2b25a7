// Logical units: opening in every status, records of both forms, positioning, inquiry and
// the byte layout of unformatted files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/format.h"
#include "platform/units.h"

namespace units_test {

namespace {

using namespace platform;
namespace fs = std::filesystem;

class Units : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    char templ[] = "/tmp/hv_units_test_XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir = templ;
  }
  void TearDown() override {
    for (int u = Min_Unit; u <= Max_Unit; ++u)
      if (u != Stdin_Unit && u != Stdout_Unit) Close_Unit(u);
    Close_Unit(Stdout_Unit);
    fs::remove_all(dir);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static Open_Options opts(File_Status s, File_Action a = File_Action::ReadWrite,
                           File_Form f = File_Form::Formatted, File_Access acc = File_Access::Sequential) {
    Open_Options o;
    o.status = s;
    o.action = a;
    o.form = f;
    o.access = acc;
    return o;
  }
  static std::string bytes_of(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }
};

TEST_F(Units, Open_Statuses) {
  std::string f = path("a.txt");
  EXPECT_EQ(Open_Unit(10, f, opts(File_Status::Old)), IOSTAT_OS);
  EXPECT_EQ(Iostat_Message(IOSTAT_OS), "Cannot open file '" + f + "': No such file or directory");
  EXPECT_FALSE(Unit_Connected(10));

  ASSERT_EQ(Open_Unit(10, f, opts(File_Status::New)), 0);
  EXPECT_EQ(Write_Line(10, "one"), 0);
  EXPECT_EQ(Close_Unit(10), 0);
  EXPECT_EQ(get("a.txt"), "one\n");
  EXPECT_EQ(Open_Unit(10, f, opts(File_Status::New)), IOSTAT_OS);
  EXPECT_EQ(Iostat_Message(IOSTAT_OS), "Cannot open file '" + f + "': File exists");

  // Unknown keeps what is there; the first write makes its record the last one.
  put("b.txt", "1\n2\n3\n");
  ASSERT_EQ(Open_Unit(11, path("b.txt"), opts(File_Status::Unknown)), 0);
  std::string line;
  EXPECT_EQ(Read_Line(11, line), 0);
  EXPECT_EQ(line, "1");
  EXPECT_EQ(Write_Line(11, "two"), 0);
  Close_Unit(11);
  EXPECT_EQ(get("b.txt"), "1\ntwo\n");
  ASSERT_EQ(Open_Unit(11, path("new.txt"), opts(File_Status::Unknown)), 0);  // created
  Close_Unit(11);
  EXPECT_TRUE(File_Exists(path("new.txt")));

  ASSERT_EQ(Open_Unit(12, path("b.txt"), opts(File_Status::Replace)), 0);
  Close_Unit(12);
  EXPECT_EQ(get("b.txt"), "");

  EXPECT_EQ(Open_Unit(13, dir.string(), opts(File_Status::Old)), IOSTAT_OS);  // a directory
  EXPECT_EQ(Open_Unit(500, f), IOSTAT_BAD_UNIT);
  EXPECT_EQ(Open_Unit(-1, f), IOSTAT_BAD_UNIT);
  // Names from blank-padded fields lose their trailing blanks.
  ASSERT_EQ(Open_Unit(14, f + "     ", opts(File_Status::Old)), 0);
  EXPECT_EQ(Unit_File_Name(14), fs::canonical(f).string());
}

TEST_F(Units, Append_And_Scratch) {
  put("log.txt", "first\n");
  Open_Options o = opts(File_Status::Unknown);
  o.append = true;
  ASSERT_EQ(Open_Unit(20, path("log.txt"), o), 0);
  EXPECT_EQ(Write_Line(20, "second"), 0);
  Close_Unit(20);
  EXPECT_EQ(get("log.txt"), "first\nsecond\n");

  ASSERT_EQ(Open_Unit(21, "ignored name", opts(File_Status::Scratch)), 0);
  std::string name = Unit_File_Name(21);
  EXPECT_EQ(Write_Line(21, "temporary"), 0);
  EXPECT_EQ(Rewind_Unit(21), 0);
  std::string line;
  EXPECT_EQ(Read_Line(21, line), 0);
  EXPECT_EQ(line, "temporary");
  EXPECT_FALSE(File_Exists("ignored name"));
  EXPECT_EQ(Close_Unit(21), 0);
  EXPECT_FALSE(File_Exists(name));
}

TEST_F(Units, Close_Keep_Or_Delete_And_Reopen) {
  ASSERT_EQ(Open_Unit(30, path("k.txt"), opts(File_Status::Replace)), 0);
  Write_Line(30, "kept");
  // Reconnecting the unit closes the first file, with its buffered record written.
  ASSERT_EQ(Open_Unit(30, path("d.txt"), opts(File_Status::Replace)), 0);
  EXPECT_EQ(get("k.txt"), "kept\n");
  Write_Line(30, "gone");
  EXPECT_EQ(Close_Unit(30, true), 0);
  EXPECT_FALSE(File_Exists(path("d.txt")));
  EXPECT_TRUE(File_Exists(path("k.txt")));
  EXPECT_EQ(Close_Unit(30), 0);  // closing an unconnected unit is harmless
}

TEST_F(Units, Inquiry) {
  fs::create_directory(dir / "sub");
  put("sub/f.txt", "x\n");
  EXPECT_TRUE(File_Exists(path("sub/f.txt")));
  EXPECT_FALSE(File_Exists(path("sub")));
  EXPECT_TRUE(Directory_Exists(path("sub")));
  EXPECT_FALSE(Directory_Exists(path("sub/f.txt")));
  EXPECT_FALSE(File_Exists(""));

  EXPECT_EQ(Unit_Of_File(path("sub/f.txt")), -1);
  ASSERT_EQ(Open_Unit(40, path("sub/f.txt"), opts(File_Status::Old)), 0);
  EXPECT_TRUE(Unit_Connected(40));
  EXPECT_FALSE(Unit_Connected(41));
  // The same file under another spelling of its path.
  EXPECT_EQ(Unit_Of_File((dir / "sub" / ".." / "sub" / "." / "f.txt").string()), 40);
  fs::create_symlink(dir / "sub" / "f.txt", dir / "link.txt");
  EXPECT_EQ(Unit_Of_File(path("link.txt")), 40);
  EXPECT_EQ(Unit_File_Name(41), "");
  EXPECT_TRUE(Unit_Connected(Stdin_Unit));
  EXPECT_TRUE(Unit_Connected(Stdout_Unit));
  EXPECT_TRUE(Unit_Connected(Stderr_Unit));
}

TEST_F(Units, Free_Unit_Numbers_Skip_Connected_Ones) {
  EXPECT_EQ(Get_Free_Unit_Number(), 1);
  for (int u = 1; u <= 4; ++u) ASSERT_EQ(Open_Unit(u, path("f" + std::to_string(u)), opts(File_Status::Replace)), 0);
  EXPECT_EQ(Get_Free_Unit_Number(), 7);  // 5 and 6 are the standard input and output
  Close_Unit(2);
  EXPECT_EQ(Get_Free_Unit_Number(), 2);
}

TEST_F(Units, Formatted_Records_And_Positioning) {
  // Line ends of other systems, empty records and a last line without its newline.
  put("r.txt", "alpha\r\n\nbeta \ngamma");
  ASSERT_EQ(Open_Unit(50, path("r.txt"), opts(File_Status::Old, File_Action::Read)), 0);
  std::vector<std::string> got;
  std::string line;
  while (Read_Line(50, line) == 0) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"alpha", "", "beta ", "gamma"}));
  EXPECT_EQ(Read_Line(50, line), IOSTAT_END);
  // Backspace over the end of file, then over the last record.
  EXPECT_EQ(Backspace_Unit(50), 0);
  EXPECT_EQ(Read_Line(50, line), IOSTAT_END);
  EXPECT_EQ(Backspace_Unit(50), 0);
  EXPECT_EQ(Backspace_Unit(50), 0);
  EXPECT_EQ(Read_Line(50, line), 0);
  EXPECT_EQ(line, "gamma");
  EXPECT_EQ(Backspace_Unit(50), 0);
  EXPECT_EQ(Backspace_Unit(50), 0);
  EXPECT_EQ(Read_Line(50, line), 0);
  EXPECT_EQ(line, "beta ");
  EXPECT_EQ(Rewind_Unit(50), 0);
  EXPECT_EQ(Backspace_Unit(50), 0);  // at the start: stays there
  EXPECT_EQ(Read_Line(50, line), 0);
  EXPECT_EQ(line, "alpha");
  EXPECT_EQ(Write_Line(50, "no"), IOSTAT_BAD_ACTION);
  EXPECT_EQ(Iostat_Message(IOSTAT_BAD_ACTION), "Cannot write to file opened for READ");
  Close_Unit(50);

  // Writing after a backspace replaces the rest of the file; endfile cuts it.
  ASSERT_EQ(Open_Unit(51, path("w.txt"), opts(File_Status::Replace)), 0);
  for (const char* s : {"1", "2", "3"}) Write_Line(51, s);
  EXPECT_EQ(Backspace_Unit(51), 0);
  EXPECT_EQ(Backspace_Unit(51), 0);
  EXPECT_EQ(Write_Line(51, "two"), 0);
  EXPECT_EQ(Rewind_Unit(51), 0);
  EXPECT_EQ(Read_Line(51, line), 0);
  EXPECT_EQ(End_File_Unit(51), 0);
  EXPECT_EQ(Read_Line(51, line), IOSTAT_END);
  Close_Unit(51);
  EXPECT_EQ(get("w.txt"), "1\n");

  // A record begun by a partial write is ended when the file is closed.
  ASSERT_EQ(Open_Unit(52, path("p.txt"), opts(File_Status::Replace, File_Action::Write)), 0);
  Write_Partial(52, "Name: ");
  Write_Partial(52, "x");
  EXPECT_EQ(Read_Line(52, line), IOSTAT_BAD_ACTION);
  EXPECT_EQ(Iostat_Message(IOSTAT_BAD_ACTION), "Cannot read from file opened for WRITE");
  Close_Unit(52);
  EXPECT_EQ(get("p.txt"), "Name: x\n");
}

// A record limit: the limit itself is read (also before a carriage return and as the last
// line), one character more is refused; the limit goes with the connection.
TEST_F(Units, Record_Limit_Refuses_Longer_Records) {
  put("l.txt", "12345\r\n12345\n123456\n12345");
  ASSERT_EQ(Open_Unit(50, path("l.txt"), opts(File_Status::Old, File_Action::Read)), 0);
  ASSERT_EQ(Set_Record_Limit(50, 5), 0);
  std::string line;
  EXPECT_EQ(Read_Line(50, line), 0);
  EXPECT_EQ(line, "12345");
  EXPECT_EQ(Read_Line(50, line), 0);
  EXPECT_EQ(line, "12345");
  EXPECT_EQ(Read_Line(50, line), IOSTAT_LONG_RECORD);
  EXPECT_EQ(Long_Record_Number(50), 3);  // the reader names the line by it
  EXPECT_EQ(Rewind_Unit(50), 0);
  ASSERT_EQ(Set_Record_Limit(50, 4), 0);
  EXPECT_EQ(Read_Line(50, line), IOSTAT_LONG_RECORD);
  EXPECT_EQ(Long_Record_Number(50), 3);  // the first one found is kept
  ASSERT_EQ(Open_Unit(50, path("l.txt"), opts(File_Status::Old, File_Action::Read)), 0);
  EXPECT_EQ(Long_Record_Number(50), 0);
  // Records stepped back over are not counted twice.
  ASSERT_EQ(Set_Record_Limit(50, 5), 0);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(Read_Line(50, line), 0);
  EXPECT_EQ(Backspace_Unit(50), 0);
  EXPECT_EQ(Read_Line(50, line), 0);
  EXPECT_EQ(Read_Line(50, line), IOSTAT_LONG_RECORD);
  EXPECT_EQ(Long_Record_Number(50), 3);
  ASSERT_EQ(Open_Unit(50, path("l.txt"), opts(File_Status::Old, File_Action::Read)), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Read_Line(50, line), 0);
  EXPECT_EQ(line, "123456");
  EXPECT_EQ(Set_Record_Limit(50, 5), 0);
  EXPECT_EQ(Read_Line(50, line), 0);
  EXPECT_EQ(line, "12345");
  EXPECT_EQ(Read_Line(50, line), IOSTAT_END);
  Close_Unit(50);
  EXPECT_EQ(Set_Record_Limit(50, 5), IOSTAT_BAD_UNIT);
}

// Records read under a limit, in the pieces the reader takes them in: line ends on and next
// to the piece boundaries, characters 0 inside a record, a last record without its line end,
// carriage returns, and after a refusal the reading goes on just after the character that
// passed the limit.
TEST_F(Units, Record_Limit_Reads_Every_Record_As_Written) {
  struct Case {
    const char* name;
    std::size_t limit;
    std::string text;
    std::vector<std::pair<int, std::string>> reads;  // iostat and record
  };
  const std::string a255(255, 'a'), a256(256, 'a'), a257(257, 'a'), a600(600, 'b');
  const std::string with_zero = std::string("1 ") + '\0' + " 2";
  const std::vector<Case> cases = {
      {"piece boundaries", 1000, a255 + "\n" + a256 + "\n" + a257 + "\n" + a600 + "\r\n",
       {{0, a255}, {0, a256}, {0, a257}, {0, a600}, {IOSTAT_END, ""}}},
      {"zeros and no last line end", 1000, with_zero + "\n" + with_zero, {{0, with_zero}, {0, with_zero}, {IOSTAT_END, ""}}},
      {"last line of a whole piece", 1000, a256, {{0, a256}, {IOSTAT_END, ""}}},
      {"empty lines", 10, "\n\r\n\nx", {{0, ""}, {0, ""}, {0, ""}, {0, "x"}, {IOSTAT_END, ""}}},
      {"one over the limit, then the rest", 5, "1234567\n12345\r\n", {{IOSTAT_LONG_RECORD, ""}, {0, "7"}, {0, "12345"}}},
      {"carriage return at the limit, at the end", 5, "12345\r", {{0, "12345\r"}, {IOSTAT_END, ""}}},
      {"carriage return and more", 5, "12345\rXY\n", {{IOSTAT_LONG_RECORD, ""}, {0, "Y"}}},
      {"long limit, long line", 300, a600 + "\n", {{IOSTAT_LONG_RECORD, ""}, {0, std::string(299, 'b')}}},
      // A large limit: the room for the records grows with the longest one read, and a record
      // at the limit, or just past it, is still read or refused whole.
      {"records that outgrow their room", 100000,
       "x\n" + std::string(5000, 'c') + "\n" + std::string(40000, 'd') + "\ny\n" + std::string(100000, 'e') + "\r\n" +
           std::string(100002, 'f') + "\nz",
       {{0, "x"}, {0, std::string(5000, 'c')}, {0, std::string(40000, 'd')}, {0, "y"}, {0, std::string(100000, 'e')},
        {IOSTAT_LONG_RECORD, ""}, {0, "f"}, {0, "z"}, {IOSTAT_END, ""}}},
      {"carriage return at a large limit", 70000, std::string(70000, 'g') + "\r", {{0, std::string(70000, 'g') + "\r"}, {IOSTAT_END, ""}}},
  };
  // Each file is read by the copying read and by the read that looks into the unit's buffer.
  for (const bool in_place : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (in_place ? " (in place)" : ""));
      put("r.txt", c.text);
      ASSERT_EQ(Open_Unit(50, path("r.txt"), opts(File_Status::Old, File_Action::Read)), 0);
      ASSERT_EQ(Set_Record_Limit(50, c.limit), 0);
      for (const auto& [ios, record] : c.reads) {
        std::string line = "unread";
        if (in_place) {
          std::string_view view = line;
          EXPECT_EQ(Read_Line_View(50, view), ios);
          if (ios == IOSTAT_LONG_RECORD) {
            EXPECT_EQ(view.data(), line.data());  // left as it was
          }
          line = std::string(view);
        } else {
          EXPECT_EQ(Read_Line(50, line), ios);
        }
        if (ios == 0) {
          EXPECT_EQ(line, record);
        }
        if (ios == IOSTAT_END) {
          EXPECT_EQ(line, "");
        }
      }
      Close_Unit(50);
    }
}

// A file read ahead in large blocks gives the records as they are written, whatever the
// blocks cut: a line end as the last character of a block, a carriage return and its line
// end in two blocks, records longer than a block, short records by thousands; and the unit
// steps back and rewinds to the records it gave, deep inside a block and after the end.
TEST_F(Units, Records_Across_Read_Blocks_Are_Read_And_Stepped_Back_As_Written) {
  constexpr std::size_t Block = 65536;  // the blocks a unit reads a file in
  std::string text = std::string(Block - 1, 'a') + "\n";          // a line end closing the first block
  text += std::string(Block - 1, 'b') + "\r\n";                   // the carriage return closing the second
  text += std::string(3 * Block + 5, 'c') + "\n";                 // longer than a block
  for (int i = 0; text.size() < 7 * Block; ++i)                   // thousands of short ones
    text += std::string(std::size_t(i * 37 % 90), char('d' + i % 20)) + (i % 3 == 0 ? "\r\n" : "\n");
  text += "last, without its line end";
  // The records as written: split at the line ends, a carriage return before one cut.
  std::vector<std::string> written;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string record = text.substr(at, end - at);
    if (end < text.size() && !record.empty() && record.back() == '\r') record.pop_back();
    written.push_back(record);
    at = end + 1;
  }
  put("blocks.txt", text);
  for (const std::size_t limit : {std::size_t(0), std::size_t(4 * Block)}) {
    SCOPED_TRACE(limit);
    ASSERT_EQ(Open_Unit(50, path("blocks.txt"), opts(File_Status::Old, File_Action::Read)), 0);
    ASSERT_EQ(Set_Record_Limit(50, limit), 0);
    std::vector<std::string> read;
    std::string_view view;
    while (Read_Line_View(50, view) == 0) read.emplace_back(view);
    EXPECT_TRUE(read == written) << read.size() << " records read of " << written.size();
    const std::size_t n = written.size();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Backspace_Unit(50), 0);  // the end, then three records
    std::string line;
    EXPECT_EQ(Read_Line(50, line), 0);
    EXPECT_EQ(line, written[n - 3]);
    EXPECT_EQ(Rewind_Unit(50), 0);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(Read_Line(50, line), 0);
    EXPECT_EQ(line, written[4]);
    EXPECT_EQ(Backspace_Unit(50), 0);
    EXPECT_EQ(Backspace_Unit(50), 0);
    EXPECT_EQ(Read_Line(50, line), 0);
    EXPECT_EQ(line, written[3]);
    EXPECT_EQ(Read_Line(50, line), 0);
    EXPECT_EQ(line, written[4]);
    Close_Unit(50);
  }
}

TEST_F(Units, A_Reader_Sees_What_Was_Written) {
  ASSERT_EQ(Open_Unit(60, path("s.txt"), opts(File_Status::Replace)), 0);
  ASSERT_EQ(Write_Line(60, "written"), 0);
  // The same unit, after a rewind, and a second unit on the same file.
  ASSERT_EQ(Open_Unit(61, path("s.txt"), opts(File_Status::Old, File_Action::Read)), 0);
  std::string line;
  EXPECT_EQ(Read_Line(61, line), 0);
  EXPECT_EQ(line, "written");
  Write_Line(60, "more");
  EXPECT_EQ(Read_Line(61, line), 0);
  EXPECT_EQ(line, "more");
  Rewind_Unit(60);
  EXPECT_EQ(Read_Line(60, line), 0);
  EXPECT_EQ(line, "written");
}

TEST_F(Units, Errors_Of_Connection) {
  std::string line;
  EXPECT_EQ(Read_Line(70, line), IOSTAT_BAD_UNIT);
  EXPECT_EQ(Write_Line(70, "x"), IOSTAT_BAD_UNIT);
  EXPECT_EQ(Read_Line(600, line), IOSTAT_BAD_UNIT);
  ASSERT_EQ(Open_Unit(71, path("u.bin"), opts(File_Status::Replace, File_Action::ReadWrite, File_Form::Unformatted)), 0);
  EXPECT_EQ(Write_Line(71, "text"), IOSTAT_OPTION_CONFLICT);
  EXPECT_EQ(Read_Line(71, line), IOSTAT_OPTION_CONFLICT);
  std::vector<std::uint8_t> b;
  ASSERT_EQ(Open_Unit(72, path("f.txt"), opts(File_Status::Replace)), 0);
  EXPECT_EQ(Read_Record_Bytes(72, b), IOSTAT_OPTION_CONFLICT);
  EXPECT_EQ(Write_Record_Bytes(72, b), IOSTAT_OPTION_CONFLICT);
  EXPECT_EQ(Stream_Write(72, b), IOSTAT_OPTION_CONFLICT);
}

// A file-size limit, as a full disk: the failure of a buffered write shows at the flush,
// stays with the unit until it is closed, is named among the failed files of the run, and a
// file deleted at its close is forgotten again.  (An output cannot be /dev/full: a device is
// refused as an output.)
TEST_F(Units, Failed_Writes_Are_Reported_Until_Close) {
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  ASSERT_EQ(Open_Unit(73, path("full.txt"), opts(File_Status::Replace, File_Action::Write)), 0);
  EXPECT_EQ(Write_Line(73, std::string(1500, 'x')), 0);  // still in the buffer
  EXPECT_EQ(Flush_Unit(73), IOSTAT_OS);
  EXPECT_NE(Iostat_Message(IOSTAT_OS).find("File too large"), std::string::npos);
  EXPECT_EQ(Flush_Unit(73), IOSTAT_OS);  // not forgotten after it was reported once
  EXPECT_EQ(Sync_Unit(73), IOSTAT_OS);
  EXPECT_EQ(Close_Unit(73), IOSTAT_OS);
  ASSERT_EQ(Failed_Writes().size(), 1u);
  EXPECT_EQ(Failed_Writes()[0], path("full.txt") + ": File too large");
  Forget_Failed_Write(path("full.txt"));

  const std::string line(99, 'x');
  for (const bool remove : {true, false}) {
    ASSERT_EQ(Open_Unit(74, path("big.txt"), opts(File_Status::Replace, File_Action::Write)), 0);
    int ios = 0;
    for (int i = 0; i < 100 && ios == 0; ++i) ios = Write_Line(74, line);
    EXPECT_EQ(ios != 0 ? ios : Flush_Unit(74), IOSTAT_OS);
    EXPECT_EQ(Close_Unit(74, remove), remove ? 0 : IOSTAT_OS);
    EXPECT_EQ(Failed_Writes().size(), remove ? 0u : 1u);
    EXPECT_EQ(fs::exists(path("big.txt")), !remove);
  }
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(Failed_Writes()[0], path("big.txt") + ": File too large");
  Forget_Failed_Write(path("big.txt"));
  EXPECT_TRUE(Failed_Writes().empty());
}

TEST_F(Units, Protected_Inputs_Are_Never_Overwritten) {
  put("in.dat", "data\n");
  Protect_Input(path("in.dat"));
  Protect_Input(path("missing.dat"));  // not a file: nothing recorded
  EXPECT_TRUE(Is_Protected_Input(path("./in.dat")));
  EXPECT_FALSE(Is_Protected_Input(path("missing.dat")));
  EXPECT_EQ(Open_Unit(75, path("in.dat"), opts(File_Status::Replace, File_Action::Write)), IOSTAT_OS);
  EXPECT_NE(Iostat_Message(IOSTAT_OS).find("it is an input of this run"), std::string::npos);
  EXPECT_EQ(Open_Unit(75, path("in.dat"), opts(File_Status::Unknown, File_Action::Write)), IOSTAT_OS);
  EXPECT_EQ(get("in.dat"), "data\n");
  std::string line;
  ASSERT_EQ(Open_Unit(75, path("in.dat"), opts(File_Status::Old, File_Action::Read)), 0);
  EXPECT_EQ(Read_Line(75, line), 0);
  // Appending to an input, or opening it to read and write where it would be made when
  // missing, changes it as much as rewriting it does.
  Open_Options append = opts(File_Status::Old, File_Action::Write);
  append.append = true;
  EXPECT_EQ(Open_Unit(76, path("in.dat"), append), IOSTAT_OS);
  EXPECT_EQ(Open_Unit(76, path("in.dat"), opts(File_Status::Unknown, File_Action::ReadWrite)), IOSTAT_OS);
  EXPECT_EQ(get("in.dat"), "data\n");
  // An input read and updated in place by name (the control file) still opens.
  ASSERT_EQ(Open_Unit(76, path("in.dat"), opts(File_Status::Old, File_Action::ReadWrite)), 0);
  Close_Unit(76);
  Clear_Protected_Inputs();
  EXPECT_EQ(Open_Unit(75, path("in.dat"), opts(File_Status::Replace, File_Action::Write)), 0);
}

// An output never writes through another name of a file: a symbolic link (also one that
// points nowhere yet) or a hard link of the output's name is replaced by a new file of its
// own, and the file it named keeps its content; New refuses any existing entry.  A plain file
// is rewritten in place, keeping its permissions.
TEST_F(Units, Outputs_Never_Write_Through_Links) {
  fs::create_directories(dir / "job");
  struct Mode {
    const char* what;
    Open_Options options;
    bool opens;
  };
  Open_Options append = opts(File_Status::Old, File_Action::Write);
  append.append = true;
  const Mode modes[] = {{"replace", opts(File_Status::Replace, File_Action::Write), true},
                        {"replace read-write", opts(File_Status::Replace, File_Action::ReadWrite), true},
                        {"unknown write", opts(File_Status::Unknown, File_Action::Write), true},
                        {"unknown read-write", opts(File_Status::Unknown, File_Action::ReadWrite), true},
                        {"append", append, true},
                        {"new", opts(File_Status::New, File_Action::Write), false}};
  enum class Link { Symbolic, Dangling, Hard };
  for (const Mode& mode : modes)
    for (const Link link : {Link::Symbolic, Link::Dangling, Link::Hard}) {
      if (link == Link::Dangling && mode.options.status == File_Status::Old) continue;  // nothing to append to
      SCOPED_TRACE(std::string(mode.what) + " " + std::to_string(int(link)));
      put("precious.txt", "precious\n");
      fs::remove(dir / "elsewhere.txt");
      const fs::path out = dir / "job" / "run.out";
      fs::remove(out);
      if (link == Link::Symbolic) fs::create_symlink("../precious.txt", out);
      if (link == Link::Dangling) fs::create_symlink("../elsewhere.txt", out);
      if (link == Link::Hard) fs::create_hard_link(dir / "precious.txt", out);
      EXPECT_EQ(Open_Unit(77, out.string(), mode.options) == 0, mode.opens);
      if (mode.opens) {
        EXPECT_EQ(Write_Line(77, "output"), 0);
        EXPECT_EQ(Close_Unit(77), 0);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out)));
        EXPECT_EQ(fs::hard_link_count(out), 1u);
        EXPECT_EQ(get("job/run.out"), "output\n");
      }
      EXPECT_EQ(get("precious.txt"), "precious\n");
      EXPECT_FALSE(fs::exists(dir / "elsewhere.txt"));
    }
  put("own.out", "an older and longer text\n");
  fs::permissions(path("own.out"), fs::perms::owner_read | fs::perms::owner_write);
  const auto inode = [&] {
    struct stat st {};
    ::stat(path("own.out").c_str(), &st);
    return st.st_ino;
  };
  const auto before = inode();
  ASSERT_EQ(Open_Unit(77, path("own.out"), opts(File_Status::Replace, File_Action::Write)), 0);
  Write_Line(77, "new");
  Close_Unit(77);
  EXPECT_EQ(get("own.out"), "new\n");
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(fs::status(path("own.out")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// An output whose entry is a FIFO, a socket or a device is refused at once by its name: the
// open of a FIFO for writing would otherwise wait for a reader for ever.  A file read keeps
// following links.
TEST_F(Units, Outputs_Refuse_Entries_That_Are_Not_Files) {
  ASSERT_EQ(::mkfifo(path("run.out").c_str(), 0666), 0);
  fs::create_symlink("/dev/null", dir / "null.out");
  Open_Options append = opts(File_Status::Old, File_Action::Write);
  append.append = true;
  for (const Open_Options& o : {opts(File_Status::Replace, File_Action::Write), opts(File_Status::Unknown, File_Action::Write),
                                opts(File_Status::Unknown, File_Action::ReadWrite), append}) {
    SCOPED_TRACE(int(o.status) * 10 + int(o.action));
    EXPECT_EQ(Open_Unit(77, path("run.out"), o), IOSTAT_OS);
    EXPECT_EQ(Iostat_Message(IOSTAT_OS),
              "Cannot open file '" + path("run.out") + "' for writing: it is a FIFO, not a regular file");
    EXPECT_TRUE(fs::is_fifo(path("run.out")));
  }
  EXPECT_EQ(Special_File_Kind(path("run.out")), "a FIFO");
  EXPECT_EQ(Special_File_Kind("/dev/null"), "a device");
  EXPECT_EQ(Special_File_Kind(path("null.out")), "");  // the link itself, which an output replaces
  EXPECT_EQ(Special_File_Kind(path("missing")), "");
  EXPECT_EQ(Open_Unit(77, "/dev/null", opts(File_Status::Unknown, File_Action::Write)), IOSTAT_OS);
  EXPECT_NE(Iostat_Message(IOSTAT_OS).find("it is a device, not a regular file"), std::string::npos);
  ASSERT_EQ(Open_Unit(77, path("null.out"), opts(File_Status::Replace, File_Action::Write)), 0);
  Close_Unit(77);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "null.out")));
}

// An input, read through its links, is refused at once when it reaches no regular file: a FIFO
// (which would wait for a writer for ever), a device, through a link or not.
TEST_F(Units, Inputs_Refuse_Entries_That_Are_Not_Files) {
  ASSERT_EQ(::mkfifo(path("job.dat").c_str(), 0666), 0);
  fs::create_symlink("job.dat", dir / "link.dat");
  fs::create_symlink("/dev/zero", dir / "zero.dat");
  const struct {
    std::string name, kind;
  } cases[] = {{path("job.dat"), "a FIFO"}, {path("link.dat"), "a FIFO"}, {path("zero.dat"), "a device"}, {"/dev/null", "a device"}};
  for (const auto& c : cases)
    for (File_Action action : {File_Action::Read, File_Action::ReadWrite}) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Open_Unit(77, c.name, opts(File_Status::Old, action)), IOSTAT_OS);
      EXPECT_EQ(Iostat_Message(IOSTAT_OS), "Cannot open file '" + c.name + "' for reading: it is " + c.kind + ", not a regular file");
      EXPECT_FALSE(Unit_Connected(77));
      EXPECT_EQ(Input_File_Kind(c.name), c.kind);
    }
  put("plain.dat", "1 2 3\n");
  ASSERT_EQ(Open_Unit(77, path("plain.dat"), opts(File_Status::Old, File_Action::Read)), 0);
  std::string line;
  EXPECT_EQ(Read_Line(77, line), 0);
  EXPECT_EQ(line, "1 2 3");
  Close_Unit(77);
  EXPECT_EQ(Input_File_Kind(path("plain.dat")), "");
  EXPECT_EQ(Input_File_Kind(path("missing")), "");
}

TEST_F(Units, Standard_Output_Reconnects) {
  ASSERT_EQ(Open_Unit(Stdout_Unit, path("out.txt"), opts(File_Status::Replace)), 0);
  EXPECT_EQ(Write_Line(Stdout_Unit, "to the file"), 0);
  EXPECT_EQ(Close_Unit(Stdout_Unit), 0);
  EXPECT_EQ(get("out.txt"), "to the file\n");
  EXPECT_TRUE(Unit_Connected(Stdout_Unit));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Write_Line(Stdout_Unit, "to the screen"), 0);
  Flush_Unit(Stdout_Unit);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the screen\n");
}

TEST_F(Units, Unformatted_Sequential_Round_Trip) {
  ASSERT_EQ(Open_Unit(80, path("u.bin"), opts(File_Status::Replace, File_Action::ReadWrite, File_Form::Unformatted)), 0);
  Byte_Writer w1;
  w1.put(std::int32_t(7)).put(1.5f).put(-2.25).put(true).put_text("Fe", 4);
  Byte_Writer w2;
  w2.put(false).put(std::int32_t(-1));
  ASSERT_EQ(Write_Record_Bytes(80, w1.bytes), 0);
  ASSERT_EQ(Write_Record_Bytes(80, {}), 0);
  ASSERT_EQ(Write_Record_Bytes(80, w2.bytes), 0);
  ASSERT_EQ(Rewind_Unit(80), 0);

  std::vector<std::uint8_t> b;
  ASSERT_EQ(Read_Record_Bytes(80, b), 0);
  Byte_Reader r{b};
  EXPECT_EQ(r.get_int(), 7);
  EXPECT_EQ(r.get_float(), 1.5f);
  EXPECT_EQ(r.get_double(), -2.25);
  EXPECT_TRUE(r.get_bool());
  EXPECT_EQ(r.get_text(4), "Fe  ");
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.get_int(), 0);  // past the end
  EXPECT_TRUE(r.failed);
  ASSERT_EQ(Read_Record_Bytes(80, b), 0);
  EXPECT_TRUE(b.empty());
  ASSERT_EQ(Read_Record_Bytes(80, b), 0);
  EXPECT_EQ(b, w2.bytes);
  EXPECT_EQ(Read_Record_Bytes(80, b), IOSTAT_END);
  // Back over the end, the last record and the empty one.
  EXPECT_EQ(Backspace_Unit(80), 0);
  EXPECT_EQ(Backspace_Unit(80), 0);
  EXPECT_EQ(Backspace_Unit(80), 0);
  ASSERT_EQ(Read_Record_Bytes(80, b), 0);
  EXPECT_TRUE(b.empty());
  ASSERT_EQ(Read_Record_Bytes(80, b), 0);
  EXPECT_EQ(b, w2.bytes);
  Close_Unit(80);

  // The layout: little-endian length markers around each record.
  std::string want = std::string("\x18\0\0\0", 4) + bytes_of(w1.bytes) + std::string("\x18\0\0\0", 4) +
                     std::string(8, '\0') + std::string("\x08\0\0\0", 4) +
                     std::string("\0\0\0\0\xff\xff\xff\xff", 8) + std::string("\x08\0\0\0", 4);
  EXPECT_EQ(get("u.bin"), want);
}

TEST_F(Units, Damaged_Unformatted_Files_Are_Caught) {
  // A record cut short (the end of the file lost) and a trailing marker that disagrees.
  std::string good = std::string("\x04\0\0\0", 4) + "abcd" + std::string("\x04\0\0\0", 4);
  put("cut.bin", good + std::string("\x08\0\0\0", 4) + "abc");
  put("bad.bin", std::string("\x04\0\0\0", 4) + "abcd" + std::string("\x05\0\0\0", 4));
  Open_Options o = opts(File_Status::Old, File_Action::Read, File_Form::Unformatted);
  std::vector<std::uint8_t> b;
  ASSERT_EQ(Open_Unit(81, path("cut.bin"), o), 0);
  EXPECT_EQ(Read_Record_Bytes(81, b), 0);
  EXPECT_EQ(bytes_of(b), "abcd");
  EXPECT_EQ(Read_Record_Bytes(81, b), IOSTAT_CORRUPT);
  EXPECT_EQ(Iostat_Message(IOSTAT_CORRUPT), "Unformatted file structure has been corrupted");
  ASSERT_EQ(Open_Unit(82, path("bad.bin"), o), 0);
  EXPECT_EQ(Read_Record_Bytes(82, b), IOSTAT_CORRUPT);
  // Backspacing from the end over a trailing marker that does not fit the file.
  put("bs.bin", std::string("\x04\0\0\0", 4) + "abcd" + std::string("\x09\0\0\0", 4));
  o.append = true;
  ASSERT_EQ(Open_Unit(83, path("bs.bin"), o), 0);
  EXPECT_EQ(Stream_Size(83), 12);
  EXPECT_EQ(Backspace_Unit(83), IOSTAT_CORRUPT);
}

TEST_F(Units, Stream_Bytes_Are_Exact) {
  ASSERT_EQ(Open_Unit(90, path("s.bin"),
                      opts(File_Status::Replace, File_Action::ReadWrite, File_Form::Unformatted, File_Access::Stream)),
            0);
  Byte_Writer w;
  w.put(std::int32_t(0x01020304)).put(1.0f).put(1.0).put(true).put_text("abcdef", 3);
  ASSERT_EQ(Stream_Write(90, w.bytes), 0);
  EXPECT_EQ(Stream_Size(90), 23);
  Rewind_Unit(90);
  std::vector<std::uint8_t> back(23);
  ASSERT_EQ(Stream_Read(90, back), 0);
  EXPECT_EQ(back, w.bytes);
  std::vector<std::uint8_t> more(1);
  EXPECT_EQ(Stream_Read(90, more), IOSTAT_END);
  Close_Unit(90);
  std::string want("\x04\x03\x02\x01"
                   "\x00\x00\x80\x3f"
                   "\x00\x00\x00\x00\x00\x00\xf0\x3f"
                   "\xff\xff\xff\xff"
                   "abc",
                   23);
  EXPECT_EQ(get("s.bin"), want);

  // Any non-zero logical reads as true.
  std::vector<std::uint8_t> l{2, 0, 0, 0, 0, 0, 0, 0};
  Byte_Reader r{l};
  EXPECT_TRUE(r.get_bool());
  EXPECT_FALSE(r.get_bool());
  EXPECT_EQ(r.get_text(1), "");
  EXPECT_TRUE(r.failed);
}

}  // namespace

}  // namespace units_test

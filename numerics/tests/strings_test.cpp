// Text case, substrings and file names; the data-line reader; number and word readers.
#include "platform/tests/scratch.h"
#include "numerics/QZTV_Strings.h"

#include "platform/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "numerics/QZTV_Math_General.h"

namespace strings_test {

using namespace QZTV_Strings;

TEST(TextCase, FoldingKeepsLengthAndOtherBytes) {
  EXPECT_EQ(Upper_Case("fe2+ ab  "), "FE2+ AB  ");
  EXPECT_EQ(Lower_Case("Mn3+"), "mn3+");
  // Bytes above 127 are left alone in both directions; just the letter next to them changes.
  EXPECT_EQ(Upper_Case("\xe9z"), "\xe9Z");
  EXPECT_EQ(Lower_Case("\xc9Z"), "\xc9z");
  std::string t = "p 21/c";
  Upper_Case_In_Place(t);
  EXPECT_EQ(t, "P 21/C");
  Lower_Case_In_Place(t);
  EXPECT_EQ(t, "p 21/c");
}

TEST(TextBlanks, RemoveBlanksAndTrim) {
  // Blanks inside the text move to its end. The length is that of the input without its trailing
  // blanks: seven characters here, three letters and four blanks.
  EXPECT_EQ(Remove_Blanks(" a b  c  "), "abc    ");
  EXPECT_EQ(Remove_Blanks("    "), "");
  // A tab is no blank: it stays in the text here and counts towards the length in Len_Trim below.
  EXPECT_EQ(Remove_Blanks("a\tb "), "a\tb");
  EXPECT_EQ(Len_Trim("ab\t  "), 3);
}

TEST(TextSets, OneWayComparison) {
  // The second list has the same items in another order, one of them padded; neither difference
  // counts.
  const std::vector<std::string> a{"x,y,z", "-x,-y,z"}, b{"-x,-y,z", "x,y,z   "};
  EXPECT_TRUE(Same_Text_Sets(a, 2, b, 2));
  // Unequal counts decide at once, which matters here as b has no third item.
  EXPECT_FALSE(Same_Text_Sets(a, 2, b, 3));
  // Each item of the first list must occur in the second, but not the reverse: "b" has no partner
  // and the answer is still true.
  EXPECT_TRUE(Same_Text_Sets(std::vector<std::string>{"a", "a"}, 2, std::vector<std::string>{"a", "b"}, 2));
  EXPECT_FALSE(Same_Text_Sets(std::vector<std::string>{"a", "c"}, 2, std::vector<std::string>{"a", "b"}, 2));
  EXPECT_TRUE(Same_Text_Sets({}, 0, {}, 0));
}

TEST(Substrings, CountBeforeAfter) {
  EXPECT_EQ(Count_Substring("abab", "ab"), 2);
  EXPECT_EQ(Count_Substring("a+b+c", "+"), 2);
  // Occurrences do not overlap: "aaaa" holds "aa" twice, not three times. Substring_Positions,
  // tested further down, does count overlaps.
  EXPECT_EQ(Count_Substring("aaaa", "aa"), 2);
  EXPECT_EQ(Count_Substring("xyz", "q"), 0);
  EXPECT_EQ(Count_Substring("a b c", "   "), 0);  // an all-blank pattern ends at once
  // The part from the separator on is blanked and the length kept: nine characters in, nine out.
  // Without a match the text comes back trimmed instead.
  EXPECT_EQ(Before_Last_Substring("a\\b\\c.pcr", "\\"), "a\\b      ");
  EXPECT_EQ(Before_Last_Substring("abc  ", "q"), "abc");
  EXPECT_EQ(After_Last_Separator("a:b:c", ":"), "c");
  EXPECT_EQ(After_Last_Separator("abc", ":"), "abc");
  // One character is skipped after the start of the last separator, whatever its length, so the
  // second colon stays.
  EXPECT_EQ(After_Last_Separator("a::b", "::"), ":b");
  // A blank separator gives an empty text, unlike other separators that are not found, which give
  // the whole text.
  EXPECT_EQ(After_Last_Separator("abc", " "), "");
}

TEST(FileNames, DirectoryAndExtension) {
  EXPECT_EQ(Directory_Part("C:\\data\\run1.dat"), "C:\\data");
  EXPECT_EQ(Directory_Part("/home/u/data/run1.dat"), "/home/u/data");
  // Without a directory the name itself comes back, not an empty text; a file directly under the
  // root gives the empty text.
  EXPECT_EQ(Directory_Part("run1.dat"), "run1.dat");
  EXPECT_EQ(Directory_Part("/run1.dat"), "");
  EXPECT_EQ(Extension_Part("job.b\\run1.pcr"), ".pcr");
  // The second argument tells whether the dot belongs to the result.
  EXPECT_EQ(Extension_Part("job.b/run1.pcr", false), "pcr");
  EXPECT_EQ(Extension_Part("run1"), "");
  // A dot in a directory name is not an extension.
  EXPECT_EQ(Extension_Part("dir.x\\run"), "");
  EXPECT_EQ(Extension_Part("/home/u/v1.2/run"), "");
  EXPECT_EQ(Extension_Part("archive.tar.gz"), ".gz");
}

TEST(Positions, QuoteAwareCharsAndSubstrings) {
  // The positions reported count from 1, while pos itself is indexed from 0. n starts at -1, so a
  // count left unwritten would be seen.
  int pos[10] = {}, n = -1;
  Char_Positions("a,\"b,\",c", ',', pos, n);  // commas at 2, 5 (quoted) and 7
  EXPECT_EQ(n, 2);
  EXPECT_EQ(pos[0], 2);
  EXPECT_EQ(pos[1], 7);
  Char_Positions("a,\"x,y\",b", ',', pos, n);  // 9 characters: commas 2, 5, 8; quotes 3 and 7
  EXPECT_EQ(n, 2);
  EXPECT_EQ(pos[0], 2);
  EXPECT_EQ(pos[1], 8);
  Char_Positions("ab\"c,d", ',', pos, n);  // unclosed quote hides the rest
  EXPECT_EQ(n, 0);
  // The quotes stand at 2, 4, 6 and 8. An opening quote starts the hidden part and is not
  // reported; the closing ones at 4 and 8 are.
  Char_Positions("a\"b\"c\"d\"", '"', pos, n);  // closing quotes only
  EXPECT_EQ(n, 2);
  EXPECT_EQ(pos[0], 4);
  EXPECT_EQ(pos[1], 8);
  Substring_Positions("x-y,-x+y", "x", pos, n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(pos[0], 1);
  EXPECT_EQ(pos[1], 6);
  // The search goes on one character after each match, so the overlapping matches at 1 and 2 both
  // count.
  Substring_Positions("aaa", "aa", pos, n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(pos[1], 2);
  // Never more positions than the room given.
  int two[2] = {};
  Char_Positions("a,b,c,d,e", ',', two, n);
  // n is the number stored, not the number present: the text has four commas and room for two.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(two[1], 4);
  // A blank pattern matches although the text has no blank, so the positions run on until the room
  // is full.
  Substring_Positions("abcd", " ", two, n);
  EXPECT_EQ(n, 2);
}

TEST(Replace, BothWays) {
  // The message starts as "x" to show that a successful call clears it.
  std::string msg = "x";
  std::string t = "a-b-c     ";
  Replace_Substring(t, "-", "+", msg);
  EXPECT_EQ(t, "a+b+c     ");
  EXPECT_EQ(msg, "");
  t = "a-b-c     ";
  Replace_Substring(t, "-", "--", msg);
  // Growth is taken from the trailing blanks: two characters more, two blanks fewer, and the
  // length stays ten.
  EXPECT_EQ(t, "a--b--c   ");
  t = "a-b-c     ";
  Replace_Substring(t, "*", "**", msg);
  EXPECT_EQ(t, "a-b-c     ");
  EXPECT_EQ(msg, "");
  // No room is lost when the text has to grow.
  t = "a-b-c";
  Replace_Substring(t, "-", "<->", msg);
  // With no trailing blanks the text itself grows, here from five to nine characters.
  EXPECT_EQ(t, "a<->b<->c");
  t = "x.y.z";
  Replace_Substring(t, ".", "::", msg);
  EXPECT_EQ(t, "x::y::z");
  // All-blank patterns end.
  t = "a b c";
  Replace_Substring(t, " ", "  ", msg);
  EXPECT_EQ(Trim(t), "a b c");
  t = "a  b";
  Replace_Substring(t, "  ", "_", msg);
  // A shorter result is padded back to the old length of four.
  EXPECT_EQ(t, "a_b ");
  // Pieces longer than 1024 characters between occurrences are reported.
  t = "a" + std::string(1100, 'b') + "a" + std::string(10, 'c') + "a";
  Replace_Substring(t, "a", "aa", msg);
  EXPECT_EQ(msg, " => Warning! ... string too long to be fetch into the splitted_string");
}

TEST(Units, FreeUnit) {
  const int u = Get_Free_Unit();
  EXPECT_GE(u, 1);
  EXPECT_FALSE(platform::Unit_Connected(u));
  int v = 0;
  Get_Free_Unit(v);
  // Asking for a unit does not reserve it, so two calls agree until something is opened. A caller
  // should open the unit before asking for another.
  EXPECT_EQ(u, v);  // nothing opened in between
}

// ---------------------------------------------------------------------------------------
// FindFMT
// ---------------------------------------------------------------------------------------
namespace {
struct FmtCase {
  std::string line, descriptor, format;
};

// Takes the line by value because FindFMT may change it. Unit 0 makes FindFMT work on the given
// text instead of reading a record.
std::string decode(std::string line, std::string_view descriptor) {
  std::string format;
  FindFMT(0, line, descriptor, format);
  return format;
}
}  // namespace

TEST(FindFMT, DecodesLines) {
  FindFMT_Reset();
  // In the first case "12" is i2, the number with its two leading blanks f5.0, then tr1 skips the
  // blank before the text a3. Numeric fields take in leading blanks and text fields skip them. A
  // sign starts a new field, so "12-5" holds two. Fields past the end of the line get width 1, and
  // a text field is cut to the characters left.
  const FmtCase cases[] = {
      {"12  3.5 abc", "IF3", "(i2,f5.0,tr1,a3)"},
      {"5", "IIF", "(i1,i1,f1.0)"},
      {"   7 8", "ii", "(i4,i2)"},
      {"12\t5", "II", "(i2,i2)"},
      {"12 \t5", "III", "(i2,i1,i2)"},
      {"abcdefghijklmnop", "E", "(a14)"},
      {"ab", "E", "(a2)"},
      {"a5", "1I", "(a1,i1)"},
      {"1.5E+3", "F", "(f6.0)"},
      {"12-5", "II", "(i2,i2)"},
      {"1" + std::string(100, ' ') + "234", "II", "(i1,i103)"},
      {"1" + std::string(100, ' ') + "abc", "I3", "(i1,tr100,a3)"},
      {"ab", "2FI3", "(a2,f1.0,i1,tr1,a3)"},
      {"-5 +.5e-3 x", "ifA", "(i2,f7.0,tr1,a1)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.line, c.descriptor), c.format) << c.line << " / " << c.descriptor;
    EXPECT_EQ(FindFMT_Status, 0) << c.line;
  }
  std::string line = "12\t5", format;
  // FindFMT edits the line it is given, so the format is meant for the changed line and not for
  // the original text.
  FindFMT(0, line, "II", format);
  EXPECT_EQ(line, "12 5");  // the tab before a numeric field becomes a blank
}

TEST(FindFMT, DecodeErrorsAndMarkers) {
  struct Err {
    std::string line, descriptor;
    int status;
    std::string marker;  // report line 3
  };
  const Err cases[] = {
      {"abc 12", "2I", 10, " ---^"}, {"1,2", "II", 7, " --^"},      {"E5", "I", 5, "   ^----"},
      {"E5", "F", 11, "   ^----"},   {"1.5", "I", 3, " --^"},       {"12E5", "I", 5, " ---^"},
      {"1.2.3", "F", 4, " ----^"},   {"- 5", "I", 12, " --^"},      {"1 2", "IX", 6, "   ^----"},
      {"1EE2", "F", 4, " ---^"},     {"+E2", "F", 11, " --^"},      {"1 \tx", "I2", 8, " --^"},
  };
  for (const auto& c : cases) {
    FindFMT_Reset(10);
    std::string line = c.line, format;
    FindFMT(0, line, c.descriptor, format);
    EXPECT_EQ(FindFMT_Status, c.status) << c.line << " / " << c.descriptor;
    ASSERT_EQ(FindFMT_Report.count, 4) << c.line;
    // The message table starts with status -2, so an entry is found at status + 2: status 4 uses
    // entry 6.
    EXPECT_EQ(FindFMT_Report.lines[0], " " + std::string(Trim(FindFMT_Messages[std::size_t(c.status + 2)])));
    EXPECT_EQ(FindFMT_Report.lines[1], " '" + c.line + "'");
    // The marker is aligned with the quoted line above it, which begins with a blank and an
    // apostrophe. For "1,2" the caret at index 3 is under the comma.
    EXPECT_EQ(FindFMT_Report.lines[2], c.marker) << c.line;
    EXPECT_EQ(FindFMT_Report.lines[3], " => Please check your input file at line:     11 !");
  }
  FindFMT_Reset();
  std::string line = "1,2", format;
  FindFMT(0, line, "II", format);
  EXPECT_EQ(FindFMT_Report.lines[0], " FindFMT: invalid character in a numeric field !");
  // Blank descriptor: no line read, the line number still rises.
  FindFMT_Reset(4);
  FindFMT(0, line, "   ", format);
  EXPECT_EQ(FindFMT_Status, 1);
  EXPECT_EQ(FindFMT_Line_Number, 5);
  EXPECT_EQ(FindFMT_Report.count, 3);  // no marker at position 0
  EXPECT_EQ(FindFMT_Report.lines[0], " FindFMT: empty format descriptor (0 field) !");
  // A numeric field with no column at all ends the call without report lines.
  FindFMT_Reset();
  line = "    ";
  FindFMT(0, line, "I", format);
  EXPECT_EQ(FindFMT_Status, 8);
  // The status is the sure sign of a failure, not the report. The same status 8 came with four
  // report lines in the table above.
  EXPECT_EQ(FindFMT_Report.count, 0);
}

TEST(FindFMT, LongLinesInTheReport) {
  FindFMT_Reset();
  std::string line = std::string(135, '1') + ",", format;
  FindFMT(0, line, "I", format);
  EXPECT_EQ(FindFMT_Status, 7);
  // The report line has 132 columns: one blank and 131 characters of the 136 in the line.
  EXPECT_EQ(FindFMT_Report.lines[1], " " + std::string(131, '1'));  // no apostrophes, cut at 132
  EXPECT_EQ(FindFMT_Report.lines[2].size(), 132u);
  // A blank, two apostrophes and 129 characters make exactly 132 columns, the longest line that is
  // still quoted.
  line = std::string(128, '1') + ",";  // 129 characters: still quoted
  FindFMT(0, line, "I", format);
  EXPECT_EQ(FindFMT_Report.lines[1], " '" + line + "'");
  // The caret follows the leading blank and 129 dashes and so stands under the comma, the last
  // character of the line.
  EXPECT_EQ(FindFMT_Report.lines[2], " " + std::string(129, '-') + "^");
}

TEST(FindFMT, FormatRoomIsNeverExceeded) {
  FindFMT_Reset();
  std::string line = "1", format;
  FindFMT(0, line, std::string(200, 'I'), format);  // 200 items of "i1," need 600 columns
  EXPECT_EQ(FindFMT_Status, 9);
  // The format holds to its limit even when the call fails, so a caller may still copy it into a
  // text of that length.
  EXPECT_LE(format.size(), std::size_t(FindFMT_Format_Length));
  EXPECT_EQ(FindFMT_Report.lines[0], " FindFMT: format string length exceeded !");
}

TEST(FindFMT, ReadsUnitsSkippingCommentsAndEchoing) {
  const std::string in = std::string(TESTDATA_DIR) + "/findfmt_lines.dat";
  const std::string echo = test_scratch::Path("findfmt_echo.txt");
  const int u = Get_Free_Unit();
  ASSERT_EQ(platform::Open_Unit(u, in, {platform::File_Status::Old, platform::File_Action::Read}), 0);
  const int e = 60;
  ASSERT_EQ(platform::Open_Unit(e, echo, {platform::File_Status::Replace, platform::File_Action::Write}), 0);
  FindFMT_Reset();
  std::string line, format;
  FindFMT(u, line, "ii", format, e);
  EXPECT_EQ(FindFMT_Status, 0);
  EXPECT_EQ(Trim(line), "7 8");
  EXPECT_EQ(format, "(i1,i2)");
  EXPECT_EQ(FindFMT_Line_Number, 4);  // after "! ...", "# ...", a blank line
  FindFMT(u, line, "F", format, e);
  EXPECT_EQ(FindFMT_Status, 0);
  EXPECT_EQ(format, "(f4.0)");
  EXPECT_EQ(FindFMT_Line_Number, 5);
  FindFMT(u, line, "F", format, e);
  // The end of the file is the negative status -1, with a report of one line and no marker.
  EXPECT_EQ(FindFMT_Status, -1);
  EXPECT_EQ(FindFMT_Report.count, 1);
  // The unit number is right-aligned in four columns: unit 7 has three blanks before it, unit 12
  // has two.
  EXPECT_EQ(FindFMT_Report.lines[0], " => Non FATAL End of file !,  logical unit: " +
                                         std::string(u < 10 ? "   " : u < 100 ? "  " : " ") + std::to_string(u));
  platform::Close_Unit(u);
  platform::Close_Unit(e);
  std::ifstream f(echo);
  std::vector<std::string> rec;
  for (std::string s; std::getline(f, s);) rec.push_back(s);
  // The echo holds each line read, also the skipped comments and the blank line, in the order of
  // the file.
  EXPECT_EQ(rec, (std::vector<std::string>{"! comment", "# another", "", "7 8", "-1.5"}));
  std::remove(echo.c_str());
}

// ---------------------------------------------------------------------------------------
// Number and word readers
// ---------------------------------------------------------------------------------------
TEST(GETNUM, ReadsRealsAndIntegers) {
  float r[6];
  int iv[6], n = -1;
  GETNUM("12 -3.5 1.5E2 2e-2", r, iv, n);
  EXPECT_FALSE(Strings_Error_Flag);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(r[0], 12.0f);
  EXPECT_EQ(r[1], -3.5f);
  EXPECT_EQ(r[2], 150.0f);
  // Written the way the reader calculates it, in single precision, so that the comparison can be
  // exact; the literal 0.02f might differ in the last bit.
  EXPECT_EQ(r[3], 2.0f * (1.0f / 100.0f));
  // The integers come from the digits before the point and leave the exponent out: 1.5E2 gives 1,
  // not 150, and 2e-2 gives 2. The real array has the true values.
  EXPECT_EQ((std::vector<int>(iv, iv + 4)), (std::vector<int>{12, -3, 1, 2}));
  // Slots after the last number are set to zero, so nothing from an earlier call stays in them.
  EXPECT_EQ(r[4], 0.0f);
  EXPECT_EQ(iv[5], 0);
  GETNUM("1.2.3 - .", r, iv, n);
  ASSERT_EQ(n, 3);
  // A second point is passed over, so "1.2.3" reads as 1.23. A lone minus gives negative zero and
  // a lone point zero, all without an error.
  EXPECT_NEAR(r[0], 1.23f, 1e-6f);
  EXPECT_TRUE(std::signbit(r[1]));
  EXPECT_EQ(r[2], 0.0f);
  // A blank line is no error here, while Get_Numbers_Sigma reports one.
  GETNUM("    ", r, iv, n);
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(Strings_Error_Flag);
}

TEST(GETNUM, Failures) {
  float r[4];
  int iv[4], n = -1;
  // A leading plus is refused. n keeps the number of values read before the failure, here the 3.
  GETNUM("3 +5", r, iv, n);
  EXPECT_TRUE(Strings_Error_Flag);
  EXPECT_EQ(Strings_Error_Message, "The variable cannot be computed as a number in GETNUM ");
  EXPECT_EQ(n, 1);
  // A minus inside a number ends the reading with an error instead of starting a new number,
  // unlike in FindFMT.
  GETNUM("1-2", r, iv, n);
  EXPECT_EQ(Strings_Error_Message, "Limits of digit variable exceeded in GETNUM");
  GETNUM("1E2.5", r, iv, n);
  EXPECT_EQ(Strings_Error_Message, "Limits of digit variable exceeded in GETNUM");
  GETNUM("1.0D0", r, iv, n);
  EXPECT_TRUE(Strings_Error_Flag);
}

TEST(GETNUM, StoresNoMoreThanTheRoom) {
  float r[2] = {9, 9};
  int iv[2] = {9, 9}, n = -1;
  GETNUM("1 2 3 4", r, iv, n);
  // Surplus numbers are dropped without an error, so a full array may mean that the line had more.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(r[1], 2.0f);
  EXPECT_FALSE(Strings_Error_Flag);
  float v[1], s[1];
  Get_Numbers_Sigma("1(2) 3(4)", v, s, n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(s[0], 2.0f);
}

TEST(NumbersSigma, ValuesAndSigmas) {
  float v[5], s[5];
  int n = -1;
  Get_Numbers_Sigma("1.234(5) 12(3) 7 ! comment", v, s, n);
  EXPECT_FALSE(Strings_Error_Flag);
  ASSERT_EQ(n, 3);
  EXPECT_NEAR(v[0], 1.234f, 1e-6f);
  // The sigma counts in units of the last decimal of its value: (5) after three decimals is
  // 5/1000, and (3) after a whole number is 3. A number without brackets gets sigma 0.
  EXPECT_EQ(s[0], 5.0f / 1000.0f);
  EXPECT_EQ(v[1], 12.0f);
  EXPECT_EQ(s[1], 3.0f);
  EXPECT_EQ(v[2], 7.0f);
  EXPECT_EQ(s[2], 0.0f);
  Get_Numbers_Sigma("0.25(12) # c", v, s, n);
  EXPECT_EQ(n, 1);
  // The bracket may hold several digits: 12 after two decimals is 0.12.
  EXPECT_NEAR(s[0], 0.12f, 1e-7f);
  Get_Numbers_Sigma("1.5(3", v, s, n);
  EXPECT_EQ(Strings_Error_Message, "Wrong format using Standard values");
  // The bracket must follow its number directly. The 2 has been stored by the time the lone
  // bracket fails, so n is 1.
  Get_Numbers_Sigma("2 (3)", v, s, n);
  EXPECT_EQ(Strings_Error_Message, "Bad format");
  EXPECT_EQ(n, 1);
  Get_Numbers_Sigma("2(x)", v, s, n);
  EXPECT_EQ(Strings_Error_Message, "Bad format");
  EXPECT_EQ(n, 1);  // the value is stored before its sigma fails
  Get_Numbers_Sigma("! only a comment", v, s, n);
  EXPECT_FALSE(Strings_Error_Flag);
  EXPECT_EQ(n, 0);
  Get_Numbers_Sigma("   ", v, s, n);
  // A truly blank line is an error, while a line with just a comment is a valid line with no
  // numbers.
  EXPECT_EQ(Strings_Error_Message, "Blank line");
}

TEST(Words, CutFirstWordAndGetWords) {
  std::string line = "  alpha  beta gamma", word;
  int rest = -1, wl = -1;
  // The blanks before the word and after it go with it, so rest is the length of "beta gamma", 10.
  Cut_First_Word(line, &rest, &word, &wl);
  EXPECT_EQ(word, "alpha");
  EXPECT_EQ(wl, 5);
  EXPECT_EQ(Trim(line), "beta gamma");
  EXPECT_EQ(rest, 10);
  line = "x";
  Cut_First_Word(line, word);
  EXPECT_EQ(word, "x");
  EXPECT_EQ(Trim(line), "");
  line = "   ";
  Cut_First_Word(line, &rest, &word, &wl);
  EXPECT_EQ(wl, 0);
  EXPECT_EQ(word, "");

  std::vector<std::string> w(4);
  int n = -1;
  Get_Words("a \"b c\" d", w, n);
  EXPECT_FALSE(Strings_Error_Flag);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(w[1], "b c");
  EXPECT_EQ(w[2], "d");
  Get_Words("a \"b c", w, n);
  EXPECT_EQ(Strings_Error_Message, "Non balanced quotes!");
  // Words found before the open quote are kept and counted.
  EXPECT_EQ(n, 1);
  Get_Words("1 2 3 4 5 6", w, n);
  EXPECT_EQ(Strings_Error_Message, "Dimension of DIRE exceeded");
  // n is one more than the four places given. After this failure it must not be used as a loop
  // bound; the first four words are stored.
  EXPECT_EQ(n, 5);
  EXPECT_EQ(w[3], "4");
  Get_Words("a \"  \" b", w, n);  // an all-blank quoted word ends the splitting
  EXPECT_EQ(n, 1);
}

TEST(Words, ColumnsOfAnEditList) {
  int c = -1;
  NumCol_from_NumFmt("(3F10.4,2I5,5X)", c);
  // 3 * 10 + 2 * 5 + 5 = 45: repeat counts multiply the width, and decimals after the point do not
  // add to it.
  EXPECT_EQ(c, 45);
  EXPECT_FALSE(Strings_Error_Flag);
  NumCol_from_NumFmt(" ( i4, f8.2, x, e12.4 ) ", c);
  // 4 + 8 + 12 = 24: the x without a number adds no column. Blanks and small letters are allowed.
  EXPECT_EQ(c, 24);
  NumCol_from_NumFmt("(A10)", c);
  // Text items are refused, and the count returned is then 0.
  EXPECT_EQ(c, 0);
  EXPECT_EQ(Strings_Error_Message, "Illegal format string passed to subroutine:  NumCol_from_NumFmt");
  // Cleared so that the flag tested next comes from the lone bracket and not from the failure
  // before.
  Init_Err_Strings();
  NumCol_from_NumFmt("(", c);
  EXPECT_TRUE(Strings_Error_Flag);
}

// ---------------------------------------------------------------------------------------
// Number and fraction texts
// ---------------------------------------------------------------------------------------
TEST(NumberTexts, RealToText) {
  // The number fills the ten columns asked for and the rest of the forty is blank. The last digit
  // shows that 3.14 has no exact float.
  EXPECT_EQ(Real_To_Text(3.14f, 10), " 3.1400001" + std::string(30, ' '));
  // The sign costs one decimal, as the width stays the same.
  EXPECT_EQ(Trim(Real_To_Text(-3.14f, 10)), " -3.140000");
  // Nine digits do not fit eight columns, so the text changes to an exponent.
  EXPECT_EQ(Trim(Real_To_Text(123456789.0f, 8)), "0.12E+09");
  EXPECT_EQ(Trim(Real_To_Text(std::numeric_limits<float>::quiet_NaN(), 6)), "   NaN");
  // Negative infinity is written without its sign.
  EXPECT_EQ(Trim(Real_To_Text(-std::numeric_limits<float>::infinity(), 5)), "  INF");
  EXPECT_EQ(Real_To_Text(1.0f, 40).size(), 40u);
}

TEST(NumberTexts, ValueSigma) {
  struct Case {
    float value, sigma;
    std::string text;
  };
  // A sigma whose first digit is 1 keeps two digits, others one: 0.0123 gives (12) and three
  // decimals in the value, 0.2 gives (2) and one decimal. Large sigmas are written as whole
  // numbers, as in 1234(45), and a zero sigma gives the plain value without brackets.
  const Case cases[] = {
      {1.2345f, 0.0123f, " 1.235(12)"},  {1.2345f, 0.0019f, " 1.2345(19)"}, {-5.0f, 0.2f, "-5.0(2)"},
      {123.0f, 2.5f, " 123(3)"},         {1234.0f, 45.0f, " 1234(45)"},     {3.14159f, 0.0f, "  3.14159"},
      {-2.5f, 0.0f, "  -2.5000"},        {12345678.0f, 0.0f, " 0.12E+08"},  {0.5f, 0.05f, " 0.50(5)"},
      {1.5f, 1.0e-7f, " 1.50000000(10)"}, {7.0f, 20.0f, " 7(20)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value_Sigma_Text(c.value, c.sigma), c.text) << c.value << " " << c.sigma;
  // Sigma digits that do not fit the text cost the value its last character.
  EXPECT_EQ(Value_Sigma_Text(-0.5f, 0.000123f, 16), "-0.5000(1)");
  // Negative and not-a-number sigmas end.
  EXPECT_EQ(Value_Sigma_Text(1.2345f, -0.0123f), " 1.235(12)");
  EXPECT_EQ(Value_Sigma_Text(2.0f, std::numeric_limits<float>::quiet_NaN()), "  2.00000(NaN)");
}

TEST(NumberTexts, Fractions) {
  // Whether a number counts as a fraction depends on a tolerance shared through QZTV_Math_General,
  // so it is set here and not left to what ran before.
  QZTV_Math_General::Set_Epsg_Default();
  const std::pair<float, const char*> cases[] = {
      {0.5f, "+1/2"},  {-0.25f, "-1/4"},      {0.6666667f, "+2/3"},      {1.5f, "+3/2"},
      {3.0f, "+3"},    {0.0f, "0"},           {-2.0f, "-2"},             {0.123f, "+0.1230"},
      {-0.123f, "-0.1230"}, {24.5f, "+24.5000"}, {0.04f, "+0.0400"},     {13.0f / 24.0f, "+13/24"},
      {1000.0f, "+***"}, {-1000.0f, "****"},   {20000.5f, "+*********"},
  };
  // Numbers with no matching fraction are written with four decimals, and those too wide for their
  // columns become asterisks.
  for (auto [x, t] : cases) EXPECT_EQ(Real_To_Fraction_Text(x), t) << x;
  const std::pair<float, const char*> cases9[] = {{1.25f, "+5/4"},    {0.1f, "+0.100"},  {-0.1f, "-0.1000"},
                                                  {10.5f, "+10.500"}, {150.0f, "+**"},   {-150.0f, "***"}};
  // The shorter form has fewer columns: 0.1 keeps three decimals, and 150 already overflows where
  // the longer form first does so at 1000 in these tables.
  for (auto [x, t] : cases9) EXPECT_EQ(Real_To_Fraction_Text_9(x), t) << x;
  EXPECT_EQ(Real_To_Fraction_Text(0.3335f), "+0.3335");
  QZTV_Math_General::Set_Epsg(0.001f);
  // 0.3335 differs from 1/3 by about 0.00017, inside the tolerance 0.001 but outside the default.
  EXPECT_EQ(Real_To_Fraction_Text(0.3335f), "+1/3");
  // Set back at once, since the tolerance outlives this test.
  QZTV_Math_General::Set_Epsg_Default();
  // The leading plus of each component is dropped.
  EXPECT_EQ(Vector_To_Fraction_Text({0.5f, -0.25f, 1.0f}), "(1/2,-1/4,1)");
  EXPECT_EQ(Vector_To_Fraction_Text({0.0f, 0.0f, 0.5f}), "(0,0,1/2)");
  EXPECT_EQ(Vector_To_Fraction_Text({0.183f, 0.5f, 0.0f}), "(0.1830,1/2,0)");
  EXPECT_EQ(Vector_To_Fraction_Text_9({0.0f, 0.5f, 0.25f}), "(0,1/2,1/4)");
}

// ---------------------------------------------------------------------------------------
// Setting and component texts
// ---------------------------------------------------------------------------------------
TEST(SettingTexts, FractionFromText) {
  struct Case {
    const char* text;
    float value;
  };
  // A blank or a bare sign means 1 or -1, which is what is left of "x" or "-x" once the letter is
  // taken away.
  const Case cases[] = {{"1/2", 0.5f}, {"-3/4", -0.75f}, {"2", 2.0f}, {"   ", 1.0f}, {"+", 1.0f},
                        {"-", -1.0f},  {"0.25", 0.25f},  {"-1/3", -1.0f / 3.0f}};
  Init_Err_Strings();
  for (const auto& c : cases) {
    float v = -99;
    Fraction_From_Text(c.text, v);
    EXPECT_EQ(v, c.value) << c.text;
  }
  EXPECT_FALSE(Strings_Error_Flag);
  float v = -99;
  Fraction_From_Text("1/x", v);
  // A failed reading gives 0, not the value the variable had.
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(Strings_Error_Message, " The provided symbol is illegal: x");
}

TEST(SettingTexts, RowsFromComponents) {
  struct Case {
    const char* text;
    std::array<float, 3> coef;
  };
  // Terms without a letter are ignored: "-x+2y+1/2" gives {-1, 2, 0}. A divisor may stand on
  // either side of the letter, as in "2x/3" and "1/2x". Unknown letters give a row of zeros
  // without an error.
  const Case cases[] = {{"-x+y", {-1, 1, 0}},     {"-x+2y+1/2", {-1, 2, 0}}, {"x-y+1/3", {1, -1, 0}},
                        {"2x/3-z", {2.0f / 3.0f, 0, -1}}, {"-x/2", {-0.5f, 0, 0}}, {"+x+y+z", {1, 1, 1}},
                        {"-x-y-z", {-1, -1, -1}}, {"a+b", {0, 0, 0}},        {"-x-y-z-1", {0, 0, 0}},
                        {"1/2x + y", {0.5f, 1, 0}}, {"y-x", {-1, 1, 0}}};
  for (const auto& c : cases) {
    Init_Err_Strings();
    // The nines show that all three coefficients are written, also those whose letter is absent.
    std::array<float, 3> coef{9, 9, 9};
    Row_From_Component_Text(c.text, coef, "xyz");
    EXPECT_EQ(coef, c.coef) << c.text;
    EXPECT_FALSE(Strings_Error_Flag) << c.text;
  }
  std::array<float, 3> coef{};
  // A letter may appear just once in a component; the coefficients are not added up.
  Row_From_Component_Text("x+x", coef, "xyz");
  EXPECT_EQ(Strings_Error_Message, " The provided symbol is illegal: x+x");
}

TEST(SettingTexts, MatricesAndSettings) {
  const Matrix3 unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const Matrix3 hex{{{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}};
  Matrix3 m{};
  std::array<float, 3> o{9, 9, 9};
  // Each component becomes one row: "a+b" is {1, 1, 0} and "-a+b" is {-1, 1, 0}.
  Matrix_From_Triplet_Text("a+b, -a+b, c", m, "abc");
  EXPECT_EQ(m, hex);
  EXPECT_FALSE(Strings_Error_Flag);
  Setting_Text_To_Matrix("a,b,c;0,0,0", m, o);
  EXPECT_EQ(m, unit);
  EXPECT_EQ(o, (std::array<float, 3>{0, 0, 0}));
  // Capital letters and enclosing brackets are accepted.
  Setting_Text_To_Matrix("(A+B,-A+B,C;1/2,0,0)", m, o);
  EXPECT_EQ(m, hex);
  EXPECT_EQ(o, (std::array<float, 3>{0.5f, 0, 0}));
  // The two halves may come in either order; the one with the letters is taken as the matrix.
  Setting_Text_To_Matrix("1/2,0,0;a,b,c", m, o);
  EXPECT_EQ(m, unit);
  EXPECT_EQ(o[0], 0.5f);
  // The last argument names the three axis letters and, as its fourth character, the separator.
  Setting_Text_To_Matrix("x,y,z|1/4,1/4,1/4", m, o, "xyz|");
  EXPECT_EQ(m, unit);
  EXPECT_EQ(o[2], 0.25f);
  EXPECT_FALSE(Strings_Error_Flag);
  Setting_Text_To_Matrix("a,b,q;0,0,0", m, o);
  EXPECT_FALSE(Strings_Error_Flag);
  // An unknown letter raises no error and leaves a row of zeros, so a caller that needs an
  // invertible matrix has to test it.
  EXPECT_EQ(m[2], (std::array<float, 3>{0, 0, 0}));
  Setting_Text_To_Matrix("a,b,c", m, o);
  EXPECT_EQ(Strings_Error_Message, " No appropriate separator (;) is present in the input string:a,b,c");
  Setting_Text_To_Matrix("a,b,c;0,0", m, o);
  EXPECT_EQ(Strings_Error_Message, " Bad origin setting...: 0,0");
  // Both halves are wrong here, and the message that remains is the one about the origin.
  Setting_Text_To_Matrix("a+a,b,c;0,0,x", m, o);
  EXPECT_EQ(Strings_Error_Message,
            " Bad origing setting...:  The provided symbol is illegal: x :: 0,0,x");
}

TEST(SettingTexts, MatrixToSettingText) {
  struct Case {
    Matrix3 m;
    const char* text;
  };
  const Case cases[] = {
      {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, "a,b,c"},
      {{{{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}}, "a+b,-a+b,c"},
      {{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, "b,-a,c"},
      {{{{0.5f, 0.5f, 0}, {0, -2, 0}, {0, 0, 1}}}, "a/2+b/2,-2b,c"},
      {{{{2, 0, 0}, {0, 1, 0}, {1, 0, -1}}}, "2a,b,a+-c"},
      {{{{-0.5f, 1.5f, 0}, {5.5f, 0, 0}, {0, 0, -1}}}, "-a/2+3b/2,11a/2,-c"},
      {{{{0.7071f, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, "0.7071a,b,c"},
  };
  for (const auto& c : cases) {
    std::string t;
    // Halves become fractions, 1.5 being "3b/2", and a number with no fraction keeps four
    // decimals. In the fifth case the -1 that follows another term is written as "+-c", which the
    // reader below must accept.
    Matrix_To_Setting_Text(c.m, t, "abc");
    EXPECT_EQ(t, c.text);
    // Reading the text back gives the matrix.
    Matrix3 back{};
    // The tolerance of the comparison that follows allows for the four decimals of 0.7071.
    Matrix_From_Triplet_Text(t, back, "abc");
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(back[i][j], c.m[i][j], 1e-4f) << c.text;
  }
}

// ---------------------------------------------------------------------------------------
// Stored file lines and keyword readers
// ---------------------------------------------------------------------------------------
TEST(FileLines, CountAndGet) {
  const std::string file = std::string(TESTDATA_DIR) + "/strings_keywords.txt";
  int n = -1;
  Count_File_Lines(file, n);
  EXPECT_EQ(n, 5);
  Count_File_Lines(file, n, "atom");
  EXPECT_EQ(n, 3);
  Count_File_Lines(file, n, "");
  // An empty keyword counts nothing, whereas leaving it out counts all the lines.
  EXPECT_EQ(n, 0);
  Count_File_Lines("no_such_file.dat", n);
  // A missing file also gives 0, the same as a file without a match.
  EXPECT_EQ(n, 0);
  std::vector<std::string> lines(3);
  // Five lines are asked for and the vector has three places; its size sets the limit, without an
  // error.
  Get_File_Lines(file, 5, lines);  // never more than the room
  EXPECT_FALSE(Strings_Error_Flag);
  EXPECT_EQ(lines[0], "Title  Demo");
  EXPECT_EQ(lines[2], "# x");
  Get_File_Lines("x.dat", 2, lines);
  EXPECT_EQ(Strings_Error_Message, "The filex.dat does not exist ");
  EXPECT_EQ(Get_Free_Unit(), Get_Free_Unit());
}

TEST(FileLines, KeywordReaders) {
  const std::vector<std::string> lines{"! comment", "Title  Demo", "CELL 5.0 6.0 7.0 90 90 90", "Spgr P 1",
                                       "# cell 1 2", "CELL 5.123(4) 6.0(2)"};
  std::string text;
  // first is both the line to start from and, after a match, the line found. Lines count from 1,
  // so "CELL" is found at 3.
  int first = 1;
  Get_Keyword_Text(lines, first, 4, "cell", text);
  EXPECT_EQ(text, "5.0 6.0 7.0 90 90 90");
  EXPECT_EQ(first, 3);
  first = 1;
  Get_Keyword_Text(lines, first, 4, "spgr", text);
  EXPECT_EQ(text, "P 1");
  EXPECT_EQ(first, 4);
  first = 4;
  Get_Keyword_Text(lines, first, 4, "cell", text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(first, 4);
  float r[8];
  int iv[8], count = -1;
  first = 1;
  // The last line, 99, is far beyond the six in the vector; the search stops at its end.
  Get_Keyword_Numbers(lines, first, 99, "cell", r, iv, count, '\0', &text);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(r[3], 90.0f);
  EXPECT_EQ(iv[2], 7);
  EXPECT_EQ(first, 3);
  first = 1;
  // The first word after the keyword is split off and the rest read as numbers. Here there are
  // none, which gives a count of 0.
  Get_Keyword_Word_Numbers(lines, first, 6, "title", text, r, iv, count);
  EXPECT_EQ(text, "Demo");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(r[0], 0.0f);
  EXPECT_EQ(first, 2);
  // The caller's comment character hides a line that holds the keyword.
  first = 5;
  Get_Keyword_Numbers(lines, first, 6, "cell", r, iv, count, '#');
  EXPECT_EQ(count, 0);  // "5.123(4)" is no plain number
  EXPECT_TRUE(Strings_Error_Flag);
  EXPECT_EQ(first, 5);  // left where it was after a failure
  first = 5;
  Get_Keyword_Text(lines, first, 5, "cell", text, '#');
  EXPECT_EQ(text, "");
  float v[4], s[4];
  first = 5;
  Get_Keyword_Numbers_Sigma(lines, first, 6, "cell", v, s, count, '#');
  EXPECT_FALSE(Strings_Error_Flag);
  EXPECT_EQ(count, 2);
  EXPECT_NEAR(v[0], 5.123f, 1e-6f);
  EXPECT_EQ(s[0], 4.0f / 1000.0f);
  EXPECT_NEAR(s[1], 0.2f, 1e-7f);
  EXPECT_EQ(first, 6);
}

}  // namespace strings_test

// List-directed input: the cases beyond the gfortran reference table (texts of any length,
// containers, reads that run over several records of a unit).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/format.h"
#include "platform/units.h"

namespace list_in_test {

namespace {

using namespace platform;

TEST(List_Input, Texts_Of_Any_And_Fixed_Length) {
  std::string a, b, c;
  Fixed_Text fixed{c, 3};
  ASSERT_EQ(List_Read("word 'two words'  abcdef", a, b, fixed), 0);
  EXPECT_EQ(a, "word");
  EXPECT_EQ(b, "two words");
  EXPECT_EQ(c, "abc");
  ASSERT_EQ(List_Read("\"x\"", fixed), 0);
  EXPECT_EQ(c, "x  ");
}

TEST(List_Input, Containers_And_Repeats_Across_Kinds) {
  std::vector<double> v(3, -1.0);
  std::array<int, 2> n{};
  std::complex<float> z;
  float x = 0.0f;
  ASSERT_EQ(List_Read("2*3 ,4.5e-1, 1 2 1.5 -2d0 5", n, x, v, z), 0);
  EXPECT_EQ(n[0], 3);
  EXPECT_EQ(n[1], 3);
  EXPECT_EQ(x, 4.5e-1f);
  EXPECT_EQ(v, (std::vector<double>{1.0, 2.0, 1.5}));
  EXPECT_EQ(z, std::complex<float>(-2.0f, 5.0f));  // a complex item is its two parts
  EXPECT_EQ(List_Read("1 2 3 4 5 6", n, x, v, z), IOSTAT_END);
  EXPECT_EQ(v[2], 6.0);
  EXPECT_EQ(z, std::complex<float>(-2.0f, 5.0f));
}

TEST(List_Input, Error_Names_The_Item) {
  int a = 0, b = 0, c = -5;
  EXPECT_EQ(List_Read("1 2 x", a, b, c), IOSTAT_READ_VALUE);
  EXPECT_EQ(Iostat_Message(IOSTAT_READ_VALUE), "Bad integer for item 3 in list input");
  EXPECT_EQ(a + b, 3);
  EXPECT_EQ(c, -5);
  // A later successful read forgets the message.
  EXPECT_EQ(List_Read("1", a), 0);
  EXPECT_EQ(Iostat_Message(IOSTAT_READ_VALUE), "Bad value during read");
}

TEST(List_Input, Records_Of_A_Unit) {
  char templ[] = "/tmp/hv_listin_test_XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  std::filesystem::path dir(templ);
  std::string file = (dir / "in.txt").string();
  std::ofstream(file) << "1 2\n\n  3 'a b'\n4 / 99\n5 6 7\n8\n";
  int u = Get_Free_Unit_Number();
  ASSERT_EQ(Open_Unit(u, file, {File_Status::Old, File_Action::Read}), 0);
  int i = 0, j = 0, k = 0, m = -1;
  std::string s;
  // The read goes on over an empty record until every item has a value.
  ASSERT_EQ(List_Read_Unit(u, i, j, k, s), 0);
  EXPECT_EQ(i * 100 + j * 10 + k, 123);
  EXPECT_EQ(s, "a b");
  // A slash ends the read; the next read starts on the next record.
  ASSERT_EQ(List_Read_Unit(u, i, m), 0);
  EXPECT_EQ(i, 4);
  EXPECT_EQ(m, -1);
  ASSERT_EQ(List_Read_Unit(u, i), 0);
  EXPECT_EQ(i, 5);  // the rest of a record is passed over
  ASSERT_EQ(List_Read_Unit(u, i, j), IOSTAT_END);
  EXPECT_EQ(i, 8);
  Close_Unit(u);
  std::filesystem::remove_all(dir);
}

TEST(List_Input, Text_With_Several_Records) {
  int a = 0, b = 0;
  ASSERT_EQ(List_Read("\n 7\n8", a, b), 0);
  EXPECT_EQ(a * 10 + b, 78);
  bool t = false, f = true;
  ASSERT_EQ(List_Read(".TRUE., f", t, f), 0);
  EXPECT_TRUE(t);
  EXPECT_FALSE(f);
}

// A word read on its own takes a shortcut for the plain decimal forms: the same bits, return
// code and message as the list-directed read, for every form it takes or leaves to that read.
TEST(List_Input, One_Word_Reads_As_The_List_Read) {
  std::vector<std::string> words = {
      "1", "-1", "+5", ".5", "5.", "-.5", "+.5e1", "0", "-0", "-0.0e0", "007", "1.0d3", "1.0D-3", "2q2", "2Q+2",
      "1e5", "1E+05", "1+3", "1.5-3", "-2.5-0", "1e0009", "1e00009", "16777217", "16777217.000000001",
      "0.1", "0.30000001192092896", "3.4028235e38", "3.4028236e38", "3.5e38", "1e39", "-1e39", "1.4e-45", "7e-46",
      "7.1e-46", "1e-50", "1.17549435e-38", "5.87747175e-39", "1234567890123456789012345678901234567890",
      "12345678901234567890123456789012345678901", "0.000000000000000000000000000000000000001",
      "1e9999", "1e-9999", "0e9999", "9999999e10", "9999999e-10", "9999999e11", "9999999e-11", "1.234567e-3",
      "0.0000001234567", "-000.0012345670", "16777215", "16777216", "16777219", "1677721.9e1", "322.4854",
      "0.1000000", "8388609.5", "3.4028234e38", "1e-38", "1.0e-10", "-7.654321D+10",
      // Left to the list-directed read: repeats, nulls, slashes, special values and refusals.
      "3*2.5", "3*", "0*1", "2*-1.5e2", ";", "7;8", "/", "1/2", "/5", "inf", "-Infinity", "nan", "NaN(1)", ".", "-",
      "+", "e5", "1e", "1e+", "1.2.3", "1..", "--1", "+-1", "1ee5", "1e5e5", "1d", "0x10", "1,5", "'5'", "5'", "1 ",
      "1\r", "T", "1e5.0", "1.5x", "\x01", "1_000"};
  // And numbers of every magnitude in every exponent form, most of them not exact in single.
  std::uint64_t seed = 113;
  const auto next = [&seed] { return (seed = seed * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
  const char* letters[] = {"e", "E", "d", "D", "q", "Q", "", "e+", "D-", "-", "+"};
  for (int k = 0; k < 20000; ++k) {
    std::string w = next() % 4 == 0 ? "-" : (next() % 4 == 0 ? "+" : "");
    const int digits = 1 + int(next() % 12);
    const int point = int(next() % (digits + 2)) - 1;
    for (int d = 0; d < digits; ++d) {
      if (d == point) w += '.';
      w += char('0' + next() % 10);
    }
    if (next() % 3 != 0) w += letters[next() % 11] + std::to_string(int(next() % 100) - 50);
    words.push_back(w);
  }
  for (const std::string& w : words) {
    float a = 7.0f, b = 7.0f;
    const int ra = List_Read(w, a);
    const std::string ma = Iostat_Message(IOSTAT_READ_VALUE);
    const int rb = List_Read_Word(w, b);
    EXPECT_EQ(ra, rb) << w;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << w << " " << a << " " << b;
    EXPECT_EQ(ma, Iostat_Message(IOSTAT_READ_VALUE)) << w;
  }
  float x = 0.0f;
  EXPECT_EQ(List_Read_Word("1.0d3", x), 0);
  EXPECT_EQ(x, 1000.0f);
  EXPECT_EQ(List_Read_Word("1+3", x), 0);
  EXPECT_EQ(x, 1000.0f);
  EXPECT_EQ(List_Read_Word("16777217", x), 0);
  EXPECT_EQ(x, 16777216.0f);  // the halfway case to the even neighbour
  EXPECT_EQ(List_Read_Word("1.2.3", x), IOSTAT_READ_VALUE);
  // In a record the word ends at a blank, a tab or a comma, and its length is told.
  struct In_Record {
    const char* text;
    int ios;
    float value;
    std::size_t length;
  };
  for (const In_Record& r : std::vector<In_Record>{{"1.5e3, 7", 0, 1500.0f, 5},
                                                   {"-2.5\t3", 0, -2.5f, 4},
                                                   {"+.5 x", 0, 0.5f, 3},
                                                   {"3*2.5 9", 0, 2.5f, 5},
                                                   {"1.5x,2", IOSTAT_READ_VALUE, 0.0f, 4},
                                                   {"1e5e5 2", IOSTAT_READ_VALUE, 0.0f, 5},
                                                   {"7", 0, 7.0f, 1}}) {
    std::size_t length = 99;
    x = 0.0f;
    EXPECT_EQ(List_Read_Word(r.text, x, &length), r.ios) << r.text;
    EXPECT_EQ(length, r.length) << r.text;
    if (r.ios == 0) {
      EXPECT_EQ(x, r.value) << r.text;
    }
  }
}

}  // namespace

}  // namespace list_in_test

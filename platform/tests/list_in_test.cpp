// List-directed input: the cases beyond the gfortran reference table (texts of any length,
// containers, reads that run over several records of a unit).
#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/format.h"
#include "platform/units.h"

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

}  // namespace

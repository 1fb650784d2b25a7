// Formatted and list-directed input against tables of results that gfortran produced for the
// same reads (tools/fortran_reference/input_reference.py), plus the cases that the tables
// cannot hold (std::string items, format errors, reads from units).
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/units.h"

namespace format_in_test {

namespace {

using namespace platform;

std::string unescape(const std::string& s, bool records) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 3, "\\s{") == 0 && s.find('}', i) != std::string::npos) {
      // \s{N}: N blanks, which an editor would not keep at the end of a line.
      const size_t close = s.find('}', i);
      r.append(std::stoul(s.substr(i + 3, close - i - 3)), ' ');
      i = close;
    } else if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 't' || s[i + 1] == 'n')) {
      r += s[i + 1] == 't' ? '\t' : (records ? '\n' : 'n');
      ++i;
    } else {
      r += s[i];
    }
  }
  return r;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> f;
  size_t p = 0;
  for (;;) {
    size_t t = line.find('\t', p);
    f.push_back(line.substr(p, t == std::string::npos ? std::string::npos : t - p));
    if (t == std::string::npos) break;
    p = t + 1;
  }
  return f;
}

// The items of one case, starting as the sentinels the reference program used.
struct Case_Items {
  // deque: the items keep their addresses as the lists grow (and deque<bool> holds bools)
  std::deque<int> ints;
  std::deque<float> reals;
  std::deque<double> doubles;
  std::deque<bool> logicals;
  std::deque<std::string> texts;
  In_List list;

  explicit Case_Items(const std::string& kinds) {
    for (char c : kinds) {
      switch (c) {
        case 'i': ints.push_back(-99); list.push_back({In_Item::Kind::Integer, &ints.back()}); break;
        case 'r': reals.push_back(-99.0f); list.push_back({In_Item::Kind::Real4, &reals.back()}); break;
        case 'd': doubles.push_back(-99.0); list.push_back({In_Item::Kind::Real8, &doubles.back()}); break;
        case 'l': logicals.push_back(true); list.push_back({In_Item::Kind::Logical, &logicals.back()}); break;
        case 't':  // character(len=60)
          texts.push_back("????????" + std::string(52, ' '));
          list.push_back({In_Item::Kind::Text, &texts.back(), 60});
          break;
        default: texts.push_back("????????"); list.push_back({In_Item::Kind::Text, &texts.back(), 8}); break;
      }
    }
  }

  std::vector<std::string> shown(const std::string& kinds) const {
    std::vector<std::string> v;
    size_t ni = 0, nr = 0, nd = 0, nl = 0, na = 0;
    char buf[32];
    for (char c : kinds) {
      switch (c) {
        case 'i': v.push_back(std::to_string(ints[ni++])); break;
        case 'r': {
          std::uint32_t u;
          std::memcpy(&u, &reals[nr++], 4);
          std::snprintf(buf, sizeof buf, "%08X", u);
          v.push_back(buf);
          break;
        }
        case 'd': {
          std::uint64_t u;
          std::memcpy(&u, &doubles[nd++], 8);
          std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(u));
          v.push_back(buf);
          break;
        }
        case 'l': v.push_back(logicals[nl++] ? "T" : "F"); break;
        default: v.push_back("[" + texts[na++] + "]"); break;
      }
    }
    return v;
  }
};

struct Temp_Dir {
  std::filesystem::path path;
  Temp_Dir() {
    char templ[] = "/tmp/hv_input_test_XXXXXX";
    path = ::mkdtemp(templ);
  }
  ~Temp_Dir() { std::filesystem::remove_all(path); }
};

// Runs every case of a reference table; returns the descriptions of the cases that differ.
std::vector<std::string> run_table(const std::string& file, bool formatted, int& count) {
  std::ifstream in(std::string(TESTDATA_DIR) + "/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::vector<std::string> failures;
  Temp_Dir dir;
  std::string line;
  count = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split_tabs(line);
    size_t base = formatted ? 4 : 3;
    if (f.size() < base + 2) {
      failures.push_back("malformed line: " + line);
      continue;
    }
    ++count;
    const std::string& mode = f[0];
    const std::string& kinds = f[1];
    std::string fmt = formatted ? f[2] : "";
    std::string input = unescape(f[base - 1], mode == "U");
    int want_ios = std::stoi(f[base]);
    std::string want_msg = f[base + 1];
    std::vector<std::string> want(f.begin() + static_cast<long>(base) + 2, f.end());

    Case_Items items(kinds);
    int ios;
    if (mode == "S") {
      ios = formatted ? Read_Text_List(input, fmt, items.list) : List_Read_Text(input, items.list);
    } else {
      std::string path = (dir.path / "case.txt").string();
      {
        std::ofstream out(path, std::ios::binary);
        if (!input.empty()) out << input << '\n';
      }
      int u = Get_Free_Unit_Number();
      Open_Unit(u, path, {File_Status::Old, File_Action::Read});
      ios = formatted ? Read_Unit_List(u, fmt, items.list) : List_Read_Unit_List(u, items.list);
      std::string msg_now = ios ? Iostat_Message(ios) : "";
      Close_Unit(u);
      if (ios && msg_now != want_msg) failures.push_back(line + "  => message [" + msg_now + "]");
    }
    std::string got_msg = ios ? Iostat_Message(ios) : "";
    std::vector<std::string> got = items.shown(kinds);
    std::ostringstream why;
    if (ios != want_ios) why << " iostat " << ios;
    if (mode == "S" && ios && got_msg != want_msg) why << " message [" << got_msg << "]";
    if (got != want) {
      why << " values";
      for (auto& g : got) why << ' ' << g;
    }
    if (!why.str().empty()) failures.push_back(line + "  =>" + why.str());
  }
  return failures;
}

TEST(Formatted_Input, Matches_Reference_Table) {
  int count = 0;
  auto failures = run_table("formatin_cases.txt", true, count);
  EXPECT_GT(count, 50);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

TEST(List_Input, Matches_Reference_Table) {
  int count = 0;
  auto failures = run_table("listin_cases.txt", false, count);
  EXPECT_GT(count, 50);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

TEST(Formatted_Input, Text_Of_Any_Length) {
  std::string a = "x", b = "y";
  // A bare A takes the rest of the record for a text of any length.
  EXPECT_EQ(Read("key  value with blanks  ", "(A3,2X,A)", a, b), 0);
  EXPECT_EQ(a, "key");
  EXPECT_EQ(b, "value with blanks  ");
  // Aw gives w characters, blank-padded beyond the record.
  EXPECT_EQ(Read("ab", "(A4)", a), 0);
  EXPECT_EQ(a, "ab  ");
  // Past the end of the record the rest is empty.
  EXPECT_EQ(Read("ab", "(T5,A)", a), 0);
  EXPECT_EQ(a, "");
}

TEST(Formatted_Input, Mixed_List_With_Containers) {
  int n = 0;
  std::array<float, 3> v{};
  std::complex<double> z;
  std::string label;
  bool flag = false;
  Fixed_Text name{label, 4};
  ASSERT_EQ(Read("  3 1.0 2.5-15.  0.25 -0.50 T Fe", "(I3,3F4.1,2F6.2,L2,1X,A)", n, v, z, flag, name), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 2.5f);
  EXPECT_EQ(v[2], -15.0f);
  EXPECT_EQ(z, std::complex<double>(0.25, -0.5));
  EXPECT_TRUE(flag);
  EXPECT_EQ(label, "Fe  ");
}

TEST(Formatted_Input, Records_Of_A_Text) {
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(Read("1\n2\n3\n", "(I2/I2/I2)", a, b, c), 0);
  EXPECT_EQ(a + b * 10 + c * 100, 321);
  // Reversion takes the next record; a text with no more records gives the end of file.
  EXPECT_EQ(Read("1 2\n3", "(2I2)", a, b, c), 0);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(Read("1 2", "(2I2)", a, b, c), IOSTAT_END);
  EXPECT_EQ(Iostat_Message(IOSTAT_END), "End of file");
  // A literal in the format steps over the text it would have written.
  EXPECT_EQ(Read("N=  42", "('N=',I4)", a), 0);
  EXPECT_EQ(a, 42);
}

TEST(Formatted_Input, Errors) {
  int i = 7;
  float x = 1.0f;
  std::string s;
  EXPECT_EQ(Read("12", "(I2", i), IOSTAT_FORMAT);
  EXPECT_NE(Iostat_Message(IOSTAT_FORMAT).find("(I2"), std::string::npos);
  EXPECT_EQ(Read("12", "(F5.1)", i), IOSTAT_FORMAT);
  EXPECT_EQ(Iostat_Message(IOSTAT_FORMAT).substr(0, 59),
            "Expected INTEGER for item 1 in formatted transfer, got REAL");
  EXPECT_EQ(Read("ab", "(I2)", s), IOSTAT_FORMAT);
  EXPECT_EQ(Read("12", "(1X)", i), IOSTAT_FORMAT);  // no descriptor for the item, ever
  EXPECT_EQ(i, 7);
  // Items before the failing one keep what was read.
  EXPECT_EQ(Read(" 5 x.5", "(I2,F4.1)", i, x), IOSTAT_READ_VALUE);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(Iostat_Message(IOSTAT_READ_VALUE), "Bad value during floating point read");
}

TEST(Formatted_Input, Reads_Without_Items_Pass_Records) {
  Temp_Dir dir;
  std::string path = (dir.path / "r.txt").string();
  std::ofstream(path) << "first\nsecond\nthird\n";
  int u = Get_Free_Unit_Number();
  ASSERT_EQ(Open_Unit(u, path, {File_Status::Old}), 0);
  std::string s;
  EXPECT_EQ(Read_Unit(u, "(A)"), 0);
  EXPECT_EQ(Read_Unit(u, "(A)", s), 0);
  EXPECT_EQ(s, "second");
  EXPECT_EQ(List_Read_Unit(u), 0);
  EXPECT_EQ(List_Read_Unit(u), IOSTAT_END);
  Close_Unit(u);
}

}  // namespace

namespace {

// The decimal text of an F field as the field means it: its digits, the point the descriptor
// implies when none is written, the scale factor; converted by the C library.
struct Real_Case {
  const char* field;
  int d, scale;
  const char* decimal;  // the number the field holds, for strtof/strtod
};

}  // namespace

// The common fields (sign, digits, at most one point, blanks around) take a short route to
// their value; every value must be the C library's conversion of the field's decimal number,
// to the bit, in each rounding mode, also for the double kept beside a single and for doubles.
TEST(Formatted_Input, Plain_Real_Fields_As_The_Library_Converts_Them) {
  const Real_Case cases[] = {
      {"  0.31200", 0, 0, "0.31200"},       {" -0.00009", 0, 0, "-0.00009"},   {"  2171.00", 0, 0, "2171.00"},
      {"     -0.0", 0, 0, "-0.0"},          {"        -", 0, 0, "0"},          {"         ", 3, 0, "0"},
      {"        .", 0, 0, "0"},             {"     1234", 3, 0, "1.234"},      {"    -1234", 2, 1, "-1.234"},
      {"     12.5", 3, -2, "1250"},         {" 16777215", 0, 0, "16777215"},   {" 16777216", 0, 0, "16777216"},
      {" 16777217", 0, 0, "16777217"},      {"0.1234567", 0, 0, "0.1234567"},  {".00000000001", 0, 0, ".00000000001"},
      {"123456789012", 0, 0, "123456789012"}, {"9007199254740993", 0, 0, "9007199254740993"},
      {"  1.5   ", 0, 0, "1.5"},            {"+7.", 0, 0, "7"},                {"0.3333333333", 0, 0, "0.3333333333"},
      {"1e", 0, 0, nullptr},                {"1 5", 0, 0, "15"},               {"1.5-3", 0, 0, "1.5e-3"},
      {"0.20400E+01", 0, 0, "2.04"},
  };
  const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  for (int mode : modes) {
    std::fesetround(mode);
    for (const Real_Case& c : cases) {
      SCOPED_TRACE(std::string("[") + c.field + "] mode " + std::to_string(mode));
      const std::string w = std::to_string(std::strlen(c.field)), d = std::to_string(c.d);
      const std::string fmt = "(" + std::to_string(c.scale) + "P,F" + w + "." + d + ")";
      float x = 99.0f;
      double y = 99.0;
      platform::Numbers_As_Read kept;
      int ios_x, ios_y;
      {
        const platform::Keeping_Numbers_As_Read keep(kept);
        ios_x = Read(c.field, fmt, x);
      }
      ios_y = Read(c.field, fmt, y);
      if (c.decimal == nullptr) {
        EXPECT_NE(ios_x, 0);
        EXPECT_NE(ios_y, 0);
        continue;
      }
      ASSERT_EQ(ios_x, 0);
      ASSERT_EQ(ios_y, 0);
      const float want_x = std::strtof(c.decimal, nullptr);
      const double want_y = std::strtod(c.decimal, nullptr);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(want_x)) << x << " " << want_x;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(y), std::bit_cast<std::uint64_t>(want_y)) << y << " " << want_y;
      if (want_x != 0.0f) {
        const double* written = kept.Find(x);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*written), std::bit_cast<std::uint64_t>(want_y));
      }
    }
  }
  std::fesetround(FE_TONEAREST);
}

}  // namespace format_in_test

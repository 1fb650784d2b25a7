// Edit-descriptor output against a table written by gfortran (tools/fortran_reference),
// plus the behaviours a one-item table cannot show.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/format_parse.h"
#include "platform/tests/scratch.h"

namespace format_out_test {

namespace {

using platform::Format;
using platform::Format_Error;
using platform::List_Write_Text;

struct Reference_Case {
  int line = 0;
  std::string fmt;
  std::vector<std::string> item_lines;
  std::vector<std::string> records;
  bool error = false;
};

std::vector<Reference_Case> load_cases() {
  std::ifstream in(std::string(TESTDATA_DIR) + "/format_cases.txt");
  std::vector<Reference_Case> cases;
  Reference_Case c;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("F ", 0) == 0) {
      c = Reference_Case();
      c.line = n;
      c.fmt = line.substr(2);
    } else if (line.rfind("I ", 0) == 0) {
      c.item_lines.push_back(line.substr(2));
    } else if (line.rfind("R |", 0) == 0) {
      c.records.push_back(line.substr(3, line.size() - 4));
    } else if (line == "E" || line == "X") {
      c.error = line == "X";
      cases.push_back(c);
    }
  }
  return cases;
}

// Builds the output list of a case; texts are kept alive in `texts`.
platform::Out_List make_items(const Reference_Case& c, std::deque<std::string>& texts) {
  platform::Out_List items;
  for (const auto& s : c.item_lines) {
    std::istringstream is(s);
    std::string kind, value;
    is >> kind >> value;
    if (kind == "r8") {
      platform::detail::add_item(items, std::strtod(value.c_str(), nullptr));
    } else if (kind == "r4") {
      platform::detail::add_item(items, std::strtof(value.c_str(), nullptr));
    } else if (kind == "i4") {
      platform::detail::add_item(items, int(std::stol(value)));
    } else if (kind == "i8") {
      platform::detail::add_item(items, std::stoll(value));
    } else if (kind == "l") {
      platform::detail::add_item(items, value == "T");
    } else {
      texts.push_back(value);
      platform::detail::add_item(items, std::string_view(texts.back()));
    }
  }
  return items;
}

TEST(FormatOut, MatchesTheFortranReferenceTable) {
  auto cases = load_cases();
  ASSERT_GT(cases.size(), 1000u) << "reference table missing or truncated";
  int failures = 0;
  for (const auto& c : cases) {
    std::deque<std::string> texts;
    auto items = make_items(c, texts);
    std::string what = "table line " + std::to_string(c.line) + ", format " + c.fmt + ", item " +
                       (c.item_lines.empty() ? std::string("none") : c.item_lines[0]);
    std::vector<std::string> got;
    bool threw = false;
    try {
      if (c.fmt == "*") got.push_back(platform::List_Format(items));
      else got = platform::Format_Records(c.fmt, items);
    } catch (const Format_Error& e) {
      threw = true;
      EXPECT_EQ(e.iostat, platform::IOSTAT_FORMAT) << what;
    }
    bool ok = c.error ? threw : (!threw && got == c.records);
    if (!ok) {
      ++failures;
      std::string exp, act;
      for (const auto& r : c.records) exp += "|" + r + "|";
      for (const auto& r : got) act += "|" + r + "|";
      ADD_FAILURE() << what << "\n  expected " << (c.error ? "an error" : exp) << "\n  got      "
                    << (threw ? "an error" : act);
      if (failures > 40) FAIL() << "too many failures";
    }
  }
}

TEST(FormatOut, RecordsAreJoinedAndEmptyListsStopAtTheFirstDataDescriptor) {
  EXPECT_EQ(Format("(A,/,A)", "one", "two"), "one\ntwo");
  EXPECT_EQ(Format("('title',I5)"), "title");
  EXPECT_EQ(Format("(1X,'a',2/)"), " a\n\n");
  EXPECT_EQ(platform::Format_Records("(I3,/)", platform::Make_Out_List(1)),
            (std::vector<std::string>{"  1", ""}));
}

TEST(FormatOut, ReversionRestartsAtTheLastTopLevelGroupWithItsRepeatCount) {
  std::vector<int> v{1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(Format("('head',I2,2(1X,I1),'|')", v), "head 1 2 3|\n 4 5|\n 6 7|");
  EXPECT_EQ(Format("(3I3)", v), "  1  2  3\n  4  5  6\n  7");
  // Literals after the group are written up to the data descriptor that finds the list empty.
  EXPECT_EQ(Format("('<',I1,(2(I1,'-')),'>')", v), "<12-3->\n4-5->\n6-7->");
}

TEST(FormatOut, RangesAndComplexFlattenIntoItems) {
  std::array<float, 3> a{1.0f, 2.0f, 3.0f};
  EXPECT_EQ(Format("(3F5.1)", a), "  1.0  2.0  3.0");
  EXPECT_EQ(Format("('(',F4.1,',',F4.1,')')", std::complex<float>(1.5f, -2.0f)), "( 1.5,-2.0)");
  std::vector<std::string> names{"Fe", "O"};
  EXPECT_EQ(Format("(2(A4,'|'))", names), "  Fe|   O|");
}

TEST(FormatOut, CachedFormatGivesIdenticalOutputEveryTime) {
  auto p1 = platform::Parse_Format("(I5,3F10.4,2X,A)");
  auto p2 = platform::Parse_Format("(I5,3F10.4,2X,A)");
  EXPECT_EQ(p1.get(), p2.get());
  std::string first = Format("(I5,3F10.4,2X,A)", 12, 1.5, -0.25f, 3.0, "Fe1");
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Format("(I5,3F10.4,2X,A)", 12, 1.5, -0.25f, 3.0, "Fe1"), first);
  EXPECT_EQ(first, "   12    1.5000   -0.2500    3.0000  Fe1");
}

TEST(FormatOut, MismatchedItemsAndBadFormatsThrowWithTheRunTimeMessage) {
  try {
    (void)Format("(A,I5)", "x", "y");
    FAIL() << "no error";
  } catch (const Format_Error& e) {
    EXPECT_EQ(e.iostat, platform::IOSTAT_FORMAT);
    EXPECT_EQ(std::string(e.what()),
              "Expected INTEGER for item 2 in formatted transfer, got CHARACTER\n(A,I5)\n   ^");
  }
  try {
    (void)Format("(I5,Q)", 1);
    FAIL() << "no error";
  } catch (const Format_Error& e) {
    EXPECT_EQ(std::string(e.what()), "Unexpected element 'Q' in format\n(I5,Q)\n    ^");
  }
  EXPECT_THROW((void)Format("(A)", 12), Format_Error);
  EXPECT_THROW((void)Format("(F8.3)", 12), Format_Error);
  EXPECT_THROW((void)Format("(L2)", 1.0), Format_Error);
  EXPECT_THROW((void)Format("(G8)", 1.0), Format_Error);
  EXPECT_EQ(Format("(G5,G3,G4)", 12, true, "ab"), "   12  T  ab");
  EXPECT_THROW((void)Format("('no data')", 1), Format_Error);
  EXPECT_THROW((void)Format("I5", 1), Format_Error);
  EXPECT_THROW((void)Format("(I5", 1), Format_Error);
  EXPECT_THROW((void)Format("(I5))", 1), Format_Error);
  EXPECT_THROW((void)Format("(A,'open)", "x"), Format_Error);
  // A failing format is not cached as good: it fails again.
  EXPECT_THROW((void)Format("(I5", 1), Format_Error);
}

TEST(FormatOut, FormatTextLayoutIsFree) {
  EXPECT_EQ(Format("  ( 1x , i 3 , f 6 . 2 )  ", 5, 1.25), "   5  1.25");
  EXPECT_EQ(Format("(1pe12.4 f8.2)", 1.0, 2.0), "  1.0000E+00   20.00");
  EXPECT_EQ(Format("(BN,BZ,I3)", 7), "  7");
}

TEST(FormatOut, ListDirectedMixesKindsWithTheRunTimeSpacing) {
  EXPECT_EQ(List_Write_Text(1.0f, 1.0, 1, true, "abc", "de"),
            "   1.00000000       1.0000000000000000                1 T abcde");
  EXPECT_EQ(List_Write_Text("abc", "de", 1), " abcde           1");
  EXPECT_EQ(List_Write_Text(1LL, 2), "                    1           2");
  EXPECT_EQ(List_Write_Text(), "");
}

// Where a file is read back in free form, a number that does not fit its field is written
// wider or in exponent form, never as asterisks, run into its neighbour or shown as a zero it
// is not; numbers that fit keep the run time's text.
TEST(FormatOut, FreeFormFieldsWidenWhatDoesNotFitAndCountNonFiniteNumbers) {
  const double nan = std::nan("");
  struct Case {
    const char* fmt;
    std::string expected;
    std::string (*text)();
  };
  const Case cases[] = {
      {"(F10.5)", "   1.0E+16", [] { return Format("(F10.5)", 1.0e16f); }},
      {"(F10.5)", "  -1.0E-30", [] { return Format("(F10.5)", -1.0e-30f); }},
      // 99999999 is 1e8 as a 4-byte real.
      {"(F10.5)", "   1.0E+08", [] { return Format("(F10.5)", 99999999.0f); }},
      {"(F10.2)", " 99999999.00", [] { return Format("(F10.2)", 99999999.0); }},
      {"(F10.5)", " 12345.12305", [] { return Format("(F10.5)", 12345.123f); }},
      {"(F10.5)", "   0.00000  -0.50000", [] { return Format("(2F10.5)", 0.0f, -0.5f); }},
      {"(F12.6)", " 1.23456E-07", [] { return Format("(F12.6)", 1.23456e-7f); }},
      {"(E12.4)", "    1.0E-300", [] { return Format("(E12.4)", 1.0e-300); }},
      {"(G14.4)", "    0.1000E+17", [] { return Format("(G14.4)", 1.0e16f); }},
      {"(I4)", " 99999999", [] { return Format("(I4)", 99999999); }},
      {"(2I3)", " 12 123", [] { return Format("(2I3)", 12, 123); }},
      {"(F8.4,I3)", "  1.0000 123", [] { return Format("(F8.4,I3)", 1.0f, 123); }},
      {"(A,I3)", "x 123", [] { return Format("(A,I3)", "x", 123); }},
      {"(I8,A)", "99999999 !", [] { return Format("(I8,A)", 99999999, " !"); }},
  };
  for (const Case& c : cases) {
    const platform::Free_Form_Fields scope;
    EXPECT_EQ(c.text(), c.expected) << c.fmt;
    EXPECT_EQ(scope.Non_Finite(), 0) << c.fmt;
  }
  {
    const platform::Free_Form_Fields scope;
    EXPECT_EQ(Format("(2F10.5)", nan, 1.0f), "       NaN   1.00000");
    EXPECT_EQ(scope.Non_Finite(), 1);
  }
  // Outside a scope the run time's asterisks stay, as the listings need them.
  EXPECT_EQ(Format("(F10.5,I2)", 1.0e16f, 123), "************");
}

// A control file's reals keep their figures: a value the run made holds five significant
// figures at least (more decimals where the field has room, else the exponent form), a value
// that was read comes back as it was written although its single-precision image does not
// hold it, and comment records are written as the run time writes them.
TEST(FormatOut, FreeFormFieldsKeepFiveFiguresAndTheFiguresRead) {
  platform::Numbers_As_Read read;
  float w = 0.0f, alpha = 0.0f, x = 0.0f, small = 0.0f;
  {
    const platform::Keeping_Numbers_As_Read keep(read);
    ASSERT_EQ(platform::Read(" 0.0000212983  29.379008 0.0123456 -1.426E-04", "(F13.0,F11.0,F10.0,F11.0)", w, alpha, x, small), 0);
  }
  float outside = 0.0f;
  ASSERT_EQ(platform::Read(" 0.5", "(F4.0)", outside), 0);  // read with no record kept
  EXPECT_EQ(read.Find(outside), nullptr);
  struct Case {
    const char* fmt;
    float value;
    const char* expected;
  };
  const Case cases[] = {
      // Made by the run.
      {"(F11.6)", 2.1298e-5f, " 2.1298E-05"},
      {"(F9.5)", 0.0123453f, " 0.012345"},
      {"(F9.5)", 0.09791003f, "  0.09791"},
      {"(F11.6)", 0.16794531f, "   0.167945"},
      {"(F9.5)", -1.42600e-4f, " -1.426E-04"},
      {"(A,F9.5)", 0.0123453f, "!  0.01235"},  // a comment: never read back
      // Read.
      {"(F11.6)", w, " 2.12983E-05"},
      {"(F11.6)", alpha, "  29.379008"},
      {"(F9.5)", x, " 1.23456E-02"},  // seven decimals do not fit after a blank
      {"(F9.5)", small, " -1.426E-04"},
  };
  for (const Case& c : cases) {
    const platform::Free_Form_Fields scope(&read);
    const std::string text = std::string(c.fmt).rfind("(A,", 0) == 0 ? Format(c.fmt, "!", c.value) : Format(c.fmt, c.value);
    EXPECT_EQ(text, c.expected) << c.fmt << " " << c.value;
    float back = 0.0f;
    if (c.fmt[1] != 'A') {
      ASSERT_EQ(platform::Read(text, "(F20.0)", back), 0);
      const double as_read_or_value = read.Find(c.value) ? *read.Find(c.value) : double(c.value);
      EXPECT_LE(std::fabs(back - as_read_or_value), 5.0e-5 * std::fabs(as_read_or_value)) << text;
    }
  }
}

// Listing columns keep their width: what does not fit goes to ES form with a blank before it.
TEST(FormatOut, FittedColumnsTurnWhatDoesNotFitIntoExponentFormOfTheSameWidth) {
  {
    const platform::Fitted_Columns scope;
    EXPECT_EQ(Format("(2F11.1,F11.3)", 1.0f, 662138.44f, 7427674.0f), "        1.0   662138.4 7.4277E+06");
    EXPECT_EQ(Format("(F11.1,F11.3)", 1.0f, 1234567.0f), "        1.0 1.2346E+06");  // fills its field
    EXPECT_EQ(Format("(F12.3,F11.1)", 1.0f, 1.5e10f), "       1.000 1.5000E+10");
    EXPECT_EQ(Format("(F11.3)", -7427674.0f), " -7.428E+06");
    EXPECT_EQ(Format("(I6,F11.3)", 123456, 1.5f), "123456      1.500");  // integers and fitting reals as they are
    EXPECT_EQ(Format("(F5.1)", 1.0e6f), "*****");  // no room for an exponent form
  }
  EXPECT_EQ(Format("(F11.3)", 7427674.0f), "7427674.000");
}

// Tables of values with their deviations: a deviation that shows fewer than two digits, and a
// value whose field stops above its deviation's second digit, go to ES form of the same width
// where that shows more; everything else keeps the F form.
TEST(FormatOut, DeviationTablesShowEveryValueToItsDeviation) {
  using platform::Fitted_Columns;
  {
    const Fitted_Columns table(Fitted_Columns::Figures::Shown, 2);
    // A synchrotron W with its deviation, and an ordinary U.
    EXPECT_EQ(Format("(2F10.5)", 2.1298e-5f, 2.9e-7f), " 2.130E-05 2.900E-07");
    EXPECT_EQ(Format("(2F10.5)", 0.16794f, 0.00315f), "   0.16794   0.00315");
    // A cell edge held to 1e-5 by F10.5 and no finer in ES10.3: the edge stays, its deviation
    // shows its digits.
    EXPECT_EQ(Format("(27X,2F10.5)", 4.15663f, 9.91e-6f), std::string(27, ' ') + "   4.15663 9.910E-06");
    EXPECT_EQ(Format("(2F10.5)", 90.0f, 0.0f), "  90.00000   0.00000");
    // Pairs continue over the records of one statement.
    EXPECT_EQ(Format("(2F10.5/2F10.5)", 1.0f, 0.01f, 2.1298e-5f, 2.9e-7f), "   1.00000   0.01000\n 2.130E-05 2.900E-07");
  }
  {
    const Fitted_Columns table(Fitted_Columns::Figures::Shown, 3);
    // The value to its deviation's second digit, no further.
    EXPECT_EQ(Format("(3F12.6)", 2.1298e-5f, 1.0e-6f, 2.9e-7f), "   2.130E-05 1.00000E-06 2.90000E-07");
  }
  // Outside such a table the F form stays.
  EXPECT_EQ(Format("(2F10.5)", 2.1298e-5f, 2.9e-7f), "   0.00002   0.00000");
}

TEST(FormatOut, WriteListReturnsFormatErrorsAsIostat) {
  EXPECT_EQ(platform::Write(6, "(I5", 1), platform::IOSTAT_FORMAT);
  EXPECT_EQ(platform::Write(6, "(A)", 1), platform::IOSTAT_FORMAT);
}

// The items of a long list are made a window at a time; every value must come out once and in
// order, whatever holds it and wherever a window ends inside it.  Each integer is its own
// place in the list, so the records are known without the formatter.
struct Numbered_List {
  int next = 1;
  int take() { return next++; }
  const int first = take();
  std::vector<int> run = fill(std::vector<int>(150));
  std::array<int, 3> triple = fill(std::array<int, 3>{});
  std::vector<std::array<int, 2>> pairs = fill_pairs(70);
  std::vector<std::vector<int>> rows{fill(std::vector<int>(5)), {}, fill(std::vector<int>(100)), fill(std::vector<int>(1))};
  std::vector<int> backing = fill(std::vector<int>(90));
  std::span<const int> view{backing};
  const int last = take();

  template <class C>
  C fill(C c) {
    for (int& x : c) x = take();
    return c;
  }
  std::vector<std::array<int, 2>> fill_pairs(std::size_t n) {
    std::vector<std::array<int, 2>> v(n);
    for (auto& p : v) p = fill(p);
    return v;
  }
  // The list under "(10I5)".
  std::string expected() const {
    std::string s;
    for (int k = 1; k < next; ++k) {
      if (k > 1 && (k - 1) % 10 == 0) s += '\n';
      const std::string n = std::to_string(k);
      s += std::string(5 - n.size(), ' ') + n;
    }
    return s;
  }
};

TEST(FormatOut, LongListsComeOutWholeAndInOrder) {
  const Numbered_List l;
  EXPECT_EQ(Format("(10I5)", l.first, l.run, l.triple, l.pairs, l.rows, l.view, l.last), l.expected());
  std::string listed;
  for (int k = 1; k < l.next; ++k) listed += std::string(11 - std::to_string(k).size() + 1, ' ') + std::to_string(k);
  EXPECT_EQ(List_Write_Text(l.first, l.run, l.triple, l.pairs, l.rows, l.view, l.last), listed);

  // One real ahead of the complex numbers puts a window's end between the two parts of one.
  std::vector<std::complex<double>> z(101);
  std::string zs = "    0.5";
  std::size_t item = 1;
  for (std::size_t k = 0; k < z.size(); ++k) {
    const int v = int(k) + 1;
    z[k] = {double(v), -double(v)};
    for (const std::string& n : {std::to_string(v) + ".0", "-" + std::to_string(v) + ".0"}) {
      if (item++ % 6 == 0) zs += '\n';
      zs += std::string(7 - n.size(), ' ') + n;
    }
  }
  EXPECT_EQ(Format("(6F7.1)", 0.5, z), zs);
}

TEST(FormatOut, AWriteGoesToItsUnitRecordByRecordOrNotAtAll) {
  const Numbered_List l;
  const std::string file = test_scratch::Path("long.txt");
  const int unit = platform::Get_Free_Unit_Number();
  ASSERT_EQ(platform::Open_Unit(unit, file, {platform::File_Status::Replace, platform::File_Action::Write}), 0);
  EXPECT_EQ(platform::Write(unit, "(10I5)", l.first, l.run, l.triple, l.pairs, l.rows, l.view, l.last), 0);
  // A text where the format wants an integer, records after the first ones: none of them is written.
  EXPECT_EQ(platform::Write(unit, "(10I5)", l.run, "text"), platform::IOSTAT_FORMAT);
  EXPECT_EQ(platform::Write(unit, "(A)", "end"), 0);
  ASSERT_EQ(platform::Close_Unit(unit), 0);
  std::ifstream in(file);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), l.expected() + "\nend\n");
}

// F fields round the exact binary value, ties to even, as the C library's printf does; the
// printf of the machine is the reference here for many values of every magnitude, 4-byte
// and 8-byte, exact halves among them.
TEST(FormatOut, FFieldsRoundTheExactValueAsPrintfDoes) {
  auto printf_f = [](double v, int d) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    std::string s = buf;
    if (d == 0) return s + ".";  // F0.0 keeps the point, and its zero
    const std::size_t zero = s[0] == '-' ? 1 : 0;
    if (s.compare(zero, 2, "0.") == 0) s.erase(zero, 1);  // F0.d drops the zero before the point
    return s;
  };
  std::mt19937_64 random(20261218);
  std::vector<double> doubles;
  std::vector<float> floats;
  for (int k = 0; k < 4000; ++k) {
    const double magnitude = std::pow(10.0, std::uniform_int_distribution<int>(-9, 9)(random));
    const double v = std::uniform_real_distribution<double>(-10.0, 10.0)(random) * magnitude;
    doubles.push_back(v);
    floats.push_back(float(v));
    // Values on a coarse binary grid: their decimals end in 5 and rounding meets exact halves.
    const double grid = std::ldexp(std::round(std::ldexp(v, 6)), -6);
    doubles.push_back(grid);
    floats.push_back(float(grid));
  }
  // Past 2^53 every double is an integer; near 2^64 and past it the digits outgrow 64 bits.
  for (double v : {0.125, 2.5, 0.5, 1.5, 1e15 + 0.5, 0.1, 1.0 / 3, 123456.789, 9.9995, 0.045, 4503599627370497.5,
                   9007199254740993.0, 1e17, 3.0e18, 9.2e18, 1.8446744073709552e19, 1e22, 5e-324, 2.2250738585072014e-308})
    doubles.push_back(v), floats.push_back(float(v));
  int failures = 0;
  for (int d = 0; d <= 12 && failures < 20; ++d) {
    const std::string fmt = "(F0." + std::to_string(d) + ")";
    for (double v : doubles)
      if (Format(fmt, v) != printf_f(v, d) && ++failures < 20)
        ADD_FAILURE() << fmt << " of the double " << v << ": " << Format(fmt, v) << " not " << printf_f(v, d);
    for (float v : floats)
      if (Format(fmt, v) != printf_f(double(v), d) && ++failures < 20)
        ADD_FAILURE() << fmt << " of the float " << v << ": " << Format(fmt, v) << " not " << printf_f(double(v), d);
  }
}

TEST(FormatOut, ATextItemHoldingALineEndStaysInItsRecord) {
  EXPECT_EQ(platform::Format_Records("(A,/,A)", platform::Make_Out_List("a\nb", "c")),
            (std::vector<std::string>{"a\nb", "c"}));
  EXPECT_EQ(Format("(A,/,A)", "a\nb", "c"), "a\nb\nc");
}

}  // namespace

namespace {

// Append_F writes what the formatter writes under Fw.d, for every width and decimals a column
// writer uses: values of every magnitude and sign, exact halves, values below one in fields
// too narrow for their leading zero, negative zero, values too wide for the field, infinities
// and NaN.  Where the field is wide enough, both are also the C library's rounding of the
// exact value, right-justified.
TEST(FormatOut, AppendFWritesWhatTheFormatterWrites) {
  std::vector<double> values = {0.0, -0.0, 0.125, -0.125, 2.5, 3.5, 0.5, 0.05, -0.05, 0.00049, 0.0005, 1.0 / 3,
                                9.9995, 99999.995, 123456.789, -123456.789, 1e-30, -1e-30, 1e7, 9999999.5, 1e14,
                                9.9e14, 1e15, 1e20, 12.34567, -0.00004, 4503599627370497.5,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-8, 9);
  for (int k = 0; k < 400; ++k) {
    const double v = mantissa(random) * std::pow(10.0, exponent(random));
    values.push_back(v);
    values.push_back(double(float(v)));
    values.push_back(std::ldexp(std::round(std::ldexp(v, 6)), -6));  // exact halves at some decimals
  }
  int failures = 0;
  for (int w = 1; w <= 16 && failures < 20; ++w) {
    for (int d = 0; d < w && d <= 12; ++d) {
      const std::string fmt = "(F" + std::to_string(w) + "." + std::to_string(d) + ")";
      for (double v : values) {
        std::string appended = "x";
        platform::Append_F(appended, v, w, d);
        const std::string expected = "x" + Format(fmt, v);
        if (appended != expected && ++failures < 20)
          ADD_FAILURE() << fmt << " of " << v << ": '" << appended << "' not '" << expected << "'";
        if (std::isfinite(v) && w == 16 && d > 0 && std::fabs(v) < 1e9) {
          char c[64];
          std::snprintf(c, sizeof c, "%16.*f", d, v);
          if (std::strlen(c) == 16 && appended.substr(1) != c && ++failures < 20)
            ADD_FAILURE() << fmt << " of " << v << " against printf: " << c;
        }
      }
    }
  }
}

}  // namespace

namespace {

// Put_I writes what the formatter writes under Iw: zero, both signs, the widest values of
// each width and one digit more, the ends of the 64-bit range; the bytes beyond the field
// are left alone.
TEST(FormatOut, PutIWritesWhatTheFormatterWrites) {
  std::vector<long long> values = {0,  1,  -1, 7,  -7, 42, -42, std::numeric_limits<long long>::max(),
                                   std::numeric_limits<long long>::min()};
  for (long long p = 10; p <= 1000000000000000000LL; p *= 10)
    for (const long long v : {p - 1, p, -(p - 1), -p}) values.push_back(v);
  for (int w = 1; w <= 24; ++w) {
    for (const long long v : values) {
      char field[48];
      std::memset(field, '#', sizeof field);
      const char* end = platform::Put_I(field, v, w);
      EXPECT_EQ(end - field, w);
      EXPECT_EQ(std::string(field, std::size_t(w)), Format("(I" + std::to_string(w) + ")", v)) << "I" << w << " of " << v;
      EXPECT_EQ(field[w], '#');
    }
  }
}

}  // namespace

}  // namespace format_out_test

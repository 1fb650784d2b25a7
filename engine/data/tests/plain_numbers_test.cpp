// The shortcut readers of lines of plain numbers give what the general readers give, to the
// bit: a line of free-format numbers against the field finder and its formatted read, a
// record of fixed columns against the formatted read of its format, over numbers of every
// magnitude and sign written as files write them; what they do not take (blanks inside a
// field, other characters, a negative zero) is left to the general readers.
#include "engine/data/Profile_Data_Lines.h"

#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace plain_numbers_test {

namespace {

namespace dl = Profile_Data_Input::Data_Lines;

std::string Printed(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// Numbers as data files write them: fixed decimals, exponents, integers, signs, a point at
// either end.
std::vector<std::string> Number_Texts() {
  std::vector<std::string> texts = {"0", "0.0", "1", "-1", "+2.5", ".5", "5.", "-.25", "1e3", "1.5E-3", "2.5e+02",
                                    "123456789", "0.000001", "3.4e38", "1e-38", "99999.995", "0.1", "7.0000001",
                                    // Either side of the short pass: 15 and 16 significant digits, 19 and 20
                                    // digits, 22 and 23 decimals, leading zeros, and numbers just halfway
                                    // between two singles.
                                    "999999999999999", "1000000000000000", "0.1234567890123456", "1234567890123456789",
                                    "12345678901234567890", "0.0000000000000000000001", "0.00000000000000000000001",
                                    "000000000000000000001.5", "-0000.00000000000000000000000000000000000000002",
                                    "16777217", "-16777217", "33554434", "16777219.0", "0.50000002980232238769531250"};
  std::mt19937 random(20261219);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-6, 8), decimals(0, 7);
  for (int k = 0; k < 3000; ++k) {
    const double v = mantissa(random) * std::pow(10.0, exponent(random));
    const int d = decimals(random);
    switch (k % 4) {
      case 0: texts.push_back(Printed(("%." + std::to_string(d) + "f").c_str(), v)); break;
      case 1: texts.push_back(Printed(("%." + std::to_string(d) + "e").c_str(), v)); break;
      case 2: texts.push_back(std::to_string(std::lround(v))); break;
      default: texts.push_back(Printed("%.9g", v)); break;
    }
  }
  return texts;
}

bool Same_Bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST(PlainNumbers, FreeLinesReadAsTheFieldFinderReadsThem) {
  const std::vector<std::string> texts = Number_Texts();
  int taken = 0;
  for (std::size_t k = 0; k + 3 < texts.size(); ++k) {
    // One, two, three and four numbers a line, with one or more blanks between them.
    const std::size_t words = 1 + k % 4;
    std::string line;
    for (std::size_t w = 0; w < words; ++w) line += (w == 0 ? "" : std::string(1 + (k + w) % 3, ' ')) + texts[k + w];
    SCOPED_TRACE(line);
    float fast[3] = {0.0f, 0.0f, 0.0f};
    const int count = dl::Plain_Numbers(line, fast);
    if (count < 0) continue;  // the general reader's
    ++taken;
    EXPECT_EQ(count, int(words));
    std::string decoded = line, format;
    QZTV_Strings::FindFMT(0, decoded, "fff", format);
    ASSERT_EQ(QZTV_Strings::FindFMT_Status, 0);
    float general[3] = {0.0f, 0.0f, 0.0f};
    ASSERT_EQ(platform::Read(decoded, format, general[0], general[1], general[2]), 0) << format;
    for (int v = 0; v < 3; ++v) EXPECT_TRUE(Same_Bits(fast[v], general[v])) << v << ": " << fast[v] << " " << general[v];
  }
  EXPECT_GT(taken, 2500);  // all but the negative zeros
  // Lines the shortcut leaves alone.
  float v[3];
  for (const char* other : {"1\t2 3", "1,2,3", "1 2 x", "1 2 1.5d3", "1 2 1.5+3", "-0.0 1 2", "1 nan 2", "1 . 2", "1 e5"})
    EXPECT_EQ(dl::Plain_Numbers(other, v), -1) << other;
}

TEST(PlainNumbers, FixedColumnsReadAsTheirFormatReadsThem) {
  const std::vector<std::string> texts = Number_Texts();
  const struct {
    const char* format;
    std::string kinds;
    int per_record;
  } layouts[] = {{"(10(I2,F6.0))", "if", 10}, {"(10F8.0)", "f", 10}, {"(4(F8.0,F7.4,F5.4))", "fff", 4},
                 {"(5(F7.2,1X,F8.1,1X,F5.1))", "fff", 5}, {"(10F8.0)", "ff", 5}};
  std::mt19937 random(7);
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.format);
    const std::vector<dl::Fixed_Field> fields = dl::Fixed_Fields(layout.format);
    ASSERT_FALSE(fields.empty());
    const std::size_t values = std::size_t(layout.per_record) * layout.kinds.size();
    ASSERT_GE(fields.size(), values);
    int taken = 0;
    for (int r = 0; r < 400; ++r) {
      // Each field right-justified, left-justified or blank; some with a blank inside.
      std::string record;
      for (std::size_t v = 0; v < values; ++v) {
        const dl::Fixed_Field& f = fields[v];
        record.resize(std::size_t(f.column), ' ');
        std::string text = f.kind == 'i' ? std::to_string(int(random() % 50) - 5) : "1";
        for (int tries = 0; f.kind == 'f' && tries < 50; ++tries) {
          const std::string& t = texts[random() % texts.size()];
          if (int(t.size()) <= f.width) {
            text = t;
            break;
          }
        }
        const int how = int(random() % 40);
        if (how == 0) text.clear();
        if (how == 1 && text.size() > 2) text[1] = ' ';
        const std::string pad(std::size_t(f.width) - text.size(), ' ');
        record += how == 2 ? text + pad : pad + text;
      }
      std::vector<int> ints(values), general_ints(values);
      std::vector<float> reals(values), general_reals(values);
      if (!dl::Plain_Fields(record, fields, layout.kinds, values, ints.data(), reals.data())) continue;
      platform::In_List items;
      for (std::size_t v = 0; v < values; ++v) {
        if (layout.kinds[v % layout.kinds.size()] == 'i') platform::detail::add_target(items, general_ints[v]);
        else platform::detail::add_target(items, general_reals[v]);
      }
      if (platform::Read_Text_List(record, layout.format, items) != 0) {
        ADD_FAILURE() << "the formatted read refuses what the shortcut took: '" << record << "'";
        continue;
      }
      ++taken;
      for (std::size_t v = 0; v < values; ++v) {
        if (layout.kinds[v % layout.kinds.size()] == 'i') EXPECT_EQ(ints[v], general_ints[v]) << record;
        else EXPECT_TRUE(Same_Bits(reals[v], general_reals[v])) << "'" << record << "' value " << v << ": " << reals[v] << " " << general_reals[v];
      }
    }
    EXPECT_GT(taken, 50);
  }
  EXPECT_TRUE(dl::Fixed_Fields("(A4,F8.0)").empty());
  EXPECT_TRUE(dl::Fixed_Fields("(2(3(F8.0)))").empty());
}

}  // namespace

}  // namespace plain_numbers_test

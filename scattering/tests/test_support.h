// Helpers shared by the tests of the element and scattering tables.
#pragma once

#include "scattering/QZTV_Element_Tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace scattering_test {

// Every test starts with all tables absent, whatever an earlier test of the process left.
class Tables : public ::testing::Test {
protected:
  void SetUp() override { Free_All(); }
  void TearDown() override { Free_All(); }
  static void Free_All() {
    QZTV_Element_Tables::Free_Element_Table();
    QZTV_Element_Tables::Free_Xray_Form_Table();
    QZTV_Element_Tables::Free_Magnetic_Form_Tables();
    QZTV_Element_Tables::Free_Anomalous_Table();
  }
};

// The single-precision number nearest to the value rounded to three decimals: a value read from
// a decimal of at most three places equals it.
inline float Thousandths(float v) { return static_cast<float>(std::round(v * 1000.0) / 1000.0); }

// The blank-separated words of a text.
inline std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The key field of every row of a table, in row order.
template <class Record>
std::vector<std::string> Keys(const std::vector<Record>& table, std::string Record::*field) {
  std::vector<std::string> out;
  for (const auto& r : table) out.push_back(r.*field);
  return out;
}

}  // namespace scattering_test

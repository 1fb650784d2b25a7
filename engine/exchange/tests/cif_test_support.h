// Helpers of the CIF tests: a standard CIF parser (gemmi) run on a written file, its values read
// back from the JSON it converts the file to, and a small refined job in the engine state.
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Engine_State.h"
#include "platform/system.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace cif_test {

inline bool Parser_Available() {
  for (const char* d : {"/usr/bin/gemmi", "/usr/local/bin/gemmi"})
    if (std::filesystem::exists(d)) return true;
  return false;
}

// tag (lower case, as the parser gives it) -> values (one for an item, the column for a loop).
using Block = std::map<std::string, std::vector<std::string>>;
using Blocks = std::map<std::string, Block>;

namespace detail {

// A reader of the JSON the parser writes: objects, arrays, strings, numbers and null.
struct Json {
  std::string s;
  std::size_t i = 0;
  void ws() {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  }
  std::string scalar() {
    ws();
    if (s[i] == '"') {
      std::string out;
      for (++i; s[i] != '"'; ++i) {
        if (s[i] == '\\') {
          ++i;
          out += s[i] == 'n' ? '\n' : s[i];
        } else {
          out += s[i];
        }
      }
      ++i;
      return out;
    }
    const std::size_t b = i;
    while (i < s.size() && s[i] != ',' && s[i] != ']' && s[i] != '}' && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const std::string t = s.substr(b, i - b);
    return t == "null" ? "?" : t;
  }
  std::vector<std::string> values() {
    ws();
    if (s[i] != '[') return {scalar()};
    std::vector<std::string> v;
    ++i;
    for (ws(); s[i] != ']'; ws()) {
      v.push_back(scalar());
      ws();
      if (s[i] == ',') ++i;
    }
    ++i;
    return v;
  }
  template <class F>
  void object(F each) {
    ws();
    ++i;  // {
    for (ws(); s[i] != '}'; ws()) {
      const std::string key = scalar();
      ws();
      ++i;  // :
      each(key);
      ws();
      if (s[i] == ',') ++i;
    }
    ++i;
  }
};

}  // namespace detail

// The file as the standard parser reads it; a file it rejects fails the test.
inline Blocks Parse(const std::string& file) {
  EXPECT_EQ(platform::Run_Program({"gemmi", "validate", "-q", file}), 0) << file;
  const std::string json = file + ".json";
  EXPECT_EQ(platform::Run_Program({"gemmi", "cif2json", "--numb=quote", file, json}), 0) << file;
  std::ifstream in(json);
  std::stringstream ss;
  ss << in.rdbuf();
  detail::Json j{ss.str()};
  Blocks blocks;
  j.object([&](const std::string& name) {
    Block& b = blocks[name];
    j.object([&](const std::string& tag) { b[tag] = j.values(); });
  });
  return blocks;
}

// A value text "1.234(5)" as its value and standard deviation.
inline std::pair<double, double> Number(const std::string& t) {
  const std::size_t p = t.find('(');
  const double v = std::stod(t.substr(0, p));
  if (p == std::string::npos) return {v, 0.0};
  const std::string digits = t.substr(p + 1, t.find(')') - p - 1);
  const std::size_t dot = t.find('.');
  const int decimals = dot == std::string::npos || dot > p ? 0 : int(p - dot - 1);
  return {v, std::stod(digits) * std::pow(10.0, -decimals)};
}

inline std::vector<std::string> Lines(const std::string& path) { return engine_test::File_Lines(path); }

inline bool Has(const std::vector<std::string>& lines, const std::string& l) {
  for (const auto& x : lines)
    if (x == l) return true;
  return false;
}

// The blank-separated words of the first line whose first word is `first` (none: empty).
inline std::vector<std::string> Words_Of(const std::vector<std::string>& lines, const std::string& first) {
  for (const auto& l : lines) {
    std::istringstream in(l);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    if (!w.empty() && w[0] == first) return w;
  }
  return {};
}

}  // namespace cif_test

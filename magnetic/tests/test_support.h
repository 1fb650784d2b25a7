// Helpers of the magnetic tests: the shipped table file and an independent reading of it, kept
// apart from the reader under test so that the two can be compared.
#pragma once

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace magnetic_test {

// The committed copy of the table.
// The shipped table, in the layer's data folder beside tests/ (named without going through
// tests/testdata, which a clean checkout may not have).
inline std::string Table_Path() {
  std::string dir = TESTDATA_DIR;
  dir.erase(dir.rfind("/tests/testdata"));
  return dir + "/data/magnetic_data.txt";
}

// Points the table reader at a directory (HELVORIN) for the life of the object.
struct Helvorin_Variable {
  explicit Helvorin_Variable(const std::string& value) { ::setenv("HELVORIN", value.c_str(), 1); }
  Helvorin_Variable() { ::unsetenv("HELVORIN"); }
  ~Helvorin_Variable() { ::unsetenv("HELVORIN"); }
};

using Matrix = std::array<std::array<int, 3>, 3>;   // [row][column]

struct Operator {
  Matrix rotation{};
  std::array<int, 3> twentyfourths{};   // translation in 1/24 of the cell, in [0, 24)
  int time_inversion = 1;
  auto operator<=>(const Operator&) const = default;
};

struct Position {
  std::array<int, 3> t{};
  int d = 1;
  Matrix r{}, m{};
};

struct Site {
  int multiplicity = 0;
  char letter = ' ';
  std::vector<Position> positions;
};

struct Description {
  std::vector<std::array<int, 6>> operators;   // point, t1, t2, t3, denominator, time inversion
  std::vector<std::array<int, 4>> lattice;
  std::vector<Site> sites;
};

struct Group {
  int bns1 = 0, bns2 = 0, og1 = 0;
  std::string bns_symbol, og_symbol;
  int type = 0;
  Description bns, og;
};

struct Table {
  std::array<Matrix, 48> nonhex{};
  std::array<Matrix, 24> hex{};
  std::vector<Group> groups;
};

// A plain token reader of the file: blank-separated values, texts in double quotes.
class Tokens {
 public:
  explicit Tokens(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    text_ = ss.str();
  }
  std::string next() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == ',')) ++pos_;
    std::string t;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      const std::size_t e = text_.find('"', pos_ + 1);
      t = text_.substr(pos_ + 1, e - pos_ - 1);
      pos_ = e + 1;
      return t;
    }
    while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '\n' && text_[pos_] != ',') t += text_[pos_++];
    return t;
  }
  int integer() { return std::stoi(next()); }
  Matrix matrix() {
    Matrix m{};
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) m[r][c] = integer();
    return m;
  }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

inline Description Read_Description(Tokens& in) {
  Description d;
  d.operators.resize(std::size_t(in.integer()));
  for (auto& o : d.operators)
    for (int& v : o) v = in.integer();
  d.lattice.resize(std::size_t(in.integer()));
  for (auto& l : d.lattice)
    for (int& v : l) v = in.integer();
  d.sites.resize(std::size_t(in.integer()));
  for (auto& s : d.sites) {
    s.positions.resize(std::size_t(in.integer()));
    s.multiplicity = in.integer();
    s.letter = in.next()[0];
    for (auto& p : s.positions) {
      for (int& v : p.t) v = in.integer();
      p.d = in.integer();
      p.r = in.matrix();
      p.m = in.matrix();
    }
  }
  return d;
}

inline Table Read_Table(const std::string& path) {
  Table t;
  Tokens in(path);
  for (auto& m : t.nonhex) {
    in.next();
    in.next();
    in.next();
    m = in.matrix();
  }
  for (auto& m : t.hex) {
    in.next();
    in.next();
    in.next();
    m = in.matrix();
  }
  t.groups.resize(1651);
  for (auto& g : t.groups) {
    g.bns1 = in.integer();
    g.bns2 = in.integer();
    in.next();
    g.bns_symbol = in.next();
    g.og1 = in.integer();
    in.integer();
    in.integer();
    in.next();
    g.og_symbol = in.next();
    g.type = in.integer();
    if (g.type == 4)
      for (int k = 0; k < 13; ++k) in.integer();
    g.bns = Read_Description(in);
    if (g.type == 4) g.og = Read_Description(in);
  }
  return t;
}

inline int Twentyfourths(float x) {
  const int v = int(std::lround(x * 24.0f)) % 24;
  return v < 0 ? v + 24 : v;
}

}  // namespace magnetic_test

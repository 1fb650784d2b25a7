// Helpers of the magnetic CIF tests: files written into the test's scratch directory, and the
// operator set of a group as sortable values (rotation, translation in 1/24 of the cell, time
// inversion), so that groups listed in different orders compare equal.
#pragma once

#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "magnetic/QZTV_Magnetic_Symmetry_CIF.h"
#include "magnetic/tests/test_support.h"
#include "platform/tests/scratch.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mcif_test {

inline std::string Fixture(const std::string& name) { return std::string(TESTDATA_DIR) + "/" + name; }

// A file of the given lines in the scratch directory.
inline std::string Write_File(const std::string& name, const std::vector<std::string>& lines) {
  const std::string path = test_scratch::Path(name);
  std::ofstream out(path);
  for (const auto& l : lines) out << l << '\n';
  return path;
}

inline std::vector<std::string> Read_Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// What a magnetic CIF file gives.
struct Structure {
  QZTV_Magnetic_Symmetry::Cell_Type cell;
  QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type group;
  QZTV_Magnetic_Symmetry::Magnetic_Atom_Set_Type atoms;
};

inline Structure Read(const std::string& path) {
  Structure s;
  QZTV_Magnetic_Symmetry::Read_Magnetic_CIF(path, s.cell, s.group, s.atoms);
  return s;
}

inline std::vector<magnetic_test::Operator> Operator_Set(const QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type& g) {
  std::vector<magnetic_test::Operator> list;
  for (int k = 0; k < g.General_Multiplicity; ++k) {
    magnetic_test::Operator o;
    o.rotation = g.Operators[std::size_t(k)].Rotation;
    for (int i = 0; i < 3; ++i) o.twentyfourths[i] = magnetic_test::Twentyfourths(g.Operators[std::size_t(k)].Translation[i]);
    o.time_inversion = int(std::lround(g.Moment_Operators[std::size_t(k)].Phase));
    list.push_back(o);
  }
  std::sort(list.begin(), list.end());
  return list;
}

// The operator checksum that the independent database's fixture gives for a BNS number ("G" records:
// table number, BNS number, OG number, type, operator count, checksum), 0 when it lists none.
inline std::uint64_t Reference_Checksum(const std::string& bns) {
  std::ifstream in(Fixture("magnetic_reference.txt"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag, number, og, type, count, sum;
    int n = 0;
    if (words >> tag >> n >> number >> og >> type >> count >> sum && tag == "G" && number == bns)
      return std::stoull(sum, nullptr, 16);
  }
  return 0;
}

// The fixture's checksum of a group (never grey): 64-bit FNV-1a of its sorted operator lines
// "r11 .. r33 t1 t2 t3 tr", translations in 24ths, tr 1 for time inversion.
inline std::uint64_t Checksum(const QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type& g) {
  // Operator_Set sorts as the fixture does: rotation, translation, then time inversion (a group that
  // is not grey never holds one operation with both).
  std::vector<std::string> lines;
  for (const auto& o : Operator_Set(g)) {
    std::string line;
    for (const auto& row : o.rotation)
      for (int v : row) line += std::to_string(v) + " ";
    for (int t : o.twentyfourths) line += std::to_string(t) + " ";
    lines.push_back(line + (o.time_inversion < 0 ? "1" : "0") + "\n");
  }
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const auto& line : lines)
    for (unsigned char c : line) {
      h ^= c;
      h *= 0x100000001b3ull;
    }
  return h;
}

}  // namespace mcif_test

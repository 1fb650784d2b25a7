// Helpers of the magnetic CIF tests: files written into the test's scratch directory, and the
// operator set of a group as sortable values (rotation, translation in 1/24 of the cell, time
// inversion), so that groups listed in different orders compare equal.
#pragma once

#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "magnetic/QZTV_Magnetic_Symmetry_CIF.h"
#include "magnetic/tests/test_support.h"
#include "platform/tests/scratch.h"

#include <algorithm>
#include <cmath>
#include <fstream>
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

}  // namespace mcif_test

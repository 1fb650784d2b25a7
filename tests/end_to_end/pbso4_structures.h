// The PbSO4 structures the end-to-end jobs are checked against: the published one read from
// examples/PbSO4-Wyckoff.cif (cell, atoms with their types, symmetry operators) and the one a
// job leaves in its control file (atom lines between the atom header and the profile block,
// each followed by its codeword line; the cell under its header).
#pragma once

#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pbso4_test {

struct Structure {
  std::array<double, 3> cell{};
  std::map<std::string, std::array<double, 4>> atoms;  // x, y, z, B (B only from a control file)
  std::map<std::string, std::string> types;            // chemical type of each atom
  std::vector<std::string> operators;                  // "x,y,z" forms (only from a CIF)
};

using end_to_end::Starts;
using end_to_end::Words;

// A CIF number without its standard uncertainty: "0.1882(3)" -> 0.1882.
inline double Cif_Number(const std::string& text) { return std::stod(text.substr(0, text.find('('))); }

inline Structure Read_Cif(const std::string& path) {
  Structure s;
  const auto lines = console_test::File_Lines(path);
  const char* edges[] = {"_cell_length_a", "_cell_length_b", "_cell_length_c"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto w = Words(lines[i]);
    for (int k = 0; k < 3; ++k)
      if (w.size() == 2 && w[0] == edges[k]) s.cell[std::size_t(k)] = Cif_Number(w[1]);
    if (w.empty() || w[0] != "loop_") continue;
    std::vector<std::string> columns;
    std::size_t j = i + 1;
    for (; j < lines.size() && Starts(Words(lines[j]).empty() ? "" : Words(lines[j])[0], "_"); ++j)
      columns.push_back(Words(lines[j])[0]);
    auto column = [&](const std::string& name) {
      for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c] == name) return int(c);
      return -1;
    };
    if (const int op = column("_space_group_symop_operation_xyz"); op >= 0) {
      for (; j < lines.size(); ++j) {
        const auto row = Words(lines[j]);
        if (row.size() != columns.size()) break;
        s.operators.push_back(row[std::size_t(op)]);
      }
      continue;
    }
    const int label = column("_atom_site_label"), x = column("_atom_site_fract_x");
    const int type = column("_atom_site_type_symbol");
    if (label < 0 || x < 0) continue;
    for (; j < lines.size(); ++j) {
      const auto row = Words(lines[j]);
      if (row.size() != columns.size()) break;
      const std::string& name = row[std::size_t(label)];
      s.atoms[name] = {Cif_Number(row[std::size_t(x)]), Cif_Number(row[std::size_t(x + 1)]),
                       Cif_Number(row[std::size_t(x + 2)]), 0.0};
      if (type >= 0) s.types[name] = row[std::size_t(type)];
    }
  }
  return s;
}

inline Structure Read_Control_File(const std::vector<std::string>& lines) {
  Structure s;
  bool atoms = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (Starts(lines[i], "!Atom")) atoms = true;
    if (Starts(lines[i], "!------->")) atoms = false;
    if (atoms && !Starts(lines[i], "!")) {
      const auto w = Words(lines[i]);
      s.atoms[w.at(0)] = {std::stod(w.at(2)), std::stod(w.at(3)), std::stod(w.at(4)), std::stod(w.at(5))};
      s.types[w.at(0)] = w.at(1);
      ++i;  // its codewords
    }
    if (Starts(lines[i], "!     a          b         c")) {
      const auto w = Words(lines[i + 1]);
      for (std::size_t k = 0; k < 3; ++k) s.cell[k] = std::stod(w.at(k));
    }
  }
  return s;
}

}  // namespace pbso4_test

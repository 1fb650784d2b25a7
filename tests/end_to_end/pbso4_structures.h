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

using end_to_end::Cif_Number;
using end_to_end::Read_Cif;
using end_to_end::Starts;
using end_to_end::Structure;
using end_to_end::Words;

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

// Helpers shared by the source files of the magnetic-symmetry module (not for callers).
#pragma once

#include "magnetic/QZTV_Magnetic_Symmetry.h"

#include <string>
#include <string_view>
#include <vector>
#include <array>

namespace QZTV_Magnetic_Symmetry::detail {

// A text cut to its field width, trailing blanks removed.
std::string Cut(std::string_view text, std::size_t width);

// The coordinate and the moment parts of a text of Get_Shubnikov_Operator_Text: "(x,y,z;u,v,w)",
// or the first two words of its magnetic-CIF form "x,y,z mx,my,mz +1".
void Split_Shubnikov_Text(std::string_view text, bool magnetic_cif_form, std::string& operator_text,
                          std::string& moment_text);

}  // namespace QZTV_Magnetic_Symmetry::detail

namespace QZTV_Magnetic_Symmetry::detail {

// What the scan of a magnetic CIF file collects for the building stage: cell values, the rows of
// the loops it knows (each cut to 132 characters) and the column numbers of the loops whose items
// may be given in any order or left out.  Columns count from 1; 0 is an item the loop lacks.
struct Mcif_Scan_Type {
  std::array<float, 6> Cell{};        // a, b, c, alpha, beta, gamma
  std::array<float, 6> Cell_Sigma{};
  // The line (from 1) of the first row of each table whose rows the building stage reports
  // on: the rows of a table stand on consecutive lines.
  int Operator_Line = 0, Centring_Line = 0, Moment_Line = 0;
  int Line_Count = 0;  // lines of the file
  std::vector<std::string> Operator_Rows;
  int Older_Operator_Count = 0;       // rows of the two older loop forms
  int Later_Operator_Count = 0;       // rows of the later forms
  bool Four_Column_Operators = false; // the rows came from the id / xyz / mxmymz / time-reversal loop
  std::vector<std::string> Centring_Rows;
  std::vector<std::string> Propagation_Rows;
  bool Propagation_Triplet = false;   // each vector given as one text kx,ky,kz
  std::vector<std::string> Irrep_Rows;
  struct Irrep_Columns_Type {
    int Id = 1, Dimension = 0, Small_Dimension = 0, Direction_Type = 0, Action = 0, Modes = 0, Presence = 0;
  } Irrep_Columns;
  std::vector<std::string> Atom_Type_Rows;
  std::vector<std::string> Constraint_Rows;
  std::vector<std::string> Atom_Rows;  // left-adjusted
  struct Atom_Columns_Type {
    int Label = 1, Type_Symbol = 0, X = 0, Y = 0, Z = 0, U_Iso = 0, B_Iso = 0, Occupancy = 0, Multiplicity = 0,
        Wyckoff = 0;
  } Atom_Columns;
  std::vector<std::string> Moment_Rows;
  bool Moment_Symmetry_Form = false;   // the moment loop has a fifth column
  bool Centring_Moment_Missing = false;
};

}  // namespace QZTV_Magnetic_Symmetry::detail

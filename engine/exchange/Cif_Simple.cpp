// The simple CIF: the parent structures of the phases (symmetry, cell, atoms and displacements),
// for viewers and exchange rather than publication.
#include "engine/exchange/Cif_Files.h"
#include "engine/exchange/Cif_Rows.h"
#include "engine/state/Engine_State.h"

namespace Cif_Files {

using namespace Engine_State;

void Write_Simple_Cif(const std::string& file_name, int nph, int n) {
  const int unit = Rows::Open_Cif(file_name);
  if (unit < 0) return;
  const std::string rule = "#" + std::string(77, '=');
  Rows::Lines o;
  o.Add({std::string(78, '#'), "###      Helvorin-generated Simple CIF       (version: November 2017)      ###",
         "###      Simple CIF for structure visualization and exchange               ###", std::string(78, '#'), " ",
         rule, "# If more than one structure is reported, the remaining sections should be ",
         "# completed per structure. For each data set, replace the '?' in the",
         "# data_? line below by a unique identifier."});
  Rows::Block_Names names;
  for (int p = 1; p <= nph; ++p) {
    const int first = Rows::First_Atom(p);
    // The first word of the title; a title of one word filling the whole name line has none.
    const std::string& title = Phase(p).Phase_Name;
    const bool no_blank = title.size() >= 164 && title.substr(0, 164).find(' ') == std::string::npos;
    o.Add({" ", "data_" + names.Unique(no_blank ? "" : Rows::First_Word(title), p) + " ", " ", rule, " ", " "});
    Rows::Add_Symmetry_And_Cell(o, p, n);
    o.Add({"_cell_special_details", "; ?", ";", "# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS", " "});
    Rows::Add_Atom_Sites(o, p, first, false);
    Rows::Add_Aniso_Loop(o, p, first);
    o.Add({" ", rule, " ", rule, "# Additional structures (last six sections and associated data_? identifiers) ",
           "# may be added at this point.                                                 ", rule});
  }
  Rows::Add_Trailer(o);
  o.Write_And_Close(unit);
}

}  // namespace Cif_Files

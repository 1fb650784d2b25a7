// Molecules as atom lists: the coordinate dispatcher, the atom list of a molecular crystal, and
// the chemical formula and weight of atom lists, molecular crystals and molecules.
#include "crystal/QZTV_Molecules.h"
#include "crystal/QZTV_Molecules_Internal.h"
#include "numerics/QZTV_Strings.h"
#include "scattering/QZTV_Element_Tables.h"

#include <algorithm>
#include <array>

namespace QZTV_Molecules {

using namespace molecules_detail;

namespace {

bool coordinate_letter(char c) { return c == 'C' || c == 'F' || c == 'S' || c == 'Z'; }

// Runs the conversion from form `from` to form `to` on the working record, in place.  False when
// it needs the cell and has none (the error state then says so).
bool run_conversion(Molecule_Record_Type& w, char to, char from, const Cell_Type* cell) {
  auto need_cell = [&]() {
    if (cell) return true;
    Set_Error("You need the Cell_Type on this routine");
    return false;
  };
  switch (to) {
    case 'C':
      if (from == 'F') {
        if (!need_cell()) return false;
        Fractional_to_Cartesian(w, *cell);
      } else if (from == 'S') {
        Spherical_to_Cartesian(w);
      } else {
        Zmatrix_to_Cartesian(w);
      }
      break;
    case 'F':
      if (!need_cell()) return false;
      if (from == 'C')
        Cartesian_to_Fractional(w, *cell);
      else if (from == 'S')
        Spherical_to_Fractional(w, *cell);
      else
        Zmatrix_to_Fractional(w, *cell);
      break;
    case 'S':
      if (from == 'C') {
        Cartesian_to_Spherical(w);
      } else if (from == 'F') {
        if (!need_cell()) return false;
        Fractional_to_Spherical(w, *cell);
      } else {
        Zmatrix_to_Spherical(w);
      }
      break;
    default:   // 'Z'
      if (from == 'C') {
        Cartesian_to_Zmatrix(w, nullptr, cell);
      } else if (from == 'F') {
        if (!need_cell()) return false;
        Fractional_to_Zmatrix(w, *cell);
      } else {
        Spherical_to_ZMatrix(w, nullptr, cell);
      }
      break;
  }
  return true;
}

// The atom records of a molecule, in the form its coordinates hold.
void fill_atoms(const Molecule_Record_Type& w, Atom_Set_Type& list) {
  Allocate_Atom_List(w.N_Atoms, list);
  for (std::size_t i = 0; i < list.Atom.size(); ++i) {
    Atom_Entry_Type& a = list.Atom[i];
    a.Label = w.Atom_Label[i];
    a.Scatt_Symbol = w.Atom_Symbol[i];
    std::string chem;
    QZTV_Element_Tables::Element_Symbol_From_Label(w.Atom_Symbol[i], chem);
    a.Chem_Symbol = std::string(QZTV_Strings::Trim(chem));
    a.Active = true;
    a.Z = w.Atom_Z[i];
    a.Mult = 1;
    a.X = w.Atom_Coords[i];
    a.X_Mult = w.Atom_Coords_Mult[i];
    a.X_Code = w.Atom_Coords_Code[i];
    a.Occ = w.Atom_Occ[i];
    a.Occ_Mult = w.Atom_Occ_Mult[i];
    a.Occ_Code = w.Atom_Occ_Code[i];
    a.Biso = w.Atom_Biso[i];
    a.Biso_Mult = w.Atom_Biso_Mult[i];
    a.Biso_Code = w.Atom_Biso_Code[i];
  }
}

// Counts atoms by element, keyed by the upper-cased first two characters of `key`, and writes
// the formula: each element present once, in the order of the element table, with its count.
class Formula_Counter {
 public:
  Formula_Counter() { QZTV_Element_Tables::Load_Element_Table(); }
  ~Formula_Counter() { QZTV_Element_Tables::Free_Element_Table(); }
  Formula_Counter(const Formula_Counter&) = delete;
  Formula_Counter& operator=(const Formula_Counter&) = delete;

  void Add(std::string_view key) {
    const int row = QZTV_Element_Tables::Element_Row(QZTV_Strings::Upper_Case(key.substr(0, 2)));
    if (row > 0) ++counts_[std::size_t(row - 1)];
  }

  // `width`: the formula's fixed length, or 0 for none.
  void Write(std::string& formula, std::size_t width, float* weight) const {
    std::string text;
    float sum = 0.0f;
    for (std::size_t k = 0; k < counts_.size(); ++k) {
      const int c = counts_[k];
      if (c <= 0) continue;
      const auto& e = QZTV_Element_Tables::Element_Table[k];
      std::string symbol = e.Symbol;
      if (symbol.size() > 1) symbol[1] = QZTV_Strings::Lower_Case(symbol.substr(1, 1))[0];
      text = std::string(QZTV_Strings::Trim(text)) + std::string(QZTV_Strings::Trim(symbol)) + count_text(c);
      sum += float(c) * e.Atomic_Weight;
    }
    if (width > 0 && text.size() > width) text.resize(width);
    formula = std::string(QZTV_Strings::Trim(text));
    if (weight) *weight = sum;
  }

 private:
  // The count right-justified in five characters, then left-justified within them.
  static std::string count_text(int c) {
    if (c > 99999) return "*****";
    std::string s = std::to_string(c);
    return s + std::string(5 - s.size(), ' ');
  }
  std::array<int, QZTV_Element_Tables::Num_Elements> counts_{};
};

// A formula given with a length keeps it; an empty one has none.
template <class Fill>
void formula_of(bool any_atoms, std::string& formula, float* weight, Fill fill) {
  const std::size_t width = formula.size();
  formula.clear();
  if (weight) *weight = 0.0f;
  if (!any_atoms) return;
  Formula_Counter counter;
  fill(counter);
  counter.Write(formula, width, weight);
}

}  // namespace

// ---------------------------------------------------------------- atom lists

void Convert_Molecule_Coordinates(const Molecule_Record_Type& Molecule, Atom_Set_Type& Atom_List,
                                  std::optional<std::string_view> Target_Type, const Cell_Type* Cell) {
  Deallocate_Atom_List(Atom_List);
  Atom_List.N_Atoms = 0;
  const int n = Molecule.N_Atoms;
  if (n <= 0) return;
  char to = 'F';
  if (Target_Type) {
    const std::size_t first = Target_Type->find_first_not_of(' ');
    to = first == std::string_view::npos ? ' ' : (*Target_Type)[first];
  }
  const char from = Molecule.Coordinates_Type.empty() ? ' ' : Molecule.Coordinates_Type[0];
  // A letter the module does not know would hand the stored coordinates on as if they were in
  // the form asked for.
  if (to != from) {
    if (!coordinate_letter(to)) {
      Set_Error(std::string("Error in Convert_Molecule_Coordinates: unknown coordinates type asked for: \"") + to + "\"");
      return;
    }
    if (!coordinate_letter(from)) {
      Set_Error("Error in Convert_Molecule_Coordinates: unknown coordinates type of the molecule: \"" +
                Molecule.Coordinates_Type + "\"");
      return;
    }
  }
  Molecule_Record_Type w = Molecule;
  if (to != from) {
    if (!run_conversion(w, to, from, Cell)) return;
    if (Molecules_Error_Flag) return;
  }
  fill_atoms(w, Atom_List);
}

void Mol_Crystal_To_Atom_List(const Mol_Crystal_Type& Mol_Crystal, Atom_Set_Type& Atom_List) {
  Deallocate_Atom_List(Atom_List);
  Atom_List.N_Atoms = 0;
  const int n_free = std::max(Mol_Crystal.N_Free_Atoms, 0);
  Atom_List.Atom.assign(Mol_Crystal.Free_Atoms.begin(),
                        Mol_Crystal.Free_Atoms.begin() + std::min<std::size_t>(std::size_t(n_free), Mol_Crystal.Free_Atoms.size()));
  for (int m = 0; m < Mol_Crystal.N_Molecules && std::size_t(m) < Mol_Crystal.Molecules.size(); ++m) {
    const Molecule_Record_Type& molecule = Mol_Crystal.Molecules[std::size_t(m)];
    if (molecule.N_Atoms <= 0 || !molecule.In_Crystal) continue;
    Atom_Set_Type part;
    Convert_Molecule_Coordinates(molecule, part, "F", &Mol_Crystal.Cell);
    if (Molecules_Error_Flag) break;
    Atom_List.Atom.insert(Atom_List.Atom.end(), part.Atom.begin(), part.Atom.end());
  }
  // The list holds the records filled, never default atoms for what was passed over.
  Atom_List.N_Atoms = int(Atom_List.Atom.size());
}

// ---------------------------------------------------------------- formulas

void Formula_Of_Atom_List(const Atom_Set_Type& Atom_List, std::string& Formula, float* Weight) {
  formula_of(Atom_List.N_Atoms > 0, Formula, Weight, [&](Formula_Counter& counter) {
    for (int i = 0; i < Atom_List.N_Atoms; ++i) counter.Add(Atom_List.Atom[std::size_t(i)].Chem_Symbol);
  });
}

// The molecules' atoms are keyed as in Formula_Of_Molecule, so that an ion type (O2-) counts as
// its element.
void Formula_Of_Mol_Crystal(const Mol_Crystal_Type& Mol_Crystal, std::string& Formula, float* Weight) {
  formula_of(Mol_Crystal.N_Free_Atoms > 0 || Mol_Crystal.N_Molecules > 0, Formula, Weight,
             [&](Formula_Counter& counter) {
               for (int i = 0; i < Mol_Crystal.N_Free_Atoms; ++i)
                 counter.Add(Mol_Crystal.Free_Atoms[std::size_t(i)].Chem_Symbol);
               for (int m = 0; m < Mol_Crystal.N_Molecules; ++m)
                 for (const std::string& symbol : Mol_Crystal.Molecules[std::size_t(m)].Atom_Symbol) {
                   std::string chem;
                   QZTV_Element_Tables::Element_Symbol_From_Label(symbol, chem);
                   counter.Add(chem);
                 }
             });
}

void Formula_Of_Molecule(const Molecule_Record_Type& Molecule, std::string& Formula, float* Weight) {
  formula_of(Molecule.N_Atoms > 0, Formula, Weight, [&](Formula_Counter& counter) {
    for (const std::string& symbol : Molecule.Atom_Symbol) {
      std::string chem;
      QZTV_Element_Tables::Element_Symbol_From_Label(symbol, chem);
      counter.Add(chem);
    }
  });
}

}  // namespace QZTV_Molecules

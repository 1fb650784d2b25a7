// Fractional coordinates of molecules, and the conversions that run two single conversions in
// a row through Cartesian coordinates.
#include "crystal/QZTV_Molecules.h"
#include "crystal/QZTV_Molecules_Internal.h"

namespace QZTV_Molecules {

using namespace molecules_detail;

namespace {

// The molecule's rotation matrix: the stored one when set, else built from its angles and
// stored, so the result always carries the matrix that placed it.
const Mat3& rotation_of(Molecule_Record_Type& w) {
  if (!w.Has_Euler_Matrix) {
    w.Euler_Matrix = Molecule_Rotation_Matrix(w.Rotation_Type, w.Orientation[0], w.Orientation[1], w.Orientation[2]);
    w.Has_Euler_Matrix = true;
  }
  return w.Euler_Matrix;
}

Vec3 times(const Mat3& m, const Vec3& x) {
  Vec3 y;
  for (int r = 0; r < 3; ++r) y[r] = (m[r][0] * x[0] + m[r][1] * x[1]) + m[r][2] * x[2];
  return y;
}

Vec3 transpose_times(const Mat3& m, const Vec3& x) {
  Vec3 y;
  for (int j = 0; j < 3; ++j) y[j] = (m[0][j] * x[0] + m[1][j] * x[1]) + m[2][j] * x[2];
  return y;
}

// Two conversions in a row on the work copy.  After each step the error state is tested; a
// failing step's message is replaced by the routine's own when it has one, else it stands.
template <class First, class Second>
void Chain(Molecule_Record_Type& molecule, Molecule_Record_Type* output, char from, char to, std::string_view routine,
           std::string_view type_message, std::string_view count_message, First first, Second second,
           bool own_step_messages = true) {
  Convert(molecule, output, from, to, type_message, count_message, No_Checks, [&](Molecule_Record_Type& w) {
    first(w);
    if (Molecules_Error_Flag) {
      if (own_step_messages) Set_Error("Error in " + std::string(routine) + ": Intermediate procedure fail (I)!");
      return false;
    }
    second(w);
    if (Molecules_Error_Flag) {
      if (own_step_messages) Set_Error("Error in " + std::string(routine) + ": Intermediate procedure fail (II)!");
      return false;
    }
    return true;
  });
}

}  // namespace

// ---------------------------------------------------------------- fractional <-> Cartesian

void Fractional_to_Cartesian(Molecule_Record_Type& Molecule, const Cell_Type& Cell,
                             Molecule_Record_Type* New_Molecule) {
  Convert(Molecule, New_Molecule, 'F', 'C',
          "Error in Fractional_to_Cartesian: the input molecule is not in fractional coordinates",
          "Error in Fractional_to_Cartesian: No atoms are defined", No_Checks, [&Cell](Molecule_Record_Type& w) {
            const Mat3& c = Cell.Cr_Orth_cel;
            if (w.In_Crystal) {
              // y = E^T C (x - Centre): the atoms in the molecule's own axes about its centre.
              const Mat3 e = rotation_of(w);
              for (auto& x : w.Atom_Coords) {
                const Vec3 d{x[0] - w.Centre[0], x[1] - w.Centre[1], x[2] - w.Centre[2]};
                x = transpose_times(e, times(c, d));
              }
            } else {
              // A free molecule has no frame of its own but that of its first three atoms.  When
              // they give none, the positions stay in the cell's frame with the frame's error.
              for (auto& x : w.Atom_Coords) x = times(c, x);
              Fix_Orient_Cartesian(w);
            }
            return true;
          });
}

void Cartesian_to_Fractional(Molecule_Record_Type& Molecule, const Cell_Type& Cell,
                             Molecule_Record_Type* New_Molecule) {
  Convert(
      Molecule, New_Molecule, 'C', 'F', "Error in Cartesian_to_Fractional: the input molecule is not in Cartesian coordinates",
      "Error in Cartesian_to_Fractional: No atoms are defined on molecule variable",
      [&Molecule]() {
        if (Molecule.In_Crystal) return true;
        Set_Error("Error in Cartesian_to_Fractional: the input molecule haven't crystal information");
        return false;
      },
      [&Cell](Molecule_Record_Type& w) {
        // fractional = Orth_Cr_cel E x + Centre
        const Mat3 e = rotation_of(w);
        for (auto& x : w.Atom_Coords) {
          const Vec3 y = times(Cell.Orth_Cr_cel, times(e, x));
          x = {y[0] + w.Centre[0], y[1] + w.Centre[1], y[2] + w.Centre[2]};
        }
        return true;
      });
}

// ---------------------------------------------------------------- chained conversions

void Zmatrix_to_Fractional(Molecule_Record_Type& Molecule, const Cell_Type& Cell, Molecule_Record_Type* New_Molecule) {
  // Each step's own message tells what failed: a molecule without crystal information is
  // refused by the second step, and nothing is delivered.
  Chain(
      Molecule, New_Molecule, 'Z', 'F', "Zmatrix_to_Fractional",
      "Error in Zmatrix_to_Fractional: the input molecule is not in Zmatrix coordinates",
      "Error in Zmatrix_to_Fractional: No atoms found", [](Molecule_Record_Type& w) { Zmatrix_to_Cartesian(w); },
      [&Cell](Molecule_Record_Type& w) { Cartesian_to_Fractional(w, Cell); }, false);
}

void Spherical_to_Fractional(Molecule_Record_Type& Molecule, const Cell_Type& Cell,
                             Molecule_Record_Type* New_Molecule) {
  Chain(
      Molecule, New_Molecule, 'S', 'F', "Spherical_to_Fractional",
      "Error in Spherical_to_Fractional: the input molecule is not in Spherical coordinates",
      "Error in Spherical_to_Fractional: No atoms are defined",
      [](Molecule_Record_Type& w) { Spherical_to_Cartesian(w); },
      [&Cell](Molecule_Record_Type& w) { Cartesian_to_Fractional(w, Cell); });
}

void Zmatrix_to_Spherical(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule) {
  Chain(
      Molecule, New_Molecule, 'Z', 'S', "Zmatrix_to_Spherical",
      "Error in Zmatrix_to_Spherical: the input molecule is not in Zmatrix coordinates",
      "Error in Zmatrix_to_Spherical: No atoms found", [](Molecule_Record_Type& w) { Zmatrix_to_Cartesian(w); },
      [](Molecule_Record_Type& w) { Cartesian_to_Spherical(w); });
}

void Fractional_to_Spherical(Molecule_Record_Type& Molecule, const Cell_Type& Cell,
                             Molecule_Record_Type* New_Molecule) {
  Chain(
      Molecule, New_Molecule, 'F', 'S', "Fractional_to_Spherical",
      "Error in Fractional_to_Spherical: the input molecule is not in Fractional coordinates",
      "Error in Fractional_to_Spherical: No atoms are defined",
      [&Cell](Molecule_Record_Type& w) { Fractional_to_Cartesian(w, Cell); },
      [](Molecule_Record_Type& w) { Cartesian_to_Spherical(w); });
}

void Fractional_to_Zmatrix(Molecule_Record_Type& Molecule, const Cell_Type& Cell, Molecule_Record_Type* New_Molecule) {
  Chain(
      Molecule, New_Molecule, 'F', 'Z', "Fractional_to_Zmatrix",
      "Error in Fractional_to_Zmatrix: the input molecule is not in Fractional coordinates",
      "Error in Fractional_to_Zmatrix: No atoms are defined",
      [&Cell](Molecule_Record_Type& w) { Fractional_to_Cartesian(w, Cell); },
      [&Cell](Molecule_Record_Type& w) { Cartesian_to_Zmatrix(w, nullptr, &Cell); });
}

}  // namespace QZTV_Molecules

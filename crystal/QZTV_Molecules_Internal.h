// Helpers shared by the source files of QZTV_Molecules.
#pragma once

#include "crystal/QZTV_Molecules.h"

#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Molecules::molecules_detail {

// Two positions closer than this (in the length unit of the coordinates) are one point to the
// frame and Z-matrix constructions, which would otherwise divide by a zero length.
inline constexpr float Coincidence_Tolerance = 1.0e-5f;
// Three points are on one line when the sine of the angle between their two steps is below
// this: the normal of their plane has no direction left in single precision.
inline constexpr float Line_Tolerance = 1.0e-5f;

void Set_Error(std::string_view message);
float Length(const Vec3& v);
Vec3 Minus(const Vec3& a, const Vec3& b);
float Dot(const Vec3& a, const Vec3& b);
bool Coincident(const Vec3& a, const Vec3& b);
bool On_One_Line(const Vec3& a, const Vec3& b, const Vec3& c);
// The text's first character is exactly the letter.
bool Has_Letter(const std::string& text, char letter);
// New atom k (from 0) is old atom order[k], every per-atom value moving with it.
void Permute_Atoms(Molecule_Record_Type& m, const std::vector<int>& order);

// The steps every conversion shares: the output emptied first, the type letter and the atom
// count checked, then the routine's own checks (`checks`, false to fail), the work on a copy
// (`work`, false to fail) and the delivery of the whole copy.
template <class Checks, class Work>
void Convert(Molecule_Record_Type& molecule, Molecule_Record_Type* output, char from, char to,
             std::string_view type_message, std::string_view count_message, Checks checks, Work work) {
  if (output) *output = Molecule_Record_Type{};
  if (!Has_Letter(molecule.Coordinates_Type, from)) {
    Set_Error(type_message);
    return;
  }
  if (molecule.N_Atoms <= 0) {
    Set_Error(count_message);
    return;
  }
  if (!checks()) return;
  Molecule_Record_Type copy = molecule;
  if (!work(copy)) return;
  copy.Coordinates_Type = std::string(1, to);
  if (output)
    *output = std::move(copy);
  else
    molecule = std::move(copy);
}

inline bool No_Checks() { return true; }

}  // namespace QZTV_Molecules::molecules_detail

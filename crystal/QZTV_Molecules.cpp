// Molecule records, the error state, the geometry of one atom, the rotation matrix, and the
// reference atoms and frame of a molecule.
#include "crystal/QZTV_Molecules.h"

#include "crystal/QZTV_Geometry.h"
#include "crystal/QZTV_Molecules_Internal.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"

#include <cmath>
#include <string>

namespace QZTV_Molecules {

using QZTV_Math_3D::Cross_Product;
using QZTV_Math_General::Acosd_sp;
using QZTV_Math_General::Cosd_sp;
using QZTV_Math_General::Sind_sp;

bool Molecules_Error_Flag = false;
std::string Molecules_Error_Message;

void Init_Err_Molecules() {
  Molecules_Error_Flag = false;
  Molecules_Error_Message.clear();
}

namespace molecules_detail {

void Set_Error(std::string_view message) {
  Molecules_Error_Flag = true;
  // The text is cut to the message length, and a later failure overwrites an earlier message.
  Molecules_Error_Message = std::string(message.substr(0, Molecules_Message_Length));
}

float Length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Vec3 Minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool Coincident(const Vec3& a, const Vec3& b) { return Length(Minus(b, a)) < Coincidence_Tolerance; }

// The cross product over both lengths is the sine of the angle between ab and bc, and the
// tolerance limits that sine whatever the size of the molecule. Using <= makes coinciding points,
// with a zero length on both sides, count as on one line.
bool On_One_Line(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = Minus(b, a), bc = Minus(c, b);
  return Length(Cross_Product(ab, bc)) <= Line_Tolerance * Length(ab) * Length(bc);
}

bool Has_Letter(const std::string& text, char letter) { return !text.empty() && text[0] == letter; }

// order[k] is the old index, from 0, of the atom that moves to place k: {2, 0, 1} turns A, B, C
// into C, A, B. Every per-atom vector needs its line here, or its values would end up with other
// atoms. Numbers stored inside the entries are left alone, so Fix_Reference renumbers Zmatrix_Refs
// itself.
void Permute_Atoms(Molecule_Record_Type& m, const std::vector<int>& order) {
  auto apply = [&order](auto& values) {
    // The copy is needed because places are overwritten while their old values are still to be
    // read.
    auto old = values;
    for (std::size_t k = 0; k < order.size(); ++k) values[k] = old[std::size_t(order[k])];
  };
  apply(m.Atom_Label);
  apply(m.Atom_Symbol);
  apply(m.Atom_Z);
  apply(m.Atom_Int_Pair);
  apply(m.Atom_Coords);
  apply(m.Atom_Coords_Mult);
  apply(m.Atom_Coords_Code);
  apply(m.Atom_Biso);
  apply(m.Atom_Biso_Mult);
  apply(m.Atom_Biso_Code);
  apply(m.Atom_Occ);
  apply(m.Atom_Occ_Mult);
  apply(m.Atom_Occ_Code);
  apply(m.Neighbour_Count);
  apply(m.Neighbour_Index);
  apply(m.Neighbour_Distance);
  apply(m.Zmatrix_Refs);
}

}  // namespace molecules_detail

using namespace molecules_detail;

// ---------------------------------------------------------------- records

void Reset_Molecule(Molecule_Record_Type& Molecule, std::optional<int> Atom_Count) {
  Molecule = Molecule_Record_Type{};
  // An absent, zero or negative count leaves the record without atoms.
  if (!Atom_Count || *Atom_Count <= 0) return;
  const std::size_t n = std::size_t(*Atom_Count);
  Molecule.N_Atoms = *Atom_Count;
  // All per-atom vectors get the same length n, which Permute_Atoms and the other routines count
  // on; a new per-atom field must be added to this list.
  Molecule.Atom_Label.assign(n, std::string());
  Molecule.Atom_Symbol.assign(n, std::string());
  Molecule.Atom_Z.assign(n, 0);
  Molecule.Atom_Int_Pair.assign(n, {});
  Molecule.Atom_Coords.assign(n, {});
  Molecule.Atom_Coords_Mult.assign(n, {});
  Molecule.Atom_Coords_Code.assign(n, {});
  Molecule.Atom_Biso.assign(n, 0.0f);
  Molecule.Atom_Biso_Mult.assign(n, 0.0f);
  Molecule.Atom_Biso_Code.assign(n, 0);
  Molecule.Atom_Occ.assign(n, 0.0f);
  Molecule.Atom_Occ_Mult.assign(n, 0.0f);
  Molecule.Atom_Occ_Code.assign(n, 0);
  Molecule.Neighbour_Count.assign(n, 0);
  Molecule.Neighbour_Index.assign(n, {});
  Molecule.Neighbour_Distance.assign(n, {});
  Molecule.Zmatrix_Refs.assign(n, {});
}

void Reset_Mol_Crystal(Mol_Crystal_Type& Mol_Crystal, std::optional<int> Free_Atom_Count,
                       std::optional<int> Molecule_Count) {
  Mol_Crystal = Mol_Crystal_Type{};
  if (Molecule_Count && *Molecule_Count > 0) {
    Mol_Crystal.N_Molecules = *Molecule_Count;
    Mol_Crystal.Molecules.resize(std::size_t(*Molecule_Count));
    for (auto& m : Mol_Crystal.Molecules) Reset_Molecule(m);
  }
  if (Free_Atom_Count && *Free_Atom_Count > 0) {
    Mol_Crystal.N_Free_Atoms = *Free_Atom_Count;
    Mol_Crystal.Free_Atoms.resize(std::size_t(*Free_Atom_Count));
    for (auto& a : Mol_Crystal.Free_Atoms) QZTV_Atoms::Init_Atom(a);
  }
}

// ---------------------------------------------------------------- one atom, the rotation

void Zmatrix_Atom_To_Cartesian(const Vec3& Triple, Vec3& Position, const Vec3& R1, const Vec3& R2, const Vec3& R3) {
  // The atom is first set in a local frame with its origin at R1: x towards R2, y in the plane of
  // the references, z along its normal.
  const float d = Triple[0];
  const float ca = Cosd_sp(Triple[1]);
  const float sa = std::sqrt(std::fabs(1.0f - ca * ca));
  const float ct = Cosd_sp(Triple[2]);
  // The sign of the out-of-plane component is the torsion's own sign: a torsion of 270 places
  // like 90.
  const float s = Triple[2] < 0.0f ? -1.0f : 1.0f;
  const float x = d * ca;
  const float y = d * sa * ct;
  // This equals d sin(a) |sin(t)| with the sign put in front. The absolute value keeps a tiny
  // negative rounding error out of the square root.
  const float z = s * d * std::sqrt(std::fabs((1.0f - ca * ca) - ct * ct * sa * sa));

  const Vec3 r21 = Minus(R2, R1);
  const float l21 = Length(r21);
  const Vec3 e1{r21[0] / l21, r21[1] / l21, r21[2] / l21};
  // The order of the factors fixes the sign of the torsion. With R1 = (0, 0, 0), R2 = (1, 0, 0),
  // R3 = (1, 1, 0) the normal is +z and e2 is +y, so the triple (1, 90, 0) lands on (0, 1, 0), the
  // side of R3.
  const Vec3 n = Cross_Product(r21, Minus(R3, R2));
  const float ln = Length(n);
  const Vec3 e3{n[0] / ln, n[1] / ln, n[2] / ln};
  const Vec3 e2 = Cross_Product(e3, e1);
  Vec3 p;
  for (int k = 0; k < 3; ++k) p[k] = R1[k] + x * e1[k] + y * e2[k] + z * e3[k];
  // Position is written last, so it may be the same variable as one of the references.
  Position = p;
}

void Cartesian_Atom_To_Zmatrix(Vec3& Triple, const Vec3& Position, const Vec3& R1, const Vec3& R2, const Vec3& R3) {
  const Vec3 u = Minus(Position, R1);
  const float d = Length(u);
  const Vec3 w = Minus(R2, R1);
  // The bond angle is the one at R1, between the directions to the atom and to R2.
  const float c = Dot(u, w) / d / Length(w);
  const float a = Acosd_sp(c);
  float t = QZTV_Geometry::Torsion_Angle(Position, R1, R2, R3);
  // -180 and +180 are the same torsion; keeping one of them stops rounding from switching the
  // stored value between the two.
  if (std::fabs(t + 180.0f) <= 0.001f) t = 180.0f;
  Triple = {d, a, t};
}

Mat3 Molecule_Rotation_Matrix(std::string_view Rotation_Type, float Phi, float Theta, float Chi) {
  float phi = Phi, chi = Chi;
  // The two shifts cancel when theta is 0, so three zero angles give the identity for "E" as well.
  if (!Rotation_Type.empty() && Rotation_Type[0] == 'E') {
    phi = Phi + 90.0f;
    chi = Chi - 90.0f;
  }
  const float cp = Cosd_sp(phi), sp = Sind_sp(phi);
  const float ct = Cosd_sp(Theta), st = Sind_sp(Theta);
  const float cc = Cosd_sp(chi), sc = Sind_sp(chi);
  // The matrix is a pure rotation, so its transpose is its inverse. The last column is where the z
  // axis goes, and it depends on phi and theta alone.
  Mat3 m;
  m[0][0] = cp * ct * cc - sp * sc;
  m[0][1] = -(cp * ct * sc) - sp * cc;
  m[0][2] = cp * st;
  m[1][0] = sp * ct * cc + cp * sc;
  m[1][1] = cp * cc - sp * ct * sc;
  m[1][2] = sp * st;
  m[2][0] = -(cc * st);
  m[2][1] = sc * st;
  m[2][2] = ct;
  return m;
}

// ---------------------------------------------------------------- reference atoms, frame

void Fix_Reference(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule, std::optional<int> Origin_Atom,
                   std::optional<int> X_Axis_Atom, std::optional<int> XY_Plane_Atom) {
  // The output is emptied before Molecule is read, which is why the two must be different records.
  if (New_Molecule) *New_Molecule = Molecule_Record_Type{};
  const int o = Origin_Atom.value_or(1), x = X_Axis_Atom.value_or(2), p = XY_Plane_Atom.value_or(3);
  // Clearing here lets Fix_Orient_Cartesian take the flag after its call as the outcome of that
  // call.
  Init_Err_Molecules();
  // The three numbers must differ: a repeated one would enter order twice and make it longer than
  // the molecule.
  if (o == x) {
    Set_Error("The atom defining origin and X axis is the same");
    return;
  }
  if (p == o || p == x) {
    Set_Error("The atom defining the Plane XY is equal to the origin or that define the X axis");
    return;
  }
  const int n = Molecule.N_Atoms;
  // A molecule without atoms has nothing to move; any other must hold the three atoms named.
  if (n > 0) {
    for (const int k : {o, x, p}) {
      if (k < 1 || k > n) {
        Set_Error("Error in Fix_Reference: the atom number " + std::to_string(k) + " is outside 1 to " +
                  std::to_string(n));
        return;
      }
    }
  }
  // All changes are made on a copy, so a failure leaves Molecule as it was.
  Molecule_Record_Type work = Molecule;
  if (n > 0) {
    // The three atoms first, the others in their order.
    std::vector<int> order{o - 1, x - 1, p - 1};
    for (int k = 0; k < n; ++k)
      if (k != o - 1 && k != x - 1 && k != p - 1) order.push_back(k);
    Permute_Atoms(work, order);
    if (work.Has_Connectivity) {
      // The table leads from old to new atom numbers, both from 1. For five atoms with 4, 2 and 1
      // named, order is {3, 1, 0, 2, 4}, and old atoms 1 to 5 become 3, 2, 4, 1 and 5.
      std::vector<int> new_number(std::size_t(n) + 1, 0);
      for (int k = 0; k < n; ++k) new_number[std::size_t(order[std::size_t(k)] + 1)] = k + 1;
      for (auto& refs : work.Zmatrix_Refs)
        for (int& r : refs)
          if (r >= 1 && r <= n) r = new_number[std::size_t(r)];
    }
  }
  if (New_Molecule) {
    // A molecule without atoms is an error only when an output is asked for; in place it passes
    // unchanged and without a message.
    if (work.N_Atoms <= 0) {
      Set_Error("Error in Fix_Reference: The optional variable was not dimensioned!");
      return;
    }
    *New_Molecule = std::move(work);
  } else {
    Molecule = std::move(work);
  }
}

void Fix_Orient_Cartesian(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule,
                          std::optional<int> Origin_Atom, std::optional<int> X_Axis_Atom,
                          std::optional<int> XY_Plane_Atom, Mat3* Frame_Matrix) {
  // As in Fix_Reference, the output is emptied at once and stays empty after a failure.
  if (New_Molecule) *New_Molecule = Molecule_Record_Type{};
  Molecule_Record_Type work;
  // The output always goes to work, so even a call in place keeps the caller's atom order until
  // every check has passed.
  Fix_Reference(Molecule, &work, Origin_Atom.value_or(1), X_Axis_Atom.value_or(2), XY_Plane_Atom.value_or(3));
  if (Molecules_Error_Flag) return;
  // Fix_Reference has checked that the three atoms exist: the molecule has at least three.
  auto& p = work.Atom_Coords;
  // The origin is copied before the shift because p[0] itself is set to zero.
  const Vec3 p1 = p[0];
  for (std::size_t k = 1; k < p.size(); ++k) p[k] = Minus(p[k], p1);
  p[0] = {0.0f, 0.0f, 0.0f};
  // This comes before the division by the length of p[1], which would otherwise have no usable
  // direction.
  if (Length(p[1]) < Coincidence_Tolerance) {
    Set_Error("Error in Fix_Orient_Cartesian: the X-axis atom lies on the origin atom");
    return;
  }
  if (On_One_Line(p[0], p[1], p[2])) {
    Set_Error("Error in Fix_Orient_Cartesian: the XY-plane atom lies on the line of the origin and X-axis atoms");
    return;
  }
  const float l2 = Length(p[1]);
  const Vec3 u{p[1][0] / l2, p[1][1] / l2, p[1][2] / l2};
  // w is the normal of the plane and v = w x u, which puts the third atom at positive y. With atom
  // 2 at (0, 2, 0) and atom 3 at (1, 1, 0), u is (0, 1, 0), w is (0, 0, -1) and v is (1, 0, 0);
  // the atoms go to (2, 0, 0) and (1, 1, 0).
  const Vec3 t = Cross_Product(u, p[2]);
  const float lt = Length(t);
  const Vec3 w{t[0] / lt, t[1] / lt, t[2] / lt};
  const Vec3 v = Cross_Product(w, u);
  // The matrix is written only after the checks, so a failure leaves it untouched. Its columns are
  // the axes, so it takes new coordinates back to the old directions.
  if (Frame_Matrix)
    for (int i = 0; i < 3; ++i) (*Frame_Matrix)[i] = {u[i], v[i], w[i]};
  // The dot products apply the transpose of that matrix. Only the coordinates turn: Centre,
  // Orientation and Euler_Matrix are carried as they are, and a caller that needs them to follow
  // has to use Frame_Matrix.
  for (std::size_t k = 1; k < p.size(); ++k) p[k] = {Dot(u, p[k]), Dot(v, p[k]), Dot(w, p[k])};
  if (New_Molecule)
    *New_Molecule = std::move(work);
  else
    Molecule = std::move(work);
}

}  // namespace QZTV_Molecules

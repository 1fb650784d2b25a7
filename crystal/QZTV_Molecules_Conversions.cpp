// Conversions of a molecule among its Cartesian, spherical and Z-matrix forms, and the
// connectivity search that gives a Cartesian molecule its Z-matrix references.
#include "crystal/QZTV_Geometry.h"
#include "crystal/QZTV_Molecules.h"
#include "crystal/QZTV_Molecules_Internal.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QZTV_Molecules {

using namespace molecules_detail;
using QZTV_Math_3D::Cross_Product;
using QZTV_Math_General::Acosd_sp;
using QZTV_Math_General::Cosd_sp;
using QZTV_Math_General::Sind_sp;

namespace {

// The length is not tested, so the vector must not be zero. Cartesian_to_Zmatrix calls this only
// after its coincidence and one-line tests.
Vec3 unit(const Vec3& v) {
  const float l = Length(v);
  return {v[0] / l, v[1] / l, v[2] / l};
}

// The angles (phi, theta, chi) of a molecule's rotation matrix in the convention of its
// rotation type, so that Molecule_Rotation_Matrix gives the matrix back.  A matrix that is not
// orthogonal leaves the angles as they were.
void orientation_of(const Mat3& m, const std::string& rotation_type, Vec3& orientation) {
  // NaN marks an angle that was never written, because zero and negative values are possible
  // angles. Testing theta alone then shows whether the matrix was accepted.
  const float unset = std::numeric_limits<float>::quiet_NaN();
  float phi = unset, theta = unset, chi = unset;
  QZTV_Geometry::Get_PhiTheChi(m, phi, theta, chi, "D");
  if (std::isnan(theta)) return;
  // For rotation types holding an 'E' the angles are shifted by a quarter turn each way: phi 120
  // and chi 30 become 30 and 120, while theta stays.
  if (Has_Letter(rotation_type, 'E')) {
    phi -= 90.0f;
    chi += 90.0f;
  }
  orientation = {phi, theta, chi};
}

}  // namespace

// ---------------------------------------------------------------- spherical <-> Cartesian

void Spherical_to_Cartesian(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule) {
  Convert(Molecule, New_Molecule, 'S', 'C',
          "Error in Spherical_to_Cartesian: the input molecule is not in Spherical coordinates",
          "Error in Spherical_to_Cartesian: No atoms are defined", No_Checks, [](Molecule_Record_Type& w) {
            for (auto& c : w.Atom_Coords) {
              // Atom_Coords holds r, theta, phi in that order, in degrees, with theta measured
              // from the z axis: (2, 90, 0) becomes (2, 0, 0). The values are copied out first
              // because c is overwritten.
              const float r = c[0], theta = c[1], phi = c[2];
              c = {(Sind_sp(theta) * Cosd_sp(phi)) * r, (Sind_sp(theta) * Sind_sp(phi)) * r, Cosd_sp(theta) * r};
            }
            return true;
          });
}

void Cartesian_to_Spherical(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule) {
  Convert(Molecule, New_Molecule, 'C', 'S',
          "Error in Cartesian_to_Spherical: the input molecule is not in Cartesian coordinates",
          "Error in Cartesian_to_Spherical: No atoms are defined", No_Checks, [](Molecule_Record_Type& w) {
            for (auto& c : w.Atom_Coords) {
              float r, theta, phi;
              QZTV_Math_3D::Get_Spherical_From_Cartesian(c, r, theta, phi, "D");
              // The order r, theta, phi is the one Spherical_to_Cartesian reads back.
              c = {r, theta, phi};
            }
            return true;
          });
}

// ---------------------------------------------------------------- Z-matrix -> Cartesian

void Zmatrix_to_Cartesian(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule) {
  Convert(Molecule, New_Molecule, 'Z', 'C', "Error in Zmatrix_to_Cartesian: the input molecule is not a Z-matrix",
          "Error in Zmatrix_to_Cartesian: Not atoms are defined", No_Checks, [](Molecule_Record_Type& w) {
            auto& c = w.Atom_Coords;
            auto& refs = w.Zmatrix_Refs;
            const int n = w.N_Atoms;
            // The first three atoms fix the frame: atom 1 at the origin, atom 2 on the x axis,
            // atom 3 in the xy plane. Their references are rewritten to match, whatever was stored
            // before.
            c[0] = {0.0f, 0.0f, 0.0f};
            refs[0] = {0, 0, 0};
            if (n >= 2) {
              c[1] = {c[1][0], 0.0f, 0.0f};
              refs[1] = {1, 0, 0};
            }
            if (n >= 3) {
              const float d = c[2][0], a = c[2][1];
              // With atom 1 as the distance reference, the angle at atom 1 is counted directly
              // from +x. Any other first reference is treated as atom 2.
              if (refs[2][0] == 1) {
                c[2] = {d * Cosd_sp(a), d * Sind_sp(a), 0.0f};
                refs[2] = {1, 2, 0};
              } else {
                // The angle at atom 2 is counted from the direction back to atom 1, which is -x,
                // so its supplement gives the angle from +x. With atom 2 at x = 1.5, d = 1 and a =
                // 120, b is 60 and atom 3 lands at (2.0, 0.866, 0).
                const float b = 180.0f - a;
                c[2] = {c[1][0] + d * Cosd_sp(b), d * Sind_sp(b), 0.0f};
                refs[2] = {2, 1, 0};
              }
            }
            for (int j = 4; j <= n; ++j) {
              const IVec3& r = refs[std::size_t(j - 1)];
              const std::string& label = w.Atom_Label[std::size_t(j - 1)];
              for (const int k : r) {
                // Atoms are converted in place and in order, so only those before j already hold
                // positions; later ones still hold distance, angle and torsion. The test also
                // refuses a reference of 0.
                if (k < 1 || k >= j) {
                  Set_Error("Error in Zmatrix_to_Cartesian: missing or later reference atoms for atom: " + label);
                  return false;
                }
              }
              const Vec3 p1 = c[std::size_t(r[0] - 1)], p2 = c[std::size_t(r[1] - 1)], p3 = c[std::size_t(r[2] - 1)];
              // The three references must span a plane, or the torsion angle has nothing to be
              // measured from. A reference repeated in the first two places is caught here as
              // coincident points.
              if (Coincident(p1, p2) || On_One_Line(p1, p2, p3)) {
                Set_Error("Error in Zmatrix_to_Cartesian: the reference atoms are on one line for atom: " + label);
                return false;
              }
              Zmatrix_Atom_To_Cartesian(c[std::size_t(j - 1)], c[std::size_t(j - 1)], p1, p2, p3);
            }
            return true;
          });
}

// ---------------------------------------------------------------- Cartesian -> Z-matrix

void Cartesian_to_Zmatrix(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule, const Cell_Type* Cell,
                          std::optional<float> Dmin, std::optional<float> Dmax) {
  // Connectivity runs on the input molecule itself and may reorder its atoms. The work step reads
  // positions from Molecule but references and labels from w, so both must have the same atom
  // order.
  auto checks = [&]() {
    if (Molecule.N_Atoms < 3) {
      Set_Error("Error in Cartesian_to_Zmatrix: You need at least three atoms");
      return false;
    }
    // References already marked as present are used as they stand, and Dmin and Dmax then have no
    // effect. Connectivity does not set the mark itself, so it is set here, only after success.
    if (!Molecule.Has_Connectivity) {
      Connectivity(Molecule, Dmin, Dmax);
      if (Molecules_Error_Flag) {
        Set_Error("Error in Cartesian_to_Zmatrix: the connectivity is wrong");
        return false;
      }
      Molecule.Has_Connectivity = true;
    }
    return true;
  };
  // The positions are read from Molecule while w receives distances and angles. The two must be
  // separate objects, since later atoms still need the Cartesian positions of earlier ones.
  auto work = [&](Molecule_Record_Type& w) {
    // Every distance and angle comes from the molecule's Cartesian positions.
    const std::vector<Vec3>& r = Molecule.Atom_Coords;
    const int n = Molecule.N_Atoms;
    auto coincident = [&](int atom) {
      Set_Error("Error in Cartesian_to_Zmatrix: coincident reference atoms for atom: " +
                w.Atom_Label[std::size_t(atom - 1)]);
      return false;
    };
    if (Coincident(r[0], r[1])) return coincident(2);
    w.Atom_Coords[0] = {0.0f, 0.0f, 0.0f};
    w.Zmatrix_Refs[0] = {0, 0, 0};
    w.Atom_Coords[1] = {Length(Minus(r[1], r[0])), 0.0f, 0.0f};
    w.Zmatrix_Refs[1] = {1, 0, 0};
    // This is the same choice Zmatrix_to_Cartesian makes: a first reference of 1 is kept, and
    // everything else becomes atom 2.
    w.Zmatrix_Refs[2] = w.Zmatrix_Refs[2][0] == 1 ? IVec3{1, 2, 0} : IVec3{2, 1, 0};
    {
      const Vec3& a1 = r[std::size_t(w.Zmatrix_Refs[2][0] - 1)];
      const Vec3& a2 = r[std::size_t(w.Zmatrix_Refs[2][1] - 1)];
      if (Coincident(r[2], a1)) return coincident(3);
      const Vec3 u = Minus(r[2], a1), v = Minus(a2, a1);
      const float d = Length(u);
      // The angle at a1 between atom 3 and a2. With a1 at the origin, a2 at (1.5, 0, 0) and atom 3
      // at (0, 1, 0), d is 1, the dot product is 0 and the angle is 90. Length(v) is the distance
      // between atoms 1 and 2, already tested above.
      w.Atom_Coords[2] = {d, Acosd_sp(Dot(u, v) / d / Length(v)), 0.0f};
    }
    // The Z-matrix form puts the atoms in a new frame, so the rotation and the centre have to
    // change with it for the molecule to keep its place in the crystal.
    if (Molecule.In_Crystal) {
      // Three atoms on one line have no plane normal, and e3 would be a division by zero. A
      // molecule outside a crystal needs no such frame and skips this test.
      if (On_One_Line(r[0], r[1], r[2])) {
        Set_Error("Error in Cartesian_to_Zmatrix: atoms 1, 2 and 3 lie on one line");
        return false;
      }
      const Mat3 m = Molecule.Has_Euler_Matrix
                         ? Molecule.Euler_Matrix
                         : Molecule_Rotation_Matrix(Molecule.Rotation_Type, Molecule.Orientation[0],
                                                    Molecule.Orientation[1], Molecule.Orientation[2]);
      const Vec3 e1 = unit(Minus(r[1], r[0]));
      const Vec3 e3 = unit(Cross_Product(e1, Minus(r[2], r[0])));
      // e3 and e1 are perpendicular unit vectors, so e2 needs no scaling. This order of the
      // products gives atom 3 a positive e2 component, matching the positive y it gets in
      // Zmatrix_to_Cartesian.
      const Vec3 e2 = Cross_Product(e3, e1);
      const Mat3 f{{{e1[0], e2[0], e3[0]}, {e1[1], e2[1], e3[1]}, {e1[2], e2[2], e3[2]}}};
      // The columns of f are the new axes written in the old ones, so m times f first takes new
      // coordinates to the old axes and then applies the old rotation.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) w.Euler_Matrix[i][j] = m[i][0] * f[0][j] + m[i][1] * f[1][j] + m[i][2] * f[2][j];
      w.Has_Euler_Matrix = true;
      orientation_of(w.Euler_Matrix, w.Rotation_Type, w.Orientation);
      if (Cell) {
        // The new origin is atom 1: the centre moves to atom 1's place in the cell, which the
        // molecule's rotation takes it to.
        const Vec3& x1 = r[0];
        Vec3 v;
        for (int i = 0; i < 3; ++i) v[i] = m[i][0] * x1[0] + m[i][1] * x1[1] + m[i][2] * x1[2];
        const Mat3& o = Cell->Orth_Cr_cel;
        // Centre is fractional, so the Cartesian shift goes through Orth_Cr_cel before it is
        // added. With m the identity, o diagonal with 0.1 and atom 1 at (1, 0, 0), the first
        // centre coordinate grows by 0.1. The old matrix m is needed here because x1 is given in
        // the old axes.
        for (int i = 0; i < 3; ++i) w.Centre[i] = (o[i][0] * v[0] + o[i][1] * v[1] + o[i][2] * v[2]) + Molecule.Centre[i];
      } else if (Dot(r[0], r[0]) > 1.0e-5f) {
        Set_Error("Error in Cartesian_to_Zmatrix: First atom not at the origin => a cell has to be provided ");
        return false;
      }
    }
    for (int i = 4; i <= n; ++i) {
      const IVec3& refs = w.Zmatrix_Refs[std::size_t(i - 1)];
      const std::string& label = w.Atom_Label[std::size_t(i - 1)];
      if (refs[0] == 0 || refs[1] == 0 || refs[2] == 0) {
        Set_Error("Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: " + label);
        return false;
      }
      for (const int k : refs) {
        if (k < 1 || k > n) {
          Set_Error("Error in Cartesian_to_Zmatrix: a reference atom is outside the molecule for atom: " + label);
          return false;
        }
      }
      const Vec3 &p = r[std::size_t(i - 1)], &a1 = r[std::size_t(refs[0] - 1)], &a2 = r[std::size_t(refs[1] - 1)];
      // Both the distance and the angle need the lines from a1 to the atom and from a1 to a2 to
      // have a length.
      if (Coincident(p, a1) || Coincident(a1, a2)) return coincident(i);
      Cartesian_Atom_To_Zmatrix(w.Atom_Coords[std::size_t(i - 1)], p, a1, a2, r[std::size_t(refs[2] - 1)]);
    }
    return true;
  };
  Convert(Molecule, New_Molecule, 'C', 'Z',
          "Error in Cartesian_to_Zmatrix: the input molecule is not in Cartesian coordinates",
          "Error in Cartesian_to_Zmatrix: Not atoms are defined", checks, work);
}

void Spherical_to_ZMatrix(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule, const Cell_Type* Cell) {
  Convert(Molecule, New_Molecule, 'S', 'Z',
          "Error in Spherical_to_ZMatrix: the input molecule is not in Spherical coordinates",
          "Error in Spherical_to_ZMatrix: No atoms are defined", No_Checks, [Cell](Molecule_Record_Type& w) {
            Spherical_to_Cartesian(w);
            if (Molecules_Error_Flag) {
              Set_Error("Error in Spherical_to_Zmatrix: Intermediate procedure fail (I)!");
              return false;
            }
            // No distance limits are passed, so Connectivity uses its defaults when w has no
            // references yet. The cell matters only for a molecule in a crystal whose first atom
            // is off the origin.
            Cartesian_to_Zmatrix(w, nullptr, Cell);
            if (Molecules_Error_Flag) {
              Set_Error("Error in Spherical_to_Zmatrix: Intermediate procedure fail (II)!");
              return false;
            }
            return true;
          });
}

// ---------------------------------------------------------------- connectivity

void Connectivity(Molecule_Record_Type& Molecule, std::optional<float> Dmin, std::optional<float> Dmax) {
  // The search tables all bonded pairs, reorders the atoms if one has no earlier neighbour, then
  // picks up to three earlier references per atom. Both distance limits are inclusive.
  const float dmin = Dmin.value_or(0.6f), dmax = Dmax.value_or(3.0f);
  if (!Has_Letter(Molecule.Coordinates_Type, 'C')) {
    Set_Error("Error in Connectivity: the input molecule is not in Cartesian coordinates");
    return;
  }
  const int n = Molecule.N_Atoms;
  if (n <= 0) return;
  const std::size_t un = std::size_t(n);
  // dist(a, b): the distance of a bonded pair, else 0; bond(a, b): the lower number of a bonded
  // pair, else 0.  Atoms counted from 1.
  std::vector<float> distances(un * un);
  std::vector<int> bonds(un * un);
  auto dist = [&](int a, int b) -> float& { return distances[std::size_t(a - 1) * un + std::size_t(b - 1)]; };
  auto bond = [&](int a, int b) -> int& { return bonds[std::size_t(a - 1) * un + std::size_t(b - 1)]; };
  // Case matters: an "h" is not taken for hydrogen.
  auto hydrogen = [&](int a) {
    // The symbol must be a lone 'H' apart from blanks, so " H " matches and "He" does not.
    const std::string& s = Molecule.Atom_Symbol[std::size_t(a - 1)];
    const auto first = s.find_first_not_of(' ');
    return first != std::string::npos && s[first] == 'H' && s.find_first_not_of(' ', first + 1) == std::string::npos;
  };
  auto search_bonds = [&]() {
    // The tables are cleared because the search runs again after a reordering, when the old atom
    // numbers no longer apply.
    std::fill(distances.begin(), distances.end(), 0.0f);
    std::fill(bonds.begin(), bonds.end(), 0);
    for (int a = 1; a <= n; ++a)
      for (int b = a + 1; b <= n; ++b) {
        const float d = QZTV_Geometry::Cartesian_Distance(Molecule.Atom_Coords[std::size_t(a - 1)],
                                                          Molecule.Atom_Coords[std::size_t(b - 1)]);
        // Two hydrogens are never bonded, however close they are.
        if (dmin <= d && d <= dmax && !(hydrogen(a) && hydrogen(b))) {
          dist(a, b) = dist(b, a) = d;
          // Since a < b, both entries receive the lower number a. The count helper compares these
          // stored numbers.
          bond(a, b) = bond(b, a) = a;
        }
      }
  };
  search_bonds();

  // The references are collected apart and stored at the end, so an error return skips the
  // assignment. A reordering made before the error stays.
  std::vector<IVec3> refs(un, IVec3{0, 0, 0});
  if (n > 1) {
    bool connected = true;
    for (int a = 2; a <= n && connected; ++a) {
      bool any = false;
      for (int m = 1; m < a && !any; ++m) any = bond(a, m) > 0;
      connected = any;
    }
    if (!connected) {
      std::vector<int> order{1};
      std::vector<bool> listed(un + 1, false);
      listed[1] = true;
      // With bonds 1-3 and 2-3, atom 2 has no earlier neighbour; row 1 adds atom 3, row 3 adds
      // atom 2, and the order becomes 1, 3, 2. An atom still without an earlier neighbour is
      // caught by the n1 test below.
      for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
          if (bond(r, c) > 0 && !listed[std::size_t(c)]) {
            order.push_back(c);
            listed[std::size_t(c)] = true;
          }
      // Atoms without any bond keep their order after the others, so that none is lost.
      for (int c = 1; c <= n; ++c)
        if (!listed[std::size_t(c)]) order.push_back(c);
      // The list was built counting from 1, and Permute_Atoms is given it counting from 0.
      for (int& k : order) --k;
      Permute_Atoms(Molecule, order);
      search_bonds();
    }

    auto excluded = [](int m, std::initializer_list<int> e) { return std::find(e.begin(), e.end(), m) != e.end(); };
    // Finds the closest atom bonded to x among those numbered below i, leaving out the atoms in e.
    // On equal distances the lower number wins, and 0 means none.
    auto nearest = [&](int x, int i, std::initializer_list<int> e) {
      int best = 0;
      for (int m = 1; m < i; ++m)
        if (dist(x, m) > 0.0f && !excluded(m, e) && (best == 0 || dist(x, m) < dist(x, best))) best = m;
      return best;
    };
    // The exclusion applies to the stored lower number of the pair, not to the neighbour m. With
    // bonds 1-2 and 1-3, atom 3 has n1 = 1 and bond(1, 2) is 1, so nothing is counted and n2 comes
    // from lowest as 2.
    auto count = [&](int x, int i, std::initializer_list<int> e) {
      int c = 0;
      for (int m = 1; m < i; ++m)
        if (bond(x, m) > 0 && !excluded(bond(x, m), e)) ++c;
      return c;
    };
    // The fallback needs no bond. Atom i has at least one more earlier atom than the list excludes
    // in both calls below, so a number is always found.
    auto lowest = [](int i, std::initializer_list<int> e) {
      for (int m = 1; m < i; ++m)
        if (std::find(e.begin(), e.end(), m) == e.end()) return m;
      return 0;
    };
    for (int i = 2; i <= n; ++i) {
      const int n1 = nearest(i, i, {});
      if (n1 == 0) {
        Set_Error("Error in Connectivity: Some Index are zeros");
        return;
      }
      int n2 = 0, n3 = 0;
      if (i >= 3) {
        // The second reference is sought first among the neighbours of n1, then among those of
        // atom i itself.
        if (count(n1, i, {n1}) > 0)
          n2 = nearest(n1, i, {n1});
        else if (count(i, i, {n1}) > 0)
          n2 = nearest(i, i, {n1});
        if (n2 == 0) n2 = lowest(i, {n1});
      }
      if (i >= 4) {
        // The search widens from n2 to n1 to atom i. Leaving out n1 and n2 keeps the three
        // references distinct, and all are below i, as Zmatrix_to_Cartesian requires.
        if (count(n2, i, {n1, n2}) > 0)
          n3 = nearest(n2, i, {n1, n2});
        else if (count(n1, i, {n1, n2}) > 0)
          n3 = nearest(n1, i, {n1, n2});
        else if (count(i, i, {n1, n2}) > 0)
          n3 = nearest(i, i, {n1, n2});
        if (n3 == 0) n3 = lowest(i, {n1, n2});
      }
      refs[std::size_t(i - 1)] = {n1, n2, n3};
    }
  }
  // A single atom gets three zeros, and an empty molecule has returned earlier without an error.
  Molecule.Zmatrix_Refs = refs;
}

}  // namespace QZTV_Molecules

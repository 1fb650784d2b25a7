// The molecule record of a Z-matrix group: reset and allocation, Z-matrix to Cartesian and
// Cartesian to fractional coordinates, and the turning of a phase's Z-matrix groups into atoms.
#include "engine/rigid_bodies/Rigid_Bodies.h"
#include "engine/rigid_bodies/Rigid_Body_Internal.h"
#include "engine/rigid_bodies/Rigid_Body_Math.h"

#include "crystal/QZTV_Geometry.h"
#include "crystal/QZTV_Molecules.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <cmath>

namespace Rigid_Bodies {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using namespace rb_math;
using namespace rb_detail;

// Turns Z-matrix groups stored in atom parameter slots into fractional atom positions.
// Group_To_Atoms fills one record of this table per group, converts a working copy to Cartesian
// and then to fractional coordinates, and writes the results back to the atoms. The records are
// numbered from 1 through all phases, so a group's place depends on the group counts of the phases
// before it. Zmatrix_Position_Derivatives repeats the Z-matrix placement with values that carry
// their slopes, so the two placements must follow the same rules.
platform::Array1<Group_Molecule_Type> Group_Molecules(1, Max_Groups);

namespace {
// Degrees per radian: multiplying gives degrees, dividing gives radians.
constexpr double To_Degrees = 57.29577951308232;
}

// Drops the old arrays and makes new ones of n entries, zeroed or blank. With n of zero or less
// the arrays stay empty and N_Atoms keeps its former value, which is why the loops over a record
// are also bounded by the size of Coor.
void Allocate_Group_Molecule(Group_Molecule_Type& mol, int n) {
  mol.Atom_Label.clear();
  mol.Atom_Type.clear();
  mol.Coor.clear();
  mol.Biso.clear();
  mol.Occ.clear();
  mol.Conn.clear();
  if (n <= 0) return;
  mol.N_Atoms = n;
  const std::size_t un = std::size_t(n);
  mol.Atom_Label.assign(un, std::string(6, ' '));
  mol.Atom_Type.assign(un, std::string(4, ' '));
  mol.Coor.assign(un, Vec3{});
  mol.Biso.assign(un, 0.0f);
  mol.Occ.assign(un, 0.0f);
  mol.Conn.assign(un, std::array<int, 3>{});
}

void Reset_Group_Molecule(Group_Molecule_Type& mol, int n) {
  mol = Group_Molecule_Type{};
  mol.Molecule_Name = std::string(80, ' ');
  mol.Coordinates_Type = " ";
  mol.Thermal_Type = "   ";
  if (n > 0) Allocate_Group_Molecule(mol, n);
}

// Converts in place: each entry of Coor goes in as distance, angle and torsion (degrees) and comes
// out as x, y, z. The coordinate type is not tested, so a second call would read positions as
// distances and angles. Atom 1 is the origin, atom 2 lies on the x axis and atom 3 in the xy
// plane, whatever their unused entries held.
void Group_Zmatrix_to_Cartesian(Group_Molecule_Type& mol) {
  using QZTV_Math_General::Cosd_sp;
  using QZTV_Math_General::Sind_sp;
  const int n = std::min<int>(mol.N_Atoms, int(mol.Coor.size()));
  auto coor = [&](int i) -> Vec3& { return mol.Coor[std::size_t(i - 1)]; };
  auto conn = [&](int i) -> std::array<int, 3>& { return mol.Conn[std::size_t(i - 1)]; };
  if (n >= 1) {
    coor(1) = {0.0f, 0.0f, 0.0f};
    conn(1) = {0, 0, 0};
  }
  if (n >= 2) {
    conn(2) = {1, 0, 0};
    coor(2)[1] = coor(2)[2] = 0.0f;
  }
  if (n >= 3) {
    const float d2 = coor(2)[0];
    // Both values are copied first because the lines below overwrite the entry they come from.
    const float d = coor(3)[0], theta = coor(3)[1];
    // Atom 3 hangs on atom 1 or, for any other reference, on atom 2. With d2 = 1.5, d = 1 and
    // theta = 120, the first case gives (-0.5, 0.866, 0) and the second (2.0, 0.866, 0), as its
    // angle is measured at atom 2, back towards atom 1.
    if (conn(3)[0] == 1) {
      conn(3)[1] = 2;
      conn(3)[2] = 0;
      coor(3)[0] = d * Cosd_sp(theta);
      coor(3)[1] = d * Sind_sp(theta);
    } else {
      conn(3) = {2, 1, 0};
      coor(3)[0] = d2 + d * Cosd_sp(180.0f - theta);
      coor(3)[1] = d * Sind_sp(180.0f - theta);
    }
    coor(3)[2] = 0.0f;
  }
  // Ascending order matters: a reference to a lower-numbered atom finds that atom already in
  // Cartesian form.
  for (int k = 4; k <= n; ++k) {
    const auto [n1, n2, n3] = conn(k);
    // An atom without three references within the molecule keeps its numbers.
    const auto inside = [n](int r) { return r >= 1 && r <= n; };
    if (!inside(n1) || !inside(n2) || !inside(n3)) continue;
    QZTV_Molecules::Zmatrix_Atom_To_Cartesian(coor(k), coor(k), coor(n1), coor(n2), coor(n3));
  }
  mol.Coordinates_Type = "C";
}

namespace {

// A value with its derivative by one coordinate.
struct Dual {
  double v = 0.0, d = 0.0;
};
Dual operator+(Dual a, Dual b) { return {a.v + b.v, a.d + b.d}; }
Dual operator-(Dual a, Dual b) { return {a.v - b.v, a.d - b.d}; }
Dual operator*(Dual a, Dual b) { return {a.v * b.v, a.d * b.v + a.v * b.d}; }
// The quotient rule needs a divisor whose value is not zero.
Dual operator/(Dual a, Dual b) { return {a.v / b.v, (a.d * b.v - a.v * b.d) / (b.v * b.v)}; }
Dual Sqrt(Dual a) {
  const double r = std::sqrt(a.v);
  // At zero the slope is set to 0 instead of dividing by the root.
  return {r, r > 0.0 ? 0.5 * a.d / r : 0.0};
}
// The cosine and sine of an angle in degrees.
Dual Cosd(Dual a) { return {std::cos(a.v / To_Degrees), -std::sin(a.v / To_Degrees) * a.d / To_Degrees}; }
// The argument is in degrees, so its slope is divided by To_Degrees. A slope seeded with
// To_Degrees cancels this: 30 degrees gives the value 0.5 and the slope 0.866 per radian.
Dual Sind(Dual a) { return {std::sin(a.v / To_Degrees), std::cos(a.v / To_Degrees) * a.d / To_Degrees}; }
using DVec = std::array<Dual, 3>;
DVec Dual_Minus(const DVec& a, const DVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
DVec Dual_Cross(const DVec& a, const DVec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Dual Dual_Norm(const DVec& a) { return Sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

}  // namespace

// Returns, for each atom, the slope of its x, y, z by coordinate c (0 distance, 1 angle, 2
// torsion) of atom j, counted from 1. Distances count per unit length, angles per radian. The
// record must still be in Z-matrix form. A change in atom j also reaches the atoms placed from it,
// because their references carry slopes too.
std::vector<Vec3> Zmatrix_Position_Derivatives(const Group_Molecule_Type& mol, int j, int c) {
  const int n = std::min<int>(mol.N_Atoms, int(mol.Coor.size()));
  // Entries start at zero, which already is the right value and slope for atom 1 at the origin.
  std::vector<DVec> p(std::size_t(std::max(n, 0)));
  // Coordinate k of atom i, seeded when it is the one asked for (angles are held in degrees).
  const auto coordinate = [&](int i, int k) {
    const Dual x{mol.Coor[std::size_t(i - 1)][std::size_t(k)], 0.0};
    return i == j && k == c ? Dual{x.v, k == 0 ? 1.0 : To_Degrees} : x;
  };
  const auto at = [&](int i) -> DVec& { return p[std::size_t(i - 1)]; };
  if (n >= 2) at(2) = {coordinate(2, 0), Dual{}, Dual{}};
  if (n >= 3) {
    const Dual d = coordinate(3, 0), theta = coordinate(3, 1);
    // The same choice as in Group_Zmatrix_to_Cartesian. For theta = 120 on atom 2, the slope by
    // the distance is (0.5, 0.866, 0).
    if (mol.Conn[2][0] == 1) {
      at(3) = {d * Cosd(theta), d * Sind(theta), Dual{}};
    } else {
      const Dual supplement = Dual{180.0, 0.0} - theta;
      at(3) = {at(2)[0] + d * Cosd(supplement), d * Sind(supplement), Dual{}};
    }
  }
  for (int k = 4; k <= n; ++k) {
    const auto [n1, n2, n3] = mol.Conn[std::size_t(k - 1)];
    const auto inside = [n](int r) { return r >= 1 && r <= n; };
    if (!inside(n1) || !inside(n2) || !inside(n3)) {
      // The conversion leaves such an atom's numbers alone, so here they are constants with zero
      // slope.
      at(k) = {Dual{mol.Coor[std::size_t(k - 1)][0], 0.0}, Dual{mol.Coor[std::size_t(k - 1)][1], 0.0},
               Dual{mol.Coor[std::size_t(k - 1)][2], 0.0}};
      continue;
    }
    const Dual d = coordinate(k, 0), ca = Cosd(coordinate(k, 1)), tau = coordinate(k, 2);
    const Dual sa = Sind(coordinate(k, 1)), ct = Cosd(tau), st = Sind(tau);
    // The out-of-plane part is d |sin(angle)| |sin(tau)| with the sign of tau (the placement's
    // own rule), whose slope by tau keeps the sign of the sine's slope.
    const double s = tau.v < 0.0 ? -1.0 : 1.0;
    // At tau = 0 the sine has no sign of its own and takes s = 1, so z still has the slope d
    // |sin(angle)| by tau.
    const double sign_sa = sa.v < 0.0 ? -1.0 : 1.0, sign_st = st.v < 0.0 ? -1.0 : st.v > 0.0 ? 1.0 : s;
    const Dual abs_sa{std::abs(sa.v), sign_sa * sa.d}, abs_st{std::abs(st.v), sign_st * st.d};
    const Dual x = d * ca, y = d * abs_sa * ct, z = Dual{s, 0.0} * d * abs_sa * abs_st;
    // The local axes: e1 points from n1 to n2, e3 is normal to the plane of the three references,
    // and e2 lies in that plane on the side of n3. With references (0,0,0), (1,0,0), (1,1,0), d =
    // 1, angle 90 and tau 0, the atom lands at (0,1,0).
    const DVec r21 = Dual_Minus(at(n2), at(n1));
    const Dual l21 = Dual_Norm(r21);
    const DVec e1 = {r21[0] / l21, r21[1] / l21, r21[2] / l21};
    const DVec normal = Dual_Cross(r21, Dual_Minus(at(n3), at(n2)));
    // The length is zero when the three references lie on one line, so they must span a plane for
    // e3 to exist.
    const Dual ln = Dual_Norm(normal);
    const DVec e3 = {normal[0] / ln, normal[1] / ln, normal[2] / ln};
    const DVec e2 = Dual_Cross(e3, e1);
    for (std::size_t q = 0; q < 3; ++q) at(k)[q] = at(n1)[q] + x * e1[q] + y * e2[q] + z * e3[q];
  }
  std::vector<Vec3> t(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) t[i] = {float(p[i][0].d), float(p[i][1].d), float(p[i][2].d)};
  return t;
}

void Group_Cartesian_to_Fractional(Group_Molecule_Type& mol, const Cell_Type& cell) {
  const int n = std::min<int>(mol.N_Atoms, int(mol.Coor.size()));
  for (int i = 0; i < n; ++i) {
    Vec3& x = mol.Coor[std::size_t(i)];
    // The order is fixed: the rotation acts on Cartesian coordinates, the cell matrix then makes
    // them fractional, and the centre, itself fractional, is added last.
    x = Add(Mat_Vec(cell.Orth_Cr_cel, Mat_Vec(mol.Euler_Mat, x)), mol.Centre);
  }
  mol.Placed = true;
  mol.Coordinates_Type = "F";
}

namespace {

// The nearest integer of a reference slot, halves away from zero.
int Reference(float x) { return int(std::lround(x)); }

// A reference outside the group would place the atom from atoms of another group (or from no
// atom at all): the run stops instead.
bool Check_References(int e, int count) {
  // Atoms 1 to 3 are left out: their placement does not use three references, and slots 7 and 8 of
  // the first atom hold orientation angles.
  for (int i = 4; i <= count; ++i) {
    const int a = e + i - 1;
    for (int j = 6; j <= 8; ++j) {
      const int r = Reference(Slot(a, j));
      // Zero is let through as "no reference". In a group of 5 atoms, 0 to 5 pass, while 6 or -1
      // stops the run.
      if (r != 0 && (r < 1 || r > count)) {
        Run_IO::Write_Screen_Line(" =>PB : Z-matrix reference " + std::to_string(r) + " of atom " +
                                  std::string(QZTV_Strings::Trim(Label_Text(a))) + " lies outside the group of " +
                                  std::string(QZTV_Strings::Trim(Label_Text(e))));
        Stop(" Z-matrix reference outside its group: atom " + std::string(QZTV_Strings::Trim(Label_Text(a))) +
             " of group " + std::string(QZTV_Strings::Trim(Label_Text(e))));
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void Group_To_Atoms(int phase) {
  int before = 0;
  for (int q = 1; q < phase; ++q) before += Phase(q).Zmatrix_Groups;
  // Group numbers continue from the earlier phases: with 2 groups in phase 1 and 3 in phase 2,
  // phase 2 starts from 2 and handles groups 3 to 5.
  Zmatrix_Before = before;
  Zmatrix_Count = before;
  const Cell_Type& cell = Phase(phase).Phase_Cell_Record;
  const bool report = Job.Rigid_Body_Cycle == 1;
  for (int z = 1; z <= Phase(phase).Zmatrix_Groups; ++z) {
    const int n = ++Zmatrix_Count;
    const int e = Zmatrix_First_Atom(n);
    const int count = Zmatrix_Atom_Count(n);
    if (!Check_References(e, count)) return;
    Group_Molecule_Type& M = Group_Molecules(n);
    // A record keeps its arrays for the process; a group of another size (a later job) gets
    // arrays of its own size.
    if (!M.Allocated() || M.N_Atoms != count) Allocate_Group_Molecule(M, count);
    Label_Species_Number(Atom(e).Atom_Label, Label_Letters(e), Label_Number(e), 6);
    M.Molecule_Name = QZTV_Strings::Padded("RGB_" + Label_Letters(e), 80);
    M.Connected = true;
    M.Coordinates_Type = "Z";
    M.Thermal_Type = "ISO";
    M.Centre = Slot_Vector(e, 12);
    // The slots hold radians, which the Euler matrix takes directly; Orient keeps the same angles
    // in degrees for the report.
    const float phi = Slot(e, 8), theta = Slot(e, 7), chi = Slot(e, 15);
    M.Orient = {float(phi * To_Degrees), float(theta * To_Degrees), float(chi * To_Degrees)};
    M.Euler_Mat = QZTV_Geometry::Euler_Rotation_Matrix(phi, theta, chi);
    M.Placed = true;
    for (int i = 1; i <= count; ++i) {
      const int a = e + i - 1;
      const std::size_t k = std::size_t(i - 1);
      M.Atom_Label[k] = Label_Text(a);
      M.Atom_Type[k] = Type_Text(a);
      // The conversion works in degrees, so a stored angle of 2.0944 becomes 120; the distance is
      // taken as it is.
      M.Coor[k] = {Slot(a, 9), float(Slot(a, 10) * To_Degrees), float(Slot(a, 11) * To_Degrees)};
      M.Biso[k] = Slot(a, 4);
      M.Occ[k] = Slot(a, 5);
      M.Conn[k] = {Reference(Slot(a, 6)), Reference(Slot(a, 7)), Reference(Slot(a, 8))};
    }
    // Slots 7 and 8 of the first atom were read above as references but hold theta and phi, so the
    // rounded numbers are wiped.
    if (count >= 1) M.Conn[0] = {0, 0, 0};

    // The steps below overwrite the coordinates, so they run on a copy and the table keeps the
    // Z-matrix form.
    Group_Molecule_Type W = M;
    if (report) Report_Group_Molecule(W, 7);
    Group_Zmatrix_to_Cartesian(W);
    if (report) Report_Group_Molecule(W, 7);
    for (int i = 1; i <= count; ++i) {
      const int a = e + i - 1;
      const Vec3& v = W.Coor[std::size_t(i - 1)];
      // Must run before the fractional conversion replaces W.Coor. The stored Cartesian vector is
      // rotated but not shifted to the centre, while the spherical coordinates come from the
      // unrotated one.
      Group_Cartesian(a) = Mat_Vec(W.Euler_Mat, v);
      Vec3& ic = Internal_Coordinates(a);
      QZTV_Math_3D::Get_Spherical_From_Cartesian(v, ic[0], ic[1], ic[2]);
    }
    Group_Cartesian_to_Fractional(W, cell);
    // The fractional positions go to the slots from 1 on; the internal coordinates in slots 9 to
    // 11 stay as the source for the next call.
    for (int i = 1; i <= count; ++i) Set_Slot_Vector(e + i - 1, 1, W.Coor[std::size_t(i - 1)]);
    if (report) Report_Group_Molecule(W, 7);
  }
}

}  // namespace Rigid_Bodies

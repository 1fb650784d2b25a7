// Geometry: points and structures carried into a new cell or setting, the orbit numbers of a
// point list, and the neighbour table filled (or updated for one moved atom) without a listing.
#include "crystal/QZTV_Geometry.h"

#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"

#include <cmath>
#include <string>
#include <vector>

namespace QZTV_Geometry {

namespace {

using QZTV_Math_General::Modulo_Lat;
using QZTV_Symmetry::detail::Nint;
using QZTV_Symmetry::detail::Pad;

Vec3 settings_sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 settings_add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
// Each row of m is multiplied into the column vector v. Transform_Point_List works the other way
// round, with a row vector on the left, so the two forms cannot be exchanged without transposing
// the matrix.
Vec3 settings_mat_vec(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Points of a list in a new cell
// ---------------------------------------------------------------------------------------

void Transform_Point_List(const Mat3& m, const Vec3& origin, const Named_Point_List_Type& input,
                          Named_Point_List_Type& output, int& singular) {
  // The rows of m are the new basis vectors in old coordinates, so a point obeys x = y m + origin
  // and is carried over by y = (x - origin) m^-1.
  singular = 0;
  Mat3 inverse{};
  QZTV_Math_3D::Invert_Matrix_3x3(m, inverse, singular);
  // A singular matrix leaves the output list as it was, its count included, so the caller must
  // test singular before using the list.
  if (singular != 0) return;
  // Old-cell translations that can bring a point into the new cell: the j-th old coordinates
  // of the corners of the new cell bound them.
  std::array<int, 3> lo{}, hi{};
  // The masks 1 to 7 run over the sums of one, two or three rows of m, which are the corners of
  // the new cell other than its origin. With a doubled first axis, m[0] = (2, 0, 0), the first
  // coordinate reaches 2, so t1 runs from 0 to 2.
  for (int j = 0; j < 3; ++j) {
    lo[j] = 0;
    hi[j] = 1;
    for (int mask = 1; mask < 8; ++mask) {
      float v = 0.0f;
      for (int r = 0; r < 3; ++r)
        if (mask & (1 << r)) v += m[r][j];
      lo[j] = std::min(lo[j], Nint(std::min(v, 0.0f)));
      hi[j] = std::max(hi[j], Nint(std::max(v, 1.0f)));
    }
  }
  // The capacity is the size the caller gave Point_Coords; the list is never enlarged here.
  const int room = int(output.Point_Coords.size());
  // g runs on over all input points, so a point is compared with the images of earlier input
  // points too, and one that falls on any of them is dropped whatever its name.
  int g = 0;
  for (int p = 0; p < input.Point_Count; ++p) {
    const Vec3& x = input.Point_Coords[std::size_t(p)];
    const std::string name(QZTV_Strings::Trim(input.Point_Names[std::size_t(p)]));
    for (int t1 = lo[0]; t1 <= hi[0]; ++t1)
      for (int t2 = lo[1]; t2 <= hi[1]; ++t2)
        for (int t3 = lo[2]; t3 <= hi[2]; ++t3) {
          const Vec3 d = settings_sub(settings_add(x, {float(t1), float(t2), float(t3)}), origin);
          Vec3 y{};
          // The sum runs down the columns of the inverse (row vector times matrix), as the rows of
          // m are the basis vectors.
          for (int c = 0; c < 3; ++c) y[c] = d[0] * inverse[0][c] + d[1] * inverse[1][c] + d[2] * inverse[2][c];
          y = Modulo_Lat(y);
          bool repeat = false;
          // The difference is tested as a lattice vector rather than against zero, so that two
          // copies of a point on opposite faces of the cell count as one. In the doubled cell
          // above, t1 = 2 gives x/2 + 1, which repeats t1 = 0.
          for (int q = g - 1; q >= 0 && !repeat; --q)
            repeat = QZTV_Symmetry::Lattice_Vector_Test(settings_sub(output.Point_Coords[std::size_t(q)], y), "P");
          if (repeat) continue;
          if (g >= room) {
            // The points stored so far stay usable: the count covers exactly those with both
            // coordinates and a name.
            output.Point_Count = g;
            Set_Geometry_Error(" Transform_Point_List: the output list has no room for more points");
            return;
          }
          output.Point_Coords[std::size_t(g)] = y;
          // Raising g before the name is made starts the numbers at 1. They run through the whole
          // list and not per input point: Fe and O in a cell doubled along one axis give Fe_1,
          // Fe_2, O_3 and O_4.
          ++g;
          const char* number = g < 10 ? "(a,i1)" : g < 100 ? "(a,i2)" : "(a,i3)";
          // The name field holds 12 characters: a longer name is cut.
          output.Point_Names[std::size_t(g - 1)] = Pad(platform::Format(number, name + "_", g), Point_Name_Length);
        }
  }
  output.Point_Count = g;
}

// ---------------------------------------------------------------------------------------
// Orbits and the change of setting of a structure
// ---------------------------------------------------------------------------------------

void Set_Orbit_Numbers(const SpaceGroup_Type& group, Named_Point_List_Type& points) {
  // Old tags must go first, because 0 is the mark of a point that belongs to no orbit yet.
  std::fill(points.Point_Tags.begin(), points.Point_Tags.end(), 0);
  int orbit = 0;
  for (int j = 0; j < points.Point_Count; ++j) {
    // A point still untagged when its turn comes is no image of an earlier one and opens a new
    // orbit. Numbers therefore first appear in rising order along the list, starting from 1, and
    // Change_Setting_SG relies on that when it picks one point per orbit.
    if (points.Point_Tags[std::size_t(j)] == 0) points.Point_Tags[std::size_t(j)] = ++orbit;
    for (int k = 0; k < group.Multiplicity; ++k) {
      const Vec3 z = Modulo_Lat(QZTV_Symmetry::Apply_Symop(group.Operators[std::size_t(k)],
                                                           points.Point_Coords[std::size_t(j)]));
      // The lattice letter lets images that differ by a centring vector share an orbit. Only
      // untagged points are changed, so a number once given stays.
      for (int l = 0; l < points.Point_Count; ++l)
        if (points.Point_Tags[std::size_t(l)] == 0 &&
            QZTV_Symmetry::Lattice_Vector_Test(settings_sub(points.Point_Coords[std::size_t(l)], z), group.Lattice_Letter))
          points.Point_Tags[std::size_t(l)] = points.Point_Tags[std::size_t(j)];
    }
  }
}

namespace {

constexpr int Debug_Unit = 93;

void write_debug_line(int number, const std::string& name, const Vec3& old_x, const Vec3& new_x) {
  platform::Write(Debug_Unit, "(i4,2(a,3f8.4),a)", number, "  Atom: " + Pad(name, Point_Name_Length) + " at (", old_x,
                  ") trasform to (", new_x, ")");
}

}  // namespace

// Each atom's positions are carried into the new cell, completed by old-cell shifts when that cell
// is larger, and split into orbits of group; every orbit becomes one atom. The operators act on
// the transformed coordinates, so group must describe the new setting.
void Change_Setting_SG(const SpaceGroup_Type& group, const std::vector<QZTV_Atoms::Equiv_Positions_Type>& positions,
                       const Mat3& matrix, const Vec3& origin, Atom_Set_Type& atoms,
                       std::optional<std::string_view> convention, std::optional<bool> debug) {
  // The result is emptied before anything can fail, so each error return leaves an empty list.
  atoms.Atom.clear();
  atoms.N_Atoms = 0;
  // S has the new basis vectors as its columns.
  const bool columns = convention && convention->size() >= 2 &&
                       (convention->substr(0, 2) == "IT" || convention->substr(0, 2) == "it");
  Mat3 s{};
  // Only "IT" or "it" at the start of convention takes matrix as it stands; any other text, or
  // none, means that its rows are the new vectors, and it is transposed.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s[i][j] = columns ? matrix[i][j] : matrix[j][i];
  Mat3 s_inv{};
  int singular = 0;
  QZTV_Math_3D::Invert_Matrix_3x3(s, s_inv, singular);
  if (singular != 0) {
    Set_Geometry_Error("Inversion Matrix Failed on: Change_Setting_SG");
    return;
  }
  // The presence of debug switches the trace on; the value it holds is not read.
  const bool tracing = debug.has_value();
  if (tracing) {
    platform::Open_Options opt;
    opt.status = platform::File_Status::Replace;
    opt.action = platform::File_Action::Write;
    platform::Open_Unit(Debug_Unit, "kovarin_debug.lis", opt);
    platform::Write(Debug_Unit, "(a)", "  Debugging KOVARIN calculations  ");
    platform::Write(Debug_Unit, "(a)", "  ============================== ");
    platform::Write(Debug_Unit, "(a)", "");
  }
  // Every return after the unit is opened has to pass through here, or the unit stays open.
  auto finish = [&] {
    if (tracing) platform::Close_Unit(Debug_Unit);
  };

  // A larger new cell is filled with copies of the old positions shifted by old-cell vectors.
  const float volume = std::fabs(QZTV_Math_3D::Determinant_3x3_R(s));
  std::vector<Vec3> shifts;
  // The margin keeps a determinant of 1 with rounding error from producing shifts.
  if (volume > 1.0001f) {
    std::array<int, 3> top{};
    for (int j = 0; j < 3; ++j) {
      float largest = 0.0f;
      for (int i = 0; i < 3; ++i) largest = std::max(largest, std::fabs(s[i][j]));
      top[j] = std::max(1, Nint(largest) - 1);
    }
    // The zero shift is left out because the unshifted positions are stored first, in a loop of
    // their own. With top = {1, 1, 1} seven shifts remain.
    for (int t1 = 0; t1 <= top[0]; ++t1)
      for (int t2 = 0; t2 <= top[1]; ++t2)
        for (int t3 = 0; t3 <= top[2]; ++t3)
          if (t1 || t2 || t3) shifts.push_back({float(t1), float(t2), float(t3)});
  }

  const int n = int(positions.size());
  int m_max = 0;
  for (const auto& p : positions) m_max = std::max(m_max, p.N_Positions);
  // This is the limit for one atom, as the list is started afresh for each. With at most 4
  // positions and a doubled volume it is 16; with 8 positions and a volume of 0.25 it would be 4
  // and is raised to 8 below.
  int room = int(std::trunc(2.0f * float(m_max) * volume));
  // Every position of an atom must fit, also when the new cell is much smaller.
  room = std::max(room, m_max);
  Named_Point_List_Type points;
  int status = 0;
  Allocate_Named_Point_List(n * room, points, status);
  if (status != 0) {
    Set_Geometry_Error(platform::Format("(a,i8,a)", " Error allocating PL for ", room, " values"));
    finish();
    return;
  }

  // Results are gathered here first, because the number of atoms is known only after every orbit
  // has been split.
  struct Output_Atom {
    std::string label;
    Vec3 x{};
  };
  std::vector<Output_Atom> found;
  for (int i = 0; i < n; ++i) {
    const auto& atom = positions[std::size_t(i)];
    const int m = atom.N_Positions;
    const std::string first = atom.Labels.empty() ? std::string() : atom.Labels[0];
    // The number after the first underscore is dropped, so Fe_1 gives Fe; a label without an
    // underscore is used whole.
    const std::size_t underscore = first.find('_');
    const std::string name = Pad(underscore == std::string::npos ? first : first.substr(0, underscore),
                                 Point_Name_Length);
    points.Point_Names[std::size_t(i)] = name;
    std::fill(points.Point_Tags.begin(), points.Point_Tags.end(), 0);
    std::fill(points.Point_Coords.begin(), points.Point_Coords.end(), Vec3{});
    points.Point_Count = 0;
    for (int k = 0; k < m; ++k) {
      // y = S^-1 (x - origin). With a doubled first axis and origin 0, x = 0.5 becomes 0.25, and
      // its copy shifted by one old cell, 1.5, becomes 0.75.
      const Vec3 y = settings_mat_vec(s_inv, settings_sub(atom.Positions[std::size_t(k)], origin));
      ++points.Point_Count;
      // The trace shows y here before it is reduced into the cell; for the shifted copies further
      // down it shows the reduced values.
      if (tracing) write_debug_line(points.Point_Count, name, atom.Positions[std::size_t(k)], y);
      points.Point_Coords[std::size_t(points.Point_Count - 1)] = Modulo_Lat(y);
    }
    if (volume > 1.0f) {
      // The flag is needed because the break below leaves only the loop over shifts; it then ends
      // the loop over positions too.
      bool full = points.Point_Count >= room;
      for (int k = 0; k < m && !full; ++k)
        for (const Vec3& t : shifts) {
          const Vec3 y = Modulo_Lat(settings_mat_vec(s_inv, settings_sub(settings_add(atom.Positions[std::size_t(k)], t), origin)));
          bool repeat = false;
          for (int q = 0; q < points.Point_Count && !repeat; ++q) {
            const Vec3& e = points.Point_Coords[std::size_t(q)];
            // The three differences are summed, so (0.25, 0, 0) and (0.2505, 0.0005, 0), 0.001
            // apart in all, are one point.
            repeat = std::fabs(y[0] - e[0]) + std::fabs(y[1] - e[1]) + std::fabs(y[2] - e[2]) < 0.002f;
          }
          if (repeat) continue;
          points.Point_Coords[std::size_t(points.Point_Count)] = y;
          ++points.Point_Count;
          if (tracing) write_debug_line(points.Point_Count, name, atom.Positions[std::size_t(k)], y);
          if (points.Point_Count >= room) {
            full = true;
            break;
          }
        }
    }
    // The first position always opens orbit 1 and keeps the plain name, which is why the loop
    // below starts at its second point with emitted = 1.
    found.push_back({name, points.Point_Coords[0]});
    Set_Orbit_Numbers(group, points);
    int emitted = 1, letter = 0;
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
    for (int j = 1; j < points.Point_Count; ++j) {
      // Orbit numbers first appear in rising order, so a number above emitted marks the first
      // point of a new orbit. For the tags 1, 1, 2, 1, 3 the third and fifth points are taken, and
      // the atom Fe becomes Fe, Fea and Feb.
      if (points.Point_Tags[std::size_t(j)] <= emitted) continue;
      found.push_back({std::string(QZTV_Strings::Trim(name)) + letters[std::size_t(letter)],
                       points.Point_Coords[std::size_t(j)]});
      ++emitted;
      // After z the letters start again at a, which keeps the index inside the alphabet.
      letter = (letter + 1) % 26;
    }
  }

  int alloc_status = 0;
  QZTV_Atoms::Allocate_Atom_List(int(found.size()), atoms, &alloc_status);
  if (alloc_status != 0) {
    if (tracing)
      platform::Write(Debug_Unit, "(a,i4,a)", "  Error on Allocate_Atom_List for ", int(found.size()), " atoms");
    atoms.N_Atoms = 0;
    atoms.Atom.clear();
    finish();
    return;
  }
  std::vector<Vec3> orbit(192);
  for (std::size_t a = 0; a < found.size(); ++a) {
    auto& atom = atoms.Atom[a];
    atom.Label = QZTV_Symmetry::detail::Cut(found[a].label, QZTV_Atoms::Label_Length);
    atom.X = found[a].x;
    int count = 0;
    QZTV_Symmetry::Point_Orbit(atom.X, group, count, orbit);
    atom.Mult = count;
    // The occupation is the site multiplicity over the general one, so a site of 4 points in a
    // group of 8 gets 0.5. It comes from symmetry alone.
    atom.Occ = float(count) / float(group.Multiplicity);
  }
  finish();
}

// ---------------------------------------------------------------------------------------
// Neighbour table without a listing
// ---------------------------------------------------------------------------------------

namespace {

// The search for one atom's neighbours, with its settings kept between calls of Run. It holds
// references, so the cell, group and atoms must outlive it, and it writes straight into the shared
// Neighbour_Table.
struct Fill_Search {
  float dmax;
  const Cell_Type& cell;
  const SpaceGroup_Type& group;
  const Atom_Set_Type& atoms;
  detail::Search_Bounds bounds{};

  Fill_Search(float d, const Cell_Type& c, const SpaceGroup_Type& g, const Atom_Set_Type& a)
      : dmax(d), cell(c), group(g), atoms(a) {
    bounds = detail::Bounds(c, d, 0.0f);
    // This must follow the call of Bounds, which replaces the whole record. A distance of 9 along
    // an axis of 4 gives 2 + 1 = 3 cells.
    for (int m = 0; m < 3; ++m) bounds.Shift[m] = int(std::trunc(d / c.Cell_Lengths[m])) + 1;
  }

  // Rewrites the rows of atom i (from 1); false when they overflow the table.
  bool Run(int i) {
    auto& table = Neighbour_Table;
    const Vec3 xi = atoms.Atom[std::size_t(i - 1)].X;
    int count = 0;
    // Atom i is not skipped, since its own images in other cells or under the symmetry operators
    // can be neighbours too.
    for (int j = 1; j <= atoms.N_Atoms; ++j) {
      // The list starts anew for each j, so two different atoms on one site are both counted.
      // Starting with xi keeps the central position among the points already taken.
      std::vector<Vec3> images{xi};
      const bool room = detail::For_Each_Image(group, group.Multiplicity, false, bounds,
                                               atoms.Atom[std::size_t(j - 1)].X,
                                               [&](int k, const Vec3& t, const Vec3& z) {
        if (!detail::Fresh_Image(z, xi, bounds, dmax, images)) return true;
        const float d = Distance_Fractional(xi, z, cell);
        if (d > dmax || d < 0.001f) return true;
        // The test comes before the store, so a row with exactly Max_Neighbours entries is still
        // valid and only one more is an error.
        if (count >= table.Max_Neighbours) {
          Set_Geometry_Error(" => Too many distances around atom: " +
                             std::string(QZTV_Strings::Trim(atoms.Atom[std::size_t(i - 1)].Label)));
          return false;
        }
        images.push_back(z);
        // The table is indexed from 1 in both places, hence the count is raised before the entry
        // is written.
        ++count;
        table.Neighbour_Atom(count, i) = j;
        table.Neighbour_Operator(count, i) = k;
        table.Neighbour_Distance(count, i) = d;
        table.Neighbour_Translation(count, i) = t;
        return true;
      });
      if (!room) {
        // The count is stored on overflow as well, so it matches the entries already written.
        table.Neighbour_Count[std::size_t(i - 1)] = count;
        return false;
      }
    }
    table.Neighbour_Count[std::size_t(i - 1)] = count;
    return true;
  }
};

bool table_fits(const Atom_Set_Type& atoms) {
  if (int(Neighbour_Table.Neighbour_Count.size()) >= atoms.N_Atoms) return true;
  Set_Geometry_Error(" => The neighbour table is not allocated for all the atoms");
  return false;
}

}  // namespace

void Fill_Neighbour_Table(int /*max_points*/, float dmax, const Cell_Type& cell, const SpaceGroup_Type& group,
                          const Atom_Set_Type& atoms) {
  if (!table_fits(atoms)) return;
  Fill_Search search(dmax, cell, group, atoms);
  // The first overflow ends the fill; the rows of later atoms keep what they held before.
  for (int i = 1; i <= atoms.N_Atoms; ++i)
    if (!search.Run(i)) return;
}

// Refreshes the table after one atom has moved. The table must still hold the rows from before the
// move, made with the same dmax, while atoms already holds the new position.
void Update_Neighbour_Table_For_Atom(int atom_index, int /*max_points*/, float dmax, const Cell_Type& cell,
                                     const SpaceGroup_Type& group, const Atom_Set_Type& atoms) {
  if (!table_fits(atoms) || atom_index < 1 || atom_index > atoms.N_Atoms) return;
  // This is a reference, so after Run the same name reads the new row of p.
  const auto& table = Neighbour_Table;
  const int n = atoms.N_Atoms, p = atom_index;
  std::vector<char> was(std::size_t(n), 0), is(std::size_t(n), 0);
  was[std::size_t(p - 1)] = 1;
  // The old neighbours must be noted before Run(p) overwrites the row that names them.
  for (int e = 1; e <= table.Neighbour_Count[std::size_t(p - 1)]; ++e) was[std::size_t(table.Neighbour_Atom(e, p) - 1)] = 1;
  Fill_Search search(dmax, cell, group, atoms);
  if (!search.Run(p)) return;
  was[std::size_t(p - 1)] = 0;
  is[std::size_t(p - 1)] = 0;
  for (int e = 1; e <= table.Neighbour_Count[std::size_t(p - 1)]; ++e) is[std::size_t(table.Neighbour_Atom(e, p) - 1)] = 1;
  // Distances are mutual, so only atoms that were or now are neighbours of p can have a changed
  // row. If atom 3 leaves atom 1 and comes near atom 5, rows 1 and 5 are redone and the others
  // stay.
  for (int l = 1; l <= n; ++l)
    if (was[std::size_t(l - 1)] || is[std::size_t(l - 1)])
      if (!search.Run(l)) return;
}

}  // namespace QZTV_Geometry

// Geometry: the distance and angle listings around every atom of a structure, and the
// neighbours, neighbour matrix and distinct distances of a whole-cell (P1) structure.
#include "crystal/QZTV_Geometry.h"

#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "symmetry/QZTV_Symmetry.h"

#include <cmath>
#include <string>
#include <vector>

namespace QZTV_Geometry {

namespace {

using platform::Write;
using QZTV_Strings::Trim;
using QZTV_Symmetry::detail::Pad;


// The operators that the listings use: the reduced set, and its products with the inversion
// when the centre is at the origin (then written as a block before the first atom).
int listed_operators(const SpaceGroup_Type& group) {
  // With a Reduced_Count of 4 and the centre at the origin the searches walk operators 1 to 8, so
  // Operators and Operator_Texts must hold the inversion products directly after the reduced set.
  return group.Centro_Code == 2 ? 2 * group.Reduced_Count : group.Reduced_Count;
}

void write_operator_block(int unit, const SpaceGroup_Type& group, bool blank_before) {
  if (blank_before) Write(unit, "(a)", "");
  Write(unit, "(a)", " => Symmetry operators combined with inversion centre:");
  // Room for 12 lines of two operators, which is enough for numbers 25 to 48 when Reduced_Count is
  // 24. The guard on l below drops whatever would go past that.
  std::vector<std::string> lines(12, std::string(80, ' '));
  int l = 1;
  for (int j = group.Reduced_Count + 1; j <= 2 * group.Reduced_Count; ++j) {
    const std::string text = platform::Format("(a,i2,a,a)", " => SYMM(", j, "): ",
                                              Trim(group.Operator_Texts[std::size_t(j - 1)]));
    if (l <= 12) {
      // Two operators per line: odd numbers on the left, even ones on the right.
      if (j % 2 == 1)
        lines[std::size_t(l - 1)].replace(0, 34, Pad(text, 34));
      else
        lines[std::size_t(l - 1)].replace(35, 35, Pad(text, 35));
    }
    // An even number closes its line. The last j is even, so l ends one past the last filled line:
    // operators 5 to 8 fill two lines, l ends at 3 and a blank line follows them in the output.
    // With 12 full lines the cap leaves no such blank.
    if (j % 2 == 0) ++l;
  }
  for (int k = 0; k < std::min(l, 12); ++k) Write(unit, "(a)", lines[std::size_t(k)]);
}

std::string name5(std::string_view label) { return Pad(label, 5); }

}  // namespace

void List_Distances_Angles(float dmax, float dangl, const Cell_Type& cell, const SpaceGroup_Type& group,
                           const Atom_Set_Type& atoms, std::optional<int> unit) {
  // The flag must be down before the allocation, because the test after it would otherwise take an
  // older error for a failed allocation and return.
  Clear_Module_Error();
  const int n = atoms.N_Atoms;
  int max_neighbours = 0;
  Allocate_Neighbour_Table(n, group.Multiplicity, dmax, max_neighbours);
  if (Geometry_Error) return;
  auto& table = Neighbour_Table;
  const int lun = unit && *unit > 0 ? *unit : 0;
  // The extra 2.5 widens the range of cell shifts beyond what dmax alone needs: for dmax 3 and an
  // edge of 10, nint(0.3 + 2.5) = 3, so shifts -3 to 3 are tried along that axis.
  const detail::Search_Bounds bounds = detail::Bounds(cell, dmax, 2.5f);
  const int nop = listed_operators(group);
  if (lun && group.Centro_Code == 2) write_operator_block(lun, group, true);

  std::vector<Vec3> positions;  // of the neighbours of the current atom
  for (int i = 1; i <= n; ++i) {
    const Vec3 x0 = atoms.Atom[std::size_t(i - 1)].X;
    const std::string n0 = name5(atoms.Atom[std::size_t(i - 1)].Label);
    if (lun) detail::Write_Distance_Header(lun, dmax, n0, x0, detail::Column_Header);
    table.Neighbour_Count[std::size_t(i - 1)] = 0;
    positions.clear();
    int c = 0;
    for (int k = 1; k <= n; ++k) {
      const std::string n1 = name5(atoms.Atom[std::size_t(k - 1)].Label);
      // Starting the list with x0 makes the central atom's own position count as a repeat. The
      // list restarts for each atom k, so copies that several operators put on one special
      // position are entered once, while different atoms sharing a site are each kept.
      std::vector<Vec3> images{x0};
      const bool room = detail::For_Each_Image(group, nop, true, bounds, atoms.Atom[std::size_t(k - 1)].X,
                                               [&](int l, const Vec3& tau, const Vec3& z) {
        if (!detail::Fresh_Image(z, x0, bounds, dmax, images)) return true;
        const float d = Distance_Fractional(x0, z, cell);
        // Fresh_Image only rules out images by their distance along the plane normals, so the true
        // distance still has to be tested. Returning true skips this image and continues the walk;
        // false would end it.
        if (d > dmax || d < 0.001f) return true;
        // The count is raised and tested before anything is stored, so no entry is written past
        // row max_neighbours of the table.
        if (++c > max_neighbours) {
          Set_Geometry_Error(" => Too many distances around atom: " + n0);
          return false;
        }
        images.push_back(z);
        table.Neighbour_Atom(c, i) = k;
        table.Neighbour_Distance(c, i) = d;
        table.Neighbour_Translation(c, i) = tau;
        // Pushed in step with c, so positions[u - 1] is the place of table entry (u, i); the angle
        // loop relies on this pairing.
        positions.push_back(z);
        if (lun)
          Write(lun, "(a,3I4,a,a,a,a,a,f9.4,a,3F8.4,a,t85,a)", " ", i, k, l, "  (", n0, ")-(", n1, "):", d, "   ", z,
                "  " + detail::Translation_Field(tau), Trim(group.Operator_Texts[std::size_t(l - 1)]));
        return true;
      });
      // Leaving here keeps the count of atom i at the 0 set above, even though some of its entries
      // are already filled; the atoms before it stay complete.
      if (!room) return;
    }
    table.Neighbour_Count[std::size_t(i - 1)] = c;
    // The angles only show in the listing: without one there is nothing to compute.
    if (dangl <= 0.001f || !lun) continue;
    detail::Write_Angle_Header(lun, n0, x0);
    for (int u = 1; u <= c; ++u) {
      const float d1 = table.Neighbour_Distance(u, i);
      if (d1 < 0.001f || d1 > dangl) continue;
      // Starting at u + 1 lists each pair of neighbours once.
      for (int v = u + 1; v <= c; ++v) {
        const float d2 = table.Neighbour_Distance(v, i);
        if (d2 < 0.001f || d2 > dangl) continue;
        const std::string m1 = name5(atoms.Atom[std::size_t(table.Neighbour_Atom(u, i) - 1)].Label);
        const std::string m2 = name5(atoms.Atom[std::size_t(table.Neighbour_Atom(v, i) - 1)].Label);
        const Vec3& z1 = positions[std::size_t(u - 1)];
        const Vec3& z2 = positions[std::size_t(v - 1)];
        const float d3 = Distance_Fractional(z1, z2, cell);
        const double apex0 = Apex_Angle(cell, z1, x0, z2), apex2 = Apex_Angle(cell, x0, z2, z1);
        // The angle at the first neighbour is what remains of 180 degrees, taken in double
        // precision before rounding: 109.5 at the centre and 35.25 at the second neighbour leave
        // 35.25.
        const float th0 = float(apex0), th2 = float(apex2), th1 = float(180.0 - apex0 - apex2);
        Write(lun, "(/,a,f8.4,a,f8.4,a,f8.4)", "     Atm-1   Atm-2   Atm-3            d12 =", d1, "  d23 =", d2,
              "   d13 =", d3);
        Write(lun, "(3(a,a,a,a,a,a,a,f8.3,/),a,a,a,3f8.4,a,a,a,3f8.4)",
              "    (", m1, ")-(", n0, ")-(", m2, "):", th0,
              "    (", n0, ")-(", m2, ")-(", m1, "):", th2,
              "    (", n0, ")-(", m1, ")-(", m2, "):", th1,
              "         (", m1, ") :", z1, "  (", m2, ") :", z2);
      }
    }
  }
}

void List_Distances(int unit, float dmax, const Cell_Type& cell, const SpaceGroup_Type& group,
                    const Atom_Set_Type& atoms) {
  const int n = atoms.N_Atoms;
  // A narrower margin than in List_Distances_Angles: dmax 3 with an edge of 10 gives nint(1.3) =
  // 1, so only shifts -1 to 1 are tried.
  const detail::Search_Bounds bounds = detail::Bounds(cell, dmax, 1.0f);
  const int nop = listed_operators(group);
  if (group.Centro_Code == 2) write_operator_block(unit, group, false);
  constexpr std::string_view columns =
      " Orig. extr. p.equiv.           Distance     tx   ty   tz       x_ext   y_ext   z_ext";
  for (int i = 1; i <= n; ++i) {
    const Vec3 x0 = atoms.Atom[std::size_t(i - 1)].X;
    const std::string n0 = name5(atoms.Atom[std::size_t(i - 1)].Label);
    detail::Write_Distance_Header(unit, dmax, n0, x0, columns);
    for (int k = 1; k <= n; ++k) {
      const std::string n1 = name5(atoms.Atom[std::size_t(k - 1)].Label);
      std::vector<Vec3> images{x0};  // grows with the images: no fixed room to overflow
      // The visitor never returns false, so the walk always completes and its result can be
      // ignored.
      detail::For_Each_Image(group, nop, true, bounds, atoms.Atom[std::size_t(k - 1)].X,
                             [&](int l, const Vec3& tau, const Vec3& z) {
        if (!detail::Fresh_Image(z, x0, bounds, dmax, images)) return true;
        const float d = Distance_Fractional(x0, z, cell);
        if (d > dmax || d < 0.001f) return true;
        images.push_back(z);
        Write(unit, "(a,3i4,a,a,a,a,a,f10.4,a,t66,3F8.4)", " ", i, k, l, "   (", n0, ")-(", n1, "):", d,
              "  " + detail::Translation_Field(tau), z);
        return true;
      });
    }
  }
}

// ---------------------------------------------------------------------------------------
// Whole-cell structures
// ---------------------------------------------------------------------------------------

void P1_dist(float dmax, const Cell_Type& cell, const SpaceGroup_Type& group, QZTV_Atoms::Cell_Atom_Table_Type& atoms,
             std::optional<int> unit) {
  Clear_Module_Error();
  const int lun = unit && *unit > 0 ? *unit : 0;
  const float q = dmax / 1.1f;
  // For dmax 3.3, q is 3 and 0.74048 * 27 rounds to 20, which gives a limit of 60 neighbours.
  const int lmax = 3 * QZTV_Symmetry::detail::Nint(0.74048f * (q * q * q));
  // Never more neighbours than the record has room for, whatever the packing limit says.
  const int limit = std::min(lmax, atoms.Neighbour_Index.ubound(1));
  // Distances and labels are filled at the same index, so the shorter of the two arrays sets the
  // room.
  const int distinct_room = int(std::min(atoms.Distance_List.size(), atoms.Distance_Labels.size()));
  const detail::Search_Bounds bounds = detail::Bounds(cell, dmax, 3.0f);
  const int n = atoms.N_Atoms;
  // Entry (i, k) counts the images of atom k found around atom i, so it can exceed 1, and the
  // diagonal counts an atom's own lattice copies.
  platform::Array2<int> matrix(1, std::max(n, 0), 1, std::max(n, 0), 0);
  int distinct = 0;
  for (int i = 1; i <= n; ++i) {
    const Vec3 x0 = atoms.Xyz[std::size_t(i - 1)];
    const std::string n0 = Pad(atoms.Labels[std::size_t(i - 1)], 6);
    if (lun)
      detail::Write_Distance_Header(
          lun, dmax, n0, x0, " Orig. extr.                    Distance     tx   ty   tz       x_ext   y_ext   z_ext");
    int c = 0;
    for (int k = 1; k <= n; ++k) {
      const std::string n1 = Pad(atoms.Labels[std::size_t(k - 1)], 6);
      std::vector<Vec3> images{x0};
      // The identity (operator 1) alone: the atoms already fill the cell.
      const bool room = detail::For_Each_Image(group, 1, true, bounds, atoms.Xyz[std::size_t(k - 1)],
                                               [&](int, const Vec3& tau, const Vec3& z) {
        if (!detail::Fresh_Image(z, x0, bounds, dmax, images)) return true;
        const float d = Distance_Fractional(x0, z, cell);
        if (d > dmax || d < 0.001f) return true;
        images.push_back(z);
        if (lun)
          Write(lun, "(a,2i4,a,a,a,a,a,f10.4,a,t62,3F8.4)", " ", i, k, "   (", n0, ")-(", n1, "):", d,
                "  " + detail::Translation_Field(tau), z);
        ++c;
        ++matrix(i, k);
        // The test comes after the listing line but before the record is written: the neighbour
        // that breaks the limit is listed, yet never stored.
        if (c > limit) {
          Set_Geometry_Error("Too many connected atoms! in sub. P1_dist");
          return false;
        }
        atoms.Neighbour_Index(c, i) = k;
        atoms.Neighbour_Distance(c, i) = d;
        atoms.Neighbour_Translation(c, i) = tau;
        bool known = false;
        for (int e = 0; e < distinct && !known; ++e) {
          const std::string pair = Pad(atoms.Distance_Labels[std::size_t(e)], 8);
          // A distance is known when it lies within 0.001 of a stored one and the species pair
          // matches too. With 1.5400 stored, 1.5405 for the same pair is dropped, while 1.5420
          // opens a new entry. The stored value is never adjusted, so the comparison does not
          // drift. The label is read back as two 4-character fields, a layout that the text stored
          // below has to keep.
          known = std::fabs(d - atoms.Distance_List[std::size_t(e)]) <= 0.001f &&
                  QZTV_Atoms::Species_Pair_Match(n0, n1, {pair.substr(0, 4), pair.substr(4, 4)});
        }
        if (known) return true;
        if (distinct >= distinct_room) {
          Set_Geometry_Error("Too many distinct distances! in sub. P1_dist");
          return false;
        }
        atoms.Distance_List[std::size_t(distinct)] = d;
        atoms.Distance_Labels[std::size_t(distinct)] = Pad(QZTV_Atoms::Species_Pair_Label(n0, n1), 20);
        ++distinct;
        return true;
      });
      // An early return skips the update of this atom's Neighbour_Count and of Distinct_Count, as
      // well as the printing of the matrix.
      if (!room) return;
    }
    atoms.Neighbour_Count[std::size_t(i - 1)] = c;
  }
  atoms.Distinct_Count = distinct;
  if (!lun) return;
  Write(lun, "(/,/,a)", " -------------------");
  Write(lun, "(a)", " Neighbouring matrix");
  Write(lun, "(a,/)", " -------------------");
  // The number becomes the repeat count of the format, so 3 atoms give "(a,3i3)"; the minimum of 1
  // avoids a repeat count of zero for an empty structure.
  const std::string count = std::to_string(std::max(n, 1));
  std::vector<int> numbers, row(std::size_t(std::max(n, 0)));
  for (int k = 1; k <= n; ++k) numbers.push_back(k);
  Write(lun, "(a," + count + "i3)", "     ", numbers);
  Write(lun, "(a)", "");
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= n; ++k) row[std::size_t(k - 1)] = matrix(i, k);
    Write(lun, "(i3,a," + count + "i3)", i, "  ", row);
  }
  Write(lun, "(a)", "");
}

}  // namespace QZTV_Geometry

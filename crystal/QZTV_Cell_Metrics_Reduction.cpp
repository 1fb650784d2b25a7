// Lattice symmetry and reduced cells: two-fold axes of a lattice, the conventional cell
// derived from them, the crystal family of a set of cell parameters, and Niggli reduction.
#include "crystal/QZTV_Cell_Metrics.h"

#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace QZTV_Cell_Metrics {

using QZTV_Math_General::Acosd_sp;
using QZTV_Math_General::Co_Linear_I;
using QZTV_Math_General::Co_Prime;

namespace {

// Records a failure without throwing. The flag stays up until something clears it, so the routines
// below test Cell_Error_Flag after each call that may fail. Text past Error_Message_Length is cut.
void set_reduction_error(std::string_view message) {
  Cell_Error_Flag = true;
  Cell_Error_Message = std::string(message.substr(0, Error_Message_Length));
}

float reduction_dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float reduction_norm(const Vec3& a) { return std::sqrt(reduction_dot(a, a)); }

// Turns integer indices into a Cartesian vector. The basis may be direct or reciprocal: the axis
// search passes both, with [u v w] for the first and (h k l) for the second.
Vec3 combine(const std::array<Vec3, 3>& basis, const Vec3I& r) {
  Vec3 t{};
  for (int i = 0; i < 3; ++i)
    t[i] = float(r[0]) * basis[0][i] + float(r[1]) * basis[1][i] + float(r[2]) * basis[2][i];
  return t;
}

// Divides by both lengths, so neither vector may be null. The sign is kept: reversing one vector
// turns an angle of 60 degrees into 120, which the trigonal branch below relies on.
float cos_between(const Vec3& u, const Vec3& v) { return reduction_dot(u, v) / (reduction_norm(u) * reduction_norm(v)); }
float angle_between(const Vec3& u, const Vec3& v) { return Acosd_sp(cos_between(u, v)); }

Vec3I add(const Vec3I& a, const Vec3I& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3I negate(const Vec3I& a) { return {-a[0], -a[1], -a[2]}; }
Vec3 negate(const Vec3& a) { return {-a[0], -a[1], -a[2]}; }

// A sum of basis rows whose components share a factor is a centring translation times that factor.
bool marks_centring(const Vec3I& sum) { return !Co_Prime(sum, 3); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Two-fold axes
// ---------------------------------------------------------------------------------------

void Twofold_Axes_Search(const Cell_Type& cell, float tolerance, Twofold_Axes_Type& axes) {
  // The lattice vectors are the columns of Cr_Orth_cel; here they become rows, so basis[0] is a,
  // basis[1] is b and basis[2] is c.
  std::array<Vec3, 3> basis;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) basis[j][i] = cell.Cr_Orth_cel[i][j];
  const float v = cell.Cell_Volume;
  // Reciprocal vectors by a* = b x c / V and its cyclic partners. There is no factor of 2 pi, so
  // the dot product of a row [u v w] with a normal (h k l) is the integer u h + v k + w l.
  // Cell_Volume must belong to the same cell as the matrix.
  std::array<Vec3, 3> rec;
  for (int j = 0; j < 3; ++j) {
    rec[j] = QZTV_Math_3D::Cross_Product(basis[(j + 1) % 3], basis[(j + 2) % 3]);
    for (float& x : rec[j]) x /= v;
  }

  // Axes are gathered here in the order they are found and copied to the result after sorting, so
  // the parallel arrays stay in step.
  Twofold_Axes_Type work;
  int n = 0;
  // Used to recognise a row already kept. The triple product with [17 41 71] vanishes for parallel
  // rows, and for indices up to 2 it does not vanish for two rows of different direction. That has
  // to be checked again if the index range below is widened.
  const Vec3I fixed{17, 41, 71};
  // Rows are tried with indices up to 2, so an axis with larger indices in the given basis is not
  // found. Starting u at 0 drops most opposite rows; those left, such as [0 1 0] and [0 -1 0], are
  // caught by the parallel test. All loops stop once the arrays are full.
  for (int u = 2; u >= 0 && n < Max_Twofold_Axes; --u)
    for (int vv = 2; vv >= -2 && n < Max_Twofold_Axes; --vv)
      for (int w = 2; w >= -2 && n < Max_Twofold_Axes; --w) {
        const Vec3I row{u, vv, w};
        // A row with a common factor, such as [2 0 0], repeats the direction of a shorter lattice
        // row and would give the axis a wrong length.
        if (!Co_Prime(row, 2)) continue;
        for (int h = 2; h >= 0 && n < Max_Twofold_Axes; --h)
          for (int k = 2; k >= -2 && n < Max_Twofold_Axes; --k)
            for (int l = 2; l >= -2 && n < Max_Twofold_Axes; --l) {
              const Vec3I hkl{h, k, l};
              if (!Co_Prime(hkl, 2)) continue;
              // A lattice row can be a two-fold axis when it is normal to a lattice plane and this
              // product is 1 or 2. The absolute value makes (h k l) and its opposite equivalent,
              // and the test also discards 0 before the division below.
              const int d = std::abs(u * h + vv * k + w * l);
              if (d != 1 && d != 2) continue;
              const Vec3 t = combine(basis, row);
              const Vec3 g = combine(rec, hkl);
              // With t the row and g the plane normal, |t x g| = |t||g| sin and |t . g| = |t||g|
              // cos = d, so the quotient is the tangent of the angle between them. An exact
              // two-fold axis gives 0; the angle measures how far the lattice departs from the
              // symmetry.
              const float angle = QZTV_Math_General::Atand_sp(reduction_norm(QZTV_Math_3D::Cross_Product(t, g)) / float(d));
              if (std::fabs(angle) > tolerance) continue;
              bool present = false;
              // Since a kept row counts as present for the planes still to come, each axis keeps
              // the first plane found within the tolerance, which need not be the one with the
              // smallest angle.
              for (int m = 0; m < n && !present; ++m)
                present = QZTV_Math_3D::Triple_Product_I(fixed, row, work.Direct_Indices[m]) == 0;
              if (present) continue;
              work.Cartesian_Axes[n] = t;
              work.Direct_Indices[n] = row;
              work.Reciprocal_Indices[n] = hkl;
              work.Dot[n] = d;
              work.Angle[n] = angle;
              work.Length[n] = reduction_norm(t);
              ++n;
            }
      }

  // One element is kept even when no axis was found. The sort is by length and hands back
  // positions counted from 1, hence the - 1 when they are used.
  std::vector<int> index(std::size_t(n > 0 ? n : 1), 0);
  if (n > 0) QZTV_Math_General::Sort_R(std::span<const float>(work.Length.data(), std::size_t(n)), n, index);
  // Resetting the whole record leaves zeros in the slots past N_Axes. Basis is stored because the
  // conventional-cell routine builds further lattice rows from it.
  axes = Twofold_Axes_Type{};
  axes.N_Axes = n;
  axes.Tolerance = tolerance;
  axes.Basis = basis;
  for (int i = 0; i < n; ++i) {
    const int j = index[std::size_t(i)] - 1;
    axes.Cartesian_Axes[i] = work.Cartesian_Axes[j];
    axes.Direct_Indices[i] = work.Direct_Indices[j];
    axes.Reciprocal_Indices[i] = work.Reciprocal_Indices[j];
    axes.Dot[i] = work.Dot[j];
    axes.Angle[i] = work.Angle[j];
    axes.Length[i] = work.Length[j];
  }
}

// Lists the vectors s with s . row = 0 in indices and keeps the two shortest of different
// direction. That product means a right angle between vectors of dual lattices, so with `direct`
// true the row is a reciprocal one and s is measured with GD; otherwise s is reciprocal and
// measured with GR. `limit` is then the greatest length in the direct case and the smallest
// spacing, 1/length, in the reciprocal case. It must be positive.
void Twofold_Perpendicular_Vectors(float limit, const Vec3I& row, const Cell_Type& cell,
                                   Perpendicular_Vectors_Type& result, bool& found, bool direct) {
  result = Perpendicular_Vectors_Type{};
  result.Row = row;
  found = false;
  Vec3I r = row;
  // The component of largest size is solved for and the other two are scanned, so the divisor is
  // zero just for the null row. For row [1 2 3], m is 2 and the third index is -(j + 2k)/3.
  const int r1 = std::abs(r[0]), r2 = std::abs(r[1]), r3 = std::abs(r[2]);
  int m, p, q;
  if (r3 > r1 && r3 > r2) {
    m = 2, p = 0, q = 1;
  } else if (r2 > r1) {
    m = 1, p = 0, q = 2;
  } else {
    m = 0, p = 1, q = 2;
  }
  // The null row has no perpendicular plane to search.
  if (r[m] == 0) return;
  // Makes the divisor positive. The solutions are the same for a row and its opposite, and
  // result.Row keeps the caller's sign.
  if (r[m] < 0) r = negate(r);
  const int rmax = std::max({r1, r2, r3});
  const Vec3& l = cell.Cell_Lengths;
  // Scan range for each free index, from the limit and the cell edge. A direct limit of 8 with an
  // edge of 5 gives 8/5 + 1 = 2.6, rounded to 3. The cap of three times the largest row index then
  // bounds the work for large limits.
  const long np = direct ? std::lround(limit / l[p] + 1.0f) : std::lround(l[p] / limit + 1.0f);
  const long nq = direct ? std::lround(limit / l[q] + 1.0f) : std::lround(l[q] / limit + 1.0f);
  const int n_p = int(std::min<long>(3L * rmax, np));
  const int n_q = int(std::min<long>(3L * rmax, nq));
  const Mat3& g = direct ? cell.GD : cell.GR;
  const float lim2 = direct ? limit * limit : 1.0f / (limit * limit);

  bool have_first = false, have_second = false;
  float len_first = 0.0f, len_second = 0.0f;
  Vec3I first{}, second{};
  for (int j = n_p; j >= -n_p; --j)
    for (int k = n_q; k >= -n_q; --k) {
      if (j == 0 && k == 0) continue;
      // Solves s . r = 0 for the dependent index. A remainder means that this j and k have no
      // integer partner, so they give no lattice vector.
      const int num = -(j * r[p] + k * r[q]);
      if (num % r[m] != 0) continue;
      Vec3I s{};
      s[p] = j;
      s[q] = k;
      s[m] = num / r[m];
      // Squared length through the metric tensor, s G s. It is compared with the squared limit, so
      // no root is needed.
      float len2 = 0.0f;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) len2 += float(s[a]) * g[a][b] * float(s[b]);
      if (len2 < 1.0e-20f || len2 > lim2) continue;
      // Keeps first as the shortest so far and second as the shortest not parallel to it. A new
      // shortest vector pushes the old one down to second, unless the two are parallel; then
      // second stays valid because the direction of first has not changed. Ties go to the vector
      // met earlier.
      if (!have_first || len2 < len_first) {
        if (have_first && !Co_Linear_I(s, first, 3)) {
          second = first;
          len_second = len_first;
          have_second = true;
        }
        first = s;
        len_first = len2;
        have_first = true;
      } else if ((!have_second || len2 < len_second) && !Co_Linear_I(s, first, 3)) {
        second = s;
        len_second = len2;
        have_second = true;
      }
    }
  // Each vector is given with the fewer negative components.
  auto orient = [](Vec3I& v) {
    // A vector with two or more negative components is reversed, and so is one along a negative
    // axis: [0 -1 0] becomes [0 1 0]. One like [-1 1 0] has one of each sign and stays.
    const int neg = (v[0] < 0) + (v[1] < 0) + (v[2] < 0);
    const int zero = (v[0] == 0) + (v[1] == 0) + (v[2] == 0);
    if (neg >= 2 || (neg == 1 && zero == 2)) v = negate(v);
  };
  orient(first);
  orient(second);
  result.First = first;
  result.Second = second;
  // When just one direction lies within the limit, First is still filled in, Second is null and
  // found is false.
  found = have_first && have_second;
}

// The number of two-fold axes selects the lattice: 1 monoclinic, 3 orthorhombic or rhombohedral, 5
// tetragonal, 7 hexagonal, 9 cubic; other counts are refused. Each branch fills slots 0, 1, 2 with
// a, b, c as rows in the given basis, makes them right-handed and names the centring from the
// determinant. The common tail then builds the cell. An early return leaves `cell` untouched and
// `transformation` as the identity. Some failures set no text, so test `ok` and not `message`.
void Conventional_Cell_From_Twofold_Axes(const Twofold_Axes_Type& axes, Cell_Type& cell, Mat3I& transformation,
                                         std::string& message, bool& ok, float length_tolerance) {
  transformation = Mat3I{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  ok = true;
  const int n = axes.N_Axes;
  const float tol = axes.Tolerance;
  // Sine of the tolerance, so that |cos| < st means within the tolerance of 90 degrees. For 3
  // degrees st is about 0.052, which accepts 87 to 93.
  const float st = QZTV_Math_General::Sind_sp(tol);

  Vec3I row[3];
  Vec3 cart[3];
  float len[3];
  auto take_axis = [&](int slot, int axis) {
    row[slot] = axes.Direct_Indices[axis];
    cart[slot] = axes.Cartesian_Axes[axis];
    len[slot] = axes.Length[axis];
  };
  // Volume of the chosen cell in units of the given one, with the handedness as its sign. If the
  // given basis is primitive this is the number of lattice points per cell: 1 primitive, 2 for A,
  // B, C or I, 3 for a rhombohedral lattice on hexagonal axes, 4 for F.
  auto det = [&]() {
    const Mat3I m{{row[0], row[1], row[2]}};
    return QZTV_Math_3D::Determinant_3x3_I(m);
  };
  // Indices and Cartesian vector must change sign together, because the determinant comes from the
  // first and the angles from the second. The length is unaffected.
  auto negate_slot = [&](int slot) {
    row[slot] = negate(row[slot]);
    cart[slot] = negate(cart[slot]);
  };
  auto within = [tol](float angle, float target) { return std::fabs(angle - target) <= tol; };
  // Rows [i j k], i and j from -3 to 3, k from 0 to 3, k innermost; the null row is skipped.
  auto for_each_row = [&](auto&& visit) {
    // Stops as soon as the visitor returns true. With k = 0 both a row and its opposite are
    // visited, so a visitor that collects rows has to remove parallel ones itself.
    for (int i = -3; i <= 3; ++i)
      for (int j = -3; j <= 3; ++j)
        for (int k = 0; k <= 3; ++k) {
          const Vec3I r{i, j, k};
          if (i == 0 && j == 0 && k == 0) continue;
          if (!Co_Prime(r)) continue;
          if (visit(r)) return;
        }
  };
  // The centring of a determinant-2 cell: the first sum of rows that marks one.
  auto centring_message = [&](std::initializer_list<std::pair<Vec3I, const char*>> tests) {
    // With rows [1 1 0], [-1 1 0], [0 0 1] the determinant is 2 and a + b = [0 2 0] has the factor
    // 2, so (a + b)/2 is a lattice point and the cell is C-centred. The message is left as it was
    // if no sum qualifies.
    for (const auto& [sum, text] : tests)
      if (marks_centring(sum)) {
        message = text;
        return;
      }
  };

  if (n == 1) {
    // The single axis goes to slot 1, which makes b the unique axis; a and c are then looked for
    // in the plane normal to it.
    take_axis(1, 0);
    struct Kept {
      Vec3I r;
      Vec3 c;
      float l;
    };
    std::vector<Kept> kept;
    for_each_row([&](const Vec3I& r) {
      const Vec3 c = combine(axes.Basis, r);
      const float l = reduction_norm(c);
      // Keeps rows at right angles to b within the tolerance, one for each direction.
      if (!(std::fabs(reduction_dot(c, cart[1]) / (l * len[1])) < st)) return false;
      for (const Kept& k : kept)
        if (Co_Linear_I(r, k.r, 3)) return false;
      kept.push_back({r, c, l});
      return false;
    });
    if (kept.size() < 2) {
      ok = false;
      return;
    }
    // The shortest row of the plane becomes a and the next shortest c; on equal lengths the
    // earlier one wins.
    std::size_t ia = 0;
    for (std::size_t i = 1; i < kept.size(); ++i)
      if (kept[i].l < kept[ia].l) ia = i;
    // The starting guess must differ from ia, otherwise c could end up as the same row as a.
    std::size_t ic = ia == 0 ? 1 : 0;
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (i != ia && kept[i].l < kept[ic].l) ic = i;
    row[0] = kept[ia].r, cart[0] = kept[ia].c, len[0] = kept[ia].l;
    row[2] = kept[ic].r, cart[2] = kept[ic].c, len[2] = kept[ic].l;
    int d = det();
    // Reversing b corrects the handedness and leaves the angle between a and c as it is.
    if (d < 0) {
      negate_slot(1);
      d = -d;
    }
    // beta at least 90 degrees
    if (cos_between(cart[0], cart[2]) > 0.0f) {
      negate_slot(0);
      negate_slot(2);
    }
    if (d == 1) {
      message = "Monoclinic, primitive cell";
    } else if (d == 2) {
      centring_message({{add(row[1], row[2]), "Monoclinic, A-centred cell"},
                        {add(add(row[0], row[1]), row[2]), "Monoclinic, I-centred cell"},
                        {add(row[0], row[1]), "Monoclinic, C-centred cell"}});
    } else if (d > 2) {
      message = "Error in monoclinic cell";
      ok = false;
    }
  } else if (n == 3) {
    // a is the shortest axis, c the longest and b the remaining one. The three positions add up to
    // 3, so is = 2 and il = 0 leave ib = 1. Both searches ending on the same position means equal
    // lengths, and the given order is then kept.
    int is = 0, il = 0;
    for (int i = 1; i < 3; ++i) {
      if (axes.Length[i] < axes.Length[is]) is = i;
      if (axes.Length[i] > axes.Length[il]) il = i;
    }
    int ia = is, ib = 0, ic = il;
    if (is == il) {
      ia = 0, ib = 1, ic = 2;
    } else {
      ib = 3 - is - il;
    }
    take_axis(0, ia);
    take_axis(1, ib);
    take_axis(2, ic);
    // Three axes at right angles mean an orthorhombic lattice; otherwise they should be the
    // coplanar axes of a rhombohedral one.
    const bool orthogonal = std::fabs(cos_between(cart[0], cart[1])) < st &&
                            std::fabs(cos_between(cart[0], cart[2])) < st &&
                            std::fabs(cos_between(cart[1], cart[2])) < st;
    if (orthogonal) {
      int d = det();
      if (d < 0) {
        negate_slot(2);
        d = -d;
      }
      if (d == 1) {
        message = "Orthorhombic, Primitive cell";
      } else if (d == 2) {
        centring_message({{add(row[1], row[2]), "Orthorhombic, A-centred cell"},
                          {add(add(row[0], row[1]), row[2]), "Orthorhombic, I-centred cell"},
                          {add(row[0], row[1]), "Orthorhombic, C-centred cell"},
                          {add(row[0], row[2]), "Orthorhombic, B-centred cell"}});
      } else if (d > 2) {
        message = "Orthorhombic, F-centred cell";
      }
    } else {
      // Three coplanar two-fold axes of a rhombohedral lattice: two of them at 120 degrees
      // (or at 60 after turning one round) span the hexagonal a-b plane.
      const int pairs[3][2] = {{1, 2}, {2, 0}, {0, 1}};
      int sel = -1;
      for (int k = 0; k < 3 && sel < 0; ++k)
        if (within(angle_between(cart[pairs[k][0]], cart[pairs[k][1]]), 120.0f)) sel = k;
      if (sel < 0) {
        for (int k = 0; k < 3 && sel < 0; ++k)
          if (within(angle_between(cart[pairs[k][0]], cart[pairs[k][1]]), 60.0f)) sel = k;
        // Reversing one of two axes at 60 degrees puts them at 120, the angle required between
        // hexagonal a and b.
        if (sel >= 0) negate_slot(std::max(pairs[sel][0], pairs[sel][1]));
      }
      const char* fail_text = "Trigonal/Rhombohedral test failed! Supply only one two-fold axis";
      if (sel < 0) {
        message = fail_text;
        ok = false;
        return;
      }
      const int ha = std::min(pairs[sel][0], pairs[sel][1]), hb = std::max(pairs[sel][0], pairs[sel][1]);
      const Vec3I ra = row[ha], rb = row[hb];
      const Vec3 ca = cart[ha], cb = cart[hb];
      const float la = len[ha], lb = len[hb];
      row[0] = ra, cart[0] = ca, len[0] = la;
      row[1] = rb, cart[1] = cb, len[1] = lb;
      bool have_c = false;
      // The first row normal to both a and b is taken as c. Further rows along the same line could
      // only be its opposite, since rows with a common factor are not visited, so the scan can
      // stop.
      for_each_row([&](const Vec3I& r) {
        const Vec3 c = combine(axes.Basis, r);
        const float l = reduction_norm(c);
        if (std::fabs(reduction_dot(c, cart[0]) / (l * len[0])) < st && std::fabs(reduction_dot(c, cart[1]) / (l * len[1])) < st) {
          row[2] = r, cart[2] = c, len[2] = l;
          have_c = true;
          return true;
        }
        return false;
      });
      if (!have_c) {
        message = fail_text;
        ok = false;
        return;
      }
      // The handedness is settled before the setting is named, because reversing c exchanges
      // obverse and reverse.
      int d = det();
      if (d < 0) {
        negate_slot(2);
        d = -d;
      }
      if (d == 1) {
        message = "Primitive hexagonal cell";
      } else if (d == 3) {
        // A factor of 3 in 2a + b + c means that (2/3, 1/3, 1/3) is a lattice point, which is the
        // obverse setting. Otherwise a cell of determinant 3 is reported as reverse.
        const Vec3I s = add(add(add(row[0], row[0]), row[1]), row[2]);
        message = marks_centring(s) ? "Rhombohedral, obverse setting cell" : "Rhombohedral, reverse setting cell";
      }
    }
  } else if (n == 5) {
    // Four of the five axes lie in the plane normal to c, 45 degrees apart, and c is at 90 to them
    // all. Each pair at 45 or 135 degrees joins a short axis to a diagonal about 1.41 times
    // longer. Noting the shorter of each pair, the first and the last noted are a and b, and the
    // axis in no pair is c.
    int first_noted = -1, last_noted = -1;
    std::array<bool, Max_Twofold_Axes> in_pair{};
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        const float ang = angle_between(axes.Cartesian_Axes[i], axes.Cartesian_Axes[j]);
        if (!within(ang, 45.0f) && !within(ang, 135.0f)) continue;
        in_pair[i] = in_pair[j] = true;
        const int noted = axes.Length[j] < axes.Length[i] ? j : i;
        if (first_noted < 0) first_noted = noted;
        last_noted = noted;
      }
    if (first_noted < 0) {
      message = "Basis vectors a-b not found!";
      ok = false;
      return;
    }
    int ic = -1;
    for (int i = 0; i < n && ic < 0; ++i)
      if (!in_pair[i]) ic = i;
    // Every axis paired: nothing is left for c.
    if (ic < 0) {
      ok = false;
      return;
    }
    take_axis(0, first_noted);
    take_axis(1, last_noted);
    take_axis(2, ic);
    int d = det();
    if (d < 0) {
      negate_slot(2);
      d = -d;
    }
    if (d == 1) {
      message = "Tetragonal, Primitive cell";
    } else if (d == 2) {
      message = "Tetragonal, I-centred cell";
    } else if (d > 2) {
      message = "Error in tetragonal cell";
      ok = false;
      return;
    }
  } else if (n == 7) {
    // Six of the seven axes lie in the basal plane, in two sets of three with different lengths.
    // Whatever their signs, three axes of one set include a pair at 120 degrees, so 60 need not be
    // tried. The length test, in the unit of the cell edges, makes sure that a and b are
    // equivalent.
    int ia = -1, ib = -1;
    for (int i = 0; i < n && ia < 0; ++i)
      for (int j = i + 1; j < n && ia < 0; ++j)
        if (within(angle_between(axes.Cartesian_Axes[i], axes.Cartesian_Axes[j]), 120.0f) &&
            std::fabs(axes.Length[i] - axes.Length[j]) < length_tolerance) {
          ia = i;
          ib = j;
        }
    if (ia < 0) {
      ok = false;
      return;
    }
    int ic = -1;
    // c is the first axis at right angles to both a and b.
    for (int i = 0; i < n && ic < 0; ++i)
      if (within(angle_between(axes.Cartesian_Axes[i], axes.Cartesian_Axes[ia]), 90.0f) &&
          within(angle_between(axes.Cartesian_Axes[i], axes.Cartesian_Axes[ib]), 90.0f))
        ic = i;
    if (ic < 0) {
      message = "The c-axis of a hexagonal cell was not found!";
      ok = false;
      return;
    }
    take_axis(0, ia);
    take_axis(1, ib);
    take_axis(2, ic);
    int d = det();
    if (d < 0) {
      negate_slot(2);
      d = -d;
    }
    if (d == 1)
      message = "Hexagonal, Primitive cell";
    else if (d > 1)
      message = "Hexagonal, centred cell? possible mistake";
  } else if (n == 9) {
    // The nine axes are the three cube edges and six face diagonals. Three diagonals cannot all be
    // at right angles to one another, and a mixed triple fails on length, so three equal
    // perpendicular axes are the edges.
    int ia = -1, ib = -1, ic = -1;
    auto right = [&](int i, int j) {
      return within(angle_between(axes.Cartesian_Axes[i], axes.Cartesian_Axes[j]), 90.0f) &&
             std::fabs(axes.Length[i] - axes.Length[j]) < length_tolerance;
    };
    for (int i = 0; i < n && ia < 0; ++i)
      for (int j = i + 1; j < n && ia < 0; ++j) {
        if (!right(i, j)) continue;
        for (int k = j + 1; k < n && ia < 0; ++k)
          if (right(i, k) && right(j, k)) ia = i, ib = j, ic = k;
      }
    // Zero stands both for no triple found and for a triple that spans no volume; the two share
    // one failure message.
    int d = 0;
    if (ia >= 0) {
      take_axis(0, ia);
      take_axis(1, ib);
      take_axis(2, ic);
      d = det();
      if (d < 0) {
        negate_slot(2);
        d = -d;
      }
    }
    if (d == 0) {
      message = "Pseudo-cubic but tolerance too small ... ";
      ok = false;
      return;
    }
    if (d == 1) {
      message = "Cubic, Primitive cell";
    } else if (d == 2) {
      centring_message({{add(row[1], row[2]), "Cubic, A-centred cell"},
                        {add(add(row[0], row[1]), row[2]), "Cubic, I-centred cell"},
                        {add(row[0], row[1]), "Cubic, C-centred cell"},
                        {add(row[0], row[2]), "Cubic, B-centred cell"}});
    } else {
      message = "Cubic, F-centred cell";
    }
  } else {
    message = platform::Format("(A,I3)", "Wrong number of two-fold axes! ", n);
    ok = false;
    return;
  }

  // The rows of the result are a, b, c of the conventional cell in the basis the axes were
  // searched in.
  for (int i = 0; i < 3; ++i) transformation[i] = row[i];
  const Vec3 l{len[0], len[1], len[2]};
  // Measured angles, in the order alpha, beta, gamma. They are not set to their ideal values, so a
  // right angle found within the tolerance may appear in the cell as 89.9.
  const Vec3 ang{angle_between(cart[1], cart[2]), angle_between(cart[2], cart[0]), angle_between(cart[0], cart[1])};
  // A failure of the cell builder is reported in Cell_Error_Flag and not through `ok`.
  Set_Cell_Record(l, ang, cell);
  // The monoclinic cell of a wrong determinant is built but stays a failure.
  if (!(n == 1 && !ok)) ok = true;
}

// Sorts the cell by which angles and lengths are equal, angles first. For a combination it
// refuses, the three strings stay empty and the module error is set; an error from before the call
// is not cleared here.
void Crystal_Family_From_Cell(const std::array<float, 6>& p, std::string& family, std::string& symbol,
                              std::string& system) {
  family.clear();
  symbol.clear();
  system.clear();
  // One absolute tolerance serves lengths and degrees alike, so rounded input such as 90.001 does
  // not count as 90.
  auto eq = [](float x, float y) { return std::fabs(x - y) <= 1.0e-4f; };
  enum { None, Two, Three };
  auto classify = [&](float x, float y, float z) {
    if (eq(x, y) && eq(z, x)) return Three;
    if ((eq(x, y) && !eq(z, x)) || (!eq(x, y) && eq(z, x))) return Two;
    return None;
  };
  const float a = p[0], b = p[1], c = p[2], al = p[3], be = p[4], ga = p[5];
  const int angles = classify(al, be, ga);
  const int lengths = classify(a, b, c);
  auto set = [&](const char* f, const char* s, const char* y) {
    family = f;
    symbol = s;
    system = y;
  };
  bool error = false;
  if (angles == None) {
    set("Triclinic", "a", "Triclinic");
  } else if (angles == Two) {
    if (eq(al, be)) {
      if (eq(ga, 120.0f)) {
        if (eq(b, a))
          set("Hexagonal", "h", "Hexagonal");
        else
          error = true;
      } else {
        set("Monoclinic", "m", "Monoclinic");
      }
    } else {  // gamma = alpha, beta different
      if (eq(al, 90.0f))
        set("Monoclinic", "m", "Monoclinic");
      else
        error = true;
    }
  } else if (eq(al, 90.0f)) {
    // With three right angles a tetragonal cell must have c as its odd edge: 4, 4, 6 is accepted,
    // while 4, 6, 4 is an error.
    if (lengths == None)
      set("Orthorhombic", "o", "Orthorhombic");
    else if (lengths == Two && eq(b, a))
      set("Tetragonal", "t", "Tetragonal");
    else if (lengths == Two)
      error = true;
    else
      set("Cubic", "c", "Cubic");
  } else {
    // Equal edges with equal angles other than 90 are rhombohedral axes: the family is Hexagonal
    // and the system Trigonal.
    if (lengths == Three)
      set("Hexagonal", "h", "Trigonal");
    else
      error = true;
  }
  if (error) set_reduction_error(" Error obtaining Crystal Familiy");
}

// ---------------------------------------------------------------------------------------
// Niggli reduction
// ---------------------------------------------------------------------------------------

namespace {

// Scratch records in which the entry points receive the reduced cell before copying it out.
Cell_Type reduced_scratch;

// Inverse of the metric terms: xi = 2 b c cos alpha, so the cosine is xi / (2 b c), and likewise
// for the others. The squared lengths must be positive. Success has to be read from
// Cell_Error_Flag afterwards.
Cell_Type cell_from_niggli(float A, float B, float C, float xi, float eta, float zeta) {
  const float a = std::sqrt(A), b = std::sqrt(B), c = std::sqrt(C);
  const Vec3 ang{Acosd_sp(xi / (2.0f * b * c)), Acosd_sp(eta / (2.0f * a * c)), Acosd_sp(zeta / (2.0f * a * b))};
  Cell_Type cell;
  Set_Cell_Record({a, b, c}, ang, cell);
  return cell;
}

// The off-diagonal terms are picked as b.c, a.c, a.b, so that each stands under the squared length
// of the vector it does not involve.
Niggli_Matrix matrix_from_metric(const Mat3& gd) {
  return {{{gd[0][0], gd[1][1], gd[2][2]}, {gd[1][2], gd[0][2], gd[0][1]}}};
}

}  // namespace

// Krivy-Gruber reduction with tolerant comparisons. Each pass brings the terms into order, then
// applies the first shortening step that is due and starts again; a pass with nothing left to do
// ends the loop. `matrix` is overwritten with the values reached even when the limit of passes is
// hit, but the other outputs are then not written.
void Niggli_Cell_NiggliMat(Niggli_Matrix& nm, Niggli_Normalised* normalised, Cell_Type* reduced,
                           Mat3* transformation) {
  float A = nm[0][0], B = nm[0][1], C = nm[0][2];
  float xi = 2.0f * nm[1][0], eta = 2.0f * nm[1][1], zeta = 2.0f * nm[1][2];
  // The tolerance scales with the mean cell edge.
  const float eps = 1.0e-4f * std::pow(A * B * C, 1.0f / 6.0f);
  const bool want_matrix = reduced != nullptr && transformation != nullptr;

  // The unreduced cell has to be built now, because A to zeta are overwritten by the loop and the
  // matrix search needs it as its starting point.
  Cell_Type given;
  if (want_matrix) {
    given = cell_from_niggli(A, B, C, xi, eta, zeta);
    if (Cell_Error_Flag) return;
  }

  auto lt = [eps](float x, float y) { return x < y - eps; };
  auto gt = [eps](float x, float y) { return x > y + eps; };
  auto eq = [&](float x, float y) { return !lt(x, y) && !gt(x, y); };
  // Zero within the tolerance has its own result here, whereas s_of counts it as positive because
  // the steps below need a factor of +1 or -1.
  auto sign = [eps](float x) { return x < -eps ? -1 : (x > eps ? 1 : 0); };
  auto s_of = [eps](float x) { return x < -eps ? -1.0f : 1.0f; };

  bool done = false;
  for (int pass = 1; pass <= 100 && !done; ++pass) {
    // Orders a before b, with equal lengths settled by the off-diagonal terms. Exchanging a and b
    // exchanges b.c with a.c, so xi and eta move along.
    if (gt(A, B) || (eq(A, B) && gt(std::fabs(xi), std::fabs(eta)))) {
      std::swap(A, B);
      std::swap(xi, eta);
    }
    if (gt(B, C) || (eq(B, C) && gt(std::fabs(eta), std::fabs(zeta)))) {
      std::swap(B, C);
      std::swap(eta, zeta);
      // b may now be shorter than a, so the order has to be tested again from the top.
      continue;
    }
    // Reversing basis vectors changes the signs of the three products in pairs, so the sign of
    // their product is fixed. It decides whether all can be made positive or all negative: (+, -,
    // -) becomes all positive. A product that is zero within the tolerance leads to the second
    // form.
    if (sign(xi) * sign(eta) * sign(zeta) > 0) {
      xi = std::fabs(xi), eta = std::fabs(eta), zeta = std::fabs(zeta);
    } else {
      xi = -std::fabs(xi), eta = -std::fabs(eta), zeta = -std::fabs(zeta);
    }
    if (gt(std::fabs(xi), B) || (eq(xi, B) && lt(2.0f * eta, zeta)) || (eq(xi, -B) && lt(zeta, 0.0f))) {
      // Replaces c by c - s b. With B = 4, C = 9 and xi = 5, C becomes 4 + 9 - 5 = 8 and xi
      // becomes 5 - 8 = -3. C must be computed before xi changes, since it uses the old value.
      const float s = s_of(xi);
      C = B + C - xi * s;
      eta = eta - zeta * s;
      xi = xi - 2.0f * B * s;
      continue;
    }
    if (gt(std::fabs(eta), A) || (eq(eta, A) && lt(2.0f * xi, zeta)) || (eq(eta, -A) && lt(zeta, 0.0f))) {
      // The same step with a: c becomes c - s a, and eta is changed last because C needs its old
      // value.
      const float s = s_of(eta);
      C = A + C - eta * s;
      xi = xi - zeta * s;
      eta = eta - 2.0f * A * s;
      continue;
    }
    if (gt(std::fabs(zeta), A) || (eq(zeta, A) && lt(2.0f * xi, eta)) || (eq(zeta, -A) && lt(eta, 0.0f))) {
      // Here b becomes b - s a, so B changes and C stays. The new B can upset the order of
      // lengths, which the next pass restores.
      const float s = s_of(zeta);
      B = A + B - zeta * s;
      xi = xi - eta * s;
      zeta = zeta - 2.0f * A * s;
      continue;
    }
    // t is |a + b + c|^2 - C. When it is negative, a + b + c is shorter than c and replaces it;
    // the second condition settles the tie at zero. C is updated first since it needs the old xi
    // and eta.
    const float t = xi + eta + zeta + A + B;
    if (t < -eps || (std::fabs(t) < eps && 2.0f * (A + eta) + zeta > eps)) {
      C = A + B + C + xi + eta + zeta;
      xi = 2.0f * B + xi + zeta;
      eta = 2.0f * A + eta + zeta;
      continue;
    }
    done = true;
  }

  // The loop works with doubled products, while the matrix holds the plain ones, hence the halves.
  nm = {{{A, B, C}, {xi / 2.0f, eta / 2.0f, zeta / 2.0f}}};
  if (!done) {
    set_reduction_error(" The limit of iterations in Niggli_Cell_NiggliMat has been reached!");
    return;
  }
  if (normalised) *normalised = {A / C, B / C, xi / C, eta / C, zeta / C};
  if (!reduced) return;
  *reduced = cell_from_niggli(A, B, C, xi, eta, zeta);
  if (Cell_Error_Flag || !transformation) return;

  // The integer matrix (rows: reduced basis in the given basis) of the first candidate whose
  // cell matches the reduced one.
  Mat3I m{};
  Mat3 trial_matrix{};
  Cell_Type trial;
  const Cell_Type target = *reduced;
  // Tries integer matrices with entries from -2 to 2, up to 5^9 = 1953125 of them, and stops at
  // the first match. k numbers the entries column by column. The determinant is tested before any
  // cell is built, which spares the costly part for most candidates; it must be +1 to keep volume
  // and handedness.
  auto search = [&](auto&& self, int k) -> bool {
    if (k == 9) {
      if (QZTV_Math_3D::Determinant_3x3_I(m) != 1) return false;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) trial_matrix[i][j] = float(m[i][j]);
      Niggli_Matrix_To_Cell(given, trial_matrix, trial);
      // Sum of the differences in lengths and in degrees together, so one limit of 0.3 covers all
      // six parameters.
      float d = 0.0f;
      for (int i = 0; i < 3; ++i) d += std::fabs(trial.Cell_Lengths[i] - target.Cell_Lengths[i]);
      for (int i = 0; i < 3; ++i) d += std::fabs(trial.Cell_Angles[i] - target.Cell_Angles[i]);
      return d < 0.3f;
    }
    int& e = m[k % 3][k / 3];
    for (e = -2; e <= 2; ++e)
      if (self(self, k + 1)) return true;
    e = 0;
    return false;
  };
  // If no candidate matches, the identity is returned and no error is set.
  const bool found = search(search, 0);
  // The trial cells went through the cell builder, which clears the error state each time.
  Clear_Module_Error();
  *transformation = found ? trial_matrix : Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

// Forms the Niggli matrix straight from lengths and angles. On success the six values are replaced
// even when `reduced` is given; after a failure they are as the caller left them.
void Niggli_Cell_Params(std::array<float, 6>& p, Niggli_Normalised* normalised, Cell_Type* reduced,
                        Mat3* transformation) {
  const float ca = QZTV_Math_General::Cosd_sp(p[3]), cb = QZTV_Math_General::Cosd_sp(p[4]),
              cg = QZTV_Math_General::Cosd_sp(p[5]);
  Niggli_Matrix nm{{{p[0] * p[0], p[1] * p[1], p[2] * p[2]}, {p[1] * p[2] * ca, p[2] * p[0] * cb, p[0] * p[1] * cg}}};
  // The scratch record is always passed, so the transformation is computed whenever it is asked
  // for, with or without `reduced`. It is shared by all these entry points, so they must not run
  // at the same time in several threads.
  Niggli_Cell_NiggliMat(nm, normalised, &reduced_scratch, transformation);
  if (Cell_Error_Flag) return;
  if (reduced) *reduced = reduced_scratch;
  const float a = std::sqrt(nm[0][0]), b = std::sqrt(nm[0][1]), c = std::sqrt(nm[0][2]);
  // The second row of the matrix holds b c cos alpha without the factor 2, so dividing by the two
  // lengths gives the cosine directly.
  p = {a, b, c, Acosd_sp(nm[1][0] / (b * c)), Acosd_sp(nm[1][1] / (c * a)), Acosd_sp(nm[1][2] / (a * b))};
}

void Niggli_Cell_Abc(float& a, float& b, float& c, float& alpha, float& beta, float& gamma,
                     Niggli_Normalised* normalised, Cell_Type* reduced, Mat3* transformation) {
  Clear_Module_Error();
  // Each angle must stay at least one degree below the sum of the other two, or the three vectors
  // come close to lying in a plane. 60, 60, 119.5 is refused because 120.5 exceeds 120.
  if (gamma + 1.0f > alpha + beta || beta + 1.0f > alpha + gamma || alpha + 1.0f > beta + gamma) {
    set_reduction_error(" The provided angles cannot set a unit cell!");
    return;
  }
  Cell_Type cell;
  Set_Cell_Record({a, b, c}, {alpha, beta, gamma}, cell);
  if (Cell_Error_Flag) return;
  Niggli_Matrix nm = matrix_from_metric(cell.GD);
  Niggli_Cell_NiggliMat(nm, normalised, &reduced_scratch, transformation);
  if (Cell_Error_Flag) return;
  if (reduced) {
    *reduced = reduced_scratch;
    return;
  }
  a = reduced_scratch.Cell_Lengths[0];
  b = reduced_scratch.Cell_Lengths[1];
  c = reduced_scratch.Cell_Lengths[2];
  alpha = reduced_scratch.Cell_Angles[0];
  beta = reduced_scratch.Cell_Angles[1];
  gamma = reduced_scratch.Cell_Angles[2];
}

// Starts from the metric tensor, not from the lengths and angles, so the record must have been
// built and not merely had its parameters edited. The result is a whole new record in the default
// frame, and the sigmas and codes of the old one are not carried over.
void Niggli_Cell_Record(Cell_Type& cell, Niggli_Normalised* normalised, Cell_Type* reduced, Mat3* transformation) {
  Clear_Module_Error();
  const Cell_Type copy = cell;
  Niggli_Matrix nm = matrix_from_metric(copy.GD);
  Niggli_Cell_NiggliMat(nm, normalised, &reduced_scratch, transformation);
  if (Cell_Error_Flag) return;
  if (reduced)
    *reduced = reduced_scratch;
  else
    cell = reduced_scratch;
}

// Uses nothing but the dot products of the vectors, so their orientation in space is lost. The
// triple product is the cell volume; its size is tested and not its sign, so a left-handed set is
// accepted. The rows of the transformation refer to v1, v2, v3.
void Niggli_Cell_Vectors(const Vec3& v1, const Vec3& v2, const Vec3& v3, Niggli_Normalised* normalised,
                         Cell_Type* reduced, Mat3* transformation) {
  if (std::fabs(QZTV_Math_3D::Triple_Product_R(v1, v2, v3)) < 1.0e-4f) {
    set_reduction_error(" The three input vectors are nor linearly independent!");
    return;
  }
  Niggli_Matrix nm{{{reduction_dot(v1, v1), reduction_dot(v2, v2), reduction_dot(v3, v3)}, {reduction_dot(v2, v3), reduction_dot(v3, v1), reduction_dot(v1, v2)}}};
  Niggli_Cell_NiggliMat(nm, normalised, &reduced_scratch, transformation);
  if (Cell_Error_Flag) return;
  if (reduced) *reduced = reduced_scratch;
}

}  // namespace QZTV_Cell_Metrics

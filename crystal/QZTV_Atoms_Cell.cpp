// Atoms of the whole cell (expansion by symmetry, the cell atom table, equivalent positions,
// peaks matched to atoms) and the symmetry constraints of a site tensor.
#include "crystal/QZTV_Atoms.h"

#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace QZTV_Atoms {

using QZTV_Math_General::Equal_Vector_R;
using QZTV_Math_General::Modulo_Lat;
using QZTV_Symmetry::Apply_Symop;

namespace {

// Fixed-length fields: compared without their trailing blanks, printed cut or blank-padded.
using QZTV_Strings::Trim;
using QZTV_Symmetry::detail::Pad;

// The label of copy `number` of an atom: the label, "_" and the number, cut to 20 characters.
std::string copy_label(std::string_view label, std::string_view number) {
  // The cut is made after the number is appended, so a long label shortens the number and not the
  // label: 18 characters leave room for "_" and one digit, 20 leave neither.
  std::string s(Trim(label));
  s += '_';
  s += number;
  return s.substr(0, Label_Length);
}

// Operators applied to fill a cell: all of them, or those of a primitive cell (the reduced
// set, and its products with the centre when the centre sits at the origin).
int operator_count(const SpaceGroup_Type& g, bool conventional) {
  // With a Reduced_Count of 4 a primitive cell takes 8 operators when Centro_Code is 2 and 4
  // otherwise. The minimum on the next line keeps op(g, k) inside the stored operators for k from
  // 1 to the returned count.
  int n = conventional ? g.Multiplicity : (g.Centro_Code == 2 ? 2 * g.Reduced_Count : g.Reduced_Count);
  return std::min(n, int(g.Operators.size()));
}

// k counts from 1 and is not checked here, so callers must bound it by the size of g.Operators, as
// operator_count does.
const QZTV_Symmetry::Symmetry_Operator_Type& op(const SpaceGroup_Type& g, int k) {
  return g.Operators[std::size_t(k - 1)];
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Expansion of the atoms in the cell
// ---------------------------------------------------------------------------------------

void Expand_Atoms_In_Cell(const SpaceGroup_Type& group, const Atom_Set_Type& atoms, Atom_Set_Type& result,
                          bool conventional) {
  // The result is emptied before the atoms are read, so it must not be the same object as the
  // input list. The early returns below leave it without atoms.
  Deallocate_Atom_List(result);
  result.N_Atoms = 0;
  const int nops = operator_count(group, conventional);
  const int n = std::min(atoms.N_Atoms, int(atoms.Atom.size()));
  std::vector<Atom_Entry_Type> work;
  try {
    // An atom yields at most one copy per operator, so this is the upper bound and the vector does
    // not move while it is filled. A failure to get the room ends the routine with an empty
    // result.
    work.reserve(std::size_t(std::max(n, 0)) * std::size_t(std::max(nops, 1)));
  } catch (const std::exception&) {
    return;
  }
  for (int i = 0; i < n; ++i) {
    const Atom_Entry_Type& atom = atoms.Atom[std::size_t(i)];
    if (!atom.Active) continue;
    // Start of this atom's copies in work. Images are compared from here on only, so two different
    // atoms of the list at the same place both stay.
    const std::size_t first = work.size();
    work.push_back(atom);
    const Vec3 x0 = Modulo_Lat(atom.X);
    work.back().X = x0;
    int count = 1;
    // Operator 1 is taken to be the identity, whose image is the copy stored just above; starting
    // at 1 would add its occupancy twice.
    for (int k = 2; k <= nops; ++k) {
      const Vec3 y = Modulo_Lat(Apply_Symop(op(group, k), x0));
      bool merged = false;
      for (int p = 0; p < count && !merged; ++p) {
        Atom_Entry_Type& copy = work[first + std::size_t(p)];
        if (Equal_Vector_R(y, copy.X, 3)) {
          // Each image that falls on an existing copy adds the atom's occupancy once. With 8
          // operators and a site left fixed by 2 of them, 4 copies remain, each with 2 x Occ.
          copy.Occ += atom.Occ;
          merged = true;
        }
      }
      if (merged) continue;
      ++count;
      // Built from the input atom and not from the first stored copy, whose Occ may already have
      // grown. The first copy keeps the atom's own label and Mult; later ones are numbered from 2,
      // so "Fe" is followed by "Fe_2" and "Fe_3".
      Atom_Entry_Type copy = atom;
      copy.X = y;
      copy.Active = true;
      copy.Mult = 1;
      copy.Label = copy_label(atom.Label, std::to_string(count));
      work.push_back(copy);
    }
  }
  int status = 0;
  Allocate_Atom_List(int(work.size()), result, &status);
  if (status != 0) return;
  std::copy(work.begin(), work.end(), result.Atom.begin());
}

// ---------------------------------------------------------------------------------------
// The cell atom table
// ---------------------------------------------------------------------------------------

namespace {
// Gives the table room for t atoms at least, keeping its neighbour capacity.
void ensure_table_capacity(Cell_Atom_Table_Type& table, int t) {
  if (int(table.Labels.size()) >= t && int(table.Xyz.size()) >= t && int(table.Charge.size()) >= t &&
      int(table.Moment.size()) >= t)
    return;
  // The neighbour capacity must be read before the arrays are allocated again below; the maximum
  // turns a negative bound into no neighbours.
  const int o = std::max(table.Neighbour_Index.ubound(1), 0);
  const std::size_t ts = std::size_t(t), os = std::size_t(o);
  // The per-atom vectors keep their present entries when they grow, while the neighbour and
  // distance arrays depend on both t and o and are laid out afresh, which clears them.
  table.Labels.resize(ts);
  table.Xyz.resize(ts, Vec3{});
  table.Charge.resize(ts, 0.0f);
  table.Moment.resize(ts, 0.0f);
  table.Var_Free.resize(ts, {});
  table.Neighbour_Count.resize(ts, 0);
  table.Neighbour_Index.allocate(1, o, 1, t, 0);
  table.Neighbour_Distance.allocate(1, o, 1, t, 0.0f);
  table.Neighbour_Translation.allocate(1, o, 1, t, Vec3{});
  table.Distance_List.assign(ts * os, 0.0f);
  table.Distance_Labels.assign(ts * os, std::string());
}
}  // namespace

// Unlike Expand_Atoms_In_Cell, this takes inactive atoms too and numbers the first position as
// well ("Fe_1"). It writes labels, positions, charges and moments; the neighbour lists are not
// computed here.
void Fill_Cell_Atom_Table(int unit, bool listing, bool conventional, const SpaceGroup_Type& group,
                          Atom_Set_Type& atoms, Cell_Atom_Table_Type& table) {
  using platform::Write;
  const int nops = operator_count(group, conventional);
  // One atom gives at most max(nops, 1) entries, so na times that number bounds the running index
  // n and no later write needs its own check.
  const int na = std::min(atoms.N_Atoms, int(atoms.Atom.size()));
  // A table allocated for fewer atoms than the cell holds grows instead of being overrun.
  ensure_table_capacity(table, na * std::max(nops, 1));
  auto line = [unit](std::string_view text) { Write(unit, "(A)", text); };
  if (listing) {
    line("");
    if (conventional) {
      line("     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ");
      line("     =============================================== ");
    } else {
      line("     LIST OF ATOMS CONTAINED IN A PRIMITIVE CELL ");
      line("     =========================================== ");
    }
    line("");
  }
  // Prints from the table itself, so set_entry must have stored entry e before this is called.
  auto entry_line = [&](int e) {
    const std::size_t k = std::size_t(e - 1);
    Write(unit, "(7X,A,2X,3F10.5,A,F6.3,A,F6.3)", Pad(table.Labels[k], 5), table.Xyz[k], "   M = ", table.Moment[k],
          " Q = ", table.Charge[k]);
  };
  int n = 0;
  for (int i = 0; i < na; ++i) {
    Atom_Entry_Type& atom = atoms.Atom[std::size_t(i)];
    // The position is kept as the caller gave it, without Modulo_Lat, and becomes the first entry.
    // The images below do pass through Modulo_Lat, which is why they are compared by a lattice
    // test and not by plain equality.
    const Vec3 x0 = atom.X;
    std::vector<Vec3> found{x0};
    ++n;
    auto set_entry = [&](int e, const Vec3& x, std::string_view number) {
      const std::size_t k = std::size_t(e - 1);
      table.Labels[k] = copy_label(atom.Label, number);
      table.Xyz[k] = x;
      table.Charge[k] = atom.Charge;
      table.Moment[k] = atom.Moment;
    };
    set_entry(n, x0, "1");
    if (listing) {
      line("");
      line(" => Equivalent positions of atom: " + Pad(atom.Label, 5));
      entry_line(n);
    }
    for (int k = 2; k <= nops; ++k) {
      const Vec3 y = Modulo_Lat(Apply_Symop(op(group, k), x0));
      bool duplicate = false;
      for (const Vec3& p : found) {
        const Vec3 d{p[0] - y[0], p[1] - y[1], p[2] - y[2]};
        // The test gets the group's lattice letter, so whether two positions count as one depends
        // on the centring and not on whole cell translations alone. Mult below counts the
        // positions that this test keeps apart.
        if (QZTV_Symmetry::Lattice_Vector_Test(d, group.Lattice_Letter)) {
          duplicate = true;
          break;
        }
      }
      if (duplicate) continue;
      found.push_back(y);
      const int m = int(found.size());
      ++n;
      // The copy number has room for two digits in the label.
      set_entry(n, y, m < 100 ? std::to_string(m) : std::string("**"));
      if (listing) entry_line(n);
    }
    atom.Mult = int(found.size());
  }
  if (listing) line("");
  // Set last, from the entries really written. The arrays may be longer, and entries beyond
  // N_Atoms can still hold values of an earlier fill.
  table.N_Atoms = n;
}

// ---------------------------------------------------------------------------------------
// Equivalent positions
// ---------------------------------------------------------------------------------------

void Atom_Equivalent_Positions(const SpaceGroup_Type& group, const Cell_Type& cell, const Atom_Set_Type& atoms,
                               std::vector<Equiv_Positions_Type>& result, std::optional<int> unit) {
  using platform::Write;
  const int na = std::min(atoms.N_Atoms, int(atoms.Atom.size()));
  result.clear();
  // One record per atom, inactive ones included, so result[i] belongs to atoms.Atom[i].
  result.resize(std::size_t(std::max(na, 0)));
  const int nops = std::min(group.Multiplicity, int(group.Operators.size()));
  // Dereferences the optional unit, so it may be called only where a unit was given; position_line
  // has the same condition.
  auto line = [&unit](std::string_view text) { Write(*unit, "(A)", text); };
  if (unit) {
    line("");
    line("     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ");
    line("     =============================================== ");
    line("");
  }
  for (int i = 0; i < na; ++i) {
    const Atom_Entry_Type& atom = atoms.Atom[std::size_t(i)];
    Equiv_Positions_Type& rec = result[std::size_t(i)];
    rec.Chem_Symbol = atom.Chem_Symbol.substr(0, 2);
    const Vec3 x0 = Modulo_Lat(atom.X);
    std::vector<Vec3> pos{x0};
    std::vector<std::string> labels{copy_label(atom.Label, "1")};
    auto position_line = [&](std::size_t k) {
      const Vec3 xc = QZTV_Cell_Metrics::Cartesian_Vector("D", pos[k], cell);
      Write(*unit, "(7X,A,2X,3F10.5,2X,3F10.5)", Pad(labels[k], Label_Length), pos[k], xc);
    };
    if (unit) {
      line("");
      line(" => Equivalent positions of atom: " + Pad(atom.Label, Label_Length));
      line("                                    x         y         z          Xc        Yc        Zc");
      position_line(0);
    }
    // The limit is 0.002 on the sum of the three fractional differences: 0.0005 on each axis gives
    // 0.0015 and is a duplicate, 0.001 on each gives 0.003 and is not. No lattice test is made, so
    // an image shifted by (1/2, 1/2, 1/2) differs by 1.5 and is listed as a position of its own.
    for (int k = 2; k <= nops; ++k) {
      const Vec3 y = Modulo_Lat(Apply_Symop(op(group, k), x0));
      bool duplicate = false;
      for (const Vec3& p : pos)
        if (std::fabs(y[0] - p[0]) + std::fabs(y[1] - p[1]) + std::fabs(y[2] - p[2]) < 0.002f) {
          duplicate = true;
          break;
        }
      if (duplicate) continue;
      pos.push_back(y);
      labels.push_back(copy_label(atom.Label, std::to_string(pos.size())));
      if (unit) position_line(pos.size() - 1);
    }
    // The count must be taken before the vectors are moved into the record, since pos can no
    // longer be relied on afterwards.
    rec.N_Positions = int(pos.size());
    rec.Positions = std::move(pos);
    rec.Labels = std::move(labels);
  }
  if (unit) line("");
}

// ---------------------------------------------------------------------------------------
// Peaks and atoms
// ---------------------------------------------------------------------------------------

void Merge_Peaks_With_Atoms(const Cell_Type& cell, const Atom_Set_Type& atoms, int np,
                            std::span<const std::array<float, 4>> peaks, const SpaceGroup_Type& group,
                            Atom_Set_Type& result) {
  Deallocate_Atom_List(result);
  result.N_Atoms = 0;
  np = std::max(0, std::min(np, int(peaks.size())));
  const int na = std::max(0, std::min(atoms.N_Atoms, int(atoms.Atom.size())));
  const int nops = std::min(group.Multiplicity, int(group.Operators.size()));
  // match[i] holds the number of the peak given to atom i, counted from 1, so that 0 can mean no
  // peak.
  std::vector<int> match(std::size_t(na), 0);
  std::vector<bool> peak_used(std::size_t(np), false);
  for (int i = 0; i < na; ++i) {
    const Vec3 xa = Modulo_Lat(atoms.Atom[std::size_t(i)].X);
    for (int j = 1; j <= np; ++j) {
      const auto& pk = peaks[std::size_t(j - 1)];
      const Vec3 xp{pk[0], pk[1], pk[2]};
      for (int k = 1; k <= nops; ++k) {
        const Vec3 y = Modulo_Lat(Apply_Symop(op(group, k), xp));
        const Vec3 d{y[0] - xa[0], y[1] - xa[1], y[2] - xa[2]};
        // The fractional difference is made Cartesian first, so the limit of 0.25 is a true
        // distance in the length unit of the cell, equal in all directions.
        const Vec3 dc = QZTV_Cell_Metrics::Cartesian_Vector("D", d, cell);
        if (std::sqrt(dc[0] * dc[0] + dc[1] * dc[1] + dc[2] * dc[2]) <= 0.25f) {
          match[std::size_t(i)] = j;
          // Leaves the operator loop only. The search goes on with the next peak, so if peaks 2
          // and 5 both lie within the limit, the atom ends with 5.
          break;
        }
      }
    }
    if (match[std::size_t(i)] != 0) peak_used[std::size_t(match[std::size_t(i)] - 1)] = true;
  }
  // Several atoms may share a peak, so the free peaks are counted from the flags and not as np -
  // na. The three passes below then write exactly na + free_peaks entries: matched atoms,
  // unmatched atoms, free peaks.
  const int free_peaks = int(std::count(peak_used.begin(), peak_used.end(), false));
  int status = 0;
  Allocate_Atom_List(na + free_peaks, result, &status);
  if (status != 0) return;

  auto peak_atom = [&](int j, int label_number) {
    const auto& pk = peaks[std::size_t(j - 1)];
    Atom_Entry_Type a;
    a.Label = "Pk_" + std::to_string(label_number);
    a.Chem_Symbol = "**";
    a.X = {pk[0], pk[1], pk[2]};
    // The peak height is carried in the occupancy field.
    a.Occ = pk[3];
    a.Active = true;
    a.Mult = QZTV_Symmetry::Position_Multiplicity(a.X, group);
    return a;
  };
  std::size_t r = 0;
  if (na == 0) {
    // Without atoms every peak is free and its place in the result equals its number, so this
    // gives the same labels as the general pass at the end.
    for (int j = 1; j <= np; ++j) result.Atom[r++] = peak_atom(j, j);
    return;
  }
  for (int i = 0; i < na; ++i)
    if (match[std::size_t(i)] != 0) {
      Atom_Entry_Type a = atoms.Atom[std::size_t(i)];
      // The symbol of a matched atom is replaced by the number of its peak, written in the two
      // characters of the field; its label still tells which atom it is.
      a.Chem_Symbol = platform::Format("(I2)", match[std::size_t(i)]);
      result.Atom[r++] = a;
    }
  for (int i = 0; i < na; ++i)
    if (match[std::size_t(i)] == 0) result.Atom[r++] = atoms.Atom[std::size_t(i)];
  for (int j = 1; j <= np; ++j)
    if (!peak_used[std::size_t(j - 1)]) {
      // The label number is the place in the result, not the peak number: with 3 atoms the first
      // free peak becomes "Pk_4".
      result.Atom[r] = peak_atom(j, int(r) + 1);
      ++r;
    }
}

// ---------------------------------------------------------------------------------------
// Tensor site constraints
// ---------------------------------------------------------------------------------------

void Tensor_Site_Constraints(const Vec3& x, Tensor6& t, const SpaceGroup_Type& group, int& counter,
                             std::array<int, 6>& codes, Tensor6& mult, std::optional<int> order,
                             std::optional<std::span<const int>> operators, std::optional<int> unit) {
  // 1. Codes for the components that the caller marked refinable but left without one.
  for (int k = 0; k < 6; ++k)
    if (codes[std::size_t(k)] < 1 && std::fabs(mult[std::size_t(k)]) > 0.01f) codes[std::size_t(k)] = ++counter;

  // 2. The stabiliser of the site.
  int n = 0;
  std::array<int, 48> ops{};
  // Both order and operators are needed; if only one is given it is ignored and the stabiliser is
  // computed. The count is limited to 48, the size of ops, and to the numbers supplied.
  if (order && operators) {
    n = std::min({*order, int(operators->size()), 48});
    std::copy_n(operators->begin(), std::max(n, 0), ops.begin());
  } else {
    // Required by the call but not used afterwards: the constraints depend on the rotation parts
    // alone.
    std::array<Vec3, 48> translations{};
    QZTV_Symmetry::Site_Stabilizer(x, group, n, ops, translations);
    n = std::min(n, 48);
  }

  // 3. A test tensor with no symmetry of its own, summed over the stabiliser.
  using QZTV_Cell_Metrics::Mat3;
  // Distinct values on and off the diagonal, so that equal or vanishing sums point to the
  // symmetry. A twofold axis along z changes the sign of 13 and 23 and gives 34, 26, 22, 14, 0, 0
  // (11, 22, 33, 12, 13, 23).
  const int t0[3][3] = {{17, 7, 3}, {7, 13, 5}, {3, 5, 11}};
  Mat3 tot{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) tot[i][j] = float(t0[i][j]);
  // The sum already contains the test tensor itself, which stands for the identity. Entry 1 of the
  // stabiliser is therefore skipped and must be the identity.
  for (int s = 2; s <= n; ++s) {
    const int idx = ops[std::size_t(s - 1)];
    if (idx < 1 || idx > int(group.Operators.size())) continue;
    const auto& r = group.Operators[std::size_t(idx - 1)].Rotation;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // One component of R T R^T, formed in whole numbers so that cancelling terms give exactly
        // zero.
        int sum = 0;
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) sum += r[i][k] * t0[k][l] * r[j][l];
        tot[i][j] += float(sum);
      }
  }
  // The sums are whole numbers, so in thousandths they can be compared with ==. The factor also
  // makes them even, so a half such as A / 2 is exact: 33 becomes 33000 and its half 16500.
  auto nint = [](float v) { return int(std::lround(1000.0f * v)); };
  const int A = nint(tot[0][0]), B = nint(tot[1][1]), C = nint(tot[2][2]);
  const int D = nint(tot[0][1]), E = nint(tot[0][2]), F = nint(tot[1][2]);

  // 4.-5. The constraint pattern.  Components: 0 11, 1 22, 2 33, 3 12, 4 13, 5 23.
  std::string letters = "abcdef";
  // The caller's multipliers were needed in step 1 and are replaced from here on. If no case below
  // applies, as for a site with only the identity, the tensor stays as it is with six independent
  // components.
  mult = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  // Equal letters in a pattern mark components that depend on one parameter, and 0 one that is
  // held at zero. Only the off-diagonal multipliers vary; those of the diagonal stay 1.
  auto set = [&](const char* pattern, float m12, float m13, float m23) {
    letters = pattern;
    mult[3] = m12;
    mult[4] = m13;
    mult[5] = m23;
  };
  // Copies the code of the leading component, even when that is 0. Codes dropped this way are not
  // returned to the counter: from 10, six new codes are 11 to 16, the pattern aaa000 keeps 11 for
  // the diagonal, and the counter stays at 16.
  auto tie = [&](int k, int from) { codes[std::size_t(k)] = codes[std::size_t(from)]; };
  float& t11 = t[0];
  float& t22 = t[1];
  float& t33 = t[2];
  float& t12 = t[3];
  float& t13 = t[4];
  float& t23 = t[5];

  // The branches first sort by which diagonal sums agree, then by the off-diagonal ones. Within a
  // branch the order matters: the special cases (all zero, or 12 equal to half a diagonal term)
  // must come before the general ones that would also accept them.
  if (A == B && A != C) {
    if (D == 0 && E == 0 && F == 0) {
      set("aac000", 0, 0, 0);
      // Dependent components are overwritten from the leading one, not averaged with it: t11 =
      // 0.02 and t22 = 0.03 both end as 0.02.
      t22 = t11, t12 = t13 = t23 = 0.0f;
      tie(1, 0);
    } else if (E == 0 && F == 0 && D == A / 2) {
      set("aaca00", 0.5f, 0, 0);
      // A threefold axis along z in hexagonal axes (-y, x-y, z) sums to 46, 46, 33, 23, 0, 0.
      // Since 23 is half of 46, t12 follows t11 with its code and the multiplier 0.5.
      t22 = t11, t12 = t11 / 2.0f, t13 = t23 = 0.0f;
      tie(1, 0), tie(3, 0);
    } else if (E == 0 && F == 0) {
      set("aacd00", 1, 0, 0);
      t22 = t11, t13 = t23 = 0.0f;
      tie(1, 0);
    } else if (E == F) {
      set("aacdee", 1, 1, 1);
      t22 = t11, t23 = t13;
      tie(1, 0), tie(5, 4);
    } else if (E == -F) {
      set("aacdee", 1, 1, -1);
      // An opposite sign is carried by the multiplier: t23 shares the code of t13 with multiplier
      // -1, in step with the value set here.
      t22 = t11, t23 = -t13;
      tie(1, 0), tie(5, 4);
    }
  } else if (A == B && A == C) {
    if (D == 0 && E == 0 && F == 0) {
      set("aaa000", 0, 0, 0);
      t22 = t33 = t11, t12 = t13 = t23 = 0.0f;
      tie(1, 0), tie(2, 0);
    } else if (D == E && E == F) {
      set("aaaddd", 1, 1, 1);
      t22 = t33 = t11, t13 = t23 = t12;
      tie(1, 0), tie(2, 0), tie(4, 3), tie(5, 3);
    } else if (D == E && D == -F) {
      set("aaaddd", 1, 1, -1);
      t22 = t33 = t11, t13 = t12, t23 = -t12;
      tie(1, 0), tie(2, 0), tie(4, 3), tie(5, 3);
    } else if (D == -E && D == -F) {
      set("aaaddd", 1, -1, -1);
      t22 = t33 = t11, t13 = t23 = -t12;
      tie(1, 0), tie(2, 0), tie(4, 3), tie(5, 3);
    } else if (D == -E && D == F) {
      set("aaaddd", 1, -1, 1);
      t22 = t33 = t11, t13 = -t12, t23 = t12;
      tie(1, 0), tie(2, 0), tie(4, 3), tie(5, 3);
    }
  } else if (A != B && A == C) {
    if (D == 0 && F == 0 && E == 0) {
      set("aba000", 0, 0, 0);
      t33 = t11, t12 = t13 = t23 = 0.0f;
      tie(2, 0);
    } else if (D == 0 && F == 0) {
      set("aba0e0", 0, 1, 0);
      t33 = t11, t12 = t23 = 0.0f;
      tie(2, 0);
    } else if (D == F) {
      set("abaded", 1, 1, 1);
      t33 = t11, t23 = t12;
      tie(2, 0), tie(5, 3);
    } else if (D == -F) {
      set("abaded", 1, 1, -1);
      t33 = t11, t23 = -t12;
      tie(2, 0), tie(5, 3);
    }
  } else if (A != B && A != C && B == C) {
    if (D == 0 && E == 0 && F == 0) {
      set("abb000", 0, 0, 0);
      t33 = t22, t12 = t13 = t23 = 0.0f;
      tie(2, 1);
    } else if (D == 0 && E == 0) {
      set("abb00f", 0, 0, 1);
      t33 = t22, t12 = t13 = 0.0f;
      tie(2, 1);
    } else if (D == E) {
      set("abbddf", 1, 1, 1);
      t33 = t22, t13 = t12;
      tie(2, 1), tie(4, 3);
    } else if (D == -E) {
      set("abbddf", 1, -1, 1);
      t33 = t22, t13 = -t12;
      tie(2, 1), tie(4, 3);
    }
  } else {
    // All three diagonal sums differ here, so no diagonal components are tied; only off-diagonal
    // ones can vanish or follow another component.
    if (D == 0 && E == 0 && F == 0) {
      set("abc000", 0, 0, 0);
      t12 = t13 = t23 = 0.0f;
    } else if (D == 0 && E == 0) {
      set("abc00f", 0, 0, 1);
      t12 = t13 = 0.0f;
    } else if (D != E && E == 0 && F == 0 && D == A / 2) {
      set("abca00", 0.5f, 0, 0);
      t12 = t11 / 2.0f, t13 = t23 = 0.0f;
      tie(3, 0);
    } else if (D != E && E == 0 && F == 0 && D == B / 2) {
      set("abcb00", 0.5f, 0, 0);
      t12 = t22 / 2.0f, t13 = t23 = 0.0f;
      tie(3, 1);
    } else if (D != E && E == 0 && F == 0) {
      set("abcd00", 1, 0, 0);
      t13 = t23 = 0.0f;
    } else if (D != E && D == 0 && F == 0) {
      set("abc0e0", 0, 1, 0);
      t12 = t23 = 0.0f;
    } else if (D == A / 2 && E == 0) {
      set("abca0f", 0.5f, 0, 1);
      // The operator x, x-y, -z is an example: the sums are 34, 29, 22, 17, 0, 7, so 12 is half of
      // 11, 13 vanishes and 23 stays free.
      t12 = t11 / 2.0f, t13 = 0.0f;
      tie(3, 0);
    } else if (D == B / 2 && F == 0) {
      set("abcbe0", 0.5f, 1, 0);
      t12 = t22 / 2.0f, t23 = 0.0f;
      tie(3, 1);
    } else if (D == B / 2 && E == F / 2) {
      set("abcbff", 0.5f, 0.5f, 1);
      t12 = t22 / 2.0f, t13 = t23 / 2.0f;
      tie(3, 1), tie(4, 5);
    } else if (D == A / 2 && F == E / 2) {
      set("abcaee", 0.5f, 1, 0.5f);
      // With x, x-y, z the sums are 34, 29, 22, 17, 6, 3: 12 is half of 11 and 23 half of 13, so
      // two components follow with the multiplier 0.5.
      t12 = t11 / 2.0f, t23 = t13 / 2.0f;
      tie(3, 0), tie(5, 4);
    }
  }

  // 6. A component held at zero is not refined.
  for (int k = 0; k < 6; ++k)
    if (std::fabs(mult[std::size_t(k)]) < 0.01f || letters[std::size_t(k)] == '0') codes[std::size_t(k)] = 0;

  // Printed after the codes of zero components are cleared, so the listing shows what the caller
  // receives. The matrix is the plain sum, without the factor 1000 used for the comparisons.
  if (unit) {
    using platform::Write;
    Write(*unit, "(A,6I5)", "     Codes on TensVal       :  ", codes);
    Write(*unit, "(A,A,6F7.3)", "     Codes and multipliers:  ", letters, mult);
    Write(*unit, "(A)", "     Tensor_TOT matrix:  ");
    for (int i = 0; i < 3; ++i) Write(*unit, "(22X,3F12.4)", tot[i]);
  }
}

}  // namespace QZTV_Atoms

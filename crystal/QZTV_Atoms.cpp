// Atom records and lists, magnetic atoms, the atom-list report and dump, the cell atom table.
#include "crystal/QZTV_Atoms.h"

#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <type_traits>
#include <cmath>
#include <new>

namespace QZTV_Atoms {

// Creates, copies, frees, prints and dumps lists of atom records, and sizes and converts the table
// that holds the atoms of a whole cell with their neighbours. A list's N_Atoms and its vector are
// separate: releasing a list empties the vector but leaves the count, so the report, the dump and
// the Ueq update run over the smaller of the two. The conversions between list and cell table have
// no such guard and need a target sized beforehand. The binary dump and its reader share one
// sequence of fields and widths and must be changed together. Failed atom-list allocations and
// reads are reported through status and ok arguments, not through the error flag.
bool Atom_Error_Flag = false;
std::string Atom_Error_Message;

// Flag and message are reset together, so that a cleared flag never stands beside the text of an
// earlier error.
void Clear_Module_Error() {
  Atom_Error_Flag = false;
  Atom_Error_Message.clear();
}

namespace {

// Fixed-length fields: compared without their trailing blanks, printed cut or blank-padded.
using QZTV_Strings::Trim;
using QZTV_Symmetry::detail::Pad;

}  // namespace

// ---------------------------------------------------------------------------------------
// Atom record and list
// ---------------------------------------------------------------------------------------

void Init_Atom(Atom_Entry_Type& atom) { atom = Atom_Entry_Type{}; }

// Discards whatever the list held and gives it n default records. N_Atoms takes n as passed, while
// the vector treats a negative n as 0. On failure the list is left empty with N_Atoms = 0 and
// status, if given, is -1; a caller that passes no status can tell only from the count.
void Allocate_Atom_List(int n, Atom_Set_Type& list, int* status) {
  list.N_Atoms = n;
  if (status) *status = 0;
  list.Atom.clear();
  // clear alone keeps the capacity; giving it back first means that the old and the new block need
  // not exist side by side.
  list.Atom.shrink_to_fit();
  try {
    // Every entry starts from the record defaults.
    list.Atom.resize(std::size_t(std::max(n, 0)));
  } catch (const std::bad_alloc&) {
    list.Atom.clear();
    list.N_Atoms = 0;
    if (status) *status = -1;
  } catch (const std::length_error&) {
    // resize throws length_error rather than bad_alloc when n exceeds what a vector can hold, so
    // both are caught and treated alike.
    list.Atom.clear();
    list.N_Atoms = 0;
    if (status) *status = -1;
  }
}

void Deallocate_Atom_List(Atom_Set_Type& list) {
  list.Atom.clear();
  list.Atom.shrink_to_fit();
}

// The target is allocated anew, so its former atoms are lost even when the allocation fails, in
// which case it stays empty with a count of 0.
void Copy_Atom_List(const Atom_Set_Type& source, Atom_Set_Type& target) {
  int status = 0;
  Allocate_Atom_List(source.N_Atoms, target, &status);
  if (status != 0) return;
  // The source count may exceed its vector, for instance after a release; only existing records
  // are copied and the rest of the target keeps the defaults.
  const std::size_t n = std::min(target.Atom.size(), source.Atom.size());
  std::copy_n(source.Atom.begin(), n, target.Atom.begin());
}

// Overwrites Ueq of each atom from its Aniso values, whatever its Thermal_Type says, so an
// isotropic atom also gets a new Ueq.
void Set_Atom_List_Ueq(const Cell_Type& cell, Atom_Set_Type& list) {
  const int n = std::min(list.N_Atoms, int(list.Atom.size()));
  for (int i = 0; i < n; ++i) list.Atom[std::size_t(i)].Ueq = QZTV_Cell_Metrics::U_Equivalent(cell, list.Atom[std::size_t(i)].Aniso);
}

namespace {
// The species part of a label: the text before its first "_"; nullopt when there is none.
std::optional<std::string_view> species_prefix(std::string_view label) {
  // Only the first underscore counts: "FE+3_1_a" gives "FE+3". A label that starts with one gives
  // an empty prefix, which is not the same as nullopt.
  const std::size_t k = label.find('_');
  if (k == std::string_view::npos) return std::nullopt;
  return label.substr(0, k);
}

// Species names are four-character fields: a prefix matches when it equals the name's first
// characters (blank-padded as far as the prefix reaches).
bool prefix_matches(std::string_view prefix, std::string_view name) {
  std::string padded(name);
  // The resize pads and cuts: the name "O-2" becomes "O-2 ", and a longer name is reduced to the
  // compared width. Since only the prefix length is compared, "FE" matches both "FE+2" and "FE+3",
  // and an empty prefix matches any name.
  padded.resize(std::max<std::size_t>(4, prefix.size()), ' ');
  if (padded.size() < prefix.size()) return false;
  return padded.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

// The order of the two labels does not matter: with the pair FE+3, O-2 both "FE+3_1", "O-2_4" and
// the reverse match. A label without an underscore never matches, even if it equals a species
// name.
bool Species_Pair_Match(std::string_view label1, std::string_view label2, const std::array<std::string, 2>& pair) {
  const auto p1 = species_prefix(label1), p2 = species_prefix(label2);
  if (!p1 || !p2) return false;
  return (prefix_matches(*p1, pair[0]) && prefix_matches(*p2, pair[1])) ||
         (prefix_matches(*p1, pair[1]) && prefix_matches(*p2, pair[0]));
}

// Builds an eight-character text of two four-character halves: "FE+3_1" and "O-2_4" give "FE+3O-2
// ". The order of the arguments is kept, so swapped labels give a different text. A label without
// an underscore is used whole here, where Species_Pair_Match would refuse it.
std::string Species_Pair_Label(std::string_view label1, std::string_view label2) {
  auto half = [](std::string_view label) {
    const auto p = species_prefix(label);
    return Pad(p ? *p : label, 4);
  };
  return half(label1) + half(label2);
}

// ---------------------------------------------------------------------------------------
// Magnetic atoms
// ---------------------------------------------------------------------------------------

void Init_Magnetic_Atom(Magnetic_Atom_Entry_Type& atom) { atom = Magnetic_Atom_Entry_Type{}; }

// Resets the option and the direction along with the atoms, so nothing from an earlier use of the
// list survives. Has_Option records whether an option was passed, because Option = 0 alone cannot
// tell a given 0 from none. There is no status here: a failed allocation leaves as an exception.
void Magnetic_Atom_List_Allocate(int n, Magnetic_Atom_Set_Type& list, std::optional<int> option,
                                 const Vec3* direction) {
  list.N_Atoms = n;
  list.Has_Option = false;
  list.Option = 0;
  list.Direction = {0.0f, 0.0f, 1.0f};
  list.Atom.clear();
  list.Atom.shrink_to_fit();
  list.Atom.resize(std::size_t(std::max(n, 0)));
  if (option) {
    list.Has_Option = true;
    list.Option = *option;
  }
  if (direction) list.Direction = *direction;
}

// N_Atoms, the option and the direction stay as they were; only the atoms are released.
void Deallocate_Magnetic_Atom_List(Magnetic_Atom_Set_Type& list) {
  list.Atom.clear();
  list.Atom.shrink_to_fit();
}

// ---------------------------------------------------------------------------------------
// Cell atom table
// ---------------------------------------------------------------------------------------

void Allocate_Cell_Atom_Table(int n, int m, float d, Cell_Atom_Table_Type& table) {
  const int t = n * m;
  // Atoms of radius 1.1 at close packing in the sphere of radius d, never fewer than the cell holds.
  // The cube is formed before the packing factor is applied: the rounding of the product decides
  // the count when it falls next to a half.
  const float q = d / 1.1f;
  // For d = 4 the ratio is 3.636, its cube 48.08 and the product 35.6, so 36 neighbours per atom.
  // With n * m = 24 that stands; with 48 atoms in the cell it is raised to 48.
  int o = int(std::lround(0.74048f * (q * q * q)));
  if (o < t) o = t;
  table.N_Atoms = t;
  // Each call sizes the arrays for its own counts, so that a table allocated before for fewer
  // atoms is never written past its end.
  const std::size_t ts = std::size_t(std::max(t, 0));
  // Memory grows with the product of atoms and neighbours, and the neighbour count with the cube
  // of d, so doubling d needs about eight times the room once the sphere term decides.
  const std::size_t os = std::size_t(std::max(o, 0));
  table.Labels.assign(ts, std::string());
  table.Xyz.assign(ts, Vec3{});
  table.Charge.assign(ts, 0.0f);
  table.Moment.assign(ts, 0.0f);
  table.Var_Free.assign(ts, {});
  table.Neighbour_Count.assign(ts, 0);
  // Both bounds start at 1, with the neighbour as first index and the atom as second.
  table.Neighbour_Index.allocate(1, int(os), 1, int(ts), 0);
  table.Neighbour_Distance.allocate(1, int(os), 1, int(ts), 0.0f);
  table.Neighbour_Translation.allocate(1, int(os), 1, int(ts), Vec3{});
  // Distance_List and Distance_Labels are flat, with one slot for each possible neighbour of each
  // atom.
  table.Distance_List.assign(ts * os, 0.0f);
  table.Distance_Labels.assign(ts * os, std::string());
}

// Assigning a fresh record frees the arrays in one step; the count is saved beforehand and put
// back, as the atom lists also keep theirs.
void Deallocate_Cell_Atom_Table(Cell_Atom_Table_Type& table) {
  const int n = table.N_Atoms;
  table = Cell_Atom_Table_Type{};
  table.N_Atoms = n;
}

// The list must already have room for table.N_Atoms records, since only its count is set here.
// Fields that are not assigned, such as the sigmas and the anisotropic values, keep what the list
// held before.
void Cell_Table_To_Atom_List(const Cell_Atom_Table_Type& table, Atom_Set_Type& list) {
  list.N_Atoms = table.N_Atoms;
  for (int i = 0; i < table.N_Atoms; ++i) {
    Atom_Entry_Type& a = list.Atom[std::size_t(i)];
    const std::string& label = table.Labels[std::size_t(i)];
    a.Label = label.substr(0, Label_Length);
    a.Chem_Symbol = label.substr(0, 2);
    a.X = table.Xyz[std::size_t(i)];
    a.Occ = 1.0f;
    a.Biso = 0.0f;
    a.Mult = 1;
    a.Z = 0;
    // The table keeps ten free values per atom: those are carried.
    std::copy_n(table.Var_Free[std::size_t(i)].begin(), Table_Free_Values, a.Var.begin());
    a.Charge = table.Charge[std::size_t(i)];
    a.Moment = table.Moment[std::size_t(i)];
  }
}

// Labels, positions and the leading free values go into arrays that Allocate_Cell_Atom_Table must
// have sized for at least list.N_Atoms atoms. The neighbour arrays are not touched and still
// describe the former positions until they are computed again.
void Atom_List_To_Cell_Table(const Atom_Set_Type& list, Cell_Atom_Table_Type& table) {
  table.N_Atoms = list.N_Atoms;
  for (int i = 0; i < list.N_Atoms; ++i) {
    const Atom_Entry_Type& a = list.Atom[std::size_t(i)];
    table.Labels[std::size_t(i)] = a.Label.substr(0, Label_Length);
    table.Xyz[std::size_t(i)] = a.X;
    std::copy_n(a.Var.begin(), Table_Free_Values, table.Var_Free[std::size_t(i)].begin());
  }
}

// ---------------------------------------------------------------------------------------
// Report
// ---------------------------------------------------------------------------------------

namespace {

// Prints the principal mean-square displacements with their directions and the equivalent
// isotropic values. It expects the beta form, which is why the caller converts U and B tensors
// first.
void write_principal_axes(int u, const Tensor6& beta, const Cell_Type& cell) {
  using platform::Write;
  using QZTV_Cell_Metrics::Mat3;
  constexpr double pi2 = 9.869604401089358;
  Mat3 m{};
  // Maps a matrix position to the six stored components in the order 11, 22, 33, 12, 13, 23: row
  // 1, column 2 (counted from 0) reads component 5, the 23 term. The table is symmetric, so the
  // matrix is too.
  const int pos[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = float(double(beta[pos[i][j]]) / (2.0 * pi2));
  // U = C M C^T: the tensor in the orthonormal frame.
  const Mat3& c = cell.Cr_Orth_cel;
  // Dividing by 2 pi^2 has removed the factor of beta, and the two products bring in the cell
  // lengths. With an orthogonal cell of edge 4 and beta_11 = 0.012337, M_11 is 0.000625, and 4 *
  // 0.000625 * 4 gives U_11 = 0.01.
  Mat3 cm{}, uo{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += c[i][k] * m[k][j];
      cm[i][j] = s;
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += cm[i][k] * c[j][k];
      uo[i][j] = s;
    }
  Vec3 values{};
  Mat3 vectors{};
  QZTV_Math_3D::Jacobi_Diagonalize_3x3(uo, values, vectors);
  Write(u, "(A)", "               U-Eigen Value(A**2) ----       Eigen vector(Orth. syst.)     R.M.S (Angstroms)");
  for (int k = 0; k < 3; ++k) {
    // The eigenvectors are the columns of the matrix, so the first index runs while k stays fixed.
    const Vec3 e{vectors[0][k], vectors[1][k], vectors[2][k]};
    // A negative mean-square displacement has no real root, so this branch prints a warning in
    // place of the r.m.s. value. Zero takes the other branch and prints 0.
    if (values[k] < 0.0f)
      Write(u, "(T16,F10.5,A,3F10.5,A)", values[k], "          --- ", e, "   -> Matrix U non-positive definite!");
    else
      Write(u, "(T16,F10.5,A,3F10.5,A,F14.5)", values[k], "          ---(", e, ")", std::sqrt(values[k]));
  }
  // The sum of the eigenvalues equals the trace of U, so its third is the equivalent value. The
  // next line but one multiplies by 8 pi^2: 0.01 becomes 0.7896.
  const float ueq = (values[0] + values[1] + values[2]) / 3.0f;
  Write(u, "(A,F8.4)", "               Isotropic temperature factor Uequiv(A**2): ", ueq);
  Write(u, "(A,F8.4)", "               Isotropic temperature factor Bequiv(A**2): ", double(8.0f * ueq) * pi2);
  Write(u, "(A)", "");
}

}  // namespace

// Layout 0 prints the short table and 1 adds moment, charge and the active mark; any other value
// skips that table but still prints the heading and the anisotropic part. Without a unit the text
// goes to standard output. Without a cell, conversions that need the cell metric and the principal
// axes are left out.
void Write_Atom_List_Info(const Atom_Set_Type& list, int layout, std::optional<int> unit, const Cell_Type* cell) {
  using namespace QZTV_Cell_Metrics;
  using platform::Write;
  const int u = unit.value_or(platform::Stdout_Unit);
  auto line = [u](std::string_view text) { Write(u, "(A)", text); };

  if (list.N_Atoms == 0) {
    line("");
    line("  => No atoms provided!");
    line("");
    return;
  }
  line("");
  line("        Atoms information:");
  line("        ------------------");
  line("");
  // A released list still has its old count, so it passes the zero test above; the smaller bound
  // keeps the loops from reading records that are gone.
  const int n = std::min(list.N_Atoms, int(list.Atom.size()));
  if (layout == 0 || layout == 1) {
    if (layout == 0) {
      Write(u, "(T5,A)", "Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult");
      Write(u, "(T5,A)", std::string(75, '='));
    } else {
      Write(u, "(T5,A)",
            "Atom      Chem        x/a       y/b       z/c       Biso      Occ     Moment    Charge   Active   Mult");
      Write(u, "(T5,A)", std::string(102, '='));
    }
    for (int i = 0; i < n; ++i) {
      const Atom_Entry_Type& a = list.Atom[std::size_t(i)];
      const std::string label = Pad(a.Label, Label_Length);
      const std::string chem = Pad(a.Chem_Symbol, 2);
      const std::string info(Trim(a.Info));
      if (layout == 0)
        Write(u, "(T5,A,T16,A,T21,5F10.4,I9,2X,A)", label, chem, a.X, a.Biso, a.Occ, a.Mult, info);
      else
        Write(u, "(T5,A,T16,A,T21,7F10.4,T96,A,I9,2X,A)", label, chem, a.X, a.Biso, a.Occ, a.Moment, a.Charge,
              a.Active ? " " : "-", a.Mult, info);
    }
  }

  bool any_aniso = false;
  // The anisotropic table is announced only if at least one atom needs it. Thermal_Type is trimmed
  // because the field may carry trailing blanks.
  for (int i = 0; i < n; ++i) any_aniso = any_aniso || Trim(list.Atom[std::size_t(i)].Thermal_Type) == "aniso";
  if (!any_aniso) return;
  line("");
  line("");
  Write(u, "(T5,A)", "Atom       Type      T_11        T_22        T_33        T_12        T_13        T_23");
  Write(u, "(T5,A)", std::string(85, '='));
  for (int i = 0; i < n; ++i) {
    const Atom_Entry_Type& a = list.Atom[std::size_t(i)];
    if (Trim(a.Thermal_Type) != "aniso") continue;
    const std::string_view kind = Trim(a.Aniso_Kind);
    // An atom marked anisotropic whose kind is none of the three gets no line at all, since its
    // six numbers could not be interpreted. The comparison is case-sensitive.
    if (kind != "beta" && kind != "u_ij" && kind != "b_ij") continue;
    Write(u, "(T5,A,T16,A,T20,6F12.6)", Pad(a.Label, Label_Length), Pad(a.Aniso_Kind, 4), a.Aniso);
    Tensor6 beta{};
    if (kind == "beta") {
      beta = a.Aniso;
      if (cell) {
        Write(u, "(T16,A,6F12.6)", "U_ij", Beta_To_U(a.Aniso, *cell));
        Write(u, "(T16,A,6F12.6)", "B_ij", Beta_To_B(a.Aniso, *cell));
      }
    } else if (kind == "u_ij") {
      // U and B differ only by the factor 8 pi^2, so this line needs no cell, whereas each
      // conversion to or from beta does.
      Write(u, "(T16,A,6F12.6)", "B_ij", U_To_B(a.Aniso));
      if (cell) {
        beta = U_To_Beta(a.Aniso, *cell);
        Write(u, "(T16,A,6F12.6)", "Beta", beta);
      }
    } else {
      Write(u, "(T16,A,6F12.6)", "U_ij", B_To_U(a.Aniso));
      if (cell) {
        beta = B_To_Beta(a.Aniso, *cell);
        Write(u, "(T16,A,6F12.6)", "Beta", beta);
      }
    }
    // With a cell, each of the three branches has filled beta by now; without one it may still be
    // zero, so the axes are not computed.
    if (cell) write_principal_axes(u, beta, *cell);
  }
}

// ---------------------------------------------------------------------------------------
// Binary dump
// ---------------------------------------------------------------------------------------

void Dump_Atom_List_Unformatted(const Atom_Set_Type& list, int unit) {
  namespace unf = QZTV_Cell_Metrics::unformatted;
  {
    platform::Byte_Writer w;
    // The count goes into a record of its own, so that the reader can allocate before the first
    // atom. It matches the number of atom records only when the vector holds all N_Atoms entries.
    w.put(std::int32_t(list.N_Atoms));
    unf::Write_Record(unit, w.bytes);
  }
  const int n = std::min(list.N_Atoms, int(list.Atom.size()));
  for (int i = 0; i < n; ++i) {
    const Atom_Entry_Type& a = list.Atom[std::size_t(i)];
    platform::Byte_Writer w;
    auto put_all = [&w](const auto& arr) {
      for (const auto& x : arr) w.put(x);
    };
    // Texts are written at fixed widths so that each atom record has the same layout. The reader
    // asks for the same widths in the same order; a changed width or an inserted field shifts
    // everything behind it.
    w.put_text(a.Label, 20).put_text(a.Chem_Symbol, 2).put_text(a.Scatt_Symbol, 4);
    w.put(a.Active).put(std::int32_t(a.Z)).put(std::int32_t(a.Mult));
    put_all(a.X);
    put_all(a.X_Sigma);
    put_all(a.X_Mult);
    put_all(a.X_Code);
    w.put(a.Occ).put(a.Occ_Sigma).put(a.Occ_Mult).put(std::int32_t(a.Occ_Code));
    w.put(a.Biso).put(a.Biso_Sigma).put(a.Biso_Mult).put(std::int32_t(a.Biso_Code));
    w.put_text(a.Aniso_Kind, 4).put_text(a.Thermal_Type, 5);
    put_all(a.Aniso);
    put_all(a.Aniso_Sigma);
    w.put(a.Ueq);
    put_all(a.Aniso_Mult);
    put_all(a.Aniso_Code);
    w.put(a.Charge).put(a.Moment);
    put_all(a.Index);
    w.put(std::int32_t(a.N_Var));
    put_all(a.Var);
    put_all(a.Var_Mult);
    put_all(a.Var_Code);
    w.put_text(a.Info, 40);
    unf::Write_Record(unit, w.bytes);
  }
}

void Read_Atom_List_Unformatted(Atom_Set_Type& list, int unit, bool& ok) {
  namespace unf = QZTV_Cell_Metrics::unformatted;
  ok = true;
  unf::Record_Reader r(unit);
  int n = 0;
  // If the count cannot be read, the function returns before touching the list. A count of 0 is a
  // success and leaves the vector as it was, with N_Atoms = 0.
  if (r.Begin()) n = r.Get_Int();
  if (r.failed) {
    ok = false;
    return;
  }
  list.N_Atoms = n;
  if (n == 0) return;
  int status = 0;
  Allocate_Atom_List(n, list, &status);
  if (status != 0) {
    ok = false;
    return;
  }
  // Each value is stored only once it was read whole: a short record leaves the rest as it was.
  auto get = [&r](auto& x) {
    using T = std::remove_reference_t<decltype(x)>;
    // The type of the field selects the read call: bool, float, and everything else as an integer.
    // A field of a new type, such as double, would need its own branch.
    T v{};
    if constexpr (std::is_same_v<T, bool>)
      v = r.Get_Bool();
    else if constexpr (std::is_same_v<T, float>)
      v = r.Get_Float();
    else
      v = r.Get_Int();
    if (!r.failed) x = v;
  };
  auto get_all = [&](auto& arr) {
    for (auto& x : arr) get(x);
  };
  auto get_text = [&r](std::string& s, int len) {
    // The text is read into a temporary for the same reason as the numbers: a failed read must not
    // replace a valid label or symbol.
    std::string v = r.Get_Text(len);
    if (!r.failed) s = v;
  };
  for (int i = 0; i < n; ++i) {
    Atom_Entry_Type& a = list.Atom[std::size_t(i)];
    if (!r.Begin()) break;
    get_text(a.Label, 20);
    get_text(a.Chem_Symbol, 2);
    get_text(a.Scatt_Symbol, 4);
    get(a.Active);
    get(a.Z);
    get(a.Mult);
    get_all(a.X);
    get_all(a.X_Sigma);
    get_all(a.X_Mult);
    get_all(a.X_Code);
    get(a.Occ);
    get(a.Occ_Sigma);
    get(a.Occ_Mult);
    get(a.Occ_Code);
    get(a.Biso);
    get(a.Biso_Sigma);
    get(a.Biso_Mult);
    get(a.Biso_Code);
    get_text(a.Aniso_Kind, 4);
    get_text(a.Thermal_Type, 5);
    get_all(a.Aniso);
    get_all(a.Aniso_Sigma);
    get(a.Ueq);
    get_all(a.Aniso_Mult);
    get_all(a.Aniso_Code);
    get(a.Charge);
    get(a.Moment);
    get_all(a.Index);
    get(a.N_Var);
    get_all(a.Var);
    get_all(a.Var_Mult);
    get_all(a.Var_Code);
    get_text(a.Info, 40);
    // Stops at the first damaged atom. The atoms before it are complete, the damaged one is filled
    // as far as its record reached, and those after it keep the defaults, while N_Atoms still
    // holds the announced count. A caller therefore has to look at ok before using the list.
    if (r.failed) break;
  }
  ok = !r.failed;
}

}  // namespace QZTV_Atoms

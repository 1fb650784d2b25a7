// Reports of a magnetic model (symmetry, atoms of the asymmetric unit and of the primitive cell,
// domains) and of a Shubnikov group, written line by line to an open unit.
#include "magnetic/QZTV_Magnetic_Symmetry_Model.h"
#include "magnetic/QZTV_Magnetic_Atom_Data.h"
#include "magnetic/QZTV_Magnetic_Symmetry_Internal.h"

#include "crystal/QZTV_Propagation_Vectors.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace QZTV_Magnetic_Symmetry {

namespace {

using QZTV_Atoms::Magnetic_Atom_Entry_Type;
using QZTV_Atoms::Magnetic_Atom_Set_Type;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;
using Complex3 = std::array<std::complex<float>, 3>;

// Writes a magnetic model or a Shubnikov group as fixed-format text to a unit.
// Report_Magnetic_Symmetry puts the symmetry first, then, when there are atoms, the asymmetric
// unit and the primitive cell, and last the domains. In both atom sections the form depends on
// whether the model has irreducible representations and whether a field is applied. Primitive-cell
// positions come from `orbit`, and the operator number kept with a position then selects the basis
// functions, rotation or moment matrix used for it. The model, atoms and domains are read and not
// changed.
constexpr float Two_Pi = 6.28318530718f;

void line(int unit, std::string_view text) { platform::Write(unit, "(A)", text); }

// The lattice translations 2..n, two entries of 50 columns to a line of 100; an even count ends
// with an all-blank line.
void write_centring_lines(int unit, const std::vector<std::string>& fractions) {
  const std::size_t count = fractions.size();
  // Entry j goes to line (j - 1) / 2, in the left half when j is odd. Three entries fill two
  // lines, and an empty list still writes one blank line.
  std::vector<std::string> lines(1 + count / 2, std::string(100, ' '));
  for (std::size_t j = 1; j <= count; ++j) {
    // The printed number starts at 1 for the first vector passed in, which the callers take from
    // slot 2 of their own list, after the zero translation.
    const std::string entry = platform::Format("(A,I2,A,A)", " => Latt(", int(j), "): ", Trim(fractions[j - 1]));
    lines[(j - 1) / 2].replace(j % 2 == 1 ? 0 : 50, 50, Padded(entry, 50));
  }
  for (const std::string& l : lines) line(unit, l);
}

// " => SYMM(  i): x,y,z" with the symbol of the operator's symmetry element from column 50.
void write_operator_line(int unit, int i, std::string_view text) {
  const std::string symbol = detail::Cut(QZTV_Symmetry::Symmetry_Element_Symbol_Text(text), 100);
  platform::Write(unit, "(A,I3,2A,T50,2A)", " => SYMM(", i, "): ", Trim(text), "Symbol: ", symbol);
}

// The bracket is left open on purpose: the callers print the operator number and the closing
// bracket next.
std::string atom_head(const Magnetic_Atom_Entry_Type& a) { return " =>  Atom " + Padded(a.Label, 10) + "("; }

void write_atom_line(int unit, const Magnetic_Atom_Entry_Type& a) {
  platform::Write(unit, "(A,A,5F10.5)", "   Atom " + Padded(a.Label, 10), Padded(a.Scatt_Symbol, 4), a.X, a.Biso,
                  a.Occ);
}

// exp(2 pi i phase), with the phase in fractions of a full turn: 0.25 gives i and 0.5 gives -1.
// Callers pass a negated phase for the exp(-2 pi i ...) factors.
std::complex<float> turn(float phase) { return {std::cos(Two_Pi * phase), std::sin(Two_Pi * phase)}; }

// Splits the complex vector into its real and imaginary triples. The phase is already multiplied
// into s by the callers, so there is no item for the last F9.5,A of their formats.
void write_coefficient_line(int unit, std::string_view fmt, int k, const Complex3& s) {
  const Vec3 re{s[0].real(), s[1].real(), s[2].real()}, im{s[0].imag(), s[1].imag(), s[2].imag()};
  platform::Write(unit, fmt, "     Sk(", k, ") = 1/2 {(", re, ") + i (", im, ")}");
}

// The number of basis functions of representation r, counted from 1, and 0 for an r outside the
// table. The stored count may be negative, which marks functions whose imaginary parts are printed
// too, so the size is taken without its sign. A positive result also tells the callers that r - 1
// is a valid index.
int basis_count(const Magnetic_Model_Type& model, int r) {
  return r >= 1 && r <= Max_Irreps ? std::abs(model.Basis_Function_Counts[std::size_t(r - 1)]) : 0;
}

// A model with no representations is described by its moment matrices, and otherwise by basis
// functions; the same test on Irrep_Count separates the two forms in the operator list below. The
// atom count serves just to decide whether the centring statements are written.
void write_symmetry(int unit, const Magnetic_Model_Type& model, int atom_count) {
  const std::string bar(35, '=');
  platform::Write(unit, "(/,A,/,A,/,A,/)", bar, "== Magnetic Symmetry Information ==", bar);
  platform::Write(unit, "(A,A)", " => Magnetic  model name: ", Trim(model.Model_Name));
  platform::Write(unit, "(A,A)", " => Crystal lattice type: ", model.Lattice_Letter);
  if (model.Irrep_Count == 0) {
    platform::Write(unit, "(A,I2)", " => Number of Magnetic operators/Crystallographic operator: ",
                    model.Moment_Matrix_Count);
  } else {
    platform::Write(unit, "(A,I2)", " => Number of Irreducible Representations: ", model.Irrep_Count);
    for (int i = 1; i <= std::min(model.Irrep_Count, Max_Irreps); ++i) {
      const auto& flags = model.Basis_Imaginary_Flags[std::size_t(i - 1)];
      const int n = std::min(basis_count(model, i), Max_Basis_Functions);
      // The count is printed with its stored sign, while the list of flags has the length without
      // sign, cut to the table size.
      platform::Write(unit, "(2(A,I3),A,12I2)", " => Number of basis functions of Irreducible Representation #", i,
                      " :", model.Basis_Function_Counts[std::size_t(i - 1)], "  Indicators for real(0)/imaginary(1): ",
                      std::span<const int>(flags.data(), std::size_t(n)));
    }
  }
  if (atom_count > 0) {
    line(unit, model.Crystal_Centre_Code == 2 ? " => The crystallographic structure is centric (-1 at origin) "
                                              : " => The crystallographic structure is acentric  ");
    // A magnetic centre code of 2 wins. Failing that, a centric crystal makes the magnetic
    // structure anti-centric, and an acentric crystal makes it acentric.
    if (model.Magnetic_Centre_Code == 2)
      line(unit, " => The magnetic structure is centric ");
    else if (model.Crystal_Centre_Code == 2)
      line(unit, " => The magnetic structure is anti-centric  ");
    else
      line(unit, " => The magnetic structure is acentric  ");
  }
  platform::Write(unit, "(A,I2)", " => Number of propagation vectors: ", model.Propagation_Vector_Count);
  for (int k = 1; k <= std::min(model.Propagation_Vector_Count, Max_Propagation_Vectors); ++k)
    platform::Write(unit, "(A,I2,A,3F8.4,A)", " => Propagation vectors #", k, " = (",
                    model.Propagation_Vectors[std::size_t(k - 1)], " )");
  const int n = std::min(model.Lattice_Point_Count, Max_Model_Lattice_Points);
  // The first lattice point is the zero translation, so a count of 1 means a primitive lattice and
  // nothing is listed. The printed number and the loop from 2 leave it out as well.
  if (n > 1) {
    platform::Write(unit, "(A,I3)", " => Centring vectors:", n - 1);
    std::vector<std::string> fractions;
    for (int j = 2; j <= n; ++j)
      fractions.push_back(QZTV_Strings::Vector_To_Fraction_Text(model.Centring_Vectors[std::size_t(j - 1)]));
    write_centring_lines(unit, fractions);
  }

  const int ops = std::min<int>(model.Reduced_Operator_Count, int(model.Operator_Texts.size()));
  if (ops < 1) return;
  platform::Write(unit, "(/,A,/)", " => List of all Symmetry Operators and Symmetry Symbols");
  for (int i = 1; i <= ops; ++i) {
    const auto j = std::size_t(i - 1);
    write_operator_line(unit, i, model.Operator_Texts[j]);
    if (model.Irrep_Count == 0) {
      for (int m = 1; m <= model.Moment_Matrix_Count; ++m) {
        // The text tables can be shorter than the counts. A text that is not there is printed as
        // an empty one, so each operator still gets a line for each of its matrices.
        const std::string text = j < model.Moment_Operator_Texts.size() &&
                                         std::size_t(m) <= model.Moment_Operator_Texts[j].size()
                                     ? model.Moment_Operator_Texts[j][std::size_t(m - 1)]
                                     : std::string();
        platform::Write(unit, "(A,2(I2,A))", "    MSYMM(", i, ",", m, "): " + std::string(Trim(text)));
      }
      continue;
    }
    for (int r = 1; r <= std::min(model.Irrep_Count, Max_Irreps); ++r) {
      const int nb = std::min(basis_count(model, r), Max_Basis_Functions);
      std::vector<float> re, im;
      // Operators past the basis-function table add no values here; the resize below then fills
      // their line with zeros.
      if (i <= Max_Basis_Operators)
        for (int b = 0; b < nb; ++b)
          for (const auto& z : model.Basis_Functions[std::size_t(r - 1)][j][std::size_t(b)]) {
            re.push_back(z.real());
            im.push_back(z.imag());
          }
      // Three components for each function, so two functions give 6 numbers in each list.
      re.resize(std::size_t(3 * nb), 0.0f);
      im.resize(std::size_t(3 * nb), 0.0f);
      platform::Write(unit, "(A,2(I2,A),12(3F9.4,2X))", "    BASR(", i, ",", r, "): ", re);
      // A negative count asks for the imaginary parts as a second line. For a count of -3 three
      // functions are written, first their real parts and then their imaginary ones.
      if (model.Basis_Function_Counts[std::size_t(r - 1)] < 0)
        platform::Write(unit, "(A,2(I2,A),12(3F9.4,2X))", "    BASI(", i, ",", r, "): ", im);
    }
  }
}

// Writes one of three forms and returns after it: susceptibility tensors for a moment induced by a
// field, Fourier coefficients tied to a moment matrix, or basis-function coefficients tied to a
// representation. The field form is tested first, since it also has no representations.
void write_asymmetric_unit(int unit, const Magnetic_Model_Type& model, const Magnetic_Atom_Set_Type& atoms) {
  const std::string bar(36, '=');
  platform::Write(unit, "(/,A,/,A,/,A,/)", bar, "== Magnetic Structure Information ==", bar);
  platform::Write(unit, "(A,/,A,/,A,/)", " ", "== Magnetic Asymmetric Unit Data ==", " ");

  if (model.Irrep_Count == 0 && Field_Applied(atoms)) {
    platform::Write(unit, "(A,F8.3,A)", "  The magnetic structure is induced by an applied magnetic field of ",
                    Field_Strength(atoms), " Tesla");
    platform::Write(unit, "(A,3F8.3,A)", "  The direction of the applied magnetic field is: [", atoms.Direction,
                    " ] in crystal space");
    for (const auto& a : atoms.Atom) {
      write_atom_line(unit, a);
      // The tensor is printed in its stored order, the diagonal first and then 12, 13 and 23.
      platform::Write(unit, "(A,6F10.5,A)", "     Chi-Tensor( Chi11,Chi22,Chi33,Chi12,Chi13,Chi23) =  (", a.Chi, ")");
    }
    return;
  }
  if (model.Irrep_Count == 0) {
    line(unit, "  The Fourier coefficients are of the form: Sk(j) = 1/2 { Rk(j) + i Ik(j) } exp {-2pi i Mphask(j)}");
    line(unit, "  They are written for each atom j as Sk( j)= 1/2 {(Rx Ry Rz)+i( Ix Iy Iz)} exp{-2pi i Mphask} -> "
               "MagMatrix # imat");
    line(unit, "  In case of k=2H (H reciprocal lattice vector) Sk(j)= (Rx Ry Rz)");
    for (const auto& a : atoms.Atom) {
      write_atom_line(unit, a);
      for (int k = 1; k <= std::min(Coefficient_Set_Count(a), Max_Coefficient_Sets); ++k) {
        // Coefficient set k belongs to propagation vector k, so both use the same index.
        const Vec3 kv = model.Propagation_Vectors[std::size_t(k - 1)];
        const Vec3 r{Real_Part(a, k)[0], Real_Part(a, k)[1], Real_Part(a, k)[2]};
        const Vec3 im{Imaginary_Part(a, k)[0], Imaginary_Part(a, k)[1], Imaginary_Part(a, k)[2]};
        // When k and -k are equivalent the coefficient is written as a real vector, without the
        // factor 1/2, the imaginary part and the phase. In a primitive lattice k = (1/2,0,0) is
        // such a case, because k and -k differ by the lattice vector (1,0,0).
        if (QZTV_Propagation_Vectors::K_Equal_To_Minus_K(kv, model.Lattice_Letter))
          platform::Write(unit, "(A,I2,A,3F11.5,A,I4)", "     Sk(", k, ") =  (", r, ")  -> MagMatrix #",
                          Coefficient_Set_Index(a, k));
        else
          platform::Write(unit, "(A,I2,A,2(3F11.5,A),F9.5,A,I4)", "     Sk(", k, ") = 1/2 {(", r, ") + i (", im,
                          ")}  exp { -2pi i ", Coefficient_Phase(a, k), "}  -> MagMatrix #",
                          Coefficient_Set_Index(a, k));
      }
    }
    return;
  }
  line(unit, "  The Fourier coefficients are of the form: Sk(j) = 1/2 Sum(i){Ci* Basf(i,imat)} exp {-2pi i Mphask(j)}");
  line(unit, "  Where Ci are coefficients given below, Basf are the basis functions given above -> Irrep# imat");
  for (const auto& a : atoms.Atom) {
    write_atom_line(unit, a);
    for (int k = 1; k <= std::min(Coefficient_Set_Count(a), Max_Coefficient_Sets); ++k) {
      // The set index names a representation in this form, whereas in the form above it names a
      // moment matrix.
      const int r = Coefficient_Set_Index(a, k);
      const int n = std::min(basis_count(model, r), Max_Basis_Functions);
      // The repeat count of the coefficients is the number of basis functions; a representation
      // without any gets the line without values.
      std::string fmt = "(a,i2,a,  f11.5,a,f9.5,a,i4)";
      // The two blanks at offset 8 of the format are the place for a two-column repeat count: n =
      // 6 turns "  f11.5" into " 6f11.5". A change to the start of the format string must keep
      // that offset.
      if (n > 0)
        fmt.replace(8, 2, platform::Format("(I2)", n));
      else
        fmt = "(a,i2,a,a,f9.5,a,i4)";
      const auto c = Basis_Coefficients(a, k);
      platform::Write(unit, fmt, "  Coef_BasF(", k, ") = 1/2 {(", std::span<const float>(c.data(), std::size_t(n)),
                      ")}  exp { -2pi i ", Coefficient_Phase(a, k), "}  -> Irrep #", r);
    }
  }
}

// The positions of an atom's orbit that differ by more than a lattice translation, with the
// number of the operator that gives each; `reduce` brings every position into the cell first.
struct Orbit_Point {
  // Operator number counted from 1, as it is printed; the tables are indexed with op - 1.
  int op;
  Vec3 x;
};
// Applies the first `ops` operators in turn and keeps a position if it differs from those already
// found by more than a lattice translation. The lowest operator number that reaches a position is
// therefore the one recorded. In a body-centred lattice (0,0,0) and (1/2,1/2,1/2) count as one
// point, which is what limits the list to the primitive cell. `ops` must not exceed the size of
// the operator table.
std::vector<Orbit_Point> orbit(const Magnetic_Model_Type& model, int ops, const Vec3& x0, bool reduce) {
  std::vector<Orbit_Point> found;
  for (int j = 1; j <= ops; ++j) {
    Vec3 x = QZTV_Symmetry::Apply_Symop(model.Operators[std::size_t(j - 1)], x0);
    if (reduce) x = QZTV_Math_General::Modulo_Lat(x);
    const bool repeated = std::any_of(found.begin(), found.end(), [&](const Orbit_Point& p) {
      return QZTV_Symmetry::Lattice_Vector_Test(Vec3{p.x[0] - x[0], p.x[1] - x[1], p.x[2] - x[2]},
                                                model.Lattice_Letter);
    });
    if (!repeated) found.push_back({j, x});
  }
  return found;
}

// Lists the orbit of each atom with its coefficients or moments. Representations are tested first,
// then the applied field, and what remains is the moment-matrix form. The field form also needs
// the cell for lengths; with a null `cell` the atoms go through the moment-matrix form.
void write_primitive_cell(int unit, const Magnetic_Model_Type& model, const Magnetic_Atom_Set_Type& atoms,
                          const QZTV_Cell_Metrics::Cell_Type* cell) {
  platform::Write(unit, "(/,A,/,A,/,A,/)", " ", "== List of all atoms and Fourier coefficients in the primitive cell ==",
                  " ");
  // Clipped to the table, as `orbit` indexes the operators without a test of its own.
  const int ops = std::min<int>(model.Reduced_Operator_Count, int(model.Operators.size()));

  if (model.Irrep_Count > 0) {
    for (const auto& a : atoms.Atom) {
      for (const Orbit_Point& p : orbit(model, ops, a.X, false)) {
        platform::Write(unit, "(A,I2,A,3F9.5)", atom_head(a), p.op, ") :", p.x);
        for (int k = 1; k <= std::min(Coefficient_Set_Count(a), Max_Coefficient_Sets); ++k) {
          const int r = Coefficient_Set_Index(a, k);
          const int n = std::min(basis_count(model, r), Max_Basis_Functions);
          Complex3 s{};
          // If the operator or representation has no functions in the tables, the sum stays zero
          // and the coefficient line is still written.
          if (p.op <= Max_Basis_Operators && n > 0) {
            const auto& functions = model.Basis_Functions[std::size_t(r - 1)][std::size_t(p.op - 1)];
            const auto& flags = model.Basis_Imaginary_Flags[std::size_t(r - 1)];
            for (int b = 0; b < n; ++b) {
              const float f = float(flags[std::size_t(b)]);
              // The flag chooses between the factor 1 and the factor i without a branch: a
              // coefficient of 2 stays 2 for flag 0 and becomes 2i for flag 1.
              const std::complex<float> c = Basis_Coefficients(a, k)[std::size_t(b)] * std::complex<float>(1.0f - f, f);
              for (std::size_t x = 0; x < 3; ++x) s[x] += c * functions[std::size_t(b)][x];
            }
          }
          // The phase belongs to the whole set, so it is applied once to the finished sum and not
          // to the separate terms.
          const std::complex<float> phase = turn(-Coefficient_Phase(a, k));
          for (auto& z : s) z *= phase;
          write_coefficient_line(unit, "(A,I2,A,2(3F11.5,A),F9.5,A)", k, s);
        }
      }
      line(unit, "  ");
    }
    return;
  }

  if (Field_Applied(atoms) && cell) {
    // The field in crystal components whose Cartesian length is the field strength; no
    // direction gives no field.
    const QZTV_Math_3D::Vector3 u = atoms.Direction;
    // The direction is given in crystal axes, so its length has to be measured through the cell
    // matrix. In an orthogonal cell with a = 10, direction (1,0,0) has length 10, and a strength
    // of 5 gives h = (0.5,0,0), which is 5 long in Cartesian terms.
    const float length = QZTV_Math_3D::Matrix_Vector_Modulus(cell->Cr_Orth_cel, u);
    Vec3 h{};
    if (length > 0.0f)
      for (std::size_t i = 0; i < 3; ++i) h[i] = Field_Strength(atoms) * u[i] / length;
    for (const auto& a : atoms.Atom) {
      const auto& c = a.Chi;
      // The six stored values are 11, 22, 33, 12, 13, 23; they are laid out here as the full
      // symmetric matrix.
      const std::array<Vec3, 3> chi{Vec3{c[0], c[3], c[4]}, Vec3{c[3], c[1], c[5]}, Vec3{c[4], c[5], c[2]}};
      // This form reduces both the starting position and its images into the cell, unlike the
      // other two, which print the positions as the operators give them.
      for (const Orbit_Point& p : orbit(model, ops, QZTV_Math_General::Modulo_Lat(a.X), true)) {
        const Mat3I& r = model.Operators[std::size_t(p.op - 1)].Rotation;
        // The local tensor is R chi R^T, with R the rotation that produced this position. For a
        // twofold axis along z, with diagonal -1,-1,1, the 12 element is kept while 13 and 23
        // change sign.
        std::array<Vec3, 3> rotated{};
        for (std::size_t i = 0; i < 3; ++i)
          for (std::size_t l = 0; l < 3; ++l) {
            float v = 0.0f;
            for (std::size_t m = 0; m < 3; ++m)
              for (std::size_t q = 0; q < 3; ++q) v += float(r[i][m]) * chi[m][q] * float(r[l][q]);
            rotated[i][l] = v;
          }
        Vec3 moment{};
        // The field is the same for the whole crystal, so it is not rotated; the tensor of the
        // position is, and their product is the moment there.
        for (std::size_t i = 0; i < 3; ++i)
          for (std::size_t l = 0; l < 3; ++l) moment[i] += rotated[i][l] * h[l];
        platform::Write(unit, "(A,I2,2(A,3F11.5),A)", atom_head(a), p.op, ") :", p.x, "   Induced moment: [", moment,
                        " ]");
        line(unit, "             Local Susceptibility Tensor: ");
        for (const Vec3& row : rotated) platform::Write(unit, "(A,3F14.5)", std::string(28, ' '), row);
      }
    }
    return;
  }

  for (const auto& a : atoms.Atom) {
    for (const Orbit_Point& p : orbit(model, ops, a.X, false)) {
      platform::Write(unit, "(A,I2,A,3F8.5)", atom_head(a), p.op, ") :", p.x);
      const auto j = std::size_t(p.op - 1);
      for (int k = 1; k <= std::min(Coefficient_Set_Count(a), Max_Coefficient_Sets); ++k) {
        // Within the row of the operator that made the position, the set index picks the moment
        // matrix. It counts from 1, which is why it is tested against 1 and the row size before
        // use.
        const int m = Coefficient_Set_Index(a, k);
        // A coefficient naming no magnetic operator of the model has nothing to be carried by.
        if (j >= model.Moment_Operators.size() || m < 1 || std::size_t(m) > model.Moment_Operators[j].size()) continue;
        const Magnetic_Operator_Type& q = model.Moment_Operators[j][std::size_t(m - 1)];
        // Two phases are combined: the operator's adds and the coefficient's subtracts. An
        // operator phase of 0.5 with a coefficient phase of 0.25 leaves a quarter turn, a factor
        // of i.
        const std::complex<float> phase = turn(q.Phase) * turn(-Coefficient_Phase(a, k));
        Complex3 s{};
        for (std::size_t x = 0; x < 3; ++x) {
          std::complex<float> v{};
          // Real and imaginary parts are turned by the same real matrix, so they can be carried
          // through as one complex number; the phase then mixes them.
          for (std::size_t y = 0; y < 3; ++y)
            v += float(q.Rotation[x][y]) * std::complex<float>(Real_Part(a, k)[y], Imaginary_Part(a, k)[y]);
          s[x] = v * phase;
        }
        write_coefficient_line(unit, "(A,I2,A,2(3F10.5,A),F9.5,A)", k, s);
      }
    }
    line(unit, "  ");
  }
}

// A domain has one population, or two when chirality domains are present, and its matrix follows
// row by row. The second column of populations is read in the chirality case alone.
void write_domains(int unit, const Magnetic_Domain_List_Type& domains) {
  line(unit, " => Magnetic S-Domains are present");
  if (domains.Chirality_Domains)
    line(unit, "    Chirality domains are also present                     Chir-1      Chir-2");
  for (int d = 1; d <= std::min(domains.Domain_Count, Max_Domains); ++d) {
    const auto k = std::size_t(d - 1);
    if (domains.Chirality_Domains)
      platform::Write(unit, "(A,I2,1(A,2F12.4))", "      Matrix of Magnetic Domain #:", d, " -> Populations: ",
                      domains.Populations[k][0], domains.Populations[k][1]);
    else
      platform::Write(unit, "(A,I2,1(A,F12.4))", "      Matrix of Magnetic Domain #:", d, " -> Population: ",
                      domains.Populations[k][0]);
    for (const auto& row : domains.Domain_Matrices[k]) platform::Write(unit, "(A,3I4)", std::string(20, ' '), row);
  }
}

}  // namespace

// A null `domains` leaves out the domain section, and a null `cell` rules out the induced-moment
// list. Without atoms the report consists of the symmetry part and, if given, the domains.
void Report_Magnetic_Symmetry(int unit, const Magnetic_Model_Type& model, const Magnetic_Atom_Set_Type& atoms,
                              const Magnetic_Domain_List_Type* domains, const QZTV_Cell_Metrics::Cell_Type* cell) {
  const int atom_count = std::min<int>(atoms.N_Atoms, int(atoms.Atom.size()));
  write_symmetry(unit, model, atom_count);
  if (atom_count > 0) {
    write_asymmetric_unit(unit, model, atoms);
    write_primitive_cell(unit, model, atoms, cell);
  }
  if (domains) write_domains(unit, *domains);
}

// Without a unit the report goes to unit 6. The values are padded to fixed widths and the numbers
// take three columns, so the layout does not depend on the lengths of the texts.
void Report_Shubnikov_Group(const Shubnikov_Group_Type& group, std::optional<int> unit_arg) {
  const int unit = unit_arg.value_or(6);
  const auto& g = group.Space_Group;
  const auto text = [&](std::string_view label, std::string_view value, std::size_t width) {
    platform::Write(unit, "(A,A)", label, Padded(value, width));
  };
  const auto number = [&](std::string_view label, int value) { platform::Write(unit, "(A,I3)", label, value); };
  platform::Write(unit, "(/,/,A)", "        Information on Space Group: ");
  platform::Write(unit, "(A,/)", "        --------------------------- ");
  text(" =>       Shubnikov Symbol: ", group.Shubnikov_Symbol, Shubnikov_Symbol_Length);
  number(" =>  Number of Space group: ", g.Number);
  text(" => Hermann-Mauguin Symbol: ", g.HM_Symbol, 20);
  text(" =>            Hall Symbol: ", g.Hall_Symbol, 16);
  text(" =>   Table Setting Choice: ", g.Setting_Choice, 5);
  text(" =>           Setting Type: ", g.Setting_Text, 90);
  text(" =>         Crystal System: ", g.Crystal_System, 12);
  text(" =>             Laue Class: ", g.Laue_Class, 5);
  text(" =>            Point Group: ", g.Point_Group, 5);
  text(" =>        Bravais Lattice: ", g.Lattice_Letter, 1);
  text(" =>         Lattice Symbol: ", g.Bravais_Symbol, 2);
  number(" => Reduced Number of S.O.: ", g.Reduced_Count);
  number(" =>   General multiplicity: ", g.Multiplicity);
  text(" =>         Centrosymmetry: ", g.Centro_Text, 80);
  number(" => Generators (exc. -1&L): ", g.Generator_Count);
  // The label stands on the x line; the y and z lines start with 28 blanks, its length, which
  // keeps the limits in line.
  const std::array<std::string, 3> limits{" =>        Asymmetric unit: ", std::string(28, ' '), std::string(28, ' ')};
  const std::array<std::string_view, 3> between{" <= x <= ", " <= y <= ", " <= z <= "};
  for (std::size_t i = 0; i < 3; ++i)
    platform::Write(unit, "(A,F6.3,A,F6.3)", limits[i], g.Asym_Min[i], between[i], g.Asym_Max[i]);
  // The position of the centre is written for centre code 0 alone; other codes get no such line.
  if (g.Centro_Code == 0)
    platform::Write(unit, "(A,A)", " =>              Centre at: ", Trim(QZTV_Strings::Vector_To_Fraction_Text_9(g.Centre)));

  const int n = g.Lattice_Count;
  // For letters other than Z the zero translation is not counted: a face-centred lattice with 4
  // points prints 3.
  if (Trim(g.Lattice_Letter) == "Z")
    number(" => Non-conventional Centring vectors:", n);
  else
    number(" => Centring vectors:", n - 1);
  std::vector<std::string> fractions;
  for (int j = 2; j <= std::min<int>(n, int(g.Centring_Vectors.size())); ++j)
    fractions.push_back(detail::Cut(QZTV_Strings::Vector_To_Fraction_Text_9(g.Centring_Vectors[std::size_t(j - 1)]), 40));
  // Called even when there are no vectors, in which case a single blank line is written.
  write_centring_lines(unit, fractions);

  platform::Write(unit, "(/,A,/)", " => List of all Symmetry Operators and Symmetry Symbols");
  // Runs over the general multiplicity, so the full operator list is written and not just the
  // reduced set, as far as there are texts for it.
  for (int i = 1; i <= std::min<int>(g.Multiplicity, int(g.Operator_Texts.size())); ++i)
    write_operator_line(unit, i, g.Operator_Texts[std::size_t(i - 1)]);
}

}  // namespace QZTV_Magnetic_Symmetry

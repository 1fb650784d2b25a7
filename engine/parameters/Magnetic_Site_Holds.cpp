// Moment components that the magnetic symmetry of an atom's site fixes at zero.  A refined
// one has no derivative but rounding noise: left in the normal equations it runs away in the
// first cycle instead of stopping the refinement.  It is held at zero, as a coordinate fixed
// by the site symmetry is, with a line that names it, whether the parameters are numbered by
// hand or automatically.  What the run needs is read from its own structure factor: with a
// propagation vector the site's images scatter with the phases of their own translations, which
// an operator taking k to another arm of its star makes differ from the site's.  On hexagonal
// axes a component can add nothing without being zero (the allowed moments of a twofold axis
// along a, primed, are (v/2, v, w)): the moment is projected on what the site allows and the
// components it does not need follow the others.
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Magnetic_Vectors.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "numerics/QZTV_Math_General.h"
#include "engine/services/Run_IO.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace Refinement_Codes {

using namespace Engine_State;
using QZTV_Symmetry::Mat3I;

namespace {

Mat3I Scaled(Mat3I m, int factor) {
  for (auto& row : m)
    for (int& v : row) v *= factor;
  return m;
}

// The rotation of a signed index of the rotation table; none for an index outside it.
std::optional<Mat3I> Table_Rotation(int index) {
  const int n = std::abs(index);
  if (n < 1 || n > int(QZTV_Symmetry::Rotation_Matrices.size())) return std::nullopt;
  return Scaled(QZTV_Symmetry::Rotation_Matrices[std::size_t(n - 1)], index < 0 ? -1 : 1);
}

// One term of the magnetic structure factor of a site as the run sums it: the matrix the
// operator applies to the moment and the lattice translation L (centring vectors included) from
// the first image of its group to its own image.  Terms whose images of the site differ by a
// lattice translation only are one group: a moment Fourier component with vector k picks up
// exp(2 pi i k.L) on that translation, so the group adds exp(2 pi i H.y) sum exp(2 pi i k.L) M
// to the structure factor at H = h + k, y the group's first image.
struct Image_Term {
  Mat3I Moment{};
  Vec3 Lattice{};
};
using Image_Group = std::vector<Image_Term>;

// The moment each atom was given, where putting it on what its site allows changed it: a moment
// given along a direction the site forbids starts at 0, and the stop that follows (no derivative
// from a moment of 0) names that cause.
std::map<int, Vec3> Moments_Given;

}  // namespace

std::optional<Vec3> Lattice_Part(const Vec3& d, const std::vector<Vec3>& centrings) {
  for (const Vec3& c : centrings) {
    Vec3 lattice{};
    float off = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float e = d[std::size_t(i)] - c[std::size_t(i)];
      lattice[std::size_t(i)] = c[std::size_t(i)] + std::round(e);
      off += std::fabs(e - std::round(e));
    }
    if (off <= 0.001f) return lattice;
  }
  return std::nullopt;
}

std::vector<Vec3> Phase_Centrings(int phase) {
  std::vector<Vec3> centrings = Phase(phase).Phase_Space_Group.Centring_Vectors;
  if (centrings.empty()) centrings.push_back(Vec3{});
  return centrings;
}

std::optional<std::vector<Route_Operator>> Time_Reversal_Operators(int phase) {
  const Phase_Record& ph = Phase(phase);
  const int nsym = std::clamp(ph.Nsym, 0, Engine_Limits::N_EQ);
  const int centre = ph.Cen == 2 ? ph.TimeRev_Ops[std::size_t(nsym)] : 0;
  std::vector<Route_Operator> ops;
  for (int sign : {1, -1}) {
    if (sign == -1 && centre == 0) break;
    for (int k = 0; k < nsym; ++k) {
      const auto r = Table_Rotation(ph.Sym_Rot_Index[std::size_t(k)]);
      const auto m = Table_Rotation(ph.Mag_Rot_Index[std::size_t(k)][0]);
      if (!r || !m) return std::nullopt;
      const Vec3& t = ph.Sym_Trans[std::size_t(k)];
      ops.push_back({Scaled(*r, sign), Vec3{sign * t[0], sign * t[1], sign * t[2]}, sign == 1 ? *m : Scaled(*m, centre)});
    }
  }
  return ops;
}

namespace {

// On the time-reversal route the structure factor sums over the operators the control file
// lists (the crystal group without centring copies and, with the centre at the origin, without
// the centre), their copies through the centre carrying its time reversal, and takes the
// centrings through the reflection conditions.  Every term is kept, grouped by its image of the
// site: the moment scatters through every group, the site's own (its stabiliser) and those of
// its images, and where an operator takes k to another arm of its star the phases of an image's
// group are not those of the stabiliser.
std::optional<std::vector<Image_Group>> Site_Images(int phase, const Vec3& x, const std::optional<std::vector<Route_Operator>>& ops) {
  if (!ops) return std::nullopt;
  const std::vector<Vec3> centrings = Phase_Centrings(phase);
  // The site's own group first, its translations counted from the site itself.
  std::vector<Vec3> firsts = {x};
  std::vector<Image_Group> groups(1);
  for (const Route_Operator& op : *ops) {
    Vec3 y{};
    for (int i = 0; i < 3; ++i) {
      float v = op.Translation[std::size_t(i)];
      for (int j = 0; j < 3; ++j) v += float(op.Rotation[std::size_t(i)][std::size_t(j)]) * x[std::size_t(j)];
      y[std::size_t(i)] = v;
    }
    std::size_t g = 0;
    std::optional<Vec3> lattice;
    for (; g < firsts.size(); ++g)
      if ((lattice = Lattice_Part(Vec3{y[0] - firsts[g][0], y[1] - firsts[g][1], y[2] - firsts[g][2]}, centrings))) break;
    if (g == firsts.size()) {
      firsts.push_back(y);
      groups.emplace_back();
      lattice = Vec3{};
    }
    groups[g].push_back({op.Moment, *lattice});
  }
  if (groups[0].empty()) return std::nullopt;
  return groups;
}

// On the magnetic-only routes the moment matrices are given beside the operators (one set per
// atom, Mag), with the centre's copies carrying the same matrices; none when an operator's
// matrix adds a phase of its own, whose terms the groups here do not carry.
std::optional<std::vector<Route_Operator>> Magnetic_Only_Operators(int phase, int set) {
  const Phase_Record& ph = Phase(phase);
  if (set < 1 || set > std::min(ph.MagMat, Engine_Limits::NMAGM)) return std::nullopt;
  const int nsym = std::clamp(ph.Nsym, 0, Engine_Limits::N_EQ);
  std::vector<Route_Operator> ops;
  for (int sign : {1, -1}) {
    if (sign == -1 && ph.Cen != 2) break;
    for (int k = 0; k < nsym; ++k) {
      if (ph.MPhas[std::size_t(k)][std::size_t(set - 1)] != 0.0f) return std::nullopt;
      const auto r = Table_Rotation(ph.Sym_Rot_Index[std::size_t(k)]);
      const auto m = Table_Rotation(ph.Mag_Rot_Index[std::size_t(k)][std::size_t(set - 1)]);
      if (!r || !m) return std::nullopt;
      const Vec3& t = ph.Sym_Trans[std::size_t(k)];
      ops.push_back({Scaled(*r, sign), Vec3{sign * t[0], sign * t[1], sign * t[2]}, *m});
    }
  }
  return ops;
}

// The groups of terms of the site with the propagation vectors its moment scatters with (k = 0
// for the main reflections and on the magnetic-group route, whose operators carry every
// translation of the magnetic cell); none when it cannot be told.
struct Site_Symmetry {
  std::vector<Image_Group> Groups;
  std::vector<Vec3> Vectors;
};

std::optional<Site_Symmetry> Site_Symmetry_Of(int phase, int g, const Vec3& x) {
  const Phase_Record& ph = Phase(phase);
  Site_Symmetry site;
  // Moments given as components (10) or as modulus and angles (-10) scatter alike.
  const bool crystal_magnetic = std::abs(ph.Jbt) == 10;
  if (crystal_magnetic && ph.Isy == 2) {
    // The operators of a magnetic group form a group: each image's terms are the stabiliser's
    // moved by one operator, and the stabiliser alone tells what the moment scatters with.
    const auto& group = ph.Phase_Magnetic_Group;
    int order = 0;
    std::vector<int> operators;
    std::vector<Vec3> translations;
    QZTV_Magnetic_Symmetry::Magnetic_Site_Stabilizer(x, group, order, operators, translations);
    if (order < 1) return std::nullopt;
    Image_Group members;
    for (int k = 0; k < std::min(order, int(operators.size())); ++k) {
      const int op = operators[std::size_t(k)];
      if (op < 1 || op > int(group.Moment_Operators.size())) return std::nullopt;
      const Vec3& t = translations[std::size_t(k)];
      members.push_back({group.Moment_Operators[std::size_t(op - 1)].Rotation, Vec3{-t[0], -t[1], -t[2]}});
    }
    site.Groups.push_back(std::move(members));
    site.Vectors.push_back(Vec3{});
    return site;
  }
  if (crystal_magnetic && ph.Isy == 0 && ph.TimeRev_Flag == 1 && ph.MagMat == 1) {
    auto groups = Site_Images(phase, x, Time_Reversal_Operators(phase));
    if (!groups) return std::nullopt;
    site.Groups = std::move(*groups);
    for (int kn = 0; kn <= std::clamp(ph.Nvk, 0, Engine_Limits::N_EQ); ++kn)
      if (Engine_State::Atom_Takes_Part(g, phase, kn))
        site.Vectors.push_back(kn == 0 ? Vec3{} : ph.Kvec_Value[std::size_t(kn - 1)]);
    if (site.Vectors.empty()) return std::nullopt;
    return site;
  }
  if (std::abs(ph.Jbt) == 1 && ph.Isy != -2 && ph.MagMat >= 1) {
    auto groups = Site_Images(phase, x, Magnetic_Only_Operators(phase, Atom(g).Mag));
    if (!groups) return std::nullopt;
    site.Groups = std::move(*groups);
    // A magnetic-only phase with vectors scatters into their satellites alone.
    const int nvk = std::clamp(std::abs(ph.Nvk), 0, Engine_Limits::N_EQ);
    for (int kn = nvk > 0 ? 1 : 0; kn <= nvk; ++kn)
      if (Engine_State::Atom_Takes_Part(g, phase, kn))
        site.Vectors.push_back(kn == 0 ? Vec3{} : ph.Kvec_Value[std::size_t(kn - 1)]);
    if (site.Vectors.empty()) return std::nullopt;
    return site;
  }
  return std::nullopt;
}

using Row = std::array<double, 3>;
using Matrix = std::array<Row, 3>;
double Dot(const Row& a, const Row& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Adds r to an orthonormal basis, orthogonalised against it; false when it adds nothing.
bool Add_Orthonormal(std::vector<Row>& basis, Row r) {
  for (const Row& b : basis) {
    const double f = Dot(r, b);
    for (int j = 0; j < 3; ++j) r[std::size_t(j)] -= f * b[std::size_t(j)];
  }
  const double norm = std::sqrt(Dot(r, r));
  if (norm < 1.0e-6) return false;
  for (double& v : r) v /= norm;
  basis.push_back(r);
  return true;
}

// The real moments the structure factors depend on, as the projection Q onto them along the
// directions they do not depend on.  A real moment m scatters through every group and vector as
// (sum exp(2 pi i k.L) M) m, so the structure factors do not depend on the directions d with
// Re C d = Im C d = 0 for every such C: K, the common kernel of the rows of all of them.  The
// moment is kept in the complement of K orthogonal in the metric of the cell (the moment
// components are along the unit vectors of a, b, c), which is the subspace the site allows when
// the time-reversal line describes a magnetic group (the average of its members is that
// projection); Q m gives every structure factor that m gives.
std::optional<Matrix> Scattering_Projection(int phase, int g) {
  const auto& value = Atom(g).Slots.Value;
  const auto site = Site_Symmetry_Of(phase, g, QZTV_Math_General::Modulo_Lat(Vec3{value[0], value[1], value[2]}));
  if (!site || site->Groups.empty()) return std::nullopt;
  // An orthonormal basis of the rows, W: K is its orthogonal complement.
  std::vector<Row> basis;
  for (const Vec3& k : site->Vectors)
    for (const Image_Group& group : site->Groups) {
      std::array<std::array<std::complex<double>, 3>, 3> sum{};
      for (const Image_Term& s : group) {
        const double kl = double(k[0]) * s.Lattice[0] + double(k[1]) * s.Lattice[1] + double(k[2]) * s.Lattice[2];
        const std::complex<double> phase_factor = std::polar(1.0, 2.0 * std::numbers::pi * kl);
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            sum[std::size_t(i)][std::size_t(j)] += phase_factor * double(s.Moment[std::size_t(i)][std::size_t(j)]);
      }
      for (const auto& row : sum) {
        Row re{}, im{};
        for (int j = 0; j < 3; ++j) {
          re[std::size_t(j)] = row[std::size_t(j)].real() / double(group.size());
          im[std::size_t(j)] = row[std::size_t(j)].imag() / double(group.size());
        }
        Add_Orthonormal(basis, re);
        Add_Orthonormal(basis, im);
      }
    }
  // The moments kept, V = G^-1 W (v is G-orthogonal to K exactly when G v lies in W), and the
  // projection onto V along K: Q = B (B' G B)^-1 B' G with the columns of B a basis of V.
  const auto& cell = Phase_Pattern(phase, 1).Phase_Pattern_Cell;
  const double deg = std::numbers::pi / 180.0;
  const double ca = std::cos(double(cell[3]) * deg), cb = std::cos(double(cell[4]) * deg), cg = std::cos(double(cell[5]) * deg);
  const Matrix G = {Row{1.0, cg, cb}, Row{cg, 1.0, ca}, Row{cb, ca, 1.0}};
  const double det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) - G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                     G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
  if (std::fabs(det) < 1.0e-9) return std::nullopt;
  Matrix Gi{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      Gi[std::size_t(i)][std::size_t(j)] = (G[std::size_t(i1)][std::size_t(j1)] * G[std::size_t(i2)][std::size_t(j2)] -
                                            G[std::size_t(i1)][std::size_t(j2)] * G[std::size_t(i2)][std::size_t(j1)]) /
                                           det;
    }
  const std::size_t n = basis.size();
  std::vector<Row> B(n);  // the columns of B
  for (std::size_t c = 0; c < n; ++c)
    for (int i = 0; i < 3; ++i) B[c][std::size_t(i)] = Dot(Gi[std::size_t(i)], basis[c]);
  // B' G B = W' G^-1 W, symmetric positive definite; its inverse by Gauss-Jordan.
  std::array<std::array<double, 6>, 3> a{};
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) a[r][c] = Dot(basis[r], B[c]);
    a[r][n + r] = 1.0;
  }
  for (std::size_t c = 0; c < n; ++c) {
    if (std::fabs(a[c][c]) < 1.0e-12) return std::nullopt;
    const double pivot = a[c][c];
    for (auto& v : a[c]) v /= pivot;
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (std::size_t j = 0; j < 2 * n; ++j) a[r][j] -= f * a[c][j];
    }
  }
  // Q = B (B' G B)^-1 W', since B' G = W' G^-1 G = W'.
  Matrix Q{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0.0;
      for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c) v += B[r][std::size_t(i)] * a[r][n + c] * basis[c][std::size_t(j)];
      // Entries are small fractions of the cell's symmetry: rounding noise is taken away.
      Q[std::size_t(i)][std::size_t(j)] = std::fabs(v) < 1.0e-12 ? 0.0 : v;
    }
  return Q;
}


// The coefficients t with row = sum t_k rows[k], when the rows (independent) give it.
std::optional<std::vector<double>> Combination(const std::vector<Row>& rows, const Row& row) {
  const std::size_t n = rows.size();
  std::array<std::array<double, 4>, 3> a{};  // the normal equations with their right-hand side
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) a[i][j] = Dot(rows[i], rows[j]);
    a[i][3] = Dot(rows[i], row);
  }
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t best = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[best][c])) best = r;
    std::swap(a[c], a[best]);
    if (std::fabs(a[c][c]) < 1.0e-12) return std::nullopt;
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (std::size_t j = c; j < 4; ++j) a[r][j] -= f * a[c][j];
    }
  }
  std::vector<double> t(n);
  for (std::size_t i = 0; i < n; ++i) t[i] = a[i][3] / a[i][i];
  Row rebuilt{};
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < 3; ++j) rebuilt[j] += t[i] * rows[i][j];
  for (std::size_t j = 0; j < 3; ++j)
    if (std::fabs(rebuilt[j] - row[j]) > 1.0e-6) return std::nullopt;
  return t;
}

bool Coded(float c) {
  int n = 0;
  float m = 0.0f;
  if (!Split_Codeword(c, n, m) || std::fabs(m) < 0.001f) return false;
  return Job.Aut || n != 0;
}

constexpr const char* Moment_Names[3] = {"Mx", "My", "Mz"};

std::string Atom_Words(const Atom_Record& atom, int phase) {
  return " of atom " + std::string(QZTV_Strings::Trim(atom.Atom_Label)) + platform::Format("(A,I2,A)", " (phase", phase, ")");
}

void Hold_At_Zero(int phase, int g, int i) {
  Atom_Record& atom = Atom(g);
  const std::size_t s = std::size_t(5 + i);
  const int number = Codeword_Number(atom.Slots.Mult[s]);
  atom.Slots.Mult[s] = 0.0f;
  atom.Slots.Value[s] = 0.0f;
  Release_Parameter_Number(number);
  Write_Constraint_Line(" => Moment component " + std::string(Moment_Names[i]) + Atom_Words(atom, phase) +
                        " is zero by the magnetic symmetry of its site: held at 0, not refined");
}

// On axes that are not orthogonal (hexagonal axes above all) the components a site allows are
// coupled: on the twofold axis along a of R -3 m with its time reversal the allowed moments are
// (v/2, v, w), so Mx adds nothing once My is given, though it is not zero.  The moment is put on
// what its site allows (its projection P m, which gives the same intensities), the coded
// components that the allowed moments need are kept (each one whose row of P adds to those
// kept, taken in order among those that scatter at all), and each other coded component follows
// them as the allowed moments do: held at 0 when it is 0 in all of them, tied to the one it is
// a multiple of, else held at its value.  False when the components are not independent
// parameters (tied to one another already), where only the components fixed at zero are held.
bool Keep_Needed_Components(int phase, int g, const std::array<std::array<double, 3>, 3>& p) {
  Atom_Record& atom = Atom(g);
  auto& value = atom.Slots.Value;
  auto& code = atom.Slots.Mult;
  std::array<bool, 3> coded{};
  for (int i = 0; i < 3; ++i) coded[std::size_t(i)] = Coded(code[std::size_t(5 + i)]);
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      const int n = Codeword_Number(code[std::size_t(5 + i)]);
      if (coded[std::size_t(i)] && coded[std::size_t(j)] && n != 0 && n == Codeword_Number(code[std::size_t(5 + j)]))
        return false;
    }
  // The kept components: those that scatter (a column of P that is not zero) and whose row adds
  // to the rows kept, orthogonalised as they come.
  std::vector<int> kept;
  std::vector<Row> kept_rows, basis;
  for (int i = 0; i < 3; ++i) {
    if (!coded[std::size_t(i)]) continue;
    const double column = std::fabs(p[0][std::size_t(i)]) + std::fabs(p[1][std::size_t(i)]) + std::fabs(p[2][std::size_t(i)]);
    if (column < 1.0e-6) continue;
    if (!Add_Orthonormal(basis, p[std::size_t(i)])) continue;
    kept.push_back(i);
    kept_rows.push_back(p[std::size_t(i)]);
  }
  std::vector<int> others;
  for (int i = 0; i < 3; ++i)
    if (coded[std::size_t(i)] && std::find(kept.begin(), kept.end(), i) == kept.end()) others.push_back(i);
  if (others.empty()) return true;
  // The moment on its allowed subspace: the intensities stay as they are.
  const Vec3 m = {value[5], value[6], value[7]};
  for (int i = 0; i < 3; ++i)
    value[std::size_t(5 + i)] = float(p[std::size_t(i)][0] * m[0] + p[std::size_t(i)][1] * m[1] + p[std::size_t(i)][2] * m[2]);
  for (int j : others) {
    const std::size_t s = std::size_t(5 + j);
    const auto t = Combination(kept_rows, p[std::size_t(j)]);
    int driver = -1, terms = 0;
    if (t)
      for (std::size_t k = 0; k < kept.size(); ++k)
        if (std::fabs((*t)[k]) > 1.0e-6) {
          driver = int(k);
          ++terms;
        }
    if (t && terms == 0) {
      Hold_At_Zero(phase, g, j);
      continue;
    }
    const int own = Codeword_Number(code[s]);
    if (t && terms == 1) {
      const int d = kept[std::size_t(driver)];
      float& driver_code = code[std::size_t(5 + d)];
      int n = 0;
      float dm = 0.0f;
      Split_Codeword(driver_code, n, dm);
      if (n == 0) {
        // Automatic numbering: the driver takes its number now, so that the follower can share it.
        n = ++Maximum_Lcode;
        driver_code = Join_Codeword(float(n), dm);
      }
      const float factor = float((*t)[std::size_t(driver)]);
      code[s] = Join_Codeword(float(n), factor * dm);
      Write_Constraint_Line(" => Moment component " + std::string(Moment_Names[j]) + Atom_Words(atom, phase) +
                            " follows " + Moment_Names[d] + " by the magnetic symmetry of its site (" + Moment_Names[j] + " = " +
                            std::string(QZTV_Strings::Strip(platform::Format("(F8.4)", factor))) + " " + Moment_Names[d] +
                            "): refined with it, not on its own");
    } else {
      code[s] = 0.0f;
      Write_Constraint_Line(" => Moment component " + std::string(Moment_Names[j]) + Atom_Words(atom, phase) +
                            " adds nothing to the others by the magnetic symmetry of its site: held at " +
                            std::string(QZTV_Strings::Strip(platform::Format("(F10.5)", value[s]))) + ", not refined");
    }
    if (own != Codeword_Number(code[s])) Release_Parameter_Number(own);
  }
  return true;
}

}  // namespace

std::array<bool, 3> Forbidden_Moment_Components(int phase, int g) {
  const auto q = Scattering_Projection(phase, g);
  if (!q) return {};
  // A component whose column of Q is zero adds nothing to any structure factor of the run.
  std::array<bool, 3> forbidden{};
  for (int i = 0; i < 3; ++i)
    forbidden[std::size_t(i)] =
        std::fabs((*q)[0][std::size_t(i)]) + std::fabs((*q)[1][std::size_t(i)]) + std::fabs((*q)[2][std::size_t(i)]) < 1.0e-6;
  return forbidden;
}

namespace {

void Hold_Forbidden_Components(int phase, int g) {
  Atom_Record& atom = Atom(g);
  if (atom.N_t != 1 && atom.N_t != 3) return;
  // Components of the crystal-and-magnetic routes only: slots 6..8 hold a modulus and two angles
  // when Jbt is negative, and the magnetic-only routes take the matrices as the user gave them.
  if (Phase(phase).Jbt != 10) return;
  auto& code = atom.Slots.Mult;
  if (!Coded(code[5]) && !Coded(code[6]) && !Coded(code[7])) return;
  if (const auto q = Scattering_Projection(phase, g))
    if (Keep_Needed_Components(phase, g, *q)) return;
  const auto forbidden = Forbidden_Moment_Components(phase, g);
  for (int i = 0; i < 3; ++i)
    if (forbidden[std::size_t(i)] && Coded(code[std::size_t(5 + i)])) Hold_At_Zero(phase, g, i);
}

// A component as the line gives it; the rounding of angles (cos 90 degrees) is no component.
std::string Number_Text(double v) {
  return std::string(QZTV_Strings::Strip(platform::Format("(F10.4)", std::fabs(v) < 5.0e-5 ? 0.0f : float(v))));
}

}  // namespace

void Hold_Forbidden_Moments(int phase, int g) {
  Moments_Given.erase(g);
  const auto& value = Atom(g).Slots.Value;
  const Vec3 given = {value[5], value[6], value[7]};
  Hold_Forbidden_Components(phase, g);
  if (Vec3{value[5], value[6], value[7]} != given) Moments_Given[g] = given;
}

std::optional<std::string> Moment_Forbidden_By_Site(int phase, int g, const Vec3& moment) {
  const auto given = Moments_Given.find(g);
  const Vec3 m = given != Moments_Given.end() ? given->second : moment;
  const double size = std::fabs(m[0]) + std::fabs(m[1]) + std::fabs(m[2]);
  if (!(size > 1.0e-6)) return std::nullopt;
  const auto q = Scattering_Projection(phase, g);
  if (!q) return std::nullopt;
  double kept = 0.0;
  for (int i = 0; i < 3; ++i)
    kept += std::fabs((*q)[std::size_t(i)][0] * m[0] + (*q)[std::size_t(i)][1] * m[1] + (*q)[std::size_t(i)][2] * m[2]);
  if (kept > 1.0e-5 * size) return std::nullopt;
  // The components the site forbids on their own and the moment has, else the direction itself.
  std::string along;
  for (int i = 0; i < 3; ++i) {
    const double column =
        std::fabs((*q)[0][std::size_t(i)]) + std::fabs((*q)[1][std::size_t(i)]) + std::fabs((*q)[2][std::size_t(i)]);
    if (std::fabs(m[std::size_t(i)]) > 1.0e-6 && column < 1.0e-6)
      along += std::string(along.empty() ? "" : ", ") + Moment_Names[i];
  }
  if (along.empty()) along = "(" + Number_Text(m[0]) + ", " + Number_Text(m[1]) + ", " + Number_Text(m[2]) + ")";
  const Atom_Record& atom = Atom(g);
  return "  -> The magnetic symmetry of the site of atom " + std::string(QZTV_Strings::Trim(atom.Atom_Label)) +
         platform::Format("(A,I0,A)", " (phase ", phase, ")") + " allows no moment along " + along +
         ": the starting moment (" + Number_Text(m[0]) + ", " + Number_Text(m[1]) + ", " + Number_Text(m[2]) +
         ") along a, b, c scatters nothing, and from it this parameter has no derivative;" +
         " start the moment along a direction the site allows";
}

}  // namespace Refinement_Codes

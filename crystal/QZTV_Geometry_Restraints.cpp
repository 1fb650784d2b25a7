// Geometry: the distance and angle listing of a structure with standard deviations, its
// restraint proposals (control-file and KXQ lines) and its CIF geometry loops.
#include "crystal/QZTV_Geometry.h"

#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"
#include "symmetry/QZTV_Symmetry_Settings.h"

#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace QZTV_Geometry {

namespace detail {

using platform::Write;
using QZTV_Symmetry::detail::Pad;

std::string Value_Sigma_Field(float value, float sigma, int width) {
  return Pad(QZTV_Strings::Value_Sigma_Text(value, sigma, 20), 20).substr(0, std::size_t(std::min(width, 20)));
}

std::string Translation_Field(const Vec3& t) { return Pad(QZTV_Strings::Vector_To_Fraction_Text_9(t), 40); }

void Write_Distance_Header(int unit, float dmax, std::string_view name, const Vec3& x, std::string_view columns) {
  Write(unit, "(/,/,a)", Hyphen_Line);
  Write(unit, "(a,f8.4,a,a,3f8.4)", "    Distances less than", dmax, "  to atom: ", name, x);
  Write(unit, "(a,/,/)", Hyphen_Line);
  Write(unit, "(/,/,a,/,/)", columns);
}

void Write_Angle_Header(int unit, std::string_view name, const Vec3& x) {
  constexpr std::string_view line = "   -------------------------------------------------------";
  Write(unit, "(/,/,a)", line);
  Write(unit, "(a,a,3f8.4)", "   -  Angles around atom: ", name, x);
  Write(unit, "(a,/)", line);
}

Search_Bounds Bounds(const Cell_Type& cell, float dmax, float extra) {
  Search_Bounds b;
  for (int m = 0; m < 3; ++m) {
    b.Spacing[m] = 1.0f / cell.Rec_Lengths[m];
    b.Shift[m] = QZTV_Symmetry::detail::Nint(dmax / cell.Cell_Lengths[m] + extra);
  }
  return b;
}

bool Far_Along_Axis(const Vec3& z, const Vec3& x0, const Search_Bounds& b, float dmax) {
  for (int m = 0; m < 3; ++m)
    if (std::fabs(z[m] - x0[m]) * b.Spacing[m] > dmax) return true;
  return false;
}

bool Repeats(const Vec3& z, const std::vector<Vec3>& images) {
  for (const Vec3& e : images)
    if (std::fabs(z[0] - e[0]) + std::fabs(z[1] - e[1]) + std::fabs(z[2] - e[2]) <= 0.001f) return true;
  return false;
}

}  // namespace detail

namespace {

using detail::Value_Sigma_Field;
using platform::Format;
using platform::Write;
using QZTV_Strings::Trim;
using QZTV_Symmetry::detail::Left_Justify;
using QZTV_Symmetry::detail::Pad;

constexpr int Line_Length = 132;

// Six characters: a label of one character after two blanks, of two to five after one blank.
std::string short_label(std::string_view label) {
  const int n = QZTV_Strings::Len_Trim(label);
  std::string s(label.substr(0, std::size_t(n)));
  if (n == 1) s = "  " + s;
  else if (n >= 2 && n <= 5) s = " " + s;
  return Pad(s, 6);
}

// " nnn_abc": the operator number and the cell shift as digits shift + 5.
std::string cif_code(int k, const Vec3& t) {
  return Format("(a,i3,a,3i1)", " ", k, "_", int(std::lround(t[0] + 5.0f)), int(std::lround(t[1] + 5.0f)),
                int(std::lround(t[2] + 5.0f)));
}

std::string kxq_code(int k, const Vec3& t) { return std::string(Trim(QZTV_Symmetry::Get_Symmetry_Code(k, t))); }

Vec3 restraints_add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// The central atom of a search is its own atom, unrotated.
constexpr Mat3I Identity_Rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// An atom of the list seen through an operator: its image z = R x + t.
struct Site {
  int atom = 0;  // from 1
  const Mat3I* rotation = nullptr;
  Vec3 position{};
};

// The variance of g over a covariance (count x count, row by row) or, without one, over independent
// variances; 0 when it cancels to rounding against the magnitudes of the terms that made it.
double Variance_Over(int count, const std::vector<double>& covariance, const std::vector<double>& variances,
                     const Parameter_Terms& g, const Parameter_Terms& magnitudes) {
  double var = 0.0, scale = 0.0;
  const bool full = !covariance.empty();
  const std::size_t n = std::size_t(count);
  for (std::size_t i = 0; i < g.size(); ++i)
    for (std::size_t k = 0; k < g.size(); ++k) {
      const std::size_t x = std::size_t(g[i].Parameter), y = std::size_t(g[k].Parameter);
      double c = 0.0;
      if (full) c = covariance[x * n + y];
      else if (x == y) c = variances[x];
      var += g[i].Multiplier * g[k].Multiplier * c;
      scale += magnitudes[i].Multiplier * magnitudes[k].Multiplier * std::fabs(c);
    }
  return var > 1.0e-10 * scale ? var : 0.0;
}

// The gradient of one distance or angle in the parameters of a dependence.  Beside each entry
// goes the sum of the magnitudes of the terms that made it: an entry that cancels to rounding
// (an angle that cell edges held equal cannot change, a bond that a special position keeps on
// its axis) is no spread, and the quantity then has a standard deviation of 0.
class Gradient {
 public:
  explicit Gradient(const Parameter_Dependence& dependence) : dep_(dependence) {}

  // g: the derivative with respect to the fractional coordinates of the site's image.
  void Point(const Site& site, const std::array<double, 3>& g) {
    const auto& terms = dep_.Coordinates[std::size_t(site.atom - 1)];
    const Mat3I& r = *site.rotation;
    for (int k = 0; k < 3; ++k) {
      double v = 0.0, a = 0.0;
      for (int m = 0; m < 3; ++m) {
        v += double(r[m][k]) * g[std::size_t(m)];
        a += std::fabs(double(r[m][k]) * g[std::size_t(m)]);
      }
      Add(terms[std::size_t(k)], v, a);
    }
  }
  // g: the derivative with respect to cell parameter p (per angstrom, per degree).
  void Cell(int p, double g) { Add(dep_.Cell[std::size_t(p)], g, std::fabs(g)); }

  double Sigma() const {
    return std::sqrt(Variance_Over(dep_.Parameter_Count, dep_.Covariance, dep_.Variances, values_, magnitudes_));
  }
  const Parameter_Terms& Values() const { return values_; }
  const Parameter_Terms& Magnitudes() const { return magnitudes_; }

 private:
  void Add(const Parameter_Terms& terms, double v, double a) {
    Add_Terms(values_, terms, v);
    magnitudes_.resize(values_.size());
    for (const Parameter_Term& t : terms) {
      std::size_t i = 0;
      while (values_[i].Parameter != t.Parameter) ++i;
      magnitudes_[i].Parameter = t.Parameter;
      magnitudes_[i].Multiplier += a * std::fabs(t.Multiplier);
    }
  }
  const Parameter_Dependence& dep_;
  // Side by side: each parameter's derivative, and the sum of the magnitudes of its terms.
  Parameter_Terms values_, magnitudes_;
};

using D3 = std::array<double, 3>;

// The Cartesian geometry the propagations share: the cell's matrix and its derivatives, the
// angle derivatives turned per degree, in double precision.
struct Cartesian_Frame {
  std::array<D3, 3> m{};
  std::array<std::array<D3, 3>, 6> d{};

  Cartesian_Frame(const Cell_Type& cell, const Cell_Derivative_Set& derivatives) {
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) {
        m[i][j] = double(cell.Cr_Orth_cel[i][j]);
        for (std::size_t p = 0; p < 6; ++p)
          d[p][i][j] = double(derivatives[p][i][j]) * (p < 3 ? 1.0 : 3.14159265358979323846 / 180.0);
      }
  }
  static D3 difference(const Vec3& a, const Vec3& b) {
    return {double(a[0]) - double(b[0]), double(a[1]) - double(b[1]), double(a[2]) - double(b[2])};
  }
  static D3 apply(const std::array<D3, 3>& a, const D3& x) {
    D3 r{};
    for (std::size_t i = 0; i < 3; ++i) r[i] = a[i][0] * x[0] + a[i][1] * x[1] + a[i][2] * x[2];
    return r;
  }
  D3 transposed(const D3& v) const {
    D3 r{};
    for (std::size_t j = 0; j < 3; ++j) r[j] = m[0][j] * v[0] + m[1][j] * v[1] + m[2][j] * v[2];
    return r;
  }
  static double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
  static D3 scaled(const D3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
  static D3 minus(const D3& a) { return {-a[0], -a[1], -a[2]}; }

  // Q depends on the Cartesian vectors u = M (z1 - z0) and w = M (z2 - z0) through the
  // derivatives qu and qw: every site and cell parameter gets its share.
  void Add_Pair(Gradient& g, const Site& s0, const Site& s1, const Site& s2, const D3& qu, const D3& qw) const {
    const D3 f1 = transposed(qu), f2 = transposed(qw);
    g.Point(s1, f1);
    g.Point(s2, f2);
    g.Point(s0, {-f1[0] - f2[0], -f1[1] - f2[1], -f1[2] - f2[2]});
    const D3 x1 = difference(s1.position, s0.position), x2 = difference(s2.position, s0.position);
    for (std::size_t p = 0; p < 6; ++p) g.Cell(int(p), dot(qu, apply(d[p], x1)) + dot(qw, apply(d[p], x2)));
  }

  Gradient Distance_Gradient(const Parameter_Dependence& dep, const Site& s1, const Site& s2) const {
    const D3 v = apply(m, difference(s2.position, s1.position));
    const double length = std::sqrt(dot(v, v));
    Gradient g(dep);
    Add_Pair(g, s1, s2, s1, scaled(v, 1.0 / length), D3{});
    return g;
  }
  double Distance_Sigma(const Parameter_Dependence& dep, const Site& s1, const Site& s2) const {
    return Distance_Gradient(dep, s1, s2).Sigma();
  }

  // The angle s1-s0-s2 at s0, in degrees.  On a line (a right angle's sine below 1e-6 of
  // either 0 or 180 degrees) the angle has no gradient; its spread is that of the bend, taken
  // as the mean of its two components across the line.
  double Angle_Sigma(const Parameter_Dependence& dep, const Site& s0, const Site& s1, const Site& s2) const {
    constexpr double rad = 180.0 / 3.14159265358979323846;
    const D3 u = apply(m, difference(s1.position, s0.position)), w = apply(m, difference(s2.position, s0.position));
    const double lu = std::sqrt(dot(u, u)), lw = std::sqrt(dot(w, w));
    const double c = dot(u, w) / (lu * lw);
    const D3 cross{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double sine = std::sqrt(dot(cross, cross)) / (lu * lw);
    if (sine > 1.0e-6) {
      D3 qu{}, qw{};
      for (std::size_t k = 0; k < 3; ++k) {
        qu[k] = -(w[k] / (lu * lw) - c * u[k] / (lu * lu)) / sine * rad;
        qw[k] = -(u[k] / (lu * lw) - c * w[k] / (lw * lw)) / sine * rad;
      }
      Gradient g(dep);
      Add_Pair(g, s0, s1, s2, qu, qw);
      return g.Sigma();
    }
    const D3 e = scaled(u, 1.0 / lu);
    // A unit vector across the line, from the axis the line is least along, and a second one.
    const std::size_t k0 = std::fabs(e[0]) <= std::fabs(e[1]) && std::fabs(e[0]) <= std::fabs(e[2]) ? 0
                           : std::fabs(e[1]) <= std::fabs(e[2])                                     ? 1
                                                                                                     : 2;
    D3 axis{};
    axis[k0] = 1.0;
    D3 e1{axis[0] - e[0] * e[k0], axis[1] - e[1] * e[k0], axis[2] - e[2] * e[k0]};
    e1 = scaled(e1, 1.0 / std::sqrt(dot(e1, e1)));
    const D3 e2{e[1] * e1[2] - e[2] * e1[1], e[2] * e1[0] - e[0] * e1[2], e[0] * e1[1] - e[1] * e1[0]};
    const double side = c < 0.0 ? 1.0 : -1.0;  // the bend is that of u/|u| + w/|w| at 180, u/|u| - w/|w| at 0
    double sum = 0.0;
    for (const D3& across : {e1, e2}) {
      Gradient g(dep);
      Add_Pair(g, s0, s1, s2, scaled(across, rad / lu), scaled(across, side * rad / lw));
      const double s = g.Sigma();
      sum += s * s;
    }
    return std::sqrt(0.5 * sum);
  }
};

// One neighbour of the current central atom, as the angle pass needs it.
struct Neighbour_Work {
  Vec3 position{};
  Vec3 sigma{};  // coordinate sigmas of the atom the neighbour is an image of
  Vec3 shift{};
  Mat3I rotation{};  // of the operator that makes the image
};

class Restraints_Run {
 public:
  Restraints_Run(float dmax, float dangl, const Cell_Type& cell, const SpaceGroup_Type& group,
                 const Atom_Set_Type& atoms, const Parameter_Dependence& dependence)
      : dmax_(dmax), dangl_(dangl), cell_(cell), group_(group), atoms_(atoms), dependence_(dependence) {}

  int listing = 0;     // 0: none
  int restraints = 0;  // 0: none (the unit is open while set)
  int cif = 0;         // 0: none
  float rdmax = 0.0f;
  float ramin = 45.0f;

  void Open_Restraints(int unit, std::string_view file);
  void Write_Cif_Head();
  bool Run();
  void Finish(bool complete);

 private:
  float dmax_, dangl_;
  const Cell_Type& cell_;
  const SpaceGroup_Type& group_;
  const Atom_Set_Type& atoms_;
  const Parameter_Dependence& dependence_;
  Cell_Derivative_Set derivatives_{};
  std::optional<Cartesian_Frame> frame_;
  std::vector<int> rotation_index_;
  std::vector<Neighbour_Work> work_;
  // The stores grow as needed: every restraint and geometry line is kept and counted.
  std::vector<std::string> distance_lines_, dfix_lines_, afix_lines_, cif_bonds_, cif_angles_;
  // What the stored lines are told apart by, so that a new line is looked up at once rather
  // than compared with every line kept: a distance line by its pair of labels (in either
  // order) and its printed values, an angle line by its text up to its first "_".
  std::unordered_set<std::string> distance_keys_, afix_keys_;

  std::string label(int atom) const { return atoms_.Atom[std::size_t(atom - 1)].Label; }
  bool Search_Atom(int i, const detail::Search_Bounds& bounds);
  void Propose_Distance(int i, int j, int k, const Vec3& t, float d, float sd);
  void Angle_Pass(int i);
  void Propose_Angles(int i, int a, int b, float th_i, float th_a, float th_b, float s_i, float s_a, float s_b);
  void Store_Afix(std::vector<std::string>& batch);
};

void Restraints_Run::Open_Restraints(int unit, std::string_view file) {
  platform::Open_Options opt;
  opt.status = platform::File_Status::Replace;
  opt.action = platform::File_Action::Write;
  const std::string name = file.empty() ? std::string(Default_Restraints_File) : std::string(Trim(file));
  if (platform::Open_Unit(unit, name, opt) != 0) {
    // The neighbours are still searched and stored; only the file is missing.
    Set_Geometry_Error(" => The restraints file cannot be opened: " + name);
    return;
  }
  restraints = unit;
  static constexpr std::string_view header[] = {
      " FILE with lines for soft distance and angle constraints (restraints).",
      " It is intended to help editing PCR files with restraints by pasting, ",
      " after correcting the values as wished, to the appropriate lines.  ",
      " Lines with repeated identical distances have been excluded because symmetry ",
      " already force a hard constraint.",
      " Accidental coincidences have also been excluded, check that in list of distances! ",
      "",
      " Warning! ",
      " Symmetry constrained angles have not been eliminated,",
      " this has to be performed by hand!",
      ""};
  for (std::string_view line : header) Write(restraints, "(a)", line);
  const int first = group_.Hexagonal_Axes ? 25 : 1, last = group_.Hexagonal_Axes ? 36 : 24;
  rotation_index_.assign(std::size_t(group_.Multiplicity), 0);
  for (int k = 0; k < group_.Multiplicity; ++k)
    QZTV_Symmetry::Get_Rotation_Index(group_.Operators[std::size_t(k)].Rotation, first, last,
                                      rotation_index_[std::size_t(k)]);
}

void Restraints_Run::Write_Cif_Head() {
  const std::string rule = "#=============================================================================#";
  Write(cif, "(a)", " ");
  Write(cif, "(a)", rule);
  Write(cif, "(a)", "#                      UNIT CELL INFORMATION                                  #");
  Write(cif, "(a)", rule);
  Write(cif, "(a)", "_symmetry_cell_setting                " + std::string(Trim(group_.Crystal_System)));
  Write(cif, "(a)", "_symmetry_space_group_name_H-M       '" + std::string(Trim(group_.HM_Symbol)) + "'");
  Write(cif, "(a)", "_symmetry_space_group_name_Hall      '" + std::string(Trim(group_.Hall_Symbol)) + "'");
  Write(cif, "(a)", " ");
  Write(cif, "(a)", "loop_");
  Write(cif, "(a)", "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'");
  for (int k = 0; k < group_.Multiplicity; ++k)
    Write(cif, "(a)", "'" + std::string(Trim(group_.Operator_Texts[std::size_t(k)])) + "'");
  Write(cif, "(a)", " ");
  Write(cif, "(a)", rule);
  Write(cif, "(a)", "#                       MOLECULAR GEOMETRY                                    #");
  Write(cif, "(a)", rule);
}

bool Restraints_Run::Run() {
  // The derivatives must belong to the Cartesian frame of the cell's own matrix.
  QZTV_Cell_Metrics::Cell_Derivatives(cell_, derivatives_, cell_.Frame_Letter);
  frame_.emplace(cell_, derivatives_);
  const detail::Search_Bounds bounds = detail::Bounds(cell_, dmax_, 2.5f);
  for (int i = 1; i <= atoms_.N_Atoms; ++i) {
    if (!Search_Atom(i, bounds)) return false;
    if (dangl_ > 0.001f) Angle_Pass(i);
  }
  return true;
}

bool Restraints_Run::Search_Atom(int i, const detail::Search_Bounds& bounds) {
  const auto& ai = atoms_.Atom[std::size_t(i - 1)];
  const Vec3 xi = ai.X;
  const std::string li = short_label(ai.Label);
  if (listing) detail::Write_Distance_Header(listing, dmax_, li, xi, detail::Column_Header);
  auto& table = Neighbour_Table;
  work_.clear();
  int count = 0;
  for (int j = 1; j <= atoms_.N_Atoms; ++j) {
    const auto& aj = atoms_.Atom[std::size_t(j - 1)];
    const std::string lj = short_label(aj.Label);
    std::vector<Vec3> images{xi};
    const bool room = detail::For_Each_Image(group_, group_.Multiplicity, false, bounds, aj.X,
                                             [&](int k, const Vec3& t, const Vec3& z) {
      if (!detail::Fresh_Image(z, xi, bounds, dmax_, images)) return true;
      float d, sd;
      const Mat3I& rotation = group_.Operators[std::size_t(k - 1)].Rotation;
      Distance_Sigma(cell_, derivatives_, xi, z, ai.X_Sigma, aj.X_Sigma, Identity_Rotation, rotation, d, sd);
      if (d > dmax_ || d < 0.001f) return true;
      const Gradient g = frame_->Distance_Gradient(dependence_, Site{i, &Identity_Rotation, xi}, Site{j, &rotation, z});
      sd = float(g.Sigma());
      if (++count > table.Max_Neighbours) {
        Set_Geometry_Error(" => Too many distances around atom: " + li);
        return false;
      }
      const std::size_t at = std::size_t(i - 1) * std::size_t(table.Max_Neighbours) + std::size_t(count - 1);
      table.Neighbour_Gradient[at] = g.Values();
      table.Neighbour_Magnitude[at] = g.Magnitudes();
      images.push_back(z);
      table.Neighbour_Distance(count, i) = d;
      table.Neighbour_Sigma(count, i) = sd;
      table.Neighbour_Atom(count, i) = j;
      table.Neighbour_Operator(count, i) = k;
      table.Neighbour_Translation(count, i) = t;
      work_.push_back({z, aj.X_Sigma, t, rotation});
      if (listing)
        Write(listing, "(a,3i4,a,a,a,a,a,a12,3F8.4,a,t85,a)", " ", i, j, k, "  (", li, ")-(", lj, "):",
              Value_Sigma_Field(d, sd, 20), z, "  " + detail::Translation_Field(t),
              Trim(group_.Operator_Texts[std::size_t(k - 1)]));
      if (restraints && d <= rdmax) Propose_Distance(i, j, k, t, d, sd);
      if (cif)
        cif_bonds_.push_back(std::string(Trim(label(i))) + "  " + std::string(Trim(label(j))) + " " +
                             Value_Sigma_Field(d, sd, 12) + Pad(cif_code(k, t) + " ?", 12));
      return true;
    });
    if (!room) return false;
  }
  table.Neighbour_Count[std::size_t(i - 1)] = count;
  return true;
}

void Restraints_Run::Propose_Distance(int i, int j, int k, const Vec3& t, float d, float sd) {
  const Vec3 full = restraints_add(t, group_.Operators[std::size_t(k - 1)].Translation);
  const std::string line = Pad(Format("(a4,2x,a4,i5,3f10.5,5x,2f7.4)", Pad(label(i), 20), Pad(label(j), 20),
                                      rotation_index_[std::size_t(k - 1)], full, d, sd),
                               Line_Length);
  // Symmetry makes many distances equal: one line per pair of labels and printed values.
  const std::string a = line.substr(0, 4), b = line.substr(6, 4);
  if (!distance_keys_.insert((a < b ? a + b : b + a) + line.substr(50)).second) return;
  distance_lines_.push_back(line);
  dfix_lines_.push_back(Format("(a,2f9.5)", "DFIX ", d, sd) + "  " + std::string(Trim(label(i))) + "  " +
                        std::string(Trim(label(j))) + kxq_code(k, t));
}

void Restraints_Run::Angle_Pass(int i) {
  const auto& ai = atoms_.Atom[std::size_t(i - 1)];
  const std::string li = short_label(ai.Label);
  if (restraints)
    Write(restraints, "(a,a)", "=> Help for possible angle restraints around atom ", Pad(ai.Label, 20));
  if (listing) detail::Write_Angle_Header(listing, li, ai.X);
  const auto& table = Neighbour_Table;
  const int count = table.Neighbour_Count[std::size_t(i - 1)];
  auto within = [&](float d) { return d >= 0.001f && d <= dangl_; };
  for (int a = 1; a <= count; ++a) {
    const float da = table.Neighbour_Distance(a, i), sa = table.Neighbour_Sigma(a, i);
    if (!within(da)) continue;
    for (int b = a + 1; b <= count; ++b) {
      const float db = table.Neighbour_Distance(b, i), sb = table.Neighbour_Sigma(b, i);
      if (!within(db)) continue;
      const Neighbour_Work& wa = work_[std::size_t(a - 1)];
      const Neighbour_Work& wb = work_[std::size_t(b - 1)];
      float dab, sab;
      Distance_Sigma(cell_, derivatives_, wb.position, wa.position, wb.sigma, wa.sigma, wb.rotation, wa.rotation, dab,
                     sab);
      if (dab < 1.0e-4f) continue;
      const Site centre{i, &Identity_Rotation, ai.X}, site_a{table.Neighbour_Atom(a, i), &wa.rotation, wa.position},
          site_b{table.Neighbour_Atom(b, i), &wb.rotation, wb.position};
      sab = float(frame_->Distance_Sigma(dependence_, site_b, site_a));
      const double apex_i = Apex_Angle(cell_, wa.position, ai.X, wb.position);
      const double apex_b = Apex_Angle(cell_, ai.X, wb.position, wa.position);
      const float th_i = float(apex_i), th_b = float(apex_b), th_a = float(180.0 - apex_i - apex_b);
      // Each angle through its own gradient: the three distances of a triangle are not independent.
      const float s_i = float(frame_->Angle_Sigma(dependence_, centre, site_a, site_b));
      const float s_b = float(frame_->Angle_Sigma(dependence_, site_b, centre, site_a));
      const float s_a = float(frame_->Angle_Sigma(dependence_, site_a, centre, site_b));
      const std::string la = short_label(label(table.Neighbour_Atom(a, i)));
      const std::string lb = short_label(label(table.Neighbour_Atom(b, i)));
      if (listing) {
        Write(listing, "(/,a,3a21)", "     Atm-1   Atm-2   Atm-3           ", " d12 =" + Value_Sigma_Field(da, sa, 20),
              "  d23 =" + Value_Sigma_Field(db, sb, 20), "   d13 =" + Value_Sigma_Field(dab, sab, 20));
        Write(listing, "(3(a,a,a,a,a,a,a,a12,/),a,a,a,3f9.5,a,a,a,3f9.5)",
              "    (", la, ")-(", li, ")-(", lb, "):", Value_Sigma_Field(th_i, s_i, 20),
              "    (", li, ")-(", lb, ")-(", la, "):", Value_Sigma_Field(th_b, s_b, 20),
              "    (", li, ")-(", la, ")-(", lb, "):", Value_Sigma_Field(th_a, s_a, 20),
              "         (", la, ") :", wa.position, "  (", lb, ") :", wb.position);
      }
      if (restraints) Propose_Angles(i, a, b, th_i, th_a, th_b, s_i, s_a, s_b);
      if (cif && th_i > 45.0f) {
        const int ka = table.Neighbour_Operator(a, i), kb = table.Neighbour_Operator(b, i);
        cif_angles_.push_back(std::string(Trim(label(table.Neighbour_Atom(a, i)))) + " " +
                              std::string(Trim(ai.Label)) + " " +
                              std::string(Trim(label(table.Neighbour_Atom(b, i)))) + Value_Sigma_Field(th_i, s_i, 12) +
                              " " + std::string(Trim(cif_code(ka, wa.shift))) + " " +
                              std::string(Trim(cif_code(kb, wb.shift))) + " ?");
      }
    }
  }
}

void Restraints_Run::Propose_Angles(int i, int a, int b, float th_i, float th_a, float th_b, float s_i, float s_a,
                                    float s_b) {
  const auto& table = Neighbour_Table;
  const std::string lab_i = Pad(label(i), 20);
  const std::string lab_i_trim(Trim(lab_i));
  const int ka = table.Neighbour_Operator(a, i), kb = table.Neighbour_Operator(b, i);
  const Vec3 ta = work_[std::size_t(a - 1)].shift, tb = work_[std::size_t(b - 1)].shift;
  const int ra = rotation_index_[std::size_t(ka - 1)], rb = rotation_index_[std::size_t(kb - 1)];
  const Vec3 full_a = restraints_add(ta, group_.Operators[std::size_t(ka - 1)].Translation);
  const Vec3 full_b = restraints_add(tb, group_.Operators[std::size_t(kb - 1)].Translation);
  const std::string la = short_label(label(table.Neighbour_Atom(a, i)));
  const std::string lb = short_label(label(table.Neighbour_Atom(b, i)));
  const std::string la_code = std::string(Trim(la)) + kxq_code(ka, ta);
  const std::string lb_code = std::string(Trim(lb)) + kxq_code(kb, tb);
  auto untransformed = [](int r, const Vec3& t) {
    return r == 1 && std::fabs(t[0]) + std::fabs(t[1]) + std::fabs(t[2]) < 0.001f;
  };
  constexpr std::string_view fmt = "(3(a6,1x),i3,i4,1x,3f8.4,1x,3f8.4,2f7.2)";
  auto afix = [](float angle, float sigma, const std::string& names) {
    return Format("(a,2f9.3)", "AFIX ", angle, sigma) + names;
  };
  std::vector<std::string> batch;
  if (th_a >= ramin) {
    Write(restraints, fmt, lab_i, la, lb, ra, rb, full_a, full_b, th_a, s_a);
    batch.push_back(afix(th_a, s_a, "  " + lab_i_trim + " " + la_code + " " + lb_code));
  }
  if (th_b >= ramin) {
    Write(restraints, fmt, lab_i, lb, la, rb, ra, full_b, full_a, th_b, s_b);
    batch.push_back(afix(th_b, s_b, "  " + lab_i_trim + " " + lb_code + " " + la_code));
  }
  if (th_i >= ramin && untransformed(ra, full_a)) {
    Write(restraints, fmt, Left_Justify(la), lab_i, lb, 1, rb, full_a, full_b, th_i, s_i);
    batch.push_back(afix(th_i, s_i, " " + std::string(Trim(la)) + "  " + lab_i_trim + " " + lb_code));
  }
  if (th_i >= ramin && untransformed(rb, full_b)) {
    Write(restraints, fmt, Left_Justify(lb), " " + lab_i, la, 1, ra, full_b, full_a, th_i, s_i);
    batch.push_back(afix(th_i, s_i, " " + std::string(Trim(lb)) + "  " + lab_i_trim + " " + la_code));
  }
  Store_Afix(batch);
}

// The first lines proposed are all kept; a later one is dropped when its text up to and
// including its first "_" (all of it without one) begins a kept line.
// A kept line begins with the leading part of a new one exactly when its own leading part is the
// same text: a part that ends in the first "_" holds no other, and a whole line without one is
// only begun by an equal line.
void Restraints_Run::Store_Afix(std::vector<std::string>& batch) {
  const bool keep_all = afix_lines_.empty();
  for (std::string& line : batch) {
    line = Pad(line, Line_Length);
    const std::size_t u = line.find('_');
    const bool fresh = afix_keys_.insert(line.substr(0, u == std::string::npos ? line.size() : u + 1)).second;
    if (!fresh && !keep_all) continue;
    afix_lines_.push_back(line);
  }
}

void Restraints_Run::Finish(bool complete) {
  if (restraints) {
    const int n = int(distance_lines_.size());
    Write(restraints, "(/,a,i5)", "=> Total number of independent distances: ", n);
    Write(restraints, "(a,/)", "   List of possible restraints: ");
    Write(restraints, "(a)", " At1   At2  ITnum     T1        T2        T3          DIST   SIGMA");
    for (const std::string& s : distance_lines_) Write(restraints, "(a)", "  " + std::string(Trim(s)));
    Write(restraints, "(/,a)", "   ========================================= ");
    Write(restraints, "(a)", "   List of possible restraints in KXQ format ");
    Write(restraints, "(a,/)", "   ========================================= ");
    Write(restraints, "(/,a,i5)", "=> Total number of independent distance restraints: ", n);
    for (const std::string& s : dfix_lines_) Write(restraints, "(a)", Trim(s));
    Write(restraints, "(/,a,i5)", "=> Total number of possible angle restraints: ", int(afix_lines_.size()));
    for (const std::string& s : afix_lines_) Write(restraints, "(a)", Trim(s));
    platform::Close_Unit(restraints);
    restraints = 0;
  }
  if (cif && complete) {
    if (!cif_bonds_.empty()) {
      for (std::string_view s : {"loop_", "   _geom_bond_atom_site_label_1", "   _geom_bond_atom_site_label_2",
                                 "   _geom_bond_distance", "   _geom_bond_site_symmetry_2", "   _geom_bond_publ_flag"})
        Write(cif, "(a)", s);
      for (const std::string& s : cif_bonds_) Write(cif, "(a)", Trim(s));
    }
    if (!cif_angles_.empty()) {
      for (std::string_view s : {"", "loop_", "   _geom_angle_atom_site_label_1", "   _geom_angle_atom_site_label_2",
                                 "   _geom_angle_atom_site_label_3", "   _geom_angle", "   _geom_angle_site_symmetry_1",
                                 "   _geom_angle_site_symmetry_3", "   _geom_angle_publ_flag"})
        Write(cif, "(a)", s);
      for (const std::string& s : cif_angles_) Write(cif, "(a)", Trim(s));
    }
  }
}

}  // namespace

Parameter_Dependence Independent_Dependence(const Cell_Type& cell, const Atom_Set_Type& atoms) {
  Parameter_Dependence dep;
  const int n = std::max(0, std::min(atoms.N_Atoms, int(atoms.Atom.size())));
  dep.Coordinates.resize(std::size_t(n));
  auto parameter = [&dep](double sigma, Parameter_Terms& terms) {
    if (sigma == 0.0) return;
    terms.push_back({dep.Parameter_Count++, 1.0});
    dep.Variances.push_back(sigma * sigma);
  };
  for (std::size_t i = 0; i < std::size_t(n); ++i)
    for (std::size_t k = 0; k < 3; ++k) parameter(double(atoms.Atom[i].X_Sigma[k]), dep.Coordinates[i][k]);
  for (std::size_t p = 0; p < 3; ++p) parameter(double(cell.Length_Sigmas[p]), dep.Cell[p]);
  for (std::size_t p = 0; p < 3; ++p) parameter(double(cell.Angle_Sigmas[p]), dep.Cell[3 + p]);
  return dep;
}

void Distances_Angles_Restraints(float dmax, float dangl, const Cell_Type& cell, const SpaceGroup_Type& group,
                                 const Atom_Set_Type& atoms, std::optional<int> listing_unit,
                                 std::optional<int> restraints_unit, std::optional<int> cif_unit,
                                 std::optional<std::string_view> restraints_file, std::optional<float> rdmax,
                                 std::optional<float> ramin, const Parameter_Dependence* dependence) {
  Clear_Module_Error();
  int max_neighbours = 0;
  Allocate_Neighbour_Table(atoms.N_Atoms, group.Multiplicity, dmax, max_neighbours);
  if (Geometry_Error) return;
  // The dependence must know every atom of the list; one that does not is not used.
  const bool given = dependence && int(dependence->Coordinates.size()) >= atoms.N_Atoms;
  const Parameter_Dependence independent = given ? Parameter_Dependence{} : Independent_Dependence(cell, atoms);
  const Parameter_Dependence& used = given ? *dependence : independent;
  Restraints_Run run(dmax, dangl, cell, group, atoms, used);
  // What a sum over the bonds of one atom needs to carry their correlation.
  auto& table = Neighbour_Table;
  table.Neighbour_Gradient.assign(std::size_t(table.Max_Neighbours) * std::size_t(std::max(atoms.N_Atoms, 0)), {});
  table.Neighbour_Magnitude.assign(table.Neighbour_Gradient.size(), {});
  table.Parameter_Count = used.Parameter_Count;
  table.Parameter_Covariance = used.Covariance;
  table.Parameter_Variances = used.Variances;
  run.rdmax = rdmax.value_or(dmax);
  run.ramin = ramin.value_or(45.0f);
  run.listing = listing_unit && *listing_unit > 0 ? *listing_unit : 0;
  if (restraints_unit) run.Open_Restraints(*restraints_unit, restraints_file.value_or(std::string_view{}));
  if (cif_unit && *cif_unit > 0) {
    run.cif = *cif_unit;
    run.Write_Cif_Head();
  }
  const bool complete = run.Run();
  // On too many neighbours the CIF loops stay unwritten, but the restraints file is still
  // completed and closed so that no unit is left open behind the caller.
  run.Finish(complete);
}

void Add_Terms(Parameter_Terms& to, const Parameter_Terms& from, double factor, Zero_Terms zeros) {
  for (const Parameter_Term& t : from) {
    if (zeros == Zero_Terms::Skipped && factor * t.Multiplier == 0.0) continue;
    std::size_t i = 0;
    while (i < to.size() && to[i].Parameter != t.Parameter) ++i;
    if (i == to.size()) to.push_back({t.Parameter, 0.0});
    to[i].Multiplier += factor * t.Multiplier;
  }
}

double Neighbour_Variance(const Neighbour_Table_Type& table, const Parameter_Terms& gradient,
                          const Parameter_Terms& magnitudes) {
  if (table.Neighbour_Gradient.empty()) return -1.0;
  return Variance_Over(table.Parameter_Count, table.Parameter_Covariance, table.Parameter_Variances, gradient,
                       magnitudes);
}

}  // namespace QZTV_Geometry

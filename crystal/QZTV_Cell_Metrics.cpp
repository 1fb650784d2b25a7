// The cell record and its metrics, displacement-parameter conversions and rotations, the
// cell report and its binary dump, cell transforms and derivatives.
#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/QZTV_Cell_Metrics_Gradients.h"

#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace QZTV_Cell_Metrics {

using QZTV_Math_General::Acosd_sp;
using QZTV_Math_General::Cosd_sp;
using QZTV_Math_General::Sind_sp;

// Set_Cell_Record resets this flag and its text on entry, so after several cells have been built
// they describe only the last one. Test the flag after each call, before the record is used.
bool Cell_Error_Flag = false;
std::string Cell_Error_Message;

void Clear_Module_Error() {
  Cell_Error_Flag = false;
  Cell_Error_Message.clear();
}

namespace {

using QZTV_Strings::Trim;

// For float, min() is the smallest positive normal value, about 1.18e-38, not the most negative
// number. Below it a squared length or a norm is treated as zero.
constexpr float kSmallestNormal = std::numeric_limits<float>::min();

// Raises the flag and stores the text together; substr cuts a message longer than
// Error_Message_Length and leaves a shorter one whole.
void set_error(std::string_view message) {
  Cell_Error_Flag = true;
  Cell_Error_Message = std::string(message.substr(0, Error_Message_Length));
}

Mat3 transpose(const Mat3& m) {
  Mat3 t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = m[j][i];
  return t;
}

Mat3 matmul(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += a[i][k] * b[k][j];
      c[i][j] = s;
    }
  return c;
}

// The result is built in a separate vector, so a caller may assign it back over its own argument.
Vec3 matvec(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) {
    float s = 0.0f;
    for (int j = 0; j < 3; ++j) s += m[i][j] * v[j];
    r[i] = s;
  }
  return r;
}

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

// The bracket of the volume: 1 - cos^2 alpha - cos^2 beta - cos^2 gamma + 2 cos alpha cos beta cos gamma.
float volume_bracket(float ca, float cb, float cg) {
  return 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
}

// Only the first character decides, in either case; an absent or empty frame counts as the default
// one.
bool frame_is_a(std::optional<std::string_view> frame) {
  return frame && !frame->empty() && ((*frame)[0] == 'A' || (*frame)[0] == 'a');
}

bool all_finite(const Mat3& m) {
  for (const auto& row : m)
    for (float x : row)
      if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Cell record and metrics
// ---------------------------------------------------------------------------------------

void Orthonormal_Matrix_Default(const Vec3& lengths, const Vec3& angles, Mat3& m) {
  const float a = lengths[0], b = lengths[1], c = lengths[2];
  const float ca = Cosd_sp(angles[0]), cb = Cosd_sp(angles[1]), cg = Cosd_sp(angles[2]);
  const float sa = Sind_sp(angles[0]), sb = Sind_sp(angles[1]);
  const float cgs = (ca * cb - cg) / (sa * sb);  // cos gamma*
  m = Mat3{};
  m[0][0] = a * sb * std::sqrt(1.0f - cgs * cgs);
  m[1][0] = -a * sb * cgs;
  m[2][0] = a * cb;
  m[1][1] = b * sa;
  m[2][1] = b * ca;
  m[2][2] = c;
}

// Builds the other orientation, a along x and b in the xy plane, which makes m upper triangular. A
// frame that does not begin with A falls back to the default matrix rather than failing.
void Orthonormal_Matrix_Frame(const Vec3& lengths, const Vec3& angles, Mat3& m, std::optional<std::string_view> frame) {
  if (!frame_is_a(frame)) {
    Orthonormal_Matrix_Default(lengths, angles, m);
    return;
  }
  const float a = lengths[0], b = lengths[1], c = lengths[2];
  const float ca = Cosd_sp(angles[0]), cb = Cosd_sp(angles[1]), cg = Cosd_sp(angles[2]);
  const float sb = Sind_sp(angles[1]), sg = Sind_sp(angles[2]);
  const float cas = (cb * cg - ca) / (sb * sg);  // cos alpha*
  m = Mat3{};
  m[0][0] = a;
  m[0][1] = b * cg;
  m[1][1] = b * sg;
  m[0][2] = c * cb;
  m[1][2] = -c * sb * cas;
  m[2][2] = c * sb * std::sqrt(1.0f - cas * cas);
}

// Element (i, j) is the scalar product of axes i and j, so the angle used is the one between them:
// gamma for (0,1), beta for (0,2), alpha for (1,2).
Mat3 Metric_Tensor(const Vec3& l, const Vec3& ang) {
  Mat3 g{};
  for (int i = 0; i < 3; ++i) g[i][i] = l[i] * l[i];
  g[0][1] = g[1][0] = l[0] * l[1] * Cosd_sp(ang[2]);
  g[0][2] = g[2][0] = l[0] * l[2] * Cosd_sp(ang[1]);
  g[1][2] = g[2][1] = l[1] * l[2] * Cosd_sp(ang[0]);
  return g;
}

// Uses the convention without 2 pi, so a cubic cell of edge 5 has a* = 0.2. Lengths must be
// nonzero and no angle may have a zero sine, since the volume and the sines are divisors here.
void Reciprocal_Cell(const Vec3& l, const Vec3& ang, Vec3& rl, Vec3& ra, float& volume, float& rec_volume) {
  const float ca = Cosd_sp(ang[0]), cb = Cosd_sp(ang[1]), cg = Cosd_sp(ang[2]);
  const float sa = Sind_sp(ang[0]), sb = Sind_sp(ang[1]), sg = Sind_sp(ang[2]);
  // The absolute value keeps the root defined for angles that cannot close a cell.
  volume = l[0] * l[1] * l[2] * std::sqrt(std::fabs(volume_bracket(ca, cb, cg)));
  rec_volume = 1.0f / volume;
  rl[0] = l[1] * l[2] * sa / volume;
  rl[1] = l[2] * l[0] * sb / volume;
  rl[2] = l[0] * l[1] * sg / volume;
  ra[0] = Acosd_sp((cb * cg - ca) / (sb * sg));
  ra[1] = Acosd_sp((ca * cg - cb) / (sa * sg));
  ra[2] = Acosd_sp((ca * cb - cg) / (sa * sb));
}

// Fills the whole record from six parameters in dependency order: lengths and angles, reciprocal
// cell, orthonormal matrix and its inverse, metric tensors, then the Busing-Levy pair. Change a
// cell through this routine and not by editing single fields, because the conversions read the
// derived ones directly.
void Set_Cell_Record(const Vec3& lengths, const Vec3& angles, Cell_Type& cell, std::optional<std::string_view> frame,
                     const Vec3* length_sigmas, const Vec3* angle_sigmas) {
  Clear_Module_Error();
  // Sigmas are taken only as a pair. If either pointer is null, both sets and the refinement codes
  // are zeroed; when both are given, the codes keep their earlier values.
  if (length_sigmas && angle_sigmas) {
    cell.Length_Sigmas = *length_sigmas;
    cell.Angle_Sigmas = *angle_sigmas;
  } else {
    cell.Length_Sigmas = Vec3{};
    cell.Angle_Sigmas = Vec3{};
    cell.Length_Codes = Vec3I{};
    cell.Angle_Codes = Vec3I{};
  }
  cell.Cell_Lengths = lengths;
  // A missing (zero or negative) angle means a right angle.
  for (int i = 0; i < 3; ++i) cell.Cell_Angles[i] = angles[i] < 1.0e-5f ? 90.0f : angles[i];

  // Must follow the angle substitution above, so that a missing angle enters as 90 and not as a
  // zero sine.
  Reciprocal_Cell(cell.Cell_Lengths, cell.Cell_Angles, cell.Rec_Lengths, cell.Rec_Angles, cell.Cell_Volume,
                  cell.Rec_Volume);

  if (frame) {
    Orthonormal_Matrix_Frame(cell.Cell_Lengths, cell.Cell_Angles, cell.Cr_Orth_cel, frame);
    // The letter is stored as given, so "a" stays lower case and an empty frame becomes a blank.
    // Later tests on Frame_Letter depend on this exact spelling.
    cell.Frame_Letter.assign(1, frame->empty() ? ' ' : (*frame)[0]);
  } else {
    Orthonormal_Matrix_Default(cell.Cell_Lengths, cell.Cell_Angles, cell.Cr_Orth_cel);
    cell.Frame_Letter.assign(1, 'C');
  }

  int singular = 0;
  QZTV_Math_3D::Invert_Matrix_3x3(cell.Cr_Orth_cel, cell.Orth_Cr_cel, singular);
  // A zero length leaves undefined angles (0/0) in a derived cell: such a matrix is no cell
  // either, though its determinant is not a number rather than a small one.
  if (singular != 0 || !all_finite(cell.Cr_Orth_cel)) {
    // On this exit the lengths, angles, reciprocal cell and orthonormal matrix are already new,
    // while the metric tensors and Busing-Levy matrices still hold what the record had before.
    set_error(" Bad cell parameters ");
    return;
  }

  cell.GD = Metric_Tensor(cell.Cell_Lengths, cell.Cell_Angles);
  const Vec3& rl = cell.Rec_Lengths;
  const float cas = Cosd_sp(cell.Rec_Angles[0]), cbs = Cosd_sp(cell.Rec_Angles[1]), cgs = Cosd_sp(cell.Rec_Angles[2]);
  // The reciprocal metric follows the same pattern as the direct one, with the reciprocal lengths
  // and angles; it is the inverse of GD.
  for (int i = 0; i < 3; ++i) cell.GR[i][i] = rl[i] * rl[i];
  cell.GR[0][1] = cell.GR[1][0] = rl[0] * rl[1] * cgs;
  cell.GR[0][2] = cell.GR[2][0] = rl[0] * rl[2] * cbs;
  cell.GR[1][2] = cell.GR[2][1] = rl[1] * rl[2] * cas;

  if (cell.Frame_Letter == "C") {
    // In the default frame x lies along a*, so the Busing-Levy matrix is the transposed inverse.
    cell.BL_M = transpose(cell.Orth_Cr_cel);
    cell.BL_Minv = transpose(cell.Cr_Orth_cel);
    return;
  }
  // For other letters the matrix is written out from the reciprocal cell: x along a*, y in the
  // a*b* plane, z along c. It does not depend on how Cr_Orth_cel is oriented, so in the A frame
  // the two matrices refer to different Cartesian axes.
  const float sgs = Sind_sp(cell.Rec_Angles[2]), sbs = Sind_sp(cell.Rec_Angles[1]);
  const float ca = Cosd_sp(cell.Cell_Angles[0]);
  cell.BL_M = Mat3{};
  cell.BL_M[0][0] = rl[0];
  cell.BL_M[0][1] = rl[1] * cgs;
  cell.BL_M[0][2] = rl[2] * cbs;
  cell.BL_M[1][1] = rl[1] * sgs;
  cell.BL_M[1][2] = -rl[2] * sbs * ca;
  // The part of c* along c is 1/c, because c* . c = 1 and z runs along c.
  cell.BL_M[2][2] = 1.0f / cell.Cell_Lengths[2];
  QZTV_Math_3D::Invert_Matrix_3x3(cell.BL_M, cell.BL_Minv, singular);
  if (singular != 0) set_error(" Bad cell parameters ");
}

// Adds the relative variances of the six parameters as independent errors and scales the root by
// the volume. For a 10 x 10 x 10 cell with right angles and a sigma of 0.01 on a alone, s is 1e-6
// and the result is 0.001 * 1000 = 1. Needs nonzero lengths and a nonzero bracket as soon as
// sigmas are present.
float Volume_Sigma(const Cell_Type& cell) {
  const Vec3& l = cell.Cell_Lengths;
  const Vec3& sl = cell.Length_Sigmas;
  const Vec3& sa = cell.Angle_Sigmas;
  const float sum_l = std::fabs(sl[0]) + std::fabs(sl[1]) + std::fabs(sl[2]);
  const float sum_a = std::fabs(sa[0]) + std::fabs(sa[1]) + std::fabs(sa[2]);
  if (sum_l < 1.0e-5f && sum_a < 1.0e-5f) return 0.0f;
  float s = (sl[0] / l[0]) * (sl[0] / l[0]) + (sl[1] / l[1]) * (sl[1] / l[1]) + (sl[2] / l[2]) * (sl[2] / l[2]);
  // At three right angles each difference such as cos alpha - cos beta cos gamma vanishes, so
  // angle sigmas then add nothing to first order.
  if (sum_a > 1.0e-5f) {
    const Vec3& ang = cell.Cell_Angles;
    const float ca = Cosd_sp(ang[0]), cb = Cosd_sp(ang[1]), cg = Cosd_sp(ang[2]);
    const float s_a = Sind_sp(ang[0]), s_b = Sind_sp(ang[1]), s_g = Sind_sp(ang[2]);
    const float d = volume_bracket(ca, cb, cg);
    // dV/dalpha = V sin(alpha) (cos alpha - cos beta cos gamma) / D, so the relative variance
    // of each angle term carries D squared.
    auto factor = [d](float sigma) {
      const double r = double(sigma) * QZTV_Math_General::Deg_To_Rad;
      return float(r * r / (double(d) * double(d)));
    };
    s += factor(sa[0]) * s_a * s_a * (ca - cb * cg) * (ca - cb * cg);
    s += factor(sa[1]) * s_b * s_b * (cb - ca * cg) * (cb - ca * cg);
    s += factor(sa[2]) * s_g * s_g * (cg - ca * cb) * (cg - ca * cb);
  }
  return std::sqrt(s) * cell.Cell_Volume;
}

// The code names both the basis of v and the target frame. D takes direct components and R
// reciprocal ones, which GR first turns into direct components; both end in the Cr_Orth_cel frame.
// BL and BLD do the same for the Busing-Levy frame, with GD turning direct components into
// reciprocal ones. In the default frame R and BL agree up to rounding. Codes must be all upper or
// all lower case; any other text yields a zero vector.
Vec3 Cartesian_Vector(std::string_view code, const Vec3& v, const Cell_Type& cell) {
  code = Trim(code);
  if (code == "D" || code == "d") return matvec(cell.Cr_Orth_cel, v);
  if (code == "R" || code == "r") return matvec(cell.Cr_Orth_cel, matvec(cell.GR, v));
  if (code == "BL" || code == "bl") return matvec(cell.BL_M, v);
  if (code == "BLD" || code == "bld") return matvec(cell.BL_M, matvec(cell.GD, v));
  return Vec3{};
}

Vec3 Cartesian_Unit_Vector(std::string_view code, const Vec3& v, const Cell_Type& cell) {
  Vec3 r = Cartesian_Vector(code, v, cell);
  const float len = norm(r);
  // A zero vector, including the one returned for an unknown code, is passed back as it is instead
  // of being divided by zero.
  if (len > 0.0f)
    for (float& x : r) x /= len;
  return r;
}

// ---------------------------------------------------------------------------------------
// Displacement parameters and rotations
// ---------------------------------------------------------------------------------------

namespace {
// The reciprocal factors of the six components: a*^2, b*^2, c*^2, a* b*, a* c*, b* c*.
Tensor6 reciprocal_factors(const Cell_Type& cell) {
  const Vec3& r = cell.Rec_Lengths;
  return {cell.GR[0][0], cell.GR[1][1], cell.GR[2][2], r[0] * r[1], r[0] * r[2], r[1] * r[2]};
}
}  // namespace

// Component order here and in the other conversions is 11, 22, 33, 12, 13, 23, with no doubling of
// the mixed terms. B11 = 4 with a* = 0.1 gives beta11 = 4 / 4 * 0.01 = 0.01.
Tensor6 B_To_Beta(const Tensor6& b, const Cell_Type& cell) {
  const Tensor6 g = reciprocal_factors(cell);
  Tensor6 r{};
  for (int i = 0; i < 6; ++i) r[i] = b[i] / 4.0f * g[i];
  return r;
}

// Exact inverse of B_To_Beta apart from rounding. It divides by the reciprocal factors, so the
// cell must have been built successfully.
Tensor6 Beta_To_B(const Tensor6& beta, const Cell_Type& cell) {
  const Tensor6 g = reciprocal_factors(cell);
  Tensor6 r{};
  for (int i = 0; i < 6; ++i) r[i] = 4.0f * beta[i] / g[i];
  return r;
}

// Agrees with going through B: since B = 8 pi^2 U, B / 4 is 2 pi^2 U, the factor used here.
Tensor6 U_To_Beta(const Tensor6& u, const Cell_Type& cell) {
  const Tensor6 g = reciprocal_factors(cell);
  Tensor6 r{};
  for (int i = 0; i < 6; ++i) r[i] = Two_Pi2 * u[i] * g[i];
  return r;
}

Tensor6 Beta_To_U(const Tensor6& beta, const Cell_Type& cell) {
  const Tensor6 g = reciprocal_factors(cell);
  Tensor6 r{};
  for (int i = 0; i < 6; ++i) r[i] = beta[i] / (Two_Pi2 * g[i]);
  return r;
}

// B and U refer to the same basis and differ only by a scale, so no cell is needed.
Tensor6 B_To_U(const Tensor6& b) {
  Tensor6 r{};
  for (int i = 0; i < 6; ++i) r[i] = b[i] / Eight_Pi2;
  return r;
}

Tensor6 U_To_B(const Tensor6& u) {
  Tensor6 r{};
  for (int i = 0; i < 6; ++i) r[i] = Eight_Pi2 * u[i];
  return r;
}

// The product of the inverse matrix with its transpose is the reciprocal metric tensor, in either
// frame. Here the cosines are wanted: an isotropic displacement has mixed terms on oblique axes.
// With gamma* = 60, beta12 is b / 4 * a* b* * 0.5, not zero.
Tensor6 B_Iso_To_Beta(float b, const Cell_Type& cell) {
  const Mat3 m = matmul(cell.Orth_Cr_cel, transpose(cell.Orth_Cr_cel));
  const float f = b / 4.0f;
  return {f * m[0][0], f * m[1][1], f * m[2][2], f * m[0][1], f * m[0][2], f * m[1][2]};
}

// A third of the trace of U in Cartesian axes, computed without the transformation by summing U_ij
// a*_i a*_j (a_i . a_j). On orthogonal axes each a a* is 1 and the mixed terms drop out, so U =
// 0.01, 0.02, 0.03 gives 0.02. The factors 2 stand for the symmetric halves that Tensor6 does not
// store.
float U_Equivalent(const Cell_Type& cell, const Tensor6& u) {
  const Vec3& l = cell.Cell_Lengths;
  const Vec3& r = cell.Rec_Lengths;
  const float aa = l[0] * r[0], bb = l[1] * r[1], cc = l[2] * r[2];
  const float ca = Cosd_sp(cell.Cell_Angles[0]), cb = Cosd_sp(cell.Cell_Angles[1]), cg = Cosd_sp(cell.Cell_Angles[2]);
  const float s = u[0] * aa * aa + u[1] * bb * bb + u[2] * cc * cc + 2.0f * u[3] * aa * bb * cg +
                  2.0f * u[4] * aa * cc * cb + 2.0f * u[5] * bb * cc * ca;
  return 0.33333334f * s;
}

// With a cell, the axis is read in crystal components and converted first; without one it is
// already Cartesian. In both cases the matrix acts on Cartesian column vectors and the angle is in
// degrees. It is counterclockwise seen from the tip of the axis: 90 about z gives m[1][0] = 1 and
// sends x to y.
Mat3 Rotation_About_Axis(const Vec3& axis, float angle, const Cell_Type* cell) {
  const Vec3 v = cell ? matvec(cell->Cr_Orth_cel, axis) : axis;
  const float r = norm(v);
  Vec3 u{0.0f, 0.0f, 1.0f};
  // A zero axis has no direction, so the z axis set above stays. The negated test lets a NaN axis
  // through to the matrix instead of passing it off as z.
  if (!(r < kSmallestNormal)) u = {v[0] / r, v[1] / r, v[2] / r};
  const float c = Cosd_sp(angle), s = Sind_sp(angle), t = 1.0f - c;
  Mat3 m{};
  m[0][0] = c + t * u[0] * u[0];
  m[1][1] = c + t * u[1] * u[1];
  m[2][2] = c + t * u[2] * u[2];
  m[0][1] = t * u[0] * u[1] - s * u[2];
  m[1][0] = t * u[0] * u[1] + s * u[2];
  m[0][2] = t * u[0] * u[2] + s * u[1];
  m[2][0] = t * u[0] * u[2] - s * u[1];
  m[1][2] = t * u[1] * u[2] - s * u[0];
  m[2][1] = t * u[1] * u[2] + s * u[0];
  return m;
}

// ---------------------------------------------------------------------------------------
// Report and binary dump
// ---------------------------------------------------------------------------------------

void Write_Cell_Info(const Cell_Type& cell, std::optional<int> unit) {
  using platform::Write;
  const int u = unit.value_or(platform::Stdout_Unit);
  const Vec3& l = cell.Cell_Lengths;
  const Vec3& a = cell.Cell_Angles;
  const Vec3& rl = cell.Rec_Lengths;
  const Vec3& ra = cell.Rec_Angles;
  auto line = [u](std::string_view text) { Write(u, "(A)", text); };

  line("");
  line("        Metric information:");
  line("        -------------------");
  line("");
  line(" => Direct cell parameters:");
  line("");
  Write(u, "(A,F12.4,A,F12.4,A,F12.4)", "         a = ", l[0], "      b = ", l[1], "      c = ", l[2]);
  Write(u, "(A,F12.3,A,F12.3,A,F12.3)", "     alpha = ", a[0], "   beta = ", a[1], "  gamma = ", a[2]);
  Write(u, "(A,F12.4)", "                        Direct Cell Volume = ", cell.Cell_Volume);
  line("");
  line(" => Reciprocal cell parameters:");
  line("");
  Write(u, "(A,F12.6,A,F12.6,A,F12.6)", "         a*= ", rl[0], "      b*= ", rl[1], "      c*= ", rl[2]);
  Write(u, "(A,F12.3,A,F12.3,A,F12.3)", "     alpha*= ", ra[0], "   beta*= ", ra[1], "  gamma*= ", ra[2]);
  Write(u, "(A,F12.8)", "                    Reciprocal Cell Volume = ", cell.Rec_Volume);
  line("");
  line(" => Direct and Reciprocal Metric Tensors:");
  line("");
  line("                   GD                                       GR");
  // Each output line pairs row i of both tensors. Direct quantities get four decimals and
  // reciprocal ones six, as the latter are usually much smaller; the Busing-Levy pair below has
  // the formats swapped for the same reason.
  for (int i = 0; i < 3; ++i) Write(u, "(3F12.4,6X,3F12.6)", cell.GD[i], cell.GR[i]);
  line("");
  // Any letter other than A or a is reported as the default frame, matching the fallback in
  // Orthonormal_Matrix_Frame.
  if (cell.Frame_Letter == "A" || cell.Frame_Letter == "a")
    line(" =>  Cartesian frame: x // a; y is in the ab-plane; z is x ^ y   ");
  else
    line(" =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z   ");
  line("");
  line("     Crystal_to_Orthonormal_Matrix              Orthonormal_to_Crystal Matrix");
  line("              Cr_Orth_cel                               Orth_Cr_cel  ");
  for (int i = 0; i < 3; ++i) Write(u, "(3F12.4,6X,3F12.6)", cell.Cr_Orth_cel[i], cell.Orth_Cr_cel[i]);
  line("");
  line("     Busing-Levy B-matrix: Hc=B.H            Inverse of the Busing-Levy B-matrix");
  line("                BL_M                                      BL_Minv  ");
  for (int i = 0; i < 3; ++i) Write(u, "(3F12.6,6X,3F12.4)", cell.BL_M[i], cell.BL_Minv[i]);
}

namespace {
// Writes column by column: m[0][0], m[1][0], m[2][0], m[0][1] and so on. get_matrix must keep the
// same loop order, or the triangular matrices come back transposed.
void put_matrix(platform::Byte_Writer& w, const Mat3& m) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) w.put(m[i][j]);
}

void put_vec(platform::Byte_Writer& w, const Vec3& v) {
  for (float x : v) w.put(x);
}

// An element is assigned only after its read succeeded, so the zero that Get_Float returns on
// failure does not reach the matrix. Elements read before the failure stay.
void get_matrix(unformatted::Record_Reader& r, Mat3& m) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const float x = r.Get_Float();
      if (r.failed) return;
      m[i][j] = x;
    }
}

void get_vec(unformatted::Record_Reader& r, Vec3& v) {
  for (float& x : v) {
    const float y = r.Get_Float();
    if (r.failed) return;
    x = y;
  }
}
}  // namespace

// The order of these calls is the file layout and carries no tags or version; any change has to be
// made in Read_Cell_Unformatted as well. The refinement codes are not part of the dump.
void Dump_Cell_Unformatted(const Cell_Type& cell, int unit) {
  platform::Byte_Writer w;
  put_vec(w, cell.Cell_Lengths);
  put_vec(w, cell.Cell_Angles);
  put_vec(w, cell.Length_Sigmas);
  put_vec(w, cell.Angle_Sigmas);
  put_vec(w, cell.Rec_Lengths);
  put_vec(w, cell.Rec_Angles);
  put_matrix(w, cell.GD);
  put_matrix(w, cell.GR);
  put_matrix(w, cell.Cr_Orth_cel);
  put_matrix(w, cell.Orth_Cr_cel);
  put_matrix(w, cell.BL_M);
  put_matrix(w, cell.BL_Minv);
  w.put(cell.Cell_Volume);
  w.put(cell.Rec_Volume);
  w.put_text(cell.Frame_Letter, 1);
  unformatted::Write_Record(unit, w.bytes);
}

// Takes 74 floats and one character, 297 bytes, in the order of the dump. The derived fields are
// loaded rather than recomputed, and the module error flag is left alone. When ok comes back false
// the cell may be partly overwritten, so it should not be used.
void Read_Cell_Unformatted(Cell_Type& cell, int unit, bool& ok) {
  ok = true;
  unformatted::Record_Reader r(unit);
  if (!r.Begin()) {
    ok = false;
    return;
  }
  for (Vec3* v : {&cell.Cell_Lengths, &cell.Cell_Angles, &cell.Length_Sigmas, &cell.Angle_Sigmas, &cell.Rec_Lengths,
                  &cell.Rec_Angles}) {
    get_vec(r, *v);
    if (r.failed) break;
  }
  if (!r.failed)
    for (Mat3* m : {&cell.GD, &cell.GR, &cell.Cr_Orth_cel, &cell.Orth_Cr_cel, &cell.BL_M, &cell.BL_Minv}) {
      get_matrix(r, *m);
      if (r.failed) break;
    }
  if (!r.failed) {
    const float v = r.Get_Float();
    if (!r.failed) cell.Cell_Volume = v;
  }
  if (!r.failed) {
    const float v = r.Get_Float();
    if (!r.failed) cell.Rec_Volume = v;
  }
  if (!r.failed) {
    std::string f = r.Get_Text(1);
    // Get_Text strips blanks, so a stored blank letter arrives empty. It is turned back into one
    // blank, the form Set_Cell_Record uses for an empty frame.
    if (!r.failed) cell.Frame_Letter = f.empty() ? std::string(" ") : f;
  }
  ok = !r.failed;
}

namespace unformatted {

// Tries a framed record first and falls back to raw stream output only on the access conflict;
// other status codes go back to the caller unchanged.
int Write_Record(int unit, std::span<const std::uint8_t> bytes) {
  int ios = platform::Write_Record_Bytes(unit, bytes);
  // A unit connected for stream access takes the bytes as they stand.
  if (ios == platform::IOSTAT_OPTION_CONFLICT) ios = platform::Stream_Write(unit, bytes);
  return ios;
}

// Call before reading each record. It discards what was left of the previous one. The first access
// conflict switches the reader to stream mode for good, where there are no record limits and later
// calls return at once. A failure is equally permanent.
bool Record_Reader::Begin() {
  if (failed) return false;
  if (stream) return true;
  record.clear();
  pos = 0;
  const int ios = platform::Read_Record_Bytes(unit, record);
  if (ios == platform::IOSTAT_OPTION_CONFLICT) {
    stream = true;
    return true;
  }
  if (ios != 0) failed = true;
  return !failed;
}

// All typed reads pass through here. In record mode a request beyond the end copies nothing and
// sets failed; once set, later reads fail without touching the unit, so a caller may test the flag
// after a group of reads.
bool Record_Reader::take(std::uint8_t* out, std::size_t n) {
  if (failed) return false;
  if (stream) {
    if (platform::Stream_Read(unit, std::span<std::uint8_t>(out, n)) != 0) failed = true;
  } else if (pos + n > record.size()) {
    failed = true;
  } else {
    std::memcpy(out, record.data() + pos, n);
    pos += n;
  }
  return !failed;
}

std::int32_t Record_Reader::Get_Int() {
  std::uint8_t b[4];
  // Zero is also a legal value, so callers have to look at failed to tell the two apart.
  if (!take(b, 4)) return 0;
  // Assembles the bytes lowest first, whatever the byte order of the host. Each byte is widened to
  // unsigned before the shift, since a value of 128 or more shifted by 24 would not fit a signed
  // int.
  return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                      std::uint32_t(b[3]) << 24);
}

// Reinterprets the bit pattern without numeric conversion: the bytes 00 00 80 3F form 0x3F800000,
// which is 1.0.
float Record_Reader::Get_Float() { return std::bit_cast<float>(Get_Int()); }

bool Record_Reader::Get_Bool() { return Get_Int() != 0; }

// A length of zero or less returns an empty text and consumes nothing. A failed read returns an
// empty text too, so failed must be checked there as well.
std::string Record_Reader::Get_Text(int len) {
  std::string s(std::size_t(len > 0 ? len : 0), ' ');
  if (len <= 0) return s;
  if (!take(reinterpret_cast<std::uint8_t*>(s.data()), s.size())) return std::string();
  // Fixed-length texts come back without their padding: trailing blanks carry no meaning.
  return std::string(Trim(s));
}

}  // namespace unformatted

// ---------------------------------------------------------------------------------------
// Transforms and derivatives
// ---------------------------------------------------------------------------------------

namespace {
// Rounding can leave a squared length slightly negative; it becomes 0 instead of a NaN root.
float root_or_zero(float x) { return x < kSmallestNormal ? 0.0f : std::sqrt(x); }

// Recovers lengths from the diagonal and angles from the normalised off-diagonal elements, then
// rebuilds the record. No frame or sigmas are passed on, so the new cell is in the default frame
// with zero sigmas and codes.
void cell_from_metric(const Mat3& g, Cell_Type& new_cell) {
  const Vec3 l{root_or_zero(g[0][0]), root_or_zero(g[1][1]), root_or_zero(g[2][2])};
  const Vec3 ang{Acosd_sp(g[1][2] / (l[1] * l[2])), Acosd_sp(g[0][2] / (l[0] * l[2])),
                 Acosd_sp(g[0][1] / (l[0] * l[1]))};
  Set_Cell_Record(l, ang, new_cell);
}
}  // namespace

void Change_Setting_Cell(const Cell_Type& cell, const Mat3& matrix, Cell_Type& new_cell,
                         std::optional<std::string_view> convention) {
  // By default the rows of the matrix are the new axes; with IT the columns are. For a cubic cell
  // of edge 5 and first row (1, 1, 0), the default gives a' = a + b, with a squared length of 50
  // and a length of 7.07. Only IT or it, in one case, at the start of the text selects the second
  // form.
  const bool it = convention && convention->size() >= 2 &&
                  (convention->substr(0, 2) == "IT" || convention->substr(0, 2) == "it");
  // The new metric is complete before new_cell is written, so both references may name the same
  // record.
  const Mat3 g = it ? matmul(matmul(transpose(matrix), cell.GD), matrix)
                    : matmul(matmul(matrix, cell.GD), transpose(matrix));
  cell_from_metric(g, new_cell);
}

// Rows of the matrix are the new axes, as in the default convention of Change_Setting_Cell.
void Niggli_Matrix_To_Cell(const Cell_Type& cell, const Mat3& matrix, Cell_Type& new_cell) {
  cell_from_metric(matmul(matmul(matrix, cell.GD), transpose(matrix)), new_cell);
}

// The rows of the returned matrix are the primitive axes in terms of the centred ones, and its
// determinant is the volume ratio: 1/2 for A, B, C and I, 1/3 for R, 1/4 for F. The R matrix
// assumes hexagonal axes in the obverse setting.
void Primitive_Cell(std::string_view centring, const Cell_Type& cell, Cell_Type& primitive, Mat3& matrix) {
  constexpr float h = 0.5f, t1 = 0.33333334f, t2 = 0.6666667f;
  char letter = ' ';
  // The first nonblank character is used, so a full space group symbol may be passed.
  for (char ch : centring)
    if (ch != ' ') {
      letter = ch;
      break;
    }
  switch (letter) {
    case 'A': case 'a': matrix = Mat3{{{1, 0, 0}, {0, h, h}, {0, -h, h}}}; break;
    case 'B': case 'b': matrix = Mat3{{{h, 0, h}, {0, 1, 0}, {-h, 0, h}}}; break;
    case 'C': case 'c': matrix = Mat3{{{h, h, 0}, {-h, h, 0}, {0, 0, 1}}}; break;
    case 'I': case 'i': matrix = Mat3{{{1, 0, 0}, {0, 1, 0}, {h, h, h}}}; break;
    case 'R': case 'r': matrix = Mat3{{{t2, t1, t1}, {-t1, t1, t1}, {-t1, -t2, t1}}}; break;
    case 'F': case 'f': matrix = Mat3{{{h, 0, h}, {h, h, 0}, {0, h, h}}}; break;
    // P and any unrecognised letter copy the whole record, sigmas and frame included. The centred
    // cases instead build a new default-frame record without sigmas.
    default:
      primitive = cell;
      matrix = Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
      return;
  }
  std::array<Vec3, 3> v;
  Vec3 l{};
  for (int i = 0; i < 3; ++i) {
    // Each matrix row becomes a Cartesian vector, from which lengths and angles follow. For an F
    // cubic cell of edge 4 all lengths are 4 * sqrt(0.5) = 2.83 and the cosines 4 / 8 = 0.5, which
    // gives angles of 60.
    v[i] = matvec(cell.Cr_Orth_cel, matrix[i]);
    l[i] = norm(v[i]);
  }
  const Vec3 ang{Acosd_sp(dot(v[1], v[2]) / (l[1] * l[2])), Acosd_sp(dot(v[0], v[2]) / (l[0] * l[2])),
                 Acosd_sp(dot(v[0], v[1]) / (l[0] * l[1]))};
  Set_Cell_Record(l, ang, primitive);
}

// Tries integer matrices with entries from -2 to 2, up to 5^9 = 1953125 of them, and stops at the
// first match, which need not be the closest. The target holds three lengths, then three angles.
// The matrix is meaningful only when found is true, because rejected candidates are written to it
// too. Trial cells also overwrite the module error state.
void Transformation_Between_Cells(const Cell_Type& cell, const std::array<float, 6>& target, Mat3& matrix,
                                  bool& found, float tolerance) {
  found = false;
  Mat3I m{};
  Cell_Type trial;
  // Entries in the order (1,1), (2,1), (3,1), (1,2), ... (3,3), the first outermost.
  auto search = [&](auto&& self, int k) -> bool {
    if (k == 9) {
      // The integer determinant is exact and cheap, so it is tested before a cell is built.
      // Demanding +1 keeps volume and handedness, which means a target of different volume, such
      // as a supercell, is not reached.
      if (QZTV_Math_3D::Determinant_3x3_I(m) != 1) return false;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) matrix[i][j] = float(m[i][j]);
      Niggli_Matrix_To_Cell(cell, matrix, trial);
      // One sum mixes length differences with differences in degrees, and the tolerance applies to
      // that total.
      float d = 0.0f;
      for (int i = 0; i < 3; ++i) d += std::fabs(trial.Cell_Lengths[i] - target[i]);
      for (int i = 0; i < 3; ++i) d += std::fabs(trial.Cell_Angles[i] - target[3 + i]);
      return d < tolerance;
    }
    // e refers to the matrix entry itself, so the loop variable is the candidate value: k = 0, 1,
    // 2 fill the first column, k = 3 starts the second.
    int& e = m[k % 3][k / 3];
    for (e = -2; e <= 2; ++e)
      if (self(self, k + 1)) return true;
    e = 0;
    return false;
  };
  found = search(search, 0);
}

// Same propagation as Volume_Sigma, but from loose parameters and with absolute terms. The angles
// must form a real, non-flat cell, because the root is taken of the bracket as it stands and then
// divides the angle terms.
void Volume_And_Sigma(const Vec3& l, const Vec3& ang, const Vec3& sl, const Vec3& sa, float& volume, float& sigma) {
  const float ca = Cosd_sp(ang[0]), cb = Cosd_sp(ang[1]), cg = Cosd_sp(ang[2]);
  const float w = std::sqrt(volume_bracket(ca, cb, cg));
  volume = l[0] * l[1] * l[2] * w;
  sigma = 0.0f;
  const float sum_l = std::fabs(sl[0]) + std::fabs(sl[1]) + std::fabs(sl[2]);
  const float sum_a = std::fabs(sa[0]) + std::fabs(sa[1]) + std::fabs(sa[2]);
  if (sum_l < 1.0e-5f && sum_a < 1.0e-5f) return;
  auto rad = [](float x) { return float(double(x) * QZTV_Math_General::Deg_To_Rad); };
  const float s_a = Sind_sp(ang[0]), s_b = Sind_sp(ang[1]), s_g = Sind_sp(ang[2]);
  const float abc = l[0] * l[1] * l[2];
  // Each entry is a partial derivative of the volume times the sigma of that parameter, the angle
  // sigmas in radians.
  const float t[6] = {sl[0] * l[1] * l[2] * w,
                      sl[1] * l[0] * l[2] * w,
                      sl[2] * l[0] * l[1] * w,
                      abc * s_a * (ca - cb * cg) / w * rad(sa[0]),
                      abc * s_b * (cb - ca * cg) / w * rad(sa[1]),
                      abc * s_g * (cg - ca * cb) / w * rad(sa[2])};
  float s = 0.0f;
  for (float x : t) s += x * x;
  sigma = std::sqrt(s);
}

// d[n][i][j] is the derivative of element (i, j) of the orthonormal matrix by parameter n, in the
// order a, b, c, alpha, beta, gamma. Angle derivatives are per radian. The frame must be the one
// the cell was built with: Frame_Letter is not consulted. Flat cells are excluded, as s or p would
// be a zero divisor.
void Cell_Derivatives(const Cell_Type& cell, std::array<Mat3, 6>& d, std::optional<std::string_view> frame) {
  for (Mat3& m : d) m = Mat3{};
  const float b = cell.Cell_Lengths[1], c = cell.Cell_Lengths[2];
  const float ca = Cosd_sp(cell.Cell_Angles[0]), cb = Cosd_sp(cell.Cell_Angles[1]), cg = Cosd_sp(cell.Cell_Angles[2]);
  const float sa = Sind_sp(cell.Cell_Angles[0]), sb = Sind_sp(cell.Cell_Angles[1]), sg = Sind_sp(cell.Cell_Angles[2]);
  if (frame_is_a(frame)) {
    // r and s are the y and z components of a unit vector along c, so the third column of the
    // matrix is c * (cos beta, r, s).
    const float r = (ca - cb * cg) / sg;
    const float s = std::sqrt(sb * sb - r * r);
    d[0][0][0] = 1.0f;
    d[1][0][1] = cg;
    d[1][1][1] = sg;
    d[2][0][2] = cb;
    d[2][1][2] = r;
    d[2][2][2] = s;
    d[3][1][2] = -c * sa / sg;
    d[3][2][2] = c * (sa / sg) * r / s;
    d[4][0][2] = -c * sb;
    d[4][1][2] = c * sb * cg / sg;
    d[4][2][2] = c * (sb * cb - sb * cg * r / sg) / s;
    d[5][0][1] = -b * sg;
    d[5][1][1] = b * cg;
    d[5][2][1] = 0.0f;
    // dR/dgamma = (cos beta - cos alpha cos gamma) / sin^2 gamma, and dS/dgamma = -R dR/dgamma / S.
    const float dr_gamma = (cb - ca * cg) / (sg * sg);
    d[5][1][2] = c * dr_gamma;
    d[5][2][2] = -c * r * dr_gamma / s;
    return;
  }
  // Default frame (z // c): the derivatives of its matrix, column a written with
  // q = cos gamma* = (cos alpha cos beta - cos gamma) / (sin alpha sin beta).
  const float a = cell.Cell_Lengths[0];
  const float q = (ca * cb - cg) / (sa * sb);
  const float p = std::sqrt(1.0f - q * q);
  // Derivatives of q by each angle. As p = sqrt(1 - q^2), each derivative of p is -q dq / p, the
  // form that recurs in the first row of column a below.
  const float dq_alpha = (ca * cg - cb) / (sa * sa * sb);
  const float dq_beta = (cb * cg - ca) / (sb * sb * sa);
  const float dq_gamma = sg / (sa * sb);
  d[0][0][0] = sb * p;
  d[0][1][0] = -sb * q;
  d[0][2][0] = cb;
  d[1][1][1] = sa;
  d[1][2][1] = ca;
  d[2][2][2] = 1.0f;
  d[3][0][0] = -a * sb * q * dq_alpha / p;
  d[3][1][0] = -a * sb * dq_alpha;
  d[3][1][1] = b * ca;
  d[3][2][1] = -b * sa;
  d[4][0][0] = a * cb * p - a * sb * q * dq_beta / p;
  d[4][1][0] = -a * (cb * q + sb * dq_beta);
  d[4][2][0] = -a * sb;
  d[5][0][0] = -a * sb * q * dq_gamma / p;
  d[5][1][0] = -a * sb * dq_gamma;
}

}  // namespace QZTV_Cell_Metrics

namespace QZTV_Cell_Metrics {

// Differentiates cell lengths, angles in degrees and volume by the six coefficients of 1/d^2 = A
// h^2 + B k^2 + C l^2 + D kl + E hl + F hk. On false the gradients are all zero, as they are
// cleared first.
bool Cell_Gradients_From_Metric(const std::array<double, 6>& terms, Metric_Gradients& gradients) {
  gradients = Metric_Gradients{};
  using M3 = std::array<std::array<double, 3>, 3>;
  const double A = terms[0], B = terms[1], C = terms[2], D = terms[3], E = terms[4], F = terms[5];
  // D, E and F multiply products that occur twice in the symmetric form, so each matrix element
  // takes half.
  const M3 gs{{{A, F / 2, E / 2}, {F / 2, B, D / 2}, {E / 2, D / 2, C}}};
  const double det = gs[0][0] * (gs[1][1] * gs[2][2] - gs[1][2] * gs[2][1]) -
                     gs[0][1] * (gs[1][0] * gs[2][2] - gs[1][2] * gs[2][0]) +
                     gs[0][2] * (gs[1][0] * gs[2][1] - gs[1][1] * gs[2][0]);
  // Written as a negation so that a NaN determinant is refused as well.
  if (!(det > 0.0) || !std::isfinite(det)) return false;
  M3 g{};  // the direct metric, the inverse of the reciprocal one
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) {
      // Cyclic indices give the cofactors with their signs already included; i and j swap roles
      // because the inverse uses the transposed cofactors.
      const std::size_t i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      g[i][j] = (gs[i1][j1] * gs[i2][j2] - gs[i1][j2] * gs[i2][j1]) / det;
    }
  // A positive determinant is not enough: A = B = -1, C = 1 with no mixed terms gives 1, yet the
  // squared lengths would be negative.
  if (!(g[0][0] > 0.0 && g[1][1] > 0.0 && g[2][2] > 0.0)) return false;
  const double volume = 1.0 / std::sqrt(det), rad = 180.0 / 3.14159265358979323846;
  // Term q moves the reciprocal metric by the symmetric unit e_q; the direct metric moves by -G e_q G.
  static constexpr std::array<std::array<int, 2>, 6> place{{{0, 0}, {1, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}};
  // The angles in the order alpha (b, c), beta (a, c), gamma (a, b).
  static constexpr std::array<std::array<int, 2>, 3> pairs{{{1, 2}, {0, 2}, {0, 1}}};
  for (std::size_t q = 0; q < 6; ++q) {
    M3 e{};
    const auto [r, c] = place[q];
    // Matches the halves above: a unit change in a mixed coefficient moves each of the two
    // symmetric elements by 0.5.
    const double w = r == c ? 1.0 : 0.5;
    e[std::size_t(r)][std::size_t(c)] = w;
    e[std::size_t(c)][std::size_t(r)] = w;
    M3 dg{};
    double trace = 0.0;
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) {
        double s = 0.0;
        for (std::size_t k = 0; k < 3; ++k)
          for (std::size_t l = 0; l < 3; ++l) s += g[i][k] * e[k][l] * g[l][j];
        dg[i][j] = -s;
        trace += g[i][j] * e[j][i];
      }
    // From a = sqrt(G_ii), da = dG_ii / (2a). With A = B = C = 0.04 and no mixed terms, G_ii is
    // 25, dG_ii by A is -625 and da is -62.5, which agrees with -0.5 * A^(-3/2).
    for (std::size_t i = 0; i < 3; ++i) gradients.cell[i][q] = dg[i][i] / (2.0 * std::sqrt(g[i][i]));
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t i = std::size_t(pairs[k][0]), j = std::size_t(pairs[k][1]);
      const double norm = std::sqrt(g[i][i] * g[j][j]), cosine = g[i][j] / norm;
      // Rounding may push the cosine just past 1; the clamp keeps the root real, and a zero sine
      // gives a zero gradient below instead of a division by zero.
      const double sine = std::sqrt(std::max(0.0, 1.0 - cosine * cosine));
      // Quotient rule for cos = G_ij / sqrt(G_ii G_jj): the second part removes the change that
      // comes from the lengths alone.
      const double dcos = dg[i][j] / norm - 0.5 * cosine * (dg[i][i] / g[i][i] + dg[j][j] / g[j][j]);
      gradients.cell[3 + k][q] = sine > 0.0 ? -dcos / sine * rad : 0.0;
    }
    // V = det^(-1/2), and the relative change of det is the trace of G e_q. In the example above V
    // = 125 and the trace by A is 25, giving -1562.5.
    gradients.volume[q] = -0.5 * volume * trace;
  }
  return true;
}

}  // namespace QZTV_Cell_Metrics

// Principal axes of an atom's displacement tensor, and a text utility of the listings.
#include "engine/least_squares/Least_Squares.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

namespace Least_Squares {

// Turns the six anisotropic betas of an atom into the principal mean-square displacements and
// their directions, and lists them. The betas become a symmetric tensor, are rotated into the
// Cartesian axes of the cell and diagonalized; the listing routine takes that result and adds
// equivalent isotropic factors, root-mean-square amplitudes and angles to the cell edges. Both
// work on the cell passed in, or on the phase's own cell when the pointer is null. The text
// replacement at the end stands apart and edits a string in place.
ADP_Axes ADP_Eigen_Axes(int phase, const std::array<float, 6>& betas, const QZTV_Cell_Metrics::Cell_Type* cell) {
  constexpr double Pi = 3.141592653589793;
  const auto& c = (cell ? *cell : Engine_State::Phase(phase).Phase_Cell_Record).Cr_Orth_cel;
  const float scale = float(1.0 / (2.0 * Pi * Pi));
  QZTV_Math_3D::Matrix3 beta{};
  beta[0][0] = betas[0];
  beta[1][1] = betas[1];
  beta[2][2] = betas[2];
  beta[0][1] = beta[1][0] = betas[3];
  beta[0][2] = beta[2][0] = betas[4];
  beta[1][2] = beta[2][1] = betas[5];
  for (auto& row : beta)
    for (float& x : row) x *= scale;
  // U = C Beta C^T, C turning fractional coordinates into Cartesian ones.
  QZTV_Math_3D::Matrix3 u{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) sum += c[i][k] * beta[k][l] * c[j][l];
      u[i][j] = sum;
    }
  ADP_Axes axes;
  QZTV_Math_3D::Jacobi_Diagonalize_3x3(u, axes.values, axes.vectors);
  for (float& x : axes.values) x *= 1.0e-4f;
  return axes;
}

void Write_ADP_Eigen(int phase, const std::array<float, 6>& betas, const QZTV_Cell_Metrics::Cell_Type* in_cell) {
  constexpr double Pi2 = 9.869604401089358;
  const auto& cell = in_cell ? *in_cell : Engine_State::Phase(phase).Phase_Cell_Record;
  const auto& c = cell.Cr_Orth_cel;
  const ADP_Axes axes = ADP_Eigen_Axes(phase, betas, &cell);
  const auto& e = axes.values;
  const auto& v = axes.vectors;

  platform::Write(Out_Unit, "(/,A)", "    U-Eigen Value (A**2) ----      Eigen vector(Orth. syst.)");
  for (int k = 0; k < 3; ++k)
    platform::Write(Out_Unit, "(5X,F10.5,A,3(1X,F10.5))", e[k], "          ----", v[0][k], v[1][k], v[2][k]);
  // The trace does not change under rotation, so the mean of the eigenvalues equals the mean of
  // the diagonal of U.
  const float ueq = (e[0] + e[1] + e[2]) / 3.0f;
  bool negative = false;
  std::array<float, 3> rms{};
  for (int k = 0; k < 3; ++k) {
    if (e[k] < 0.0f) {
      platform::Write(Out_Unit, "(/,A)", "   -> Matrix U non-positive definite! ");
      negative = true;
    } else {
      rms[std::size_t(k)] = std::sqrt(e[k]);
    }
  }
  platform::Write(Out_Unit, "(/,A,F8.4)", "    Isotropic temperature factor Uequiv(A**2): ", ueq);
  // B is 8 pi^2 U: a Uequiv of 0.01 is listed as a Bequiv of 0.7896.
  platform::Write(Out_Unit, "(A,F8.4,/)", "    Isotropic temperature factor Bequiv(A**2): ", float(8.0 * Pi2) * ueq);
  // A negative mean-square displacement has no real root, so the table of amplitudes and angles is
  // left out for all three axes, while the eigenvalues and isotropic factors above stay listed.
  if (negative) return;
  platform::Write(Out_Unit, "(A)", "     R.M.S. in ANGSTROMS ------       Angles with A, B, C");
  for (int k = 0; k < 3; ++k) {
    std::array<float, 3> angle{};
    for (int j = 0; j < 3; ++j) {
      float cosine = 0.0f;
      // Column j of c is cell edge j in Cartesian components; divided by its length it is a unit
      // vector, and its dot product with eigenvector k, stored as a column of v, is the cosine.
      for (int i = 0; i < 3; ++i) cosine += v[i][k] * c[i][j] / cell.Cell_Lengths[j];
      // Rounding can carry the cosine of a parallel axis just past 1, where the arc-cosine is
      // undefined.
      if (cosine > 1.0f) cosine = 1.0f;
      if (cosine < -1.0f) cosine = -1.0f;
      angle[std::size_t(j)] = QZTV_Math_General::Acosd_sp(cosine);
    }
    platform::Write(Out_Unit, "(5X,F10.5,A,3(1X,F10.3))", rms[std::size_t(k)], "          ----", angle);
  }
}

void Replace_Text(std::string& line, std::string_view old_text, std::string_view new_text) {
  const std::size_t taken = std::size_t(QZTV_Strings::Len_Trim(old_text));
  // A blank old text takes nothing out: replacing it would only push the line on for ever.
  if (taken == 0) return;
  std::size_t from = 0;
  while (true) {
    // The search matches old_text with its trailing blanks, but only the trimmed length is taken
    // out: "ab " replaced by "c" turns "ab d" into "c d".
    const std::size_t at = line.find(old_text, from);
    if (at == std::string::npos || int(at) >= QZTV_Strings::Len_Trim(line)) return;
    line.replace(at, taken, new_text);
    // Go on after the inserted text, so that a replacement holding the old text ends.
    from = at + new_text.size();
  }
}

}  // namespace Least_Squares

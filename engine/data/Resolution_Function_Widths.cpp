// Instrumental terms of a reflection from the pattern's resolution data: formulas of the
// analytic types, linear interpolation in the look-up tables.
#include "engine/data/Resolution_Function.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/state/Engine_State.h"

#include <cmath>

namespace Resolution_Function {

namespace {

// Where the argument falls in the column x of `rows` rows: row i (from 0) and the step to
// the next row, or an end row alone.  False for a table that is not increasing there.
struct Table_Place {
  int row = 0;
  // When false, row alone supplies the value and row + 1 must not be read.
  bool between = false;
  float arg = 0.0f;
};

// Arguments outside the table are held at the end rows. With x = 1, 2, 4, an argument of 0.5 gives
// row 0 alone, 3 gives row 1 with interpolation and 4 gives row 2 alone.
bool Locate(const std::array<float, IRF_Max_Rows>& x, int rows, float arg, Table_Place& place) {
  if (rows < 1) return false;
  place.arg = arg;
  place.between = false;
  if (arg < x[0]) {
    place.row = 0;
    return true;
  }
  if (arg >= x[std::size_t(rows - 1)]) {
    place.row = rows - 1;
    return true;
  }
  for (int i = 0; i + 1 < rows; ++i) {
    // The half-open interval makes x[i + 1] greater than x[i], so Value_At cannot divide by zero
    // even when the table repeats a position.
    if (x[std::size_t(i)] <= arg && arg < x[std::size_t(i + 1)]) {
      place.row = i;
      place.between = true;
      return true;
    }
  }
  return false;
}

float Value_At(const std::array<float, IRF_Max_Rows>& x, const std::array<float, IRF_Max_Rows>& v,
               const Table_Place& p) {
  const std::size_t i = std::size_t(p.row);
  if (!p.between) return v[i];
  // With x from 2 to 4, v from 10 to 20 and arg 3, this gives 10 + 10 * 1 / 2 = 15.
  return v[i] + (v[i + 1] - v[i]) * (p.arg - x[i]) / (x[i + 1] - x[i]);
}

}  // namespace

void Instrumental_Widths(int n, int k, int r, float s, float t2, float t1, float c) {
  using namespace Run_Dimensions;
  const Pattern_Resolution& res = Resolution(n);
  const int type = Engine_State::Pattern(n).Res;
  // Only k = 2 selects the second wavelength's parameters.
  const std::size_t w = k == 2 ? 1 : 0;
  const float U = res.U_inst[w], V = res.V_inst[w], W = res.W_inst[w];
  const float X = res.X_inst[w], Y = res.Y_inst[w], Z = res.Z_inst[w];
  switch (type) {
    case -1: {
      const float h = std::sqrt(U * t2 + V * t1 + W);
      const float eta = X + Y * s;
      float hg = 0.0f, hl = 0.0f;
      Peak_Profiles::PV_To_Voigt(h, eta, hg, hl);
      // GGI holds a squared width, so hg is squared here, while types 1 to 3 store their
      // polynomial without a root.
      GGI(r, n) = hg * hg;
      CCI(r, n) = hl;
      break;
    }
    case 1:
      GGI(r, n) = U * t2 + V * t1 + W;
      CCI(r, n) = X * t1 + Y / c + Z;
      break;
    case 2:
      GGI(r, n) = U * t2 + V * t1 + W;
      CCI(r, n) = (X * s + Y) * s + Z;
      break;
    case 3:
      GGI(r, n) = (U * s + V) * s + W;
      CCI(r, n) = (X * s + Y) * s + Z;
      break;
    case 4:
    case 8: {
      Table_Place p;
      // With no usable row the reflection's terms keep their previous values.
      if (!Locate(res.IRF_X, res.IRF_Rows, s, p)) return;
      const float sigma = Value_At(res.IRF_X, res.IRF_Sigma, p);
      // Sigma is interpolated first and squared afterwards: halfway between 1 and 3 this gives 4,
      // not the 5 of interpolated squares.
      GGI(r, n) = sigma * sigma;
      CCI(r, n) = Value_At(res.IRF_X, res.IRF_Gamma, p);
      if (type == 8) {
        SL_I(r, n) = Value_At(res.IRF_X, res.IRF_SL, p);
        DL_I(r, n) = Value_At(res.IRF_X, res.IRF_DL, p);
      }
      // Leaves before the single asymmetry pair below, which is meant for the analytic types.
      return;
    }
    default:
      return;
  }
  if (res.IRF_Has_Asym) {
    SL_I(r, n) = res.IRF_SL[0];
    DL_I(r, n) = res.IRF_DL[0];
  }
}

void Interpolate_Resolution_Tables(int n, int r, float d) {
  using namespace Run_Dimensions;
  const Pattern_Resolution& res = Resolution(n);
  Table_Place p;
  if (!Locate(res.IRF_X, res.IRF_Rows, d, p)) return;
  if (res.IRF_Has_SigGam) {
    // Stored without squaring, because this table already lists sigma squared.
    GGI(r, n) = Value_At(res.IRF_X, res.IRF_Sigma, p);
    CCI(r, n) = Value_At(res.IRF_X, res.IRF_Gamma, p);
  }
  if (res.IRF_Has_AlfBet) {
    ALFI(r, n) = Value_At(res.IRF_X, res.IRF_Alpha, p);
    BETI(r, n) = Value_At(res.IRF_X, res.IRF_Beta, p);
  }
  // The shift travels in SL_I, which types 4 and 8 and the analytic types use for asymmetry.
  if (res.IRF_Has_Shift) SL_I(r, n) = Value_At(res.IRF_X, res.IRF_Shift, p);
}

}  // namespace Resolution_Function

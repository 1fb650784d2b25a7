// What a pattern's statistics should be for a correct model and correct weights: the expected
// Rwp, chi2 and Durbin-Watson value, the number of degrees of freedom and the goodness of fit
// in standard deviations.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/state/Engine_State.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Reliability_Factors {

namespace {

struct Expected {
  float n_minus_p, rexp, chi2, gof, dev_star, dw;
};
// n points, P parameters per pattern; the sums and R-factors of one set of points.
Expected Expected_Values(int n, int P, float sum_w_yobs2, float rwp, float deviance, float inv6) {
  Expected e{};
  e.n_minus_p = float(std::abs(n - P));
  e.rexp = 100.0f * std::sqrt(Ratio_Or_Zero(e.n_minus_p, sum_w_yobs2));
  const float q = Ratio_Or_Zero(rwp, e.rexp);
  e.chi2 = q * q;
  e.gof = (e.chi2 - 1.0f) * std::sqrt(e.n_minus_p / 2.0f);
  e.dev_star = Ratio_Or_Zero(deviance, inv6 + e.n_minus_p);
  e.dw = n + 2 > 0 ? 2.0f * (Ratio_Or_Zero(float(n - 1), e.n_minus_p) - 3.0902f / std::sqrt(float(n + 2))) : 0.0f;
  return e;
}

}  // namespace

int Parameters_Per_Pattern(int npar) {
  int taking_part = 0;
  for (int n = 1; n <= Run_Dimensions::NPATT; ++n)
    if (Engine_State::Pattern(n).Pattern_Flag != 0 && Control_File::W_PAT[std::size_t(n - 1)] > 0.0f) ++taking_part;
  return (npar < 0 ? Engine_State::Job.N_Refined_Par : npar) / std::max(taking_part, 1);
}

void Expected_R_Factors(int p) {
  auto& st = Pattern_Statistics[std::size_t(p)];
  const int P = Parameters_Per_Pattern();
  const Expected a = Expected_Values(st.N_Points, P, st.Sum_W_Yobs2, st.Rwp, st.Deviance, st.Sum_Inv6_Ycalc);
  const Expected b = Expected_Values(st.N_Bragg_Points, P, st.Sum_W_Yobs2_B, st.Rwp_B, st.Deviance_B, st.Sum_Inv6_Ycalc_B);
  st.N_Minus_P = a.n_minus_p;
  st.Rexp = a.rexp;
  st.Chi2 = a.chi2;
  // The pattern's chi2 as the front ends and plot files read it.
  Engine_State::Pattern(p).Pattern_Chi2 = a.chi2;
  st.GoF_NSigma = a.gof;
  st.Dev_Star = a.dev_star;
  st.DW_Expected = a.dw;
  st.N_Minus_P_B = b.n_minus_p;
  st.Rexp_B = b.rexp;
  st.Chi2_B = b.chi2;
  st.GoF_NSigma_B = b.gof;
  st.Dev_Star_B = b.dev_star;
  st.DW_Expected_B = b.dw;
}

}  // namespace Reliability_Factors

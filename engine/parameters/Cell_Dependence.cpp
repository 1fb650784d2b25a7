// The refined parameters behind a cell and its volume, and their covariance: what the
// standard deviations of distances, angles and weight fractions propagate through.
#include "crystal/QZTV_Cell_Metrics_Gradients.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Cell_Dependence.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/services/Engine_Limits.h"
#include "engine/state/Engine_State.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Refinement_Codes {

Refined_Terms Slot_Terms(int code, float mult) {
  // Once the codewords are put back for the control file, the multiplier field holds the
  // codeword itself.
  if (!Codes_Decoded) {
    int n = 0;
    if (!Split_Codeword(mult, n, mult)) return {};
  }
  code = std::abs(code);
  // A codeword numbered above the refined parameters is never shifted.
  if (code == 0 || code > Engine_State::Job.N_Refined_Par || mult == 0.0f) return {};
  return {Refined_Term{code, double(mult)}};
}

namespace {

Cell_Dependence Worked_Out(int n, int p) {
  Cell_Dependence out;
  const auto& s = Engine_State::Phase_Pattern(n, p).Slots;
  std::array<double, 6> terms{};
  for (std::size_t i = 0; i < 6; ++i) terms[i] = double(s.Value[5 + i]);
  QZTV_Cell_Metrics::Metric_Gradients g;
  if (!QZTV_Cell_Metrics::Cell_Gradients_From_Metric(terms, g)) return out;
  // Each metric term in the refined parameters, a dependent term moving with those it follows.
  const auto T = Metric_Term_Dependence(n, p);
  std::array<Refined_Terms, 6> metric;
  for (std::size_t k = 0; k < 6; ++k)
    for (std::size_t l = 0; l < 6; ++l)
      if (T[k][l] != 0.0) Add_Refined_Terms(metric[k], Slot_Terms(s.Lcode[5 + l], s.Mult[5 + l]), T[k][l]);
  for (std::size_t i = 0; i < 6; ++i) {
    if (float held = 0.0f; Held_Cell_Value(n, p, int(i), held)) continue;
    for (std::size_t k = 0; k < 6; ++k) Add_Refined_Terms(out.Cell[i], metric[k], g.cell[i][k]);
  }
  for (std::size_t k = 0; k < 6; ++k) Add_Refined_Terms(out.Volume, metric[k], g.volume[k]);
  return out;
}

struct Kept_Dependence {
  int phase, pattern;
  Cell_Dependence dependence;
};
std::vector<Kept_Dependence> Kept;

}  // namespace

void Keep_Cell_Dependences() {
  Kept.clear();
  if (!Codes_Decoded) return;
  for (int n = 1; n <= std::min(Engine_State::Job.Nph, Engine_Limits::NPHT); ++n)
    for (int p = 1; p <= std::min(Run_Dimensions::NPATT, Engine_Limits::Max_Patterns); ++p)
      Kept.push_back({n, p, Worked_Out(n, p)});
}

Cell_Dependence Cell_Parameter_Dependence(int n, int p) {
  if (Codes_Decoded) return Worked_Out(n, p);
  for (const Kept_Dependence& k : Kept)
    if (k.phase == n && k.pattern == p) return k.dependence;
  return Worked_Out(n, p);
}

std::vector<double> Refined_Covariance(const std::vector<int>& codes) {
  const std::size_t m = codes.size();
  std::vector<double> c(m * m, 0.0);
  using Run_Dimensions::RJAC;
  // A parameter the matrix does not reach has no known spread.
  auto inside = [](int code) {
    return RJAC.allocated() && code >= RJAC.lbound(1) && code <= RJAC.ubound(1) && code <= RJAC.ubound(2);
  };
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < m; ++j)
      if (inside(codes[i]) && inside(codes[j]))
        c[i * m + j] = 0.5 * (double(RJAC(codes[i], codes[j])) + double(RJAC(codes[j], codes[i])));
  return c;
}

double Refined_Variance(const Refined_Terms& gradient) {
  std::vector<int> codes;
  for (const Refined_Term& t : gradient) codes.push_back(t.Parameter);
  const std::vector<double> c = Refined_Covariance(codes);
  const std::size_t m = gradient.size();
  double var = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t k = 0; k < m; ++k) {
      const double term = gradient[i].Multiplier * gradient[k].Multiplier * c[i * m + k];
      var += term;
      scale += std::fabs(term);
    }
  return var > 1.0e-10 * scale ? var : 0.0;
}

}  // namespace Refinement_Codes

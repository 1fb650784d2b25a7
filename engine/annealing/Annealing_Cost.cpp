// The observation side of the annealing cost.
#include "engine/annealing/Annealing_Cost.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/annealing/Searches.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Limits.h"
#include "engine/state/Engine_State.h"

namespace Annealing {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

// Turns the squared structure factors in FF into one number for the search to minimise.
// Observation_Cost sends a pattern to Grouped_Cost or Reflection_Cost. When Nscalef is not 0, both
// first write a new scale into the phase's shared slots, so the next call starts from it, and then
// sum the misfit. Job.Accept_Negative picks the measure: absolute differences in percent when
// false, variance-weighted squares per degree of freedom when true. With plot set, the compared
// pairs also go to Y, YC and TXV.
constexpr int Domain_Scale_Slots = 24;

// Returns a reference into the shared phase slots, so assigning to it changes the scale itself.
// Slot numbers count from 1, hence the subtraction.
float& Scale_Slot(int n, int p, int d) {
  return Phase_Pattern(p, n).Slots.Value[std::size_t(Domain_Scale_Slot(d) - 1)];
}

// The calculated contribution of reflection r: its domain's scale, correction and F^2.
float Contribution(int n, int p, int r) { return Scale_Slot(n, p, std::abs(ICOD(r, n))) * CORR(r, n) * FF(r, n); }

// Member j (0-based) of a group: the reflections f, f+1, ..., f+m-1 take the weights of the
// file in reverse order.
template <class F>
void For_Members(const Engine_State::Spr_Point_Record& g, F&& f) {
  // The shorter of the stated count and the weight list bounds the walk. With m = 3, reflection f
  // takes weight [2], f+1 weight [1] and f+2 weight [0].
  const int m = std::min(g.count, int(g.contributions.size()));
  for (int j = 0; j < m; ++j) f(g.Rev_NRef2 + j, g.contributions[std::size_t(m - 1 - j)]);
}

void Set_Point(int n, int i, float obs, float calc, float x) {
  // Points outside 1..MaxPOINT are dropped without a message, since the pattern arrays end there.
  if (i < 1 || i > MaxPOINT) return;
  Y(i, n) = obs;
  YC(i, n) = calc;
  TXV(i, n) = x;
}

float Grouped_Cost(int n, int p, bool plot) {
  auto& groups = Job.Spr_Points;
  const int count = std::min(Job.Spr_Point_Count, int(groups.size()));
  float& scale = Phase_Pattern(p, n).Slots.Value[0];
  if (Job.Nscalef != 0) {
    const float S = scale;
    float T = 0.0f;
    // T is the calculated total under the old scale S, summed over the members of the groups.
    for (int g = 0; g < count; ++g) For_Members(groups[std::size_t(g)], [&](int r, float w) { T += w * S * FF(r, n); });
    // Makes the calculated total equal the observed one: S = 2, T = 50 and an observed sum of 100
    // give a scale of 4. A zero T keeps the old scale and avoids the division.
    if (T != 0.0f) scale = S * Job.Spr_Sum_Yobs / T;
  }
  const int iwg = Engine_State::Pattern(n).Iwg;
  const auto& w = WGHT(n).Coeff;  // w2 .. w7
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) {
    auto& g = groups[std::size_t(i)];
    float calc = 0.0f;
    For_Members(g, [&](int r, float weight) { calc += weight * FF(r, n); });
    // The scale is applied once per group after the weighted sum, and ycal stays in the shared
    // record after the call.
    g.ycal = scale * calc;
    const float diff = g.yobs - g.ycal;
    if (!Job.Accept_Negative) {
      sum += std::abs(diff);
    } else {
      float V = g.sigma2;
      if (iwg == 1) {
        V = Job.Spr_Mean_Sigma2;
      } else if (iwg == 2) {
        // Mixes one part observed with two parts calculated: yobs 9 and ycal 6 give m = 7, and
        // 0.04 * 49 = 1.96 is added to sigma2.
        const float m = (g.yobs + 2.0f * g.ycal) / 3.0f;
        V = 0.04f * m * m + g.sigma2;
      } else if (iwg == 3) {
        // w[5] is the observed share of the mix: with 0.25, yobs 8 and ycal 4 give v = 5.
        const float v = w[5] * g.yobs + (1.0f - w[5]) * g.ycal;
        V = w[3] + g.sigma2 + (w[0] * v) * (w[0] * v) + w[1] * v;
      }
      sum += diff * diff / V;
    }
    if (plot) Set_Point(n, i + 1, g.yobs, g.ycal, g.x);
  }
  if (plot) Engine_State::Pattern(n).NPTS = count;
  return Job.Accept_Negative ? sum / float(Job.Spr_Point_Count - Job.Nre) : 100.0f * sum / Job.Spr_Sum_Yobs;
}

float Reflection_Cost(int n, int p, int R1, int R2, float obs_sum, bool plot) {
  if (Job.Nscalef != 0) {
    float T = 0.0f;
    // Contribution already holds the current scale, so obs_sum / T below is a plain correction
    // factor. Reflections with ICOD 0 are left out here as in the cost loop.
    for (int r = R1; r >= R2; --r)
      if (ICOD(r, n) != 0) T += Contribution(n, p, r);
    if (T != 0.0f) {
      // Every scale slot by one factor, so that their ratios stay.
      for (int d = 1; d <= Domain_Scale_Slots; ++d) {
        float& slot = Scale_Slot(n, p, d);
        slot = slot * obs_sum / T;
      }
    }
  }
  const auto& pp = Phase_Pattern(p, n);
  const int iwg = Engine_State::Pattern(n).Iwg;
  const auto& w = WGHT(n).Coeff;  // w2 .. w7
  float sum = 0.0f, calc = 0.0f;
  int points = 0;
  for (int r = R1; r >= R2; --r) {
    if (ICOD(r, n) == 0) continue;
    calc += Contribution(n, p, r);
    // A negative FOBS marks a reflection that has no observation of its own: calc is kept and runs
    // on into the next one. Contributions 3 (FOBS -1) and 4 (FOBS 9) are compared as 9 against 7.
    if (FOBS(r, n) < 0.0f) continue;
    const float obs = FOBS(r, n);
    const float diff = obs - calc;
    if (!Job.Accept_Negative) {
      sum += std::abs(diff);
    } else {
      const float sigma = SIGM(r, n), s = REFS(r, 4, n);
      float V = sigma * sigma, q = 1.0f;
      if (iwg == 1) {
        V = pp.Integrated.MeanVariance;
      } else if (iwg == 2) {
        const float m = (obs + 2.0f * calc) / 3.0f;
        V = sigma * sigma + 0.04f * m * m;
      } else if (iwg == 3) {
        const float v = w[5] * obs + (1.0f - w[5]) * calc;
        V = sigma * sigma + w[3] + w[4] * s + (w[0] * v) * (w[0] * v) + w[1] * v;
        // The sign of w[2] picks the shape of q. Negative values weaken terms at small s (q is 0
        // at s = 0), positive ones strengthen those at large s. Within 0.0001 of zero, q stays 1.
        if (w[2] < -0.0001f)
          q = 1.0f - std::exp(w[2] * s * s);
        else if (w[2] > 0.0001f)
          q = std::exp(w[2] * s * s);
      }
      sum += q * diff * diff / V;
    }
    if (plot) Set_Point(n, ++points, obs, calc, REFS(r, 4, n));
    // Cleared only after a comparison, which is what lets overlapping reflections add up.
    calc = 0.0f;
  }
  if (plot) Engine_State::Pattern(n).NPTS = points;
  if (Job.Accept_Negative) return sum / float(pp.Integrated.Nobserv - Phase_Refined_Count(p));
  return 100.0f * sum / obs_sum;
}

}  // namespace

int Phase_Refined_Count(int p) {
  // Flags are indexed by the parameter number itself, so entry 0 is spare. The phase slots of the
  // patterns are marked first, because an atom code found there must not be counted.
  std::vector<char> phase_code(std::size_t(std::max(MaxPARAM, 0) + 1), 0), seen(phase_code.size(), 0);
  auto valid = [](int q) { return q >= 1 && q <= MaxPARAM; };
  for (int n = 1; n <= NPATT; ++n)
    for (int q : Phase_Pattern(p, n).Slots.Lcode)
      if (valid(q)) phase_code[std::size_t(q)] = 1;
  int first = 0;
  // Atoms are stored phase after phase: with 4 and 6 atoms in phases 1 and 2, phase 3 starts at
  // atom 11.
  for (int q = 1; q < p; ++q) first += Phase(q).Nat;
  int count = 0;
  for (int a = first + 1; a <= std::min(first + Phase(p).Nat, Engine_Limits::NATS); ++a)
    for (int q : Engine_State::Atom(a).Slots.Lcode)
      if (valid(q) && !phase_code[std::size_t(q)] && !seen[std::size_t(q)]) {
        // A parameter shared by several atom slots, as in a constraint, counts once.
        seen[std::size_t(q)] = 1;
        ++count;
      }
  return count;
}

bool Grouped_Observations(int n) {
  const int ipr = Job.Ipr[std::size_t(n - 1)];
  return ipr == -1 || ipr == -2;
}

// Grouped data take their reflections and observed sum from the .spr records, so R1, R2 and
// obs_sum have no effect there.
float Observation_Cost(int n, int p, int R1, int R2, float obs_sum, bool plot) {
  return Grouped_Observations(n) ? Grouped_Cost(n, p, plot) : Reflection_Cost(n, p, R1, R2, obs_sum, plot);
}

}  // namespace Annealing

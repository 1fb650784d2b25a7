#include "engine/least_squares/Matching_Shares.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>

namespace Reliability_Factors {

namespace {

// Beyond this many times its own diagonal the share's preconditioner of a column that fell
// near its floor is not taken: a peak that fell to nothing beside strong ones is then still
// free to grow back, which the share itself does only by a factor a cycle.
constexpr double Scale_Cap = 1.0e4;

// A part of the weighted sum of squares below which what a direction could still lower it
// by is rounding.
constexpr double Fall_Tolerance = 1.0e-12;

// Within this part of its move of a step from a bound, a column has reached it too.
constexpr double Bound_Reach = 1.0e-9;

}  // namespace

Fitted_Intensities Fit_Intensities(const Intensity_Fit& fit, int max_directions) {
  const std::size_t n = fit.columns.size(), m = fit.residual.size();
  std::vector<double> x(n), lower(n), upper(n), diag(n, 0.0), precond(n, 0.0);
  std::vector<double> res = fit.residual;
  double sum0 = 0.0;
  for (std::size_t i = 0; i < m; ++i) sum0 += fit.weight[i] * res[i] * res[i];
  for (std::size_t k = 0; k < n; ++k) {
    const auto& c = fit.columns[k];
    x[k] = c.start;
    lower[k] = std::min(c.lower, c.start);
    upper[k] = std::max(c.upper, c.start);
    // The diagonal from the point sums of the column (entries naming one point add up first).
    std::vector<std::pair<int, double>> at;
    at.reserve(c.points.size());
    for (std::size_t e = 0; e < c.points.size(); ++e) at.emplace_back(c.points[e], double(c.values[e]));
    std::sort(at.begin(), at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    double h = 0.0;
    for (std::size_t e = 0; e < at.size();) {
      const int point = at[e].first;
      double v = 0.0;
      for (; e < at.size() && at[e].first == point; ++e) v += at[e].second;
      h += fit.weight[std::size_t(point)] * v * v;
    }
    diag[k] = h;
    precond[k] = h > 0.0 ? std::clamp(c.scale, h, Scale_Cap * h) : 0.0;
  }
  if (!(sum0 > 0.0)) return {x, sum0};

  // The gradient of the sum (halved, downhill) by column k, with the pull back to its start.
  const double mu = fit.proximal;
  const auto gradient = [&](std::size_t k) {
    const auto& c = fit.columns[k];
    double g = -mu * precond[k] * (x[k] - c.start);
    for (std::size_t e = 0; e < c.points.size(); ++e) {
      const std::size_t i = std::size_t(c.points[e]);
      g += double(c.values[e]) * fit.weight[i] * res[i];
    }
    return g;
  };
  // Held: -1 at the floor, +1 at the top, 0 free.  A column without data never moves; one at a
  // bound only while the counts push it on into the bound.
  std::vector<int> held(n, 0);
  for (std::size_t k = 0; k < n; ++k) held[k] = !(diag[k] > 0.0) ? 2 : x[k] <= lower[k] ? -1 : x[k] >= upper[k] ? 1 : 0;
  std::vector<double> g(n, 0.0), z(n, 0.0), d(n, 0.0), t(m, 0.0);
  int directions = 0;
  while (directions < max_directions) {
    const int directions_before = directions;
    bool released = false;
    for (std::size_t k = 0; k < n; ++k) {
      if (held[k] == 2) continue;
      g[k] = gradient(k);
      if ((held[k] == -1 && g[k] > 0.0) || (held[k] == 1 && g[k] < 0.0)) {
        held[k] = 0;
        released = true;
      }
    }
    double rz = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      z[k] = held[k] == 0 ? g[k] / precond[k] : 0.0;
      d[k] = z[k];
      rz += g[k] * z[k];
    }
    bool hit = false, done = false;
    while (directions < max_directions) {
      std::fill(t.begin(), t.end(), 0.0);
      for (std::size_t k = 0; k < n; ++k) {
        if (d[k] == 0.0) continue;
        const auto& c = fit.columns[k];
        for (std::size_t e = 0; e < c.points.size(); ++e) t[std::size_t(c.points[e])] += d[k] * double(c.values[e]);
      }
      double q = 0.0;
      for (std::size_t i = 0; i < m; ++i) q += fit.weight[i] * t[i] * t[i];
      for (std::size_t k = 0; k < n; ++k) q += mu * precond[k] * d[k] * d[k];
      if (!(q > 0.0) || !(rz > 0.0) || rz * rz / q <= Fall_Tolerance * sum0) {
        done = true;
        break;
      }
      ++directions;
      double step = rz / q;
      bool stopped = false;
      for (std::size_t k = 0; k < n; ++k) {
        if (d[k] == 0.0) continue;
        const double reach = ((d[k] < 0.0 ? lower[k] : upper[k]) - x[k]) / d[k];
        if (reach < step) {
          step = std::max(reach, 0.0);
          stopped = true;
        }
      }
      for (std::size_t k = 0; k < n; ++k) x[k] += step * d[k];
      for (std::size_t i = 0; i < m; ++i) res[i] -= step * t[i];
      if (stopped) {
        // At a bound: held there, and the directions start again from the gradient.  Every
        // column that reaches one with this step is held, not the first alone: peaks that
        // coincide reach it together, and one of them left free took the whole of their counts.
        for (std::size_t k = 0; k < n; ++k) {
          if (held[k] != 0 || d[k] == 0.0) continue;
          const double bound = d[k] < 0.0 ? lower[k] : upper[k];
          if (std::abs(x[k] - bound) <= Bound_Reach * std::abs(step * d[k]) || (d[k] < 0.0 ? x[k] < bound : x[k] > bound)) {
            x[k] = bound;
            held[k] = d[k] < 0.0 ? -1 : 1;
          }
        }
        hit = true;
        break;
      }
      double rz_next = 0.0;
      for (std::size_t k = 0; k < n; ++k) {
        if (held[k] != 0) continue;
        g[k] = gradient(k);
        z[k] = g[k] / precond[k];
        rz_next += g[k] * z[k];
      }
      const double beta = rz_next / rz;
      for (std::size_t k = 0; k < n; ++k) d[k] = held[k] == 0 ? z[k] + beta * d[k] : 0.0;
      rz = rz_next;
    }
    if (hit) continue;
    if (!done) break;
    // Converged with the bounds held: done unless the counts now pull one of them off (and
    // letting them go last time moved nothing).
    bool pulled = false;
    for (std::size_t k = 0; k < n; ++k) {
      if (held[k] == -1 || held[k] == 1) {
        const double gk = gradient(k);
        if ((held[k] == -1 && gk > 0.0) || (held[k] == 1 && gk < 0.0)) pulled = true;
      }
    }
    if (!pulled || (released && directions == directions_before)) break;
  }
  for (std::size_t k = 0; k < n; ++k) x[k] = std::clamp(x[k], lower[k], upper[k]);
  double sum = 0.0;
  for (std::size_t i = 0; i < m; ++i) sum += fit.weight[i] * res[i] * res[i];
  return {x, sum};
}

}  // namespace Reliability_Factors

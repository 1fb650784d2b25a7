// Linear relations among the components of a small vector, from homogeneous conditions: which
// components are free, which follow a free one and with what factor, which are fixed at zero.
// Used for the constraints a site's symmetry puts on positions and displacement tensors.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace QZTV_Math_General {

// The components of a vector v of N components that obey the homogeneous conditions
// (each row c of `conditions`: sum c_j v_j = 0), each expressed through one free component:
// v_i = multipliers_i v_(codes_i - 1).  The earliest components are taken as the free ones (a
// free component follows itself with multiplier 1); a component the conditions fix at zero
// follows itself with multiplier 0, and one that depends on two free components at once gets
// code -1 and multiplier 0.
template <std::size_t N>
void Linear_Relations(const std::vector<std::array<double, N>>& conditions, std::array<int, N>& codes,
                      std::array<float, N>& multipliers) {
  constexpr double tiny = 1.0e-9;
  // Columns in reverse order, so that the pivots, the components expressed through others,
  // are the latest ones.
  std::vector<std::array<double, N>> m(conditions.size());
  for (std::size_t p = 0; p < conditions.size(); ++p)
    for (std::size_t j = 0; j < N; ++j) m[p][j] = conditions[p][N - 1 - j];
  std::array<int, N> pivot_of_row{};
  std::size_t rank = 0;
  for (std::size_t col = 0; col < N && rank < m.size(); ++col) {
    std::size_t best = m.size();
    for (std::size_t r = rank; r < m.size(); ++r)
      if (std::abs(m[r][col]) > tiny && (best == m.size() || std::abs(m[r][col]) > std::abs(m[best][col]))) best = r;
    if (best == m.size()) continue;
    std::swap(m[rank], m[best]);
    const double pv = m[rank][col];
    for (double& x : m[rank]) x /= pv;
    for (std::size_t r = 0; r < m.size(); ++r) {
      if (r == rank) continue;
      const double f = m[r][col];
      if (f == 0.0) continue;
      for (std::size_t j = 0; j < N; ++j) m[r][j] -= f * m[rank][j];
    }
    pivot_of_row[rank++] = int(col);
  }
  std::array<bool, N> pivot{};
  for (std::size_t r = 0; r < rank; ++r) pivot[std::size_t(pivot_of_row[r])] = true;
  codes.fill(-1);
  multipliers.fill(0.0f);
  for (std::size_t col = 0; col < N; ++col)
    if (!pivot[col]) {
      codes[N - 1 - col] = int(N - col);
      multipliers[N - 1 - col] = 1.0f;
    }
  for (std::size_t r = 0; r < rank; ++r) {
    const std::size_t col = std::size_t(pivot_of_row[r]);
    std::size_t free_col = N;
    int terms = 0;
    for (std::size_t j = 0; j < N; ++j)
      if (!pivot[j] && std::abs(m[r][j]) > tiny) {
        free_col = j;
        ++terms;
      }
    if (terms == 0) {
      codes[N - 1 - col] = int(N - col);
    } else if (terms == 1) {
      codes[N - 1 - col] = int(N - free_col);
      multipliers[N - 1 - col] = float(-m[r][free_col]);
    }
  }
}

}  // namespace QZTV_Math_General

#include "engine/least_squares/Matching_Convergence.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Least_Squares {

float Half_Printed_Digit(float chi2) {
  const double c = std::fabs(double(chi2));
  if (!(c > 0.0) || !std::isfinite(c)) return 0.0f;
  // The exponent of the leading digit, as the printed value shows it: a value that rounds up
  // to the next power of ten at four digits is printed with that power's digits.
  int e = int(std::floor(std::log10(c)));
  if (std::round(c / std::pow(10.0, e - 3)) >= 10000.0) ++e;
  return float(0.5 * std::pow(10.0, e - 3));
}

double Printed_Chi2(float chi2) {
  const double unit = 2.0 * double(Half_Printed_Digit(chi2));
  return unit > 0.0 ? std::round(double(chi2) / unit) * unit : double(chi2);
}

bool Matching_Convergence::Take(float chi2, float lone_fall) {
  remaining = std::numeric_limits<float>::infinity();
  if (!std::isfinite(chi2)) {
    history.clear();
    return false;
  }
  // Below 1 the digits of a chi2 of 1: an exact calculation fitted to no noise has a chi2 near 0
  // that moves by many times itself from cycle to cycle.
  const float half = Half_Printed_Digit(std::max(std::fabs(chi2), 1.0f));
  // A jump up in one cycle, beyond the half digit and Jump_Ratio times every change of the three
  // cycles before it, is a change of the measure, not of the fit: a point more or less under
  // the peaks as their windows move shifts the chi2 of lactose by 0.02 while it falls by 0.002
  // a cycle.  A window across it nets the jump against the falls on either side, and such runs
  // were called converged still falling, 0.1 above where their reruns went on to; the cycles
  // before it are taken at the level of the jump, so that the windows see the falls alone.  A
  // rise that goes on as the cycles before it went (a profile matching that settles from
  // below) is the fit moving and stays as it is.
  bool jumped = false;
  // A cycle whose printed chi2 rose is not where the run stopped, however still the windows
  // stand: below 1 the half unit of the digits of 1 let Ba6Co6ClO16 "converge" at 0.8190 after
  // 0.8189.  As printed: the count of points under the peaks moves chi2 by a part in it, and a
  // rise that stays within the printed digits is that.
  const bool rose = !history.empty() && Printed_Chi2(chi2) > Printed_Chi2(history.back());
  // Nor one whose chi2 fell by a printed unit (of the digits of 1 below 1): it has not stopped.
  const double unit = 2.0 * double(half);
  const bool fell = !history.empty() && std::round(double(chi2) / unit) < std::round(double(history.back()) / unit);
  if (const std::size_t n = history.size(); n >= 4) {
    const float rise = chi2 - history[n - 1];
    float change = 0.0f;
    for (std::size_t i = n - 3; i < n; ++i) change = std::max(change, std::fabs(history[i] - history[i - 1]));
    jumped = rise > half && rise > Jump_Ratio * change;
    if (jumped)
      for (float& c : history) c += rise;
  }
  history.push_back(chi2);
  if (history.size() > std::size_t(2 * Window + 1)) history.erase(history.begin());
  const int falls = int(history.size()) - 1;
  const int m = std::min(Window, falls / 2);
  if (m < Least_Window) return false;
  const std::size_t n = history.size() - 1;
  const float fall = history[n - std::size_t(m)] - chi2;                           // the last window
  const float before = history[n - std::size_t(2 * m)] - history[n - std::size_t(m)];  // the one before
  // A rise is a standstill; a fall that shrinks in the ratio r = fall / before leaves
  // fall r / (1 - r) to come; one that does not shrink leaves no end in sight.
  if (fall <= 0.0f) remaining = 0.0f;
  else if (before > fall) remaining = fall * fall / (before - fall);
  // A peak that fell to nothing beside stronger ones grows back by a factor a cycle, long
  // before chi2 shows it: a run called converged there ended above what its rerun reached.
  // The cycle of a jump is not where the run stopped: its printed chi2 rose.
  if (lone_fall > half || jumped || rose || fell) return false;
  // A window that moved by under a tenth of the half unit stands still whatever the one before
  // did: its scatter alone (near 0) says nothing of a trend.
  if (std::fabs(fall) <= 0.1f * half) return true;
  return std::fabs(fall) <= half && remaining <= half;
}

}  // namespace Least_Squares

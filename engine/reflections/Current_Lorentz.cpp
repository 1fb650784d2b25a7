// The Lorentz factor of every powder row brought to the geometry of each pass.
#include "engine/reflections/Current_Lorentz.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"

namespace Reflection_Input {

using namespace Run_Dimensions;

namespace {

using Row_Note = Row_Lorentz_Note;

std::array<std::vector<Row_Note>, Engine_Limits::Max_Patterns + 1> Notes;

Row_Note* Note_Of(int pattern, int n) {
  if (pattern < 1 || pattern > Engine_Limits::Max_Patterns || n < 1) return nullptr;
  auto& rows = Notes[std::size_t(pattern)];
  return std::size_t(n) <= rows.size() ? &rows[std::size_t(n - 1)] : nullptr;
}

// The factor at r and x of a row of phase `phase` and wavelength w, as the set-up works it out.
float Factor_At(int phase, int pattern, int w, float r, float x) {
  float L = 0.0f;
  if (Engine_State::Pattern(pattern).Uni == 0) {
    const float sin2 = r * r;
    Lorentz_Factor(phase, pattern, sin2, r, std::sqrt(1.0f - sin2), x, L, w);
  } else {
    Lorentz_Factor(phase, pattern, r, 0.0f, 0.0f, x, L, w);
  }
  return L;
}

// d ln L / d x with r held, by central differences of ln L extrapolated from two steps (the
// factor can be steep in x: transmission near grazing exit); 0 to the bit where the factor does
// not depend on x.
float Position_Slope(int phase, int pattern, int w, float r, float x) {
  const double h = 1.0e-3 * std::max(1.0, std::fabs(double(x)));
  const auto ln_at = [&](double dx) { return std::log(double(Factor_At(phase, pattern, w, r, float(double(x) + dx)))); };
  const double hi = ln_at(h), lo = ln_at(-h);
  if (hi == lo) return 0.0f;
  const double wide = (hi - lo) / (2.0 * h), narrow = (ln_at(0.5 * h) - ln_at(-0.5 * h)) / h;
  const double slope = (4.0 * narrow - wide) / 3.0;
  return std::isfinite(slope) ? float(slope) : 0.0f;
}

// d ln L / d ln r by central differences, the stored position moving with r as the peak does
// (2theta with the angle; the time of flight as d, the energy as 1/d): every geometry and
// correction the factor takes is then followed, the correction curve too.
float Log_Slope(int phase, int pattern, int w, float r, float x, float L) {
  constexpr double h = 1.0e-3;
  const int uni = Engine_State::Pattern(pattern).Uni;
  double lo = 1.0 - h, hi = 1.0 + h;
  if (uni == 0 && double(r) * hi >= 1.0) hi = 1.0;  // at the back, from below alone
  const auto at = [&](double f) {
    const double rf = double(r) * f;
    double xf = double(x);
    if (uni == 0)
      xf += 2.0 * (std::asin(rf) - std::asin(double(r))) * 57.29577951308232;
    else if (uni == 1)
      xf *= f;
    else
      xf /= f;
    return double(Factor_At(phase, pattern, w, float(rf), float(xf)));
  };
  const double span = std::log(hi) - std::log(lo);
  const double dL = (hi == 1.0 ? double(L) : at(hi)) - at(lo);
  const double slope = dL / (double(L) * span);
  return std::isfinite(slope) ? float(slope) : 0.0f;
}

}  // namespace

bool Lorentz_Cancels(int phase) {
  return Engine_State::Phase_Kind(Engine_State::Phase(phase).Jbt).profile_matching();
}

void Note_Row_Lorentz(int pattern, int n, float L, float r, float x) {
  if (pattern < 1 || pattern > Engine_Limits::Max_Patterns || n < 1) return;
  auto& rows = Notes[std::size_t(pattern)];
  if (rows.size() < std::size_t(n)) rows.resize(std::size_t(n));
  const float held = REFS(n, 3, pattern);
  rows[std::size_t(n - 1)] = {IREFS(n, pattern), r, x, L, 0.0f, 0.0f, held, L, held, false};
}

Row_Lorentz_Note Row_Lorentz(int pattern, int n) {
  const Row_Note* note = Note_Of(pattern, n);
  return note != nullptr ? *note : Row_Note{};
}

void Set_Row_Lorentz(int pattern, int n, const Row_Lorentz_Note& note) {
  if (pattern < 1 || pattern > Engine_Limits::Max_Patterns || n < 1) return;
  auto& rows = Notes[std::size_t(pattern)];
  if (rows.size() < std::size_t(n)) rows.resize(std::size_t(n));
  rows[std::size_t(n - 1)] = note;
}

void Forget_Row_Lorentz(int pattern, int n) {
  if (Row_Note* note = Note_Of(pattern, n)) *note = Row_Note{};
}

void Permute_Row_Lorentz(int pattern, int first, const std::vector<int>& idx) {
  if (pattern < 1 || pattern > Engine_Limits::Max_Patterns || first < 1) return;
  auto& rows = Notes[std::size_t(pattern)];
  if (rows.empty()) return;
  const std::size_t end = std::size_t(first - 1) + idx.size();
  if (rows.size() < end) rows.resize(end);
  std::vector<Row_Note> scratch(rows.begin() + std::ptrdiff_t(first - 1), rows.begin() + std::ptrdiff_t(end));
  for (std::size_t k = 0; k < idx.size(); ++k) rows[std::size_t(first - 1) + k] = scratch[std::size_t(idx[k])];
}

Lorentz_Now Follow_Lorentz_Factor(int pattern, int n, int w, float r, float x) {
  Row_Note* note = Note_Of(pattern, n);
  if (note == nullptr || note->L == 0.0f || note->code != IREFS(n, pattern)) return {};
  const int phase = Decode_Irefs(IREFS(n, pattern)).phase;
  float& held = REFS(n, 3, pattern);
  if (held != note->left) {
    note->made = held;
    note->L_made = note->L;
  }
  if (note->r != r || note->x != x) {
    const float L = Factor_At(phase, pattern, w, r, x);
    // A geometry the factor has no value at leaves the row as it was.
    if (!std::isfinite(L) || L == 0.0f) {
      note->left = held;
      if (!note->sloped) return {true, 0.0f, 0.0f};
      return {true, note->slope, note->position_slope};
    }
    note->r = r;
    note->x = x;
    note->L = L;
    note->sloped = false;
    held = L == note->L_made ? note->made : note->made * (L / note->L_made);
  }
  note->left = held;
  if (!note->sloped) {
    note->slope = Log_Slope(phase, pattern, w, note->r, note->x, note->L);
    note->position_slope = Position_Slope(phase, pattern, w, note->r, note->x);
    note->sloped = true;
  }
  return {true, note->slope, note->position_slope};
}

float Row_Position_Slope(int pattern, int n) {
  const Row_Note* note = Note_Of(pattern, n);
  if (note == nullptr || !note->sloped || note->code != IREFS(n, pattern)) return 0.0f;
  return note->position_slope;
}

}  // namespace Reflection_Input

// The solution of the normal equations of a cycle: dumps, symmetrisation, the singularity
// tests, the inversion in double precision, the condition number, the covariance scaling and
// the damping of oscillating shifts.
#include "engine/least_squares/Normal_Equations.h"

#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/Magnetic_Common.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/threads.h"
#include "platform/units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace Least_Squares {

using Run_Dimensions::NAMPAR;
using Run_Dimensions::RJAC;
using Run_Dimensions::VX;

platform::Array1<float> Prev_Shift;
bool Oscillation_Damping = true;

void Reset_Prev_Shift(int npar) { Prev_Shift.allocate(1, std::max(npar, 0), 0.0f); }

namespace {

constexpr int Out = Engine_Units::Out_Unit;

void Title(int unit, const std::string& title, int cycle) { platform::Write(unit, "(/,A,I5,/)", title, cycle); }

// Four double-precision lanes: one AVX register, or two SSE registers without AVX.  Vector
// multiplies and subtractions round each lane as the scalar ones do.
typedef double Lanes __attribute__((vector_size(32)));

// row[j] -= pivot[j] f for j = lo..hi-1, four at a time.
[[gnu::always_inline]] inline void Subtract_Multiple(double* row, const double* pivot, double f, int lo, int hi) {
  int j = lo;
  for (; j + 4 <= hi; j += 4) {
    Lanes r, v;
    std::memcpy(&r, row + j, sizeof r);
    std::memcpy(&v, pivot + j, sizeof v);
    r -= v * f;
    std::memcpy(row + j, &r, sizeof r);
  }
  for (; j < hi; ++j) row[j] -= pivot[j] * f;
}

// One elimination step's update of a row, row[j] -= pivot[j] f for every j (from 0) but the
// pivot's column `skip`: each entry gets the one product and the one difference of the scalar
// form, so the inverse is the same to the bit.  Built for AVX2 as well, chosen at run time: this
// is the cube of the parameters, the one part of the solution that grows faster than the matrix.
__attribute__((target_clones("avx2", "default"))) void Eliminate_Row(double* row, const double* pivot, double f, int n,
                                                                     int skip) {
  Subtract_Multiple(row, pivot, f, 0, skip);
  Subtract_Multiple(row, pivot, f, skip + 1, n);
}

// The pivot row of a step divided by its pivot q, but for the pivot's own column `skip`: four
// quotients at a time, each rounded as the scalar one is.
__attribute__((target_clones("avx2", "default"))) void Divide_Row(double* row, double q, int n, int skip) {
  const auto divide = [row, q](int lo, int hi) {
    int j = lo;
    for (; j + 4 <= hi; j += 4) {
      Lanes r;
      std::memcpy(&r, row + j, sizeof r);
      r /= q;
      std::memcpy(row + j, &r, sizeof r);
    }
    for (; j < hi; ++j) row[j] /= q;
  };
  divide(0, skip);
  divide(skip + 1, n);
}

}  // namespace

std::string Matrix_Row_Format(int npar) {
  // The count sits in columns 2-4 of the format text; one of four digits or more does not fit
  // there, so the text is built wider for it (a repeat count may have any number of digits).
  if (npar >= 1000) return "(" + std::to_string(npar) + "g10.3,g14.3)";
  std::string text = "(   g10.3,g14.3)";
  text.replace(1, 3, platform::Format("(I3)", npar));
  return text;
}

void Write_Normal_Matrix(int npar, int cycle, const std::string& title, bool title_to_stdout) {
  Title(Out, title, cycle);
  if (title_to_stdout) Title(platform::Stdout_Unit, title, cycle);
  const std::string row_format = Matrix_Row_Format(npar);
  for (int i = 1; i <= npar; ++i) {
    std::vector<float> row(static_cast<std::size_t>(npar));
    for (int j = 1; j <= npar; ++j) row[std::size_t(j - 1)] = RJAC(i, j);
    platform::Write(Out, row_format, row, VX(i));
  }
}

void Write_Normal_Matrix_Diagonal(int npar, int cycle) {
  Title(Out, " => Diagonal of LSQ matrix before inversion at cycle:", cycle);
  platform::Out_List items;
  for (int i = 1; i <= npar; ++i) {
    const platform::Out_List entry = platform::Make_Out_List(i, ":", RJAC(i, i));
    items.insert(items.end(), entry.begin(), entry.end());
  }
  platform::Write_List(Out, "(8(I3,A,G9.2))", items);
}

void Dump_Normal_Matrix_Before_Restraints(int npar, int mat, int cycle) {
  if (mat != 3) return;
  Write_Normal_Matrix(npar, cycle, " => LSQ matrix and vector before applying restraints and inversion at cycle:", true);
}

bool Invert_Normal_Matrix(int npar) {
  const int n = npar;
  auto& job = Engine_State::Job;
  if (n < 1) return true;
  if (n == 1) {
    RJAC(1, 1) = 1.0f / RJAC(1, 1);
    VX(1) = VX(1) * RJAC(1, 1);
    job.Condition_Number = 1.0f;
    return true;
  }
  // Work copies in double precision, rows from 1: A(i, j) at row(i)[j - 1], and the right-hand
  // side B(i) after it at row(i)[n].  Each row starts a cache line of its own and carries its
  // own right-hand side, so that threads working on different rows never write one line.
  constexpr std::size_t Line = 64 / sizeof(double);
  const std::size_t stride = (std::size_t(n) + 1 + Line - 1) / Line * Line;
  // Kept from call to call and not cleared: step 0 writes every entry that is read, each row by
  // the thread that works it.
  thread_local platform::Unfilled_Buffer<double> kept;
  double* const room = kept.Room(std::size_t(n) * stride + Line);
  double* const base = room + (Line - reinterpret_cast<std::uintptr_t>(room) / sizeof(double) % Line) % Line;
  std::vector<double> s(std::size_t(n) + 1), row_sums(std::size_t(n) + 1);
  std::vector<float> inverse_row_sums(std::size_t(n) + 1);
  std::vector<int> p(std::size_t(n) + 1);
  // |A(p(r), k)| for r = k .. n, the candidates for the pivot of step k, set as the step before
  // leaves them: the search then reads one short array, not a column of rows that the other
  // threads have just written.
  std::vector<double> candidates(std::size_t(n) + 2);
  const auto row = [&](int i) { return base + std::size_t(i - 1) * stride; };
  const auto A = [&](int i, int j) -> double& { return row(i)[j - 1]; };
  const auto B = [&](int i) -> double& { return row(i)[n]; };
  // Step 0 scales the rows, steps 1 .. n eliminate column k = step, step n + 1 takes the inverse
  // out of the work matrix a column at a time, step n + 2 the solution and the row sums of the
  // inverse a row at a time.  Within a step every row (column) is worked apart from the others,
  // each entry by the same operations in the same order whichever thread has it, so the inverse
  // is the same to the bit with any number of threads.  A small matrix is not worth the
  // hand-over.
  const int parts = n >= Parallel_Inversion_Size ? std::min(platform::Thread_Count(), n) : 1;
  double q = 0.0;  // the pivot of the current step
  const auto prepare = [&](int step) {
    if (step < 1 || step > n) return true;
    const int k = step;
    // The largest candidate pivot; the running maximum is kept in single precision.
    float largest = 0.0f;
    int pivot = k;
    for (int r = k; r <= n; ++r) {
      const double v = candidates[std::size_t(r)];
      if (v > double(largest)) {
        largest = float(v);
        pivot = r;
      }
    }
    std::swap(p[std::size_t(pivot)], p[std::size_t(k)]);
    const int pk = p[std::size_t(k)];
    q = A(pk, k);
    if (std::abs(q) < 1.0e-40) return false;
    A(pk, k) = 1.0 / q;
    B(pk) /= q;
    Divide_Row(row(pk), q, n, k - 1);
    return true;
  };
  const auto work = [&](int step, int part) {
    const int first = 1 + int(std::int64_t(part) * n / parts), last = int(std::int64_t(part + 1) * n / parts);
    if (step == 0) {
      for (int i = first; i <= last; ++i) {
        B(i) = VX(i);
        double big = 0.0, row_sum = 0.0;
        for (int j = 1; j <= n; ++j) {
          A(i, j) = RJAC(i, j);
          big = std::max(big, std::abs(A(i, j)));
          row_sum += std::abs(A(i, j));
        }
        row_sums[std::size_t(i)] = row_sum;
        s[std::size_t(i)] = big;
        p[std::size_t(i)] = i;
        B(i) /= big;
        for (int j = 1; j <= n; ++j) A(i, j) /= big;
        candidates[std::size_t(i)] = std::abs(A(i, 1));
      }
    } else if (step <= n) {
      const int k = step, pk = p[std::size_t(k)];
      for (int r = first; r <= last; ++r) {
        if (r == k) continue;
        const int pr = p[std::size_t(r)];
        const double f = A(pr, k);
        B(pr) -= B(pk) * f;
        A(pr, k) = -f / q;
        Eliminate_Row(row(pr), row(pk), f, n, k - 1);
        if (r > k && k < n) candidates[std::size_t(r)] = std::abs(A(pr, k + 1));
      }
    } else if (step == n + 1) {
      // Row i of the inverse sits in row p(i) of the work matrix, and column p(k) in its column
      // k scaled by the row scale of that column's equation.
      for (int k = first; k <= last; ++k) {
        const int pk = p[std::size_t(k)];
        for (int i = 1; i <= n; ++i) RJAC(i, pk) = float(A(p[std::size_t(i)], k) / s[std::size_t(pk)]);
      }
    } else {
      for (int i = first; i <= last; ++i) {
        VX(i) = float(B(p[std::size_t(i)]));
        float row_sum = 0.0f;
        for (int j = 1; j <= n; ++j) row_sum += std::abs(RJAC(i, j));
        inverse_row_sums[std::size_t(i)] = row_sum;
      }
    }
  };
  bool solved = true;
  platform::Run_Lockstep(n + 3, parts, [&](int step) { return solved = prepare(step); }, work);
  if (!solved) return false;
  float norm = 0.0f, inverse_norm = 0.0f;
  for (int i = 1; i <= n; ++i) {
    if (row_sums[std::size_t(i)] > double(norm)) norm = float(row_sums[std::size_t(i)]);
    inverse_norm = std::max(inverse_norm, inverse_row_sums[std::size_t(i)]);
  }
  job.Condition_Number = norm * inverse_norm;
  return true;
}

namespace {
bool Shifts_Halved = false;  // by the damping of oscillating shifts, in the last solution
}  // namespace

bool Oscillating_Shifts_Halved() { return Shifts_Halved; }

void Damp_Oscillating_Shifts(int npar) {
  if (Prev_Shift.ubound() < npar) Reset_Prev_Shift(npar);
  for (int i = 1; i <= npar; ++i) {
    const float shift = VX(i), previous = Prev_Shift(i);
    // No shift accepted yet (0) leaves nothing to oscillate against.
    const bool same_direction = previous == 0.0f || ((shift >= 0.0f) == (previous >= 0.0f));
    if (same_direction || std::abs(shift) < 0.75f * std::abs(previous)) {
      Prev_Shift(i) = shift;
    } else {
      VX(i) = 0.5f * shift;
      Shifts_Halved = true;
    }
  }
}

namespace {

// After a failed inversion (the matrix is left as it was): the pairs of parameters whose
// derivatives are proportional, the usual cause, named on the screen and in the listing.
void Name_Dependent_Pairs(int npar) {
  int named = 0;
  for (int i = 1; i <= npar && named < 10; ++i)
    for (int j = i + 1; j <= npar && named < 10; ++j) {
      const double d = double(RJAC(i, i)) * double(RJAC(j, j));
      if (!(d > 0.0)) continue;
      const double r = double(RJAC(i, j)) / std::sqrt(d);
      if (std::fabs(r) < 0.99999) continue;
      const std::string line = platform::Format(
          "(A,A,A,I0,A,A,A,I0,A,F8.5,A)", "  -> Parameters ", std::string(QZTV_Strings::Trim(NAMPAR(i))), " (no. ", i,
          ") and ", std::string(QZTV_Strings::Trim(NAMPAR(j))), " (no. ", j, ") have the same derivative (correlation",
          r, ")");
      platform::Write(Out, "(A)", line);
      Run_IO::Write_Screen_Line(line);
      ++named;
    }
}

// A parameter without derivative is often one of all those of a phase whose every peak the
// intensity corrections take to zero (a preferred-orientation factor of 0: Pref1 = 0 with
// Pref2 = 1e8 gives (1 - Pref2) + Pref2 = 0 in single precision).  The first such parameter
// is then not the one at fault: the phase and its preferred orientation are named.
void Name_Phases_Without_Intensity() {
  using Engine_State::Job;
  using Engine_State::Phase_Pattern;
  for (int p = 1; p <= std::min(Run_Dimensions::NPATT, Engine_Limits::Max_Patterns); ++p) {
    const int nref = Plot_Files::Reflections_In_Use(p, Job.Nph);
    for (int j = 1; j <= std::min(Job.Nph, Engine_Limits::NPHT); ++j) {
      int peaks = 0, vanishing = 0;
      for (int r = 1; r <= nref; ++r) {
        if (Reflection_Input::Decode_Irefs(Run_Dimensions::IREFS(r, p)).phase != j) continue;
        ++peaks;
        if (Run_Dimensions::CORR(r, p) == 0.0f) ++vanishing;
      }
      if (peaks == 0 || vanishing < peaks) continue;
      const auto& v = Phase_Pattern(j, p).Slots.Value;
      const auto value = [](float x) { return std::string(QZTV_Strings::Strip(platform::Format("(G12.5)", x))); };
      const std::string line = platform::Format(
          "(A,I0,A,I0,A,A,A,A,A)", "  -> Every peak of phase ", j, " in pattern ", p,
          " is corrected to zero intensity: preferred orientation Pref1 = ", value(v[11]), ", Pref2 = ", value(v[12]),
          " (no parameter of the phase has a derivative)");
      platform::Write(Out, "(A)", line);
      Run_IO::Write_Screen_Line(line);
    }
  }
}

// A parameter that the name table leaves unnamed drives a value that the phase's profile does
// not use (Shape1 of a Thompson-Cox-Hastings or Gaussian peak): it is named by the control-file
// value it was coded on, so that its refusal says which one to hold.
std::string Unnamed_Parameter_Text(int n) {
  using namespace Engine_State;
  for (int j = 1; j <= std::min(Job.Nph, Engine_Limits::NPHT); ++j)
    for (int p = 1; p <= std::min(Run_Dimensions::NPATT, Engine_Limits::Max_Patterns); ++p) {
      const auto& codes = Phase_Pattern(j, p).Slots.Lcode;
      for (int s = 0; s < Engine_Limits::MPAR; ++s) {
        if (codes[std::size_t(s)] != n) continue;
        const std::string value = s == 16 ? std::string("Shape1") : platform::Format("(A,I0)", "value ", s + 1);
        return platform::Format("(A,A,I0,A,I0,A,I0,A)", value, " of phase ", j, " in pattern ", p, " (profile function ",
                                Phase_Pattern(j, p).Npr, " takes none)");
      }
    }
  return {};
}

// A moment parameter (slots 6 to 8 of an atom of a magnetic phase: components, or modulus and
// angles) without derivative, when the cause is its atom's site: the moment it starts from has
// no part that the site's magnetic symmetry allows (given along a direction the site forbids, or
// put at 0 for that reason), and a moment that scatters nothing gives none of its parameters a
// derivative.  A helix (Hel 2) holds other values in those slots.
std::optional<std::string> Moment_Site_Cause(int n) {
  using namespace Engine_State;
  int first = 0;
  for (int p = 1; p <= std::min(Job.Nph, Engine_Limits::NPHT); ++p) {
    const Phase_Record& ph = Phase(p);
    const int last = std::min(first + ph.Nat, Engine_Limits::NATS);
    for (int g = first + 1; g <= last; ++g) {
      const auto& slots = Atom(g).Slots;
      bool refines = false;
      for (std::size_t s = 5; s <= 7; ++s) refines = refines || slots.Lcode[s] == n;
      if (!refines) continue;
      if (ph.Hel == 2) return std::nullopt;
      const auto& v = slots.Value;
      std::array<float, 3> m = {v[5], v[6], v[7]};
      if (ph.Jbt < 0) {
        // Modulus, azimuth and polar angle in degrees, as the structure factor takes them.
        QZTV_Math_3D::Vector3 xyz{};
        QZTV_Math_3D::Get_Cartesian_From_Spherical(v[5], v[7] * Structure_Factors::Deg_To_Rad,
                                                   v[6] * Structure_Factors::Deg_To_Rad, xyz);
        m = Structure_Factors::Cell_Components(p, Structure_Factors::Phase_Cell_In_Pattern(p, 1).Lengths, xyz);
      }
      return Refinement_Codes::Moment_Forbidden_By_Site(p, g, m);
    }
    first += ph.Nat;
  }
  return std::nullopt;
}

// The name of parameter i as the messages give it.
std::string Parameter_Name(int i) {
  std::string name(QZTV_Strings::Trim(NAMPAR(i)));
  return name.empty() ? Unnamed_Parameter_Text(i) : name;
}

// Parameters that the data cannot tell apart where the refinement stands (their derivatives
// proportional over every observation: S_L and D_L of a small axial divergence, two atoms on
// one site) make the normal matrix singular, or so nearly that its inverse is rounding.  Such a
// matrix ended the run on a singular pivot, though the data fix every other combination (and
// the sum of the pair): their diagonal terms are raised by a fraction (Marquardt's damping on
// those rows), which leaves the other shifts and the shift of the combination the data see
// nearly as they were and the one they cannot see at nearly 0, with one line naming them.  The
// deviations of such a pair in that cycle are those of the damped rows.
constexpr double Proportional_Derivatives = 0.99999;
constexpr float Row_Damping = 0.01f;

void Damp_Rows(const std::vector<int>& rows) {
  for (int i : rows) RJAC(i, i) *= 1.0f + Row_Damping;
}

std::vector<Damped_Pair> Pairs_Damped;
bool Every_Row_Damped = false;

// The two axial-divergence widths of a peak act nearly alike from this correlation on.  Near 0
// the shape depends on them through about S_L^2 + D_L^2 (it is even in each and symmetric in
// the two): the data fix that and hardly the share of each, so the plain step moves along the
// tangent of a circle of equal chi2, which leads out of it, and with scaled damping (each row
// by its own diagonal) it throws the combination on the width that shows least (S_L 0.0003
// beside D_L 0.02 took the whole step, to 0.057).  Damped by the same amount, a hundredth of
// the larger diagonal, the step moves each in proportion to its size, down the valley: from
// (0.0003, 0.02) the joint NaC/CaF2 job reached its minimum in 20 cycles, where 60 had left it
// at chi2 10.5 against 4.67.
constexpr double Alike_Axial_Widths = 0.99;
// That damping is for a step whose linear model may lead out of the valley; where the data tell
// the pair apart at all (correlation 0.9994 on CuO of (0.004, 0.02) along the valley's floor) it
// is many times the small eigenvalue of their equations, so every step along the valley is
// damped to a crawl, and its short shifts passed for a convergence: from equal widths the run
// slid 60 cycles without converging, or stopped on the slope.  It is Marquardt's, for the pair
// alone: each full step that lowers chi2 lowers it tenfold, and below a ten-thousandth of the
// diagonal it is off; a step taken back raises it tenfold again (once until the next easing).
// Derivatives proportional to the rounding (equal widths) are damped whole all the same: the
// matrix is not inverted otherwise.
constexpr float Lowest_Axial_Width_Damping = 1.0e-4f;
constexpr float Axial_Width_Damping_Step = 10.0f;
float Axial_Width_Damping = Row_Damping;
// The damping was raised after a step taken back, and not eased since: the less damped steps
// did not hold, so the shifts of this damping are the ones to judge a convergence by.
bool Axial_Width_Damping_Raised = false;
bool Axial_Width_Damping_Used = false;

double Correlation(int i, int j) {
  const double d = double(RJAC(i, i)) * double(RJAC(j, j));
  return d > 0.0 ? double(RJAC(i, j)) / std::sqrt(d) : 0.0;
}

void Say_Damped(int i, int j, double r, const char* what) {
  const std::string line = platform::Format("(A,A,A,A,A,A,F8.5,A)", " WARNING, ", Parameter_Name(i), " and ", Parameter_Name(j),
                                            what, " (correlation", r, "): their rows damped in this cycle");
  platform::Write(Out, "(A)", line);
  Run_IO::Write_Screen_Line(line);
}

std::vector<int> Damp_Indistinguishable_Pairs(int npar) {
  Pairs_Damped.clear();
  Axial_Width_Damping_Used = false;
  std::vector<char> damped(std::size_t(npar) + 1, 0);
  // The axial-divergence widths first, each row raised by the larger diagonal of its pair.
  std::vector<float> raise(std::size_t(npar) + 1, 0.0f);
  for (const auto& [i, j] : Axial_Width_Pairs(npar)) {
    if (Parameter_Held(i) || Parameter_Held(j) || damped[std::size_t(i)] || damped[std::size_t(j)]) continue;
    const double r = Correlation(i, j);
    if (std::fabs(r) < Alike_Axial_Widths || std::fabs(r) > 2.0 - Alike_Axial_Widths) continue;
    damped[std::size_t(i)] = damped[std::size_t(j)] = 1;
    // Eased or not, the pair's step is not the plain one: it is kept from raising chi2.
    Pairs_Damped.push_back({i, j, float(r)});
    const bool whole = std::fabs(r) >= Proportional_Derivatives;
    const float fraction = whole ? Row_Damping : Axial_Width_Damping;
    if (fraction <= 0.0f) continue;
    if (!whole) Axial_Width_Damping_Used = true;
    raise[std::size_t(i)] = raise[std::size_t(j)] = fraction * std::max(RJAC(i, i), RJAC(j, j));
    Say_Damped(i, j, r, " act nearly alike here");
  }
  for (int i = 1; i <= npar; ++i) RJAC(i, i) += raise[std::size_t(i)];
  std::vector<int> rows;
  for (int i = 1; i <= npar; ++i) {
    if (Parameter_Held(i) || raise[std::size_t(i)] != 0.0f) continue;
    for (int j = i + 1; j <= npar; ++j) {
      if (Parameter_Held(j) || raise[std::size_t(j)] != 0.0f) continue;
      const double r = Correlation(i, j);
      if (std::fabs(r) < Proportional_Derivatives || std::fabs(r) > 2.0 - Proportional_Derivatives) continue;
      if (!damped[std::size_t(i)]) rows.push_back(i);
      if (!damped[std::size_t(j)]) rows.push_back(j);
      damped[std::size_t(i)] = damped[std::size_t(j)] = 1;
      Pairs_Damped.push_back({i, j, float(r)});
      Say_Damped(i, j, r, " cannot be told apart by the data here");
    }
  }
  Damp_Rows(rows);
  return rows;
}

// The normal matrix of the cycle before the damping that makes its step follow the gradient.
// The damped inverse gives the step; the deviations must come from this one, the curvature of
// chi2 at the point: the damped inverse is smaller on every diagonal (about a factor 1 + the
// damping on a well-conditioned matrix), and a run that ended its cycles damped listed
// deviations up to a hundred times too small.
std::vector<float> Before_Damping;

void Keep_Matrix_Before_Damping(int npar) {
  Before_Damping.resize(std::size_t(npar) * std::size_t(npar));
  for (int i = 1; i <= npar; ++i)
    for (int j = 1; j <= npar; ++j) Before_Damping[std::size_t(i - 1) * std::size_t(npar) + std::size_t(j - 1)] = RJAC(i, j);
}

// RJAC becomes the inverse of the matrix kept before the damping, times `factor`; the step (VX)
// and the condition number stay those of the damped solution.  Should that matrix not invert,
// the damped inverse stays, as the line says.
void Deviations_Without_Damping(int npar, float factor) {
  const std::size_t n = std::size_t(npar);
  std::vector<float> damped(n * n), step(n);
  for (int i = 1; i <= npar; ++i) {
    step[std::size_t(i - 1)] = VX(i);
    VX(i) = 0.0f;
    for (int j = 1; j <= npar; ++j) {
      const std::size_t at = std::size_t(i - 1) * n + std::size_t(j - 1);
      damped[at] = RJAC(i, j);
      RJAC(i, j) = Before_Damping[at];
    }
  }
  const float condition = Engine_State::Job.Condition_Number;
  const bool inverted = Invert_Normal_Matrix(npar);
  Engine_State::Job.Condition_Number = condition;
  for (int i = 1; i <= npar; ++i) {
    VX(i) = step[std::size_t(i - 1)];
    for (int j = 1; j <= npar; ++j) {
      const std::size_t at = std::size_t(i - 1) * n + std::size_t(j - 1);
      RJAC(i, j) = inverted ? RJAC(i, j) * factor : damped[at];
    }
  }
  if (!inverted) {
    const char* line = " WARNING, the normal matrix without the damping is singular: the deviations of this cycle are those of the damped one";
    platform::Write(Out, "(A)", line);
    Run_IO::Write_Screen_Line(line);
  }
}

}  // namespace

const std::vector<Damped_Pair>& Damped_Pairs() { return Pairs_Damped; }

Bent_Axial_Step Bend_Alike_Axial_Width_Steps(int n) {
  Bent_Axial_Step bent;
  for (const Damped_Pair& p : Pairs_Damped) bent.pairs.push_back({p.first, p.second});
  if (bent.pairs.empty()) return bent;
  for (int i = 1; i <= n; ++i) bent.solved.push_back(VX(i));
  Bend_Axial_Width_Steps(bent.pairs);
  return bent;
}

void Bend_Axial_Step_Fraction(const Bent_Axial_Step& bent, float fraction) {
  if (bent.pairs.empty()) return;
  const int n = int(bent.solved.size());
  for (const auto& pair : bent.pairs)
    for (const int j : pair)
      if (j >= 1 && j <= n) VX(j) = bent.solved[std::size_t(j - 1)] * fraction;
  Bend_Axial_Width_Steps(bent.pairs);
}

void Restore_Axial_Width_Damping() {
  Axial_Width_Damping = Row_Damping;
  Axial_Width_Damping_Raised = false;
}

bool Ease_Axial_Width_Damping(bool at_convergence) {
  if (!Axial_Width_Damping_Used || (at_convergence && Axial_Width_Damping_Raised)) return false;
  Axial_Width_Damping /= Axial_Width_Damping_Step;
  // (Half of it: 0.01 divided twice by 10 comes out just below 1e-4 in single precision.)
  if (Axial_Width_Damping < 0.5f * Lowest_Axial_Width_Damping) Axial_Width_Damping = 0.0f;
  Axial_Width_Damping_Raised = false;
  return true;
}

void Raise_Axial_Width_Damping() {
  if (Axial_Width_Damping_Raised) return;
  Axial_Width_Damping_Raised = true;
  Axial_Width_Damping = Axial_Width_Damping > 0.0f ? std::min(Row_Damping, Axial_Width_Damping * Axial_Width_Damping_Step)
                                                   : Lowest_Axial_Width_Damping;
}

namespace {

// S_L and D_L of some phase refined together in this cycle.
bool Axial_Widths_Refined_Together(int npar) {
  const std::vector<std::array<int, 2>> axial = Axial_Width_Pairs(npar);
  return std::any_of(axial.begin(), axial.end(), [](const std::array<int, 2>& p) {
    return !Parameter_Held(p[0]) && !Parameter_Held(p[1]);
  });
}

// The oscillating shifts halved, and the step then held at the bound of the Gaussian variance.
// That bound finds the least-squares minimum with the variances held from the step it is given,
// as if it were the least-squares one (the multipliers of the held ones say which to let go);
// halved, it is not.  With S_L and D_L refined together their shifts near the line where they
// are equal are large and opposite, and one of them halved moved the combination the data see by
// half of either: on the axial PbSO4 X-ray job, the bound held at every cycle, the steps so
// bounded shrank to a hundredth of those solved and "converged" at chi2 3.147, where a rerun
// from its values went on to 3.115 in two cycles (halving the pair together still stalled, at
// 3.1145 and its pattern cut at 150 deg at 3.121).  There, where the bound holds the solved step
// as well as the halved one, the step is bounded from the solved step, not halved: the bound
// restrains it already.  Elsewhere the halved step is bounded, as the narrow starts of the
// widths without the axial shape were shown to need (bounded from the solved step, the PbSO4
// X-ray pattern from 25 deg stalled at 3.074 with the background 1 esd off its minimum).
void Keep_Gaussian_Variances_Of_Halved_Step(int npar) {
  if (!Axial_Widths_Refined_Together(npar)) {
    Damp_Oscillating_Shifts(npar);
    Keep_Mixing_Over_Pattern(npar);
    Keep_Gaussian_Variances(npar);
    return;
  }
  const Bounded_Step solved = Keep_Bounded_Step(npar);
  Damp_Oscillating_Shifts(npar);
  Keep_Mixing_Over_Pattern(npar);
  Keep_Gaussian_Variances(npar, false);
  if (!Gaussian_Variance_Held()) return;
  Restore_Bounded_Step(solved);
  Keep_Mixing_Over_Pattern(npar);
  Keep_Gaussian_Variances(npar, false);
  const bool solved_held = Gaussian_Variance_Held();
  Restore_Bounded_Step(solved);
  // (Halved again, the same shifts: those not halved are their own previous shifts now.)
  if (!solved_held) Damp_Oscillating_Shifts(npar);
  Keep_Mixing_Over_Pattern(npar);
  Keep_Gaussian_Variances(npar);
}

}  // namespace

bool Step_Constrained() { return !Pairs_Damped.empty() || Every_Row_Damped || Shifts_Kept_In_Range(); }

Solution_Result Solve_Normal_Equations(int npar, int mat, int cycle, float chi2, float floor) {
  if (mat == 2) Write_Normal_Matrix_Diagonal(npar, cycle);
  if (mat == 3) Write_Normal_Matrix(npar, cycle, " => LSQ matrix and vector before inversion at cycle:", false);
  for (int i = 1; i <= npar; ++i)
    for (int j = i; j <= npar; ++j) RJAC(j, i) = RJAC(i, j);
  Hold_Parameters_Without_Intensity(npar);
  for (int i = 1; i <= npar; ++i) {
    // A moment with no part its site allows scatters nothing: what derivative its parameters
    // show is the rounding of the angles (sin 180 degrees), and inverting it would list a
    // deviation of 1E+14 as if the run had converged.
    const bool above_floor = RJAC(i, i) >= 1.0e-30f;
    const auto site = Moment_Site_Cause(i);
    if (above_floor && !site) continue;
    const std::string name = Parameter_Name(i);
    platform::Write(Out, "(A,I5,A,A)", " ==> Singular matrix!!, problem with parameter no.:", i, " ->", name);
    Run_IO::Write_Message_Value(" ==> Singular matrix!!, problem with " + name + " no.:", i, 0.0f, 1);
    // Below the floor the derivatives may be zero or only small (a decay constant whose peaks
    // hardly change with it): the line says both, so that a small one is not taken for none.
    static constexpr std::string_view cause =
        "  -> Its derivatives are zero or too small to refine (the sum of their weighted squares is below 1E-30):"
        " no calculated value depends on it, or hardly any";
    if (!above_floor) {
      platform::Write(Out, "(A)", cause);
      Run_IO::Write_Screen_Line(cause);
    }
    if (site) {
      platform::Write(Out, "(A)", *site);
      Run_IO::Write_Screen_Line(*site);
    }
    Name_Phases_Without_Intensity();
    Run_IO::Stop_With_Message(" Singular Matrix!! ", 0);
    return {Solution_Outcome::Zero_Diagonal, i};
  }
  Every_Row_Damped = false;
  Damp_Indistinguishable_Pairs(npar);
  const bool gradient_damped = Marquardt_Damping > 0.0f;
  if (gradient_damped) {
    Keep_Matrix_Before_Damping(npar);
    for (int i = 1; i <= npar; ++i)
      if (!Parameter_Held(i)) RJAC(i, i) *= 1.0f + Marquardt_Damping;
    Every_Row_Damped = true;
    const std::string line = platform::Format("(A,1PE10.3,A)", " WARNING, every diagonal of the normal matrix raised by",
                                              Marquardt_Damping, " times itself in this cycle: the step follows the gradient");
    platform::Write(Out, "(A)", line);
    Run_IO::Write_Screen_Line(line);
  }
  bool inverted = Invert_Normal_Matrix(npar);
  if (!inverted) {
    // A set of parameters dependent together, no two of them alike: every row damped once.
    const char* line = " WARNING, the normal matrix is singular: every row damped in this cycle";
    platform::Write(Out, "(A)", line);
    Run_IO::Write_Screen_Line(line);
    std::vector<int> all;
    for (int i = 1; i <= npar; ++i)
      if (!Parameter_Held(i)) all.push_back(i);
    Damp_Rows(all);
    Every_Row_Damped = true;
    inverted = Invert_Normal_Matrix(npar);
  }
  if (!inverted) {
    platform::Write(Out, "(A)", " ==> Singular matrix!!, fix some parameters!");
    Run_IO::Write_Screen_Line(" Singular matrix!!, fix some parameters!");
    Name_Dependent_Pairs(npar);
    // A single job ends here; in a series the job fails without outputs (as for a zero
    // diagonal) and the next data file starts from the last good control file.
    Run_IO::Stop_With_Message(" Singular Matrix!! ", Run_IO::Sequential_Run == 1 ? 0 : 1);
    return {Solution_Outcome::Singular_Pivot, 0};
  }
  const float factor = std::max(floor, chi2);
  for (int j = 1; j <= npar; ++j)
    for (int i = 1; i <= npar; ++i) RJAC(i, j) *= factor;
  Keep_Deviations_Of_Held(npar, factor);
  Keep_Widths_In_Range(npar);
  Shifts_Halved = false;
  if (Oscillation_Damping) {
    Keep_Gaussian_Variances_Of_Halved_Step(npar);
  } else {
    Keep_Mixing_Over_Pattern(npar);
    Keep_Gaussian_Variances(npar);
  }
  if (gradient_damped) {
    Deviations_Without_Damping(npar, factor);
    Keep_Deviations_Of_Held(npar, factor);
  }
  return {};
}

}  // namespace Least_Squares

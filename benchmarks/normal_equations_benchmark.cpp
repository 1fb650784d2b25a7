// Speed of the normal equations' accumulation alone: one block of 256 points, each with a
// derivative by every refined parameter but a few (the background coefficients and the atoms a
// point does not see), summed into a block's partial sums, added to a double total and to RJAC,
// as the pattern pass does.  Argument: the refined parameters.  The cost should grow as their
// square; per point it is the share of the normal equations in a least-squares cycle.  And the
// solution of the normal equations by their size: it grows as the cube of the parameters, and
// with a few hundred of them it should stay small next to a pattern pass.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Normal_Equations.h"
#include "platform/threads.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Point_Normal_Equations.h"
#include "benchmarks/arithmetic_peak.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

namespace RD = Run_Dimensions;
namespace PP = Peak_Profiles;

// The arithmetic limit of one core in eight-lane single precision: fused multiply-adds
// (argument 1), the limit the other benchmarks' peak_share is taken of, or a multiply and an
// add apart (0), the form the normal equations are summed in.  Skipped without AVX2 and FMA.
void BM_Arithmetic_Peak(benchmark::State& state) {
  if (!arithmetic_peak::Has_Fma()) {
    state.SkipWithError("the processor has no AVX2 with FMA");
    return;
  }
  const bool fused = state.range(0) != 0;
  constexpr long Rounds = 1L << 16;
  float seed = 1.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fused ? arithmetic_peak::Fused_Rounds(Rounds, seed)
                                   : arithmetic_peak::Unfused_Rounds(Rounds, seed));
    seed += 1.0f;
  }
  state.counters["flops"] = benchmark::Counter(double(Rounds) * arithmetic_peak::Flops_Per_Round *
                                                   double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Arithmetic_Peak)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_Point_Normal_Equations(benchmark::State& state) {
  const int npar = int(state.range(0)), points = 256;
  RD::DERIV.allocate(1, npar, 0.0f);
  RD::VX.allocate(1, npar, 0.0f);
  RD::RJAC.allocate(1, npar, 1, npar, 0.0f);
  // Derivative vectors of the block's points: a point misses one parameter in seven and, every
  // third point, the last quarter of them (atoms out of its reach).
  std::vector<std::vector<float>> d(points, std::vector<float>(std::size_t(npar)));
  unsigned seed = 2024u;
  for (int i = 0; i < points; ++i)
    for (int q = 0; q < npar; ++q) {
      seed = seed * 1103515245u + 12345u;
      const bool zero = (q + i) % 7 == 0 || (i % 3 == 0 && q >= 3 * npar / 4);
      d[std::size_t(i)][std::size_t(q)] = zero ? 0.0f : float((seed >> 8) & 0xFFFF) / 65536.0f - 0.5f;
    }
  PP::Normal_Equations_Partial partial;
  for (auto _ : state) {
    PP::Normal_Equations_Total total;
    PP::Collect_Normal_Equations(&partial, npar);
    for (int i = 0; i < points; ++i) {
      std::copy(d[std::size_t(i)].begin(), d[std::size_t(i)].end(), &RD::DERIV(1));
      PP::Add_Point_Normal_Equations(0.01f * float(i + 1), 0.5f, npar);
    }
    PP::Collect_Normal_Equations(nullptr, npar);
    PP::Add_Partial_Normal_Equations(partial, total);
    PP::Add_Total_Normal_Equations(total);
    benchmark::DoNotOptimize(RD::RJAC(1, npar));
  }
  state.counters["points"] = points;
  state.counters["parameters"] = npar;
  arithmetic_peak::Report_Flops(state, double(points) * double(npar) * double(npar + 1) * double(state.iterations()));
}
BENCHMARK(BM_Point_Normal_Equations)->Arg(50)->Arg(100)->Arg(218)->Arg(400)->Unit(benchmark::kMicrosecond);

// The derivatives of 256 points by npar refined parameters, each point summing the derivative
// coefficients of 58 reflections (as a point of the large job sees them) in the layout of their
// kinds: the structure and scale parameters, then three widths, six cell parameters, the zero,
// eta and X in stretches of their own.  The rows of a point's reflections added together
// (second argument 1) or one by one (0), to show what holding the sums in registers gains; 3
// flops an entry and a reflection.
void BM_Point_Derivative_Rows(benchmark::State& state) {
  const int npar = int(state.range(0)), points = 256, reflections = 58;
  const bool together = state.range(1) != 0;
  PP::Kind_Layout layout;
  const std::pair<PP::Kind, int> stretches[] = {{PP::Kind::Other, npar - 12}, {PP::Kind::UVW, 3},
                                                {PP::Kind::Position, 1},    {PP::Kind::Cell, 6},
                                                {PP::Kind::Shape1, 1},      {PP::Kind::X, 1}};
  for (const auto& [kind, count] : stretches) {
    const int begin = layout.length, end = begin + (count + PP::Kind_Block - 1) / PP::Kind_Block * PP::Kind_Block;
    layout.stretches.push_back({begin, end, kind});
    layout.present |= PP::Kind_Bit(kind);
    layout.length = end;
  }
  const std::size_t length = std::size_t(layout.length);
  // A ring of rows: point i sees reflections i .. i + 57, as consecutive points share most of theirs.
  std::vector<float> rows(std::size_t(points + reflections) * length);
  unsigned seed = 2025u;
  for (float& c : rows) {
    seed = seed * 1103515245u + 12345u;
    c = float((seed >> 8) & 0xFFFF) / 65536.0f - 0.5f;
  }
  std::vector<PP::Laid_Out_Term> terms(static_cast<std::size_t>(reflections));
  std::vector<float> acc(length);
  for (auto _ : state) {
    for (int i = 0; i < points; ++i) {
      std::fill(acc.begin(), acc.end(), 0.0f);
      for (int r = 0; r < reflections; ++r) {
        auto& t = terms[std::size_t(r)];
        t.row = rows.data() + std::size_t(i + r) * length;
        t.a_k = 1.0f / float(1 + r + i % 5);
        t.f.fill(0.25f + 0.001f * float(r));
      }
      if (together) {
        PP::Add_Laid_Out_Rows(acc.data(), terms.data(), terms.size(), layout);
      } else {
        for (const auto& t : terms) PP::Add_Laid_Out_Row(acc.data(), t.row, t.a_k, layout, t.f);
      }
      benchmark::DoNotOptimize(acc.data());
    }
  }
  state.counters["points"] = points;
  state.counters["parameters"] = npar;
  arithmetic_peak::Report_Flops(state, 3.0 * double(length) * reflections * points * double(state.iterations()));
}
BENCHMARK(BM_Point_Derivative_Rows)->Args({218, 1})->Args({218, 0})->Args({50, 1})->Args({50, 0})
    ->Unit(benchmark::kMicrosecond);

// A normal matrix of npar parameters as a cycle makes it: the sum over many observations of
// outer products of derivative vectors (here 3 npar random ones), so symmetric, positive
// definite and with correlated parameters; the upper triangle as the pass leaves it.
void BM_Normal_Equations_Solution_Size(benchmark::State& state) {
  platform::Set_Thread_Count(1);
  const int npar = int(state.range(0));
  std::vector<double> m(std::size_t(npar) * std::size_t(npar), 0.0), v(std::size_t(npar), 0.0);
  unsigned seed = 99u;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return double((seed >> 8) & 0xFFFF) / 65536.0 - 0.5;
  };
  std::vector<double> d(static_cast<std::size_t>(npar), 0.0);
  for (int o = 0; o < 3 * npar; ++o) {
    for (double& x : d) x = next();
    const double r = next();
    for (int i = 0; i < npar; ++i) {
      v[std::size_t(i)] += d[std::size_t(i)] * r;
      for (int j = i; j < npar; ++j) m[std::size_t(i) * std::size_t(npar) + std::size_t(j)] += d[std::size_t(i)] * d[std::size_t(j)];
    }
  }
  RD::RJAC.allocate(1, npar, 1, npar, 0.0f);
  RD::VX.allocate(1, npar, 0.0f);
  RD::NAMPAR.allocate(1, npar, std::string(20, ' '));
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 1; i <= npar; ++i) {
      RD::VX(i) = float(v[std::size_t(i - 1)]);
      for (int j = i; j <= npar; ++j) RD::RJAC(i, j) = float(m[std::size_t(i - 1) * std::size_t(npar) + std::size_t(j - 1)]);
    }
    Least_Squares::Reset_Prev_Shift(npar);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Least_Squares::Solve_Normal_Equations(npar, 0, 1, 1.0f));
  }
  state.counters["parameters"] = npar;
}
BENCHMARK(BM_Normal_Equations_Solution_Size)->Arg(50)->Arg(218)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

/*
 * Computes the magnetic structure factors of a phase's reflections, turns them into a density grid
 * and exports it. Write_Spin_Density_Map drives the work: it writes the reflection file, fills the
 * shared Map with the list, the phase and the grid sizes, and only then calls Spin_Density_FFT,
 * which takes its input from Map and leaves the density there. Grid_Step and Axis_Grid_Size choose
 * the sizes. Map_Written and Any_Map_Written tell from the job settings which maps are due and do
 * not touch Map. As Map is one global object, two maps cannot be worked on at once.
 */
#include "engine/exchange/Spin_Density_Map.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/orbital/Flipping_Ratios.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "formats/QZTV_Grid_Export.h"
#include "numerics/QZTV_FFT.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <new>
#include <string>

namespace Spin_Density_Map {

Map_State Map;

namespace {

using Engine_State::Phase;
constexpr double Two_Pi_D = 6.283185307179586;
constexpr float Rad_To_Deg = 57.29578f;

void Screen(std::string_view fmt, auto&&... items) { platform::Write(platform::Stdout_Unit, fmt, items...); }

}  // namespace

// One step serves all three axes, so the finest spacing asked for wins. Lengths 8, 10, 12 with g =
// 50, 0, 40 give 0.16 and 0.3, hence 0.16; the zero entry is passed over. A step of 0 marks that
// no axis has counted yet.
float Grid_Step(const std::array<float, 3>& lengths, const std::array<int, 3>& g) {
  if (g[0] + g[1] + g[2] == 0) return 0.2f;
  float step = 0.0f;
  for (int c = 0; c < 3; ++c) {
    if (g[std::size_t(c)] <= 0) continue;
    const float s = lengths[std::size_t(c)] / float(g[std::size_t(c)]);
    if (step == 0.0f || s < step) step = s;
  }
  // No positive grid number bounds the step: the default one.
  return step > 0.0f ? step : 0.2f;
}

// In effect the result is 64 for n up to 64 and 128 above. L = 10 with step 0.2 gives 50, so 64;
// hmax = 40 raises that to 81, so 128. The floor 2 * hmax + 1 keeps 2 * |h| < n, the test
// Spin_Density_FFT makes, but the cap comes last: hmax = 64 asks for 129 and still gets 128.
int Axis_Grid_Size(float L, float step, int hmax) {
  int n = int(L / step + 0.5f);
  if (hmax >= 0 && n <= 2 * hmax) n = 2 * hmax + 1;
  if (n < 64) {
    n = 64;
  } else {
    for (int p2 = 64; p2 <= 4096; p2 *= 2)
      if (p2 >= n) {
        n = p2;
        break;
      }
  }
  return std::min(n, 128);
}

bool Spin_Density_FFT() {
  const auto [m1, m2, m3] = Map.Grid;
  Map.RHO = platform::Array3<float>{};
  if (!Map.RHO.try_allocate(1, m1, 1, m2, 1, m3, 0.0f)) {
    Run_IO::Write_Screen_Line(" => Error Allocating memory for RHO array");
    return false;
  }
  QZTV_FFT::Complex_Array<3> grid;
  grid.Extents = {m1, m2, m3};
  try {
    grid.Values.assign(std::size_t(m1) * std::size_t(m2) * std::size_t(m3), QZTV_FFT::Complex_SP{});
  } catch (const std::bad_alloc&) {
    Run_IO::Write_Screen_Line(" => Error Allocating memory for Re[RHO]");
    return false;
  }
  const std::string work_file = "do_fft_Helvorin.inf";
  const int iw = Exchange_Files::Open_For_Writing(work_file);
  if (iw < 0) return false;

  const auto& ph = Phase(Map.Phase);
  const float V = ph.Phase_Cell_Record.Cell_Volume;
  const std::array<int, 3> m = Map.Grid;
  auto at = [&](const std::array<int, 3>& h) -> QZTV_FFT::Complex_SP& {
    std::array<std::size_t, 3> i{};
    // Negative indices wrap to the far end of the axis: -3 on 64 points gives (-3 + 64) % 64 = 61.
    // The first axis runs fastest, as in the copy to RHO below.
    for (int c = 0; c < 3; ++c) i[std::size_t(c)] = std::size_t(((h[std::size_t(c)] % m[std::size_t(c)]) + m[std::size_t(c)]) % m[std::size_t(c)]);
    return grid.Values[i[0] + std::size_t(m1) * (i[1] + std::size_t(m2) * i[2])];
  };
  int left_out = 0;
  for (const auto& ref : Map.Reflections) {
    const auto& h = ref.Entry.H;
    const std::complex<float> F = std::complex<float>(ref.A, ref.B) / V;
    // An operator gives the coefficient at h times its rotation, with the phase turned by -2 pi
    // h.t: h = (1,0,0) and a translation of 1/2 along x turn it by -pi, so F changes sign.
    for (const auto& op : ph.Phase_Space_Group.Operators) {
      std::array<int, 3> hs{};
      for (int c = 0; c < 3; ++c)
        hs[std::size_t(c)] = h[0] * op.Rotation[0][std::size_t(c)] + h[1] * op.Rotation[1][std::size_t(c)] +
                             h[2] * op.Rotation[2][std::size_t(c)];
      const float th = op.Translation[0] * float(h[0]) + op.Translation[1] * float(h[1]) + op.Translation[2] * float(h[2]);
      const float phi = float(-Two_Pi_D * double(th));
      std::complex<float> c = F * std::complex<float>(std::cos(phi), std::sin(phi));
      platform::Write(iw, "(3I4,1X,4F12.4)", hs, ref.A, ref.B, c.real(), c.imag());
      // Brings the index to the half with l > 0, then h > 0, then k >= 0, so (1,0,-2) becomes
      // (-1,0,2). The conjugate must go with the sign change, because a real density needs F(-h) =
      // conj(F(h)).
      if (hs[2] < 0 || (hs[2] == 0 && hs[0] < 0) || (hs[2] == 0 && hs[0] == 0 && hs[1] < 0)) {
        for (int& x : hs) x = -x;
        c = std::conj(c);
      }
      // An index beyond half the grid would land on the point of another reflection.
      bool fits = true;
      for (int a = 0; a < 3; ++a) fits = fits && 2 * std::abs(hs[std::size_t(a)]) < m[std::size_t(a)];
      if (!fits) {
        ++left_out;
        continue;
      }
      // Assigned, not added: operators that carry h to the same index overwrite one another
      // instead of counting the reflection several times.
      at(hs) = c;
      at({-hs[0], -hs[1], -hs[2]}) = std::conj(c);
    }
  }
  // The real parts must be written before the transform, which replaces the coefficients in grid
  // by the density. Closing the unit here also leaves nothing open when HFFT fails.
  std::vector<float> re(grid.Values.size());
  std::transform(grid.Values.begin(), grid.Values.end(), re.begin(), [](const auto& z) { return z.real(); });
  platform::Write(iw, "(10G11.4)", re);
  platform::Close_Unit(iw);
  if (left_out > 0)
    Run_IO::Write_Screen_Line(platform::Format("(A,I8,A)", " => ", left_out,
                                               " coefficients beyond the grid's reach were left out of the map"));

  Screen("(A)", " => Entering HFFT !");
  int status = 0;
  QZTV_FFT::HFFT(grid, -1, status);
  Screen("(A)", " => Out of HFFT !");
  if (status != 0) {
    Run_IO::Write_Screen_Line(" => Error in HFFT: the spin density is not written");
    return false;
  }
  const float scale = float(m1 * m2 * m3);
  for (int k = 0; k < m3; ++k)
    for (int j = 0; j < m2; ++j)
      for (int i = 0; i < m1; ++i)
        Map.RHO(i + 1, j + 1, k + 1) =
            scale * grid.Values[std::size_t(i) + std::size_t(m1) * (std::size_t(j) + std::size_t(m2) * std::size_t(k))].real();
  return true;
}

// The pattern number comes first here, but the phase comes first in Phase_Pattern. A Fou magnitude
// of 6 suffices for whatever phase and pattern is asked about, while 4 also needs Itypdata 2 and
// the first pattern.
bool Map_Written(int p, int n) {
  const int fou1 = std::abs(Engine_State::Job.Fou[0]);
  return (Engine_State::Phase_Pattern(n, p).Integrated.Itypdata == 2 && p == 1 && fou1 == 4) || fou1 == 6;
}

bool Any_Map_Written() {
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p)
    for (int n = 1; n <= Engine_State::Job.Nph; ++n)
      if (Map_Written(p, n)) return true;
  return false;
}

void Write_Spin_Density_Map(int n, int p, int first_atom, int nat) {
  const auto& ph = Phase(p);
  const int cen = ph.Cen, nsym = ph.Nsym;
  const std::string code = Exchange_Files::Job_Stem();
  const int iu = Exchange_Files::Open_For_Writing(code + "_dens.fou");
  if (iu < 0) return;

  const auto& cell = ph.Phase_Cell_Record;
  std::vector<QZTV_Reflections::Hkl_SF_Entry_Type> list(std::size_t(std::max(Run_Dimensions::MaxREFLX, 0)));
  int count = 0;
  bool complete = true;
  QZTV_Reflections::Generate_SF_Reflections_Sorted(cell, ph.Phase_Space_Group, true, 0.0f, 1.0f, "s", count, list,
                                                   std::nullopt, &complete);
  // A list cut short would give a wrong density, so Map is left as it was and the .fou file stays
  // without reflections.
  if (!complete) {
    Run_IO::Write_Screen_Line(platform::Format("(A,I7)", " => Maximum number or reflections attained! Increase MaxREFLX above ", count));
    Run_IO::Write_Screen_Line(" => Spin Density not calculated!");
    platform::Close_Unit(iu);
    return;
  }

  Map.Phase = p;
  Map.Reflections.assign(std::size_t(count), Map_Reflection{});
  // The -1 survives only an empty list and then tells Axis_Grid_Size to set no bound.
  std::array<int, 3> hmax{-1, -1, -1};
  for (int i = 0; i < count; ++i) {
    auto& ref = Map.Reflections[std::size_t(i)];
    ref.Entry = list[std::size_t(i)];
    const auto& h = ref.Entry.H;
    const Orbital_Models::Vec3 hr{float(h[0]), float(h[1]), float(h[2])};
    std::array<float, 2> F{}, FC{};
    Orbital_Models::Orbital_Form_Factor_Map(n, p, nsym, nat, first_atom, cen, hr, ref.Entry.S * ref.Entry.S, F, &FC);
    ref.Entry.Fo = ref.Entry.Fc = F[0];
    ref.Phase_Deg = F[1] * Rad_To_Deg;
    ref.A = FC[0];
    ref.B = FC[1];
    platform::Write(iu, "(3I4,3F12.4)", h, F[0], F[0], ref.Phase_Deg);
    for (int c = 0; c < 3; ++c) hmax[std::size_t(c)] = std::max(hmax[std::size_t(c)], std::abs(h[std::size_t(c)]));
  }

  const auto& g = ph.Density_Grid;
  const float step = Grid_Step(cell.Cell_Lengths, g);
  Screen("(A,3I5)", " => Input Grid: ", g);
  // hmax knows only the listed reflections. An operator that mixes axes can carry an index
  // further, such as (5,4,0) to -9 on one axis, which is why the transform tests the indices
  // again.
  for (int c = 0; c < 3; ++c) Map.Grid[std::size_t(c)] = Axis_Grid_Size(cell.Cell_Lengths[std::size_t(c)], step, hmax[std::size_t(c)]);
  Screen("(A,3I5)", " => Modified Grid: ", Map.Grid);

  if (Spin_Density_FFT())
    QZTV_Grid_Export::Write_Grid_File(Map.RHO, cell, "Spin Density Generated by Helvorin", code + "_dens", "P");
  platform::Close_Unit(iu);
  Map.RHO = platform::Array3<float>{};
}

}  // namespace Spin_Density_Map

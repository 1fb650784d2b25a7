// The anomalous-difference files: how much of a resonant pattern is due to resonant
// scattering, as the difference between the pattern and its own profile recomputed with the
// reference pattern's structure factors and observed through Poisson noise.
#include "engine/results/Anomalous_Difference.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/plotfiles/Prf_Blocks.h"
#include "engine/profiles/Background_Point.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Random.h"
#include "platform/units.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Plot_Files {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;

namespace {

constexpr int Prf_Unit = 17;

const Zkq_Curve Anomalous_Curves[] = {
    {" Observed: ", " Yobs(res) ", "#              SIZE : 1.5", "#          RGBCOLOR : RGB(  0,  0,255)",
     "#             STYLE : 0"},
    {" Observed: ", " Ycal(res) ", "#              SIZE : 0.0", "#          RGBCOLOR : RGB(  0,  0,255)",
     "#             STYLE : 1"},
    {" Observed: ", " Ycal(non-res) ", "#              SIZE : 0.0", "#          RGBCOLOR : RGB(  255,  0,0)",
     "#             STYLE : 1"},
    {" Calculated: ", "  Ycal(res)-Ycal(non-res)", "#              SIZE : 0.0", "#          RGBCOLOR : RGB(  0,  0,  0) ",
     "#             STYLE : 1"}};

}  // namespace

void Write_Anomalous_Difference(int p, int R, int n) {
  const auto N = std::size_t(std::max(n, 0));
  // Normalisation: the largest net observed intensity becomes 100; a pattern without a
  // positive one keeps its own units.
  std::vector<float> A(N), B(N), C(std::max(N, std::size_t(Pattern(p).NPTS))), D(N);
  float a = -3.4028235e38f;
  for (std::size_t i = 0; i < N; ++i) {
    A[i] = Y(int(i) + 1, p) - Peak_Profiles::Background_At_Point(int(i) + 1, p);
    a = std::max(a, A[i]);
  }
  const float g = a > 0.0f ? 100.0f / a : 1.0f;
  for (std::size_t i = 0; i < N; ++i) {
    A[i] *= g;
    B[i] = g * YC(int(i) + 1, p);
  }
  Nonresonant_Calculated_Profile(p, R, C);
  Run_IO::Init_Random_Seed({0, 0});
  for (std::size_t i = 0; i < N; ++i) {
    const float b = Peak_Profiles::Background_At_Point(int(i) + 1, p);
    int count = 0;
    QZTV_Random::Poisson_Deviate(C[i] + b, count);
    D[i] = g * (float(count) - b);
    C[i] *= g;
  }
  std::vector<float> O(N), K(N), X(N), shifted(N);
  float min_o = 3.4028235e38f, min_misfit = 3.4028235e38f, y_max = -3.4028235e38f;
  for (std::size_t i = 0; i < N; ++i) {
    O[i] = A[i] - D[i];
    K[i] = B[i] - C[i];
    X[i] = TXV(int(i) + 1, p);
    min_o = std::min(min_o, O[i]);
    min_misfit = std::min(min_misfit, O[i] - K[i]);
    y_max = std::max(y_max, O[i]);
  }
  const float o = 1.2f * min_o;
  for (std::size_t i = 0; i < N; ++i) shifted[i] = o + B[i] - C[i];

  // The profile file in the block layout, with the differences as its two profiles.
  const auto& pt = Pattern(p);
  const int np = Reflections_In_Use(p, Job.Nph);
  if (!Create_Plot_File(Prf_Unit, Difference_File_Name(p, R, ".prf"))) return;
  platform::Write_Line(Prf_Unit, "Anomalous-Difference patterns for : " + Plot_Title());
  Write_Prf_Zero_Line(Prf_Unit, pt.Global.Value[0]);
  Write_Prf_Range_Line(Prf_Unit, p);
  Write_Prf_Counts_Line(Prf_Unit, Job.Nph, n, Prf_Count_Values(p, true));
  Write_Prf_Reflection_Counts(Prf_Unit, p);
  Write_Prf_Profile_Block(Prf_Unit, O, 3);
  Write_Prf_Profile_Block(Prf_Unit, K, 3);
  Write_Prf_Reflection_Blocks(Prf_Unit, p, np);
  Write_Prf_Kvector_Blocks(Prf_Unit, p, np, Kvectors_In_Use(Job.Nph));
  platform::Close_Unit(Prf_Unit);

  // The graphics file: the observed and calculated resonant pattern, the non-resonant
  // profile and their difference below them.
  if (!Create_Plot_File(Zkq_Unit, Difference_File_Name(p, R, ".zkq"))) return;
  Write_Zkq_Head(Zkq_Unit, "Anomalous dispersion patterns for : " + Plot_Title(), "2Theta (degrees)", pt.Thmin, pt.Thmax,
                 o + min_misfit, y_max, 4);
  const std::string names = Difference_File_Names(p, R);
  const std::span<const float> curves[] = {A, B, std::span<const float>(C.data(), N), shifted};
  for (int c = 0; c < 4; ++c) Write_Zkq_Curve(Zkq_Unit, c + 1, Anomalous_Curves[c], names, X, curves[c]);
  Write_Zkq_End(Zkq_Unit);
  platform::Close_Unit(Zkq_Unit);
}

}  // namespace Plot_Files

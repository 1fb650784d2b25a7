// The background of every refined pattern recomputed from its current coefficients at the
// start of a cycle.
#include "engine/least_squares/Normal_Equations.h"

#include "engine/dimensions/Pattern_Points.h"
#include "engine/services/Engine_Units.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/setup/Background_Models.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>

namespace Least_Squares {

using Engine_State::Pattern;
using Run_Dimensions::BK;
using Run_Dimensions::TXV;

std::array<bool, Engine_Limits::Max_Patterns + 1> Recompute_Background{};

namespace {

// Whether the listing has said, in this run's cycles, that pattern n's background was taken as
// 0 at some of its points.
std::array<bool, Engine_Limits::Max_Patterns + 1> Background_Clamp_Said{};

}  // namespace

void Set_Recompute_Background() {
  Background_Clamp_Said.fill(false);
  Recompute_Background.fill(false);
  for (int n = 1; n <= Run_Dimensions::NPATT && n <= Engine_Limits::Max_Patterns; ++n)
    Recompute_Background[std::size_t(n)] = Pattern(n).Pattern_Flag != 0 && Peak_Profiles::Background_Refined_In_Passes(n);
}

namespace {

// The scattering variable of the Debye-like terms at abscissa x, by the kind of pattern: 2theta
// in degrees, time of flight (C / x is d), energy (x / C is 1/d), Q itself, or Q / 4 pi.  An
// abscissa or constant of 0 gives 0 (no terms) rather than a division by zero.
float Debye_Q(int n, float x) {
  const auto& pt = Pattern(n);
  const float C = pt.Dtt1_Total;
  switch (pt.Uni) {
    case 0: return Background_Models::Debye_Q_Constant_Wavelength(n, x);
    case 1: return x != 0.0f ? 6.28318548f * C / x : 0.0f;
    case 2: return C != 0.0f ? 6.28318548f * x / C : 0.0f;
    case 3: return x;
    case 4: return x / 12.566371f;
    default: return 0.0f;
  }
}

// The model of the pattern at every point, by the first kind that applies.
void Evaluate_Model(int n) {
  const auto& pt = Pattern(n);
  const bool negative = pt.Nba_Sign < 0;
  const int npts = pt.NPTS;
  if (pt.Bkg_Points_Refined) {
    // Refined heights follow a straight line between the points whatever the sign of Nba
    // (the splines of fixed heights have no derivatives by the heights).
    Background_Models::Interpolate_Background_Points(n);
  } else if (negative && pt.Nba == 4) {
    Pattern_Points::For_Each_Point(npts, [n](int i) { BK(i, n) = Background_Models::Cosine_Series(n, TXV(i, n)); });
  } else if (negative && pt.Nba == 5) {
    Pattern_Points::For_Each_Point(npts, [n](int i) { BK(i, n) = Background_Models::Chebyshev_Series(n, TXV(i, n)); });
  } else if (pt.Nba == 0 || (negative && (pt.Nba == 1 || pt.Nba == 3))) {
    const bool debye = negative && pt.Nba == 1;
    Pattern_Points::For_Each_Point(npts, [n, debye](int i) {
      const float x = TXV(i, n);
      float value = Background_Models::Polynomial(n, std::max(x, 0.1f));
      if (debye) {
        const float q = Debye_Q(n, x);
        if (q > 0.0f) Background_Models::Add_Debye_Terms(n, q, value);
      }
      BK(i, n) = value;
    });
  }
}

}  // namespace

void Recompute_Pattern_Background(int n) {
  auto& st = Reliability_Factors::Pattern_Statistics[std::size_t(n)];
  st.N_Points = 0;
  st.N_Bragg_Points = 0;
  if (!Recompute_Background[std::size_t(n)]) return;
  const auto& pt = Pattern(n);
  Evaluate_Model(n);
  if (pt.MORE == 2 || pt.MORE == 3) Background_Models::Add_Background_Profiles(n);
  // A refinement keeps the background between 0 and the largest observation; a simulation
  // keeps what the model gives.
  if (std::abs(pt.Job) <= 1) {
    const float ymax = pt.Ymax;
    // The coefficients then give another background than the one used at those points: the
    // listing says so the first time, with how many points it takes.
    if (!Background_Clamp_Said[std::size_t(n)]) {
      int outside = 0;
      for (int i = 1; i <= pt.NPTS; ++i) outside += BK(i, n) < 0.0f || BK(i, n) > ymax ? 1 : 0;
      if (outside > 0) {
        Background_Clamp_Said[std::size_t(n)] = true;
        platform::Write(Engine_Units::Out_Unit, "(A,I0,A,I0,A,I0,A)", " => Cycle ", Engine_State::Job.Current_Cycle,
                        ": the background of pattern ", n, " is below 0 (or above the largest count) at ", outside,
                        " points; it is taken as 0 there, in the cycles and in the plot files, whatever its coefficients give");
      }
    }
    Pattern_Points::For_Each_Point(pt.NPTS, [n, ymax](int i) {
      if (BK(i, n) < 0.0f || BK(i, n) > ymax) BK(i, n) = 0.0f;
    });
  }
}

void Recompute_Backgrounds() {
  for (int n = 1; n <= Run_Dimensions::NPATT; ++n) {
    const auto& pt = Pattern(n);
    if (pt.Pattern_Flag == 0 || pt.Integrated_Pattern) continue;
    Recompute_Pattern_Background(n);
  }
}

}  // namespace Least_Squares

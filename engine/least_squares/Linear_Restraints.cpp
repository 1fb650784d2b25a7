// Global linear restraints: a linear combination of refined parameters held near a target.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Least_Squares.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>

namespace Least_Squares {

namespace {

using Engine_State::Job;
using namespace Run_Dimensions;

// Bounds every loop by the storage as well as by NLI, so an NLI larger than the array cannot index
// past its end.
int Restraint_Count() { return std::min(Job.NLI, int(Job.Linear_Restraint.size())); }

// The stored value of parameter p; entry 0 stands for a term without a parameter, and a
// number beyond the parameter arrays has no value.
float Stored_Value(int p) { return p >= VALX.lbound() && p <= VALX.ubound() ? VALX(p) : 0.0f; }
// The value before this cycle's shift.
float Previous_Value(int p) {
  // A parameter number outside DVX counts as unshifted, so its stored value is returned as it is.
  const float shift = p >= DVX.lbound() && p <= DVX.ubound() ? DVX(p) : 0.0f;
  return Stored_Value(p) - shift;
}

}  // namespace

// Each restraint adds w (Value - sum c p)^2, linear in the parameters, so its terms are exact: w c
// diff in VX and w c c' in RJAC. With coefficients 1 and 1, values 0.3 and 0.6, target 1.0, Sigma
// 0.01 and chi2 2, diff is 0.1 and w 20000: the penalty grows by 200, both VX entries by 2000 and
// the three RJAC entries by 20000.
void Apply_Linear_Restraints(const float& chi2) {
  Job.Linear_Restraint_Penalty = 0.0f;
  if (Job.NLI <= 0) return;
  const int npar = Job.N_Refined_Par;
  float penalty = 0.0f;
  for (int j = 0; j < Restraint_Count(); ++j) {
    auto& r = Job.Linear_Restraint[std::size_t(j)];
    const float w = chi2 / (r.Sigma * r.Sigma);
    const int n = std::clamp(r.Count, 0, 10);
    float vcalc = 0.0f;
    for (int k = 0; k < n; ++k) vcalc += r.Coefficient[std::size_t(k)] * Stored_Value(r.Parameter[std::size_t(k)]);
    r.Current_Value = vcalc;
    const float diff = r.Value - vcalc;
    penalty += w * diff * diff;
    for (int k = 0; k < n; ++k) {
      const int pk = r.Parameter[std::size_t(k)];
      // A parameter outside 1..npar still counts in vcalc through its stored value, but has no row
      // in the normal equations.
      if (pk < 1 || pk > npar) continue;
      const float ck = r.Coefficient[std::size_t(k)];
      VX(pk) += ck * w * diff;
      // Only the triangle row <= column: the solution mirrors it.
      for (int l = 0; l < n; ++l) {
        const int pl = r.Parameter[std::size_t(l)];
        // Equal numbers pass, so a parameter named twice in one restraint gets the full (c1 +
        // c2)^2 on its diagonal.
        if (pl < 1 || pl > npar || pl < pk) continue;
        RJAC(pk, pl) += w * ck * r.Coefficient[std::size_t(l)];
      }
    }
  }
  Job.Linear_Restraint_Penalty = penalty;
}

// j counts from 1 and must not exceed the stored restraints; it is not checked here. Current_Value
// is whatever Apply_Linear_Restraints last stored, so that has to run first.
std::string Linear_Restraint_Equation(int j) {
  const auto& r = Job.Linear_Restraint[std::size_t(j - 1)];
  const int n = std::clamp(r.Count, 0, 10);
  // Built term by term, so that ten terms keep their full length.
  std::string line = platform::Format("(A,I2,A)", "    - Equation#", j, " -> ");
  // The terms show the values before the shift, the ones meant to add up to Current_Value.
  for (int k = 0; k < n; ++k)
    line += platform::Format("(F10.5,A,F10.5,A)", r.Coefficient[std::size_t(k)], "*",
                             Previous_Value(r.Parameter[std::size_t(k)]), "+");
  // Drops the "+" after the last term; without terms it would cut the arrow's trailing blank
  // instead.
  if (n > 0) line.pop_back();
  line += " = " + platform::Format("(F10.5,A,F10.5)", r.Current_Value, "        Obs:", r.Value);
  return std::string(QZTV_Strings::Trim(line));
}

void Write_Linear_Restraints(bool full_listing, bool last_call) {
  if (Job.NLI < 1) return;
  if (full_listing) {
    platform::Write(Out_Unit, "(/,/,A,/)", " ==> GENERAL LINEAR RESTRAINTS:   Val-obs  Val-calc   diff/sigm");
    for (int j = 1; j <= Restraint_Count(); ++j) {
      const auto& r = Job.Linear_Restraint[std::size_t(j - 1)];
      platform::Write(Out_Unit, "(A,A,A,2F10.5,F12.5)", "    Indentifier: ", QZTV_Strings::Padded(r.Identifier, 8),
                      "      ", r.Value, r.Current_Value, (r.Value - r.Current_Value) / r.Sigma);
      platform::Write_Line(Out_Unit, Linear_Restraint_Equation(j));
    }
  }
  // Dividing lr by chi2 takes the weight's factor out again, leaving the mean squared deviation in
  // sigmas: 200 / 1 / 2 = 100 for a single restraint off by ten sigmas.
  const float chi2 = Job.Global_Chi2_Bragg, s2 = Job.Weighted_Residual_Sum, lr = Job.Linear_Restraint_Penalty;
  for (int unit : {Out_Unit, Sum_Unit}) {
    if ((unit == Out_Unit && !full_listing) || (unit == Sum_Unit && !last_call)) continue;
    platform::Write(unit, "(/,A,/,A,I3,A,G12.3,4X,A,F12.5,/,A,G12.3,/,A,G12.3)", " => Sum Restraints(linear):",
                    "         Sum{W(Vobs-Vcal)**2}/", Job.NLI, " =", lr / float(Job.NLI) / chi2, " LR/S2 =", lr / s2,
                    "    LR= Chi2*Sum{W(Vobs-Vcal)**2} =", lr, "    S2=      Sum{w(yobs-ycal)**2} =", s2);
  }
}

}  // namespace Least_Squares

// The least-squares step's own pieces that the cycle and its listings share: shifts held
// inside the box limits of their parameters, the soft distance, angle and moment constraints
// and the global linear restraints (their terms in the normal equations RJAC and VX, their
// statistics and their listing blocks), and the principal axes of a displacement tensor.
//
// Listing blocks go to the .out listing (unit 7) when `full_listing` is set and to the .sum
// listing (unit 8) when `last_call` is set; screen lines through Run_IO.
#pragma once

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/services/Engine_Units.h"
#include "numerics/QZTV_Math_3D.h"

#include <array>
#include <string>
#include <string_view>

namespace Least_Squares {

using Engine_Units::Out_Unit;
inline constexpr int Sum_Unit = 8;

// ---------------------------------------------------------------------------------------
// Shifts within box limits
// ---------------------------------------------------------------------------------------

// Adds `shift` to `value`, refined parameter k (1..MaxPARAM) driving it.  Without limits
// (NUMPAR(k) 0) the shift is added as it is.  The first quantity of k in a pass (IANA(k) 0)
// is kept inside [VLIM1(k), VLIM2(k)]: the shift applied is stored in SHF(k), and a stop at a
// limit is counted in `count` and recorded in JPOUT(count) as -k (lower) or +k (upper).  Every
// later quantity of k in the pass receives SHF(k) x `factor`, so quantities tied to one
// parameter move together.  A value exactly at a limit is inside the box.
void Apply_Shift_With_Limits(float& value, float shift, float factor, int k, int& count);
// The report of the `count` limit events in JPOUT, to the .out and, with `to_summary`, to the
// .sum.  `dimension` is the size of the caller's parameter arrays (kept for the callers).
void Write_Out_Of_Limits(bool to_summary, int count, int dimension);

// ---------------------------------------------------------------------------------------
// Soft constraints
// ---------------------------------------------------------------------------------------

// Evaluates the distance, angle and moment constraints of every phase with weight
// chi2 / sigma^2 and adds their terms to VX and RJAC for the refined coordinates and moments
// (one atom's 3 x 3 block at a time, never terms between two atoms).  Stores the calculated
// distances and angles and the per-phase statistics.  A constraint whose atom was not found,
// or whose symmetry code has no rotation (0, or beyond 36 in magnitude), is not applied and
// is named on the screen.  Angles and their derivatives are both in degrees.
void Apply_Soft_Constraints(const float& chi2);
// The distance and the angle blocks of a phase (each only when the phase has constraints of
// that kind): every constraint with its target, calculated value and deviation, the summary
// with Global_Chi2_Bragg and Weighted_Residual_Sum, and the rms deviation.
void Write_Distance_Restraints(int phase, bool full_listing, bool last_call);
void Write_Angle_Restraints(int phase, bool full_listing, bool last_call);

// The symmetry operator of a constraint: position (x, y, z) moved by sign(code) R(|code|) and
// the translation.  False for a code with no rotation.
bool Restraint_Operator_Valid(int code);
std::array<float, 3> Restraint_Position(int code, const std::array<float, 3>& x, const std::array<float, 3>& t);

// ---------------------------------------------------------------------------------------
// Global linear restraints
// ---------------------------------------------------------------------------------------

// Adds the penalty of every linear restraint (NLI of them) with weight chi2 / sigma^2: the
// current value of each combination, the penalty LR (Job.Linear_Restraint_Penalty), and the
// terms in VX and in the upper triangle of RJAC of the refined parameters.
void Apply_Linear_Restraints(const float& chi2);
// The linear-restraint block: the restraints with their equations (.out) and the penalty
// summary (.out and .sum); nothing when NLI < 1.
void Write_Linear_Restraints(bool full_listing, bool last_call);
// The equation line of restraint j (1..NLI), at its full length without trailing blanks.
std::string Linear_Restraint_Equation(int j);

// ---------------------------------------------------------------------------------------
// The cell from the refined reciprocal metric
// ---------------------------------------------------------------------------------------

// 6 x 6 covariance of the metric coefficients (A, B, C, D, E, F).
using Cell_Covariance = std::array<std::array<float, 6>, 6>;
// `cell` holds the coefficients on input and a, b, c, alpha, beta, gamma on output; V the
// covariance of the coefficients on input, with its diagonal replaced by the standard
// deviations of the six cell values (every variance times `factor`).  An angle whose own
// coefficient (D, E, F) has no variance gets sigma 0; with a = b, a takes the sigma of b.
void Cell_From_Metric_With_Sigmas(Cell_Covariance& V, std::array<float, 6>& cell, float factor);
// The same for the cell slots 6..11 of a phase in a pattern, V built from RJAC by the codes
// and multipliers of the slots (a fixed coefficient contributes nothing), factor 1.
void Cell_Covariance_Matrix(int pattern, Cell_Covariance& V, std::array<float, 6>& cell, int phase);

// ---------------------------------------------------------------------------------------
// Principal axes of a displacement tensor
// ---------------------------------------------------------------------------------------

// The six betas (x 1e4: B11, B22, B33, B12, B13, B23) of an atom of the phase turned into
// the Cartesian tensor U, its eigenvalues and eigenvectors, Uequiv and Bequiv, and, when U is
// positive definite, the r.m.s. amplitudes with the angles of the axes with a, b, c (.out).
// `cell`: the cell of the betas (null: the phase's cell).
void Write_ADP_Eigen(int phase, const std::array<float, 6>& betas, const QZTV_Cell_Metrics::Cell_Type* cell = nullptr);

// The principal axes of U of those betas: eigenvalues in A**2 (a negative one: U is not
// positive definite) and unit eigenvectors (columns) in the Cartesian frame of the phase's cell.
struct ADP_Axes {
  QZTV_Math_3D::Vector3 values{};
  QZTV_Math_3D::Matrix3 vectors{};
};
ADP_Axes ADP_Eigen_Axes(int phase, const std::array<float, 6>& betas, const QZTV_Cell_Metrics::Cell_Type* cell = nullptr);

// Replaces, from left to right, every occurrence of `old_text` (searched at its full length)
// by `new_text`, taking out as many characters as `old_text` has without its trailing blanks;
// an occurrence that starts beyond the last non-blank character of the line ends the work.
void Replace_Text(std::string& line, std::string_view old_text, std::string_view new_text);

}  // namespace Least_Squares

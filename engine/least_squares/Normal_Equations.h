// The solution step of a least-squares cycle and the per-cycle background.
//
// Each cycle accumulates the normal matrix RJAC (upper triangle of its leading NPAR x NPAR
// block) and the right-hand side VX.  The solution completes the symmetric matrix, refuses a
// matrix with a zero (or negative) diagonal element, inverts it in double precision by
// Gauss-Jordan elimination with implicit row scaling and partial pivoting, records the
// condition number, scales the inverse into the covariance matrix N^-1 x max(1, chi2), and
// halves shifts that reverse direction with a large magnitude.  Afterwards VX holds the shifts
// to apply and RJAC the covariance matrix.  Optional dumps of the matrix go to the .out
// listing (unit 7) by the job's Mat switch.
//
// The background of a pattern whose background has refinable parameters follows the current
// parameter values: it is recomputed at the start of every cycle, before the pattern pass.
#pragma once

#include "engine/services/Engine_Limits.h"
#include "platform/array.h"

#include <array>
#include <string>
#include <vector>

namespace Least_Squares {

// ---------------------------------------------------------------------------------------
// Normal equations
// ---------------------------------------------------------------------------------------

// How a solution ended.  Zero_Diagonal: parameter `parameter` has a diagonal element below
// 1.0e-30; the messages are written and the cycles end abnormally (the caller sets its
// abnormal-end flag and returns without the normal-end line).  Singular_Pivot: the elimination
// met a pivot below 1.0e-40; the messages are written and the stop service has been called
// with a non-zero flag (it returns only when a front end's stop form lets it).
enum class Solution_Outcome { Solved, Zero_Diagonal, Singular_Pivot };
struct Solution_Result {
  Solution_Outcome outcome = Solution_Outcome::Solved;
  int parameter = 0;  // the parameter of a zero diagonal (1..npar)
};

// The last accepted shift of each refined parameter (1..npar); 0 means no shift accepted yet.
// The cycle driver resets it when the cycles of a job start.
extern platform::Array1<float> Prev_Shift;
void Reset_Prev_Shift(int npar);

// With mat = 3: the matrix and vector before the restraints are added, to the .out and the
// standard output (title) and the .out (rows).  Nothing for any other mat.
void Dump_Normal_Matrix_Before_Restraints(int npar, int mat, int cycle);

// After the restraints: the diagonal dump (mat = 2) or the matrix dump (mat = 3), then the
// solution (symmetrisation, zero-diagonal test, inversion, Job.Condition_Number, covariance
// scaling by max(floor, chi2), damping against Prev_Shift).  npar = 0 changes nothing.  The
// floor keeps a fit better than its weights promise from shrinking the deviations below those
// of the weights themselves: 1 for weights as given, the mean pattern weight of the
// observations when the patterns are weighted (W_PAT), which scales the matrix and the chi2
// alike.
Solution_Result Solve_Normal_Equations(int npar, int mat, int cycle, float chi2, float floor = 1.0f);
// The pairs of parameters whose derivatives the last solution found proportional (correlation
// of their rows 1 to within 1e-5): their diagonal terms were raised by a hundredth, so that the
// combination the data see moves and the other stays nearly where it was, with a line naming
// them; a set dependent together without such a pair has every row so raised.
struct Damped_Pair {
  int first = 0, second = 0;
  float correlation = 0.0f;
};
const std::vector<Damped_Pair>& Damped_Pairs();
// The refined S_L and D_L of one phase in an angle-dispersive pattern (each pair once, npar
// parameters): the axial-divergence shape is symmetric in the two, and where they act nearly
// alike (|correlation| 0.99 or more) their rows are damped by the same amount, a hundredth of
// the larger diagonal, with a line naming them: the data see the combination, and its step is
// shared in proportion to their sizes, not thrown on the one that shows least.
std::vector<std::array<int, 2>> Axial_Width_Pairs(int npar);
// The same pairs with their values and what a shift of each row moves its value by (the
// multiplier of its code times the relaxation).
struct Axial_Width_Pair {
  std::array<int, 2> rows{};
  double S_L = 0.0, D_L = 0.0;
  double per_shift_S = 0.0, per_shift_D = 0.0;
};
std::vector<Axial_Width_Pair> Axial_Width_Pair_Values(int npar);
// That damping, where the pair is not alike to the rounding, is Marquardt's for the pair alone:
// whole at the start of a run (Restore), eased tenfold (off below a ten-thousandth) after a full
// step of a solution it damped lowered chi2, raised tenfold after a step taken back (once until
// the next easing).  Damped whole, the steps along the valley of the pair crawl.  At a point
// whose shifts are small, the shifts of damped rows are short and make no convergence: eased
// there too, unless raised since the last easing (the less damped steps did not hold).  Ease
// says whether it eased (the last solution damped such a pair by it).  The pair counts as damped
// (Damped_Pairs, Step_Constrained) while eased.
void Restore_Axial_Width_Damping();
bool Ease_Axial_Width_Damping(bool at_convergence);
void Raise_Axial_Width_Damping();
// The solved step of each such pair of alike widths (`alike`: their parameters, as
// Axial_Width_Pairs gives them), split into its parts across and along the circle of their root
// sum of squares, taken round that circle: the straight step along its tangent leaves the circle,
// and with it the floor of the valley, by the square of its length.  The angle stays within the
// quarter where both widths are at or above 0.
void Bend_Axial_Width_Steps(const std::vector<std::array<int, 2>>& alike);
// A step whose alike axial widths were taken round their circle: those pairs, and the step as
// solved (VX of parameters 1..n before the bend; empty when no pair was bent).
struct Bent_Axial_Step {
  std::vector<std::array<int, 2>> pairs;
  std::vector<float> solved;
};
// That for the pairs of the last solution that acted alike (each of Damped_Pairs that is an
// axial-divergence pair), after the solution of a cycle whose step is taken; n parameters.
Bent_Axial_Step Bend_Alike_Axial_Width_Steps(int n);
// The shifts of the bent pairs at `fraction` of such a step, from the values in place (those it
// was solved at): that fraction of the step as solved, taken round the circle, so that a short
// one leads where the solution does.  The bend of the whole step, scaled, does not: turned off
// the solution by the arc, it climbed at every fraction (Na2Ca3Al2F14 and CaF2 with S_L and D_L
// from (0.001, 0.002), its slope a twentieth of the solution's or uphill).
void Bend_Axial_Step_Fraction(const Bent_Axial_Step& bent, float fraction);
// True when the last solution's step is not the plain least-squares one: a shift stopped at
// the bound of its range, a Gaussian variance kept at or above 0, or rows damped.
bool Step_Constrained();
// True when Keep_Widths_In_Range or Keep_Gaussian_Variances stopped a shift in this cycle, or
// the step of an axial-divergence width was held to its size.
bool Shifts_Kept_In_Range();
// True when Keep_Widths_In_Range stopped the scale of a phase of profiles at its floor in this
// cycle: the step took the phase out of the pattern.
bool Scale_Stopped_At_Floor();
// The shifts stopped at their bound in this cycle are no longer put onto it: the step is applied
// again shortened, and its stopped values land the same fraction of the way.
void Release_Stopped_Shifts();
// While on, a scale that a step would take below 0 keeps its value (its shift 0, the rest the
// minimum with that imposed) instead of stopping at its floor; off at the start of a run.
extern bool Hold_Falling_Scales;
// While on, the pseudo-Voigt mixing eta0 of an angle-dispersive pseudo-Voigt phase (slot 17,
// Npr 5, 11, 12) is a fraction kept within 0..1 by the solution (Fraction_In_Unit_Range), not
// only by the withdrawal of its shift after the step; off at the start of a run.
extern bool Bound_Mixing_Eta;
// While above 0, every diagonal of the normal matrix not held is raised by this fraction of
// itself before the inversion: the step turns from the solution towards the gradient, each
// parameter scaled by its own diagonal, and shrinks.  Used where no fraction of the plain
// solution lowers chi2 although it climbs far (the linear model of the calculation is no guide
// at that point), never at a convergence; off at the start of a run.
extern float Marquardt_Damping;

// The pieces of the solution, for callers and tests that need one of them alone.
// The row format of a matrix dump: "(   g10.3,g14.3)" with npar in I3 in columns 2-4; a
// count of 1000 or more is written with all its digits.
std::string Matrix_Row_Format(int npar);
// The diagonal dump and the matrix dump (title text and the rows), to unit 7.
void Write_Normal_Matrix_Diagonal(int npar, int cycle);
void Write_Normal_Matrix(int npar, int cycle, const std::string& title, bool title_to_stdout);
// Inverts the leading block (both triangles filled) in place, VX becoming the solution, and
// sets Job.Condition_Number; false on a singular pivot (RJAC and VX then unchanged).  Assumes
// a positive diagonal.
bool Invert_Normal_Matrix(int npar);
// From this many parameters on, the rows of each elimination step are shared over the threads;
// below, a step is too short for the hand-over between them.
inline constexpr int Parallel_Inversion_Size = 96;
// Halves VX(i) when it reverses the direction of an accepted shift Prev_Shift(i) and is not
// smaller than 0.75 of it in magnitude; otherwise accepts it into Prev_Shift(i).  Prev_Shift
// is made (all 0) when it is shorter than npar.
void Damp_Oscillating_Shifts(int npar);
// Whether that damping halved a shift in the last solution.
bool Oscillating_Shifts_Halved();
// Whether the solution damps oscillating shifts (the default).  Halving some shifts of a set
// of correlated parameters and not the others can turn the step uphill; once the cycles take
// back rising steps and shorten them along their direction, they keep the whole direction.
extern bool Oscillation_Damping;

// The widths that must stay at or above their floor (Width_Floor): slot 47 (gamma-1) of a
// time-of-flight pattern without a resolution file, 41 and 42 (S_L, D_L) of an
// angle-dispersive peak with axial divergence (Npr 7 or 12), 15, 16 and 33 (the Lorentzian X,
// Y and anisotropic strain) of a Thompson-Cox-Hastings or pseudo-Voigt peak (Npr 7 or 4), and
// of a time-of-flight pattern 17 (the extinction, but of integrated intensities) and 41 (the
// absorption, Iabscor 4), for the phase in the pattern.
bool Width_At_Or_Above_Zero(int pattern, int phase, int m);
// The floor of slot m in the pattern: 0, but 0.0001 for X, Y, the time-of-flight extinction and
// absorption and 0.00001 for the anisotropic strain, whose derivatives vanish at 0.
float Width_Floor(int pattern, int m);
// The fraction that must stay within 0..1: slot 13 (the preferred-orientation fraction) of a
// phase whose pattern is not integrated intensities.
bool Fraction_In_Unit_Range(int pattern, int phase, int m);
// After the inversion, before the damping of oscillating shifts (npar parameters): a width
// whose shift would take it below 0 goes no further than 0, a fraction no further than 0 or 1
// (with the relaxation of profile shifts: the shift ends on the bound), and the shift of every
// other parameter becomes that of
// the least-squares minimum with that shift imposed (shift i corrected by C(i,j)/C(j,j) times
// the change of shift j, C the inverse matrix; several widths in turn, C conditioned on each).
// A width at 0 that the data push below is so held there, the cycle being the one it would be
// without it, where withdrawing its shift alone would leave the others moving as if it went on
// and hold it at its value for good.  A parameter kept in its box by the limits (Nre) is left
// to them.  The step of an axial-divergence width (S_L, D_L) that stays at or above 0 is held
// to the size of its value, 0.002 at least, the others following alike.
void Keep_Widths_In_Range(int npar);
// True when Keep_Widths_In_Range stopped the width or fraction of slot m at its bound in this
// cycle, or the scale (m = 1) at its floor.
bool Width_Stopped_At_Zero(int pattern, int phase, int m);
// After the damping of oscillating shifts (which halves shifts one by one and would break a
// combination imposed before it), with the inverse as Keep_Widths_In_Range left it conditioned:
// the Gaussian variance of every reflection of the last pass of a refined profile phase stays at
// or above 0 (U tan^2 + V tan + W + the size term over cos^2 in 2theta, Sig-2 d^4 + Sig-1 d^2 +
// Sig-0 + GSize d^4 in time of flight, with everything else the variance holds at its value);
// where the shifts of the refined width parameters would take it below, the combination of
// them at the reflection where it would go lowest is imposed to end at a floor just above 0,
// the others following to the least-squares minimum, reflection after reflection until none
// is below.  A phase stopped so says it once a cycle.
// `say` false leaves out the line (for a step that may be bounded again otherwise).
void Keep_Gaussian_Variances(int npar, bool say = true);
// True when Keep_Gaussian_Variances held a variance in this cycle's step.
bool Gaussian_Variance_Held();
// The step and the conditioned inverse between Keep_Widths_In_Range and Keep_Gaussian_Variances,
// to bound the step again from there.
struct Bounded_Step {
  std::vector<float> shifts;
  std::vector<double> inverse;
  bool variance_held = false;
};
Bounded_Step Keep_Bounded_Step(int npar);
void Restore_Bounded_Step(const Bounded_Step& step);
// After the damping of oscillating shifts, before Keep_Gaussian_Variances (whose combinations
// then keep it): the mixing eta0 + X 2theta of an angle-dispersive pseudo-Voigt phase whose
// slope X is refined stays within 0..1 at the middle of the pattern's 2theta range; where this
// cycle's shifts of eta0 and X would take it outside, their combination there is imposed to end
// on the bound (one outside already: by eta0 and X alone), the others following to the
// least-squares minimum, with a line in the listing.  Not for a phase of profile matching.
void Keep_Mixing_Over_Pattern(int npar);
// Where the cycles would end (converged, or no step lowering chi2) with the step of their point
// held so: true once a run, Keep_Mixing_Over_Pattern then keeping nothing for the rest of it.
bool Release_Mixing_Bound();
// Whether Release_Mixing_Bound would let it go now (nothing changed).
bool Mixing_Bound_Releasable();

// The floor of a scale: a negative one is repaired to it.  A phase whose scale sits there gives
// no intensity, and the parameters only its intensity carries have derivatives of that order:
// refined, they run away.  So, while it sits there, they are held at their values (the scale
// itself stays refined, so that it can come back) and they are released when it leaves.
inline constexpr float Scale_Floor = 1.0e-10f;
// At the start of the cycles of a job: nothing held.
void Forget_Held_Parameters();
// Before the singularity tests (npar parameters, the matrix symmetrised): the parameters of the
// phases whose refined scale sits at its floor are held, and so is the Pref1 of a refined
// preferred-orientation fraction at 1 (which then weighs nothing), and a value kept in its range
// that sits at its bound where it has no derivative (the time-of-flight extinction at 0, D_L at
// 0), which could not be refined from there: their rows and columns of the
// normal matrix are cleared, with 1 on the diagonal and shift 0, and a line on the screen and in
// the .out says so; a line also says when one held in the cycle before is released.
// Keep_Widths_In_Range holds those of a scale or fraction that this cycle's shift takes to its
// bound.
void Hold_Parameters_Without_Intensity(int npar);
// After the inversion and the scaling of the covariance by `factor`: a held parameter lists the
// deviation of the last cycle it was refined in (one held from the first cycle, that with the
// others known); the others' are noted for that.
void Keep_Deviations_Of_Held(int npar, float factor);
// True when parameter j is held in this cycle.
bool Parameter_Held(int j);
// A parameter held in this cycle at a bound of its range where it has no derivative, and the
// shift that would take it a little into the range: there the data may pull it on (the
// derivative at the bound says nothing when it is 0, as for both axial-divergence widths at 0).
struct Bound_Probe {
  int parameter = 0;
  float shift = 0.0f;
};
const std::vector<Bound_Probe>& Bound_Probes();
// The refined S_L and D_L of a phase whose values are equal (npar parameters): the shape is
// symmetric in the two, so every solved step from there keeps them equal, and a point on that
// line may be a ridge of the valley, not its floor. The shifts that move S_L up and D_L down a
// little (both listed, S_L first), for the cycles to try the way off the line.
std::vector<Bound_Probe> Equal_Axial_Width_Probes(int npar);

// ---------------------------------------------------------------------------------------
// Per-cycle background
// ---------------------------------------------------------------------------------------

// Recompute_Background[n] (patterns 1..80, entry 0 unused): the background of pattern n
// follows its refined coefficients, so it is recomputed every cycle and its points between
// peaks take part in the normal equations.
extern std::array<bool, Engine_Limits::Max_Patterns + 1> Recompute_Background;
// Sets Recompute_Background of every pattern at the start of the cycles: true for a refined
// pattern whose background is a polynomial (Nba 0, -1, -3), a cosine series (-4), a Chebyshev
// series (-5) or a point background with refined heights; false otherwise.
void Set_Recompute_Background();

// The background pass of one pattern n (refined, not integrated): N_Points and N_Bragg_Points
// of its statistics are set to 0, then, when Recompute_Background[n] is set, BK(i, n) is
// recomputed at every point from the current coefficients, the background profiles added, and
// in a refinement (|Job| <= 1) every value below 0 or above the largest observed intensity is
// set to 0.
void Recompute_Pattern_Background(int n);
// The same for every refined pattern that is not an integrated-intensity one.
void Recompute_Backgrounds();

}  // namespace Least_Squares

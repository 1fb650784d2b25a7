// The least-squares cycles of a job and the pattern pass of each cycle.
//
// Every cycle orders the contributing reflections, recomputes the refined backgrounds,
// calculates every powder pattern point by point (the profile routines add each point's share
// to the normal equations RJAC and VX) and every integrated-intensity pattern, forms the
// global chi2, tests divergence, adds the soft and linear restraints, solves the equations,
// applies the shifts (Apply_Shifts.h) and hands them to the cycle listing, writes the viewer files
// and polls the front end's hooks, and decides whether to stop: on the shifts (every
// |shift| / (Eps sigma) <= 1), on the chi2 change (fixed-scale profile matching), after the
// last cycle, on a finish request, after a calculation-only pass, or abnormally.
//
// The cycle listing belongs to the results layer above this one: the run driver binds it
// through Write_Cycle_Results before the cycles run.
#pragma once

#include <string>
#include <vector>

namespace Least_Squares {

// ---------------------------------------------------------------------------------------
// The cycles
// ---------------------------------------------------------------------------------------

// Runs up to NCY cycles.  abnormal_end (0 on entry) becomes 1 after an unrecoverable
// divergence or a zero diagonal element of the normal matrix (no end-of-run outputs are then
// due); every other end leaves it alone.  npar is the number of refined parameters.
void Refinement_Cycles(int& abnormal_end, int npar);
// The last cycle the loop began (0 before the first): the closing calculation after
// convergence sets Current_Cycle to NCY, a finish request to NCY + 1, but this stays the
// cycle the refinement reached, as the plot's title shows it.
extern int Cycle_Reached;

// How the last call of Refinement_Cycles ended, for the front ends and the sequential summary:
// a series must tell a refined pattern from one that was not.  Not_Run until the loop begins.
enum class Cycles_End {
  Not_Run,
  Converged,
  Cycle_Limit,       // the last cycle ran without convergence
  Calculation_Only,  // a pattern calculated, nothing refined
  Finish_Request,
  Divergence,        // the chi2 grew past Divergence_Factor times its first value
  Not_Finite,        // a chi2, shift or deviation that is not a number
  Singular,          // a zero diagonal of the normal matrix
  Out_Of_Range,      // in a series: a cell edge or a zero that no sound refinement reaches
  Negative_Width,    // a width of a phase below 0 at every reflection of the first cycle
  No_Fit_Stall       // no step lowers chi2 from values whose R-factors measure no fit
};
extern Cycles_End Last_Cycles_End;
// True for the ends after which the job wrote no final outputs.
bool Cycles_Failed(Cycles_End end);
// The end in words, with the cycle reached: "converged in 5 cycles", "diverged in cycle 1".
std::string Cycles_End_Text(Cycles_End end, int cycle);

// The cycle listing: applies the solved shifts and lists the cycle; status 123 on the closing
// call after convergence.  Unbound, the cycles say so and stop with an error.
extern void (*Write_Cycle_Results)(int& cycle, int& status);
// The 3-D viewer description of a phase on an open unit (mode 0 crystal, -10 crystal and
// magnetic, -1 magnetic in a file of its own, j > 0 magnetic added to phase j's file).
extern void (*Write_Viewer_File)(int phase, int first_atom, int unit, int mode);

// A chi2 of 0 in the first cycle (an exact start) would make any later positive chi2 look
// infinitely worse: the divergence test then compares with this floor instead.
inline constexpr float Divergence_Floor = 1.0e-6f;
// How many times the reference chi2 a later cycle may reach before the run is abandoned.
inline constexpr float Divergence_Factor = 5000.0f;

// The per-cycle viewer files (Ls2 5), by the exchange layer's calling procedure through
// Write_Viewer_File: phase k in the job code + k + ".hvx" on unit 130 + k, a magnetic phase
// named by "magph" + k in an earlier phase's name joining that phase's file.
void Write_Viewer_Files();

// ---------------------------------------------------------------------------------------
// The pattern pass and the chi2 of a cycle
// ---------------------------------------------------------------------------------------

// Set when the last powder pattern calculated had a negative Gaussian or Lorentzian width
// repaired (cleared at the start of every pattern).
extern bool Negative_Width_Flag;
// Set when a Gaussian variance below 0 was repaired in any powder pattern of the last pass
// (cleared at the start of every pass over all patterns): the cycles then never end converged,
// whatever the shifts, since the fit is of widths the model does not give.
extern bool Gaussian_Width_Repaired;

// Every refined powder pattern (not of integrated intensities) calculated point by point with
// the routine pair of its kind and calculation mode; N_Points and N_Bragg_Points counted.
void Powder_Pattern_Pass();
// The same pass for one pattern n.
void Powder_Pattern_Pass(int n);
// Every refined pattern of integrated intensities: simulated when Cry is 4, otherwise its
// intensities and their derivatives added to the normal equations.
void Integrated_Pattern_Pass(int npar);

// The global chi2 of the cycle into Job.Global_Chi2_Bragg (and Job.Weighted_Residual_Sum):
// each refined powder pattern adds W_PAT x its weighted residual sum / (its Bragg points -
// npar div the patterns that take part, at least 1), each integrated phase W_PAT x its chi2.  The closing call
// (final) takes the profile sums with status 123 and the integrated chi2 as they stand; with
// Cry non-zero it keeps the chi2 of the last cycle.
float Cycle_Chi2(int cycle, int npar, bool final_call);
// Whether a rising chi2 may judge a step at all: refined parameters, no soft constraints or
// linear restraints (their penalty is not in chi2) and no stop at the first rise (Dum 2).
bool Chi2_Judges_Steps(int npar);
// The Bragg points of each pattern (entry n) the last Cycle_Chi2 divided by, and that chi2 with
// each powder pattern's sum divided as over the Bragg points `counts` in place of its own:
// where the points each peak reaches are found from the peaks of the pass before (Ias 1), the
// count at one set of values follows the step before them, and two passes are alike only
// over one count.
std::vector<int> Cycle_Bragg_Points();
float Cycle_Chi2_Over_Bragg_Points(const std::vector<int>& counts, int npar);
// The reduced chi2 of all observations together, set by Cycle_Chi2: the weighted residual
// sums of the refined powder patterns over (the Bragg points of the patterns of weight above 0
// together - npar, at least 1).
// The covariance of the parameters is scaled by it: the sum of per-pattern figures counts
// the same misfit once per pattern.  With a pattern of integrated intensities refined it is
// the cycle chi2 itself.
extern float Covariance_Chi2;
// The floor of that scaling, set with it: the mean weight (W_PAT) of those observations, 1 for
// patterns of weight 1 and with integrated intensities.  The pattern weights scale the normal
// matrix and the residual sums alike, so the deviations must not depend on them: a floor of 1
// would keep two patterns of weight 0.5 at the deviations of one pattern whenever their joint
// chi2, halved by the weights, fell below 1.
extern float Covariance_Floor;

}  // namespace Least_Squares

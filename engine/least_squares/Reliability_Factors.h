// The agreement statistics of a refinement: per powder pattern the profile R-factors, chi2,
// deviance, Durbin-Watson statistic and SCOR over all non-excluded points and over the points
// with Bragg contributions; per phase the Bragg R, RF and magnetic R from the partition of the
// observed profile among the reflections; and for integrated data the RF2, RF2w, RF, chi2 and
// flipping-ratio factors with the final listings, exchange records and simulated .int file.
//
// A denominator that comes out zero (an empty pattern, all-zero observed or net intensities,
// no counted observation, as many observations as refined parameters) gives a statistic of 0,
// never a division by zero: these values are printed in listings read by people and programs.
#pragma once

#include "engine/services/Engine_Limits.h"
#include "engine/services/Engine_Units.h"
#include "platform/threads.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <functional>
#include <string>

namespace Reliability_Factors {

using Engine_Units::Out_Unit;
inline constexpr int Sum_Unit = 8;
inline constexpr int Rpa_Unit = 2;

// ---------------------------------------------------------------------------------------
// Profile statistics of a pattern
// ---------------------------------------------------------------------------------------

// The "_B" fields are the same quantities over the points with Bragg contributions.
struct Pattern_Statistics_Record {
  int N_Points = 0;        // points not skipped as excluded by the reflection ordering of the cycle
  int N_Bragg_Points = 0;  // of those, points reached by at least one reflection
  float Sum_Abs_Diff = 0, Sum_W_Diff2 = 0, Sum_Ycalc = 0, Sum_Yobs = 0, Sum_W_Yobs2 = 0;
  float Rp_Conv = 0, Rp = 0, Rwp = 0, Rwp_Conv = 0, Deviance = 0, Sum_Inv6_Ycalc = 0, DW_Stat = 0;
  float Sum_Ynet = 0, Sum_W_Ynet2 = 0, SCOR = 0;
  float Sum_Abs_Diff_B = 0, Sum_W_Diff2_B = 0, Sum_Ycalc_B = 0, Sum_Yobs_B = 0, Sum_W_Yobs2_B = 0;
  float Rp_Conv_B = 0, Rp_B = 0, Rwp_B = 0, Rwp_Conv_B = 0;
  float Deviance_B = 0, Sum_Inv6_Ycalc_B = 0, DW_Stat_B = 0;
  float Sum_Ynet_B = 0, Sum_W_Ynet2_B = 0;
  float Rexp = 0, Rexp_B = 0, DW_Expected = 0, Dev_Star = 0, DW_Expected_B = 0, Dev_Star_B = 0;
  float GoF_NSigma_B = 0, GoF_NSigma = 0, N_Minus_P = 0, N_Minus_P_B = 0, Chi2 = 0, Chi2_B = 0;
  float Rexp_Conv = 0, Rexp_Conv_B = 0;
};
// Entries 1..80 (entry 0 unused).
extern std::array<Pattern_Statistics_Record, Engine_Limits::Max_Patterns + 1> Pattern_Statistics;

// R-factors that are not finite are no measure of a fit (data read as another format than
// theirs), nor are those of counts that sum below 0 or a background that lies above them (the
// R-factors, ratios of absolute sums, are positive even then): false for such a pattern p.
inline bool R_Factors_Measure_A_Fit(int p) {
  const auto& s = Pattern_Statistics[std::size_t(p)];
  for (const float x : {s.Rp, s.Rwp, s.Rp_Conv, s.Rwp_Conv})
    if (!(std::isfinite(x) && x >= 0.0f)) return false;
  return s.Sum_Yobs >= 0.0f && s.Sum_Ynet >= 0.0f;
}
// Whether the R-factors of every pattern measure a fit.
bool R_Factors_Measure_A_Fit_Everywhere();

// a / b, or 0 when b is 0.
float Ratio_Or_Zero(float a, float b);

// What the partition of the observed counts among the reflections reads of every point of a
// pattern, gathered once per listing rather than once per reflection and point: the abscissa,
// the interval the point stands for (the last point has no following abscissa: it takes the
// width of the last interval), the net observed count, the calculated count of the peaks, the
// variance the fit weights it by, the variance of the observed count, and the peaks the last
// pass kept for it.
struct Listing_Point {
  float x = 0.0f, width = 0.0f, net = 0.0f, yc = 0.0f, variance = 0.0f, observed_variance = 0.0f;
  // The reflections first .. end - 1 have their peaks kept at values[base + k]; first is -1
  // where no reflection reaches the point or it lies in an excluded region.
  int first = -1, end = 0;
  std::int64_t base = 0;
};
struct Listing_Points {
  // Index i (from 1), in room filled by the threads that gather the points.
  platform::Unfilled_Buffer<Listing_Point> room;
  Listing_Point* rows = nullptr;
  const float* values = nullptr;
};
// The points of pattern p gathered into pts, over the threads.  The calculated counts YC hold
// the background as well once the run's end has added it (yc_holds_background): `yc` is then
// YC less the background, and the fit's variance is formed from YC itself.
void Gather_Listing_Points(int p, Listing_Points& pts, bool yc_holds_background);

// The sums, R-factors, deviances and Durbin-Watson values of pattern p; on the last cycle
// (cycle = NCY) or the final call (status 123) also SCOR with its lines in the .sum and .out.
// The Durbin-Watson numerator of the Bragg points leaves out the consecutive differences whose
// later point has no Bragg contribution.
void Calc_Scor(int p, int cycle, int status);
// Rexp, chi2, degrees of freedom and expected values, after Calc_Scor of the same cycle.
void Expected_R_Factors(int p);
// The refined parameters each pattern's degrees of freedom lose: their number (npar, or the
// job's count when negative) over the patterns that take part in the fit (refined, with a
// weight above 0; at least one).  A pattern left out or of weight 0 adds nothing to the sums the
// shifts come from, and takes no share.
int Parameters_Per_Pattern(int npar = -1);
// The statistics of pattern p in the .out (full_listing), .sum and .rpa (last_call) and on
// the screen; also sets Rexp_Conv and Rexp_Conv_B.
void Write_Reliability_Factors(int p, bool full_listing, bool last_call, int cycle,
                               const std::array<std::string, Engine_Limits::Max_Patterns>& method_labels);

// ---------------------------------------------------------------------------------------
// Bragg R-factors of the phases
// ---------------------------------------------------------------------------------------

// Bragg R-factor (percent) of phase j in pattern p: Bragg_R_Factors[j][p].
extern std::array<std::array<float, Engine_Limits::Max_Patterns + 1>, Engine_Limits::NPHT + 1> Bragg_R_Factors;
// The magnetic R-factor (percent) of a crystal-and-magnetic phase j in pattern p, from the
// magnetic parts of its intensities: Magnetic_R_Factors[j][p].
extern std::array<std::array<float, Engine_Limits::Max_Patterns + 1>, Engine_Limits::NPHT + 1> Magnetic_R_Factors;

// Every refined pattern: the Bragg R, RF (or magnetic R) of each contributing phase, listed;
// integrated-data phases go to Integrated_R_Factors (report mode 0).  Fixed-scale profile
// matching (|Jbt| 2) takes each reflection's intensity from its observed share.
void Pattern_R_Factors(bool full_listing, int cycle);

// The agreement of one profile reflection (used by Pattern_R_Factors, kept apart for tests):
// adds to the four sums, returns false when the reflection was left out.
struct Bragg_Sums {
  float SI = 0, SD = 0, SF = 0, SDF = 0;
  double Lone_Fall = 0;  // the largest Weighted_Share::Lone_Fall of a profile-matching reflection
  // The same two intensity sums over the magnetic parts of the reflections of a crystal-and-
  // magnetic phase: each reflection's observed and calculated intensities times its magnetic
  // share of F^2.
  float SI_Magnetic = 0, SD_Magnetic = 0;
};
bool Add_Reflection_Share(int p, int j, int k, Bragg_Sums& sums);
// The peak position of reflection k of phase j in pattern p, as the profile calculation
// places it.
float Bragg_Peak_Position(int p, int j, int k);
// The shape values of reflection k of phase j in pattern p put in the profile record for the
// profile evaluation; returns the shape value (eta, or m of Pearson VII, which stops the run for
// m below 0.6).  The partition of a refinement cycle (Refinement) adds the strain mixing of the
// width to eta of the pseudo-Voigt codes 5, 11 and 12 and takes GAM for the codes without a
// rule of their own; the final reflection listing (Final_Listing) shows the refined shape: no
// strain mixing, and the shape slot for those codes.
enum class Shape_Rule { Refinement, Final_Listing };
float Set_Reflection_Shape(int p, int j, int k, Shape_Rule rule);

// The structure factors FF(k, p) that the last pass over the points of pattern p calculated
// with, kept by the pass.  A point's net count is shared among the reflections in proportion
// to their parts of that pass's calculated count, so the part of a profile-matching reflection
// must be taken with the intensity that made the count, also once a cycle's partition has
// replaced it by its observed share (the closing listing after convergence, the final
// reflection listing): taken with the new intensity over the old count, a weak reflection on a
// flat stretch that grew by a factor in the last update took that factor again from counts its
// profile does not put there.
void Keep_Pass_Intensities(int p);
// Drops every kept record, as before a job's first pass.
void Forget_Pass_Intensities();
float Pass_Intensity(int k, int p);  // FF(k, p) of the last pass; FF(k, p) when none is kept
// The end of the cycles: every fixed-scale profile-matching intensity goes back to the one the
// last pass calculated with.  The listing after that pass has settled them once more, for a
// next cycle that does not come; the chi2 the run ends with, its calculated pattern and the
// list a rerun reads (Irf 2) are those of the pass, so that a rerun starts where this run ended.
void Take_Back_Pass_Intensities();

// The fraction of a point's net observed count that goes to a reflection whose own calculated
// count there is `own`, of the point's calculated count `yc` (without background), both of the
// same pass: own / yc.  Where yc is at most `floor` (a millionth of the largest count) the
// fraction is still taken from the counts, held at most 1 (yc holds the reflection's own
// part), so that an intensity that fell to nothing can grow back; a reflection with no
// calculated count of its own gets -1: it takes its calculated count, not the observed one.
// The partition of every cycle and the final reflection listing share this rule, so that the
// intensities the cycles carry and the ones the listing reports agree.
inline float Observed_Fraction(float own, float yc, float floor) {
  if (yc > floor || yc < -floor) return own / yc;
  if (own > 0.0f) return yc > own ? own / yc : 1.0f;
  return -1.0f;
}

// The factor by which a profile-matching intensity is carried to the next cycle: the one that
// brings the calculated counts under the reflection to the observed net counts in the
// weighted least-squares sense of the cycles, sum phi w (y - b) / sum phi w yc, over its
// points with phi its profile value, w = 1 / variance the weight the least squares gave the
// point (Peak_Profiles::Fit_Variance: the variance of maximum likelihood, or VAR with the terms
// of the Iwg 2 and 3 schemes where the pattern's point routine adds them), y - b the net
// observed and yc the calculated count (without background) of the last pass.  Sharing each
// net count in proportion to yc alone (the Rietveld partition) gives every point the weight
// 1 / yc: the far tails of the peaks, where yc is small and the count is background, weigh
// most, so the intensities take up any error of the background and the background refined
// against them follows; the cycles then drift away from their minimum, a converged profile
// matching rerun from its own file going on up.  With the weights of the least squares the
// intensities and the refined parameters settle at one minimum of chi2; with the observed
// variance in place of the weights of another scheme, at none.  An isolated peak is still
// fitted in one step.
struct Weighted_Share {
  double net = 0.0, calc = 0.0, profile = 0.0;  // sums of phi w (y - b), phi w yc and phi^2 w
  void Add(float phi, float variance, float net_count, float yc) {
    if (!(variance > 0.0f)) return;
    const double w = double(phi) / double(variance);
    net += w * double(net_count);
    calc += w * double(yc);
    profile += w * double(phi);
  }
  bool Usable() const { return calc > 0.0; }
  float Ratio() const { return float(net / calc); }
  // How far the weighted sum of squares under the reflection falls when its intensity alone,
  // whose calculated counts are Ic phi, moves to its least-squares value with the others held
  // (and not below 0): g^2 / h, g = sum phi w (y - b - yc), h = sum phi^2 w.  Where the
  // reflection's own share of yc is small, its factor from one pass is near 1 however far it is
  // from that value: a peak that fell to nothing beside stronger ones grows back by a factor a
  // cycle, and chi2 stands still meanwhile.  0 where it sits at that value (or at 0 with counts
  // that want less).
  double Lone_Fall(double Ic) const {
    if (!(profile > 0.0)) return 0.0;
    const double g = net - calc;
    const double t = std::max(g / profile, -std::max(Ic, 0.0));
    return std::max(0.0, 2.0 * t * g - t * t * profile);
  }
  Weighted_Share operator+(const Weighted_Share& o) const {
    return {net + o.net, calc + o.calc, profile + o.profile};
  }
};

// The largest fall of the printed chi2 that one fixed-scale profile-matching intensity could
// still give alone (Weighted_Share::Lone_Fall over the reflections of the last listing, each
// pattern's fall weighted and divided as its chi2 is).  A profile matching has not converged
// while it is beyond half the printed digit, however still chi2 stands.
extern float Matching_Lone_Fall;

// Set by the cycles for the listing of a cycle's step (not of a step taken back and tried
// shorter, nor the closing one): the fixed-scale matching intensities of each pattern are then
// settled together, as the fixed point of their shares at its peaks (Matching_Shares.h), where
// the last such fit kept its promise; `Matching_Cycle_Fall`, the cycle's change of chi2 as a
// part of the one before, says when to try again after one that did not.
extern bool Matching_Intensities_Together;
extern float Matching_Cycle_Fall;

// The first line of the doublet whose second line (wavelength 2 of an angle-dispersive
// pattern) is reflection k of phase j in pattern p: the nearest earlier reflection of the
// phase with the same h, k, l and propagation vector; 0 for none.  The two carry one
// profile-matching intensity.
int Doublet_First_Line(int p, int j, int k);

// work(m) for the reflections m = 0 .. n - 1 of phase j in pattern p, over the threads in fixed
// blocks, and finish(m) in increasing m, one at a time (on any thread).  Every worker starts
// from this thread's profile records, and this thread ends with the records of the last
// reflection, as one sweep would leave them: a reflection's work depends on the records only
// through what it sets itself, so results do not depend on the number of threads.  A phase
// whose shape can stop the run (Pearson VII, an unknown code) is worked on this thread alone.
void Reflection_Blocks(int p, int j, int n, const std::function<void(int m)>& work,
                       const std::function<void(int m)>& finish);

// ---------------------------------------------------------------------------------------
// Integrated intensities
// ---------------------------------------------------------------------------------------

// The agreement of phase j's integrated data in pattern p; report mode 0 (screen and .out),
// 1 (final: .sum, .out, listings, exchange records, simulated .int), 2 (silent).  The plot
// argument goes to Refresh_Plot.  Chi2 goes to Integrated.Chi2_Int, the weighted sums to
// Integrated.SumF2w*.
void Integrated_R_Factors(int p, int j, int mode, int plot);

// RF2 per pattern and phase ([j][p]), the largest |weighted residual| of the last report pass,
// the twin-domain fractions of the last twinned phase.
extern std::array<std::array<float, Engine_Limits::Max_Patterns + 1>, Engine_Limits::NPHT + 1> RF2_Intens;
extern float Max_Weighted_Residual;
extern std::array<float, 24> Domain_Fractions;

// What the last call of Integrated_R_Factors found (for the listings and the tests).
struct Integrated_Result {
  float RF2 = 0, RF2w = 0, RF = 0, Chi2 = 0;
  int N_eff = 0;
  float RF2_Fund = 0, RF_Fund = 0, RF2w_Fund = 0, RF2_Sat = 0, RF_Sat = 0, RF2w_Sat = 0;
  float RFlip = 0, RFlipW = 0, R_Mag = 0;
};
extern Integrated_Result Last_Integrated;

}  // namespace Reliability_Factors

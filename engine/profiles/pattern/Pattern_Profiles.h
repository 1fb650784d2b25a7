// The calculated profile of a constant-wavelength powder pattern, as the refinement cycle
// builds it: which reflections reach each point (KR), the terms of each reflection once per
// cycle (position, widths, eta, structure factor, corrections and derivative coefficients
// in the overlap ring), the intensity of each point with its derivatives by every refined
// parameter and its share of the normal equations, the background of a point, and the
// Fourier-filtered background.
//
// Every reflection keeps its work values in the overlap ring: reflection k in slot
// (k mod R) + 1 of TANN, TANN2, HSS and DERSTO, R the ring's size (MaxOVERL, or more once the
// pattern pass has grown it).  Order_Contributing_Reflections stops the run when a point is
// reached by more than MaxOVERL reflections, so the slots of one point's range never collide.  Single precision throughout.
#pragma once

#include "engine/profiles/Background_Point.h"
#include "platform/format.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Peak_Profiles {

enum class Kind : std::uint8_t;  // Parameter_Kinds.h

// The number of slots of the ring, and the ring slot of reflection k.
int Overlap_Ring_Size();
int Overlap_Slot(int k);

// Grows the ring (TANN, TANN2, HSS, DERSTO) so that reflections 0..last take a slot each: the
// pattern pass that works out every reflection's terms before its points needs them all at
// once.  A ring already that large is left as it is; a grown one keeps its size until the
// arrays are allocated again.
void Hold_Reflections_In_Ring(int last);

// First and last contributing reflection of a packed KR entry (first + MaxREFLX x last).
struct Reflection_Range {
  int first = 0, last = 0;
};
Reflection_Range Unpack_KR(std::int64_t kr);

// The quotient and remainder of many packed entries by one divisor (MaxREFLX), exactly as the
// division gives them, without a 64-bit division each (tens of cycles, most of what a sweep
// over the points' ranges costs): the quotient from the product by the divisor's reciprocal,
// set right by its remainder.  Entries that the product cannot place to within one, and
// negative ones, are divided.
class KR_Divisor {
 public:
  explicit KR_Divisor(std::int64_t divisor) : divisor_(divisor), reciprocal_(1.0 / double(divisor)) {}
  void Divide(std::int64_t kr, std::int64_t& quotient, std::int64_t& remainder) const {
    // Below 2^52 the entry is exact as a double and the rounded product within less than one
    // of the true quotient, so its whole part is the quotient or one off.
    if (divisor_ <= 0 || kr < 0 || kr >= (std::int64_t(1) << 52)) [[unlikely]] {
      quotient = kr / divisor_;
      remainder = kr % divisor_;
      return;
    }
    std::int64_t q = std::int64_t(double(kr) * reciprocal_), r = kr - q * divisor_;
    if (r < 0) {
      --q;
      r += divisor_;
    } else if (r >= divisor_) {
      ++q;
      r -= divisor_;
    }
    quotient = q;
    remainder = r;
  }
  // As Unpack_KR with MaxREFLX the divisor.
  Reflection_Range Unpack(std::int64_t kr) const {
    std::int64_t q = 0, r = 0;
    Divide(kr, q, r);
    return {int(r), int(q)};
  }

 private:
  std::int64_t divisor_;
  double reciprocal_;
};

// ---------------------------------------------------------------------------------------
// Reflection terms and point intensity
// ---------------------------------------------------------------------------------------

// The cosine and sine factors of the displacement shifts of a peak at stored position `stored`
// (2theta, degrees): C1 = cos(2theta) for a pattern whose kind mark is set, else cos(theta), and
// S2 = sin(2theta).  They depend on that angle and the mark only, and a reflection keeps its
// stored position over all the points it reaches, so they are kept (direct-mapped by `key`,
// tagged by the angle and the mark) instead of being formed again at every point.
struct Shift_Factors {
  bool filled = false, mark = false;
  std::uint32_t stored_bits = 0;  // the angle, compared bit for bit (-0 is not +0 for the sine)
  float C1 = 0.0f, S2 = 0.0f;
};
const Shift_Factors& Position_Shift_Factors(int key, float stored, bool mark);

// Everything of reflection k of pattern n that does not depend on the point.  A negative
// squared Gaussian width or Lorentzian width is repaired to 1.0e-10, listed on unit 7, and
// the matching flag is set to -1 (flags are otherwise left alone).
void Calc_Reflection_Terms(int k, int n, int& hg_repair, int& hl_repair);
// What of reflection k the point routine reads at every point (phase, code, scale, eta, width,
// peak position, tail cut), kept once the terms are final and cleared before they are worked
// out again; the point routine works out what it finds no record for.
void Clear_Point_Record(int k);
void Prepare_Point_Record(int k, int n);
// The derivative coefficients DERIV(1..npar) the terms of reflection k just stored in DERSTO,
// copied side by side into its record, in the layout of `kinds` (as Classify_Parameters gives
// them for the reflection's phase and selective group: the terms have them at hand).
void Keep_Point_Record_Row(int k, int n, int npar, const std::vector<Kind>& kinds);
// The records (and their rows of npar coefficients) of every ring slot made at once, as the
// three above would make them on first use: they are then safe to fill from several threads,
// each reflection in its own slot.
void Prepare_Point_Records(int npar);

// A terms routine of a kind of pattern (Calc_Reflection_Terms and its kin).
using Terms_Routine = void (*)(int r, int n, int& hg_repair, int& hl_repair);

// The terms of reflections 1..last of pattern n by `terms`, with the result of the loop over
// them in order: run over the threads in fixed blocks of reflections when every contributing
// phase takes its terms from work of its own reflection (nuclear phases of atoms, profile
// matching, and crystal-plus-magnetic phases of given moments without propagation vectors
// once their first reflection has set their moments up; a correction that cannot stop the
// run), else in order on this thread.  Listing lines, repair flags and an error stopping the
// work come out in reflection order.
void Calc_Pass_Reflection_Terms(Terms_Routine terms, int n, int last, int& hg_repair, int& hl_repair);

// The abscissa a repair line names: 2theta, time of flight or energy.
enum class Width_Axis { Two_Theta, Tof, Energy };

// A negative width repaired at a reflection of phase p at abscissa x (its square for the
// Gaussian, the width itself for the Lorentzian).  A pass notes them all and lists, once per
// pass, one line per phase and kind: how many reflections were repaired and the lowest value
// with its abscissa (one line per reflection made 14,000 lines of a run whose U, V, W went
// below 0).  Outside a pass the line of the one repair is written at once.  `fixed` is the
// width the reflection is given (that of the lowest is named).
void Note_Width_Repair(bool gaussian, int p, float value, float x, Width_Axis axis, float fixed = 1.0e-10f);

// The Gaussian variance of a reflection as its terms routine worked it out, before any repair,
// and what the width parameters of its phase add to it: coef[0..2] times the values of slots
// uvw, uvw + 1, uvw + 2 (U, V, W; Sig-2, Sig-1, Sig-0) and coef[3] times slot 34 (the size
// term).  The least squares keep the variance of every reflection at or above 0 with them.
// slope: how the variance the peak is drawn with moves with it (Drawn_Gaussian_Variance).
struct Gaussian_Variance_Terms {
  int phase = 0;  // 0: no terms (a reflection the pass did not reach)
  int uvw = 0;
  float variance = 0.0f, x = 0.0f;
  std::array<float, 4> coef{};
  float slope = 1.0f;
  float lorentzian = 0.0f;  // the Lorentzian width of a Thompson-Cox-Hastings peak, else 0
};
void Note_Gaussian_Variance(int r, int n, int phase, float variance, float x, int uvw, const std::array<float, 4>& coef,
                            float slope = 1.0f, float lorentzian = 0.0f);
// The terms of reflections 1..last of the last pass of pattern n (entry 0 unused; empty before one).
const std::vector<Gaussian_Variance_Terms>& Pass_Gaussian_Variances(int n);

// A phase of the last pass of pattern n whose Gaussian width (its square) or Lorentzian width
// was below 0 and repaired at every one of its reflections: no peak of it has that part.
struct Width_Below_Zero_Everywhere {
  bool gaussian = true;
  int phase = 0, count = 0;
  float lowest = 0.0f, x = 0.0f;
  Width_Axis axis = Width_Axis::Two_Theta;
};
const std::vector<Width_Below_Zero_Everywhere>& Widths_Below_Zero_Everywhere(int n);


// Where the Gaussian term of a pseudo-Voigt peak (code 5) of reflection k of phase p in pattern
// n may be cut: from 4 ln2 x at or above the value returned on, the term is taken as 0 (no cut:
// infinity), for the peak's scale, eta, width H, its phase's slot values (the asymmetry) and
// T = tan(theta), T2 = tan(2 theta).  Everything cut at a point adds up to less than half a
// unit of the last digit the calculated counts are printed with.
float Pseudo_Voigt_Tail_Cut(int k, int n, int p, float scale, float eta, float H, const float* values, float T, float T2,
                            bool asym_on);

// The first and last contributing reflection of the point the cycle is at, set by the
// cycle from KR before it calls Calc_Yi_Point (first 0: none).
extern thread_local int Current_First_Reflection, Current_Last_Reflection;

// The calculated intensity of point i of pattern n at abscissa x: YC(i, n) = the Bragg part,
// DERIV the derivatives of the point's intensity (background included), and, for a
// refinement pattern (|Job| <= 1), the point's weighted share of RJAC (upper triangle) and VX.
void Calc_Yi_Point(int i, int n, float x);

// The narrowest full width at half maximum the points of pattern n (2theta or energy) resolve
// at abscissa x: the step between its points there (every peak that wide has a point within
// half its width of its top).  A peak narrower than that
// falls between the points or onto one of them: its chi2 and derivatives are those of a spike,
// which swamp the normal matrix (a width of 0.001 deg on a step of 0.025 deg held U, V, W
// correlated at 1.00000), or, at no width, a chi2 of 5E+10 from which no step recovers.
inline constexpr float Resolved_Step_Fraction = 1.0f;
float Resolved_Width(int n, float x);
// The Gaussian width that makes a peak there that wide: the resolved width itself, or with a
// Lorentzian width (Thompson-Cox-Hastings peaks) the Gaussian width that makes their whole width
// that, and 0 where the Lorentzian width alone is as wide (the Gaussian part may then go to 0).
float Resolved_Gaussian_Width(int n, float x, float lorentzian = 0.0f);

// The Gaussian variance a peak whose whole width is its Gaussian width is drawn with, for the
// variance v its terms give and the width `resolved` at which the points resolve it
// (Resolved_Width), and the slope of the one by the other.  Where v is at least resolved^2 it is
// v itself.  Below, the drawn variance falls from resolved^2 with slope 1 there, smoothly and
// ever more slowly, towards half of it, through v = 0 and below: the pattern is a smooth
// function of the width parameters everywhere, and the cycles can walk down it from any start.
// Drawn as v itself, a peak between 0 and one step wide fell between the points or onto one (a
// spike), and one repaired from below 0 was a step wide: chi2 jumped across 0 (from 1.7 to 27 on
// the NaCl job), no fraction of a step across it lowered chi2, and peaks narrower than a step at
// every reflection left the scale with no derivative worth the name (a singular matrix).  A peak
// held at 0.71 of a step or more puts its intensity on the points to within a third wherever it
// falls (to within 6 % at a step): with a floor of a quarter of the square a PbSO4 start from W
// 0.002 was still at chi2 129 after 80 cycles, and with none at all a start whose variance is
// far below 0 drew no peaks and stopped on a singular matrix.
struct Drawn_Variance {
  float value = 0.0f;
  float slope = 1.0f;
};
Drawn_Variance Drawn_Gaussian_Variance(float v, float resolved);

// The widths of a reflection of phase p in pattern n at abscissa x with the repair of a
// negative value: the Gaussian width the peak is drawn with for the square HG2, the Lorentzian
// width HL itself and 1.0e-10 below 0 (a peak without Lorentzian part is a peak); a repair of a
// value below 0 noted (Note_Width_Repair) and the flag set to -1.  Without a Lorentzian width
// the Gaussian width is the root of Drawn_Gaussian_Variance.  With one (Thompson-Cox-Hastings
// peaks) it is sqrt(HG2) from 0 up, and below 0 the Gaussian width that makes the peak resolved
// with it (Resolved_Gaussian_Width), or 1.0e-10 where the Lorentzian width alone does: there the
// resolved width moves with the Lorentzian one, so a drawn floor would tie the Lorentzian terms
// to the Gaussian square.  The slope of the square drawn by HG2 goes to `slope`, the one rule for
// the derivatives by what enters HG2: 1 where the peak is drawn as it is, that of the drawn
// variance below a step, and 0 for a repaired Thompson-Cox-Hastings width, a constant (taken as
// 1 / (2 HG) of 1e-10 it made the normal matrix singular).
float Repaired_Gaussian_Width(float HG2, int& flag, float x, int p, int n, Width_Axis axis = Width_Axis::Two_Theta,
                              float lorentzian = 0.0f, float* slope = nullptr);
float Repaired_Lorentzian_Width(float HL, int& flag, float x, int p, Width_Axis axis = Width_Axis::Two_Theta);

// The rules in which the kinds of pattern differ when they take F^2 by job code.
struct Job_Code_Rules {
  // Energy-dispersive patterns: only the nuclear and rigid-body routines; every other code
  // keeps the stored FF.
  bool Nuclear_And_Rigid_Only = false;
  // Job code 10, main reflection: the magnetic part (added by the dispatcher's rule,
  // Strfac_Dispatch::Main_Reflection_Is_Magnetic) comes from the helix routine for a helical
  // phase when Main_Magnetic_Helix is set.
  bool Main_Magnetic_Helix = false;
  // Job code 10: the magnetic part is stored for every reflection (0 where there is none),
  // not only where it is worked out beside a nuclear part.
  bool Store_Every_Magnetic_Part = false;
  // Job code 15: the modulated routine with the moments of the magnetic satellites (by the
  // dispatcher's rules, Strfac_Dispatch::Modulated_Nuclear_Part and Modulated_Magnetic_Part),
  // or no routine (the stored FF).
  bool Modulated = false;
  // A code without a routine gives 0 (true) or keeps the stored FF.
  bool Unknown_Code_Zero = false;
};

// F^2 of reflection r of phase p in pattern n by the job code of the phase, at the scattering
// vector v and (sin theta/lambda)^2 s2; the magnetic part of the codes that keep it goes to
// the store at the top of BK.  Profile matching keeps the stored FF.
float Job_Code_Structure_Factor(int r, int n, int p, const std::array<float, 3>& v, float s2, const Job_Code_Rules& rules);

// The closing steps of a point of every kind of pattern: the background derivatives (the
// Debye-like terms by debye_q when given, else by the constant-wavelength momentum transfer),
// YC(i, n) = sum, and for a refinement pattern the weight of the point by its scheme and its
// share of RJAC (upper triangle) and VX.  The residual is y - sum - background taken in that
// order when residual_by_parts is set (constant wavelength), else y - (sum + background).
void Finish_Point(int i, int n, float x, float sum, std::optional<float> debye_q, bool residual_by_parts);


// The peak of reflection k at point i without scale and structure factor:
// A x REFS(k, 3) x Omega x CORR(k), no window test.
void Profile_Value_Cw(int i, int k, int n, float& value);

// The contribution of one reflection to the derivatives of a point, for the point routines
// that do not carry the rules inline: Thompson-Cox-Hastings peaks (bit 0 of model_flag set:
// the size parameters are not Lorentzian) and pseudo-Voigt peaks with axial divergence.
// They read the asymmetric-profile outputs of Profile_Point_State.
// dSa_dz is the slope of the Hermite asymmetry sum by delta/H at the point (see
// Asymmetry_Sum_Slope).
void Yi_Derivatives_TCH(int n, int k, int j, int g, float a_k, float omega, float fa_term, float fb_term, float A,
                        int model_flag, float dSa_dz = 0.0f);
void Yi_Derivatives(int n, int j, int g, float a_k, float omega, float fb, float fa, float A, float dSa_dz = 0.0f);

// ---------------------------------------------------------------------------------------
// Contributing reflections and the Fourier-filtered background
// ---------------------------------------------------------------------------------------

// Rebuilds KR(1..npts, n): the reflections of all phases put in one order by position, the
// window of each reflection, the excluded regions (KR = MaxREFLX), the optional listings
// (Ls3: reflections, Ls2 = 1: points), and the stops for excessive overlap, no reflection
// reached, asymmetry refined beyond its limit and an unusable preferred orientation.
void Order_Contributing_Reflections(int n, int npts);
// The points outside the excluded regions that the window of some reflection reaches at the
// widths and positions of the last pass: the Bragg points that KR ordered again now would give,
// without ordering it.
int Points_Windows_Reach(int n, int npts);

// The abscissae from which to which the peak of reflection d of pattern n reaches: its window,
// Wdt of its widths of the last pass (or `least`, where wider) about its position with the
// zero shifts.
std::pair<float, float> Reflection_Reach(int n, int d, float least = 0.0f);
// Whether the peak of reflection d of pattern n reaches a point of the pattern outside its
// excluded regions, at its widths of the last pass or at those of a peak the points resolve
// (Resolved_Width, what a width below 0 is repaired to) in 2theta and energy.  A peak that
// reaches none adds nothing to the fit, whatever its widths.
bool Peak_Reaches_Points(int n, int d);

// The widths at which the point routines cut each peak (a reflection farther than Wdt of them
// from a point adds nothing there).  A pass cuts at the widths of the values it evaluates, and
// chi2 jumps wherever a width takes a window edge across a point.  The cycles end where the
// least squares, which sees the smooth parts alone, finds no step: a minimum of chi2 with the
// cuts at the end's widths, not of a chi2 whose cuts follow every move.  So once the cycles end
// they hold the widths of their last pass, and every pass after them (the end of the run, a
// look at chi2 around the end) cuts at those: chi2 about the end is then the smooth function
// the cycles minimised.  None held (the cycles under way): each pass cuts at its own widths.
struct Held_Window {
  int code = std::numeric_limits<int>::min();  // IREFS of the reflection they belong to (the order may change)
  float left = 0.0f, right = 0.0f;  // the width, and the right-side width of a split peak
};
extern std::vector<std::vector<Held_Window>> Held_Windows;  // by pattern, then reflection
// Every powder pattern's widths as its last pass left them are held.
void Hold_Window_Widths();
// None held.
void Release_Window_Widths();
// The widths held for reflection k of pattern n, whose IREFS is `code` (none: null).
inline const Held_Window* Held_Window_Of(int k, int n, int code) {
  if (std::size_t(n) >= Held_Windows.size()) return nullptr;
  const auto& h = Held_Windows[std::size_t(n)];
  if (std::size_t(k) >= h.size() || h[std::size_t(k)].code != code) return nullptr;
  return &h[std::size_t(k)];
}
// The width reflection k of pattern n (IREFS `code`) is cut at: the one held, else `current`.
inline float Window_Width(int k, int n, int code, float current) {
  const Held_Window* h = Held_Window_Of(k, n, code);
  return h ? h->left : current;
}
// The same for the right side of a split peak.
inline float Window_Right_Width(int k, int n, int code, float current) {
  const Held_Window* h = Held_Window_Of(k, n, code);
  return h && h->right > 0.0f ? h->right : current;
}

// BK(1..NPTS, n) gains the low-pass part of the residual Y - YC - BK, excluded regions
// contributing nothing; work_size is the room of the filter, 4 x (nint(FWINDOW) + NPTS).
void Fourier_Filtered_Background(int n, int work_size);

}  // namespace Peak_Profiles

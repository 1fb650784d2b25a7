// The refinement analysis of a powder pattern in the .sum listing (unit 8) and its records in
// the .rpa file (unit 2).
#include "engine/results/Refinement_Analysis.h"

#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Random.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Refinement_Analysis {

using namespace Run_Dimensions;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using QZTV_Math_General::Cosd_sp;
using QZTV_Math_General::Sind_sp;
using Reliability_Factors::Ratio_Or_Zero;
namespace S = Peak_Profiles::Phase_Slots;
namespace G = Peak_Profiles::Global_Slots;

namespace {

constexpr int Sum_Unit = Reliability_Factors::Sum_Unit;
constexpr int Rpa_Unit = Reliability_Factors::Rpa_Unit;
constexpr int NPHT = Engine_Limits::NPHT;
constexpr float Four_Pi = 12.566371f;
constexpr float Two_Pi = 6.2831855f;
constexpr float Two_Pi_Squared = 19.739208f;
constexpr const char* Hyphens = "       ----------------------------------------------------";

// The three overlap levels: windows of half-width f x FWHM for f = 1, 1/2, 1/4.
constexpr std::array<float, 3> Levels = {1.0f, 0.5f, 0.25f};
using Level_Values = std::array<float, 3>;

// The format strings are Fortran-style edit descriptors, so the number and order of arguments must
// match the descriptors; a change to one side needs the same change to the other.
template <class... A>
void Sum(std::string_view fmt, const A&... a) {
  platform::Write(Sum_Unit, fmt, a...);
}
// Each string becomes a record of its own, so a message of several lines is passed as several
// strings and needs no slash in a format.
void Sum_Lines(std::initializer_list<const char*> lines) {
  for (const char* l : lines) platform::Write(Sum_Unit, "(A)", l);
}

// Slot numbers count from 1 while the arrays start at 0, hence the subtraction here and in Slot. A
// slot number of 0 would wrap to a huge index.
float Global(int p, int slot) { return Pattern(p).Global.Value[std::size_t(slot - 1)]; }
float Slot(int k, int p, int slot) { return Phase_Pattern(k, p).Slots.Value[std::size_t(slot - 1)]; }

// The abscissa of a reflection of phase k at stored position x and d-spacing (or sin^2 theta)
// d, with the pattern's zero and the position shifts of its kind of abscissa.
float Corrected_Position(int p, int k, float x, float d) {
  const auto& pt = Pattern(p);
  float t = 0.0f;
  if (pt.Uni == 1) {
    t = pt.Dtt2_Total * d * d + pt.Zero_i;
  } else if (pt.Uni == 2) {
    t = Ratio_Or_Zero(pt.Dtt2_Total, d * d);
  } else {
    // Pattern_Kind_Mark decides whether the cosine shift takes the full stored angle or half of
    // it; the sine shift takes the full angle in both cases. The pattern's coefficients and those
    // of the phase add up before they are multiplied.
    const float c = pt.Pattern_Kind_Mark ? Cosd_sp(x) : Cosd_sp(x / 2.0f);
    t = Slot(k, p, S::Zero_ph) + (Global(p, G::SyCos) + Slot(k, p, S::SyCos_ph)) * c +
        (Global(p, G::SySin) + Slot(k, p, S::SySin_ph)) * Sind_sp(x);
  }
  // The pattern's zero is added here for every kind of abscissa, so the branches above hold only
  // what differs between them.
  return x + Global(p, G::Zero) + t;
}

// The point of abscissa x, guarded for this analysis: a zero step of equally spaced data gives
// point 1 and an empty pattern point 0, never a division by zero or a search in no points.
int Point_Index(int p, float x) {
  const auto& pt = Pattern(p);
  // The equal-step case is tested first and does not look at NPTS, so callers must still compare
  // the returned point with the pattern's range, as Count_Reflections does.
  if (pt.Constant_Step == 1 && pt.Step == 0.0f) return 1;
  if (pt.Constant_Step != 1 && pt.NPTS < 1) return 0;
  return Pattern_Points::Point_Index(p, pt.NPTS, x);
}

// Step 1: the fractions of the phases read from their integrated intensities, and the
// R-factors weighted by them.
struct Weighted_R {
  float bragg = 0.0f, rf = 0.0f;
};
// The sums are overwritten in place by fractions of their total, and the R-factors are averaged
// with those fractions. Sums of 30 and 10 become 0.75 and 0.25, and Bragg factors of 4 and 8 then
// give 0.75 x 4 + 0.25 x 8 = 5. A phase with Irf equal to 4 is left out of the total and the
// averages and keeps its entry as it came in.
Weighted_R Phase_Fractions(int p, int nph, const Phase_Values& bragg_r, const Phase_Values& rf, Phase_Values& sums) {
  float total = 0.0f;
  // The total has to be complete before the second loop starts, because that loop replaces the
  // very values it is made of.
  for (int k = 1; k <= nph; ++k)
    if (Phase_Pattern(k, p).Irf != 4) total += sums[std::size_t(k - 1)];
  Weighted_R r;
  for (int k = 1; k <= nph; ++k) {
    if (Phase_Pattern(k, p).Irf == 4) continue;
    const auto i = std::size_t(k - 1);
    sums[i] = Ratio_Or_Zero(sums[i], total);
    r.bragg += sums[i] * bragg_r[i];
    r.rf += sums[i] * rf[i];
  }
  return r;
}

// Step 2: the sum of |Y - n/s| over the used points, n a Poisson count of Y s (s the counts
// per unit of intensity), and the residuals of the four quarters of the pattern.
struct Noise_Pass {
  float abs_sum = 0.0f;
  std::array<float, 4> quarters{};
};
// One random count is drawn for each used point, and the mean deviation this produces serves as
// the Rp that counting noise alone would give. The same pass collects the signed residuals Y - YC,
// so both results rest on the same selection of points.
Noise_Pass Expected_Noise(int p) {
  const auto& pt = Pattern(p);
  Run_IO::Init_Random_Seed({0, 0});
  const int npts = pt.NPTS, q = npts / 4;
  std::vector<std::array<int, 2>> regions;
  // The excluded stretches are gathered once as closed ranges of point numbers; the loop below
  // then tests each point against them, both ends included.
  Pattern_Points::For_Excluded_Points(p, npts, [&](int lo, int hi) { regions.push_back({lo, hi}); });
  Noise_Pass r;
  for (int i = 1; i <= npts; ++i) {
    // KR packs the range of reflections that reach a point into one number. A zero means no range,
    // and such a point counts only when All_Points_Flag is set; the bare value MaxREFLX is skipped
    // whatever the flag says.
    const std::int64_t kr = KR(i, p);
    if (kr == std::int64_t(MaxREFLX) || (kr == 0 && !pt.All_Points_Flag)) continue;
    if (std::any_of(regions.begin(), regions.end(), [i](const auto& ab) { return ab[0] <= i && i <= ab[1]; })) continue;
    const float y = Y(i, p);
    // Y divided by its variance gives the counts per unit of intensity. With Y = 200 and a
    // variance of 50, s is 4 and the count is drawn around 800; a draw of 820 scales back to 205
    // and adds 5 to the sum. A ratio below 1.0e-4, zero and negative ones included, is replaced by
    // 1, which also keeps the division by s below finite.
    float s = Ratio_Or_Zero(y, VAR(i, p));
    if (s < 1.0e-4f) s = 1.0f;
    int n = 0;
    QZTV_Random::Poisson_Deviate(y * s, n);
    r.abs_sum += std::abs(y - float(n) / s);
    const float d = y - YC(i, p);
    // Quarters are cut by point number, not by abscissa, and the last one takes the remainder: 10
    // points give q = 2 and the quarters 1-2, 3-4, 5-6 and 7-10. The residuals keep their sign, so
    // misfits in opposite directions cancel within a quarter.
    r.quarters[i <= q ? 0 : i <= 2 * q ? 1 : i <= 3 * q ? 2 : 3] += d;
  }
  return r;
}

// Steps 3 and 4: the class of every refined parameter from the first slot that holds it (1
// global, 2 phase, 3 propagation-vector component, 4 intensity), how many slots hold it and
// how many of those are of another kind than its class.
struct Parameter_Classes {
  // These three lists are indexed by the parameter number itself, so entry 0 stays empty and the
  // size is one more than the number of parameters.
  std::vector<int> cls, occurrences, distinct;
  int nglob = 0, nprof = 0, nint = 0;
  std::array<int, NPHT> nint_phase{}, nprof_phase{};
  bool preferred_orientation = false;
};
// Every code slot of the pattern and its phases is visited once, in a fixed order: global, then
// for each phase its own slots, its propagation vectors and its atoms. The order decides the class
// of a shared parameter, so moving one of the loops changes the counts. A parameter met first in a
// global slot and then in two atom slots has class 1, three occurrences and two of a distinct
// kind, and adds one to nglob only.
Parameter_Classes Classify_Parameters(int p, int nph, int n_refined) {
  Parameter_Classes c;
  const auto size = std::size_t(std::max(n_refined, 0)) + 1;
  c.cls.assign(size, 0);
  c.occurrences.assign(size, 0);
  c.distinct.assign(size, 0);
  std::vector<std::array<int, 5>> by_kind(size, std::array<int, 5>{});
  // A slot of the given kind (the class its parameter takes when it comes first) in phase k.
  auto visit = [&](int n, int kind, int k, bool po) {
    // Codes outside 1 to n_refined do not name a refined parameter and are ignored; the check also
    // keeps the list indices in range.
    if (n < 1 || n > n_refined) return;
    const auto i = std::size_t(n);
    ++c.occurrences[i];
    ++by_kind[i][std::size_t(kind)];
    // Occurrences are counted on every visit, but the class and the totals below only on the
    // first, so a shared parameter enters the numbers of parameters once and is credited to the
    // phase that holds it first.
    if (c.cls[i] != 0) return;
    c.cls[i] = kind;
    // Global slots are visited with k = 0, for which this index is meaningless; only the branches
    // for the other kinds may use it.
    const auto kk = std::size_t(k - 1);
    if (kind == 1) {
      ++c.nglob;
    } else if (kind == 4) {
      ++c.nint;
      ++c.nint_phase[kk];
      // The flag is raised only if the preferred-orientation slot is the first one to hold the
      // parameter. It later triggers a warning in the listing.
      if (po) c.preferred_orientation = true;
    } else {
      // Kinds 2 and 3 both land here, so propagation-vector components count as profile parameters
      // although they remain a kind of their own in the distinct test.
      ++c.nprof;
      ++c.nprof_phase[kk];
    }
  };
  for (int n : Pattern(p).Global.Lcode) visit(n, 1, 0, false);
  // Atoms of all phases lie in one list, phase after phase, and this is the number of atoms before
  // the current phase. With 2 and 3 atoms, phase 2 owns atoms 3 to 5.
  int first_atom = 0;
  for (int k = 1; k <= nph; ++k) {
    const auto& lcode = Phase_Pattern(k, p).Slots.Lcode;
    for (int s = 1; s <= Engine_Limits::MPAR; ++s) {
      const bool po = s == S::Pref1 || s == S::Pref2;
      visit(lcode[std::size_t(s - 1)], po ? 4 : 2, k, po);
    }
    const auto& ph = Phase(k);
    for (int v = 0; v < ph.Nvk && v < Engine_Limits::N_EQ; ++v)
      for (int n : ph.Kvec_Lcode[std::size_t(v)]) visit(n, 3, k, false);
    for (int a = first_atom + 1; a <= first_atom + ph.Nat; ++a)
      for (int n : Atom(a).Slots.Lcode) visit(n, 4, k, false);
    first_atom += ph.Nat;
  }
  // What remains after subtracting the slots of the parameter's own class are those of other
  // kinds. A parameter that no slot holds has class 0 and gives 0 - 0.
  for (std::size_t n = 1; n < size; ++n)
    c.distinct[n] = c.occurrences[n] - by_kind[n][std::size_t(c.cls[n])];
  return c;
}

// Step 5: the counted reflections, their widths, the sharpest one of each phase and the
// effective numbers of reflections of the pattern and of each phase.
struct Reflection_Count {
  // The first and last counted reflections are kept as indices into the stored list, in stored
  // order; 0 means that none was counted.
  int nc = 0, first = 0, last = 0;
  float width_sum = 0.0f;
  Level_Values E{};
  std::array<float, NPHT> sharpest_h{}, sharpest_x{};
  std::array<int, NPHT> nref{};
  std::array<Level_Values, NPHT> enref{};
};
// Each counted reflection adds its phase fraction divided by the summed fractions of the
// reflections within its window. This gives the effective numbers, per level, for the pattern and
// for its phase. The weights w must already be the fractions made by Phase_Fractions.
Reflection_Count Count_Reflections(int p, int nph, const Phase_Values& w) {
  const auto& pt = Pattern(p);
  Reflection_Count r;
  // A start value larger than the widths to be compared. A phase without counted reflections keeps
  // 1000 as its width and 0 as its position.
  r.sharpest_h.fill(1000.0f);
  const int nr = Plot_Files::Reflections_In_Use(p, nph);
  // For Job.Dum equal to 3 the excluded regions are widened on both sides by Wdt times the
  // reflection's own width, so reflections whose tails reach into a region drop out too; otherwise
  // only the position matters.
  const float margin = Job.Dum == 3 ? 1.0f : 0.0f;
  for (int ir = 1; ir <= nr; ++ir) {
    const auto f = Reflection_Input::Decode_Irefs(IREFS(ir, p));
    const int k = f.phase;
    const float x = REFS(ir, 2, p), H = REFS(ir, 1, p);
    const float xc = Corrected_Position(p, k, x, REFS(ir, 4, p));
    const float M = pt.Wdt * margin * H;
    // Only reflections of the first wavelength are counted, so a second wavelength does not count
    // the same reflection twice.
    bool excluded = f.wavelength != 1;
    for (int j = 0; j < pt.Nex && j < Engine_Limits::IEXCL && !excluded; ++j) {
      const auto& e = pt.Excluded_Regions[std::size_t(j)];
      excluded = e[0] - M <= xc && xc <= e[1] + M;
    }
    if (excluded) continue;
    ++r.nc;
    r.width_sum += H;
    if (r.first == 0) r.first = ir;
    r.last = ir;
    const auto kk = std::size_t(k - 1);
    // The strict comparison keeps the first of several equally sharp reflections. The stored
    // position x is kept, not the corrected one, and Resolution works from that.
    if (k <= nph && H < r.sharpest_h[kk]) {
      r.sharpest_h[kk] = H;
      r.sharpest_x[kk] = x;
    }
    // The neighbours: the reflections that reach the point of the reflection's position.  A
    // position off the pattern has no point and so no neighbours.
    Level_Values T{}, Sp{};
    const int j = Point_Index(p, xc);
    if (j >= 1 && j <= pt.NPTS) {
      const std::int64_t K = KR(j, p), mr = MaxREFLX;
      // The remainder is the first reflection reaching the point and the next factor of MaxREFLX
      // the last. An empty word gives 1 and 0, so the loop does not run.
      int m1 = int(K % mr);
      if (m1 <= 0) m1 = 1;
      const int m2 = int((K / mr) % mr);
      for (int m = m1; m <= m2; ++m) {
        const auto g = Reflection_Input::Decode_Irefs(IREFS(m, p));
        if (g.wavelength != 1) continue;
        const float ym = Corrected_Position(p, g.phase, REFS(m, 2, p), REFS(m, 4, p));
        for (std::size_t l = 0; l < Levels.size(); ++l) {
          // The window is centred on the corrected position of the current reflection and scaled
          // by its width, not by the neighbour's. Overlap is therefore not symmetric: a broad
          // reflection may count a sharp neighbour that does not count it.
          if (!Plot_Files::In_Range(ym, xc - Levels[l] * H, xc + Levels[l] * H)) continue;
          // T gathers neighbours of all phases, each with the weight of its own phase, while Sp
          // takes only those of the same phase. The reflection itself is among them when its
          // position is in the point's range.
          T[l] += w[std::size_t(g.phase - 1)];
          if (g.phase == k) Sp[l] += w[kk];
        }
      }
    }
    for (std::size_t l = 0; l < Levels.size(); ++l) {
      // The floor of 1 lets an isolated reflection contribute its full weight and prevents a
      // division by zero when no neighbour was found. In a phase of fraction 0.75, two reflections
      // inside each other's window give T = 1.5 and add 0.5 each, against 0.75 each if they were
      // apart.
      r.E[l] += w[kk] / std::max(T[l], 1.0f);
      r.enref[kk][l] += w[kk] / std::max(Sp[l], 1.0f);
    }
    ++r.nref[kk];
  }
  return r;
}

// s, D, sin(theta)/lambda and Q of a stored reflection position.
struct Reciprocal_Position {
  float s = 0.0f, D = 0.0f, stl = 0.0f, Q = 0.0f;
};
// Everything follows from s, the inverse of the d-spacing: s = 0.5 gives D = 2, sin(theta)/lambda
// = 0.25 and Q = 3.1416. The position is used as stored, without the zero and shifts of
// Corrected_Position.
Reciprocal_Position Reciprocal(int p, float x) {
  const auto& pt = Pattern(p);
  Reciprocal_Position r;
  if (pt.Uni == 1) r.s = Ratio_Or_Zero(pt.Dtt1_Total, x);
  else if (pt.Uni == 2) r.s = Ratio_Or_Zero(x, pt.Dtt1_Total);
  else r.s = Ratio_Or_Zero(2.0f * Sind_sp(x / 2.0f), pt.Lambda1);
  r.D = Ratio_Or_Zero(1.0f, r.s);
  r.stl = Ratio_Or_Zero(0.5f, r.D);
  r.Q = Four_Pi * r.stl;
  return r;
}

// Q, its width DQ, the expected spacing Delta of consecutive reflections and Dd/d (%) of the
// sharpest reflection of phase k, at stored position x with width H.
struct Phase_Resolution {
  float Q = 0.0f, DQ = 0.0f, delta = 0.0f, dd = 0.0f;
};
// For Uni 1 and 2 the relative width H/x is carried over to Q directly. For angles, DQ follows
// from the derivative of the sine, hence the cosine of half the angle, and Dd/d is then DQ/Q.
Phase_Resolution Resolution(int p, int k, float x, float H) {
  const auto& pt = Pattern(p);
  Phase_Resolution r;
  if (pt.Uni == 1 || pt.Uni == 2) {
    r.Q = pt.Uni == 1 ? Two_Pi * Ratio_Or_Zero(pt.Dtt1_Total, x) : Two_Pi * Ratio_Or_Zero(x, pt.Dtt1_Total);
    r.DQ = H * Ratio_Or_Zero(r.Q, x);
    r.dd = 100.0f * Ratio_Or_Zero(H, x);
  } else {
    r.Q = Four_Pi * Ratio_Or_Zero(Sind_sp(x / 2.0f), pt.Lambda1);
    r.DQ = Ratio_Or_Zero(0.1096622f * H * Cosd_sp(x / 2.0f), pt.Lambda1);
    r.dd = 100.0f * Ratio_Or_Zero(r.DQ, r.Q);
  }
  // The expected spacing falls with the square of Q and with the cell volume, so the larger the
  // cell, the closer the reflections.
  r.delta = Ratio_Or_Zero(float(Phase(k).Nsym) * Two_Pi_Squared, Phase_Pattern(k, p).Phase_Cell_Volume * r.Q * r.Q);
  return r;
}

// The per-phase tables and the loop that fills C and F share this test, so a phase is printed only
// where its values were computed.
bool Table_Phase(int k, int p) { return Phase_Pattern(k, p).Phase_Contrib != 0 && Phase_Pattern(k, p).Irf != 4; }

// W is the warning weight collected by the caller. The best verdict needs W = 0 and the others W
// below 2; otherwise nothing is printed, so that praise does not follow a list of warnings.
void Write_Rating_Message(Rating rating, int W) {
  switch (rating) {
    case Rating::Very_Good:
      if (W == 0) Sum_Lines({" => Your refinement seems to be very good!"});
      break;
    case Rating::Rather_Good:
      if (W < 2) Sum_Lines({" => Your refinement seems to be rather good!"});
      break;
    case Rating::Improvable:
      if (W < 2) Sum_Lines({" => Your refinement could still be improved!"});
      break;
    case Rating::Model:
      if (W < 2)
        Sum_Lines({" => Your Chi-square is NOT HIGH but the model could be improved", "    if the statistic is good enough!"});
      break;
    case Rating::Statistic:
      if (W < 2)
        Sum_Lines({" => Chi-square is LOW but the HIGH R-Bragg factor can be due to",
                   "    a bad structural model and/or a rather poor statistic"});
      break;
  }
}

}  // namespace

// The weighted Bragg factor picks the band and the reduced chi-square refines it in the lowest and
// the third band. A factor of 4 with a chi-square of 2 is Very_Good, 10 with 2 is Statistic, 10
// with 4 is Model; from 15 upwards the chi-square no longer matters.
Rating Rate_Refinement(float rw, float chi2b) {
  if (rw < 5.0f) return chi2b > 3.0f ? Rating::Rather_Good : chi2b < 3.0f ? Rating::Very_Good : Rating::Improvable;
  if (rw < 8.0f) return Rating::Improvable;
  if (rw < 15.0f) return chi2b < 3.0f ? Rating::Statistic : Rating::Model;
  return Rating::Model;
}

// All quantities are computed first, then printed section by section, with the short records for
// unit 2 written alongside when Job.Rpa is positive. The caller's intensity_sums come back as
// fractions, not as the sums passed in.
void Write_Refinement_Analysis(int p, int nph, int n_refined, const Phase_Values& chi2_numerators,
                               const Phase_Values& bragg_r, const Phase_Values& rf, Phase_Values& intensity_sums) {
  const auto& pt = Pattern(p);
  const auto& st = Reliability_Factors::Pattern_Statistics[std::size_t(p)];
  const bool rpa = Job.Rpa > 0;
  const float chi2b = st.Chi2_B;

  // This call must precede Count_Reflections and the phase table, which read the fractions it
  // leaves in intensity_sums.
  const Weighted_R wr = nph > 0 ? Phase_Fractions(p, nph, bragg_r, rf, intensity_sums) : Weighted_R{};
  const Noise_Pass noise = Expected_Noise(p);
  const float exp_rp = 100.0f * Ratio_Or_Zero(noise.abs_sum, st.Sum_Yobs);
  // The same noise sum is set against the total intensity and against the net one, which gives the
  // expected values for Rp and for the background-corrected Rp.
  const float exp_crp = 100.0f * Ratio_Or_Zero(noise.abs_sum, st.Sum_Ynet);
  const Parameter_Classes pc = Classify_Parameters(p, nph, n_refined);
  const Reflection_Count rc = Count_Reflections(p, nph, intensity_sums);

  // Global derived values.
  const float hav = Ratio_Or_Zero(rc.width_sum, float(rc.nc));
  // The mean width expressed in steps, so a width of 0.2 with a step of 0.05 gives 4. For unequal
  // steps the mean step is used, the span of the pattern over NPTS - 1 intervals. Pawley's factor
  // further down is its square root.
  float hav_step = 0.0f;
  if (pt.Constant_Step == 1) hav_step = Ratio_Or_Zero(hav, pt.Step);
  else if (pt.NPTS >= 1) hav_step = Ratio_Or_Zero(hav * float(pt.NPTS - 1), TXV(pt.NPTS, p) - TXV(1, p));
  const float x_first = rc.first > 0 ? REFS(rc.first, 2, p) : 0.0f;
  const float x_last = rc.last > 0 ? REFS(rc.last, 2, p) : 0.0f;
  const Reciprocal_Position r1 = Reciprocal(p, x_first), r2 = Reciprocal(p, x_last);
  // With no intensity parameters the divisor is 1 and the ratios equal the effective numbers
  // themselves.
  const float nint_div = std::max(float(pc.nint), 1.0f);
  Level_Values rho{};
  for (std::size_t l = 0; l < 3; ++l) rho[l] = rc.E[l] / nint_div;

  // Global indicators.
  Sum("(/,/,A)", Hyphens);
  Sum("(A,I2,A)", "       -    ANALYSIS OF THE REFINEMENT FOR PATTERN # ", p, "   -");
  Sum("(A,/,/)", Hyphens);
  Sum("(A,/)", " => GLOBAL INDICATORS:");
  Sum("(A)", "    The first and last reflections appears at:");
  Sum("(A,2F14.3)", "    2theta(degrees)/T.O.F(microsecs)/Energy(KeV) => ", x_first, x_last);
  Sum("(A,2F10.4)", "    s (angstroms-1) => ", r1.s, r2.s);
  Sum("(A,2F10.4)", "    D (angstroms  ) => ", r1.D, r2.D);
  Sum("(A,2F10.4)", "    sin(theta/lamb) => ", r1.stl, r2.stl);
  Sum("(A,2F10.4,/)", "    Q (angstroms-1) => ", r1.Q, r2.Q);
  Sum("(2(A,F8.4))", "    The average FWHM is: ", hav, "  Fwhm(av)/step = ", hav_step);
  const auto& R = noise.quarters;
  Sum("(/,A,4F11.2,A,/,A,F11.2,/)", " => Sum(Yiobs-Yical): ", R[0], R[1], R[2], R[3], " <- Four regions",
      "            Total ->  ", R[0] + R[1] + R[2] + R[3]);
  Sum("(A,F8.2,A,F8.2)", "  Expected Rp (background uncorrected): ", exp_rp, " Observed-> ", st.Rp);
  Sum("(A,F8.2,A,F8.2)", "  Expected cRp(background   corrected): ", exp_crp, " Observed-> ", st.Rp_Conv);
  const float rp_ratio = Ratio_Or_Zero(st.Rp, exp_rp);
  Sum("(A,F8.2)", "  -> Ratio Rp/Exp=cRp/cExp: ", rp_ratio);
  Sum("(A,F8.2)", "  Weighted Average Bragg R-factor: ", wr.bragg);
  Sum("(A,F8.2)", "  Weighted Average      RF-factor: ", wr.rf);
  Sum("(A,F8.2,/)", "  Reduced Chi-square : ", chi2b);
  Sum("(A,I6)", " => Total number of \"independent\" reflections: ", rc.nc);
  Sum("(A,/,3(A,F6.1,/))", "    Effective number (account for resolution) of reflections: ",
      "                      at level p=1.00  :", rc.E[0], "                      at level p=0.50  :", rc.E[1],
      "                      at level p=0.25  :", rc.E[2]);
  Sum("(A,/,A,/,A,/,/,A,/,/,A,/)", "    A reflection contributes as x/(x+nearest), where \"x\"  ",
      "    is the fraction of the total area of the current phase and ",
      "   \"nearest\" is the number of adjacent reflections verifying the formula:",
      "    Postn-p*FWHM <= Postn(adjacent) <= Postn+p*FWHM ", "   \"nearest\" is weighted by the corresponding \"x(s)\" ");
  Sum("(3(A,I6,/),A)", " =>             Number of global  refined parameters: ", pc.nglob,
      "                Number of profile refined parameters: ", pc.nprof,
      "    Number of intensity-affecting refined parameters: ", pc.nint,
      "      (Preferred orientation belongs to this class)   ");
  // The ratios are printed as p = 1/4, 1, 1/2, unlike the order of the array; the SOLV record
  // below keeps the array order 1, 1/2, 1/4.
  Sum("(/,A,3(/,A,F6.1))", " => (Effective Number of reflections)/(Number of intensity parameters)= refni",
      "      Ratio ( Optimistic view,p=0.25): ", rho[2], "      Ratio (Pessimistic view,p=1.00): ", rho[0],
      "      Ratio (   Eclectic view,p=0.50): ", rho[1]);
  if (rpa) {
    platform::Write(Rpa_Unit, "(A,2F8.3)", "EXRP ", exp_rp, rp_ratio);
    platform::Write(Rpa_Unit, "(A,I5,3F8.2)", "REFL ", rc.nc, rc.E[0], rc.E[1], rc.E[2]);
    platform::Write(Rpa_Unit, "(A,3I5)", "REFP ", pc.nglob, pc.nprof, pc.nint);
    platform::Write(Rpa_Unit, "(A,3F8.2)", "SOLV ", rho[0], rho[1], rho[2]);
  }

  // Phase indicators.
  Sum("(/,A,/)", " => PHASE DEPENDENT INDICATORS:");
  Sum("(A)", " => Positions and FWHM of the sharpest reflection");
  Sum("(/,A,/)", "     Phase  2Theta/TOF  FWHM     Q       DQ      Delta   Dd/d(%)");
  for (int k = 1; k <= nph; ++k) {
    if (!Table_Phase(k, p)) continue;
    const auto kk = std::size_t(k - 1);
    const Phase_Resolution r = Resolution(p, k, rc.sharpest_x[kk], rc.sharpest_h[kk]);
    Sum("(I8,2X,F9.2,F9.4,F9.4,2F9.5,F7.3)", k, rc.sharpest_x[kk], rc.sharpest_h[kk], r.Q, r.DQ, r.delta, r.dd);
  }
  Sum("(/,A,/,A,/)", "   Q ,DQ(FWHM in Q-space) and Delta are given in 1/angstroms",
      " Delta is the expected step between consecutive reflections at Q");
  Sum("(A)", " Phase    %Cont  Nintdp  Nprofp   Nref      Enref(Effective)");
  Sum("(A)", "                                         R:p=1  R:p=1/2  R:p=1/4");
  // Per phase: the solvability ratios R, the degrees of freedom F and the reduced chi-square C
  // of the integrated intensities, at the three levels.
  std::array<Level_Values, NPHT> C{}, F{};
  for (int k = 1; k <= nph; ++k) {
    if (!Table_Phase(k, p)) continue;
    const auto kk = std::size_t(k - 1);
    const float ni = float(pc.nint_phase[kk]), ni_div = std::max(ni, 1.0f);
    Level_Values Rk{};
    for (std::size_t l = 0; l < 3; ++l) {
      Rk[l] = rc.enref[kk][l] / ni_div;
      // Degrees of freedom are the effective reflections minus the intensity parameters, at least
      // 1 so that the division below is defined. With 12 effective reflections, 4 parameters and a
      // numerator of 16, F is 8 and C is 2; with only 3 reflections F is held at 1 and C is 16.
      F[kk][l] = std::max(Rk[l] * ni_div - ni, 1.0f);
      C[kk][l] = chi2_numerators[kk] / F[kk][l];
    }
    const auto& en = rc.enref[kk];
    Sum("(1X,I5,F8.2,3I8,3F8.2)", k, 100.0f * intensity_sums[kk], pc.nint_phase[kk], pc.nprof_phase[kk], rc.nref[kk], en[0],
        en[1], en[2]);
    Sum("(38X,3F8.2)", Rk[0], Rk[1], Rk[2]);
  }
  Sum("(7(A,/))", "  Where:", "  %Cont: percentage of the total integrated intensity (100x)",
      " Nintdp: Number of intensity-affecting refined parameters", " Nprofp: Number of profile refined parameters",
      "   Nref: Number \"independent\" contributing reflections", "  Enref: Effective Number of reflections for each p-value",
      "R:p=1/n: Ratio Enref(Effective)/Nintdp <- \"Solvability Index\" ");

  // Standard deviations.
  const std::string indent(13, ' ');
  Sum("(/,A,/)", " => ANALYSIS OF STANDARD DEVIATIONS");
  for (int k = 1; k <= nph; ++k) {
    if (!Table_Phase(k, p)) continue;
    const auto& f = F[std::size_t(k - 1)];
    const auto& c = C[std::size_t(k - 1)];
    Sum("(A,I2,A,3F8.2)", "    Phase: ", k, " Degrees of freedom for p=1, 1/2, 1/4: ", f[0], f[1], f[2]);
    Sum("(A,A,3F8.2)", indent, " Chi2 based on integrated intensities: ", c[0], c[1], c[2]);
  }
  // Scott's estimate: M = trunc(residual + (Nglob + Nprof - Bragg points)), the integer part in
  // brackets formed first.
  const int M = int(st.Sum_W_Diff2_B + float(pc.nglob + pc.nprof - st.N_Bragg_Points));
  Level_Values scott{};
  // The absolute value keeps the square roots taken later real when there are fewer effective
  // reflections than intensity parameters. M = 60 with 50 reflections and 20 parameters gives 1 +
  // 60/30 = 3; with 10 reflections it gives 1 - 6, taken as 5.
  for (std::size_t l = 0; l < 3; ++l) scott[l] = std::abs(1.0f + Ratio_Or_Zero(float(M), rc.E[l] - float(pc.nint)));
  Sum("(A,A,3F8.2)", indent, " Calculated with Scott'S FORMULA     : ", scott[0], scott[1], scott[2]);
  Sum("(/,A,/,A,/,A,/,A)", " => Standard deviations concern the PRECISION of parameters and",
      "    represent ACCURACY only if there is no systematic errors",
      "    A better estimate of the accuracy of structural parameters",
      "    is obtained multiplying sigmas by the parameter SCOR");
  Sum("(A,F8.4,A)", " -> SCOR = ", st.SCOR, " { Berar'S FORMULA}");
  Sum("(A,F8.4,A)", " -> SCOR = ", std::sqrt(hav_step), " {Pawley'S FORMULA}");
  if (rpa) platform::Write(Rpa_Unit, "(A,F10.4)", "SCOR ", st.SCOR);
  Sum("(A)", " -> Application of modified Scott'S FORMULA");
  for (int k = 1; k <= nph; ++k) {
    if (Phase_Pattern(k, p).Irf == 4) continue;
    const auto kk = std::size_t(k - 1);
    // A phase that is not in the tables has no chi-square of its own: its effective numbers
    // stand in for it.
    const Level_Values& base = Table_Phase(k, p) ? C[kk] : rc.enref[kk];
    Level_Values g{};
    // The factor is the root of the phase's chi-square over that of the pattern: 8 against 2 gives
    // 2.
    for (std::size_t l = 0; l < 3; ++l) g[l] = std::sqrt(Ratio_Or_Zero(base[l], chi2b));
    Sum("(A,3F8.4)", "    SCOR(p=1,1/2,1/4) = ", g[0], g[1], g[2]);
    // The phase number in as many digits as it has (phases 10 to 16 take two).
    if (rpa) platform::Write(Rpa_Unit, k < 10 ? "(A,I1,2X,3F8.2)" : "(A,I2,2X,3F8.2)", "SCOR", k, g[0], g[1], g[2]);
  }
  Sum("(A,3F8.4)", "    SCOR(expected Si) = ", std::sqrt(Ratio_Or_Zero(scott[0], chi2b)),
      std::sqrt(Ratio_Or_Zero(scott[1], chi2b)), std::sqrt(Ratio_Or_Zero(scott[2], chi2b)));
  Sum("(A,/,A)", "   Warning! Do not take into account Scott'S SCOR", "            These indicators are under test....");

  // Shared parameters.
  Sum("(/,A,/)", " => ANALYSIS OF CORRELATED PARAMETERS ");
  // Sharing a parameter is reported but adds nothing to W; only sharing between distinct kinds
  // does, in the second loop.
  int shared = 0, W = 0;
  for (int n = 1; n <= n_refined; ++n) {
    const int occ = pc.occurrences[std::size_t(n)];
    if (occ <= 1) continue;
    ++shared;
    Sum("(A,I4,A,I4,A)", "  -> The parameter: ", n, " appears", occ, " times");
  }
  Sum("(A,I4,/)", "  -> The number of correlated parameters is :", shared);
  for (int n = 1; n <= n_refined; ++n) {
    if (pc.distinct[std::size_t(n)] <= 0) continue;
    // The weight of 4 reaches by itself the limit for the closing advice and suppresses every
    // rating message.
    W += 4;
    Sum("(A,I4,A)", " => WARNING!!!  Parameter: ", n, " -> correlation of distinct kind");
  }

  // Warnings and rating.
  if (chi2b < 0.9f) {
    Sum_Lines({" => WARNING!:", "  Reduced Chi-square  TOO LOW, probably the standard deviations",
               "  of the data are not correct and/or you are using an excessive", "  number of parameters"});
    ++W;
  }
  if (pc.preferred_orientation && std::abs(pt.Job) == 1) {
    Sum_Lines({" => WARNING!:", "  Are you really dealing with a preferred orientation problem?"});
    ++W;
  }
  // Stays empty when the chi-square exceeds 10, because the warnings of that branch take the place
  // of a rating.
  std::optional<Rating> rating;
  if (chi2b > 10.0f) {
    // A low Bragg factor points to the profile rather than the structure, so this case leaves W
    // alone. Factors above 5 and below 8 also get the advice on the peak shape.
    if (wr.bragg < 8.0f) {
      Sum_Lines({" => WARNING!:", "  Reduced Chi-square  TOO HIGH, the model is probably good but",
                 "  the residuals are dominated by systematic errors in profile."});
      if (wr.bragg > 5.0f) Sum_Lines({"  Try to improve the peak shape model!"});
    } else {
      Sum_Lines({" => WARNING!:", "  Reduced Chi-square and average R-Bragg are TOO HIGH", "  the model should be improved  "});
      ++W;
    }
  } else {
    rating = Rate_Refinement(wr.bragg, chi2b);
  }
  // Index 1 is the level p = 1/2, the eclectic view of the listing.
  if (rho[1] < 4.0f) {
    Sum_Lines({" => WARNING!:", "  Eclectic-view-ratio is TOO LOW (<4), if there is no constraint",
               "  your intensity-affecting parameters could be rather inaccurate !"});
    ++W;
  }
  // W is final only here, after all the checks, which is why the rating chosen earlier is written
  // last.
  if (W >= 4) Sum_Lines({" => Please, check carefully what are you doing!"});
  if (rating) Write_Rating_Message(*rating, W);
}

}  // namespace Refinement_Analysis

// The final reflection pass: the partition of every reflection of a phase among the observed
// points under its peak, the phase's sums and its reflection list in the .out, with the lines
// that the same pass writes to the look-up, micro-structural and reflection record files.
#include "engine/results/Final_Reflections.h"

#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Point_Weight.h"
#include "engine/profiles/Background_Point.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Pattern_Job.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"
#include "platform/threads.h"
#include "platform/units.h"

#include <cmath>
#include <cstdlib>
#include <span>

namespace Final_Results {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using Reliability_Factors::Ratio_Or_Zero;
namespace S = Peak_Profiles::Phase_Slots;

Final_Phase_Sums Last_Phase_Sums;
std::vector<float> Observed_F2;

namespace {

float Slot(int j, int p, int slot) { return Phase_Pattern(j, p).Slots.Value[std::size_t(slot - 1)]; }

// The listing layouts: group A (profiles 7, 9, 10, 13), B (split pseudo-Voigt 11), C (others),
// each with propagation vectors (K), crystal plus magnetic (M) or neither.
enum class Layout { A_K, A_M, A_2T, A_TOF, B_K, B_M, B_O, C_K, C_M, C_O };

Layout Layout_Of(int p, int j) {
  const int npr = Phase_Pattern(j, p).Npr, nvk = Phase(j).Nvk, jbt = Phase(j).Jbt;
  if (npr == 7 || npr == 9 || npr == 10 || npr == 13) {
    if (nvk != 0) return Layout::A_K;
    if (jbt == 10 || jbt == -6) return Layout::A_M;
    return Pattern(p).Uni == 1 ? Layout::A_TOF : Layout::A_2T;
  }
  if (npr == 11) return nvk != 0 ? Layout::B_K : jbt == 10 ? Layout::B_M : Layout::B_O;
  return nvk != 0 ? Layout::C_K : jbt == 10 ? Layout::C_M : Layout::C_O;
}

const char* const Head_Start = "   No.  Code     H   K   L  ";

std::vector<std::string> Head_Lines(Layout L) {
  const std::string s = Head_Start;
  switch (L) {
    case Layout::A_K:
      return {"", s + "IVK  Mult    Hw    2theta/TOF" + "      Icalc       Iobs      Sigma     HwG       HwL       ETA  " +
                      "     H1        H2        H3        d-hkl     CORR",
              ""};
    case Layout::A_M:
      return {"", "    Code=0 -> pure nuclear, Code=1 -> pure magnetic, Code=2 -> nuclear and magnetic ",
              s + "Mult     Hw     2theta/TOF" + "      Icalc       Imag       Iobs      Sigma     HwG       HwL     " +
                  " ETA        d-hkl    CORR",
              ""};
    case Layout::A_2T:
      return {"", s + "Mult     Hw         2theta" +
                      "      Icalc       Iobs      Sigma      HwG     HwL       ETA       d-hkl        CORR",
              ""};
    case Layout::A_TOF:
      return {"", s + "Mult     Hw     2theta/TOF" +
                      "      Icalc       Iobs      Sigma    HwG     HwL     ETA     d-hkl  TOF_alpha  TOF_beta     CORR",
              ""};
    case Layout::B_K:
      return {"", s + "IVK  Mult    Hw    2theta/TOF" + "      Icalc       Iobs      Sigma    HwL     HwR     ETAL" +
                      "     ETAR     H1      H2      H3      d-hkl     CORR",
              ""};
    case Layout::B_M:
      return {"", s + "Mult    Hw    2theta/TOF" + "      Icalc       Imag       Iobs      Sigma    HwL     HwR     " +
                      "ETAL     ETAR      d-hkl     CORR",
              ""};
    case Layout::B_O:
      return {"", s + "Mult    Hw    2theta/TOF" + "      Icalc       Iobs      Sigma    HwL     HwR     ETAL" +
                      "    ETAR       d-hkl     CORR",
              ""};
    case Layout::C_K:
      return {"", s + "IVK  Mult      Hw      ETA/M    " +
                      "2theta/TOF     Icalc       Iobs      Sigma      H1     H2    H3      d-hkl     CORR",
              ""};
    case Layout::C_M:
      return {"", s + "Mult      Hw      ETA/M    " +
                      "2theta/TOF     Icalc       Imag       Iobs      Sigma      d-hkl     CORR",
              ""};
    case Layout::C_O:
      return {"", s + "Mult      Hw      ETA/M    " +
                      "2theta/TOF     Icalc       Iobs      Sigma     StrFactor^2    d-hkl       CORR",
              ""};
  }
  return {};
}

// The code of a crystal-and-magnetic reflection (0 nuclear only, 1 magnetic only, 2 both) from
// its two squared structure factors, whatever route gave the phase its magnetic symmetry: the
// time-reversal route marks no reflection, and a group marks what symmetry allows rather than
// what the moments give. A reflection with neither part keeps the mark of its symmetry.
int Contribution_Code(float total_F2, float magnetic_F2, int symmetry_code) {
  const float total = std::abs(total_F2);
  if (total <= 0.0f) return symmetry_code;
  // Single-precision sums: a part below this share of the whole is the rounding of the other.
  const float floor = 1.0e-5f * total;
  const bool magnetic = std::abs(magnetic_F2) > floor;
  const bool nuclear = std::abs(total_F2 - magnetic_F2) > floor;
  return magnetic ? (nuclear ? 2 : 1) : 0;
}

// One line of the reflection list, its text: worked on any thread, it reads the reflection's
// results and the pattern only.
std::string List_Line(int p, int j, int r, Layout L, const Final_Reflection& v, int number, float shape) {
  // Intensities of time-of-flight banks (and strong patterns of any kind) reach millions: a
  // value too wide for its column goes to exponent form of the column's width, so that the
  // columns neither run together nor turn into asterisks.
  const platform::Fitted_Columns columns;
  const auto& pt = Pattern(p);
  const bool tof = pt.Uni == 1;
  const bool refined = Engine_State::Observed_Pattern_Job(pt.Job);
  const float scale = Slot(j, p, S::Scale);
  // The magnetic part of F^2 kept above the points (absent when the points leave no room).
  const int above = MaxPOINT - MaxREFLX + r;
  const float magnetic_F2 = above >= 1 && above <= MaxPOINT ? BK(above, p) : 0.0f;
  const float Imag = (refined ? v.A : 1.0f) * scale * REFS(r, 3, p) * CORR(r, p) * magnetic_F2;
  const float HwG = tof ? std::sqrt(5.5451775f * HALFG(r, p)) : HALFG(r, p);
  const float HwL = HALFL(r, p);
  const int npr = Phase_Pattern(j, p).Npr;
  const float eta = npr == 13 ? Slot(j, p, S::Shape1) : GAM(r, p);
  const float etar = Slot(j, p, S::Etar0) + Slot(j, p, S::Xr) * v.position;
  const int contribution = Contribution_Code(FF(r, p), magnetic_F2, IHKL(r, p));
  const int mult = MLT(r, p);
  const float corr = CORR(r, p);
  using platform::Format;
  switch (L) {
    case Layout::A_K:
      return Format(
            tof ? "(1X,I6,I4,3X,3I4,I5,I6,F8.3,F12.3,2F11.1,F11.3,3F8.3,3F8.4,F10.6,F14.6)"
                : "(1X,I6,I4,3X,3I4,I5,I6,F10.6,F12.3,2F11.1,F11.3,3F10.6,3F10.4,F10.6,F14.6)",
            number, v.w, v.h, v.k, v.l, v.ivk, mult, v.H, v.position, v.Icalc, v.Iobs, v.Sigma, HwG, HwL, eta, v.H1,
            v.H2, v.H3, v.d, corr);
    case Layout::A_M:
      return Format(
            tof ? "(1X,I6,I4,3X,3I4,I6,F10.3,F12.3,3F11.1,F11.3,3F8.3,F10.6,F14.6)"
                : "(1X,I6,I4,3X,3I4,I6,F10.6,F12.3,3F11.1,F11.3,4F10.6,F14.6)",
            number, contribution, v.h, v.k, v.l, mult, v.H, v.position, v.Icalc, Imag, v.Iobs, v.Sigma, HwG, HwL, eta,
            v.d, corr);
    case Layout::A_2T:
      return Format("(1X,I6,I4,3X,3I4,I6,F10.6,F12.3,2F11.1,F11.3,3F10.6,F10.6,F14.6)", number, v.w, v.h, v.k, v.l,
            mult, v.H, v.position, v.Icalc, v.Iobs, v.Sigma, HwG, HwL, eta, v.d, corr * REFS(r, 3, p));
    case Layout::A_TOF:
      // The heading names a CORR column, as every other layout does: its value is the
      // reflection's correction (absorption, extinction, preferred orientation, Bov).
      return Format("(1X,I6,I4,3X,3I4,I6,F10.3,F12.3,2F11.1,F11.3,3F8.3,3F10.6,F14.6)", number, v.w, v.h, v.k, v.l,
            mult, v.H, v.position, v.Icalc, v.Iobs, v.Sigma, HwG, HwL, eta, v.d, REFS(r, 5, p), REFS(r, 6, p), corr);
    case Layout::B_K:
      return Format("(1X,I6,I4,3X,3I4,I5,I6,F8.4,F12.3,2F11.1,F11.3,4F8.4,3F8.4,F10.6,F14.6)", number, v.w, v.h, v.k,
            v.l, v.ivk, mult, 0.5f * (v.H + HwL), v.position, v.Icalc, v.Iobs, v.Sigma, v.H, HwL, shape, etar, v.H1,
            v.H2, v.H3, v.d, corr);
    case Layout::B_M:
      return Format("(1X,I6,I4,3X,3I4,I6,F8.3,F12.3,3F11.1,F11.3,4F8.3,F10.6,F14.6)", number, contribution, v.h, v.k,
            v.l, mult, 0.5f * (v.H + HwL), v.position, v.Icalc, Imag, v.Iobs, v.Sigma, v.H, HwL, shape, etar, v.d,
            corr);
    case Layout::B_O:
      return Format("(1X,I6,I4,3X,3I4,I6,F8.3,F12.3,2F11.1,F11.3,4F8.3,F10.6,F14.6)", number, v.w, v.h, v.k, v.l,
            mult, 0.5f * (v.H + HwL), v.position, v.Icalc, v.Iobs, v.Sigma, v.H, HwL, shape, etar, v.d, corr);
    case Layout::C_K:
      return Format("(1X,I6,I4,3X,3I4,I5,I6,2F10.6,F12.3,2F11.1,F11.3,3F8.4,F10.6,F14.6)", number, v.w, v.h, v.k,
            v.l, v.ivk, mult, v.H, shape, v.position, v.Icalc, v.Iobs, v.Sigma, v.H1, v.H2, v.H3, v.d, corr);
    case Layout::C_M:
      return Format("(1X,I6,I4,3X,3I4,I6,2F10.6,F12.3,3F11.1,F11.3,F10.6,F14.6)", number, contribution, v.h, v.k,
            v.l, mult, v.H, shape, v.position, v.Icalc, Imag, v.Iobs, v.Sigma, v.d, corr);
    case Layout::C_O:
      return Format("(1X,I6,I4,3X,3I4,I6,2F10.6,F12.3,2F11.1,F11.3,F16.4,F10.6,F14.6)", number, v.w, v.h, v.k, v.l,
            mult, v.H, shape, v.position, v.Icalc, v.Iobs, v.Sigma, FF(r, p), v.d, corr);
  }
  return {};
}

// The averages of the .mic file of a phase with TCH peaks.
void Write_Micro_Averages(float sum_size, float sum_size2, int n_size, float sum_strain, float sum_strain2,
                          int n_strain) {
  using platform::Write;
  const auto reasons = [](const char* second) {
    Write(Micro_Unit, "(A)", "  Possible reasons: (1) The broadening of reflections is resolution limited");
    Write(Micro_Unit, "(A)", second);
    Write(Micro_Unit, "(A)", "                    (3) The resolution function is not properly given");
  };
  if (n_size == 0) {
    Write(Micro_Unit, "(/,A)", "  Average apparent size cannot be calculated (no size broadening)! ");
    reasons("                    (2) No size parameter has been refined");
  } else {
    const float mean = sum_size / float(n_size);
    const float spread = std::sqrt(std::abs(sum_size2 / float(n_size) - mean * mean));
    Write(Micro_Unit, "(/,A,F9.2,A,F9.2,A)", "  Average apparent size   and standard deviation (anisotropy): ", mean,
          " (", spread, ")");
  }
  if (n_strain == 0) {
    Write(Micro_Unit, "(/,A)", "  Average apparent strain cannot be calculated! ");
    reasons("                    (2) No strain parameter has been refined");
  } else {
    const float mean = sum_strain / float(n_strain);
    const float spread = std::sqrt(std::abs(sum_strain2 / float(n_strain) - mean * mean));
    Write(Micro_Unit, "(A,F9.4,A,F9.4,A)", "  Average maximum strain and standard deviation (anisotropy): ", mean, " (",
          spread, ")");
  }
}

}  // namespace

bool Partition_Final_Reflection(int p, int j, int r, Final_Reflection& v) {
  Reliability_Factors::Listing_Points pts;
  if (Engine_State::Observed_Pattern_Job(Pattern(p).Job)) Reliability_Factors::Gather_Listing_Points(p, pts, true);
  return Partition_Final_Reflection(p, j, r, v, pts);
}

bool Partition_Final_Reflection(int p, int j, int r, Final_Reflection& v, const Reliability_Factors::Listing_Points& pts) {
  const auto& pt = Pattern(p);
  const auto& ph = Phase(j);
  const int code = Phase_Pattern(j, p).Npr;
  v = Final_Reflection{};
  const auto f = Reflection_Input::Decode_Irefs(IREFS(r, p));
  v.h = f.h;
  v.k = f.k;
  v.l = f.l;
  v.w = f.wavelength;
  v.phase = f.phase;
  v.ivk = IHKL(r, p);
  v.H = REFS(r, 1, p);
  v.position = REFS(r, 2, p);
  v.d = REFS(r, 4, p);

  // Position with the zero and the displacement terms; the instrumental zero counts for every
  // kind of pattern (the time-of-flight position already holds it, profile 10 takes none).
  v.T = Reliability_Factors::Bragg_Peak_Position(p, j, r);
  if (pt.Uni != 1) v.T += pt.Zero_i;

  // Window.
  v.Lh = pt.Wdt * v.H;
  v.Rh = code == 11 ? pt.Wdt * HALFL(r, p) : v.Lh;
  if (pt.Uni == 1 && code != 7) {
    v.Lh = pt.Wdt * (v.H + Ratio_Or_Zero(1.3862944f, REFS(r, 5, p)));
    v.Rh = pt.Wdt * (v.H + Ratio_Or_Zero(1.3862944f, REFS(r, 6, p)));
    if (code == 13) v.Lh = v.Rh;
  }
  // A reflection in an excluded region, or beyond the end of the pattern (within the margin
  // of the generation), is not listed, but its peak still reaches the counts beside the region
  // or before the end with the intensity the cycles left it: the list a rerun reads (Irf 2)
  // keeps it with that intensity, as an unobserved reflection (n = 1), so that the rerun
  // calculates the pattern this run ended with.
  const auto unlisted = [&] {
    if (Engine_State::Phase_Kind(ph.Jbt).profile_matching_fixed_scale) {
      v.Unobserved_Matching = true;
      v.G = std::abs(Slot(j, p, S::Scale) * REFS(r, 3, p) * FF(r, p) * CORR(r, p));
      v.n = 1.0f;
    }
    return false;
  };
  if (v.T > pt.Thmax) return unlisted();
  const float widen = Job.Dum == 3 ? 1.0f : 0.0f;
  if (Pattern_Points::In_Excluded_Region(p, v.T, widen * v.Lh, widen * v.Rh)) return unlisted();

  // Scattering vector of the satellite columns.
  v.H1 = float(v.h);
  v.H2 = float(v.k);
  v.H3 = float(v.l);
  if (ph.Nvk != 0 && v.ivk > 0 && v.ivk <= Engine_Limits::N_EQ) {
    const auto& kv = ph.Kvec_Value[std::size_t(v.ivk - 1)];
    v.H1 += kv[0];
    v.H2 += kv[1];
    v.H3 += kv[2];
  }

  Reliability_Factors::Set_Reflection_Shape(p, j, r, Reliability_Factors::Shape_Rule::Final_Listing);
  const float scale = Slot(j, p, S::Scale), Lp = REFS(r, 3, p);
  v.G = std::abs(scale * Lp * FF(r, p) * CORR(r, p));

  if (!Engine_State::Observed_Pattern_Job(pt.Job)) {
    // No observation: the calculated intensity stands for both.
    v.Icalc = v.Iobs = FF(r, p) * scale * Lp * CORR(r, p);
    v.Sigma = 0.0f;
    v.n = 1.0f;
    v.Fcalc = v.Fobs = std::sqrt(std::abs(Ratio_Or_Zero(Ratio_Or_Zero(v.Icalc, Lp), scale)));
    v.sF = 0.0f;
    v.Measured = true;
    return true;
  }

  const int npts = pt.NPTS;
  const int first = std::max(Pattern_Points::Point_Index(p, npts, v.T - v.Lh), 1);
  const int last = std::min(Pattern_Points::Point_Index(p, npts, v.T + v.Rh), npts);
  auto& st = Peak_Profiles::Profile_Point_State;
  const bool asym = pt.Uni == 0 && v.position <= pt.AsyLim;
  st.asym_on = asym;
  st.tth_peak = v.T;
  const float theta = v.position / 2.0f / 57.29578f;
  const float tan1 = std::tan(theta), tan2 = std::tan(2.0f * theta);
  const float floor_count = 1.0e-6f * pt.Ymax;
  // The observed share of a point is the reflection's part of the calculated count there, by
  // the partition rule of the cycles: for a profile-matching reflection, its part with the
  // intensity that made that count.
  // Below the floor of calculated counts the cycles take a matching intensity from the counts
  // as well (Observed_Fraction): the observed intensity listed is then the one they carry
  // (B_obs; B, the weight of the sigma, keeps the calculated profile there).
  const bool matching = Engine_State::Phase_Kind(Phase(j).Jbt).profile_matching_fixed_scale;
  const float share_ratio = matching ? Ratio_Or_Zero(Reliability_Factors::Pass_Intensity(r, p), FF(r, p)) : 1.0f;
  float A = 0.0f, B = 0.0f, V = 0.0f, B_obs = 0.0f;
  Reliability_Factors::Weighted_Share weighted;
  // YC holds the background by now (the points were gathered so): q.yc is the peaks' part, and
  // q.variance the fit's variance of the point, from the calculated count it weighted it with.
  const bool decay_tails = Peak_Profiles::Reaches_Decay_Tails(p, code);
  bool counts_below_floor = false;
  const Reliability_Factors::Listing_Point* const rows = pts.rows;
  for (int i = first; i <= std::min(last, npts); ++i) {
    const Reliability_Factors::Listing_Point& q = rows[i];
    if (q.first < 0) continue;
    const float x = q.x;
    const float delta = x - v.T;
    const float Hs = (code == 11 && delta > 0.0f) ? HALFL(r, p) : v.H;
    const float u = delta * delta / (Hs * Hs);
    if (u > pt.Wdt * pt.Wdt) {
      // The decay tails of a time-of-flight peak, where the cycles fit its intensity too.
      if (!(matching && decay_tails)) continue;
      const float d = q.yc;
      if (std::abs(d) < floor_count) continue;
      st.delta = delta;
      st.tth_point = x;
      weighted.Add(Peak_Profiles::Profile_Function_Value(p, code, u, v.T), q.variance, q.net, d);
      continue;
    }
    st.delta = delta;
    st.tth_point = x;
    float omega = Peak_Profiles::Profile_Function_Value(p, code, u, v.T);
    if (asym) {
      float Fa = 0.0f, Fb = 0.0f;
      Peak_Profiles::Asymmetry_Hermite_Terms(delta / v.H, Fa, Fb);
      float factor = 1.0f - (Fa * Slot(j, p, S::Asy1) + Fb * Slot(j, p, S::Asy2)) / tan1 -
                     (Fa * Slot(j, p, S::Asy3) + Fb * Slot(j, p, S::Asy4)) / tan2;
      if (factor <= 0.0f) factor = 1.0e-4f;
      omega *= factor;
    }
    const float c = omega * q.width;
    A += c;
    const float d = q.yc;
    float s = 1.0f, t = 0.0f, s_obs = 1.0f;
    if (std::abs(d) >= floor_count) {
      s = s_obs = share_ratio * q.net / d;
      t = share_ratio * c / d;
      if (matching) weighted.Add(omega, q.variance, q.net, d);
    } else if (matching && v.G > 0.0f) {
      const float fraction = Reliability_Factors::Observed_Fraction(share_ratio * v.G * omega, d, floor_count);
      if (fraction >= 0.0f) {
        s_obs = fraction * q.width * q.net / (v.G * c);
        counts_below_floor = true;
      }
    }
    B += s * c;
    B_obs += s_obs * c;
    V += t * t * q.observed_variance;
  }
  v.A_Sum = A;
  v.Measured = A > 0.0f;
  v.B_Sum = B;
  v.B_Obs = B_obs;
  v.V = V;
  v.Share_Ratio = share_ratio;
  v.Counts_Below_Floor = counts_below_floor;
  v.Matching = matching;
  v.Weighted = weighted;
  Settle_Final_Reflection(p, j, r, v, weighted);
  return true;
}

void Settle_Final_Reflection(int p, int j, int r, Final_Reflection& v,
                             const Reliability_Factors::Weighted_Share& weighted) {
  const float scale = Slot(j, p, S::Scale), Lp = REFS(r, 3, p);
  float A = v.A_Sum, B = v.B_Sum;
  const float V = v.V;
  bool counts_below_floor = v.Counts_Below_Floor;
  // A profile-matching reflection is observed as the cycles carry it, by its weighted share
  // of the counts; its observed intensity, its ratio to the calculated one and the intensity
  // written for a rerun all follow from it.
  if (v.Matching && v.Share_Ratio * A * v.G > 1.0e-8f && weighted.Usable()) {
    B = v.Share_Ratio * A * weighted.Ratio();
    counts_below_floor = false;
  }
  A = std::max(A, 1.0e-8f);
  if (B <= 1.0e-8f) {
    B = 1.0e-8f;
    v.n = 1.0f;
  } else {
    v.n = std::sqrt(A / B);
  }
  v.A = A;
  v.B = B;
  v.Icalc = A * v.G;
  v.Iobs = (counts_below_floor ? std::max(v.B_Obs, 1.0e-8f) : B) * v.G;
  v.Fcalc = std::sqrt(std::abs(Ratio_Or_Zero(Ratio_Or_Zero(v.Icalc, Lp), scale)));
  v.Fobs = std::sqrt(std::abs(Ratio_Or_Zero(Ratio_Or_Zero(v.Iobs, Lp), scale)));
  const float dI = v.Iobs - v.Icalc;
  v.Sigma = std::sqrt(v.Icalc * v.Icalc * V + dI * dI * B * B);
  // sigma(F) of the observed modulus from the sigma of the observed intensity, the one the
  // reflection files give with F^2: Fobs^2 = Iobs / (Lp scale), so sigma(F^2) = sigma / (Lp
  // scale) and sigma(F) = sigma(F^2) / (2 |F|), as readers of F, sigma(F) files take it.  Near
  // F = 0 the slope grows without bound (an unobserved peak keeps a residual F of 1e-4 Fcalc):
  // sqrt(sigma(F^2)), the sigma of F at F = 0 and the size of F that the data cannot tell from
  // none, is then the bound; the two meet at F = sqrt(sigma(F^2)) / 2.
  const float sigma_F2 = Ratio_Or_Zero(v.Sigma, std::abs(Lp * scale));
  v.sF = v.Fobs > 0.0f ? std::min(0.5f * sigma_F2 / v.Fobs, std::sqrt(sigma_F2)) : std::sqrt(sigma_F2);
}

void Write_Final_Reflections(int p, int j) {
  const auto& pt = Pattern(p);
  const auto& ph = Phase(j);
  const int npr = Phase_Pattern(j, p).Npr;
  const bool refined = Engine_State::Observed_Pattern_Job(pt.Job);
  const bool micro = pt.Res != 0;
  const bool micro_lines = micro && (npr == 7 || npr == 9 || npr == 10 || npr == 13);
  const int hkl = Job.Hkl[std::size_t(p - 1)];
  const Layout L = Layout_Of(p, j);

  float sum_size = 0, sum_strain = 0, sum_size2 = 0, sum_strain2 = 0, size_cap = 0;
  int n_size = 0, n_strain = 0;
  if (micro) {
    Run_IO::Open_Job_File(24, p, j);
    if (Run_IO::IO_Error_Flag) Run_IO::Stop_With_Message(Run_IO::IO_Error_Message, 1);
    Write_Microstructure_Header(j, p);
  }
  Fourier_Satellites_Left_Out = 0;

  Final_Phase_Sums sums;
  int nref = 0;
  for (int q = 1; q <= Job.Nph; ++q) nref += Phase_Pattern(q, p).NREF;
  const auto head = Head_Lines(L);
  if (Observed_F2.size() < std::size_t(nref) + 1) Observed_F2.resize(std::size_t(nref) + 1, 0.0f);
  // Each reflection's observed share over its window is the work of the listing: worked out
  // over the threads, then listed in order here.
  std::vector<int> rows;
  for (int r = 1; r <= nref; ++r)
    if (Reflection_Input::Decode_Irefs(IREFS(r, p)).phase == j) rows.push_back(r);
  struct Partitioned {
    Final_Reflection v;
    float shape = 0.0f;
    bool listed = false;
  };
  std::vector<Partitioned> parts(rows.size());
  // What every reflection reads of the points, gathered once (its memory kept from call to
  // call).  Named through a reference: within the blocks' work, run on other threads, the
  // thread-local name would be each thread's own.
  thread_local Reliability_Factors::Listing_Points kept_points;
  Reliability_Factors::Listing_Points& points = kept_points;
  if (Engine_State::Observed_Pattern_Job(pt.Job)) Reliability_Factors::Gather_Listing_Points(p, points, true);
  Reliability_Factors::Reflection_Blocks(
      p, j, int(rows.size()),
      [&](int m) {
        Partitioned& part = parts[std::size_t(m)];
        part.listed = Partition_Final_Reflection(p, j, rows[std::size_t(m)], part.v, points);
        part.shape = Peak_Profiles::Profile_Point_State.eta_current[std::size_t(j - 1)][std::size_t(p - 1)];
      },
      [](int) {});
  // The two lines of a profile-matching doublet carry one intensity, settled as the cycles
  // settle it: from the weighted sums of both.
  if (Engine_State::Phase_Kind(ph.Jbt).profile_matching_fixed_scale) {
    std::vector<std::size_t> at(rows.empty() ? 0 : std::size_t(rows.back()) + 1, rows.size());
    for (std::size_t m = 0; m < rows.size(); ++m) at[std::size_t(rows[m])] = m;
    for (std::size_t m = 0; m < rows.size(); ++m) {
      const int q = parts[m].listed ? Reliability_Factors::Doublet_First_Line(p, j, rows[m]) : 0;
      if (q <= 0 || std::size_t(q) >= at.size() || at[std::size_t(q)] >= rows.size()) continue;
      Partitioned& first = parts[at[std::size_t(q)]];
      if (!first.listed) continue;
      const Reliability_Factors::Weighted_Share both = first.v.Weighted + parts[m].v.Weighted;
      Settle_Final_Reflection(p, j, q, first.v, both);
      Settle_Final_Reflection(p, j, rows[m], parts[m].v, both);
    }
  }
  if (hkl != 0 && hkl != 10) {
    std::vector<Final_Reflection> listed;
    for (const Partitioned& part : parts)
      if (part.listed) listed.push_back(part.v);
    Hkl_Intensity_Factor = Hkl_Intensity_Scale(p, j, listed);
    Write_Hkl_Phase_Head(p, j);
  }
  // The list lines, the bulk of the listing of a large phase, are formatted over the threads
  // (numbered as the loop below numbers them) and written there in order.
  std::vector<std::string> list_lines(rows.size());
  {
    std::vector<int> numbers(rows.size(), 0);
    int listed = 0;
    for (std::size_t m = 0; m < rows.size(); ++m)
      if (parts[m].listed) numbers[m] = ++listed;
    platform::Run_Ranges(0, int(rows.size()) - 1, 64, [&](int lo, int hi) {
      for (int m = lo; m <= hi; ++m) {
        const Partitioned& part = parts[std::size_t(m)];
        if (part.listed)
          list_lines[std::size_t(m)] = List_Line(p, j, rows[std::size_t(m)], L, part.v, numbers[std::size_t(m)], part.shape);
      }
    });
  }
  for (std::size_t m = 0; m < rows.size(); ++m) {
    const int r = rows[m];
    Observed_F2[std::size_t(r)] = 0.0f;
    if (!parts[m].listed) {
      if (parts[m].v.Unobserved_Matching && parts[m].v.w == 1) Write_Profile_Matching_Record(p, j, r, parts[m].v);
      continue;
    }
    const Final_Reflection& v = parts[m].v;
    Observed_F2[std::size_t(r)] =
        Ratio_Or_Zero(v.Iobs, std::abs(Slot(j, p, S::Scale) * REFS(r, 3, p) * CORR(r, p)));
    if (refined) {
      sums.Sum_Iobs += v.Iobs;
      sums.Sum_dI += std::abs(v.Iobs - v.Icalc);
      sums.Sum_Fobs += v.Fobs;
      sums.Sum_dF += std::abs(v.Fobs - v.Fcalc);
      if (v.Sigma > 1.0e-6f) {
        const float z = (v.Iobs - v.Icalc) / v.Sigma;
        sums.Sum_Chi += z * z;
      }
    } else {
      sums.Sum_Iobs = sums.Sum_Fobs = 1.0f;
      sums.Sum_dI = sums.Sum_dF = 0.0f;
    }
    ++sums.N_Listed;
    if ((sums.N_Listed - 1) % 60 == 0)
      for (const auto& line : head) platform::Write(Out_Unit, "(A)", line);
    platform::Write_Line(Out_Unit, list_lines[m]);
    if (Tof_Lookup_Flag[std::size_t(p)]) Write_Tof_Lookup_Line(p, j, r);
    if (micro_lines) {
      int no_size = 0, no_strain = 0;
      Reflection_Size_Strain(p, r, v.Icalc, v.Iobs, sum_size, sum_strain, sum_size2, sum_strain2, no_size,
                             no_strain);
      if (sum_size < 15000.0f) size_cap = std::max(size_cap, sum_size);
      if (no_size != 1) ++n_size;
      if (no_strain != 1) ++n_strain;
    }
    Write_Reflection_Records(p, j, r, v);
    if (v.w == 1 && v.Measured) {
      // The grouped files take one observation per reflection: the second line of a
      // doublet shares its peak with the first and is not an observation of its own; a
      // reflection whose window holds no observed point (beyond the last one, say) is none.
      const float corrected = std::abs(Slot(j, p, S::Scale) * CORR(r, p));
      sums.Observations.push_back({r, Ratio_Or_Zero(v.Iobs, corrected), Ratio_Or_Zero(v.Sigma, corrected), v.Fobs,
                                   v.sF});
    }
  }
  Last_Phase_Sums = std::move(sums);
  if (hkl == 1) Write_Hkl_Phase_Tail(p, j);
  if (Fourier_Satellites_Left_Out > 0)
    platform::Write(Out_Unit, "(A,I0,A,I0,A)", " => Phase ", j, ": ", Fourier_Satellites_Left_Out,
                    " magnetic satellites with a non-integral index h+k are left out of the Fourier file");

  if (micro) {
    if (npr == 7) Write_Micro_Averages(sum_size, sum_size2, n_size, sum_strain, sum_strain2, n_strain);
    platform::Flush_Unit(Micro_Unit);
    platform::Close_Unit(Micro_Unit);
    if (std::abs(ph.Jvi) == 5) {
      if (n_size >= 1) Write_Size_File(j, p, size_cap);
      if (n_strain >= 1) Write_Strain_File(j, p);
    }
  }
}

}  // namespace Final_Results

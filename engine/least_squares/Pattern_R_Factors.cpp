// Bragg R-factors of the phases of a powder pattern: the observed profile shared among the
// reflections in proportion to their calculated peaks (the Rietveld partition), compared with
// the calculated integrated intensities; and, for profile matching with a fixed scale, each
// intensity replaced by its observed share, so that the next cycle starts from it.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Matching_Shares.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pass_Peak_Values.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Point_Weight.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/profiles/QZTV_TOF_Profiles.h"
#include "platform/format.h"
#include "platform/threads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <span>
#include <vector>

namespace Reliability_Factors {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
namespace S = Peak_Profiles::Phase_Slots;
namespace G = Peak_Profiles::Global_Slots;

std::array<std::array<float, Engine_Limits::Max_Patterns + 1>, Engine_Limits::NPHT + 1> Bragg_R_Factors{};
std::array<std::array<float, Engine_Limits::Max_Patterns + 1>, Engine_Limits::NPHT + 1> Magnetic_R_Factors{};

namespace {

// Entry p: FF(1 .. n, p) as the last pass over the points of pattern p had them.
std::array<std::vector<float>, Engine_Limits::Max_Patterns + 1> Pass_Intensities;

// Whether the intensities of a pattern are settled together at its listing.  Far from the
// minimum the profile's step and the fitted intensities mend the same misfit at once, and the
// intensities taken whole overshot with the step (LaB6 on the fast pass stood still at chi2
// 10930 against 6000; a time-of-flight bank climbed from 42 to 59 in its second cycle): the
// fit begins once chi2 falls by under Settled_Fall of itself a cycle, and stops where the pass
// after it gave more than the fit left (beyond Promise_Margin), to begin again after twice as
// many listings each time (fitted and shared by turns, chi2 did not stand still).
struct Fit_Trust {
  bool trusted = false;
  int broken = 0;                // promises broken in the run
  int listings = 0, resume = 0;  // listings of the run; the first where the fit may come back
  double promised = -1.0;        // the weighted sum of squares the last fit left, -1 for none
};
std::array<Fit_Trust, Engine_Limits::Max_Patterns + 1> Fit_Trusts;

float Slot(int j, int p, int slot) { return Phase_Pattern(j, p).Slots.Value[std::size_t(slot - 1)]; }
float Global(int p, int slot) { return Pattern(p).Global.Value[std::size_t(slot - 1)]; }
bool Matching_Phase(int j) { return Engine_State::Phase_Kind(Phase(j).Jbt).profile_matching_fixed_scale; }

}  // namespace

void Keep_Pass_Intensities(int p) {
  int nref = 0;
  for (int j = 1; j <= Job.Nph; ++j) nref += Phase_Pattern(j, p).NREF;
  std::vector<float>& kept = Pass_Intensities[std::size_t(p)];
  kept.resize(std::size_t(std::max(nref, 0)));
  for (int k = 1; k <= nref; ++k) kept[std::size_t(k - 1)] = FF(k, p);
}

void Forget_Pass_Intensities() {
  for (auto& kept : Pass_Intensities) kept.clear();
  Fit_Trusts = {};
}

float Pass_Intensity(int k, int p) {
  const std::vector<float>& kept = Pass_Intensities[std::size_t(p)];
  return k >= 1 && std::size_t(k) <= kept.size() ? kept[std::size_t(k - 1)] : FF(k, p);
}

void Take_Back_Pass_Intensities() {
  for (int p = 1; p <= NPATT; ++p) {
    const std::vector<float>& kept = Pass_Intensities[std::size_t(p)];
    const int n = int(kept.size());
    for (int k = 1; k <= n; ++k) {
      const int j = Reflection_Input::Decode_Irefs(IREFS(k, p)).phase;
      if (j >= 1 && j <= Job.Nph && Matching_Phase(j)) FF(k, p) = kept[std::size_t(k - 1)];
    }
  }
}

float Set_Reflection_Shape(int p, int j, int k, Shape_Rule rule) {
  auto& st = Peak_Profiles::Profile_Point_State;
  const auto jj = std::size_t(j - 1), pp = std::size_t(p - 1);
  const int code = Phase_Pattern(j, p).Npr;
  const float T0 = REFS(k, 2, p), H = REFS(k, 1, p);
  st.phase = j;
  st.phase_profile_code[jj][pp] = code;
  st.fwhm = H;
  float& eta = st.eta_current[jj][pp];
  switch (code) {
    case 5:
    case 11:
    case 12:
      eta = Slot(j, p, S::Shape1) + Slot(j, p, S::X) * T0;
      if (rule == Shape_Rule::Refinement) eta += Slot(j, p, S::Strain_Mix) * H;
      if (code == 11) {
        st.eta_right_current[jj][pp] = Slot(j, p, S::Etar0) + Slot(j, p, S::Xr) * T0;
        st.fwhm_right = HALFL(k, p);
      }
      break;
    case 4: {
      eta = Slot(j, p, S::Shape1);
      const float T = std::tan(T0 / 2.0f / 57.29578f);
      st.trip_low_weight = Slot(j, p, S::X);
      st.trip_high_weight = Slot(j, p, S::Y) + Slot(j, p, S::D_L) * T;
      st.trip_shift = Slot(j, p, S::S_L) * 57.29578f * T;
      break;
    }
    case 6:
      eta = Slot(j, p, S::Shape1) + 100.0f * Slot(j, p, S::X) / T0 + 10000.0f * Slot(j, p, S::Y) / (T0 * T0);
      Peak_Profiles::Pearson_VII_Setup(p);  // stops the run for m below 0.6
      break;
    case 7:
    case 9:
    case 10:
    case 13:
      eta = GAM(k, p);
      break;
    default:
      eta = rule == Shape_Rule::Refinement ? GAM(k, p) : Slot(j, p, S::Shape1);
      break;
  }
  if (code == 7 || code == 12) {
    st.s_l = SL_I(k, p) + Slot(j, p, S::S_L);
    st.d_l = DL_I(k, p) + Slot(j, p, S::D_L);
  }
  // The back-to-back shapes of time of flight carry a Lorentzian part only where the
  // reflection has a Lorentzian width, as the point routine decides it per reflection.
  if (Pattern(p).Uni == 1) QZTV_TOF_Profiles::Lorentzian_Part_On = Peak_Profiles::Tof_Lorentzian_Part(k, p, j);
  st.tof_par[Peak_Profiles::Tof_D] = REFS(k, 4, p);
  st.tof_par[Peak_Profiles::Tof_Alpha] = REFS(k, 5, p);
  st.tof_par[Peak_Profiles::Tof_Beta] = REFS(k, 6, p);
  st.tof_par[Peak_Profiles::Tof_H] = H;
  st.tof_par[Peak_Profiles::Tof_Eta] = eta;
  // The moderator constant of the Ikeda-Carpenter shape, as the time-of-flight pass forms it.
  if (code == 13) st.tof_par[Peak_Profiles::Tof_Kappa] = Pattern(p).Beta1_i + Slot(j, p, 37);
  return eta;
}

float Bragg_Peak_Position(int p, int j, int k) {
  const auto& pt = Pattern(p);
  const float T0 = REFS(k, 2, p);
  if (pt.Uni == 1) {
    if (Engine_State::Profile_Kind(Phase_Pattern(j, p).Npr).two_regimes) return T0;
    const float d = REFS(k, 4, p);
    return T0 + Global(p, G::Zero) + pt.Zero_i + pt.Dtt2_Total * d * d;
  }
  if (pt.Uni == 2) {
    const float d = REFS(k, 4, p);
    return T0 + Global(p, G::Zero) + Ratio_Or_Zero(pt.Dtt2_Total, d * d);
  }
  // The same expression, in the same order, as the profile pass.
  const float theta = T0 / 2.0f / 57.2958f;
  const float C1 = pt.Pattern_Kind_Mark ? std::cos(2.0f * theta) : std::cos(theta);
  return T0 + Global(p, G::Zero) + Slot(j, p, S::Zero_ph) +
         (Global(p, G::SySin) + Slot(j, p, S::SySin_ph)) * std::sin(2.0f * theta) +
         (Global(p, G::SyCos) + Slot(j, p, S::SyCos_ph)) * C1;
}

void Gather_Listing_Points(int p, Listing_Points& pts, bool yc_holds_background) {
  const int npts = Pattern(p).NPTS;
  pts.values = Peak_Profiles::Kept_Values(p);
  pts.rows = pts.room.Room(std::size_t(std::max(npts, 0)) + 1);
  Listing_Point* const rows = pts.rows;
  rows[0] = Listing_Point{};
  const Peak_Profiles::Point_Weighting route = Peak_Profiles::Weighting_Of_Pattern(p);
  Pattern_Points::For_Each_Point(npts, [p, npts, rows, route, yc_holds_background](int i) {
    Listing_Point& q = rows[i];
    q.x = TXV(i, p);
    q.width = 0.0f;
    if (i < npts) q.width = TXV(i + 1, p) - q.x;
    else if (npts > 1) q.width = q.x - TXV(i - 1, p);
    const float b = Peak_Profiles::Background_At_Point(i, p);
    q.net = Y(i, p) - b;
    // The variance the pass weighted the point by, from the counts it calculated.
    q.variance = Peak_Profiles::Fit_Variance(i, p, Y(i, p), yc_holds_background ? YC(i, p) : YC(i, p) + b, route);
    q.yc = yc_holds_background ? YC(i, p) - b : YC(i, p);
    q.observed_variance = VAR(i, p);
    const Peak_Profiles::Kept_Point r = Peak_Profiles::Kept_Point_At(p, i);
    q.first = KR(i, p) != 0 && KR(i, p) != std::int64_t(MaxREFLX) ? r.first : -1;
    q.end = r.end;
    q.base = r.base;
  });
}

namespace {

// How far a profile-matching intensity at its floor would go with the others held: the weighted
// least-squares change of its intensity, sum v w (y - b - yc) / sum v^2 w over every point of
// its window, v its calculated count per unit of intensity and w the fit's weight.  Its share is
// taken only over the points whose calculated count is above the floor; at its floor those can
// be the tails of its neighbours alone, its own peak below the floor: the share, a factor of
// the old intensity from counts its peak does not reach, then never lifts it.  A weak reflection
// under a background started far above the counts stayed at nothing for good so, once the
// background had come down, its peak unfitted and chi2 twice its minimum.
struct Floor_Pull {
  double toward = 0.0, curvature = 0.0;  // sum v w (y - b - yc), sum v^2 w
  double seen = 0.0;                      // the part of the curvature at the points of the share
  void Add(float v, float variance, float net_count, float yc, bool in_share) {
    if (!(variance > 0.0f)) return;
    const double w = double(v) / double(variance);
    toward += w * (double(net_count) - double(yc));
    curvature += w * double(v);
    if (in_share) seen += w * double(v);
  }
  Floor_Pull operator+(const Floor_Pull& o) const {
    return {toward + o.toward, curvature + o.curvature, seen + o.seen};
  }
  // Where the counts pull the intensity up and the share sees less than half of its peak.
  bool Lifts() const { return curvature > 0.0 && toward > 0.0 && seen < 0.5 * curvature; }
  // The intensity it would take from `start`, and how far that lowers the weighted sum of squares.
  double Value(double start) const { return start + toward / curvature; }
  double Fall() const { return toward * toward / curvature; }
};

// Within this factor of the floor of the observed intensity (1e-8 of the agreement sums) a
// matching intensity is at its floor.
constexpr double Floor_Reach = 10.0;

// The share of one reflection: the four terms it adds to the agreement sums, and for a
// profile-matching phase the ratio of its observed to its calculated intensity and the earlier
// line whose intensity it copies (a twin of the second wavelength).  Worked on any thread: it
// reads the pattern and writes only the calling thread's profile record.
struct Reflection_Share {
  bool used = false;
  float SD = 0, SI = 0, SF = 0, SDF = 0;
  float magnetic_share = 0;  // of F^2, for a crystal-and-magnetic phase
  float ratio = 1.0f;
  int twin = 0;
  // What the observed intensity is settled from: the calculated intensity Ic of the pass and
  // its profile sum, the partition's observed intensity, the weighted sums of a matching
  // reflection, and the factors that give F.
  float Ic = 0, Scalc = 0, Io_partition = 0, Lp = 0, scale = 0;
  Weighted_Share weighted;
  double lone_fall = 0;  // Weighted_Share::Lone_Fall of a matching reflection
  // A matching reflection's calculated count per unit of its intensity at the points its
  // weighted share is taken over, for the intensities settled together (Intensity_Fit).
  std::vector<int> points;
  std::vector<float> values;
  // The same as the pass calculated them, where it kept them (else the values): the fit
  // starts from the counts of these peaks moved to the listing's.
  std::vector<float> pass_values;
  float per_intensity = 0;
  // Settled by its weighted share (not the partition's, nor a twin's), and that share's
  // preconditioner (Intensity_Fit::Column::scale).
  bool weighted_share = false;
  double fit_scale = 0;
  Floor_Pull floor_pull;  // of a matching reflection, over its window
};

// The matching reflections of a pattern, gathered from its phases for the intensities settled
// together.
struct Matching_Reflection {
  int k = 0;
  Reflection_Share share;
};

// The observed intensity of a reflection and the four terms it adds to the agreement sums.  A
// profile-matching intensity is observed as its least-squares share of the counts under it
// (`weighted`: its own, or with those of its doublet line); one whose calculated counts are all
// below the floor keeps the partition's, which lets it grow back from nothing.
void Settle_Share(Reflection_Share& out, bool matching, const Weighted_Share& weighted, const Floor_Pull& pull) {
  const bool none = out.Ic * out.Scalc <= 1.0e-8f;
  const float Icp = none ? 1.0e-8f : out.Ic * out.Scalc;
  const bool weighted_share = matching && !none && weighted.Usable();
  float Io = std::max(1.0e-8f, weighted_share ? Icp * weighted.Ratio() : out.Io_partition);
  out.lone_fall = weighted_share ? weighted.Lone_Fall(out.Ic) : 0.0;
  // At its floor, with a share blind to its own peak, a reflection whose counts pull it up takes
  // what it would alone.
  if (matching && double(out.Ic) * double(out.Scalc) <= Floor_Reach * 1.0e-8 && pull.Lifts() && out.per_intensity > 0.0f) {
    const double start = out.Ic / out.per_intensity;
    Io = std::max(Io, float(pull.Value(start) * double(out.per_intensity) * double(out.Scalc)));
    out.lone_fall = std::max(out.lone_fall, pull.Fall());
  }
  out.weighted_share = weighted_share;
  out.fit_scale = weighted_share ? double(out.per_intensity) * double(out.per_intensity) * weighted.calc / double(out.Ic) : 0.0;
  // A reflection whose intensity fell below the 1e-8 of the agreement sums still takes its
  // ratio from the counts under it, so that it can grow back.
  out.ratio = out.Ic > 0.0f && out.Scalc > 0.0f ? Io / (out.Ic * out.Scalc) : 1.0f;
  out.SD = std::abs(Io - Icp);
  out.SI = Io;
  const float Fo = std::sqrt(std::abs(Ratio_Or_Zero(Ratio_Or_Zero(Io, out.Lp), out.scale)));
  out.SF = Fo;
  out.SDF = std::abs(Fo - std::sqrt(std::abs(Ratio_Or_Zero(Ratio_Or_Zero(Icp, out.Lp), out.scale))));
}

// The peak the pass kept for reflection k at the point, or `otherwise` where it kept none.
float Kept_Or(const Listing_Point& q, const float* kept, int k, float otherwise) {
  if (k < q.first || k >= q.end) return otherwise;
  const float v = kept[std::size_t(q.base + k)];
  return v == v ? v : otherwise;
}

Reflection_Share Work_Reflection_Share(int p, int j, int k, bool matching, const Listing_Points& pts) {
  Reflection_Share out;
  const auto& pt = Pattern(p);
  const int npts = pt.NPTS;
  const int code = Phase_Pattern(j, p).Npr;
  const float T0 = REFS(k, 2, p), H = REFS(k, 1, p);
  const float X = Bragg_Peak_Position(p, j, k);
  float WL = pt.Wdt * H, WR = WL;
  if (code == 11) WR = pt.Wdt * HALFL(k, p);
  if (pt.Uni == 1 && code != 7) {
    WL = pt.Wdt * (H + Ratio_Or_Zero(1.3862944f, REFS(k, 5, p)));
    WR = pt.Wdt * (H + Ratio_Or_Zero(1.3862944f, REFS(k, 6, p)));
  }
  const bool asym = pt.Uni == 0 && T0 <= pt.AsyLim;
  const float f = Job.Dum == 3 ? 1.0f : 0.0f;
  if (Pattern_Points::In_Excluded_Region(p, X, f * WL, f * WR)) return out;
  out.used = true;
  const int first = std::min(std::max(Pattern_Points::Point_Index(p, npts, X - WL), 1), npts);
  const int last = std::min(Pattern_Points::Point_Index(p, npts, X + WR), npts);
  Set_Reflection_Shape(p, j, k, Shape_Rule::Refinement);
  auto& st = Peak_Profiles::Profile_Point_State;
  st.asym_on = asym;
  st.tth_peak = X;

  const float scale = Slot(j, p, S::Scale), Lp = REFS(k, 3, p);
  // The intensity of a profile-matching reflection that made the calculated counts of the
  // points; the same as FF but in a listing after the partition has already replaced it.
  const float Ic = (matching ? Pass_Intensity(k, p) : FF(k, p)) * CORR(k, p) * scale * Lp;
  const float per_intensity = CORR(k, p) * scale * Lp;
  const float theta = T0 / 2.0f / 57.29578f;
  const float T = std::tan(theta), T2 = std::tan(2.0f * theta);
  const float ymax = pt.Ymax;
  const float HR = code == 11 ? HALFL(k, p) : H;
  const float window2 = pt.Wdt * pt.Wdt;
  const float asy1 = Slot(j, p, S::Asy1), asy2 = Slot(j, p, S::Asy2);
  const float asy3 = Slot(j, p, S::Asy3), asy4 = Slot(j, p, S::Asy4);
  const float* const kept = pts.values;
  float Scalc = 0.0f, Sobs = 0.0f;
  Weighted_Share& weighted = out.weighted;
  const bool decay_tails = Peak_Profiles::Reaches_Decay_Tails(p, code);
  const Listing_Point* const rows = pts.rows;
  for (int i = first; i <= last; ++i) {
    const Listing_Point& q = rows[i];
    if (q.first < 0) continue;
    // The peak that the last pass added to the point's calculated count, where it kept it;
    // else worked out here.  The intensities of a profile-matching phase are carried to the
    // next cycle by this partition, and they are worked out here as they always were: with
    // the profile of the parameters just shifted, the path of those refinements as it was.
    float phi = 0.0f;
    if (!matching && k >= q.first && k < q.end) {
      phi = kept[std::size_t(q.base + k)];
      if (phi != phi) continue;  // left out by the pass (NaN)
    } else {
      const float delta = q.x - X;
      const float Hs = delta > 0.0f ? HR : H;
      const float u = delta * delta / (Hs * Hs);
      if (u > window2) {
        // Beyond Wdt widths the partition takes nothing; a time-of-flight peak of the pass
        // reaches there, in its decay tails, and its intensity is fitted to those counts too.
        if (matching && decay_tails && std::abs(q.yc) > 1.0e-6f * ymax) {
          st.delta = delta;
          st.tth_point = q.x;
          const float tail = Peak_Profiles::Profile_Function_Value(p, code, u, X);
          weighted.Add(tail, q.variance, q.net, q.yc);
          out.points.push_back(i);
          out.values.push_back(per_intensity * tail);
          out.pass_values.push_back(per_intensity * Kept_Or(q, kept, k, tail));
        }
        continue;
      }
      st.delta = delta;
      st.tth_point = q.x;
      phi = Peak_Profiles::Profile_Function_Value(p, code, u, X);
      if (asym) {
        float Fa = 0.0f, Fb = 0.0f;
        Peak_Profiles::Asymmetry_Hermite_Terms(delta / H, Fa, Fb);
        float A = 1.0f - (asy1 * Fa + asy2 * Fb) / T - (asy3 * Fa + asy4 * Fb) / T2;
        if (A <= 0.0f) A = 1.0e-4f;
        phi *= A;
      }
    }
    const float width = q.width;
    const float e = phi * width;
    Scalc += e;
    // The share of the net count that goes to this reflection is Ic phi / yc.  Leaving the
    // ratio at 1 where the calculated count is below the floor kept a profile-matching
    // intensity that fell to nothing (a background that overshot for a cycle) at nothing for
    // good, its peak unfitted.
    const float yc = q.yc, net = q.net, own = Ic * phi;
    const float fraction = Observed_Fraction(own, yc, 1.0e-6f * ymax);
    const bool above_floor = std::abs(yc) > 1.0e-6f * ymax;
    if (above_floor) Sobs += e * net / yc;  // fraction = own / yc, in the order it always had
    else if (Ic > 0.0f && fraction >= 0.0f) Sobs += fraction * net * width / Ic;
    else Sobs += e;
    if (matching) out.floor_pull.Add(per_intensity * phi, q.variance, net, yc, above_floor);
    if (matching && above_floor) {
      weighted.Add(phi, q.variance, net, yc);
      out.points.push_back(i);
      out.values.push_back(per_intensity * phi);
      out.pass_values.push_back(per_intensity * Kept_Or(q, kept, k, phi));
    }
  }
  if (Engine_State::Phase_Kind(Phase(j).Jbt).crystal_and_magnetic) {
    // The magnetic part of F^2, which the structure factor keeps above the points.
    const int above = MaxPOINT - MaxREFLX + k;
    const float magnetic = above >= 1 && above <= MaxPOINT ? BK(above, p) : 0.0f;
    out.magnetic_share = std::clamp(Ratio_Or_Zero(magnetic, FF(k, p)), 0.0f, 1.0f);
  }
  out.Ic = Ic;
  out.per_intensity = per_intensity;
  out.Scalc = Scalc;
  out.Io_partition = Ic * Sobs;
  out.Lp = Lp;
  out.scale = scale;
  Settle_Share(out, matching, weighted, out.floor_pull);
  if (matching) out.twin = Doublet_First_Line(p, j, k);
  return out;
}

// Adds the share of reflection k to the sums in the order of the reflections; a profile-
// matching intensity takes its ratio, or its twin's intensity, which is already the new one.
void Finish_Reflection_Share(int p, int k, bool matching, const Reflection_Share& r, Bragg_Sums& sums) {
  if (!r.used) return;
  sums.SD += r.SD;
  sums.SI += r.SI;
  sums.SF += r.SF;
  sums.SDF += r.SDF;
  sums.SD_Magnetic += r.magnetic_share * r.SD;
  sums.SI_Magnetic += r.magnetic_share * r.SI;
  if (!matching) return;
  sums.Lone_Fall = std::max(sums.Lone_Fall, r.lone_fall);
  if (r.twin != 0) FF(k, p) = FF(r.twin, p);
  else FF(k, p) = Pass_Intensity(k, p) * r.ratio;
}

// The agreement sums of phase j over its reflections `ks` (in order): the shares over the
// threads, added (and the matching intensities updated) in reflection order.
Bragg_Sums Phase_Shares(int p, int j, const std::vector<int>& ks, const Listing_Points& pts,
                        std::vector<Matching_Reflection>& gathered) {
  Bragg_Sums sums;
  const bool matching = Matching_Phase(j);
  std::vector<Reflection_Share> shares(ks.size());
  const auto work = [&](int m) { shares[std::size_t(m)] = Work_Reflection_Share(p, j, ks[std::size_t(m)], matching, pts); };
  const auto finish = [&](int m) { Finish_Reflection_Share(p, ks[std::size_t(m)], matching, shares[std::size_t(m)], sums); };
  if (!matching) {
    Reflection_Blocks(p, j, int(ks.size()), work, finish);
    return sums;
  }
  // The two lines of a doublet carry one intensity: it is settled from the weighted sums of
  // both, so that it fits the counts under both peaks.
  Reflection_Blocks(p, j, int(ks.size()), work, [](int) {});
  std::vector<std::size_t> at(ks.empty() ? 0 : std::size_t(ks.back()) + 1, ks.size());
  for (std::size_t m = 0; m < ks.size(); ++m) at[std::size_t(ks[m])] = m;
  for (Reflection_Share& second : shares) {
    if (!second.used || second.twin <= 0 || std::size_t(second.twin) >= at.size()) continue;
    const std::size_t m1 = at[std::size_t(second.twin)];
    if (m1 >= shares.size() || !shares[m1].used) continue;
    Reflection_Share& first = shares[m1];
    const Weighted_Share both = first.weighted + second.weighted;
    const Floor_Pull pull = first.floor_pull + second.floor_pull;
    Settle_Share(first, true, both, pull);
    Settle_Share(second, true, both, pull);
  }
  for (int m = 0; m < int(ks.size()); ++m) finish(m);
  for (std::size_t m = 0; m < ks.size(); ++m)
    if (shares[m].used) gathered.push_back({ks[m], std::move(shares[m])});
  return sums;
}

constexpr double Promise_Margin = 0.01, Settled_Fall = 0.05;
constexpr float Least_Net_Part = 0.01f, No_Fit_Rp = 99.0f;
// The bounds of a fitted intensity in one listing: a factor of its own share and of its start.
constexpr double Fit_Factor = 2.0;
// The pull of each intensity back to its start (Intensity_Fit::proximal): directions the peaks
// leave nearly flat, such as coinciding peaks, keep their shares as the shares keep them.
constexpr double Start_Pull = 1.0e-4;
// The directions of one listing's fit, at most: the next listing goes on from where it ends.
constexpr int Fit_Directions = 50;

// The intensities of the matching reflections of pattern p settled together, from the shares
// their phases found (FF already holds each one's own share): the fixed point of those shares
// at the peaks of this listing, bounded to a factor of each share.  A doublet's two lines are
// one intensity, its second line's peaks weighed as its share weighs them; a reflection not
// settled by its weighted share keeps the share it has, and the counts its change models are
// taken off the fit.
void Settle_Matching_Together(int p, const Listing_Points& pts, std::vector<Matching_Reflection>& gathered) {
  Fit_Trust& trust = Fit_Trusts[std::size_t(p)];
  const double promised = trust.promised;
  trust.promised = -1.0;
  if (gathered.empty()) return;
  const int npts = Pattern(p).NPTS;
  Intensity_Fit fit;
  fit.weight.assign(std::size_t(npts) + 1, 0.0);
  fit.residual.assign(std::size_t(npts) + 1, 0.0);
  double given = 0.0;  // by this pass
  for (int i = 1; i <= npts; ++i) {
    const Listing_Point& q = pts.rows[i];
    if (!(q.variance > 0.0f)) continue;
    fit.weight[std::size_t(i)] = 1.0 / double(q.variance);
    fit.residual[std::size_t(i)] = double(q.net) - double(q.yc);
    given += fit.weight[std::size_t(i)] * fit.residual[std::size_t(i)] * fit.residual[std::size_t(i)];
  }
  ++trust.listings;
  if (promised >= 0.0 && given > promised * (1.0 + Promise_Margin)) {
    trust.trusted = false;
    trust.resume = trust.listings + (1 << std::min(trust.broken, 10));
    ++trust.broken;
  }
  if (!trust.trusted && trust.listings >= trust.resume && Matching_Cycle_Fall <= Settled_Fall) trust.trusted = true;
  // Where the background holds nearly all the counts (a bank of one value), the peaks have next to
  // nothing to settle: fitted to nothing at once, they let chi2 stand still at no fit (Rp 100 %)
  // and the run said it converged.
  const auto& statistics = Pattern_Statistics[std::size_t(p)];
  if (!trust.trusted || !(statistics.Sum_Ynet >= Least_Net_Part * statistics.Sum_Yobs) || !(statistics.Rp_Conv < No_Fit_Rp)) return;
  const auto take_off = [&](const Reflection_Share& r, double change) {
    if (change == 0.0) return;
    for (std::size_t e = 0; e < r.points.size(); ++e)
      fit.residual[std::size_t(r.points[e])] -= change * double(r.values[e]);
  };
  int last = 0;
  for (const Matching_Reflection& g : gathered) last = std::max(last, g.k);
  std::vector<int> column_of(std::size_t(last) + 1, -1), reflection_of;
  std::vector<float> per_intensity;  // of each column's reflection
  for (const Matching_Reflection& g : gathered) {
    const Reflection_Share& r = g.share;
    if (r.twin != 0 || !r.weighted_share || !(r.per_intensity > 0.0f) || !(r.Scalc > 0.0f)) continue;
    Intensity_Fit::Column c;
    c.points = r.points;
    c.values = r.values;
    c.start = double(Pass_Intensity(g.k, p));
    const double share = double(FF(g.k, p));
    // The floor of the observed intensity (1e-8), doubled so that the share of the next listing
    // still finds the reflection's counts.
    c.lower = std::max(2.0e-8 / (double(r.per_intensity) * double(r.Scalc)), std::min(share, c.start) / Fit_Factor);
    c.upper = std::max(share, c.start) * Fit_Factor;
    c.scale = r.fit_scale;
    column_of[std::size_t(g.k)] = int(fit.columns.size());
    reflection_of.push_back(g.k);
    per_intensity.push_back(r.per_intensity);
    fit.columns.push_back(std::move(c));
  }
  if (fit.columns.empty()) return;
  fit.proximal = Start_Pull;
  // The counts of the pass moved to the peaks of this listing.
  for (const Matching_Reflection& g : gathered) {
    const Reflection_Share& r = g.share;
    const double I = double(Pass_Intensity(g.k, p));
    for (std::size_t e = 0; e < r.points.size(); ++e)
      fit.residual[std::size_t(r.points[e])] -= I * (double(r.values[e]) - double(r.pass_values[e]));
  }
  for (const Matching_Reflection& g : gathered) {
    const Reflection_Share& r = g.share;
    if (column_of[std::size_t(g.k)] >= 0) continue;
    const int first = r.twin > 0 && r.twin <= last ? column_of[std::size_t(r.twin)] : -1;
    if (first >= 0) {
      // The second line of a doublet whose first is fitted: its peaks join the first's, counted
      // per unit of the first's intensity as the doublet's share counts them, from the first's
      // intensity.
      auto& c = fit.columns[std::size_t(first)];
      c.points.insert(c.points.end(), r.points.begin(), r.points.end());
      for (const float v : r.values) c.values.push_back(v * per_intensity[std::size_t(first)] / r.per_intensity);
      take_off(r, c.start - double(Pass_Intensity(g.k, p)));
    } else {
      take_off(r, double(FF(g.k, p)) - double(Pass_Intensity(g.k, p)));
    }
  }
  double before = 0.0;  // the weighted sum of squares at these peaks with the pass's intensities
  for (std::size_t i = 0; i < fit.residual.size(); ++i) before += fit.weight[i] * fit.residual[i] * fit.residual[i];
  const Fitted_Intensities settled = Fit_Intensities(fit, Fit_Directions);
  trust.promised = settled.sum;
  // What the intensities settled together lower chi2 by, in its printed units, counts as what
  // one intensity alone could (Matching_Lone_Fall): chi2 standing still while the fit still
  // finds more is no convergence.  The reflections a list generated again adds beyond the end
  // start from an estimate, and a matching "converged" at the next cycle 1 % above its minimum.
  const int freedom = Pattern_Statistics[std::size_t(p)].N_Bragg_Points - Parameters_Per_Pattern();
  const double fall = double(Control_File::W_PAT[std::size_t(p - 1)]) * std::max(0.0, before - settled.sum) / double(std::max(freedom, 1));
  Matching_Lone_Fall = std::max(Matching_Lone_Fall, float(fall));
  for (std::size_t c = 0; c < settled.intensities.size(); ++c) FF(reflection_of[c], p) = float(settled.intensities[c]);
  for (const Matching_Reflection& g : gathered) {
    const int t = g.share.twin;
    if (column_of[std::size_t(g.k)] < 0 && t > 0 && t <= last && column_of[std::size_t(t)] >= 0) FF(g.k, p) = FF(t, p);
  }
}


}  // namespace

int Doublet_First_Line(int p, int j, int k) {
  const auto me = Reflection_Input::Decode_Irefs(IREFS(k, p));
  if (me.wavelength != 2 || Pattern(p).Uni != 0) return 0;
  for (int q = k - 1; q >= 1; --q) {
    const auto o = Reflection_Input::Decode_Irefs(IREFS(q, p));
    if (o.phase == j && o.h == me.h && o.k == me.k && o.l == me.l && IHKL(q, p) == IHKL(k, p)) return q;
  }
  return 0;
}

// Reflections taken together as one block, at most; results do not depend on it.  A phase of a
// thousand reflections whose windows each take a fraction of a millisecond (the observed shares
// of the final list) then made some seventy blocks, and on eight threads the last of them ran
// on alone for several milliseconds: blocks are made smaller so that each thread has some
// sixty of them (taking a block costs about a microsecond).
constexpr int Reflections_Per_Block = 16;
constexpr int Blocks_Per_Thread = 64;

int Reflections_In_A_Block(int n) {
  const int threads = platform::Thread_Count();
  return std::clamp(n / (threads * Blocks_Per_Thread), 1, Reflections_Per_Block);
}

void Reflection_Blocks(int p, int j, int n, const std::function<void(int m)>& work,
                       const std::function<void(int m)>& finish) {
  namespace PP = Peak_Profiles;
  const int per_block = Reflections_In_A_Block(n);
  const int blocks = (n + per_block - 1) / per_block;
  const auto range = [&](int b, const std::function<void(int m)>& each) {
    const int lo = b * per_block, hi = std::min(n, lo + per_block);
    for (int m = lo; m < hi; ++m) each(m);
  };
  // A Pearson VII phase can stop the run from its shape (m below 0.6), and an unknown profile
  // code stops it too: the message and the stop belong to one thread, in reflection order.
  const int code = Phase_Pattern(j, p).Npr;
  const bool may_stop = code == 6 || code < 0 || code > 13;
  if (may_stop || blocks <= 1 || platform::Thread_Count() <= 1) {
    for (int m = 0; m < n; ++m) {
      work(m);
      finish(m);
    }
    return;
  }
  const PP::Profile_Point_State_Type seed_state = PP::Profile_Point_State;
  const auto seed_pearson = PP::Pearson_VII_Constants;
  const bool seed_lorentz = QZTV_TOF_Profiles::Lorentzian_Part_On;
  PP::Profile_Point_State_Type last_state = seed_state;
  bool last_lorentz = seed_lorentz;
  // Each thread takes the records once per call (the calling thread has them already): what a
  // reflection reads of them is either set for the reflection or left as this thread had it.
  static std::atomic<unsigned long> calls{0};
  thread_local unsigned long seeded = 0;
  const unsigned long call = ++calls;
  seeded = call;
  const auto block_work = [&](int b) {
    if (seeded != call) {
      PP::Profile_Point_State = seed_state;
      PP::Pearson_VII_Constants = seed_pearson;
      QZTV_TOF_Profiles::Lorentzian_Part_On = seed_lorentz;
      seeded = call;
    }
    range(b, work);
    if (b == blocks - 1) {
      last_state = PP::Profile_Point_State;
      last_lorentz = QZTV_TOF_Profiles::Lorentzian_Part_On;
    }
  };
  platform::Run_Ordered_Blocks(blocks, block_work, [&](int b) { range(b, finish); });
  PP::Profile_Point_State = last_state;
  QZTV_TOF_Profiles::Lorentzian_Part_On = last_lorentz;
}

bool Add_Reflection_Share(int p, int j, int k, Bragg_Sums& sums) {
  Listing_Points pts;
  Gather_Listing_Points(p, pts, false);
  const bool matching = Matching_Phase(j);
  const Reflection_Share r = Work_Reflection_Share(p, j, k, matching, pts);
  Finish_Reflection_Share(p, k, matching, r, sums);
  return r.used;
}

float Matching_Lone_Fall = 0.0f;
bool Matching_Intensities_Together = false;
float Matching_Cycle_Fall = 0.0f;

void Pattern_R_Factors(bool full_listing, int cycle) {
  Matching_Lone_Fall = 0.0f;
  for (int p = 1; p <= NPATT; ++p) {
    if (Pattern(p).Pattern_Flag != 1) continue;
    if (full_listing) platform::Write(Out_Unit, "(/,A,I3)", " => ---------> Pattern#", p);
    Run_IO::Write_Message_Value(" => ---------> Pattern#", p, 0.0f, 1);
    int nref = 0;
    for (int j = 1; j <= Job.Nph; ++j) nref += Phase_Pattern(j, p).NREF;
    // The points are gathered once for the phases of the pattern: the listing changes none of
    // what they hold.
    thread_local Listing_Points pts;  // its memory kept from call to call
    bool gathered = false;
    std::vector<Matching_Reflection> matching;
    for (int j = 1; j <= Job.Nph; ++j) {
      const auto& pp = Phase_Pattern(j, p);
      const bool contributes = pp.Phase_Contrib != 0;
      if ((std::abs(pp.Irf) == 4 && contributes) || Job.Cry == 4) {
        Integrated_R_Factors(p, j, 0, cycle);
        continue;
      }
      if (!contributes) continue;
      if (!gathered) Gather_Listing_Points(p, pts, false);
      gathered = true;
      std::vector<int> ks;
      for (int k = 1; k <= nref; ++k)
        if (Reflection_Input::Decode_Irefs(IREFS(k, p)).phase == j) ks.push_back(k);
      const Bragg_Sums sums = Phase_Shares(p, j, ks, pts, matching);
      if (Matching_Phase(j)) {
        // In the units of the printed chi2, which is weighted and divided so (Cycle_Chi2).
        const int freedom = Pattern_Statistics[std::size_t(p)].N_Bragg_Points - Parameters_Per_Pattern();
        const double fall = double(Control_File::W_PAT[std::size_t(p - 1)]) * sums.Lone_Fall / double(std::max(freedom, 1));
        Matching_Lone_Fall = std::max(Matching_Lone_Fall, float(fall));
      }
      const float RB = 100.0f * sums.SD / std::max(1.0f, sums.SI);
      const float RF = 100.0f * sums.SDF / std::max(1.0f, sums.SF);
      Bragg_R_Factors[std::size_t(j)][std::size_t(p)] = RB;
      Phase_Pattern(j, p).R_Bragg = RB;
      const int jbt = std::abs(Phase(j).Jbt);
      // A crystal-and-magnetic phase has its magnetic R-factor as a magnetic phase has, from
      // the magnetic parts of its intensities, beside the Bragg R-factor of the whole.
      const bool both = Engine_State::Phase_Kind(Phase(j).Jbt).crystal_and_magnetic;
      const float RM = both ? 100.0f * sums.SD_Magnetic / std::max(1.0f, sums.SI_Magnetic) : 0.0f;
      Magnetic_R_Factors[std::size_t(j)][std::size_t(p)] = RM;
      if (jbt == 1 || jbt == 5) {
        if (full_listing) platform::Write(Out_Unit, "(A,I3,/,A,G10.3)", " => Phase:", j, " => Magnetic R-factor:", RB);
        Run_IO::Write_Message_Value(" => Phase:", j, 0.0f, 1);
        Run_IO::Write_Message_Value(" => Magnetic R-factor:", 0, RB, 2);
      } else {
        if (full_listing)
          platform::Write(Out_Unit, "(A,I3,2(/,A,G10.3))", " => Phase:", j, " =>    Bragg R-factor:", RB,
                          " =>    RF-factor     :", RF);
        Run_IO::Write_Message_Value(" => Phase:", j, 0.0f, 1);
        Run_IO::Write_Message_Value(" =>    Bragg R-factor:", 0, RB, 2);
        Run_IO::Write_Message_Value(" =>    RF-factor     :", 0, RF, 2);
        if (both) {
          if (full_listing) platform::Write(Out_Unit, "(A,G10.3)", " => Magnetic R-factor:", RM);
          Run_IO::Write_Message_Value(" => Magnetic R-factor:", 0, RM, 2);
        }
      }
    }
    if (gathered && Matching_Intensities_Together) Settle_Matching_Together(p, pts, matching);
    else Fit_Trusts[std::size_t(p)].promised = -1.0;
  }
}

}  // namespace Reliability_Factors

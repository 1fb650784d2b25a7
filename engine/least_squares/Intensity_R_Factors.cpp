// Agreement of integrated data (single-crystal F^2, flipping ratios, integrated intensities
// of powder patterns): the walk over a phase's observations from the top of its block down,
// with overlap groups closed by their lowest index, the half-wavelength contamination, the
// weights of each scheme and the sums of RF2, RF2w, RF and chi2; in the final call also the
// reflection listings, the structure-factor exchange records and the simulated .int file.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Intensity_Listing.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace Reliability_Factors {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

// Indexed [phase][pattern], both counted from 1, which is why each dimension is one longer than
// its limit.
std::array<std::array<float, Engine_Limits::Max_Patterns + 1>, Engine_Limits::NPHT + 1> RF2_Intens{};
// A call with mode 0 restarts this and collects the largest |wres| of its walk. The final call
// leaves it alone, because Final_Outputs::Closing compares each residual with 0.60 of it while
// that walk is still running. A mode 0 call therefore has to come first for the list of worst
// reflections to have a threshold.
float Max_Weighted_Residual = 0.0f;
std::array<float, 24> Domain_Fractions{};
Integrated_Result Last_Integrated;

namespace {

// Slot numbers count from 1, so this slot is element 34 of the Lcode and Value arrays.
constexpr int Half_Lambda_Slot = 35;

// Phase j's refined parameters: the distinct parameter numbers of its atoms and of its slots
// in every pattern (the P of N - P).
int Phase_Refined_Parameters(int j) {
  // One element more than MaxPARAM, so that a parameter number can be used directly as the index.
  std::vector<bool> seen(std::size_t(std::max(MaxPARAM, 0)) + 1, false);
  int count = 0;
  const auto mark = [&](int q) {
    // Slots tied to one parameter carry the same number and must count once, and numbers outside
    // 1..MaxPARAM are passed over. Codes 3, 3, 0, 7 give a count of 2.
    if (q >= 1 && q <= MaxPARAM && !seen[std::size_t(q)]) {
      seen[std::size_t(q)] = true;
      ++count;
    }
  };
  // The atoms of all phases lie in one list, phase after phase. With 4 atoms in phase 1 and 6 in
  // phase 2, those of phase 3 start at 11.
  int first_atom = 1;
  for (int q = 1; q < j; ++q) first_atom += Phase(q).Nat;
  for (int a = first_atom; a < first_atom + Phase(j).Nat && a <= Engine_Limits::NATS; ++a)
    for (int q : Engine_State::Atom(a).Slots.Lcode) mark(q);
  // The slots of every pattern are counted, even though the caller is working on a single pattern.
  for (int p = 1; p <= NPATT; ++p)
    for (int q : Phase_Pattern(j, p).Slots.Lcode) mark(q);
  return count;
}

// The variance of an observation by the pattern's weighting scheme, and the factor q of the
// scheme's sin(theta)/lambda term.
float Observation_Variance(int p, int j, int r, float Gobs, float G, float& q) {
  const auto& pp = Phase_Pattern(j, p);
  const float sigma = SIGM(r, p);
  q = 1.0f;
  float V = sigma * sigma;
  switch (Pattern(p).Iwg) {
    case 1:
      // One variance for all observations, so SIGM has no influence on the relative weights here.
      V = pp.Integrated.MeanVariance;
      break;
    case 2: {
      // The mean leans two to one towards the calculated value, and 0.04 m^2 adds 20% of it in
      // quadrature. With sigma 3, Gobs 40 and G 25, m is 30 and V = 9 + 36 = 45.
      const float m = (Gobs + 2.0f * G) / 3.0f;
      V = sigma * sigma + 0.04f * m * m;
      break;
    }
    case 3: {
      const auto& c = WGHT(p).Coeff;  // a, b, c, d, e, f
      const float t = REFS(r, 4, p);
      // c[5] is the share of the observation in P: 0 takes the calculated value alone, 1 the
      // observed one alone.
      const float P = c[5] * Gobs + (1.0f - c[5]) * G;
      V = sigma * sigma + c[3] + c[4] * t + (c[0] * P) * (c[0] * P) + c[1] * P;
      // A negative c[2] gives q = 0 at t = 0 and lets it rise towards 1, which plays down the low
      // angles. A positive one makes q grow from 1 with t. Between the two limits q stays 1.
      if (c[2] < -1.0e-4f) q = 1.0f - std::exp(c[2] * t * t);
      else if (c[2] > 1.0e-4f) q = std::exp(c[2] * t * t);
      break;
    }
    default:
      break;
  }
  // Chi2_Int is stored after a walk has ended, so all variances of one walk are scaled by the same
  // earlier value. The 0.1 limit keeps an unset or tiny chi2 from shrinking the variance towards
  // zero.
  if (pp.RMu[2] > 0.9f && pp.Integrated.Chi2_Int > 0.1f) V *= pp.Integrated.Chi2_Int;
  return V;
}

// Numerators of one kind of factor, all observations or one part of them.
struct Numerators {
  float rf = 0, rf2 = 0, rf2w = 0, w_y2 = 0;
};

// Mode 0 writes to the screen and the .out, while the final call writes to the summary and the
// .out. Flipping ratios have their own wording and return before the intensity part.
void Write_Report(int p, int j, int mode, const Integrated_Result& res) {
  const auto& pp = Phase_Pattern(j, p);
  const auto& data = pp.Integrated;
  const float RMub = pp.RMu[1];
  using Run_IO::Write_Message_Value;
  if (data.Itypdata == 2) {
    const auto block = [&](int unit) {
      using platform::Write;
      Write(unit, "(A,I3)", " => Phase:", j);
      Write(unit, "(A,G11.4)", " =>    RFlip-factor      = 100 x      Sum{ |Flipobs-Flipcalc|}   /Sum{ |Flipobs|}        = ", res.RFlip);
      Write(unit, "(A,G11.4)", " =>    RFlipW-factor     = 100 x SQRT(Sum{w|Flipobs-Flipcalc|^2} /Sum{w|Flipobs|^2})     = ", res.RFlipW);
      Write(unit, "(A,G11.4)", " =>    R(1-Flip)-factor  = 100 x      Sum{ |Flipobs-Flipcalc|}   /Sum{ |1.0-Flipobs|}    = ", res.RF2);
      Write(unit, "(A,G11.4)", " =>    R(1-Flip)W-factor = 100 x SQRT(Sum{w|Flipobs-Flipcalc|^2} /Sum{w|1.0-Flipobs|^2}) = ", res.RF2w);
      Write(unit, "(A,G11.4)", " =>    Chi2(I+/I-)       =           (Sum{w|Flipobs-Flipcalc|^2})/(N-P)                  = ", res.Chi2);
      Write(unit, "(A,I6,A,F6.2,A)", " =>  N_eff Reflect.: ", res.N_eff, " with Rflip >", RMub, " sigma");
    };
    if (mode == 0) {
      Write_Message_Value(" => Phase:", j, 0.0f, 1);
      Write_Message_Value(" =>    R(Flip)   -factor : ", 0, res.RFlip, 2);
      Write_Message_Value(" =>    R(Flip)W  -factor : ", 0, res.RFlipW, 2);
      Write_Message_Value(" =>    R(1-Flip) -factor : ", 0, res.RF2, 2);
      Write_Message_Value(" =>    R(1-Flip)W-factor : ", 0, res.RF2w, 2);
      Write_Message_Value(" =>    Chi2(I+/I-)       : ", 0, res.Chi2, 2);
      Write_Message_Value(" =>    N_eff Reflections : ", res.N_eff, RMub, 3, "* sigma < Int");
      block(Out_Unit);
    } else {
      block(Sum_Unit);
      block(Out_Unit);
      // The sums behind R_Mag are gathered in the final call alone, so the factor is not reported
      // in mode 0.
      if (std::abs(Job.Fou[std::size_t(p - 1)]) == 6) {
        for (int u : {Sum_Unit, Out_Unit})
          platform::Write(u, "(A,G11.4)",
                          " =>    R_Mag-factor      = 100 x      Sum(||Fmag(obs)|-|Fmag(cal)||)/Sum(|Fmag(obs)|)    =",
                          res.R_Mag);
        Write_Message_Value(" =>    R_Mag-factor(%)   : ", 0, res.R_Mag, 2);
      }
    }
    return;
  }
  const bool powder = std::abs(pp.iPow) >= 2;
  const bool vectors = Phase(j).Nvk != 0;
  if (mode == 0) {
    Write_Message_Value(" => Phase:", j, 0.0f, 1);
    Write_Message_Value(" =>    RF2 -factor : ", 0, res.RF2, 2);
    Write_Message_Value(" =>    RF2w-factor : ", 0, res.RF2w, 2);
    if (!powder) Write_Message_Value(" =>    RF  -factor : ", 0, res.RF, 2);
    Write_Message_Value(" =>    Chi2(Intens): ", 0, res.Chi2, 2);
    Write_Message_Value(" =>  N_eff Reflect.: ", res.N_eff, RMub, 3, "* sigma < Int");
    if (vectors && !powder) {
      Write_Message_Value(" => RF2-satellites : ", 0, res.RF2_Sat, 2);
      Write_Message_Value(" => RF -satellites : ", 0, res.RF_Sat, 2);
    }
  }
  // The record's format is put together at run time from its two halves.
  static const std::string Single_Head =
      "(' => Phase:',i3/' =>    RF2 -factor : ',g10.3/' =>    RF2w-factor : ',g10.3/ ' =>    RF  -factor : ',g10.3/' =>    Chi2(Intens): ',g10.3/' =>  N_eff Reflect.: ',i6,";
  static const std::string Single_Tail = "' with I >',f6.2,' sigma')";
  static const std::string Powder_Format =
      "(' => Phase:',i3/' =>    RF2 -factor : ',g10.3/' =>    RF2w-factor : ',g10.3/ ' =>    Chi2(Intens): ',g10.3/' =>  N_eff Reflect.: ',i6,' with I >',f6.2,' sigma')";
  const std::string format = Single_Head + Single_Tail;
  // The values must follow the order of the format's fields. The powder format has no RF field, so
  // its call passes one value fewer.
  const auto record = [&](int unit) {
    if (powder) platform::Write(unit, Powder_Format, j, res.RF2, res.RF2w, res.Chi2, res.N_eff, RMub);
    else platform::Write(unit, format, j, res.RF2, res.RF2w, res.RF, res.Chi2, res.N_eff, RMub);
  };
  if (mode == 0) {
    record(Out_Unit);
    return;
  }
  record(Sum_Unit);
  record(Out_Unit);
  if (!vectors) return;
  for (int u : {Sum_Unit, Out_Unit}) {
    platform::Write(u, "(A,G10.3)", " =>    RF2 - fundamental reflections: ", res.RF2_Fund);
    platform::Write(u, "(A,G10.3)", " =>    RF  - fundamental reflections: ", res.RF_Fund);
    platform::Write(u, "(A,G10.3)", " =>    RF2w- fundamental reflections: ", res.RF2w_Fund);
  }
  for (int u : {Sum_Unit, Out_Unit}) {
    platform::Write(u, "(A,G10.3)", " =>    RF2 - satellite   reflections: ", res.RF2_Sat);
    platform::Write(u, "(A,G10.3)", " =>    RF  - satellite   reflections: ", res.RF_Sat);
    platform::Write(u, "(A,G10.3)", " =>    RF2w- satellite   reflections: ", res.RF2w_Sat);
  }
}

}  // namespace

// Compares the observations with the FF and CORR already stored for the phase and does not
// calculate structure factors itself. Mode 0 reports and measures the largest residual, mode 1
// also produces the final outputs, and any other mode updates the stored results without a report.
// It writes to shared state: the weighted sums and Chi2_Int of the phase, RF2_Intens,
// Last_Integrated and, when plotting, the pattern's profile arrays.
void Integrated_R_Factors(int p, int j, int mode, int plot) {
  auto& pp = Phase_Pattern(j, p);
  auto& data = pp.Integrated;
  const auto& ph = Phase(j);
  const bool final_call = mode == 1;
  const bool flipping = data.Itypdata == 2;
  const bool ratio_scale_inside = Integrated_Intensities::Flipping_Ratio_Phase(p, j);
  const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };

  // Twin domains: the fractions of domains 1..N-1 are refined, the last one completes 1.
  const int N = ph.N_Domains;
  if (N > 0) {
    Domain_Fractions[0] = 0.0f;
    for (int n = 1; n <= 23; ++n)
      Domain_Fractions[std::size_t(n)] = value(Integrated_Intensities::Scale_Slot_Table[std::size_t(n + 1)]);
    // With N = 3 and refined fractions 0.5 and 0.3, domain 3 gets 0.2, replacing whatever was read
    // from its slot above.
    float others = 0.0f;
    for (int n = 1; n < N && n <= 23; ++n) others += Domain_Fractions[std::size_t(n)];
    if (N <= 23) Domain_Fractions[std::size_t(N)] = 1.0f - others;
  }

  // The phase's block: phase 1 at the top of the arrays, each later phase below it.
  int C = 0, T = 0;
  // C counts the observations down to and including phase j, T those of all phases. With MaxREFLX
  // 1000 and phases of 100 and 50 observations, phase 1 has rows 901 to 1000 and phase 2 rows 851
  // to 900.
  for (int q = 1; q <= Job.Nph; ++q) {
    const int nq = Phase_Pattern(q, p).Integrated.Nobs_Phase;
    T += nq;
    if (q <= j) C += nq;
  }
  const int base = std::max(MaxREFLX - C, 0);
  const int first = base + 1, last = base + data.Nobs_Phase;

  Numerators all, fund, sat;
  // These denominators contain the weights, which can depend on G, so they are summed afresh in
  // each walk. SumF2 and SumF are taken as they stand.
  data.SumF2w = data.SumF2w_Fund = data.SumF2w_Sat = 0.0f;
  int n_eff = 0;
  if (mode == 0) Max_Weighted_Residual = 0.0f;
  // The contamination is applied when its slot is being refined, even from a value of zero, or
  // when its fixed value is noticeable.
  const bool half = pp.Slots.Lcode[std::size_t(Half_Lambda_Slot - 1)] != 0 || value(Half_Lambda_Slot) > 1.0e-4f;
  const float RMub = pp.RMu[1];
  const int ls2 = Job.Ls2[std::size_t(p - 1)], ipr = Job.Ipr[std::size_t(p - 1)];
  const bool plot_points = ls2 == 4 && ipr >= 0;

  Intensity_Listing::Final_Outputs out(p, j);
  if (final_call) out.Start();

  float G = 0.0f;
  int group_top = 0, half_count = 0, plot_count = 0;
  float rmag_num = 0.0f, rmag_den = 0.0f;
  // G and group_top live across iterations: members add to G until the closing row at the lowest
  // index compares the sum with the observation. The bottom row of the block must be a closing
  // one, since a group still open when the loop ends enters no sum.
  for (int r = last; r >= first; --r) {
    const int cod = ICOD(r, p);
    const int acod = std::min(std::abs(cod), 24);
    // A flipping ratio carries its scale inside (on the magnetic structure factor): the ratio
    // listed and fitted is the one the pass computes.
    float s = ratio_scale_inside ? 1.0f
              : N > 0            ? value(1) * Domain_Fractions[std::size_t(std::min(acod, 23))]
                                 : value(Integrated_Intensities::Scale_Slot_Table[std::size_t(acod)]);
    const bool dropped = cod == 0 && !half;
    // A row with code 0 has no scale number of its own, so the number in IWW selects the slot.
    if (cod == 0 && half) s = value(Integrated_Intensities::Scale_Slot_Table[std::size_t(std::min(std::abs(IWW(r, p)), 24))]);
    float half_part = 0.0f;
    // The harmonics were stored below the pattern's whole block, one for each observation
    // that has one, in walk order.
    if (half && IWW(r, p) != 0) {
      ++half_count;
      // With MaxREFLX 1000 and T = 150 the first harmonic is at 849 and the next at 848. The
      // counter has to advance on each row with a nonzero IWW, or later rows would pick up another
      // reflection's harmonic.
      const int i = MaxREFLX - T - half_count;
      if (i >= 1) half_part = s * value(Half_Lambda_Slot) * CORR(i, p) * FF(i, p);
    }
    float gcal = dropped ? 0.0f : s * CORR(r, p) * FF(r, p) + half_part;
    // The magnetic parts sit in the top MaxREFLX elements of BK. With MaxPOINT 20000 and MaxREFLX
    // 1000, row 901 reads element 19901.
    const int tail = MaxPOINT - MaxREFLX + r;
    const float gmag = tail >= 1 && tail <= MaxPOINT ? s * BK(tail, p) * CORR(r, p) : 0.0f;
    // This must precede the test on FOBS below: a simulated row with a non-negative value then
    // closes by itself, with its observation equal to G.
    if (Job.Cry == 4) FOBS(r, p) = gcal;
    G += gcal;

    Intensity_Listing::Row row;
    row.r = r;
    row.cod = cod;
    row.gcal = gcal;
    row.gmag = gmag;
    row.half = half_part;
    // A negative FOBS marks a group member, except with iPow 0, where it is an ordinary negative
    // observation and closes its own row. The continue keeps G and group_top for the rows below.
    if (FOBS(r, p) < 0.0f && pp.iPow != 0) {
      if (group_top == 0) group_top = r;
      if (final_call) out.Member(row);
      continue;
    }
    if (group_top == 0) group_top = r;
    const float Gobs = FOBS(r, p), sigma = SIGM(r, p);
    float delta = Gobs - G;
    // With a cut of 3 and sigma 2, an observation of 5 is left out and one of 6 is counted. The
    // code tested is that of the closing row.
    const bool counted = Gobs >= RMub * sigma && cod != 0;
    float wres = 0.0f;
    if (counted) {
      ++n_eff;
      const bool fundamental = IHKL(r, p) == 0;
      Numerators& part = fundamental ? fund : sat;
      // A negative observation counts as F = 0, which keeps the square root defined.
      const float e_rf = std::abs(std::sqrt(std::max(Gobs, 0.0f)) - std::sqrt(std::abs(G)));
      all.rf += e_rf;
      all.rf2 += std::abs(delta);
      part.rf += e_rf;
      part.rf2 += std::abs(delta);
      float q = 1.0f;
      const float V = Observation_Variance(p, j, r, Gobs, G, q);
      const float w = Ratio_Or_Zero(q, V);
      all.rf2w += w * delta * delta;
      part.rf2w += w * delta * delta;
      // The weighted sum for ratios is taken over their distance from 1, as the R(1-Flip)W factor
      // is defined.
      const float y = flipping ? Gobs - 1.0f : Gobs;
      data.SumF2w += w * y * y;
      (fundamental ? data.SumF2w_Fund : data.SumF2w_Sat) += w * y * y;
      if (plot_points && plot_count < MaxPOINT) {
        ++plot_count;
        TXV(plot_count, p) = REFS(r, 4, p);
        Y(plot_count, p) = Gobs;
        YC(plot_count, p) = G;
      }
      // The signed residual, whose square is this observation's term in rf2w. With Gobs 40, G 25
      // and V = 45 it is 15 / sqrt(45) = 2.24, and its square is 5.
      wres = delta * std::sqrt(w);
      if (final_call && flipping) {
        rmag_num += std::abs(std::abs(ALFI(r, p)) - std::abs(ASFA(r, p)));
        rmag_den += std::abs(ALFI(r, p));
      }
    } else {
      delta = 0.0f;
    }
    if (mode == 0) Max_Weighted_Residual = std::max(Max_Weighted_Residual, std::abs(wres));
    if (final_call) {
      row.counted = counted;
      row.Gobs = Gobs;
      row.G = G;
      row.sigma = sigma;
      row.wres = wres;
      out.Closing(row);
      out.Exchange(row, group_top);
    }
    // The next row down starts a new group, so both must be cleared even when the observation was
    // not counted.
    G = 0.0f;
    group_top = 0;
  }

  Integrated_Result res;
  res.N_eff = n_eff;
  res.RF2 = 100.0f * Ratio_Or_Zero(all.rf2, data.SumF2);
  res.RF2w = 100.0f * std::sqrt(Ratio_Or_Zero(all.rf2w, data.SumF2w));
  // The divisor starts from Nobserv, not from the n_eff observations that passed the cut in this
  // walk.
  res.Chi2 = Ratio_Or_Zero(all.rf2w, float(data.Nobserv - Phase_Refined_Parameters(j)));
  res.RF = 100.0f * Ratio_Or_Zero(all.rf, data.SumF);
  data.Chi2_Int = res.Chi2;
  RF2_Intens[std::size_t(j)][std::size_t(p)] = res.RF2;
  if (ph.Nvk != 0) {
    // The limit also protects the plain division for RF_Fund below; the satellite branch does the
    // same with its own sum.
    if (data.SumF_Fund > 1.0f) {
      res.RF2w_Fund = 100.0f * std::sqrt(Ratio_Or_Zero(fund.rf2w, data.SumF2w_Fund));
      res.RF_Fund = 100.0f * fund.rf / data.SumF_Fund;
      res.RF2_Fund = 100.0f * Ratio_Or_Zero(fund.rf2, data.SumF2_Fund);
    }
    if (data.SumF_Sat > 1.0f) {
      res.RF2w_Sat = 100.0f * std::sqrt(Ratio_Or_Zero(sat.rf2w, data.SumF2w_Sat));
      res.RF_Sat = 100.0f * sat.rf / data.SumF_Sat;
      res.RF2_Sat = 100.0f * Ratio_Or_Zero(sat.rf2, data.SumF2_Sat);
    }
  }
  if (flipping) {
    // The denominators are held at 1 or more, so a very small sum cannot inflate the ratio
    // factors.
    res.RFlip = 100.0f * all.rf2 / std::max(1.0f, data.SumR);
    res.RFlipW = 100.0f * std::sqrt(all.rf2w / std::max(1.0f, data.SumRw));
    res.R_Mag = 100.0f * Ratio_Or_Zero(rmag_num, rmag_den);
  }
  Last_Integrated = res;

  if (mode == 0 || mode == 1) Write_Report(p, j, mode, res);
  // Finish closes the listing files and writes the sorted rows, so it has to follow the last
  // Closing and Exchange.
  if (final_call) out.Finish();

  // The points gathered in the walk have replaced the pattern's profile, so NPTS must be set to
  // their number before the plot is redrawn. Refresh_Plot may be null, and then nothing is drawn.
  if (plot_points && Engine_State::Refinement_Controls.Pattern_To_Plot == p) {
    Pattern(p).NPTS = plot_count;
    if (Run_IO::Refresh_Plot != nullptr) Run_IO::Refresh_Plot(plot);
  }
}

}  // namespace Reliability_Factors

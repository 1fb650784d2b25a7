// Agreement factors of the Laue intensities of a phase (every cycle) and, in the final call,
// the listings of every observation: the .out lines, the phase's .prf listing, the badly
// fitted reflections, the Fourier lines, the R-factor report and the correction listing.
//
// Observations with a negative intensity belong to a group: their calculated intensities are
// added to those of the following observations (in reading order) up to the first one with an
// observed intensity, which carries the observation of the whole group.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Laue_Data.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Laue_Data {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;
namespace qs = QZTV_Strings;

namespace {

// Compares the observed and calculated intensities of one phase and turns the differences into
// agreement factors and listings. Write_Intensity_Rfactors walks the observations from the top
// index down, adds up calculated intensities until an observation closes the group, weights the
// difference through Intensity_Variance and collects the totals in Sums. An ordinary cycle makes
// one such pass; the final call makes two, the first only to find the largest difference. FF,
// CORR, BK and the sums of the reader must be filled beforehand. The resulting Chi2_Int stays with
// the phase, where Intensity_Variance may use it to scale later variances.
constexpr int Rfactors_Out_Unit = Engine_Units::Out_Unit, Sum_Unit = 8, Prf_Unit = 17, Fourier_Unit = 9, Bad_Unit = 77;
// Both flags are five characters wide, which keeps the columns of the listing aligned.
const char* const Blank_Flag = "     ";
const char* const Excl_Flag = " Excl";

float Ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// The scale of observation K: with twin domains Scale times the fraction of its domain, else
// the scale of the data set (file) it was read from.
float Scale_Of(int p, int ph, int K) {
  // The selector handed on is the status array ICOD with twin domains, and otherwise IWW, the file
  // number stored by Read_File.
  if (Phase(ph).N_Domains > 0) return Integrated_Intensities::Observation_Scale(p, ph, ICOD(K, p));
  return Integrated_Intensities::Observation_Scale(p, ph, IWW(K, p));
}

// The numerators of the factors: A1 sums the differences of the square roots, A2 those of the
// intensities, chi the weighted squares. The suffix f is for fundamental reflections and s for
// satellites; the denominators are in the phase's Integrated record.
struct Sums {
  float A1 = 0, A2 = 0, chi = 0, A1f = 0, A2f = 0, chif = 0, A1s = 0, A2s = 0, chis = 0;
};

// One line of the .prf listing, held back because the lines are written sorted by stl and not in
// reading order.
struct Prf_Entry {
  float stl, Iobs, G, sigma, r;
  int h, k, l, ivk;
  std::string text;
};

// The title is cut to 150 characters before a leading COMM is dropped, so a long title with that
// keyword keeps at most 146.
std::string Title_Line() {
  std::string_view t = Control_File::PCR_Title;
  t = t.substr(0, std::min<std::size_t>(t.size(), 150));
  if (t.substr(0, 4) == "COMM") t.remove_prefix(4);
  return std::string(qs::Trim(t));
}

// Shares the observed intensity of a group among its members in proportion to their calculated
// parts, by one factor a on all amplitudes. With Iobs = 81 and G = 100, a = 0.9, and a member with
// FF = 25 gets Fc = 5 and Fo = 4.5.
void Fourier_Lines(int p, int ph, const std::vector<int>& group, float Iobs, float G, float sigma) {
  const int fou = std::abs(Job.Fou[std::size_t(p - 1)]);
  // Without a positive calculated sum there is nothing to share by, and Fo is set equal to Fc.
  const float a = G > 0.0f ? std::sqrt(std::max(Iobs, 0.0f) / G) : 1.0f;
  const float e = Iobs > 0.0f ? a * sigma / (2.0f * Iobs) : 0.0f;
  for (int j : group) {
    // An excluded member added nothing to G, so it gets no line.
    if (ICOD(j, p) == 0) continue;
    const auto f = Reflection_Input::Decode_Irefs(std::abs(IREFS(j, p)));
    const float Fc = std::sqrt(std::max(FF(j, p), 0.0f));
    const float Fo = a * Fc;
    // Converts the phase from radians to degrees.
    const float phi = 57.29578f * PHASEN(j, p);
    const float den = Scale_Of(p, ph, j) * CORR(j, p);
    // The error is at least a thousandth of Fo; this floor alone applies when Iobs is not positive
    // or the scale and correction multiply to zero.
    const float sF = std::max(0.001f * Fo, den != 0.0f ? e / den : 0.0f);
    const float stl = REFS(j, 4, p);
    // The magnitude of the code chooses the columns; a code outside 1 to 5 writes nothing.
    switch (fou) {
      case 1: Write(Fourier_Unit, "(3I5,4F10.4)", f.h, f.k, f.l, Fc, phi, Fo, sF); break;
      case 2: Write(Fourier_Unit, "(3I4,2F8.2)", f.h, f.k, f.l, Fo, sF); break;
      case 3: Write(Fourier_Unit, "(3I4,3F10.4,F8.5)", f.h, f.k, f.l, ASFA(j, p), BSFA(j, p), Fo, stl); break;
      case 4: Write(Fourier_Unit, "(3I4,3F12.4)", f.h, f.k, f.l, Fo, Fc, phi); break;
      case 5: Write(Fourier_Unit, "(3I4,5F14.6)", f.h, f.k, f.l, Fc, phi, Fo, sF, stl); break;
      default: break;
    }
  }
}

// Lists the correction records sorted by wavelength. The file has a fixed name and is replaced at
// each call. If it cannot be opened, a message is shown and the run goes on.
void Write_Correction_File() {
  const auto& L = Laue;
  const int unit = platform::Get_Free_Unit_Number();
  platform::Open_Options o;
  o.status = platform::File_Status::Replace;
  o.action = platform::File_Action::Write;
  if (unit < 0 || platform::Open_Unit(unit, "correction_file.inf", o) != 0) {
    Run_IO::Write_Screen_Line(" => Error opening the file correction_file.inf");
    return;
  }
  Write(unit, "(A)", "   h   k   l      Lambda        Flux   Absorption   Efficiency   Extinction");
  // The count is held to the length of the records, so the loop cannot read past them.
  const int n = std::min(L.Nobs_Laue, int(L.Laue_Obs_Lambda.size()));
  std::vector<int> order(std::size_t(std::max(n, 0)));
  if (n > 0) QZTV_Math_General::Sort_R(L.Laue_Obs_Lambda, n, order);
  for (int i = 0; i < n; ++i) {
    // Sort_R returns positions counted from 1, hence the subtraction.
    const std::size_t c = std::size_t(order[std::size_t(i)] - 1);
    Write(unit, "(3I4,5F12.5)", L.Laue_Obs_Hkl[c], L.Laue_Obs_Lambda[c], L.Laue_Obs_Flux[c], L.Laue_Obs_Abs[c],
          L.Laue_Obs_Eff[c], L.Laue_Obs_Ext[c]);
  }
  platform::Close_Unit(unit);
}

void Report_Line(int unit, const char* text, float v) { Write(unit, "(A,G10.3)", text, v); }

}  // namespace

// Gives the variance V and the factor q apart, and the caller forms the weight q/V. The scheme 2
// factor is an argument because the callers use different ones.
float Intensity_Variance(int p, int ph, int K, float Iobs, float Icalc, float scheme2, float& q) {
  const auto& pp = Phase_Pattern(ph, p);
  const float sigma = SIGM(K, p);
  // Only scheme 3 changes q; under the others the weight is plainly 1/V.
  q = 1.0f;
  float v;
  switch (Pattern(p).Iwg) {
    case 1:
      v = pp.Integrated.MeanVariance;
      break;
    case 2: {
      // The calculated value counts twice. Iobs = 90 and Icalc = 105 give P = 100; with sigma = 3
      // and scheme2 = 0.04 the variance is 9 + 400 = 409.
      const float P = (Iobs + 2.0f * Icalc) / 3.0f;
      v = sigma * sigma + scheme2 * P * P;
      break;
    }
    case 3: {
      const auto& c = WGHT(p).Coeff;  // a, b, c, d, e, f
      const float x = REFS(K, 4, p);
      // A negative coefficient lowers the weight of reflections at small sin(theta)/lambda: -4 at
      // x = 0.5 gives q = 1 - exp(-1) = 0.632, and x = 0 gives 0. A positive one raises the weight
      // with x. Values within 0.0001 of zero leave q at 1.
      if (c[2] < -0.0001f)
        q = 1.0f - std::exp(c[2] * x * x);
      else if (c[2] > 0.0001f)
        q = std::exp(c[2] * x * x);
      // The sixth coefficient is the share of Iobs in P; 1/3 gives the same mixture as scheme 2.
      const float P = c[5] * Iobs + (1.0f - c[5]) * Icalc;
      v = sigma * sigma + c[3] + c[4] * x + (c[0] * P) * (c[0] * P) + c[1] * P;
      break;
    }
    default:
      v = sigma * sigma;
      break;
  }
  // The previous chi-square scales the variances on request, once there is one.
  if (pp.RMu[2] > 0.9f && pp.Integrated.Chi2_Int > 0.1f) v *= pp.Integrated.Chi2_Int;
  // The floor keeps q/V finite and its root defined, even where the terms of scheme 3 add up to
  // zero or less.
  return std::max(v, 1.0e-10f);
}

// Besides writing, a call replaces the phase's SumF2w sums, Chi2_Int and R_Bragg, the plot arrays
// when plotting is on, and, in a simulation, the observed intensities themselves.
void Write_Intensity_Rfactors(int p, int ph, int mode, int cycle) {
  auto& pt = Pattern(p);
  auto& pp = Phase_Pattern(ph, p);
  auto& d = pp.Integrated;
  const auto& phase = Phase(ph);
  const bool final_call = mode == 1;
  const bool simulate = Job.Cry == 4;
  const int prf = pt.Prf, fou = Job.Fou[std::size_t(p - 1)];
  const bool plot = Job.Ls2[std::size_t(p - 1)] == 4 && Job.Ipr[std::size_t(p - 1)] >= 0;
  const bool fourier = final_call && fou != 0 && Job.Cry != 0 && d.Itypdata != 2;
  // The observations of the phase: its block, or with multiphase data those that carry its
  // number, wherever the reading placed them.
  const int top = Observation_Top(), bottom = Observation_Bottom(p);
  const float rmub = pp.RMu[1];

  Sums S;
  float max_dif_sig = 0.0f, bad_reference = 0.0f;
  std::vector<Prf_Entry> prf_entries;
  int npoints = 0;

  // One pass over the block in reading order: `listing` writes, `counting` sums.
  auto pass = [&](bool listing, bool counting) {
    // The running sum and the member list live across iterations, since a group can span several
    // observations.
    float G = 0.0f;
    std::vector<int> group;
    // The index must fall: that is the reading order, and going upwards would attach the members
    // of a group to the wrong closing observation.
    for (int K = top; K >= bottom; --K) {
      // Observations of other phases are passed over without closing an open group.
      if (Observation_Phase(p, K) != ph) continue;
      const auto f = Reflection_Input::Decode_Irefs(std::abs(IREFS(K, p)));
      const int ivk = IHKL(K, p), cod = ICOD(K, p);
      const float s = Scale_Of(p, ph, K);
      float Ical = 0.0f, Imag = 0.0f;
      const char* flag = Blank_Flag;
      if (cod != 0) {
        Ical = FF(K, p) * s * CORR(K, p);
        // The magnetic part is kept in a point array, shifted so that the last reflection index
        // falls on the last point index: with MaxPOINT = 5000 and MaxREFLX = 1000, K = 998 is read
        // at 4998.
        Imag = BK(K + MaxPOINT - MaxREFLX, p) * s * CORR(K, p);
        // Must come before Iobs is read below, so that the simulated value is the one compared and
        // listed in this same pass.
        if (simulate) FOBS(K, p) = Ical;
      } else {
        flag = Excl_Flag;
      }
      // Members with calculated 80 and 70 and a negative Iobs, followed by one with calculated 90
      // and Iobs = 250, give G = 240 and a difference of 10 for the whole group.
      G += Ical;
      group.push_back(K);
      const float Iobs = FOBS(K, p), sigma = SIGM(K, p), stl = REFS(K, 4, p), lambda = REFS(K, 5, p);
      const std::string extra(qs::Trim(extraSXinfo(K, p)));
      if (Iobs < 0.0f) {
        if (listing)
          Write(Rfactors_Out_Unit, "(4I4,I6,13X,F13.4,F14.4,14X,F12.5,A,2F14.5,A)", f.h, f.k, f.l, ivk, cod, Ical, Imag, CORR(K, p), flag,
                stl, lambda, "  " + extra);
        // Leaves before the reset at the end of the loop, so G and the members carry over to the
        // next observation. A group still open when the loop ends is not scored.
        continue;
      }
      float D = Iobs - G, r = 0.0f;
      // Excluded is the starting assumption, so an observation too weak for the sigma limit is
      // also listed with this flag and with a difference of 0.
      flag = Excl_Flag;
      // The status of the closing observation decides for the whole group.
      if (Iobs >= rmub * sigma && cod != 0) {
        if (counting && plot) {
          ++npoints;
          if (npoints <= MaxPOINT) {
            Y(npoints, p) = Iobs;
            YC(npoints, p) = G;
            TXV(npoints, p) = stl;
          }
        }
        float q = 1.0f;
        const float V = Intensity_Variance(p, ph, K, Iobs, G, 0.04f, q);
        const float w = q / V;
        if (counting) {
          // G is taken without its sign because a root is drawn from it; Iobs cannot be negative
          // here.
          const float a1 = std::abs(std::sqrt(Iobs) - std::sqrt(std::abs(G))), a2 = std::abs(D);
          S.A1 += a1;
          S.A2 += a2;
          S.chi += w * D * D;
          // The weighted denominator is summed with the same w as chi, since in schemes 2 and 3
          // the weight changes with the calculated intensity.
          d.SumF2w += w * Iobs * Iobs;
          if (ivk == 0) {
            S.A1f += a1;
            S.A2f += a2;
            S.chif += w * D * D;
            d.SumF2w_Fund += w * Iobs * Iobs;
          } else {
            S.A1s += a1;
            S.A2s += a2;
            S.chis += w * D * D;
            d.SumF2w_Sat += w * Iobs * Iobs;
          }
        }
        flag = Blank_Flag;
        // The signed difference in units of its weighted error; its square is the term added to
        // chi. D = 10, V = 25 and q = 1 give r = 2 and a term of 4.
        r = D * std::sqrt(q / V);
      } else {
        D = 0.0f;
      }
      max_dif_sig = std::max(max_dif_sig, std::abs(r));
      if (listing) {
        // In this mode the calculated part of the closing member goes on one line and the totals
        // of the group on a second.
        if (pp.iPow == 1) {
          Write(Rfactors_Out_Unit, "(4I4,I6,13X,F13.4,F14.4,14X,F12.5,A,2F14.5)", f.h, f.k, f.l, ivk, cod, Ical, Imag, CORR(K, p), flag,
                stl, lambda);
          Write(Rfactors_Out_Unit, "(22X,2F13.4,14X,F14.4)", Iobs, G, r);
        } else {
          Write(Rfactors_Out_Unit, "(4I4,I6,2F13.4,2F14.4,F12.5,A,2F14.5)", f.h, f.k, f.l, ivk, cod, Iobs, Ical, Imag, r, CORR(K, p), flag,
                stl, lambda);
        }
        // This compares addresses, not text. It works because flag is only set from the two named
        // constants, so a literal with the same blanks must not be assigned to it.
        if (prf != 0 && flag == Blank_Flag)
          prf_entries.push_back({stl, Iobs, G, sigma, r, f.h, f.k, f.l, ivk, "  " + extra.substr(0, std::min<std::size_t>(60, extra.size()))});
        // With a largest difference of 5 only those beyond 3 are listed. If all differences are
        // zero, none is.
        if (!simulate && std::abs(r) > 0.6f * bad_reference)
          Write(Bad_Unit, "(4I4,I6,2F13.4,F14.4)", f.h, f.k, f.l, ivk, cod, Iobs, G, r);
        if (fourier) Fourier_Lines(p, ph, group, Iobs, G, sigma);
      }
      // The reset follows every observation that is not negative, accepted or not, so a rejected
      // group does not leak into the next.
      G = 0.0f;
      group.clear();
    }
  };

  // The passes below add to these sums, so the values left by the reader or the previous cycle
  // must go first.
  d.SumF2w = d.SumF2w_Fund = d.SumF2w_Sat = 0.0f;
  if (final_call) {
    if (prf != 0) {
      Run_IO::Open_Job_File(11, p, -ph);
      if (Run_IO::IO_Error_Flag) {
        Run_IO::Stop_With_Message(Run_IO::IO_Error_Message, 1);
        return;
      }
      Write(Prf_Unit, "(A)", Title_Line());
      Write(Prf_Unit, "(A)",
            " Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   iv"
            "        Additional information            ");
    }
    if (std::abs(fou) == 1 || std::abs(fou) == 2)
      Write(Fourier_Unit, "(A,I3,1X,A)", " Phase No.: ", ph, phase.Phase_Name.substr(0, std::min<std::size_t>(30, phase.Phase_Name.size())));
    Write(Rfactors_Out_Unit, "(A)", " => Ical= scale*Corr*F2=scale*Lp*Flux*Abs*Eff*Ext*F2");
    Write(Rfactors_Out_Unit, "(A)",
          "   h   k   l ivk   cod      Iobs         Ical       Ical(mag)"
          "     Dif/sig  Flux.Ext.Abs.Eff    Sinthet/lamb     Lambda ");
    if (!simulate) {
      platform::Open_Options o;
      o.status = platform::File_Status::Replace;
      o.action = platform::File_Action::Write;
      const std::string name = std::string(qs::Trim(Run_IO::Job_Code)) + "_bad_refl.hkl";
      if (platform::Open_Unit(Bad_Unit, name, o) != 0) {
        Run_IO::Stop_With_Message(" => Error opening file: " + name, 1);
        return;
      }
      Write(Bad_Unit, "(A)", "  LIST OF REFLECTIONS WITH DELTA/SIGMA > 0.60*max(DELTA/SIGMA)");
      Write(Bad_Unit, "(A)", "  ------------------------------------------------------------");
      Write(Bad_Unit, "(A)", "  => PCR-file:" + std::string(qs::Trim(Run_IO::Job_Code)) + ".pcr");
      Write(Bad_Unit, "(A)", "  => Ical= scale*Corr*F2=scale*Lp*Flux*Abs*Eff*Ext*F2");
      Write(Bad_Unit, "(A)", "   h   k   l ivk   cod       Iobs          Ical       Dif/sig   ");
    }
    // Neither lists nor sums; it only finds the largest difference, which the threshold of the bad
    // reflections needs before the first line is listed. Counting here as well would double every
    // sum.
    pass(false, false);
    bad_reference = max_dif_sig;
    pass(true, true);
    if (prf != 0) {
      const int n = int(prf_entries.size());
      std::vector<float> keys(static_cast<std::size_t>(n));
      std::vector<int> order(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) keys[std::size_t(i)] = prf_entries[std::size_t(i)].stl;
      QZTV_Math_General::Sort_R(keys, n, order);
      for (int i = 0; i < n; ++i) {
        const auto& e = prf_entries[std::size_t(order[std::size_t(i)] - 1)];
        Write(Prf_Unit, "(F12.5,4F12.2,3I4,I5,A)", e.stl, e.Iobs, e.G, e.sigma, e.r, e.h, e.k, e.l, e.ivk, e.text);
      }
    }
  } else {
    pass(false, true);
  }
  if (plot) {
    pt.NPTS = npoints;
    Run_IO::Refresh_Plot(cycle);
  }
  if (final_call) {
    // A phase of its own reflection file merges it with its group and its own report.
    const std::string own_report = Run_IO::Phase_Pattern_File_Name(p, ph, Job.Nph, ".mrg");
    // The merge waits for the last phase, so that the lines of all phases are in the file, unless
    // the phase has a report of its own. The flush before it ensures that no buffered line is left
    // out.
    if (fou == 5 && Job.Cry != 0 && (ph == Job.Nph || !own_report.empty())) {
      platform::Flush_Unit(Fourier_Unit);
      Integrated_Intensities::Merge_Equivalent_Reflections(Fourier_Unit, ph, own_report);
      platform::Close_Unit(Fourier_Unit);
    }
    if (!simulate) platform::Close_Unit(Bad_Unit);
    if (prf != 0) platform::Close_Unit(Prf_Unit);
    if ((std::abs(phase.Jbt) == 1 || Engine_State::Phase_Kind(phase.Jbt).conical_spiral) && phase.Mag_Merge) {
      float rf = 0.0f;
      Integrated_Intensities::Write_Merged_Intensities(p, ph, rf);
    }
  }
  // Agreement factors; a factor whose sum or degrees of freedom are zero is reported as 0.
  const float RF2w = 100.0f * std::sqrt(Ratio(S.chi, d.SumF2w));
  // The degrees of freedom are the observed reflections less the parameters of this phase. With
  // more parameters than observations the result is negative, and Intensity_Variance, which asks
  // for more than 0.1, then does not scale by it.
  d.Chi2_Int = Ratio(S.chi, float(d.Nobserv - Laue.Npar_Phase[std::size_t(ph - 1)]));
  const float RF = 100.0f * Ratio(S.A1, d.SumF), RF2 = 100.0f * Ratio(S.A2, d.SumF2);
  pp.R_Bragg = RF2;
  float RF2f = 0, RFf = 0, RF2wf = 0, RF2s = 0, RFs = 0, RF2ws = 0;
  if (phase.Nvk != 0) {
    // Sums of 1 or less are too small to divide by, and the factors of that class stay 0.
    if (d.SumF_Fund > 1.0f) {
      RF2wf = 100.0f * std::sqrt(Ratio(S.chif, d.SumF2w_Fund));
      RFf = 100.0f * Ratio(S.A1f, d.SumF_Fund);
      RF2f = 100.0f * Ratio(S.A2f, d.SumF2_Fund);
    }
    if (d.SumF_Sat > 1.0f) {
      RF2ws = 100.0f * std::sqrt(Ratio(S.chis, d.SumF2w_Sat));
      RFs = 100.0f * Ratio(S.A1s, d.SumF_Sat);
      RF2s = 100.0f * Ratio(S.A2s, d.SumF2_Sat);
    }
  }
  // Chi2_Int and R_Bragg are already stored at this point, so ordinary cycles update them without
  // printing a report.
  if (!final_call) return;
  for (int unit : {Rfactors_Out_Unit, Sum_Unit}) {
    Write(unit, "(A)", "");
    Write(unit, "(A)", "     -----------------------------------------------------");
    Write(unit, "(A,I3)", "     R-Factors and Chi2 for Integrated Intensity Pattern #", p);
    Write(unit, "(A)", "     -----------------------------------------------------");
  }
  for (int unit : {Sum_Unit, Rfactors_Out_Unit}) {
    Write(unit, "(A,I3)", " => Phase:", ph);
    Report_Line(unit, " =>    RF2 -factor : ", RF2);
    Report_Line(unit, " =>    RF2w-factor : ", RF2w);
    if (std::abs(pp.iPow) > 1) Report_Line(unit, " =>    RF  -factor : ", RF);
    Report_Line(unit, " =>    Chi2(Intens): ", d.Chi2_Int);
  }
  if (std::abs(pp.iPow) > 1 && phase.Nvk != 0) {
    for (int unit : {Sum_Unit, Rfactors_Out_Unit}) {
      Report_Line(unit, " =>    RF2 - fundamental reflections: ", RF2f);
      Report_Line(unit, " =>    RF  - fundamental reflections: ", RFf);
      Report_Line(unit, " =>    RF2w- fundamental reflections: ", RF2wf);
    }
    for (int unit : {Sum_Unit, Rfactors_Out_Unit}) {
      Report_Line(unit, " =>    RF2 - satellite   reflections: ", RF2s);
      Report_Line(unit, " =>    RF  - satellite   reflections: ", RFs);
      Report_Line(unit, " =>    RF2w- satellite   reflections: ", RF2ws);
    }
  }
  Write_Correction_File();
}

}  // namespace Laue_Data

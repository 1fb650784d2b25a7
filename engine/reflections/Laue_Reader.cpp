// The raw intensity files of a Laue pattern: one observation per data line, stored from the
// top of the pattern's reflection arrays down with its status (usable, magnetic only,
// excluded), the file it came from, and the sums the agreement factors rest on.
#include "crystal/QZTV_Reflections.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Laue_Data.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Laue_Data {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;
namespace qs = QZTV_Strings;

// Loads the raw intensity files of a Laue pattern into the shared reflection arrays and prepares
// the counts and sums that the agreement factors divide by. Read_Laue_Intensities is the entry: it
// clears the phase's sums, runs Read_File over the files if the pattern has not been read in this
// job, sets Nobs_Phase and then lets Phase_Sums add up the phase's observations.
// Observation_Bottom, Block_Base and Observation_Phase derive the layout of the arrays from the
// Nobs_Phase counts, so they give right answers only after those counts are set. This object holds
// the read flags and the state shared through the header.
Laue_State Laue;

namespace {

using Engine_Units::Out_Unit;
// One unit number serves every file in turn, so each path out of Read_File after a successful open
// closes it.
constexpr int File_Unit = 15;

// The limit is reported to the listing and the screen before the stop.
void Too_Many_Reflections() {
  Write(Out_Unit, "(A,I0)", " -> Too many reflections!!! More than :", MaxREFLX);
  Run_IO::Write_Message_Value(" Too many reflections, more than :", MaxREFLX, 0.0f, 1);
  Run_IO::Stop_With_Message(" Too many reflections ", 1);
}

// A status of -1 (magnetic only) passes as well as 1; only 0 is left out. With rmub = 2 and sigma
// = 3 an intensity of 6 is observed and 5.9 is not. Write_Intensity_Rfactors repeats this test,
// and the two must agree, because its differences are divided by the sums formed here.
bool Observed(float I, float sigma, int icod, float rmub) { return I >= rmub * sigma && icod != 0; }

// Reads file j of pattern p; n counts the stored reflections.
void Read_File(int p, int ph, int j, int& n) {
  const auto& pt = Pattern(p);
  const auto& phase = Phase(ph);
  const float dmin = Phase_Pattern(ph, p).Phase_Dlim;
  const std::string name(qs::Trim(pt.Intensity_Files[std::size_t(j - 1)]));
  platform::Open_Options o;
  o.status = platform::File_Status::Old;
  o.action = platform::File_Action::Read;
  if (platform::Open_Unit(File_Unit, name, o) != 0) {
    Run_IO::Write_Screen_Line(" => Error opening the Laue intensity file " + name);
    Run_IO::Stop_With_Message(" => Error opening the Laue intensity file " + name, 1);
    return;
  }
  std::string line;
  platform::Read_Line(File_Unit, line);  // title
  Run_IO::Write_Screen_Line(" => Reading Laue intensities from file " + name);
  const bool kvec = phase.Nvk != 0, multiphase = pt.Multiphase_Sxtal;
  // The values after the indices are nine numbers, and a tenth, the phase number, with multiphase
  // data.
  const int nvals = 9 + (multiphase ? 1 : 0);
  while (platform::Read_Line(File_Unit, line) == 0) {
    if (!line.empty() && (line[0] == '!' || line[0] == '#')) continue;
    if (qs::Trim(line).empty()) continue;
    int h = 0, k = 0, l = 0, ivk = 0;
    std::vector<float> v(std::size_t(nvals), 0.0f);
    const int ios = kvec ? platform::List_Read(line, h, k, l, ivk, v) : platform::List_Read(line, h, k, l, v);
    // A line that cannot be read ends this file without a message; the observations stored so far
    // are kept and the next file is still read.
    if (ios != 0) break;
    // Four zeros mark the end of the data. The satellite 0 0 0 of a propagation vector has ivk
    // different from 0 and is read as an ordinary observation.
    if (h == 0 && k == 0 && l == 0 && ivk == 0) break;
    const float I = v[0], dsp = v[3], beta = v[5], lambda = v[6];
    float sigma = v[1];
    // This test comes before the count, so a reflection below the d limit takes no place in the
    // arrays.
    if (dmin > dsp) continue;
    // The three indices share one packed integer with the phase number, so one outside the range
    // could not be recovered by Decode_Irefs later.
    if (!Reflection_Input::Index_Packs(h) || !Reflection_Input::Index_Packs(k) || !Reflection_Input::Index_Packs(l)) {
      platform::Close_Unit(File_Unit);
      Run_IO::Stop_With_Message(" => Reflection index outside -128 to 127 in file " + name, 1);
      return;
    }
    ++n;
    if (n > MaxREFLX) {
      platform::Close_Unit(File_Unit);
      Too_Many_Reflections();
      return;
    }
    // The first observation goes to MaxREFLX and each later one a place lower: with MaxREFLX =
    // 1000, n = 1 gives K = 1000 and n = 3 gives K = 998. n runs on across files and phases, so
    // blocks follow each other without gaps.
    const int K = std::max(MaxREFLX - n, 0) + 1;
    // A sigma that is zero or negative is replaced, since Phase_Sums divides by it.
    if (sigma < 1.0e-8f) sigma = 2.0f;
    IREFS(K, p) = Reflection_Input::Pack_Irefs(h, k, l, 1, ph);
    IHKL(K, p) = ivk;
    FOBS(K, p) = I;
    SIGM(K, p) = sigma;
    HALFG(K, p) = v[2];
    HALFL(K, p) = dsp;
    // This is sin(theta)/lambda = 1/(2d), so d = 2 gives 0.25; it needs no wavelength. A d of zero
    // is stored as 0 instead of dividing by it.
    REFS(K, 4, p) = dsp > 0.0f ? 0.5f / dsp : 0.0f;
    ALFI(K, p) = v[4];
    BETI(K, p) = beta;
    REFS(K, 5, p) = lambda;
    // By Bragg's law 2d/lambda = 1/sin(theta), so this is 1/sin^2(theta): d = 2 and lambda = 1
    // give 16, for sin(theta) = 0.25.
    REFS(K, 3, p) = lambda != 0.0f ? 4.0f * (dsp / lambda) * (dsp / lambda) : 0.0f;
    SL_I(K, p) = v[7];
    DL_I(K, p) = v[8];
    if (multiphase) Code_ph(K, p) = std::int8_t(int(v[9]));
    // Keeps the file number, by which Scale_Of later finds the scale of the data set.
    IWW(K, p) = j;
    int icod = 1;
    const int jbt = phase.Jbt;
    if (QZTV_Reflections::Hkl_Is_Absent({h, k, l}, phase.Phase_Space_Group) && (jbt == 0 || jbt == 4 || jbt == 10)) {
      // A reflection forbidden by the space group can still carry magnetic intensity, so in a
      // phase with a magnetic part it stays in use with status -1.
      if (phase.TimeRev_Flag == 1 || phase.MagMat != 0) {
        icod = -1;
      } else {
        icod = 0;
        Write(Out_Unit, "(A,3I4,A,F12.2,A,F12.2,A,I2,A)", " -> Reflection: (", h, k, l, ") with intensity:", I, "(", sigma,
              ")  of set ", j, " is forbidden (excluded)");
      }
    }
    // The wavelength limits are tested last and override the status set above, magnetic only
    // included. The observation keeps its place in the arrays with status 0.
    if (lambda < pt.Lambda_min || lambda > pt.Lambda_max) {
      icod = 0;
      Write(Out_Unit, "(A,3I4,A,F12.2,A,F12.2,A,I2,A)", " -> Reflection: (", h, k, l, ") with intensity:", I, "(", sigma,
            ")  of set ", j, " is excluded");
      Write(Out_Unit, "(A,F8.5)", "    because it is outside then considered wavelength range. Observed Lambda =", lambda);
    }
    ICOD(K, p) = icod;
  }
  platform::Close_Unit(File_Unit);
}

// The counts and sums of phase ph over its observed reflections: those of its block, or with
// multiphase data those that carry its number (all of them sit in the block of the phase that
// read the files).
void Phase_Sums(int p, int ph) {
  auto& d = Phase_Pattern(ph, p).Integrated;
  const float rmub = Phase_Pattern(ph, p).RMu[1];
  const int bottom = Observation_Bottom(p);
  for (int K = Observation_Top(); K >= bottom; --K) {
    const float I = FOBS(K, p), sigma = SIGM(K, p);
    if (Observation_Phase(p, K) != ph || !Observed(I, sigma, ICOD(K, p), rmub)) continue;
    // A negative intensity can pass the test when rmub is zero or negative, so it is cut to 0
    // before the root.
    const float w2 = (I / sigma) * (I / sigma), f = std::sqrt(std::max(I, 0.0f));
    d.SumF2 += I;
    d.SumF2w += w2;
    d.SumF += f;
    d.Nobserv += 1;
    // Only the sum of the variances so far; Read_Laue_Intensities divides it by Nobserv
    // afterwards.
    d.MeanVariance += sigma * sigma;
    // Index 0 of the propagation vector means a fundamental reflection, any other value a
    // satellite.
    if (IHKL(K, p) == 0) {
      d.Nobs_Fund += 1;
      d.SumF2_Fund += I;
      d.SumF2w_Fund += w2;
      d.SumF_Fund += f;
    } else {
      d.Nobs_Sat += 1;
      d.SumF2_Sat += I;
      d.SumF2w_Sat += w2;
      d.SumF_Sat += f;
    }
  }
}

}  // namespace

void Start_Laue_Job() { Laue.Laue_Read_Flag.fill(false); }

int Observation_Top() { return MaxREFLX; }

// The lowest index in use over all phases. Without observations it is MaxREFLX + 1, above
// Observation_Top, so loops from top to bottom do not run.
int Observation_Bottom(int p) {
  int total = 0;
  for (int q = 1; q <= Engine_State::Job.Nph; ++q) total += Phase_Pattern(q, p).Integrated.Nobs_Phase;
  return std::max(MaxREFLX - total, 0) + 1;
}

// With MaxREFLX = 1000 and blocks of 3 and 2 observations the bases are 997 and 995: phase 1 holds
// 998 to 1000 and phase 2 holds 996 to 997. The base itself is outside the block.
int Block_Base(int p, int ph) {
  int upto = 0;
  for (int q = 1; q <= ph; ++q) upto += Phase_Pattern(q, p).Integrated.Nobs_Phase;
  return std::max(MaxREFLX - upto, 0);
}

int Observation_Phase(int p, int K) {
  if (Pattern(p).Multiphase_Sxtal) return Code_ph(K, p);
  for (int q = 1; q <= Engine_State::Job.Nph; ++q) {
    const int b = Block_Base(p, q);
    if (K > b && K <= b + Phase_Pattern(q, p).Integrated.Nobs_Phase) return q;
  }
  // Outside every block the answer is 0, which matches no phase, as phases count from 1.
  return 0;
}

void Read_Laue_Intensities(int p, int ph) {
  auto& pt = Pattern(p);
  auto& pp = Phase_Pattern(ph, p);
  auto& d = pp.Integrated;
  int n_before = 0;
  for (int q = 1; q < ph; ++q) n_before += Phase_Pattern(q, p).Integrated.Nobs_Phase;
  const float chi2 = d.Chi2_Int;
  // Phase_Sums adds to these totals, so they must start from zero at each call.
  d.Nobserv = d.Nobs_Fund = d.Nobs_Sat = 0;
  d.SumF = d.SumF2 = d.SumF2w = d.SumF_Fund = d.SumF2_Fund = d.SumF2w_Fund = 0.0f;
  d.SumF_Sat = d.SumF2_Sat = d.SumF2w_Sat = d.MeanVariance = 0.0f;
  d.Itypdata = 0;
  d.Chi2_Int = chi2;
  Write(Out_Unit, "(A)", "");
  Write(Out_Unit, "(A)", " => Reading Laue (or monochromatic) raw intensity data:");
  if (pp.Phase_Dlim > 0.001f)
    Write(Out_Unit, "(A,F7.4,A)", " => Only reflections with d > dmin: ", pp.Phase_Dlim, " Angstroms are considered");
  // The point arrays keep values of the observations at K + MaxPOINT - MaxREFLX: they must
  // reach past every observation without meeting the pattern's own points.
  if (MaxPOINT < MaxREFLX)
    Run_IO::Stop_With_Message(
        platform::Format("(A,I0,A,I0,A)", " => A Laue pattern needs MaxPOINT (", MaxPOINT, ") at least MaxREFLX (", MaxREFLX,
                         "): raise MaxPOINT"),
        1);
  if (pt.Laue_Sets > Max_Laue_Files)
    Run_IO::Stop_With_Message(platform::Format("(A,I0,A,I3)", " => At most 24 Laue intensity files, not ", pt.Laue_Sets,
                                               " -> Pattern#", p),
                              1);
  int n = n_before;
  // The files are read once per job. With multiphase data a later phase finds them stored: if
  // phase 1 read 500 lines, phase 2 starts with n_before = 500, ends with the same total and gets
  // an empty block, and its sums come from the phase numbers on the lines.
  if (!Laue.Laue_Read_Flag[std::size_t(p - 1)]) {
    for (int j = 1; j <= pt.Laue_Sets && j <= int(pt.Intensity_Files.size()); ++j) Read_File(p, ph, j, n);
    Laue.Laue_Read_Flag[std::size_t(p - 1)] = true;
  }
  const int n_total = n;
  if (n_total > MaxREFLX) Too_Many_Reflections();
  if (MaxPOINT + n_total - MaxREFLX < pt.NPTS) Too_Many_Reflections();
  if (n_total <= 0) {
    Run_IO::Write_Screen_Line(" No reflection read: Probably the format given in the INT file is wrong");
    Run_IO::Stop_With_Message(" Zero reflections!! ", 1);
    return;
  }
  // Must be set before Phase_Sums, which finds the range to scan and the owner of an observation
  // from Nobs_Phase.
  d.Nobs_Phase = n_total - n_before;
  Phase_Sums(p, ph);
  const float rmub = pp.RMu[1];
  if (d.Nobserv > 0) d.MeanVariance /= float(d.Nobserv);
  if (pt.Iwg == 1 && d.MeanVariance > 0.0f) {
    d.SumF2w /= d.MeanVariance;
    if (Phase(ph).Nvk != 0) {
      d.SumF2w_Fund /= d.MeanVariance;
      d.SumF2w_Sat /= d.MeanVariance;
    }
  }
  Write(Out_Unit, "(A,F4.1,A)", " -> Reflections included only when F2>", rmub, "* sF2");
  Write(Out_Unit, "(A,I6,A,I10)", " -> Nobserv (I>n*sigma): ", d.Nobserv, " -> Total Number of reflections: ", d.Nobs_Phase);
  Write(Out_Unit, "(A,F12.1,A,F12.1,A,F12.1)", " -> SumF:", d.SumF, " SumF2:", d.SumF2, " SumF2w:", d.SumF2w);
  Write(Out_Unit, "(A)", "");
  Write(Out_Unit, "(A)", " => Weighting Scheme:");
  if (pt.Iwg == 1) {
    Write(Out_Unit, "(A)", " => Normalized Unit(equal) weight for all reflections: w=1.0/MeanVariance");
    Write(Out_Unit, "(A,F12.1)", "    Mean Variance for unit Weighting:", d.MeanVariance);
  } else if (pt.Iwg == 2) {
    Write(Out_Unit, "(A)", " => Modified weight: w(H)=1.0/(Variance(GobsH)+0.01*GcalH)");
    Write(Out_Unit, "(A)", "");
  } else {
    Write(Out_Unit, "(A)", " => Conventional weight: w(H)=1.0/Variance(GobsH)");
    Write(Out_Unit, "(A)", "");
  }
}

}  // namespace Laue_Data

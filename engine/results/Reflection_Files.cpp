// The reflection record files of the end of a run: the reflection file chosen by Hkl
// (unit 10), the profile-matching reflection file of a phase (unit 16), the structure-factor
// file for Fourier programs chosen by Fou (unit 9, and the maximum-entropy data unit) and the
// .sav records (unit 11).  Only the first wavelength of a doublet is written.
#include "engine/results/Final_Reflections.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Outside_Inputs.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/plotfiles/Profile_Files.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Pattern_Job.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Final_Results {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;
using Reliability_Factors::Ratio_Or_Zero;
namespace S = Peak_Profiles::Phase_Slots;

int Mem_Data_Unit = 0;
int Fourier_Satellites_Left_Out = 0;
float Hkl_Intensity_Factor = 1.0f;

namespace {

constexpr float Two_Pi_Files = 6.2831853f;

int Hkl_Of(int p) { return Job.Hkl[std::size_t(p - 1)]; }
int Fou_Of(int p) { return Job.Fou[std::size_t(p - 1)]; }
std::string Trimmed(const std::string& s) { return std::string(QZTV_Strings::Trim(s)); }
// The phase name at its full stored length, so that a shorter field takes its first characters.
std::string Name(int j) { return QZTV_Strings::Padded(Phase(j).Phase_Name, Phase_Name_Length); }

void Write_Vectors(int unit, int j, const char* fmt) {
  const auto& ph = Phase(j);
  for (int i = 1; i <= ph.Nvk; ++i) Write(unit, fmt, i, ph.Kvec_Value[std::size_t(i - 1)]);
}

void Write_Hkl_Record(int p, int j, int r, const Final_Reflection& v) {
  const auto& pt = Pattern(p);
  const auto& ph = Phase(j);
  const int hkl = Hkl_Of(p), mult = MLT(r, p);
  const float Q = Two_Pi_Files / v.d, stl = 0.5f / v.d;
  const float sigma_F2 = Ratio_Or_Zero(v.Sigma, REFS(r, 3, p) * Phase_Pattern(j, p).Slots.Value[S::Scale - 1] * CORR(r, p));
  const float F = std::sqrt(std::abs(FF(r, p)));
  const bool tof = pt.Uni == 1;
  switch (hkl) {
    case 1: {
      const float f = Hkl_Intensity_Factor;
      if (!Engine_State::Observed_Pattern_Job(pt.Job))
        Write(Hkl_Unit, "(3I4,I5,F13.2,F12.4,F12.4,2F10.6)", v.h, v.k, v.l, mult, v.Icalc * f, F, v.position, v.d, Q);
      else if (ph.Nvk != 0)
        Write(Hkl_Unit, tof ? "(I3,3F8.4,I8,F9.5,2F10.3,2F9.2)" : "(I3,3F8.4,I8,F9.5,F10.3,F10.6,2F9.2)", v.ivk, v.H1,
              v.H2, v.H3, mult, v.d, v.position, v.H, v.Iobs * f, v.Icalc * f);
      else
        Write(Hkl_Unit, tof ? "(I3,3I4,I6,F10.6,2F10.3,3F9.1)" : "(I3,3I4,I6,F10.6,F10.3,F10.6,3F12.1)", v.w, v.h, v.k,
              v.l, mult, v.d, v.position, v.H, v.Iobs * f, v.Icalc * f, (v.Iobs - v.Icalc) * f);
      break;
    }
    case 2:
      Write(Hkl_Unit, "(3I4,I8,F10.5,F10.4,F10.5,F12.3,F12.3)", v.h, v.k, v.l, mult, stl, v.position, v.H, FF(r, p),
            sigma_F2);
      break;
    case -2:
      Write(Hkl_Unit, "(3I4,F15.6,F15.4)", v.h, v.k, v.l, v.H, FF(r, p));
      break;
    case 3:
    case -3:
      Write(Hkl_Unit, "(3I4,I8,3F12.4,F16.4,I5)", v.h, v.k, v.l, mult, ASFA(r, p), BSFA(r, p), v.position, v.Icalc,
            ICOD(r, p));
      break;
    case 4:
      if (ph.Nvk != 0)
        Write(Hkl_Unit, "(4I4,2F14.4,A)", v.h, v.k, v.l, v.ivk, FF(r, p), sigma_F2, "   1");
      else
        Write(Hkl_Unit, "(3I4,2F14.4,A)", v.h, v.k, v.l, FF(r, p), sigma_F2, "   1");
      break;
    case 5:
      if (ph.Nvk != 0)
        Write(Hkl_Unit, "(4I4,I5,F14.5,F14.4,2F14.5,F14.5)", v.h, v.k, v.l, v.ivk, mult, F, v.position, v.d, Q,
              FF(r, p));
      else
        Write(Hkl_Unit, "(3I4,I5,F14.5,F14.4,2F14.6,F14.5)", v.h, v.k, v.l, mult, F, v.position, v.d, Q, FF(r, p));
      break;
    default:
      break;
  }
}


bool Write_Fourier_Record(int p, int j, int r, const Final_Reflection& v) {
  const auto& ph = Phase(j);
  // A magnetic satellite under its nuclear index would stand for another reflection (and a
  // 0 0 0 row ends a SHELX file): its index is h + k when that is integral, as the .hkl file
  // lists it; an incommensurate one has no index these files can hold.
  int h = v.h, k = v.k, l = v.l;
  if (ph.Nvk != 0 && v.ivk != 0) {
    const std::array<float, 3> H{v.H1, v.H2, v.H3};
    std::array<int, 3> index{};
    for (std::size_t c = 0; c < 3; ++c) {
      index[c] = int(std::lround(H[c]));
      if (std::abs(H[c] - float(index[c])) > 1.0e-4f) return false;
    }
    h = index[0];
    k = index[1];
    l = index[2];
  }
  const int fou = Fou_Of(p), jbt = ph.Jbt;
  const float N = ph.Occupation_Multiplier;
  const float phi = PHASEN(r, p);
  const bool profile_matching = std::abs(jbt) == 2 || std::abs(jbt) == 3;
  const bool flipping = Phase_Pattern(j, p).Integrated.Itypdata == 2;
  float Ap = 0, Bp = 0, Fc = 0, Fo = 0, sFo = 0;
  if (profile_matching) {
    // No structure: the modulus from the intensity stands for both, with no phase.
    Fc = Fo = Ratio_Or_Zero(std::sqrt(std::abs(Ratio_Or_Zero(FF(r, p), v.n))), N);
    Ap = Fc;
  } else if (flipping) {
    Ap = ASFA(r, p);
    Bp = BSFA(r, p);
    Fc = Fo = std::sqrt(Ap * Ap + Bp * Bp);
  } else {
    Ap = Ratio_Or_Zero(ASFA(r, p), N);
    Bp = Ratio_Or_Zero(BSFA(r, p), N);
    if (std::abs(Bp) < 1.0e-8f) Bp = 0.0f;
    Fc = std::sqrt(Ap * Ap + Bp * Bp);
    Fo = Ratio_Or_Zero(Fc, v.n);
    const float ratio = Engine_State::Observed_Pattern_Job(Pattern(p).Job) ? Ratio_Or_Zero(0.5f * std::sqrt(v.V), v.B * v.n)
                                                    : 0.5f * std::sqrt(std::abs(v.Icalc));
    sFo = ratio * Fc;
  }
  if (sFo < 0.01f && Fo < 0.01f) sFo = 1.0f;
  const float stl = 0.5f / v.d;
  switch (fou) {
    case 1: Write(Fourier_Unit, "(3I5,4F10.4)", h, k, l, v.Fcalc, phi, v.Fobs, v.sF); break;
    case -1: Write(Fourier_Unit, "(3I5,4F10.4)", h, k, l, Fc, phi, Fo, sFo); break;
    case 2: Outside_Inputs::Shelx_Rows.push_back({h, k, l, v.Fobs, v.sF}); break;
    case 7: Write(Fourier_Unit, "(3I4,2F8.2)", h, k, l, v.Fobs, v.sF); break;
    case -2: Outside_Inputs::Shelx_Rows.push_back({h, k, l, Fo, sFo}); break;
    case 3:
    case -3: Write(Fourier_Unit, "(3I4,3F12.4,F8.5)", h, k, l, Ap, Bp, Fo, stl); break;
    case 4:
    case -4:
    case -6: Write(Fourier_Unit, "(3I4,3F12.4)", h, k, l, Fo, Fc, phi * 57.29578f); break;
    case 6:
      Write(Fourier_Unit, "(3I4,3F12.4)", h, k, l, Fo * std::cos(phi), Fo * std::sin(phi), sFo);
      if (Mem_Data_Unit > 0)
        Write(Mem_Data_Unit, "(3I4,3F14.6)", h, k, l, Fo * std::cos(phi), Fo * std::sin(phi), sFo);
      break;
    default: break;
  }
  return true;
}

}  // namespace

void Write_Profile_Matching_Record(int p, int j, int r, const Final_Reflection& v) {
  const float jbt = float(Phase(j).Jbt);
  const float u = 0.5f - jbt / 4.0f, w = 0.5f + jbt / 4.0f;
  // The intensity the run ended with (that of its last pass, Take_Back_Pass_Intensities), not
  // moved towards the observed share: a rerun from the list calculates the pattern and the
  // chi2 this run printed last.
  float Q = u * std::sqrt(std::abs(FF(r, p))) + w * std::max(v.G, 1.0e-6f);
  if (Q > 1.0e10f) Q = 1.0e10f;
  // A reflection whose peak no observed point covers (beyond the end of the pattern, in an
  // excluded region) stays in the file, so that a rerun calculates the pattern this run ended
  // with; but its intensity was never measured, and a structure refined from the file must not
  // take it as exact: it gets the deviation of no measurement, the largest its column holds
  // with a blank before it.
  constexpr float No_Measurement_Sigma = 1.0e9f;
  const float sQ = v.Measured ? std::min(u * v.sF + w * v.Sigma, 2.0f * Q) : No_Measurement_Sigma;
  const int mult = MLT(r, p);
  if (Phase(j).Nvk != 0)
    Write(Profile_Matching_Unit, "(4I4,I5,2F15.3,1X,F12.4,1X,F12.4)", v.h, v.k, v.l, v.ivk, mult,
          std::max(Q, 0.001f), std::max(sQ, 0.002f), v.position, v.H);
  else
    Write(Profile_Matching_Unit, "(3I4,I5,2F15.3,1X,F12.4,1X,F12.4)", v.h, v.k, v.l, mult, std::max(Q, 0.001f),
          std::max(sQ, 0.002f), v.position, v.H);
}

void Open_Profile_Matching_File(int p, int j) {
  const auto& pt = Pattern(p);
  const auto& ph = Phase(j);
  Run_IO::Open_Job_File(10, p, j);
  if (Run_IO::IO_Error_Flag) Run_IO::Stop_With_Message(Run_IO::IO_Error_Message, 1);
  Write(Profile_Matching_Unit, "(A,I3,A,I3,1X,A20,A,F9.6,A,6F10.4)", " Pattern#", p, " Phase No.: ", j, Name(j),
        " Lambda: ", pt.Lambda1, " CELL: ", Phase_Pattern(j, p).Phase_Pattern_Cell);
  Write(Profile_Matching_Unit, "(2I8,F8.2,A,A20,A)", Phase_Pattern(j, p).NREF, pt.Numor, pt.Tsample, "  SPGr: ",
        QZTV_Strings::Padded(ph.Phase_SpG_Symbol, 20), "  <-- The number of effective reflections may be lower");
  if (ph.Nvk != 0) {
    Write(Profile_Matching_Unit, "(A,I3)", " Number of propagation vectors:", ph.Nvk);
    Write_Vectors(Profile_Matching_Unit, j, "(I3,2X,3F10.5)");
  }
}

float Hkl_Intensity_Scale(int p, int j, const std::vector<Final_Reflection>& rows) {
  if (Hkl_Of(p) != 1) return 1.0f;
  const auto& pt = Pattern(p);
  const bool observed = Engine_State::Observed_Pattern_Job(pt.Job);
  const char* field = !observed ? "(F13.2)" : Phase(j).Nvk != 0 ? "(F9.2)" : pt.Uni == 1 ? "(F9.1)" : "(F12.1)";
  std::vector<float> values;
  for (const Final_Reflection& v : rows) {
    if (v.w != 1) continue;
    values.push_back(v.Icalc);
    if (observed) values.insert(values.end(), {v.Iobs, v.Iobs - v.Icalc});
  }
  // The largest and the most negative value decide; a blank must lead every field.
  float top = 0.0f, bottom = 0.0f;
  for (float x : values) {
    top = std::max(top, x);
    bottom = std::min(bottom, x);
  }
  float factor = 1.0f;
  for (int k = 0; k < 30; ++k, factor *= 0.1f)
    if (platform::Format(field, top * factor)[0] == ' ' && platform::Format(field, bottom * factor)[0] == ' ') break;
  return factor;
}

void Write_Hkl_Phase_Head(int p, int j) {
  const auto& pt = Pattern(p);
  const auto& ph = Phase(j);
  const int hkl = Hkl_Of(p);
  if (hkl == -2) {
    Write(Hkl_Unit, "(A)", ">  h   k   l          Fwhm         F2 ");
    return;
  }
  Write(Hkl_Unit, "(A,I3,A,I3,1X,A15,1X,I6,A,I8,F8.2,A)", " Pattern#", p, " Phase No.:", j, Name(j),
        Phase_Pattern(j, p).NREF, " reflections, N&T: ", pt.Numor, pt.Tsample,
        "    (The # of eff. reflections may be lower)");
  Write(Hkl_Unit, "(3A,6F12.5)", "!  SPGR: ", Trimmed(ph.Phase_SpG_Symbol), ";  CELL: ",
        Phase_Pattern(j, p).Phase_Pattern_Cell);
  switch (hkl) {
    case 1: {
      // Intensities too large for their columns are listed times a power of ten, named here.
      Plot_Files::Column_Scale scale;
      for (float f = Hkl_Intensity_Factor; f < 0.5f; f *= 10.0f) ++scale.powers;
      Write(Hkl_Unit, "(2A)",
            Engine_State::Observed_Pattern_Job(pt.Job)
                ? " Code h   k   l  Mult     D(A)      2T         HW          Iobs       Icalc     io-ic"
                : "   h   k   l Mult    Intensity    S.Factor      2T         D(A)    Q(A-1 )",
            Plot_Files::Column_Scale_Note(scale));
      break;
    }
    case 2: Write(Hkl_Unit, "(A)", "   h   k   l    Mult  sinT/lamb    2T       Fwhm         F2      sf2"); break;
    case 3:
    case -3:
      Write(Hkl_Unit, "(A)", "   h   k   l    Mult    Freal       Fimag        2T            Intensity  Code");
      break;
    case 4:
      // The format line is how a reader reads the rows below it: it declares their 2F14.4.
      Write(Hkl_Unit, "(A)", ph.Nvk != 0 ? "(4i4,2f14.4,i4,3f8.0)" : "(3i4,2f14.4,i4,3f8.4)");
      Write(Hkl_Unit, "(F8.4,A)", pt.Lambda1, "   0   0");
      if (ph.Nvk != 0) {
        Write(Hkl_Unit, "(I4)", ph.Nvk);
        Write_Vectors(Hkl_Unit, j, "(I3,3F10.5)");
      }
      break;
    case 5:
      if (ph.Nvk != 0) {
        Write(Hkl_Unit, "(A)",
              "   h   k   l ivk Mult     S.Factor        2T             D(A)        Q(A-1)         F^2");
        Write(Hkl_Unit, "(A,I3)", " Number of propagation vectors:", ph.Nvk);
        Write_Vectors(Hkl_Unit, j, "(I3,2X,3F10.5)");
      } else {
        Write(Hkl_Unit, "(A,F15.4)",
              "   h   k   l  Mult     S.Factor        2T             D(A)        Q(A-1)         F^2    ATZ:", ph.ATZ);
      }
      break;
    default: break;
  }
}

void Write_Hkl_Phase_Tail(int /*p*/, int /*j*/) { Write(Hkl_Unit, "(A)", "        "); }

void Write_Reflection_Records(int p, int j, int r, const Final_Reflection& v) {
  if (v.w != 1) return;
  const auto& pt = Pattern(p);
  const int hkl = Hkl_Of(p);
  if (hkl != 0 && hkl != 10) Write_Hkl_Record(p, j, r, v);
  if (Engine_State::Phase_Kind(Phase(j).Jbt).profile_matching_fixed_scale) Write_Profile_Matching_Record(p, j, r, v);
  if (Fou_Of(p) != 0 && !Write_Fourier_Record(p, j, r, v)) ++Fourier_Satellites_Left_Out;
  if (Job.Rpa == 2 && v.position >= pt.Plot_Low && v.position <= pt.Plot_High)
    Write(Sav_Unit, "(4I4,F14.3,F12.4,F12.6)", v.h, v.k, v.l, MLT(r, p), std::max(v.Iobs, 0.001f), v.position, v.d);
}

}  // namespace Final_Results

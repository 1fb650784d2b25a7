// The micro-structural analysis file (.mic): its header and, per reflection, the split of the
// refined widths into instrumental and sample parts, the sample integral breadths, the
// apparent size by the Scherrer formula and the maximum strain.
#include "engine/results/Final_Reflections.h"
#include "engine/results/Micro_Breadths.h"

#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Microstructure.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Reflection_Placement.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <cmath>

namespace Final_Results {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;
namespace S = Peak_Profiles::Phase_Slots;

namespace {

// Writes the .mic file: a header that explains the columns, then one line per reflection with its
// widths, integral breadths, apparent size and strain. The instrumental width is first taken off
// the observed one; a reflection that leaves a negative remainder gets a short line and no size or
// strain. Otherwise size and strain breadths are rebuilt from the phase's profile parameters, not
// from that remainder. Sums for the averages are added to the caller's variables, with flags
// telling which reflections contributed nothing. The shared reflection tables must already hold
// the final widths and positions.
constexpr float Pi = Micro_Pi;

// Integral breadth of a pseudo-Voigt of FWHM H and mixing eta.
float PV_Breadth(float H, float eta) { return 0.5f * H / PV_Breadth_Divisor(eta); }

// The last entry names the columns in the order of the full reflection line, and the item list for
// resolution-limited reflections follows the short one. A change to either output line has to be
// made here too.
const char* const Header_Lines[] = {
    "!  Micro-structural analysis based in the parameters used in the input control file PCR",
    "!  The values are given for each individual reflection in order to take into account"
    " eventual anisotropic broadening",
    "!  In some cases the comment \"<- Resolution limited\" appears, this means that the reflection is not broadened",
    "!  In such a case the items are: s, HGo, HGi, HLo, HLi, HG^2, HL, h, k, l, ivk",
    "!  If negative values for HG^2 or HL are calculated, the resolution may be wrong",
    "!   ",
    "!  A summary of Micro-structural model is given at the end of the file.",
    "!  FWHM (HG, HL, ...) are given in the same unit as that of the scattering variable",
    "!  Integral breadths (Beta) are given in reciprocal lattice units (1/angstroms) x 1000",
    "!  Apparent sizes are given in the same units as lambda (angstroms) (Scherrer Formula)",
    "!  Strains are given in %% (x 10000) (Strain= e = 1/2 * beta * d)",
    "!  The strain here correspond to 1/4 of the apparent strain defined by Stokes and Wilson",
    "!  It is the so-called Maximum (upper limit) strain, related by a constant factor to the ",
    "!  root-mean-square-strain (RMSS). In case of Gaussian distribution; e(RMS)=SQRT(2/pi) e ",
    "!",
    "!  An apparent size equal to 99999 means no size broadening",
    "!  The following items are output:",
    "!     s=1/d : reciprocal distance,   HGo, HGi: observed and instrumental Gaussian FWHM    ",
    "!                                    HLo, HLi: observed and instrumental Lorentzian FWHM    ",
    "!     betaG, betaL, beta: Gaussian, Lorentzian and total Sample Integral Breadth   ",
    "!      ",
    "!     \"beta\" is calculated using the De Keijser formula (J.Appl.Cryst. 1982, 15, 308-31)  ",
    "!     For internal calculations we use beta_TCH  (see below)  ",
    "!      ",
    "!     betaVo, HpVo,  eta: Integral Breadth, FWHM and eta values of the total observed pseudo-Voigt profile ",
    "!      ",
    "!     The apparent sizes/strains are calculated for each reflection using the formula:  ",
    "!      ",
    "!      App-size (Angstroms) =  1/(Beta-size)",
    "!      Max-strain (%%) =  1/2 (Beta-strain) * d(hkl) = 1/4 eta(app-strain Stokes-Wilson)",
    "!      ",
    "!      (Beta-size) is obtained from the size parameters contributing to the FWHM:",
    "!              FWHM^2 (G-size) = Hgz^2 = IG/cos^2(theta)",
    "!              FWHM   (L-size) = Hlz   = ( Y + F(Sz))/cos(theta) ",
    "!     (Beta-strain) is obtained from the strain parameters contributing to the FWHM: ",
    "!              FWHM^2 (G-strain) = Hgs^2 =   = (U+[(1-z)DST]^2) tan^2(theta) ",
    "!              FWHM   (L-strain) = Hls   = (X+ z DST) tan(theta) ",
    "!      ",
    "!       In both cases (H,eta) are calculated from TCH formula and then Beta-pV is calculated",
    "!                beta-pV= 0.5*H/( eta/pi+(1.0-eta)/sqrt(pi/Ln2))",
    "!      ",
    "!      The standard deviations appearing in the global average apparent size and strain is",
    "!      calculated using the different reciprocal lattice directions. ",
    "!      It is a measure of the degree of anisotropy, not of the estimated error!",
    "!      ",
    "!    s=1/d     HGo       HGi       HLo       HLi       betaG     betaL      beta    betaVo"
    "  App-size Max-strain    h     k     l     twtet/TOF       HpVo     eta     Icalc     Iobs   Beta_TCH",
};

}  // namespace

// The abscissa kind of the pattern decides what is written: the full header for kind 0, a single
// notice for kind 1 and nothing for the others.
void Write_Microstructure_Header(int phase, int pattern) {
  const int uni = Pattern(pattern).Uni;
  if (uni == 1) {
    Write(Micro_Unit, "(A)", "!   Microstructural analysis not available at present for T.O.F.");
    return;
  }
  if (uni != 0) return;
  Write(Micro_Unit, "(A)", "!  MICRO-STRUCTURAL ANALYSIS FROM HELVORIN (still under development!)");
  Write(Micro_Unit, "(A)", "!  ==================================================================");
  Write(Micro_Unit, "(A,I3,A,I3,1X,A30)", "!  Pattern No:", pattern, " Phase No.: ", phase,
        QZTV_Strings::Padded(Phase(phase).Phase_Name, Phase_Name_Length));
  Write(Micro_Unit, "(A,A512)", "!  Code of PCR-file: ", QZTV_Strings::Padded(Run_IO::Job_Code, 512));
  Write(Micro_Unit, "(A,A70)", "!  Date and Time   : ", Run_IO::Date_Time_Text);
  for (const char* line : Header_Lines) Write(Micro_Unit, "(A)", line);
}

// The four sums are added to and never reset here, so the caller must clear them before its first
// reflection. The two flags are set afresh on each call; a 1 means that the matching sums were
// left unchanged.
void Reflection_Size_Strain(int pattern, int reflection, float Icalc, float Iobs, float& sum_size, float& sum_strain,
                            float& sum_size2, float& sum_strain2, int& no_size, int& no_strain) {
  const int p = pattern, r = reflection;
  no_size = no_strain = 0;
  const auto& pt = Pattern(p);
  const auto f = Reflection_Input::Decode_Irefs(IREFS(r, p));
  const int j = f.phase;
  const auto& ph = Phase(j);
  const auto& pp = Phase_Pattern(j, p);
  // Parameter slots are numbered from 1 while the array starts at 0.
  const auto slot = [&](int s) { return pp.Slots.Value[std::size_t(s - 1)]; };
  const int ivk = IHKL(r, p);
  // The spacing d is a divisor here and must not be zero.
  const float d = REFS(r, 4, p), s = 1.0f / d;

  float HGo = 0, HLo = 0, HGi = 0, HLi = 0;
  switch (pt.Uni) {
    case 0:
      HGo = HALFG(r, p);
      HLo = HALFL(r, p);
      // GGI holds a squared Gaussian width, so it needs the root, whereas CCI is used as a width
      // directly.
      HGi = std::sqrt(GGI(r, p));
      HLi = CCI(r, p);
      break;
    case 1:
      // For this kind HALFG holds a squared quantity. The observed and instrumental values get the
      // same factor after the root, which keeps them comparable in the difference below.
      HGo = 2.35482f * std::sqrt(HALFG(r, p));
      HLo = HALFL(r, p);
      HGi = 2.35482f * std::sqrt((pt.Sig2_i * d * d + pt.Sig1_i) * d * d + pt.Sig0_i);
      HLi = pt.Gamma0_i + pt.Gamma1_i * d + pt.Gamma2_i * d * d;
      break;
    default:
      // No instrumental widths are set for other kinds, so HGi and HLi stay 0 and the whole
      // observed width counts as sample width.
      HGo = HALFG(r, p);
      HLo = HALFL(r, p);
      break;
  }
  // Gaussian widths subtract as squares and Lorentzian ones linearly: HGo 0.10 and HGi 0.08 leave
  // 0.0036, a width of 0.06, while HLo 0.05 and HLi 0.03 leave 0.02. The signs are kept because
  // the resolution test below depends on them.
  const float HG2 = HGo * HGo - HGi * HGi, HL = HLo - HLi;
  float H = 0, eta = 0;
  TCH_Or_Zero(std::sqrt(std::abs(HG2)), HL, H, eta);
  float beta_TCH = PV_Breadth(H, eta);
  // This breadth comes from the total observed width and mixing, the one above from the sample
  // part. Both are still in units of the abscissa.
  float betaVo = PV_Breadth(REFS(r, 1, p), GAM(r, p));

  const bool satellite = ph.Nvk != 0 && ivk != 0;
  float hr = float(f.h), kr = float(f.k), lr = float(f.l);
  // A satellite is indexed by its fundamental reflection plus the propagation vector: h = 1 with a
  // component of 0.5 becomes 1.5. The range check protects the read of Kvec_Value; outside it the
  // indices stay unshifted.
  if (satellite && ivk > 0 && ivk <= Engine_Limits::N_EQ) {
    const auto& kv = ph.Kvec_Value[std::size_t(ivk - 1)];
    hr += kv[0];
    kr += kv[1];
    lr += kv[2];
  }

  // A negative remainder means that the reflection is narrower than the instrument allows, so no
  // sample breadth can be formed. Both flags are set and the sums stay as they were.
  if (HG2 < 0.0f || HL < 0.0f) {
    Write(Micro_Unit, "(7F8.4,3I6,I6,A)", s, HGo, HGi, HLo, HLi, HG2, HL, f.h, f.k, f.l, ivk, " <- Resolution limited");
    no_size = no_strain = 1;
    return;
  }

  // The metric and the two broadening calls use the shifted indices, so a satellite gets the
  // anisotropic broadening of its own direction.
  const auto metric = Reflection_Input::Full_Metric(Peak_Profiles::Pass_Reciprocal_Metric(pp, hr, kr, lr).G);
  const float s2 = s * s;
  float DST2 = 0.0f, FSz = 0.0f;
  Peak_Profiles::STRAIN(p, r, hr, kr, lr, j, DST2, s2, metric);
  Peak_Profiles::Size_Broadening(p, r, 1, hr, kr, lr, j, FSz, s2, metric);
  // Broadening parameters of a special reflection: the extra Gaussian FWHM^2 and Lorentzian FWHM.
  const int g_slot = SPEC_REF(r, p) ? ICOD(r, p) : 0;
  // ICOD gives the first of two neighbouring slots. The first value joins the Gaussian strain term
  // below and the second the Lorentzian size term; both are 0 for an ordinary reflection.
  const float c_extra = g_slot > 0 ? slot(g_slot) : 0.0f;
  const float g_extra = g_slot > 0 ? slot(g_slot + 1) : 0.0f;

  float betaG = 0, betaL = 0, beta = 0, size = 0, strain = 0;
  if (pt.Uni == 1) return;
  if (pt.Uni == 0) {
    const float position = REFS(r, 2, p);
    const float theta = position / 2.0f;
    const float cs = QZTV_Math_General::Cosd_sp(theta), tn = QZTV_Math_General::Tand_sp(theta);
    // fr is cos(theta)/lambda, and F takes a breadth in degrees of the abscissa to reciprocal
    // angstroms. With lambda 1.54 and theta 20, F is about 0.01065, so a breadth of 0.2 becomes
    // 0.00213.
    const float fr = cs / pt.Lambda1, F = 0.017453292f * fr;
    const float Xi = slot(S::Strain_Mix);
    // Strain widths grow with tan(theta) and size widths with 1/cos(theta), which is how the two
    // effects are told apart. Strain_Mix shares the anisotropic strain between the Lorentzian
    // width and, as its complement squared, the Gaussian one.
    const float Hls = (slot(S::X) + Xi * std::sqrt(std::abs(DST2))) * tn;
    const float Hgs = tn * std::sqrt(std::abs(c_extra + (1.0f - Xi) * (1.0f - Xi) * DST2 + slot(S::U)));
    const float Hlz = (slot(S::Y) + FSz + g_extra) / cs;
    const float Hgz = std::sqrt(std::abs(slot(S::GauSiz))) / cs;
    float Hs = 0, eta_s = 0, Hz = 0, eta_z = 0;
    TCH_Or_Zero(Hgs, Hls, Hs, eta_s);
    TCH_Or_Zero(Hgz, Hlz, Hz, eta_z);
    const float a = 0.018578455f * HGo, b = 0.018578455f * HGi;
    betaG = std::sqrt(std::abs(a * a - b * b)) * fr;
    betaL = 0.027415568f * (HLo - HLi) * fr;
    // The ratio k divides by betaG, so a vanishing Gaussian part takes the Lorentzian breadth
    // alone. At the other end, betaL = 0 gives k = 0 and the formula returns betaG unchanged.
    if (betaG > 1.0e-8f) {
      const float k = std::abs(betaL / (1.7724539f * betaG));
      beta = betaG / ((-0.88622695f - 0.234f * std::exp(-2.176f * k)) * k + 0.5f * std::sqrt(Pi * k * k + 4.0f));
    } else {
      beta = betaL;
    }
    const float beta_strain = PV_Breadth(Hs, eta_s) * F;
    const float beta_size = PV_Breadth(Hz, eta_z) * F;
    // Below this limit the size is taken as unbroadened: 99999 is printed as a marker and kept out
    // of the sums, where it would swamp the average. A breadth of 0.00213 gives a size of about
    // 470.
    if (beta_size < 1.0e-5f) {
      size = 99999.0f;
      no_size = 1;
    } else {
      size = 1.0f / beta_size;
      sum_size += size;
      sum_size2 += size * size;
    }
    if (beta_strain < 1.0e-5f) {
      strain = 0.0f;
      no_strain = 1;
    } else {
      // This is half the breadth times d, scaled by 10000: a breadth of 0.00213 at d = 2.25 gives
      // about 24.
      strain = 0.5f * beta_strain * d * 10000.0f;
      sum_strain += strain;
      sum_strain2 += strain * strain;
    }
    // These two are still in abscissa units and need F first, while betaG, betaL and beta already
    // carry fr. The factor of 1000 matches the unit stated in the header and comes after size and
    // strain, which use unscaled breadths.
    betaVo *= F;
    beta_TCH *= F;
    betaG *= 1000.0f;
    betaL *= 1000.0f;
    beta *= 1000.0f;
    betaVo *= 1000.0f;
    beta_TCH *= 1000.0f;
  }

  const float position = REFS(r, 2, p), Hp = REFS(r, 1, p), eta_p = GAM(r, p);
  const char* fmt = nullptr;
  // Satellites print fractional indices with F6.2 and other reflections integers with I6, so the
  // format chosen here must agree with the argument list chosen below. Other abscissa kinds get a
  // wider position field.
  if (pt.Uni == 0)
    fmt = satellite ? "(9F10.4,F10.2,F10.4,3F6.2,2X,3F8.4,2F10.2,F10.4)" : "(9F10.4,F10.2,F10.4,3I6,2X,3F8.4,2F10.2,F10.4)";
  else
    fmt = satellite ? "(9F10.4,F10.2,F10.4,3F6.2,2X,F14.4,2F10.4,2F10.2,F10.4)"
                    : "(9F10.4,F10.2,F10.4,3I6,2X,F14.4,2F10.4,2F10.2,F10.4)";
  if (satellite)
    Write(Micro_Unit, fmt, s, HGo, HGi, HLo, HLi, betaG, betaL, beta, betaVo, size, strain, hr, kr, lr, position, Hp,
          eta_p, Icalc, Iobs, beta_TCH);
  else
    Write(Micro_Unit, fmt, s, HGo, HGi, HLo, HLi, betaG, betaL, beta, betaVo, size, strain, f.h, f.k, f.l, position,
          Hp, eta_p, Icalc, Iobs, beta_TCH);
}

}  // namespace Final_Results

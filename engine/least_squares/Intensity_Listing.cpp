// The listings and exchange files of the final pass over a phase's integrated data.
#include "engine/least_squares/Intensity_Listing.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Intensity_Exchange.h"
#include "engine/exchange/Outside_Inputs.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/structure_factors/Magnetic_Common.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/units.h"

#include <cmath>
#include <complex>
#include <cstdlib>

namespace Intensity_Listing {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;

namespace {

constexpr int Out_Unit = Engine_Units::Out_Unit, Sum_Unit = 8, Fourier_Unit = 9, Flip_Unit = 10, Sorted_Unit = 17, Bad_Unit = 77;
constexpr int Hkl_Unit = Flip_Unit;  // job.hkl, whichever list it holds
constexpr const char* Excl = " Excl";
constexpr const char* Blank5 = "     ";

const char* Magnetic_Heads[2] = {"    RMsFx       IMsFx       RMsFy       IMsFy       RMsFz       IMsFz",
                                 "         RMiVx       IMiVx       RMiVy       IMiVy       RMiVz       IMiVz"};

std::string Job_Stem() { return std::string(QZTV_Strings::Trim(Run_IO::Job_Code)); }

std::string Extra_Info(int r, int p) { return std::string(QZTV_Strings::Trim("  " + extraSXinfo(r, p))); }

struct Indices {
  int h, k, l, ivk;
};
Indices Indices_Of(int r, int p) {
  const auto f = Reflection_Input::Decode_Irefs(std::abs(IREFS(r, p)));
  return {f.h, f.k, f.l, IHKL(r, p)};
}

// A marker for a member of a group: excluded when it has neither a code nor a harmonic.
const char* Member_Marker(const Row& row) { return row.gcal == 0.0f && row.cod == 0 ? Excl : Blank5; }

// A name beside `name` that does not exist yet, for a copy kept before `name` is replaced.
std::string Free_Copy_Name(const std::string& name) {
  std::string copy = name + ".orig";
  for (int n = 2; platform::File_Exists(copy) && n <= 999; ++n) copy = name + ".orig_" + std::to_string(n);
  return copy;
}

}  // namespace

std::vector<float> Magnetic_Columns(int p, int phase, int r) {
  std::vector<float> out(12, 0.0f);
  std::array<std::complex<float>, 3> M{};
  for (int c = 0; c < 3; ++c) M[std::size_t(c)] = Mhv(c + 1, r, p);
  const auto& ph = Phase(phase);
  const auto f = Reflection_Input::Decode_Irefs(std::abs(IREFS(r, p)));
  std::array<float, 3> H{float(f.h), float(f.k), float(f.l)};
  const int v = IHKL(r, p);
  if (v >= 1 && v <= ph.Nvk)
    for (int c = 0; c < 3; ++c) H[std::size_t(c)] += ph.Kvec_Value[std::size_t(v - 1)][std::size_t(c)];
  std::array<float, 3> e{};
  float norm = 0.0f;
  for (int i = 0; i < 3; ++i) {
    for (int jj = 0; jj < 3; ++jj) e[std::size_t(i)] += ph.Phase_Orth_Cr[std::size_t(jj)][std::size_t(i)] * H[std::size_t(jj)];
    norm += e[std::size_t(i)] * e[std::size_t(i)];
  }
  std::complex<float> eM{};
  if (norm > 0.0f) {
    norm = std::sqrt(norm);
    for (float& x : e) x /= norm;
    for (int i = 0; i < 3; ++i) eM += e[std::size_t(i)] * M[std::size_t(i)];
  }
  for (int i = 0; i < 3; ++i) {
    const std::complex<float> perp = M[std::size_t(i)] - e[std::size_t(i)] * eM;
    out[std::size_t(2 * i)] = M[std::size_t(i)].real();
    out[std::size_t(2 * i + 1)] = M[std::size_t(i)].imag();
    out[std::size_t(6 + 2 * i)] = perp.real();
    out[std::size_t(7 + 2 * i)] = perp.imag();
  }
  return out;
}

Final_Outputs::Final_Outputs(int pattern, int phase) : p_(pattern), j_(phase) {
  fou_ = Job.Fou[std::size_t(p_ - 1)];
  prf_ = Engine_State::Pattern(p_).Prf;
  flipping_ = Phase_Pattern(j_, p_).Integrated.Itypdata == 2;
}

void Final_Outputs::Start() {
  const auto& pp = Phase_Pattern(j_, p_);
  if (prf_ != 0) {
    Run_IO::Open_Job_File(11, p_, -j_);
    if (Run_IO::IO_Error_Flag) Run_IO::Stop_With_Message(Run_IO::IO_Error_Message, 1);
    std::string title = Control_File::PCR_Title;
    if (title.rfind("COMM", 0) == 0) title = title.substr(std::min<std::size_t>(4, title.size()));
    Write(Sorted_Unit, "(A)", title);
    Write(Sorted_Unit, "(A,A)", " Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   iv",
          "        Additional information            ");
  }
  const int afou = std::abs(fou_);
  // A SHELX reflection file (Fou 2) holds reflection rows and nothing else: its rows are
  // written with the instructions, and a heading here would be its first row.
  if (afou == 1) {
    std::string name = Phase(j_).Phase_Name;
    Write(Fourier_Unit, "(A,I3,1X,A30)", " Phase No.: ", j_, name.substr(0, std::min<std::size_t>(30, name.size())));
  } else if (afou == 6) {
    Intensity_Exchange::Write_MEM_Data_Set(j_, p_, mem_unit_);
    Intensity_Exchange::Write_MEM_Preferences(p_);
  }
  if (pp.iPow == 2 || pp.iPow == -2) {
    Write(Out_Unit, "(A,/,4A)", pp.iPow == 2 ? " => Ical= scale*j*LP*Corr*F2  (C.W.)" : " => Ical=  j*F2  (T.O.F.)",
          "   h   k   l ivk   Mult       Iobs         Ical       Ical(mag)",
          pp.iPow == 2 ? "      Dif/sig        F2cal(Nuc+Mag)        jLP     Sinthet/lamb"
                       : "      Dif/sig        F2cal(Nuc+Mag)        j      Sinthet/lamb",
          Magnetic_Heads[0], Magnetic_Heads[1]);
  } else if (flipping_ && afou == 6) {
    Write(Out_Unit, "(A,/,2A)", " => Flipping Ratios (I+/I-), Mag(A)&Mag(B) in 10^-12 cm, Mag(Obs) in uB:",
          "   h   k   l ivk   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)      Mag(A)      Mag(B)",
          "   Extinction(Yp)  (Ym)        (Ypm)       Sinthet/lamb  q2=sin^2(alpha)  Mag(Obs)     Sig(Mag)      Sol.(+)        Sol.(-)");
  } else if (flipping_) {
    Write(Out_Unit, "(A,/,2A)", " => Flipping Ratios (I+/I-), Mag(A)&Mag(B) in 10^-12 cm:",
          "   h   k   l ivk   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)",
          "      Mag(A)      Mag(B)   Extinction(Yp)  (Ym)        (Ypm)       Sinthet/lamb    q2=sin^2(alpha)");
  } else {
    Write(Out_Unit, "(A,/,4A)", " => F2cal= scale*Corr*F2", "   h   k   l ivk   cod      F2obs         F2cal      F2cal(mag)",
          "     Dif/sig   Extinction(y)      Sinthet/lamb  Lambda/2-Contr", Magnetic_Heads[0], Magnetic_Heads[1]);
  }
  if (flipping_ && Job.Hkl[std::size_t(p_ - 1)] == 2) {
    Run_IO::Open_Job_File(8, p_, 1);
    flip_hkl_ = !Run_IO::IO_Error_Flag;
    if (flip_hkl_)
      Write(Flip_Unit, "(A,/,2A)", " => Flipping Ratios (I+/I-):",
            "   h   k   l   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)",
            "      Mag(A)      Mag(B)   Extinction(Yp)  (Ym)        (Ypm)       Sinthet/lamb    q2=sin^2(alpha)    Mag(Obs)  Sig(Mag)");
  }
  // The reflection list of the job (Hkl other than 0 and 10): the pattern pass opened it. A
  // flipping-ratio job lists its ratios with Hkl 2 above; F^2 data have one layout whatever
  // the code, as the powder layouts' angles and widths have no meaning here.
  const int hkl = Job.Hkl[std::size_t(p_ - 1)];
  hkl_list_ = !flipping_ && hkl != 0 && hkl != 10 && platform::Unit_Connected(Hkl_Unit);
  if (hkl_list_) {
    const auto& ph = Phase(j_);
    Write(Hkl_Unit, "(A,I3,A,I3,1X,A)", " Pattern#", p_, " Phase No.:", j_, std::string(QZTV_Strings::Trim(ph.Phase_Name)));
    Write(Hkl_Unit, "(3A,6F12.5)", "!  SPGR: ", std::string(QZTV_Strings::Trim(ph.Phase_SpG_Symbol)), ";  CELL: ",
          pp.Phase_Pattern_Cell);
    Write(Hkl_Unit, "(A)", "   h   k   l ivk   cod         F2obs         F2cal  Sigma(F2obs)  Sinthet/lamb");
  }
  if (Job.Cry != 4) {
    bad_list_ = Run_IO::Open_Output(Bad_Unit, Job_Stem() + "_bad_refl.hkl");
    if (bad_list_) {
      Write(Bad_Unit, "(A)", "  LIST OF REFLECTIONS WITH DELTA/SIGMA > 0.60*max(DELTA/SIGMA)");
      Write(Bad_Unit, "(A)", "  ------------------------------------------------------------");
      Write(Bad_Unit, "(2A)", "  => PCR-file:", Job_Stem() + ".pcr");
      Write(Bad_Unit, "(A)", "  => F2cal= scale*Corr*F2");
      Write(Bad_Unit, "(A)", "   h   k   l ivk   cod      F2obs         F2cal       Dif/sig   ");
    }
  }
}

void Final_Outputs::Member(const Row& row) {
  const int r = row.r, p = p_;
  const Indices x = Indices_Of(r, p);
  const auto mag = Magnetic_Columns(p, j_, r);
  const float stl = REFS(r, 4, p);
  if (std::abs(Phase_Pattern(j_, p).iPow) == 2)
    Write(Out_Unit, "(4I4,I6,13X,F13.4,F14.4,20X,2F14.4,F14.5,2X,6F12.5,2X,6F12.5,2X,A)", x.h, x.k, x.l, x.ivk,
          MLT(r, p), row.gcal, row.gmag, FF(r, p), CORR(r, p), stl, mag, Extra_Info(r, p));
  else
    Write(Out_Unit, "(4I4,I6,13X,F13.4,F14.4,14X,F12.5,A,2F14.5,2X,6F12.5,2X,6F12.5,2X,A)", x.h, x.k, x.l, x.ivk,
          row.cod, row.gcal, row.gmag, CORR(r, p), Member_Marker(row), stl, row.half, mag, Extra_Info(r, p));
}

void Final_Outputs::Closing(const Row& row) {
  const int r = row.r, p = p_;
  const auto& pp = Phase_Pattern(j_, p);
  const Indices x = Indices_Of(r, p);
  const auto mag = Magnetic_Columns(p, j_, r);
  const float stl = REFS(r, 4, p);
  const char* marker = row.counted ? Blank5 : Excl;
  if (flipping_) {
    // An observation left out of the fit (below the cut, or a ratio that does not exist because
    // both structure factors vanish) has no residual, and one that is not calculated (code 0)
    // no calculated ratio: their columns are left blank and the line marked excluded.
    const std::string blank(12, ' ');
    const std::string calc = row.cod != 0 ? platform::Format("(F12.4)", row.G) : blank;
    const std::string dif =
        row.counted ? platform::Format("(F12.4)", Reliability_Factors::Ratio_Or_Zero(row.Gobs - row.G, row.sigma)) : blank;
    // The listing heads the magnetic amplitudes in 10^-12 cm, as the nuclear ones beside them:
    // they are kept in Bohr magnetons (the observed ones come out in them), and are listed
    // times 0.2695 so that the columns combine into the ratio as they stand.
    const float mag_a = ASFA(r, p) * Structure_Factors::Magnetic_Amplitude;
    const float mag_b = BSFA(r, p) * Structure_Factors::Magnetic_Amplitude;
    if (std::abs(fou_) == 6)
      Write(Out_Unit, "(4I4,I6,F12.4,2A,7F12.4,A,6F14.5)", x.h, x.k, x.l, x.ivk, row.cod, row.Gobs, calc, dif, GGI(r, p),
            CCI(r, p), mag_a, mag_b, HALFL(r, p), HALFG(r, p), CORR(r, p), marker, stl, GAM(r, p), ALFI(r, p),
            BETI(r, p), Aux_Arr(2, r), Aux_Arr(3, r));
    else
      Write(Out_Unit, "(4I4,I6,F12.4,2A,7F12.4,A,2F14.5)", x.h, x.k, x.l, x.ivk, row.cod, row.Gobs, calc, dif, GGI(r, p),
            CCI(r, p), mag_a, mag_b, HALFL(r, p), HALFG(r, p), CORR(r, p), marker, stl, GAM(r, p));
    if (flip_hkl_)
      Write(Flip_Unit, "(3I4,I6,F12.4,2A,7F12.4,A,4F14.5)", x.h, x.k, x.l, row.cod, row.Gobs, calc, dif, GGI(r, p),
            CCI(r, p), ASFA(r, p), BSFA(r, p), HALFL(r, p), HALFG(r, p), CORR(r, p), marker, stl, GAM(r, p), ALFI(r, p),
            BETI(r, p));
  } else if (pp.iPow == 1) {
    Write(Out_Unit, "(4I4,I6,13X,F13.4,F14.4,14X,F12.5,A,2F14.5,2X,6F12.5,2X,6F12.5)", x.h, x.k, x.l, x.ivk, row.cod,
          row.gcal, row.gmag, CORR(r, p), marker, stl, row.half, mag);
    Write(Out_Unit, "(22X,2F13.4,14X,F14.4)", row.Gobs, row.G, row.wres);
  } else if (pp.iPow == 2) {
    Write(Out_Unit, "(4I4,I6,13X,F13.4,F14.4,20X,2F14.4,F14.5,2X,6F12.5,2X,6F12.5)", x.h, x.k, x.l, x.ivk, MLT(r, p),
          row.gcal, row.gmag, FF(r, p), CORR(r, p), stl, mag);
    Write(Out_Unit, "(22X,2F13.4,14X,F14.4,A)", row.Gobs, row.G, row.wres, marker);
  } else {
    Write(Out_Unit, "(4I4,I6,2F13.4,2F14.4,F12.5,A,2F14.5,2X,6F12.5,2X,6F12.5)", x.h, x.k, x.l, x.ivk, row.cod, row.Gobs,
          row.G, row.gmag, row.wres, CORR(r, p), marker, stl, row.half, mag);
  }
  // The calculated value of the observation's whole group, as the listing gives it.
  if (hkl_list_)
    Write(Hkl_Unit, "(4I4,I6,3F14.4,F14.5,A)", x.h, x.k, x.l, x.ivk, row.cod, row.Gobs, row.G, row.sigma, stl, marker);
  if (bad_list_ && std::abs(row.wres) > 0.60f * Reliability_Factors::Max_Weighted_Residual)
    Write(Bad_Unit, "(4I4,I6,2F13.4,F14.4)", x.h, x.k, x.l, x.ivk, row.cod, row.Gobs, row.G, row.wres);
  if (prf_ != 0 && row.counted)
    sorted_.push_back({stl, row.Gobs, row.G, row.sigma, row.wres, x.h, x.k, x.l, x.ivk, Extra_Info(r, p)});
}

void Final_Outputs::Exchange(const Row& row, int group_top) {
  const int afou = std::abs(fou_);
  if (afou < 1 || afou > 6) return;
  const int p = p_;
  const std::string marker = std::string("    ") + (row.counted ? Blank5 : Excl);
  constexpr float Deg = 57.29578f;
  if (flipping_) {
    const int r = row.r;
    const Indices x = Indices_Of(r, p);
    const float A = ASFA(r, p), B = BSFA(r, p), F = std::sqrt(A * A + B * B);
    const float phi = PHASEN(r, p);
    if (afou == 4) {
      Write(Fourier_Unit, "(3I4,3F12.4,A)", x.h, x.k, x.l, F, F, phi * Deg, marker);
    } else if (afou == 5) {
      Write(Fourier_Unit, "(3I4,5F14.6,A)", x.h, x.k, x.l, F, phi * Deg, F, 1.0e-6f, REFS(r, 4, p), marker);
    } else if (afou == 6) {
      const float m = ALFI(r, p), s = BETI(r, p);
      Write(Fourier_Unit, "(3I4,4F14.6,A)", x.h, x.k, x.l, m * std::cos(phi), m * std::sin(phi), s, F, marker);
      if (mem_unit_ >= 1) Write(mem_unit_, "(3I4,3F14.6,A)", x.h, x.k, x.l, m * std::cos(phi), m * std::sin(phi), s, marker);
    }
    return;
  }
  // The observed group intensity shared among the members in proportion to their calculated
  // values.
  const float share = row.G > 0.0f ? std::sqrt(std::max(row.Gobs, 0.0f) / row.G) : 1.0f;
  for (int m = group_top; m >= row.r; --m) {
    if (ICOD(m, p) == 0) continue;
    const Indices x = Indices_Of(m, p);
    const float Fcal = std::sqrt(std::max(FF(m, p), 0.0f));
    const float Fobs = share * Fcal;
    const float phase = PHASEN(m, p) * Deg;
    // sigma(Fobs) of the member: Fobs = r Fcal with r = sqrt(Gobs / G), so sigma(Fobs) =
    // Fcal sigma / (2 sqrt(Gobs G)) = Fobs sigma / (2 Gobs), in units of F whatever the scale and
    // corrections.  Near Gobs = 0 that grows without bound: its value at F = 0, the square root
    // of sigma(F^2) of the member's share, Fcal sqrt(sigma / G), is the bound (and the sigma of
    // an unobserved reflection), as readers of F files take it.
    const float at_zero = row.G > 0.0f ? Fcal * std::sqrt(std::max(row.sigma, 0.0f) / row.G) : 0.0f;
    float sig = row.Gobs > 0.0f ? Fobs * row.sigma / (2.0f * row.Gobs) : at_zero;
    if (at_zero > 0.0f) sig = std::min(sig, at_zero);
    sig = std::max(sig, 0.001f * Fobs);
    const float A = ASFA(m, p), B = BSFA(m, p), stl = REFS(m, 4, p);
    switch (afou) {
      case 1:
        Write(Fourier_Unit, "(3I5,4F10.4)", x.h, x.k, x.l, Fcal, phase, Fobs, sig);
        break;
      case 2:
        Outside_Inputs::Shelx_Rows.push_back({x.h, x.k, x.l, Fobs, sig});
        break;
      case 3:
        Write(Fourier_Unit, "(3I4,3F10.4,F8.5)", x.h, x.k, x.l, A, B, Fobs, stl);
        break;
      case 4:
        Write(Fourier_Unit, "(3I4,3F12.4,A)", x.h, x.k, x.l, Fobs, Fcal, phase, marker);
        break;
      case 5:
        Write(Fourier_Unit, "(3I4,5F14.6,A)", x.h, x.k, x.l, Fcal, phase, Fobs, sig, stl, marker);
        break;
      default: {
        const float amp = fou_ == 6 ? Fobs : Fobs - Fcal;
        const float phi = PHASEN(m, p);
        Write(Fourier_Unit, "(3I4,3F14.6,A)", x.h, x.k, x.l, amp * std::cos(phi), amp * std::sin(phi), sig, marker);
        if (mem_unit_ >= 1)
          Write(mem_unit_, "(3I4,3F14.6,A)", x.h, x.k, x.l, amp * std::cos(phi), amp * std::sin(phi), sig, marker);
        break;
      }
    }
  }
}

void Final_Outputs::Finish() {
  if (prf_ != 0) {
    const int n = int(sorted_.size());
    std::vector<float> keys(static_cast<std::size_t>(n));
    std::vector<int> index(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) keys[std::size_t(i)] = sorted_[std::size_t(i)].stl;
    if (n > 0) QZTV_Math_General::Sort_R(keys, n, index);
    for (int i = 0; i < n; ++i) {
      const Sorted& s = sorted_[std::size_t(index[std::size_t(i)] - 1)];
      if (flipping_)
        Write(Sorted_Unit, "(F12.5,4F12.6,3I4,I5)", s.stl, s.Gobs, s.G, s.sigma, s.wres, s.h, s.k, s.l, s.ivk);
      else
        Write(Sorted_Unit, "(F12.5,4F12.2,3I4,I5,A)", s.stl, s.Gobs, s.G, s.sigma, s.wres, s.h, s.k, s.l, s.ivk, s.info);
    }
  }
  // A phase of its own reflection file closes it, merged for Fou 5; one file of the job (one
  // phase, one pattern) is closed after the last phase.
  const std::string own_report = Run_IO::Phase_Pattern_File_Name(p_, j_, Job.Nph, ".mrg");
  const bool closes_file = j_ == Job.Nph || !own_report.empty();
  if (std::abs(fou_) == 6 && closes_file) {
    platform::Rewind_Unit(Fourier_Unit);
    platform::Close_Unit(Fourier_Unit);
  }
  // The data set of every phase is closed with its phase: a later phase writes the file
  // afresh on a unit of its own, and an earlier unit left open would flush over it.
  if (mem_unit_ >= 1) {
    platform::Rewind_Unit(mem_unit_);
    platform::Close_Unit(mem_unit_);
    mem_unit_ = -1;
  }
  if (fou_ == 5 && closes_file) {
    platform::Rewind_Unit(Fourier_Unit);
    Integrated_Intensities::Merge_Equivalent_Reflections(Fourier_Unit, j_, own_report);
    platform::Close_Unit(Fourier_Unit);
  }
  if (bad_list_) platform::Close_Unit(Bad_Unit);
  if (prf_ != 0) platform::Close_Unit(Sorted_Unit);
  if (flip_hkl_) platform::Close_Unit(Flip_Unit);
  const auto& ph = Phase(j_);
  if ((std::abs(ph.Jbt) == 1 || Engine_State::Phase_Kind(ph.Jbt).conical_spiral) && ph.Mag_Merge) {
    float work = 0.0f;
    Integrated_Intensities::Write_Merged_Intensities(p_, j_, work);
  }
  if (Job.Cry != 4) return;
  // The simulation replaces Job_Code.int, which may be the very file the observations were
  // read from: that one is kept under a free name first.
  platform::Close_Unit(15);
  const std::string name = Job_Stem() + ".int";
  if (std::abs(Phase_Pattern(j_, p_).Irf) == 4 && platform::File_Exists(name)) {
    const std::string copy = Free_Copy_Name(name);
    if (!platform::Copy_File(name, copy)) {
      Run_IO::Write_Screen_Line(" => The intensity file " + name + " could not be copied to " + copy +
                                ": the simulated intensities are not written");
      return;
    }
    Run_IO::Write_Screen_Line(" => The intensity file " + name + " is replaced by the simulation: the original is kept as " + copy);
  }
  Setup_Run::Write_Calculated_Int_File(j_, p_);
}

}  // namespace Intensity_Listing

// The listing blocks of a phase's profile parameters in a pattern: the block header, the
// main profile blocks of the .out and .sum (constant wavelength or time of flight), the cell
// and propagation vectors with their .rpa records, the phase-dependent shifts, and the
// further parameters (symmetry-mode amplitudes, TLS) that open the phase's first pattern, as
// the cycle's shifts left them.
#include "engine/results/Listing_Writers.h"
#include "engine/results/Profile_Listing_Support.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/state/Profile_Kinds.h"

#include <cmath>
#include <initializer_list>

namespace Cycle_Results {

using namespace Engine_State;
using namespace Listing;

// Slot_Shift and Slot_Sigma are shared by all phases and patterns, so Load_Applied_Profile must
// have run for the same pair as this view; otherwise the values stand beside another phase's
// sigmas. Braces choose this overload: triples({46, 50}) is two slots, triples(46, 50) is five.
std::vector<float> Profile_View::triples(std::initializer_list<int> slots) const {
  std::vector<float> out;
  for (int s : slots) out.insert(out.end(), {v(s), Slot_Shift[std::size_t(s)], Slot_Sigma[std::size_t(s)]});
  return out;
}
std::vector<float> Profile_View::pairs(std::initializer_list<int> slots) const {
  std::vector<float> out;
  for (int s : slots) out.insert(out.end(), {v(s), Slot_Sigma[std::size_t(s)]});
  return out;
}
std::vector<float> Profile_View::triples(int first, int last) const {
  std::vector<float> out;
  for (int s = first; s <= last; ++s) out.insert(out.end(), {v(s), Slot_Shift[std::size_t(s)], Slot_Sigma[std::size_t(s)]});
  return out;
}
std::vector<float> Profile_View::pairs(int first, int last) const {
  std::vector<float> out;
  for (int s = first; s <= last; ++s) out.insert(out.end(), {v(s), Slot_Sigma[std::size_t(s)]});
  return out;
}
std::vector<float> Profile_View::values(int first, int last) const {
  std::vector<float> out;
  for (int s = first; s <= last; ++s) out.push_back(v(s));
  return out;
}
// Static because it reads just the shared sigmas, not the view's slots. Element 0 is unused, so
// slot numbers index directly, and the + 1 turns the inclusive last slot into an end iterator: 38
// to 40 gives three values.
std::vector<float> Profile_View::sigmas(int first, int last) {
  return std::vector<float>(Slot_Sigma.begin() + first, Slot_Sigma.begin() + last + 1);
}

// These parameters belong to the phase and not to one pattern, so they are listed with pattern 1
// alone. Other values of Jbt than 4 and 6 in magnitude get the rows without a heading.
void Write_Further_Parameters(int pattern, int phase) {
  const auto& ph = Phase(phase);
  if (pattern != 1 || ph.Furth < 1) return;
  const auto& g = Phase_Pattern(phase, pattern).Slots;
  const int jbt = std::abs(ph.Jbt);
  if (jbt == 4) {
    Out("(/,/,A,/,A)", " => TLS parameters ==>", "     Name            Value         Shift         Sigma");
    Sum("(/,A,/,A)", " => TLS parameters  ==>", "        Name               Value         Sigma");
  } else if (jbt == 6) {
    Out("(/,/,A,/,A)", " => Amplitudes of symmetry modes ==>", "        Name             Value         Shift         Sigma");
    Sum("(/,A,/,A)", " => Amplitudes of symmetry modes  ==>", "          Name            Value         Sigma");
  }
  const int n_struct = ph.N_amplitudes;
  for (int i = 1; i <= ph.Furth; ++i) {
    // Further parameter 1 is slot 98, right after the phase-dependent shifts in 95 to 97. The
    // value array starts at 0, hence slot - 1 there and plain slot for shift and sigma.
    const std::size_t slot = std::size_t(97 + i);
    const float a = g.Value[slot - 1];  // held in its bounds by the application
    // The first N_amplitudes entries come before the magnetic ones. With N_amplitudes 0 this
    // heading precedes the first row, and with N_amplitudes equal to Furth it is not printed.
    if (i == n_struct + 1) {
      Out("(/,A,/)", " => Amplitudes of magnetic symmetry modes ==>");
      Sum("(/,A,/)", " => Amplitudes of magnetic symmetry modes ==>");
    }
    const std::string& name = ph.Furth_Label[std::size_t(i - 1)];
    // Padding before the cut gives exactly 14 characters for short and long labels, which keeps
    // the columns aligned.
    const std::string name14 = (name + std::string(14, ' ')).substr(0, 14);
    Out("(4X,A,3F14.6)", name14, a, Slot_Shift[slot], Slot_Sigma[slot]);
    const float s = Slot_Sigma[slot];
    // The note marks a small amplitude that is less than two sigmas from zero: 0.03 with sigma
    // 0.02 gives 1.33 and is marked, with sigma 0.01 it gives 0.67 and is not. From 0.07 upwards
    // no amplitude is marked, and the lower limit keeps the division away from zero.
    const float ratio = std::fabs(a) > 1.0e-4f && std::fabs(a) < 0.07f && s > 1.0e-4f ? 2.0f * s / std::fabs(a) : 0.0f;
    const std::string note = ratio > 1.0f ? " => Amplitude candidate to be nullified" : "";
    Sum("(5X,A,2F14.6,A)", name14, a, s, note);
  }
  Sum("(/,A)", " ");
}

void Write_Profile_Header(int pattern, int phase) {
  const char* text = Phase_Pattern(phase, pattern).Irf == 4 ? " ==> SCALE, EXTINCTION, CELL PARAMETERS FOR PATTERN#"
                                                             : " ==> PROFILE PARAMETERS FOR PATTERN#";
  Out("(/,A,I3)", text, pattern);
  Sum("(/,A,I3)", text, pattern);
}

namespace {

// The main .out block: the format joined from its pieces, the strain piece left out with Str
// non-zero.
void Main_Out_Block(const Profile_View& s, bool tof, bool strain) {
  // The values go out as one flat list that the format consumes in order, so each slot added or
  // moved here needs the same change in both formats below. With strain there are 25 triples,
  // without it 22.
  std::vector<float> items = s.triples({1, 17, 2, 3, 4, 5});
  // Value and sigma come from the rebuilt cell, but the shift is that of slots 6 to 11, the six
  // cell slots between 5 and 12.
  for (std::size_t i = 0; i < 6; ++i) items.insert(items.end(), {Cell_Values[i], Slot_Shift[6 + i], Cell_Sigmas[i]});
  for (float x : s.triples({12, 13, 14, 35, 36, 37, 15, 16})) items.push_back(x);
  // This test and the ones that build the format must agree; if just one side dropped the strain,
  // the size values would print under the strain caption.
  if (strain)
    for (float x : s.triples({18, 19, 20})) items.push_back(x);
  for (float x : s.triples({34, 51})) items.push_back(x);
  std::string f;
  if (!tof) {
    f = strain ? "(/' => Overall scale factor: ',3F16.9/' => Eta(p-Voigt) or m(Pearson VII): ',3F10.6/"
               : "(/' => Overall scale factor: ',3F16.9/' => Eta(p-Voigt) or m(Pearson VII): ',3F12.6/";
    f += "' => Overall tem. factor: ',3f12.6/";
    f += "' => Halfwidth parameters: ',/,3(5X,3F12.6,/),";
    f += "' => Cell parameters: ',/,6(4x,3F12.6,/),";
    f += "' => Preferred orientation: ',/,2(5X,3F12.6,/),";
    f += "' => Asymmetry parameters: ',/,4(5X,3F12.6,/),";
    f += "' => X and Y parameters: ',/,2(5X,3F12.6,/),";
    if (strain) f += "' => Strain parameters: ',/,3(5x,3F12.6,/),";
    f += "' => Size   parameters (G,L): ',2(/5x,3F12.6) )";
  } else {
    // Time of flight reads the same slots under other captions: slot 17, the peak-shape parameter
    // of the other branch, is the extinction parameter here.
    f = "(/' => Overall scale factor: ',3F16.9/' => T.O.F. extinct. parameter : ',3F12.6/";
    f += "' => Overall tem. factor: ',3f12.6/";
    f += "' => T.O.F. FWHM: sig2,sig1,sig0: ',/,3(5X,3F12.6,/),";
    f += "' => Cell parameters: ',/,6(4x,3F12.6,/),";
    f += "' => Preferred orientation: ',/,2(5X,3F12.6,/),";
    f += "' => T.O.F. shape a0,b0,a1,b1/kappa: ',/,4(5X,3F12.6,/),";
    f += "' => Xtof and Ytof parameters: ',/,2(5X,3F12.6,/),";
    if (strain) f += "' => Strain parameters s2,s1,s0: ',/,3(5X,3F12.6,/),";
    f += "' => Size   parameters z1,z0: ',2(/5X,3F12.6) )";
  }
  Listing::Out_Table(f, items);
}

void Main_Sum_Block(const Profile_View& s, bool tof, bool strain) {
  // The cell is left out because Write_Profile_Blocks prints it ahead of this block. That leaves
  // 19 pairs with strain and 16 without, in the order of the format.
  std::vector<float> items = s.pairs({1, 17, 2, 3, 4, 5, 12, 13, 14, 35, 36, 37, 15, 16});
  if (strain)
    for (float x : s.pairs({18, 19, 20})) items.push_back(x);
  for (float x : s.pairs({34, 51})) items.push_back(x);
  std::string f;
  if (!tof) {
    f = "(' => overall scale factor : ',2F16.9/,' => Eta(p-v) or m(p-vii) : ',2F10.5/,";
    f += "' => Overall tem. factor  : ',2F10.5/,";
    f += "' => Halfwidth parameters : ',2F10.5/2(27X,2F10.5,/),";
    f += "' => Preferred orientation: ',2F10.5/27X,2F10.5/,";
    f += "' => Asymmetry parameters : ',2F10.5/3(27X,2F10.5,/),";
    f += "' => X and y parameters   : ',2F10.5/27X,2F10.5/,";
    if (strain) f += "' => Strain parameters    : ',2F10.5/2(27X,2F10.5,/),";
    f += "' => Size parameters (G,L): ',2F10.5/27X,2F10.5)";
  } else {
    f = "(' => Overall scale factor : ',2F16.9/,' => T.O.F. extinction    : ',2F10.5/,";
    f += "' => Overall tem. factor  : ',2F10.5/,";
    f += "' => T.O.F. FWHM sig-2,1,0: ',2F10.5/2(27X,2F10.5,/),";
    f += "' => Preferred orientation: ',2F10.5/27X,2F10.5/,";
    f += "' => T.O.F.   a0,b0,a1,b1 : ',2F10.5/3(27X,2F10.5,/),";
    f += "' => Xtof and ytof params : ',2F10.5/27X,2F10.5/,";
    if (strain) f += "' => Strain par. s2,s1,s0 : ',2F10.5/2(27X,2F10.5/),";
    f += "' => Size parameters z1,z0: ',2F10.5/27X,2F10.5)";
  }
  Listing::Sum_Table(f, items);
}

// v counts from 1. A conical spiral gets a blank note whatever its equivalence flag says.
std::string Vector_Note(const Phase_Record& ph, int v, bool out) {
  if (Engine_State::Phase_Kind(ph.Jbt).conical_spiral) return " ";
  if (ph.Kvec_Equiv[std::size_t(v - 1)] != 0) return out ? " -> K equivalent to -K " : " K equivalent to -K ";
  return out ? " -> K non-equivalent to -K (1/2 * Fourier_C)" : "K non-equivalent to -K (1/2 * Fourier_C)";
}

std::string Pad50(std::string t) {
  t.resize(50, ' ');
  return t;
}

}  // namespace

// Prints from the shared arrays, so Load_Applied_Profile must have run for this pattern and phase.
// The .out comes first, then the .sum and .rpa, and the shifts, orientation and anisotropic tables
// close the block for both kinds of data.
void Write_Profile_Blocks(int pattern, int phase) {
  const auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, pattern);
  // The propagation vectors as this pattern's shifts left them.
  const auto& kvec = Least_Squares::Applied_Of_Profile(pattern, phase).kvec_value;
  const auto& pt = Pattern(pattern);
  const Profile_View s{pp.Slots};
  const bool integrated = std::abs(pp.Irf) == 4;
  const bool tof = pt.Uni == 1;
  // Slots 18 to 20 are plain strain parameters just while Str is 0. With other models
  // Write_Anisotropic_Tables prints coefficients from slot 18 on, so listing them here too would
  // give them a wrong caption.
  const bool strain = ph.Str == 0;
  const bool shape = pp.Npr == 4 || pp.Npr >= 7;

  // The .out: main block and its companions, or the integrated-data blocks.
  if (!integrated) {
    Main_Out_Block(s, tof, strain);
    if (strain) {
      // Slots 46 to 49 have two meanings: right-hand halfwidths for a split profile here, gamma
      // terms and LSTR for time of flight below.
      if (Engine_State::Profile_Kind(pp.Npr).split) Out("(' => SPLIT PV PARAMS. (UR,VR,WR,ET0R,XR): ',5(/5X,3F12.6))", s.triples(46, 50));
      if (tof)
        Out("(/' => T.O.F. FWHM: GAM2,GAM1,GAM0: ',/,3(5X,3F12.6,/),' => STRAIN PARAMETER  LSTR : ',/,(5X,3F12.6,/) )",
            s.triples(46, 49));
    }
    if (pt.Ratio_Negative == 1) Out("(A,3(/,5X,3F8.5))", " => U,V,W for Lambda(2): ", s.triples(43, 45));
    if (shape)
      Out("(A,2(/,5X,3F10.6))",
          tof ? " => Absorption parameters: " : Engine_State::Profile_Kind(pp.Npr).sl_dl_with_asymmetry ? " => Further shape parameters (S_L and D_L): " : " => Further shape parameters : ",
          s.triples(41, 42));
  } else if (full_listing) {
    Write_Integrated_Out(pattern, phase);
  }

  // Propagation vectors in the .out; a vector equivalent to its opposite is listed once.
  bool header = false;
  // The shift and sigma arrays have room for Max_Kvec_Listed vectors counted from 1, so the loops
  // must not follow Nvk beyond that.
  const int nvk = std::min(ph.Nvk, Max_Kvec_Listed);
  for (int v = 1; v <= nvk; ++v) {
    // Vectors in the second half of the list are passed over when flagged equivalent: with Nvk = 4
    // and all flagged, 1 and 2 are printed. The .sum and .rpa loop further down has no such test
    // and writes each vector up to nvk.
    if (ph.Kvec_Equiv[std::size_t(v - 1)] != 0 && v > ph.Nvk / 2) continue;
    // Printed with the first vector that passes the test above, so a phase without listed vectors
    // gets no column heading.
    if (!header) Out("(/,35X,A)", "Kx     dKx     sKx       Ky     dKy     sKy       Kz     dKz     sKz");
    header = true;
    std::vector<float> items;
    for (std::size_t c = 0; c < 3; ++c)
      items.insert(items.end(), {kvec[std::size_t(v)][c], Kvec_Shift[std::size_t(v)][c], Kvec_Sigma[std::size_t(v)][c]});
    Out("(A,I3,A,3(3F8.4,1X),A)", " => Propagation Vector", v, " [K]=", items, Pad50(Vector_Note(ph, v, true)));
  }

  if (!integrated) {
    // Cell and vectors in the .sum, with their .rpa records.
    std::vector<float> cell;
    for (std::size_t i = 0; i < 6; ++i) cell.insert(cell.end(), {Cell_Values[i], Cell_Sigmas[i]});
    Sum("(/,A)", " => Cell parameters      :");
    Listing::Sum_Table("(27X,2F10.5)", cell);
    Sum("(A)", " ");
    Rpa("(A,6F10.5)", "CELL ", Cell_Values);
    Rpa("(A,6F10.5)", "SIGM ", Cell_Sigmas);
    // Written for zero vectors too, and with the full Nvk even when fewer VECK records follow
    // because of the cap.
    Rpa("(A,I5)", "NNVK ", ph.Nvk);
    if (ph.Nvk != 0) {
      Sum("(/,A,/)", " => Propagation vectors [K]:");
      for (int v = 1; v <= nvk; ++v) {
        const auto& k = kvec[std::size_t(v)];
        const auto& sk = Kvec_Sigma[std::size_t(v)];
        Sum("(I5,3F10.5,' ->',A,/,5X,3F10.5)", v, k, Pad50(Vector_Note(ph, v, false)), sk);
        Rpa("(A,I2,3F10.5,/,A,3F10.5)", "VECK", v, k, "SIGM ", sk);
      }
      Sum("(A)", " ");
    }
    Main_Sum_Block(s, tof, strain);
    if (strain) {
      if (Engine_State::Profile_Kind(pp.Npr).split) Sum("(' => Split PV parameters (Ur,Vr,Wr,ETAr0,Xr): ',5(/27X,2F10.5) )", s.pairs(46, 50));
      if (tof) Sum("(/' => T.O.F. FWHM gam-2,1,0: ',2F10.5/2(27X,2F10.5/),' => Strain parameter LSTR: ',2F10.5 )", s.pairs(46, 49));
    }
    // Fourteen pairs fill the records from SCAL to XYPA, 28 numbers. With strain five more pairs
    // fill STRA and SIZE; without it the list ends at XYPA.
    std::vector<float> rpa = s.pairs({1, 17, 2, 3, 4, 5, 12, 13, 14, 35, 36, 37, 15, 16});
    if (strain)
      for (float x : s.pairs({18, 19, 20, 34, 51})) rpa.push_back(x);
    Rpa("('SCAL ',2F14.9/, 'SHAP ',2F9.5/,'BOVE ',2F9.4/, 'HUVW ',6F9.4/, 'PREF ',4F9.4/, 'ASYM ',8F9.4/,'XYPA ',4F9.4/, "
        "'STRA ',6F9.4/,'SIZE ',4F9.4)",
        rpa);
  } else if (last_call) {
    Write_Integrated_Sum(pattern, phase);
  }
  if (!integrated) {
    if (pt.Ratio_Negative == 1) Sum("(A,/,3(27X,2F10.5,/),/)", " => U,V,W for Lambda(2)  : ", s.pairs(43, 45));
    if (shape) Sum("(/,A,/,2(27X,2F10.5,/),/)", tof ? " => Absorption parameters: " : " => Add. shape parameters: ", s.pairs(41, 42));
  }
  if (pp.Ph_Shift != 0) {
    Out("(/,/,A)", " =>  Phase-dependent shift parameters ");
    Sum("(/,/,A)", " =>  Phase-dependent shift parameters ");
    static constexpr std::array<const char*, 3> labels{"       Zero_Ph: ", "      SyCos_Ph: ", "      SySin_Ph: "};
    for (int k = 0; k < 3; ++k) {
      // Zero_Ph, SyCos_Ph and SySin_Ph are slots 95, 96 and 97, in the order of the labels.
      const int slot = 95 + k;
      Out("(A,3F14.6)", labels[std::size_t(k)], s.triples({slot}));
      Sum("(A,2F14.6)", labels[std::size_t(k)], s.pairs({slot}));
    }
  }
  // Called without a test because both functions check for themselves whether the phase has
  // anything to list.
  Write_Multiaxial_Orientation(pattern, phase);
  Write_Anisotropic_Tables(pattern, phase);
}

}  // namespace Cycle_Results

// The global parameters of a pattern in the cycle listing: zero point, wavelengths,
// microabsorption, the backgrounds of every kind, the time-of-flight, energy or displacement
// constants, or the coefficients of a Laue pattern, with their .rpa records, as the cycle's
// shifts left them.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/results/Cycle_Results.h"
#include "engine/results/Listing_Writers.h"
#include "engine/state/Background_Arrays.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "platform/format.h"

#include <cmath>
#include <span>
#include <vector>

namespace Cycle_Results {

namespace {

using namespace Engine_State;

// The pattern whose slots are listed.
struct Slots {
  // The pattern number is kept beside the references because Pattern(p), Signed_Nba(p) and the
  // wavelength table are looked up by it. The two references are not copies, so a Slots must not
  // outlive the records it was built on.
  int p;
  const Slot_Group<Engine_Limits::NGL>& g;
  const Least_Squares::Applied_Global& a;
  // Slot numbers count from 1, and Value is stored from 0, while the shift and sigma arrays are
  // indexed by the slot number itself. Slot 14 is thus Value[13] but a.shift[14] and a.sigma[14].
  float v(int s) const { return g.Value[std::size_t(s - 1)]; }
  // A code of 0 marks a fixed slot; a nonzero code makes Write_Global_Parameters list the optional
  // wavelength and ratio lines.
  bool refined(int s) const { return g.Lcode[std::size_t(s - 1)] != 0; }
  // Value, shift, sigma of slots first..last, or value and sigma (pairs).
  std::vector<float> triples(int first, int last) const {
    // Numbers come out slot by slot, so a format with three fields a line puts one parameter on
    // each line: triples(10, 12) gives nine numbers. A last below first gives an empty list.
    std::vector<float> out;
    for (int s = first; s <= last; ++s) out.insert(out.end(), {v(s), a.shift[std::size_t(s)], a.sigma[std::size_t(s)]});
    return out;
  }
  std::vector<float> pairs(int first, int last) const {
    std::vector<float> out;
    for (int s = first; s <= last; ++s) out.insert(out.end(), {v(s), a.sigma[std::size_t(s)]});
    return out;
  }
  std::vector<float> values(int first, int last) const {
    std::vector<float> out;
    for (int s = first; s <= last; ++s) out.push_back(v(s));
    return out;
  }
  std::vector<float> sigmas(int first, int last) const {
    // The end iterator lies one past last, so sigmas(14, 19) copies six numbers. Nothing checks
    // the range here; both slots must lie inside the array.
    return std::vector<float>(a.sigma.begin() + first, a.sigma.begin() + last + 1);
  }
  std::vector<float> shifts(int first, int last) const {
    return std::vector<float>(a.shift.begin() + first, a.shift.begin() + last + 1);
  }
};

using Listing::Out;
using Listing::Rpa;
using Listing::Sum;
void Blank_Sum() { Sum("(A)", " "); }

void Microabsorption(const Slots& s) {
  // The notes on the shifts go out before the table. The .sum table of the same slots is written
  // by Write_Global_Parameters, after the zero point and wavelength lines of that file.
  Least_Squares::Write_Shift_Notes(s.a.microabsorption);
  Out("(/,A,/,3(1X,3F12.5,/))", " => Microabsorption parameters ==> ", s.triples(10, 12));
}

void Background(const Slots& s) {
  const auto& pt = Pattern(s.p);
  // The signed number selects the block: 2 and up or -6 and down is interpolated, 0, -1 and -3 are
  // polynomials, -1 adds the Debye terms, -4 and -5 are the Fourier and Chebychev series, and 1 is
  // the transformed background. The user-given profiles are tested apart, through MORE, and can
  // follow any of them.
  const int nba = Signed_Nba(s.p);
  if (Interpolated_Background(s.p)) {
    // The unsigned Nba counts the points here, as a signed -6 would give a last slot of 7. Six
    // points of either sign fill slots 14 to 19.
    const int last = 13 + pt.Nba;
    Out("(A,/,(5X,3G15.6))", " => Background Parameters (linear interpolation)  ==>", s.triples(14, last));
    Sum("(A,/,(29X,2G15.6))", " => Background Parameters (linear interpolation)  ==>", s.pairs(14, last));
  }
  if (nba == 0 || nba == -1 || nba == -3) {
    // Kind -3 has twelve coefficients, slots 14 to 25; kinds 0 and -1 have six, slots 14 to 19.
    const int last = nba == -3 ? 25 : 19;
    Out("(A,/,(5X,3G12.5))", " => Background Polynomial Parameters ==>", s.triples(14, last));
    Sum("(A,/,(29X,2G12.5))", " => Background Polynomial Parameters ==>", s.pairs(14, last));
    Blank_Sum();
    Rpa("(A,6G12.4)", "BACK ", s.values(14, 19));
    Rpa("(A,6G12.4)", "SIGM ", s.sigmas(14, 19));
    if (nba == -3) {
      Rpa("(A,12G12.4)", "BACK ", s.pairs(20, 25));
      Rpa("(A,12G12.4)", "SIGM ", s.pairs(20, 25));
    }
  }
  if (nba == -1) {
    std::vector<float> out, sum;
    // The two coefficients of one Debye term lie six slots apart, so they are interleaved to share
    // a line: slots 26 and 32 first, then 27 and 33, up to 31 and 37.
    for (int k = 0; k < 6; ++k) {
      for (int slot : {26 + k, 32 + k}) out.insert(out.end(), {s.v(slot), s.a.shift[std::size_t(slot)], s.a.sigma[std::size_t(slot)]});
      for (int slot : {26 + k, 32 + k}) sum.insert(sum.end(), {s.v(slot), s.a.sigma[std::size_t(slot)]});
    }
    Out("(/,A,/,/,A,/,/,(3F10.4,2X,3F10.4))", " => Background Debye-Parameters ==>",
        "     Bc       DBc       SBc           d       Dd        Sd", out);
    Sum("(/,A,/,/,A,/,/,(2F10.4,2X,2F10.4))", " => Background Debye-Parameters ==>",
        "      Bc        SBc            d       Sd", sum);
    Blank_Sum();
    Rpa("(A,6G12.4)", "BACQ ", s.values(26, 31));
    Rpa("(A,6G12.4)", "SIGM ", s.sigmas(26, 31));
    Rpa("(A,6G12.4)", "BACD ", s.values(32, 37));
    Rpa("(A,6G12.4)", "SIGM ", s.sigmas(32, 37));
  }
  if (nba == -4 || nba == -5) {
    // The Fourier series runs over 18 slots, 14 to 31, and the Chebychev one over 24, 14 to 37.
    const int last = nba == -4 ? 31 : 37;
    if (nba == -4) {
      Out("(A,/,(5X,3G12.5))", " =>  Cosine Fourier Background Parameters ==>", s.triples(14, last));
      Sum("(A,/,(29X,2G12.5))", " => Cosine Fourier Background Parameters ==>", s.pairs(14, last));
    } else {
      Out("(A,/,(5X,3G12.5))", " =>  Chebychev Polynomials Background Parameters ==>", s.triples(14, last));
      Sum("(A,/,(29X,2G12.5))", " => Chebychev Polynomials Background Parameters ==>", s.pairs(14, last));
    }
    Blank_Sum();
    for (int first : {14, 20}) {
      Rpa("(A,6G12.4)", "BACK ", s.values(first, first + 5));
      Rpa("(A,6G12.4)", "SIGM ", s.sigmas(first, first + 5));
    }
  }
  if (pt.MORE == 2 || pt.MORE == 3) {
    // The coefficients of the user profiles start at slot 291 and at most ten are listed: 4
    // profiles end at slot 294, 12 profiles at slot 300. With none the list is empty.
    const int last = 290 + std::min(pt.N_Back_Profiles, 10);
    Out("(A,/,(5X,3F15.6))", " => Additional background coefficients (linear combination of user-given profiles)",
        s.triples(291, last));
    Sum("(A,/,(29X,2F15.6))", " => Additional background coefficients (linear combination of user-given profiles)",
        s.pairs(291, last));
  }
  if (nba == 1) {
    // A transforming coefficient out of its range went back to 0, with a sigma of 0.9999.
    Out("(/,A,/,(10X,3F16.6))", " => Background transforming coefficients ==>", s.triples(14, 17));
    // Here the four values stand on one line and their four sigmas on the next, so two separate
    // lists are passed instead of pairs.
    Sum("(/,A,/,/,A,/,/,4(F14.5),/,4(F14.5))", " => Background transforming coefficients  ==>",
        "         a/Sa          b/Sb          c/Sc          d/Sd ", s.values(14, 17), s.sigmas(14, 17));
    Blank_Sum();
    Rpa("(A,6G12.4)", "BACT ", s.values(14, 17));
    Rpa("(A,6G12.4)", "SIGM ", s.sigmas(14, 17));
  }
}

// Slots 2 and 3 (the displacement or instrument constants) with their texts: value, shift
// and sigma in the .out, value and sigma in the .sum, each number in `field`.
void Slots_2_3(const Slots& s, std::string_view first, std::string_view second, const std::string& field) {
  // The format is assembled around the field: "F8.4" makes (/,A,3F8.4) for the .out and
  // (/,A,2F8.4) for the .sum. The field must therefore be a bare edit descriptor without a repeat
  // count.
  Listing::Out_Table("(/,A,3" + field + ")", first, s.triples(2, 2));
  Listing::Out_Table("(A,3" + field + ")", second, s.triples(3, 3));
  Listing::Sum_Table("(/,A,2" + field + ")", first, s.pairs(2, 2));
  Listing::Sum_Table("(A,2" + field + ")", second, s.pairs(3, 3));
}

void Instrument_Constants(const Slots& s) {
  const auto& pt = Pattern(s.p);
  // Slots 2 and 3 are the same whatever the kind of pattern; Uni only decides their meaning, their
  // texts and the number of decimals.
  if (pt.Uni == 1) {
    // Profile 10 places its peaks without dtt2: its line says so rather than give it a law.
    Slots_2_3(s, " => T.O.F.- dtt1 (    TOFo=dtt1*dsp    ):",
              Engine_State::Profile_Kind(pt.Npr).two_regimes ? " => T.O.F.- dtt2 (not used by Npr 10)   :"
                                                             : " => T.O.F.- dtt2 (TOF=TOFo+dtt2*dsp*dsp):",
              "F10.2");
    if (Engine_State::Profile_Kind(pt.Npr).two_regimes) {
      static constexpr std::array<std::string_view, 5> texts = {
          " => T.O.F.- Zero-Thermal component      :", " => T.O.F.- dtt1t(    TOFo=dtt1t*dsp   ):",
          " => T.O.F.- dtt2t(TOF= TOFo - dtt2t/dsp):", " => T.O.F.- X-cross-over (in 1/dsp)     :",
          " => T.O.F.- Width of cross-over in  dsp :"};
      // The five constants of the second regime follow directly in slots 4 to 8, in the order of
      // the texts, so text k belongs to slot 4 + k.
      for (int k = 0; k < 5; ++k) Listing::Out_Table("(A,3F10.4)", texts[std::size_t(k)], s.triples(4 + k, 4 + k));
      for (int k = 0; k < 5; ++k) Listing::Sum_Table("(A,2F10.4)", texts[std::size_t(k)], s.pairs(4 + k, 4 + k));
    }
  } else if (pt.Uni == 2) {
    Slots_2_3(s, " => Energy-StE1 (       Eo=StE1*s       ):", " => Energy-StE2 (E(Kev)=Eo(Kev)+StE2*s^2):", "F12.5");
  } else {
    // The mark changes only the wording of the cosine line; the number still comes from slot 2.
    const std::string_view cos_text =
        pt.Pattern_Kind_Mark ? " => Cos(2theta)-shift parameter : " : " => Cos( theta)-shift parameter : ";
    Slots_2_3(s, cos_text, " => Sin(2theta)-shift parameter : ", "F8.4");
  }
}

// Values, shifts and sigmas of six slots from `first`, on three lines.
void Six_Slot_Lines(const Slots& s, int first) {
  // These lines go straight to the unit without the gate of Out, so the caller must have tested
  // full_listing first, as Laue_Block does.
  platform::Write(Out_Unit, "(/,A,6F12.5)", " Values: ", s.values(first, first + 5));
  platform::Write(Out_Unit, "(A,6F12.5)", " Shifts: ", s.shifts(first, first + 5));
  platform::Write(Out_Unit, "(A,6F12.5)", " Sigmas: ", s.sigmas(first, first + 5));
}

void Laue_Block(const Slots& s) {
  const auto& pt = Pattern(s.p);
  // Without a spectrum, absorption or efficiency model there is nothing to tabulate, and a single
  // line says so in both files.
  if (pt.Inc_Spect == 0 && pt.Abs_Model == 0 && pt.Det_Eff == 0) {
    const std::string_view text =
        " => Information about Monochromatic multiphasic single crystals: NO GLOBAL PARAMETERS";
    Out("(A)", text);
    Sum("(A)", text);
    return;
  }
  // Returning here loses no .sum text, because Start_Listing_Call sets full_listing whenever it
  // sets last_call.
  if (!full_listing) return;
  Out("(A,/)", " => Global parameters of Laue pattern");
  Sum("(A,/)", " => Global parameters of Laue pattern");
  if (pt.Inc_Spect == 1) {
    Out("(A)", " => Chebychev coefficients for modelling the incident spectrum (up to 60 values) ");
    // The spectrum occupies the sixty slots 41 to 100, all of which are listed, whether refined or
    // not.
    Out("((1X,3F12.5,/))", s.triples(41, 100));
    Sum("(A)", " => Chebychev coefficients for modelling the incident spectrum (up to 60 values) ");
    Sum("((1X,2F12.5,/))", s.pairs(41, 100));
  } else if (pt.Inc_Spect > 2) {
    // Above 2, Inc_Spect is itself the number of histogram points. The cap keeps the highest slot
    // read, 40 + n, within Max_Slots.
    const int n = std::min(pt.Inc_Spect, Max_Slots - 40);
    auto lambda = [&](int k) {
      const auto& h = Engine_State::Hist_Lambda;
      // A wavelength is read only if the table is allocated and covers both the point and the
      // pattern; otherwise 0 is printed in place of reading outside it.
      return h.allocated() && k <= h.ubound(1) && s.p <= h.ubound(2) ? h(k, s.p) : 0.0f;
    };
    Out("(A)", " =>  Histogram coefficients for interpolating the incident spectrum ");
    Out("(A)", "    Wavelength       Flux          Shift          Sigma ");
    for (int k = 1; k <= n; ++k)
      Out("(4F15.5)", lambda(k), s.v(40 + k), s.a.shift[std::size_t(40 + k)], s.a.sigma[std::size_t(40 + k)]);
    Sum("(A)", " =>  Histogram coefficients for interpolating the incident spectrum ");
    for (int k = 1; k <= n; ++k) Sum("(3F15.5,/)", lambda(k), s.v(40 + k), s.a.sigma[std::size_t(40 + k)]);
  }
  if (pt.Abs_Model == 1) {
    Out("(A)", " => Coefficients for modelling the absorption correction");
    Out("(A)", " ->  A, B, C, D coefficients (exponential) ");
    // Slots 13 to 16 hold the exponential coefficients, 17 to 28 the horizontal and 29 to 40 the
    // vertical ones, which ends just before the spectrum at slot 41.
    Out("(4F12.5)", s.values(13, 16));
    Out("(A)", " -> Absorption Chebychev coefficients for horizontal variable ");
    Six_Slot_Lines(s, 17);
    Six_Slot_Lines(s, 23);
    Out("(A)", " -> Absorption Chebychev coefficients for vertical variable ");
    Six_Slot_Lines(s, 29);
    Six_Slot_Lines(s, 35);
    Out("(A)", " ");
  } else if (pt.Abs_Model == 2) {
    Out("(A)", " ");
    Out("(A)", " -> Absorption Coefficients for pseudo-spherical correction ");
    Out("(A,6F12.5)", " Values: ", s.values(13, 18));
    Out("(A,6F12.5)", " Shifts: ", s.shifts(13, 18));
    Out("(A,6F12.5)", " Sigmas: ", s.sigmas(13, 18));
  }
  if (pt.Det_Eff == 1) {
    Out("(A)", " ");
    Out("(A)", " -> Detector Efficiency correction coefficients ");
    if (pt.Job == 0 || pt.Job == 2) Out("(A)", "    The First coefficient is the synchrotron polarisation: rho ");
    // The twelve efficiency coefficients fill slots 1 to 12, below the absorption slots, so both
    // models can be listed for one pattern.
    Six_Slot_Lines(s, 1);
    Six_Slot_Lines(s, 7);
  }
}

}  // namespace

// The size and the sign are stored apart: Nba 4 with a negative Nba_Sign gives -4. Zero stays 0
// with either sign.
int Signed_Nba(int p) { return Pattern(p).Nba * (Pattern(p).Nba_Sign < 0 ? -1 : 1); }

bool Interpolated_Background(int p) {
  // The values from -5 to 1 are left out because they name kinds of background; beyond them the
  // size is a number of points.
  const int nba = Signed_Nba(p);
  return nba >= 2 || nba <= -6;
}

void Write_Global_Parameters(int p, int cycle) {
  const auto& pt = Pattern(p);
  // Start_Listing_Call must have run for this cycle, since the writers below and the labels passed
  // at the end depend on the flags and texts it sets.
  const Slots s{p, pt.Global, Least_Squares::Applied_Of_Pattern(p)};
  Out("(/,A,I3,/)", " ==> GLOBAL PARAMETERS FOR PATTERN#", p);
  Sum("(/,A,I3,/)", " ==> GLOBAL PARAMETERS FOR PATTERN#", p);
  // The slots of a Laue pattern have other meanings, slot 1 being an efficiency coefficient and
  // not a zero point, so none of the lines below may run for it.
  if (pt.Uni == 10) {
    Laue_Block(s);
    return;
  }
  Listing::Out_Table("(/,' => Zero-point: ',3F10.4)", s.triples(1, 1));
  if (s.refined(9)) Listing::Out_Table("(A,3F10.6)", " => Refined wavelength: ", s.triples(9, 9));
  if (s.refined(13)) Listing::Out_Table("(A,3F10.6)", " => Refined ratio(Lamba2/Lambda1): ", s.triples(13, 13));
  // MORE 1 stands for microabsorption, 2 for user-given background profiles and 3 for both, which
  // is why Background tests 2 and 3.
  const bool micro = pt.MORE == 1 || pt.MORE == 3;
  if (micro) Microabsorption(s);
  Listing::Sum_Table("(/,' => Zero-point: ',2F10.4)", s.pairs(1, 1));
  if (s.refined(9)) Listing::Sum_Table("(A,2F10.6)", " => Refined wavelength: ", s.pairs(9, 9));
  if (s.refined(13)) Listing::Sum_Table("(A,2F10.6)", " => Refined ratio(Lamba2/Lambda1): ", s.pairs(13, 13));
  if (micro) Listing::Sum_Table("(/,A,/,3(29X,2F12.5,/))", " => Microabsorption parameters ==> ", s.pairs(10, 12));
  Rpa("(A,2F10.5)", "ZERO ", s.pairs(1, 1));
  if (s.refined(9)) Rpa("(A,2F10.5)", "LAMB ", s.pairs(9, 9));
  if (micro) Rpa("(A,6F10.5)", "MICR ", s.pairs(10, 12));
  Background(s);
  Instrument_Constants(s);
  Write_Reliability_Factors(p, full_listing, last_call, cycle, method_labels);
}

}  // namespace Cycle_Results

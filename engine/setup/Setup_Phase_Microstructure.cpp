// The size, strain and peak-shift models of a phase as the listing states them: the fixed text
// of each model, its axis and its per-reflection-class conditions; the shift conditions
// without hkl terms are counted for the shift calculation.
#include "engine/setup/Setup_Phase_Stages.h"

#include "engine/state/Engine_State.h"
#include "platform/format.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Setup_Phase {

namespace {

using namespace Engine_State;
using platform::Format;
using platform::Write;

// Writes the texts one per line and adds no blank line, so a caller that wants spacing has to
// write it.
void Lines(std::initializer_list<const char*> texts) {
  for (const char* t : texts) Write(Out, "(A)", t);
}

const char* const Harmonics_Source = "    Formulation of the harmonics: J. Appl. Cryst. (1993), p. 527";

// The names are listed in the order in which their coefficients are stored, and each inner list is
// one printed row. The table therefore fixes both the layout and which slot gets which name.
struct Harmonic_Rows {
  const char* lattice;
  std::vector<std::vector<const char*>> names;
};

// The number of names decides how many coefficients are printed: model 15 has 6 + 3 = 9, model 17
// has 5. Moving or inserting a name shifts the titles of the coefficients after it. The default
// has no lattice text to print; the caller stays out of it by asking only for 15 to 22.
Harmonic_Rows Size_Harmonic_Rows(int model) {
  switch (model) {
    case 15: return {"    broadening for a monoclinic lattice (b-unique)", {{"Y00", "Y22+", "Y22-", "Y20", "Y44+", "Y44-"}, {"Y42+", "Y42-", "Y40"}}};
    case 16: return {"    broadening for a trigonal lattice (hexagonal setting)", {{"Y00", "Y20", "Y40", "Y43-", "Y60", "Y63"}, {"Y66+"}}};
    case 17: return {"    broadening for a cubic lattice", {{"K00", "K41", "K61", "K62", "K81"}}};
    case 18: return {"    broadening for an orthorhombic lattice ", {{"Y00", "Y20", "Y22+", "Y40", "Y42+", "Y44+"}}};
    case 19: return {"    broadening for a hexagonal lattice ", {{"Y00", "Y20", "Y40", "Y60", "Y66+", "Y66-"}}};
    case 20: return {"    broadening for a trigonal lattice (hexagonal setting)", {{"Y00", "Y20", "Y40", "Y43+", "Y43-"}}};
    case 21: return {"    broadening for a tetragonal lattice ", {{"Y00", "Y20", "Y40", "Y44+", "Y44-", "Y60"}, {"Y64+", "Y64-"}}};
    case 22: return {"    broadening for a triclinic lattice ", {{"Y00", "Y20", "Y21+", "Y21-", "Y22+", "Y22-"}}};
    default: return {nullptr, {}};
  }
}

// The sign of the model matters in some tests and not in others: the hkl conditions need a
// negative model, while the axis and the harmonics go by the absolute value. Model 0 writes
// nothing.
void Size_Step(int phase, int pattern) {
  const auto& ph = Phase(phase);
  const auto& s = Phase_Pattern(phase, pattern).Slots;
  const int model = ph.Size_Model, a = std::abs(model);
  if (model != 0) {
    Write(Out, "(A,I2,A)", " => The ", model, "th model for size is used");
    Write_Size_Harmonics(model);
  }
  // Models 1 (platelet) and -1 (needle) share one axis vector and differ in the angular law stated
  // by Write_Size_Harmonics.
  if (a == 1) Write(Out, "(A,3F8.4)", " => Platelet(1) or Needle(-1) axis: ", ph.Platelet_Needle_Vector[0],
                    ph.Platelet_Needle_Vector[1], ph.Platelet_Needle_Vector[2]);
  // A negative model in this range is also the number of conditions: -3 prints three lines. The
  // positive numbers 2 to 9 name fixed reflection classes and have no list.
  if (model >= -9 && model <= -2) {
    Write(Out, "(A)", " => Size-Broadening hkl-conditions and corresponding size parameter (p=1000/D): ");
    for (int k = 1; k <= a; ++k) {
      const auto& n = ph.Selective_Size_Condition[std::size_t(k - 1)];
      const auto& h = ph.Selective_Size_Hkl[std::size_t(k - 1)];
      // The five condition numbers are rounded to the nearest integer for the I3 fields; lround
      // also rounds negative values correctly, so -0.9999 prints as -1 where a plain cast would
      // give 0. Condition k has its size parameter at array index 49 + k, that is 50 for the first
      // and 58 for the ninth.
      Write(Out, "(I3,A,I3,A,I3,A,I3,A,I3,A,A,F12.5,A,F10.3,A,3I3)", int(std::lround(n[0])), " H + ", int(std::lround(n[1])),
            " K + ", int(std::lround(n[2])), " L = ", int(std::lround(n[3])), " n +/- ", int(std::lround(n[4])), " ; ",
            "   Size-param:", s.Value[std::size_t(49 + k)], "  Code: ", s.Mult[std::size_t(49 + k)], "  Additional condition:",
            h[0], h[1], h[2]);
    }
  }
  if (a >= 15 && a <= 22) {
    const auto rows = Size_Harmonic_Rows(a);
    Write(Out, "(A)", a == 17 ? " => Coefficients of Cubic Harmonics for anisotropic size "
                              : " => Coefficients of Spherical Harmonics for anisotropic size ");
    Write(Out, "(A)", rows.lattice);
    // The slot number carries on from one printed row to the next. Model 15 prints six
    // coefficients from 51 and then three from 57; starting again for the second row would repeat
    // the first values under other names.
    int slot = 51;
    for (const auto& names : rows.names) {
      std::string head;
      // Names, values and codes are each 11 characters wide, so each name stands over its own
      // coefficient. Changing one width means changing the three together.
      for (const char* name : names) head += Format("(A11)", name);
      Write(Out, "(A)", head);
      // The row length serves as the repeat count in both formats and as the length of both slot
      // runs, so a row of any length in the table prints without further change.
      const std::string count = std::to_string(names.size());
      Write(Out, "(" + count + "F11.6)", Slot_Run(s.Value, slot, int(names.size())));
      Write(Out, "(" + count + "F11.4)", Slot_Run(s.Mult, slot, int(names.size())));
      slot += int(names.size());
    }
  }
}

// Writes the explanation only; the parameters follow in Shift_Step. A number outside the four
// groups gets the message at the end, and the function then returns normally, so the caller still
// prints the shift parameters.
void Shift_Texts(int mods) {
  // Both signs share one text because it states the two laws side by side: cosine for 1 and sine
  // for -1.
  if (mods == 1 || mods == -1) {
    Lines({" => Uniaxial shifts along a direction [S1,S2,S3] ", "     Shift of Bragg reflections of the form: ",
           "             Shv = Shift1 * cos(Phi)    (Ishif= 1)", "          or Shv = Shift1 * sin(Phi)    (Ishif=-1)",
           "     Where Phi is the angle: between [hkl] and [S1,S2,S3]"});
  } else if (mods == 2) {
    Lines({" =>  Shift of Bragg reflections of the form (Ishif= 2): ", "        Shv = coeff(hkl) * Shift1 * tan(theta)  ",
           "     Where coeff(hkl) is a user-given coefficient for each", "     reflection read in CODFILn.hkl"});
  } else if (mods >= -10 && mods <= -2) {
    Lines({" =>  Shifts of Bragg reflections according to the expressions: ",
           "        Shv =  Shift(i) * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)",
           "        Shv = -Shift(i) * d^3* Dtt1         *1.E-02   (T.O.F.   space)",
           "        Shv =  Shift(i) * 0.5* Dtt1/d       *1.E-02   (Energy   space)",
           "     Shift(i) is the refined parameter for reflections with hkl satisfying the ",
           "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5",
           "     The presence of this type of shifts is typical of stacking and twin faults "});
  } else if (mods == -102 || (mods >= 101 && mods <= 114)) {
    Lines({" =>  Shifts of Bragg reflections according to the expressions: ",
           "        Shv =  Shift * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)",
           "        Shv = -Shift * d^3* Dtt1         *1.E-02   (T.O.F.   space)",
           "        Shv =  Shift * 0.5* Dtt1/d       *1.E-02   (Energy   space)",
           "     Shift is calculated according to a general expression of the form:",
           "     Shift = SUM(H+K+L=2){ D2_HKL h^H k^K l^L } + SUM(H+K+L=4){ D4_HKL h^H k^K l^L}",
           "     The refined parameters are the coefficients of the quadratic, D2_HKL,",
           "     and quartic, D4_HKL, forms. A maximum of 21 (6+15) parameters are refinable "});
  } else {
    Write(Out, "(A,I3)", " ==> Sorry, no shift model available! ", mods);
  }
}

// Called only for a nonzero ModS. Besides printing, it leaves Zero_HKL_Shift_Count in the phase,
// so it is more than a report and cannot be dropped when the listing is not wanted.
void Shift_Step(int phase, int pattern) {
  auto& ph = Phase(phase);
  const auto& s = Phase_Pattern(phase, pattern).Slots;
  const int mods = ph.ModS;
  Write(Out, "(A)", "");
  Write(Out, "(A,I2,A)", " => The ", mods, "th model for hkl-dependent Shift is used");
  Shift_Texts(mods);
  // These three values and codes are printed for each shift model, also for those whose own
  // parameters are listed further down.
  Write(Out, "(A,3F10.5)", " => Shift parameters: ", Slot_Run(s.Value, 38, 3));
  Write(Out, "(A,3F10.5)", "              Codes : ", Slot_Run(s.Mult, 38, 3));
  if (std::abs(mods) == 1)
    Write(Out, "(A,3F8.4)", " => Shift-cos(1) or Shift-sin(-1) axis: ", ph.Shift_Axis[0], ph.Shift_Axis[1], ph.Shift_Axis[2]);
  if (mods >= -10 && mods <= -2) {
    Write(Out, "(A)", " => Shift conditions and shift parameters");
    // The count starts from zero on each call, so reporting the same phase for another pattern
    // does not add its conditions twice. Models outside -10 to -2 leave the stored count as it
    // was.
    ph.Zero_HKL_Shift_Count = 0;
    // The negated model is the number of conditions: -4 gives four passes, and the range test
    // above limits it to ten.
    for (int k = 1; k <= -mods; ++k) {
      const auto& n = ph.Shift_Conditions[std::size_t(k - 1)];
      // With n1, n2 and n3 all zero the left side of n1.H + n2.K + n3.L = n4.n + n5 is zero for
      // every reflection, so the condition selects nothing by hkl. Such a condition is counted and
      // still printed like the others.
      if (n[0] == 0 && n[1] == 0 && n[2] == 0) ++ph.Zero_HKL_Shift_Count;
      // Condition k has its shift parameter at array index 62 + k, so the ten possible ones lie at
      // 63 to 72. The value and its code use the same index.
      Write(Out, "(3X,I3,A,I3,A,I3,A,I3,A,I3,A,F12.5,A,F10.3)", n[0], "H + ", n[1], "K + ", n[2], "L = ", n[3], "n +/- ", n[4],
            "   Shift-param:", s.Value[std::size_t(62 + k)], "  Code: ", s.Mult[std::size_t(62 + k)]);
    }
  }
}

}  // namespace

// Prints the fixed description of a size model; coefficients and conditions come from Size_Step.
// The sign is significant: 9 names one fixed class of reflections, while -9 announces nine
// conditions given by the user. Numbers without a text, 0 among them, print nothing.
void Write_Size_Harmonics(int size_model) {
  const int m = size_model;
  if (m == 1) {
    Lines({" => Platelet-like size effect: Lorentzian FWHM", "    modeled as HL*cos(theta)=Y + e cos(Phi), Y is the isotropic part",
           "    e is the anisotropic component and Phi=[hkl]^[uvw]"});
  } else if (m == -1) {
    Lines({" => Needle-like size effect: Lorentzian FWHM", "    modeled as HL*cos(theta)=Y + e sin(Phi), Y is the isotropic part",
           "    e is the anisotropic component AND phi=[hkl]^[uvw]"});
  } else if (m >= 2 && m <= 7) {
    // The table is indexed by m - 2, so model 2 gives "00L" and model 7 gives "0KL". Its six
    // entries match the range tested above, and a change to one needs the same change to the
    // other.
    static const char* const planes[] = {"00L", "0K0", "H00", "HK0", "H0L", "0KL"};
    Write(Out, "(A,A,A)", " => Only ", planes[m - 2], " reflections are broadened by size");
  } else if (m == 8) {
    Lines({" => Only satellites are broadened by size effects"});
  } else if (m == 9) {
    Lines({" => Only h=2n+1,k=2m+1 are broadened by size effects"});
  } else if (m == 10) {
    Lines({" => Only (H0L) wiht H+L=2n are broadened by size effects"});
  } else if (m == 11) {
    Lines({" => Only (HKL) with H<>K are broadened by size effects"});
  } else if (m == 12) {
    Lines({" => Only (HKL) with h=2n+1 are broadened by size effects"});
  } else if (m == 13) {
    Lines({" => Only (HKL) with h=2n, k=2n+1 are broadened by size effects"});
  } else if (m == 14) {
    Lines({" => Only (HKL) with h=2n+1 or k=2m+1 and l=2n+1 ", "are broadened by size effects"});
  } else if (m == -14) {
    Lines({" => Only (HKL) of the same parity are free ", "from broadening effects (Cu3Au-Antiphase Domains) "});
  } else if (m >= -9 && m <= -2) {
    Lines({" =>  Broadening of Bragg reflections according to the expressions: ",
           "     HL(size) =  SZ * (0.360/pi^2)*Lambda/CosTheta   (TwoTheta space)",
           "     HL(size) =  SZ * (2.0/pi) d^5* Dtt1 *1.E-03     (T.O.F.   space)",
           "     HL(size) =  SZ * 0.5* Dtt1/d        *1.E-03     (Energy   space)",
           "     SZ is the refined parameter for reflections with hkl satisfying the ",
           "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5",
           "     The presence of this type of broadening is typical of antiphase domains "});
  } else if (m >= 15 && m <= 22) {
    // The outer test lets through only 15 to 22, so the default case stands for model 22, the
    // triclinic one. Widening the range without adding a case would give the new model the
    // triclinic text.
    switch (m) {
      case 15:
        Lines({" => Lorentzian broadening for Monoclinic with b-axis up to", "    4th-order (Laue class: 2/m, only lorentzian comp.)",
               "    Ylm's: Y00,Y22+,Y22-,Y20,Y44+,Y44-,Y42+,Y42-,Y40"});
        break;
      case 16:
        Lines({" => Trigonal Anisotropic Broadening using Spherical Harmonics up",
               "    to 6-th order (Laue class: -3 m, hexagonal setting, only lorentzian comp.) ",
               "    Ylm's up to 6th order:  Y00,Y20,Y40,Y43-,Y60,Y63-,Y66+ "});
        break;
      case 17:
        Lines({" => Cubic Anisotropic Broadening using Cubic Harmonics up", "    to 8-th order (only lorentzian comp.) ",
               "    Klm's up to 8th order:  K00, K41, K61, K62, K81 ", "    K62 =0 for Laue class m -3 m (SPG:207-230)      ",
               "    No restrictions for Laue class m -3  (SPG:195-206)"});
        break;
      case 18:
        Lines({" => Orthorhombic Anisotropic Broadening using Spherical Harmonics up",
               "    to 4-th order (Laue class: mmm, SPG:16-74, only lorentzian comp.)",
               "    Ylm's up to 4th order: Y00,Y20,Y22+,Y40,Y42+,Y44+ "});
        break;
      case 19:
        Lines({" => Hexagonal Anisotropic Broadening using Spherical Harmonics up", "    to 6-th order (only lorentzian comp.) ",
               "    Ylm's up to 6th order:  Y00, Y20, Y40, Y60, Y66+, Y66- ", "    Y66- =0 for Laue class 6/mmm (SPG:177-194)      ",
               "    No restrictions for Laue class 6/m  (SPG:168-176)"});
        break;
      case 20:
        Lines({" => Trigonal Anisotropic Broadening using Spherical Harmonics up to 4-th order",
               "    (Laue class -3, SPG: 143-148, hexagonal setting, only lorentzian comp.) ",
               "    Ylm's up to 4th order:  Y00, Y20, Y40, Y43-, Y43+  "});
        break;
      case 21:
        Lines({" => Tetragonal Anisotropic Broadening using Spherical Harmonics up", "    to 6-th order (only lorentzian comp.) ",
               "    Ylm's up to 6th order:  Y00, Y20, Y40, Y44+, Y44-, Y60, Y64+, Y64-",
               "    Y44-=0 & Y64=0 for Laue class 4/mmm (SPG:89-142)      ", "    No restrictions for Laue class 4/m  (SPG:75-88)"});
        break;
      default:
        Lines({" => Triclinic Anisotropic Broadening using Spherical Harmonics up", "    to 2-th order (only lorentzian comp.) ",
               "    Ylm s up to 2th order:  Y00, Y20, Y21+, Y21-, Y22+, Y22- "});
        break;
    }
    // Placed after the switch so that each of the eight harmonic models ends with the same
    // reference line.
    Lines({Harmonics_Source});
  }
}

// Prints the formula text of strain models 1 to 11 and reads no parameters. Its caller has already
// written the model number, so for any other number that line stands alone.
void Write_Strain_Model(int strain_model) {
  switch (strain_model) {
    case 1:
      // The factor H*H-K*K makes the stated broadening zero when H and K are equal in size: 220
      // gives 0, while 200 gives 4.
      Lines({" => Orth. strain in a tetragonal lattice ", "    Gaussian FWHM=2.0*P*e*ABS(H*H-K*K)/(a*a)/SQ",
             "               P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"});
      break;
    case 2:
      Lines({" => Strain along a-axis ", "    Gaussian FWHM=2.0*P*e*H*H/(a*a)/SQ", "         P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"});
      break;
    case 3:
      Lines({" => Strain along [110] in a monoclinic P112/m lattice ", "    Gaussian FWHM=P*e*{(H+K)/(a*cos(gam/2))}^2/(2.SQ)",
             "               P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"});
      break;
    case 4:
      // Two independent terms are added as squares. For a reflection with K = H the second one
      // vanishes and only e1 broadens it; with K = -H only e2 does.
      Lines({" => Strain along [1,1,0] and [1,-1,0] in a P112/m lattice ", "    Gaussian FWHM^2= D1^2 + D2^2,  where:",
             "      D1=P*e1*{(H+K)/(a*cos(gam/2))}^2/(2.SQ)", "      D2=P*e2*{(H-K)/(b*sin(gam/2))}^2/(2.SQ)",
             "      P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"});
      break;
    case 5:
      Lines({" => Strain along a and/or b in an orthorrombic lattice ",
             "    Gaussian FWHM^2= 4.P^2.{sx**2.(h/a)**4 + sy**2.(k/b)**4 +",
             "       +2.corr(ab).sx.sy.(h/a)**2.(k/b)**2}/SQ.SQ ,  where:", "    the refined parameters are: sx,sy and corr(ab)",
             "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"});
      break;
    case 6:
      Lines({" => Strain along a, b and c in an orthorrombic lattice ", "    with corr(a,b) = corr(a,c) = -1 and corr(b,c)=0",
             "    Gaussian FWHM^2= 4.P^2.{sx**2.(h/a)**4 + sy**2.(k/b)**4 +", "       +sz**2.(l/c)**4}/SQ.SQ ,  where:",
             "    the refined parameters are: sx,sy and sz", "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"});
      break;
    case 7:
      Lines({" => Uniaxial strain along a direction [S1,S2,S3] ", "    Gaussian FWHM= P.E.cos(Phi)",
             "    where E is the refined parameter and Phi=[hkl]^[S1,S2,S3]", "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"});
      break;
    case 8:
      // Here m^2 is short for h^2+k^2+hk, not a further index: for 110 it is 3, so the variance is
      // 9 Saa^2 and the terms with l drop out.
      Lines({" => Strain adapted for hexagonal lattices   ", "    3 strain parameters corresponding to: ",
             "    Saa=Sigma(A), Scc=Sigma(C) and Cac=Correl(A,C)", "  ->    SQ = A (h^2+k^2+hk) + C l^2 = A m^2 + C l^2",
             "  -> Var(SQ)= Saa^2 m^4 + Scc^2 l^4 + 2 Saa Scc Cac m^2 l^2 ",
             " FW^2= Var(SQ)(P/SQ)^2 {P=180/pi*sqrt(8Ln2) 1.E-03 tan(theta)}"});
      break;
    case 9:
      // The terms weight the four parameters by direction. For 111 the factors are 1, 1/3, 2/3 and
      // 1/3; for h00 the last three are zero and only Par(1) remains.
      Lines({" => Strain adapted for compounds LaNi5-like. Formula by:  ", "    J.Less Comm Met 129, 105-114 (1987)",
             "    Four param.: Gaussian FWHM=Sqrt(Sumj[S(j)]) tan(theta)",
             "    -> S(1) =                                   x   Par(1)",
             "    -> S(2) =  l^4             /(h^2+k^2+l^2)   x   Par(2)",
             "    -> S(3) = (h^2 k^2+k^2 l^2)/(h^2+k^2+l^2)   x   Par(3)",
             "    -> S(4) =  h^2 k^2         /(h^2+k^2+l^2)   x   Par(4)"});
      break;
    case 10:
      // The variance is that of a sum of three correlated terms: each parameter enters squared,
      // and each pair once with its correlation. For h00 only Saa^2 h^4 is left, so such
      // reflections tell nothing about Sbb, Scc or the correlations.
      Lines({" => Strain adapted for Orthogonal lattices   ", "    6 strain parameters corresponding to :",
             "    Saa=Sigma(A), Sbb, Scc, Cab, Cac and Cbc=Correl(B,C) ", "  ->     SQ = A h^2+ B k^2 + C l^2 ",
             "  -> Var(SQ)= Saa^2 h^4 + Sbb^2 k^4 + Scc^2 l^4 + ", "              2 Saa Sbb Cab h^2 k^2 +",
             "              2 Saa Scc Cac h^2 l^2 +", "              2 Sbb Scc Cbc k^2 l^2 ",
             " FW^2= Var(SQ)(P/SQ)^2 {P=180/pi*sqrt(8Ln2) 1.E-03 tan(theta)}"});
      break;
    case 11:
      // This extends the orthogonal form by the cross term D hk. Of its correlations only the one
      // with C appears, which gives 4 deviations and 4 correlations, the 8 parameters named in the
      // text.
      Lines({" => Strain in Monoclinic lattices (001-> 2-fold axis)", "    8 strain parameters corresponding to :",
             "    Saa=Sigma(A), Sbb, Scc, Sdd, Cab, Cac, Cbc, Ccd=Corr(C,D)", "  ->     SQ = A h^2+ B k^2 + C l^2  + D hk ",
             "  -> Var(SQ)= Saa^2 h^4 + Sbb^2 k^4 + Scc^2 l^4 + (Sdd hk)^2+", "              2 Saa Sbb Cab h^2 k^2 +",
             "              2 Saa Scc Cac h^2 l^2 +", "              2 Sbb Scc Cbc k^2 l^2 ", "              2 Scc Sdd Ccd h k l^2 ",
             " FW^2= Var(SQ)(P/SQ)^2 {P=180/pi*sqrt(8Ln2) 1.E-03 tan(theta)}"});
      break;
    default: break;
  }
}

// Str controls the first two parts: 0 reports size and strain, 1 or a negative value size only,
// and 2 or more neither. The shift report depends on ModS alone, so it can appear without the
// others. The phase must have its models and slots filled in before this is called.
void Microstructure_Reports(int phase, int pattern) {
  const auto& ph = Phase(phase);
  if (ph.Str <= 1) Size_Step(phase, pattern);
  if (ph.Str == 0) {
    Write(Out, "(A,I2,A)", " => The ", ph.IstrainModel, "th model for strain is used");
    Write_Strain_Model(ph.IstrainModel);
    // Only strain model 7 is defined along a direction chosen by the user, the [S1,S2,S3] of its
    // text, so only there is the axis printed.
    if (ph.IstrainModel == 7)
      Write(Out, "(A,3F8.4)", " => Microstrain axis: ", ph.Microstrain_Axis[0], ph.Microstrain_Axis[1], ph.Microstrain_Axis[2]);
  }
  if (ph.ModS != 0) Shift_Step(phase, pattern);
}

}  // namespace Setup_Phase

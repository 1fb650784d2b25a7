// The resolution function of a pattern as the .out listing shows it.
#include "engine/data/Resolution_Function.h"

#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <string>

namespace Resolution_Function {

namespace {

constexpr int Out = Engine_Units::Out_Unit;

void Line(std::string_view text) { platform::Write_Line(Out, text); }

// The three energy-calibration lines; `formula` is the text beside StE1-inst.
void Energy_Block(const Engine_State::Pattern_Record& pat, std::string_view formula) {
  Line(" => The resolution function is for Energy Dispersive mode");
  platform::Write(Out, "(a,f10.5,a)", " =>    Zero-inst: ", pat.Zero_i, " |");
  platform::Write(Out, "(a,f10.5,a)", " =>    StE1-inst: ", pat.Dtt1_i, formula);
  platform::Write(Out, "(a,f10.5,a)", " =>    StE2-inst: ", pat.Dtt2_i, " |");
}

// Type 4 rows have three columns; the other form, used for type 8, adds S_L and D_L. With no rows
// only the heading is written.
void Widths_Table(const Pattern_Resolution& res, int type) {
  Line("");
  if (type == 4)
    Line("   2-Theta/Energy    Gaussian-HW   Lorentzian-HW");
  else
    Line("   2-Theta/Energy    Gaussian-HW   Lorentzian-HW      S_L(ins)    D_L(ins)");
  Line("");
  for (int i = 0; i < res.IRF_Rows; ++i) {
    if (type == 4)
      platform::Write(Out, "(f12.4,4x,f12.6,3x,f12.6)", res.IRF_X[i], res.IRF_Sigma[i], res.IRF_Gamma[i]);
    else
      platform::Write(Out, "(f12.4,2x,4(2x,f12.6))", res.IRF_X[i], res.IRF_Sigma[i], res.IRF_Gamma[i], res.IRF_SL[i],
                      res.IRF_DL[i]);
  }
  Line(" ");
}

// Each value takes 14 characters, so four values make a line of 56; a heading passed in has to be
// spaced to these columns.
void Values_Line(std::string_view heading, std::initializer_list<float> values) {
  Line("");
  Line(heading);
  std::string text;
  for (float v : values) text += platform::Format("(f14.5)", v);
  Line(text);
}

void Alpha_Beta_Lines(const Engine_State::Pattern_Record& pat) {
  Values_Line("      Alpha0_i       Beta0_i       Alpha1_i      Beta1_i",
              {pat.Alpha0_i, pat.Beta0_i, pat.Alpha1_i, pat.Beta1_i});
  Line("");
}

// Type 5 tables replace the analytic coefficients they cover: those are set to 0.
void Tof_Tables(const Pattern_Resolution& res, Engine_State::Pattern_Record& pat) {
  // Takes pointers to the table columns and writes one line per d-spacing, the columns in the
  // order they are passed, which must match the heading above the call. Each column adds 16
  // characters to the 19 of the d-spacing, so two columns give lines of 51.
  auto rows = [&](auto... column) {
    for (int i = 0; i < res.IRF_Rows; ++i) {
      std::string text = platform::Format("(f19.5)", res.IRF_X[i]);
      ((text += platform::Format("(2x,f14.6)", (*column)[std::size_t(i)])), ...);
      Line(text);
    }
  };
  // The case with both tables has to be tested first, since either single test below would also
  // accept it and leave the other table unlisted and its coefficients in place.
  if (res.IRF_Has_AlfBet && res.IRF_Has_SigGam) {
    pat.Sig2_i = pat.Sig1_i = pat.Sig0_i = pat.Gamma2_i = pat.Gamma1_i = pat.Gamma0_i = 0.0f;
    pat.Alpha0_i = pat.Beta0_i = pat.Alpha1_i = pat.Beta1_i = 0.0f;
    Line("");
    Line("      Variation of sigma, gamma, alpha, beta and shift parameters with d-spacing:");
    Line("          d-spacing           Sigma          Gamma           Alpha           Beta       Shift(us)");
    // The shift column is listed whether or not IRF_Has_Shift is set; the array starts out as
    // zeros.
    rows(&res.IRF_Sigma, &res.IRF_Gamma, &res.IRF_Alpha, &res.IRF_Beta, &res.IRF_Shift);
    Line(" ");
    Line("  The instrumental coefficients: sig_i,gamma_i, alpha_i and beta_i have been put to zero! ");
    Line("  The calculation of the instrumental parameters are done by interpolating the above  values for each "
         "reflection");
  } else if (res.IRF_Has_AlfBet) {
    // Only the alpha and beta terms are cleared; the sigma and gamma coefficients stay in force
    // because no table replaces them.
    pat.Alpha0_i = pat.Beta0_i = pat.Alpha1_i = pat.Beta1_i = 0.0f;
    Line("");
    Line("      Variation of alpha and beta decay parameters with d-spacing:");
    Line("          d-spacing          Alpha            Beta");
    rows(&res.IRF_Alpha, &res.IRF_Beta);
    Line(" ");
    Line("  The instrumental coefficients: Alfa0_i, Beta0_i, Alfa1_i & Beta1_i have been put to zero! ");
    Line("  The calculation of the instrumental Alpha and Beta are done by interpolating the above  values for each "
         "reflection");
  } else if (res.IRF_Has_SigGam) {
    // The counterpart of the case above: alpha and beta keep their analytic values here.
    pat.Sig2_i = pat.Sig1_i = pat.Sig0_i = pat.Gamma2_i = pat.Gamma1_i = pat.Gamma0_i = 0.0f;
    Line("");
    Line("      Variation of Sigma and Gamma FWHM parameters with d-spacing:");
    Line("          d-spacing          Sigma            Gamma");
    rows(&res.IRF_Sigma, &res.IRF_Gamma);
    Line(" ");
    Line("  The instrumental coefficients: sig_i and gamma_i have been put to zero! ");
    Line("  The calculation of the instrumental Sigma and Gamma are done by interpolating the above  values for each "
         "reflection");
  } else {
    Alpha_Beta_Lines(pat);
  }
}

void Sigma_Gamma_Lines(const Engine_State::Pattern_Record& pat) {
  Values_Line("        Sig2_i        Sig1_i        Sig0_i", {pat.Sig2_i, pat.Sig1_i, pat.Sig0_i});
  Values_Line("      Gamma2_i      Gamma1_i      Gamma0_i", {pat.Gamma2_i, pat.Gamma1_i, pat.Gamma0_i});
}

// Types 5 and 6 have their own blocks, and any other type lists no coefficients. The range line at
// the end depends only on its flag, not on the type.
void Time_Of_Flight(const Pattern_Resolution& res, Engine_State::Pattern_Record& pat) {
  if (pat.Res == 5) {
    Values_Line("        Dtt1_i       Dtt2_i     TwoThetaBank      Zero_i",
                {pat.Dtt1_i, pat.Dtt2_i, pat.TwoThetaBank, pat.Zero_i});
    // Must run before Tof_Tables, which may set these six coefficients to zero: the listing then
    // shows the values held before the tables took over. A second listing of the same pattern
    // would show the zeros.
    Sigma_Gamma_Lines(pat);
    if (Engine_State::Profile_Kind(pat.Npr).ikeda_carpenter) {
      Line("");
      Line("      Alpha0_i       Beta0_i       Alpha1_i      Kappa_i");
    }
    // For profile function 7 the tables are neither listed nor allowed to clear the coefficients,
    // even when the file gave them.
    if (pat.Npr != 7) Tof_Tables(res, pat);
  } else if (pat.Res == 6) {
    Values_Line("        Dtt1_i  TwoThetaBank", {pat.Dtt1_i, pat.TwoThetaBank});
    Values_Line("       Dtt1t_i       Dtt2t_i      xcross_i      wcross_i",
                {pat.Dtt1t_i, pat.Dtt2t_i, pat.xcross_i, pat.wcross_i});
    Sigma_Gamma_Lines(pat);
    Alpha_Beta_Lines(pat);
    Values_Line("     Alpha0t_i      Beta0t_i     Alpha1t_i      Beta1t_i",
                {pat.Alpha0t_i, pat.Beta0t_i, pat.Alpha1t_i, pat.Beta1t_i});
    Line("");
  }
  if (res.IRF_Has_Range) {
    Line("");
    platform::Write(Out, "(a,f12.2,a,f12.2,a)", "  => Time of flight limited to the range: [", pat.TOF_Range_Min, " , ",
                    pat.TOF_Range_Max, "] microseconds");
  }
}

// Lists the U to Z coefficients, one row for each of the two wavelengths. Energy patterns first
// get the calibration and the formulas in which the coefficients are used, because there U
// multiplies En^2 and X multiplies En rather than functions of theta.
void Analytic(const Pattern_Resolution& res, const Engine_State::Pattern_Record& pat) {
  if (pat.Uni == 2) {
    Energy_Block(pat, "  > En = Zero-inst + StE1_inst * S + StE2_inst * S^2");
    Line("    The U,V,W parameters correspond to HG^2 = U * En^2 + V * En + W");
    Line("    The X,Y,Z parameters correspond to HL = X * En + Y  (Z is not used)");
    if (pat.Npr == 7) Line("    Strains affect U and Sizes affect W in energy space");
  }
  Line("");
  // For type -1 the fourth and fifth columns, headed Eta-inst and X-inst, are taken from X_inst
  // and Y_inst; Z_inst is not listed. The other types list all six arrays under their own names.
  if (pat.Res == -1) {
    Line("   U-inst    V-inst     W-inst     Eta-inst    X-inst   ");
    for (int k = 0; k < 2; ++k)
      platform::Write(Out, "(5f11.5)", res.U_inst[k], res.V_inst[k], res.W_inst[k], res.X_inst[k], res.Y_inst[k]);
  } else {
    Line("     U-inst     V-inst     W-inst     X-inst     Y-inst     Z-inst");
    for (int k = 0; k < 2; ++k)
      platform::Write(Out, "(6f11.5)", res.U_inst[k], res.V_inst[k], res.W_inst[k], res.X_inst[k], res.Y_inst[k],
                      res.Z_inst[k]);
  }
  Line("");
}

}  // namespace

// The table type is looked at before the kind of pattern, so types 4 and 8 list their table
// whatever Uni is. The remaining types are split by Uni: 1 goes to the time-of-flight listing and
// any other value to the analytic one.
void Write_Resolution_Info(int n) {
  const Pattern_Resolution& res = Resolution(n);
  // Taken as a writable reference because the time-of-flight branch may zero coefficients in it;
  // the resolution data themselves are only read.
  Engine_State::Pattern_Record& pat = Engine_State::Pattern(n);
  Line(" => Instrumental Resolution read from file: " + std::string(QZTV_Strings::Trim(Run_IO::Resolution_File_Names(n))));
  Line(" => Title of data: " + std::string(QZTV_Strings::Trim(res.IRF_Title)));
  Line("");
  platform::Write(Out, "(a,i4,a,i4)", " => The resolution function is IRESOL:", pat.Res, " for profile function #",
                  pat.Npr);
  Line("    Input resolution parameters:");
  if (pat.Res == 4 || pat.Res == 8) {
    // A table against energy needs the calibration lines as well; for other patterns the table
    // stands alone.
    if (pat.Uni == 2) Energy_Block(pat, "  > En(k)= Zero-inst + StE1-inst * S + StE2-inst * S^2");
    Widths_Table(res, pat.Res);
  } else if (pat.Uni == 1) {
    Time_Of_Flight(res, pat);
  } else {
    Analytic(res, pat);
  }
}

}  // namespace Resolution_Function

// Preferred orientation and asymmetry (the back-to-back exponentials of time of flight), the
// phase's zero shifts, multi-axial orientation directions, the widths of the second
// wavelength, the additional shape, asymmetry or absorption pair, and the shift line with
// its axis or conditions.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Profile_Block.h"
#include "engine/data/Resolution_Function.h"

#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Strings.h"

#include <cmath>
#include <cstdlib>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

// The values line and then the codes line of the slots; value_line receives the line of the values.
bool Read_Pair(std::string_view descriptor, int phase, int pattern, std::initializer_list<int> slots,
               int* value_line = nullptr) {
  // Slots are numbered from 1, so slot 12 is index 11. The codes go to the same slots of Mult,
  // which keeps each code at the index of its value.
  auto& s = Phase_Pattern(phase, pattern).Slots;
  if (!Read_Slots(descriptor, s.Value, slots)) return false;
  // The number has to be taken between the two reads, since reading the codes line moves it on.
  if (value_line) *value_line = FindFMT_Line_Number;
  return Read_Slots(descriptor, s.Mult, slots);
}

// Reads the number of directions, then one line for each: three components, the ratio with its
// code and the fraction with its code. Value and code share a line here, unlike in Read_Pair.
bool Read_Orientation_Directions(int phase, int pattern) {
  auto& pp = Phase_Pattern(phase, pattern);
  const int nor = Pattern(pattern).Nor;
  if (!Read_Data_Line("ii") || !Read_Fields(pp.naxes, pp.N_Int_steps)) return false;
  // Zero steps means the default of 20, for Nor 3 only; with Nor 2 the number stays as read.
  if (pp.N_Int_steps == 0 && nor == 3) pp.N_Int_steps = 20;
  // Direction 5 takes slots 93 and 94. A sixth would run into 95 and 96, where the phase's zero
  // shifts are kept.
  if (pp.naxes > 5) {
    FindFMT_Status = -2;
    FindFMT_Report = {};
    FindFMT_Report.count = 1;
    FindFMT_Report.lines[0] = "  Maximum 5 preferred orientation directions";
    return false;
  }
  auto& v = pp.Slots.Value;
  auto& c = pp.Slots.Mult;
  for (int k = 1; k <= pp.naxes; ++k) {
    auto& d = pp.PO_Directions[std::size_t(k - 1)];
    // Direction k keeps its ratio in slot 83 + 2k and its fraction in the next one: slots 85 and
    // 86 for k = 1, which are indices 84 and 85.
    const std::size_t r = std::size_t(83 + 2 * k - 1), f = r + 1;
    if (!Read_Data_Line("fffffff") || !Read_Fields(d[0], d[1], d[2], v[r], c[r], v[f], c[f])) return false;
    // A March-Dollase ratio of 1 means no preferred orientation, while the formula divides by the
    // ratio, so a zero or negative one is replaced by 1.
    if (v[r] < 1.0e-5f) v[r] = 1.0f;
  }
  // The fraction of the last direction is never refined, whatever code its line gave. With three
  // directions this clears the code of slot 90. The test keeps a count of 0 from clearing slot 84,
  // which belongs to no direction.
  if (pp.naxes >= 1) c[std::size_t(84 + 2 * pp.naxes - 1)] = 0.0f;
  return true;
}

// ModS stands on the values line and decides what follows the codes line: 1 or -1 brings an axis,
// -2 to -10 as many condition lines, and 0, -102 or anything above 1 nothing more.
bool Read_Shift_Lines(int phase, int pattern) {
  auto& ph = Phase(phase);
  auto& s = Phase_Pattern(phase, pattern).Slots;
  if (!Read_Slots("fffi", s.Value, {38, 39, 40}, &ph.ModS) || !Read_Slots("fff", s.Mult, {38, 39, 40})) return false;
  if (ph.ModS == 1 || ph.ModS == -1) return Read_Data_Line("fff") && Read_Fields(ph.Shift_Axis[0], ph.Shift_Axis[1], ph.Shift_Axis[2]);
  if (ph.ModS < -10 && ph.ModS != -102) {
    Report_Error({" Too many shift conditions! "});
    return false;
  }
  if (ph.ModS <= -2 && ph.ModS >= -10)
    for (int k = 1; k <= -ph.ModS; ++k) {
      // Each condition has five integers and its own shift and code. Condition k uses index 62 +
      // k, so ModS = -3 fills indices 63 to 65, just past slot 63, the last of the time-of-flight
      // values.
      auto& n = ph.Shift_Conditions[std::size_t(k - 1)];
      if (!Read_Data_Line("iiiiiff") ||
          !Read_Fields(n[0], n[1], n[2], n[3], n[4], s.Value[std::size_t(62 + k)], s.Mult[std::size_t(62 + k)]))
        return false;
    }
  return true;
}

}  // namespace

// Which lines are expected depends on values read earlier, such as Nor, Npr, Uni and Sol, so these
// must be set before the call. The first line that fails ends the reading.
void Read_Orientation_Lines(int phase, int pattern) {
  auto& pp = Phase_Pattern(phase, pattern);
  const auto& pat = Pattern(pattern);
  auto& v = pp.Slots.Value;
  auto& c = pp.Slots.Mult;
  const bool tof = pat.Uni == 1;
  if (!Integrated_Block(phase, pattern)) {
    if (Engine_State::Profile_Kind(pp.Npr).sl_dl_with_asymmetry) {
      // All eight numbers are read on a time-of-flight pattern too, so that the following lines
      // stay in step; then all but Pref1 and Pref2 are cleared, with their codes.
      if (!Read_Pair("ffffffff", phase, pattern, {12, 13, 14, 35, 36, 37, 41, 42}, &pp.Orientation_Line)) return;
      if (tof)
        for (int s : {14, 35, 36, 37, 41, 42}) v[std::size_t(s - 1)] = c[std::size_t(s - 1)] = 0.0f;
    } else if (!Read_Pair("ffffff", phase, pattern, {12, 13, 14, 35, 36, 37}, &pp.Orientation_Line)) {
      return;
    }
    if (tof && Engine_State::Profile_Kind(pp.Npr).two_regimes && !Read_Pair("ffffff", phase, pattern, {60, 61, 62, 63})) return;
    if (pp.Ph_Shift != 0 && !Read_Pair("fff", phase, pattern, {95, 96, 97})) return;
    switch (pat.Nor) {
      case 0:
        // A fixed Pref1 of 1 means no preferred orientation in this model.
        if (std::abs(v[11] - 1.0f) < 1.0e-5f && std::abs(c[11]) < 1.0e-4f) v[11] = 0.0f;
        break;
      case 1:
        // Here Pref1 is a ratio, so an empty or negative value becomes 1, the value without
        // effect.
        if (v[11] < 1.0e-5f) v[11] = 1.0f;
        break;
      case 2:
      case 3:
        if (!Read_Orientation_Directions(phase, pattern)) return;
        break;
      default:
        break;
    }
  }
  // Ratio_Negative is set by Read_Instrument_Lines from the sign of the wavelength ratio: a
  // negative ratio in the file is what announces these two lines.
  if (pat.Ratio_Negative == 1 && !Read_Pair("fff", phase, pattern, {43, 44, 45})) return;
  // Slots 41 and 42 on a single line, each value followed by its code. It is read after the block
  // above, so it replaces what that block left there.
  if (Engine_State::Profile_Kind(pp.Npr).pair_line != Engine_State::Pair_Line::None)
    if (!Read_Data_Line("ffff") || !Read_Fields(v[40], c[40], v[41], c[41])) return;
  if (Phase(phase).Sol == 1) Read_Shift_Lines(phase, pattern);
}

// Follows the order and the conditions of the reader, because a line too many or too few would
// shift all that come after it. The lines starting with an exclamation mark are headings.
void Write_Orientation_Lines(int unit, int phase, int pattern) {
  using platform::Write;
  const auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto& pat = Pattern(pattern);
  const auto& v = pp.Slots.Value;
  const auto& c = pp.Slots.Mult;
  if (!Integrated_Block(phase, pattern)) {
    const auto asymmetry = {12, 13, 14, 35, 36, 37};
    if (pat.Uni == 1) {
      Write(unit, "(A)",
            Engine_State::Profile_Kind(pp.Npr).ikeda_carpenter ? "!      Pref1      Pref2        alph0       beta0       alph1       Kappa"
                         : "!      Pref1      Pref2        alph0       beta0       alph1       beta1");
      // With a resolution file the slots hold shifts only. The sums shown are for information and
      // go out as a comment line: an instrumental 0.5 with a shift of 0.01 shows 0.51, while the
      // line below it still carries 0.01.
      if (pat.Res != 0) {
        if (Resolution_Function::Resolution(pattern).IRF_Has_AlfBet)
          Write(unit, "(A)", "!  Instrumental alpha & beta interpolated from list in IRF file (Only shifts can be refined)");
        else
          Write(unit, "(A,4F12.6,A)", "!  Instr. par. + shifts:", pat.Alpha0_i + v[13], pat.Beta0_i + v[34],
                pat.Alpha1_i + v[35], pat.Beta1_i + v[36], " <- Only shifts are refined");
      }
      // The slash in the format starts a new line, so one call writes the values line and the
      // codes line.
      Write(unit, "(6F12.6/6F12.2)", Pick(v, asymmetry), Pick(c, asymmetry));
      if (Engine_State::Profile_Kind(pp.Npr).two_regimes) {
        Write(unit, "(A)", "!     alph0t      beta0t      alph1t      beta1t");
        if (pat.Res != 0)
          Write(unit, "(A,4F12.6,A)", "!  Instr. par. + shifts:", pat.Alpha0t_i + v[59], pat.Beta0t_i + v[60],
                pat.Alpha1t_i + v[61], pat.Beta1t_i + v[62], " <- Only shifts are refined");
        Write(unit, "(4F12.6/4F12.2)", Pick(v, {60, 61, 62, 63}), Pick(c, {60, 61, 62, 63}));
      }
    } else if (Engine_State::Profile_Kind(pp.Npr).sl_dl_with_asymmetry) {
      const auto slots = {12, 13, 14, 35, 36, 37, 41, 42};
      Write(unit, "(A)", "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L");
      Write(unit, "(8F9.5/8F9.2)", Pick(v, slots), Pick(c, slots));
    } else {
      Write(unit, "(A)", "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4  ");
      Write(unit, "(6F9.5/6F9.2)", Pick(v, asymmetry), Pick(c, asymmetry));
    }
    if (pp.Ph_Shift != 0) {
      Write(unit, "(A)", "!      Zero_ph      SyCos_ph      SySin_ph ");
      Write(unit, "(3F14.6)", Pick(v, {95, 96, 97}));
      Write(unit, "(3F14.6)", Pick(c, {95, 96, 97}));
    }
    // The directions are read for these models only.
    if (pat.Nor == 2 || pat.Nor == 3) {
      if (pat.Nor == 2) {
        Write(unit, "(A)", "!  March-Dollase multi-axial model for preferred orientation (naxes)");
        Write(unit, "(I6)", pp.naxes);
      } else {
        Write(unit, "(A)", "!  March-Dollase-Wright multi-axial model for preferred orientation (naxes, N_Int_steps)");
        Write(unit, "(2I6)", pp.naxes, pp.N_Int_steps);
      }
      Write(unit, "(A)", "!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)");
      // Capped at the five directions the reader accepts.
      for (int k = 1; k <= std::min(pp.naxes, 5); ++k) {
        const auto& d = pp.PO_Directions[std::size_t(k - 1)];
        const std::size_t r = std::size_t(83 + 2 * k - 1), f = r + 1;
        Write(unit, "(3F6.2,2(F12.4,F9.3))", d[0], d[1], d[2], v[r], c[r], v[f], c[f]);
      }
    }
  }
  if (pat.Ratio_Negative == 1) {
    Write(unit, "(A)", "!Additional U,V,W parameters for Lambda2");
    Write(unit, "(3F11.6,A/3F11.6)", Pick(v, {43, 44, 45}), "   <--  U2,V2,W2 for lambda(2) ", Pick(c, {43, 44, 45}));
  }
  if (const auto pair = Engine_State::Profile_Kind(pp.Npr).pair_line; pair != Engine_State::Pair_Line::None) {
    const char* shape = "(2(F10.5,F8.2),'            Shape: Shp1 CShp1 & Shp2 CShp2')";
    // Job -1 changes the heading and the closing text only; the four numbers and their slots are
    // the same.
    if (pat.Job == -1) {
      Write(unit, "(A)", "!Absorption correction parameters");
      Write(unit, "(2(F10.5,F8.2),'            ABS: ABSCOR1  ABSCOR2')", v[40], c[40], v[41], c[41]);
    } else {
      Write(unit, "(A)", pair == Engine_State::Pair_Line::Asymmetry ? "!Additional asymmetry parameters (S_L, D_L)" : "!Additional shape parameters");
      Write(unit, shape, v[40], c[40], v[41], c[41]);
    }
  }
  // The shift lines are read for Sol 1 only.
  if (ph.Sol != 1) return;
  Write(unit, "(A)", "!   Shift1    Shift2    Shift3    ModS");
  Write(unit, "(3F10.5,i8/3F10.2)", Pick(v, {38, 39, 40}), ph.ModS, Pick(c, {38, 39, 40}));
  if (std::abs(ph.ModS) == 1) {
    Write(unit, "(3F8.4,12X,A)", ph.Shift_Axis[0], ph.Shift_Axis[1], ph.Shift_Axis[2], " Shift-cos(1) or Shift-sin(-1) axis");
  } else if (ph.ModS < -1 && ph.ModS != -102) {
    // The heading gives the meaning of the five integers: 1 0 0 2 0 stands for h = 2n, the
    // reflections with even h.
    Write(unit, "(A)", "! Shift integers (n1.h + n2.k + n3.l = n4.n + n5)   Shift-par    Code ");
    for (int k = 1; k <= std::min(-ph.ModS, 10); ++k)
      Write(unit, "(1(13X,5I7,F12.5,F10.3))", ph.Shift_Conditions[std::size_t(k - 1)], v[std::size_t(62 + k)],
            c[std::size_t(62 + k)]);
  }
}

}  // namespace Control_File

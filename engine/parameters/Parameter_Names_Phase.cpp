// Names of the phase slots of a pattern and of a pattern's global slots.  The meaning of a
// phase slot follows the layout of the phase's block for that pattern: the reflection-input
// code Irf 4 puts scale factors, extinction and domain fractions into slots 1..40, and the
// abscissa kind and profile function choose between the profile parameters' names.
#include "engine/parameters/Name_Text.h"
#include "engine/parameters/Parameter_Names.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace Parameter_Names {

using namespace Engine_State;

// Builds the display name of a parameter from its slot number and appends the phase and pattern
// numbers, as in Cell_A_ph1_pat2. Phase_Parameter_Names sends slots 1..40 except 35 to one of two
// layout functions and 41..94 to Upper_Slot_Name, and settles 35, 95..97 and the slots from 98 on
// itself; Pattern_Parameter_Names names a pattern's own slots. Both clear the caller's string
// first, so a slot without a name comes back empty. The suffix string here is shared state: each
// call of Phase_Parameter_Names rewrites it, and it keeps the value of the last call.
std::string Phase_Name_Suffix;

namespace {

// A number out of range yields one shared default-built record, so callers read fields without
// testing the index first.
const Phase_Record& Phase_Or_Empty(int n) {
  static const Phase_Record empty;
  return n >= 1 && n <= Engine_Limits::NPHT ? Phase(n) : empty;
}
const Pattern_Record& Pattern_Or_Empty(int p) {
  static const Pattern_Record empty;
  return p >= 1 && p <= Engine_Limits::Max_Patterns ? Pattern(p) : empty;
}
const Phase_Pattern_Record& Phase_Pattern_Or_Empty(int n, int p) {
  static const Phase_Pattern_Record empty;
  return n >= 1 && n <= Engine_Limits::NPHT && p >= 1 && p <= Engine_Limits::Max_Patterns ? std::as_const(Phase_Pattern)(n, p)
                                                                                          : empty;
}

std::string Numbered(const char* text, int n) { return text + std::to_string(n); }

// Slots 3, 4, 5, 15, 16, 17: the peak-width and shape parameters, whose meaning follows
// the abscissa and the profile function.
std::string Profile_Name(int k, int uni, int npr) {
  // Folds two slot groups onto one index: 3, 4, 5 give 0, 1, 2 and 15, 16, 17 give 3, 4, 5.
  // Usual_Layout_Name lets only these six slots through.
  const std::size_t i = k <= 5 ? std::size_t(k - 3) : std::size_t(k - 12);
  static constexpr std::array<const char*, 6> tof = {"Sig-2", "Sig-1", "Sig-0", "XTOF", "YTOF", "ExtTOF"};
  static constexpr std::array<const char*, 5> left = {"U-left", "V-left", "W-left", "X-left", "Y-left"};
  static constexpr std::array<const char*, 5> usual = {"U-Cagl", "V-Cagl", "W-Cagl", "X-tan", "Y-cos"};
  if (uni == 1) return tof[i];
  if (uni != 0) return "";
  // Slot 17 must be settled before the last line: its index 5 lies past the end of the five-entry
  // tables left and usual.
  if (k == 17) return npr == 5 || npr == 12 ? "EtaPV" : npr == 6 ? "MPears" : "";
  return npr == 11 ? left[i] : usual[i];
}

// Slots 1..40 of the scale-factor and extinction layout (Irf 4); with crystal domains the
// scale factors after the first become domain fractions.
std::string Scale_Layout_Name(int k, bool domains) {
  if (k == 1) return domains ? "Scale" : "Scale1";
  if (k >= 2 && k <= 5) return domains ? Numbered("Dom_x", k - 1) : Numbered("Scale", k);
  if (k == 12) return domains ? "Dom_x5" : "Scale6";
  if (k >= 13 && k <= 19) return Numbered("Ext", k - 12);
  // The numbers run on across the gaps in the slots. With domains, slot 12 is Dom_x5, 20..34 are
  // Dom_x6..Dom_x20 and 36..38 are Dom_x21..Dom_x23; without them, Scale6 is followed by
  // Scale7..Scale21 and Scale22..Scale24.
  if (k >= 20 && k <= 34) return domains ? Numbered("Dom_x", k - 14) : Numbered("Scale", k - 13);
  if (k >= 36 && k <= 38) return domains ? Numbered("Dom_x", k - 15) : Numbered("Scale", k - 14);
  if (k == 39) return "Chir_frac";
  return "";
}

// Slots 6..11 come out empty here; the caller puts the cell names in their place.
std::string Usual_Layout_Name(int k, bool tof, int uni, int npr) {
  switch (k) {
    case 1: return "Scale";
    case 2: return "Bover";
    case 12: return "Or1";
    case 13: return "Or2";
    case 14: return tof ? "Alpha0" : "Asym1";
    case 33: return "LorStr";
    case 34: return tof ? "Z1" : "G-Size";
    case 36: return tof ? "Alpha1" : "Asym3";
    case 37: return tof ? "Beta1" : "Asym4";
    default: break;
  }
  if (k == 3 || k == 4 || k == 5 || (k >= 15 && k <= 17)) return Profile_Name(k, uni, npr);
  if (k >= 18 && k <= 32) return Numbered("Strain", k - 17);
  if (k >= 38 && k <= 40) return Numbered("Shift", k - 37);
  return "";
}

std::string Upper_Slot_Name(int k, bool tof, int npr, int mods) {
  static constexpr std::array<const char*, 6> tof_names = {"Gam-2", "Gam-1", "Gam-0", "LStr", "LSiz", "Z0"};
  static constexpr std::array<const char*, 6> names = {"U-Rght", "V-Rght", "W-Rght", "EtaRght0", "X-Rght", "L-Size"};
  static constexpr std::array<const char*, 4> t_names = {"Alph0t", "Beta0t", "Alph1t", "Beta1t"};
  if (k == 41) return tof ? "TOF_Abs1" : (npr == 7 || npr == 12) ? "SL_asym" : "Shp1";
  if (k == 42) return tof ? "TOF_Abs2" : (npr == 7 || npr == 12) ? "DL_asym" : "Shp2";
  if (k == 43) return "U-Lam2";
  if (k == 44) return "V-Lam2";
  if (k == 45) return "W-Lam2";
  if (k >= 46 && k <= 51) return tof ? tof_names[std::size_t(k - 46)] : names[std::size_t(k - 46)];
  // The count starts at 2: slot 52 is Size2 and slot 59 is Size9.
  if (k >= 52 && k <= 59) return Numbered("Size", k - 50);
  if (k >= 60 && k <= 63) return t_names[std::size_t(k - 60)];
  if (k >= 64 && k <= 84) {
    // Below 100 in magnitude the 21 slots form one run, Shf1..Shf21; otherwise 64..69 become
    // D2_Shf1..D2_Shf6 and 70..84 become D4_Shf1..D4_Shf15.
    if (std::abs(mods) < 100) return Numbered("Shf", k - 63);
    return k <= 69 ? Numbered("D2_Shf", k - 63) : Numbered("D4_Shf", k - 69);
  }
  // Odd and even slots pair up under one number: 85 and 86 are PO_MDol_1 and PO_Frac_1, 93 and 94
  // are PO_MDol_5 and PO_Frac_5.
  if (k >= 85 && k <= 94) return k % 2 == 1 ? Numbered("PO_MDol_", (k - 83) / 2) : Numbered("PO_Frac_", (k - 84) / 2);
  return "";
}

}  // namespace

void Phase_Parameter_Names(int phase, int slot, int pattern, std::string& name, int length) {
  Phase_Name_Suffix = QZTV_Strings::Remove_Blanks("_ph" + std::to_string(phase) + "_pat" + std::to_string(pattern));
  const std::string suffix(QZTV_Strings::Trim(Phase_Name_Suffix));
  name.clear();
  const Phase_Record& ph = Phase_Or_Empty(phase);
  const Phase_Pattern_Record& pp = Phase_Pattern_Or_Empty(phase, pattern);
  const int uni = Pattern_Or_Empty(pattern).Uni;
  const bool tof = uni == 1;
  const int k = slot;
  if (k <= 0) {
    name = Name_Text::Fit("PAR_unknown" + suffix, length, true);
    return;
  }
  if (k >= 95 && k <= 97) {
    static constexpr std::array<const char*, 3> shifts = {"phZero", "phSyCos", "phSySin"};
    name = Name_Text::Fit(shifts[std::size_t(k - 95)] + suffix, length, false);
    return;
  }
  if (k >= 98) {
    const int base = ph.Special_Ref_Base;
    // Slot 98 takes the first label. The test on k - 97 keeps the label index below MPAR, and k <=
    // base excludes m >= 1 further down, so a slot never gets both kinds of name.
    if (ph.Furth > 0 && k <= base && k - 97 <= Engine_Limits::MPAR) {
      const std::string label(QZTV_Strings::Trim(ph.Furth_Label[std::size_t(k - 98)]));
      name = Name_Text::Fit(label + suffix, length, false);
    }
    const int m = k - base;
    if (pp.Nsp_Ref > 0 && m >= 1) {
      static constexpr std::array<const char*, 5> texts = {"DYG2_ref", "DHG2_ref", "DHLo_ref", "Shft_ref", "DUS1_ref"};
      const int r = (m - 1) / 5 + 1;
      // Slots past the base come in groups of five, and the remainder puts the fifth of a group at
      // index 0: m = 1 gives DHG2_ref1, m = 5 gives DYG2_ref1 and m = 7 gives DHLo_ref2.
      name = Name_Text::Fit(texts[std::size_t(m % 5)] + std::to_string(r) + suffix, length, true);
    }
    return;
  }
  std::string text;
  if (k == 35)
    text = tof ? "Beta0" : pp.Irf == 4 ? "x-Lamb1_2" : "Asym2";
  else if (k <= 40 && pp.Irf == 4)
    text = (k >= 6 && k <= 11) ? Usual_Layout_Name(k, tof, uni, pp.Npr) : Scale_Layout_Name(k, ph.N_Domains > 0);
  else if (k <= 40)
    text = Usual_Layout_Name(k, tof, uni, pp.Npr);
  else
    text = Upper_Slot_Name(k, tof, pp.Npr, ph.ModS);
  // Applies to both layouts: slot 6 is Cell_A and slot 11 is Cell_F.
  if (k >= 6 && k <= 11) text = std::string("Cell_") + char('A' + (k - 6));
  if (!text.empty()) name = Name_Text::Fit(text + suffix, length, true);
}

void Pattern_Parameter_Names(int slot, int pattern, std::string& name, int length) {
  name.clear();
  const int uni = Pattern_Or_Empty(pattern).Uni;
  const std::string pat = "_pat" + std::to_string(pattern);
  const int h = slot;
  std::string text;
  if (uni == 10) {
    if (h <= 0) return;
    // Slots 1..11 keep their own number, 12..39 count from Laue_Abs_0 to Laue_Abs_27, and slot 40
    // starts again at Laue_flux_0.
    text = h <= 11 ? Numbered("Laue_DEff_", h) : h <= 39 ? Numbered("Laue_Abs_", h - 12) : Numbered("Laue_flux_", h - 40);
  } else if (h <= 0) {
    name = Name_Text::Fit("GLB_unknown" + pat, length, true);
    return;
  } else if (h >= 14) {
    text = Numbered("Bck_", h - 14);
  } else {
    const bool two_theta = uni == 0;
    static constexpr std::array<const char*, 13> names = {"Zero",   "SyCos",  "SySin",  "Ztherm",  "Dtt1t",
                                                          "Dtt2t",  "Xcross", "Wcross", "Lambda",  "P0_mabs",
                                                          "Cp_mabs", "Tau_mabs", "Lambda_rat"};
    text = names[std::size_t(h - 1)];
    // Any uni other than 0 and 10 swaps these three names; the other ten of the table hold for
    // both cases.
    if (!two_theta && h == 2) text = "Dtt1";
    if (!two_theta && h == 3) text = "Dtt2";
    if (!two_theta && h == 9) text = "TOF_2Theta";
  }
  name = Name_Text::Fit(text + pat, length, true);
}

}  // namespace Parameter_Names

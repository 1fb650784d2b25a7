// The codewords of a phase's parameters in one pattern, in the order and under the labels of
// the parameter listing, then those of the additional strain, TLS and symmetry-mode
// parameters and of the generalised strain and size; symmetry-mode amplitudes are brought
// into their declared interval here.
#include "engine/setup/Setup_Phase_Stages.h"

#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Setup_Phase {

namespace {

using namespace Engine_State;
using platform::Format;
using platform::Write;

// Each text is five characters wide so the heading keeps its width. The entry is picked by the
// absolute value of the model less one, so models 2 and -2 both show " 2/m ".
constexpr std::array<const char*, 14> Laue_Texts{" -1  ", " 2/m ", " mmm ", " 4/m ", "4/mmm", " -3 R", "-3m R",
                                                 " -3  ", " -3m1", " -31m", " 6/m ", "6/mmm", " m3  ", " m3m "};

// The S_HKL names of a strain model, line by line.
std::vector<std::vector<const char*>> Shkl_Names(int model) {
  // The order of the names is the order of the slots: Strain_Size_Codes walks the rows from slot
  // 18 and moves on by the length of each row, so a name added, dropped or moved shifts what is
  // printed under those after it. A model without a case gives no rows.
  switch (model) {
    case 1:
      return {{"S_400", "S_040", "S_004", "S_220", "S_202"},
              {"S_022", "S_211", "S_121", "S_112", "S_310"},
              {"S_301", "S_130", "S_103", "S_013", "S_031"}};
    case 2: return {{"S_400", "S_040", "S_004", "S_220", "S_202"}, {"S_022", "S_121", "S_301", "S_103"}};
    // Same nine slots as model 2, but slots 24 to 26 stand for S_112, S_310 and S_130 here and for
    // S_121, S_301 and S_103 there.
    case -2: return {{"S_400", "S_040", "S_004", "S_220", "S_202"}, {"S_022", "S_112", "S_310", "S_130"}};
    case 3: return {{"S_400", "S_040", "S_004", "S_220", "S_202", "S_022"}};
    case 4: case 5: return {{"S_400", "S_004", "S_220", "S_202"}};
    case 6: case 7: return {{"S_400", "S_004", "S_112", "S_211"}};
    case 8: case 9: case 10: case 11: case 12: return {{"S_400", "S_004", "S_112"}};
    case 13: case 14: return {{"S_400", "S_220"}};
    default: return {};
  }
}

// The count becomes the repeat factor of the edit descriptor: 5 with "E14.6" gives "(5E14.6)".
// Values and codes come from the same run of slots, so each code stands under its value when both
// descriptors have the same width.
void Value_And_Code_Lines(const Slot_Group<Engine_Limits::MPAR>& s, int first, int count, const char* value_edit,
                          const char* code_edit) {
  const std::string c = std::to_string(count);
  Write(Out, "(" + c + value_edit + ")", Slot_Run(s.Value, first, count));
  Write(Out, "(" + c + code_edit + ")", Slot_Run(s.Mult, first, count));
}

void Single_Crystal_Codes(int phase, int pattern) {
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto& c = pp.Slots.Mult;
  const int domains = Phase(phase).N_Domains;
  if (domains == 0) {
    Write(Out, "(A)", "");
    Write(Out, "(A,I2)", " ==> CODEWORDS FOR Scale and Extinction PARAMETERS for Pattern ", pattern);
    static const char* const lines[] = {" => Scale factors ( 1: 6): ", " => Scale factors ( 7:12): ",
                                        " => Scale factors (13:18): ", " => Scale factors (19:24): "};
    for (int line = 0; line < 4; ++line) {
      // The first row is printed whatever the number of scale factors, a further one only if a
      // factor falls in it: with Num_ScaleFact = 7 the rows 1 to 6 and 7 to 12 appear and the loop
      // ends at 7 <= 12. A printed row holds six codes, used or not.
      if (line > 0 && pp.Num_ScaleFact <= 6 * line) break;
      std::vector<float> codes;
      for (int k = 1 + 6 * line; k <= 6 + 6 * line; ++k) {
        // Scale_Factor_Slot returns a slot number counted from one, hence the step down to the
        // array index.
        codes.push_back(c[std::size_t(Scale_Factor_Slot(k) - 1)]);
      }
      Write(Out, "(A,6F8.3)", lines[line], codes);
    }
  } else {
    Write(Out, "(A)", " ==> CODEWORDS FOR Scale, Domain Fractons and Extinction PARAMETERS:");
    Write(Out, "(A,F8.3)", " => Scale factor : ", c[0]);
    Domain_Fraction_Lines(c, domains);
  }
  Write(Out, "(A,7F8.3)", " => Extinction parameters: ", Slot_Run(c, 13, 7));
}

void Powder_Codes(int phase, int pattern) {
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto& pat = Pattern(pattern);
  const auto& c = pp.Slots.Mult;
  Write(Out, "(A)", "");
  Write(Out, "(A,I3)", " ==> CODEWORDS FOR PROFILE PARAMETERS of PATTERN#", pattern);
  Powder_Listing_Lines(phase, pattern, true);
  if (pat.Ratio_Negative != 0) Write(Out, "(A,3F8.3)", " => CU2,CV2,CW2 for lambda(2) :", Slot_Run(c, 43, 3));
  if (Engine_State::Profile_Kind(pp.Npr).split) {
    Write(Out, "(A,3F8.3)", " => Split pV right halfwidth parameters CUr,CVr,CWr: ", Slot_Run(c, 46, 3));
    Write(Out, "(A,2F8.3)", " => Split pV right CEtaR0 and CXr parameters: ", Slot_Run(c, 49, 2));
    Write(Out, "(A,2F8.3)", " => Left and right CPar (FWHM~Par/TanT):", Slot_Run(c, 41, 2));
  }
  // These are the slots 41 and 42 that a split profile lists as CPar; what a slot means depends on
  // the profile function.
  if (pp.Npr == 4) Write(Out, "(A,2F8.3)", " => Further shape parameters :", Slot_Run(c, 41, 2));
}

// Amplitudes first+1..first+count (slots 97 + j) brought into [-limit, limit].
void Clamp_Amplitudes(Slot_Group<Engine_Limits::MPAR>& s, int first, int count, float limit) {
  // The second test ends the loop at the last slot of the array. With first = 3 and count = 2,
  // amplitudes 4 and 5 are reached: slots 101 and 102, indices 100 and 101.
  for (int j = first + 1; j <= first + count && 97 + j <= Engine_Limits::MPAR; ++j) {
    float& a = s.Value[std::size_t(96 + j)];
    // std::clamp requires the lower bound not to exceed the upper, so limit must not be negative.
    // The code of the amplitude stays as it is.
    a = std::clamp(a, -limit, limit);
  }
}

// More than a listing: the slots are taken by non-const reference because amplitudes outside their
// interval are overwritten. With Furth at zero the function leaves before any clamping.
void Further_Codes(int phase, int pattern) {
  const auto& ph = Phase(phase);
  auto& s = Phase_Pattern(phase, pattern).Slots;
  if (ph.Furth == 0) return;
  const int a = std::abs(ph.Jbt);
  if (a == 4) {
    Write(Out, "(A)", " => TLS parameters : ");
    for (int k = 1; k <= ph.Furth && 97 + k <= Engine_Limits::MPAR; ++k)
      Write(Out, "(A,2F12.4)", QZTV_Strings::Padded(ph.Furth_Label[std::size_t(k - 1)], 14), s.Value[std::size_t(96 + k)],
            s.Mult[std::size_t(96 + k)]);
  } else if (a == 6) {
    if (ph.Max_Amplitude_Given) {
      const float l = ph.Max_Mode_Amplitude;
      Write(Out, "(A,2F8.4,A)", " => Amplitudes of symmetry modes limited to interval: (", -l, l, " )");
      Clamp_Amplitudes(s, 0, ph.N_amplitudes, l);
    } else {
      Write(Out, "(A)", " => Amplitudes of symmetry modes not constrained ");
    }
    if (Engine_State::Phase_Kind(ph.Jbt).magnetic_modes) {
      if (ph.Max_Magnetic_Amplitude_Given) {
        const float l = ph.Max_Magnetic_Amplitude;
        Write(Out, "(A,2F8.4,A)", " => Amplitudes of magnetic symmetry modes limited to interval: (", -l, l, " )");
        // The magnetic amplitudes are stored directly after the N_amplitudes structural ones, so
        // these are skipped, and each group keeps its own limit.
        Clamp_Amplitudes(s, ph.N_amplitudes, ph.N_magnetic_amplitudes, l);
      } else {
        Write(Out, "(A)", " => Amplitudes of magnetic symmetry modes not constrained ");
      }
    }
  }
}

void Strain_Size_Codes(int phase, int pattern) {
  const auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto& s = pp.Slots;
  const int model = ph.IstrainModel;
  // Str = 1 lists strain, 2 size and 3 both: this test lets 1 and 3 through, the later one 2 and
  // 3.
  if (ph.Str != 0 && ph.Str != 2) {
    if (model == 0) {
      Write(Out, "(A)", " => Generalized Strain parameters and codes");
      Value_And_Code_Lines(s, 18, 5, "E14.6", "F14.6");
      Value_And_Code_Lines(s, 23, 5, "E14.6", "F14.6");
    } else {
      const int a = std::abs(model);
      Write(Out, "(A,A)", " => Generalized S_HKL Strain parameters and codes for Laue Class ",
            a >= 1 && a <= 14 ? Laue_Texts[std::size_t(a - 1)] : "");
      // For model 2 the first row covers slots 18 to 22 and the second starts at 23 with S_022.
      int slot = 18;
      for (const auto& names : Shkl_Names(model)) {
        std::string head;
        for (const char* name : names) head += Format("(A14)", name);
        Write(Out, "(A)", head);
        Value_And_Code_Lines(s, slot, int(names.size()), "E14.6", "F14.6");
        slot += int(names.size());
      }
    }
  }
  if (ph.Str >= 2) {
    Write(Out, "(A)", " => Generalized Size parameters and codes");
    Value_And_Code_Lines(s, 51, 6, "E14.6", "F14.6");
  }
  // Index 32 is slot 33, the first one after the fifteen S_HKL terms of model 1 in slots 18 to 32.
  if (model != 0 && Engine_State::Profile_Kind(pp.Npr).separate_widths) Write(Out, "(A,2F14.6)", " =>  Lorentzian strain coeff.+ code ", s.Value[32], s.Mult[32]);
}

}  // namespace

// A pattern to which the phase does not contribute is left at once, so its amplitudes are not
// clamped either.
void Write_Profile_Codewords(int phase, int pattern) {
  const auto& pp = Phase_Pattern(phase, pattern);
  if (pp.Phase_Contrib == 0) return;
  if (std::abs(pp.Irf) == 4 || Job.Cry == 4) {
    Single_Crystal_Codes(phase, pattern);
  } else {
    Powder_Codes(phase, pattern);
  }
  // The five values start at slot 21, just after the S_HKL terms of models 9 to 12, which take
  // slots 18 to 20.
  if (Phase(phase).IstrainModel > 8) {
    Write(Out, "(A)", " => Additional strain parameters and codes: ");
    Value_And_Code_Lines(pp.Slots, 21, 5, "E14.5", "E14.5");
  }
  Further_Codes(phase, pattern);
  Strain_Size_Codes(phase, pattern);
}

}  // namespace Setup_Phase

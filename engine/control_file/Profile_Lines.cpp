// The first lines of a pattern's profile block: scale and profile line pair (or the scale
// factors and domain fractions of integrated data), widths or extinction, and the
// right-side or Lorentzian widths.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Integer_Fields.h"
#include "engine/control_file/Control_File_Text.h"
#include "engine/control_file/Profile_Block.h"
#include "engine/data/Resolution_Function.h"

#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Strings.h"

#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

// The blank- or comma-separated words of the current line before its comment.
int Numbers_On_Line() {
  // With no comment mark, find gives npos and min falls back to the whole line, so the cut is
  // valid either way.
  std::string_view line(PCR_Line);
  line = line.substr(0, std::min(line.find('!'), line.size()));
  int n = 0;
  // A run of blanks, tabs and commas is one separator, so an empty field between two commas is not
  // counted: "1.0,,2.0 ! note" gives 2.
  for (std::size_t k = line.find_first_not_of(" \t,"); k != std::string_view::npos; k = line.find_first_not_of(" \t,", k)) {
    ++n;
    k = line.find_first_of(" \t,", k);
    if (k == std::string_view::npos) break;
  }
  return n;
}

}  // namespace

// Reads one line into the listed slots (numbered from 1) of the array, with an optional
// integer after them.
bool Read_Slots(std::string_view descriptor, Slot_Array& a, std::initializer_list<int> slots, int* tail) {
  if (!Read_Data_Line(descriptor)) return false;
  // Values go through a local buffer and reach the slots only after the whole read has succeeded,
  // so a refused line leaves the array and the integer behind tail as they were.
  std::vector<float> values(slots.size(), 0.0f);
  int extra = tail ? *tail : 0;
  if (!(tail ? Read_Fields(values, extra) : Read_Fields(values))) return false;
  std::size_t i = 0;
  // Slot numbers start at 1 and the array at 0: slot 17 is element 16. The readers and writers
  // below mix both forms, so v[16] there means slot 17.
  for (int s : slots) a[std::size_t(s - 1)] = values[i++];
  if (tail) *tail = extra;
  return true;
}

// The values come out in the order of the list, not of the slots. Callers rely on that when they
// index the result: with {1, 17, 2, 18, 19, 20}, element 1 is slot 17 and elements 3 to 5 are
// slots 18 to 20.
std::vector<float> Pick(const Slot_Array& a, std::initializer_list<int> slots) {
  std::vector<float> out;
  for (int s : slots) out.push_back(a[std::size_t(s - 1)]);
  return out;
}

namespace {

// Slot of domain fraction d (1..23) of an integrated block.
int Fraction_Slot(int d) {
  // Slot 1 holds the scale, so fractions 1 to 4 take slots 2 to 5 and fraction 5 takes slot 12.
  // Fractions 6 to 20 take 20 to 34, and 21 to 23 take 36 to 38, stepping over slot 35. This must
  // agree with the first line of an integrated block and with Continuation_Slots, through which
  // the same fractions are read.
  if (d <= 4) return d + 1;
  if (d == 5) return 12;
  if (d <= 20) return d + 14;
  return d + 15;
}

// Slots of the second to fourth value lines, six on each. Slot 35 is left out, which is why the
// last list jumps from 34 to 36.
constexpr std::initializer_list<int> Continuation_Slots[3] = {{20, 21, 22, 23, 24, 25}, {26, 27, 28, 29, 30, 31},
                                                               {32, 33, 34, 36, 37, 38}};

bool Powder_Tof(int pattern) { return Pattern(pattern).Uni == 1; }

// Writes one group of the domain block: a heading with a numbered label for each of the domains d1
// to d2, the values, then the codes. The callers pass at most six codes, which one line of the
// code format holds.
void Write_Domain_Group(int unit, const char* header_format, const char* first, int d1, int d2, const char* value_format,
                        const std::vector<float>& values, const std::vector<float>& codes) {
  platform::Out_List header;
  platform::detail::add_item(header, std::string_view(first));
  // Two-digit domain numbers take a label shorter by one blank, so that label and number together
  // stay 12 columns wide, like the F12.6 values beneath them.
  const bool one_digit = std::string_view(header_format).find("I1") != std::string_view::npos;
  for (int d = d1; d <= d2; ++d) {
    platform::detail::add_item(header, std::string_view(one_digit ? "        Dom" : "       Dom"));
    platform::detail::add_item(header, d);
  }
  const std::string text = platform::Format_List(header_format, header);
  platform::Write(unit, "(A)", Trim(text.substr(0, std::min<std::size_t>(text.size(), 256))));
  platform::Write(unit, value_format, values);
  platform::Write(unit, "(1X,6F12.2)", codes);
}

// Writes the scale and the domain fractions, split over lines so that Read_Scale_Lines finds the
// same number of line pairs: one more pair for each of the limits 6, 12 and 18 that the number of
// domains exceeds.
void Write_Domain_Fractions(int unit, int phase, int pattern) {
  const int n = Phase(phase).N_Domains;
  const auto& slots = Phase_Pattern(phase, pattern).Slots;
  platform::Write(unit, "(A)", "!  Scale Factor + Domain Fractions ");
  // There are slots for 23 fractions, and one more is computed from them, which makes 24 domains
  // the most that can be written.
  if (n > 24) return;
  std::vector<float> fraction(std::size_t(n) + 1, 0.0f), code(std::size_t(n) + 1, 0.0f);
  float sum = 0.0f;
  for (int d = 1; d < n; ++d) {
    fraction[std::size_t(d)] = slots.Value[std::size_t(Fraction_Slot(d) - 1)];
    code[std::size_t(d)] = slots.Mult[std::size_t(Fraction_Slot(d) - 1)];
    sum += fraction[std::size_t(d)];
  }
  // The last domain has no slot and no code: its fraction is what the others leave of 1. Three
  // domains with 0.5 and 0.3 stored give 0.2 for the third.
  if (n >= 1) fraction[std::size_t(n)] = 1.0f - sum;
  // Both ends are included, and index 0 of the vectors is unused so that d can index them
  // directly. With d2 = d1 - 1 the result is empty.
  const auto range = [](const std::vector<float>& v, int d1, int d2) {
    return std::vector<float>(v.begin() + d1, v.begin() + d2 + 1);
  };
  std::vector<float> first_values{slots.Value[0]}, first_codes{slots.Mult[0]};
  // Up to six domains fit on the first line beside the scale, the sixth being the computed one.
  // With more, that line stops at five and the rest go to further groups.
  const int last_first = n <= 6 ? n : 5;
  for (int d = 1; d <= last_first; ++d) first_values.push_back(fraction[std::size_t(d)]);
  // The codes stop at n - 1 because the computed fraction has none: three domains give the scale's
  // code and two more.
  for (int d = 1; d <= std::min(last_first, n - 1); ++d) first_codes.push_back(code[std::size_t(d)]);
  if (n <= 6) {
    Write_Domain_Group(unit, "(A,6(A,I1))", "!    Scale   ", 1, n, "(1X,G12.4,6F12.6)", first_values, first_codes);
    return;
  }
  Write_Domain_Group(unit, "(A,5(A,I1))", "!    Scale   ", 1, 5, "(1X,G12.4,5F12.6)", first_values, first_codes);
  // Full middle groups of six fractions, then the last group with the computed fraction.
  int d = 6;
  // A last group may hold seven fractions, six stored and the computed one. So 12 domains skip
  // this loop and leave 6 to 12 for the last group, while 13 write 6 to 11 here and leave 12 and
  // 13.
  while (n - d + 1 > 7 || (n > 18 && d < 18)) {
    Write_Domain_Group(unit, "(A,6(A,I2))", "!", d, d + 5, "(1X,6F12.6)", range(fraction, d, d + 5), range(code, d, d + 5));
    d += 6;
  }
  // Above 18 domains the last group starts at d = 18, and the six codes of its slots are written
  // however many of these domains exist. Otherwise the codes end at n - 1, before the computed
  // fraction.
  const std::vector<float> last_codes =
      n > 18 ? Pick(slots.Mult, {32, 33, 34, 36, 37, 38}) : range(code, d, n - 1);
  Write_Domain_Group(unit, "(A,7(A,I2))", "!", d, n, "(1X,7F12.6)", range(fraction, d, n), last_codes);
}

}  // namespace

// Reads the scale line pair and its continuation pairs in file order. Each read takes the next
// data line, so a condition changed here must change in the writer too, or the later lines are
// read into the wrong slots.
void Read_Scale_Lines(int phase, int pattern) {
  auto& ph = Phase(phase);
  auto& pp = Phase_Pattern(phase, pattern);
  auto& v = pp.Slots.Value;
  auto& c = pp.Slots.Mult;
  const bool integrated = Integrated_Block(phase, pattern);
  if (!integrated) {
    if (!Read_Slots("ffffffi", v, {1, 17, 2, 18, 19, 20}, &ph.IstrainModel)) return;
    // Taken before the code line is read, while the line counter still stands at the line that
    // holds the shape.
    pp.Shape_Line = FindFMT_Line_Number;
    const auto& shape = Engine_State::Profile_Kind(pp.Npr);
    // No Shape1 for a shape without parameters, nor for Thompson-Cox-Hastings, whose eta comes
    // from the widths.
    if (shape.no_shape_parameters || shape.thompson_cox_hastings) v[16] = 0.0f;
    // A shape of 0 or below is raised to this floor; the writer turns the floor back into 0 when
    // the shape's code is 0.
    if (pp.Npr == 5) v[16] = std::max(v[16], 1.0e-5f);
    if (!Read_Slots("ffffff", c, {1, 17, 2, 18, 19, 20})) return;
    if (shape.no_shape_parameters)
      for (int s = 17; s <= 20; ++s) c[std::size_t(s - 1)] = 0.0f;
  } else {
    // An integrated block has no field for the strain model. The value belongs to the phase, not
    // to the pattern, so the block read last decides it.
    ph.IstrainModel = 0;
    // The number of scale factors is a field of this line only when the phase has no domains; with
    // domains, N_Domains sets the number of continuation lines.
    if (ph.N_Domains == 0) {
      if (!Read_Slots("ffffffi", v, {1, 2, 3, 4, 5, 12}, &pp.Num_ScaleFact)) return;
    } else if (!Read_Slots("ffffff", v, {1, 2, 3, 4, 5, 12})) {
      return;
    }
    if (!Read_Slots("ffffff", c, {1, 2, 3, 4, 5, 12})) return;
  }
  for (int pair = 0; pair < 3; ++pair) {
    // The limits are 6, 12 and 18: 13 scale factors exceed the first two and so take two
    // continuation pairs.
    const int above = 6 * (pair + 1);
    if (!(pp.Num_ScaleFact > above || (integrated && ph.N_Domains > above))) continue;
    if (!Read_Slots("ffffff", v, Continuation_Slots[pair]) || !Read_Slots("ffffff", c, Continuation_Slots[pair])) return;
  }
  // In a time-of-flight block slot 17 is the extinction value, not a shape. It is cleared after
  // both lines are read, so that its code goes as well.
  if (Engine_State::Phase_Kind(ph.Jbt).profile_matching_fixed_scale && Powder_Tof(pattern) && !integrated) {
    v[16] = 0.0f;
    c[16] = 0.0f;
  }
}

void Read_Width_Lines(int phase, int pattern) {
  auto& ph = Phase(phase);
  auto& pp = Phase_Pattern(phase, pattern);
  auto& v = pp.Slots.Value;
  auto& c = pp.Slots.Mult;
  if (Integrated_Block(phase, pattern)) {
    if (!Read_Slots("fffffffi", v, {13, 14, 15, 16, 17, 18, 19}, &ph.Ext_Model) ||
        !Read_Slots("fffffff", c, {13, 14, 15, 16, 17, 18, 19}))
      return;
    // A code on the first extinction parameter (slot 13) needs a model to act on: with a code of
    // 21.0 and Ext_Model 0, model 1 is chosen.
    if (std::abs(c[12]) > 0.001f && ph.Ext_Model == 0) ph.Ext_Model = 1;
    return;
  }
  if (!Read_Slots("fffffffi", v, {3, 4, 5, 15, 16, 34, 51}, &ph.Size_Model) ||
      !Field_Within(Integer_Field::Size_Model, ph.Size_Model, platform::Format("(A,I0)", " of phase ", phase)))
    return;
  float widths = 0.0f;
  // Absolute values are summed so that widths of opposite sign, such as 0.5 and -0.5, do not
  // cancel and pass for no widths.
  for (int s : {3, 4, 5, 15, 16, 34, 51}) widths += std::abs(v[std::size_t(s - 1)]);
  if (widths < 1.0e-6f && Pattern(pattern).Res == 0) {
    Report_Error({platform::Format("(A,I2,A)", " Zero half-width parameters for phase", phase,
                                   " and NO resolution-file provided! "),
                  " Please provide a resolution file (Res/=0) or give appropriate values for U,V,W,X,Y .."});
    return;
  }
  if (!Read_Slots("fffffff", c, {3, 4, 5, 15, 16, 34, 51})) return;
  if (Engine_State::Profile_Kind(pp.Npr).split || Powder_Tof(pattern)) {
    if (!Read_Slots("fffff", v, {46, 47, 48, 49, 50})) return;
    // The line of five widths left out, the cell line (six values) is read in its place and
    // every later line shifts by one, until the file ends with no word of where: say it here.
    if (!Powder_Tof(pattern) && Numbers_On_Line() == 6) {
      Report_Error({platform::Format("(A,I0,A,I0,A,I0,A)", " => Phase ", phase, " in pattern ", pattern, ": the profile function Npr = ",
                                     pp.Npr, " (split pseudo-Voigt)"),
                    " => takes a line of five right-side widths (and its line of codes) after the width lines; this line holds six values",
                    " => (the cell line?): the line of the five widths is missing before it"});
      return;
    }
    // The result needs no test here because nothing follows; Read_Phase_Profile_Block checks the
    // reader status after each step.
    Read_Slots("fffff", c, {46, 47, 48, 49, 50});
  }
}

// Writes in one step what Read_Scale_Lines and Read_Width_Lines read in two, with the same slot
// lists in the same order. Headings and notes start with "!" to mark them as comments.
void Write_Scale_And_Width_Lines(int unit, int phase, int pattern) {
  using platform::Write;
  const auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto& pat = Pattern(pattern);
  const auto& v = pp.Slots.Value;
  const auto& c = pp.Slots.Mult;
  if (Integrated_Block(phase, pattern)) {
    Write(unit, "(A,I3)", "!-------> Scale, Extinction and  Cell Parameters for Pattern #", pattern);
    if (ph.N_Domains == 0) {
      Write(unit, "(A)", "!  Scale Factors ");
      const auto first = {1, 2, 3, 4, 5, 12};
      if (pp.Num_ScaleFact == 0) {
        Write(unit, "(A)", "!   Sc1        Sc2         Sc3         Sc4         Sc5         Sc6");
        // The slash in the format ends the value line, so one call writes the values and, below
        // them, their codes.
        Write(unit, "(6G12.4/6F12.2)", Pick(v, first), Pick(c, first));
      } else {
        Write(unit, "(A)", "!   Sc1        Sc2         Sc3         Sc4         Sc5         Sc6   Num_ScaleFact");
        Write(unit, "(6G12.4,I6/6F12.2)", Pick(v, first), pp.Num_ScaleFact, Pick(c, first));
      }
      const char* headers[3] = {"!   Sc7        Sc8         Sc9         Sc10        Sc11        Sc12  ",
                                "!   Sc13       Sc14        Sc15        Sc16        Sc17        Sc18  ",
                                "!   Sc19       Sc20        Sc21        Sc22        Sc23        Sc24  "};
      for (int pair = 0; pair < 3; ++pair) {
        // The limits only grow, so the first one not exceeded ends the loop; the reader, which
        // tests all three, arrives at the same pairs.
        if (pp.Num_ScaleFact <= 6 * (pair + 1)) break;
        Write(unit, "(A)", headers[pair]);
        Write(unit, "(6G12.4/6F12.2)", Pick(v, Continuation_Slots[pair]), Pick(c, Continuation_Slots[pair]));
      }
    } else {
      Write_Domain_Fractions(unit, phase, pattern);
    }
    const auto ext = {13, 14, 15, 16, 17, 18, 19};
    Write(unit, "(A)", "!  Extinction Parameters ");
    Write(unit, "(A,A)", "! Ext1       Ext2       Ext3       Ext4", "       Ext5       Ext6       Ext7   Ext-Model");
    Write(unit, "(7G11.4,I4/7F11.2)", Pick(v, ext), ph.Ext_Model, Pick(c, ext));
    return;
  }
  const bool tof = pat.Uni == 1;
  Write(unit, "(A,I3)", "!-------> Profile Parameters for Pattern #", pattern);
  // The strain parameters of the scale line belong to the models that use them.
  const bool strains = ph.Str == 0 || ph.Str == 3 || (ph.Str == 1 && ph.IstrainModel == 0);
  std::vector<float> scale_values = Pick(v, {1, 17, 2, 18, 19, 20}), scale_codes = Pick(c, {1, 17, 2, 18, 19, 20});
  // Elements 3 to 5 are slots 18 to 20. Only these copies are cleared; the stored slots keep their
  // values.
  if (!strains)
    for (std::size_t i = 3; i < 6; ++i) scale_values[i] = scale_codes[i] = 0.0f;
  // The pseudo-Voigt computes with a shape of at least 1e-5 (a Gaussian of zero weight far out
  // in its tail would leave the peak's derivative 0/0), but a held shape of 0 (a pure Gaussian
  // asked for) goes back as the user wrote it: 0 reads back as the same 1e-5.
  if (!tof && pp.Npr == 5 && scale_codes[1] == 0.0f && scale_values[1] == 1.0e-5f) scale_values[1] = 0.0f;
  if (tof) {
    Write(unit, "(A,A)", "!  Scale       Extinc      Bov     Str1", "     Str2     Str3    Strain-Model");
    Write(unit, "(G12.5,5F9.4,I8/F12.5,5F9.2)", scale_values, ph.IstrainModel, scale_codes);
  } else {
    Write(unit, "(A,A)", "!  Scale        Shape1      Bov      Str1", "      Str2      Str3   Strain-Model");
    Write(unit, "(G12.5,5F10.5,I8/F12.5,5F10.3)", scale_values, ph.IstrainModel, scale_codes);
  }
  const auto widths = {3, 4, 5, 15, 16, 34, 51};
  std::vector<float> width_values = Pick(v, widths), width_codes = Pick(c, widths);
  // Slot 51 is LorSiz only for these size models; the others keep their own values there.
  const int size_model = ph.Size_Model;
  // Models -9 to -2 and those from 15 up are written with 0 in the last width column, in value and
  // code.
  if (!((size_model >= -1 && size_model <= 14) || size_model <= -10)) width_values[6] = width_codes[6] = 0.0f;
  const auto rsides = {46, 47, 48, 49, 50};
  if (tof) {
    Write(unit, "(A,A)", "!     Sig-2      Sig-1      Sig-0        Xt  ", "       Yt         Z1      Z0      Size-Model");
    // With a resolution file the slots hold shifts from the instrument's values. The comment line
    // shows the sums and the value line only the shifts: an instrument value of 12 with a shift of
    // 0.5 shows 12.5 above and 0.5 below.
    if (pat.Res != 0) {
      if (Resolution_Function::Resolution(pattern).IRF_Has_SigGam)
        Write(unit, "(A)", "!  Instrumental Sigma interpolated from list in IRF file (Only sample contribution is refined)");
      else
        Write(unit, "(A,F10.3,2F11.3,A)", "!", pat.Sig2_i + v[2], pat.Sig1_i + v[3], pat.Sig0_i + v[4],
              " <- Instr. par. + shifts. Only shifts are refined");
    }
    Write(unit, "(7F11.3,I4/7F11.2)", width_values, size_model, width_codes);
    Write(unit, "(A,A)", "!    Gam-2     Gam-1     Gam-0     LStr", "       LSiz  ");
    if (pat.Res != 0) {
      if (Resolution_Function::Resolution(pattern).IRF_Has_SigGam)
        Write(unit, "(A)", "!  Instrumental Gamma interpolated from list in IRF file (Only sample contribution is refined)");
      else
        Write(unit, "(A,F9.3,2F10.3,A)", "!", pat.Gamma2_i + v[45], pat.Gamma1_i + v[46], pat.Gamma0_i + v[47],
              " <- Instr. par. + shifts. Only shifts are refined");
    }
    Write(unit, "(5F10.3/5F10.2)", Pick(v, rsides), Pick(c, rsides));
    // The five Gam and Lorentzian values are written for every time-of-flight pattern, whatever
    // its profile function, because the reader takes them on the same condition.
    return;
  }
  if (Engine_State::Profile_Kind(pp.Npr).split)
    Write(unit, "(A,A)", "!       Ul        Vl         Wl          Xl  ", "       Y        GauSiz    LorSiz Size-Model");
  else
    Write(unit, "(A,A)", "!       U         V          W           X   ", "       Y        GauSiz   LorSiz Size-Model");
  Write(unit, "(7F11.6,I5/7F11.3)", width_values, size_model, width_codes);
  if (Engine_State::Profile_Kind(pp.Npr).split) {
    Write(unit, "(A)", "!       Ur        Vr         Wr        Etar0       Xr   ");
    Write(unit, "(5F11.6/5F11.2)", Pick(v, rsides), Pick(c, rsides));
  }
}

}  // namespace Control_File

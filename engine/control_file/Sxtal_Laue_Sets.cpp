// The data-set block of a single-crystal or Laue pattern (Uni 10): the sets line, the
// intensity files, the VARY and FIX lines, the incident spectrum, the absorption and the
// detector-efficiency coefficients; read and written.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/control_file/Control_File_Text.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Pattern;

namespace {

// Reads the data-set block of a pattern line by line and writes it back in the same order. Three
// switches on the first line, Inc_Spect, Abs_Model and Det_Eff, decide which blocks follow.
// Coefficients share the pattern's global slots: 1 to 12 for the efficiency, from 13 for the
// absorption, from 41 for the incident spectrum. Several blocks carry values without codes; for
// these the VARY and FIX lines set the codes, and the keywords are applied after the blocks are
// read so that they have the last word.
constexpr int Max_Histogram_Points = 260;
bool Read_Six(int p, int first, int count, bool codes) { return Read_GLB_Line(p, first, count, codes); }

// The next line that is not a comment ("!" or "#" after leading blanks), 80 characters,
// left-adjusted; counted in `counter`.
int Next_Set_Line(std::string& text, int& counter) {
  // Skipped comments are counted too, so the caller can add `counter` to the shared line number
  // and have errors name the right line; a read that fails is not counted.
  for (;;) {
    std::string line;
    const int ios = Read_Direct_Line(line, 0, false);
    if (ios != 0) return ios;
    ++counter;
    text = Padded(Left_Adjusted(line), 80);
    if (First_Char(text) != '!' && First_Char(text) != '#') return 0;
  }
}

void Echo(const std::string& text) {
  if (Echo_PCR && Echo_Unit > 0) platform::Write_Line(Echo_Unit, Trim(text));
}

void Apply_Keywords(int p) {
  auto& pt = Pattern(p);
  int n = 0;
  // A code already given in the input is kept; only one that is practically zero becomes 1.
  auto free_code = [](float& c) {
    if (std::abs(c) < 0.001f) c = 1.0f;
  };
  if (pt.Vary_Present) {
    const std::string& s = pt.Vary_Line;
    if (Keyword_Number(s, "eff_", n))
      for (int k = 1; k <= std::min(n, 11); ++k) free_code(GLB_Code(p, k));
    if (Keyword_Number(s, "flux_", n))
      for (int k = 1; k <= std::min(n, Max_Histogram_Points); ++k) free_code(GLB_Code(p, 40 + k));
    // Coefficients of both variables are freed together, slot 16 + k for the horizontal one and 28
    // + k for the vertical one, so abs_3 frees 17 to 19 and 29 to 31. Unlike with the other two
    // keywords, codes already set are overwritten.
    if (Keyword_Number(s, "abs_", n))
      for (int k = 1; k <= std::min(n, 12); ++k) GLB_Code(p, 16 + k) = GLB_Code(p, 28 + k) = 1.0f;
    if (s.find("multiphase") != std::string::npos) pt.Multiphase_Sxtal = true;
  }
  // FIX comes after VARY and so wins where they overlap. Its number is the first fixed
  // coefficient, not the last: VARY flux_20 with FIX flux_15 leaves slots 41 to 54 free and clears
  // 55 to 300.
  if (pt.Fix_Present) {
    const std::string& s = pt.Fix_Line;
    if (Keyword_Number(s, "flux_", n))
      for (int k = std::max(n, 1); k <= Max_Histogram_Points; ++k) GLB_Code(p, 40 + k) = 0.0f;
    if (Keyword_Number(s, "abs_", n))
      for (int k = std::max(n, 1); k <= 12; ++k) GLB_Code(p, 16 + k) = GLB_Code(p, 28 + k) = 0.0f;
  }
}

}  // namespace

void Read_Sxtal_Laue_Sets(int p) {
  auto& pt = Pattern(p);
  if (!Read_Data_Line("iiiifff") || !Read_Fields(pt.Laue_Sets, pt.Inc_Spect, pt.Abs_Model, pt.Det_Eff, pt.Thmin, pt.Thmax, pt.Delta_Stl))
    return;
  // A step that is zero, negative or vanishingly small is replaced by a usable default.
  if (pt.Delta_Stl <= 1e-6f) pt.Delta_Stl = 0.01f;
  // Taken now so that both range errors below name the sets line.
  const std::string at_line = At_Line_Text();
  if (pt.Laue_Sets < 1) {
    Report_Error({platform::Format("(A,I6,A,I3)", " The number of data sets,", pt.Laue_Sets, ", must be at least 1 -> Pattern#", p), at_line});
    return;
  }
  // Besides selecting a model, an Inc_Spect above 2 is itself the number of histogram points,
  // hence the upper bound.
  if (pt.Inc_Spect < 0 || pt.Inc_Spect > Max_Histogram_Points) {
    Report_Error({platform::Format("(A,I6,A,I3)", " Inc_Spect =", pt.Inc_Spect, " is outside 0 .. 260 -> Pattern#", p), at_line});
    return;
  }
  int counter = 0;
  pt.Intensity_Files.clear();
  while (int(pt.Intensity_Files.size()) < pt.Laue_Sets) {
    std::string name;
    const int ios = Next_Set_Line(name, counter);
    // The shared line number is brought up to date before either error can be reported, and the
    // counter restarts so that lines are not added twice.
    Add_To_Line_Number(counter);
    counter = 0;
    if (ios != 0) {
      Report_Error({platform::Format("(A,I3)", " Error reading the names of Laue reflections files of pattern ", p),
                    At_Line_Text()});
      return;
    }
    pt.Intensity_Files.push_back(std::string(Trim(name)));
    Echo(name);
    if (!platform::File_Exists(Trim(name))) {
      Report_Error({platform::Format("(A,I3)", " The LAUE reflection file: " + std::string(Trim(name)) + " does not exist! -> Pattern#", p),
                    At_Line_Text()});
      return;
    }
  }
  Read_Vary_Fix_Lines(p);
  // Zeroed so that a range from an earlier read does not survive when there is no spectrum or it
  // comes from a histogram file.
  pt.Lambda_min = pt.Lambda_max = 0.0f;
  if (pt.Inc_Spect == 1) {
    if (!Read_Data_Line("fff") || !Read_Fields(pt.Lambda_min, pt.Lambda_max, pt.Lambda_norm)) return;
    // Ten lines of six values fill slots 41 to 100. No codes are read for them; VARY flux_n frees
    // the first n.
    for (int k = 0; k < 10; ++k)
      if (!Read_Six(p, 41 + 6 * k, 6, false)) return;
  } else if (pt.Inc_Spect == 2) {
    std::string line;
    // Lines without the keyword are echoed and passed over, so a missing W_HISTOGRAM is noticed
    // only when reading fails at the end. The count builds up over the loop and is added once
    // after it.
    for (;;) {
      const int ios = Next_Set_Line(line, counter);
      if (ios != 0) {
        Add_To_Line_Number(counter);
        Report_Error({platform::Format("(A,I3)", " Error reading the name of Flux vs. wavelength histogram file of pattern ", p),
                      At_Line_Text()});
        return;
      }
      Echo(line);
      const auto at = line.find("W_HISTOGRAM");
      if (at == std::string::npos) continue;
      // Skips the 11 characters of the keyword; what remains of the 80-column line is the file
      // name.
      pt.Histogram_File = Padded(Left_Adjusted(line.substr(at + 11)), 80);
      break;
    }
    Add_To_Line_Number(counter);
    if (!platform::File_Exists(Trim(pt.Histogram_File))) {
      Report_Error({platform::Format("(A,I3)", " The F(L) histogram file: " + std::string(Trim(pt.Histogram_File)) + " does not exist! -> Pattern#", p),
                    At_Line_Text()});
      return;
    }
  } else if (pt.Inc_Spect > 2) {
    for (int k = 1; k <= pt.Inc_Spect; ++k)
      if (!Read_Data_Line("fff") || !Read_Fields(pt.Background_Positions[std::size_t(k - 1)], GLB_Value(p, 40 + k), GLB_Code(p, 40 + k))) return;
    // The range is taken from the first and last points, so the lines need to run from short to
    // long wavelength.
    pt.Lambda_min = pt.Background_Positions[0];
    pt.Lambda_max = pt.Background_Positions[std::size_t(pt.Inc_Spect - 1)];
  }
  if (pt.Abs_Model == 2) {
    if (!Read_Six(p, 13, 6, false) || !Read_Six(p, 13, 6, true)) return;
  } else if (pt.Abs_Model == 1) {
    // Only the four exponential coefficients bring codes; the 24 Chebychev values in slots 17 to
    // 40 do not.
    if (!Read_Six(p, 13, 4, false) || !Read_Six(p, 13, 4, true)) return;
    for (int first : {17, 23, 29, 35})
      if (!Read_Six(p, first, 6, false)) return;
  }
  if (pt.Det_Eff == 1 && (!Read_Six(p, 1, 6, false) || !Read_Six(p, 7, 6, false))) return;
  Apply_Keywords(p);
}

void Write_Sxtal_Laue_Sets(int unit, int p) {
  auto& pt = Pattern(p);
  const auto& v = pt.Global.Value;
  const auto& c = pt.Global.Mult;
  // Only the comment lines depend on this test; the data line has the same form either way.
  if (pt.Inc_Spect == 0 && pt.Abs_Model == 0 && pt.Det_Eff == 0) {
    platform::Write_Line(unit, "!   Information about Monochromatic multiphasic single crystals");
    platform::Write_Line(unit, "! SXtal_Sets  Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    Delta(SinT/Lamb)");
  } else {
    platform::Write_Line(unit, "!   Information about Laue patterns");
    platform::Write_Line(unit, "! Laue_Sets   Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    Delta(SinT/Lamb)");
  }
  platform::Write(unit, "(4I10,3F17.5)", pt.Laue_Sets, pt.Inc_Spect, pt.Abs_Model, pt.Det_Eff, pt.Thmin, pt.Thmax, pt.Delta_Stl);
  platform::Write_Line(unit, "!   List of Intensity files:");
  for (const auto& name : pt.Intensity_Files) platform::Write_Line(unit, "     " + std::string(Trim(name)));
  // Hidden codes are not written below, so these lines are what carries them over to the next
  // read.
  if (pt.Vary_Present) {
    platform::Write_Line(unit, "!");
    platform::Write_Line(unit, Trim(pt.Vary_Line));
  }
  if (pt.Fix_Present) {
    platform::Write_Line(unit, Trim(pt.Fix_Line));
    platform::Write_Line(unit, "!");
  }
  if (pt.Inc_Spect == 2) {
    platform::Write_Line(unit, "! The incident spectrum is fixed and stored in the file below");
    platform::Write_Line(unit, "W_HISTOGRAM  " + std::string(Trim(pt.Histogram_File)));
    platform::Write_Line(unit, "!");
  } else if (pt.Inc_Spect == 1) {
    for (const char* line : {"!", "! Chebychev coefficients for modelling the incident spectrum (up to 60 values) ",
                             "! Codes are hidden, for refining use: VARY flux_n (max: VARY flux_60)", "!   Lambda_min     Lambda_max    Lambda_norm"})
      platform::Write_Line(unit, line);
    platform::Write(unit, "(3F15.5)", pt.Lambda_min, pt.Lambda_max, pt.Lambda_norm);
    platform::Write_Line(unit, "!");
    for (int k = 0; k < 10; ++k) platform::Write(unit, "(6F12.5)", GLB_Slots(v, 41 + 6 * k, 6));
  } else if (pt.Inc_Spect != 0) {
    platform::Write_Line(unit, "!");
    platform::Write_Line(unit, "! Histogram coefficients for interpolating the incident spectrum ");
    platform::Write_Line(unit, "!    Wavelength         Flux             Code");
    // Slot 40 + k lies at index 39 + k of the zero-based arrays.
    for (int k = 1; k <= pt.Inc_Spect; ++k)
      platform::Write(unit, "(2F15.5,F15.2)", pt.Background_Positions[std::size_t(k - 1)], v[std::size_t(39 + k)], c[std::size_t(39 + k)]);
  }
  if (pt.Abs_Model == 2) {
    platform::Write_Line(unit, "!");
    platform::Write_Line(unit, "! Absorption Coefficients for pseudo-spherical correction ");
    platform::Write(unit, "(6F12.5)", GLB_Slots(v, 13, 6));
    platform::Write(unit, "(6F12.2)", GLB_Slots(c, 13, 6));
  } else if (pt.Abs_Model == 1) {
    platform::Write_Line(unit, "!");
    platform::Write_Line(unit, "! Coefficients for modelling the absorption correction");
    platform::Write_Line(unit, "! A, B, C, D coefficients (exponential) and codes");
    platform::Write(unit, "(4F12.5)", GLB_Slots(v, 13, 4));
    platform::Write(unit, "(4F12.2)", GLB_Slots(c, 13, 4));
    platform::Write_Line(unit, "! Absorption Chebychev coefficients for horizontal variable ");
    platform::Write_Line(unit, "! Codes are hidden, for refining use: VARY abs_n (max: VARY abs_12)");
    platform::Write(unit, "(6F12.5)", GLB_Slots(v, 17, 6));
    platform::Write(unit, "(6F12.5)", GLB_Slots(v, 23, 6));
    platform::Write_Line(unit, "! Absorption Chebychev coefficients for vertical variable ");
    platform::Write(unit, "(6F12.5)", GLB_Slots(v, 29, 6));
    platform::Write(unit, "(6F12.5)", GLB_Slots(v, 35, 6));
    platform::Write_Line(unit, "!");
  }
  if (pt.Det_Eff == 1) {
    platform::Write_Line(unit, "!");
    platform::Write_Line(unit, "! Detector Efficiency correction coefficients ... (codes hidden, use VARY eff_n)");
    if (pt.Job == 0 || pt.Job == 2) platform::Write_Line(unit, "! The First coefficient is the synchrotron polarisation: rho ");
    platform::Write(unit, "(6F12.5)", GLB_Slots(v, 1, 6));
    platform::Write(unit, "(6F12.5)", GLB_Slots(v, 7, 6));
  }
}

}  // namespace Control_File

// After the range and background lines: the number of refined parameters, each powder
// pattern's instrument line with its microabsorption, background-profile and
// background-model lines, then every phase and the closing lines.
#include "engine/control_file/Closing_Lines.h"
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Integer_Fields.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/control_file/Control_File_Text.h"
#include "engine/control_file/Profile_Block.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"

#include <cmath>
#include <span>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Run_Dimensions::NPATT;

namespace {

// Reads the control file from the count of refined parameters down to the linear restraints, in
// the order the lines stand in the file. Read_Pattern_And_Phases drives it: for powder data
// Read_Pattern_Instrument takes the lines of each pattern and ends in Read_Background_Model, then
// every phase is read in turn. Numbers land in numbered slots of a pattern, GLB_Value for the
// value and GLB_Code for its refinement code. VARY and FIX keywords are applied after the codes of
// a line are read, FIX last, so it wins. Failure travels through FindFMT_Status, which the driver
// tests between steps.
void Free_Code(float& c) {
  if (std::abs(c) < 0.001f) c = 1.0f;
}
bool Read_Values(int p, int first, int count, bool codes) { return Read_GLB_Line(p, first, count, codes); }
// The line of values comes before the line of codes for the same slots, and a failed value line
// leaves the code line unread.
bool Read_Loop_Pair(int p, int first, int count) { return Read_Values(p, first, count, false) && Read_Values(p, first, count, true); }

// The next line read directly: a comment in column 1 is taken (and counted), anything else
// put back.  True when a comment was taken.
bool Take_Comment_Line() {
  std::string line;
  if (Read_Direct_Line(line) != 0) return false;
  if (First_Char(line) == '!') {
    Add_To_Line_Number(1);
    return true;
  }
  Put_Back_Line(true);
  return false;
}

// Codes of slots 14 .. 13 + n set free (VARY) or fixed (FIX) by "back_" n, limited to the 24
// coefficient slots.
void Apply_Back_Keyword(int p) {
  auto& pt = Pattern(p);
  int n = 0;
  // A code already set on the line keeps its number, since Free_Code replaces only codes below
  // 0.001 in size. With "back_ 6" slots 14 to 19 are freed; a count of 30 is cut to 24 and ends at
  // slot 37, and a negative one frees nothing.
  if (pt.Vary_Present && Keyword_Number(pt.Vary_Line, "back_", n))
    for (int k = 14; k <= 13 + std::clamp(n, 0, 24); ++k) Free_Code(GLB_Code(p, k));
  if (pt.Fix_Present && Keyword_Number(pt.Fix_Line, "back_", n))
    for (int k = 14; k <= 13 + std::clamp(n, 0, 24); ++k) GLB_Code(p, k) = 0.0f;
}

bool Read_Background_Model(int p) {
  const auto& pt = Pattern(p);
  // The signed model number decides how many slots are filled: 0 reads 14 to 19, -3 goes on to 25,
  // -4 to 31 and -5 to 37. Model -1 leaves out 20 to 25 and reads 26 to 37. A number without a
  // branch here reads no line and still returns true.
  const int nba = pt.Nba * pt.Nba_Sign;
  if (nba == -2) {
    if (!Read_Data_Line("f") || !Read_Fields(Pattern(p).Fourier_Window)) return false;
  } else if (nba == 0 || nba == -1 || nba == -3 || nba == -4 || nba == -5) {
    if (!Read_Loop_Pair(p, 14, 6)) return false;
    if (nba <= -3 && !Read_Loop_Pair(p, 20, 6)) return false;
    if (nba <= -4) {
      // A comment line found here takes the place of the pair, and slots 26 to 31 are then not
      // read. The status test is needed because Take_Comment_Line also returns false when its read
      // fails.
      if (!Take_Comment_Line() && FindFMT_Status == 0 && !Read_Loop_Pair(p, 26, 6)) return false;
      if (nba == -5 && !Take_Comment_Line() && !Read_Loop_Pair(p, 32, 6)) return false;
    }
    if (nba == -1) {
      if (!Read_Loop_Pair(p, 26, 6) || !Read_Values(p, 32, 6, false)) return false;
      // Values below 0.00001, negative ones included, become 1 before the codes are read, so an
      // entry of 0.0 ends as 1.0.
      for (int k = 32; k <= 37; ++k)
        if (GLB_Value(p, k) < 1e-5f) GLB_Value(p, k) = 1.0f;
      if (!Read_Values(p, 32, 6, true)) return false;
    }
    // Must follow the reads above, which would otherwise overwrite the codes set by the keywords.
    Apply_Back_Keyword(p);
  } else if (nba == 1) {
    for (int k = 14; k <= 17; ++k) GLB_Code(p, k) = 0.0f;
    GLB_Value(p, 14) = 1.0f;
    GLB_Value(p, 15) = GLB_Value(p, 16) = GLB_Value(p, 17) = 0.0f;
    if (!Read_Loop_Pair(p, 14, 4)) return false;
    if (GLB_Value(p, 14) < 1e-10f) GLB_Value(p, 14) = 1.0f;
  }
  return true;
}

}  // namespace

void Read_Pattern_Instrument(int p) {
  auto& pt = Pattern(p);
  float v[8] = {};
  if (!Read_Data_Line("ffffffffi") || !Read_Fields(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], pt.MORE) ||
      !Field_Within(Integer_Field::Pattern_More, pt.MORE, platform::Format("(A,I0)", " of pattern ", p)))
    return;
  // Even entries of v are values and odd ones their codes: v[2] and v[3] go to slot 2, v[6] and
  // v[7] to slot 9. Slot 9 is the wavelength when Uni is 0 and is turned into a bank quantity
  // below when Uni is 1 or 2.
  const int slot_of[8] = {1, 1, 2, 2, 3, 3, 9, 9};
  for (int k = 0; k < 8; ++k) (k % 2 == 0 ? GLB_Value(p, slot_of[k]) : GLB_Code(p, slot_of[k])) = v[k];
  // A refined wavelength starts from the value of this line: without one every peak would move
  // out of the pattern and the refusal would come cycles later, on another parameter.
  if (pt.Uni == 0 && std::fabs(v[7]) >= 0.5f && !(v[6] > 0.01f)) {
    Report_Error({platform::Format("(A,I0,A,F7.5,A)", " Pattern ", p, ": the wavelength Lambda = ", v[6],
                                   " of the zero-point line is refined, and must then hold the wavelength it starts from")});
    return;
  }
  if (pt.Vary_Present) {
    const std::string& s = pt.Vary_Line;
    if (Contains(s, "zero")) Free_Code(GLB_Code(p, 1));
    if (Contains(s, "sycos") || Contains(s, "dtt1")) Free_Code(GLB_Code(p, 2));
    if (Contains(s, "sysin") || Contains(s, "dtt2")) Free_Code(GLB_Code(p, 3));
  }
  if (pt.Fix_Present) {
    const std::string& s = pt.Fix_Line;
    if (Contains(s, "zero")) GLB_Code(p, 1) = 0.0f;
    if (Contains(s, "sycos") || Contains(s, "dtt1")) GLB_Code(p, 2) = 0.0f;
    if (Contains(s, "sysin") || Contains(s, "dtt2")) GLB_Code(p, 3) = 0.0f;
  }
  if (pt.Uni == 1 || pt.Uni == 2) {
    pt.Dtt1_Total = GLB_Value(p, 2) + pt.Dtt1_i;
    pt.Dtt2_Total = GLB_Value(p, 3) + pt.Dtt2_i;
    // For these Res codes the bank angle already held by the pattern replaces the one on the line.
    if (pt.Res == 1 || pt.Res == 5 || pt.Res == 6) GLB_Value(p, 9) = pt.TwoThetaBank;
    const float b = GLB_Value(p, 9);
    // Twice a sine cannot exceed 2, so a larger number is taken as an angle in degrees and a
    // smaller one as 2 sin(angle/2) itself. An entry of 90 is stored as 1.4142 in slot 9; an entry
    // of 1.0 stays and gives a TwoThetaBank of 60. Both forms agree afterwards.
    if (b > 2.0f) {
      pt.TwoThetaBank = b;
      GLB_Value(p, 9) = 2.0f * QZTV_Math_General::Sind_sp(b / 2.0f);
    } else {
      pt.TwoThetaBank = 2.0f * QZTV_Math_General::Asind_sp(b / 2.0f);
    }
    // The bank value is not refined, whatever code the line gave.
    GLB_Code(p, 9) = 0.0f;
    // Without a usable Dtt1 it is derived from slot 9: a stored 1.0 gives 12.398419. The lower
    // limit on slot 9 keeps the division away from zero.
    if (pt.Uni == 2 && pt.Res == 0 && pt.Dtt1_Total <= 1e-6f && GLB_Value(p, 9) >= 0.001f) {
      pt.Dtt1_Total = 12.398419f / GLB_Value(p, 9);
      GLB_Value(p, 2) = pt.Dtt1_Total;
    }
    if (Engine_State::Profile_Kind(pt.Npr).two_regimes) {
      // Its epithermal peaks sit at Zero + Dtt1 d and its thermal ones at Zerot + Dtt1t d -
      // Dtt2t / d: Dtt2 moves none of them, and a refined Dtt2 would be a parameter without a
      // derivative. A code given on the line is refused; a VARY keyword that names dtt2 (or
      // dtt2t, which holds it) leaves it held.
      if (v[5] != 0.0f) {
        Report_Error({platform::Format("(A,I0,A)", " Pattern ", p,
                                       ": Dtt2 is not used by the profile function 10 (epithermal TOF = Zero + Dtt1 d,"),
                      " thermal TOF = Zerot + Dtt1t d - Dtt2t/d): give Dtt2 the code 0, or refine Dtt2t"});
        return;
      }
      // The refusal above looks at v[5], the code as typed, because GLB_Code may by now hold a 1
      // set by VARY; that one is cleared here.
      GLB_Code(p, 3) = 0.0f;
      if (!Read_Loop_Pair(p, 4, 5)) return;
      const char* keys[5] = {"Zt", "dtt1t", "dtt2t", "xcross", "width"};
      for (int k = 0; k < 5; ++k) {
        // Key k belongs to slot 4 + k, so "dtt2t" acts on slot 6. The order of the keys must
        // follow the order of the fields on the line.
        if (pt.Vary_Present && Contains(pt.Vary_Line, keys[k])) Free_Code(GLB_Code(p, 4 + k));
        if (pt.Fix_Present && Contains(pt.Fix_Line, keys[k])) GLB_Code(p, 4 + k) = 0.0f;
      }
      pt.Dtt1t_Total = GLB_Value(p, 5) + pt.Dtt1t_i;
      pt.Dtt2t_Total = GLB_Value(p, 6) + pt.Dtt2t_i;
    }
  }
  // Microabsorption.
  if (pt.MORE == 1 || pt.MORE == 3) {
    // MORE 1 asks for this line, 2 for the background profiles and 3 for both, this one first. The
    // fields are value and code in turn: c[2] and c[3] go to slot 11.
    float c[6] = {};
    if (!Read_Data_Line("ffffff") || !Read_Fields(c[0], c[1], c[2], c[3], c[4], c[5])) return;
    for (int k = 0; k < 3; ++k) {
      GLB_Value(p, 10 + k) = c[2 * k];
      GLB_Code(p, 10 + k) = c[2 * k + 1];
    }
    const char* keys[3] = {"P0", "Cp", "Tau"};
    if (pt.Vary_Present)
      for (int k = 0; k < 3; ++k)
        if (Contains(pt.Vary_Line, keys[k])) Free_Code(GLB_Code(p, 10 + k));
    if (pt.Fix_Present) {
      if (Contains(pt.Fix_Line, "Microabs"))
        for (int k = 10; k <= 12; ++k) GLB_Code(p, k) = 0.0f;
      for (int k = 0; k < 3; ++k)
        if (Contains(pt.Fix_Line, keys[k])) GLB_Code(p, 10 + k) = 0.0f;
    }
  }
  // Filled before MORE is tested, so a pattern without a line of profile codes holds nine blanks
  // in each entry.
  pt.Back_Profile_Codes.fill(std::string(9, ' '));
  if (pt.MORE == 2 || pt.MORE == 3) {
    std::array<float, 10> s{};
    if (!Read_Data_Line("iffffffffff") ||
        !Read_Fields(pt.N_Back_Profiles, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9]))
      return;
    // The count indexes the ten entries of s and slots 291 to 300, so it is checked before the
    // first loop; zero is allowed.
    if (pt.N_Back_Profiles > 10 || pt.N_Back_Profiles < 0) {
      Report_Error({platform::Format("(A,I3)", " Too many profiles contributing to background of pattern# ", p)});
      return;
    }
    // Stored at once, because s is used again for the codes of the next line.
    for (int k = 0; k < pt.N_Back_Profiles; ++k) GLB_Value(p, 291 + k) = s[std::size_t(k)];
    // The code line is there even without profiles (the writer writes one 0.0 on it).
    if (!Read_Data_Line("ffffffffff") || !Read_Fields(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9])) return;
    for (int k = 0; k < pt.N_Back_Profiles; ++k) GLB_Code(p, 291 + k) = s[std::size_t(k)];
    for (int k = 0; k < pt.N_Back_Profiles; ++k) {
      if (pt.Vary_Present && Contains(pt.Vary_Line, "add_back")) Free_Code(GLB_Code(p, 291 + k));
      if (pt.Fix_Present && Contains(pt.Fix_Line, "add_back")) GLB_Code(p, 291 + k) = 0.0f;
    }
    std::string line;
    if (Read_Direct_Line(line) == 0) {
      // The names are optional and announced by a line holding "Codes". That line was read
      // directly and is counted by hand; any other line is put back, as it already belongs to the
      // background model.
      if (Contains(line, "Codes")) {
        Add_To_Line_Number(1);
        std::array<std::string, 10> t{};
        if (!Read_Data_Line("9999999999") || !Read_Fields(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9])) return;
        for (int k = 0; k < pt.N_Back_Profiles; ++k) pt.Back_Profile_Codes[std::size_t(k)] = Padded(Trim(t[std::size_t(k)]), 9);
      } else {
        Put_Back_Line(true);
      }
    }
  }
  // The result is not used here; the caller learns of a failed read from FindFMT_Status.
  Read_Background_Model(p);
}

void Read_Pattern_And_Phases() {
  if (!Read_Data_Line("i") || !Read_Fields(Job.N_Refined_Par)) return;
  Refined_Count_Line = FindFMT_Line_Number;
  if (!Field_Within(Integer_Field::Refined_Count, Job.N_Refined_Par, {}, 0, Run_Dimensions::MaxPARAM)) return;
  // One pattern with such a Job is enough to clear the count for the whole run: 2 or -3 does it,
  // while -1, 0, 1, 4 and -4 leave it.
  for (int p = 1; p <= NPATT; ++p)
    if (std::abs(Pattern(p).Job) > 1 && Pattern(p).Job != 4 && Pattern(p).Job != -4) Job.N_Refined_Par = 0;
  if (Job.Cry == 0) {
    for (int p = 1; p <= NPATT; ++p) {
      if (Pattern(p).Integrated_Pattern) continue;
      Read_Pattern_Instrument(p);
      if (FindFMT_Status != 0) return;
    }
  } else if (Job.Cry == 4) {
    Job.N_Refined_Par = 0;
    Job.Nre = 0;
  }
  // Reset before the phases are read, because Repair_Phase_Values only ever raises the first two
  // flags and does not lower them.
  Job.Soft_Constraints_Given = false;
  Job.Integrated_Phase_Present = 0;
  Phase_Reflection_Counts = {};
  for (int n = 1; n <= Job.Nph; ++n) {
    Phase_Scattering_Setup[std::size_t(n - 1)] = 0;
    int nat = 0;
    Read_Phase_Header(n, nat);
    if (FindFMT_Status != 0) return;
    // Taken after the header, which sets Jbt. Atom lines are absent for Jbt 3 or -3, and for 2 or
    // -2 when Nat is 0; with Jbt 2 and three atoms they are read.
    const int jbt = std::abs(Phase(n).Jbt);
    if (!(jbt == 3 || (jbt == 2 && Phase(n).Nat == 0))) {
      Read_Atom_Lines(n, nat);
      if (FindFMT_Status != 0) return;
    }
    Read_Phase_Profile_Block(n);
    if (FindFMT_Status != 0) return;
    Read_Soft_Constraints(n);
    if (FindFMT_Status != 0) return;
  }
  Read_Limits_And_Searches();
  if (FindFMT_Status != 0) return;
  Read_Linear_Restraints();
}

}  // namespace Control_File

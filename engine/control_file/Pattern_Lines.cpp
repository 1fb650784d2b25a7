// The per-pattern lines between the output flags and the refined-parameter count: the
// wavelength line (or the Bkpos/Wdt/Iabscor line of a time-of-flight or energy pattern) with
// the pattern's VARY and FIX lines, the cycle and range lines, the background points, the
// excluded regions and the additional scattering-factor entries; read and written.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Integer_Fields.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/control_file/Control_File_Text.h"
#include "engine/data/Resolution_Function.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Refinement_Controls;
using Run_Dimensions::NPATT;

namespace {

// In these jobs an additional scattering entry of type 0 is complete on its first line. Reader and
// writer both ask here, so that they agree on whether more lines follow.
bool Job_Without_Type0_Lines(int job) { return std::abs(job) == 1 || std::abs(job) == 3; }

// The heights are interpolated between neighbouring points in the order given: points given
// out of order are put into increasing order of position, each with its height, codeword and
// line (a stable sort: points at one position keep their order).  The set-up says so.
void Sort_Background_Points(int p) {
  auto& pt = Pattern(p);
  // Nba is limited to the room for points before it is used as a length.
  const int nba = std::min(pt.Nba, Engine_Limits::IBACP);
  const auto begin = pt.Background_Positions.begin();
  // The flag tells that the points had to be moved, not that they are in order now: it stays false
  // for points already given in order. Equal positions count as ordered.
  pt.Background_Points_Sorted = !std::is_sorted(begin, begin + nba);
  if (!pt.Background_Points_Sorted) return;
  struct Point {
    float x, height, code;
    int line;
  };
  // The four parts of a point live in separate arrays, so they are gathered into one record,
  // sorted together and put back. Positions 30, 10, 20 become 10, 20, 30, and the height read with
  // 30 moves to the third place.
  std::vector<Point> points;
  for (int j = 1; j <= nba; ++j)
    points.push_back({pt.Background_Positions[std::size_t(j - 1)], GLB_Value(p, 13 + j), GLB_Code(p, 13 + j),
                      pt.Background_Point_Lines[std::size_t(j - 1)]});
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  for (int j = 1; j <= nba; ++j) {
    const Point& q = points[std::size_t(j - 1)];
    pt.Background_Positions[std::size_t(j - 1)] = q.x;
    GLB_Value(p, 13 + j) = q.height;
    GLB_Code(p, 13 + j) = q.code;
    pt.Background_Point_Lines[std::size_t(j - 1)] = q.line;
  }
}

}  // namespace

// Slots are numbered from 1. The reference returned is to the stored value, so callers read and
// assign through it. Background point j has its height in slot 13 + j and its codeword under the
// same number in GLB_Code.
float& GLB_Value(int p, int slot) { return Pattern(p).Global.Value[std::size_t(slot - 1)]; }
float& GLB_Code(int p, int slot) { return Pattern(p).Global.Mult[std::size_t(slot - 1)]; }
// A view into the array, not a copy: it follows later changes and must not outlive the array.
// first is numbered from 1, so first = 14 starts at index 13.
std::span<const float> GLB_Slots(const std::array<float, Engine_Limits::NGL>& a, int first, int count) {
  return {a.data() + first - 1, std::size_t(count)};
}

// Reads count numbers into the slots from first on, as codes or as values: first = 14 with count =
// 6 fills slots 14 to 19. They pass through a local array of ten, so count may be at most 10, and
// a line that fails leaves the slots as they were.
bool Read_GLB_Line(int p, int first, int count, bool codes) {
  std::array<float, 10> v{};
  if (!Read_Data_Line(std::string(std::size_t(count), 'f'))) return false;
  if (!Read_Fields(std::span<float>(v.data(), std::size_t(count)))) return false;
  for (int k = 0; k < count; ++k) (codes ? GLB_Code(p, first + k) : GLB_Value(p, first + k)) = v[std::size_t(k)];
  return true;
}

// Gives the text of the line read last, for error messages; it has to be called before another
// line is read.
std::string At_Line_Text() {
  return Run_IO::Input_Line_Text(FindFMT_Line_Number);
}

// Gives the next line that is not a comment, shifted to the left so that an indented exclamation
// mark is recognised as well. counter grows by one for each line read, comments included; on a
// read error that status is returned and the failed read is not counted.
int Next_Name_Line(std::string& line, int& counter) {
  for (;;) {
    const int ios = Read_Direct_Line(line);
    if (ios != 0) return ios;
    ++counter;
    line = Left_Adjusted(line);
    if (First_Char(line) != '!') return 0;
  }
}

// Reads the number after the first occurrence of key: in "ABC 12" the key "ABC" gives 12. The
// search respects case. n changes only on success, so a caller can set its default beforehand.
bool Keyword_Number(const std::string& line, const std::string& key, int& n) {
  const auto at = line.find(key);
  if (at == std::string::npos) return false;
  int value = 0;
  if (platform::List_Read(std::string_view(line).substr(at + key.size()), value) != 0) return false;
  n = value;
  return true;
}

// Both lines are optional, and VARY is looked for before FIX. A line that is neither is put back
// for the next reader; comment lines passed on the way stay consumed.
void Read_Vary_Fix_Lines(int p) {
  auto& pt = Pattern(p);
  int counter = 0;
  // One line that is not a comment, or none at the end of the file.
  auto next = [&](std::string& line) {
    for (;;) {
      if (Read_Direct_Line(line, 0, false) != 0) return false;
      ++counter;
      if (First_Char(line) != '!') return true;
    }
  };
  std::string line;
  if (next(line)) {
    // The word may stand anywhere in the line. A first line without it is put back and then tried
    // as the FIX line, so FIX may come alone; a VARY line placed after FIX is not taken here.
    if (Contains(line, "VARY")) {
      pt.Vary_Line = Padded(line, 512);
      pt.Vary_Present = true;
    } else {
      Put_Back_Line(false);
      --counter;
    }
  }
  if (next(line)) {
    if (Contains(line, "FIX")) {
      pt.Fix_Line = Padded(line, 512);
      pt.Fix_Present = true;
    } else {
      Put_Back_Line(false);
      --counter;
    }
  }
  // The file's line number moves once, by the lines really consumed. With one comment before an
  // ordinary line, the counter goes 1, 2, back to 1, then again 2 and back to 1, so 1 is added.
  Add_To_Line_Number(counter);
}

// Each pattern takes its line according to its unit. The VARY and FIX lines read here are used
// later by Read_Background_Points_And_Regions, so this has to run first.
void Read_Instrument_Lines() {
  // When this holds, no line is read: all patterns get a single wavelength of weight 1.
  if (!(Job.Cry == 0 || Pattern(1).Uni == 10)) {
    Pattern.for_all([](Engine_State::Pattern_Record& r) { r.Wavelength_Weights = {1.0f, 0.0f}; });
    return;
  }
  for (int p = 1; p <= NPATT; ++p) {
    auto& pt = Pattern(p);
    if (pt.Uni == 10) {
      Read_Sxtal_Laue_Sets(p);
      if (FindFMT_Status != 0) return;
      continue;
    }
    if (pt.Integrated_Pattern) continue;
    if (pt.Uni == 1 || pt.Uni == 2) {
      if (!Read_Data_Line("ffi") || !Read_Fields(pt.Bkpos, pt.Wdt, pt.Iabscor) ||
          !Field_Within(Integer_Field::Iabscor, pt.Iabscor, platform::Format("(A,I0)", " of pattern ", p)))
        return;
      Read_Vary_Fix_Lines(p);
      // These units have no wavelength on their line, so both wavelengths and both weights become
      // 1.
      pt.Lambda1 = pt.Lambda2 = 1.0f;
      pt.Wavelength_Weights = {1.0f, 1.0f};
      // A time-of-flight pattern keeps its profile number only if that profile can be used on one;
      // otherwise it becomes 9.
      if (pt.Uni == 1) {
        if (std::abs(pt.Job) == 3 || pt.Prf == 1) pt.Prf = 3;
        if (!Engine_State::Profile_Kind(pt.Npr).on_time_of_flight_pattern) pt.Npr = 9;
      }
      continue;
    }
    // The numbers that a resolution file may also provide are read into locals first, so that the
    // line does not overwrite what the file gave.
    float l1 = 0, l2 = 0, ratio = 0, cthm = 0, rpolarz = 0;
    if (!Read_Data_Line("ffffffffff") ||
        !Read_Fields(l1, l2, ratio, pt.Bkpos, pt.Wdt, cthm, pt.muR[0], pt.AsyLim, rpolarz, pt.muR[1]))
      return;
    const auto& irf = Resolution_Function::Resolution(p);
    const bool own = pt.Res == 0;
    // The line's wavelengths and ratio count when the pattern has no resolution file (Res 0) or
    // the file has none. Cthm and Rpolarz are decided one by one in the same way.
    if (own || !irf.IRF_Has_Wave) {
      pt.Wavelength_Line = FindFMT_Line_Number;
      pt.Lambda1 = l1;
      pt.Lambda2 = l2;
      pt.Wavelength_Weights = {1.0f, ratio};
    }
    if (own || !irf.IRF_Has_Cthm) pt.Cthm = cthm;
    if (own || !irf.IRF_Has_Rpolarz) pt.Rpolarz = rpolarz;
    // The sign of muR is a switch: -0.5 is stored as 0.5 with Iabscor 4, and the writer puts the
    // minus back. A positive value above 0.0001 selects 1 or 2 by Ilo; anything from 0 to 0.0001
    // leaves Iabscor alone.
    if (pt.muR[0] < 0.0f) {
      pt.muR[0] = -pt.muR[0];
      pt.Iabscor = 4;
    } else if (pt.muR[0] > 0.0001f) {
      pt.Iabscor = pt.Ilo == 2 ? 1 : 2;
    }
    float& r = pt.Wavelength_Weights[1];
    // The sign of the ratio is kept apart as a flag: -0.5 gives a weight of 0.5 and Ratio_Negative
    // 1, which makes Read_Orientation_Lines expect the additional U, V, W of the second
    // wavelength.
    pt.Ratio_Negative = r < 0.0f ? 1 : 0;
    if (r < 0.0f) r = -r;
    // With a second wavelength of lower weight and no second muR given, the first muR serves for
    // both. The sign has been removed from both by now, so the comparisons see magnitudes.
    if (r > 0.0f && r < 1.0f && pt.muR[1] < 1e-9f) pt.muR[1] = pt.muR[0];
    pt.Wdt = std::max(pt.Wdt, 3.0f);
    Read_Vary_Fix_Lines(p);
    // Naming the ratio in the VARY line makes it a refined parameter in slot 13, the one just
    // before the background points. It comes after the sign is removed, so the slot starts from
    // the positive weight.
    if (pt.Vary_Present && Contains(pt.Vary_Line, "ratio")) {
      GLB_Value(p, 13) = r;
      GLB_Code(p, 13) = 1.0f;
    }
  }
}

void Write_Instrument_Lines(int unit) {
  for (int p = 1; p <= NPATT; ++p) {
    auto& pt = Pattern(p);
    if (pt.Uni == 10) {
      Write_Sxtal_Laue_Sets(unit, p);
      continue;
    }
    if (pt.Integrated_Pattern || Job.Cry != 0) continue;
    auto vary_fix = [&] {
      if (pt.Vary_Present) {
        platform::Write_Line(unit, "!");
        platform::Write_Line(unit, Trim(pt.Vary_Line));
      }
      if (pt.Fix_Present) platform::Write_Line(unit, Trim(pt.Fix_Line));
    };
    if (pt.Uni == 1 || pt.Uni == 2) {
      platform::Write(unit, "(A,I3)", "!  Bkpos        Wdt    Iabscor for Pattern#", p);
      platform::Write(unit, "(F12.3,F8.2,I6)", pt.Bkpos, pt.Wdt, pt.Iabscor);
      vary_fix();
      continue;
    }
    // The signs the reader turned into Ratio_Negative and Iabscor 4 are put back, so that reading
    // the written line sets them again.
    const float ratio = pt.Ratio_Negative == 1 ? -pt.Wavelength_Weights[1] : pt.Wavelength_Weights[1];
    const float mur = pt.Iabscor == 4 ? -pt.muR[0] : pt.muR[0];
    platform::Write(unit, "(A,A,I2)", "! Lambda1  Lambda2    Ratio",
                    "    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt#", p);
    platform::Write(unit, "(2F9.6,F9.5,F9.3,3F8.4,F8.2,1X,F9.4,F8.4)", pt.Lambda1, pt.Lambda2, ratio, pt.Bkpos, pt.Wdt, pt.Cthm, mur,
                    pt.AsyLim, pt.Rpolarz, pt.muR[1]);
    vary_fix();
    platform::Write_Line(unit, "!");
  }
}

void Read_Range_Lines() {
  // Stores the five range numbers of a pattern. Without a resolution file they replace what is
  // there; with one, the larger of the line's number and the one held wins: a held Step of 0.05
  // survives a 0 on the line but gives way to 0.1.
  auto store = [](int p, std::array<float, 5> v) {
    auto& pt = Pattern(p);
    std::array<float*, 5> target{&pt.Thmin, &pt.Step, &pt.Thmax, nullptr, &pt.Sent0};
    // PSD is an integer while the line gives a real, so it goes through a local and is cut to an
    // integer when stored back.
    float psd = float(pt.PSD);
    target[3] = &psd;
    for (std::size_t k = 0; k < 5; ++k) *target[k] = pt.Res == 0 ? v[k] : std::max(v[k], *target[k]);
    pt.PSD = int(psd);
  };
  auto& rc = Refinement_Controls;
  // With the single-pattern layout the cycle numbers and the range share one line; otherwise the
  // cycle line has six numbers and a range line follows for each pattern that is not integrated.
  if (Single_Pattern_Layout) {
    std::array<float, 5> v{};
    if (!Read_Data_Line("iffffffffff") || !Read_Fields(Job.NCY, rc.Eps, rc.R_at, rc.R_an, rc.R_pr, rc.R_gl, v[0], v[1], v[2], v[3], v[4]))
      return;
    if (!Field_Within(Integer_Field::NCY, Job.NCY)) return;
    // For unit 10 the five range numbers are read but not stored.
    if (Pattern(1).Uni != 10) store(1, v);
    Pattern(1).Range_Line = FindFMT_Line_Number;
  } else {
    if (!Read_Data_Line("ifffff") || !Read_Fields(Job.NCY, rc.Eps, rc.R_at, rc.R_an, rc.R_pr, rc.R_gl) ||
        !Field_Within(Integer_Field::NCY, Job.NCY))
      return;
    for (int p = 1; p <= NPATT; ++p) {
      if (Pattern(p).Integrated_Pattern) continue;
      std::array<float, 5> v{};
      if (!Read_Data_Line("fffff") || !Read_Fields(v[0], v[1], v[2], v[3], v[4])) return;
      store(p, v);
      Pattern(p).Range_Line = FindFMT_Line_Number;
    }
  }
  // The defaults come last, after the range check on NCY: an Eps below 0.001, such as an empty 0,
  // becomes 0.01, and at least one cycle is run.
  if (rc.Eps < 0.001f) rc.Eps = 0.01f;
  if (Job.NCY < 1) Job.NCY = 1;
}

// The layout flag chooses the same arrangement as in Read_Range_Lines. Units 1 and 2 get three
// range numbers; PSD and Sent0 are written for 2theta patterns only.
void Write_Range_Lines(int unit) {
  auto& rc = Refinement_Controls;
  if (Single_Pattern_Layout) {
    auto& pt = Pattern(1);
    const char* head = "!NCY  Eps  R_at  R_an  R_pr  R_gl";
    switch (pt.Uni) {
      case 1:
        platform::Write(unit, "(A,A)", head, "    TOF-min      <Step>       TOF-max ");
        platform::Write(unit, "(I3,1X,5(F5.2,1X),3f12.4)", Job.NCY, rc.Eps, rc.R_at, rc.R_an, rc.R_pr, rc.R_gl, pt.Thmin, pt.Step, pt.Thmax);
        break;
      case 2:
        platform::Write(unit, "(A,A)", head, "      Emin       <Step>       Emax    ");
        platform::Write(unit, "(I3,1X,5(F5.2,1X),f11.4,f11.6,f11.4)", Job.NCY, rc.Eps, rc.R_at, rc.R_an, rc.R_pr, rc.R_gl, pt.Thmin,
                        pt.Step, pt.Thmax);
        break;
      case 10:
        platform::Write_Line(unit, head);
        platform::Write(unit, "(I3,1X,5(F5.2,1X),3f12.4)", Job.NCY, rc.Eps, rc.R_at, rc.R_an, rc.R_pr, rc.R_gl);
        break;
      default:  // every other unit is read as 2theta: its line is the 2theta line
        platform::Write(unit, "(A,A)", head, "     Thmin       Step       Thmax    PSD    Sent0");
        platform::Write(unit, "(I3,1X,5(F5.2,1X),f11.4,f11.6,f11.4,2F8.3)", Job.NCY, rc.Eps, rc.R_at, rc.R_an, rc.R_pr, rc.R_gl, pt.Thmin,
                        pt.Step, pt.Thmax, float(pt.PSD), pt.Sent0);
        break;
    }
    return;
  }
  platform::Write_Line(unit, "!NCY  Eps  R_at  R_an  R_pr  R_gl");
  platform::Write(unit, "(I3,1X,5(F5.2,1X))", Job.NCY, rc.Eps, rc.R_at, rc.R_an, rc.R_pr, rc.R_gl);
  for (int p = 1; p <= NPATT; ++p) {
    auto& pt = Pattern(p);
    if (pt.Integrated_Pattern) continue;
    if (pt.Uni == 1) {
      platform::Write(unit, "(A,I2)", "!    TOF-min      <Step>       TOF-max  -> Patt#:", p);
      platform::Write(unit, "(3F12.4)", pt.Thmin, pt.Step, pt.Thmax);
    } else if (pt.Uni == 2) {
      platform::Write(unit, "(A,I2)", "!      Emin      <Step>       Emax    -> Patt#:", p);
      platform::Write(unit, "(F11.4,F11.6,F11.4,2F8.3)", pt.Thmin, pt.Step, pt.Thmax);
    } else {
      platform::Write(unit, "(A,I2)", "!     Thmin       Step       Thmax    PSD    Sent0  -> Patt#", p);
      platform::Write(unit, "(F11.4,F11.6,F11.4,2F8.3)", pt.Thmin, pt.Step, pt.Thmax, float(pt.PSD), pt.Sent0);
    }
  }
  platform::Write_Line(unit, "!");
}

void Read_Background_Points_And_Regions() {
  if (Job.Cry != 0) return;
  for (int p = 1; p <= NPATT; ++p) {
    auto& pt = Pattern(p);
    if (pt.Integrated_Pattern) continue;
    if (pt.Bkpos <= 0.0f) pt.Bkpos = (pt.Thmax - pt.Thmin) / 2.0f;
    pt.Background_Points_Sorted = false;
    // Nba holds the magnitude and Nba_Sign the sign of the number in the file. Points follow for 2
    // or more, or for -6 and below: a 4 reads four points, a -4 none.
    const bool points = (pt.Nba >= 2 && pt.Nba_Sign == 1) || (pt.Nba >= 6 && pt.Nba_Sign == -1);
    if (points) {
      for (int j = 1; j <= pt.Nba; ++j) {
        if (!Read_Data_Line("fff") || !Read_Fields(pt.Background_Positions[std::size_t(j - 1)], GLB_Value(p, 13 + j), GLB_Code(p, 13 + j))) return;
        pt.Background_Point_Lines[std::size_t(j - 1)] = FindFMT_Line_Number;
        // One codeword above 0.5 in magnitude is enough to mark the pattern's points as refined.
        if (std::abs(GLB_Code(p, 13 + j)) > 0.5f) pt.Bkg_Points_Refined = true;
      }
      Sort_Background_Points(p);
    }
    for (int j = 1; j <= pt.Nex; ++j) {
      auto& r = pt.Excluded_Regions[std::size_t(j - 1)];
      if (!Read_Data_Line("ff") || !Read_Fields(r[0], r[1])) return;
      pt.Excluded_Region_Lines[std::size_t(j - 1)] = FindFMT_Line_Number;
      // Limits written high-low exclude nothing; in a job of several patterns they are most
      // often the numbers of another pattern's block read here.
      if (r[0] > r[1]) {
        Report_Error({platform::Format("(A,I0,A,I0,A,F0.4,A,F0.4,A)", " => Excluded region ", j, " of pattern ", p, " runs from ", r[0],
                                       " down to ", r[1], ": give its lower limit first"),
                      Run_IO::Input_Line_Text(FindFMT_Line_Number),
                      " => Control file: " + platform::Unit_File_Name(Run_IO::Control_File_Unit)});
        return;
      }
    }
    // This waits until the excluded regions are read, since it has to know which points lie in
    // them.
    if (points && pt.Vary_Present && Contains(pt.Vary_Line, "backgd")) {
      for (int j = 1; j <= pt.Nba; ++j) {
        const float x = pt.Background_Positions[std::size_t(j - 1)];
        bool excluded = false;
        for (int k = 0; k < pt.Nex; ++k)
          excluded = excluded || (x >= pt.Excluded_Regions[std::size_t(k)][0] && x <= pt.Excluded_Regions[std::size_t(k)][1]);
        // A point inside a region, its limits included, keeps its codeword: with a region from 20
        // to 30 a point at 30 is passed over. Elsewhere a codeword below 0.05 in magnitude becomes
        // 1, and one already given stays.
        if (!excluded && std::abs(GLB_Code(p, 13 + j)) < 0.05f) GLB_Code(p, 13 + j) = 1.0f;
      }
      pt.Bkg_Points_Refined = true;
    }
    // Placed after VARY, so FIX wins when both lines name the background: all codewords go back to
    // 0, those given in the file as well.
    if (points && pt.Fix_Present && Contains(pt.Fix_Line, "backgd")) {
      for (int j = 1; j <= pt.Nba; ++j) GLB_Code(p, 13 + j) = 0.0f;
      pt.Bkg_Points_Refined = false;
    }
  }
}

void Read_Scattering_Entries() {
  for (int p = 1; p <= NPATT; ++p) {
    // The magnitude of Nsc is the number of entries, and its sign the layout of their further
    // lines: coefficient lines when positive, a table of points when negative.
    const int nsc = Job.Nsc[std::size_t(p - 1)];
    // The entries are the pattern's first species: their home is the species data, so that
    // they move with the pattern when a pattern is copied or removed.
    auto& s = Engine_State::Species_Form_Factors(p);
    for (int j = 1; j <= std::abs(nsc); ++j) {
      const std::size_t k = std::size_t(j - 1);
      std::string name;
      if (!Read_Data_Line("4ffi") || !Read_Fields(name, s.Species_Fp[k], s.Species_Fpp[k], s.Species_Kind[k]) ||
          !Field_Within(Integer_Field::Species_Kind, s.Species_Kind[k], platform::Format("(A,I0,A,I0)", " of entry ", j, " of pattern ", p)))
        return;
      const int type = s.Species_Kind[k];
      const bool fixed_kind = Job_Without_Type0_Lines(Pattern(p).Job);
      if (type == 0 && !fixed_kind) name = Lower_Case(name);
      s.Species_Name[k] = std::string(QZTV_Strings::Field(name, 4));
      // Type 2 has nothing after its first line, and neither has type 0 in the jobs with a fixed
      // kind.
      const bool more = !(type == 0 && fixed_kind) && type != 2;
      if (more && nsc > 0) {
        auto& points = s.Coefficient_Points[k];
        for (;;) {
          std::array<float, 9> c{};
          if (!Read_Data_Line("fffffffff") || !Read_Fields(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8])) return;
          // Each line overwrites the one before, so after the loop Species_Values holds the
          // closing coefficient line.
          std::copy(c.begin(), c.end(), s.Species_Values[k].begin());
          // The third number tells the lines apart: when it is zero the line is a point, of which
          // the first two numbers are kept; otherwise it is the coefficient line and closes the
          // entry. The test comes before the limit, so 59 points and then the coefficients are
          // accepted.
          if (std::abs(c[2]) > 1e-6f) break;
          if (points.size() >= 59) {
            Report_Error({" Too many scattering factor entries ",
                          At_Line_Text()});
            return;
          }
          points.push_back({c[0], c[1]});
        }
      } else if (more) {
        // At most 59 points; the "-100" line that ends a full table is taken with it.
        int n = 0;
        for (;;) {
          float x = 0.0f, y = 0.0f;
          if (!Read_Data_Line("ff") || !Read_Fields(x, y)) return;
          if (std::abs(x + 100.0f) < 0.0001f) break;
          if (n == 59) {
            Report_Error({" More than 59 points in a scattering-factor table (end it with -100) ",
                          At_Line_Text()});
            return;
          }
          s.Table_Abscissae[k][std::size_t(n)] = x;
          s.Species_Values[k][std::size_t(n)] = y;
          ++n;
        }
        // The count is stored only once the closing line has been met.
        s.Table_Count[k] = n;
      }
    }
  }
}

// The background and the regions are written for Cry 0 only, as they are read; the scattering
// entries follow for any job, in a second pass over the patterns.
void Write_Background_Points_And_Regions(int unit) {
  if (Job.Cry == 0) {
    for (int p = 1; p <= NPATT; ++p) {
      auto& pt = Pattern(p);
      if (pt.Integrated_Pattern) continue;
      // The writing frame has given Nba its sign back.
      const int nba = std::abs(pt.Nba) * pt.Nba_Sign;
      // With the sign restored, these are the same cases in which the reader takes points: -6 and
      // below, or 2 and above.
      if (nba < -5 || nba >= 2) {
        platform::Write(unit, "(A,I3)", "!2Theta/TOF/E(Kev)   Background  for Pattern#", p);
        for (int j = 1; j <= std::abs(nba); ++j) {
          const float x = pt.Background_Positions[std::size_t(j - 1)];
          // The negative form is written without codewords.
          if (nba < -5) platform::Write(unit, "(2(1X,F14.4))", x, GLB_Value(p, 13 + j));
          else platform::Write(unit, "(2(1X,F14.4),F14.2)", x, GLB_Value(p, 13 + j), GLB_Code(p, 13 + j));
        }
        platform::Write_Line(unit, "!");
      }
      if (pt.Nex > 0) {
        platform::Write(unit, "(A,I3)", "! Excluded regions (LowT  HighT) for Pattern#", p);
        for (int j = 0; j < pt.Nex; ++j) platform::Write(unit, "(2F12.2)", pt.Excluded_Regions[std::size_t(j)][0], pt.Excluded_Regions[std::size_t(j)][1]);
        platform::Write_Line(unit, "!");
      }
    }
  }
  for (int p = 1; p <= NPATT; ++p) {
    const int nsc = Job.Nsc[std::size_t(p - 1)];
    if (nsc == 0) continue;
    platform::Write(unit, "(A,I3)", "! Additional scattering factors for Pattern#", p);
    const bool fixed_kind = Job_Without_Type0_Lines(Pattern(p).Job);
    const auto& s = Engine_State::Species_Form_Factors(p);
    for (std::size_t k = 0; k < std::size_t(std::abs(nsc)); ++k) {
      const int type = s.Species_Kind[k];
      platform::Write(unit, "(A,1X,F10.5,1X,F10.5,I4)", Padded(s.Species_Name[k], 4), s.Species_Fp[k], s.Species_Fpp[k], type);
      const bool more = !(type == 0 && fixed_kind) && type != 2;
      if (!more) continue;
      if (nsc > 0) {
        // The zeros fill up the nine numbers; the third has to be zero, because that is how the
        // reader knows a point from the coefficient line written next.
        for (const auto& xy : s.Coefficient_Points[k]) platform::Write(unit, "(8(F12.5,1X),F12.5)", xy[0], xy[1], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        platform::Write(unit, "(8(F12.5,1X),F12.5)", std::span<const float>(s.Species_Values[k].data(), 9));
      } else {
        for (int j = 0; j < s.Table_Count[k]; ++j)
          platform::Write(unit, "(F8.3,1X,F12.5)", s.Table_Abscissae[k][std::size_t(j)], s.Species_Values[k][std::size_t(j)]);
        // The reader goes on taking points until it meets this abscissa, so it is written even
        // after an empty table.
        platform::Write_Line(unit, "  -100.0");
      }
    }
  }
}

}  // namespace Control_File

// Backgrounds that come from files: the starting background of a pattern whose background is
// read from file or Fourier filtered (its .bac file), and the additional background profiles
// of a pattern (up to ten files), which the background model is combined with.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Run_Files.h"
#include "engine/state/Background_Arrays.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace Setup_Run {

namespace {

using Engine_State::Pattern;
using QZTV_Strings::Trim;
using Run_Dimensions::NPATT;

bool Has_Profiles(int p) {
  const auto& pt = Pattern(p);
  return !pt.Integrated_Pattern && (pt.MORE == 2 || pt.MORE == 3);
}

// Bkg_Profiles large enough for every pattern of the job with profiles: made at the first
// need of the process, grown (contents kept, the added bytes counted) when a later job needs
// more points, profiles or patterns.
void Make_Room_For_Profiles() {
  int points = 1, profiles = 1;
  for (int p = 1; p <= NPATT; ++p) {
    if (!Has_Profiles(p)) continue;
    points = std::max(points, Pattern(p).NPTS);
    profiles = std::max(profiles, Pattern(p).N_Back_Profiles);
  }
  auto& a = Engine_State::Bkg_Profiles;
  const int n1 = a.allocated() ? a.ubound(1) : 0, n2 = a.allocated() ? a.ubound(2) : 0, n3 = a.allocated() ? a.ubound(3) : 0;
  if (a.allocated() && n1 >= points && n2 >= profiles && n3 >= NPATT) return;
  platform::Array3<float> grown;
  const int m1 = std::max(n1, points), m2 = std::max(n2, profiles), m3 = std::max(n3, NPATT);
  if (!grown.try_allocate(1, m1, 1, m2, 1, m3, 0.0f))
    Run_Dimensions::Allocation_Error("Bkg_Profiles", Run_Dimensions::Array_Memory);
  for (int p = 1; p <= n3; ++p)
    for (int k = 1; k <= n2; ++k)
      for (int i = 1; i <= n1; ++i) grown(i, k, p) = a(i, k, p);
  a = std::move(grown);
  Run_Dimensions::Array_Memory += 4LL * (std::int64_t(m1) * m2 * m3 - std::int64_t(n1) * n2 * n3);
}

std::string Profile_File_Name(int p, int k) {
  const std::string& code = Pattern(p).Back_Profile_Codes[std::size_t(k - 1)];
  if (Trim(code).empty()) return std::string(Trim(Run_IO::Data_File_Names(p))) + "_" + std::to_string(k) + ".bac";
  return std::string(QZTV_Strings::Strip(code)) + ".bac";
}

void Read_Profile_File(int p, int k, const std::string& name) {
  const auto& pt = Pattern(p);
  constexpr int Unit = 99;
  if (!Open_Old(Unit, name)) {
    Run_IO::Write_Screen_Line(" Error opening the file: " + name);
    Stop(" Error opening additional background file: " + name);
  }
  Input_File f{Unit, name};
  auto& profiles = Engine_State::Bkg_Profiles;
  std::string text;
  if (pt.Ins == 10) {
    for (int line = 0; line < 6; ++line) f.Next_Record(text);
    std::vector<std::string> words;
    for (int i = 1; i <= pt.NPTS; ++i) {
      float x = 0.0f, value = 0.0f;
      if (f.Next_Words(2, words) == 0 && Word_Value(words[0], x) && Word_Value(words[1], value)) {
        profiles(i, k, p) = value;
      } else {
        Run_IO::Write_Screen_Line(platform::Format("(A,I6)", " Read background has been nullified at point: ", i));
      }
    }
  } else {
    f.Next_Record(text);
    std::vector<float> values(std::size_t(std::max(pt.NPTS, 0)));
    if (f.Free_Reals(values) != 0) {
      Run_IO::Write_Screen_Line(" Error reading background profile in the file: " + name);
      Stop(" Error reading background profile in the file: " + name);
    }
    for (int i = 1; i <= pt.NPTS; ++i) profiles(i, k, p) = values[std::size_t(i - 1)];
  }
  platform::Close_Unit(Unit);
}

}  // namespace

void Read_Background_Profiles() {
  bool any = false;
  for (int p = 1; p <= NPATT; ++p) any = any || Has_Profiles(p);
  if (!any) return;
  Make_Room_For_Profiles();
  auto& profiles = Engine_State::Bkg_Profiles;
  for (int p = 1; p <= NPATT; ++p) {
    if (!Has_Profiles(p)) continue;
    const auto& pt = Pattern(p);
    const int n = std::min(pt.N_Back_Profiles, 10);
    // Every job starts the pattern's profiles from zero.
    for (int k = 1; k <= profiles.ubound(2); ++k)
      for (int i = 1; i <= profiles.ubound(1); ++i) profiles(i, k, p) = 0.0f;
    std::vector<std::string> names;
    for (int k = 1; k <= n; ++k) {
      names.push_back(Profile_File_Name(p, k));
      Read_Profile_File(p, k, names.back());
    }
    const auto& g = pt.Global;
    Out("");
    Out(platform::Format("(A,I2)", " => Additional background profiles read : ", n));
    Out("    Coefficients of the linear combination and codes : ");
    Out(platform::Format("(10F12.4)", std::span<const float>(g.Value.data() + 290, std::size_t(n))));
    Out(platform::Format("(10F12.4)", std::span<const float>(g.Mult.data() + 290, std::size_t(n))));
    Out("");
    for (int k = 1; k <= n; ++k)
      Out("    Background profile #" + std::to_string(k) + " read from file: " + names[std::size_t(k - 1)]);
    Out("");
  }
}

void Read_Background_File(int p) {
  const auto& pt = Pattern(p);
  Run_IO::Open_Job_File(12, p, 0);
  Stop_On_Open_Error();
  Input_File f{Run_IO::Job_File_Unit, Run_IO::Job_File_Name};
  std::string text;
  if (f.Next_Record(text) != 0) Stop(" End of file *.BAC ");
  if (pt.Constant_Step == 1) {
    // Values in free format over as many lines as they take; a word that is not a number ends
    // the reading with the values read so far.
    int m = 0;
    while (m < pt.NPTS) {
      if (f.Next_Record(text) != 0) Stop(" End of file *.BAC ");
      bool bad = false;
      for (const std::string& word : Split_Words(text)) {
        float value = 0.0f;
        if (!Word_Value(word, value)) {
          bad = true;
          break;
        }
        Run_Dimensions::BK(++m, p) = value;
        if (m == pt.NPTS) break;
      }
      if (bad) break;
    }
  } else {
    int m = 0;
    while (f.Next_Record(text) == 0) {
      const std::string line(QZTV_Strings::Strip(text));
      if (line.starts_with("!")) continue;
      const std::vector<std::string> words = Split_Words(line);
      float x = 0.0f, value = 0.0f;
      if (words.size() < 2 || !Word_Value(words[0], x) || !Word_Value(words[1], value)) break;
      // A value beyond the pattern's points has no place in BK.
      if (m == pt.NPTS) f.Stop_At_Line(" => More background values in the .bac file than points in the pattern");
      Run_Dimensions::BK(++m, p) = value;
    }
  }
  platform::Close_Unit(f.unit);
}

}  // namespace Setup_Run

// Removing and copying a pattern of a job held in memory: the per-pattern job state, the
// 30 pattern arrays, WGHT and Code_ph, the memory figure and the refusals.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "platform/tests/sanitizer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace pattern_edit_test {

namespace {

namespace rd = Run_Dimensions;
namespace es = Engine_State;
using engine_test::Screen_Capture;
using Engine_Limits::Max_Patterns;
using Engine_Limits::NPHT;

constexpr int R = 5;  // reflections per pattern
constexpr int N = 7;  // points per pattern

// The 31 arrays whose last index is the pattern.
auto Pattern_Arrays() {
  return std::tie(rd::SPEC_REF, rd::IREFS, rd::extraSXinfo, rd::MLT, rd::ICOD, rd::IHKL, rd::FF, rd::PHASEN,
                  rd::HALFL, rd::HALFG, rd::GAM, rd::GGI, rd::CCI, rd::ALFI, rd::BETI, rd::SL_I, rd::DL_I, rd::ASFA,
                  rd::BSFA, rd::FOBS, rd::SIGM, rd::CORR, rd::REFS, rd::Mhv, rd::TXV, rd::Y, rd::VAR, rd::YC, rd::BK, rd::KR,
                  rd::IWW);
}

// The entry that the fixture puts at (row, run, column): each tells where it was put.
template <class T>
T Entry(int row, int run, int col) {
  if constexpr (std::is_same_v<T, bool>) return (row + run + col) % 2 == 0;
  else if constexpr (std::is_same_v<T, std::string>)
    return "r" + std::to_string(row) + "s" + std::to_string(run) + "c" + std::to_string(col);
  else return T(col * 10000 + run * 1000 + row);
}

template <class T>
void Fill(platform::Array2<T>& a) {
  for (int c = 1; c <= a.ubound(2); ++c)
    for (int i = 1; i <= a.ubound(1); ++i) a(i, c) = Entry<T>(i, 1, c);
}
template <class T>
void Fill(platform::Array3<T>& a) {
  for (int c = 1; c <= a.ubound(3); ++c)
    for (int j = 1; j <= a.ubound(2); ++j)
      for (int i = 1; i <= a.ubound(1); ++i) a(i, j, c) = Entry<T>(i, j, c);
}

// Column `col` holds, entry for entry, what the fixture put in column `from`.
template <class T>
bool Column_Holds(const platform::Array2<T>& a, int col, int from) {
  for (int i = 1; i <= a.ubound(1); ++i)
    if (a(i, col) != Entry<T>(i, 1, from)) return false;
  return true;
}
template <class T>
bool Column_Holds(const platform::Array3<T>& a, int col, int from) {
  for (int j = 1; j <= a.ubound(2); ++j)
    for (int i = 1; i <= a.ubound(1); ++i)
      if (a(i, j, col) != Entry<T>(i, j, from)) return false;
  return true;
}
template <class T>
int Columns(const platform::Array2<T>& a) { return a.ubound(2); }
template <class T>
int Columns(const platform::Array3<T>& a) { return a.ubound(3); }

// Every pattern array has `cols` columns and column j holds the fixture's column source[j-1]
// (Y is checked apart when it has its annealing shape).
testing::AssertionResult Arrays_Hold(const std::vector<int>& source, bool with_y = true) {
  std::string bad;
  int k = 0;
  std::apply(
      [&](auto&... a) {
        auto check = [&](auto& arr) {
          ++k;
          if (!with_y && static_cast<const void*>(&arr) == &rd::Y) return;
          if (Columns(arr) != int(source.size())) bad += " array " + std::to_string(k) + " shape;";
          for (int j = 1; j <= std::min<int>(Columns(arr), int(source.size())); ++j)
            if (!Column_Holds(arr, j, source[std::size_t(j - 1)]))
              bad += " array " + std::to_string(k) + " column " + std::to_string(j) + ";";
        };
        (check(a), ...);
      },
      Pattern_Arrays());
  if (bad.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << bad;
}

// The job's per-pattern output flags.
std::array<std::array<int, Max_Patterns>*, 10> Output_Flags() {
  es::Job_Record& j = es::Job;
  return {&j.Ipr, &j.Ppl, &j.Ls1, &j.Ls2, &j.Ls3, &j.Hkl, &j.Fou, &j.Anm, &j.Ioc, &j.Nsc};
}

// What the fixture gives pattern p in the fixed-size state and in WGHT and Code_ph.
void Fill_Pattern(int p) {
  es::Pattern_Record& pat = es::Pattern(p);
  pat.Pattern_Flag = p % 2;
  pat.Job = 10 + p;
  pat.Thmin = float(p) + 0.25f;
  pat.Lambda1 = 1.5f + float(p);
  pat.Excluded_Regions[29] = {float(p), float(-p)};
  pat.Background_Positions[276] = float(3 * p);
  // The pattern's species: the control file's additional scattering factors come first.
  es::Species_Form_Factors(p).Species_Name[0] = "s" + std::to_string(p);
  es::Species_Form_Factors(p).Species_Values[29][59] = float(p);
  es::Species_Form_Factors(p).Coefficient_Points[1] = {{float(p), 0.5f}};
  es::Atom_Species(830)[std::size_t(p - 1)] = {p, -p};
  for (int s = 0; s < Engine_Limits::NGL; ++s) {
    pat.Global.Value[std::size_t(s)] = float(p * 1000 + s);
    pat.Global.Mult[std::size_t(s)] = float(-p);
    pat.Global.Lcode[std::size_t(s)] = p * 7 + s;
  }
  for (int n = 1; n <= NPHT; ++n) {
    es::Phase_Pattern_Record& pp = es::Phase_Pattern(n, p);
    pp.Irf = 100 * p + n;
    pp.Phase_Contrib = (n + p) % 2;
    pp.Phase_Pattern_Cell = {float(p), float(n), 3, 90, 90, float(p + n)};
    for (int s = 0; s < Engine_Limits::MPAR; ++s) {
      pp.Slots.Value[std::size_t(s)] = float(p * 100000 + n * 2000 + s);
      pp.Slots.Lcode[std::size_t(s)] = p + n + s;
    }
    pp.Slots.Mult[1799] = float(p * n);
  }
  int k = 0;
  for (auto* flags : Output_Flags())
    (*flags)[std::size_t(p - 1)] = 100 * ++k + p;
  Run_IO::Data_File_Names(p) = "data_" + std::to_string(p);
  Run_IO::Data_File_Ext(p) = ".x" + std::to_string(p);
  Run_IO::Resolution_File_Names(p) = "res_" + std::to_string(p);
  Run_IO::Reflections_In_Data_File(p) = p % 3 == 0;
}

// A pattern's section of the fixed-size state, by value.
struct Section {
  es::Pattern_Record pattern;
  std::vector<es::Phase_Pattern_Record> phases;
  std::vector<int> flags;
  std::vector<std::string> files;
  bool reflections_in_data = false;
  es::Species_Form_Factor_Arrays species;
  std::array<int, 2> atom_species{};
};

void Take_Section(int p, Section& s) {
  s.pattern = es::Pattern(p);
  s.phases.resize(NPHT);
  for (int n = 1; n <= NPHT; ++n) s.phases[std::size_t(n - 1)] = es::Phase_Pattern(n, p);
  s.flags.clear();
  for (auto* flags : Output_Flags())
    s.flags.push_back((*flags)[std::size_t(p - 1)]);
  s.files = {Run_IO::Data_File_Names(p), Run_IO::Data_File_Ext(p), Run_IO::Resolution_File_Names(p)};
  s.reflections_in_data = Run_IO::Reflections_In_Data_File(p);
  s.species = es::Species_Form_Factors(p);
  s.atom_species = es::Atom_Species(830)[std::size_t(p - 1)];
}

// Pattern p's section as it stands, the fields that the fixture sets, against one taken
// earlier.
testing::AssertionResult Section_Is(int p, const Section& b) {
  const es::Pattern_Record &x = es::Pattern(p), &y = b.pattern;
  std::string bad;
  if (x.Pattern_Flag != y.Pattern_Flag || x.Job != y.Job || x.Thmin != y.Thmin || x.Lambda1 != y.Lambda1 ||
      x.Excluded_Regions != y.Excluded_Regions || x.Background_Positions != y.Background_Positions)
    bad += " pattern fields;";
  if (x.Global.Value != y.Global.Value || x.Global.Mult != y.Global.Mult || x.Global.Lcode != y.Global.Lcode)
    bad += " global slots;";
  for (int n = 1; n <= NPHT; ++n) {
    const es::Phase_Pattern_Record &u = es::Phase_Pattern(n, p), &v = b.phases[std::size_t(n - 1)];
    if (u.Irf != v.Irf || u.Phase_Contrib != v.Phase_Contrib || u.Phase_Pattern_Cell != v.Phase_Pattern_Cell ||
        u.Slots.Value != v.Slots.Value || u.Slots.Mult != v.Slots.Mult || u.Slots.Lcode != v.Slots.Lcode)
      bad += " phase " + std::to_string(n) + ";";
  }
  int k = 0;
  for (auto* flags : Output_Flags())
    if ((*flags)[std::size_t(p - 1)] != b.flags[std::size_t(k++)]) bad += " output flags;";
  if (Run_IO::Data_File_Names(p) != b.files[0] || Run_IO::Data_File_Ext(p) != b.files[1] ||
      Run_IO::Resolution_File_Names(p) != b.files[2] || Run_IO::Reflections_In_Data_File(p) != b.reflections_in_data)
    bad += " files;";
  const es::Species_Form_Factor_Arrays& sp = es::Species_Form_Factors(p);
  if (sp.Species_Name != b.species.Species_Name || sp.Species_Values != b.species.Species_Values ||
      sp.Coefficient_Points != b.species.Coefficient_Points || es::Atom_Species(830)[std::size_t(p - 1)] != b.atom_species)
    bad += " species;";
  if (bad.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << bad;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int k = first; k <= last; ++k) v.push_back(k);
  return v;
}

class PatternEdit : public testing::Test {
 protected:
  // A job of `npatt` patterns whose every datum tells the pattern it belongs to.
  void Make_Job(int npatt) {
    rd::MaxREFLX = R;
    rd::MaxPOINT = N;
    rd::MaxPARAM = 1;
    rd::MaxOVERL = 1;
    rd::NPATT = npatt;
    rd::Allocate_Arrays();
    std::apply([](auto&... a) { (Fill(a), ...); }, Pattern_Arrays());
    for (int p = 1; p <= Max_Patterns; ++p) Fill_Pattern(p);
    for (int p = 1; p <= npatt; ++p) rd::WGHT(p).Coeff[0] = float(p);
    for (int c = 1; c <= Max_Patterns; ++c)
      for (int i = 1; i <= R; ++i) rd::Code_ph(i, c) = std::int8_t(c);
    // Taken into the same storage case after case.
    before_.resize(Max_Patterns);
    for (int p = 1; p <= Max_Patterns; ++p) Take_Section(p, before_[std::size_t(p - 1)]);
  }
  void TearDown() override {
    rd::Deallocate_Arrays();
    rd::MaxREFLX = rd::Standard_MaxREFLX;
    rd::MaxPOINT = rd::Standard_MaxPOINT;
    rd::MaxPARAM = rd::Standard_MaxPARAM;
    rd::MaxOVERL = rd::Standard_MaxOVERL;
    rd::NPATT = 1;
  }
  // Section p holds what section `from` held at the start.
  testing::AssertionResult Section_Holds(int p, int from) {
    return Section_Is(p, before_[std::size_t(from - 1)]);
  }
  // The pattern whose WGHT record each record holds.
  static std::vector<int> Weights() {
    std::vector<int> w;
    for (int p = 1; p <= rd::WGHT.ubound(); ++p) w.push_back(int(rd::WGHT(p).Coeff[0]));
    return w;
  }
  // The pattern whose Code_ph column each column holds.
  static std::vector<int> Code_Columns() {
    std::vector<int> c;
    for (int p = 1; p <= rd::Code_ph.ubound(2); ++p) {
      c.push_back(rd::Code_ph(1, p));
      for (int i = 2; i <= R; ++i) EXPECT_EQ(rd::Code_ph(i, p), rd::Code_ph(1, p));
    }
    return c;
  }
  std::vector<Section> before_;
};

// The 80 columns of Code_ph after pattern p of npatt is removed: the later ones move down.
std::vector<int> Code_After_Removal(int p, int npatt) {
  std::vector<int> c = Range(1, Max_Patterns);
  for (int k = p; k < npatt; ++k) c[std::size_t(k - 1)] = k + 1;
  return c;
}

TEST_F(PatternEdit, RemovingTheFirstOfThreePatterns) {
  Make_Job(3);
  const std::int64_t memory = rd::Array_Memory;
  Screen_Capture screen;
  rd::Decrease_Patterns(1);
  EXPECT_TRUE(screen.lines().empty());
  EXPECT_EQ(rd::NPATT, 3);
  EXPECT_TRUE(Arrays_Hold({2, 3}));
  EXPECT_TRUE(Section_Holds(1, 2));
  EXPECT_TRUE(Section_Holds(2, 3));
  EXPECT_TRUE(Section_Holds(3, 3));  // a stale copy of the last pattern
  EXPECT_TRUE(Section_Holds(4, 4));
  EXPECT_EQ(Weights(), (std::vector<int>{2, 3, 3}));
  EXPECT_EQ(Code_Columns(), Code_After_Removal(1, 3));
  // One column of each array as the figure counts entries: a flag, 20 four-byte values and
  // a 60-character text per reflection, 6 reals more for REFS, 3 complex values for Mhv, 6
  // four-byte values and the 8-byte KR per point.
  EXPECT_EQ(rd::Array_Memory, memory - (R * (1 + 20 * 4 + 60 + 6 * 4 + 3 * 8) + N * (6 * 4 + 8)));
}

TEST_F(PatternEdit, RemovingTheLastPatternMovesNothingElse) {
  Make_Job(3);
  rd::Decrease_Patterns(3);
  EXPECT_TRUE(Arrays_Hold({1, 2}));
  for (int p = 1; p <= Max_Patterns; ++p) EXPECT_TRUE(Section_Holds(p, p)) << p;
  EXPECT_EQ(Weights(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Code_Columns(), Range(1, Max_Patterns));
}

TEST_F(PatternEdit, RefusedRemovalsChangeNothing) {
  struct Case {
    int npatt, p;
    const char* line;
  } cases[] = {
      {1, 1, " => Error decreasing the number of Patterns. You have 0 Patterns to delete!"},
      {3, 0, " => Error decreasing the number of Patterns. There is no Pattern number 0!"},
      {3, 4, " => Error decreasing the number of Patterns. There is no Pattern number 4!"},
  };
  for (const Case& c : cases) {
    Make_Job(c.npatt);
    const std::int64_t memory = rd::Array_Memory;
    Screen_Capture screen("screen_" + std::to_string(c.p) + ".txt");
    rd::Decrease_Patterns(c.p);
    EXPECT_EQ(screen.lines(), std::vector<std::string>{c.line});
    EXPECT_TRUE(Arrays_Hold(Range(1, c.npatt))) << c.npatt << " " << c.p;
    for (int p = 1; p <= c.npatt + 1; ++p) EXPECT_TRUE(Section_Holds(p, p));
    EXPECT_EQ(Weights(), Range(1, c.npatt));
    EXPECT_EQ(rd::Array_Memory, memory);
  }
}

TEST_F(PatternEdit, CopyThenRemovalOfTheCopyGivesBackTheJob) {
  Make_Job(3);
  const std::int64_t memory = rd::Array_Memory;
  rd::Copy_Pattern(2);
  EXPECT_EQ(rd::NPATT, 3);
  EXPECT_TRUE(Arrays_Hold({1, 2, 3, 2}));
  for (int p = 1; p <= 3; ++p) EXPECT_TRUE(Section_Holds(p, p));
  EXPECT_TRUE(Section_Holds(4, 2));
  EXPECT_EQ(Weights(), (std::vector<int>{1, 2, 3, 2}));
  std::vector<int> code = Range(1, Max_Patterns);
  code[3] = 2;
  EXPECT_EQ(Code_Columns(), code);
  // The fixed growth of the figure: 121 bytes a reflection, 28 a point with more than one
  // pattern.
  EXPECT_EQ(rd::Array_Memory, memory + 121 * R + 28 * N);

  rd::NPATT = 4;
  rd::Decrease_Patterns(4);
  EXPECT_TRUE(Arrays_Hold({1, 2, 3}));
  for (int p = 1; p <= 3; ++p) EXPECT_TRUE(Section_Holds(p, p));
  EXPECT_EQ(Weights(), (std::vector<int>{1, 2, 3, 2}));  // WGHT keeps its shape on a removal
  const std::vector<int> columns = Code_Columns();
  EXPECT_EQ(std::vector<int>(columns.begin(), columns.begin() + 3), Range(1, 3));
}

TEST_F(PatternEdit, CopyingAtTheLimitOfEightyPatterns) {
  Make_Job(79);
  rd::Copy_Pattern(79);  // the last pattern itself, into the last section
  EXPECT_TRUE(Section_Holds(80, 79));
  std::vector<int> cols = Range(1, 79);
  cols.push_back(79);
  EXPECT_TRUE(Arrays_Hold(cols));
  EXPECT_EQ(rd::WGHT(80).Coeff[0], 79.0f);
  EXPECT_EQ(rd::Code_ph(1, 80), 79);

  rd::NPATT = 80;
  const std::int64_t memory = rd::Array_Memory;
  Screen_Capture screen;
  rd::Copy_Pattern(1);
  EXPECT_FALSE(rd::Increase_Patterns());
  EXPECT_EQ(screen.lines(),
            (std::vector<std::string>{
                " => Error copying the Pattern. You already have the maximum number of patterns allowed!",
                " => Error increasing the number of Patterns. You have the maximum possible!"}));
  EXPECT_TRUE(Arrays_Hold(cols));
  EXPECT_EQ(rd::Array_Memory, memory);
  EXPECT_EQ(rd::NPATT, 80);
}

TEST_F(PatternEdit, CopyOfTheOnlyPatternAndRefusedNumbers) {
  Make_Job(1);
  const std::int64_t memory = rd::Array_Memory;
  Screen_Capture screen;
  for (int n : {0, 2}) rd::Copy_Pattern(n);
  EXPECT_EQ(screen.lines(), (std::vector<std::string>{" => Error copying the Pattern. There is no Pattern number 0!",
                                                      " => Error copying the Pattern. There is no Pattern number 2!"}));
  EXPECT_TRUE(Arrays_Hold({1}));
  EXPECT_TRUE(Section_Holds(2, 2));
  EXPECT_EQ(rd::Array_Memory, memory);
  rd::Copy_Pattern(1);
  EXPECT_TRUE(Arrays_Hold({1, 1}));
  EXPECT_TRUE(Section_Holds(2, 1));
  EXPECT_EQ(rd::Array_Memory, memory + 121 * R + 24 * N);  // one pattern: 24 bytes a point
}

TEST_F(PatternEdit, YInItsAnnealingShapeIsLeftAlone) {
  Make_Job(3);
  rd::Allocate_Annealing_Profile();
  Fill(rd::Y);
  const std::int64_t memory = rd::Array_Memory;
  rd::Copy_Pattern(1);
  EXPECT_TRUE(Arrays_Hold({1, 2, 3, 1}, false));
  ASSERT_EQ(rd::Y.ubound(2), 2);
  EXPECT_TRUE(Column_Holds(rd::Y, 1, 1) && Column_Holds(rd::Y, 2, 2));
  EXPECT_EQ(rd::Array_Memory, memory + 121 * R + 28 * N);
  rd::NPATT = 4;
  rd::Decrease_Patterns(1);
  EXPECT_TRUE(Arrays_Hold({2, 3, 1}, false));
  EXPECT_TRUE(Column_Holds(rd::Y, 1, 1) && Column_Holds(rd::Y, 2, 2));
  EXPECT_EQ(rd::Array_Memory, memory + 121 * R + 28 * N - (R * (1 + 20 * 4 + 60 + 6 * 4 + 3 * 8) + N * (5 * 4 + 8)));
}

// Arrays that cannot be had: the child process caps its address space, so that the new
// arrays of a huge MaxREFLX fail to allocate without touching memory, and ends with status
// 0 only when every array, every WGHT record and the figure are as they were.
TEST_F(PatternEdit, FailedAllocationLeavesTheArraysAsTheyWere) {
  SKIP_WHERE_FAILED_ALLOCATIONS_STOP();
  struct Case {
    bool grow;
    const char* line;
  } cases[] = {{true, " => Error Allocating the incremented Pattern Arrays"},
               {false, " => Error Allocating the decremented Pattern Arrays"}};
  for (const Case& c : cases) {
    Make_Job(3);
    auto child = [&c] {
      const rlimit cap{rlim_t(1) << 30, rlim_t(1) << 30};
      setrlimit(RLIMIT_AS, &cap);
      Run_IO::Screen_Unit = platform::Stderr_Unit;
      const std::int64_t memory = rd::Array_Memory;
      rd::MaxREFLX = INT_MAX;
      const bool done = c.grow ? rd::Increase_Patterns() : rd::Reallocate_Pattern_Arrays(2);
      platform::Flush_All_Units();
      const bool kept = Arrays_Hold({1, 2, 3}) && Weights() == Range(1, 3) && rd::Array_Memory == memory;
      std::_Exit(!done && kept ? 0 : 2);
    };
    platform::Flush_All_Units();
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), c.line);
  }
}

}  // namespace

}  // namespace pattern_edit_test

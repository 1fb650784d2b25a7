// The block layout of the .prf file: the profiles as blocks of eight values to a record, the
// reflections as packed words and positions, without scaling or position corrections.
#include "engine/plotfiles/Prf_Blocks.h"

#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <vector>

namespace Plot_Files {

using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
namespace rd = Run_Dimensions;

std::string Plot_Title() {
  // The title is handled as a view, so dropping the prefix leaves PCR_Title itself unchanged. A
  // title shorter than four characters simply fails the comparison.
  std::string_view t = Control_File::PCR_Title;
  if (t.substr(0, 4) == "COMM") t.remove_prefix(4);
  return std::string(QZTV_Strings::Trim(t));
}

std::string Prf_Title_Line() {
  const auto& cell = Phase_Pattern(1, 1).Phase_Pattern_Cell;
  // The symbol is padded to 20 characters so that the temperature label does not shift with the
  // length of a short symbol.
  const std::string line =
      platform::Format("(A,3F10.5,3F10.4,A,A,A,F8.2)", "  CELL: ", cell[0], cell[1], cell[2], cell[3], cell[4],
                       cell[5], "   SPGR: ", QZTV_Strings::Padded(Phase(1).Phase_SpG_Symbol, 20), "   TEMP:  ",
                       Pattern(1).Tsample);
  return Plot_Title() + "  " + std::string(QZTV_Strings::Trim(line));
}

// Each limit is where one more integer digit would overrun seven columns: 99.5 fits as 99.5000,
// while 100 needs three decimals to fit as 100.000. A maximum equal to a limit takes the smaller
// count.
int Block_Decimals(float plot_maximum) {
  if (plot_maximum < 100.0f) return 4;
  if (plot_maximum < 1000.0f) return 3;
  if (plot_maximum < 10000.0f) return 2;
  if (plot_maximum < 100000.0f) return 1;
  return 0;
}

void Write_Prf_Zero_Line(int unit, float zero) { platform::Write(unit, "(A,F9.4)", "3111   1.0000", zero); }

void Write_Prf_Range_Line(int unit, int p) {
  const auto& pt = Pattern(p);
  platform::Write(unit, "(2F8.3,F8.5,2I8)", pt.Thmax, pt.Thmin, pt.Step, 8, pt.Uni);
}

std::array<float, 5> Prf_Count_Values(int p, bool angle_form) {
  const auto& pt = Pattern(p);
  const auto& g = pt.Global.Value;
  // The angle form takes the pattern's three global shifts as they stand. The other form adds
  // Zero_i to the first and replaces the last two with the Dtt totals.
  if (angle_form || pt.Uni == 0) return {pt.Lambda1, pt.Lambda2, g[0], g[1], g[2]};
  return {pt.Lambda1, pt.Lambda2, g[0] + pt.Zero_i, pt.Dtt1_Total, pt.Dtt2_Total};
}

void Write_Prf_Counts_Line(int unit, int nph, int npts, const std::array<float, 5>& values) {
  platform::Write(unit, "(I3,I7,5F10.5)", nph, npts, values);
}

void Write_Prf_Reflection_Counts(int unit, int p) {
  const int nph = std::min(Job.Nph, Engine_Limits::NPHT);
  // One record lists the reflection counts of all its phases first, then their vector counts, not
  // pairs phase by phase.
  const auto record = [&](int first, int last) {
    std::vector<int> v;
    for (int q = first; q <= last; ++q) v.push_back(Phase_Pattern(q, p).NREF);
    for (int q = first; q <= last; ++q) v.push_back(Phase(q).Nvk);
    platform::Write(unit, "(16I5)", v);
  };
  // Eight phases give sixteen numbers, which just fill a 16I5 record. With ten phases, the second
  // record holds four numbers: NREF of 9 and 10, then Nvk of 9 and 10.
  if (nph <= 8) {
    record(1, nph);
  } else {
    record(1, 8);
    record(9, nph);
  }
}

void Write_Prf_Profile_Block(int unit, std::span<const float> values, int decimals) {
  // Without values the record count below would be zero and Write_Lines_In_Order would write
  // nothing, so the general formatter supplies the empty record that holds the block's place.
  if (values.empty()) {
    platform::Write(unit, "(8(F7." + std::to_string(decimals) + ",1X))", values);
    return;
  }
  // The records "(8(F7.d,1X))" writes, eight fields a record with a blank between them (none
  // after the last), field by field: the general formatter would cost several times the
  // conversions.
  constexpr std::size_t Per_Record = 8;
  const std::size_t n = values.size();
  // Rounds up so that a short last record is counted: 20 values give 27 / 8 = 3 records, the last
  // with four values.
  const int records = int((n + Per_Record - 1) / Per_Record);
  // The 64 characters a line size the text buffer and must cover what the function below puts
  // there: eight fields of seven and seven blanks, 63 in all. That function may run on several
  // threads at once, so it should only read shared data.
  Write_Lines_In_Order(unit, 0, records - 1, Per_Record * 8, [&](char* c, int r) {
    const std::size_t first = std::size_t(r) * Per_Record, end = std::min(n, first + Per_Record);
    for (std::size_t i = first; i < end; ++i) {
      if (i > first) *c++ = ' ';
      c = platform::Put_F(c, values[i], 7, decimals);
    }
    return c;
  });
}

void Write_Prf_Reflection_Blocks(int unit, int p, int n) {
  std::vector<int> words;
  std::vector<float> positions;
  // Words and positions are gathered in the same order, so entry j of one list belongs to entry j
  // of the other although their records break differently: 20 reflections take three records of
  // words but two of positions.
  for (int j = 1; j <= n; ++j) {
    words.push_back(rd::IREFS(j, p));
    positions.push_back(rd::REFS(j, 2, p));
  }
  platform::Write(unit, "(8I10)", words);
  platform::Write(unit, "(10F8.3)", positions);
  const auto& pt = Pattern(p);
  platform::Write(unit, "(I8)", pt.Nex);
  for (int r = 0; r < std::min(pt.Nex, Engine_Limits::IEXCL); ++r)
    platform::Write(unit, "(2F8.2)", pt.Excluded_Regions[std::size_t(r)]);
}

// Vectors follow one another phase by phase with no phase number, so a reader needs the Nvk counts
// written earlier to assign them. A phase without vectors adds no record.
void Write_Prf_Kvectors(int unit) {
  for (int q = 1; q <= std::min(Job.Nph, Engine_Limits::NPHT); ++q)
    for (int k = 0; k < std::min(Phase(q).Nvk, Engine_Limits::N_EQ); ++k)
      platform::Write(unit, "(3F10.5)", Phase(q).Kvec_Value[std::size_t(k)]);
}

void Write_Prf_Kvector_Blocks(int unit, int p, int n, int kvector_total) {
  // The total serves only as a switch here; how many vectors are written comes from each phase's
  // Nvk.
  if (kvector_total == 0) return;
  Write_Prf_Kvectors(unit);
  std::vector<int> numbers;
  for (int j = 1; j <= n; ++j) numbers.push_back(rd::IHKL(j, p));
  platform::Write(unit, "(24I3)", numbers);
}

// Unit 17 must already be open, and it stays open on return. The records carry no names, so their
// order is the layout: the counts come before the blocks whose lengths they give.
void Write_Prf_Blocks(int p, int kvector_total, int n, float zero, float plot_maximum) {
  constexpr int unit = 17;
  const int npts = Pattern(p).NPTS;
  platform::Write_Line(unit, Prf_Title_Line());
  Write_Prf_Zero_Line(unit, zero);
  Write_Prf_Range_Line(unit, p);
  Write_Prf_Counts_Line(unit, Job.Nph, npts, Prf_Count_Values(p));
  Write_Prf_Reflection_Counts(unit, p);
  // One choice of decimals serves both the observed and the calculated block.
  const int decimals = Block_Decimals(plot_maximum);
  // The span relies on the points of a pattern lying one after the other in memory from point 1.
  // npts must not be negative, as the cast would turn it into a huge length.
  Write_Prf_Profile_Block(unit, std::span<const float>(&rd::Y(1, p), std::size_t(npts)), decimals);
  Write_Prf_Profile_Block(unit, std::span<const float>(&rd::YC(1, p), std::size_t(npts)), decimals);
  Write_Prf_Reflection_Blocks(unit, p, n);
  Write_Prf_Kvector_Blocks(unit, p, n, kvector_total);
}

}  // namespace Plot_Files

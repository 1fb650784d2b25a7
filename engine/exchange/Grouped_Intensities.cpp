// Overlapped reflections merged into groups and written as an integrated-intensity file or as
// the reflection list and template of a direct-methods program.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Intensity_Exchange.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>
#include <cstdlib>

using Engine_Units::Out_Unit;

namespace Intensity_Exchange {

// Both keep the text of the last call: Obs_Text is set only for jvi 11 and -11, while
// Record_Format_Text also lays out the records, so it must match the values passed to Write.
std::string Obs_Text, Record_Format_Text;

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;
using platform::Write_Line;
namespace qs = QZTV_Strings;

// Shared by the two kinds of file. For jvi 11 and -11 the unit is not handed back by
// Open_Job_File, so this number must agree with the one it opens for file 22.
constexpr int Group_Unit = 26;

}  // namespace

// One forward pass compares each reflection with the next, so twth must ascend. The last member of
// a group receives the sum and the root of the summed squared sigmas; the earlier ones get value
// -1, which the later steps use to recognise them, and keep their own sigma. Values 10, 5, 20 with
// the first two merged become -1, 15, 20, with sizes 0, 2, 1.
Grouping Group_Overlapped_Reflections(int jvi, float cw, float ci, std::span<const float> twth,
                                      std::span<const float> fwhm, std::span<float> value, std::span<float> sigma) {
  const std::size_t n = value.size();
  Grouping g;
  g.Size.assign(n, 0);
  g.Mark.assign(n, 0);
  if (n == 0) return g;
  float total = 0.0f, sumsq = 0.0f;
  int members = 0, groups = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    total += value[i];
    sumsq += sigma[i] * sigma[i];
    const float d = twth[i + 1] - twth[i], w = fwhm[i] + fwhm[i + 1];
    // With cw 0.5, ci 0.2, widths 0.10 and 0.12 and a running sum of 100, a gap below 0.055 always
    // merges, and one below 0.11 merges only if the next value is under 20. When cw is 1 or more
    // the first test already covers the second.
    const bool merged = d < cw * w / 2.0f || (d < w / 2.0f && value[i + 1] < ci * total);
    ++members;
    if (merged) {
      value[i] = -1.0f;
      // For jvi 12 this is the count of groups closed so far, a provisional mark that
      // Spread_Groups replaces with the group's own number.
      g.Mark[i] = jvi == 12 ? groups : 0;
    } else {
      value[i] = total;
      sigma[i] = std::sqrt(sumsq);
      g.Size[i] = members;
      g.Mark[i] = jvi == 12 ? ++groups : 1;
      total = sumsq = 0.0f;
      members = 0;
    }
  }
  // The last reflection has no successor to test, so it always closes the open group, even when it
  // is alone in it.
  value[n - 1] = total + value[n - 1];
  sigma[n - 1] = std::sqrt(sumsq + sigma[n - 1] * sigma[n - 1]);
  g.Size[n - 1] = members + 1;
  g.Mark[n - 1] = jvi == 12 ? groups + 1 : 1;
  return g;
}

// Gives every merged reflection the sum and size of its group, found at the next value that is not
// negative. It has to run after the grouping, whose -1 values it consumes.
void Spread_Groups(int jvi, std::span<float> value, Grouping& g) {
  const std::size_t n = value.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (value[i] >= 0.0f) continue;
    for (std::size_t j = i + 1; j < n; ++j)
      if (value[j] >= 0.0f) {
        value[i] = value[j];
        g.Size[i] = g.Size[j];
        if (jvi == 12) g.Mark[i] = g.Mark[j];
        break;
      }
  }
  // For jvi -12 the mark moves from the last member of a group to its first: 0, 0, 1 becomes 1, 0,
  // 0. A reflection standing alone keeps its 1.
  if (jvi != -12) return;
  for (std::size_t i = 0; i < n;) {
    if (g.Mark[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && g.Mark[j] != 1) ++j;
    if (j == n) break;
    g.Mark[i] = 1;
    g.Mark[j] = 0;
    i = j + 1;
  }
}

// Returns 1-based positions with the groups reversed, while the member carrying the sum still
// comes last in its group. Values -1, 15, -1, 20 give the order 3, 4, 1, 2: a carrier waits in
// held until the next carrier, or the end, shows that its group is complete.
std::vector<int> Time_Of_Flight_Order(std::span<const float> value) {
  const int n = int(value.size());
  std::vector<int> order;
  if (n == 0) return order;
  int held = n;
  for (int i = n - 1; i >= 1; --i) {
    if (value[std::size_t(i - 1)] >= 0.0f) {
      order.push_back(held);
      held = i;
    } else {
      order.push_back(i);
    }
  }
  order.push_back(held);
  return order;
}

int Lattice_Code(const QZTV_Symmetry::SpaceGroup_Type& group) {
  static const std::string letters = "PABCFIR";
  const std::string letter = qs::Upper_Case(qs::Field(group.Lattice_Letter, 1));
  const std::size_t at = letter.empty() ? std::string::npos : letters.find(letter[0]);
  const int code = at == std::string::npos ? 0 : int(at) + 1;
  return group.Centro_Code == 2 ? -code : code;
}

// Writes the file headers, groups the reflections, writes the records and puts the grouped values
// back into FOBS and SIGM. If the output file cannot be opened, out stays -1 and only the writing
// is skipped.
void Write_Grouped_Intensities(int n, int phase, int pattern) {
  using namespace Run_Dimensions;
  const auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto& pt = Pattern(pattern);
  const int jvi = ph.Jvi, nvk = ph.Nvk, jtyp = pp.Jtyp;
  const bool tof_data = jtyp == -1;
  int out = -1;  // unit 26 when its file is open

  if (std::abs(jvi) == 11) {
    Obs_Text = jvi == -11 ? " -> Obs = |F|" : " -> Obs = j LP F^2";
    Run_IO::Open_Job_File(22, pattern, phase);
    if (Run_IO::IO_Error_Flag) {
      Run_IO::Write_Screen_Line(Run_IO::IO_Error_Message);
      if (platform::Unit_Connected(Out_Unit)) Write_Line(Out_Unit, Run_IO::IO_Error_Message);
    } else {
      out = Group_Unit;
    }
    // Propagation vectors add a fourth index to the record. The header repeats this text, so a
    // reader can take the layout from the file.
    Record_Format_Text = nvk == 0 ? (tof_data ? "(3i4,2f16.5,i4,4f14.4)" : "(3i4,2f16.5,i4,3f14.4)")
                                  : (tof_data ? "(4i4,2f16.5,i4,4f14.4)" : "(4i4,2f16.5,i4,3f14.4)");
    if (out > 0) {
      Write(out, "(A,I3,1X,A,A,A)", "! Phase No.: ", phase, qs::Padded(ph.Phase_Name, 30),
            "  Overlapped reflections re-grouped ", qs::Padded(Obs_Text, 40));
      Write(out, "(A)", qs::Padded(Record_Format_Text, 40));
      if (tof_data) {
        // The bank angle is held either as 2theta in degrees (above 2) or as 2 sin(theta).
        const float bank = pt.TwoThetaBank;
        // Since 2 sin(theta) cannot exceed 2, a larger value must be an angle. A bank of 90 gives
        // the sine of 45 degrees, 0.70711, and one held as 1.41421 gives the same by halving.
        Write(out, "(F9.5,I4,I4)", bank > 2.0f ? QZTV_Math_General::Sind_sp(bank / 2.0f) : bank / 2.0f, 0, -2);
      } else {
        Write(out, "(F9.5,I4,I4,F10.4)", pt.Lambda1, 0, jvi == -11 ? 1 : 2, pt.muR[0]);
      }
      if (jtyp == 0 && jvi == 11) Write(out, "(2F10.4)", pt.Cthm, pt.Rpolarz);
      if (nvk > 0) {
        Write(out, "(I4)", nvk);
        for (int v = 1; v <= nvk; ++v) Write(out, "(I3,3F10.5)", v, ph.Kvec_Value[std::size_t(v - 1)]);
      }
    }
  } else if (std::abs(jvi) == 12) {
    const std::string stem = Exchange_Files::Job_Stem();
    out = Exchange_Files::Open_For_Writing(stem + ".pow", Group_Unit);
    // Opened independently of the .pow file, so a failure of one does not prevent the other.
    const int cdr = Exchange_Files::Open_For_Writing(stem + ".cdr");
    if (cdr > 0) {
      const auto& group = ph.Phase_Space_Group;
      const auto& cell = pp.Phase_Pattern_Cell;
      Write_Line(cdr, " Template of CDR-file generated by Helvorin: " +
                          std::string(qs::Trim(qs::Field(Control_File::PCR_Title, 150))));
      Write(cdr, "(A,3F8.4,3F8.2)", "CELL ", cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
      Write(cdr, "(A,I2)", "LATTICE", Lattice_Code(group));
      Write_Line(cdr, "SYMMETRY");
      for (int k = 0; k < group.Reduced_Count && k < int(group.Operator_Texts.size()); ++k)
        Write_Line(cdr, qs::Upper_Case(qs::Padded(group.Operator_Texts[std::size_t(k)], 50)));
      Write_Line(cdr, "CONTENT");
      // Without a given content, sample lines are written for the user to overwrite.
      if (ph.Content_Given) {
        for (int s = 0; s < Job.Content_Count && s < 30; ++s)
          Write(cdr, "(2I5)", Job.Content_Z[std::size_t(s)], Job.Content_Number[std::size_t(s)]);
      } else {
        Write_Line(cdr, "  7   22     <--- Put here the correct numbers");
        Write_Line(cdr, "  6   44     <--- Put here the correct numbers");
        Write_Line(cdr, "  1  100     <--- Put here the correct numbers");
      }
      Write_Line(cdr, "&CONTROL  IPOW=1, RVMIN=1 /");
      platform::Close_Unit(cdr);
    }
  }

  // The grouping constants, also stated in the listing.
  float cw = pp.RMu[1], ci = pp.RMu[2];
  // A constant below 0.01, zero and negative ones included, counts as not given. The defaults are
  // set before the listing is written, so it shows the values really used.
  if (cw < 0.01f) cw = 1.0f;
  if (ci < 0.01f) ci = 0.2f;
  Write_Line(Out_Unit, "");
  Write_Line(Out_Unit, " ==> conditions (\"a\" or \"b\") to group peaks in codfiln.int:");
  Write_Line(Out_Unit, "");
  Write(Out_Unit, "(3X,A,2X,A5,F5.2)", "a) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))*cw/2", "cw = ", cw);
  Write(Out_Unit, "(3X,A,2X,A5,F5.2)", "b) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))/2 and io(i+1)<isum*ci", "ci = ", ci);

  if (n < 1) {
    // A phase without reflections: its files keep their header lines.
    if (out > 0) platform::Close_Unit(out);
    return;
  }
  const std::size_t count = std::size_t(n);
  std::vector<int> r(count);
  std::vector<float> twth(count), fwhm(count), value(count), sigma(count);
  for (int i = 1; i <= n; ++i) {
    // Two numberings meet here: i counts the reflections of the phase and indexes FOBS and SIGM,
    // while k indexes REFS, IREFS and the other per-reflection arrays.
    const int k = int(PHASEN(i, pattern));
    r[std::size_t(i - 1)] = k;
    twth[std::size_t(i - 1)] = REFS(k, 2, pattern);
    fwhm[std::size_t(i - 1)] = REFS(k, 1, pattern);
    value[std::size_t(i - 1)] = FOBS(i, pattern);
    sigma[std::size_t(i - 1)] = SIGM(i, pattern);
  }
  Grouping g = Group_Overlapped_Reflections(jvi, cw, ci, twth, fwhm, value, sigma);
  const bool pow = std::abs(jvi) == 12;
  // Only the .pow records carry the group sum on each member. For jvi 11 and -11 the -1 values
  // must survive, as they go into the records and Time_Of_Flight_Order finds the groups by them.
  if (pow) Spread_Groups(jvi, value, g);

  // The records.
  auto hkl = [&](int i) { return Reflection_Input::Decode_Irefs(IREFS(r[std::size_t(i - 1)], pattern)); };
  auto cluster_record = [&](int i, bool with_vector) {
    float& s = sigma[std::size_t(i - 1)];
    const float v = value[std::size_t(i - 1)];
    // A group with zero intensity and zero deviation gets deviation 1. The change goes through the
    // reference into sigma, before the test for an open file, so SIGM receives it either way.
    if (v >= 0.0f && v < 0.001f && s < 0.001f) s = 1.0f;
    if (out < 1) return;
    const int k = r[std::size_t(i - 1)];
    const auto f = hkl(i);
    // This choice must follow the nvk test that picked the format. Without vectors the integer
    // after the deviation is a constant 1 instead of MLT.
    if (with_vector)
      Write(out, Record_Format_Text, f.h, f.k, f.l, IHKL(k, pattern), v, s, MLT(k, pattern), ASFA(k, pattern),
            BSFA(k, pattern), REFS(k, 2, pattern));
    else
      Write(out, Record_Format_Text, f.h, f.k, f.l, v, s, 1, ASFA(k, pattern), BSFA(k, pattern), REFS(k, 2, pattern));
  };
  if (pow) {
    // Every reflection of the phase gets its record, whatever the data or vectors.
    Record_Format_Text = jvi == 12 ? "(3i4,f16.4,2i3,i5,f12.3,f11.5) " : "(3i4,f16.4,2i3,i5,f12.3,f11.5,f12.5) ";
    const std::string fmt(qs::Trim(Record_Format_Text));
    for (int i = 1; i <= n && out > 0; ++i) {
      const int k = r[std::size_t(i - 1)];
      const auto f = hkl(i);
      const float v = value[std::size_t(i - 1)];
      const int size = g.Size[std::size_t(i - 1)], mark = g.Mark[std::size_t(i - 1)];
      // For jvi -12 the record ends with the width as well, matching the extra f12.5 of its
      // format.
      if (jvi == 12)
        Write(out, fmt, f.h, f.k, f.l, v, MLT(k, pattern), size, mark, REFS(k, 2, pattern), REFS(k, 4, pattern));
      else
        Write(out, fmt, f.h, f.k, f.l, v, MLT(k, pattern), size, mark, REFS(k, 2, pattern), REFS(k, 4, pattern),
              REFS(k, 1, pattern));
    }
  } else if (pt.Uni == 1) {
    for (int i : Time_Of_Flight_Order(value)) cluster_record(i, nvk > 0);
  } else {
    for (int i = 1; i <= n; ++i) cluster_record(i, nvk > 0);
  }
  // The stored observations are replaced by the grouped ones, so a second call without refilling
  // them would group values already summed. After jvi 11 or -11 the merged members hold -1 here;
  // after 12 or -12 they hold the sum of their group.
  for (int i = 1; i <= n; ++i) {
    FOBS(i, pattern) = value[std::size_t(i - 1)];
    SIGM(i, pattern) = sigma[std::size_t(i - 1)];
  }
  if (out > 0) platform::Close_Unit(out);
}

}  // namespace Intensity_Exchange

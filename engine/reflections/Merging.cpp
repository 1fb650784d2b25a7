// Averaging of equivalent observations at the end of a run: the structure-factor list of a
// Fourier unit merged over symmetry equivalents, and a magnetic phase's observations merged
// over equal calculated values and written back as an intensity file; both with the report
// of the internal agreement.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/QZTV_Reflections.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

namespace Integrated_Intensities {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;

// Maps an observation's scale code to the slot, counted from 1, that holds its scale, so readers
// subtract 1. Codes 0 and 1 both give slot 1, code 5 gives slot 5 and code 6 jumps to slot 12.
const std::array<int, 25> Scale_Slot_Table{1,  1,  2,  3,  4,  5,  12, 20, 21, 22, 23, 24, 25,
                                           26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};

bool Flipping_Ratio_Phase(int p, int ph) {
  return Engine_State::Phase_Kind(Phase(ph).Jbt).crystal_and_magnetic && Phase_Pattern(ph, p).Integrated.Itypdata == 2;
}

// Without domains the code picks a single slot. With domains the result is the overall scale in
// v[0] times the fraction of the domain that the code names.
float Observation_Scale(int p, int ph, int cod) {
  // A flipping ratio is a quotient of two intensities, in which a common scale cancels.
  if (Flipping_Ratio_Phase(p, ph)) return 1.0f;
  const auto& v = Phase_Pattern(ph, p).Slots.Value;
  // The sign of the code plays no part here, and 24 is the last index of the table.
  const int code = std::min(std::abs(cod), 24);
  const int domains = Phase(ph).N_Domains;
  if (domains <= 0) return v[std::size_t(Scale_Slot_Table[std::size_t(code)] - 1)];
  // Only the first N_Domains - 1 fractions are stored; the last domain gets what remains to 1.
  // With three domains and stored fractions 0.5 and 0.3, code 3 gives 0.2. A code of 0 or above
  // N_Domains matches no domain and gives a scale of 0.
  float others = 0.0f, fraction = 0.0f;
  for (int i = 1; i < domains; ++i) {
    const float f = v[std::size_t(Scale_Slot_Table[std::size_t(i + 1)] - 1)];
    if (i == code) fraction = f;
    others += f;
  }
  if (code == domains) fraction = 1.0f - others;
  if (code == 0) fraction = 0.0f;
  return v[0] * fraction;
}

namespace {

constexpr int Report_Unit = 201;

// One observation in the form shared by both merging methods. The Fourier list fills phase and
// leaves ivk and cod at 0; the magnetic list does the reverse.
struct Record {
  int h = 0, k = 0, l = 0, ivk = 0, cod = 0;
  float Fc = 0.0f, phase = 0.0f, Fo = 0.0f, sigma = 0.0f, s = 0.0f;
};

// The records in ascending sin(theta)/lambda, by the library's index sort.
void Sort_By_S(std::vector<Record>& r) {
  const int n = int(r.size());
  if (n < 2) return;
  std::vector<float> keys(r.size());
  std::vector<int> index(r.size());
  for (int i = 0; i < n; ++i) keys[std::size_t(i)] = r[std::size_t(i)].s;
  QZTV_Math_General::Sort_R(keys, n, index);
  std::vector<Record> sorted(r.size());
  // The index delivered by the sort counts from 1, hence the subtraction.
  for (int i = 0; i < n; ++i) sorted[std::size_t(i)] = r[std::size_t(index[std::size_t(i)] - 1)];
  r = std::move(sorted);
}

// The span from first to last may also contain records of other groups that have nearly the same
// s. Membership is therefore decided by the marks in Merge, and count can be smaller than the
// span.
struct Group {
  int first = 0, last = 0, count = 0;  // record indices from 0
  float mean = 0.0f, sigma = 0.0f;
};

// The agreement factors are percentages. The field equivalents counts records, not groups: groups
// of 3, 1 and 2 records give 5.
struct Merge_Result {
  std::vector<Group> groups;
  int equivalents = 0;
  float R_internal = 0.0f, R_weighted = 0.0f, mean_sigma = 0.0f;
};

// Groups the records: each unmarked record opens a group of the records within 1e-5 of its
// sin(theta)/lambda that `same` accepts; detail and group lines go to the report.
Merge_Result Merge(const std::vector<Record>& r, const std::function<bool(const Record&, const Record&)>& same,
                   bool with_vector) {
  const int n = int(r.size());
  // A mark holds the opener's index plus 1, so 0 can mean that the record is still free. The
  // records must arrive sorted by s, since the search below stops at the first one too far away.
  std::vector<int> mark(r.size(), 0);
  Merge_Result out;
  float sigma_sum_all = 0.0f;
  const auto detail = [&](int i) {
    const Record& x = r[std::size_t(i)];
    if (with_vector)
      Write(Report_Unit, "(I5,3I4,I3,18X,2F12.3,12X,F10.4)", i + 1, x.h, x.k, x.l, x.ivk, x.Fo, x.sigma, x.s);
    else
      Write(Report_Unit, "(I5,3I4,18X,2F12.3,12X,F10.4)", i + 1, x.h, x.k, x.l, x.Fo, x.sigma, x.s);
  };
  for (int i = 0; i < n; ++i) {
    if (mark[std::size_t(i)] != 0) continue;
    Group g;
    g.first = g.last = i;
    g.count = 1;
    mark[std::size_t(i)] = i + 1;
    const Record& a = r[std::size_t(i)];
    float S = 1.0f / (a.sigma * a.sigma);
    detail(i);
    for (int j = i + 1; j < n; ++j) {
      const Record& b = r[std::size_t(j)];
      // The distance is measured from the opener, not from the previous record, so a group cannot
      // creep along the list. With s of 0.200000, 0.200008 and 0.200016, the third record is left
      // to open its own group.
      if (std::abs(a.s - b.s) > 1.0e-5f) break;
      // A rejected record stays unmarked and opens or joins another group later.
      if (!same(a, b)) continue;
      ++g.count;
      S += 1.0f / (b.sigma * b.sigma);
      mark[std::size_t(j)] = i + 1;
      g.last = j;
      detail(j);
    }
    // The mean is weighted by 1/sigma^2, and V is the weighted variance about it. For Fo 100 with
    // sigma 1 and Fo 106 with sigma 2, S is 1.25, the mean 101.2 and V 5.76.
    float V = 0.0f, sigma_sum = 0.0f;
    for (int j = g.first; j <= g.last; ++j)
      if (mark[std::size_t(j)] == i + 1)
        g.mean += (1.0f / (r[std::size_t(j)].sigma * r[std::size_t(j)].sigma)) / S * r[std::size_t(j)].Fo;
    for (int j = g.first; j <= g.last; ++j) {
      const Record& b = r[std::size_t(j)];
      if (mark[std::size_t(j)] == i + 1) V += (1.0f / (b.sigma * b.sigma)) / S * (g.mean - b.Fo) * (g.mean - b.Fo);
      sigma_sum += b.sigma;  // every record of the span, members or not
    }
    // The larger of two estimates is kept, one from the given sigmas and one from the scatter. In
    // the example above these are 3 / 1 = 3 and 2.4, so 3 is taken. The lower bound on the divisor
    // lets a group of one keep its own sigma.
    g.sigma = std::max(sigma_sum / float(std::max(1, g.last - g.first)), std::sqrt(V));
    sigma_sum_all += g.sigma;
    if (with_vector)
      Write(Report_Unit, "(A,3I4,I3,3I6,2F12.3/)", "   =>", a.h, a.k, a.l, a.ivk, g.count, g.first + 1, g.last + 1,
            g.mean, g.sigma);
    else
      Write(Report_Unit, "(A,3I4,3I6,2F12.3/)", "   =>", a.h, a.k, a.l, g.count, g.first + 1, g.last + 1, g.mean,
            g.sigma);
    out.groups.push_back(g);
  }
  // Internal agreement over the groups of two or more.
  float au = 0.0f, av = 0.0f, aw = 0.0f, ay = 0.0f;
  for (const Group& g : out.groups) {
    if (g.count < 2) continue;
    const int opener = g.first + 1;
    // Dividing by the group's own weight sum makes its weights add up to 1, so groups with small
    // sigmas do not dominate the weighted factor.
    float Sg = 0.0f;
    for (int j = g.first; j <= g.last; ++j)
      if (mark[std::size_t(j)] == opener) Sg += 1.0f / (r[std::size_t(j)].sigma * r[std::size_t(j)].sigma);
    for (int j = g.first; j <= g.last; ++j) {
      if (mark[std::size_t(j)] != opener) continue;
      const Record& b = r[std::size_t(j)];
      ++out.equivalents;
      au += (b.Fo / b.sigma) * (b.Fo / b.sigma) / Sg;
      av += b.Fo;
      aw += (g.mean - b.Fo) * (g.mean - b.Fo) / (b.sigma * b.sigma) / Sg;
      ay += std::abs(g.mean - b.Fo);
    }
  }
  // The lower bounds of 1 make both factors 0 when no group has two records. The pair 100 and 106
  // used above gives 100 * 6 / 206 = 2.91 for R_internal and 2.37 for R_weighted.
  out.R_internal = 100.0f * ay / std::max(1.0f, av);
  out.R_weighted = 100.0f * std::sqrt(aw / std::max(1.0f, au));
  // An empty list has no groups: its average deviation is written as 0.
  out.mean_sigma = out.groups.empty() ? 0.0f : sigma_sum_all / float(out.groups.size());
  return out;
}

// Merge prints its detail lines as it works, so this header has to be written after Open_Report
// and before Merge.
void Report_Head(bool space_group_listing, int ph, const char* header) {
  Write(Report_Unit, "(A/)", " DATA REDUCTION FILE ");
  if (space_group_listing) {
    QZTV_Symmetry::Write_SpaceGroup_Info(Phase(ph).Phase_Space_Group, Report_Unit, true);
    QZTV_Cell_Metrics::Write_Cell_Info(Phase(ph).Phase_Cell_Record, Report_Unit);
  }
  Write(Report_Unit, "(/,A,/,A,/)", "    DETAILED TREATMENT OF REFLECTIONS", "    =================================");
  Write(Report_Unit, "(A)", header);
}

void Summary(int n, const Merge_Result& m) {
  Write(Report_Unit, "(/,A,I6)", " => Number of reflections read               : ", n);
  Write(Report_Unit, "(A,I6)", " => Number of valid independent   reflections: ", int(m.groups.size()));
  Write(Report_Unit, "(A,I6)", " => Number of equivalent          reflections: ", m.equivalents);
  Write(Report_Unit, "(A,F6.2)", " => R-internal for equivalent reflections (%): ", m.R_internal);
  Write(Report_Unit, "(A,F6.2)", " => R-weighted for equivalent reflections (%): ", m.R_weighted);
  Write(Report_Unit, "(A,F6.2)", " => Average sigfob  equivalent reflections   : ", m.mean_sigma);
}

void Open_Report(const std::string& name) {
  platform::Open_Unit(Report_Unit, name, {platform::File_Status::Replace, platform::File_Action::Write});
}

}  // namespace

// Unit u is both source and target: the whole list is read into memory before the unit is rewound
// and overwritten with the merged one. An empty report name falls back to the job code with the
// extension .mrg.
void Merge_Equivalent_Reflections(int u, int ph, const std::string& report) {
  platform::Rewind_Unit(u);
  // Friedel mates are merged when the Job of pattern 1 is not 0; otherwise the symmetry test is
  // told to keep them apart.
  const bool friedel = Pattern(1).Job != 0;
  std::vector<Record> r;
  for (std::string line; platform::Read_Line(u, line) == 0;) {
    Record x;
    platform::Read(line, "(3I4,5F14.6)", x.h, x.k, x.l, x.Fc, x.phase, x.Fo, x.sigma, x.s);
    r.push_back(x);
  }
  Sort_By_S(r);
  Open_Report(report.empty() ? std::string(QZTV_Strings::Trim(Run_IO::Job_Code)) + ".mrg" : report);
  Report_Head(true, ph, "  No    h   k   l  NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda");
  const auto& group = Phase(ph).Phase_Space_Group;
  // Symmetry equivalents have the same sin(theta)/lambda, so they lie side by side in the sorted
  // list, within the narrow window that Merge searches.
  const Merge_Result m = Merge(
      r,
      [&](const Record& a, const Record& b) {
        return QZTV_Reflections::Hkl_Equivalent({b.h, b.k, b.l}, {a.h, a.k, a.l}, group, friedel);
      },
      false);
  Write(Report_Unit, "(/,A,/,A,/)", "  FINAL LIST OF UNIQUE REFLECTIONS", "  ================================");
  Write(Report_Unit, "(A)", "   h   k   l       Fobs        SigmaFobs       Fcalc       Phase   Sin(Theta)/Lambda");
  platform::Rewind_Unit(u);
  for (const Group& g : m.groups) {
    // Only Fo is averaged. The indices, Fc and phase of the group are those of its opening record.
    const Record& y = r[std::size_t(g.first)];
    Write(u, "(3I4,2F14.8,F12.4)", y.h, y.k, y.l, g.mean, y.Fc, y.phase);
    Write(Report_Unit, "(3I4,5F14.8)", y.h, y.k, y.l, g.mean, g.sigma, y.Fc, y.phase, y.s);
  }
  // The merged list can be shorter than the one it replaces. The end mark keeps old lines from
  // being read after the new ones.
  platform::End_File_Unit(u);
  Summary(int(r.size()), m);
  platform::Close_Unit(Report_Unit);
}

// Reflections are merged by their calculated value here, not by symmetry. RF returns, in percent,
// the agreement of the averaged observations with the calculated values.
void Write_Merged_Intensities(int p, int ph, float& RF) {
  const auto& phase = Phase(ph);
  const auto& pp = Phase_Pattern(ph, p);
  const auto& data = pp.Integrated;
  const int nvk = phase.Nvk;
  const std::string stem =
      std::string(QZTV_Strings::Trim(Run_IO::Job_Code)) + "_" + std::to_string(ph) + "_" + std::to_string(p);
  constexpr int Merged_Unit = 15;
  // The unit number is fixed, so whatever is still connected to it is closed before the new file
  // is opened.
  platform::Close_Unit(Merged_Unit);
  platform::Open_Unit(Merged_Unit, stem + "_merged.int",
                      {platform::File_Status::Replace, platform::File_Action::Write});
  std::string title(QZTV_Strings::Trim(Control_File::PCR_Title));
  Write(Merged_Unit, "(A)", title);
  // This line states the format of the data lines; with propagation vectors it has a fourth
  // integer for the vector number.
  Write(Merged_Unit, "(A)", nvk == 0 ? "(3i4,2f13.4,i3,4f8.4)" : "(4i4,2f13.4,i3,4f8.4)");
  // The header of the phase's data: the control file's own intensity header in a simulation
  // (Cry 4), where it may carry the orientation matrix (phase 1), else that of the file read.
  const auto& pt1 = Pattern(1);
  const bool simulated = Engine_State::Job.Cry == 4;
  const float lambda = simulated ? pt1.Sxtal_Lambda : data.Lambda;
  const int itypdata = simulated ? pt1.itypd : data.Itypdata, ipow = simulated ? pt1.ipow : pp.iPow;
  if (ph == 1 && pt1.UB_Given) {
    Write(Merged_Unit, "(A)", "!  Lambda  Itypdata  iPow  polarp  polarm  UB_mat ");
    Write(Merged_Unit, "(F8.4,2I8,2F10.5,I5)", lambda, itypdata, ipow, Engine_State::Job.Polarp,
          Engine_State::Job.Polarm, 1);
    for (const auto& row : pt1.UB_matrix) Write(Merged_Unit, "(3F9.4)", row);
  } else {
    Write(Merged_Unit, "(A)", "!  Lambda  Itypdata  iPow ");
    Write(Merged_Unit, "(F8.4,2I8)", lambda, itypdata, ipow);
  }
  if (nvk != 0) {
    Write(Merged_Unit, "(I5)", nvk);
    for (int i = 1; i <= nvk; ++i) Write(Merged_Unit, "(I5,3F10.5)", i, phase.Kvec_Value[std::size_t(i - 1)]);
  }

  // The phase's observations in reading order (from the top of its block down).
  int through = 0;
  // The blocks of the phases are stacked downwards from MaxREFLX, phase 1 on top. With MaxREFLX =
  // 1000 and 30 and 20 observations, phase 2 has through = 50 and first = 951, and so occupies 951
  // to 970.
  for (int j = 1; j <= ph; ++j) through += Phase_Pattern(j, p).Integrated.Nobs_Phase;
  const int n = data.Nobs_Phase, first = MaxREFLX - through + 1;
  std::vector<Record> r;
  for (int K = first + n - 1; K >= first; --K) {
    Record x;
    const auto f = Reflection_Input::Decode_Irefs(IREFS(K, p));
    x.h = f.h;
    x.k = f.k;
    x.l = f.l;
    x.Fo = FOBS(K, p);
    x.cod = ICOD(K, p);
    // The calculated value is brought to the scale of the observation, because it is compared with
    // Fo below as well as used to form the groups.
    x.Fc = FF(K, p) * Observation_Scale(p, ph, x.cod) * CORR(K, p);
    x.sigma = SIGM(K, p);
    x.s = REFS(K, 4, p);
    x.ivk = IHKL(K, p);
    r.push_back(x);
  }
  Sort_By_S(r);
  Open_Report(stem + ".mrg");
  Report_Head(false, ph,
              nvk == 0 ? "  No    h   k   l   NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda"
                       : "  No    h   k   l  ivk NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda");
  // Records join when their Fc differs by less than 1e-4 from the opener's, whatever their
  // indices, provided that s agrees too. Values of 12.3456 and 12.3458 stay apart.
  const Merge_Result m = Merge(
      r, [](const Record& a, const Record& b) { return std::abs(b.Fc - a.Fc) < 1.0e-4f; }, nvk != 0);
  Write(Report_Unit, "(/,A,/,A,/)", "  FINAL LIST OF UNIQUE REFLECTIONS", "  ================================");
  Write(Report_Unit, "(A)",
        nvk == 0 ? "   h   k   l     Fobs        SigmaFobs cod      Fcalc     Sin(Theta)/Lambda"
                 : "   h   k   l ivk        Fobs     SigmaFobs cod    Fcalc    SinT/L     h1      h2      h3");
  float sum_mean = 0.0f, sum_diff = 0.0f;
  for (const Group& g : m.groups) {
    const Record& y = r[std::size_t(g.first)];
    sum_mean += g.mean;
    sum_diff += std::abs(g.mean - y.Fc);
    if (nvk == 0) {
      Write(Report_Unit, "(3I4,2F13.4,I3,2F8.4)", y.h, y.k, y.l, g.mean, g.sigma, y.cod, y.Fc, y.s);
      // A reflection calculated as practically zero appears in the report and counts in RF, but is
      // not written to the intensity file.
      if (y.Fc > 0.01f) Write(Merged_Unit, "(3I4,2F13.4,I3,2F8.4)", y.h, y.k, y.l, g.mean, g.sigma, y.cod, y.Fc, y.s);
    } else {
      // The true indices are the integer ones plus the propagation vector: 1 0 0 with the vector
      // 0.5 0 0 becomes 1.5 0 0. An ivk outside 1 to nvk leaves the integers unchanged.
      Vec3 H{float(y.h), float(y.k), float(y.l)};
      if (y.ivk >= 1 && y.ivk <= nvk)
        for (int c = 0; c < 3; ++c) H[std::size_t(c)] += phase.Kvec_Value[std::size_t(y.ivk - 1)][std::size_t(c)];
      Write(Report_Unit, "(4I4,2F13.4,I3,2F10.4,3F8.2)", y.h, y.k, y.l, y.ivk, g.mean, g.sigma, y.cod, y.Fc, y.s, H);
      if (y.Fc > 0.01f)
        Write(Merged_Unit, "(4I4,2F13.4,I3,F8.2,F8.4,3F8.2)", y.h, y.k, y.l, y.ivk, g.mean, g.sigma, y.cod, y.Fc, y.s,
              H);
    }
  }
  // Each group counts once and without weights. Means of 100 and 50 against Fc of 98 and 51 give
  // 100 * 3 / 150 = 2. The lower bound avoids a division by zero for an empty list.
  RF = 100.0f * sum_diff / std::max(sum_mean, 1.0e-4f);
  Summary(n, m);
  Write(Report_Unit, "(A,F6.2)", " => RF-factor (obs-calc) after averaging     : ", RF);
  platform::Close_Unit(Report_Unit);
  platform::Flush_Unit(Merged_Unit);
  platform::Close_Unit(Merged_Unit);
}

}  // namespace Integrated_Intensities

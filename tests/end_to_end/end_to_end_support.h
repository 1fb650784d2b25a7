// What the end-to-end refinements share: the words of a listing line and a line's head, the
// example files copied into the test's scratch directory (where a job runs and rewrites its
// control file), the console program run on a job there with the checks of a normal end, and
// the published structures read from their CIF files.
#pragma once

#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/minimum_check_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace end_to_end {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;

struct Structure {
  std::array<double, 3> cell{};
  std::map<std::string, std::array<double, 4>> atoms;  // x, y, z, B (B only from a control file)
  std::map<std::string, std::string> types;            // chemical type of each atom
  std::vector<std::string> operators;                  // "x,y,z" forms (only from a CIF)
};

inline std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

inline bool Starts(const std::string& line, const std::string& head) { return line.rfind(head, 0) == 0; }

// One row of a reflection table of a .out listing ("No.  Code  H  K  L ..."), read by the words
// of its table's heading: row["Icalc"], row.Number("d-hkl").
struct Listing_Reflection {
  std::vector<std::string> head, words;
  bool Has(const std::string& column) const {
    for (const auto& h : head)
      if (h == column) return true;
    return false;
  }
  const std::string& operator[](const std::string& column) const {
    for (std::size_t i = 0; i < head.size(); ++i)
      if (head[i] == column) return words[i];
    static const std::string none;
    return none;
  }
  double Number(const std::string& column) const { return std::stod((*this)[column]); }
};

// Every row of every reflection table of the listing, over its pages.
inline std::vector<Listing_Reflection> Listing_Reflections(const std::vector<std::string>& out) {
  std::vector<Listing_Reflection> rows;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto head = Words(out[i]);
    if (head.size() < 3 || head[0] != "No." || head[1] != "Code") continue;
    for (std::size_t j = i + 1; j < out.size(); ++j) {
      auto w = Words(out[j]);
      if (w.empty() && j == i + 1) continue;
      if (w.size() != head.size()) break;
      rows.push_back({head, std::move(w)});
    }
  }
  return rows;
}

// A CIF number without its standard uncertainty: "0.1882(3)" -> 0.1882.
inline double Cif_Number(const std::string& text) { return std::stod(text.substr(0, text.find('('))); }

// The cell edges, the atom sites (label, fractional coordinates, type) and the symmetry
// operators of a CIF file.
inline Structure Read_Cif(const std::string& path) {
  Structure s;
  const auto lines = File_Lines(path);
  const char* edges[] = {"_cell_length_a", "_cell_length_b", "_cell_length_c"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto w = Words(lines[i]);
    for (int k = 0; k < 3; ++k)
      if (w.size() == 2 && w[0] == edges[k]) s.cell[std::size_t(k)] = Cif_Number(w[1]);
    if (w.empty() || w[0] != "loop_") continue;
    std::vector<std::string> columns;
    std::size_t j = i + 1;
    for (; j < lines.size() && Starts(Words(lines[j]).empty() ? "" : Words(lines[j])[0], "_"); ++j)
      columns.push_back(Words(lines[j])[0]);
    auto column = [&](const std::string& name) {
      for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c] == name) return int(c);
      return -1;
    };
    if (const int op = column("_space_group_symop_operation_xyz"); op >= 0) {
      for (; j < lines.size(); ++j) {
        const auto row = Words(lines[j]);
        if (row.size() != columns.size()) break;
        s.operators.push_back(row[std::size_t(op)]);
      }
      continue;
    }
    const int label = column("_atom_site_label"), x = column("_atom_site_fract_x");
    const int type = column("_atom_site_type_symbol");
    if (label < 0 || x < 0) continue;
    for (; j < lines.size(); ++j) {
      const auto row = Words(lines[j]);
      if (row.size() != columns.size()) break;
      const std::string& name = row[std::size_t(label)];
      s.atoms[name] = {Cif_Number(row[std::size_t(x)]), Cif_Number(row[std::size_t(x + 1)]),
                       Cif_Number(row[std::size_t(x + 2)]), 0.0};
      if (type >= 0) s.types[name] = row[std::size_t(type)];
    }
  }
  return s;
}

inline bool Has_Line_Starting(const std::vector<std::string>& lines, const std::string& head) {
  for (const auto& l : lines)
    if (Starts(l, head)) return true;
  return false;
}

// A file copied into the test's scratch directory under `name`.
inline void Copy_File(const std::string& from, const std::string& name) {
  std::filesystem::copy_file(from, test_scratch::Path(name), std::filesystem::copy_options::overwrite_existing);
}

// A bundled example copied into the scratch directory, under its own name or as `as`.
inline void Copy_Example(const std::string& name, const std::string& as = "") {
  Copy_File(std::string(EXAMPLES_DIR) + "/" + name, as.empty() ? name : as);
}

// Runs the job on its data file in the scratch directory and checks that it converged (not at
// a cycle whose chi2 rose) and ended normally.
inline void Run_And_Check_Normal_End(const std::string& job, const std::string& data) {
  const auto run = Run_Console(test_scratch::Dir(), {job, data});
  EXPECT_EQ(run.status, 0) << run.text;
  ASSERT_FALSE(run.output.empty());
  EXPECT_EQ(run.output.back(), " => END") << run.text;
  EXPECT_TRUE(Has_Line_Starting(run.output, " => Convergence reached at this CYCLE !!!!")) << run.text;
  EXPECT_FALSE(Has_Line_Starting(run.output, "   ==> Strong DIVERGENCE")) << run.text;
  const auto rises = minimum_check::Convergence_After_Rise(run.output);
  EXPECT_TRUE(rises.empty()) << rises.front() << "\n" << run.text;
  // Every number of the listing and summary fits its column: no run of stars outside the banner.
  for (const char* ext : {".out", ".sum"}) {
    for (const auto& line : File_Lines(test_scratch::Path(job + ext))) {
      if (line.find("***") != std::string::npos) {
        EXPECT_EQ(line.find_first_of("0123456789"), std::string::npos) << ext << ": " << line;
      }
    }
  }
}

// The text with the first `key` replaced by `value` (the text unchanged when it holds none).
inline std::string Replaced(std::string text, const std::string& key, const std::string& value) {
  const auto at = text.find(key);
  if (at != std::string::npos) text.replace(at, key.size(), value);
  return text;
}

// The control file's text with the first number of the line after the heading `ncy_line_head`
// (the cycles, NCY) set to `cycles`.
inline std::string With_Cycles(const std::string& pcr, const std::string& ncy_line_head, int cycles) {
  const auto at = pcr.find(ncy_line_head);
  const auto line = pcr.find('\n', at) + 1;
  const auto end = pcr.find_first_not_of(' ', line);
  const auto number_end = pcr.find(' ', end);
  char text[16];
  std::snprintf(text, sizeof text, "%3d", cycles);
  return pcr.substr(0, line) + text + pcr.substr(number_end);
}

// The calculated column of the job's plot file (layout 3: 2theta, Yobs, Ycal, ... in columns).
inline std::vector<double> Plot_Calculated_Column(const std::string& job) {
  std::vector<double> ycal;
  bool data = false;
  for (const auto& line : File_Lines(test_scratch::Path(job + ".prf"))) {
    if (!data) {
      data = line.find("Yobs") != std::string::npos && line.find("Ycal") != std::string::npos;
      continue;
    }
    std::istringstream in(line);
    double x = 0.0, yobs = 0.0, y = 0.0;
    if (in >> x >> yobs >> y) ycal.push_back(y);
  }
  return ycal;
}

// A calculated pattern with counting noise of a fixed seed: each count drawn about its value with
// the square root of its value as deviation (Box-Muller on the generator's own integers, the same
// on every platform), rounded to whole counts and at least 1.
inline std::vector<double> With_Counting_Noise(const std::vector<double>& ycal, unsigned seed) {
  std::mt19937 random(seed);
  const auto uniform = [&random] { return (double(random()) + 0.5) / 4294967296.0; };
  std::vector<double> y;
  y.reserve(ycal.size());
  for (const double calculated : ycal) {
    const double gauss = std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * 3.14159265358979 * uniform());
    y.push_back(std::max(1.0, std::round(calculated + gauss * std::sqrt(std::max(calculated, 1.0)))));
  }
  return y;
}

// The counts of the calculated column of a job's plot file, in whole numbers, written at `path`
// as a data file of the scan: a pattern the program calculated, to be refined back.
inline void Write_Calculated_Pattern(const std::string& job, const simulated::Scan& scan, std::size_t points,
                                     const std::string& path) {
  const std::vector<double> ycal = Plot_Calculated_Column(job);
  ASSERT_EQ(ycal.size(), points);
  std::vector<long> counts;
  for (double y : ycal) counts.push_back(std::lround(y));
  Write_File(path, simulated::Data_File(scan, counts));
}

// Whether the lines hold `line` whole.
inline bool Has_Line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The line number (from 1) of the first line of the text that starts with `head` (0: none).
inline int Line_Of(const std::string& text, const std::string& head) {
  int n = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    ++n;
    if (text.compare(start, head.size(), head) == 0) return n;
    const auto end = text.find('\n', start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return 0;
}

// The chi2 of every cycle, as the screen gives it.
inline std::vector<double> Cycle_Chi2(const std::string& screen) {
  std::vector<double> chi2;
  std::istringstream in(screen);
  const std::string head = "=> Global user-weigthed Chi2 (Bragg contrib.):";
  for (std::string line; std::getline(in, line);)
    if (const auto at = line.find(head); at != std::string::npos) chi2.push_back(std::stod(line.substr(at + head.size())));
  return chi2;
}

// The final value and deviation of every refined parameter of the listing, by name.
inline std::map<std::string, std::pair<double, double>> Final_Values(const std::string& out) {
  std::map<std::string, std::pair<double, double>> values;
  for (const auto& line : File_Lines(out)) {
    const auto colon = line.find(" : ");
    if (line.find("->  Parameter number") == std::string::npos || colon == std::string::npos ||
        line.find("+/-") == std::string::npos)
      continue;
    std::istringstream in(line.substr(colon + 3));
    std::string name;
    std::pair<double, double> v{0.0, -1.0};
    if (!(in >> name >> v.first)) continue;
    std::istringstream sigma(line.substr(line.find("+/-") + 3));
    sigma >> v.second;
    values[name] = v;
  }
  return values;
}

// The final value and deviation of a named parameter in the listing (-1e30 and -1 without one).
inline std::pair<double, double> Final_Value(const std::string& out, const std::string& name) {
  const auto values = Final_Values(out);
  const auto at = values.find(name);
  return at != values.end() ? at->second : std::pair<double, double>{-1e30, -1.0};
}

// The fit of `job` in `dir` against `job`.dat ends at its minimum (the minimum check), on the
// values given, each within a tenth of its deviation (the counts are rounded to whole numbers).
inline void Expect_Ends_At_Minimum_On(const std::string& dir, const std::string& job,
                                      const std::vector<std::pair<std::string, double>>& truth) {
  const auto o = minimum_check::Check_Job({dir, job, job + ".dat"});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  EXPECT_GT(o.converged_at, 0) << o.cycles_end;
  EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << minimum_check::Describe(o);
  EXPECT_TRUE(o.unmoved.empty()) << minimum_check::Describe(o);
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "");
  std::vector<std::string> names;
  for (const auto& entry : truth) names.push_back(entry.first);
  EXPECT_EQ(o.names, names);

  const auto run = Run_Console(dir, {job, job + ".dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  auto values = Final_Values(dir + "/" + job + ".out");
  for (const auto& [name, value] : truth) {
    ASSERT_EQ(values.count(name), 1u) << name;
    EXPECT_NEAR(values[name].first, value, 0.1 * values[name].second) << name;
  }
}

// The control file with every parameter held: the count of refined parameters 0 and the
// automatic numbering (the last flag of the line under the header that ends in "Aut") off.
inline std::string Held_Everything(const std::vector<std::string>& lines) {
  std::string text;
  bool flags_next = false;
  for (std::string line : lines) {
    if (flags_next) {
      const auto last = line.find_last_not_of(' ');
      if (last != std::string::npos) line[last] = '0';
      flags_next = false;
    }
    const auto words = Words(line);
    if (!line.empty() && line[0] == '!' && !words.empty() && words.back() == "Aut") flags_next = true;
    if (line.find("!Number of refined parameters") != std::string::npos)
      line = "       0    !Number of refined parameters";
    text += line + "\n";
  }
  return text;
}

}  // namespace end_to_end

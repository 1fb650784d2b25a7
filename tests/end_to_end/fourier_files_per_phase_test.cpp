// The reflection files of the Fourier programs (Fou 1, 3, 4, 6 and their negatives, and the
// charge-flipping file of Fou 7) and their templates (.inp; the charge-flipping input .spf of
// phase 1) when a job has several phases or patterns: one file per phase and pattern,
// named job<phase>.fou (job<phase>_<pattern>.fou with several patterns, .msf for Fou 6), each
// holding exactly the reflections the listing gives for that phase in that pattern, and a
// template per phase that describes the phase and names its own file.  A job of one phase and
// one pattern keeps job.fou and job.inp.  The merged file of Fou 5 (integrated intensities) is
// merged per phase.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fourier_files_per_phase_test {

namespace {

using namespace end_to_end;
namespace fs = std::filesystem;

struct Row {
  int h = 0, k = 0, l = 0;
  std::vector<double> values;
};

// The fixed columns of a row: three integers of `index_width` then reals of `width`.
Row Read_Row(const std::string& line, int index_width, const std::vector<int>& widths) {
  Row r;
  std::size_t at = 0;
  auto field = [&](int w) {
    const std::string text = line.substr(std::min(at, line.size()), std::size_t(w));
    at += std::size_t(w);
    return text;
  };
  r.h = std::stoi(field(index_width));
  r.k = std::stoi(field(index_width));
  r.l = std::stoi(field(index_width));
  for (int w : widths) r.values.push_back(std::stod(field(w)));
  return r;
}

// The reflection rows of the listing, per pattern and phase, from the tables that follow each
// heading " Pattern#  p Phase No.:   n" (a time-of-flight row ends at TOF_beta, before the CORR
// of its heading); with a doublet only the rows of the first wavelength (Code 1).
std::map<std::pair<int, int>, std::vector<Listing_Reflection>> Listing_Blocks(const std::vector<std::string>& out) {
  std::map<std::pair<int, int>, std::vector<Listing_Reflection>> blocks;
  std::pair<int, int> key{};
  std::vector<std::string> head;
  for (const auto& line : out) {
    auto w = Words(line);
    if (w.size() >= 5 && w[0] == "Pattern#" && w[2] == "Phase" && w[3] == "No.:") {
      key = {std::stoi(w[1]), std::stoi(w[4])};
      head.clear();
    } else if (w.size() >= 3 && w[0] == "No." && w[1] == "Code") {
      head = w;
    } else if (!head.empty() && !w.empty()) {
      if (w.size() + 1 < head.size() || w.size() > head.size()) {
        head.clear();
        continue;
      }
      Listing_Reflection r{head, std::move(w)};
      r.head.resize(r.words.size());
      if (r["Code"] == "1") blocks[key].push_back(std::move(r));
    }
  }
  return blocks;
}

// The control file `source` with the Fou item of each output-flag line set, written as job.pcr
// in `dir`: one value for the single-pattern layout, one per pattern for the other.
void Write_With_Fou(const fs::path& dir, const std::string& source, const std::string& job, const std::vector<int>& fou) {
  auto lines = File_Lines(source);
  std::size_t pattern = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const bool single = Starts(lines[i], "!Ipr Ppl Ioc Mat");
    if (!single && !Starts(lines[i], "!Ipr Ppl Ioc Ls1")) continue;
    for (std::size_t j = i + 1; j < lines.size() && !Starts(lines[j], "!"); ++j) {
      auto w = Words(lines[j]);
      const auto tail = lines[j].find('!');
      w.at(single ? 14 : 9) = std::to_string(fou.at(pattern++));
      std::string text;
      for (const auto& item : w) {
        if (item[0] == '!') break;
        text += (item.size() < 4 ? std::string(4 - item.size(), ' ') : " ") + item;
      }
      lines[j] = text + (tail == std::string::npos ? std::string() : "  " + lines[j].substr(tail));
    }
  }
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  Write_File((dir / (job + ".pcr")).string(), text);
}

struct Layout {
  int index_width;
  std::vector<int> widths;
};

// The row layout of each code, and which real columns hold Fcalc and Fobs (or A and B with
// Fobs for Fou 3): -1 where the code writes none.
Layout Layout_Of(int fou) {
  switch (fou) {
    case 1:
    case -1: return {5, {10, 10, 10, 10}};  // Fcalc phase Fobs sigma
    case 3:
    case -3: return {4, {12, 12, 12, 8}};  // A B Fobs sin(theta)/lambda
    case 4:
    case -4:
    case -6: return {4, {12, 12, 12}};  // Fobs Fcalc phase
    case 7: return {4, {8, 8}};         // Fobs sigma
    default: return {4, {12, 12, 12}};  // 6: A and B of Fobs, sigma
  }
}

// Checks the file of a phase in a pattern against that phase's reflection table of the listing:
// the same reflections in the same order, the ratio Fobs^2 / Fcalc^2 that of Iobs / Icalc, and
// sin(theta)/lambda = 1 / (2 d) for Fou 3.
void Check_Phase_File(const fs::path& file, int fou, const std::vector<Listing_Reflection>& listed) {
  SCOPED_TRACE(file.filename().string());
  ASSERT_TRUE(fs::exists(file));
  const auto lines = File_Lines(file.string());
  const Layout layout = Layout_Of(fou);
  std::vector<Row> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Words(lines[i]).empty()) continue;
    // A powder pattern's file holds rows only, whatever the code.
    ASSERT_FALSE(Starts(lines[i], " Phase No.:")) << "a heading at line " << i + 1;
    rows.push_back(Read_Row(lines[i], layout.index_width, layout.widths));
  }
  ASSERT_EQ(rows.size(), listed.size());
  ASSERT_GE(rows.size(), 7u);
  int ratios = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& x = rows[r];
    const auto& y = listed[r];
    ASSERT_EQ(x.h, int(y.Number("H"))) << "row " << r + 1;
    ASSERT_EQ(x.k, int(y.Number("K"))) << "row " << r + 1;
    ASSERT_EQ(x.l, int(y.Number("L"))) << "row " << r + 1;
    const double Icalc = y.Number("Icalc"), Iobs = y.Number("Iobs");
    double Fc = -1.0, Fo = -1.0;
    if (std::abs(fou) == 1) {
      Fc = x.values[0];
      Fo = x.values[2];
    } else if (std::abs(fou) == 4) {
      Fo = x.values[0];
      Fc = x.values[1];
    } else if (std::abs(fou) == 3) {
      Fc = std::hypot(x.values[0], x.values[1]);
      Fo = x.values[2];
      EXPECT_NEAR(x.values[3], 0.5 / y.Number("d-hkl"), 1.5e-5) << "row " << r + 1;
    }
    // The listing prints the intensities to 0.1 and the file the moduli to 1e-4: the tolerance
    // is what those roundings allow.
    if (Fc > 0.1 && Fo > 0.1 && Icalc >= 20.0 && Iobs >= 20.0) {
      const double ratio = Iobs / Icalc;
      const double tol = ratio * (0.05 / Iobs + 0.05 / Icalc + 1.0e-4 / Fo + 1.0e-4 / Fc + 1.0e-5);
      EXPECT_NEAR(Fo * Fo / (Fc * Fc), ratio, tol) << "row " << r + 1 << " " << x.h << " " << x.k << " " << x.l;
      ++ratios;
    }
  }
  if (std::abs(fou) != 6 && fou != 7) {
    EXPECT_GE(ratios, 4);
  }
}

// The template of a phase: its own reflection file, the phase's group and its atoms.
void Check_Template(const fs::path& file, const std::string& reflections, const std::string& group,
                    const std::vector<std::string>& atoms) {
  SCOPED_TRACE(file.filename().string());
  ASSERT_TRUE(fs::exists(file));
  const auto lines = File_Lines(file.string());
  std::vector<std::string> named, files, groups;
  for (const auto& l : lines) {
    const auto w = Words(l);
    if (w.size() >= 2 && w[0] == "Atom") named.push_back(w[1]);
    if (w.size() >= 3 && w[0] == "File" && w[1] == "fou") files.push_back(w[2]);
    if (Starts(l, "Spgr ")) groups.push_back(std::string(l.substr(5, l.find_last_not_of(' ') - 4)));
  }
  EXPECT_EQ(files, std::vector<std::string>{reflections});
  EXPECT_EQ(groups, std::vector<std::string>{group});
  EXPECT_EQ(named, atoms);
}

const std::vector<std::string> Nac_Atoms{"Ca1", "Al1", "Na1", "F1", "F2", "F3"};
const std::vector<std::string> Caf2_Atoms{"Ca", "F"};

TEST(FourierFilesPerPhase, TwoPhaseJobWritesOneFilePerPhaseForEveryCode) {
  const std::string job = "nac_caf2_tof";
  for (int fou : {1, -1, 3, -3, 4, -4, 6, -6, 7}) {
    SCOPED_TRACE("Fou " + std::to_string(fou));
    const fs::path dir = fs::path(test_scratch::Dir()) / ("fou" + std::to_string(fou));
    fs::create_directories(dir);
    Write_With_Fou(dir, std::string(EXAMPLES_DIR) + "/" + job + ".pcr", job, {fou});
    fs::copy_file(std::string(EXAMPLES_DIR) + "/PG3_22048.gsa", dir / "PG3_22048.gsa");
    const auto run = Run_Console(dir.string(), {job, "PG3_22048.gsa"});
    ASSERT_EQ(run.status, 0) << run.text;
    const std::string ext = fou == 6 ? ".msf" : ".fou";
    EXPECT_FALSE(fs::exists(dir / (job + ext))) << "a file of both phases";
    EXPECT_FALSE(fs::exists(dir / (job + ".inp"))) << "a template of both phases";
    const auto blocks = Listing_Blocks(File_Lines((dir / (job + ".out")).string()));
    for (int n = 1; n <= 2; ++n) Check_Phase_File(dir / (job + std::to_string(n) + ext), fou, blocks.at({1, n}));
    if (fou == 7) {
      // The charge-flipping input describes phase 1 and reads its file.
      std::vector<std::string> read;
      for (const auto& l : File_Lines((dir / (job + ".spf")).string()))
        if (Starts(l, "fbegin")) read.push_back(Words(l).at(1));
      EXPECT_EQ(read, std::vector<std::string>{job + "1.fou"});
      EXPECT_FALSE(fs::exists(dir / (job + "1.inp")));
    } else if (std::abs(fou) >= 3) {
      // The template names the file written, .msf for Fou 6 whatever the data.
      Check_Template(dir / (job + "1.inp"), job + "1" + ext, "I 21 3", Nac_Atoms);
      Check_Template(dir / (job + "2.inp"), job + "2" + ext, "F m -3 m", Caf2_Atoms);
    }
  }
}

TEST(FourierFilesPerPhase, JointJobWritesOneFilePerPhaseAndPattern) {
  const std::string job = "nac_caf2_joint";
  const fs::path dir = test_scratch::Dir();
  Write_With_Fou(dir, std::string(EXAMPLES_DIR) + "/" + job + ".pcr", job, {4, 3});
  for (const char* data : {"PG3_22048.gsa", "nac_caf2_xray.dat"}) fs::copy_file(std::string(EXAMPLES_DIR) + "/" + data, dir / data);
  const auto run = Run_Console(dir.string(), {job});
  ASSERT_EQ(run.status, 0) << run.text;
  const auto blocks = Listing_Blocks(File_Lines((dir / (job + ".out")).string()));
  for (const char* merged : {".fou", "_1.fou", "_2.fou", "1.fou", "2.fou", ".inp", "_1.inp", "_2.inp"})
    EXPECT_FALSE(fs::exists(dir / (job + merged))) << job + merged;
  for (int p = 1; p <= 2; ++p)
    for (int n = 1; n <= 2; ++n) {
      const std::string stem = job + std::to_string(n) + "_" + std::to_string(p);
      Check_Phase_File(dir / (stem + ".fou"), p == 1 ? 4 : 3, blocks.at({p, n}));
      Check_Template(dir / (stem + ".inp"), stem + ".fou", n == 1 ? "I 21 3" : "F m -3 m", n == 1 ? Nac_Atoms : Caf2_Atoms);
    }
}

// The single-crystal example with Fou 5 (the equivalent reflections merged), and the same job
// with its phase given twice (Nph 2, the second block a copy of the first, its codes shared):
// each phase's file is merged alone, with the reflections of the job of one phase, and reported
// in its own .mrg, and the two are alike.
TEST(FourierFilesPerPhase, MergedFilesOfASingleCrystalJobOfTwoPhases) {
  const std::string job = "cuo_sxtal";
  std::map<int, std::vector<std::string>> merged;
  for (int phases : {1, 2}) {
    SCOPED_TRACE(std::to_string(phases) + " phases");
    const fs::path dir = fs::path(test_scratch::Dir()) / ("phases" + std::to_string(phases));
    fs::create_directories(dir);
    Write_With_Fou(dir, std::string(EXAMPLES_DIR) + "/" + job + ".pcr", job, {5});
    if (phases == 2) {
      // From the control file the job of one phase rewrote: it holds every line a second phase
      // block must be followed by.
      const fs::path one = fs::path(test_scratch::Dir()) / "phases1";
      const fs::path rewritten = fs::exists(one / (job + ".new")) ? one / (job + ".new") : one / (job + ".pcr");
      auto lines = File_Lines(rewritten.string());
      // The phase block runs to the plotting line of a rewritten file, else to the end.
      std::size_t start = 0, end = lines.size();
      while (end > 0 && Words(lines[end - 1]).empty()) --end;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (start == 0 && lines[i].find("Data for PHASE number:") != std::string::npos) start = i - 1;
        if (Starts(lines[i], "!  2Th1/TOF1")) end = std::min(end, i);
        if (Starts(lines[i], "!Job Npr Nph")) {
          auto w = Words(lines[i + 1]);
          w.at(2) = "2";
          lines[i + 1].clear();
          for (const auto& item : w) lines[i + 1] += std::string(4 - std::min<std::size_t>(item.size(), 3), ' ') + item;
        }
      }
      ASSERT_TRUE(start > 0 && end > start);
      const std::vector<std::string> block(lines.begin() + long(start), lines.begin() + long(end));
      lines.insert(lines.begin() + long(end), block.begin(), block.end());
      std::string text;
      for (const auto& l : lines) text += l + "\n";
      Write_File((dir / (job + ".pcr")).string(), text);
    }
    fs::copy_file(std::string(EXAMPLES_DIR) + "/" + job + ".int", dir / (job + ".int"));
    const auto run = Run_Console(dir.string(), {job, job + ".int"});
    ASSERT_EQ(run.status, 0) << run.text;
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.back(), " => END") << run.text;
    if (phases == 1) {
      merged[0] = File_Lines((dir / (job + ".fou")).string());
      continue;
    }
    EXPECT_FALSE(fs::exists(dir / (job + ".fou"))) << "a merged file of both phases";
    // Each merge reports on its phase in a report of its own.
    EXPECT_FALSE(fs::exists(dir / (job + ".mrg"))) << "one merge report for both phases";
    for (int n = 1; n <= 2; ++n) {
      const auto report = File_Lines((dir / (job + std::to_string(n) + ".mrg")).string());
      EXPECT_TRUE(Has_Line_Starting(report, "  FINAL LIST OF UNIQUE REFLECTIONS")) << "phase " << n;
    }
    for (int n = 1; n <= 2; ++n) {
      merged[n] = File_Lines((dir / (job + std::to_string(n) + ".fou")).string());
      Check_Template(dir / (job + std::to_string(n) + ".inp"), job + std::to_string(n) + ".fou", "C 1 2/c 1", {"Cu", "O"});
    }
  }
  // Rows "h k l <Fobs> Fcalc phase" (3I4,2F14.8,F12.4): the indices those of the job of one phase.
  ASSERT_GT(merged[0].size(), 100u);
  for (int n = 1; n <= 2; ++n) {
    ASSERT_EQ(merged[n].size(), merged[0].size()) << "phase " << n;
    for (std::size_t r = 0; r < merged[0].size(); ++r)
      EXPECT_EQ(merged[n][r].substr(0, 12), merged[0][r].substr(0, 12)) << "phase " << n << " row " << r + 1;
  }
  EXPECT_EQ(merged[1], merged[2]);
}

// Every code that writes a template, on a job of one phase and one pattern: the template names
// the file the run wrote (.msf for Fou 6, .fou else) and no other file of the job.
TEST(FourierFilesPerPhase, OnePhaseOnePatternKeepsTheJobName) {
  const std::string job = "nacl";
  for (int fou : {3, -3, 4, -4, 6, -6}) {
    SCOPED_TRACE("Fou " + std::to_string(fou));
    const fs::path dir = fs::path(test_scratch::Dir()) / ("fou" + std::to_string(fou));
    fs::create_directories(dir);
    Write_With_Fou(dir, std::string(EXAMPLES_DIR) + "/" + job + ".pcr", job, {fou});
    fs::copy_file(std::string(EXAMPLES_DIR) + "/nacl.dat", dir / "nacl.dat");
    const auto run = Run_Console(dir.string(), {job, "nacl.dat"});
    ASSERT_EQ(run.status, 0) << run.text;
    const std::string written = fou == 6 ? "nacl.msf" : "nacl.fou";
    EXPECT_FALSE(fs::exists(dir / (fou == 6 ? "nacl.fou" : "nacl.msf")));
    EXPECT_FALSE(fs::exists(dir / "nacl1.fou"));
    const auto blocks = Listing_Blocks(File_Lines((dir / "nacl.out").string()));
    Check_Phase_File(dir / written, fou, blocks.at({1, 1}));
    const auto atoms = [&] {
      std::vector<std::string> a;
      for (const auto& l : File_Lines((dir / "nacl.inp").string()))
        if (Starts(l, "Atom ")) a.push_back(Words(l)[1]);
      return a;
    }();
    Check_Template(dir / "nacl.inp", written, "F m -3 m", atoms);
    EXPECT_EQ(atoms.size(), 2u);
  }
}

}  // namespace

}  // namespace fourier_files_per_phase_test

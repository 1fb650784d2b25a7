// The bundled time-of-flight example: Na2Ca3Al2F14 with CaF2 from one POWGEN bank (counts per
// bin on logarithmic binning, read as counts per microsecond), refined from the published
// structures by the built console program in a scratch copy of examples/: scales, background,
// zero, cells, peak shape, and the coordinates and B of both phases. It must end normally with
// both Bragg R-factors below 10 % and every coordinate within 3 standard deviations of NAC.cif
// and CaF2.cif. The GSAS reader (format 12) and the multi-bank reader (format 14) refine it
// alike. The same bank refined together with an X-ray pattern of the sample
// (examples/nac_caf2_joint.pcr; the pattern simulated by make_nac_xray_data.py from the two CIFs)
// agrees with the published structures and with the simulation's widths.
#include "platform/format.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace nac_caf2_tof_test {

namespace {

using namespace end_to_end;

const std::string Job = "nac_caf2_tof", Data = "PG3_22048.gsa";

struct Site {
  std::string label;
  std::array<double, 4> value{}, esd{};  // x, y, z, B
};

// The atom blocks of the .sum file, phase after phase: "F1  0.13857(  10)  0.30597(   9) ...",
// each standard deviation in units of the value's last digit.
std::vector<std::vector<Site>> Sum_Sites(const std::vector<std::string>& sum) {
  std::vector<std::vector<Site>> phases;
  const std::regex number(R"(([-0-9.]+)\(\s*(\d+)\))");
  for (std::size_t i = 0; i < sum.size(); ++i) {
    if (sum[i].find("==> ATOM PARAMETERS:") == std::string::npos) continue;
    phases.emplace_back();
    for (std::size_t j = i + 3; j < sum.size() && !Words(sum[j]).empty(); ++j) {
      Site s;
      s.label = Words(sum[j])[0];
      auto it = std::sregex_iterator(sum[j].begin(), sum[j].end(), number);
      for (std::size_t k = 0; k < 4 && it != std::sregex_iterator(); ++k, ++it) {
        const std::string text = (*it)[1];
        const auto dot = text.find('.');
        const int decimals = dot == std::string::npos ? 0 : int(text.size() - dot - 1);
        s.value[k] = std::stod(text);
        s.esd[k] = std::stod((*it)[2]) * std::pow(10.0, -decimals);
      }
      phases.back().push_back(s);
    }
  }
  return phases;
}

// The number after `head` on the first line that starts with it, for each such line.
std::vector<double> Values_After(const std::vector<std::string>& lines, const std::string& head) {
  std::vector<double> v;
  for (const auto& l : lines)
    if (Starts(l, head)) v.push_back(std::stod(l.substr(head.size())));
  return v;
}

// The example's control file with its format code (the item under "Ins") and, when given,
// its number of cycles replaced, written as `name`.pcr in the scratch directory.
void Write_Variant(const std::string& name, const std::string& ins, const std::string& cycles = "") {
  auto lines = File_Lines(std::string(EXAMPLES_DIR) + "/" + Job + ".pcr");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (Starts(lines[i], "!Ipr Ppl")) {
      auto w = Words(lines[i + 1]);
      w.at(10) = ins;
      lines[i + 1].clear();
      for (const auto& item : w) lines[i + 1] += "   " + item;
    }
    if (Starts(lines[i], "!NCY") && !cycles.empty()) lines[i + 1] = " " + cycles + lines[i + 1].substr(3);
  }
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  Write_File(test_scratch::Path(name + ".pcr"), text);
}

TEST(EndToEndTimeOfFlight, RefinesBothPhasesWithTheirAtoms) {
  Copy_Example(Job + ".pcr");
  Copy_Example(Data);
  Run_And_Check_Normal_End(Job, Data);
  const auto sum = File_Lines(test_scratch::Path(Job + ".sum"));

  const auto bragg = Values_After(sum, " => Bragg R-factor:");
  ASSERT_EQ(bragg.size(), 2u);
  for (double r : bragg) EXPECT_LT(r, 10.0);

  // The deviations of a profile refinement are scaled by the run's Berar factor SCOR for the
  // serial correlation of neighbouring residuals (the .sum file says so).
  const auto scor = Values_After(sum, " => Scor:");
  ASSERT_EQ(scor.size(), 1u);
  EXPECT_GE(scor[0], 1.0);

  const auto phases = Sum_Sites(sum);
  ASSERT_EQ(phases.size(), 2u);
  const char* cifs[] = {"NAC.cif", "CaF2.cif"};
  for (std::size_t p = 0; p < 2; ++p) {
    const Structure cif = Read_Cif(std::string(EXAMPLES_DIR) + "/" + cifs[p]);
    ASSERT_EQ(phases[p].size(), cif.atoms.size()) << cifs[p];
    for (std::size_t a = 0; a < phases[p].size(); ++a) {
      const Site& s = phases[p][a];
      // NAC.cif names the sites as the control file does; CaF2.cif calls Ca and F CA1 and F2.
      const auto published = p == 0 ? cif.atoms.at(s.label) : std::next(cif.atoms.begin(), long(a))->second;
      for (std::size_t k = 0; k < 3; ++k) {
        const double allowed = s.esd[k] > 0.0 ? 3.0 * scor[0] * s.esd[k] : 1e-5;  // fixed by symmetry
        EXPECT_NEAR(s.value[k], published[k], allowed) << cifs[p] << " " << s.label << " coordinate " << k;
      }
      EXPECT_GT(s.value[3], 0.0) << s.label << " B";
      EXPECT_GT(s.esd[3], 0.0) << s.label << " B refined";
    }
  }
}

TEST(EndToEndTimeOfFlight, JointWithAnXRayPatternRefinesToThePublishedStructures) {
  const std::string job = "nac_caf2_joint";
  for (const std::string& name : {job + ".pcr", Data, std::string("nac_caf2_xray.dat")}) Copy_Example(name);
  const auto run = Run_Console(test_scratch::Dir(), {job});
  ASSERT_EQ(run.status, 0) << run.text;
  // A job of several patterns keeps one listing and one summary; the plot files take the
  // pattern's number.
  for (const char* file : {".out", ".sum", "_1.prf", "_2.prf"})
    EXPECT_TRUE(std::filesystem::exists(test_scratch::Path(job + file))) << file;
  const auto sum = File_Lines(test_scratch::Path(job + ".sum"));
  const auto out = File_Lines(test_scratch::Path(job + ".out"));
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& l) { return Starts(l, " =>  Convergence reached"); }));

  // Both phases in both patterns: four Bragg R-factors, and one weight fraction of each phase
  // (the X-ray pattern was simulated with the fractions the bank gives).
  const auto bragg = Values_After(sum, " => Bragg R-factor:");
  ASSERT_EQ(bragg.size(), 4u);
  for (double r : bragg) EXPECT_LT(r, 10.0);
  std::vector<double> fractions;
  for (const auto& l : sum)
    if (Starts(l, " => Bragg R-factor:")) fractions.push_back(std::stod(l.substr(l.find("Fract(%):") + 9)));
  ASSERT_EQ(fractions.size(), 4u);
  EXPECT_NEAR(fractions[0], fractions[2], 1.0);
  EXPECT_NEAR(fractions[1], fractions[3], 1.0);

  const auto scor = Values_After(sum, " => Scor:");
  ASSERT_EQ(scor.size(), 2u);
  const double berar = std::max(scor[0], scor[1]);
  const auto phases = Sum_Sites(sum);
  ASSERT_EQ(phases.size(), 2u);
  const Structure nac = Read_Cif(std::string(EXAMPLES_DIR) + "/NAC.cif");
  for (const Site& s : phases[0])
    for (std::size_t k = 0; k < 3; ++k) {
      const double allowed = s.esd[k] > 0.0 ? 3.0 * berar * s.esd[k] : 1e-5;
      EXPECT_NEAR(s.value[k], nac.atoms.at(s.label)[k], allowed) << s.label << " coordinate " << k;
    }

  // The X-ray widths: U, V, W and the Lorentzian Y the pattern was simulated with.
  std::map<std::string, std::array<double, 2>> refined;
  for (const auto& l : out) {
    const auto colon = l.find(" : "), open = l.find("( +/-");
    if (l.find("->  Parameter number") == std::string::npos || colon == std::string::npos || open == std::string::npos) continue;
    const auto w = Words(l.substr(colon + 3, open - colon - 3));
    if (w.size() == 2) refined[w[0]] = {std::stod(w[1]), std::stod(l.substr(open + 5))};
  }
  for (const auto& [name, value] : std::map<std::string, double>{
           {"U-Cagl_ph1_pat2", 0.004}, {"V-Cagl_ph1_pat2", -0.002}, {"W-Cagl_ph1_pat2", 0.002}, {"Y-cos_ph1_pat2", 0.012}}) {
    ASSERT_TRUE(refined.count(name)) << name;
    EXPECT_NEAR(refined[name][0], value, 3.0 * berar * refined[name][1]) << name;
  }

  // One weighted profile R-factor of both patterns, between the two patterns' own.
  const auto overall = Values_After(sum, " => Overall Rwp of all patterns (non-excluded points, not corrected for background): ");
  ASSERT_EQ(overall.size(), 1u);
  std::vector<double> rwp;
  for (std::size_t i = 0; i < sum.size(); ++i)
    if (Starts(sum[i], " ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS"))
      for (std::size_t j = i; j < sum.size(); ++j)
        if (Starts(sum[j], " => Rp:")) {
          rwp.push_back(std::stod(sum[j].substr(sum[j].find("Rwp:") + 4)));
          break;
        }
  ASSERT_EQ(rwp.size(), 2u);
  EXPECT_GT(overall[0], std::min(rwp[0], rwp[1]) - 0.006);
  EXPECT_LT(overall[0], std::max(rwp[0], rwp[1]) + 0.006);
}

TEST(EndToEndTimeOfFlight, BothReadersRefineAlike) {
  // Four cycles under each reader: the same points give the same refinement, digit for digit.
  Copy_Example(Data);
  Write_Variant("gsas", "12", " 4");
  Write_Variant("multibank", "14", " 4");
  std::vector<std::string> results[2];
  int k = 0;
  for (const char* job : {"gsas", "multibank"}) {
    const auto run = Run_Console(test_scratch::Dir(), {job, Data});
    ASSERT_EQ(run.status, 0) << run.text;
    const auto sum = File_Lines(test_scratch::Path(std::string(job) + ".sum"));
    bool in_results = false;
    for (const auto& l : sum) {
      if (l.find("==> RESULTS OF REFINEMENT") != std::string::npos) in_results = true;
      if (l.find("CPU Time") != std::string::npos) in_results = false;
      if (in_results) results[k].push_back(l);
    }
    ++k;
  }
  ASSERT_GT(results[0].size(), 50u);
  EXPECT_EQ(results[0], results[1]);
}

// The same bank with every count and its error a thousand times larger, as a longer run or a
// stronger source gives: the reflection list keeps its columns (Icalc, Iobs and Sigma reach
// millions) instead of running them together or printing asterisks.
TEST(EndToEndTimeOfFlight, ReflectionListKeepsItsColumnsAtMillionsOfCounts) {
  std::string data;
  bool points = false;
  for (const auto& line : File_Lines(std::string(EXAMPLES_DIR) + "/" + Data)) {
    const auto w = Words(line);
    if (points && w.size() == 3) {
      char text[96];
      std::snprintf(text, sizeof text, "%22.6f%22.6f%22.6f", std::stod(w[0]), 1000.0 * std::stod(w[1]),
                    1000.0 * std::stod(w[2]));
      data += std::string(text) + "\n";
      continue;
    }
    if (Starts(line, "BANK")) points = true;
    data += line + "\n";
  }
  Write_File(test_scratch::Path("strong.gsa"), data);
  Write_Variant("strong", "12", " 3");
  // The scales and the background of the model a thousand times larger too.
  std::string pcr;
  for (auto line : File_Lines(test_scratch::Path("strong.pcr"))) {
    if (Starts(line, "  0.3000E+04")) line.replace(0, 12, "  0.3000E+07");
    if (Starts(line, "   20000.000")) line.replace(0, 12, "20000000.000");
    pcr += line + "\n";
  }
  Write_File(test_scratch::Path("strong.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"strong", "strong.gsa"});
  ASSERT_EQ(run.status, 0) << run.text;
  // Rows of the final reflection lists: No. Code H K L Mult Hw TOF Icalc Iobs Sigma HwG HwL
  // ETA d-hkl TOF_alpha TOF_beta CORR.
  const auto out = File_Lines(test_scratch::Path("strong.out"));
  std::size_t rows = 0;
  double largest = 0.0;
  bool in_list = false;
  for (const auto& line : out) {
    if (line.find("Icalc       Iobs      Sigma") != std::string::npos) in_list = true;
    else if (in_list && Words(line).empty()) continue;
    else if (in_list && !std::isdigit(static_cast<unsigned char>(Words(line)[0][0]))) in_list = false;
    else if (in_list) {
      const auto w = Words(line);
      ASSERT_EQ(w.size(), 18u) << line;
      EXPECT_EQ(line.find('*'), std::string::npos) << line;
      for (std::size_t k = 8; k <= 10; ++k) largest = std::max(largest, std::abs(std::stod(w[k])));
      ++rows;
    }
  }
  EXPECT_GT(rows, 100u);
  EXPECT_GT(largest, 1.0e6);
}

// The CORR column of the reflection list holds each reflection's correction: with no absorption,
// extinction or preferred orientation, exp(-2 Bov s^2) = exp(-Bov / (2 d^2)) from the d-hkl of
// the same row, with a Bov of its own for each phase.
TEST(EndToEndTimeOfFlight, ReflectionListGivesEachReflectionsCorrection) {
  Copy_Example(Data);
  Write_Variant("corr", "12", " 1");
  const double bov[] = {0.8, 0.3};
  std::string pcr;
  int phase = 0;
  for (auto line : File_Lines(test_scratch::Path("corr.pcr"))) {
    if (Starts(line, "  0.3000E+04   0.0000   0.0000")) {
      char value[16];
      std::snprintf(value, sizeof value, "%6.4f", bov[phase++]);
      line.replace(24, 6, value);
    }
    pcr += line + "\n";
  }
  ASSERT_EQ(phase, 2);
  Write_File(test_scratch::Path("corr.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"corr", Data});
  ASSERT_EQ(run.status, 0) << run.text;
  const auto out = File_Lines(test_scratch::Path("corr.out"));
  std::size_t rows[2] = {0, 0};
  int list = -1;
  bool in_list = false;
  for (const auto& line : out) {
    // A phase's list starts under its name and may run over several pages, each with its heading.
    if (Starts(line, " Pattern#  1 Phase No.:")) ++list;
    if (line.find("TOF_alpha  TOF_beta     CORR") != std::string::npos) {
      in_list = true;
      continue;
    }
    const auto w = Words(line);
    if (!in_list || w.empty()) continue;
    if (!std::isdigit(static_cast<unsigned char>(w[0][0]))) {
      in_list = false;
      continue;
    }
    ASSERT_EQ(w.size(), 18u) << line;
    ASSERT_LT(list, 2) << line;
    const double d = std::stod(w[14]), corr = std::stod(w[17]);
    EXPECT_NEAR(corr, std::exp(-bov[list] / (2.0 * d * d)), 2e-6) << line;
    ++rows[list];
  }
  EXPECT_EQ(list, 1);
  EXPECT_GT(rows[0], 100u);
  EXPECT_GT(rows[1], 10u);
}

}  // namespace

// A peak shape of the other kind of pattern is refused on the line that gives it: a
// constant-wavelength shape for a time-of-flight phase (the Thompson-Cox-Hastings 7 excepted),
// a time-of-flight shape for a constant-wavelength pattern or phase.
TEST(EndToEndTimeOfFlight, PeakShapesOfTheOtherKindOfPatternAreRefused) {
  const std::string tof = console_test::File_Text(std::string(EXAMPLES_DIR) + "/" + Job + ".pcr");
  const std::string cw = console_test::File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string tof_phase = "1944.610   0   9   0", cw_phase = "233.770   0   5   0", cw_job = "   0   5   1";
  ASSERT_NE(tof.find(tof_phase), std::string::npos);
  ASSERT_NE(cw.find(cw_phase), std::string::npos);
  auto with = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const char* const tof_only = "is a time-of-flight shape: a constant-wavelength pattern takes 0 to 8, 11 or 12";
  const char* const cw_only = "is a constant-wavelength shape: a time-of-flight pattern takes 7, 9, 10 or 13";
  const struct {
    const char* what;
    bool time_of_flight;
    std::string pcr, message;
    int line;
  } cases[] = {
      {"pseudo-Voigt phase of a TOF pattern", true, with(tof, tof_phase, "1944.610   0   5   0"),
       std::string(" =>  Profile function Npr of phase 1 in pattern 1 = 5 ") + cw_only, 31},
      {"Gaussian phase of a TOF pattern", true, with(tof, tof_phase, "1944.610   0  12   0"),
       std::string(" =>  Profile function Npr of phase 1 in pattern 1 = 12 ") + cw_only, 31},
      {"back-to-back phase of a CW pattern", false, with(cw, cw_phase, "233.770   0   9   0"),
       std::string(" =>  Profile function Npr of phase 1 in pattern 1 = 9 ") + tof_only, 29},
      {"Ikeda-Carpenter pattern shape of a CW pattern", false, with(cw, cw_job, "   0  13   1"),
       std::string(" =>  Profile function Npr of pattern 1 = 13 ") + tof_only, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string job = c.time_of_flight ? Job : "nacl";
    const std::string data = c.time_of_flight ? Data : "nacl.dat";
    Copy_Example(data);
    Write_File(test_scratch::Path(job + ".pcr"), c.pcr);
    const auto run = Run_Console(test_scratch::Dir(), {job, data});
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_TRUE(Has_Line_Starting(run.output, c.message)) << run.text;
    EXPECT_TRUE(Has_Line_Starting(run.output, platform::Format("(A,I6,A)", " => Please check your input file at line: ", c.line, " !")))
        << run.text;
  }
  // The Thompson-Cox-Hastings shape stays a shape of time-of-flight phases.
  Write_File(test_scratch::Path(Job + ".pcr"), with(tof, tof_phase, "3806.880   0   7   0"));
  const auto run = Run_Console(test_scratch::Dir(), {Job, Data});
  EXPECT_FALSE(Has_Line_Starting(run.output, " =>  Profile function Npr")) << run.text;
}

}  // namespace nac_caf2_tof_test

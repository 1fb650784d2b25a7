// Every figure that README.md, examples/README.md and docs/USER_GUIDE.md quote for a bundled
// job comes from the run of that job here: one table, a row per figure, with the job, where
// its run gives the figure (listing, summary, screen, series table), the figure as the document
// prints it, and the text around it in the document.  A row checks both sides: the run must give
// the figure at the precision printed, and the document must still hold the text.  So a change
// that moves a figure fails with the document line to update, and a document edited away from
// what the run gives fails too.  One test per job, so that ctest runs the jobs side by side.
//
// To move a figure: change it in the row (figure and text) and in the document, in one change.
#include "platform/format.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace document_figures_test {

namespace {

using namespace end_to_end;

// A figure as a run gives it: a value, with its standard deviation when it has one.
struct Figure {
  double value = 0.0, esd = -1.0;
};
using Reader = std::function<std::optional<Figure>(const std::string& dir)>;

std::optional<double> Number(const std::string& text) {
  std::istringstream in(text);
  double x = 0.0;
  if (in >> x) return x;
  return std::nullopt;
}

// The number right after `head` on the n-th line (from 1; 0: the last) of the file that
// holds `key` (`head` itself when no key is given).
Reader After(const std::string& file, const std::string& head, int n = 1, const std::string& key = "") {
  return [=](const std::string& dir) -> std::optional<Figure> {
    const std::string line_key = key.empty() ? head : key;
    std::optional<Figure> found;
    int seen = 0;
    for (const auto& line : File_Lines(dir + "/" + file)) {
      if (line.find(line_key) == std::string::npos) continue;
      const auto at = line.find(head, line.find(line_key));
      if (at == std::string::npos) continue;
      const auto x = Number(line.substr(at + head.size()));
      if (!x) continue;
      ++seen;
      if (n == 0 || seen == n) found = Figure{*x};
      if (seen == n) break;
    }
    return found;
  };
}

// The cycle at which the run converged, from its screen.
Reader Cycles(const std::string& screen) { return After(screen, " => Convergence reached at this CYCLE !!!!: CYCLE No.", 0); }

// The chi2 the run ends at, from its screen.
Reader Global_Chi2(const std::string& screen) { return After(screen, "=> Global user-weigthed Chi2 (Bragg contrib.):", 0); }

// A word ("Rp", "Rwp", "Rexp", "Chi2") of the summary's R-factors of a pattern: over all
// non-excluded points or over the points with Bragg contributions, the factors not corrected
// for background or the conventional ones.
enum class Points { All, Bragg };
enum class Factors { Not_Corrected, Conventional };
Reader R_Factor(const std::string& sum, int pattern, Points points, Factors factors, const std::string& word) {
  return [=](const std::string& dir) -> std::optional<Figure> {
    const std::string block = platform::Format("(A,I3)",
                                               points == Points::All ? " ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS FOR PATTERN:"
                                                                     : " ==> RELIABILITY FACTORS FOR POINTS WITH BRAGG CONTRIBUTIONS FOR PATTERN:",
                                               pattern);
    const std::string heading = factors == Factors::Conventional ? " => Conventional Rietveld R-factors for Pattern:"
                                                                 : " =>  R-factors (not corrected for background) for Pattern:";
    const auto lines = File_Lines(dir + "/" + sum);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] != block) continue;
      for (std::size_t j = i + 1; j + 1 < lines.size(); ++j) {
        if (!Starts(lines[j], heading)) continue;
        const std::string& values = lines[j + 1];
        const auto at = values.find(" " + word + ":");
        if (at == std::string::npos) return std::nullopt;
        if (const auto x = Number(values.substr(at + word.size() + 2))) return Figure{*x};
        return std::nullopt;
      }
    }
    return std::nullopt;
  };
}

// The final value and deviation of a refined parameter, from the listing.
Reader Parameter(const std::string& out, const std::string& name) {
  return [=](const std::string& dir) -> std::optional<Figure> {
    const auto [value, esd] = Final_Value(dir + "/" + out, name);
    if (esd < 0.0) return std::nullopt;
    return Figure{value, esd};
  };
}

// How far below a reference the figure of another reader lies, in percent (a cell against its
// certified value, or against the cell of another run).
Reader Percent_Below(Reader read, Reader reference) {
  return [=](const std::string& dir) -> std::optional<Figure> {
    const auto f = read(dir), r = reference(dir);
    if (!f || !r) return std::nullopt;
    return Figure{100.0 * (r->value - f->value) / r->value};
  };
}
Reader Percent_Below(Reader read, double reference) {
  return Percent_Below(std::move(read), [=](const std::string&) { return std::optional<Figure>(Figure{reference}); });
}

// How many of its standard deviations in the run `to` a parameter moved from the run `from`.
Reader Deviations_Moved(const std::string& from, const std::string& to, const std::string& name) {
  return [=](const std::string& dir) -> std::optional<Figure> {
    const auto a = Final_Value(dir + "/" + from, name), b = Final_Value(dir + "/" + to, name);
    if (a.second < 0.0 || !(b.second > 0.0)) return std::nullopt;
    return Figure{std::fabs(b.first - a.first) / b.second};
  };
}

// The largest distance, in its standard deviations there, of a parameter refined in the run
// `to` from its value in the run `from`, over every parameter both refine.
Reader Largest_Deviations_Apart(const std::string& from, const std::string& to) {
  return [=](const std::string& dir) -> std::optional<Figure> {
    const auto a = Final_Values(dir + "/" + from), b = Final_Values(dir + "/" + to);
    std::optional<Figure> largest;
    for (const auto& [name, v] : b) {
      const auto at = a.find(name);
      if (at == a.end() || !(v.second > 0.0)) continue;
      const double d = std::fabs(v.first - at->second.first) / v.second;
      if (!largest || d > largest->value) largest = Figure{d};
    }
    return largest;
  };
}

// A column of the row of a data file in a series table.
Reader Series_Table(const std::string& tsv, const std::string& data_file, const std::string& column) {
  return [=](const std::string& dir) -> std::optional<Figure> {
    const auto lines = File_Lines(dir + "/" + tsv);
    if (lines.empty()) return std::nullopt;
    auto cells = [](const std::string& line) {
      std::vector<std::string> c;
      std::istringstream in(line);
      for (std::string s; std::getline(in, s, '\t');) c.push_back(s);
      return c;
    };
    const auto head = cells(lines[0]);
    for (std::size_t r = 1; r < lines.size(); ++r) {
      const auto row = cells(lines[r]);
      if (row.empty() || row[0] != data_file) continue;
      for (std::size_t c = 0; c < head.size() && c < row.size(); ++c)
        if (head[c] == column)
          if (const auto x = Number(row[c])) return Figure{*x};
    }
    return std::nullopt;
  };
}

// The figure in the form of the document's text: as many decimals as it prints, the sign when
// it prints "+", and a deviation in parentheses in units of the last decimal when it prints one.
// A figure printed with an exponent ("-6.2474E-02") is formed as the listing forms it.
std::string Printed_Like(const std::string& printed, const Figure& f) {
  const auto open = printed.find('(');
  const auto exponent = printed.find('E');
  const std::string number = printed.substr(0, std::min(open, exponent));
  const auto point = number.find('.');
  const int decimals = point == std::string::npos ? 0 : int(number.size() - point - 1);
  char text[64];
  std::snprintf(text, sizeof text, exponent == std::string::npos ? "%.*f" : "%.*E", decimals, f.value);
  std::string result = (number[0] == '+' && f.value >= 0.0 ? "+" : "") + std::string(text);
  if (open != std::string::npos) {
    std::snprintf(text, sizeof text, "(%.0f)", f.esd * std::pow(10.0, decimals));
    result += text;
  }
  return result;
}

// The documents, their whitespace folded to single blanks (a quote may run over a line break),
// with the line each folded character came from.
struct Document {
  std::string name, text;
  std::vector<int> line_of;
};

Document Folded(const std::string& name) {
  Document d{name, "", {}};
  int number = 0;
  for (const auto& line : File_Lines(std::string(EXAMPLES_DIR) + "/../" + name)) {
    ++number;
    for (char c : line + "\n") {
      const bool blank = c == ' ' || c == '\n' || c == '\t';
      if (blank && (d.text.empty() || d.text.back() == ' ')) continue;
      d.text += blank ? ' ' : c;
      d.line_of.push_back(number);
    }
  }
  return d;
}

std::string Folded_Text(const std::string& s) {
  std::string t;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (t.empty() || t.back() == ' ')) continue;
    t += blank ? ' ' : c;
  }
  return t;
}

const char* const Guide = "docs/USER_GUIDE.md";
const char* const Examples = "examples/README.md";

// One figure: what gives it, as the document prints it, and where the document quotes it.
struct Row {
  Reader read;
  std::string printed;  // the figure as the document prints it: "1.07", "3.299(6)", "14"
  const char* document;
  std::string quote;    // the document's text around it, holding `printed`
};

// One run of a job: the arguments, replacements made in the control file before it, and the
// name its listings, summary, screen and distance listing of phase 1 are kept under (name.out,
// name.sum, name.screen, name_1.dis).
struct Step {
  std::string kept_as;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> edits = {};
  // A refinement quoted from must have converged (a figure of 60 cycles that had not was once
  // quoted as the job's end). A step quoted for what its first cycles print, or whose quotes say
  // that it did not converge, is marked false.
  bool converges = true;
};

struct Job_Figures {
  std::string name;
  std::vector<std::string> files;  // copied from examples/
  std::vector<Step> steps;
  std::vector<Row> rows;
};

std::string Seed_Line(int seed) {
  return " 20.00000   0.9000  0.01000       50        2        0            " + std::to_string(seed);
}

// The bundled search takes seed 3.
Step Seed(int seed) {
  return {"seed" + std::to_string(seed), {"aminoquinoline_sa", "aminoquinoline_pm1_cltr"}, {{Seed_Line(3), Seed_Line(seed)}}};
}

Reader Annealing_R(int seed) { return After("seed" + std::to_string(seed) + ".screen", "Sol#: 1 <R-factor(F2)>:"); }

// The zero-point line of lab6.pcr (zero held, the displacement SyCos refined) and that line
// with the zero refined too; the certified cell of SRM 660c.
const std::string Lab6_Zero_Line = "  0.00000    0.0 -0.07000   11.0";
const std::string Lab6_Both = "  0.00000  161.0 -0.07000   11.0";
constexpr double SRM_660c = 4.156826;

// The starting U, V, W of pbso4_cwn.pcr, and the field of pbso4_xra.pcr that ends in its Cthm.
const std::string Pbso4_Widths = "   0.200000  -0.300000   0.200000";
const std::string Pbso4_Xra_Cthm = "80.000 15.0000  0.8000";

// pbso4_cwn.pcr with the distance and bond-valence lines of its phase: Jdi 3, the longest
// distance `dmax`, the species of PbSO4 at the tolerance `tolerance` (percent), and each atom's
// species number in its Spc column.
std::vector<std::pair<std::string, std::string>> Pbso4_Bond_Valence(const std::string& dmax, const std::string& tolerance) {
  std::vector<std::pair<std::string, std::string>> edits = {
      {"   5   0   0 0.0 0.0 1.0   0   0   0   0   0       1213.040   0   5   0\n",
       "   5   0   0 0.0 0.0 1.0   0   0   0   0   0       1213.040   0   5   1\n"
       "!Jvi Jdi Hel Sol Mom Ter  Brind   RMua   RMub   RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains\n"
       "   0   3   0   0   0   0  1.0000  0.0000  0.0000  0.0000    1    0    0    0\n"
       "!Max_dst(dist) (angles)  Bond-Valence Calc.\n   " + dmax + "   2.6000  BVS\n"
       "!N_cations N_anions Tolerance(%)\n   2   1  " + tolerance + "\nPB+2 S+6\nO-2\n"}};
  const std::pair<const char*, const char*> species[] = {
      {"0.50000   0   0   0    0\n                  71.00", "1"}, {"0.50000   0   0   0    0\n                  91.00", "2"},
      {"0.50000   0   0   0    0\n                 111.00", "3"}, {"0.50000   0   0   0    0\n                 131.00", "3"},
      {"1.00000   0   0   0    0\n                 151.00", "3"}};
  for (const auto& [line, number] : species) {
    std::string to = line;
    to.replace(to.find("    0\n"), 6, "    " + std::string(number) + "\n");
    edits.push_back({line, to});
  }
  return edits;
}

const Points All = Points::All;
const Factors Raw = Factors::Not_Corrected, Conventional = Factors::Conventional;

const std::vector<Job_Figures>& Table() {
  static const std::vector<Job_Figures> table = {
      {"nacl", {"nacl.pcr", "nacl.dat"}, {{"nacl", {"nacl", "nacl.dat"}}},
       {
           {R_Factor("nacl.sum", 1, All, Raw, "Chi2"), "1.07", Examples, "It ends at chi2 1.07 over all points, Bragg R 1.3 %"},
           {After("nacl.sum", " => Bragg R-factor:"), "1.3", Examples, "It ends at chi2 1.07 over all points, Bragg R 1.3 %"},
           // The screen's Bragg R of the last cycle against the final block's.
           {After("nacl.screen", " =>    Bragg R-factor:", 0), "1.409", Guide,
            "`nacl` ends with 1.409 on the screen and 1.30 in the final block"},
           {After("nacl.sum", " => Bragg R-factor:"), "1.30", Guide, "`nacl` ends with 1.409 on the screen and 1.30 in the final block"},
       }},
      {"cuo_neutron", {"cuo_neutron.pcr", "cuo_neutron.dat"}, {{"cuo_neutron", {"cuo_neutron", "cuo_neutron.dat"}}},
       {
           {Cycles("cuo_neutron.screen"), "7", Examples, "It converges in 7 cycles at Rwp 7.8 % (Rexp 7.8 %)"},
           {R_Factor("cuo_neutron.sum", 1, All, Conventional, "Rwp"), "7.8", Examples, "at Rwp 7.8 % (Rexp 7.8 %)"},
           {R_Factor("cuo_neutron.sum", 1, All, Conventional, "Rexp"), "7.8", Examples, "at Rwp 7.8 % (Rexp 7.8 %)"},
           {Parameter("cuo_neutron.out", "Y_O_ph1"), "0.4182(2)", Examples, "with O y 0.4182(2) against the simulated 0.4184"},
       }},
      {"lab6",
       {"lab6.pcr", "NIST660CBI.gsas"},
       {{"first", {"lab6", "NIST660CBI.gsas"}},
        {"again", {"lab6", "NIST660CBI.gsas"}},
        // The variants the README compares: a zero refined beside the displacement, a zero in
        // its place (which takes some 100 cycles to converge: its figures after 60 are those of
        // no end), and both with 15-40 deg excluded.
        {"both", {"lab6", "NIST660CBI.gsas"}, {{"\n      15    !Number", "\n      16    !Number"}, {Lab6_Zero_Line, Lab6_Both}}},
        {"zero", {"lab6", "NIST660CBI.gsas"}, {{Lab6_Zero_Line, "  0.00000   11.0  0.00000    0.0"}, {"\n 60  0.10  1.00", "\n300  0.10  1.00"}}},
        {"excluded",
         {"lab6", "NIST660CBI.gsas"},
         {{"\n      15    !Number", "\n      16    !Number"},
          {Lab6_Zero_Line, Lab6_Both},
          {"\n   0   5   1   0   0   0", "\n   0   5   1   0   1   0"},
          {"   0.000   0.000\n!\n!\n", "   0.000   0.000\n!\n      15.00       40.00\n!\n"}}}},
       {
           {Cycles("first.screen"), "26", Examples, "It converges in 26 cycles at chi2 3.44;"},
           {Global_Chi2("first.screen"), "3.44", Examples, "It converges in 26 cycles at chi2 3.44;"},
           {Cycles("again.screen"), "10", Examples, "the rewritten file run once more converges in 10 cycles at the same chi2"},
           {Global_Chi2("again.screen"), "3.44", Examples,
            "converges in 26 cycles at chi2 3.44; the rewritten file run once more converges in 10 cycles at the same chi2"},
           {R_Factor("first.sum", 1, All, Raw, "Chi2"), "2.34", Examples, "over every non-excluded point) is 2.34"},
           {Parameter("first.out", "Cell_A_ph1_pat1"), "4.15664", Examples, "The cell ends at 4.15664 A either way"},
           {Parameter("again.out", "Cell_A_ph1_pat1"), "4.15664", Examples, "The cell ends at 4.15664 A either way"},
           {Percent_Below(Parameter("first.out", "Cell_A_ph1_pat1"), SRM_660c), "0.004", Examples,
            "The cell ends at 4.15664 A either way, 0.004 % below the certified 4.156826 A"},
           {Cycles("zero.screen"), "133", Examples, "(as the job once did: it converges in 133 cycles with -0.092 deg)"},
           {Parameter("zero.out", "Zero_pat1"), "-0.092", Examples, "(as the job once did: it converges in 133 cycles with -0.092 deg)"},
           {Percent_Below(Parameter("zero.out", "Cell_A_ph1_pat1"), SRM_660c), "0.030", Examples,
            "leaves the cell 0.030 % low, 4.15557 A"},
           {Parameter("zero.out", "Cell_A_ph1_pat1"), "4.15557", Examples, "leaves the cell 0.030 % low, 4.15557 A"},
           {Global_Chi2("zero.screen"), "3.39", Examples, "at chi2 3.39 (the job's 3.44)"},
           {Global_Chi2("first.screen"), "3.44", Examples, "at chi2 3.39 (the job's 3.44)"},
           {Parameter("both.out", "Zero_pat1"), "-0.110", Examples, "(zero -0.110, displacement +0.017 deg, cell 0.035 % low)"},
           {Parameter("both.out", "SyCos_pat1"), "+0.017", Examples, "(zero -0.110, displacement +0.017 deg, cell 0.035 % low)"},
           {Percent_Below(Parameter("both.out", "Cell_A_ph1_pat1"), SRM_660c), "0.035", Examples,
            "(zero -0.110, displacement +0.017 deg, cell 0.035 % low)"},
           {Parameter("excluded.out", "Zero_pat1"), "0.0029(134)", Examples,
            "this job itself gives a zero of 0.0029(134) deg, a displacement of -0.0889(128) deg and a cell of 4.15671(15) A"},
           {Parameter("excluded.out", "SyCos_pat1"), "-0.0889(128)", Examples,
            "this job itself gives a zero of 0.0029(134) deg, a displacement of -0.0889(128) deg and a cell of 4.15671(15) A"},
           {Parameter("excluded.out", "Cell_A_ph1_pat1"), "4.15671(15)", Examples,
            "this job itself gives a zero of 0.0029(134) deg, a displacement of -0.0889(128) deg and a cell of 4.15671(15) A"},
       }},
      {"nac_caf2_tof", {"nac_caf2_tof.pcr", "PG3_22048.gsa"}, {{"tof", {"nac_caf2_tof", "PG3_22048.gsa"}}},
       {
           {Cycles("tof.screen"), "18", Examples, "converges in 18 cycles at Rwp 4.6 %,"},
           {R_Factor("tof.sum", 1, All, Raw, "Rwp"), "4.6", Examples,
            "at Rwp 4.6 %, Bragg R 2.6 % (Na2Ca3Al2F14) and 4.5 % (CaF2)"},
           {After("tof.sum", " => Bragg R-factor:", 1), "2.6", Examples, "Bragg R 2.6 % (Na2Ca3Al2F14) and 4.5 % (CaF2)"},
           {After("tof.sum", " => Bragg R-factor:", 2), "4.5", Examples, "Bragg R 2.6 % (Na2Ca3Al2F14) and 4.5 % (CaF2)"},
           {R_Factor("tof.sum", 1, All, Raw, "Rwp"), "4.6", Examples, "Rwp 5.2 % (the bundled job 4.6 %)"},
           {R_Factor("tof.sum", 1, All, Raw, "Rwp"), "4.6", Guide, "converges at Rwp 5.2 % (the bundled job, whose beta0 is refined, 4.6 %)"},
       }},
      {"nac_caf2_tof_exp", {"nac_caf2_tof_exp.pcr", "PG3_22048.gsa"}, {{"exp", {"nac_caf2_tof_exp", "PG3_22048.gsa"}}},
       {
           {Cycles("exp.screen"), "13", Examples, "it converges in 13 cycles at Rwp 5.2 %"},
           {R_Factor("exp.sum", 1, All, Raw, "Rwp"), "5.2", Examples, "it converges in 13 cycles at Rwp 5.2 %"},
           {R_Factor("exp.sum", 1, All, Raw, "Rwp"), "5.2", Guide, "converges at Rwp 5.2 % (the bundled job"},
           {Parameter("exp.out", "Cell_A_ph1_pat1"), "10.2518", Examples, "Na2Ca3Al2F14 a = 10.2518 A against 10.251218 A"},
           {Parameter("exp.out", "Cell_A_ph1_pat1"), "10.2518", Guide, "Na2Ca3Al2F14 10.2518 A against the file's own"},
           {Parameter("exp.out", "Cell_A_ph2_pat1"), "5.4649", Examples, "CaF2 5.4649 A against 5.464617 A"},
       }},
      {"lactose_pm",
       {"lactose_pm.pcr", "lactose_synchrotron.xye", "BNL-II.instprm"},
       {{"lactose", {"lactose_pm", "lactose_synchrotron.xye"}},
        // The rewritten file run once more.
        {"rerun", {"lactose_pm", "lactose_synchrotron.xye"}},
        // S_L and D_L refined on top, with one codeword.
        {"asymmetry",
         {"lactose_pm", "lactose_synchrotron.xye"},
         {{"\n      11    !Number", "\n      12    !Number"},
          {"     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00\n!  2Th1",
           "     0.00     0.00     0.00     0.00     0.00     0.00   121.00   121.00\n!  2Th1"}}}},
       {
           {Cycles("lactose.screen"), "57", Examples, "It converges after 57 cycles"},
           {Cycles("lactose.screen"), "57", Guide, "it converges after 57 cycles"},
           {R_Factor("lactose.sum", 1, All, Raw, "Rwp"), "16.8", Examples, "at Rwp 16.8 % (Rexp 2.3 %)"},
           {R_Factor("lactose.sum", 1, All, Raw, "Rexp"), "2.3", Examples, "at Rwp 16.8 % (Rexp 2.3 %)"},
           {R_Factor("lactose.sum", 1, All, Raw, "Rwp"), "16.8", Guide, "at Rwp 16.8 % (Rexp 2.3 %: the"},
           {R_Factor("lactose.sum", 1, All, Raw, "Rexp"), "2.3", Guide, "at Rwp 16.8 % (Rexp 2.3 %: the"},
           {R_Factor("rerun.sum", 1, All, Raw, "Rwp"), "16.8", Examples, "the rewritten file run once more at 16.8 %"},
           {R_Factor("rerun.sum", 1, All, Raw, "Rwp"), "16.8", Guide, "the rewritten file run once more at 16.8 %"},
           {Parameter("lactose.out", "Cell_A_ph1_pat1"), "7.940", Examples, "a 7.940, b 21.583, c 4.817 A, beta 109.75 deg;"},
           {Parameter("lactose.out", "Cell_B_ph1_pat1"), "21.583", Examples, "a 7.940, b 21.583, c 4.817 A, beta 109.75 deg;"},
           {Parameter("lactose.out", "Cell_C_ph1_pat1"), "4.817", Examples, "a 7.940, b 21.583, c 4.817 A, beta 109.75 deg;"},
           {Parameter("lactose.out", "Cell_E_ph1_pat1"), "109.75", Examples, "a 7.940, b 21.583, c 4.817 A, beta 109.75 deg;"},
           {Parameter("lactose.out", "Cell_A_ph1_pat1"), "7.940", Guide, "with a 7.940, b 21.583, c 4.817 A, beta 109.75 deg."},
           {Parameter("lactose.out", "Cell_B_ph1_pat1"), "21.583", Guide, "with a 7.940, b 21.583, c 4.817 A, beta 109.75 deg."},
           {Parameter("lactose.out", "Cell_C_ph1_pat1"), "4.817", Guide, "with a 7.940, b 21.583, c 4.817 A, beta 109.75 deg."},
           {Parameter("lactose.out", "Cell_E_ph1_pat1"), "109.75", Guide, "with a 7.940, b 21.583, c 4.817 A, beta 109.75 deg."},
           {Parameter("asymmetry.out", "SL_asym_ph1_pat1"), "0.01390", Guide, "moves them only from 0.01322 to 0.01390"},
       }},
      {"nac_caf2_joint",
       {"nac_caf2_joint.pcr", "PG3_22048.gsa", "nac_caf2_xray.dat"},
       {{"joint", {"nac_caf2_joint"}}},
       {
           {R_Factor("joint.sum", 1, All, Raw, "Rwp"), "4.6", Examples, "It converges at Rwp 4.6 % (bank) and 4.5 % (X-rays), overall Rwp 4.57 %"},
           {R_Factor("joint.sum", 2, All, Raw, "Rwp"), "4.5", Examples, "It converges at Rwp 4.6 % (bank) and 4.5 % (X-rays), overall Rwp 4.57 %"},
           {After("joint.sum", " => Overall Rwp of all patterns (non-excluded points, not corrected for background):"), "4.57",
            Examples, "overall Rwp 4.57 %"},
           {R_Factor("joint.sum", 1, All, Raw, "Rwp"), "4.6", Guide, "The example ends at Rwp 4.6 % (bank) and 4.5 % (X-rays), 4.57 % overall"},
           {R_Factor("joint.sum", 2, All, Raw, "Rwp"), "4.5", Guide, "The example ends at Rwp 4.6 % (bank) and 4.5 % (X-rays), 4.57 % overall"},
           {After("joint.sum", " => Overall Rwp of all patterns (non-excluded points, not corrected for background):"), "4.57",
            Guide, "and 4.5 % (X-rays), 4.57 % overall"},
           {After("joint.sum", "Fract(%):", 1), "96.6", Examples, "with the same weight fractions from both patterns (96.6 % and 3.4 %)"},
           {After("joint.sum", "Fract(%):", 2), "3.4", Examples, "with the same weight fractions from both patterns (96.6 % and 3.4 %)"},
           {After("joint.sum", "Fract(%):", 3), "96.6", Examples, "with the same weight fractions from both patterns (96.6 % and 3.4 %)"},
           {After("joint.sum", "Fract(%):", 4), "3.4", Examples, "with the same weight fractions from both patterns (96.6 % and 3.4 %)"},
           {After("joint.sum", "Fract(%):", 1), "96.6", Guide, "same weight fractions from both patterns (96.6 % and 3.4 %)"},
           {After("joint.sum", "Fract(%):", 4), "3.4", Guide, "same weight fractions from both patterns (96.6 % and 3.4 %)"},
       }},
      {"cuo_sxtal", {"cuo_sxtal.pcr", "cuo_sxtal.int"}, {{"sxtal", {"cuo_sxtal", "cuo_sxtal.int"}}},
       {
           {Cycles("sxtal.screen"), "5", Examples, "It converges in 5 cycles at chi2 0.94, RF2 2.3 %"},
           {After("sxtal.sum", " =>    Chi2(Intens):"), "0.94", Examples, "It converges in 5 cycles at chi2 0.94, RF2 2.3 %"},
           {After("sxtal.sum", " =>    RF2 -factor :"), "2.3", Examples, "It converges in 5 cycles at chi2 0.94, RF2 2.3 %"},
           {Cycles("sxtal.screen"), "5", Guide, "The example converges in 5 cycles at chi2 0.94, RF2 2.3 %"},
           {After("sxtal.sum", " =>    Chi2(Intens):"), "0.94", Guide, "The example converges in 5 cycles at chi2 0.94, RF2 2.3 %"},
           {After("sxtal.sum", " =>    RF2 -factor :"), "2.3", Guide, "The example converges in 5 cycles at chi2 0.94, RF2 2.3 %"},
       }},
      {"lamno3_magnetic",
       {"lamno3_magnetic.pcr", "lamno3_magnetic_group.pcr", "lamno3_magnetic_ops.pcr", "LaMnO3_50k.gsas"},
       {{"magnetic", {"lamno3_magnetic", "LaMnO3_50k.gsas"}},
        {"group", {"lamno3_magnetic_group", "LaMnO3_50k.gsas"}},
        {"ops", {"lamno3_magnetic_ops", "LaMnO3_50k.gsas"}}},
       {
           {Parameter("magnetic.out", "Rx_Mn_ph1"), "3.50(2)", Examples, "The Mn moment refines to 3.50(2) muB along a"},
           {Parameter("group.out", "Rx_Mn_ph1"), "3.50(2)", Examples, "the same refinement, Mn 3.50(2) muB along a"},
           {Parameter("ops.out", "Rx_Mn_ph1"), "3.50(2)", Examples, "the same refinement, Mn 3.50(2) muB along a"},
           {Parameter("magnetic.out", "Rx_Mn_ph1"), "3.50(2)", Guide, "the three give one refinement (Mn 3.50(2) muB along"},
           {Parameter("group.out", "Rx_Mn_ph1"), "3.50(2)", Guide, "the three give one refinement (Mn 3.50(2) muB along"},
           {Parameter("ops.out", "Rx_Mn_ph1"), "3.50(2)", Guide, "the three give one refinement (Mn 3.50(2) muB along"},
       }},
      {"perovskite_k100",
       {"perovskite_k100.pcr", "perovskite_k100_group.pcr", "perovskite_k100.dat"},
       {{"k100", {"perovskite_k100", "perovskite_k100.dat"}}, {"group", {"perovskite_k100_group", "perovskite_k100.dat"}}},
       {
           {Parameter("k100.out", "Ry_Mn_ph1"), "3.299(6)", Examples, "My ends at 3.299(6) muB against the simulated 3.30"},
           {Parameter("k100.out", "Ry_Mn_ph1"), "3.299(6)", Guide, "2 muB to 3.299(6) muB (simulated 3.30)"},
           {R_Factor("k100.sum", 1, All, Conventional, "Rwp"), "6.5", Examples, "conventional Rwp 6.5 % (Rexp 6.6 %)"},
           {R_Factor("k100.sum", 1, All, Conventional, "Rexp"), "6.6", Examples, "conventional Rwp 6.5 % (Rexp 6.6 %)"},
           // The group's file "gives the same fit".
           {Parameter("group.out", "Ry_Mn_ph1"), "3.299(6)", Examples, "My ends at 3.299(6) muB against the simulated 3.30"},
           {R_Factor("group.sum", 1, All, Conventional, "Rwp"), "6.5", Examples, "conventional Rwp 6.5 % (Rexp 6.6 %)"},
       }},
      {"aminoquinoline",
       {"aminoquinoline_pm.pcr", "aminoquinoline_sa.pcr", "aminoquinoline_rb.pcr", "aminoquinoline_xray.dat"},
       {{"pm", {"aminoquinoline_pm", "aminoquinoline_xray.dat"}},
        Seed(1), Seed(2), Seed(3), Seed(4), Seed(5), Seed(6), Seed(7), Seed(8),
        {"rb", {"aminoquinoline_rb", "aminoquinoline_xray.dat"}}},
       {
           {Annealing_R(3), "2.0", Examples, "(seed 3: R(F^2) 2.0 %)"},
           {Annealing_R(3), "2.0", Guide, "(seeds 3, 5, 6, 7 and 8, R(F^2) 1.9 to 2.0 %; the bundled file"},
           {Annealing_R(5), "1.9", Guide, "(seeds 3, 5, 6, 7 and 8, R(F^2) 1.9 to 2.0 %; the bundled file"},
           {Annealing_R(6), "2.0", Guide, "(seeds 3, 5, 6, 7 and 8, R(F^2) 1.9 to 2.0 %; the bundled file"},
           {Annealing_R(7), "1.9", Guide, "(seeds 3, 5, 6, 7 and 8, R(F^2) 1.9 to 2.0 %; the bundled file"},
           {Annealing_R(8), "2.0", Guide, "(seeds 3, 5, 6, 7 and 8, R(F^2) 1.9 to 2.0 %; the bundled file"},
           {Annealing_R(1), "4.3", Guide, "(seeds 1 and 4, 4.3 and 4.4 %; 2, 8.7 %)"},
           {Annealing_R(4), "4.4", Guide, "(seeds 1 and 4, 4.3 and 4.4 %; 2, 8.7 %)"},
           {Annealing_R(2), "8.7", Guide, "(seeds 1 and 4, 4.3 and 4.4 %; 2, 8.7 %)"},
           {R_Factor("rb.sum", 1, All, Conventional, "Chi2"), "1.01", Examples, "ends at chi2 1.01 with every atom"},
           {Cycles("rb.screen"), "6", Guide, "The bundled fit converges in 6 cycles at chi2 1.01 (Rwp 14.9 %, Rexp 14.8 %"},
           {R_Factor("rb.sum", 1, All, Conventional, "Chi2"), "1.01", Guide,
            "The bundled fit converges in 6 cycles at chi2 1.01 (Rwp 14.9 %, Rexp 14.8 %"},
           {R_Factor("rb.sum", 1, All, Conventional, "Rwp"), "14.9", Guide,
            "The bundled fit converges in 6 cycles at chi2 1.01 (Rwp 14.9 %, Rexp 14.8 %"},
           {R_Factor("rb.sum", 1, All, Conventional, "Rexp"), "14.8", Guide,
            "The bundled fit converges in 6 cycles at chi2 1.01 (Rwp 14.9 %, Rexp 14.8 %"},
       }},
      {"pbso4_instrument",
       {"pbso4_cwn.pcr", "PBSO4.CWN"},
       {{"bundled", {"pbso4_cwn", "PBSO4.CWN"}},
        // The terms of inst_d1a.prm in place of the starting zero, Shape1 and U, V, W.
        {"prm",
         {"pbso4_cwn", "PBSO4.CWN"},
         {{"  0.00000   21.0  0.00000", "-0.00100   21.0  0.00000"},
          {"  0.10000E+01   0.10000", "  0.10000E+01   0.00000"},
          {Pbso4_Widths, "   0.196316  -0.421658   0.361319"}}},
        // The nominal wavelength of the data set.
        {"nominal", {"pbso4_cwn", "PBSO4.CWN"}, {{" 1.912100 1.912100", " 1.909000 1.909000"}}},
        // W at 0.05 and the widths held (their numbers given to the parameters after them), one
        // cycle: the line quoted is the first cycle's (with the repair to a width of 1e-10 the
        // cycles after it drove the scale down with 111 peaks of no width, and the run stopped
        // at a singular matrix).
        {"widths_held",
         {"pbso4_cwn", "PBSO4.CWN"},
         {{Pbso4_Widths, "   0.200000  -0.300000   0.050000"},
          {" 20  0.10  1.00  1.00  1.00  1.00", "  1  0.10  1.00  1.00  1.00  1.00"},
          {"    231.000    241.000    251.000", "      0.000      0.000      0.000"},
          {"  261.00000  271.00000  281.00000", "  231.00000  241.00000  251.00000"},
          {"     0.00     0.00   291.00     0.00", "     0.00     0.00   261.00     0.00"},
          {"   301.00   211.00", "   271.00   211.00"},
          {"      30    !Number", "      27    !Number"}},
         false}},
       {
           {Largest_Deviations_Apart("bundled.out", "prm.out"), "0.01", Guide,
            "the job converges to the bundled job's values within 0.01 standard deviations (chi2 3.90, the zero -0.105 deg"},
           {R_Factor("prm.sum", 1, All, Raw, "Chi2"), "3.90", Guide, "(chi2 3.90, the zero -0.105 deg"},
           {Parameter("prm.out", "Zero_pat1"), "-0.105", Guide, "(chi2 3.90, the zero -0.105 deg"},
           {Parameter("bundled.out", "Cell_A_ph1_pat1"), "8.4804", Guide, "(a 8.4667 in place of 8.4804 A)"},
           {Parameter("nominal.out", "Cell_A_ph1_pat1"), "8.4667", Guide, "(a 8.4667 in place of 8.4804 A)"},
           {Percent_Below(Parameter("nominal.out", "Cell_A_ph1_pat1"), Parameter("bundled.out", "Cell_A_ph1_pat1")), "0.16",
            Guide, "with 1.909 A every cell edge comes out 0.16 % short"},
           {Percent_Below(Parameter("nominal.out", "Cell_B_ph1_pat1"), Parameter("bundled.out", "Cell_B_ph1_pat1")), "0.16",
            Guide, "with 1.909 A every cell edge comes out 0.16 % short"},
           {Percent_Below(Parameter("nominal.out", "Cell_C_ph1_pat1"), Parameter("bundled.out", "Cell_C_ph1_pat1")), "0.16",
            Guide, "with 1.909 A every cell edge comes out 0.16 % short"},
           {After("widths_held.out", "1 at ", 1, "Square of FWHM(G) < 0"), "111", Guide,
            "at 111 reflections, lowest -6.2474E-02 at 2theta: 72.892 -> Fixing to HG=0.03536"},
           {After("widths_held.out", "lowest ", 1, "Square of FWHM(G) < 0"), "-6.2474E-02", Guide,
            "at 111 reflections, lowest -6.2474E-02 at 2theta: 72.892 -> Fixing to HG=0.03536"},
           {After("widths_held.out", "2theta:", 1, "Square of FWHM(G) < 0"), "72.892", Guide,
            "at 111 reflections, lowest -6.2474E-02 at 2theta: 72.892 -> Fixing to HG=0.03536"},
           {After("widths_held.out", "HG=", 1, "Square of FWHM(G) < 0"), "0.03536", Guide,
            "at 111 reflections, lowest -6.2474E-02 at 2theta: 72.892 -> Fixing to HG=0.03536"},
       }},
      // The polarisation factor of an X-ray pattern: POLA 0.7 of a file taken for Cthm in place of
      // the (1 - P) / P it gives.
      {"pbso4_polarisation",
       {"pbso4_xra.pcr", "PBSO4.XRA"},
       {{"right", {"pbso4_xra", "PBSO4.XRA"}, {{Pbso4_Xra_Cthm, "80.000 15.0000  0.4286"}}},
        {"pola", {"pbso4_xra", "PBSO4.XRA"}, {{Pbso4_Xra_Cthm, "80.000 15.0000  0.7000"}}}},
       {
           {Parameter("right.out", "Biso_Pb_ph1"), "1.99", Guide, "moves B(Pb) refined from `PBSO4.XRA` from 1.99 to 1.64 A^2,"},
           {Parameter("pola.out", "Biso_Pb_ph1"), "1.64", Guide, "moves B(Pb) refined from `PBSO4.XRA` from 1.99 to 1.64 A^2,"},
           {Deviations_Moved("right.out", "pola.out", "Biso_Pb_ph1"), "17", Guide, "from 1.99 to 1.64 A^2, 17 standard deviations"},
       }},
      // The coordination of Pb in PbSO4 by the bond-valence tolerance and the longest distance.
      {"pbso4_bond_valence",
       {"pbso4_cwn.pcr", "PBSO4.CWN"},
       {{"tol0", {"pbso4_cwn", "PBSO4.CWN"}, Pbso4_Bond_Valence("3.2000", "0.0")},
        {"tol20", {"pbso4_cwn", "PBSO4.CWN"}, Pbso4_Bond_Valence("3.2000", "20.0")},
        {"tol40", {"pbso4_cwn", "PBSO4.CWN"}, Pbso4_Bond_Valence("3.2000", "40.0")},
        {"far40", {"pbso4_cwn", "PBSO4.CWN"}, Pbso4_Bond_Valence("3.5000", "40.0")}},
       {
           {After("tol0_1.dis", " Coordination number:"), "6", Guide, "Pb has 6 bonds and a bond-valence sum of 1.43 at a tolerance of 0 or 20"},
           {After("tol0_1.dis", "Sums:"), "1.43", Guide, "Pb has 6 bonds and a bond-valence sum of 1.43 at a tolerance of 0 or 20"},
           {After("tol20_1.dis", " Coordination number:"), "6", Guide, "Pb has 6 bonds and a bond-valence sum of 1.43 at a tolerance of 0 or 20"},
           {After("tol20_1.dis", "Sums:"), "1.43", Guide, "Pb has 6 bonds and a bond-valence sum of 1.43 at a tolerance of 0 or 20"},
           {After("tol40_1.dis", " Coordination number:"), "10", Guide, "and 10 bonds and a sum of 1.95 at 40;"},
           {After("tol40_1.dis", "Sums:"), "1.95", Guide, "and 10 bonds and a sum of 1.95 at 40;"},
           {After("far40_1.dis", " Coordination number:"), "12", Guide, "at 40 with 3.5 A in place of 3.2 it has 12 and 2.09"},
           {After("far40_1.dis", "Sums:"), "2.09", Guide, "at 40 with 3.5 A in place of 3.2 it has 12 and 2.09"},
       }},
      {"cuo_series",
       {"cuo_series.pcr", "cuo_t1.dat", "cuo_t2.dat", "cuo_t3.dat", "cuo_t4.dat", "cuo_t_temperatures.txt"},
       {{"series", {"seq", "cuo_series", "cuo_t.dat", "1", "4", "YNNNN", "n", "-temp", "cuo_t_temperatures.txt"}}},
       {
           {After("series.screen", "Chi2 =", 1, "## Helvorin processing cuo_t1.dat"), "0.963", Guide,
            "## Helvorin processing cuo_t1.dat : Chi2 = 0.963"},
           {After("series.screen", "Chi2 =", 1, "## Helvorin processing cuo_t2.dat"), "1.08", Guide,
            "## Helvorin processing cuo_t2.dat : Chi2 = 1.08"},
           {Series_Table("cuo_series_series.tsv", "cuo_t1", "Cell_A_ph1_pat1"), "4.6795", Guide,
            "the table shows a rising from 4.6795 to 4.6931 A and the B of Cu from 0.22 to 0.91 A^2"},
           {Series_Table("cuo_series_series.tsv", "cuo_t4", "Cell_A_ph1_pat1"), "4.6931", Guide,
            "the table shows a rising from 4.6795 to 4.6931 A and the B of Cu from 0.22 to 0.91 A^2"},
           {Series_Table("cuo_series_series.tsv", "cuo_t1", "Biso_Cu_ph1"), "0.22", Guide,
            "the table shows a rising from 4.6795 to 4.6931 A and the B of Cu from 0.22 to 0.91 A^2"},
           {Series_Table("cuo_series_series.tsv", "cuo_t4", "Biso_Cu_ph1"), "0.91", Guide,
            "the table shows a rising from 4.6795 to 4.6931 A and the B of Cu from 0.22 to 0.91 A^2"},
       }},
  };
  return table;
}

class DocumentFigures : public testing::TestWithParam<std::size_t> {};

TEST_P(DocumentFigures, TheRunGivesWhatTheDocumentsQuote) {
  const Job_Figures& job = Table()[GetParam()];
  for (const auto& f : job.files) Copy_Example(f);
  const std::string dir = test_scratch::Dir();
  for (const Step& step : job.steps) {
    const std::string control = test_scratch::Path(step.args[0] == "seq" ? step.args[1] + ".pcr" : step.args[0] + ".pcr");
    if (!step.edits.empty()) {
      std::string text = console_test::File_Text(std::string(EXAMPLES_DIR) + "/" + std::filesystem::path(control).filename().string());
      for (const auto& [from, to] : step.edits) {
        ASSERT_NE(text.find(from), std::string::npos) << step.kept_as << ": " << from;
        text = Replaced(text, from, to);
      }
      Write_File(control, text);
    }
    const auto run = Run_Console(dir, step.args);
    ASSERT_EQ(run.status, 0) << step.kept_as << "\n" << run.text;
    EXPECT_EQ(Has_Line_Starting(run.output, " => Convergence NOT reached"), !step.converges)
        << step.kept_as << (step.converges ? ": quoted from, but not converged: run it to convergence or say so"
                                           : ": converges now, which its row says it does not");
    Write_File(test_scratch::Path(step.kept_as + ".screen"), run.text);
    const std::string job_code = step.args[0] == "seq" ? step.args[1] : step.args[0];
    for (const char* ext : {".out", ".sum", "_1.dis"})
      if (step.kept_as != job_code && std::filesystem::exists(test_scratch::Path(job_code + ext)))
        std::filesystem::copy_file(test_scratch::Path(job_code + ext), test_scratch::Path(step.kept_as + ext),
                                   std::filesystem::copy_options::overwrite_existing);
  }
  std::vector<Document> documents;
  for (const char* name : {Guide, Examples}) documents.push_back(Folded(name));
  for (const Row& row : job.rows) {
    const Document& doc = std::string(row.document) == Guide ? documents[0] : documents[1];
    const std::string quote = Folded_Text(row.quote);
    SCOPED_TRACE(std::string(row.document) + ": \"" + quote + "\"");
    EXPECT_NE(quote.find(row.printed), std::string::npos) << "the row's text does not hold its figure " << row.printed;
    const auto at = doc.text.find(quote);
    EXPECT_NE(at, std::string::npos) << row.document << " no longer holds this text: update the row with the document";
    const std::string where = at == std::string::npos ? row.document : row.document + std::string(", line ") +
                                                                           std::to_string(doc.line_of[at]);
    const auto figure = row.read(dir);
    ASSERT_TRUE(figure.has_value()) << "the run of " << job.name << " gives no such figure";
    EXPECT_EQ(Printed_Like(row.printed, *figure), row.printed)
        << where << " quotes " << row.printed << ", the run gives " << Printed_Like(row.printed, *figure)
        << ": update the document there and this row";
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, DocumentFigures, testing::Range(std::size_t(0), Table().size()),
                         [](const testing::TestParamInfo<std::size_t>& param_info) { return Table()[param_info.param].name; });

}  // namespace

}  // namespace document_figures_test

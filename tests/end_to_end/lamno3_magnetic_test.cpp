// The bundled crystal-plus-magnetic example, LaMnO3 at 50 K (A-type antiferromagnet, k = 0,
// Pnma with the time reversal of Pn'ma'), refined by the built console program in a scratch
// copy of examples/: it converges to a normal end, the purely magnetic (0 1 0) peak is fitted,
// and the Mn moment lies along a within 0.4 muB of the published ~3.7 muB.  The magnetic CIF
// the run writes is read back by a standard CIF parser (gemmi): each of the 20 sites of the
// cell once, at the positions the published operators give the refined atoms, with the A-type
// moments.
#include "engine/exchange/tests/cif_test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lamno3_magnetic_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using end_to_end::Copy_Example;
using end_to_end::Starts;
using end_to_end::Words;
using Vec = std::array<double, 3>;

// One operator "1/2+x,-y,1/2-z" of the CIF's symmetry loop as rows (x, y, z coefficients and
// the translation).
using Operator = std::array<std::array<double, 4>, 3>;
Operator Parse_Operator(const std::string& text) {
  Operator op{};
  std::stringstream parts(text);
  std::string part;
  for (int row = 0; row < 3 && std::getline(parts, part, ','); ++row) {
    double sign = 1.0;
    for (std::size_t i = 0; i < part.size(); ++i) {
      const char c = part[i];
      if (c == '+') sign = 1.0;
      else if (c == '-') sign = -1.0;
      else if (c >= 'x' && c <= 'z') op[std::size_t(row)][std::size_t(c - 'x')] = sign;
      else if (std::isdigit(static_cast<unsigned char>(c))) {
        const std::size_t slash = part.find('/', i);
        op[std::size_t(row)][3] += sign * std::stod(part.substr(i, slash - i)) / std::stod(part.substr(slash + 1, 1));
        i = slash + 1;
      }
    }
  }
  return op;
}

std::vector<Operator> Cif_Operators(const std::string& path) {
  std::vector<Operator> ops;
  bool loop = false;
  for (const auto& line : File_Lines(path)) {
    const auto w = Words(line);
    if (!w.empty() && w[0] == "_space_group_symop_operation_xyz") loop = true;
    else if (loop && w.size() == 2) ops.push_back(Parse_Operator(w[1]));
    else if (loop && !ops.empty()) break;
  }
  return ops;
}

Vec In_Cell(const Vec& x) {
  Vec r{};
  for (int c = 0; c < 3; ++c) {
    r[std::size_t(c)] = x[std::size_t(c)] - std::floor(x[std::size_t(c)]);
    if (1.0 - r[std::size_t(c)] < 1e-4) r[std::size_t(c)] = 0.0;
  }
  return r;
}

double Distance(const Vec& a, const Vec& b) {
  double d = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double e = std::abs(a[std::size_t(c)] - b[std::size_t(c)]);
    d += std::min(e, 1.0 - e);
  }
  return d;
}

// The distinct images of x under the operators, in the cell.
std::vector<Vec> Orbit(const Vec& x, const std::vector<Operator>& ops) {
  std::vector<Vec> orbit;
  for (const Operator& op : ops) {
    Vec y{};
    for (int r = 0; r < 3; ++r)
      y[std::size_t(r)] = op[std::size_t(r)][0] * x[0] + op[std::size_t(r)][1] * x[1] + op[std::size_t(r)][2] * x[2] + op[std::size_t(r)][3];
    y = In_Cell(y);
    if (std::none_of(orbit.begin(), orbit.end(), [&](const Vec& z) { return Distance(y, z) < 1e-4; })) orbit.push_back(y);
  }
  return orbit;
}

struct Refined {
  std::map<std::string, Vec> positions;
  Vec moment{};  // Mn, muB along a, b, c
};

// The atom lines of the rewritten control file (label, type, Mag, Vek, x, y, z, ...) and the
// moment line of Mn.
Refined Read_Refined(const std::vector<std::string>& lines) {
  Refined r;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto w = Words(lines[i]);
    if (w.size() >= 9 && (w[0] == "La" || w[0] == "Mn" || w[0] == "O1" || w[0] == "O2"))
      r.positions[w[0]] = {std::stod(w[4]), std::stod(w[5]), std::stod(w[6])};
    if (lines[i].find("<-MagPar") != std::string::npos) r.moment = {std::stod(w[0]), std::stod(w[1]), std::stod(w[2])};
  }
  return r;
}

TEST(EndToEndLaMnO3Magnetic, RefinesTheMomentAndWritesEverySiteOnce) {
  for (const char* f : {"lamno3_magnetic.pcr", "LaMnO3_50k.gsas"}) Copy_Example(f);
  const auto run = Run_Console(test_scratch::Dir(), {"lamno3_magnetic", "LaMnO3_50k.gsas"});
  EXPECT_EQ(run.status, 0) << run.text;
  ASSERT_FALSE(run.output.empty());
  EXPECT_EQ(run.output.back(), " => END") << run.text;
  const auto converged = [&] {
    for (const auto& l : run.output)
      if (Starts(l, " => Convergence reached at this CYCLE !!!!")) return true;
    return false;
  };
  EXPECT_TRUE(converged()) << run.text;

  // The moment: along a (b and c are held at 0), within 0.4 muB of the published 3.7 muB.
  const Refined refined = Read_Refined(File_Lines(test_scratch::Path("lamno3_magnetic.pcr")));
  ASSERT_EQ(refined.positions.size(), 4u);
  EXPECT_NEAR(std::abs(refined.moment[0]), 3.7, 0.4);
  EXPECT_EQ(refined.moment[1], 0.0);
  EXPECT_EQ(refined.moment[2], 0.0);

  // The purely magnetic (0 1 0) peak: all of its intensity magnetic, and fitted.
  const auto out = File_Lines(test_scratch::Path("lamno3_magnetic.out"));
  std::vector<std::string> row;
  for (const auto& l : out) {
    const auto w = Words(l);
    if (w.size() >= 11 && w[2] == "0" && w[3] == "1" && w[4] == "0" && w[5] == "2") row = w;  // the final list is last
  }
  ASSERT_FALSE(row.empty());
  const double icalc = std::stod(row[8]), imag = std::stod(row[9]), iobs = std::stod(row[10]);
  EXPECT_GT(icalc, 0.0);
  EXPECT_EQ(imag, icalc);
  EXPECT_NEAR(icalc / iobs, 1.0, 0.1);
  bool bragg = false;
  for (const auto& l : out)
    if (Starts(l, " => Bragg R-factor:")) {
      bragg = true;
      EXPECT_LT(std::stod(Words(l)[3]), 6.0) << l;
    }
  EXPECT_TRUE(bragg);

  // The magnetic CIF, read back by the standard parser.
  ASSERT_TRUE(cif_test::Parser_Available()) << "gemmi is installed by tools/install-deps.sh";
  auto blocks = cif_test::Parse(test_scratch::Path("lamno3_magnetic1.mcif"));
  ASSERT_EQ(blocks.count("lamno3_magnetic1"), 1u);
  auto& b = blocks["lamno3_magnetic1"];
  const auto& types = b["_atom_site_type_symbol"];
  ASSERT_EQ(types.size(), 20u);
  EXPECT_EQ(std::count(types.begin(), types.end(), "La"), 4);
  EXPECT_EQ(std::count(types.begin(), types.end(), "Mn"), 4);
  EXPECT_EQ(std::count(types.begin(), types.end(), "O"), 12);
  EXPECT_EQ(b["_atom_site_moment.label"], b["_atom_site_label"]);
  const std::vector<Operator> ops = Cif_Operators(std::string(EXAMPLES_DIR) + "/LaMnO3.cif");
  ASSERT_EQ(ops.size(), 8u);
  std::map<std::string, std::vector<Vec>> expected;  // by label stem: La, Mn, O1, O2
  for (const auto& [label, x] : refined.positions) expected[label] = Orbit(x, ops);
  for (std::size_t s = 0; s < types.size(); ++s) {
    const std::string label = b["_atom_site_label"][s];
    const std::string stem = label.substr(0, label.find('_'));
    const Vec x = {std::stod(b["_atom_site_fract_x"][s]), std::stod(b["_atom_site_fract_y"][s]),
                   std::stod(b["_atom_site_fract_z"][s])};
    for (double c : x) {
      EXPECT_GE(c, 0.0) << label;
      EXPECT_LT(c, 1.0) << label;
    }
    auto& left = expected[stem];
    const auto hit = std::find_if(left.begin(), left.end(), [&](const Vec& y) { return Distance(x, y) < 2e-5 * 3; });
    ASSERT_NE(hit, left.end()) << label << " is not a site of " << stem << ", or is listed twice";
    left.erase(hit);
    const Vec m = {std::stod(b["_atom_site_moment.crystalaxis_x"][s]), std::stod(b["_atom_site_moment.crystalaxis_y"][s]),
                   std::stod(b["_atom_site_moment.crystalaxis_z"][s])};
    // A-type: the Mn planes y = 0 and y = 1/2 opposite; the other atoms carry none.
    const double want = stem == "Mn" ? (x[1] < 0.25 ? 1.0 : -1.0) * refined.moment[0] : 0.0;
    EXPECT_NEAR(m[0], want, 1e-4) << label;
    EXPECT_EQ(m[1], 0.0) << label;
    EXPECT_EQ(m[2], 0.0) << label;
  }
  for (const auto& [stem, left] : expected) EXPECT_TRUE(left.empty()) << stem << ": " << left.size() << " sites missing";
}

}  // namespace

}  // namespace lamno3_magnetic_test

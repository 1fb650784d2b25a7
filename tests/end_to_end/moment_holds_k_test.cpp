// Moment holds with a propagation vector k != 0 on hexagonal and trigonal cells, the symmetry
// given by the time reversal of the crystal operators.  The reference is a magnetic
// structure-factor sum written here: every listed operator (and its copy through the centre at
// the origin, carrying the centre's time reversal) applied to the site with the moment matrix
// s det(R) R, at H = h + k for every h of a grid that the centrings allow (and h alone for an
// atom that scatters into the main reflections too).  The real directions d with F(H) d = 0 for
// every H are those the structure factors do not depend on (K); the moments the run needs are
// their complement orthogonal in the cell's metric (V).  Each job codes Mx, My and Mz, and the
// run must keep exactly as many parameters as V has dimensions, each kept component with the
// components tied to it a direction of V, and hold at 0 only components that are 0 throughout
// V.  For some of the sites the program's own pattern is checked too: a moment moved along K
// changes nothing, one moved along V changes it.  Lines are every sign choice the products of
// the operators allow; a group and vector for which no choice does is refused with the line.
#include "tests/end_to_end/end_to_end_support.h"
#include "platform/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace moment_holds_k_test {

namespace {

using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Has_Line_Starting;

using Vec = std::array<double, 3>;
using Mat = std::array<std::array<int, 3>, 3>;

struct Operator {
  Mat R{};
  Vec t{};
};

// "x-y,x,z+1/2" as a rotation and a translation.
Operator Parse(const std::string& text) {
  Operator op;
  std::stringstream parts(text);
  std::string part;
  for (int i = 0; i < 3 && std::getline(parts, part, ','); ++i) {
    int sign = 1;
    for (std::size_t p = 0; p < part.size(); ++p) {
      const char c = part[p];
      if (c == '+') sign = 1;
      if (c == '-') sign = -1;
      if (c == 'x' || c == 'y' || c == 'z') {
        op.R[std::size_t(i)][std::size_t(c - 'x')] += sign;
        sign = 1;
      }
      if (c >= '1' && c <= '9') {
        const double num = c - '0';
        const double den = part[p + 1] == '/' ? part[p + 2] - '0' : 1.0;
        op.t[std::size_t(i)] += sign * num / den;
        p += part[p + 1] == '/' ? 2 : 0;
        sign = 1;
      }
    }
  }
  return op;
}

int Det(const Mat& r) {
  return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
         r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The listed operators of each group, in the order of the program's listing (and of the line).
const std::vector<std::string> Hexagonal_Ops = {"x,y,z",   "x-y,x,z",  "-y,x-y,z",  "-x,-y,z",  "-x+y,-x,z", "y,-x+y,z",
                                                "y,x,-z",  "x,x-y,-z", "x-y,-y,-z", "-y,-x,-z", "-x,-x+y,-z", "-x+y,y,-z"};
const std::vector<std::string> Screw_Ops = {"x,y,z",   "x-y,x,z+1/2",  "-y,x-y,z",  "-x,-y,z+1/2",  "-x+y,-x,z",  "y,-x+y,z+1/2",
                                            "y,x,-z",  "x,x-y,-z+1/2", "x-y,-y,-z", "-y,-x,-z+1/2", "-x,-x+y,-z", "-x+y,y,-z+1/2"};
const std::vector<std::string> Trigonal_Ops = {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,-z", "x-y,-y,-z", "-x,-x+y,-z"};

struct Group_Case {
  const char* name;
  const char* symbol;
  const std::vector<std::string>* ops;
  bool centre;  // the centre at the origin, its value last on the line
  bool sixfold;
  std::vector<Vec> centrings;
  const char* cell;
  double gamma;
  Vec k;
  const char* k_text;
  std::vector<Vec> sites;
};

// The lines the products allow: the sixfold groups 1, a, 1, a, 1, a for the rotations about c
// (a the sign of 6), b, ab, b, ab, b, ab for the axes in the plane, c for the centre; the
// trigonal ones 1, 1, 1 and b, b, b.
std::vector<std::vector<int>> Lines(const Group_Case& g) {
  std::vector<std::vector<int>> lines;
  for (int a : {1, -1})
    for (int b : {1, -1})
      for (int c : {1, -1}) {
        if (!g.sixfold && a == -1) continue;
        if (!g.centre && c == -1) continue;
        std::vector<int> v;
        if (g.sixfold)
          v = {1, a, 1, a, 1, a, b, a * b, b, a * b, b, a * b};
        else
          v = {1, 1, 1, b, b, b};
        if (g.centre) v.push_back(c);
        lines.push_back(v);
      }
  return lines;
}

std::string Line_Text(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += x > 0 ? "  1" : " -1";
  return s;
}

struct Reference {
  std::vector<Vec> K;  // an orthonormal basis of the directions nothing depends on
  std::vector<Vec> V;  // a basis of the moments the run needs
};

Reference Reference_Of(const Group_Case& g, const std::vector<int>& line, const Vec& x, bool main_too) {
  struct Term {
    Operator op;
    Mat M;
  };
  std::vector<Term> terms;
  for (std::size_t n = 0; n < g.ops->size(); ++n) {
    const Operator op = Parse((*g.ops)[n]);
    Mat M{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) M[std::size_t(i)][std::size_t(j)] = line[n] * Det(op.R) * op.R[std::size_t(i)][std::size_t(j)];
    terms.push_back({op, M});
  }
  if (g.centre) {
    const int centre = line.back();
    const std::size_t n = terms.size();
    for (std::size_t i = 0; i < n; ++i) {
      Term c = terms[i];
      for (auto& row : c.op.R)
        for (int& v : row) v = -v;
      for (double& v : c.op.t) v = -v;
      for (auto& row : c.M)
        for (int& v : row) v *= centre;
      terms.push_back(c);
    }
  }
  std::vector<Vec> rows;
  auto add = [&rows](Vec r) {
    for (const Vec& b : rows) {
      const double f = Dot(r, b);
      for (int i = 0; i < 3; ++i) r[std::size_t(i)] -= f * b[std::size_t(i)];
    }
    const double n = std::sqrt(Dot(r, r));
    if (n < 1e-6) return;
    for (double& v : r) v /= n;
    rows.push_back(r);
  };
  std::vector<Vec> vectors = {g.k};
  if (main_too) vectors.push_back(Vec{});
  for (const Vec& k : vectors)
    for (int h = -3; h <= 3; ++h)
      for (int kk = -3; kk <= 3; ++kk)
        for (int l = -3; l <= 3; ++l) {
          const Vec hv = {double(h), double(kk), double(l)};
          bool allowed = true;
          for (const Vec& c : g.centrings) allowed = allowed && std::fabs(Dot(hv, c) - std::round(Dot(hv, c))) < 1e-9;
          if (!allowed) continue;
          const Vec H = {h + k[0], kk + k[1], l + k[2]};
          std::array<std::array<std::complex<double>, 3>, 3> F{};
          for (const Term& t : terms) {
            Vec y = t.op.t;
            for (int i = 0; i < 3; ++i)
              for (int j = 0; j < 3; ++j) y[std::size_t(i)] += t.op.R[std::size_t(i)][std::size_t(j)] * x[std::size_t(j)];
            const std::complex<double> e = std::polar(1.0, 2.0 * std::numbers::pi * Dot(H, y));
            for (int i = 0; i < 3; ++i)
              for (int j = 0; j < 3; ++j) F[std::size_t(i)][std::size_t(j)] += e * double(t.M[std::size_t(i)][std::size_t(j)]);
          }
          for (const auto& row : F) {
            add({row[0].real(), row[1].real(), row[2].real()});
            add({row[0].imag(), row[1].imag(), row[2].imag()});
          }
        }
  Reference ref;
  // K: the complement of the rows; V = G^-1 rows (the moments G-orthogonal to K).
  for (const Vec& e : {Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}}) {
    Vec r = e;
    for (const Vec& b : rows) {
      const double f = Dot(r, b);
      for (int i = 0; i < 3; ++i) r[std::size_t(i)] -= f * b[std::size_t(i)];
    }
    for (const Vec& b : ref.K) {
      const double f = Dot(r, b);
      for (int i = 0; i < 3; ++i) r[std::size_t(i)] -= f * b[std::size_t(i)];
    }
    const double n = std::sqrt(Dot(r, r));
    if (n < 1e-6) continue;
    for (double& v : r) v /= n;
    ref.K.push_back(r);
  }
  const double cg = std::cos(g.gamma * std::numbers::pi / 180.0);
  // G = [[1, cg, 0], [cg, 1, 0], [0, 0, 1]] and its inverse.
  const double d = 1.0 - cg * cg;
  for (const Vec& w : rows) ref.V.push_back({(w[0] - cg * w[1]) / d, (w[1] - cg * w[0]) / d, w[2]});
  return ref;
}

double G_Dot(const Vec& a, const Vec& b, double gamma) {
  const double cg = std::cos(gamma * std::numbers::pi / 180.0);
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + cg * (a[0] * b[1] + a[1] * b[0]);
}

// A neutron job of one magnetic Fe atom (Job 1 on a flat file, so that the plot file holds the
// calculated pattern), the moment, the codes (Mx, My, Mz as parameters 1, 2, 3) and the vector.
std::string Job(const Group_Case& g, const std::vector<int>& line, const Vec& x, int vek, const Vec& moment, bool coded,
                int cycles = 1) {
  char buf[512];
  std::string t;
  t += "COMM Moment holds with a propagation vector\n";
  t += "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n";
  t += "   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
  t += "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n";
  t += std::string("   0   0   1   0   ") + (cycles > 1 ? "1" : "0") + "   0   0   0   0   3   0   0   0   0   0   0   0\n";
  t += "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n";
  t += " 2.400000 2.400000  0.00000   80.000 12.0000  0.0000  0.0000   60.00    0.0000  0.0000\n";
  t += "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n";
  std::snprintf(buf, sizeof buf, "%3d  0.01  1.00  1.00  1.00  1.00    10.0000   0.050000   120.0000   0.000   0.000\n", cycles);
  t += buf;
  t += std::string("       ") + (coded ? "3" : "0") + "    !Number of refined parameters\n";
  t += "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n";
  t += "  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n";
  t += "!   Background coefficients/codes\n";
  t += "     100.000       0.000       0.000       0.000       0.000       0.000\n";
  t += "        0.00        0.00        0.00        0.00        0.00        0.00\n";
  t += "!-------------------------------------------------------------------------------\n";
  t += "Site\n";
  t += "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n";
  t += "   1   0   0 0.0 0.0 1.0  10   0   0   0   0          0.000   1   5   0\n";
  t += "!\n";
  t += std::string(g.symbol) + std::string(21 - std::string(g.symbol).size(), ' ') + "Magnetic symmetry below\n";
  t += "! Time Reversal\n";
  t += Line_Text(line) + "\n";
  t += "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type\n";
  std::snprintf(buf, sizeof buf, "Fe     MFE3      1  %d    %8.5f  %8.5f  %8.5f   0.30000   0.50000    1\n", vek, x[0], x[1], x[2]);
  t += buf;
  t += "                            0.00      0.00      0.00      0.00      0.00\n";
  std::snprintf(buf, sizeof buf, "  %9.5f %9.5f %9.5f   0.00000   0.00000   0.00000   0.00000 <-MagPar\n", moment[0], moment[1], moment[2]);
  t += buf;
  t += coded ? "       11.00     21.00     31.00      0.00      0.00      0.00      0.00\n"
             : "        0.00      0.00      0.00      0.00      0.00      0.00      0.00\n";
  t += "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n";
  t += "  0.10000E+03   0.10000   0.00000   0.00000   0.00000   0.00000       0\n";
  t += "     0.00000     0.000     0.000     0.000     0.000     0.000\n";
  t += "!       U         V          W           X           Y        GauSiz   LorSiz Size-Model\n";
  t += "   0.200000  -0.300000   0.200000   0.000000   0.000000   0.000000   0.000000    0\n";
  t += "      0.000      0.000      0.000      0.000      0.000      0.000      0.000\n";
  t += "!     a          b         c        alpha      beta       gamma\n";
  t += std::string("   ") + g.cell + "\n";
  t += "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n";
  t += "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n";
  t += "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n";
  t += "     0.00     0.00     0.00     0.00     0.00     0.00\n";
  t += "! Propagation vectors:\n";
  t += std::string("   ") + g.k_text + "          Propagation Vector  1\n";
  t += "    0.000000    0.000000    0.000000\n";
  t += "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n";
  t += "     10.000      120.000       1\n";
  return t;
}

constexpr int Points = 2201;

void Write_Flat_Data() {
  std::ostringstream flat;
  flat << "! flat\n  10.000    0.050  120.000\n";
  for (int i = 0; i < Points; ++i) flat << "     100" << ((i % 10 == 9 || i == Points - 1) ? "\n" : "");
  Write_File(test_scratch::Path("flat.dat"), flat.str());
}

// What a run with Mx, My, Mz coded did with each: kept (-1), held at 0 (-2), held at a value
// (-3), or the component it follows (0..2) with the factor.
struct Decision {
  std::array<int, 3> kind = {-1, -1, -1};
  std::array<double, 3> factor{};
};

Decision Decisions(const std::vector<std::string>& output) {
  Decision d;
  const std::string names = "xyz";
  for (const std::string& line : output) {
    const std::string head = " => Moment component M";
    if (line.rfind(head, 0) != 0) continue;
    const int i = int(names.find(line[head.size()]));
    if (i < 0) continue;
    if (line.find("is zero by the magnetic symmetry") != std::string::npos) {
      d.kind[std::size_t(i)] = -2;
    } else if (line.find(" adds nothing ") != std::string::npos) {
      d.kind[std::size_t(i)] = -3;
    } else if (const auto at = line.find(" follows M"); at != std::string::npos) {
      d.kind[std::size_t(i)] = int(names.find(line[at + 10]));
      const auto eq = line.find(" = ", at);
      d.factor[std::size_t(i)] = std::stod(line.substr(eq + 3));
    }
  }
  return d;
}

std::vector<double> Calculated(const Group_Case& g, const std::vector<int>& line, const Vec& x, int vek, const Vec& moment) {
  Write_File(test_scratch::Path("calc.pcr"), Job(g, line, x, vek, moment, false));
  const auto run = Run_Console(test_scratch::Dir(), {"calc", "flat.dat"});
  EXPECT_EQ(run.status, 0) << run.text;
  return end_to_end::Plot_Calculated_Column("calc");
}

double Largest_Difference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = a.size() == b.size() ? 0.0 : 1e30;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

const Group_Case Groups[] = {
    {"P -3 m 1, k = (1/2,0,0)", "P -3 m 1", &Trigonal_Ops, true, false, {}, "4.10 4.10 6.20 90 90 120", 120, {0.5, 0, 0},
     "0.5000000   0.0000000   0.0000000",
     {{0, 0, 0}, {0, 0, 0.5}, {0, 0, 0.3}, {1.0 / 3, 2.0 / 3, 0.25}, {0.5, 0, 0}, {0.5, 0, 0.5}, {0.31, 0, 0}, {0.17, 0.83, 0.26}}},
    {"P 6/m m m, k = (1/2,0,0)", "P 6/m m m", &Hexagonal_Ops, true, true, {}, "4.80 4.80 5.20 90 90 120", 120, {0.5, 0, 0},
     "0.5000000   0.0000000   0.0000000",
     {{0, 0, 0}, {1.0 / 3, 2.0 / 3, 0}, {0.5, 0, 0}, {0.5, 0, 0.5}, {0.2, 0.4, 0}, {0.2, 0.4, 0.5}, {0.3, 0, 0.2}}},
    {"P 6 2 2, k = (1/3,1/3,0)", "P 6 2 2", &Hexagonal_Ops, false, true, {}, "4.80 4.80 5.20 90 90 120", 120,
     {1.0 / 3, 1.0 / 3, 0}, "0.3333333   0.3333333   0.0000000",
     {{0, 0, 0}, {1.0 / 3, 2.0 / 3, 0}, {1.0 / 3, 2.0 / 3, 0.5}, {0.5, 0, 0}, {0.31, 0, 0}, {0.2, 0.4, 0}, {0.2, 0.4, 0.5}}},
    {"R -3 m, k = (0,0,3/2)", "R -3 m", &Trigonal_Ops, true, false, {{2.0 / 3, 1.0 / 3, 1.0 / 3}, {1.0 / 3, 2.0 / 3, 2.0 / 3}},
     "5.00 5.00 14.00 90 90 120", 120, {0, 0, 1.5}, "0.0000000   0.0000000   1.5000000",
     {{0, 0, 0}, {0, 0, 0.5}, {0.5, 0, 0}, {0.5, 0, 0.5}, {0.189, 0, 0}, {0.17, 0.83, 0.26}}},
};

// One test per group, so that ctest runs the groups side by side.
class MomentHoldsByGroup : public ::testing::TestWithParam<int> {};

TEST_P(MomentHoldsByGroup, TheRunKeepsExactlyTheMomentsItsStructureFactorsDependOn) {
  Write_Flat_Data();
  const Group_Case& g = Groups[GetParam()];
  for (const auto& line : Lines(g))
    for (const Vec& x : g.sites)
      for (int vek : {0, 1}) {
        char trace[200];
        std::snprintf(trace, sizeof trace, "%s, line%s, site (%.4f, %.4f, %.4f), Vek %d", g.name, Line_Text(line).c_str(), x[0], x[1],
                      x[2], vek);
        SCOPED_TRACE(trace);
        // Vek 0 scatters into the main reflections as well, with k = 0.
        const Reference ref = Reference_Of(g, line, x, vek == 0);
        Write_File(test_scratch::Path("coded.pcr"), Job(g, line, x, vek, {1.3, 0.4, 2.1}, true));
        const auto run = Run_Console(test_scratch::Dir(), {"coded", "flat.dat"});
        ASSERT_EQ(run.status, 0) << run.text;
        const Decision d = Decisions(run.output);
        // The directions the parameters move the moment along.
        std::vector<Vec> moved;
        for (int i = 0; i < 3; ++i) {
          if (d.kind[std::size_t(i)] != -1) continue;
          Vec v{};
          v[std::size_t(i)] = 1.0;
          for (int j = 0; j < 3; ++j)
            if (d.kind[std::size_t(j)] == i) v[std::size_t(j)] = d.factor[std::size_t(j)];
          moved.push_back(v);
        }
        EXPECT_EQ(moved.size(), ref.V.size()) << run.text;
        // Each within V: G-orthogonal to every direction of K (the factors are printed to 4 decimals).
        for (const Vec& v : moved)
          for (const Vec& k : ref.K) EXPECT_NEAR(G_Dot(v, k, g.gamma), 0.0, 2e-4) << v[0] << " " << v[1] << " " << v[2];
        // A component held at 0 is 0 in every moment of V.
        for (int i = 0; i < 3; ++i)
          if (d.kind[std::size_t(i)] == -2) {
            for (const Vec& v : ref.V) EXPECT_NEAR(v[std::size_t(i)], 0.0, 1e-6) << "M" << "xyz"[i];
          }
      }
}

INSTANTIATE_TEST_SUITE_P(WithK, MomentHoldsByGroup, ::testing::Range(0, int(std::size(Groups))));

// The program's own pattern against the reference, on the site of the report (Fe on 3e of
// P -3 m 1 with every operator +1) and on one site of each other group: a moment moved along
// a direction of K changes no point of the calculated pattern, one moved along V changes it.
TEST(MomentHoldsWithK, WhatTheReferenceSaysIsSilentChangesNothingInTheProgramsPattern) {
  Write_Flat_Data();
  struct Check {
    const Group_Case* group;
    std::vector<int> line;
    Vec site;
    int vek;
  };
  const Check checks[] = {
      {&Groups[0], {1, 1, 1, 1, 1, 1, 1}, {0.5, 0, 0}, 0},
      {&Groups[0], {1, 1, 1, 1, 1, 1, 1}, {0.5, 0, 0}, 1},
      {&Groups[0], {1, 1, 1, -1, -1, -1, -1}, {0.17, 0.83, 0.26}, 1},
      {&Groups[1], {1, -1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1, 1}, {0.5, 0, 0}, 1},
      {&Groups[2], {1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1}, {1.0 / 3, 2.0 / 3, 0}, 1},
      {&Groups[3], {1, 1, 1, -1, -1, -1, 1}, {0.17, 0.83, 0.26}, 0},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(std::string(c.group->name) + ", line" + Line_Text(c.line) + ", Vek " + std::to_string(c.vek));
    const Reference ref = Reference_Of(*c.group, c.line, c.site, c.vek == 0);
    ASSERT_FALSE(ref.V.empty());
    Vec truth{};
    for (std::size_t n = 0; n < ref.V.size(); ++n)
      for (int i = 0; i < 3; ++i) truth[std::size_t(i)] += (n == 0 ? 1.7 : 0.9) * ref.V[n][std::size_t(i)];
    const auto base = Calculated(*c.group, c.line, c.site, c.vek, truth);
    ASSERT_EQ(int(base.size()), Points);
    // A site written to 5 decimals (1/3, 2/3) is off its place by 3e-6: its images scatter a
    // little along K, far below a part in a thousand of the highest peak.
    const double peak = *std::max_element(base.begin(), base.end()) - 100.0;
    const double silent = std::max(0.01, 5.0e-4 * peak);
    for (const Vec& k : ref.K) {
      // Scaled to a largest component of 1, so that the moment written to 5 decimals moves
      // along K exactly.
      const double top = std::max({std::fabs(k[0]), std::fabs(k[1]), std::fabs(k[2])});
      Vec off = truth;
      for (int i = 0; i < 3; ++i) off[std::size_t(i)] += 2.0 * std::round(1.0e4 * k[std::size_t(i)] / top) / 1.0e4;
      EXPECT_LT(Largest_Difference(Calculated(*c.group, c.line, c.site, c.vek, off), base), silent) << k[0] << " " << k[1] << " " << k[2];
    }
    for (const Vec& v : ref.V) {
      Vec on = truth;
      for (int i = 0; i < 3; ++i) on[std::size_t(i)] += 0.8 * v[std::size_t(i)];
      EXPECT_GT(Largest_Difference(Calculated(*c.group, c.line, c.site, c.vek, on), base), 0.02 * peak) << v[0] << " " << v[1] << " " << v[2];
    }
  }
}

// An allowed direction that mixes Mx and My is one parameter: on 2c of P 6 2 2 with every
// operator +1 and k = (1/3,1/3,0) the structure factors need (v/2, v, 0) alone, on 18h of
// R -3 m with the centre primed (u, -u, w).  From a moment of that form off the truth, with Mx,
// My and Mz coded, the run ties what the direction couples, holds the rest, converges and gives
// the true moment back with a fit at its minimum (noise-free data: chi2 near 0).
TEST(MomentHoldsWithK, AnAllowedDirectionThatMixesMxAndMyIsRefinedAsOneParameter) {
  Write_Flat_Data();
  struct Fit {
    const Group_Case* group;
    std::vector<int> line;
    Vec site;
    int vek;
    Vec truth, start;
    int parameters;
  };
  const Fit fits[] = {
      {&Groups[2], {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1.0 / 3, 2.0 / 3, 0}, 1, {1.1, 2.2, 0}, {0.8, 1.6, 0}, 1},
      {&Groups[3], {1, 1, 1, 1, 1, 1, -1}, {0.17, 0.83, 0.26}, 0, {1.4, -1.4, 1.3}, {1.1, -1.1, 1.6}, 2},
  };
  for (const Fit& f : fits) {
    SCOPED_TRACE(f.group->name);
    const auto base = Calculated(*f.group, f.line, f.site, f.vek, f.truth);
    ASSERT_EQ(int(base.size()), Points);
    std::ostringstream data;
    data << "! calculated\n  10.000    0.050  120.000\n";
    for (int i = 0; i < Points; ++i) data << std::lround(base[std::size_t(i)]) << ((i % 10 == 9 || i == Points - 1) ? "\n" : " ");
    Write_File(test_scratch::Path("truth.dat"), data.str());
    Write_File(test_scratch::Path("fit.pcr"), Job(*f.group, f.line, f.site, f.vek, f.start, true, 15));
    const auto run = Run_Console(test_scratch::Dir(), {"fit", "truth.dat"});
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_TRUE(Has_Line_Starting(run.output, " => Convergence reached")) << run.text;
    EXPECT_EQ(run.text.find("ran away"), std::string::npos) << run.text;
    const Decision d = Decisions(run.output);
    if (f.parameters == 1) {
      EXPECT_EQ(d.kind[0], 1) << run.text;  // Mx follows My
      EXPECT_NEAR(d.factor[0], 0.5, 1e-4);
      EXPECT_EQ(d.kind[2], -2) << run.text;
    } else {
      EXPECT_EQ(d.kind[1], 0) << run.text;  // My follows Mx
      EXPECT_NEAR(d.factor[1], -1.0, 1e-4);
      EXPECT_EQ(d.kind[2], -1) << run.text;
    }
    const std::string rewritten = console_test::File_Text(test_scratch::Path("fit.pcr"));
    const auto at = rewritten.find("<-MagPar");
    ASSERT_NE(at, std::string::npos);
    const auto start = rewritten.rfind('\n', at) + 1;
    const auto w = end_to_end::Words(rewritten.substr(start, at - start));
    ASSERT_GE(w.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::stod(w[std::size_t(i)]), f.truth[std::size_t(i)], 2e-3) << i;
    EXPECT_NE(rewritten.find("       " + std::to_string(f.parameters) + "    !Number of refined"), std::string::npos) << rewritten;
    const auto chi2 = end_to_end::Cycle_Chi2(run.text);
    ASSERT_FALSE(chi2.empty());
    EXPECT_LT(chi2.back(), 0.01) << run.text;
  }
}

// P 63/m m c with k = (0,0,1/2): the screw 6_3 applied six times is the translation (0,0,3),
// whose phase is -1, and no sign of it to the sixth power gives -1.  Every line is refused,
// naming the obstacle and the line of the values, and so is P 42/m n m with k = (1/2,0,1/2);
// k = (1/2,0,0) and (0,0,1), whose phase on (0,0,3) is +1, are taken.
TEST(MomentHoldsWithK, AVectorThatNoLineOfSignsDescribesIsRefusedWithTheLine) {
  Write_Flat_Data();
  const Group_Case screw = {"P 63/m m c, k = (0,0,1/2)", "P 63/m m c", &Screw_Ops, true, true, {}, "5.00 5.00 6.00 90 90 120", 120,
                            {0, 0, 0.5}, "0.0000000   0.0000000   0.5000000", {}};
  for (const auto& line : Lines(screw)) {
    SCOPED_TRACE(Line_Text(line));
    const std::string pcr = Job(screw, line, {1.0 / 3, 2.0 / 3, 0.25}, 1, {0.0, 0.0, 2.0}, true);
    Write_File(test_scratch::Path("screw.pcr"), pcr);
    const auto run = Run_Console(test_scratch::Dir(), {"screw", "flat.dat"});
    EXPECT_NE(run.status, 0) << run.text;
    EXPECT_TRUE(Has_Line_Starting(
        run.output, " => Phase 1: no time-reversal line describes a magnetic structure with k = (  0.0000  0.0000  0.5000)"))
        << run.text;
    EXPECT_TRUE(Has_Line_Starting(run.output, " => the operator x-y,x,z+1/2 applied 6 times is the translation (0,0,3) of phase "
                                              "exp(-2 pi i k.t) -1: no sign gives that"))
        << run.text;
    std::istringstream lines(pcr);
    std::string text;
    int number = 0, at = 0;
    while (std::getline(lines, text)) {
      ++number;
      if (text == Line_Text(line)) at = number;
    }
    EXPECT_TRUE(Has_Line_Starting(run.output, platform::Format("(A,I6,A)", " => Please check your input file at line: ", at, " !")))
        << run.text;
  }
  // P 42/m n m with k = (1/2,0,1/2): the screw along a squared is the translation (1,0,0).
  {
    const Group_Case rutile = {"P 42/m n m, k = (1/2,0,1/2)", "P 42/m n m", nullptr, true, true, {}, "4.50 4.50 3.00 90 90 90", 90,
                               {0.5, 0, 0.5}, "0.5000000   0.0000000   0.5000000", {}};
    Write_File(test_scratch::Path("rutile.pcr"), Job(rutile, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0}, 1, {0.0, 0.0, 2.0}, true));
    const auto run = Run_Console(test_scratch::Dir(), {"rutile", "flat.dat"});
    EXPECT_NE(run.status, 0) << run.text;
    EXPECT_TRUE(Has_Line_Starting(run.output, " => the operator x+1/2,-y+1/2,-z+1/2 applied 2 times is the translation (1,0,0) of phase "
                                              "exp(-2 pi i k.t) -1: no sign gives that"))
        << run.text;
  }
  for (const char* k : {"0.5000000   0.0000000   0.0000000", "0.0000000   0.0000000   1.0000000"}) {
    SCOPED_TRACE(k);
    Group_Case taken = screw;
    taken.k_text = k;
    Write_File(test_scratch::Path("taken.pcr"), Job(taken, Lines(screw)[0], {1.0 / 3, 2.0 / 3, 0.25}, 1, {0.0, 0.0, 2.0}, true));
    const auto run = Run_Console(test_scratch::Dir(), {"taken", "flat.dat"});
    EXPECT_EQ(run.status, 0) << run.text;
  }
}

}  // namespace

}  // namespace moment_holds_k_test

// A helix in real space (Hel 2) refined against single-crystal satellites: Mn on (0, y, 0) of
// the two-fold axis along b, k = (0, 0.3, 0) along the axis, the moment turning in the ac plane
// (the axis times the phase 1/2 keeps it).  x and z are fixed by the site: their derivatives are
// sums over the atom and its image that cancel to rounding.  Coded, each stops the run with the
// singular-matrix lines that name it, as a parameter without derivative does, and the control
// file keeps what was given; the moments refine back to the values the data were made with,
// and x given off the axis, where its derivative is real, refines back onto it.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace helix_fixed_site_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Has_Line_Starting;
using end_to_end::Words;

constexpr double Mr = 2.0, Mi = 1.5;

struct Start {
  double x = 0.0, mr = Mr, mi = Mi;
  const char* position_codes = "0.00     0.00     0.00";  // x, y, z
  const char* moment_codes = "0.00     0.00";           // Mr, Mi
  int refined = 0;
};

std::string Job(const Start& s) {
  char npar[64], atom[160], codes[160];
  std::snprintf(npar, sizeof npar, "      %2d    !Number of refined parameters\n", s.refined);
  std::snprintf(atom, sizeof atom, "Mn     MMN3   1   0 %.5f 0.20000 0.00000 0.30000 1.00000 %.4f %.4f 0.0000\n", s.x, s.mr,
                s.mi);
  std::snprintf(codes, sizeof codes, "                  %s     0.00     0.00     %s     0.00\n", s.position_codes,
                s.moment_codes);
  std::string t;
  t += "COMM A helix on the two-fold axis, single-crystal satellites\n";
  t += "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n";
  t += "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0\n";
  t += "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n";
  t += "   0   0   1   0   1   0   0   0   0   0   0   0   0   0   0   0   0\n";
  t += "!NCY  Eps  R_at  R_an  R_pr  R_gl\n";
  t += " 10  0.10  1.00  1.00  1.00  1.00\n";
  t += "!\n";
  t += npar;
  t += "!-------------------------------------------------------------------------------\n";
  t += "Helix\n";
  t += "!\n";
  t += "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n";
  t += "   1   0   0 0.0 0.0 1.0  -1   4  -1   0   0          0.000  -1   0   1\n";
  t += "!\n";
  t += "!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains\n";
  t += "   0   0   2   0   0   0 1.0000  0.0000  0.0000  0.0000    1      0      0      0\n";
  t += "!\n";
  t += "P -1                      <--Space group symbol for hkl generation\n";
  t += "!Nsym Cen Laue MagMat\n";
  t += "   2   1   1   1\n";
  t += "!\n";
  t += "SYMM x,y,z\n";
  t += "MSYM u,v,w,0.0\n";
  t += "SYMM -x,y,-z\n";
  t += "MSYM -u,v,-w,0.5\n";
  t += "!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ      Mr      Mi     chi\n";
  t += atom;
  t += codes;
  // The helix axis along b (Phi = Theta = 90): the moment turns in the ac plane.
  t += "    90.000  90.000   0.000   0.000   0.000   0.000  0.00000\n";
  t += "      0.00    0.00    0.00    0.00    0.00    0.00    0.00\n";
  t += "!-------> Scale, Extinction and  Cell Parameters for Pattern #  1\n";
  t += "!   Sc1        Sc2         Sc3         Sc4         Sc5         Sc6\n";
  t += "   1000.0      0.0         0.0         0.0         0.0         0.0\n";
  t += "    0.00       0.00        0.00        0.00        0.00        0.00\n";
  t += "! Ext1       Ext2       Ext3       Ext4       Ext5       Ext6       Ext7   Ext-Model\n";
  t += "  0.000      0.000      0.000      0.000      0.000      0.000      0.000   0\n";
  t += "       0.00       0.00       0.00       0.00       0.00       0.00       0.00\n";
  t += "!     a          b         c        alpha      beta       gamma\n";
  t += "   5.000000   6.000000   7.000000  90.000000  90.000000  90.000000\n";
  t += "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n";
  t += "! x-Lambda/2  +          Not yet used parameters\n";
  t += "     0.00000     0.00000     0.00000     0.00000     0.00000\n";
  t += "        0.00        0.00        0.00        0.00        0.00\n";
  t += "! Propagation vectors:\n";
  t += "   0.0000000   0.3000000   0.0000000          Propagation Vector  1\n";
  t += "    0.000000    0.000000    0.000000\n";
  return t;
}

struct Reflection {
  int h, k, l, vector;
  double f2;
};

std::string Data_File(const std::vector<Reflection>& rows, bool noisy) {
  std::string t = "helix satellites\n(4i4,2f12.3,i5,3f8.0)\n  0.8000   0   0\n   2\n";
  t += "   1  0.0000  0.3000  0.0000\n   2  0.0000 -0.3000  0.0000\n";
  int i = 0;
  for (const Reflection& r : rows) {
    const double sigma = 0.02 * r.f2 + 0.05;
    // A fixed spread of -1 to 1 sigma: data that no parameter fits exactly.
    const double noise = noisy ? sigma * double((i++ * 7919) % 13 - 6) / 6.0 : 0.0;
    char line[96];
    std::snprintf(line, sizeof line, "%4d%4d%4d%4d%12.3f%12.3f%5d\n", r.h, r.k, r.l, r.vector, r.f2 + noise, sigma, 1);
    t += line;
  }
  return t;
}

// The listing's table of observed and calculated F^2, by the words of its heading.
std::vector<Reflection> Calculated(const std::vector<std::string>& out) {
  std::vector<Reflection> rows;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto head = Words(out[i]);
    if (head.size() < 8 || head[0] != "h" || head[6] != "F2cal") continue;
    for (std::size_t j = i + 1; j < out.size(); ++j) {
      const auto w = Words(out[j]);
      if (w.size() < 8) break;
      rows.push_back({std::stoi(w[0]), std::stoi(w[1]), std::stoi(w[2]), std::stoi(w[3]), std::stod(w[6])});
    }
    break;
  }
  return rows;
}

// The refined value and deviation that the summary gives after the label (atom line) or under
// the moment heading.
std::vector<double> Summary_Numbers(const std::vector<std::string>& sum, const std::string& after) {
  for (std::size_t i = 0; i + 4 < sum.size(); ++i) {
    if (sum[i].find(after) == std::string::npos) continue;
    const auto values = Words(sum[i + 3]), sigmas = Words(sum[i + 4]);
    if (values.size() < 3 || sigmas.size() < 2) break;
    return {std::stod(values[1]), std::stod(values[2]), std::stod(sigmas[0]), std::stod(sigmas[1])};
  }
  return {};
}

TEST(HelixFixedSite, CoordinateFixedBySiteStopsTheRunAndTheMomentsRefine) {
  // Every satellite h k l +- k to sin(theta)/lambda 0.45, its F^2 calculated by the program.
  std::vector<Reflection> list;
  for (int h = -4; h <= 4; ++h)
    for (int k = -4; k <= 4; ++k)
      for (int l = -4; l <= 4; ++l)
        for (int v : {1, 2}) {
          const double ky = k + (v == 1 ? 0.3 : -0.3);
          if (std::sqrt(h * h / 25.0 + ky * ky / 36.0 + l * l / 49.0) / 2.0 < 0.45) list.push_back({h, k, l, v, 100.0});
        }
  Write_File(test_scratch::Path("helix_simulated.pcr"), Job({}));
  Write_File(test_scratch::Path("helix_list.int"), Data_File(list, false));
  const auto simulated = Run_Console(test_scratch::Dir(), {"helix_simulated", "helix_list.int"});
  ASSERT_EQ(simulated.status, 0) << simulated.text;
  const auto rows = Calculated(File_Lines(test_scratch::Path("helix_simulated.out")));
  ASSERT_EQ(rows.size(), list.size());
  Write_File(test_scratch::Path("helix.int"), Data_File(rows, true));

  struct Case {
    const char* job;
    Start start;
    const char* name;  // the parameter named by the stop, or none when the run refines
  };
  const Case cases[] = {
      {"helix_axis_x", {0.0, 1.8, 1.3, "11.00     0.00     0.00", "21.00     31.00", 3}, "X_Mn"},
      {"helix_axis_z", {0.0, 1.8, 1.3, "0.00     0.00     11.00", "21.00     31.00", 3}, "Z_Mn"},
      {"helix_moments", {0.0, 1.8, 1.3, "0.00     0.00     0.00", "11.00     21.00", 2}, nullptr},
      {"helix_off_axis", {0.02, 1.8, 1.3, "11.00     0.00     0.00", "21.00     31.00", 3}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    const std::string text = Job(c.start);
    Write_File(test_scratch::Path(std::string(c.job) + ".pcr"), text);
    const auto run = Run_Console(test_scratch::Dir(), {c.job, "helix.int"});
    const bool singular = Has_Line_Starting(run.output, "    ==> Singular matrix!!, problem with");
    if (c.name != nullptr) {
      EXPECT_NE(run.status, 0) << run.text;
      EXPECT_TRUE(singular) << run.text;
      EXPECT_NE(run.text.find(std::string(c.name) + " no.:"), std::string::npos) << run.text;
      EXPECT_TRUE(Has_Line_Starting(run.output, " =>   -> Its derivatives are zero or too small to refine")) << run.text;
      EXPECT_EQ(console_test::File_Text(test_scratch::Path(std::string(c.job) + ".pcr")), text);
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_FALSE(singular) << run.text;
    const auto sum = File_Lines(test_scratch::Path(std::string(c.job) + ".sum"));
    const auto moments = Summary_Numbers(sum, "=> Magnetic moment parameters");
    ASSERT_EQ(moments.size(), 4u);
    EXPECT_NEAR(moments[0], Mr, 3.0 * moments[2]);
    EXPECT_NEAR(moments[1], Mi, 3.0 * moments[3]);
    EXPECT_GT(moments[2], 0.0);
    // x: the atom line of the summary, "Mn  x( sx) ..." with sx in units of the last digit.
    for (const auto& line : sum) {
      if (line.rfind(" Mn ", 0) != 0 || line.find('(') == std::string::npos) continue;
      const double x = std::stod(line.substr(4, line.find('(') - 4));
      const double sx = std::stod(line.substr(line.find('(') + 1)) * 1.0e-5;
      EXPECT_NEAR(x, 0.0, 3.0 * sx + 1.0e-5) << line;
      if (std::string(c.job) == "helix_off_axis") {
        EXPECT_GT(sx, 0.0) << line;
      }
      break;
    }
  }
}

}  // namespace

}  // namespace helix_fixed_site_test

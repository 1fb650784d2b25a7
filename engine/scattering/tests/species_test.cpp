// Species lists of small jobs (X-ray, electron, neutron, magnetic, crystal-and-magnetic): keys,
// species numbers and values against published coefficients and the library's own rows, the
// listing lines against text written out by hand, the stops, and the table interpolation.
#include "engine/scattering/Species_Scattering.h"

#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"
#include "scattering/QZTV_Element_Tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace species_test {

namespace ss = Species_Scattering;
namespace ET = QZTV_Element_Tables;
using Engine_State::Atom;
using Engine_State::Phase;

namespace {

using Lines = std::vector<std::string>;

struct Atom_Line {
  const char* label;
  const char* typ;
  int n_t;
};

class Species : public testing::Test {
 protected:
  void SetUp() override {
    ET::Load_Element_Table();
    ET::Load_Anomalous_Table();
    ET::Load_Xray_Form_Table();
    ET::Load_Magnetic_Form_Tables();
    Engine_State::Clear_Species_Form_Factor_Arrays();
    ss::Start_Species();
    for (int n = 1; n <= 3; ++n) Phase(n) = Engine_State::Phase_Record{};
  }

  // Phase n with the atoms given, placed after the atoms of the earlier phases.
  void Set_Phase(int n, int jbt, const std::vector<Atom_Line>& atoms) {
    int offset = 0;
    for (int m = 1; m < n; ++m) offset += Phase(m).Nat;
    Phase(n).Jbt = jbt;
    Phase(n).Nat = int(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      auto& a = Atom(offset + int(i) + 1);
      a = Engine_State::Atom_Record{};
      a.Atom_Label = atoms[i].label;
      a.Typ = atoms[i].typ;
      a.N_t = atoms[i].n_t;
    }
  }

  // Builds the phase in the pattern with the .out listing in a scratch file; returns its lines.
  Lines Build(int pattern, int phase, int nsc, int column, int radiation, float lambda = 0.0f) {
    const std::string path = test_scratch::Path("species.out");
    platform::Open_Unit(7, path, {platform::File_Status::Replace, platform::File_Action::Write});
    ss::Set_Scattering_Factors(pattern, phase, Phase(phase).Nat, nsc, column, radiation, lambda);
    platform::Close_Unit(7);
    std::ifstream in(path);
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static const Engine_State::Species_Form_Factor_Arrays& S(int p) { return Engine_State::Species_Form_Factors(p); }
  static int Of(int atom, int pattern, int column = 1) {
    return Engine_State::Atom_Species(atom)[std::size_t(pattern - 1)][std::size_t(column - 1)];
  }
};

void Expect_Lines(const Lines& got, const Lines& want) {
  ASSERT_EQ(got.size(), want.size()) << (got.empty() ? "" : got.back());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

// X-ray pattern with three additional factors: new species start at 4; "Fe" and "FE" share
// "fe"; an upper-case ion finds its key; an object whose label names no species scatters as 1;
// an object labelled Fe.. shares the atoms' species.
TEST_F(Species, XrayPatternKeysValuesAndListing) {
  Set_Phase(1, 0,
            {{"Fe1", "Fe", 0}, {"Fe2", "FE", 0}, {"O1", " O", 0}, {"Fe3", "FE+3", 0}, {"Xx1", "SPHS", 0}, {"Fe4", "ANOM", 0}});
  const Lines out = Build(1, 1, 3, 3, 2);
  const auto& s = S(1);
  EXPECT_EQ(s.Species_Count, 7);
  EXPECT_EQ(s.Species_Name[3], "fe");
  EXPECT_EQ(s.Species_Name[4], "o");
  EXPECT_EQ(s.Species_Name[5], "fe+3");
  EXPECT_EQ(s.Species_Name[6], "");
  EXPECT_EQ(Of(1, 1), 4);
  EXPECT_EQ(Of(2, 1), 4);
  EXPECT_EQ(Of(3, 1), 5);
  EXPECT_EQ(Of(4, 1), 6);
  EXPECT_EQ(Of(5, 1), -7);
  EXPECT_EQ(Of(6, 1), -4);
  // International Tables coefficients of Fe, Cromer-Liberman f', f'' at Cu K-alpha1.
  const std::array<float, 11> fe{11.7695f, 4.7611f, 7.3573f, 0.3072f, 3.5222f, 15.3535f, 2.3045f, 76.8805f, 1.0369f, 0.0f, 26.0f};
  for (int j = 0; j < 9; ++j) EXPECT_FLOAT_EQ(s.Species_Values[3][std::size_t(j)], fe[std::size_t(j)]) << j;
  EXPECT_NEAR(s.Species_Values[3][9], 25.9904f, 1e-4f);
  EXPECT_EQ(s.Species_Values[3][10], 26.0f);
  EXPECT_FLOAT_EQ(s.Species_Fp[3], -1.179f);
  EXPECT_FLOAT_EQ(s.Species_Fpp[3], 3.204f);
  EXPECT_EQ(s.Species_Fp[6], 1.0f);
  EXPECT_EQ(s.Species_Values[6][9], 0.0f);
  Expect_Lines(out, {
      " => Scattering coefficients from internal table",
      "",
      "",
      " => X-ray scattering coeff. (A1, B1, A2,...C, f(0), Z, Dfp,Dfpp)",
      "",
      " FE     11.7695   4.7611   7.3573   0.3072   3.5222  15.3535   2.3045  76.8805   1.0369  25.9904  26.0000  -1.1790   3.2040",
      " O       3.0485  13.2771   2.2868   5.7011   1.5463   0.3239   0.8670  32.9089   0.2508   7.9994   8.0000   0.0470   0.0320",
      " FE+3   11.1764   4.6147   7.3863   0.3005   3.3948  11.6729   0.0724  38.5566   0.9707  23.0006  26.0000  -1.1790   3.2040",
      " SPHS   Form-factor of an user-supplied object",
      " ANOM   Form-factor of an user-supplied object",
      " => X-ray chemical Species form-factor associated to the object:",
      " FE     11.7695   4.7611   7.3573   0.3072   3.5222  15.3535   2.3045  76.8805   1.0369  25.9904  26.0000  -1.1790   3.2040",
      "",
      " => Dfp, Dfpp tabulated at the Cu K-alpha1 line (1.54056 A)",
  });
}

// f' and f'' at the pattern's own wavelength: on an anode line (K-alpha1, K-alpha2 or their
// mean) those tabulated at the line; elsewhere Sasaki's values at the wavelength (KEK Report
// 88-14: Ga at 1.0 A -0.7442 / 2.8620, at 1.3 A, just beyond its K edge, -2.2404 / 0.5707; O at
// 1.0 A 0.0197 / 0.0128), not Mo K-alpha's 0.162 / 1.608 the column would give; an element the
// tables lack (Po) keeps its line's values, and the listing names each source.
TEST_F(Species, DispersionAtThePatternsWavelength) {
  struct Case {
    float lambda;
    int column;
    float ga_fp, ga_fpp, o_fp, o_fpp;
    std::string source;
  };
  const Case cases[] = {
      {0.0f, 4, 0.162f, 1.608f, 0.008f, 0.006f, " => Dfp, Dfpp tabulated at the Mo K-alpha1 line (0.70930 A)"},
      {0.7093f, 4, 0.162f, 1.608f, 0.008f, 0.006f, " => Dfp, Dfpp tabulated at the Mo K-alpha1 line (0.70930 A)"},
      {0.7107f, 4, 0.162f, 1.608f, 0.008f, 0.006f, " => Dfp, Dfpp tabulated at the Mo K-alpha1 line (0.70930 A)"},
      {1.0f, 4, -0.7442f, 2.8620f, 0.0197f, 0.0128f,
       " => Dfp, Dfpp at the wavelength 1.00000 A, interpolated in Sasaki's tables (Cromer-Liberman, KEK Report 88-14, 1989)"},
      {1.3f, 4, -2.2404f, 0.5707f, 0.0338f, 0.0225f,
       " => Dfp, Dfpp at the wavelength 1.30000 A, interpolated in Sasaki's tables (Cromer-Liberman, KEK Report 88-14, 1989)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lambda);
    Engine_State::Species_Form_Factors(1).Species_Count = 0;
    Set_Phase(1, 0, {{"Ga1", "GA", 0}, {"O1", "O", 0}, {"Po1", "PO", 0}});
    const Lines out = Build(1, 1, 0, c.column, 0, c.lambda);
    const auto& s = S(1);
    ASSERT_EQ(s.Species_Count, 3);
    // The stored curve gives Sasaki's values to 0.001.
    EXPECT_NEAR(s.Species_Fp[0], c.ga_fp, 1.1e-3f);
    EXPECT_NEAR(s.Species_Fpp[0], c.ga_fpp, 1.1e-3f);
    EXPECT_NEAR(s.Species_Fp[1], c.o_fp, 1.1e-3f);
    EXPECT_NEAR(s.Species_Fpp[1], c.o_fpp, 1.1e-3f);
    const auto& po = QZTV_Element_Tables::Anomalous_Table[83];
    EXPECT_EQ(s.Species_Fp[2], po.Fp[3]);
    EXPECT_EQ(s.Species_Fpp[2], po.Fpp[3]);
    const bool line = c.source.find("tabulated") != std::string::npos;
    ASSERT_EQ(out.size(), line ? 10u : 11u);
    EXPECT_EQ(out[8], "");
    EXPECT_EQ(out[9], c.source);
    if (!line) {
      EXPECT_EQ(out[10], " => Dfp, Dfpp of PO: not in those tables at this wavelength, those of the Mo K-alpha1 line (0.70930 A)");
    }
  }
}

// Electrons: no dispersion terms for a species, the Mott-Bethe note in the listing; an object's
// species keeps the table's terms.  A second phase adds to the same pattern's list.
TEST_F(Species, ElectronPatternAndSecondPhase) {
  Set_Phase(1, 0, {{"V1", "v", 0}});
  Set_Phase(2, 0, {{"V2", "V", 0}, {"O", "SPHS", 0}});
  const Lines out = Build(1, 1, 0, 3, 4);
  ASSERT_GE(out.size(), 10u);
  EXPECT_EQ(out[5], "    These coefficients are used together with the Mott-Bethe formula { fe(s) = 0.023934 * (Z-fx(s))/s^2 } ");
  EXPECT_EQ(out[6], "    for calculating Electron Diffraction Scattering Factors.");
  EXPECT_EQ(out[7], "    The coefficients {a(i), b(i)} below correspond to the calculation of fx(s)= Sum{a(i)exp(-b(i)*s^2)}+c  ");
  EXPECT_EQ(out[8], "");
  EXPECT_EQ(S(1).Species_Fp[0], 0.0f);
  EXPECT_EQ(S(1).Species_Fpp[0], 0.0f);
  Build(1, 2, 0, 3, 4);
  EXPECT_EQ(S(1).Species_Count, 2);
  EXPECT_EQ(Of(2, 1), 1);
  EXPECT_EQ(Of(3, 1), -2);
  EXPECT_EQ(S(1).Species_Name[1], "o");
  EXPECT_FLOAT_EQ(S(1).Species_Fp[1], 0.047f);  // O at Cu K-alpha1
}

// No anomalous column: f' = f'' = 0, nothing read outside the table.
TEST_F(Species, XrayWithoutColumnHasNoDispersion) {
  Set_Phase(1, 0, {{"Fe1", "Fe", 0}});
  Build(1, 1, 0, 0, 2);
  EXPECT_EQ(S(1).Species_Fp[0], 0.0f);
  EXPECT_EQ(S(1).Species_Fpp[0], 0.0f);
  EXPECT_EQ(S(1).Species_Values[0][10], 26.0f);
}

// Neutrons: case kept, so "Fe" and "FE" are two species of one length; an ion takes the
// length of its element; objects take the length of the element of their label.
TEST_F(Species, NeutronLengthsAndObjects) {
  Set_Phase(1, 0,
            {{"Fe1", "Fe", 0}, {"Fe2", "FE", 0}, {"Fe3", "FE+3", 0}, {"O1", "O", 0}, {"O2", "SPHS", 0}, {"Q1", "DIPO", 0}});
  const Lines out = Build(1, 1, 0, 0, 1);
  const auto& s = S(1);
  EXPECT_EQ(s.Species_Count, 5);
  EXPECT_EQ(s.Species_Name[0], "Fe");
  EXPECT_EQ(s.Species_Name[1], "FE");
  EXPECT_EQ(s.Species_Name[2], "FE+3");
  EXPECT_EQ(s.Species_Name[3], "O");
  EXPECT_EQ(s.Species_Name[4], "");
  for (int k : {0, 1, 2}) EXPECT_FLOAT_EQ(s.Species_Fp[std::size_t(k)], 0.945f);  // Sears, Fe
  EXPECT_FLOAT_EQ(s.Species_Fp[3], 0.5803f);
  EXPECT_EQ(Of(5, 1), -4);  // the label O2 gives the key "O", the atoms' species
  EXPECT_EQ(Of(6, 1), -5);  // Q names no element: no length
  EXPECT_EQ(s.Species_Fp[4], 0.0f);
  for (float v : s.Species_Values[0]) EXPECT_EQ(v, 0.0f);
  Expect_Lines(out, {
      " => Scattering coefficients from internal table",
      "",
      " => Scattering lengths:",
      "",
      " Fe     0.9450",
      " FE     0.9450",
      " FE+3   0.9450",
      " O      0.5803",
      " O2       SPHS   Form-factor of an user-supplied object",
      " => Fermi length of the Chemical Species of the object: O       0.5803",
      " Q1       DIPO   User-supplied Refinable Magnetic Form-factor  ",
  });
}

// A crystal-and-magnetic phase: a moment-carrying atom "MFE3" gives the X-ray species "fe", the
// nuclear species "FE" and the magnetic species "MFE3"; an atom without moment finds its own
// nuclear species in the magnetic part.
TEST_F(Species, CrystalAndMagneticPhase) {
  Set_Phase(1, 10, {{"Fe1", "MFE3", 1}, {"O1", "O", 0}, {"V1", "MV3", 3}});
  const Lines neutron = Build(1, 1, 0, 0, 1);
  const auto& s = S(1);
  EXPECT_EQ(s.Species_Name[0], "FE");
  EXPECT_EQ(s.Species_Name[1], "O");
  EXPECT_EQ(s.Species_Name[2], "V");
  EXPECT_FLOAT_EQ(s.Species_Fp[2], -0.03824f);
  EXPECT_EQ(s.Species_Name[3], "MFE3");
  EXPECT_EQ(s.Species_Name[4], "MV3");
  EXPECT_EQ(Of(1, 1, 2), 4);
  EXPECT_EQ(Of(2, 1, 2), 2);
  EXPECT_EQ(Of(3, 1, 2), 5);
  const std::array<float, 7> mfe3{0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 0.3496f, 0.0044f};  // Brown, Fe3+ <j0>
  for (int j = 0; j < 7; ++j) EXPECT_FLOAT_EQ(s.Species_Values[3][std::size_t(j)], mfe3[std::size_t(j)]);
  EXPECT_EQ(s.Species_Values[3][7], 0.0f);
  ASSERT_EQ(neutron.size(), 12u);
  EXPECT_EQ(neutron[7], "");
  EXPECT_EQ(neutron[8], " => Magnetic form-factor coeff. (A,a,B,b,C,c,D)");
  EXPECT_EQ(neutron[10], " MFE3    0.3972  13.2442   0.6295   4.9034  -0.0314   0.3496   0.0044");

  Build(2, 1, 0, 3, 2);
  EXPECT_EQ(S(2).Species_Name[0], "fe");
  EXPECT_EQ(S(2).Species_Name[2], "v");
  EXPECT_EQ(Of(3, 2), 3);
}

// MPOL objects of a magnetic phase: ion keys from the labels and the groups of the ion.
TEST_F(Species, MpolIonKeysAndGroups) {
  Set_Phase(1, 1, {{"Fe3a", "MPOL", 0}, {"Nd3", "MPOL", 0}, {"O1", "MPOL", 0}, {"V3", "MPOL", 0}, {"Fe3b", "MPOL", 0}});
  const Lines out = Build(1, 1, 0, 0, 3);
  const auto& s = S(1);
  EXPECT_EQ(s.Species_Count, 4);
  EXPECT_EQ(s.Species_Name[0], "MFE3");
  EXPECT_EQ(s.Species_Name[1], "MND3");
  EXPECT_EQ(s.Species_Name[2], "MO1");
  EXPECT_EQ(s.Species_Name[3], "MV3");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(Of(i, 1, 2), -i);
  EXPECT_EQ(Of(5, 1, 2), -1);
  EXPECT_EQ(Of(1, 1, 1), 0);  // a magnetic phase has no nuclear part
  const int fe3 = ET::Magnetic_j0_Row("MFE3"), nd3 = ET::Magnetic_j0_Row("MND3"), o1 = ET::Magnetic_j0_Row("MO1");
  ASSERT_GT(o1, 97);
  for (int j = 0; j < 7; ++j) {
    EXPECT_EQ(s.Species_Values[0][std::size_t(7 + j)], ET::Magnetic_j2[std::size_t(fe3 - 1)].Coeff[std::size_t(j)]);
    EXPECT_EQ(s.Species_Values[0][std::size_t(14 + j)], ET::Magnetic_j4[std::size_t(fe3 - 1)].Coeff[std::size_t(j)]);
    EXPECT_EQ(s.Species_Values[0][std::size_t(21 + j)], 0.0f);
    EXPECT_EQ(s.Species_Values[1][std::size_t(21 + j)], ET::Magnetic_j6[std::size_t(nd3 - 59)].Coeff[std::size_t(j)]);
    EXPECT_EQ(s.Species_Values[2][std::size_t(7 + j)], 0.0f);
  }
  EXPECT_FLOAT_EQ(s.Species_Values[0][7], 1.3602f);   // Fe3+ <j2> A
  EXPECT_FLOAT_EQ(s.Species_Values[1][21], -0.0416f);  // Nd3+ <j6> A
  const Lines want_head = {" => Scattering coefficients from internal table", "", "",
                           " => Magnetic form-factor coeff. (A,a,B,b,C,c,D)", "",
                           " MPOL   Magnetic Form-factor of an user-supplied object",
                           " MFE3 <j0>:    0.3972  13.2442   0.6295   4.9034  -0.0314   0.3496   0.0044",
                           " MFE3 <j2>:    1.3602  11.9980   1.5188   5.0030   0.4705   1.9910   0.0038",
                           " MFE3 <j4>:   -0.5507  11.4930   0.2153   4.9060   0.3468   1.5230   0.0095"};
  Expect_Lines(Lines(out.begin(), out.begin() + 9), want_head);
  // 4 groups for Nd3, 1 for O1, 3 for V3, then the repeated ion.
  ASSERT_EQ(out.size(), 9u + 5 + 2 + 4 + 2);
  EXPECT_EQ(out[out.size() - 2], " => Spin component of the magnetic moment <j0> :");
  EXPECT_EQ(out.back(), " MFE3    0.3972  13.2442   0.6295   4.9034  -0.0314   0.3496   0.0044");
}

// The 30th species of a pattern is accepted, counted after the additional factors.
TEST_F(Species, ThirtiethSpeciesAccepted) {
  Set_Phase(1, 0, {{"Fe1", "Fe", 0}});
  Build(1, 1, 29, 3, 2);
  EXPECT_EQ(S(1).Species_Count, 30);
  EXPECT_EQ(Of(1, 1), 30);
}

TEST_F(Species, XrayCoefficientsByLabel) {
  auto& s = Engine_State::Species_Form_Factors(2);
  s.Species_Name[1] = "FE+3";
  s.Species_Kind[1] = 2;
  s.Species_Fp[1] = 0.25f;
  s.Species_Fpp[1] = 0.5f;
  ss::Xray_Coefficients_By_Label(2, 2);
  EXPECT_EQ(s.Species_Name[1], "fe+3");
  EXPECT_FLOAT_EQ(s.Species_Values[1][0], 11.1764f);
  EXPECT_FLOAT_EQ(s.Species_Values[1][8], 0.9707f);
  EXPECT_NEAR(s.Species_Values[1][9], 23.0006f, 1e-4f);
  EXPECT_EQ(s.Species_Values[1][10], 26.0f);
  EXPECT_EQ(s.Species_Fp[1], 0.25f);
  EXPECT_EQ(s.Species_Fpp[1], 0.5f);
}

// Every failure ends the run with its listing and screen line.
TEST_F(Species, Stops) {
  struct Case {
    const char* name;
    int jbt, nsc, radiation;
    std::vector<Atom_Line> atoms;
    const char* screen;
    const char* stop;
  };
  const std::vector<Case> cases = {
      {"lower-case object code", 0, 0, 2, {{"Fe1", "sphs", 0}}, " => Scattering coefficients NOT FOUND for * sphs *",
       "Some scattering coefficients NOT FOUND"},
      {"magnetic phase in an X-ray pattern", 1, 0, 2, {{"Fe1", "MFE3", 0}},
       " => Scattering coefficients NOT FOUND for * MFE3 *", "Some scattering coefficients NOT FOUND"},
      {"neutron ion with no element", 0, 0, 1, {{"O1", "O-2", 0}}, " => Scattering length NOT FOUND for *O-2  *",
       "Some scattering length NOT FOUND"},
      {"unknown magnetic key", 1, 0, 1, {{"Fe1", "MFE9", 0}}, " => Scattering coefficients NOT FOUND for * MFE9 *",
       "Some scattering coefficients NOT FOUND"},
      {"MPOL ion in no row", 1, 0, 1, {{"Xq1", "MPOL", 0}}, " => Scattering coefficients NOT FOUND for * MPOL *",
       "Some scattering coefficients NOT FOUND"},
      {"31st species", 0, 30, 2, {{"Fe1", "Fe", 0}}, " => Maximum number of chemical species: 30", "Too many chemical species"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Set_Phase(1, c.jbt, c.atoms);
    const std::string screen = test_scratch::Path("screen.txt");
    const std::string listing = test_scratch::Path("stop.out");
    EXPECT_EXIT(
        {
          platform::Open_Unit(60, screen, {platform::File_Status::Replace, platform::File_Action::Write});
          platform::Open_Unit(7, listing, {platform::File_Status::Replace, platform::File_Action::Write});
          Run_IO::Screen_Unit = 60;
          ss::Set_Scattering_Factors(1, 1, 1, c.nsc, 3, c.radiation);
        },
        testing::ExitedWithCode(1), "");
    std::ifstream in(screen);
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // A type no table holds is named with its atom (and the atom's control-file place, the
    // file only here, where no control file was read).
    const bool atom_type = c.nsc == 0;
    ASSERT_EQ(lines.size(), atom_type ? 4u : 2u);
    EXPECT_EQ(lines[0], c.screen);
    if (atom_type) {
      EXPECT_EQ(lines[1], std::string(" => The type \"") + c.atoms[0].typ + "\" of atom " + c.atoms[0].label +
                              " names no element, ion or object of the scattering tables");
      EXPECT_EQ(lines[2].rfind(" => Control file:", 0), 0u) << lines[2];
    }
    EXPECT_NE(lines.back().find(c.stop), std::string::npos) << lines.back();
  }
}

TEST_F(Species, UnknownLabelOfKindTwoStops) {
  Engine_State::Species_Form_Factors(1).Species_Name[0] = "Qq";
  const std::string screen = test_scratch::Path("screen.txt");
  EXPECT_EXIT(
      {
        platform::Open_Unit(60, screen, {platform::File_Status::Replace, platform::File_Action::Write});
        Run_IO::Screen_Unit = 60;
        ss::Xray_Coefficients_By_Label(1, 1);
      },
      testing::ExitedWithCode(1), "");
  std::ifstream in(screen);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, " => Scattering coefficients NOT FOUND for * Qq   *");
}

TEST(Interpolate_Species_Table, EndsHalfwayOnePointAndEmpty) {
  auto& s = Engine_State::Species_Form_Factors(3);
  s.Table_Count[0] = 3;
  s.Table_Abscissae[0][0] = 100.0f, s.Table_Abscissae[0][1] = 200.0f, s.Table_Abscissae[0][2] = 400.0f;
  s.Species_Values[0][0] = 8.0f, s.Species_Values[0][1] = 6.0f, s.Species_Values[0][2] = 2.0f;
  struct Case {
    float x, want;
  };
  for (const Case c : {Case{100.0f, 8.0f}, Case{50.0f, 8.0f}, Case{150.0f, 7.0f}, Case{300.0f, 4.0f}, Case{400.0f, 2.0f},
                       Case{900.0f, 2.0f}}) {
    float r = -1.0f;
    Species_Scattering::Interpolate_Species_Table(3, c.x, 1, r);
    EXPECT_EQ(r, c.want) << c.x;
  }
  s.Table_Count[1] = 1;
  s.Table_Abscissae[1][0] = 300.0f, s.Species_Values[1][0] = 5.0f;
  for (float x : {0.0f, 300.0f, 1000.0f}) {
    float r = -1.0f;
    Species_Scattering::Interpolate_Species_Table(3, x, 2, r);
    EXPECT_EQ(r, 5.0f) << x;
  }
  // No points: nothing is read, the caller's value stays; so it does for an abscissa that lies
  // in no interval (not a number).
  s.Table_Count[2] = 0;
  s.Species_Values[2][0] = 9.0f;
  float r = 1.0f;
  Species_Scattering::Interpolate_Species_Table(3, 200.0f, 3, r);
  EXPECT_EQ(r, 1.0f);
  Species_Scattering::Interpolate_Species_Table(3, std::nanf(""), 1, r);
  EXPECT_EQ(r, 1.0f);
}

}  // namespace

}  // namespace species_test

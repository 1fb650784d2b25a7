#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/parameters/tests/test_support.h"
#include "engine/services/Run_IO.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

namespace phase_symmetry_test {

using namespace Refinement_Codes;
using namespace Engine_State;
using namespace param_test;

namespace {

// A job of one phase in the given group with its Laue class, atoms added by the tests.
void Phase_Job(int npatt, const std::string& group, int laue) {
  Fresh_Job(npatt, 1);
  Job.Aut = true;
  QZTV_Symmetry::Set_SpaceGroup(group, Phase(1).Phase_Space_Group);
  Phase(1).Phase_Laue_Class = laue;
  Run_IO::Job_Code = test_scratch::Path("job");
}

int Add_Atom(const std::string& label, Vec3 x, int n_t = 0) {
  const int a = ++Phase(1).Nat;
  Atom(a).Atom_Label = label;
  Atom(a).N_t = n_t;
  for (int k = 0; k < 3; ++k) Atom_Val(a, k + 1) = x[std::size_t(k)];
  return a;
}

std::string Debug_File() { return param_test::Read_File(test_scratch::Path("job") + "_debug.inf"); }

}  // namespace

TEST(SymmetryConstraints, TetragonalPhaseInTwoPatterns) {
  Phase_Job(2, "P 4/m m m", 5);
  Phase_Code(1, 1, 6) = 1.0f;  // a multiplier without a number
  Phase_Code(1, 1, 7) = 31.0f;
  Phase_Code(1, 1, 11) = 51.0f;
  Phase_Code(1, 2, 6) = 21.0f;
  Phase_Code(1, 2, 9) = 41.0f;
  Global_Code(1, 1) = 71.0f;  // the highest number in use
  const int o = Add_Atom("O1", {0.5f, 0.0f, 0.25f});
  Atom_Code(o, 1) = 81.0f;
  Atom_Code(o, 2) = 91.0f;
  Atom_Code(o, 3) = 1.0f;
  Set_Symmetry_Constraints(true);
  EXPECT_EQ(Phase_Code(1, 1, 6), 101.0f);  // the number after the highest, 9
  EXPECT_EQ(Phase_Code(1, 1, 7), 101.0f);
  EXPECT_EQ(Phase_Code(1, 1, 11), 0.0f);
  EXPECT_EQ(Phase_Code(1, 2, 7), 21.0f);
  EXPECT_EQ(Phase_Code(1, 2, 9), 0.0f);
  // x and y fixed by the site 1/2,0,z; z takes the next number.
  EXPECT_EQ(Atom_Code(o, 1), 0.0f);
  EXPECT_EQ(Atom_Code(o, 2), 0.0f);
  EXPECT_EQ(Atom_Code(o, 3), 111.0f);
  EXPECT_EQ(Maximum_Lcode, 11);
  EXPECT_EQ(QZTV_Math_General::eps, QZTV_Math_General::Eps_Default);

  const std::string debug = Debug_File();
  for (const char* line : {"    -----------------------------------------------------------------\n"
                           "    Debug symmetry constraints on PCR-file: ",
                           "job.pcr\n    -----------------------------------------------------------------\n\n\n",
                           "    Space Group        of phase:    1    P 4/m m m\n",
                           "    Space Group number of phase:    1 -> 123\n",
                           "    Maximum_Lcode before CELL_const:    9\n",
                           "    Multiplier for    xyz:   0.0000\n", "    Maximum_Lcode  after CELL_const:   10\n",
                           " => Atom Position:   0.50000   0.00000   0.25000\n",
                           "    Maximum_Lcode after Get_atompos_ctr/get_atombet_ctr:   11\n"})
    EXPECT_NE(debug.find(line), std::string::npos) << line << "\n" << debug;
}

TEST(SymmetryConstraints, AutOffAndNoPhase) {
  Phase_Job(1, "P 4/m m m", 5);
  Job.Aut = false;
  Phase(1).Minus_K_Flag = "Y";
  Phase(1).Nvk = 2;
  Phase(1).Kvec_Value[0] = {0.5f, 0.0f, 0.1f};
  Phase(1).Kvec_Mult[0] = {0.0f, 0.0f, 1.0f};
  Phase(1).Kvec_Mult[1] = {11.0f, 0.0f, 0.0f};
  Phase_Code(1, 1, 7) = 31.0f;
  const int o = Add_Atom("O1", {0.5f, 0.0f, 0.25f});
  // z, free on (1/2,0,z), keeps its code; x, which the site fixes, is held all the same.
  Atom_Code(o, 1) = 81.0f;
  Atom_Code(o, 3) = 61.0f;
  Set_Symmetry_Constraints(true);
  EXPECT_EQ(Phase_Code(1, 1, 7), 31.0f);
  EXPECT_EQ(Atom_Code(o, 3), 61.0f);
  EXPECT_EQ(Atom_Code(o, 1), 0.0f);
  // The opposite vectors come all the same, without new numbers.
  EXPECT_EQ(Phase(1).Nvk, 4);
  EXPECT_EQ(Phase(1).Kvec_Value[2], (Vec3{-0.5f, -0.0f, -0.1f}));
  EXPECT_EQ(Phase(1).Kvec_Mult[2], (Vec3{-0.0f, -0.0f, -1.0f}));
  EXPECT_EQ(Phase(1).Kvec_Mult[3][0], -11.0f);
  EXPECT_NE(Debug_File().find("    Space Group        of phase:    1    P 4/m m m\n"), std::string::npos);

  Job.Nph = 0;
  Set_Symmetry_Constraints(true);
  const std::string debug = Debug_File();
  EXPECT_EQ(debug.find("Space Group"), std::string::npos) << debug;
  EXPECT_NE(debug.find("    Debug symmetry constraints on PCR-file: "), std::string::npos);
}

TEST(SymmetryConstraints, OppositeVectorsTakeNumbersAndRoom) {
  Phase_Job(1, "P 1", 1);
  Phase(1).Minus_K_Flag = "Y";
  Phase(1).Nvk = 2;
  Phase(1).Kvec_Mult[0] = {0.0f, -1.0f, 0.0f};
  Phase(1).Kvec_Mult[1] = {21.0f, 0.0f, 0.5f};
  Set_Symmetry_Constraints(false);
  EXPECT_EQ(Phase(1).Kvec_Mult[0][1], -31.0f);
  EXPECT_EQ(Phase(1).Kvec_Mult[1][2], 40.5f);
  EXPECT_EQ(Phase(1).Kvec_Mult[2][1], 31.0f);
  EXPECT_EQ(Phase(1).Kvec_Mult[3][2], -40.5f);

  // No room for the opposite vectors: an error, the vectors as they were.
  Phase_Job(1, "P 1", 1);
  Phase(1).Minus_K_Flag = "Y";
  Phase(1).Nvk = 200;
  Set_Symmetry_Constraints(false);
  EXPECT_EQ(Phase(1).Nvk, 200);
  EXPECT_EQ(QZTV_Strings::FindFMT_Status, 100);
  EXPECT_NE(QZTV_Strings::FindFMT_Report.lines[0].find("phase:  1"), std::string::npos);
}

TEST(SymmetryConstraints, CellCommands) {
  Phase_Job(1, "P 4/m m m", 5);
  Phase(1).Phase_Name = "Tetra VARY cell";
  Set_Symmetry_Constraints(false);
  EXPECT_EQ(Phase_Code(1, 1, 6), 11.0f);
  EXPECT_EQ(Phase_Code(1, 1, 7), 11.0f);
  EXPECT_EQ(Phase_Code(1, 1, 8), 1.0f);  // numbered later by the automatic numbering
  EXPECT_EQ(Phase_Code(1, 1, 9), 0.0f);

  Phase_Job(1, "P 4/m m m", 5);
  Phase(1).Phase_Name = "Tetra VARY cell FIX cell";
  Phase_Code(1, 1, 8) = 31.0f;
  Set_Symmetry_Constraints(false);
  for (int k = 6; k <= 11; ++k) EXPECT_EQ(Phase_Code(1, 1, k), 0.0f) << k;
}

TEST(SymmetryConstraints, AtomsOfAPhase) {
  Phase_Job(1, "P m -3 m", 14);
  QZTV_Cell_Metrics::Set_Cell_Record({4.0f, 4.0f, 4.0f}, {90, 90, 90}, Engine_State::Phase(1).Phase_Cell_Record, "A");
  Phase(1).Phase_Name = "Cubic VARY xyz 1.0";
  Phase(1).Phase_Command_Count = 1;
  Phase(1).Phase_Command_Lines[0] = "FIX x_Ti2";
  // An isotropic atom made anisotropic at the origin: betas from B, tied by m-3m.
  const int ti = Add_Atom("Ti1", {0.0f, 0.0f, 0.0f}, -2);
  Atom_Val(ti, 4) = 0.8f;
  Atom_Code(ti, 4) = 21.0f;
  // A general site, and a second atom on it with codewords of its own.
  const int o = Add_Atom("O1", {0.1f, 0.2f, 0.3f});
  Atom_Code(o, 4) = 31.0f;
  const int o2 = Add_Atom("O2", {0.1004f, 0.2f, 0.3f});
  Atom_Code(o2, 1) = 41.0f;
  Atom_Code(o2, 4) = 51.0f;
  const int ti2 = Add_Atom("Ti2", {0.25f, 0.25f, 0.1f});
  Set_Symmetry_Constraints(false);
  EXPECT_EQ(Atom(ti).N_t, 2);
  EXPECT_EQ(Atom_Val(ti, 4), 0.0f);
  EXPECT_EQ(Atom_Code(ti, 4), 0.0f);
  EXPECT_FLOAT_EQ(Atom_Val(ti, 13), 0.2f / 16.0f);
  EXPECT_FLOAT_EQ(Atom_Val(ti, 15), 0.2f / 16.0f);
  EXPECT_EQ(Atom_Code(ti, 13), 21.0f);
  EXPECT_EQ(Atom_Code(ti, 14), 21.0f);
  EXPECT_EQ(Atom_Code(ti, 15), 21.0f);
  EXPECT_EQ(Atom_Code(ti, 16), 0.0f);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(Atom_Code(ti, k), 0.0f);
  // O1: x, y, z numbered from VARY xyz; O2 on the same site takes them with O1's values.
  EXPECT_GT(Atom_Code(o, 1), 10.0f);
  EXPECT_EQ(Atom_Code(o2, 1), Atom_Code(o, 1));
  EXPECT_EQ(Atom_Code(o2, 3), Atom_Code(o, 3));
  EXPECT_EQ(Atom_Val(o2, 1), 0.1f);
  EXPECT_EQ(Atom_Code(o2, 4), 31.0f);
  // Ti2: x fixed by its label, then the site ties y to x (x,x,z).
  EXPECT_EQ(Atom_Code(ti2, 1), 0.0f);
  EXPECT_EQ(Atom_Code(ti2, 2), 0.0f);
  EXPECT_GT(Atom_Code(ti2, 3), 10.0f);
}

TEST(SymmetryConstraints, MagneticPhaseAtomsKeepTheirCodes) {
  Phase_Job(1, "P 4/m m m", 5);
  Phase(1).Jbt = 1;
  Phase(1).Phase_Name = "Mag VARY xyz 1.0";
  const int fe = Add_Atom("Fe1", {0.0f, 0.0f, 0.0f}, 1);
  Atom_Code(fe, 1) = 21.0f;
  Atom_Code(fe, 6) = 31.0f;
  Phase_Code(1, 1, 8) = 41.0f;
  Phase_Code(1, 1, 9) = 51.0f;
  Set_Symmetry_Constraints(false);
  EXPECT_EQ(Atom_Code(fe, 1), 21.0f);
  EXPECT_EQ(Atom_Code(fe, 2), 0.0f);
  EXPECT_EQ(Atom_Code(fe, 6), 31.0f);
  EXPECT_EQ(Phase_Code(1, 1, 8), 41.0f);
  EXPECT_EQ(Phase_Code(1, 1, 9), 0.0f);
}

TEST(SymmetryConstraints, DebugFileThatCannotBeOpened) {
  Phase_Job(1, "P 4/m m m", 5);
  Run_IO::Job_Code = test_scratch::Path("missing") + "/job";
  Phase_Code(1, 1, 6) = 1.0f;
  Set_Symmetry_Constraints(true);
  EXPECT_EQ(Phase_Code(1, 1, 7), 11.0f);
}

}  // namespace phase_symmetry_test

// What the set-up keeps from one call to the next: the orientation file of each phase (opened
// until its lines are written, its number in full), the set-up flags cleared with the job
// state when a new job is read, group records sized again for a group of another size, and
// the element-mass table.
#include "engine/rigid_bodies/tests/test_support.h"

#include "engine/parameters/Refinement_Codes.h"

namespace job_state_test {

namespace rb_test {
using namespace ::rb_test;  // the shared helpers of test_support.h
namespace {

using namespace Rigid_Bodies;

TEST_F(Rigid_Test, OrientationFileOfEachPhase) {
  Put(1, "C1", "C", {0, 0, 0, 1, 1, 1}, {}, 1);
  Cubic(12, 5.0f);
  Phase(12).Nat = 0;
  Full(1);
  EXPECT_EQ(platform::Unit_File_Name(140), test_scratch::Path("job1.ort"));
  Full(12);
  EXPECT_EQ(platform::Unit_File_Name(151), test_scratch::Path("job12.ort"));
  // Once its lines are written the phase's file is not opened again.
  platform::Close_Unit(140);
  Phase(1).Ort_Written = true;
  Full(1);
  EXPECT_FALSE(platform::Unit_Connected(140));
  // A file that cannot be opened is said on the screen; the set-up goes on.
  Phase(1).Ort_Written = false;
  Run_IO::Job_Code = test_scratch::Path("missing/job");
  Screen().clear();
  Full(1);
  EXPECT_EQ(Screen(), (Lines{" => The orientation file could not be opened: " + test_scratch::Path("missing/job1.ort")}));
  EXPECT_EQ(Phase(1).Setup_Done, Setup_Full);
}

// A new job starts with no set-up done, no orientation file written and no group numbering.
TEST_F(Rigid_Test, ANewJobStartsAfresh) {
  Put(1, "C1", "C", {0, 0, 0, 1, 1, 4.0f}, {}, 0);
  Put(1, "C2", "C", {0, 0, 0, 1, 1, 1}, {1.5f}, 0);
  Full(1);
  Phase(1).Ort_Written = true;
  Job.Rigid_Body_Cycle = 7;
  ASSERT_EQ(Phase(1).Setup_Done, Setup_Full);
  ASSERT_EQ(Phase(2).First_Group, 1);
  Refinement_Codes::Clear_Job_Settings();
  Refinement_Codes::Clear_Phase_Data();
  EXPECT_EQ(Phase(1).Setup_Done, Setup_None);
  EXPECT_FALSE(Phase(1).Ort_Written);
  EXPECT_EQ(Phase(1).Zmatrix_Groups, 0);
  EXPECT_EQ(Phase(2).First_Group, 0);
  EXPECT_EQ(Job.Rigid_Body_Cycle, 0);
}

// A Z-matrix group of another size in a later job gets a record of its own size.
TEST_F(Rigid_Test, GroupRecordSizedAgainForAnotherCount) {
  for (int count : {4, 3}) {
    SetUp();
    Put("C1", "C", {0, 0, 0, 1, 1, 4.0f}, {0, 0, 0, 0.5f, 0.5f, 0.5f}, 0);
    Put("C2", "C", {0, 0, 0, 1, 1, 1}, {1.5f}, 0);
    Put("C3", "C", {0, 0, 0, 1, 1, 1, 2}, {1.5f, 1.9106f}, 0);
    if (count == 4) Put("C4", "C", {0, 0, 0, 1, 1, 1, 2, 3}, {1.5f, 1.9106f, 2.0944f}, 0);
    Full();
    Job.Rigid_Body_Cycle = 2;
    Group_To_Atoms(1);
    EXPECT_EQ(Group_Molecules(1).N_Atoms, count);
    EXPECT_EQ(int(Group_Molecules(1).Coor.size()), count);
    Expect_Near(Position(2), {0.65f, 0.5f, 0.5f}, 1e-6f);
  }
}

// The masses of the centre of mass: symbols of one and two letters, the last entry, and the
// noble gases absent.
TEST(ElementMasses, TableEntries) {
  struct Case {
    const char* symbol;
    float mass;
    int missing;
  };
  for (const Case& c : std::vector<Case>{{"H", 1.00f, 0},    {"D", 2.00f, 0},     {"c", 12.01f, 0},  {"Fe", 55.85f, 0},
                                         {"I", 126.90f, 0},  {"CE", 140.12f, 0},  {"U", 238.03f, 0}, {"LR", 260.00f, 0},
                                         {"HE", 0.0f, 1},    {"NE", 0.0f, 1},     {"AR", 0.0f, 1},   {"XE", 0.0f, 1}}) {
    std::string s = c.symbol;
    float mass = 0.0f;
    int missing = 0;
    Element_Index(s, mass, missing);
    EXPECT_EQ(missing, c.missing) << c.symbol;
    EXPECT_FLOAT_EQ(mass, c.mass) << c.symbol;
  }
}

}  // namespace
}  // namespace rb_test

}  // namespace job_state_test

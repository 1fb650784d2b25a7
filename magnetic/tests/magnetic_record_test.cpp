// The magnetic space-group record, its reset and the module error state.
#include "magnetic/QZTV_Magnetic_Symmetry.h"

#include <gtest/gtest.h>

namespace magnetic_record_test {

using namespace QZTV_Magnetic_Symmetry;

// Reset does not restore the state of a new record. A fresh one starts with Magnetic_Cell_Given
// true and Magnetic_CIF_Texts false, and Init_Magnetic_Space_Group leaves the two the other way
// round, so code must not treat them as interchangeable.
TEST(MagneticRecord, NewRecordAndReset) {
  Magnetic_Space_Group_Type g;
  EXPECT_TRUE(g.Magnetic_Cell_Given);
  EXPECT_FALSE(g.Magnetic_CIF_Texts);
  EXPECT_EQ(g.Shubnikov_Number, 0);
  EXPECT_TRUE(g.Operators.empty());

  // Each field gets a value unlike its reset state, so a field that the reset skips shows up
  // below.
  g.Shubnikov_Number = 12;
  g.BNS_Symbol_Text = "P2'";
  g.Group_Type = 3;
  g.Transform_To_Standard = "a,b,c;0,0,0";
  g.Is_Standard_Setting = true;
  g.Moment_Constraints_Given = true;
  g.Lattice_Point_Count = 2;
  g.Centring_Vectors = {{0, 0, 0}, {0.5f, 0.5f, 0}};
  g.Reduced_Operator_Count = 2;
  g.General_Multiplicity = 4;
  g.Crystal_System = "Monoclinic";
  g.Propagation_Vector_Count = 1;
  g.Operator_Texts = {"x,y,z", "-x,y,-z", "x+1/2,y+1/2,z", "-x+1/2,y+1/2,-z"};
  Init_Magnetic_Space_Group(g);
  EXPECT_EQ(g.Shubnikov_Number, 0);
  EXPECT_EQ(g.BNS_Symbol_Text, "");
  EXPECT_EQ(g.Group_Type, 0);
  EXPECT_EQ(g.Transform_To_Standard, "");
  EXPECT_FALSE(g.Is_Standard_Setting);
  EXPECT_FALSE(g.Moment_Constraints_Given);
  EXPECT_TRUE(g.Magnetic_CIF_Texts);
  EXPECT_FALSE(g.Magnetic_Cell_Given);
  EXPECT_EQ(g.General_Multiplicity, 0);
  EXPECT_EQ(g.Propagation_Vector_Count, 0);
  // Everything outside the identification is left alone.
  EXPECT_EQ(g.Lattice_Point_Count, 2);
  EXPECT_EQ(g.Centring_Vectors.size(), 2u);
  EXPECT_EQ(g.Reduced_Operator_Count, 2);
  EXPECT_EQ(g.Crystal_System, "Monoclinic");
  EXPECT_EQ(g.Operator_Texts.size(), 4u);

  // Copies own their lists.
  Magnetic_Space_Group_Type h = g;
  // Writing through the copy must not reach g, as it would if the two records shared list storage.
  h.Operator_Texts[0] = "changed";
  EXPECT_EQ(g.Operator_Texts[0], "x,y,z");
}

TEST(MagneticRecord, ModuleErrorState) {
  // The message is cut to 150 characters: 200 go in, 150 are kept, and the flag is still raised.
  Set_Module_Error(std::string(200, 'e'));
  EXPECT_TRUE(Magnetic_Symmetry_Error_Flag);
  EXPECT_EQ(Magnetic_Symmetry_Error_Message.size(), 150u);
  Clear_Module_Error();
  EXPECT_FALSE(Magnetic_Symmetry_Error_Flag);
  // Holds for an empty message as well as one filled with blanks, so the cleared length is left
  // open.
  EXPECT_EQ(Magnetic_Symmetry_Error_Message.find_first_not_of(' '), std::string::npos);
}

}  // namespace magnetic_record_test

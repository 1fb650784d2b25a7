// A magnetic model made from a magnetic space group (magnetic-cell and crystal-cell modes) and
// the space group generated back from a model; the moments of an antiferromagnet carried by the
// converted model are worked by hand.
#include "magnetic/tests/model_support.h"

#include "magnetic/QZTV_Magnetic_Atom_Data.h"
#include "numerics/QZTV_Strings.h"

#include <gtest/gtest.h>

namespace magnetic_model_conversion_test {

using namespace QZTV_Magnetic_Symmetry;
using namespace model_test;

namespace {

Magnetic_Space_Group_Type table_group(const std::string& symbol, bool magnetic_cif = false) {
  Magnetic_Space_Group_Type g;
  Set_Magnetic_Space_Group(symbol, "", g, std::nullopt, magnetic_cif);
  EXPECT_FALSE(Magnetic_Symmetry_Error_Flag) << symbol << Magnetic_Symmetry_Error_Message;
  return g;
}

// A model converted after the error state was cleared, as callers do.
Magnetic_Model_Type converted(const Magnetic_Space_Group_Type& g, const std::string& mode) {
  Clear_Module_Error();
  Magnetic_Model_Type model;
  model.Model_Name = "old";
  model.Operators.resize(7);
  Magnetic_Model_From_Group(g, mode, model);
  return model;
}

const std::string No_Cell = " The magnetic cell in the Magnetic_Space_Group_Type is not provided! Use mode CC!";
const std::string No_Parent =
    " This option is available only if the parent group and the transformation has ben provided! Use mode MC!";

}  // namespace

TEST(MagneticModelConversion, ModesAndTheirRefusals) {
  Magnetic_Space_Group_Type g = table_group("C_c2/c");
  g.Transform_From_Parent = "a,b,2c;0,0,0";
  const Magnetic_Space_Group_Type with_parent = g;
  const auto without = [&](auto change) {
    Magnetic_Space_Group_Type copy = with_parent;
    change(copy);
    return copy;
  };
  const struct {
    Magnetic_Space_Group_Type group;
    const char* mode;
    std::string message;   // empty: no failure
    const char* name;
    const char* lattice;
  } cases[] = {
      {g, "MC", "", "Using the magnetic cell", "P"},
      {g, "mc", "", "Using the magnetic cell", "P"},
      {g, "Mc", "", "Using the magnetic cell", "P"},
      {g, "cC", "", "Using the crystal cell and k-ve", "C"},
      {g, "xx", "", "Unnamed Model", "P"},
      {g, "", "", "Unnamed Model", "P"},
      {without([](auto& x) { x.Magnetic_Cell_Given = false; }), "mc", No_Cell, "Unnamed Model", "P"},
      {without([](auto& x) {
         x.Parent_Group_Number = 0;
         x.Parent_Group_Symbol.clear();
       }),
       "cc", No_Parent, "Unnamed Model", "P"},
      {without([](auto& x) { x.Parent_Group_Number = 0; }), "cc", "", "Using the crystal cell and k-ve", "C"},
      {without([](auto& x) { x.Transform_From_Parent.clear(); }), "cc", No_Parent, "Unnamed Model", "P"},
      {without([](auto& x) { x.Transform_From_Parent = "a,b,c"; }), "cc", No_Parent, "Unnamed Model", "P"},
  };
  for (const auto& c : cases) {
    const Magnetic_Model_Type m = converted(c.group, c.mode);
    EXPECT_EQ(Magnetic_Symmetry_Error_Flag, !c.message.empty()) << c.mode;
    EXPECT_EQ(Magnetic_Symmetry_Error_Message, std::string(QZTV_Strings::Trim(c.message)));
    EXPECT_EQ(m.Model_Name, c.name) << c.mode;
    EXPECT_EQ(m.Lattice_Letter, c.lattice) << c.mode;
    EXPECT_EQ(m.Coefficient_Frame, "Crystal_Frame");
    if (c.message.empty() && std::string(c.name) != "Unnamed Model") continue;
    // Refused or not asked for: the reset model, without lists.
    EXPECT_EQ(m.Reduced_Operator_Count, 0);
    EXPECT_TRUE(m.Operators.empty());
    EXPECT_TRUE(m.Moment_Operators.empty());
  }
}

TEST(MagneticModelConversion, ModelHoldsTheGroupOperators) {
  for (const bool magnetic_cif : {false, true}) {
    const Magnetic_Space_Group_Type g = table_group("C_c2/c", magnetic_cif);
    const Magnetic_Model_Type m = converted(g, "MC");
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
    EXPECT_EQ(m.BNS_Symbol_Text, "C_c2/c");
    EXPECT_EQ(m.BNS_Number_Text, g.BNS_Number_Text);
    EXPECT_EQ(m.OG_Symbol_Text, g.OG_Symbol_Text);
    EXPECT_EQ(m.Group_Type, 4);
    EXPECT_EQ(m.Parent_Group_Number, 12);
    EXPECT_EQ(m.Parent_Group_Symbol, "C2/m");
    EXPECT_EQ(m.Moment_Matrix_Count, 1);
    EXPECT_EQ(m.Crystal_Centre_Code, 1);
    EXPECT_EQ(m.Magnetic_Centre_Code, 1);
    EXPECT_EQ(m.Propagation_Vector_Count, 1);
    EXPECT_EQ(m.Propagation_Vectors[0], (Vec3{}));
    EXPECT_EQ(m.Lattice_Point_Count, 1);
    EXPECT_EQ(m.Irrep_Count, 0);
    EXPECT_EQ(m.Reduced_Operator_Count, 16);
    EXPECT_EQ(m.General_Multiplicity, 16);
    ASSERT_EQ(m.Operators.size(), 16u);
    ASSERT_EQ(m.Moment_Operators.size(), 16u);
    EXPECT_EQ(m.Operator_Texts, g.Operator_Texts);
    for (std::size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(m.Operators[i].Rotation, g.Operators[i].Rotation);
      EXPECT_EQ(m.Operators[i].Translation, g.Operators[i].Translation);
      EXPECT_EQ(m.Moment_Operators[i], std::vector<Magnetic_Operator_Type>{g.Moment_Operators[i]});
    }
    // Operator 6, -x,y,-z with time inversion: the time inversion becomes the phase, and a
    // magnetic-CIF moment text its u,v,w form with a zero phase.
    EXPECT_EQ(m.Operator_Texts[5], "-x,y,-z");
    EXPECT_FLOAT_EQ(m.Moment_Operators[5][0].Phase, -1.0f);
    if (magnetic_cif) {
      EXPECT_EQ(g.Moment_Operator_Texts[5], "mx,-my,mz");
      EXPECT_EQ(m.Moment_Operator_Texts[5][0], "u,-v,w, 0.0");
    } else {
      EXPECT_EQ(m.Moment_Operator_Texts[5][0], "u,-v,w");
    }
  }
}

// The anti-translation of P_S1 (x,y,z+1/2 with time inversion) makes the two sublattices at z
// and z + 1/2 carry opposite moments.
TEST(MagneticModelConversion, AntiferromagnetMomentsByHand) {
  const Magnetic_Model_Type model = converted(table_group("P_S1"), "MC");
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  QZTV_Atoms::Magnetic_Atom_Set_Type atoms;
  QZTV_Atoms::Magnetic_Atom_List_Allocate(1, atoms);
  auto& a = atoms.Atom[0];
  a.Label = "Mn1";
  a.X = {0.0f, 0.0f, 0.1f};
  Set_Coefficient_Set_Count(a, 1);
  Set_Coefficient_Set_Index(a, 1, 1);
  const Vec3 moment{1.0f, -2.0f, 3.5f};
  std::copy(moment.begin(), moment.end(), Real_Part(a, 1).begin());
  const auto lines = Unsigned_Zeros(Written_Lines([&](int unit) { Report_Magnetic_Symmetry(unit, model, atoms); }));
  const std::vector<std::string> cell{
      " =>  Atom Mn1       ( 1) : 0.00000 0.00000 0.10000",
      "     Sk( 1) = 1/2 {(   1.00000  -2.00000   3.50000) + i (   0.00000   0.00000   0.00000)}",
      " =>  Atom Mn1       ( 2) : 0.00000 0.00000 0.60000",
      "     Sk( 1) = 1/2 {(  -1.00000   2.00000  -3.50000) + i (   0.00000   0.00000   0.00000)}",
      "  "};
  ASSERT_GE(lines.size(), cell.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - std::ptrdiff_t(cell.size()), lines.end()), cell);
}

TEST(MagneticModelConversion, GroupFromModel) {
  // A model read from a block: a centric A lattice with a twofold axis.
  const Block b = Read_Block(std::vector<std::string>{"mag_structure", "lattice -A", "symm x,y,z", "msym u,v,w,0",
                                                      "symm -x,y,-z", "msym u,-v,w,0", "end_mag"});
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  Magnetic_Space_Group_Type g = table_group("C_c2/c");
  QZTV_Symmetry::Set_Symmetry_Error("left from before");
  Magnetic_Group_From_Model(b.model, g);
  EXPECT_FALSE(QZTV_Symmetry::Symmetry_Error) << QZTV_Symmetry::Symmetry_Error_Message;
  // The group is reset: nothing of the space group built is kept.
  EXPECT_TRUE(g.BNS_Symbol_Text.empty());
  EXPECT_TRUE(g.Operators.empty());
  EXPECT_EQ(g.General_Multiplicity, 0);
  EXPECT_TRUE(g.Magnetic_CIF_Texts);
  EXPECT_FALSE(g.Magnetic_Cell_Given);

  // The model of the KXQ file with k = (1/2,0,0) generates its group.
  const Block file = Read_Block(Fixture("mag_operators.kxq"));
  Magnetic_Group_From_Model(file.model, g);
  EXPECT_FALSE(QZTV_Symmetry::Symmetry_Error) << QZTV_Symmetry::Symmetry_Error_Message;

  // A model converted from a group gives its operator texts back as generators.
  const Magnetic_Model_Type m = converted(table_group("C_c2/c"), "MC");
  Magnetic_Group_From_Model(m, g);
  EXPECT_FALSE(QZTV_Symmetry::Symmetry_Error) << QZTV_Symmetry::Symmetry_Error_Message;
}

}  // namespace magnetic_model_conversion_test

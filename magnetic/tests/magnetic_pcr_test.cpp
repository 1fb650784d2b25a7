// Magnetic groups from control-file lines: the explicit form worked by hand, the named form with
// its setting and parent lines, and malformed blocks.
#include "magnetic/QZTV_Magnetic_Symmetry.h"

#include <gtest/gtest.h>

namespace magnetic_pcr_test {

using namespace QZTV_Magnetic_Symmetry;

namespace {

// Hands over the whole list: the line bounds count from 1 and include the last line. The record is
// not cleared here, and tests read several blocks into the same g, so the reader itself has to
// replace what was there. A notation of nullopt leaves the moment texts in magnetic-CIF form.
void read(const std::vector<std::string>& lines, Magnetic_Space_Group_Type& g, const char* mode = "PCR",
          std::optional<std::string_view> notation = "uvw") {
  Read_Magnetic_Group_PCR(lines, 1, int(lines.size()), g, mode, notation);
}

}  // namespace

TEST(MagneticPCR, ExplicitOperatorsWorkedByHand) {
  // The numbers under the N_Clat line are read by place: 2 operators, centre code 2, 0 centring
  // vectors and 1 anti-centring vector. The line starting with "!" and the text after "!" on an
  // operator line are comments.
  const std::vector<std::string> lines = {
      "P_a2/m  number: 10.48  <--Magnetic Space Group (BNS symbol and number)",
      "Transform to standard: a,b,c;0,0,0 <--Basis transformation from current to standard",
      "Parent Space Group: P2/m  IT_number:   10",
      "Transform from Parent: a,b,c;0,0,0",
      "N_Clat N_Cent N_Clat N_Ant",
      "  2 2 0 1",
      "Anti-Centring vectors",
      "0.5 0.0 0.0",
      "! the operators",
      "SYMM x,y,z u,v,w +1",
      "SYMM -x,y,-z -u,v,-w +1   ! twofold along b",
  };
  Magnetic_Space_Group_Type g;
  read(lines, g);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  EXPECT_EQ(g.BNS_Symbol_Text, "P_a2/m");
  EXPECT_EQ(g.BNS_Number_Text, "10.48");
  // The explicit form keeps the rest of the line, "<--" remark included; the named form in the
  // next test drops the remark.
  EXPECT_EQ(g.Transform_To_Standard, "a,b,c;0,0,0 <--Basis transformation from current to standard");
  EXPECT_EQ(g.Parent_Group_Symbol, "P2/m");
  EXPECT_EQ(g.Parent_Group_Number, 10);
  EXPECT_EQ(g.Transform_From_Parent, "a,b,c;0,0,0");
  EXPECT_EQ(g.Group_Type, 4);
  EXPECT_EQ(g.Centre_Code, 2);
  EXPECT_EQ(g.Reduced_Operator_Count, 2);
  // The origin counts as a lattice point, so no centring vectors still give 1.
  EXPECT_EQ(g.Lattice_Point_Count, 1);
  ASSERT_EQ(g.Anti_Translation_Count, 1);
  EXPECT_EQ(g.Anti_Centring_Vectors[0], (Vec3{0.5f, 0.0f, 0.0f}));
  EXPECT_FALSE(g.Magnetic_CIF_Texts);
  // 2 given operators, times 2 for the inversion, times 2 for the anti-translation make 8. The
  // check is fatal because the lines below index up to element 7.
  ASSERT_EQ(g.General_Multiplicity, 8);
  // Given, inversion partners, then the anti-translated copies with reversed moments.
  const std::vector<std::string> ops = {"x,y,z", "-x,y,-z", "-x,-y,-z", "x,-y,z",
                                        "x+1/2,y,z", "-x+1/2,y,-z", "-x+1/2,-y,-z", "x+1/2,-y,z"};
  // Inversion changes the sign of the position but not of a moment, which is an axial vector, so
  // entries 3 and 4 repeat the texts of 1 and 2. The anti-translated half has all signs reversed:
  // -u,v,-w becomes u,-v,w.
  const std::vector<std::string> moments = {"u,v,w", "-u,v,-w", "u,v,w", "-u,v,-w",
                                            "-u,-v,-w", "u,-v,w", "-u,-v,-w", "u,-v,w"};
  EXPECT_EQ(g.Operator_Texts, ops);
  EXPECT_EQ(g.Moment_Operator_Texts, moments);
  const float phases[] = {1, 1, 1, 1, -1, -1, -1, -1};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(g.Moment_Operators[std::size_t(k)].Phase, phases[k]);
  EXPECT_EQ(g.Moment_Operators[3].Rotation, (QZTV_Symmetry::Mat3I{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}));
  // Element 6 is the anti-translated copy of element 2, -x,-y,-z. The vector is added after the
  // inversion, so the shift is +1/2.
  EXPECT_EQ(g.Operators[6].Translation, (Vec3{0.5f, 0.0f, 0.0f}));

  // Centring vectors, the two-word layout (time inversion after the last comma), centre code 0
  // kept as 1, and magnetic-CIF moment texts without a notation.
  const std::vector<std::string> centred = {
      "C2'  number: 5.15  <--Magnetic Space Group",
      "N_Clat",
      "2 0 1 0",
      "Centring vectors",
      "0.5 0.5 0.0",
      "SYMM x,y,z,+1",
      "SYMM -x,y,-z,-1",
  };
  // The transformation and parent lines are left out of this block, and it is still read without
  // an error.
  read(centred, g);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  EXPECT_EQ(g.Centre_Code, 1);
  // 2 operators times 2 lattice points make 4; centre code 1 adds no inversion partners.
  ASSERT_EQ(g.General_Multiplicity, 4);
  EXPECT_EQ(g.Operator_Texts[3], "-x+1/2,y+1/2,-z");
  // No moment text is given in this layout, so it is derived. The twofold axis turns u,v,w into
  // -u,v,-w, and the time inversion -1 reverses that to u,-v,w.
  EXPECT_EQ(g.Moment_Operator_Texts[1], "u,-v,w");
  // Element 3 is the centred copy of the second operator. An ordinary centring vector keeps the
  // time inversion, unlike the anti-centring vector above.
  EXPECT_EQ(g.Moment_Operators[3].Phase, -1.0f);
  const std::vector<std::string> cif = {
      "P2'  number: 3.3  <--Magnetic Space Group",
      "N_Clat",
      "2 0 0 0",
      "SYMM x,y,z mx,my,mz +1",
      "SYMM -x,y,-z mx,-my,mz -1",
  };
  read(cif, g, "PCR", std::nullopt);
  EXPECT_TRUE(g.Magnetic_CIF_Texts);
  EXPECT_EQ(g.Moment_Operator_Texts[1], "mx,-my,mz");
  EXPECT_EQ(g.Moment_Operators[1].Phase, -1.0f);
}

TEST(MagneticPCR, NamedGroupWithSettingAndParent) {
  const std::vector<std::string> lines = {
      "P_a2_1/c   <--Magnetic Space Group (BNS symbol or number)",
      "Transform to standard:  a/2,b,c;0,0,0   <--nonmagnetic",
      "Parent space group: P2_1/c  IT_number:  14 <--Nonmagnetic parent",
      "Transform from Parent:  a,b,c;0,0,0 <--Basis transformation from parent",
  };
  Magnetic_Space_Group_Type g;
  read(lines, g);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  // The block gives only the symbol; the number comes from the group found by it.
  EXPECT_EQ(g.BNS_Number_Text, "14.80");
  EXPECT_EQ(g.Parent_Group_Symbol, "P2_1/c");
  EXPECT_EQ(g.Parent_Group_Number, 14);
  EXPECT_TRUE(g.Transform_From_Parent.empty());   // not carried into another setting
  // The control file's text is the way to the standard setting: the cell is twice as long.
  EXPECT_EQ(g.Transform_To_Standard, "a/2,b,c;0,0,0 -> det:   0.5000");
  // Inverse of the transformation in the block, so the determinants are reciprocal: 0.5 and 2.
  EXPECT_EQ(g.Transform_From_Standard, "2a,b,c;0,0,0 -> det:   2.0000");
  // The 4 operations of P2_1/c, doubled by the anti-translation and again by the cell of twice the
  // length: 4 x 2 x 2 = 16.
  EXPECT_EQ(g.General_Multiplicity, 16);
  EXPECT_FALSE(g.Is_Standard_Setting);

  // Without "<--" the setting is the first word: a trailing comment is ignored.
  const std::vector<std::string> plain = {
      "87 <--Magnetic Space Group",
      "Transform to standard: a,b,c;0,0,0 standard already",
      "Parent space group: P2_1/c  IT_number:  14 <--nonmagnetic parent",
      "Transform from Parent: a,b,c;1/2,0,0 <--",
  };
  // The first word may also be a number: 87 selects P_a2_1/c, the same group as above.
  read(plain, g);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  EXPECT_TRUE(g.Is_Standard_Setting);
  EXPECT_EQ(g.BNS_Symbol_Text, "P_a2_1/c");
  EXPECT_EQ(g.Parent_Group_Number, 14);
  EXPECT_EQ(g.Parent_Group_Symbol, "P2_1/c");
  // The setting stays the standard one here, so the parent transformation is kept with its origin
  // shift, where the change of setting above emptied it.
  EXPECT_EQ(g.Transform_From_Parent, "a,b,c;1/2,0,0");

  // KXQ: an initialised record, no error (lines that name a group would turn any mode into the
  // named form).
  read({"P-1 <--Magnetic Space Group"}, g, "KXQ");
  EXPECT_FALSE(Magnetic_Symmetry_Error_Flag);
  EXPECT_TRUE(g.Operators.empty());
  // The flag is set although the helper passed "uvw": the notation has no effect on a record that
  // is only initialised.
  EXPECT_TRUE(g.Magnetic_CIF_Texts);
}

TEST(MagneticPCR, MalformedBlocks) {
  struct Case {
    std::vector<std::string> lines;
    const char* mode;
    std::string message;
  };
  // A valid first line, so that the cases using it get past the symbol and fail at the line they
  // are about.
  const std::string head = "P2'  number: 3.3  <--Magnetic Space Group";
  // The cases follow the order of reading: symbol, setting, counts, vectors, operators. If nothing
  // follows the N_Clat line, the message quotes that line itself; a count that is not a number or
  // is negative is refused with the same message, and the last case gives 2 operators where 3 are
  // announced.
  const std::vector<Case> cases = {
      {{"P2'  number: 3.3", "N_Clat", "1 0 0 0", "SYMM x,y,z,+1"}, "PCR",
       " The Magnetic Space Group symbol is not provided in the PCR file!"},
      {{"P2' <--Magnetic Space Group", "a,b,c;0,0,0"}, "database",
       " The transformation to standard is needed even if it is: a,b,c;0,0,0"},
      {{head, "SYMM x,y,z,+1"}, "PCR", " The number of symmetry operators is not provided in the PCR file!"},
      {{head, "N_Clat"}, "PCR", " Error reading the numbers of operators and vectors in line: N_Clat"},
      {{head, "N_Clat", "2 x 0 0"}, "PCR", " Error reading the numbers of operators and vectors in line: 2 x 0 0"},
      {{head, "N_Clat", "2 -1 0 0"}, "PCR", " Error reading the numbers of operators and vectors in line: 2 -1 0 0"},
      {{head, "N_Clat", "1 0 1 0", "SYMM x,y,z,+1"}, "PCR",
       " 'Centring vectors' line is not provided in the PCR file!"},
      {{head, "N_Clat", "1 0 0 1", "SYMM x,y,z,+1"}, "PCR",
       " 'Anti-Centring vectors' line is not provided in the PCR file!"},
      {{head, "N_Clat", "1 0 1 0", "Centring vectors", "0.5 half 0"}, "PCR",
       " Error reading a vector in line: 0.5 half 0"},
      {{head, "N_Clat", "1 0 0 0", "SYMM x,y,z u,v,w +1 extra"}, "PCR",
       " Error in Shubnikov operator: SYMM x,y,z u,v,w +1 extra"},
      {{head, "N_Clat", "2 0 0 0", "SYMM x,y,z u,v,w +1", "SYMM -x,y,-z"}, "PCR",
       " Error in Shubnikov operator: SYMM -x,y,-z"},
      {{head, "N_Clat", "1 0 0 0", "SYMM x,y,z u,v,w plus"}, "PCR",
       " Error reading the time inversion in line: SYMM x,y,z u,v,w plus"},
      {{head, "N_Clat", "3 0 0 0", "SYMM x,y,z,+1", "SYMM -x,y,-z,+1"}, "PCR",
       " Only 2 of the 3 Shubnikov operators are given in the PCR file!"},
  };
  for (const Case& c : cases) {
    // The record is new for each case, but the error state is global and not cleared in this loop.
    // The exact comparison below therefore also requires each message to replace the one before
    // it. Its leading blank is part of the text.
    Magnetic_Space_Group_Type g;
    read(c.lines, g, c.mode);
    EXPECT_TRUE(Magnetic_Symmetry_Error_Flag) << c.message;
    EXPECT_EQ(Magnetic_Symmetry_Error_Message, c.message);
  }
}

}  // namespace magnetic_pcr_test

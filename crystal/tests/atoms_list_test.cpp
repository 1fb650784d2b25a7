// Atom records and lists, magnetic atoms, label routines and the cell atom table.
#include "crystal/QZTV_Atoms.h"

#include <gtest/gtest.h>

namespace atoms_list_test {

using namespace QZTV_Atoms;

// Init_Atom has to overwrite old contents and not just rely on the constructor, so three fields
// are dirtied before the call.
TEST(AtomList, DefaultsOfAFreshAtom) {
  Atom_Entry_Type a;
  a.Label = "X";
  a.Occ = 3;
  a.Var[7] = 2;
  Init_Atom(a);
  EXPECT_EQ(a.Label, "");
  EXPECT_EQ(a.Wyckoff_Letter, ".");
  EXPECT_TRUE(a.Active);
  EXPECT_EQ(a.Mult, 0);
  EXPECT_EQ(a.Aniso_Kind, "none");
  EXPECT_EQ(a.Thermal_Type, "isotr");
  EXPECT_EQ(a.Info, "None");
  EXPECT_EQ(a.Occ, 0.0f);
  // Comparing the whole array with a value-initialised one shows that Var[7], set to 2 above, is
  // back to zero along with its neighbours.
  EXPECT_EQ(a.Var, (std::array<float, N_Free_Values>{}));
}

TEST(AtomList, AllocateDeallocateAndCopy) {
  Atom_Set_Type list;
  // Starts at 9 so that the 0 expected after the first call must have been written by the
  // allocation.
  int status = 9;
  // Zero and negative counts are no error: the count is stored as given, so -2 stays -2, and the
  // array is left empty.
  for (int n : {0, -2}) {
    Allocate_Atom_List(n, list, &status);
    EXPECT_EQ(list.N_Atoms, n);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(list.Atom.empty());
  }
  Allocate_Atom_List(3, list, &status);
  ASSERT_EQ(list.Atom.size(), 3u);
  list.Atom[1].Label = "O2";
  list.Atom[1].X = {0.1f, 0.2f, 0.3f};
  // A new allocation starts from the defaults.
  Allocate_Atom_List(2, list);
  EXPECT_EQ(list.Atom[1].Label, "");
  list.Atom[1].Label = "O2";

  Atom_Set_Type copy;
  // The target starts with five atoms, so the copy has to replace its size and not just fill the
  // first two entries.
  Allocate_Atom_List(5, copy);
  Copy_Atom_List(list, copy);
  EXPECT_EQ(copy.N_Atoms, 2);
  ASSERT_EQ(copy.Atom.size(), 2u);
  EXPECT_EQ(copy.Atom[1], list.Atom[1]);
  // Changing the copy must leave the source alone: the two lists share no storage.
  copy.Atom[1].Label = "changed";
  EXPECT_EQ(list.Atom[1].Label, "O2");

  Deallocate_Atom_List(list);
  EXPECT_EQ(list.N_Atoms, 2);  // the count is left for the caller
  EXPECT_TRUE(list.Atom.empty());
  // Releasing a list that was never allocated is allowed and leaves its count at 0.
  Atom_Set_Type never;
  Deallocate_Atom_List(never);
  EXPECT_EQ(never.N_Atoms, 0);
}

// With all angles at 90 degrees Ueq is the mean of the first three terms: (0.01 + 0.02 + 0.03) / 3
// = 0.02. The fourth term of the second atom, 0.01, adds nothing, so its result stays 0.03.
TEST(AtomList, UeqOfEveryAtom) {
  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({3, 4, 5}, {90, 90, 90}, cell);
  Atom_Set_Type list;
  Allocate_Atom_List(2, list);
  list.Atom[0].Aniso = {0.01f, 0.02f, 0.03f, 0, 0, 0};
  list.Atom[1].Aniso = {0.03f, 0.03f, 0.03f, 0.01f, 0, 0};
  list.Atom[1].Aniso_Kind = "beta";  // the kind is not looked at
  Set_Atom_List_Ueq(cell, list);
  EXPECT_NEAR(list.Atom[0].Ueq, 0.02f, 1e-8f);
  EXPECT_NEAR(list.Atom[1].Ueq, 0.03f, 1e-8f);
}

// A label's species is the text before the underscore, and the pair may be given in either order.
// Without an underscore the whole label counts, so Fe1 does not match Fe. An empty species matches
// any name, while Fex is longer than Fe and fails.
TEST(AtomList, SpeciesPairs) {
  const std::array<std::string, 2> o_fe{"O", "Fe"};
  EXPECT_TRUE(Species_Pair_Match("Fe_1", "O_2", o_fe));
  EXPECT_TRUE(Species_Pair_Match("O_2", "Fe_1", o_fe));
  EXPECT_FALSE(Species_Pair_Match("Fe1", "O_2", o_fe));
  EXPECT_TRUE(Species_Pair_Match("F_1", "O_1", {"Fe", "O"}));  // a prefix matches the name's start
  EXPECT_TRUE(Species_Pair_Match("_1", "_2", {"Mn", "O"}));
  EXPECT_FALSE(Species_Pair_Match("Mn_1", "Mn_2", o_fe));
  EXPECT_FALSE(Species_Pair_Match("Fex_1", "O_2", o_fe));
  // The result has two fields of four characters, padded with blanks or cut: Oxygen7 has no
  // underscore and becomes Oxyg, and an empty species gives four blanks.
  EXPECT_EQ(Species_Pair_Label("Fe_1", "O_12"), "Fe  O   ");
  EXPECT_EQ(Species_Pair_Label("Mn1", "O_1"), "Mn1 O   ");
  EXPECT_EQ(Species_Pair_Label("_1", "Oxygen7"), "    Oxyg");
}

TEST(MagneticAtoms, DefaultsAndAllocation) {
  Magnetic_Atom_Entry_Type m;
  m.Info = "x";
  m.Moment_Block[13] = 1.0f;
  Init_Magnetic_Atom(m);
  // The defaults differ from those of a plain atom, where Mult starts at 0 and Info at None.
  EXPECT_EQ(m.Mult, 1);
  EXPECT_EQ(m.Info, "");
  EXPECT_EQ(m.Magnetic_Kind, "none");
  EXPECT_EQ(m.Magnetic_Flag, " ");
  EXPECT_EQ(m.Wyckoff_Letter, ".");
  EXPECT_EQ(m.Moment_Block[13], 0.0f);

  Magnetic_Atom_Set_Type list;
  const Vec3 dir{1, 0, 0};
  Magnetic_Atom_List_Allocate(2, list, 5, &dir);
  EXPECT_TRUE(list.Has_Option);
  EXPECT_EQ(list.Option, 5);
  EXPECT_EQ(list.Direction, dir);
  // Leaving out the option and direction must clear what the previous call stored: the flag goes
  // false, the option to 0 and the direction back to z.
  Magnetic_Atom_List_Allocate(3, list);
  EXPECT_EQ(list.N_Atoms, 3);
  EXPECT_FALSE(list.Has_Option);
  EXPECT_EQ(list.Option, 0);
  EXPECT_EQ(list.Direction, (Vec3{0, 0, 1}));
  ASSERT_EQ(list.Atom.size(), 3u);
  EXPECT_EQ(list.Atom[2].Mult, 1);
  Deallocate_Magnetic_Atom_List(list);
  EXPECT_EQ(list.N_Atoms, 3);
  EXPECT_TRUE(list.Atom.empty());
}

TEST(CellAtomTable, Sizes) {
  Cell_Atom_Table_Type t;
  Allocate_Cell_Atom_Table(4, 8, 3.0f, t);  // 15 by packing, raised to the 32 atoms of the cell
  EXPECT_EQ(t.N_Atoms, 32);
  EXPECT_EQ(t.Labels.size(), 32u);
  EXPECT_EQ(t.Neighbour_Index.ubound(1), 32);
  EXPECT_EQ(t.Neighbour_Index.ubound(2), 32);
  // The pair list is square in the atom count, 32 x 32, whatever the distance limit is.
  EXPECT_EQ(t.Distance_List.size(), 32u * 32u);
  Deallocate_Cell_Atom_Table(t);
  EXPECT_EQ(t.N_Atoms, 32);
  EXPECT_TRUE(t.Labels.empty());
  Allocate_Cell_Atom_Table(1, 1, 11.0f, t);
  EXPECT_EQ(t.N_Atoms, 1);
  // The limit 11 over 1.1 is 10, so the estimate is 0.74048 x 1000 = 740.48, rounded to 740. It is
  // above the single atom, so it stands as the first bound; the second bound is the atom count.
  EXPECT_EQ(t.Neighbour_Distance.ubound(1), 740);
  EXPECT_EQ(t.Neighbour_Translation.ubound(2), 1);
  // Limits whose estimate lands next to a half: the counts gfortran gives for
  // nint(0.74048*(d/1.1)**3) in single precision.
  const struct {
    float d;
    int o;
  } near_half[] = {{3.09539604f, 16}, {3.83994579f, 32}};
  // The estimates lie at about 16.5 and 31.5, yet one must give 16 and the other 32. Changing the
  // precision or the order of the arithmetic can tip either by one. A single atom keeps the raise
  // to the atom count out of play.
  for (const auto& k : near_half) {
    Cell_Atom_Table_Type h;
    Allocate_Cell_Atom_Table(1, 1, k.d, h);
    EXPECT_EQ(h.Neighbour_Index.ubound(1), k.o) << k.d;
  }
}

// A second allocation for more atoms must give room for them all.
TEST(CellAtomTable, SecondAllocationIsSizedForTheNewCount) {
  Cell_Atom_Table_Type t;
  Allocate_Cell_Atom_Table(1, 2, 1.0f, t);
  t.Labels[0] = "old";
  t.Charge[1] = 3.0f;
  Allocate_Cell_Atom_Table(5, 4, 1.0f, t);
  EXPECT_EQ(t.N_Atoms, 20);
  EXPECT_EQ(t.Labels.size(), 20u);
  EXPECT_EQ(t.Xyz.size(), 20u);
  EXPECT_EQ(t.Var_Free.size(), 20u);
  EXPECT_EQ(t.Neighbour_Count.size(), 20u);
  EXPECT_EQ(t.Neighbour_Index.ubound(1), 20);
  EXPECT_EQ(t.Neighbour_Index.ubound(2), 20);
  EXPECT_EQ(t.Distance_Labels.size(), 400u);
  EXPECT_EQ(t.Labels[0], "");  // cleared
  EXPECT_EQ(t.Charge[1], 0.0f);
  // Writes to each of the twenty slots, which storage still sized for the first two atoms could
  // not hold.
  for (int i = 0; i < 20; ++i) t.Labels[std::size_t(i)] = "A";
}

TEST(CellAtomTable, ConversionsWithAtomLists) {
  Cell_Atom_Table_Type t;
  Allocate_Cell_Atom_Table(2, 1, 2.0f, t);
  t.Labels = {"Fe1_1", "O1_2"};
  t.Xyz = {Vec3{0.1f, 0.2f, 0.3f}, Vec3{0.5f, 0.5f, 0.5f}};
  t.Charge = {3, -2};
  t.Moment = {4.5f, 0};
  t.Var_Free[1][9] = 7.0f;
  Atom_Set_Type list;
  // The list starts with three atoms and nondefault values, to show which fields the conversion
  // resets and which it leaves.
  Allocate_Atom_List(3, list);
  list.Atom[1].Occ = 0.5f;
  list.Atom[1].Mult = 4;
  list.Atom[1].Biso = 0.7f;
  list.Atom[1].Info = "kept";
  // Occupancy and multiplicity become 1 and Biso 0, since the table gives no such values here, but
  // Info survives: existing entries are not reset to the defaults as a whole.
  Cell_Table_To_Atom_List(t, list);
  EXPECT_EQ(list.N_Atoms, 2);
  EXPECT_EQ(list.Atom[0].Label, "Fe1_1");
  EXPECT_EQ(list.Atom[0].Chem_Symbol, "Fe");
  // The symbol is the first two characters of the label, so O1_2 gives O1 with its digit.
  EXPECT_EQ(list.Atom[1].Chem_Symbol, "O1");
  EXPECT_EQ(list.Atom[1].Occ, 1.0f);
  EXPECT_EQ(list.Atom[1].Mult, 1);
  EXPECT_EQ(list.Atom[1].Biso, 0.0f);
  EXPECT_EQ(list.Atom[1].Info, "kept");
  EXPECT_EQ(list.Atom[1].Var[9], 7.0f);
  EXPECT_EQ(list.Atom[0].Moment, 4.5f);
  EXPECT_EQ(list.Atom[1].Charge, -2.0f);

  list.Atom[0].Label = "Mn";
  list.Atom[0].X = {0.9f, 0.8f, 0.7f};
  list.Atom[0].Var[0] = 1.5f;
  // Set apart from the table's 3 to show that the way back carries label, position and free values
  // but not the charge.
  list.Atom[0].Charge = 9.0f;
  Atom_List_To_Cell_Table(list, t);
  EXPECT_EQ(t.N_Atoms, 2);
  EXPECT_EQ(t.Labels[0], "Mn");
  EXPECT_EQ(t.Xyz[0], (Vec3{0.9f, 0.8f, 0.7f}));
  EXPECT_EQ(t.Var_Free[0][0], 1.5f);
  EXPECT_EQ(t.Charge[0], 3.0f);  // charge and moment stay
}

}  // namespace atoms_list_test

// The byte-stream dump of a group and its read-back, the copy of a group with real rotations, and
// coset texts.
#include "platform/tests/scratch.h"
#include "symmetry/QZTV_Symmetry_Settings.h"

#include "platform/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace settings_dump_test {

using namespace QZTV_Symmetry;

namespace {

// One unit number serves both writing and reading, so each helper must close it before the other
// opens it.
constexpr int Unit = 77;

std::string temp_file(const char* name) { return test_scratch::Path(name); }

void dump_to(const std::string& file, const SpaceGroup_Type& g) {
  // Stream access writes no record marks, so the file size is the plain sum of the field sizes,
  // which the tests count on. Replace allows the same path to be dumped to repeatedly.
  platform::Open_Options o;
  o.status = platform::File_Status::Replace;
  o.form = platform::File_Form::Unformatted;
  o.access = platform::File_Access::Stream;
  ASSERT_EQ(platform::Open_Unit(Unit, file, o), 0);
  Dump_SpaceGroup_Unformatted(g, Unit);
  platform::Close_Unit(Unit);
}

// Reads into a fresh record, so whatever the reader does not fill shows up as a default value. The
// open is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
SpaceGroup_Type read_from(const std::string& file, bool& ok) {
  platform::Open_Options o;
  o.status = platform::File_Status::Old;
  o.action = platform::File_Action::Read;
  o.form = platform::File_Form::Unformatted;
  o.access = platform::File_Access::Stream;
  SpaceGroup_Type g;
  EXPECT_EQ(platform::Open_Unit(Unit, file, o), 0);
  Read_SpaceGroup_Unformatted(g, Unit, ok);
  platform::Close_Unit(Unit);
  return g;
}

// Compares just the fields that travel through the stream; a field added to the dump belongs here
// and in the size formula below.
void expect_same_dumped_fields(const SpaceGroup_Type& a, const SpaceGroup_Type& b) {
  EXPECT_EQ(a.Number, b.Number);
  EXPECT_EQ(a.HM_Symbol, b.HM_Symbol);
  EXPECT_EQ(a.Hall_Symbol, b.Hall_Symbol);
  EXPECT_EQ(a.Crystal_System, b.Crystal_System);
  EXPECT_EQ(a.Laue_Class, b.Laue_Class);
  EXPECT_EQ(a.Point_Group, b.Point_Group);
  EXPECT_EQ(a.Setting_Choice, b.Setting_Choice);
  EXPECT_EQ(a.Setting_Text, b.Setting_Text);
  EXPECT_EQ(a.Hexagonal_Axes, b.Hexagonal_Axes);
  EXPECT_EQ(a.Lattice_Letter, b.Lattice_Letter);
  EXPECT_EQ(a.Bravais_Symbol, b.Bravais_Symbol);
  EXPECT_EQ(a.Lattice_Count, b.Lattice_Count);
  EXPECT_EQ(a.Centring_Vectors, b.Centring_Vectors);
  EXPECT_EQ(a.Bravais_Text, b.Bravais_Text);
  EXPECT_EQ(a.Centro_Text, b.Centro_Text);
  EXPECT_EQ(a.Centro_Code, b.Centro_Code);
  EXPECT_EQ(a.Centre, b.Centre);
  EXPECT_EQ(a.Reduced_Count, b.Reduced_Count);
  EXPECT_EQ(a.Multiplicity, b.Multiplicity);
  EXPECT_EQ(a.Generator_Count, b.Generator_Count);
  // This must be an ASSERT: the loop below indexes both vectors with the size of the first.
  ASSERT_EQ(a.Operators.size(), b.Operators.size());
  for (std::size_t i = 0; i < a.Operators.size(); ++i) {
    EXPECT_EQ(a.Operators[i].Rotation, b.Operators[i].Rotation);
    EXPECT_EQ(a.Operators[i].Translation, b.Operators[i].Translation);
  }
  EXPECT_EQ(a.Operator_Texts, b.Operator_Texts);
  EXPECT_EQ(a.Asym_Min, b.Asym_Min);
  EXPECT_EQ(a.Asym_Max, b.Asym_Max);
  EXPECT_EQ(a.Wyckoff.Orbit_Count, b.Wyckoff.Orbit_Count);
  for (int k = 0; k < a.Wyckoff.Orbit_Count; ++k) {
    EXPECT_EQ(a.Wyckoff.Orbits[k].Position_Count, b.Wyckoff.Orbits[k].Position_Count);
    EXPECT_EQ(a.Wyckoff.Orbits[k].Representative, b.Wyckoff.Orbits[k].Representative);
    EXPECT_EQ(a.Wyckoff.Orbits[k].Positions, b.Wyckoff.Orbits[k].Positions);
  }
}

}  // namespace

TEST(SpaceGroupDump, ReadBackEqualsTheRecord) {
  // P, I, F and R lattices make the number of centring vectors and operators differ, and with them
  // the length of the dump.
  for (const char* symbol : {"P 1", "I 41/a m d", "F d -3 m", "R -3 c"}) {
    SpaceGroup_Type g;
    Set_SpaceGroup(symbol, g);
    ASSERT_FALSE(Symmetry_Error) << symbol;
    // Generalised_Hall here and the orbit multiplicity 99 below get values that cannot be
    // defaults, so that their absence after reading proves they were not dumped.
    g.Generalised_Hall = "-I 4bd 2";
    if (g.Wyckoff.Orbit_Count > 0) {
      g.Wyckoff.Orbits[0].Representative = "0,0,0";
      g.Wyckoff.Orbits[0].Multiplicity = 99;
    }
    const std::string file = temp_file("tesvora_group_dump.bin");
    dump_to(file, g);
    // Each centring vector takes 12 bytes and each operator 98. Another 24 bytes follow the
    // operators, then 4 for the orbit count, and each orbit takes 44 plus 40 per position.
    const long long expected = 327 + 12LL * g.Lattice_Count + 98LL * g.Multiplicity + 24 + 4 +
                               [&] {
                                 long long n = 0;
                                 for (int k = 0; k < g.Wyckoff.Orbit_Count; ++k)
                                   n += 44 + 40LL * g.Wyckoff.Orbits[k].Position_Count;
                                 return n;
                               }();
    // The size is checked apart from the read-back, since a layout mistake made alike in writer
    // and reader would still give equal records.
    EXPECT_EQ(std::filesystem::file_size(file), std::uintmax_t(expected)) << symbol;
    bool ok = false;
    const SpaceGroup_Type back = read_from(file, ok);
    EXPECT_TRUE(ok) << symbol;
    expect_same_dumped_fields(g, back);
    // Not part of the stream: they come back at their defaults.
    EXPECT_EQ(back.Generalised_Hall, "");
    if (back.Wyckoff.Orbit_Count > 0) {
      EXPECT_EQ(back.Wyckoff.Orbits[0].Multiplicity, 0);
    }
    std::filesystem::remove(file);
  }
}

TEST(SpaceGroupDump, P1SizeAndEmptyOrbit) {
  SpaceGroup_Type g;
  Set_SpaceGroup("P 1", g);
  const std::string file = temp_file("tesvora_group_p1.bin");
  dump_to(file, g);
  // One centring vector, one operator and no orbit: 465 bytes, the shortest dump among these
  // groups.
  EXPECT_EQ(std::filesystem::file_size(file), std::uintmax_t(327 + 12 + 98 + 24 + 4));
  g.Wyckoff.Orbit_Count = 1;  // an orbit without positions takes 44 bytes
  dump_to(file, g);
  EXPECT_EQ(std::filesystem::file_size(file), std::uintmax_t(327 + 12 + 98 + 24 + 4 + 44));
  std::filesystem::remove(file);
}

TEST(SpaceGroupDump, ShortOrCorruptStreamsAreRefused) {
  SpaceGroup_Type g;
  Set_SpaceGroup("P 21/c", g);
  const std::string file = temp_file("tesvora_group_cut.bin");
  dump_to(file, g);
  // Kept for the last check of the test: the patches below overwrite bytes in place and must not
  // change the length.
  const auto size = std::filesystem::file_size(file);

  // Cut in the middle of the third operator: the first two are read, the rest stays default.
  std::filesystem::resize_file(file, 327 + 12 + 98 * 2 + 50);
  bool ok = true;
  SpaceGroup_Type back = read_from(file, ok);
  EXPECT_FALSE(ok);
  // The multiplicity was read before the cut and stays, although operators are missing, so a
  // caller has to look at ok and not at the counts.
  EXPECT_EQ(back.Multiplicity, g.Multiplicity);
  EXPECT_EQ(back.Operator_Texts[0], g.Operator_Texts[0]);
  EXPECT_EQ(back.Operator_Texts[1], g.Operator_Texts[1]);
  EXPECT_EQ(back.Operator_Texts[2], "");

  // Counts that the stream cannot hold, or that exceed the record, are not believed.
  auto patch_int = [&](std::size_t offset, std::int32_t value) {
    // A new dump before every patch undoes the previous one, so just one count is wrong at a time.
    dump_to(file, g);
    // Mode "r+b" changes bytes in place; "wb" would empty the file first.
    std::FILE* f = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, long(offset), SEEK_SET);
    // The bytes are laid out lowest first by hand, so the patch does not depend on the byte order
    // of the machine.
    unsigned char b[4] = {static_cast<unsigned char>(value & 0xff), static_cast<unsigned char>((value >> 8) & 0xff),
                          static_cast<unsigned char>((value >> 16) & 0xff), static_cast<unsigned char>((value >> 24) & 0xff)};
    std::fwrite(b, 1, 4, f);
    std::fclose(f);
  };
  // 100000000 vectors of 12 bytes would need 1.2e9 bytes, far beyond the file. The count must come
  // back as 0 with no vectors stored.
  patch_int(164, 100000000);  // lattice count
  back = read_from(file, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(back.Lattice_Count, 0);
  EXPECT_TRUE(back.Centring_Vectors.empty());

  // The multiplicity lies behind the centring vector, at byte 331. Its 2000000000 operators of 98
  // bytes exceed 32 bits, so a size check done in int would overflow.
  patch_int(327 + 12 - 8, 2000000000);  // multiplicity
  back = read_from(file, ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(back.Operators.empty());

  // The orbit count follows the operators and the 24 bytes after them: 339 + 4*98 + 24 = 755 for
  // this group.
  const std::size_t orbit_count_at = 327 + 12 + 98 * std::size_t(g.Multiplicity) + 24;
  // One more than the 26 letters a Wyckoff list can have. Everything read earlier is kept, as the
  // multiplicity shows.
  patch_int(orbit_count_at, 27);
  back = read_from(file, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(back.Wyckoff.Orbit_Count, 0);
  EXPECT_EQ(back.Multiplicity, g.Multiplicity);

  // Without an orbit, the four bytes after the orbit count would not be a position count and the
  // next patch would miss its target.
  ASSERT_GE(g.Wyckoff.Orbit_Count, 1);
  patch_int(orbit_count_at + 4, 49);  // positions of the first orbit
  back = read_from(file, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(back.Wyckoff.Orbits[0].Position_Count, 0);
  EXPECT_EQ(size, std::filesystem::file_size(file));
  std::filesystem::remove(file);
}

TEST(NonStandardCopy, IntegralRotationsOnly) {
  NonConv_SpaceGroup_Type n;
  n.Number = 2;
  n.HM_Symbol = "P -1";
  n.Lattice_Count = 1;
  n.Centring_Vectors = {Vec3{}};
  n.Reduced_Count = 1;
  n.Multiplicity = 2;
  n.Operators = {Real_Symmetry_Operator_Type{Mat3R{{{1, 0, 0}, {0, 1.0f, 0}, {0, 0, 1}}}, Vec3{}},
                 Real_Symmetry_Operator_Type{Mat3R{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, Vec3{0.5f, 0, 0}}};
  n.Operator_Texts = {"x,y,z", "-x+1/2,-y,-z"};
  struct Case {
    float entry;
    bool copies;
  };
  // The accepted 0.003 and 0.996 and the refused 0.99 place the tolerance between 0.004 and 0.01
  // from the nearest integer. Only integrality is tested: 2.0 is copied although it is unusual in
  // a rotation.
  for (const Case& c : {Case{0.003f, true}, Case{2.0f, true}, Case{0.5f, false}, Case{0.99f, false},
                        Case{1.5f, false}, Case{-2.5f, false}, Case{0.996f, true}}) {
    NonConv_SpaceGroup_Type m = n;
    m.Operators[0].Rotation[0][1] = c.entry;
    SpaceGroup_Type g;
    // The preset number shows that a refused copy clears the target instead of leaving it
    // untouched.
    g.Number = 77;
    Copy_NonStandard_SpaceGroup(m, g);
    EXPECT_EQ(Symmetry_Error, !c.copies) << c.entry;
    if (c.copies) {
      EXPECT_EQ(g.Number, 2);
      // Entries are rounded, not truncated: 0.996 must become 1.
      EXPECT_EQ(g.Operators[0].Rotation[0][1], int(std::lround(c.entry)));
      EXPECT_EQ(g.Operators[1].Translation, (Vec3{0.5f, 0, 0}));
      EXPECT_EQ(g.Operator_Texts, m.Operator_Texts);
    } else {
      EXPECT_EQ(Symmetry_Error_Message, "No copy was possible for SpgN to Spg");
      EXPECT_EQ(g.Number, 0);
      EXPECT_TRUE(g.Operators.empty());
    }
  }
}

TEST(CosetTexts, OperatorOfTheGroupGivesTheReducedList) {
  SpaceGroup_Type g;
  Set_SpaceGroup("C 1 2/c 1", g);
  ASSERT_FALSE(Symmetry_Error);
  int count = 0;
  std::vector<std::string> list;
  Get_Coset_Symop_Texts(g, "x,y,z", count, list);
  // The centring translations are left out of the list: 8 operators over 2 lattice points give 4
  // texts.
  EXPECT_EQ(count, g.Multiplicity / g.Lattice_Count);
  EXPECT_EQ(list[0], "x,y,z");

  SpaceGroup_Type p1;
  Set_SpaceGroup("P 1", p1);
  // P 1 holds just the identity, so the coset is the given operator alone, with its leading blanks
  // removed.
  Get_Coset_Symop_Texts(p1, "  -x,y,-z", count, list);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(list[0], "-x,y,-z");
  Get_Coset_Symop_Texts(p1, "   ", count, list);
  EXPECT_EQ(count, 0);
}

}  // namespace settings_dump_test

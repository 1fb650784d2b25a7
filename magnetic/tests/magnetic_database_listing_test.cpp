// Listings of table groups (full, short, free-form) and the binary form of the table.
#include "magnetic/QZTV_Magnetic_Database.h"
#include "magnetic/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace magnetic_database_listing_test {

namespace DB = QZTV_Magnetic_Database;
namespace mt = magnetic_test;

namespace {

// These numbers count table entries from 1, so the entry of group n is Groups[n - 1].
constexpr int P21c = 82;      // BNS 14.75, type 1
constexpr int Pa21c = 87;     // BNS 14.80, type 4

// Leaves a table that is already held as it is, so a test that edits the global table has to put
// it back. A failed assertion ends only this helper, and the calling test then runs on.
void load_table() {
  mt::Helvorin_Variable unset;
  if (!DB::Magnetic_Database_Loaded()) DB::Read_Magnetic_Database();
  ASSERT_TRUE(DB::Magnetic_Database_Loaded()) << DB::Magnetic_Database_Error_Message;
  // The Seitz names follow the family of the last space group built.
  QZTV_Symmetry::SpaceGroup_Type spg;
  QZTV_Symmetry::Set_SpaceGroup("P 21/c", spg);
}

// Runs the listing into a file of the test's scratch directory and returns its lines.
template <class F>
std::vector<std::string> listed(const std::string& name, F&& write) {
  const std::string path = test_scratch::Path(name);
  const int unit = 41;
  // A function that returns a value cannot use ASSERT, so a failed open is recorded here and the
  // writer still runs.
  EXPECT_EQ(platform::Open_Unit(unit, path, {platform::File_Status::Replace, platform::File_Action::Write}), 0);
  write(unit);
  // The unit is closed before the file is opened for reading, so the whole text is there. A writer
  // that puts out nothing gives an empty vector, which the refusal checks rely on.
  platform::Close_Unit(unit);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Returns up to n lines starting at from. Only the end is clamped to the size, so from must not
// exceed v.size(). A listing that is too short gives a shorter vector, and the comparison fails
// with both sides printed.
std::vector<std::string> slice(const std::vector<std::string>& v, std::size_t from, std::size_t n) {
  return std::vector<std::string>(v.begin() + long(from), v.begin() + long(std::min(v.size(), from + n)));
}

}  // namespace

TEST(MagneticTableListing, CommonDescription) {
  load_table();
  // Without Unit: positions three to a line, lattice entries four to a line without components.
  testing::internal::CaptureStdout();
  DB::write_magnetic_data(P21c);
  // The unit has to be flushed before the captured text is fetched, or lines it still buffers
  // would be absent from the comparison.
  platform::Flush_Unit(platform::Stdout_Unit);
  std::vector<std::string> lines;
  std::istringstream text(testing::internal::GetCapturedStdout());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  // Neighbouring literals with no comma between them join into one element: operators #1 to #4
  // form a single line, as do positions #1 to #3 of the first site. The two blanks at the end of
  // such lines are part of the expected text.
  const std::vector<std::string> expected = {
      " ",
      "",
      " Group Ordering Number (BNS):   82",
      "         Magnetic Group type:    1",
      "      Magnetic Group Symbols: BNS:14.75 P2_1/c                   OG:14.1.86 P2_1/c                ",
      "",
      "   ------------------------- ",
      "   Common BNS-OG Description ",
      "   ------------------------- ",
      "",
      "   Number of operators:   4",
      "   #  1:                 (1|0,0,0)   #  2:            (2y|0,1/2,1/2)   #  3:                (-1|0,0,0)"
      "   #  4:            (my|0,1/2,1/2)  ",
      "  ",
      "  Number of lattice translations:   3",
      "   #  1:             ( 1,0,0)   #  2:             (0, 1,0)   #  3:             (0,0, 1)  ",
      "  Number of Wyckoff positions:   5",
      "  ",
      "   Wyckoff site #  1:    4   4e",
      "   #  1:                       (x,y,z;u,v,w)   #  2:           (-x,y+1/2,-z+1/2;-u,v,-w)"
      "   #  3:                    (-x,-y,-z;u,v,w)  ",
      "   #  4:            (x,-y+1/2,z+1/2;-u,v,-w)  ",
      "   Wyckoff site #  2:    2   2d",
      "   #  1:                   (1/2,0,1/2;u,v,w)   #  2:                 (1/2,1/2,0;-u,v,-w)  ",
  };
  EXPECT_EQ(slice(lines, 0, expected.size()), expected);
  // The closing line of the last site has no trailing blanks, unlike the ones that end sites 1 and
  // 2 above.
  EXPECT_EQ(lines.back(), "   #  1:                       (0,0,0;u,v,w)   #  2:                 (0,1/2,1/2;-u,v,-w)");

  // With Unit: one lattice vector a line with its components, BNS positions right after ": ".
  // A description choice is ignored for types 1 to 3.
  lines = listed("unit.txt", [](int unit) { DB::write_magnetic_data(P21c, unit, std::nullopt, std::nullopt,
                                                                     std::nullopt, "OG"); });
  const std::vector<std::string> with_unit = {
      "  Number of lattice translations:   3",
      "   #  1:             ( 1,0,0)      1.0000  0.0000  0.0000",
      "   #  2:             (0, 1,0)      0.0000  1.0000  0.0000",
      "   #  3:             (0,0, 1)      0.0000  0.0000  1.0000",
      "  ",
      "  Number of Wyckoff positions:   5",
      "  ",
      "   Wyckoff site #  1:    4   4e",
      "   #  1: (x,y,z;u,v,w)",
      "   #  2: (-x,y+1/2,-z+1/2;-u,v,-w)",
  };
  // Index 13 is the line after the two opening lines, the group data, the title block, the
  // operators and their closing blank line. Up to there the layout is the one checked above.
  EXPECT_EQ(slice(lines, 13, with_unit.size()), with_unit);
  // A setting matrix without an origin shift lists the standard setting.
  EXPECT_EQ(listed("matrix.txt", [](int unit) { DB::write_magnetic_data(P21c, unit, DB::Mat3R{}, std::nullopt); }),
            listed("plain.txt", [](int unit) { DB::write_magnetic_data(P21c, unit); }));
}

TEST(MagneticTableListing, TypeFourDescriptions) {
  load_table();
  // Eight operators fill two lines of four. Operators 5 to 8 are 1 to 4 combined with the primed
  // translation (1/2,0,0): (2y|0,1/2,1/2) becomes (2y|1/2,1/2,1/2)'. The block starts at index 5,
  // after the opening lines and the group data.
  const std::vector<std::string> head = {
      "       OG-BNS transformation: (0,0,0; 2a,b,c)",
      "",
      "   ----------------------------------- ",
      "   Belov-Neronova-Smirnova Description ",
      "   ----------------------------------- ",
      "",
      "   Number of BNS operators:   8",
      "   #  1:                 (1|0,0,0)   #  2:            (2y|0,1/2,1/2)   #  3:                (-1|0,0,0)"
      "   #  4:            (my|0,1/2,1/2)  ",
      "   #  5:              (1|1/2,0,0)'   #  6:         (2y|1/2,1/2,1/2)'   #  7:             (-1|1/2,0,0)'"
      "   #  8:         (my|1/2,1/2,1/2)'  ",
      "  ",
      "  Number of BNS lattice translations:   3",
      "   #  1:             ( 1,0,0)      1.0000  0.0000  0.0000",
      "   #  2:             (0, 1,0)      0.0000  1.0000  0.0000",
      "   #  3:             (0,0, 1)      0.0000  0.0000  1.0000",
  };
  const std::vector<std::string> og_head = {
      "  ",
      "",
      "   ------------------------------- ",
      "   Opechowski-Guccione Description ",
      "   ------------------------------- ",
      "",
      "   Number of OG operators:   8",
  };
  // OG: the OG positions only, in their 35-column field.
  std::vector<std::string> lines = listed("og.txt", [](int unit) {
    DB::write_magnetic_data(Pa21c, unit, std::nullopt, std::nullopt, std::nullopt, "OG");
  });
  EXPECT_EQ(slice(lines, 5, head.size()), head);
  EXPECT_EQ(slice(lines, 5 + head.size(), og_head.size()), og_head);
  const std::vector<std::string> og_sites = {
      "  Number of OG Wyckoff positions:   5",
      "  ",
      "   Wyckoff site #  1:    8   8e",
      "   #  1:                       (x,y,z;u,v,w)",
  };
  // Index 34 is 5 opening lines, 14 of head and 7 of og_head, followed by 8 more: two operator
  // lines, a blank one, the lattice count, three vectors and another blank one.
  EXPECT_EQ(slice(lines, 34, og_sites.size()), og_sites);
  EXPECT_EQ(lines.back(), "  ");
  // BNS: the BNS positions, right after ": ".
  lines = listed("bns.txt", [](int unit) { DB::write_magnetic_data(Pa21c, unit); });
  // The BNS block takes indices 5 to 18 and a blank line follows at 19, so the positions begin at
  // 20 with no OG block between.
  EXPECT_EQ(lines[20], "  Number of BNS Wyckoff positions:   5");
  EXPECT_EQ(lines[23], "   #  1: (x,y,z;u,v,w)");
  // Any other choice: operators and lattices of both descriptions, no positions.
  lines = listed("other.txt", [](int unit) {
    DB::write_magnetic_data(Pa21c, unit, std::nullopt, std::nullopt, std::nullopt, "XYZ");
  });
  // The same sum as for the OG choice, 5 + 14 + 7 + 8 = 34, but here the listing stops where the
  // position count would stand. The size is asserted because the next check indexes back from the
  // end.
  ASSERT_EQ(lines.size(), 5 + head.size() + og_head.size() + 8);
  EXPECT_EQ(lines[lines.size() - 2], "   #  3:             (0,0, 1)      0.0000  0.0000  1.0000");
  EXPECT_EQ(lines.back(), "  ");

  // An operator count of 0 (in a copy of the table) keeps its count line and the closing blanks.
  const DB::Magnetic_Database_Type saved = DB::Magnetic_Database;
  // The listing reads the global table, so the edit is made there and the saved copy must be put
  // back at the end. Otherwise later tests, which load only when no table is held, would meet the
  // altered group.
  DB::Magnetic_Database.Groups[Pa21c - 1].BNS.Operators.clear();
  // Five operators are one more than a line holds: the first four go to index 12 and the fifth
  // stands alone at index 13.
  DB::Magnetic_Database.Groups[Pa21c - 1].BNS.Operators.resize(5, {1, {0, 0, 0}, 1, 1});
  lines = listed("counts.txt", [](int unit) { DB::write_magnetic_data(Pa21c, unit); });
  EXPECT_EQ(lines[13], "   #  5:                 (1|0,0,0)  ");
  DB::Magnetic_Database.Groups[Pa21c - 1].BNS.Operators.clear();
  lines = listed("zero.txt", [](int unit) { DB::write_magnetic_data(Pa21c, unit); });
  EXPECT_EQ(lines[11], "   Number of BNS operators:   0");
  // With no operators the closing blank line follows the count directly, and the lattice block
  // moves up to index 13.
  EXPECT_EQ(lines[12], "  ");
  EXPECT_EQ(lines[13], "  Number of BNS lattice translations:   3");
  // The checks since the edit are EXPECTs, which do not return, so this line is reached even after
  // a failure. An ASSERT placed between would skip it.
  DB::Magnetic_Database = saved;
}

TEST(MagneticTableListing, NonStandardSetting) {
  load_table();
  const DB::Mat3R unit_matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  // The unit matrix and a zero shift: the standard positions with translations brought into
  // [0, 1) (the OG positions of the type-4 group hold x+1 and -1/2).
  std::vector<std::string> lines = listed("identity.txt", [&](int unit) {
    // Passing a shift, even a zero one, together with the matrix is what selects the non-standard
    // listing. A matrix alone is ignored.
    DB::write_magnetic_data(Pa21c, unit, unit_matrix, DB::Vec3{0, 0, 0}, std::nullopt, "OG");
  });
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines[5], "");
  // The rule is as long as the title under it, 57 characters.
  EXPECT_EQ(lines[6], "   " + std::string(57, '-') + " ");
  EXPECT_EQ(lines[7], "   Opechowski-Guccione Description in a non-standard setting ");
  EXPECT_EQ(lines[10], "   The operators are transformed from the standard setting to: (a,b,c; 0,0,0)");
  EXPECT_EQ(lines[11], "  ");
  EXPECT_EQ(lines[12], "  Number of OG Wyckoff positions:   5");
  // The fifth OG operator is (1|1,0,0)': it gives x+1, which wraps to x, and the prime reverses
  // all three moment components.
  EXPECT_EQ(lines[19], "   #  5:                    (x,y,z;-u,-v,-w)");
  EXPECT_EQ(lines[26], "   #  2:                   (1/2,1/2,0;0,0,0)");
  EXPECT_EQ(lines.back(), "  ");

  // A pure origin shift worked by hand on (-x,y+1/2,-z+1/2): t' = t + (R - I) o with
  // o = (1/4,0,0) gives (-1/2,1/2,1/2), that is x' = -x+1/2; with Direct false t' = t + (I - R) o.
  lines = listed("shift.txt", [&](int unit) {
    DB::write_magnetic_data(P21c, unit, unit_matrix, DB::Vec3{0.25f, 0, 0});
  });
  // Here the rule has 59 dashes although the title below has 49 characters, so its length cannot
  // be derived from the title.
  EXPECT_EQ(lines[6], "   " + std::string(59, '-') + " ");
  EXPECT_EQ(lines[7], "   Common BNS/OG Description in non-standard setting ");
  EXPECT_EQ(lines[10], "   The operators are transformed from the standard setting to: (a,b,c; 1/4,0,0)");
  // The rotation is diag(-1,1,-1), so (R - I) o is -2 * 1/4 = -1/2 along x. The result is brought
  // into [0, 1), which turns -1/2 into +1/2.
  EXPECT_EQ(lines[16], "   #  2: (-x+1/2,y+1/2,-z+1/2;-u,v,-w)");
  lines = listed("inverse.txt", [&](int unit) {
    DB::write_magnetic_data(P21c, unit, unit_matrix, DB::Vec3{0.25f, 0, 0}, false);
  });
  // With Direct false the heading prints the shift negated. It is the line that tells the two
  // directions apart, because the position below reads the same in both.
  EXPECT_EQ(lines[10], "   The operators are transformed from the standard setting to: (a,b,c; -1/4,0,0)");
  // (I - R) o gives +1/2 along x where the direct form gave -1/2. They differ by a whole lattice
  // translation and so print alike.
  EXPECT_EQ(lines[16], "   #  2: (-x+1/2,y+1/2,-z+1/2;-u,v,-w)");
  // For the inversion R = -I, (I - R) o is 2 * 1/4 = 1/2 along x and 0 along y and z.
  EXPECT_EQ(lines[17], "   #  3: (-x+1/2,-y,-z;u,v,w)");
  // A doubled cell along a: the special position (1/2,0,1/2) becomes (1/4,0,1/2).
  lines = listed("double.txt", [&](int unit) {
    DB::write_magnetic_data(P21c, unit, DB::Mat3R{{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, DB::Vec3{0, 0, 0});
  });
  EXPECT_EQ(lines[10], "   The operators are transformed from the standard setting to: (2a,b,c; 0,0,0)");
  // With a' = 2a, x coordinates are halved. This operator has no translation along x and its
  // matrix is diagonal, so its text stays the same.
  EXPECT_EQ(lines[16], "   #  2: (-x,y+1/2,-z+1/2;-u,v,-w)");
  // The four general positions take indices 15 to 18, and two more lines come before the first
  // position of the second site.
  EXPECT_EQ(lines[21], "   #  1: (1/4,0,1/2;u,v,w)");

  // A singular matrix: one line on the standard output, nothing on the unit.
  testing::internal::CaptureStdout();
  lines = listed("singular.txt", [&](int unit) {
    // Mat3R{} is all zeros and has no inverse. It is refused here because a shift comes with it;
    // without one the same matrix was ignored and the standard listing written.
    DB::write_magnetic_data(P21c, unit, DB::Mat3R{}, DB::Vec3{0, 0, 0});
  });
  platform::Flush_Unit(platform::Stdout_Unit);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " => Inversion Matrix Failed in: write_magnetic_data!\n");
  // An empty file shows that the matrix is checked before any line goes to the unit, the group
  // heading included.
  EXPECT_TRUE(lines.empty());
}

TEST(MagneticTableListing, ShortListingDumpAndRefusals) {
  load_table();
  std::vector<std::string> lines = listed("list.txt", [](int unit) { DB::List_Magnetic_Group(Pa21c, unit); });
  const std::vector<std::string> head = {
      "Group Number:   87 BNS:14.80 P_a2_1/c  OG:14.6.91 P_2a2_1/c",
      "Group Type:    4",
      "(0,0,0; 2a,b,c)",
      "# Operators:   8",
      "(1|0,0,0)",
  };
  EXPECT_EQ(slice(lines, 0, head.size()), head);
  // Eight operators at indices 4 to 11 put this count at 12. Three vectors follow, then the site
  // count at 16.
  EXPECT_EQ(lines[12], "# Lattice vectors:   3");
  EXPECT_EQ(lines[16], "# Wyckoff sites:   5");
  EXPECT_EQ(lines[17], "Wyckoff site #  1:    8   8e");
  EXPECT_EQ(lines[18], "(x,y,z;u,v,w)");
  const auto og = std::find(lines.begin(), lines.end(), "# Operators (OG) :   8");
  // Asserted, since the iterator is dereferenced next.
  ASSERT_NE(og, lines.end());
  // The fifth operator after the heading is the anti-translation. The BNS cell is doubled along a,
  // so its (1/2,0,0) becomes 1/2 * 2 = 1 in OG axes.
  EXPECT_EQ(*(og + 5), "(1|1,0,0)'");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "# Lattice vectors (OG):   3"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "# Wyckoff sites (OG):   5"), lines.end());

  // The dump read back in free format gives the table's values.
  lines = listed("dump.txt", [](int unit) { DB::Dump_Magnetic_Group(Pa21c, unit); });
  // An empty line would fail this too, since its substr is the empty string.
  for (const auto& l : lines) EXPECT_EQ(l.substr(0, 1), " ");
  // A reference into the global table, valid only until the table is released near the end of this
  // test.
  const DB::Magnetic_Group_Entry& g = DB::Magnetic_Database.Groups[Pa21c - 1];
  int number = 0, type = 0, count = 0;
  EXPECT_EQ(platform::List_Read(lines[0], number), 0);
  EXPECT_EQ(platform::List_Read(lines[1], type), 0);
  EXPECT_EQ(number, Pa21c);
  EXPECT_EQ(type, 4);
  // The quotes keep the padded label a single item in free format, where a bare blank or comma
  // would end it.
  EXPECT_EQ(lines[2], " \"BNS:14.80 P_a2_1/c                \"");
  std::string transformation;
  EXPECT_EQ(platform::List_Read(lines[4], transformation), 0);
  EXPECT_EQ(transformation, "(0,0,0; 2a,b,c)");
  EXPECT_EQ(platform::List_Read(lines[5], count), 0);
  EXPECT_EQ(count, int(g.BNS.Operators.size()));
  std::string seitz;
  EXPECT_EQ(platform::List_Read(lines[6], seitz), 0);
  EXPECT_EQ(std::string(QZTV_Strings::Trim(seitz)), "(1|0,0,0)");
  // Five heading records, the operator count, eight operators, the lattice count, three vectors
  // and the site count come first, so the first site record is at index 19.
  const std::size_t site_record = 5 + 1 + 8 + 1 + 3 + 1;
  int positions = 0, multiplicity = 0;
  std::string letter;
  EXPECT_EQ(platform::List_Read(lines[site_record], positions, multiplicity, letter), 0);
  EXPECT_EQ(positions, int(g.BNS.Wyckoff_Sites[0].Positions.size()));
  EXPECT_EQ(multiplicity, g.BNS.Wyckoff_Sites[0].Multiplicity);
  EXPECT_EQ(letter, "e");

  // A number outside the table writes nothing.
  for (int bad : {0, 1652}) {
    // 0 and 1652 lie one step outside each end of the table. The three calls share one unit, so an
    // empty file shows that none of them wrote.
    lines = listed("bad.txt", [bad](int unit) {
      DB::write_magnetic_data(bad, unit);
      DB::List_Magnetic_Group(bad, unit);
      DB::Dump_Magnetic_Group(bad, unit);
    });
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(DB::Magnetic_Database_Error_Flag);
    EXPECT_EQ(DB::Magnetic_Database_Error_Message,
              platform::Format("(A,I0,A)", " => The magnetic group number ", bad, " is outside 1 to 1651"));
  }
  // The table is global and stays released after this test; load_table reads it again for the next
  // one.
  DB::Deallocate_Magnetic_Database();
  // Number 1 is within the range, so the refusal can only come from the absent table.
  lines = listed("none.txt", [](int unit) { DB::List_Magnetic_Group(1, unit); });
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(DB::Magnetic_Database_Error_Message, " => No magnetic group table is held: read it before listing a group");
}

// ---------------------------------------------------------------- binary form

namespace {

// Runs in the test's scratch directory: the binary file lives in the working directory.
struct In_Scratch_Directory {
  // A member initialiser runs before the constructor body, so this holds the old directory before
  // the change below.
  std::string previous = platform::Current_Directory();
  In_Scratch_Directory() { platform::Change_Directory(test_scratch::Dir()); }
  // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
  ~In_Scratch_Directory() { platform::Change_Directory(previous); }
};

// A file that cannot be opened gives an empty vector, so callers must know it exists before
// indexing into the bytes.
std::vector<char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds a 32-bit value from four bytes, lowest first, whatever the byte order of the host: 9, 0,
// 0, 0 gives 9. The uint8_t cast stops a byte above 127 from being sign-extended over the higher
// ones. The offset is not checked, so offset + 3 must lie inside b.
std::int32_t int_at(const std::vector<char>& b, std::size_t offset) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | std::uint8_t(b[offset + std::size_t(k)]);
  return std::int32_t(v);
}

void write_bytes(const std::string& path, const std::vector<char>& b) {
  // Opening for output truncates, so a shorter file leaves no tail of the one before it.
  std::ofstream out(path, std::ios::binary);
  out.write(b.data(), std::streamsize(b.size()));
}

}  // namespace

TEST(MagneticTableBinary, LayoutAndRoundTrip) {
  load_table();
  In_Scratch_Directory here;
  const DB::Magnetic_Database_Type original = DB::Magnetic_Database;
  DB::Write_Magnetic_Database_Bin();
  ASSERT_FALSE(DB::Magnetic_Database_Error_Flag) << DB::Magnetic_Database_Error_Message;
  const std::vector<char> b = file_bytes("magnetic_data.bin");
  // The values stand back to back with no record marks, so every offset below is a plain sum of
  // field sizes.
  EXPECT_EQ(int_at(b, 0), 1);
  EXPECT_EQ(std::string(&b[4], 8), "1       ");
  EXPECT_EQ(std::string(&b[12], 10), "x,y,z     ");
  // An entry takes 58 bytes: a 4-byte number, texts of 8 and 10 characters and 36 more bytes.
  EXPECT_EQ(int_at(b, 58), 2);
  // 48 entries of 58 bytes end at 2784, where numbering restarts at 1 for the second list. Its 24
  // entries end at 4176, the start of the groups.
  EXPECT_EQ(int_at(b, 2784), 1);
  // Group 1, P1: 1.1, one operator, three lattice vectors, one site of one position.
  EXPECT_EQ(int_at(b, 4176), 1);
  EXPECT_EQ(int_at(b, 4180), 1);
  EXPECT_EQ(std::string(&b[4184], 12), "1.1         ");
  EXPECT_EQ(int_at(b, 4176 + 72), 1);   // type
  // Sizes in order: 76 up to and including the type, 4 for the operator count, 24 per operator, 4
  // for the lattice count, 16 per vector, 4 for the site count, 9 per site and 88 per position.
  // Group 1 takes 257 bytes, so group 2 starts at 4433.
  const std::size_t group2 = 4176 + 76 + 4 + 24 + 4 + 16 * 3 + 4 + 9 + 88;
  EXPECT_EQ(std::string(&b[group2 + 8], 12), "1.2         ");
  EXPECT_EQ(int_at(b, group2 + 72), 2);
  // Group 2 (P11'): two operators, three vectors, one site of one position.
  const std::size_t group3 = group2 + 76 + 4 + 24 * 2 + 4 + 16 * 3 + 4 + 9 + 88;
  EXPECT_EQ(std::string(&b[group3 + 20], 14), "P_S1          ");
  EXPECT_EQ(int_at(b, group3 + 72), 4);
  // Type 4: 52 bytes between the type and the operator count, the BNS-to-OG matrix diag(1,1,2).
  const std::int32_t matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 2};
  // The nine integers take 36 bytes. Another 12 lead to the shift denominator at 48, and the
  // operator count follows at 52.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(int_at(b, group3 + 76 + 4 * std::size_t(k)), matrix[k]);
  EXPECT_EQ(int_at(b, group3 + 76 + 48), 1);   // shift denominator
  EXPECT_EQ(int_at(b, group3 + 76 + 52), 2);   // operator count

  // Read back: the same table, group by group.
  DB::Deallocate_Magnetic_Database();
  // The old table was released first, so the values compared below can only come from the file.
  DB::Allocate_Magnetic_Database();
  DB::Read_Magnetic_Database_Bin();
  ASSERT_FALSE(DB::Magnetic_Database_Error_Flag) << DB::Magnetic_Database_Error_Message;
  ASSERT_TRUE(DB::Magnetic_Database_Loaded());
  EXPECT_EQ(DB::Magnetic_Database.Nonhex_Point_Names, original.Nonhex_Point_Names);
  EXPECT_EQ(DB::Magnetic_Database.Hex_Point_Matrices, original.Hex_Point_Matrices);
  for (std::size_t g = 0; g < original.Groups.size(); ++g)
    ASSERT_EQ(DB::Magnetic_Database.Groups[g], original.Groups[g]) << "group " << g + 1;

  // Entry numbers are not compared; a short file and a count beyond its capacity are refused.
  std::vector<char> renumbered = b;
  // Byte 58 is the low byte of the second entry's number, which changes from 2 to 9.
  renumbered[58] = 9;
  write_bytes("magnetic_data.bin", renumbered);
  DB::Read_Magnetic_Database_Bin();
  EXPECT_FALSE(DB::Magnetic_Database_Error_Flag);
  struct Case {
    std::vector<char> bytes;
    std::string message;
  };
  std::vector<char> capacity = b;
  // 4176 + 76 = 4252 is the low byte of group 1's operator count, and 97 is one more than the
  // capacity. The message gives byte 4256, the place reached after the 4-byte count.
  capacity[4176 + 76] = 97;
  // Group 3 starts at 4714 and needs more than the 286 bytes left to it in a file cut at 5000, so
  // the error names group 3.
  const std::vector<Case> cases = {
      {std::vector<char>(b.begin(), b.begin() + 5000),
       "     Error reading the data base: magnetic_data.bin, byte 5000, group 3: end of file"},
      {capacity,
       "     Error reading the data base: magnetic_data.bin, byte 4256, group 1: operator count 97 outside 0 to 96"},
  };
  for (const Case& c : cases) {
    write_bytes("magnetic_data.bin", c.bytes);
    // Released before each read, so the last check shows that a failed read does not leave a
    // partly filled table marked as loaded.
    DB::Deallocate_Magnetic_Database();
    DB::Read_Magnetic_Database_Bin();
    EXPECT_TRUE(DB::Magnetic_Database_Error_Flag);
    EXPECT_EQ(DB::Magnetic_Database_Error_Message, c.message);
    EXPECT_FALSE(DB::Magnetic_Database_Loaded());
  }
  // No file, and nothing held to write.
  platform::Delete_File("magnetic_data.bin");
  DB::Read_Magnetic_Database_Bin();
  EXPECT_EQ(DB::Magnetic_Database_Error_Message, "     Error opening the binary data base: magnetic_data.bin");
  // The refused reads left no table, which is the state this call needs. Its message replaces the
  // one from the failed open.
  DB::Write_Magnetic_Database_Bin();
  EXPECT_EQ(DB::Magnetic_Database_Error_Message, " => No magnetic group table is held: nothing written to magnetic_data.bin");
}

}  // namespace magnetic_database_listing_test

// Space-group tables: generator look-up, the settings table and the setting equivalences.
#include "symmetry/QZTV_Symmetry.h"
#include "symmetry/QZTV_Symmetry_Tables.h"
#include "symmetry/tests/test_support.h"
#include "symmetry/tests/triplet_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

namespace tables_test {

namespace T = QZTV_Symmetry_Tables;
using namespace triplet_reader;
using symmetry_test::Group_From_List;
using symmetry_test::Split;

namespace {

// The leading blank is part of the message, and the tests compare the whole string.
const std::string Failure_Text = " Error in the symbol or number of the space group";

// Removes blanks at both ends and leaves inner ones, which matter in symbols. A text of blanks
// alone must return early, because find_first_not_of then gives npos and the length calculation
// would be meaningless.
std::string Strip(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The argument is the 1-based number stored in the settings table and must lie between 1 and 41,
// since it is used as an index without a check. Number 39, m-3m, gives 48.
int Point_Group_Order(int n) {
    static const int order[41] = {1, 2, 2, 2, 4, 4, 4, 4, 4, 8, 4, 4, 8, 8, 8, 8, 8, 16, 3, 6, 6,
                                  6, 12, 6, 6, 12, 6, 6, 12, 12, 12, 12, 12, 24, 12, 24, 24, 24, 48, 24, 48};
    return order[n - 1];
}

// Counts the lattice points per cell for a capital letter. An unknown letter gives 0, which makes
// the expected group size 0, so the comparison with a non-empty group fails instead of passing
// unnoticed.
int Lattice_Points(char letter) {
    switch (letter) {
        case 'P': return 1;
        case 'A': case 'B': case 'C': case 'I': return 2;
        case 'R': return 3;
        case 'F': return 4;
    }
    return 0;
}

// Does every point of the cell have an image inside the box (bounds in 1/24)?
bool Box_Covers(const std::vector<Op>& ops, const std::array<int, 6>& box) {
    // The fixed seed makes the 1500 sample points the same in each run, so a failure can be
    // repeated. Being a sample, the test can show that a box is too small but does not prove full
    // coverage.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int n = 0; n < 1500; ++n) {
        const double p[3] = {u(gen), u(gen), u(gen)};
        bool reached = false;
        for (const Op& op : ops) {
            bool in = true;
            for (int i = 0; i < 3 && in; ++i) {
                double q = op.t[i] / 24.0;
                for (int j = 0; j < 3; ++j) q += op.r[i][j] * p[j];
                // Adding ceil(lo - q) moves q by whole cells to its smallest image not below lo.
                // With lo = 0 and q = -0.3 the shift is 1 and the image 0.7, which is inside if hi
                // is at least 0.7. The axes can be handled one by one because whole-cell shifts
                // along them are independent.
                const double lo = box[i] / 24.0, hi = box[i + 3] / 24.0;
                in = q + std::ceil(lo - q) <= hi;
            }
            if (in) {
                reached = true;
                break;
            }
        }
        if (!reached) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- generator look-up

TEST(GeneratorLookup, NumbersAndSymbols) {
    const std::string c2m = " x+1/2,y+1/2,z; -x,y,-z; -x,-y,-z";
    const std::string p21c = " -x,y+1/2,-z+1/2; -x,-y,-z";
    struct Case {
        const char* argument;
        std::string expected;   // empty: the look-up fails
    };
    // A number may carry a plus sign or a leading blank and ends at a blank, comma or slash, so
    // "12,3" means 12 while "12a" is refused. Symbols match in either case and with blanks after
    // them, but not with a blank in front.
    const Case cases[] = {
        {"12", c2m},        {" 12", c2m},       {"12 P", c2m},      {"12,3", c2m},
        {"+12", c2m},       {"12/", c2m},       {"p 21/c", p21c},   {"P 21/C", p21c},
        {"P 21/c   ", p21c}, {"1", " x,y,z"},
        {"230", " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; y+3/4,x+1/4,-z+1/4; -x,-y,-z"},
        {"C m c a", " x+1/2,y+1/2,z; -x,-y+1/2,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z"},
        // Failures: numbers outside 1..230, a symbol without its inner blanks, the e-glide
        // spelling, texts that are neither, blank texts, no first value.
        {"0", ""},          {"231", ""},        {"-1", ""},         {"P21/c", ""},
        {"C m c e", ""},    {"12a", ""},        {"", ""},           {"     ", ""},
        {",12", ""},        {"/12", ""},        {" P 21/c", ""},    {"99999999999", ""},
    };
    for (const Case& c : cases) {
        // The start value makes sure that a successful look-up really writes the list. On failure
        // the flag and message are checked and the content of out is left open.
        std::string out = "junk";
        T::Generators_From_Table(c.argument, out);
        if (c.expected.empty()) {
            EXPECT_TRUE(T::Symmetry_Tables_Error_Flag) << '"' << c.argument << '"';
            EXPECT_EQ(T::Symmetry_Tables_Error_Message, Failure_Text);
        } else {
            EXPECT_FALSE(T::Symmetry_Tables_Error_Flag) << '"' << c.argument << '"';
            EXPECT_EQ(out, c.expected) << '"' << c.argument << '"';
        }
    }
}

// A success clears the flag but leaves the old message in place. Callers must therefore decide by
// the flag and never by whether the message is empty.
TEST(GeneratorLookup, FailureThenSuccessKeepsTheMessage) {
    std::string out;
    T::Generators_From_Table("231", out);
    ASSERT_TRUE(T::Symmetry_Tables_Error_Flag);
    T::Generators_From_Table("227", out);
    EXPECT_FALSE(T::Symmetry_Tables_Error_Flag);
    EXPECT_EQ(T::Symmetry_Tables_Error_Message, Failure_Text);
    // Operators after the second are separated by a bare ";": split at ";" and strip.
    const auto ops = Split(out, ';');
    ASSERT_EQ(ops.size(), 7u);
    EXPECT_EQ(ops[2], "-x+3/4,-y+1/4,z+1/2");
    EXPECT_EQ(Strip(ops[1]), "x+1/2,y,z+1/2");
}

TEST(GeneratorTable, LayoutOfTheEntries) {
    std::string out;
    // The look-up fills the table, so it has to run before the entries are read directly. The
    // assertion on the filled flag guards the loop below.
    T::Generators_From_Table("1", out);
    ASSERT_TRUE(T::Generator_Table_Filled);
    std::set<std::string> symbols;
    std::size_t longest = 0;
    for (int n = 1; n <= 230; ++n) {
        // An entry is 120 characters: ten for the symbol, a colon, a blank, and the operator list
        // from position 12 on, padded with blanks.
        const std::string& e = T::Generator_Table[n - 1];
        ASSERT_EQ(e.size(), 120u) << n;
        EXPECT_EQ(e[10], ':') << n;
        EXPECT_EQ(e[11], ' ') << n;
        std::string sym = Strip(e.substr(0, 10));
        // toupper is undefined for negative values other than EOF, so the character goes through
        // unsigned char first.
        for (char& ch : sym) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(symbols.insert(sym).second) << "duplicate symbol " << sym;
        EXPECT_EQ(sym.find('E'), std::string::npos) << sym;
        const std::string list = Strip(e.substr(12));
        // Tracks how much of the record the longest list uses. The expected 114 of 120 shows that
        // even this list ends before the record does and is not cut off.
        longest = std::max(longest, 12 + list.size());
        const auto ops = Split(list, ';');
        EXPECT_GE(ops.size(), 1u);
        EXPECT_LE(ops.size(), 7u);
        for (const auto& op : ops) {
            EXPECT_LE(Strip(op).size(), 19u) << n << ": " << op;
            EXPECT_EQ(Strip(op).find(' '), std::string::npos) << n;
        }
    }
    EXPECT_EQ(longest, 114u);
    EXPECT_EQ(Strip(T::Generator_Table[13].substr(0, 10)), "P 21/c");
    EXPECT_EQ(Strip(T::Generator_Table[38].substr(0, 10)), "A b m 2");
}

// Each list closes to a group with the point-group order of the group's first setting and the
// lattice points of its letter, with the inversion last where the group is centric.
TEST(GeneratorTable, EveryListGeneratesItsGroup) {
    // The point-group numbers and symbols used below come from the settings table, which has to be
    // filled before it is indexed.
    T::Set_SpaceGroup_Info_Table();
    std::string out;
    for (int n = 1; n <= 230; ++n) {
        T::Generators_From_Table(std::to_string(n), out);
        ASSERT_FALSE(T::Symmetry_Tables_Error_Flag);
        const auto ops = Group_From_List(out);
        ASSERT_FALSE(ops.empty()) << n;
        // Info_Index_From_Number counts from 1 and returns the first setting of the group, hence
        // the -1 for the vector.
        const auto& first = T::SpaceGroup_Info_Table[T::Info_Index_From_Number(n) - 1];
        const int lattice = Lattice_Points(Strip(T::Generator_Table[n - 1].substr(0, 10))[0]);
        EXPECT_EQ(ops.size(), static_cast<std::size_t>(Point_Group_Order(first.Point_Group_Number) * lattice))
            << n;
        std::set<std::array<std::array<int, 3>, 3>> rotations;
        for (const Op& op : ops) rotations.insert(op.r);
        const bool centric = rotations.count({{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}) > 0;
        // The comparison works both ways: a centric group must end its list with the plain
        // inversion, and a group without a centre must not. Just the rotation parts are searched,
        // so a centre away from the origin would count as centric and fail for lack of -x,-y,-z.
        EXPECT_EQ(centric, Strip(Split(out, ';').back()) == "-x,-y,-z") << n;
    }
}

// In a centred group each rotation part comes with as many translations as the cell has lattice
// points; the list carries the one of the general position in the International Tables.  These
// centred groups are where a translation taken from the Hall operators would differ.
TEST(GeneratorTable, CentredGroupsCarryThePublishedTranslations) {
    // The texts are compared literally because closing the group could not show a difference. In
    // group 24, adding (1/2,1/2,1/2) to -x+1/2,-y,z+1/2 gives -x,-y+1/2,z, which generates the
    // same group but is not the expected entry.
    const std::pair<int, const char*> cases[] = {
        {24, " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2"},
        {45, " x+1/2,y+1/2,z+1/2; -x,-y,z; x+1/2,-y+1/2,z"},
        {72, " x+1/2,y+1/2,z+1/2; -x,-y,z; -x+1/2,y+1/2,-z; -x,-y,-z"},
        {73, " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z"},
        {109, " x+1/2,y+1/2,z+1/2; -x+1/2,-y+1/2,z+1/2; -y,x+1/2,z+1/4; x,-y,z"},
        {110, " x+1/2,y+1/2,z+1/2; -x+1/2,-y+1/2,z+1/2; -y,x+1/2,z+1/4; x,-y,z+1/2"},
        {122, " x+1/2,y+1/2,z+1/2; -x,-y,z; y,-x,-z; -x+1/2,y,-z+3/4"},
        {199, " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y"},
        {206, " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; -x,-y,-z"},
        {214, " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; y+3/4,x+1/4,-z+1/4"},
        {219, " x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y+1/2,x+1/2,z+1/2"},
        {220, " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; y+1/4,x+1/4,z+1/4"},
        {226, " x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y+1/2,x+1/2,-z+1/2; -x,-y,-z"},
    };
    std::string out;
    for (const auto& [number, expected] : cases) {
        T::Generators_From_Table(std::to_string(number), out);
        EXPECT_FALSE(T::Symmetry_Tables_Error_Flag) << number;
        EXPECT_EQ(out, expected) << number;
    }
}

// ---------------------------------------------------------------- settings table

TEST(InfoTable, RecordsAndOrder) {
    T::Set_SpaceGroup_Info_Table();
    ASSERT_EQ(T::SpaceGroup_Info_Table.size(), 612u);
    const auto& r1 = T::SpaceGroup_Info_Table[0];
    EXPECT_EQ(r1.Group_Number, 1);
    EXPECT_EQ(r1.HM_Symbol, "P 1");
    EXPECT_EQ(r1.Hall_Symbol, "P 1");
    EXPECT_EQ(r1.Laue_Number, 1);
    EXPECT_EQ(r1.Point_Group_Number, 1);
    // Bounds are in 1/24 of the cell, three minima and then three maxima, so 0 to 24 is the whole
    // cell. For I A 3 D below, -3 to 3 means -1/8 to 1/8 and 6 means 1/4.
    EXPECT_EQ(r1.Asym_Unit, (std::array<int, 6>{0, 0, 0, 24, 24, 24}));
    EXPECT_EQ(r1.Setting_Text, "");
    const auto& r612 = T::SpaceGroup_Info_Table[611];
    EXPECT_EQ(r612.Group_Number, 230);
    EXPECT_EQ(r612.HM_Symbol, "I A 3 D");
    EXPECT_EQ(r612.Hall_Symbol, "-I 4bd 2c 3");
    EXPECT_EQ(r612.Laue_Number, 14);
    EXPECT_EQ(r612.Point_Group_Number, 39);
    EXPECT_EQ(r612.Asym_Unit, (std::array<int, 6>{-3, -3, 0, 3, 3, 6}));
    const auto& r526 = T::SpaceGroup_Info_Table[525];
    EXPECT_EQ(r526.HM_Symbol, "R -3 C:R");
    EXPECT_EQ(r526.Setting_Text, "R");
    EXPECT_EQ(QZTV_Symmetry::Laue_Class_List[r526.Laue_Number - 1], "-3m R");
    EXPECT_EQ(QZTV_Symmetry::Point_Group_List[r526.Point_Group_Number - 1], "-3m");
    EXPECT_EQ(r526.Asym_Unit, (std::array<int, 6>{6, 6, 6, 30, 30, 18}));

    // Numbers run 1..230 without gaps; the crystal families occupy fixed index ranges.
    int prev = 0;
    std::set<std::string> hm;
    for (int i = 1; i <= 612; ++i) {
        const auto& r = T::SpaceGroup_Info_Table[i - 1];
        // Each record has the group number of the one before it or the next higher. Together with
        // the final check that prev is 230, this proves that no number is skipped.
        ASSERT_TRUE(r.Group_Number == prev || r.Group_Number == prev + 1) << i;
        prev = r.Group_Number;
        // The ranges are half open: family f covers indices from family_start[f] up to, but not
        // including, family_start[f + 1]. The last entries, 613 and 231, are sentinels one past
        // the end.
        const int family_start[] = {1, 15, 163, 410, 495, 527, 554, 613};
        const int family_group[] = {1, 3, 16, 75, 143, 168, 195, 231};
        for (int f = 0; f < 7; ++f)
            if (i >= family_start[f] && i < family_start[f + 1]) {
                EXPECT_GE(r.Group_Number, family_group[f]) << i;
                EXPECT_LT(r.Group_Number, family_group[f + 1]) << i;
            }
        EXPECT_LE(r.HM_Symbol.size(), 12u);
        EXPECT_LE(r.Hall_Symbol.size(), 16u);
        EXPECT_LE(r.Setting_Text.size(), 5u);
        // Only record 113 repeats another symbol (111).
        EXPECT_EQ(hm.insert(r.HM_Symbol).second, i != 113) << i << " " << r.HM_Symbol;
        // A box never holds less than one asymmetric unit.
        const auto& b = r.Asym_Unit;
        // Volumes are in units of (1/24)^3, so a cell holds 13824. P 1 meets the limit exactly
        // with 24 * 24 * 24 * 1, and I A 3 D has 6 * 6 * 6 * 96 = 20736. The bound is a minimum
        // because a box may be larger than the unit it encloses.
        const long volume = long(b[3] - b[0]) * (b[4] - b[1]) * (b[5] - b[2]);
        const int order = Point_Group_Order(r.Point_Group_Number) * Lattice_Points(r.HM_Symbol[0]);
        EXPECT_GE(volume * order, 24L * 24 * 24) << i << " " << r.HM_Symbol;
    }
    EXPECT_EQ(prev, 230);
    // Vector indices 112 and 110 are records 113 and 111. The repeated symbol is harmless because
    // both also agree in Hall symbol and box.
    EXPECT_EQ(T::SpaceGroup_Info_Table[112].Hall_Symbol, T::SpaceGroup_Info_Table[110].Hall_Symbol);
    EXPECT_EQ(T::SpaceGroup_Info_Table[112].Asym_Unit, T::SpaceGroup_Info_Table[110].Asym_Unit);
}

TEST(InfoTable, ClassNumbersFollowTheSymbols) {
    T::Set_SpaceGroup_Info_Table();
    struct Case {
        int index;
        int laue, point_group;
    };
    // Rows 180 to 182 share Laue class 3 but belong to three point groups. Rows 498 and 499 are R
    // 3 on hexagonal and rhombohedral axes: the point group 19 is the same, while the Laue number
    // changes from 8 to 6 with the axes.
    const Case cases[] = {
        {8, 1, 2},     {18, 2, 3},    {125, 2, 5},   {180, 3, 7},   {181, 3, 9},   {182, 3, 8},
        {429, 5, 14},  {463, 5, 16},  {466, 5, 18},  {498, 8, 19},  {499, 6, 19},  {503, 10, 24},
        {504, 9, 21},  {511, 9, 22},  {512, 10, 25}, {519, 10, 26}, {521, 9, 23},  {546, 12, 33},
        {548, 12, 32}, {554, 13, 35}, {559, 13, 36}, {560, 13, 36}, {590, 14, 39}, {583, 14, 38},
    };
    for (const Case& c : cases) {
        const auto& r = T::SpaceGroup_Info_Table[c.index - 1];
        EXPECT_EQ(r.Laue_Number, c.laue) << c.index << " " << r.HM_Symbol;
        EXPECT_EQ(r.Point_Group_Number, c.point_group) << c.index << " " << r.HM_Symbol;
    }
}

TEST(InfoTable, SearchesStopAtTheFirstMatch) {
    struct Case {
        const char* text;
        int expected;
    };
    // Results are 1-based and 0 means not found. P 1 2/C 1 stands in records 111 and 113, and the
    // first is returned. The suffix counts as part of the symbol, so P 4/N B M and P 4/N B M:1 are
    // different rows.
    const Case by_hm[] = {{"P 4/N B M", 467}, {"P 4/N B M:1", 466}, {"P 1 2/C 1", 111}, {"R 3", 498},
                          {"R 3:R", 499},     {"p 21/c", 126},      {"P 1 21/C 1", 125}, {"P21/C", 0},
                          {"C M C E", 0},     {"P 2 2 2", 163},     {"P 2 2 21", 164},   {"", 0}};
    for (const Case& c : by_hm) EXPECT_EQ(T::Info_Index_From_HM_Symbol(c.text), c.expected) << c.text;
    const Case by_hall[] = {{"-P 2yc", 111},     {"C 2 2 -1bc", 382}, {"A 2 2 -1ac", 386},
                            {"B 2 2 -1bc", 390}, {"P 2yb", 19},       {"-P 2 2 3", 559},
                            {"p 3*", 499},       {"P 3 2\"", 504},    {"-P 2ybc", 125}};
    for (const Case& c : by_hall) EXPECT_EQ(T::Info_Index_From_Hall_Symbol(c.text), c.expected) << c.text;
    // The number search gives the first row of the group, which for 125 is the :1 row and for 230
    // is record 611, not the last one.
    EXPECT_EQ(T::Info_Index_From_Number(125), 466);
    EXPECT_EQ(T::Info_Index_From_Number(14), 125);
    EXPECT_EQ(T::Info_Index_From_Number(230), 611);
    EXPECT_EQ(T::Info_Index_From_Number(231), 0);
}

// The boxes of the settings whose operators are those of the generator lists reach every point of
// the cell (the other settings' boxes are checked when the tables are generated).
TEST(InfoTable, BoxesCoverTheCell) {
    T::Set_SpaceGroup_Info_Table();
    std::string out;
    int checked = 0;
    for (int n = 1; n <= 230; ++n) {
        T::Generators_From_Table(std::to_string(n), out);
        const auto ops = Group_From_List(out);
        int first = T::Info_Index_From_Number(n);
        // The generator lists give origin choice 2, the row after the ":1" row.
        if (T::SpaceGroup_Info_Table[first - 1].HM_Symbol.ends_with(":1")) ++first;
        const std::string hall = T::SpaceGroup_Info_Table[first - 1].Hall_Symbol;
        // Several rows of one group can share a Hall symbol under different names. They have the
        // same operators but may have their own boxes, so each of them is tested.
        for (const auto& r : T::SpaceGroup_Info_Table) {
            if (r.Group_Number != n || r.Hall_Symbol != hall) continue;
            EXPECT_TRUE(Box_Covers(ops, r.Asym_Unit)) << r.HM_Symbol;
            ++checked;
        }
    }
    // Each group contributes at least the row its Hall symbol was taken from. The count guards
    // against a filter that matches nothing and lets the test pass without checking a box.
    EXPECT_GE(checked, 230);
}

TEST(InfoTable, RefillRestoresAndRemoveReleases) {
    T::Set_SpaceGroup_Info_Table();
    // The table is a shared, writable vector. Changing a record by hand and refilling shows that a
    // refill restores the contents instead of returning early because the table is already there.
    T::SpaceGroup_Info_Table[19].HM_Symbol = "X";
    T::SpaceGroup_Info_Table[19].Asym_Unit[0] = 99;
    T::Set_SpaceGroup_Info_Table();
    EXPECT_EQ(T::SpaceGroup_Info_Table[19].HM_Symbol, "P 21");
    EXPECT_EQ(T::SpaceGroup_Info_Table[19].Asym_Unit[0], 0);
    T::Remove_SpaceGroup_Info_Table();
    EXPECT_TRUE(T::SpaceGroup_Info_Table.empty());
    T::Remove_SpaceGroup_Info_Table();
    EXPECT_TRUE(T::SpaceGroup_Info_Table.empty());
    // Other tests may run after this one and use the same table, so it is filled again before
    // leaving.
    T::Set_SpaceGroup_Info_Table();
    EXPECT_EQ(T::SpaceGroup_Info_Table.size(), 612u);
}

TEST(SymmetryLists, LaueClassesAndPointGroups) {
    EXPECT_EQ(QZTV_Symmetry::Laue_Class_List.size(), 16u);
    EXPECT_EQ(QZTV_Symmetry::Laue_Class_List[5], "-3 R");
    EXPECT_EQ(QZTV_Symmetry::Laue_Class_List[15], "m3m");
    EXPECT_EQ(QZTV_Symmetry::Point_Group_List.size(), 41u);
    EXPECT_EQ(QZTV_Symmetry::Point_Group_List[16], "-4m2");
    EXPECT_EQ(QZTV_Symmetry::Point_Group_List[38], "m-3m");
    EXPECT_EQ(QZTV_Symmetry::Point_Group_List[40], "m3m");
}

// ---------------------------------------------------------------- setting equivalences

TEST(SettingEquivalence, RecordsAndFields) {
    // The records are fixed-width strings, and the field helper reads them by 1-based columns with
    // both ends included. Columns 7 to 23 thus become substr(6, 17).
    T::Set_Setting_Equivalence_Table();
    ASSERT_EQ(T::Setting_Equivalence_Table.size(), 230u);
    auto field = [](int n, int first, int last) {
        return T::Setting_Equivalence_Table[n - 1].substr(first - 1, last - first + 1);
    };
    // The five fields take 6 + 17 + 18 + 32 + 18 = 91 characters. A shorter record would shift or
    // cut fields, or make substr throw, so the length is asserted before any field is read.
    for (const auto& rec : T::Setting_Equivalence_Table) ASSERT_EQ(rec.size(), 91u);
    EXPECT_EQ(Strip(field(1, 1, 6)), "C1_1");
    EXPECT_EQ(Strip(field(2, 1, 6)), "C1_i");
    EXPECT_EQ(Strip(field(14, 1, 6)), "C5_2h");
    EXPECT_EQ(Strip(field(62, 1, 6)), "D16_2h");
    EXPECT_EQ(Strip(field(195, 1, 6)), "T1");
    EXPECT_EQ(Strip(field(230, 1, 6)), "O10_h");
    // This text and the next four are compared without stripping, so they also fix the padding and
    // the leading blank inside the fields.
    EXPECT_EQ(field(70, 42, 73), " x+y+z-15/8,-x-y+z+5/8,x-y-z+5/8");
    EXPECT_EQ(field(70, 7, 23), "x-7/8,y-7/8,z-7/8");
    EXPECT_EQ(field(57, 24, 41), " -z,-y-1/4,-x     ");
    EXPECT_EQ(field(38, 24, 41), " -z,y,x           ");
    EXPECT_EQ(field(3, 24, 41), "-z,x,-y           ");
    EXPECT_EQ(Strip(field(146, 7, 23)), "y,-x+y,z");
    EXPECT_EQ(Strip(field(146, 24, 41)), "-2x+y,-x-y,z");
    EXPECT_EQ(Strip(field(146, 74, 91)), "y,-x+y,3z");
    EXPECT_EQ(Strip(field(142, 24, 41)), "x,y-1/4,z-9/8");
    EXPECT_EQ(Strip(field(153, 7, 23)), "x,y,z-5/6");
    // For these four groups, the last being 223, each of the four transformations is the identity.
    for (int n : {1, 2, 75, 230 - 7}) {
        for (auto [a, b] : {std::pair{7, 23}, {24, 41}, {42, 73}, {74, 91}})
            EXPECT_EQ(Strip(field(n, a, b)), "x,y,z") << n;
    }
}

// Every transformation reads as an operator with the determinant its convention asks for.
TEST(SettingEquivalence, TransformationsAreInvertible) {
    T::Set_Setting_Equivalence_Table();
    T::Set_SpaceGroup_Info_Table();
    // The seven groups with an R lattice. Their second and fourth transformations change the cell
    // volume by a factor of three.
    const std::set<int> r_groups{146, 148, 155, 160, 161, 166, 167};
    for (int n = 1; n <= 230; ++n) {
        const int lattice = Lattice_Points(T::SpaceGroup_Info_Table[T::Info_Index_From_Number(n) - 1].HM_Symbol[0]);
        const std::pair<int, int> fields[] = {{7, 23}, {24, 41}, {42, 73}, {74, 91}};
        int det[4];
        for (int f = 0; f < 4; ++f) {
            const auto text = T::Setting_Equivalence_Table[n - 1].substr(fields[f].first - 1,
                                                                        fields[f].second - fields[f].first + 1);
            const auto tr = Read_Triplet(text);
            // Read_Triplet returns an optional, and dereferencing an empty one is undefined, so an
            // unreadable field has to end the test here.
            ASSERT_TRUE(tr.has_value()) << n << ": " << text;
            const auto& m = *tr;
            // Expansion along the first row. For group 146 the second field -2x+y,-x-y,z gives
            // (-2)(-1) - (1)(-1) = 3, and the fourth field y,-x+y,3z also gives 3.
            det[f] = m[0].coef[0] * (m[1].coef[1] * m[2].coef[2] - m[1].coef[2] * m[2].coef[1]) -
                     m[0].coef[1] * (m[1].coef[0] * m[2].coef[2] - m[1].coef[2] * m[2].coef[0]) +
                     m[0].coef[2] * (m[1].coef[0] * m[2].coef[1] - m[1].coef[1] * m[2].coef[0]);
        }
        EXPECT_EQ(det[0], 1) << n;
        // In these five groups the second transformation has determinant -1, which means it
        // changes the handedness of the axes. The others keep it.
        const bool ko_reversed = n == 26 || n == 30 || n == 62 || n == 63 || n == 64;
        EXPECT_EQ(det[1], ko_reversed ? -1 : r_groups.count(n) ? 3 : 1) << n;
        // The third transformation scales with the lattice points of the first setting. For the F
        // group 70, x+y+z,-x-y+z,x-y-z without its shifts has determinant 4.
        EXPECT_EQ(det[2], lattice) << n;
        EXPECT_EQ(det[3], r_groups.count(n) ? 3 : 1) << n;
    }
}

TEST(SettingEquivalence, RefillAndRemove) {
    T::Set_Setting_Equivalence_Table();
    // auto copies the table here. A reference would follow the change and the refill, and the
    // comparisons would then hold trivially.
    const auto copy = T::Setting_Equivalence_Table;
    T::Setting_Equivalence_Table[0] = "changed";
    T::Set_Setting_Equivalence_Table();
    EXPECT_EQ(T::Setting_Equivalence_Table, copy);
    T::Remove_Setting_Equivalence_Table();
    EXPECT_TRUE(T::Setting_Equivalence_Table.empty());
    // Removing an already empty table must be harmless. The refill after it checks that the table
    // can be rebuilt from nothing and leaves it ready for other tests.
    T::Remove_Setting_Equivalence_Table();
    T::Set_Setting_Equivalence_Table();
    EXPECT_EQ(T::Setting_Equivalence_Table, copy);
}

}  // namespace tables_test

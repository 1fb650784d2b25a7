// Wyckoff position table: records, texts and the look-up by symbol.
#include "symmetry/QZTV_Symmetry_Tables.h"
#include "symmetry/tests/test_support.h"
#include "symmetry/tests/triplet_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace wyckoff_table_test {

namespace T = QZTV_Symmetry_Tables;
using namespace triplet_reader;
using symmetry_test::Group_From_List;

namespace {

const T::Wyckoff_Info_Type& Record(int k) { return T::Wyckoff_Table[k - 1]; }

int Index_Of_Key(const std::string& key) {
    for (int k = 1; k <= 273; ++k)
        if (Record(k).HM_Symbol == key) return k;
    return 0;
}

// Images of a position text, its free parameters set to generic values, as points reduced into
// the cell and rounded to 1e-6.
std::set<std::array<long, 3>> Orbit(const std::vector<Op>& ops, const Triplet& pos) {
    const double free_value[3] = {0.1372, 0.2719, 0.3851};
    double p[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = pos[i].c24 / 24.0;
        for (int j = 0; j < 3; ++j) p[i] += pos[i].coef[j] * free_value[j];
    }
    std::set<std::array<long, 3>> points;
    for (const Op& op : ops) {
        std::array<long, 3> q;
        for (int i = 0; i < 3; ++i) {
            double v = op.t[i] / 24.0;
            for (int j = 0; j < 3; ++j) v += op.r[i][j] * p[j];
            v -= std::floor(v);
            long scaled = std::lround(v * 1e6);
            q[i] = scaled == 1000000 ? 0 : scaled;
        }
        points.insert(q);
    }
    return points;
}

}  // namespace

TEST(WyckoffTable, RecordsCountsAndKeys) {
    T::Set_Wyckoff_Table();
    ASSERT_EQ(T::Wyckoff_Table.size(), 273u);
    T::Set_SpaceGroup_Info_Table();
    std::set<std::string> info_symbols;
    for (const auto& r : T::SpaceGroup_Info_Table) info_symbols.insert(r.HM_Symbol);
    std::set<std::string> keys;
    int total = 0, empty = 0;
    for (int k = 1; k <= 273; ++k) {
        const auto& r = Record(k);
        EXPECT_FALSE(r.HM_Symbol.empty());
        EXPECT_LE(r.HM_Symbol.size(), 12u);
        EXPECT_TRUE(keys.insert(r.HM_Symbol).second) << r.HM_Symbol;
        EXPECT_TRUE(info_symbols.count(r.HM_Symbol)) << r.HM_Symbol;
        EXPECT_FALSE(r.HM_Symbol.ends_with(":H"));
        ASSERT_GE(r.Num_Orbit, 0);
        ASSERT_LE(r.Num_Orbit, 26);
        for (int i = 0; i < 26; ++i) EXPECT_EQ(r.Orbit_Text[i].empty(), i >= r.Num_Orbit) << k << " " << i;
        total += r.Num_Orbit;
        if (r.Num_Orbit == 0) ++empty;
    }
    EXPECT_EQ(total, 1783);
    EXPECT_EQ(empty, 13);
    // Ranges of the crystal systems.
    EXPECT_EQ(Record(27).HM_Symbol, "I 2/A");
    EXPECT_EQ(Record(28).HM_Symbol, "P 2 2 2");
    EXPECT_EQ(Record(59).HM_Symbol, "P M M M");
    EXPECT_EQ(Record(92).HM_Symbol, "P 4");
    EXPECT_EQ(Record(143).HM_Symbol, "P 4/M M M");
    EXPECT_EQ(Record(173).HM_Symbol, "P 3");
    EXPECT_EQ(Record(205).HM_Symbol, "P 6");
    EXPECT_EQ(Record(232).HM_Symbol, "P 2 3");
    EXPECT_EQ(Record(273).HM_Symbol, "I A -3 D");
}

TEST(WyckoffTable, TellingRecords) {
    T::Set_Wyckoff_Table();
    EXPECT_EQ(Record(1).HM_Symbol, "P 1");
    EXPECT_EQ(Record(1).Num_Orbit, 0);
    EXPECT_EQ(Record(59).Num_Orbit, 26);
    EXPECT_EQ(Record(59).Orbit_Text[25], "x,y,1/2");
    EXPECT_EQ(Record(60).HM_Symbol, "P N N N:1");
    EXPECT_EQ(Record(61).HM_Symbol, "P N N N");
    EXPECT_EQ(Record(61).Orbit_Text[0], "1/4,1/4,1/4");
    EXPECT_EQ(Record(188).HM_Symbol, "R 3 2:R");
    EXPECT_EQ(Record(188).Orbit_Text[3], "0,y,-y");
    EXPECT_EQ(Record(228).Orbit_Text[11], "x,2x,0");
    EXPECT_EQ(Record(273).Orbit_Text[6], "1/8,y,-y+1/4");
    for (const char* none : {"P 1", "P 21", "P C", "C C", "P 21 21 21", "P C A 21", "P N A 21", "P 41", "P 43",
                             "P 31", "P 32", "P 61", "P 65"}) {
        const int k = Index_Of_Key(none);
        ASSERT_NE(k, 0) << none;
        EXPECT_EQ(Record(k).Num_Orbit, 0) << none;
    }
    const int r3 = Index_Of_Key("R 3");
    EXPECT_EQ(Record(r3).Orbit_Text[0], "0,0,z");
    EXPECT_EQ(Record(r3 + 1).HM_Symbol, "R 3:R");
    EXPECT_EQ(Record(r3 + 1).Orbit_Text[0], "x,x,x");
}

// Every text reads as a coordinate triplet of the stated grammar: lower case, no blanks, at most
// two free parameters.
TEST(WyckoffTable, EveryTextIsATriplet) {
    T::Set_Wyckoff_Table();
    for (const auto& r : T::Wyckoff_Table) {
        for (int i = 0; i < r.Num_Orbit; ++i) {
            const std::string& t = r.Orbit_Text[i];
            EXPECT_GE(t.size(), 5u) << t;
            EXPECT_LE(t.size(), 12u) << t;
            EXPECT_EQ(t.find(' '), std::string::npos) << t;
            EXPECT_TRUE(std::none_of(t.begin(), t.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
                << t;
            const auto tr = Read_Triplet(t);
            ASSERT_TRUE(tr.has_value()) << r.HM_Symbol << ": " << t;
            int free = 0;
            for (int j = 0; j < 3; ++j)
                if ((*tr)[0].coef[j] || (*tr)[1].coef[j] || (*tr)[2].coef[j]) ++free;
            EXPECT_LE(free, 2) << t;
        }
    }
}

// In the settings of the generator lists (the plain records: cell choice 1, origin choice 2,
// hexagonal axes) every listed position is special, multiplicities never decrease along a record,
// and two listed points never lie in one orbit.
TEST(WyckoffTable, PositionsAreSpecialAndOrdered) {
    T::Set_Wyckoff_Table();
    T::Set_SpaceGroup_Info_Table();
    std::string list;
    int checked = 0;
    for (int n = 1; n <= 230; ++n) {
        T::Generators_From_Table(std::to_string(n), list);
        const auto ops = Group_From_List(list);
        // The record of the group's plain standard symbol: the last record before the next
        // group's, skipping the ":R" record.
        std::string key;
        int first = T::Info_Index_From_Number(n);
        if (T::SpaceGroup_Info_Table[first - 1].HM_Symbol.ends_with(":1")) ++first;
        key = T::SpaceGroup_Info_Table[first - 1].HM_Symbol;
        if (n >= 3 && n <= 15) key = T::SpaceGroup_Info_Table[first].HM_Symbol;   // the short symbol
        const int k = Index_Of_Key(key);
        ASSERT_NE(k, 0) << n << " " << key;
        const auto& r = Record(k);
        std::size_t previous = 0;
        std::vector<std::set<std::array<long, 3>>> point_orbits;
        for (int i = 0; i < r.Num_Orbit; ++i) {
            const auto pos = *Read_Triplet(r.Orbit_Text[i]);
            const auto orbit = Orbit(ops, pos);
            EXPECT_LT(orbit.size(), ops.size()) << key << ": " << r.Orbit_Text[i];
            EXPECT_GE(orbit.size(), previous) << key << ": " << r.Orbit_Text[i];
            previous = orbit.size();
            bool fixed = true;
            for (int j = 0; j < 3; ++j)
                if (pos[j].coef != std::array<int, 3>{}) fixed = false;
            if (fixed) {
                for (const auto& other : point_orbits)
                    EXPECT_FALSE(other.count(*orbit.begin())) << key << ": " << r.Orbit_Text[i];
                point_orbits.push_back(orbit);
            }
        }
        ++checked;
    }
    EXPECT_EQ(checked, 230);
}

TEST(WyckoffTable, LookupBySymbol) {
    T::Set_Wyckoff_Table();
    struct Case {
        const char* symbol;
        const char* key;   // nullptr: no record
    };
    const Case cases[] = {
        {"P 21/C", "P 21/C"},
        {"C 2 2 2", "C 2 2 2"},          // not the earlier "C 2 2 21"
        {"P 2 2 21", "P 2 2 21"},
        {"P N N N", "P N N N"},
        {"P N N N:1", "P N N N:1"},
        {"R 3:R", "R 3:R"},
        {"P 21/C              ", "P 21/C"},
        {"p 21/c", nullptr},             // the comparison is exact
        {"P 21 2 2", nullptr},           // other axis settings have no record
        {"C 4 2 21", nullptr},
        {"P M 3", nullptr},
        {"A 1", nullptr},
        {"", nullptr},
        {"            X", nullptr},      // only the first 12 characters take part
        // Full monoclinic symbols fall back to the short symbol of the same setting.
        {"P 1 21/C 1", "P 21/C"},
        {"P 1 2/N 1", "P 2/N"},
        {"C 1 2/C 1", "C 2/C"},
        {"I 1 2/A 1", "I 2/A"},
        {"P 1 2 1", "P 2"},
        {"P 1 1 21/A", nullptr},         // unique axis c: no short symbol
        {"B 1 21/M 1", nullptr},         // its short symbol has no record either
        {"P 1 N 1", nullptr},
    };
    for (const Case& c : cases) {
        const int k = T::Wyckoff_Index_From_Symbol(c.symbol);
        if (c.key == nullptr) {
            EXPECT_EQ(k, 0) << '"' << c.symbol << '"';
        } else {
            ASSERT_NE(k, 0) << c.symbol;
            EXPECT_EQ(Record(k).HM_Symbol, c.key) << c.symbol;
        }
    }
    EXPECT_EQ(T::Wyckoff_Index_From_Symbol("P 21/C"), 22);
    // A group named by its number or Hall symbol carries its first setting's symbol.
    T::Set_SpaceGroup_Info_Table();
    const auto& by_number = T::SpaceGroup_Info_Table[T::Info_Index_From_Number(14) - 1];
    EXPECT_EQ(T::Wyckoff_Index_From_Symbol(by_number.HM_Symbol), 22);
    const auto& by_hall = T::SpaceGroup_Info_Table[T::Info_Index_From_Hall_Symbol("-P 2ybc") - 1];
    EXPECT_EQ(T::Wyckoff_Index_From_Symbol(by_hall.HM_Symbol), 22);
    EXPECT_EQ(T::Wyckoff_Index_From_Symbol(T::SpaceGroup_Info_Table[T::Info_Index_From_Number(48) - 1].HM_Symbol), 60);
    EXPECT_EQ(T::Wyckoff_Index_From_Symbol(T::SpaceGroup_Info_Table[T::Info_Index_From_Hall_Symbol("P 3*") - 1].HM_Symbol),
              Index_Of_Key("R 3:R"));
}

TEST(WyckoffTable, RefillAndRemove) {
    T::Set_Wyckoff_Table();
    const auto before = T::Wyckoff_Table[58].Orbit_Text;
    const auto* storage = T::Wyckoff_Table.data();
    T::Wyckoff_Table[58].Orbit_Text[3] = "changed";
    T::Wyckoff_Table[58].Num_Orbit = 1;
    T::Set_Wyckoff_Table();
    EXPECT_EQ(T::Wyckoff_Table.data(), storage);   // refilled in place, not allocated again
    EXPECT_EQ(T::Wyckoff_Table[58].Orbit_Text, before);
    EXPECT_EQ(T::Wyckoff_Table[58].Num_Orbit, 26);
    T::Remove_Wyckoff_Table();
    EXPECT_TRUE(T::Wyckoff_Table.empty());
    T::Remove_Wyckoff_Table();
    EXPECT_TRUE(T::Wyckoff_Table.empty());
    T::Set_Wyckoff_Table();
    ASSERT_EQ(T::Wyckoff_Table.size(), 273u);
    EXPECT_EQ(T::Wyckoff_Table[58].Orbit_Text, before);
}

}  // namespace wyckoff_table_test

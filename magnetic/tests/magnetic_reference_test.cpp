// The magnetic groups against an independent database (spglib's, written into a fixture by
// tools/magnetic_reference/generate.py): numbers, types, operators with their time reversal and
// multiplicities of every group, the same group from its BNS and its OG symbol, and a few groups
// in other settings whose operators the script transformed itself.
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "magnetic/tests/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace magnetic_reference_test {

using namespace QZTV_Magnetic_Symmetry;

namespace {

// Rotation by rows, translation in 24ths reduced into 0..23, time reversal 0 or 1.
using Op = std::array<int, 13>;
using Ops = std::vector<Op>;

struct Reference_Group {
  std::string bns_number, og_number;
  int type = 0;
  int count = 0;
  std::uint64_t checksum = 0;
};

struct Reference {
  std::vector<Reference_Group> groups;   // by table number, from 1 (entry 0 unused)
  std::map<int, Ops> operators;          // chosen groups
  struct Setting {
    int number;
    std::string text;
    Ops operators;
  };
  std::vector<Setting> settings;
};

Ops read_ops(std::istream& in, int count) {
  Ops ops(std::size_t(count), Op{});
  for (Op& o : ops)
    for (int& v : o) in >> v;
  return ops;
}

const Reference& reference() {
  static const Reference ref = [] {
    Reference r;
    r.groups.resize(1652);
    std::ifstream in(std::string(TESTDATA_DIR) + "/magnetic_reference.txt");
    std::string tag;
    while (in >> tag) {
      if (tag[0] == '#') {
        std::getline(in, tag);
      } else if (tag == "G") {
        int n;
        Reference_Group g;
        std::string sum;
        in >> n >> g.bns_number >> g.og_number >> g.type >> g.count >> sum;
        g.checksum = std::stoull(sum, nullptr, 16);
        r.groups.at(std::size_t(n)) = g;
      } else if (tag == "O") {
        int n, count;
        in >> n >> count;
        r.operators[n] = read_ops(in, count);
      } else if (tag == "S") {
        Reference::Setting s;
        int count;
        in >> s.number >> s.text >> count;
        s.operators = read_ops(in, count);
        r.settings.push_back(s);
      }
    }
    return r;
  }();
  return ref;
}

// The group's operators in the fixture's canonical form, sorted. A grey group keeps each spatial
// operator once (its moments vanish, the time-inversion rule reads it as primed); the database
// lists it with and without time reversal, so both are put in here.
Ops canonical(const Magnetic_Space_Group_Type& g) {
  std::set<Op> s;
  for (std::size_t k = 0; k < g.Operators.size(); ++k) {
    Op o{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) o[std::size_t(3 * i + j)] = g.Operators[k].Rotation[i][j];
    for (int i = 0; i < 3; ++i) o[std::size_t(9 + i)] = magnetic_test::Twentyfourths(g.Operators[k].Translation[i]);
    o[12] = g.Moment_Operators[k].Phase < 0 ? 1 : 0;
    if (g.Group_Type == 2) {
      o[12] = 0;
      s.insert(o);
      o[12] = 1;
    }
    s.insert(o);
  }
  return {s.begin(), s.end()};
}

// 64-bit FNV-1a of the operator lines, as the script computes it.
std::uint64_t checksum(const Ops& ops) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const Op& o : ops) {
    std::string line;
    for (std::size_t i = 0; i < o.size(); ++i) line += (i ? " " : "") + std::to_string(o[i]);
    line += '\n';
    for (unsigned char c : line) {
      h ^= c;
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

// The crystal system of a space-group type by the International Tables' number ranges.
std::string system_of(int n) {
  const std::pair<int, const char*> ranges[] = {{2, "Triclinic"},   {15, "Monoclinic"}, {74, "Orthorhombic"},
                                                {142, "Tetragonal"}, {167, "Trigonal"},  {194, "Hexagonal"},
                                                {230, "Cubic"}};
  for (const auto& [last, name] : ranges)
    if (n <= last) return name;
  return "";
}

int leading_number(const std::string& text) { return std::stoi(text.substr(0, text.find('.'))); }

std::string without_determinant(const std::string& text) { return text.substr(0, text.find(" -> det:")); }

// Groups that the independent database lists in another setting than the table, which follows
// its symbols (in P2'2'2 the unprimed twofold axis is c, in Pc'c2' the primed mirror is normal to
// a): the setting that takes the table's group to the database's.  For C_ccc2 and C_Acc2 none
// exists: the database's unprimed operators hold a twofold screw along c, a unitary subgroup of
// type Cmc2_1 where the symbols name Ccc2, so those two are left out of the operator checks.
const std::map<int, std::string>& other_settings() {
  static const std::map<int, std::string> settings = {
      {101, "a,c,-b;0,0,0"},   {178, "b,a,-c;0,0,0"}, {235, "b,a,-c;0,0,0"},       {256, "b,a,-c;0,0,0"},
      {265, "b,a,-c;0,0,0"},   {280, "b,a,-c;0,0,0"}, {282, ""},                   {283, "b,a,-c;1/4,0,0"},
      {284, ""},               {319, "b,a,-c;0,0,0"}, {324, "b,a,-c;1/4,1/4,0"}, {329, "b,a,-c;0,0,0"}};
  return settings;
}

}  // namespace

TEST(MagneticReference, EveryGroupAgreesWithTheIndependentDatabase) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.groups[1651].bns_number, "230.149");
  std::array<int, 5> types{};
  std::map<std::string, int> by_bns_symbol;
  std::vector<std::string> symbols(1652), og_symbols(1652);
  Magnetic_Space_Group_Type g;
  for (int t = 1; t <= 1651; ++t) {
    const Reference_Group& r = ref.groups[std::size_t(t)];
    ++types[std::size_t(r.type)];
    Set_Magnetic_Space_Group(std::to_string(t), "", g);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << t << " " << Magnetic_Symmetry_Error_Message;
    EXPECT_EQ(g.BNS_Number_Text, r.bns_number) << t;
    EXPECT_EQ(g.OG_Number_Text, r.og_number) << t;
    EXPECT_EQ(g.Group_Type, r.type) << r.bns_number;
    const Ops ops = canonical(g);
    EXPECT_EQ(int(ops.size()), r.count) << r.bns_number;
    const auto other = other_settings().find(t);
    if (other == other_settings().end()) {
      EXPECT_EQ(checksum(ops), r.checksum) << r.bns_number;
    } else if (!other->second.empty()) {
      Magnetic_Space_Group_Type h;
      Set_Magnetic_Space_Group(std::to_string(t), other->second, h);
      EXPECT_EQ(checksum(canonical(h)), r.checksum) << r.bns_number << " in " << other->second;
    }
    EXPECT_EQ(g.General_Multiplicity, r.type == 2 ? r.count / 2 : r.count) << r.bns_number;
    // The parent: the unitary subgroup's type, or for a group with anti-translations the type of
    // its whole cell, which the OG number leads with.
    EXPECT_EQ(g.Parent_Group_Number, leading_number(r.type == 4 ? r.og_number : r.bns_number)) << r.bns_number;
    EXPECT_EQ(g.Crystal_System, system_of(leading_number(r.bns_number))) << r.bns_number;
    EXPECT_EQ(system_of(leading_number(r.bns_number)), system_of(leading_number(r.og_number))) << r.bns_number;
    symbols[std::size_t(t)] = g.BNS_Symbol_Text;
    og_symbols[std::size_t(t)] = g.OG_Symbol_Text;
    by_bns_symbol.emplace(g.BNS_Symbol_Text, t);
  }
  EXPECT_EQ(types, (std::array<int, 5>{0, 230, 230, 674, 517}));

  // The same group from its BNS symbol and from its OG symbol (an OG symbol that is also the BNS
  // symbol of another group names that one).
  for (int t = 1; t <= 1651; ++t) {
    const Reference_Group& r = ref.groups[std::size_t(t)];
    Set_Magnetic_Space_Group(symbols[std::size_t(t)], "", g);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << symbols[std::size_t(t)];
    EXPECT_EQ(g.BNS_Number_Text, r.bns_number);
    const std::uint64_t sum = checksum(canonical(g));
    if (!other_settings().contains(t)) {
      EXPECT_EQ(sum, r.checksum) << symbols[std::size_t(t)];
    }
    const auto other = by_bns_symbol.find(og_symbols[std::size_t(t)]);
    if (other != by_bns_symbol.end() && other->second != t) continue;
    Set_Magnetic_Space_Group(og_symbols[std::size_t(t)], "", g);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << og_symbols[std::size_t(t)];
    EXPECT_EQ(g.OG_Number_Text, r.og_number);
    EXPECT_EQ(checksum(canonical(g)), sum) << og_symbols[std::size_t(t)];
  }
}

// Operator by operator for a set covering every type, crystal system and lattice with its
// anti-translations, so that a difference shows which operators differ.
TEST(MagneticReference, ChosenGroupsOperatorByOperator) {
  const Reference& ref = reference();
  ASSERT_GE(ref.operators.size(), 40u);
  std::set<int> types;
  for (const auto& [t, ops] : ref.operators) {
    Magnetic_Space_Group_Type g;
    Set_Magnetic_Space_Group(std::to_string(t), "", g);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << t;
    if (!other_settings().contains(t)) {
      EXPECT_EQ(canonical(g), ops) << g.BNS_Symbol_Text;
    }
    types.insert(g.Group_Type);
    // The lattice: the pure translations, unprimed ones centring vectors, primed ones
    // anti-centring vectors.
    int centring = 0, anti = 0;
    for (const Op& o : ops)
      if (o[0] == 1 && o[4] == 1 && o[8] == 1 && o[1] == 0 && o[2] == 0 && o[3] == 0 && o[5] == 0 && o[6] == 0 &&
          o[7] == 0)
        ++(o[12] ? anti : centring);
    EXPECT_EQ(g.Lattice_Point_Count, centring) << g.BNS_Symbol_Text;
    EXPECT_EQ(g.Anti_Translation_Count, g.Group_Type == 4 ? anti : 0) << g.BNS_Symbol_Text;
  }
  EXPECT_EQ(types.size(), 4u);
}

// Groups in other settings against the script's W' = P^-1 W P, w' = P^-1 (w + W p - p) applied
// to the database's operators; the stored way back returns the standard group.
TEST(MagneticReference, SettingsAgreeWithTheIndependentTransformation) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.settings.size(), 5u);
  for (const auto& s : ref.settings) {
    Magnetic_Space_Group_Type g, back;
    Set_Magnetic_Space_Group(std::to_string(s.number), s.text, g);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << s.text << " " << Magnetic_Symmetry_Error_Message;
    EXPECT_EQ(canonical(g), s.operators) << g.BNS_Symbol_Text << " " << s.text;
    EXPECT_EQ(g.General_Multiplicity, g.Group_Type == 2 ? int(s.operators.size()) / 2 : int(s.operators.size()));
    Magnetic_Setting_Change(without_determinant(g.Transform_To_Standard), g, back);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << g.Transform_To_Standard;
    EXPECT_EQ(checksum(canonical(back)), ref.groups[std::size_t(s.number)].checksum) << s.text;
  }
}

}  // namespace magnetic_reference_test

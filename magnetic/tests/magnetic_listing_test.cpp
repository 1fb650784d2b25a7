// The listing of a magnetic space group, line by line.
#include "platform/tests/scratch.h"
#include "magnetic/QZTV_Symmetry_Magnetic_Listing.h"

#include "platform/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace magnetic_listing_test {

using namespace QZTV_Magnetic_Symmetry;

namespace {

constexpr int Unit = 71;

// Writes the group through the real listing routine and returns the lines. The unit is closed
// before reading so that the text is complete, and the file is removed afterwards. A failed open
// is only recorded, because ASSERT cannot be used in a function that returns a value.
std::vector<std::string> listing(const Magnetic_Space_Group_Type& g, bool full) {
  const std::string file = test_scratch::Path("tesvora_magnetic_listing.txt");
  platform::Open_Options o;
  o.status = platform::File_Status::Replace;
  EXPECT_EQ(platform::Open_Unit(Unit, file, o), 0);
  QZTV_Symmetry::Write_Magnetic_Group_Info(g, Unit, full);
  platform::Close_Unit(Unit);
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::filesystem::remove(file);
  return lines;
}

// Pads with blanks up to n characters and never cuts: the larger of n and the present length is
// used, so a text already longer than n comes back whole.
std::string pad(std::string s, std::size_t n) {
  s.resize(std::max(n, s.size()), ' ');
  return s;
}

QZTV_Symmetry::Symmetry_Operator_Type op(const QZTV_Symmetry::Mat3I& r, const QZTV_Symmetry::Vec3& t) {
  return {r, t};
}

const QZTV_Symmetry::Mat3I I3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const QZTV_Symmetry::Mat3I Minus_I3{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};

// A C-centred triclinic group with an anti-translation and an inversion off the origin combined
// with time reversal.
Magnetic_Space_Group_Type hand_built() {
  // The fields are set directly, so nothing keeps them consistent but the values here. Changing an
  // operator means changing the counts, the centre and the texts as well.
  Magnetic_Space_Group_Type g;
  g.Shubnikov_Number = 5;
  g.BNS_Number_Text = "2.7";
  g.OG_Number_Text = "2.3.6";
  g.BNS_Symbol_Text = "C_c-1'";
  g.OG_Symbol_Text = "P_2c-1'";
  g.Point_Group_Symbol = "-1'";
  g.Group_Type = 4;
  g.Parent_Group_Number = 2;
  g.Parent_Group_Symbol = "P -1";
  g.Transform_To_Parent = "a,b,c;0,0,0";
  g.Transform_From_Parent = "a,b,c;0,0,0";
  g.Transform_To_Standard = "a,b,c;1/4,0,0";
  g.Transform_From_Standard = "a,b,c;-1/4,0,0";
  g.Crystal_System = "Triclinic";
  g.Lattice_Type = "C_c";
  g.Lattice_Type_Symbol = "C_c";
  // The count includes the origin, so the listing reports 2 - 1 = 1 centring vector and prints
  // only (1/2,1/2,0).
  g.Lattice_Point_Count = 2;
  g.Centring_Vectors = {{0, 0, 0}, {0.5f, 0.5f, 0}};
  g.Anti_Translation_Count = 1;
  g.Anti_Centring_Vectors = {{0, 0, 0.5f}};
  g.Centrosymmetry_Text = "Centrosymmetric, -1 not @the origin ";
  g.Centre_Code = 1;
  // An inversion at 1/4 along x carries the translation 2 * 1/4 = 1/2, which is that of the second
  // operator below.
  g.Centre_Position = {0.25f, 0, 0};
  g.Reduced_Operator_Count = 2;
  // Two reduced operators times two lattice points.
  g.General_Multiplicity = 4;
  // Texts, operators and moment parts run in parallel by index. The last two are the first two
  // plus (1/2,1/2,0): -x+1/2 becomes -x+1, written -x, and -y becomes -y+1/2.
  g.Operator_Texts = {"x,y,z", "-x+1/2,-y,-z", "x+1/2,y+1/2,z", "-x,-y+1/2,-z"};
  g.Operators = {op(I3, {0, 0, 0}), op(Minus_I3, {0.5f, 0, 0}), op(I3, {0.5f, 0.5f, 0}), op(Minus_I3, {0, 0.5f, 0})};
  g.Moment_Operators = {{I3, 1.0f}, {Minus_I3, -1.0f}, {I3, 1.0f}, {Minus_I3, -1.0f}};
  return g;
}

// Gets the expected symbol from the same library routines the symmetry code offers, so the tests
// below check where the symbol stands and whether it is primed, not its wording. Trailing blanks
// are dropped because the expected lines have none.
std::string symbol_of(std::string_view text) {
  QZTV_Symmetry::Mat3I r{};
  QZTV_Symmetry::Vec3 t{};
  QZTV_Symmetry::Read_Symop_Text(text, 1, r, t);
  std::string s = QZTV_Symmetry::Symmetry_Element_Symbol(r, t);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Puts the prime after the first word: "2 x,0,0" becomes "2' x,0,0", and a symbol of one word gets
// it at the end. The text needs at least one character that is not blank, or substr throws.
std::string primed(std::string s) {
  s = s.substr(s.find_first_not_of(' '));
  const std::size_t blank = s.find(' ');
  if (blank == std::string::npos) return s + "'";
  return s.insert(blank, "'");
}

}  // namespace

TEST(MagneticListing, FullListingOfAHandBuiltGroup) {
  const auto lines = listing(hand_built(), true);
  const std::vector<std::string> expected = {
      "",
      "",
      "        Information on Magnetic Space Group: ",
      "        ------------------------------------ ",
      "",
      " =>              Shubnikov Number:    5",
      " =>                    BNS Number: 2.7",
      " =>                     OG Number: 2.3.6",
      " =>                    BNS Symbol: C_c-1'",
      " =>                     OG Symbol: P_2c-1'",
      " =>        Type of Magnetic group:   4",
      " =>           Parent group number:   2",
      " =>           Parent group Symbol: P -1",
      " =>   Magnetic point group Symbol: -1'",
      " =>    Transformation   to parent: a,b,c;0,0,0",
      " =>    Transformation from parent: a,b,c;0,0,0",
      " =>    Transformation to standard: a,b,c;1/4,0,0",
      " =>  Transformation from standard: a,b,c;-1/4,0,0",
      " =>                Crystal system: Triclinic   ",
      " =>                  Lattice type: C_c",
      " =>           Lattice type Symbol: C_c ",
      " =>    Number of centring vectors:   1",
      " =>   Number of anti-translations:   1",
      " => Number of reduced set of S.O.:   2",
      " =>         General Multiplicitiy:   4",
      " =>                       Centred:   1",
      " =>                     Centre at: (1/4,0,0)",
      " =>                Centrosymmetry: " + pad("Centrosymmetric, -1 not @the origin", 80),
      " =>        Generators (exc. -1&L):   0",
      " => Centring vectors:  1",
      pad(" => Latt( 1): (1/2,1/2,0)", 100),
      "",
      " => Anti-Centring vectors:  1",
      pad(" => aLatt( 1): (0,0,1/2)", 100),
      "",
      " => List of all Symmetry Operators and Symmetry Symbols",
      "",
      pad(" => SYMM(  1): x,y,z mx,my,mz +1", 59) + "Symbol: " + symbol_of("x,y,z"),
      pad(" => SYMM(  2): -x+1/2,-y,-z -mx,-my,-mz -1", 59) + "Symbol: " + primed(symbol_of("-x+1/2,-y,-z")),
      pad(" => SYMM(  3): x+1/2,y+1/2,z mx,my,mz +1", 59) + "Symbol: " + symbol_of("x+1/2,y+1/2,z"),
      pad(" => SYMM(  4): -x,-y+1/2,-z -mx,-my,-mz -1", 59) + "Symbol: " + primed(symbol_of("-x,-y+1/2,-z")),
  };
  // Asserted because the loop below indexes expected by the length of lines.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

TEST(MagneticListing, GreyGroupWithoutVectorsAndReducedList) {
  Magnetic_Space_Group_Type g = hand_built();
  g.Group_Type = 2;
  g.Lattice_Point_Count = 1;
  g.Centring_Vectors = {{0, 0, 0}};
  g.Anti_Translation_Count = 0;
  g.Anti_Centring_Vectors.clear();
  // With code 2 the listing leaves out the centre line, although Centre_Position still holds 1/4.
  g.Centre_Code = 2;
  // Equal to the reduced count of 2, so the listing keeps the heading for all operators even with
  // full set to false.
  g.General_Multiplicity = 2;
  // A positive phase keeps the symbol unprimed even when the moment part reverses time.
  g.Moment_Operators[1].Phase = 1.0f;
  const auto lines = listing(g, false);
  auto has = [&](std::string_view s) { return std::find(lines.begin(), lines.end(), s) != lines.end(); };
  EXPECT_TRUE(has(" =>    Number of centring vectors:   0"));
  EXPECT_FALSE(has(" =>                     Centre at: (1/4,0,0)"));
  EXPECT_TRUE(has(" =>  This is a Paramagnetic Space Group: the number of cosets should be doubled with "
                  "TimeReversal = +1"));
  EXPECT_TRUE(has(" => List of all Symmetry Operators and Symmetry Symbols"));
  // The search is case-sensitive: it covers the headings of both vector lists but not the count
  // line, which has a small c.
  for (const auto& l : lines) EXPECT_EQ(l.find("Centring vectors"), std::string::npos);
  const std::string last = lines.back();
  // The four operator texts are still held, yet the list ends at the second. The trailing -1 stays
  // although the phase is now +1, so the phase decides the prime but not that number.
  EXPECT_EQ(last, pad(" => SYMM(  2): -x+1/2,-y,-z -mx,-my,-mz -1", 59) + "Symbol: " + symbol_of("-x+1/2,-y,-z"));
  // The note follows an empty line.
  const auto note = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("Paramagnetic") != std::string::npos;
  });
  EXPECT_EQ(*(note - 1), "");

  // Now larger than the reduced count of 2, so the same call with full false announces the reduced
  // set.
  g.General_Multiplicity = 4;
  const auto reduced = listing(g, false);
  EXPECT_NE(std::find(reduced.begin(), reduced.end(),
                      " => Reduced set (no centring) of Symmetry Operators and Symmetry Symbols"),
            reduced.end());
}

}  // namespace magnetic_listing_test

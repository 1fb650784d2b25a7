// The anisotropic tables of a phase in a pattern: additional peak shifts, additional strain,
// anisotropic size, anisotropic strain (generalized S_HKL by Laue class, generalized and
// spherical-harmonics strain), the Lorentzian mixing, the generalized size and the special
// reflections.  Listed only: nothing is repaired here.
#include "engine/results/Listing_Writers.h"
#include "engine/results/Profile_Listing_Support.h"
#include "engine/state/Engine_State.h"

#include <cmath>

namespace Cycle_Results {

using namespace Engine_State;
using namespace Listing;

namespace {

// Builds the format for k groups on one line: k = 4 with "3F8.4" gives "(1X,4(3F8.4,1X))".
std::string Value_Line(int k, const char* inner) { return "(1X," + std::to_string(k) + "(" + inner + ",1X))"; }

struct Shift_Table {
  int mods;
  std::vector<std::pair<std::string, std::vector<int>>> lines;  // header, slots
};

const std::string D4_Head = " =>        D4_400                   D4_040                   D4_004                   D4_220                     D4_202 ";

// Each entry pairs a heading with its slots, and the labels in the text must keep the number and
// order of the slots, since nothing else ties a column to its coefficient. D2 terms start at slot
// 64 and D4 terms at 70. An unknown ModS gives an empty list, so no rows follow the title.
std::vector<std::pair<std::string, std::vector<int>>> Shift_Lines(int mods) {
  const std::string d2_two = " =>        D2_200              D2_002";
  switch (mods) {
    case 101:
      return {{" =>        D2_200              D2_020              D2_002              D2_011              D2_101              D2_110", {64, 65, 66, 67, 68, 69}},
              {D4_Head, {70, 71, 72, 73, 74}},
              {" =>        D4_022                   D4_211                   D4_121                   D4_112                     D4_310 ", {75, 76, 77, 78, 79}},
              {" =>        D4_301                   D4_130                   D4_103                   D4_013                     D4_031", {80, 81, 82, 83, 84}}};
    case 102:
      return {{" =>        D2_200              D2_020              D2_002              D2_101", {64, 65, 66, 67}},
              {D4_Head, {70, 71, 72, 73, 74}},
              {" =>        D4_022                   D4_121                   D4_301                   D4_103", {75, 76, 77, 78}}};
    // Uses the same slots as 102 but other labels: slot 67 is D2_110 here and D2_101 there, so the
    // sign of ModS decides what a stored number means.
    case -102:
      return {{" =>        D2_200              D2_020              D2_002              D2_110", {64, 65, 66, 67}},
              {D4_Head, {70, 71, 72, 73, 74}},
              {" =>        D4_022                   D4_112                   D4_310                   D4_130", {75, 76, 77, 78}}};
    case 103:
      return {{" =>        D2_200              D2_020              D2_002", {64, 65, 66}}, {D4_Head, {70, 71, 72, 73, 74}},
              {" =>        D4_022                 ", {75}}};
    case 104:
    case 105:
      return {{d2_two, {64, 65}}, {" =>        D4_400                   D4_004                   D4_220                     D4_202 ", {70, 71, 72, 73}}};
    case 106:
    case 107:
      return {{d2_two, {64, 65}}, {" =>        D4_400                   D4_004                   D4_112                    D4_211 ", {70, 71, 72, 73}}};
    case 113:
    case 114:
      return {{" =>        D2_200", {64}}, {" =>        D4_400                   D4_220", {70, 71}}};
    // The range 108 to 112 is tested here because the case labels name single values.
    default:
      if (mods >= 108 && mods <= 112)
        return {{d2_two, {64, 65}}, {" =>        D4_400                   D4_004                   D4_112", {70, 71, 72}}};
      return {};
  }
}

void Additional_Shifts(const Profile_View& s, const Phase_Record& ph) {
  Out("(/,/,A,/)", " => Additional Shift Parameters");
  Sum("(/,A,/)", " => Additional Shift Parameters");
  const int mods = ph.ModS;
  // ModS selects three layouts: 1 or 2 for the three plain shifts, -2 to -10 for shifts bound to
  // hkl conditions, and the coefficient tables for the rest.
  if (mods == 1 || mods == 2) {
    Out("(A)", "    Shift1   delta   Sigma   Shift2   delta   Sigma   Shift3   delta   Sigma ");
    Out("(1X,5(3F8.4,1X))", s.triples(38, 40));
    Sum("(22X,A)", " Shift1    Shift2    Shift3");
    Sum("(22X,3F10.5,/,22X,3F10.5)", s.values(38, 40), Profile_View::sigmas(38, 40));
  } else if (mods <= -2 && mods >= -10) {
    // Minus ModS is the number of conditions, each with its own slot from 64 on: ModS = -3 prints
    // three conditions with slots 64 to 66, and the limit -10 ends at slot 73.
    for (int j = 1; j <= -mods; ++j) {
      const auto& m = ph.Shift_Conditions[std::size_t(j - 1)];
      Out("(3X,5(I3,A),3F12.5)", m[0], "H + ", m[1], "K + ", m[2], "L = ", m[3], "n +/- ", m[4], "   Shift-param:", s.triples({63 + j}));
      Sum("(3X,5(I3,A),2F12.5)", m[0], "H + ", m[1], "K + ", m[2], "L = ", m[3], "n +/- ", m[4], "   Shift-param:", s.pairs({63 + j}));
    }
  } else {
    bool first = true;
    for (const auto& [head, slots] : Shift_Lines(mods)) {
      Out("(A)", head);
      std::vector<float> items;
      for (int slot : slots)
        for (float x : s.triples({slot})) items.push_back(x);
      // The first line of model 101 has six triples where the others have at most five, so it
      // takes narrower fields: 133 characters instead of the 151 that 3F8.4 would need.
      const bool triclinic_second = mods == 101 && first;
      Out(triclinic_second ? "(1X,6(3F7.3,1X))" : Value_Line(int(slots.size()), "3F8.4"), items);
      first = false;
    }
  }
  Out("(/,/)");
}

// One line of S_HKL coefficients: headings for the .out and .sum, the inclusive slot range, and
// the digits after the point in the .sum and .rpa.
struct Strain_Group {
  std::string out_head, sum_head;
  int first, last, decimals;
};

// The groups of a model follow each other from slot 18 without gaps. Model 1 has the most, 15
// coefficients in 18 to 32, which stops just short of slot 33, the mixing parameter. As with the
// shifts, the heading must name the coefficients in slot order. An unknown model gives no groups.
std::vector<Strain_Group> Strain_Groups(int model) {
  const std::string o5 = " =>           S_400                      S_040                      S_004                      S_220                        S_202 ";
  const std::string s5 = " =>    S_400       S_040       S_004       S_220       S_202 ";
  switch (model) {
    case 13:
    case 14: return {{" =>             S_400                        S_220", " =>    S_400       S_220", 18, 19, 2}};
    case 3:
      return {{" =>            S_400                       S_040                       S_004                       S_220                         "
               "S_202                       S_022",
               " =>    S_400       S_040       S_004       S_220       S_202       S_022", 18, 23, 6}};
    case 2:
      return {{o5, s5, 18, 22, 5},
              {" =>           S_022                      S_121                      S_301                      S_103",
               " =>    S_022       S_121       S_301       S_103", 23, 26, 4}};
    // Model -2 shares its slots with model 2, but slots 24 to 26 carry S_112, S_310 and S_130
    // instead of S_121, S_301 and S_103.
    case -2:
      return {{o5, s5, 18, 22, 5},
              {" =>           S_022                      S_112                      S_310                      S_130",
               " =>    S_022       S_112       S_310       S_130", 23, 26, 4}};
    case 1:
      return {{o5, s5, 18, 22, 5},
              {" =>           S_022                      S_211                      S_121                      S_112                        S_310 ",
               " =>    S_022       S_211       S_121       S_112       S_310 ", 23, 27, 5},
              {" =>           S_301                      S_130                      S_103                      S_013                        S_031",
               " =>    S_301       S_130       S_103       S_013       S_031", 28, 32, 5}};
    default:
      if (model >= 8 && model <= 12)
        return {{" =>             S_400                        S_004                        S_112",
                 " =>    S_400       S_004       S_112", 18, 20, 3}};
      if (model == 6 || model == 7)
        return {{" =>             S_400                        S_004                        S_112                        S_211",
                 " =>    S_400       S_004       S_112       S_211", 18, 21, 4}};
      if (model == 4 || model == 5)
        return {{" =>             S_400                        S_004                        S_220                        S_202",
                 " =>    S_400       S_004       S_220       S_202", 18, 21, 4}};
      return {};
  }
}

// Sends the values and then their sigmas as one list, so the format must have one line for each,
// with as many fields as there are slots in the range.
void Generalized_Pair(const Profile_View& s, const char* fmt, int first, int last) {
  Sum(fmt, s.values(first, last), Profile_View::sigmas(first, last));
}

}  // namespace

void Write_Anisotropic_Tables(int pattern, int phase) {
  const auto& ph = Phase(phase);
  // Phase_Pattern takes the phase first, while the writers here take the pattern first. Both are
  // plain integers, so the compiler does not catch a swap.
  const auto& pp = Phase_Pattern(phase, pattern);
  const Profile_View s{Phase_Pattern(phase, pattern).Slots};
  if (ph.Sol != 0) Additional_Shifts(s, ph);

  // With Str 0 slots 18 to 20 are already in the main profile block; this adds slots 21 to 25 for
  // models above 8.
  if (ph.IstrainModel > 8 && ph.Str == 0) {
    Out("(/,/,A,/,/)", " => Additional strain parameters:");
    Out("(1X,5(3F8.2,1X))", s.triples(21, 25));
    Out("(/,/)");
    Sum("(/,A,/)", " => Additional strain parameters ==>");
    Generalized_Pair(s, "(5F10.5,/,5F10.5)", 21, 25);
  }

  const int size = ph.Size_Model;
  // Minus Size_Model is the number of conditions, with slots from 51 on: -2 uses 51 and 52, -9
  // ends at 59. The coefficients of these conditions print as reals, those of the shift conditions
  // as integers.
  if (size <= -2 && size >= -9) {
    Out("(/,A)", " => Size-broadening parameters + hkl-conditions:");
    Sum("(/,A)", " => Size-broadening parameters + hkl-conditions:");
    for (int j = 1; j <= -size; ++j) {
      const auto& m = ph.Selective_Size_Condition[std::size_t(j - 1)];
      Out("(3X,5(F6.2,A),3F12.5)", m[0], " H + ", m[1], " K + ", m[2], " L = ", m[3], " n +/- ", m[4], "   Size-param:", s.triples({50 + j}));
      Sum("(3X,5(F6.2,A),2F12.5)", m[0], " H + ", m[1], " K + ", m[2], " L = ", m[3], " n +/- ", m[4], "   Size-param:", s.pairs({50 + j}));
    }
  } else if (size >= 15) {
    const char* head = size == 30 ? " => Quadratic form coefficients (size): h2  k2  l2  2hk  2hl  2kl" : " => Spherical Harmonics coeff.(size):";
    // The quadratic form has six coefficients, slots 51 to 56, and the harmonics nine, up to 59.
    // The format sets three per line, so six fill two lines and nine fill three.
    const int last = size == 30 ? 56 : 59;
    Out("(/,A)", head);
    Out("(3(/,3(1X,3F14.6)))", s.triples(51, last));
    Sum("(/,A)", head);
    Sum("(3(/,3(1X,2F11.5)))", s.pairs(51, last));
  }

  const int model = ph.IstrainModel;
  // With Str 1 or 3 the strain model decides how the slots from 18 on are read: a non-zero model
  // here gives named S_HKL terms, model 0 in the next block gives ten generalized coefficients.
  // Str 3 also reaches the generalized size block further down.
  if ((ph.Str == 1 || ph.Str == 3) && model != 0) {
    Out("(/,A,/)", " => Generalized S_HKL strain parameters:");
    Sum("(/,A,/)", " => Generalized S_HKL strain parameters ==>");
    for (const auto& g : Strain_Groups(model)) {
      // Both ends count: slots 18 to 22 give 5, and the .out line then holds five triples.
      const int k = g.last - g.first + 1;
      Out("(A)", g.out_head);
      Out(Value_Line(k, "3F12.6"), s.triples(g.first, g.last));
      const std::string d = std::to_string(g.decimals);
      Sum("(A)", g.sum_head);
      Sum("(6F12." + d + ",/,6F12." + d + ")", s.values(g.first, g.last), Profile_View::sigmas(g.first, g.last));
      // Two records, so that a group of fewer than six coefficients does not run its values
      // into the "SIGM " text.
      Rpa("(A,6F12." + d + ")", "GSTR ", s.values(g.first, g.last));
      Rpa("(A,6F12." + d + ")", "SIGM ", Profile_View::sigmas(g.first, g.last));
    }
  }
  if ((ph.Str == 1 || ph.Str == 3) && model == 0) {
    Out("(/,/,A,/,/)", " => Generalized strain parameters:");
    Out("(1X,5(3F8.2,1X))", s.triples(18, 22));
    Out("(/,/)");
    Out("(1X,5(3F8.2,1X))", s.triples(23, 27));
    Sum("(/,A,/)", " => Generalized strain parameters ==>");
    Generalized_Pair(s, "(5F10.5,/,5F10.5)", 18, 22);
    Generalized_Pair(s, "(5F10.5,/,5F10.5)", 23, 27);
    Sum("(A)", " ");
    // Slots 18 to 22 and 23 to 27 go out as two GSTR and SIGM pairs. Five values fill the five
    // fields exactly, so a single format can hold both records here.
    for (int first : {18, 23})
      Rpa("(A,5F10.5,/,A,5F10.5)", "GSTR ", s.values(first, first + 4), "SIGM ", Profile_View::sigmas(first, first + 4));
  }
  if (ph.Str == 4) {
    Out("(/,/,A,/,/)", " => Spherical harmonics strain parameters:");
    Out("(1X,5(3F12.6,1X))", s.triples(18, 22));
    Out("(/,/)");
    Out("(1X,5(3F12.6,1X))", s.triples(23, 27));
    Sum("(/,A,/)", " => Spherical harmonics strain parameters ==>");
    Generalized_Pair(s, "(5F12.6,/,5F12.6)", 18, 22);
    Generalized_Pair(s, "(5F12.6,/,5F12.6)", 23, 27);
    Sum("(A)", " ");
  }

  // Slot 33 is listed when a strain model is set and the profile number is above 6, under any
  // value of Str.
  if (model != 0 && pp.Npr > 6) {
    Out("(/,A)", " =>   Lorentzian-Anisotropic-Strain Mixing Parameter");
    Out("(5X,3F12.6)", s.triples({33}));
    Sum("(/,A)", " =>   Lorentzian-Anisotropic-Strain Mixing Parameter");
    Sum("(5X,2F12.6)", s.pairs({33}));
  }

  if (ph.Str == 2 || ph.Str == 3) {
    Out("(/,/,A,/,/)", " => Generalized size parameters ==>");
    // Six triples make 18 numbers, nine to a line, so each line holds three coefficients with
    // shift and sigma.
    Out("(2X,9F12.4,/,2X,9F12.4)", s.triples(51, 56));
    Sum("(/,A,/)", " => Generalized size parameters ==>");
    Sum("(6F12.6,/,6F12.6)", s.values(51, 56), Profile_View::sigmas(51, 56));
    Sum("(A)", " ");
    // Kept in the .rpa like the other generalized tables, so that a reader of the record
    // file finds every refined microstructural coefficient.
    Rpa("(A,6F12.6,/,A,6F12.6)", "GSIZ ", s.values(51, 56), "SIGM ", Profile_View::sigmas(51, 56));
  }

  if (full_listing && pp.Nsp_Ref != 0) {
    Out("(/,/,A,/,A,A)", " => Parameters of special reflections selected by the user:",
        "   h   k   l  nvk      D-HG^2      Sigma       D-HL       Sigma       Shift       Sigma",
        "     Del_U/sig1    Sigma     Del_Y/gam2    Sigma");
    // Time of flight gives the first pair, D-HG^2 and its sigma, three decimals instead of five;
    // the field widths do not change, so one heading serves both.
    const char* fmt = Pattern(pattern).Uni == 1 ? "(3i4,i5,2f12.3,8f12.5)" : "(3i4,i5,10f12.5)";
    for (int j = 1; j <= pp.Nsp_Ref; ++j) {
      const auto& r = Special_Reflections(phase, pattern, j);
      // Each special reflection owns five consecutive slots after Special_Ref_Base: the first uses
      // base + 1 to base + 5, the second starts five further on. The five pairs fill the ten real
      // fields of the format.
      const int base = ph.Special_Ref_Base + 5 * (j - 1);
      Out(fmt, r.h, r.k, r.l, r.nvk, s.pairs(base + 1, base + 5));
    }
  }
}

}  // namespace Cycle_Results

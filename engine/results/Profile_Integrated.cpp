// The blocks of a phase of integrated intensities (scale factors or twin-domain fractions,
// extinction, lambda/2) and the multi-axial March-Dollase preferred orientation with the
// warnings of its repairs.
#include "engine/results/Listing_Writers.h"
#include "engine/results/Profile_Listing_Support.h"
#include "engine/state/Engine_State.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Apply_Shifts.h"

#include <cmath>

namespace Cycle_Results {

using namespace Engine_State;
using namespace Listing;

namespace {

// Twin-domain fraction j (1..23) is the scale factor j + 1; the last domain's fraction is one
// minus the others, its sigma the root of their summed variances.
struct Domain_Fractions {
  // Element 0 stays unused, so that the index is the domain number.
  std::array<float, 24> value{}, shift{}, sigma{};
};
// Copies the 23 stored fractions, then replaces the value and sigma of the last domain. With three
// domains and fractions 0.5 and 0.3 with sigmas 0.03 and 0.04, the third becomes 0.2 with sigma
// 0.05. Its shift stays the one stored for that slot.
Domain_Fractions Fractions(const Profile_View& s, int n_domains) {
  Domain_Fractions f;
  for (std::size_t j = 1; j <= 23; ++j) {
    const int slot = Integrated_Scale_Slots[j];
    // v() takes the slot number and subtracts one itself, while Slot_Shift and Slot_Sigma are
    // indexed by the slot number directly; mixing the two conventions shifts a column by one
    // parameter.
    f.value[j] = s.v(slot);
    f.shift[j] = Slot_Shift[std::size_t(slot)];
    f.sigma[j] = Slot_Sigma[std::size_t(slot)];
  }
  // The upper bound keeps the write below inside the 24 elements. A single domain skips the loop
  // and gets fraction 1 with sigma 0.
  if (n_domains >= 1 && n_domains <= 23) {
    float sum = 0.0f, var = 0.0f;
    for (std::size_t j = 1; j < std::size_t(n_domains); ++j) {
      sum += f.value[j];
      var += f.sigma[j] * f.sigma[j];
    }
    f.value[std::size_t(n_domains)] = 1.0f - sum;
    f.sigma[std::size_t(n_domains)] = std::sqrt(var);
  }
  return f;
}

// Factors are counted from 1, both ends included. Each gives three numbers with the shift and two
// without, and the caller must pass that same number to Group as per_line.
std::vector<float> Scale_Items(const Profile_View& s, int first, int last, bool with_shift) {
  std::vector<float> out;
  for (int k = first; k <= last; ++k) {
    const std::size_t slot = std::size_t(Integrated_Scale_Slots[std::size_t(k - 1)]);
    out.push_back(s.v(int(slot)));
    if (with_shift) out.push_back(Slot_Shift[slot]);
    out.push_back(Slot_Sigma[slot]);
  }
  return out;
}

// A titled group of lines, each the text "     " and `per_line` values.
void Group(bool to_sum, const std::string& fmt, const char* title, const std::vector<float>& items, int per_line) {
  // The .sum group waits for the last call, and the .out group needs the full listing.
  if (!(to_sum ? last_call : full_listing)) return;
  platform::Out_List list;
  platform::detail::add_item(list, title);
  // The inner loop reads per_line values unchecked, so the size of items must be a multiple of
  // per_line. Eighteen values at three per line make the six lines that "6(A,3F16.6,/)" expects.
  for (std::size_t i = 0; i < items.size(); i += std::size_t(per_line)) {
    platform::detail::add_item(list, "     ");
    for (std::size_t k = i; k < i + std::size_t(per_line); ++k) platform::detail::add_item(list, items[k]);
  }
  platform::Write_List(to_sum ? Sum_Unit : Out_Unit, fmt, list);
}

constexpr std::array<const char*, 4> Scale_Titles{" => Scale factors ( 1: 6): ", " => Scale factors ( 7:12): ",
                                                  " => Scale factors (13:18): ", " => Scale factors (19:24): "};

}  // namespace

void Write_Integrated_Out(int pattern, int phase) {
  auto& ph = Phase(phase);
  auto& pp = Phase_Pattern(phase, pattern);
  const Profile_View s{pp.Slots};
  if (ph.N_Domains != 0) {
    const Domain_Fractions f = Fractions(s, ph.N_Domains);
    Out("(/,A,3F16.6,/)", " => Scale factor : ", s.triples({1}));
    static constexpr std::array<const char*, 4> titles{" => Domain Fractions ( 1: 5): ", " => Domain Fractions ( 6:11): ",
                                                       " => Domain Fractions (12:17): ", " => Domain Fractions (18:23): "};
    // A later group opens when it holds a fraction before the last domain's. With 6 domains the
    // second group stays closed and fraction 6 appears just in the closing line; with 7 it opens
    // and prints 6 to 11.
    static constexpr std::array<int, 4> first{1, 6, 12, 18}, last{5, 11, 17, 23}, needs{0, 6, 12, 18};
    for (std::size_t g = 0; g < 4; ++g) {
      if (ph.N_Domains <= needs[g]) continue;
      std::vector<float> items;
      for (int j = first[g]; j <= last[g]; ++j)
        items.insert(items.end(), {f.value[std::size_t(j)], f.shift[std::size_t(j)], f.sigma[std::size_t(j)]});
      const int n = last[g] - first[g] + 1;
      Group(false, n == 5 ? "(/,A,/,5(A,3F16.6,/))" : "(/,A,/,6(A,3F16.6,/))", titles[g], items, 3);
    }
    // The index is capped to stay inside the arrays, while the line prints N_Domains itself.
    const std::size_t n = std::size_t(std::min(ph.N_Domains, 23));
    Out("(A,I2,A,2F16.6,/)", " => Domain Fraction  ( ", ph.N_Domains, "): ", f.value[n], f.sigma[n]);
  } else {
    for (int g = 0; g < 4; ++g) {
      // The first group is printed whatever the count; 7 factors open the second, which then lists
      // all of 7 to 12.
      if (g > 0 && pp.Num_ScaleFact <= 6 * g) break;
      Group(false, "(/,A,/,6(A,3F16.6,/))", Scale_Titles[std::size_t(g)], Scale_Items(s, 6 * g + 1, 6 * g + 6, true), 3);
    }
  }
  Group(false, "(/,A,/,7(A,3F16.6,/))", " => Extinction Parameters: ", s.triples(13, 19), 3);
  if (Pattern(pattern).Uni != 10) {
    Out("(/,A)", " => Lambda/2 param: ");
    Out("(A,3F16.6)", "      ", s.triples({35}));
  }
}

void Write_Integrated_Sum(int pattern, int phase) {
  auto& ph = Phase(phase);
  auto& pp = Phase_Pattern(phase, pattern);
  const Profile_View s{pp.Slots};
  Sum("(/,A,/,/)", " ==> OVERALL PARAMETERS:");
  if (ph.N_Domains != 0) {
    const Domain_Fractions f = Fractions(s, ph.N_Domains);
    Sum("(/,A,2F16.6,/)", " => Scale factor           : ", s.pairs({1}));
    for (int j = 1; j <= std::min(ph.N_Domains, 23); ++j)
      Sum("(A,I2,A,2F16.6)", " => Domain fraction ( ", j, "):  ", f.value[std::size_t(j)], f.sigma[std::size_t(j)]);
  } else {
    for (int g = 0; g < 4; ++g) {
      if (g > 0 && pp.Num_ScaleFact <= 6 * g) break;
      Group(true, "(/,A,/,6(A,2F16.6,/))", Scale_Titles[std::size_t(g)], Scale_Items(s, 6 * g + 1, 6 * g + 6, false), 2);
    }
  }
  Group(true, "(/,A,/,7(A,2F16.6,/))", " => Extinction parameters: ", s.pairs(13, 19), 2);
}

void Write_Multiaxial_Orientation(int pattern, int phase) {
  const auto& pt = Pattern(pattern);
  if (pt.Nor != 2 && pt.Nor != 3) return;
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto& g = pp.Slots;
  const int n = std::min(pp.naxes, 5);
  // Returning here also skips the repair notes below, so they appear just above a table that is
  // really printed.
  if (n < 1) return;
  Least_Squares::Write_Shift_Notes(Least_Squares::Applied_Of_Profile(pattern, phase).at_orientation);
  auto v = [&](int slot) { return g.Value[std::size_t(slot - 1)]; };
  auto both = [&](std::string_view fmt, const auto&... a) {
    Out(fmt, a...);
    Sum(fmt, a...);
  };
  both("(/,/,A)", " =>  March-Dollase multi-axial model for preferred orientation ");
  both("(A,I5)", "     Number of Preferred Orientation Directions: ", n);
  if (pt.Nor == 3) both("(A,I5)", "     Number of Steps for Integration of cones around (hkl): ", pp.N_Int_steps);
  both("(A)", "     Pref-hkl         March-Dollase(r)          Fraction  ");
  for (int j = 1; j <= n; ++j) {
    const auto& d = pp.PO_Directions[std::size_t(j - 1)];
    // Each direction owns two neighbouring slots: direction 1 has r in 85 and the fraction in 86,
    // direction 5 has 93 and 94. The cap of five directions keeps them below slot 95, where the
    // phase-dependent shifts start.
    const int r = 83 + 2 * j, f = 84 + 2 * j;
    both("(3F6.2,2(F12.4,F9.4))", d[0], d[1], d[2], v(r), Slot_Sigma[std::size_t(r)], v(f), Slot_Sigma[std::size_t(f)]);
  }
}

}  // namespace Cycle_Results

// The supercell search: every cell whose edges are integer multiples of the basic edges,
// its parent reflections matched against the peaks, each cell that indexes every peak kept
// and scored; then the best cells and the two ranked listings.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/format.h"
#include "platform/units.h"
#include "tools/supercell/supercell_var.h"
#include "tools/supercell/window_module.h"

namespace supercell_var {

using window_module::mess;
using window_module::Window_Line;

namespace {

void Superlattice_Report(std::string_view text) { platform::Write_Line(Report_Unit, text); }

// Window first, then the report, as each line arises.
void Both(const std::string& text) {
  Window_Line = text;
  mess(Window_Line);
  Superlattice_Report(text);
}

// Sum over the peaks of the relative deviation of the closest match.
double Score() {
  double r = 0;
  for (int i = 0; i < NOBS; ++i) r += Closest_Deviation(i);
  return r;
}

void Copy_Closest(std::array<float, Max_Obs>& s, std::array<std::array<int, 3>, Max_Obs>& h) {
  for (int i = 0; i < NOBS; ++i) {
    s[i] = Scal[Iclosest[i]];
    h[i] = Hkl[Iclosest[i]];
  }
}

// How many basic cells the supercell of a solution holds.
int Cell_Multiple(const Solution& s) { return s.Ia * s.Ib * s.Ic; }

// R_factors (percent) that agree to the 1e-4 they are listed with are tied: a multiple of a
// cell finds the same reflections as the cell, at S values that single precision rounds
// differently, so their R_factors differ by that rounding, not by the fit.
long long R_Tie_Key(float r) { return std::llround(double(r) * 1.0e4); }

// The order of both rankings: the better figure first and, of tied figures, the smaller cell,
// since a multiple that indexes no better than its own sub-multiple adds nothing but
// reflections.  Solutions tied on both keep the order in which they were found.
bool Before_By_R(const Solution& a, const Solution& b) {
  if (R_Tie_Key(a.R_factor) != R_Tie_Key(b.R_factor)) return R_Tie_Key(a.R_factor) < R_Tie_Key(b.R_factor);
  if (Cell_Multiple(a) != Cell_Multiple(b)) return Cell_Multiple(a) < Cell_Multiple(b);
  return a.R_factor < b.R_factor;
}

bool Before_By_FOM(const Solution& a, const Solution& b) {
  if (a.Inv_FOM != b.Inv_FOM) return a.Inv_FOM < b.Inv_FOM;
  return Cell_Multiple(a) < Cell_Multiple(b);
}

std::string Solution_Head(int ia, int ib, int ic) {
  return platform::Format("(A,I5,A,3I3)", " => SOLUTION No:", Nfound, " (", ia, ib, ic);
}

// False when the table is full and the search must end.
bool Record(int ia, int ib, int ic, double r) {
  if (Nfound == Max_Sol) {
    Both(platform::Format("(A,I4,A)", " => The table of ", Max_Sol, " solutions is full: the search ends here"));
    return false;
  }
  Solution& s = Solution_Table[Nfound++];
  s.Ia = ia;
  s.Ib = ib;
  s.Ic = ic;
  s.NRef = NRef;
  s.R_factor = static_cast<float>(r);
  s.Inv_FOM = static_cast<float>(r * 0.01 * NRef);
  s.Basic_Cell = Cell;
  if (Ibest_R == 0 || Before_By_R(s, Solution_Table[Ibest_R - 1])) {
    Best_R = static_cast<float>(r);
    Ibest_R = Nfound;
    Copy_Closest(Scal_Best_R, Hkl_Best_R);
    Both(Solution_Head(ia, ib, ic) + platform::Format("(A,F12.4)", " )  R_factor:", s.R_factor));
  }
  if (Ibest_FOM == 0 || Before_By_FOM(s, Solution_Table[Ibest_FOM - 1])) {
    Best_Inv_FOM = s.Inv_FOM;
    Ibest_FOM = Nfound;
    Copy_Closest(Scal_Best_FOM, Hkl_Best_FOM);
    Both(Solution_Head(ia, ib, ic) + platform::Format("(A,F14.4)", " )  F.O.M.:", 1.0f / Best_Inv_FOM));
  }
  return true;
}

void Search() {
  Nfound = 0;
  Ibest_R = Ibest_FOM = 0;
  Best_R = Best_Inv_FOM = 9999999.0f;
  for (int pass = 1; pass <= Ncell; ++pass) {
    cell_setup();
    // A drawn cell without volume has no reflections to offer.
    if (!Cell_Is_Valid(Cell)) continue;
    for (int ia = 1; ia <= IaMax; ++ia) {
      Trial_Cell[0] = Cell[0] * static_cast<float>(ia);
      for (int ib = 1; ib <= IbMax; ++ib) {
        Trial_Cell[1] = Cell[1] * static_cast<float>(ib);
        for (int ic = 1; ic <= IcMax; ++ic) {
          Trial_Cell[2] = Cell[2] * static_cast<float>(ic);
          Trial_Cell[3] = Cell[3];
          Trial_Cell[4] = Cell[4];
          Trial_Cell[5] = Cell[5];
          recip();
          genh(Ind);
          if (!Match_Observations(NRef)) continue;
          if (!Record(ia, ib, ic, Score())) return;
        }
      }
    }
  }
}

void Obs_Cal_Table(const std::array<float, Max_Obs>& scal, const std::array<std::array<int, 3>, Max_Obs>& hkl) {
  Superlattice_Report(" => The observed and calculated values are:");
  Superlattice_Report("");
  Superlattice_Report("   h   k   l   2theta(obs) 2theta(cal)    Sobs        Scal        Diff");
  for (int i = 0; i < NOBS; ++i) {
    float diff = Sobs[i] - scal[i];
    float x = static_cast<float>((Lambda * 0.5f) * scal[i]);
    float tth = 2.0f * std::asin(x) * 57.29578f;
    platform::Write(Report_Unit, "(3I4,2(2X,F10.4),3(2X,F10.5))", hkl[i][0], hkl[i][1], hkl[i][2], Tth[i], tth,
                    Sobs[i], scal[i], diff);
  }
}

// One best-solution block: the heading line (report, then window after a blank), the basic
// cell, the best cell with the other criterion, and the table of observed and calculated values.
void Best_Block(const std::string& heading, const Solution& s, const std::string& other,
                const std::array<float, Max_Obs>& scal, const std::array<std::array<int, 3>, Max_Obs>& hkl) {
  Superlattice_Report("");
  Superlattice_Report(heading);
  mess(" ");
  Window_Line = heading;
  mess(Window_Line);
  platform::Write(Report_Unit, "(A,6F10.4)", " => The basic cell is:", s.Basic_Cell);
  std::string text = platform::Format("(A,I2,A,I2,A,I2,A)", " => The best cell is:", s.Ia, "a x", s.Ib, "b x", s.Ic, "c") + other;
  Superlattice_Report(text);
  Window_Line = text;
  mess(Window_Line);
  Obs_Cal_Table(scal, hkl);
}

void Best_Blocks() {
  const Solution& r = Solution_Table[Ibest_R - 1];
  Best_Block(platform::Format("(A,F8.4)", " => Best solution for  R_factor (This may be unreliable for big cells) = ", Best_R),
             r, platform::Format("(A,F8.1,A)", "   (F.O.M. = ", 1.0f / r.Inv_FOM, " )"), Scal_Best_R, Hkl_Best_R);
  const Solution& f = Solution_Table[Ibest_FOM - 1];
  Best_Block(platform::Format("(A,F8.1)", " => Best solution for  F.O.M (Preferred criterion) = ", 1.0f / Best_Inv_FOM),
             f, platform::Format("(A,F8.4,A)", "  (R_factor = ", f.R_factor, " )"), Scal_Best_FOM, Hkl_Best_FOM);
}

void Listing(const char* heading_line, bool by_r, std::vector<int>& index) {
  Superlattice_Report("");
  Superlattice_Report(heading_line);
  Superlattice_Report("");
  platform::Write(Report_Unit, "(A,I3,A)", " => The best ", Nsol, " solutions are:");
  Superlattice_Report("");
  std::iota(index.begin(), index.begin() + Nfound, 1);
  std::stable_sort(index.begin(), index.begin() + Nfound, [by_r](int a, int b) {
    const Solution &sa = Solution_Table[a - 1], &sb = Solution_Table[b - 1];
    return by_r ? Before_By_R(sa, sb) : Before_By_FOM(sa, sb);
  });
  const bool with_cell = Ncell > 1;
  Superlattice_Report(with_cell ? "   N    Cell indices       R_factor   No.of Reflections   F.O.M.      Basic Cell"
                   : "   N    Cell indices       R_factor   No.of Reflections   F.O.M.");
  for (int j = 1; j <= Nsol; ++j) {
    const Solution& s = Solution_Table[index[j - 1] - 1];
    std::string row = platform::Format("(I4,A,3I5,A,F8.4,5X,I10,F14.3)", j, " (", s.Ia, s.Ib, s.Ic, " )    ",
                                       s.R_factor, s.NRef, 1.0f / s.Inv_FOM);
    if (with_cell) row += platform::Format("(6F10.4)", s.Basic_Cell);
    Superlattice_Report(row);
  }
}

}  // namespace

bool Match_Observations(int n) {
  for (int i = 0; i < NOBS; ++i) {
    Nmatch[i] = 0;
    for (int j = 0; j < n; ++j) {
      if (std::fabs(double(Scal[j]) - Sobs[i]) <= Err[i]) {
        // Only the first matches in list order are kept, even when a closer one follows.
        if (Nmatch[i] == Max_Match) break;
        Match_List[i][Nmatch[i]++] = j;
      }
    }
    if (Nmatch[i] == 0) return false;
  }
  return true;
}

double Closest_Deviation(int i) {
  double best = 1.0e30;
  for (int m = 0; m < Nmatch[i]; ++m) {
    int j = Match_List[i][m];
    double d = std::fabs(double(Sobs[i]) - Scal[j]) / Sobs[i];
    if (d < best) {  // of equal deviations the first in list order stays
      best = d;
      Iclosest[i] = j;
    }
  }
  return best;
}

void superlattice() {
  Search();
  if (Nfound == 0) {
    mess(" => There is no SOLUTION!");
    Superlattice_Report(" => There is no SOLUTION!");
  } else {
    Best_Blocks();
  }
  Nsol = std::min(Nfound, Nsol);
  // Nothing to list is a result, not a failure.
  if (Nsol == 0) Stop_With(" => No solution ... press <enter> to close", 0);
  std::vector<int> index(Max_Sol, 0);
  Listing(" => ORDERING by R_factor", true, index);
  Listing(" => ORDERING by F.O.M.", false, index);
}

}  // namespace supercell_var

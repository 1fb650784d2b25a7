// The propagation-vector search: parents of the basic cell, a grid of trial vectors k over
// the Brillouin zone, the satellites S(H - k) (and S(H - Harm k)) of every trial matched
// against the peaks, the best vectors kept by their R-factor in percent, and the report.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/units.h"
#include "tools/supercell/supercell_var.h"
#include "tools/supercell/window_module.h"

namespace supercell_var {

using window_module::mess;
using window_module::Window_Line;

namespace {

void K_Search_Report(std::string_view text) { platform::Write_Line(Report_Unit, text); }

void Show(const std::string& text) {
  Window_Line = text;
  mess(Window_Line);
}

// S of the reciprocal vector (x, y, z) in units of a*, b*, c*.
float S_Of(double x, double y, double z) {
  return static_cast<float>(std::sqrt(g11 * x * x + g22 * y * y + g33 * z * z + 2 * g12 * x * y + 2 * g13 * x * z +
                                      2 * g23 * y * z));
}

bool Centring_Allows(int h, int k, int l) {
  switch (Latt) {
    case 2: return (-h + k + l) % 3 == 0;
    case 3: return (h + k) % 2 == 0 && (k + l) % 2 == 0;
    case 4: return (h + k + l) % 2 == 0;
    case 5: return (h + k) % 2 == 0;
    default: return true;
  }
}

// Reads one typed line for the tolerance question; the tool stops when there is none.
std::string Answer_Line() {
  std::string line;
  if (!window_module::Read_Window_Line(line))
    Stop_With(" => Input error: no answer to the tolerance question ... press <enter> to close");
  return line;
}

float Ask_New_Tolerance() {
  for (;;) {
    mess(" => New tolerance in (1/Angstroms):");
    std::string line = Answer_Line();
    while (line.find_first_not_of(' ') == std::string::npos) line = Answer_Line();
    float value = 0;
    if (platform::List_Read(line, value) != 0)
      Stop_With(" => Input error: the new tolerance is not a number ... press <enter> to close");
    // A tolerance of zero or below, or an infinite one, gives no grid: ask again.
    if (value > 0 && std::isfinite(value)) return value;
  }
}

int Divisions(float reciprocal) { return static_cast<int>(std::lround(static_cast<float>(reciprocal / Tolmin))) + 1; }

void Automatic_Grid() {
  Wx = Wy = Wz = 1.0f;
  Tolmin = 1000.0f;
  for (int i = 0; i < NOBS; ++i)
    if (Tolmin > Err[i]) Tolmin = Err[i];
  if (!(Tolmin > 0))
    Stop_With(" => Error: the smallest tolerance must be above zero for an automatic grid ... press <enter> to close");
  for (;;) {
    Nkx = Divisions(KCell[0]);
    Nky = Divisions(KCell[1]);
    Nkz = Divisions(KCell[2]);
    nx = Nkx;
    ny = Nky;
    nz = Nkz;
    if (Kpar == 1) ny = nz = 0;
    if (Kpar == 2) nx = nz = 0;
    if (Kpar == 3) nx = ny = 0;
    if (Kx0 == 1) nx = 0;
    if (Ky0 == 1) ny = 0;
    if (Kz0 == 1) nz = 0;
    if (Latt == 1) {
      // Half the zone along each free axis is enough for a primitive lattice.
      for (int* n : {&nx, &ny, &nz})
        if (*n != 0) *n = *n / 2 + 1;
    }
    Npts = (nx + 1LL) * (ny + 1LL) * (nz + 1LL);
    Show(platform::Format("(A,I10,A,F6.4)", " => The number of points is ", Npts, " for tolerance ", Tolmin));
    mess(" => Do you want to chage the tolerance? (y/n):");
    std::string answer = Answer_Line();
    char c = answer.empty() ? ' ' : answer[0];
    if (c != 'y' && c != 'Y') break;
    Tol = Ask_New_Tolerance();
    Tolmin = Tol;
  }
  K_Search_Report("");
  platform::Write(Report_Unit, "(A,I8,A)", " => Brillouin Zone divided in ", Nkx, " steps along a*");
  platform::Write(Report_Unit, "(A,I8,A)", " => Brillouin Zone divided in ", Nky, " steps along b*");
  platform::Write(Report_Unit, "(A,I8,A)", " => Brillouin Zone divided in ", Nkz, " steps along c*");
  K_Search_Report("");
}

void Ranges_Grid() {
  Wx = Kxmax - Kxmin;
  Wy = Kymax - Kymin;
  Wz = Kzmax - Kzmin;
  const float min_width = 0.000001f;
  const struct {
    float w;
    int n;
    int* bound;
    const char* axis;
  } axes[] = {{Wx, Nkx, &nx, "a*"}, {Wy, Nky, &ny, "b*"}, {Wz, Nkz, &nz, "c*"}};
  for (const auto& a : axes) {
    *a.bound = a.w >= min_width ? a.n : 0;
    // The grid step divides the width by the count.
    if (a.w >= min_width && a.n < 1)
      Stop_With(std::string(" => Error: the number of divisions along ") + a.axis +
                " must be at least 1 ... press <enter> to close");
  }
  Npts = (nx + 1LL) * (ny + 1LL) * (nz + 1LL);
}

// Grid component of index i: the origin itself at index 0.
float Component(float w, int i, int n, float origin) {
  if (i == 0) return origin;
  return static_cast<float>(double(w) * i / n + origin);
}

// The points of one grid column (kx, ky fixed, kz over l = 0..nz) that can index every peak.
// Along the column S(H - m k)^2 is a quadratic in kz, so the kz where a satellite lies within
// a peak's tolerance form at most two intervals per parent; a point is a candidate when every
// peak has a satellite interval over it.  The intervals are widened (relatively in S, by one
// step in l) so that every point the exact test of the scan would index is a candidate; the
// scan then tests each candidate exactly as before, and the points left out are the ones whose
// first unindexed peak would have dropped them.  This takes the cost of a point from one S per
// satellite to a share of one pass over the parents per column and peak.
class Column_Filter {
 public:
  Column_Filter() : mark_(std::size_t(nz) + 2), alive_(std::size_t(nz) + 1) {}

  // Candidates of the column in `alive`; false when there is none.
  bool Candidates(float kx, float ky, int only_l) {
    std::fill(alive_.begin(), alive_.end(), char(only_l < 0));
    if (only_l >= 0) {
      if (only_l > nz) return false;
      alive_[std::size_t(only_l)] = 1;
    }
    for (int o = 0; o < NOBS; ++o) {
      std::fill(mark_.begin(), mark_.end(), 0);
      Mark_Peak(o, kx, ky, 1.0);
      if (Harm != 0) Mark_Peak(o, kx, ky, double(Harm));
      bool any = false;
      int depth = 0;
      for (int l = 0; l <= nz; ++l) {
        depth += mark_[std::size_t(l)];
        char& a = alive_[std::size_t(l)];
        a = a && depth > 0;
        any = any || a;
      }
      if (!any) return false;
    }
    return true;
  }
  bool Alive(int l) const { return alive_[std::size_t(l)] != 0; }

 private:
  std::vector<int> mark_;  // interval starts +1 and ends -1, by l
  std::vector<char> alive_;

  void Mark(double kz_low, double kz_high) {
    int first = 0, last = 0;
    if (nz > 0) {
      const double scale = double(Nkz) / double(Wz);
      const double a = std::floor((kz_low - Kzmin) * scale) - 1.0, b = std::ceil((kz_high - Kzmin) * scale) + 1.0;
      if (b < 0.0 || a > double(nz)) return;
      first = static_cast<int>(std::max(a, 0.0));
      last = static_cast<int>(std::min(b, double(nz)));
    } else {
      const double slack = 1.0e-6 * (1.0 + std::fabs(double(Kzmin)));
      if (Kzmin < kz_low - slack || Kzmin > kz_high + slack) return;
    }
    ++mark_[std::size_t(first)];
    --mark_[std::size_t(last) + 1];
  }

  // The dz = H3 - m kz interval [d1, d2] back in kz.
  void Mark_Dz(int h3, double m, double d1, double d2) {
    const double z1 = (h3 - d1) / m, z2 = (h3 - d2) / m;
    Mark(std::min(z1, z2), std::max(z1, z2));
  }

  void Mark_Peak(int o, float kx, float ky, double m) {
    const double high = (double(Sobs[o]) + Err[o]) * (1.0 + 1.0e-5) + 1.0e-7;
    const double low = std::max(0.0, (double(Sobs[o]) - Err[o]) * (1.0 - 1.0e-5) - 1.0e-7);
    const double c_high = high * high, c_low = low * low;
    for (int p = 0; p < NRef; ++p) {
      const auto& H = Hkl[std::size_t(p)];
      const double dx = H[0] - m * kx, dy = H[1] - m * ky;
      const double A = g11 * dx * dx + g22 * dy * dy + 2 * g12 * dx * dy;
      const double B = g13 * dx + g23 * dy;
      // g33 dz^2 + 2 B dz + A <= c_high, and >= c_low.
      const double disc_high = B * B - g33 * (A - c_high);
      if (disc_high < 0) continue;
      const double root_high = std::sqrt(disc_high);
      const double r1 = (-B - root_high) / g33, r2 = (-B + root_high) / g33;
      const double disc_low = B * B - g33 * (A - c_low);
      if (c_low <= 0 || disc_low <= 0) {
        Mark_Dz(H[2], m, r1, r2);
        continue;
      }
      const double root_low = std::sqrt(disc_low);
      Mark_Dz(H[2], m, r1, (-B - root_low) / g33);
      Mark_Dz(H[2], m, (-B + root_low) / g33, r2);
    }
  }
};

}  // namespace

void K_Metric() {
  const float rad = 0.017453292f;
  const float a = Cell[0], b = Cell[1], c = Cell[2];
  const float ca = std::cos(Cell[3] * rad), cb = std::cos(Cell[4] * rad), cg = std::cos(Cell[5] * rad);
  const float sa = std::sin(Cell[3] * rad), sb = std::sin(Cell[4] * rad), sg = std::sin(Cell[5] * rad);
  const double d = 1.0 - double(ca) * ca - double(cb) * cb - double(cg) * cg + 2.0 * ca * cb * cg;
  const float v = static_cast<float>(double(a) * b * c * static_cast<float>(std::sqrt(d)));
  KCell = {static_cast<float>(double(b) * c * sa / v), static_cast<float>(double(a) * c * sb / v),
           static_cast<float>(double(a) * b * sg / v)};
  const double cosr[3] = {(double(cb) * cg - ca) / (double(sb) * sg), (double(ca) * cg - cb) / (double(sa) * sg),
                          (double(ca) * cb - cg) / (double(sa) * sb)};
  for (int j = 0; j < 3; ++j) KSin[j] = static_cast<float>(std::sqrt(std::fabs(1.0 - cosr[j] * cosr[j])));
  g11 = (1.0 - double(ca) * ca) / (double(a) * a * d);
  g22 = (1.0 - double(cb) * cb) / (double(b) * b * d);
  g33 = (1.0 - double(cg) * cg) / (double(c) * c * d);
  g12 = (double(ca) * cb - cg) / (double(a) * b * d);
  g13 = (double(ca) * cg - cb) / (double(a) * c * d);
  g23 = (double(cb) * cg - ca) / (double(b) * c * d);

  // The box must reach the largest observed S, wherever it stands in the list.
  float s = 0;
  for (int i = 0; i < NOBS; ++i) s = std::max(s, Sobs[i]);
  auto limit = [s](float s1, float s2, float r) {
    return std::max(static_cast<int>(double(s) * s1 / r), static_cast<int>(double(s) * s2 / r));
  };
  HKLmax = {limit(KSin[2], KSin[1], KCell[0]), limit(KSin[0], KSin[2], KCell[1]), limit(KSin[0], KSin[1], KCell[2])};
  K_Search_Report("");
  platform::Write(Report_Unit, "(A,3I3)", " => Calculated H,K,L(MAX) =", HKLmax);
}

void K_Parents() {
  NRef = 0;
  for (int h = -HKLmax[0]; h <= HKLmax[0]; ++h)
    for (int k = -HKLmax[1]; k <= HKLmax[1]; ++k)
      for (int l = -HKLmax[2]; l <= HKLmax[2]; ++l) {
        if (!Centring_Allows(h, k, l)) continue;
        if (NRef == Max_Ref) goto full;
        Hkl[NRef++] = {h, k, l};
      }
full:
  platform::Write(Report_Unit, "(A,I5)", " => Total number of generated parent reflections: ", NRef);
}

void K_Solution_List() {
  if (Nsol > Max_Sol) {
    Nsol = Max_Sol;
    Show(platform::Format("(A,I4,A)", " => The list of solutions is limited to ", Max_Sol, " entries"));
  }
  R_best = 30.0f;
  std::fill(K_List.begin(), K_List.end(), K_Entry{});
}

void K_Grid() {
  if (Kran == 0)
    Automatic_Grid();
  else
    Ranges_Grid();
  // Eight wide as always, wider for a grid of 10^8 points or more instead of a field of stars.
  const int width = std::max<int>(8, static_cast<int>(std::to_string(Npts).size()));
  const std::string count =
      platform::Format("(A,I" + std::to_string(width) + ")", " =>  Total number of points in the grid :", Npts);
  Show(count);
  K_Search_Report("");
  K_Search_Report(count);
  K_Search_Report("");
  platform::Write(Report_Unit, "(5X,A,I5,A,I5,A,2F8.4,A)", "I from", 0, " to", nx, "  for (Kxmin, Kxmax) = (", Kxmin, Kxmax, ")");
  platform::Write(Report_Unit, "(5X,A,I5,A,I5,A,2F8.4,A)", "J from", 0, " to", ny, "  for (Kymin, Kymax) = (", Kymin, Kymax, ")");
  platform::Write(Report_Unit, "(5X,A,I5,A,I5,A,2F8.4,A)", "K from", 0, " to", nz, "  for (Kzmin, Kzmax) = (", Kzmin, Kzmax, ")");
  K_Search_Report("");
}

void K_Consider(const std::array<float, 3>& k, float R, int nsat) {
  if (R > Rmax) return;
  platform::Write(Report_Unit, "(A,I5,A,3F7.4,A,F8.4)", "  Solution: ", Nindexed, "   k =(", k, ")    R-Factor: ", R);
  ++Naccepted;
  const int n = std::max(Nsol, 1);  // entry 1 always names the best vector
  if (R <= R_best) {
    R_best = R;
    std::copy_backward(K_List.begin(), K_List.begin() + n - 1, K_List.begin() + n);
    K_List[0] = {k, R};
    Best_Nmatch = Nmatch;
    Best_Match_List = Match_List;
    std::copy(Scal.begin(), Scal.begin() + nsat, Best_Scal.begin());
    return;
  }
  for (int m = 1; m < Nsol; ++m)
    if (K_List[m].R > R) {
      std::copy_backward(K_List.begin() + m, K_List.begin() + Nsol - 1, K_List.begin() + Nsol);
      K_List[m] = {k, R};
      return;
    }
}

void K_Scan() {
  Nindexed = 0;
  const int nsat = Harm != 0 ? 2 * NRef : NRef;
  Column_Filter filter;
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j) {
      // The equal-component conditions compare grid indices.
      if (Kxy == 1 && i != j) continue;
      if (Kyz == 1 && Kxz == 1 && i != j) continue;
      const float kx = Component(Wx, i, Nkx, Kxmin), ky = Component(Wy, j, Nky, Kymin);
      if (!filter.Candidates(kx, ky, Kyz == 1 ? j : Kxz == 1 ? i : -1)) continue;
      for (int l = 0; l <= nz; ++l) {
        if (!filter.Alive(l)) continue;
        const long long visited = (i * (ny + 1LL) + j) * (nz + 1LL) + l + 1;
        const std::array<float, 3> k = {kx, ky, Component(Wz, l, Nkz, Kzmin)};
        for (int p = 0; p < NRef; ++p) {
          const auto& H = Hkl[p];
          Scal[p] = S_Of(H[0] - double(k[0]), H[1] - double(k[1]), H[2] - double(k[2]));
          if (Harm != 0)
            Scal[NRef + p] = S_Of(H[0] - double(Harm) * k[0], H[1] - double(Harm) * k[1], H[2] - double(Harm) * k[2]);
        }
        if (!Match_Observations(nsat)) continue;
        float sum = 0;
        for (int o = 0; o < NOBS; ++o) sum = static_cast<float>(sum + Closest_Deviation(o));
        const float R = 100.0f * sum;
        ++Nindexed;
        const float progress = static_cast<float>(100.0 * double(visited) / double(Npts));
        Show(platform::Format("(F7.2,A,I5,A,3F7.4,A,F8.4,A,F8.4)", progress, "%  S:", Nindexed, " k =(", k, ")  R-F: ",
                              R, "   R-best:", R_best));
        K_Consider(k, R, nsat);
      }
    }
}

void K_Report() {
  if (Naccepted <= 0) {
    std::string line = platform::Format("(A,F8.5)", " => No solution found within the given tolerance: Error <", Tol);
    Show(line);
    K_Search_Report(line);
    return;
  }
  mess(" ");
  const std::string title =
      platform::Format("(A,I2,A,I2,A)", " => List of the best ", Nsol, " solutions for ", NOBS, " satellites");
  Show(title);
  K_Search_Report("");
  K_Search_Report(title);
  const std::string header = "     Kx        Ky        Kz       R-factor ";
  mess(header);
  K_Search_Report("");
  K_Search_Report(header);
  for (int s = 0; s < Nsol; ++s) {
    std::string row = platform::Format("(3F10.4,F12.4)", K_List[s].k, K_List[s].R);
    Show(row);
    K_Search_Report(row);
  }
  const auto& best = K_List[0].k;
  K_Search_Report("");
  K_Search_Report(" => List of satellites (hkl)+(Kx,Ky,Kz) for the best solution:");
  K_Search_Report("");
  platform::Write(Report_Unit, "(5X,A,F6.4,5X,A,F6.4,5X,A,F6.4)", "       Kx=", best[0], "Ky=", best[1], "Kz=", best[2]);
  K_Search_Report("");
  K_Search_Report("     H  K  L   n     D*(cal)     D*(obs)    2Th(cal)    2Th(obs)  2Th(obs-cal) ");
  K_Search_Report("     " + std::string(73, '-') + " ");
  for (int i = 0; i < NOBS; ++i) {
    std::array<int, 3> hkl = {0, 0, 0};
    int n = 1;
    float dcal = 0, tcal = 0;
    // No best was ever kept when every accepted R lay above 30: the row shows no satellite.
    if (Best_Nmatch[i] > 0) {
      int j = Best_Match_List[i][Best_Nmatch[i] - 1];
      int p = j;
      if (j >= NRef) {
        n = Harm;
        p = j - NRef;
      }
      hkl = Hkl[p];
      dcal = Best_Scal[j];
      tcal = 114.59156f * std::asin(static_cast<float>(0.5 * Lambda * dcal));
    }
    platform::Write(Report_Unit, "(3X,3I3,I4,5(4X,F8.4))", hkl, n, dcal, Sobs[i], tcal, Tth[i], Tth[i] - tcal);
  }
  K_Search_Report("");
  platform::Write(Report_Unit, "(A,F8.4,A)", " =>  Best R-factor:", R_best, " %  for propagation vector: ");
  platform::Write(Report_Unit, "(A,3F8.4,A)", std::string(35, ' ') + "k  = (", best, ") ");
  if (Harm != 0) {
    const float m = static_cast<float>(Harm);
    const std::array<float, 3> kn = {m * best[0], m * best[1], m * best[2]};
    platform::Write(Report_Unit, "(A,I2,A,3F8.4,A)", "     and its harmonic of order ", Harm, ", kn = (", kn, ") ");
  }
}

void k_search() {
  K_Metric();
  K_Parents();
  K_Solution_List();
  K_Grid();
  K_Scan();
  K_Report();
}

}  // namespace supercell_var

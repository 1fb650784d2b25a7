// Simulated constant-wavelength patterns with a known answer, and the profile-matching control
// files that refine them, for end-to-end runs of the console program.
//
// The counts are background + sum over every reflection position of I * pV(2theta - 2theta_hkl),
// with the pseudo-Voigt of unit area (eta 0.5) and H^2 = U tan^2 + V tan + W that the control
// file gives the program, so that a refinement from the true cell ends on it.  No noise: the
// weights are the counts, and the true values are the answer to the last digits the refinement
// can give.  Counted draws counts about a pattern the program calculated, for refinements whose
// minimum must lie where noise puts it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace simulated {

struct Cell {
  double a, b, c, alpha, beta, gamma;
};

struct Scan {
  double first = 10.0, step = 0.03125, last = 80.0;  // a step that float sums exactly
  double lambda = 1.5406;
  double U = 0.02, V = -0.01, W = 0.02;
  double background = 200.0;
};

// The reciprocal metric tensor of a cell.
inline std::array<std::array<double, 3>, 3> Reciprocal_Metric(const Cell& c) {
  const double r = 3.14159265358979323846 / 180.0;
  const double ca = std::cos(c.alpha * r), cb = std::cos(c.beta * r), cg = std::cos(c.gamma * r);
  const double g[3][3] = {{c.a * c.a, c.a * c.b * cg, c.a * c.c * cb},
                          {c.a * c.b * cg, c.b * c.b, c.b * c.c * ca},
                          {c.a * c.c * cb, c.b * c.c * ca, c.c * c.c}};
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  std::array<std::array<double, 3>, 3> inv{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      inv[std::size_t(j)][std::size_t(i)] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
    }
  return inv;
}

// The distinct reflection positions (2theta) of a primitive cell up to last + 2 degrees with
// the number of reflections at each; absent(h, k, l) drops the extinct ones.
template <class Absent>
std::map<long, std::pair<double, int>> Positions(const Cell& cell, const Scan& s, Absent absent) {
  const auto G = Reciprocal_Metric(cell);
  std::map<long, std::pair<double, int>> peaks;
  const int R = 10;
  for (int h = -R; h <= R; ++h)
    for (int k = -R; k <= R; ++k)
      for (int l = -R; l <= R; ++l) {
        if ((h == 0 && k == 0 && l == 0) || absent(h, k, l)) continue;
        const double v[3] = {double(h), double(k), double(l)};
        double q = 0.0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) q += G[std::size_t(i)][std::size_t(j)] * v[i] * v[j];
        const double sin_t = s.lambda * std::sqrt(q) / 2.0;
        if (sin_t >= 1.0) continue;
        const double tt = 2.0 * std::asin(sin_t) * 180.0 / 3.14159265358979323846;
        if (tt > s.last + 2.0) continue;
        auto& p = peaks[std::lround(tt * 1.0e5)];
        p.first = tt;
        ++p.second;
      }
  return peaks;
}

// The counts of the scan, rounded to whole counts.
template <class Absent>
std::vector<long> Counts(const Cell& cell, const Scan& s, Absent absent) {
  const auto peaks = Positions(cell, s, absent);
  const double pi = 3.14159265358979323846, ln2 = std::log(2.0);
  const int n = int(std::lround((s.last - s.first) / s.step)) + 1;
  std::vector<long> y(static_cast<std::size_t>(n), 0L);
  for (int i = 0; i < n; ++i) {
    const double x = s.first + i * s.step;
    double sum = s.background;
    for (const auto& [key, p] : peaks) {
      const double th = p.first * pi / 360.0, t = std::tan(th);
      const double H = std::sqrt(s.U * t * t + s.V * t + s.W), d = x - p.first;
      if (std::fabs(d) > 12.0 * H) continue;
      const double I = 20.0 * p.second * (1.0 + std::pow(std::cos(2.0 * th), 2)) /
                       (std::pow(std::sin(th), 2) * std::cos(th)) * std::exp(-0.02 * p.first);
      const double g = 2.0 * std::sqrt(ln2 / pi) / H * std::exp(-4.0 * ln2 * d * d / (H * H));
      const double lz = 2.0 / (pi * H) / (1.0 + 4.0 * d * d / (H * H));
      sum += I * 0.5 * (g + lz);
    }
    y[std::size_t(i)] = std::lround(sum);
  }
  return y;
}

// Normal deviates of a fixed sequence, the same on every machine (no library distribution).
struct Noise {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  double Uniform() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (double((z ^ (z >> 31)) >> 11) + 0.5) / 9007199254740992.0;
  }
  double Normal() { return std::sqrt(-2.0 * std::log(Uniform())) * std::cos(6.283185307179586 * Uniform()); }
};

// Counts drawn about calculated values with the spread of counting (in whole numbers, none below 0).
inline std::vector<long> Counted(const std::vector<double>& calculated) {
  Noise noise;
  std::vector<long> counts;
  for (double y : calculated) counts.push_back(std::max(0L, std::lround(y + std::sqrt(y) * noise.Normal())));
  return counts;
}

// The data file: the scan range, then ten counts a line.
inline std::string Data_File(const Scan& s, const std::vector<long>& y) {
  std::ostringstream out;
  out << "! simulated pattern\n";
  char line[64];
  std::snprintf(line, sizeof line, "%10.3f%10.5f%10.3f\n", s.first, s.step, s.last);
  out << line;
  for (std::size_t i = 0; i < y.size(); ++i) {
    std::snprintf(line, sizeof line, " %9ld", y[i]);
    out << line;
    if (i % 10 == 9 || i + 1 == y.size()) out << '\n';
  }
  return out.str();
}

// The same counts in the other layouts users give: 10, one point a line (2theta, counts,
// deviation) after six comment lines; 12, a GSAS bank of (counts, deviation) pairs at a
// constant step in hundredths of a degree (ESD); any other code, the layout of Data_File.
inline std::string Data_File(const Scan& s, const std::vector<long>& y, int format) {
  std::ostringstream out;
  char line[96];
  if (format == 10) {
    for (int k = 0; k < 6; ++k) out << "! simulated pattern: 2theta, counts, deviation\n";
    for (std::size_t i = 0; i < y.size(); ++i) {
      std::snprintf(line, sizeof line, "%12.5f %10ld %12.4f\n", s.first + double(i) * s.step, y[i], std::sqrt(double(y[i])));
      out << line;
    }
    return out.str();
  }
  if (format == 12) {
    out << "simulated pattern\n";
    const std::size_t records = (y.size() + 4) / 5;
    std::snprintf(line, sizeof line, "BANK 1 %zu %zu CONST %.4f %.5f 0 0 ESD", y.size(), records, 100.0 * s.first, 100.0 * s.step);
    out << line << std::string(80 - std::string(line).size(), ' ') << '\n';
    for (std::size_t r = 0; r < records; ++r) {
      std::string record;
      for (std::size_t i = 5 * r; i < std::min(y.size(), 5 * r + 5); ++i) {
        std::snprintf(line, sizeof line, "%8ld%8.2f", y[i], std::sqrt(double(y[i])));
        record += line;
      }
      out << record << std::string(80 - record.size(), ' ') << '\n';
    }
    return out.str();
  }
  return Data_File(s, y);
}

// A profile-matching job of one phase in one pattern (its data file on the command line).
struct Job {
  int format = 0;  // the data-file layout (control-file field Ins)
  int prf = 1;     // the layout of the .prf plot file (3: TAB-separated columns)
  int irf = 0;     // 2: the reflections are read from the list a run before wrote
  std::string space_group;
  Cell start;
  std::array<double, 6> cell_codes{};  // codewords of a, b, c, alpha, beta, gamma
  int refined = 0;                    // "Number of refined parameters"
  int cycles = 40;
  Scan scan;
  std::string zero_line = "  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0";
  std::string background_values = "     200.000       0.000       0.000       0.000       0.000       0.000";
  std::string background_codes = "        0.00        0.00        0.00        0.00        0.00        0.00";
  int nba = 0;                          // background kind: 0 polynomial, > 1 that many points
  std::vector<std::array<double, 3>> points;  // Nba > 1: position, value, codeword
  std::vector<std::array<double, 2>> excluded;
  double sig1 = 0.0, sig1_code = 0.0;  // unused for constant wavelength; kept for layouts
};

inline std::string Fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

inline std::string Control_File(const Job& j) {
  std::ostringstream o;
  const Scan& s = j.scan;
  o << "COMM simulated pattern, profile matching\n";
  o << "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n";
  char line[256];
  std::snprintf(line, sizeof line, "   0   5   1%4d%4d   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n",
                j.nba, int(j.excluded.size()));
  o << line << "!\n";
  o << "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n";
  std::snprintf(line, sizeof line, "   0   0   1   0   1   0   0   0   0%4d%4d   0   0   0   0   0   0\n!\n", j.prf, j.format);
  o << line;
  o << "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1\n";
  o << Fmt("%9.6f", s.lambda) << Fmt("%9.6f", s.lambda) << "  0.00000   50.000 12.0000  0.0000  0.0000    0.00    0.0000  0.0000\n!\n";
  o << "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n";
  std::snprintf(line, sizeof line, "%3d  0.01  1.00  1.00  1.00  1.00 %10.4f %10.6f %10.4f   0.000   0.000\n", j.cycles, s.first,
                s.step, s.last);
  o << line << "!\n";
  if (j.nba > 1) {
    o << "!2Theta/TOF/E(Kev)   Background  for Pattern#  1\n";
    for (const auto& p : j.points) {
      std::snprintf(line, sizeof line, "%11.4f%14.4f%12.2f\n", p[0], p[1], p[2]);
      o << line;
    }
  }
  if (!j.excluded.empty()) {
    o << "!  Excluded regions (LowT  HighT) for Pattern#  1\n";
    for (const auto& e : j.excluded) {
      std::snprintf(line, sizeof line, "%12.5f%12.5f\n", e[0], e[1]);
      o << line;
    }
  }
  o << "!\n";
  std::snprintf(line, sizeof line, "%8d    !Number of refined parameters\n", j.refined);
  o << line << "!\n";
  o << "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1\n" << j.zero_line << "\n";
  if (j.nba <= 1) {
    o << "!   Background coefficients/codes  for Pattern#  1  (Polynomial of 6th degree)\n";
    o << j.background_values << "\n" << j.background_codes << "\n";
  }
  o << "!-------------------------------------------------------------------------------\n";
  o << "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00\n";
  o << "!-------------------------------------------------------------------------------\n";
  o << "sim\n!\n!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n";
  std::snprintf(line, sizeof line, "   0   0   0 0.0 0.0 1.0   2%4d   0   0   0          0.000   0   5   0\n!\n", j.irf);
  o << line;
  std::snprintf(line, sizeof line, "%-25s<--Space group symbol\n", j.space_group.c_str());
  o << line;
  o << "!-------> Profile Parameters for Pattern #  1\n";
  o << "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n";
  o << "   1.0000       0.50000   0.00000   0.00000   0.00000   0.00000       0\n";
  o << "      0.00000     0.000     0.000     0.000     0.000     0.000\n";
  o << "!       U         V          W           X           Y        GauSiz   LorSiz Size-Model\n";
  std::snprintf(line, sizeof line, "%11.6f%11.6f%11.6f   0.000000   0.000000   0.000000   0.000000    0\n", s.U, s.V, s.W);
  o << line << "      0.000      0.000      0.000      0.000      0.000      0.000      0.000\n";
  o << "!     a          b         c        alpha      beta       gamma      #Cell Info\n";
  const Cell& c = j.start;
  std::snprintf(line, sizeof line, "%11.6f%11.6f%11.6f%11.6f%11.6f%11.6f\n", c.a, c.b, c.c, c.alpha, c.beta, c.gamma);
  o << line;
  for (double code : j.cell_codes) o << Fmt("%11.5f", code);
  o << "\n!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n";
  o << "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n     0.00     0.00     0.00     0.00     0.00     0.00\n";
  o << "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n";
  std::snprintf(line, sizeof line, "%11.3f%13.3f       1\n", s.first, s.last);
  o << line;
  return o.str();
}

// The hexagonal case most tests use: an apatite-like cell in P 63/m (00l with l odd absent),
// a and c refined as parameters 1 and 2.
inline const Cell Hexagonal_Truth{9.40, 9.40, 6.88, 90.0, 90.0, 120.0};
inline bool Screw_63_Absent(int h, int k, int l) { return h == 0 && k == 0 && l % 2 != 0; }
inline Job Hexagonal_Job() {
  Job job;
  job.space_group = "P 63/m";
  job.start = Hexagonal_Truth;
  job.cell_codes = {11, 11, 21, 0, 0, 0};
  job.refined = 2;
  return job;
}
// The counts of the hexagonal truth over the scan of job.
inline std::string Hexagonal_Data(const Scan& scan) {
  return Data_File(scan, Counts(Hexagonal_Truth, scan, Screw_63_Absent));
}

// The intensities of a reflection file the program wrote (h k l multiplicity intensity ...
// after two header lines).
inline std::vector<double> Hkl_Intensities(const std::vector<std::string>& lines) {
  std::vector<double> v;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    int h = 0, k = 0, l = 0, m = 0;
    double intensity = 0.0;
    if (in >> h >> k >> l >> m >> intensity) v.push_back(intensity);
  }
  return v;
}

// The last conventional chi2 of a listing, -1 without one.
inline double Final_Chi2(const std::vector<std::string>& out) {
  double chi2 = -1.0;
  for (const auto& line : out)
    if (line.find("=> Conventional Rietveld Rp,Rwp,Re and Chi2:") != std::string::npos)
      chi2 = std::stod(line.substr(line.rfind(' ', line.find_last_not_of(' ')) + 1));
  return chi2;
}

}  // namespace simulated

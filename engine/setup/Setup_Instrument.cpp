// Instrument listing after the cycles: the low-angle correction, the background points (the
// heights inside excluded regions fixed) and excluded regions, the scattering entries of
// every pattern made ready for the phases, the resolution files and the refined-parameter
// count.
#include "engine/data/Resolution_Function.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/services/Run_IO.h"
#include "engine/scattering/Species_Scattering.h"
#include "engine/setup/Setup_Run.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace Setup_Run {

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
using QZTV_Strings::Padded;
using Run_Dimensions::NPATT;

float& Height(int p, int i) { return Pattern(p).Global.Value[std::size_t(12 + i)]; }
float& Height_Code(int p, int i) { return Pattern(p).Global.Mult[std::size_t(12 + i)]; }

void Write_Low_Angle_Line(int p) {
  const auto& pt = Pattern(p);
  if (pt.Sent0 > 0.0f && (pt.Ilo == 0 || pt.Ilo == 3 || pt.Ilo == -1) && pt.Xray_Flag == 1)
    Out(platform::Format("(A,F8.2)", " => Low angle scale factor multiplied by sin(theta)/sin(t0), where t0=", pt.Sent0));
}

void Write_Background_Points(int p) {
  const auto& pt = Pattern(p);
  if (pt.Nba < 6) return;
  Out(" => Background ==> ");
  Out("    Position   Intensity");
  for (int i = 1; i <= pt.Nba && i <= Engine_Limits::IBACP; ++i)
    Out(platform::Format("(3F12.2)", pt.Background_Positions[std::size_t(i - 1)], Height(p, i), Height_Code(p, i)));
  Out(" ");
}

// Whether background point i of pattern p shapes some included part of the pattern: the
// height of a point moves the background between its neighbours (below the second point and
// above the last but one, to the ends of the range), and the part counts when the excluded
// regions, both limits included, leave some of it uncovered.  The set-up lists this before
// the data are read, so the range is the control file's.
bool Point_Reaches_Included_Data(int p, int i) {
  const auto& pt = Pattern(p);
  const int nba = std::min(pt.Nba, Engine_Limits::IBACP);
  const auto position = [&](int k) { return pt.Background_Positions[std::size_t(k - 1)]; };
  const float first = std::min(pt.Thmin, pt.Thmax), last = std::max(pt.Thmin, pt.Thmax);
  float from = i == 1 ? first : std::max(first, position(i - 1));
  const float to = i == nba ? last : std::min(last, position(i + 1));
  std::vector<std::array<float, 2>> regions;
  for (int r = 0; r < pt.Nex && r < Engine_Limits::IEXCL; ++r) regions.push_back(pt.Excluded_Regions[std::size_t(r)]);
  std::sort(regions.begin(), regions.end());
  for (const auto& region : regions) {
    if (from >= to) return false;
    if (region[0] > from) return true;  // the part between from and this region is included
    from = std::max(from, region[1]);
  }
  return from < to;
}

// A refined background height inside an excluded region is fixed, once for every region that
// holds it, when no included point lies within its reach: a point on a region's limit, or one
// whose neighbours enclose included data, keeps its derivative and stays refined.  A fixed
// point gives its parameter number back, so the normal matrix has no empty row.
// The message names the point by its position and the codeword the control file gave it: the
// parameter numbers move down as points are fixed, so a number would name another parameter
// at every line (the codewords are the control file's until a point is fixed, and each point
// is read before any of its pattern's points is fixed).
void Write_Excluded_Regions(int p, const std::vector<float>& codewords) {
  const auto& pt = Pattern(p);
  if (pt.Nex < 1) return;
  if (pt.Bkg_Points_Refined) {
    for (int r = 0; r < pt.Nex && r < Engine_Limits::IEXCL; ++r) {
      const auto& region = pt.Excluded_Regions[std::size_t(r)];
      for (int i = 1; i <= pt.Nba && i <= Engine_Limits::IBACP; ++i) {
        const float x = pt.Background_Positions[std::size_t(i - 1)];
        if (region[0] <= x && x <= region[1] && !Point_Reaches_Included_Data(p, i)) {
          const int number = Refinement_Codes::Codeword_Number(Height_Code(p, i));
          Height_Code(p, i) = 0.0f;
          Out(platform::Format("(A,F12.2,A,F12.2)", " => Background height fixed to", Height(p, i),
                               " at point (in excluded region): ", x));
          if (number > 0) {
            const std::string line = platform::Format("(A,I0,A,F0.2,A,F0.2,A)", " => Background point Bck_", i - 1, " at ",
                                                      x, " (codeword ", codewords[std::size_t(i - 1)],
                                                      ") shapes no included point: not refined");
            Run_IO::Write_Screen_Line(line);
            Out(line);
            Refinement_Codes::Release_Parameter_Number(number);
          }
        }
      }
    }
  }
  Out("");
  Out(platform::Format("(A,I3)", " => Excluded regions for Pattern#", p));
  Out("    From     to");
  for (int r = 0; r < pt.Nex && r < Engine_Limits::IEXCL; ++r)
    Out(platform::Format("(2F12.4)", pt.Excluded_Regions[std::size_t(r)][0], pt.Excluded_Regions[std::size_t(r)][1]));
}

bool Neutron_Job(int job) { return std::abs(job) == 1 || std::abs(job) == 3; }

void Write_Xray_Entries(const Engine_State::Species_Form_Factor_Arrays& s, int m) {
  for (std::size_t k = 0; k < std::size_t(m); ++k) {
    Out(platform::Format("(A,A,A,F10.6,A,F10.6)", " -> For ", Padded(s.Species_Name[k], 4), " Dfp=", s.Species_Fp[k],
                         " Dfpp=", s.Species_Fpp[k]));
    Out(platform::Format("(A,9F10.6)", "    Coefficients: ", std::span<const float>(s.Species_Values[k].data(), 9)));
  }
}

}  // namespace

void Write_Scattering_Entries(int p) {
  const int nsc = Job.Nsc[std::size_t(p - 1)];
  const int m = std::abs(nsc);
  const int job = Pattern(p).Job;
  auto& s = Engine_State::Species_Form_Factors(p);
  int type_sum = 0;
  for (int k = 1; k <= m; ++k) {
    const std::size_t i = std::size_t(k - 1);
    type_sum += s.Species_Kind[i];
    if (!Neutron_Job(job) && s.Species_Kind[i] == 0) QZTV_Strings::Lower_Case_In_Place(s.Species_Name[i]);
    if (s.Species_Kind[i] == 2) Species_Scattering::Xray_Coefficients_By_Label(k, p);
  }
  if (job != 0 && job != 2 && type_sum == 0 && std::abs(job) != 4) {
    Out(" => Scattering lengths (real & imaginary parts) ==>");
    for (std::size_t k = 0; k < std::size_t(m); ++k) {
      Out(platform::Format("(A,A,1X,2F10.6)", "    For ", Padded(s.Species_Name[k], 4), s.Species_Fp[k], s.Species_Fpp[k]));
      std::fill_n(s.Species_Values[k].begin(), 9, 0.0f);
    }
    return;
  }
  Out(" => Scattering factors ==>");
  if (nsc < 0) {
    Out("");
    Out("     *(Tables for Linear Interpolation)*");
    Out("");
    for (std::size_t k = 0; k < std::size_t(m); ++k) {
      Out(platform::Format("(A,A,A,F10.6,A,F10.6)", " => For ", Padded(s.Species_Name[k], 4), " Dfp=", s.Species_Fp[k],
                           " Dfpp=", s.Species_Fpp[k]));
      Out(" =>  R*=1000/d       F(R*)   ");
      Out("");
      for (int j = 0; j < s.Table_Count[k]; ++j)
        Out(platform::Format("(4X,F10.5,4X,F10.5)", s.Table_Abscissae[k][std::size_t(j)], s.Species_Values[k][std::size_t(j)]));
    }
  } else if (std::abs(job) == 4) {
    Out(" => Electron diffraction, scattering factors calculated using the Mott formula fe=(Z-fx(s))/s^2");
    Out("    The coefficients below correspond to the calculation of fx(s)= Sum{a(i)exp(-b(i)*s^2)}+c  ");
    for (std::size_t k = 0; k < std::size_t(m); ++k) s.Species_Fp[k] = s.Species_Fpp[k] = 0.0f;
    Write_Xray_Entries(s, m);
  } else {
    Write_Xray_Entries(s, m);
  }
}

void Write_Instrument_Listing() {
  // The heights' codewords as the control file gave them, before a fixed point renumbers those
  // of every later parameter, in this pattern and the next.
  std::vector<std::vector<float>> codewords(std::size_t(std::max(NPATT, 0)));
  for (int p = 1; p <= NPATT; ++p)
    for (int i = 1; i <= std::min(Pattern(p).Nba, Engine_Limits::IBACP); ++i)
      codewords[std::size_t(p - 1)].push_back(Height_Code(p, i));
  for (int p = 1; p <= NPATT; ++p) {
    if (Pattern(p).Integrated_Pattern) continue;
    Write_Low_Angle_Line(p);
    if (Job.Cry != 0) continue;
    if (Pattern(p).Background_Points_Sorted) {
      const std::string line = platform::Format("(A,I0,A)", " => The background points of pattern ", p,
                                                " were not in increasing order of position: sorted, each with its height and codeword");
      Run_IO::Write_Screen_Line(line);
      Out(line);
    }
    Write_Background_Points(p);
    Write_Excluded_Regions(p, codewords[std::size_t(p - 1)]);
  }
  for (int p = 1; p <= NPATT; ++p)
    if (Job.Nsc[std::size_t(p - 1)] != 0) Write_Scattering_Entries(p);
  for (int p = 1; p <= NPATT; ++p)
    if (Pattern(p).Res != 0) Resolution_Function::Write_Resolution_Info(p);
  Out(platform::Format("(A,I5)", " => Number of Least-Squares parameters varied: ", Job.N_Refined_Par));
}

}  // namespace Setup_Run

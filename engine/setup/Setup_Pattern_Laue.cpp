// Single-crystal and Laue patterns (abscissa code 10): their intensity files and ranges, and
// the three models that correct their intensities (incident spectrum, absorption, detector
// efficiency), with the fixed histogram of a spectrum kept in a file.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Run_Files.h"
#include "engine/state/Background_Arrays.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace Setup_Run {

namespace {

using Engine_State::Pattern;
using QZTV_Strings::Trim;

// Six slots from `first` of pattern p, values then codes, each in its own format.
void Slot_Lines(int p, int first, int count, const char* value_format, const char* code_format) {
  // Slot numbers are 1-based, so slot `first` sits at index first - 1: first = 13 with count = 4
  // prints indices 12 to 15. The spans are built from raw pointers with no bounds check, so
  // callers must keep first + count - 1 inside both arrays.
  const auto& g = Pattern(p).Global;
  Out(platform::Format(value_format, std::span<const float>(g.Value.data() + first - 1, std::size_t(count))));
  Out(platform::Format(code_format, std::span<const float>(g.Mult.data() + first - 1, std::size_t(count))));
}

void Write_Intensity_Files(int p) {
  const auto& pt = Pattern(p);
  Out("");
  Out(platform::Format("(A,I4)", " => Number of Integrated intensity files to be read: ", pt.Laue_Sets));
  // Bounded by the declared number of sets and by the names actually held, so a count larger than
  // the list prints fewer lines instead of indexing past its end.
  for (int k = 1; k <= pt.Laue_Sets && k <= int(pt.Intensity_Files.size()); ++k)
    Out(platform::Format("(A,I4,A,A)", "      -> File #", k, ":", std::string(Trim(pt.Intensity_Files[std::size_t(k - 1)]))));
  Out("");
  Out(platform::Format("(A,2F9.5,A)", " => Calculated intensities to be generated in the sinTheta/Lambda range: ", pt.Thmin,
                       pt.Thmax, " reciprocal angstroms"));
  Out(platform::Format("(A,F9.5,A)", " => The width for indexing is Delta(sinTheta/Lambda): ", pt.Delta_Stl,
                       " reciprocal angstroms"));
}

// The histogram file of pattern p: wavelengths into Hist_Lambda, fluxes into BK.
void Read_Histogram(int p) {
  auto& pt = Pattern(p);
  constexpr int Unit = 12;
  const std::string name(Trim(pt.Histogram_File));
  if (!Open_Old(Unit, name)) {
    Run_IO::Write_Screen_Line(" Error opening the histogram file: " + name);
    Stop(" Error opening the histogram file: " + name);
  }
  // First of two passes. Every line is counted, headers included, which gives an upper bound on
  // the number of points and lets the wavelength table be sized before anything is stored.
  int lines = 0;
  std::string text;
  while (platform::Read_Line(Unit, text) == 0) ++lines;
  // Made for the first histogram of the process, grown for a later one that needs more.
  auto& h = Engine_State::Hist_Lambda;
  const int npatt = std::max(Run_Dimensions::NPATT, p);
  // One table serves all patterns, one column each, so it is replaced only when its rows or
  // columns are too few. Each new extent is the larger of the old and the needed one, so the table
  // never shrinks and the copy below stays inside it.
  if (!h.allocated() || h.ubound(1) < lines || h.ubound(2) < npatt) {
    platform::Array2<float> grown;
    if (!grown.try_allocate(1, std::max(lines, h.allocated() ? h.ubound(1) : 1), 1,
                            std::max(npatt, h.allocated() ? h.ubound(2) : 1), 0.0f))
      Run_Dimensions::Allocation_Error("Hist_Lambda", Run_Dimensions::Array_Memory);
    // Columns already filled for other patterns are carried over before the move discards the old
    // table; without this their wavelengths would be lost.
    if (h.allocated())
      for (int c = 1; c <= h.ubound(2); ++c)
        for (int r = 1; r <= h.ubound(1); ++r) grown(r, c) = h(r, c);
    h = std::move(grown);
  }
  platform::Rewind_Unit(Unit);
  int j = 0;
  while (platform::Read_Line(Unit, text) == 0) {
    const std::string line(QZTV_Strings::Strip(text));
    // Header and title lines are skipped before j advances, so they take no row. j therefore
    // cannot exceed the line count of the first pass, which keeps h(j, p) in range.
    if (line.starts_with("!") || line.starts_with("XY") || line.starts_with("TIT")) continue;
    ++j;
    const std::vector<std::string> words = Split_Words(line);
    float lambda = 0.0f, flux = 0.0f;
    if (words.empty() || !Word_Value(words[0], lambda)) continue;
    h(j, p) = lambda;
    if (words.size() < 2 || !Word_Value(words[1], flux)) continue;
    // The fluxes live in the pattern's background column.
    if (j > Run_Dimensions::MaxPOINT) {
      // BK has its own fixed row limit, unlike the table sized from the file, so j is tested
      // before the write.
      platform::Close_Unit(Unit);
      Stop(" Too many points in the histogram file: " + name);
    }
    Run_Dimensions::BK(j, p) = flux;
  }
  platform::Close_Unit(Unit);
  // Stops before h(j, p) would be read with j = 0.
  if (j == 0) Stop(" No points in the histogram file: " + name);
  pt.Histogram_Points = j;
  // The limits are the first and last rows, not a search for extremes, so they rely on the file
  // being sorted by increasing wavelength. Rows from 0.8 to 2.6 give a Lambda_norm of 1.7.
  pt.Lambda_min = h(1, p);
  pt.Lambda_max = h(j, p);
  pt.Lambda_norm = (pt.Lambda_min + pt.Lambda_max) / 2.0f;
  Out("");
  Out(" => Modelling of incident spectrum with FIXED Histogram");
  Out("    The histogram is stored in file: " + name);
  Out(platform::Format("(A,I5,A,F10.5,A,F10.5,A)", "    It contains ", j, " points between Lambda_min =", pt.Lambda_min,
                       " and lambda_max =", pt.Lambda_max, " angstroms"));
}

// Not only a listing: the histogram cases also set Lambda_min, Lambda_max and Lambda_norm of the
// pattern, while case 1 prints the values already there. Above 2, Inc_Spect is itself the number
// of histogram points.
void Write_Spectrum(int p) {
  auto& pt = Pattern(p);
  if (pt.Inc_Spect == 0) {
    Out("");
    Out(" => Incident spectrum assumed to be constant and equal to 1.0 for all wavelegths");
  } else if (pt.Inc_Spect == 1) {
    Out("");
    Out(" => Modelling of incident spectrum with exponential of Chebychev polynomials");
    Out("           Lambda_min          Lambda_max         Lambda_norm  (in angstroms)");
    Out(platform::Format("(3F20.5)", pt.Lambda_min, pt.Lambda_max, pt.Lambda_norm));
    Out(" -> Chebychev coefficients and refinement codes:  ");
    // Ten rows of six, starting at 41, 47 and so on up to 95, cover slots 41 to 100.
    for (int first = 41; first <= 95; first += 6) Slot_Lines(p, first, 6, "(6F12.2)", "(6F12.2)");
  } else if (pt.Inc_Spect == 2) {
    Read_Histogram(p);
  } else {
    // The fluxes are spectrum slots 41 to 100, the wavelengths the background positions.
    const int n = std::min(pt.Inc_Spect, 60);
    Out("");
    Out("=> Histogram coefficients for interpolating the incident spectrum ");
    Out("    Wavelength       Flux             Code ");
    // Index 39 + j is slot 40 + j: j = 1 reads slot 41 and the cap of 60 points ends at slot 100,
    // the same block that the Chebychev model uses.
    for (int j = 1; j <= n; ++j)
      Out(platform::Format("(2F15.5,F15.2)", pt.Background_Positions[std::size_t(j - 1)],
                           pt.Global.Value[std::size_t(39 + j)], pt.Global.Mult[std::size_t(39 + j)]));
    // A negative Inc_Spect also lands in this branch; n is then below 1, the loop prints nothing
    // and the wavelength limits keep their values.
    if (n >= 1) {
      pt.Lambda_min = pt.Background_Positions[0];
      pt.Lambda_max = pt.Background_Positions[std::size_t(n - 1)];
      pt.Lambda_norm = (pt.Lambda_min + pt.Lambda_max) / 2.0f;
    }
  }
}

// The models share slots from 13 upwards with different meanings. Model 1 uses 13 to 16 for the
// exponential, 17 to 28 for the horizontal and 29 to 40 for the vertical coefficients, stopping
// just below the spectrum block; model 2 uses 13 to 18.
void Write_Absorption(int p) {
  switch (Pattern(p).Abs_Model) {
    case 0:
      Out("");
      Out(" => No absorption correction (Transmission factor A=1)");
      return;
    case 1:
      Out("!");
      Out(" => Coefficients for modelling the absorption correction");
      Out(" -> A, B, C, D coefficients (exponential) and codes");
      Slot_Lines(p, 13, 4, "(4F12.5)", "(4F12.2)");
      Out(" -> Absorption Chebychev coefficients for horizontal variable ");
      Slot_Lines(p, 17, 6, "(6F12.2)", "(6F12.2)");
      Slot_Lines(p, 23, 6, "(6F12.2)", "(6F12.2)");
      Out(" -> Absorption Chebychev coefficients for vertical variable ");
      Slot_Lines(p, 29, 6, "(6F12.2)", "(6F12.2)");
      Slot_Lines(p, 35, 6, "(6F12.2)", "(6F12.2)");
      Out(" ");
      return;
    case 2:
      Out("");
      Out(" =>  Absorption Coefficients for pseudo-spherical correction ");
      Slot_Lines(p, 13, 6, "(6F12.5)", "(6F12.2)");
      return;
    default:
      return;
  }
}

// The two rows cover slots 1 to 12, directly below the absorption block. A Det_Eff other than 0 or
// 1 prints nothing.
void Write_Efficiency(int p) {
  const auto& pt = Pattern(p);
  if (pt.Det_Eff == 0) {
    Out("");
    Out(" => No Efficiency correction (just use 1/cos(Nu))");
  } else if (pt.Det_Eff == 1) {
    Out("");
    Out(" => Detector Efficiency correction coefficients and codes");
    if (pt.Job == 0 || pt.Job == 2) Out(" -> The First coefficient is the synchrotron polarisation: rho ");
    Slot_Lines(p, 1, 6, "(6F12.5)", "(6F12.2)");
    Slot_Lines(p, 7, 6, "(6F12.5)", "(6F12.2)");
  }
}

}  // namespace

void Write_Laue_Models(int p) {
  Write_Intensity_Files(p);
  Write_Spectrum(p);
  Write_Absorption(p);
  Write_Efficiency(p);
}

}  // namespace Setup_Run

// The integrated-intensity file of a phase: its header, the orientation matrix and the
// propagation vectors, then one observation per data line read with the file's own format,
// stored from the top of the pattern's reflection arrays down, with its status, weight terms
// and the sums the agreement factors rest on.  Flipping ratios take their own line layout.
#include <algorithm>
#include <cmath>
#include <string>

#include "crystal/QZTV_Reflections.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Reflection_Placement.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "magnetic/QZTV_Reflections_Magnetic.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/format_parse.h"
#include "platform/units.h"

using Engine_Units::Out_Unit;

namespace Integrated_Intensities {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;
namespace qs = QZTV_Strings;

namespace {

// Header lines are taken from this unit through FindFMT and data lines through the Unit_15_File
// object, so the two line counters have to be reconciled by hand once the header is done.
constexpr int Unit = 15;

const char* Extinction_Model_Name(int model) {
  switch (model) {
    case 1:
      return "Shelx-like Isotropic";
    case 2:
      return "Becker-Coppens Gaussian";
    case 3:
      return "Becker-Coppens Lorentzian";
    case 4:
      return "Shelx-like Anisotropic";
    default:
      return "No correction";
  }
}

// The number of reals a read format holds: the repeat counts of its f descriptors.
int Count_Reals(const std::string& format) {
  // Only the text inside the outermost parentheses is scanned, and a format without a proper pair
  // of them counts as holding no reals.
  const std::size_t open = format.find('('), close = format.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close <= open) return 0;
  const std::string body = format.substr(open + 1, close - open - 1);
  int n = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != 'f' && body[i] != 'F') continue;
    // The repeat count is the text between the last comma before the f and the f itself. In
    // (3i4,2f8.2,i4,3f8.2) the two f descriptors give 2 and 3, so the result is 5; the i fields
    // are not counted.
    const std::size_t comma = body.rfind(',', i);
    int repeat = 1;
    if (comma != std::string::npos && i > comma + 1) {
      int r = 0;
      // Text that is not purely digits and blanks, such as the "2(" of a nested group, leaves the
      // repeat at 1.
      if (platform::List_Read(body.substr(comma + 1, i - comma - 1), r) == 0 &&
          body.substr(comma + 1, i - comma - 1).find_first_not_of("0123456789 ") == std::string::npos)
        repeat = r;
    }
    n += repeat;
  }
  return n;
}

// The format completed so that `wanted` reals are read: ",mf8.0)" in place of its ")".
void Complete_Format(std::string& format, int reals, int wanted, const char* warning) {
  // A format that already holds enough reals is left as it is, wider ones included. Otherwise the
  // shortfall is appended: with 2 reals found and 5 wanted, (3i4,2f8.2,i4) becomes
  // (3i4,2f8.2,i4,3f8.0).
  if (reals >= wanted) return;
  const std::size_t close = format.rfind(')');
  format = format.substr(0, close) + "," + std::to_string(wanted - reals) + "f8.0)";
  Run_IO::Write_Screen_Line(warning);
  Run_IO::Write_Screen_Line(" WARNING: The format has been changed accordingly to: " + std::string(qs::Trim(format)));
}

// The next data line through FindFMT, its fields decoded into the items.  A line that cannot be
// read stops the run with the file and the line (FindFMT counts the header from 2, the format
// line being line 2 for it).
template <class... A>
void Header_Line(const Reflection_Input::Unit_15_File& f, int format_line, std::string_view descriptor, A&... items) {
  std::string line, format;
  qs::FindFMT(Unit, line, descriptor, format);
  if (qs::FindFMT_Status == 0) platform::Read(line, format, items...);
  if (qs::FindFMT_Status == 0) return;
  Reflection_Input::Unit_15_File at = f;
  at.line_number = format_line + qs::FindFMT_Line_Number - 2;
  at.Stop_At_Line(qs::FindFMT_Status == platform::IOSTAT_END
                      ? " => The integrated intensity file ends before its header lines do"
                      : " => Error reading a header line of the integrated intensity file");
}

void Forbidden_Line(int h, int k, int l, int cod) {
  Write(Out_Unit, "(A,3I4,A,I2,A)", " -> Reflection: (", h, k, l, ")  of domain ", cod, " is forbidden (excluded)");
}

}  // namespace

float Powder_Cluster_Factor(int jtyp, float C, float kappa, float muR, float s, float cos_theta) {
  // Both s and cos_theta divide here, so neither may be 0. With muR = 0 the exponential is 1 and
  // only the Lorentz part 1 / (2 s cos_theta) is left: s = 0.25 and cos_theta = 0.866 give 2.309.
  float A = std::exp((0.0927f + 0.375f * s) * muR * muR - (1.7133f - 0.0368f * s) * muR) / (2.0f * s * cos_theta);
  if (jtyp == 0 || jtyp == 2) {
    // As s is sin^2(theta), 1 - 2s is cos(2theta) and q its square. A positive kappa takes
    // precedence and C is then ignored; with both 0 the term is 1. For s = 0.25, q is 0.25, so C =
    // 1 multiplies by 1.25 and kappa = 0.5 by 0.625.
    const float q = (1.0f - 2.0f * s) * (1.0f - 2.0f * s);
    A *= kappa > 0.0f ? (1.0f - kappa) + kappa * q : 1.0f + C * q;
  }
  return A;
}

// Phases of a pattern have to be read in ascending order, because the place of this block follows
// from the Nobs_Phase of the phases before it. The header decides the layout of the data lines;
// each line then fills one row and adds to the sums, and the sums are completed after the last
// line, once the type of data can be applied to the whole block.
void Read_Integrated_Intensities(int p, int ph) {
  auto& pt = Pattern(p);
  auto& phase = Phase(ph);
  auto& pp = Phase_Pattern(ph, p);
  auto& data = pp.Integrated;
  // n_before is the number of observation rows already taken at the top of the arrays, n_other the
  // number of reflection rows (NREF) of the earlier phases; the second serves only the check that
  // the arrays are not overfilled.
  int n_before = 0, n_other = 0;
  for (int j = 1; j < ph; ++j) {
    n_before += Phase_Pattern(j, p).Integrated.Nobs_Phase;
    n_other += Phase_Pattern(j, p).NREF;
  }
  int n = n_before;
  // The record is reset so that sums of an earlier read do not accumulate, but Chi2_Int has to
  // survive: it scales the variances when F data are converted to F2 at the end.
  const float chi2 = data.Chi2_Int;
  data = Engine_State::Integrated_Data_Record{};
  data.Chi2_Int = chi2;
  const bool half_wavelength = pp.Slots.Lcode[34] != 0 || pp.Slots.Value[34] > 1.0e-4f;
  // RMub is the cut in units of sigma below which an observation is left out of the sums. RMuc
  // acts as a switch: above 0.9 it lets Chi2_Int scale the variances of converted F data.
  const float RMub = pp.RMu[1], RMuc = pp.RMu[2];
  const int jtyp = pp.Jtyp, nvk = phase.Nvk;

  Run_IO::Open_Job_File(6, p, ph);
  if (Run_IO::IO_Error_Flag) Run_IO::Stop_With_Message(Run_IO::IO_Error_Message, 1);
  Reflection_Input::Bound_Unit_15_Lines();
  Reflection_Input::Unit_15_File f;
  f.name = Run_IO::Job_File_Name;
  // The file the search found is the one named, on the screen and in the listing.
  std::string& read = pt.Reflection_Files_Read;
  // The commas put around both strings make whole names match: with "ba.int" in the list, a new
  // "a.int" is still added, though it is a substring of the other.
  if (("," + read + ",").find("," + f.name + ",") == std::string::npos) read += (read.empty() ? "" : ",") + f.name;

  // Title and format.
  std::string title, line, format;
  f.Next(title);
  // Lines between the title and the format are passed over until one starts with "(" and ends with
  // ")" once stripped. Complete_Format counts on that closing parenthesis being there.
  for (;;) {
    if (!f.Next(line)) {
      Reflection_Input::Unit_15_File at = f;
      ++at.line_number;
      at.Stop_At_Line(" => Error reading the format item in the integrated intensity file: no line \"(...)\" gives it");
    }
    line = std::string(qs::Strip(line));
    if (!line.empty() && line.front() == '(' && line.back() == ')') break;
  }
  format = line;
  const int format_line = f.line_number;
  qs::FindFMT_Reset(2);

  // Header.
  int itypdata = 0, ipow = 0;
  // Two fields change meaning with the data. Lambda is the sine of the bank angle for T.O.F.
  // powder, and polarp is muR for a constant-wavelength cluster but the polarisation of beam + for
  // flipping ratios.
  Header_Line(f, format_line, "fiiffiii", data.Lambda, itypdata, ipow, data.polarp, data.polarm, data.UB_mat, data.Ext_Coef_Code,
              data.Nuc_Flag);
  // An unknown code falls back to 0, which leaves the extinction columns as the data line gives
  // them.
  if (data.Ext_Coef_Code < 0 || data.Ext_Coef_Code > 4) data.Ext_Coef_Code = 0;
  const bool flipping = itypdata == 2;
  // Clearing ipow keeps flipping ratios out of the cluster branches, both here in the header,
  // where itypdata would be reset to 0, and in the data loop, where ICOD would be set to 1.
  if (flipping) ipow = 0;
  Write(Out_Unit, "(A)",
        flipping ? " => Header of the Flipping Ratios file:" : " => Header of the Integrated Intensity file:");
  Write(Out_Unit, "(A,A)", " -> File: ", f.name);
  Write(Out_Unit, "(A,A)", " -> Title: ", qs::Padded(title, 120));
  Write(Out_Unit, "(A,A)", " -> Format of data: ", qs::Padded(format, 60));
  const int reals = Count_Reals(format);
  int columns = 0;
  // The width is taken from the format as given in the file, before it may be completed; the text
  // of a data line beyond it is kept in extraSXinfo.
  qs::NumCol_from_NumFmt(format, columns);

  // Powder clusters take the X-ray powder line only with Jtyp 0: clusters of other data keep
  // C = kappa = 0 (no polarisation term) and, for electrons and time of flight, muR = 0.
  float C = 0.0f, kappa = 0.0f, muR = 0.0f;
  if (jtyp == -1) {
    if (ipow == -2) {
      Write(Out_Unit, "(A,F8.4)", " -> T.O.F. Powder data, Sin(Theta_BANK) : ", data.Lambda);
    } else {
      Write(Out_Unit, "(A)", " -> T.O.F. Single Xtal data ");
      Write(Out_Unit, "(A,A)", " -> Extinction correction of type: ", qs::Padded(Extinction_Model_Name(phase.Ext_Model), 25));
    }
  } else if (jtyp == 4) {
    Write(Out_Unit, "(A,F10.5)", " -> Electron diffraction single crystal data, wavelength (Angstr.): ", data.Lambda);
  } else {
    muR = data.polarp;
    Write(Out_Unit, "(A,F8.4)", " -> Wavelength (Angstr.): ", data.Lambda);
    if (ipow == 2) Write(Out_Unit, "(A,F8.4)", " -> Absorption ( muR   ): ", data.polarp);
  }
  // Cluster data are intensities whatever the header says, so itypdata is forced to 0 and the
  // conversion from F to F2 at the end is not applied to them. The extra X-ray line has to be read
  // here, ahead of the matrix and the vectors, and its muR replaces the one taken from polarp.
  if (std::abs(ipow) > 1) {
    itypdata = 0;
    if (jtyp == 0) {
      Header_Line(f, format_line, "fff", C, kappa, muR);
      Write(Out_Unit, "(A)", " -> X-ray Powder data:");
      Write(Out_Unit, "(A,F8.4)", "                     cos2(2theta_monok)=", C);
      Write(Out_Unit, "(A,F8.4)", "                  Polarization constant=", kappa);
      Write(Out_Unit, "(A,F8.4)", "             Absorption correction(muR)=", muR);
    } else if (jtyp == -1) {
      // The bank angle is converted once: a value still in degrees (above 2) becomes
      // 2 sin(2theta_B / 2), as the control file stores it.
      float& bank = pt.Global.Value[8];
      // A bank at 90 degrees becomes 1.4142. Since 2 sin cannot exceed 2, a value already
      // converted is left alone when another phase of the pattern is read.
      if (bank > 2.0f) bank = 2.0f * QZTV_Math_General::Sind_sp(bank / 2.0f);
    }
  }
  data.Itypdata = itypdata;
  pp.iPow = ipow;
  if (data.UB_mat == 1)
    for (auto& row : phase.Phase_UB_Matrix) Header_Line(f, format_line, "fff", row[0], row[1], row[2]);

  std::string type = itypdata == 1 ? " F and Sig(F) have been converted to F2, Sig(F2)"
                     : flipping    ? " Flipping Ratios  R= I+/I- have been input"
                     : ipow == 1   ? " F2 and Sig(F2) have been input (from powder or twinned crystal)"
                                   : " F2 and Sig(F2) have been input";
  if (ipow == 2) type = " Powder integrated intensities of peak-clusters (C.W.)";
  if (ipow == -2) type = " Powder F^2 of peak-clusters (T.O.F.)";
  Write(Out_Unit, "(A,A)", " -> Type of data: ", type);
  if (flipping) {
    // A polarisation of 0 is taken as not given and means a fully polarised beam.
    if (std::abs(data.polarp) < 1.0e-5f) data.polarp = 1.0f;
    if (std::abs(data.polarm) < 1.0e-5f) data.polarm = 1.0f;
    Write(Out_Unit, "(A,F8.4)", "   Polarization degree of beam +: ", data.polarp);
    Write(Out_Unit, "(A,F8.4)", "   Polarization degree of beam -: ", data.polarm);
    // The wanted number includes the ratio and its deviation: 7 is these two plus five reals, and
    // 8 adds the one more that a line with nuclear structure factors holds. For intensities the 5
    // below is F2, sigma and three reals.
    if (data.Nuc_Flag == 0) {
      Complete_Format(format, reals, 7,
                      " WARNING: For flipping ratio data the program expect to read 5 final real numbers");
    } else {
      Write(Out_Unit, "(A)", "   Nuclear structure factors read from input flipping-ratios file ");
      Complete_Format(format, reals, 8,
                      " WARNING: For flipping ratio data the program expect to read 6 final real numbers");
    }
  } else {
    Complete_Format(format, reals, 5,
                    " WARNING: For integrated intensity data the program expect to read 3 final real numbers");
  }
  if (data.UB_mat == 1) {
    const auto& U = phase.Phase_UB_Matrix;
    Write(Out_Unit, "(A,3F9.5)", " -> Orientation Matrix (UB): ", U[0]);
    Write(Out_Unit, "(29X,3F9.5)", U[1]);
    Write(Out_Unit, "(29X,3F9.5)", U[2]);
  }
  // A format the run time cannot use stops here, naming the file and its line.
  try {
    // The test comes after Complete_Format, so it applies to the format in the final form that the
    // data lines are read with.
    platform::Parse_Format(format);
  } catch (const platform::Format_Error&) {
    f.line_number = format_line;
    f.Stop(" => Unusable data format " + std::string(qs::Trim(format)));
  }

  // Propagation vectors.
  if (nvk != 0) {
    int count = 0;
    Header_Line(f, format_line, "i", count);
    if (count != nvk) Reflection_Input::Close_And_Stop(" Wrong number of k-vectors!! ");
    for (int i = 1; i <= count; ++i) {
      std::string vline, vformat;
      qs::FindFMT(Unit, vline, "ifff", vformat);
      int index = 0;
      Vec3 k{};
      // A vector line may carry its number in front or hold just the three components. In the
      // second case the position in the list serves as the number in the message.
      if (qs::FindFMT_Status != 0 || platform::Read(vline, vformat, index, k[0], k[1], k[2]) != 0) {
        index = i;
        if (platform::List_Read(vline, k[0], k[1], k[2]) != 0)
          Reflection_Input::Close_And_Stop(" Error reading the k-vectors!! ");
      }
      // The vectors of the file are only compared with those of the phase, and a difference of
      // 1e-4 or more gives a message without stopping. The indices computed below use the phase's
      // own values.
      const auto& given = phase.Kvec_Value[std::size_t(i - 1)];
      if (std::abs(k[0] - given[0]) >= 1.0e-4f || std::abs(k[1] - given[1]) >= 1.0e-4f ||
          std::abs(k[2] - given[2]) >= 1.0e-4f)
        Run_IO::Write_Message_Value(" Difference between read and supplied K-vectors: ", index, 0.0f, 1);
    }
  }
  // FindFMT counts the header lines from 2, the format line being taken as line 2.
  f.line_number = format_line + qs::FindFMT_Line_Number - 2;
  const float dmin = pp.Phase_Dlim;
  if (dmin > 0.001f) Write(Out_Unit, "(A,F7.4,A)", " => Only reflections with d > dmin: ", dmin, " Angstroms are considered");

  // Data lines.
  const bool fundamental_loop = nvk == 0;
  const float V = phase.Phase_Cell_Record.Cell_Volume;
  const auto& group = phase.Phase_Space_Group;
  while (f.Next(line)) {
    if (!line.empty() && (line[0] == '!' || line[0] == '#')) continue;
    // A blank line (or one of spaces) reads as 0 0 0, but it is no end mark: an editor leaves
    // one as easily inside the list as after it, and taken as the end it would drop every
    // reflection below it without a word.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    int h = 0, k = 0, l = 0, ivk = 0, cod = 0;
    float F2 = 0.0f, sigma = 0.0f, W = 0.0f, X = 0.0f, Y = 0.0f, T = 0.0f, U = 0.0f, Vn = 0.0f;
    int ios;
    try {
      // The number of variables in each call has to match the columns of that kind of file. The
      // flipping-ratio layout applies only without propagation vectors; Nuc_Flag adds its eighth
      // real, and T.O.F. data have one real more than constant wavelength.
      if (flipping && fundamental_loop)
        ios = data.Nuc_Flag != 0 ? platform::Read(line, format, h, k, l, F2, sigma, cod, W, X, Y, T, U, Vn)
                                 : platform::Read(line, format, h, k, l, F2, sigma, cod, W, X, Y, T, U);
      else if (fundamental_loop)
        ios = jtyp == -1 ? platform::Read(line, format, h, k, l, F2, sigma, cod, W, X, Y, T)
                         : platform::Read(line, format, h, k, l, F2, sigma, cod, W, X, Y);
      else
        ios = jtyp == -1 ? platform::Read(line, format, h, k, l, ivk, F2, sigma, cod, W, X, Y, T)
                         : platform::Read(line, format, h, k, l, ivk, F2, sigma, cod, W, X, Y);
    } catch (const platform::Format_Error&) {
      ios = 1;
    }
    // Only the line 0 0 0 ends the list before the file's end:
    // a line that cannot be read is no end of the list, and a value that is no number of the
    // kind is refused where it stands.
    if (ios != 0)
      f.Stop_At_Line(" => This reflection line cannot be read with the format " + std::string(qs::Trim(format)) +
                     " (only a line 0 0 0 ends the list)");
    // The vector number is part of the end mark: 0 0 0 with ivk = 1 is the satellite of the
    // origin, an ordinary reflection.
    if (h == 0 && k == 0 && l == 0 && ivk == 0) break;
    if (!std::isfinite(F2))
      f.Stop_At_Line(flipping ? " => The flipping ratio of this reflection is not a finite number"
                              : " => The intensity of this reflection is not a finite number");
    // A deviation of 0 is the file's way to give none (the cluster files the program writes
    // hold such rows): it is taken as the deviation below.  A negative one is no deviation.
    if (!std::isfinite(sigma) || sigma < 0.0f)
      f.Stop_At_Line(platform::Format("(A,G0.4)", " => The standard deviation of this reflection is negative or not a finite number: ",
                                      sigma));
    // The indices must fit the packed code, the vector number a vector of the phase.
    if (!Reflection_Input::Index_Packs(h) || !Reflection_Input::Index_Packs(k) || !Reflection_Input::Index_Packs(l))
      f.Stop(" => Reflection index outside -128 to 127");
    // This check protects the index ivk - 1 into the phase's vectors just below; ivk = 0 stands
    // for a fundamental reflection.
    if (ivk < 0 || ivk > nvk) f.Stop(" => Propagation-vector number outside 0 to Nvk");
    Vec3 H{float(h), float(k), float(l)};
    if (ivk != 0)
      for (int c = 0; c < 3; ++c) H[std::size_t(c)] += phase.Kvec_Value[std::size_t(ivk - 1)][std::size_t(c)];
    const float s = QZTV_Reflections::Hkl_Stl(H, phase.Phase_Cell_Record);
    // As s is sin(theta)/lambda, 0.5 / s is the d-spacing: s = 0.4 gives 1.25, dropped when dmin
    // is 1.3. The test precedes the increment of n, so a dropped line takes no row. With dmin = 0
    // nothing is dropped.
    if (dmin > 0.5f / s) continue;
    ++n;
    // Observations grow down from MaxREFLX while the reflection lists grow up from row 1, so the
    // first test stops the run before the two blocks meet.
    if (n + n_other > MaxREFLX || n_other + MaxPOINT + n - MaxREFLX < pt.NPTS) {
      platform::Close_Unit(Unit);
      Write(Out_Unit, "(A,I0)", " -> Too many reflections!!! More than :", MaxREFLX);
      Run_IO::Write_Message_Value(" Too many reflections, more than :", MaxREFLX, 0.0f, 1);
      Run_IO::Stop_With_Message(" Too many reflections ", 1);
    }
    // The first observation of the pattern goes to row MaxREFLX and the fifth to MaxREFLX - 4.
    // With 100 rows of earlier phases, this phase starts at MaxREFLX - 100.
    const int K = std::max(MaxREFLX - n, 0) + 1;
    // For clusters cod is no domain number: with propagation vectors it is the multiplicity stored
    // in MLT, so 0 counts as 1. For other data it must be a scale code from 0 to 24; anything else
    // becomes 0, and rows whose ICOD is 0 stay out of the sums.
    if (std::abs(ipow) == 2) {
      if (cod == 0) cod = 1;
      if (cod < 0) cod = 0;
    } else if (cod < 0 || cod > 24) {
      cod = 0;
    }
    IREFS(K, p) = Reflection_Input::Pack_Irefs(h, k, l, 1, ph);
    // FOBS holds whatever the file gives, F, F2 or a flipping ratio; only after the loop is F
    // turned into F2.
    FOBS(K, p) = F2;
    IHKL(K, p) = fundamental_loop ? 0 : ivk;
    extraSXinfo(K, p) = line.size() > std::size_t(columns)
                            ? std::string(qs::Field(line.substr(std::size_t(columns)), 60))
                            : std::string();
    if (!fundamental_loop) ICOD(K, p) = cod;
    const QZTV_Reflections::Vec3I hkl{h, k, l};
    if (fundamental_loop) {
      if (phase.Shubnikov_Flag) {
        const auto& mg = phase.Phase_Magnetic_Group;
        IHKL(K, p) = 2;
        ICOD(K, p) = cod;
        if (QZTV_Reflections::Hkl_Half_Parity(hkl, mg.Centring_Vectors, int(mg.Centring_Vectors.size()))) {
          Forbidden_Line(h, k, l, cod);
          ICOD(K, p) = 0;
        }
        // Both flags are true when the contribution is absent, not present. IHKL stays 2 unless
        // exactly one is absent: 1 is then magnetic only and 0 nuclear only.
        const bool nuclear = QZTV_Reflections::Hkl_Is_Absent_MGroup(hkl, mg);
        const bool magnetic = QZTV_Reflections::Magnetic_Hkl_Absent(hkl, mg);
        if (nuclear && !magnetic) {
          IHKL(K, p) = 1;
          ICOD(K, p) = -cod;
        } else if (!nuclear && magnetic) {
          IHKL(K, p) = 0;
        }
      } else if (QZTV_Reflections::Hkl_Is_Absent(hkl, group) && (phase.Jbt == 0 || phase.Jbt == 4 || phase.Jbt == 10)) {
        // A nuclear extinction in a phase with a magnetic part may still carry magnetic intensity,
        // so the row is kept with a negative code: domain 3 is stored as -3. Being nonzero it
        // still enters the sums. Without a magnetic part the code is 0 and the row is listed as
        // forbidden.
        if (phase.TimeRev_Flag == 1 || phase.MagMat != 0) {
          ICOD(K, p) = -cod;
        } else {
          ICOD(K, p) = 0;
          Forbidden_Line(h, k, l, cod);
        }
      } else {
        ICOD(K, p) = cod;
      }
      // Radiation of half the wavelength diffracts from 2h 2k 2l at the angle of h k l. IWW
      // therefore keeps the domain code only when the doubled indices are allowed: in a
      // body-centred group 1 0 0 is absent, but 2 0 0 can contribute to it.
      IWW(K, p) = half_wavelength && !(QZTV_Reflections::Hkl_Is_Absent({2 * h, 2 * k, 2 * l}, group) &&
                                       (phase.Jbt == 0 || phase.Jbt == 10))
                      ? cod
                      : 0;
    }
    // The replacement has to come before the sums, which divide by sigma. The substitute is 2.0
    // for a phase without propagation vectors and 0.001 for one with them.
    if (sigma < 1.0e-8f) sigma = fundamental_loop ? 2.0f : 0.001f;
    SIGM(K, p) = sigma;

    if (flipping) {
      // A ratio of 1 means no difference between the two beams, so the cut acts on the distance
      // from 1. With R = 0.9, sigma = 0.02 and RMub = 3, the distance 0.1 passes the limit 0.06.
      const float r1 = std::abs(F2 - 1.0f);
      if (r1 >= RMub * sigma && ICOD(K, p) != 0) {
        data.SumR += F2;
        data.SumRw += (F2 / sigma) * (F2 / sigma);
        data.SumF2 += r1;
        data.SumF2w += (r1 / sigma) * (r1 / sigma);
        data.MeanVariance += sigma * sigma;
        ++data.Nobserv;
      }
    } else if (F2 >= RMub * sigma && ICOD(K, p) != 0) {
      ++data.Nobserv;
      data.SumF2 += F2;
      data.SumF2w += (F2 / sigma) * (F2 / sigma);
      data.MeanVariance += sigma * sigma;
      if (!fundamental_loop) {
        const bool fund = ivk == 0;
        ++(fund ? data.Nobs_Fund : data.Nobs_Sat);
        (fund ? data.SumF2_Fund : data.SumF2_Sat) += F2;
        (fund ? data.SumF2w_Fund : data.SumF2w_Sat) += (F2 / sigma) * (F2 / sigma);
      }
    }
    REFS(K, 4, p) = s;
    if (pp.Irf == -4) {
      ASFA(K, p) = W;
      BSFA(K, p) = X;
    }
    // In a pattern of integrated intensities the limits are widened to take in each reflection,
    // and are here in sin(theta)/lambda, not in degrees.
    if (fundamental_loop && pt.Integrated_Pattern) {
      pt.Thmin = std::min(pt.Thmin, s);
      pt.Thmax = std::max(pt.Thmax, s);
    }

    if (std::abs(ipow) > 1) {
      ICOD(K, p) = 1;
      if (ipow == 2) {
        MLT(K, p) = fundamental_loop ? QZTV_Reflections::Hkl_Multiplicity(hkl, group, true) : cod;
        // A wavelength too long for the cell would make the square root below undefined: lambda =
        // 1.54 with s = 0.7 gives 1.162 and stops the run, while s = 0.5 gives 0.593.
        const float sin2 = data.Lambda * data.Lambda * s * s;
        if (sin2 > 1.0f) {
          const std::string text = platform::Format(
              "(A,3F6.2)", " Error in the list of reflections (sin^2(Theta) > 1, Check unit cell!)  Reflection:", H);
          Write(Out_Unit, "(A,A)", " -> ", text);
          Run_IO::Write_Screen_Line(text);
          Reflection_Input::Close_And_Stop(" Error in the list of reflections ");
        }
        REFS(K, 1, p) = float(MLT(K, p)) * Powder_Cluster_Factor(jtyp, C, kappa, muR, sin2, std::sqrt(1.0f - sin2));
      } else {
        REFS(K, 1, p) = 1.0f;
        if (!fundamental_loop) MLT(K, p) = cod;
      }
    } else {
      // The three coefficients are the last reals of the line and go to columns 1 to 3. Without a
      // matrix the first real is GAM; with one, GAM is computed and the others move one place
      // forward. Nuclear structure factors, when present, stand just before the coefficients and
      // go to columns 5 and 6.
      if (flipping && fundamental_loop) {
        Vec3 bc{X, Y, T};
        if (data.UB_mat == 0) {
          GAM(K, p) = W;
          if (data.Nuc_Flag != 0) {
            bc = {T, U, Vn};
            REFS(K, 5, p) = X;
            REFS(K, 6, p) = Y;
          }
        } else {
          const auto& M = phase.Phase_UB_Matrix;
          Vec3 u{};
          for (int i = 0; i < 3; ++i)
            u[std::size_t(i)] =
                M[std::size_t(i)][0] * float(h) + M[std::size_t(i)][1] * float(k) + M[std::size_t(i)][2] * float(l);
          // This is the squared sine of the angle between the rotated reflection and the third
          // axis: u = (1, 0, 1) gives 1 - 1/2 = 0.5.
          GAM(K, p) = 1.0f - u[2] * u[2] / (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
          bc = {W, X, Y};
          if (data.Nuc_Flag != 0) {
            bc = {Y, T, U};
            REFS(K, 5, p) = W;
            REFS(K, 6, p) = X;
          }
        }
        for (int c = 0; c < 3; ++c) REFS(K, c + 1, p) = bc[std::size_t(c)];
      } else if (jtyp != -1) {
        REFS(K, 1, p) = W;
        REFS(K, 2, p) = X;
        REFS(K, 3, p) = Y;
      } else {
        REFS(K, 5, p) = W;
        if (fundamental_loop) REFS(K, 6, p) = Y;
        // X is 2theta in degrees, halved here for the sine and used whole for the cosine below. It
        // must not be 0, since the sine divides. With T = 1, W = 2, V = 100 and X = 90, column 1
        // is 16000 / (10000 * 0.5) = 3.2.
        const float sh = std::sin(X / 2.0f * 0.017453292f);
        REFS(K, 1, p) = 1000.0f * T * W * W * W * W / (V * V * sh * sh);
        const float c = std::cos(X * 0.017453292f);
        if (phase.Ext_Model == 2) {
          REFS(K, 2, p) = BC_Gaussian_A(c);
          REFS(K, 3, p) = BC_Gaussian_B(c);
        } else if (phase.Ext_Model == 3) {
          REFS(K, 2, p) = BC_Lorentzian_A(c);
          REFS(K, 3, p) = BC_Lorentzian_B(c);
        }
      }
      // A nonzero code replaces the three columns just read by values computed from the cell and
      // wavelength. For lambda = 1 and s = 0.5, theta is 30 degrees, g is 0.866 and c is 0.5; the
      // absolute value guards against rounding when g is close to 1.
      if (fundamental_loop && jtyp != -1 && data.Ext_Coef_Code != 0) {
        const float theta = std::asin(data.Lambda * s), g = std::sin(2.0f * theta);
        REFS(K, 1, p) = 2000.0f * data.Lambda * data.Lambda * data.Lambda / (g * V * V);
        const float c = std::sqrt(std::abs(1.0f - g * g));
        // These codes are not numbered like Ext_Model: Gaussian is 1 here and 2 there, Lorentzian
        // 2 here and 3 there. Codes 3 and 4 change column 1 only.
        if (data.Ext_Coef_Code == 1) {
          REFS(K, 2, p) = BC_Gaussian_A(c);
          REFS(K, 3, p) = BC_Gaussian_B(c);
        } else if (data.Ext_Coef_Code == 2) {
          REFS(K, 2, p) = BC_Lorentzian_A(c);
          REFS(K, 3, p) = BC_Lorentzian_B(c);
        }
      }
    }
  }

  if (n <= 0) {
    platform::Close_Unit(Unit);
    Run_IO::Write_Screen_Line(" No reflection read: Probably the format given in the INT file is wrong");
    Run_IO::Write_Screen_Line(" The used format is: " + std::string(qs::Trim(format)));
    Run_IO::Write_Screen_Line(
        " Remember that, even if not given, the program expect to read four real numbers after  F^2  & Sigma(F^2)");
    Run_IO::Write_Screen_Line(
        " In the case of flipping ratio data, the program expect to read five/six real numbers after  F^2  & "
        "Sigma(F^2)");
    Run_IO::Stop_With_Message(" Zero reflections!! ", 1);
  }
  // Later phases find their own start from this count. With MaxREFLX = 1000, n_before = 100 and n
  // = 150, the block is rows 851 to 900, the first line read being in row 900.
  data.Nobs_Phase = n - n_before;
  const int first = MaxREFLX - n + 1, last = MaxREFLX - n_before;

  if (itypdata == 0) {
    for (int K = first; K <= last; ++K) {
      // The same cut as in the reading loop; for RMub of 0 or more it also keeps negative
      // intensities away from the square root.
      if (!(FOBS(K, p) >= RMub * SIGM(K, p) && ICOD(K, p) != 0)) continue;
      const float F = std::sqrt(FOBS(K, p));
      data.SumF += F;
      (IHKL(K, p) == 0 ? data.SumF_Fund : data.SumF_Sat) += F;
    }
  } else if (itypdata == 2) {
    data.SumF = data.SumF2;
  } else if (itypdata == 1) {
    // F and sigma(F) read: their sums become those of F; F^2 and its deviation replace them.
    data.SumF = data.SumF2;
    // The sums of F have to be copied before the next line clears the fields they were collected
    // in.
    data.SumF_Fund = data.SumF2_Fund;
    data.SumF_Sat = data.SumF2_Sat;
    data.SumF2 = data.SumF2w = data.SumF2_Fund = data.SumF2w_Fund = data.SumF2_Sat = data.SumF2w_Sat = 0.0f;
    data.MeanVariance = 0.0f;
    // Going down from last follows the order of the file, so the exclusions are listed in that
    // order.
    for (int K = last; K >= first; --K) {
      const float F = FOBS(K, p);
      if (F < 0.0f) continue;
      // The deviation follows from d(F^2) = 2F dF: F = 10 with sigma 2 gives 100 with sigma 40.
      // The cut is then stricter than on F: with RMub = 3, 10 passes against 6, but 100 fails
      // against 120.
      const float s2 = 2.0f * F * SIGM(K, p), F2 = F * F;
      SIGM(K, p) = s2;
      FOBS(K, p) = F2;
      if (F2 >= RMub * s2 && ICOD(K, p) != 0) {
        data.SumF2 += F2;
        data.MeanVariance += s2 * s2;
        // w is a variance, not a weight, hence the division below; Chi2_Int enlarges it when above
        // 1.
        float w = pt.Iwg == 1 ? 1.0f : s2 * s2;
        if (RMuc > 0.9f && data.Chi2_Int > 0.1f) w *= data.Chi2_Int;
        data.SumF2w += F2 * F2 / w;
        const bool fund = IHKL(K, p) == 0;
        (fund ? data.SumF2_Fund : data.SumF2_Sat) += F2;
        (fund ? data.SumF2w_Fund : data.SumF2w_Sat) += F2 * F2 / w;
      } else {
        const auto i = Reflection_Input::Decode_Irefs(IREFS(K, p));
        // The code is printed before it is cleared, and without its sign, because magnetic-only
        // rows hold the negative domain number.
        Write(Out_Unit, "(A,3I4,A,I2,A,F5.1,A)", " -> Reflection: (", i.h, i.k, i.l, ")  of domain ", std::abs(ICOD(K, p)),
              " is excluded because fobs < ", RMub, "*sigma");
        ICOD(K, p) = 0;
      }
    }
  }
  platform::Close_Unit(Unit);
  // Without observations there is no mean variance: it stays 0 and the unit weights are
  // left as they are.
  if (data.Nobserv > 0) {
    data.MeanVariance /= float(data.Nobserv);
    // With unit weights the weighted sums are brought to the scale of 1/MeanVariance, the weight
    // that the listing below announces; a zero variance leaves them unscaled.
    if (pt.Iwg == 1 && data.MeanVariance > 0.0f) {
      data.SumF2w /= data.MeanVariance;
      if (nvk != 0) {
        data.SumF2w_Fund /= data.MeanVariance;
        data.SumF2w_Sat /= data.MeanVariance;
      }
    }
  }

  Write(Out_Unit, "(A,F4.1,A)", " -> Reflections included only when F2>", RMub, "* sF2");
  Write(Out_Unit, "(A,I6,A,I10)", " -> Nobserv (I>n*sigma): ", data.Nobserv,
        " -> Total Number of reflections: ", data.Nobs_Phase);
  Write(Out_Unit, "(A,F12.1,A,F12.1,A,F12.1)", " -> SumF:", data.SumF, " SumF2:", data.SumF2, " SumF2w:", data.SumF2w);
  Write(Out_Unit, "(/,A)", " => Weighting Scheme:");
  if (pt.Iwg == 1) {
    Write(Out_Unit, "(A)", " => Normalized Unit(equal) weight for all reflections: w=1.0/MeanVariance");
    Write(Out_Unit, "(A,F12.1)", "    Mean Variance for unit Weighting:", data.MeanVariance);
  } else if (pt.Iwg == 2) {
    Write(Out_Unit, "(A,/)", " => Modified weight: w(H)=1.0/(Variance(GobsH)+0.01*GcalH)");
  } else {
    Write(Out_Unit, "(A,/)", " => Conventional weight: w(H)=1.0/Variance(GobsH)");
  }
}

}  // namespace Integrated_Intensities

// The powder-profile CIF of a pattern: the instrument and specimen template, the radiation, the
// agreement factors, the observed and calculated profile point by point and the reflections.
#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Cif_Files.h"
#include "engine/exchange/Cif_Rows.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Cif_Files {

using namespace Engine_State;
using Run_Dimensions::REFS;

namespace {

// The instrument and specimen lines; "" stands for a blank line.  Each is written 92 wide.
const char* const Instrument_Template[] = {
    "#==============================================================================",
    "# 9. INSTRUMENT CHARACTERIZATION",
    "",
    "_exptl_special_details",
    "; ?",
    ";",
    "",
    "# if regions of the data are excluded, the reason(s) are supplied here:",
    "_pd_proc_info_excluded_regions",
    "; ?",
    ";",
    "",
    "# The following item is used to identify the equipment used to record",
    "# the powder pattern when the diffractogram was measured at a laboratory",
    "# other than the authors' home institution, e.g. when neutron or synchrotron",
    "# radiation is used.",
    "",
    "_pd_instr_location",
    "; ?",
    ";",
    "_pd_calibration_special_details           # description of the method used",
    "                                          # to calibrate the instrument",
    "; ?",
    ";",
    "",
    "_diffrn_ambient_temperature    ?",
    "_diffrn_source                 ?",
    "_diffrn_source_target          ?",
    "_diffrn_source_type            ?",
    "_diffrn_measurement_device_type ?",  // a blank between tag and value, or the tag has none
    "_diffrn_detector               ?",
    "_diffrn_detector_type          ?  # make or model of detector",
    "",
    "_pd_meas_scan_method           ?  # options are 'step', 'cont',",
    "                                  # 'tof', 'fixed' or",
    "                                  # 'disp' (= dispersive)",
    "_pd_meas_special_details",
    ";  ?",
    ";",
    "",
    "# The following two items identify the program(s) used (if appropriate).",
    "_computing_data_collection        ?",
    "_computing_data_reduction         ?",
    "",
    "# Describe any processing performed on the data, prior to refinement.",
    "# For example: a manual Lp correction or a precomputed absorption correction",
    "_pd_proc_info_data_reduction      ?",
    "",
    "# The following item is used for angular dispersive measurements only.",
    "",
    "_diffrn_radiation_monochromator   ?",
    "",
    "# The following items are used to define the size of the instrument.",
    "# Not all distances are appropriate for all instrument types.",
    "",
    "_pd_instr_dist_src/mono           ?",
    "_pd_instr_dist_mono/spec          ?",
    "_pd_instr_dist_src/spec           ?",
    "_pd_instr_dist_spec/anal          ?",
    "_pd_instr_dist_anal/detc          ?",
    "_pd_instr_dist_spec/detc          ?",
    "",
    "# 10. Specimen size and mounting information",
    "",
    "# The next three fields give the specimen dimensions in mm.  The equatorial",
    "# plane contains the incident and diffracted beam.",
    "",
    "_pd_spec_size_axial               ?       # perpendicular to",
    "                                          # equatorial plane",
    "",
    "_pd_spec_size_equat               ?       # parallel to",
    "                                          # scattering vector",
    "                                          # in transmission",
    "",
    "_pd_spec_size_thick               ?       # parallel to",
    "                                          # scattering vector",
    "                                          # in reflection",
    "",
    "_pd_spec_mounting                         # This field should be",
    "                                          # used to give details of the",
    "                                          # container.",
    "; ?",
    ";",
    "",
    "_pd_spec_mount_mode               ?       # options are 'reflection'",
    "                                          # or 'transmission'",
    "",
    "_pd_spec_shape                    ?       # options are 'cylinder'",
    "                                          # 'flat_sheet' or 'irregular'",
    "",
};

// Both ends of a region count as excluded: with a region from 20.0 to 22.5, x = 22.5 is out. The
// number of regions is also bounded by the capacity of the array.
bool Excluded(const Pattern_Record& pat, float x) {
  for (int k = 0; k < pat.Nex && k < Engine_Limits::IEXCL; ++k)
    if (x >= pat.Excluded_Regions[std::size_t(k)][0] && x <= pat.Excluded_Regions[std::size_t(k)][1]) return true;
  return false;
}

// The point rows: number, abscissa, observed with its deviation, calculated and background;
// points in excluded regions are left out, so the numbers show the gaps.
std::vector<std::string> Point_Rows(int n) {
  const auto& pat = Pattern(n);
  // The zero shift is subtracted from every abscissa printed; dtt1 is the divisor that turns the
  // abscissa into a d-spacing when Uni is 1.
  const float zero = pat.Global.Value[0], dtt1 = pat.Global.Value[1];
  std::vector<std::string> rows;
  for (int j = 1; j <= pat.NPTS; ++j) {
    const float x = Run_Dimensions::TXV(j, n);
    // The test uses the abscissa as stored, before the zero shift is taken off.
    if (Excluded(pat, x)) continue;
    std::string line = platform::Format("(I6)", j) + "   ";
    // With Uni 0, x = 20.05 and a zero of 0.05 print 20.0000. With Uni 1, x = 5010, a zero of 10,
    // Zero_i = 0 and dtt1 = 2500 print 2.0000. With Uni 2 the difference is multiplied by 1000, so
    // 0.025 prints 25.000. Any other Uni prints no abscissa, and Write_Profile_Cif then leaves out
    // its tag as well; the two must change together.
    if (pat.Uni == 0) line += platform::Format("(F8.4)", x - zero);
    else if (pat.Uni == 1) line += platform::Format("(F8.4)", (x - zero - pat.Zero_i) / dtt1);
    else if (pat.Uni == 2) line += platform::Format("(F10.3)", (x - zero) * 1000.0f);
    // The number and its gap take 9 characters and the widest abscissa 10, so column 20 leaves at
    // least one blank before the intensity.
    line.resize(20, ' ');
    // A negative variance is raised to zero before the root, which would otherwise give NaN. A
    // variance of 400 prints as a deviation of 20.
    line += std::string(QZTV_Strings::Trim(QZTV_Strings::Value_Sigma_Text(
                Run_Dimensions::Y(j, n), std::sqrt(std::max(Run_Dimensions::VAR(j, n), 0.0f)), 30))) +
            " " + platform::Format("(2F18.4)", Run_Dimensions::YC(j, n), Run_Dimensions::BK(j, n));
    // Short rows are filled to 132 characters; a longer one is kept whole, since a plain resize
    // would cut it.
    line.resize(std::max<std::size_t>(line.size(), 132), ' ');
    rows.push_back(line);
  }
  return rows;
}

// The reflections of the first wavelength; with excluded regions, only those inside the
// measured range and outside the regions.
std::vector<std::string> Reflection_Rows(int n) {
  const auto& pat = Pattern(n);
  const float zero = pat.Global.Value[0];
  int total = 0;
  // The reflections of all phases lie in one list per pattern, so its length is the sum over the
  // phase slots, capped at the size of the arrays.
  for (int p = 1; p <= Engine_Limits::NPHT; ++p) total += std::as_const(Phase_Pattern)(p, n).NREF;
  total = std::min(total, Run_Dimensions::MaxREFLX);
  std::vector<std::string> rows;
  for (int r = 1; r <= total; ++r) {
    const auto f = Reflection_Input::Decode_Irefs(Run_Dimensions::IREFS(r, n));
    // Reflections of further wavelengths would repeat the same indices.
    if (f.wavelength != 1) continue;
    const float t = REFS(r, 2, n);
    // The measured range is shifted by the zero: limits of 10 and 90 with a zero of 0.1 keep 9.9
    // to 89.9. Without excluded regions no range test is made at all.
    if (pat.Nex >= 1 && (Excluded(pat, t) || t < pat.Thmin - zero || t > pat.Thmax - zero)) continue;
    // The number of the propagation vector, counted from 1; a value outside the vector table sends
    // the reflection to the plain integer form below.
    const int m = Run_Dimensions::IHKL(r, n);
    // The stored phase is in radians and is printed in degrees.
    const float phase_deg = Run_Dimensions::PHASEN(r, n) * 57.29578f;
    // Clamped so that the lookup stays within the phase slots; the row still prints the phase
    // number as decoded.
    const int p = std::clamp(f.phase, 1, Engine_Limits::NPHT);
    if (Phase(p).Nvk != 0 && m >= 1 && m <= Engine_Limits::N_EQ) {
      const auto& k = Phase(p).Kvec_Value[std::size_t(m - 1)];
      // The propagation vector is added to the integer indices, so 1 0 0 with k = (0.5, 0, 0)
      // prints 1.50 0.00 0.00.
      rows.push_back(platform::Format("(3F7.2,2I3,2X,A,2X,2F14.4,F8.2,F10.5)", float(f.h) + k[0], float(f.k) + k[1],
                                      float(f.l) + k[2], Run_Dimensions::MLT(r, n), f.phase, "o",
                                      Run_Dimensions::FOBS(r, n), Run_Dimensions::FF(r, n), phase_deg, REFS(r, 4, n)));
    } else {
      // Both row forms must keep the same ten columns, in the order of the _refln tags in
      // Write_Profile_Cif.
      rows.push_back(platform::Format("(3I4,2I3,2X,A,2X,2F14.4,F8.2,F10.5)", f.h, f.k, f.l, Run_Dimensions::MLT(r, n),
                                      f.phase, "o", Run_Dimensions::FOBS(r, n), Run_Dimensions::FF(r, n), phase_deg,
                                      REFS(r, 4, n)));
    }
  }
  return rows;
}

// Widens a text to n characters but never cuts one that is already longer.
std::string Padded(const std::string& s, std::size_t n) { return QZTV_Strings::Padded(s, std::max(n, s.size())); }

}  // namespace

// Collects the lines in memory and writes them at the end, after the file has been opened. The
// job's list of blocks links successive calls: it tells whether this file already holds a block
// and which names are taken. The rows come from Point_Rows and Reflection_Rows, while the loop
// headers are added here, so tags and columns have to be kept in step.
void Write_Profile_Cif(const std::string& file_name, int n) {
  // A block of this file was written earlier in the job: this one follows it.
  auto& blocks = Job.Profile_Cif_Blocks;
  Rows::Block_Names names;
  for (const auto& b : blocks)
    if (b[0] == file_name) names.used.push_back(b[1]);
  // A name already used in this file means an earlier pattern wrote to it, and the flag then asks
  // for the new block to be appended.
  const int unit = Rows::Open_Cif(file_name, !names.used.empty());
  if (unit < 0) return;
  const auto& pat = Pattern(n);
  const auto& fig = Figures.Pattern[std::size_t(n)];
  const std::string name(QZTV_Strings::Strip(Run_IO::Data_File_Names(n)));
  const std::string block = names.Unique(name.empty() ? "profile" : name, n);
  // Recorded only after the file has opened, so a failed call leaves no entry that would make a
  // later one append. The last used name is the one Unique has just given.
  blocks.push_back({file_name, names.used.back()});

  Rows::Lines o;
  const std::string rule = "#" + std::string(46, '=');
  // The data_ line must precede all tags of the block. Without a data file name the block is
  // called after "profile" and its id stays a question mark.
  o.Add({" ", rule, platform::Format("(A,I3)", "# Powder diffraction pattern number ", n), rule, " ", "data_" + block, " ",
         name.empty() ? "_pd_block_id      ?" : "_pd_block_id    " + block});
  for (const char* l : Instrument_Template) o.Add(QZTV_Strings::Padded(l, 92));
  o.Add("     ");
  // Codes come in pairs: 0 and 2 are x-rays, 1 and 3 neutrons, 4 and -4 electrons. Any other code
  // leaves the probe out.
  switch (pat.Job) {
    case 0:
    case 2: o.Add("_diffrn_radiation_probe                x-rays "); break;
    case 1:
    case 3: o.Add("_diffrn_radiation_probe                neutrons "); break;
    case 4:
    case -4: o.Add("_diffrn_radiation_probe                electrons "); break;
    default: break;
  }
  if (pat.Uni == 0) o.Add(platform::Format("(A,F10.4)", "_diffrn_radiation_wavelength        ", pat.Lambda1));
  o.Add("     ");
  Rows::Add_Profile_Agreement(o, fig);
  const std::string blank79(79, ' ');
  o.Add({"  ", "_pd_proc_ls_background_function   ", ";   Helvorin Background function number  ", Padded(";", 79),
         blank79, Padded("_exptl_absorpt_process_details", 79), ";   Helvorin Absorption/surface roughness correction    ",
         Padded(" No correction is applied ?.", 79), Padded(";", 79), blank79, Padded("_pd_proc_ls_profile_function", 79),
         Padded(";", 79), Padded(";", 79), Padded("_pd_proc_ls_peak_cutoff 0.00500", 79),
         "_pd_calc_method  \"   Rietveld Refinement\" ", blank79, "#---- raw/calc data loop -----   "});
  // The 2theta range applies to Uni 0 only. The measured limits are written as they are and the
  // processed ones less the zero shift; a constant shift leaves the step unchanged.
  if (pat.Uni == 0) {
    const float zero = pat.Global.Value[0];
    auto R = [](const char* tag, float x) { return platform::Format("(A,F14.6)", tag, x); };
    o.Add({R("_pd_meas_2theta_range_min ", pat.Thmin), R("_pd_meas_2theta_range_max ", pat.Thmax),
           R("_pd_meas_2theta_range_inc ", pat.Step), R("_pd_proc_2theta_range_min ", pat.Thmin - zero),
           R("_pd_proc_2theta_range_max ", pat.Thmax - zero), R("_pd_proc_2theta_range_inc ", pat.Step)});
  }
  const std::vector<std::string> points = Point_Rows(n);
  // The rows are made first, so that a pattern with all its points excluded gets no empty loop.
  if (!points.empty()) {
    o.Add({" ", "loop_", "_pd_proc_point_id"});
    if (pat.Uni == 0) o.Add("_pd_proc_2theta_corrected   ");
    else if (pat.Uni == 1) o.Add("_pd_proc_d_spacing ");
    else if (pat.Uni == 2) o.Add("_pd_proc_energy_incident  ");
    // These three tags follow the order in which Point_Rows prints observed, calculated and
    // background.
    o.Add({"_pd_proc_intensity_total", "_pd_calc_intensity_total", "_pd_proc_intensity_bkg_calc", " "});
    o.text.insert(o.text.end(), points.begin(), points.end());
  }
  // Counts the rows written, not the points measured: 3000 points with 50 excluded give 2950. It
  // is written even when the count is zero.
  o.Add({platform::Format("(A,I7)", "_pd_proc_number_of_points", int(points.size())), " "});
  const std::vector<std::string> reflections = Reflection_Rows(n);
  if (!reflections.empty()) {
    for (const char* l : {"loop_", "      _refln_index_h", "      _refln_index_k", "      _refln_index_l",
                          "      _refln_mult", "      _pd_refln_phase_id", "      _refln_observed_status",
                          "      _refln_F_squared_meas", "      _refln_F_squared_calc", "      _refln_phase_calc",
                          "      _refln_d_spacing"})
      o.Add(QZTV_Strings::Padded(l, 31));
    o.text.insert(o.text.end(), reflections.begin(), reflections.end());
  }
  // The trailer goes last, and only the next call sends the collected lines to the file.
  Rows::Add_Trailer(o);
  o.Write_And_Close(unit);
}

}  // namespace Cif_Files

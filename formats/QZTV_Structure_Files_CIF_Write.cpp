// CIF writers: an empty powder-profile block and the structure report, short or as the
// template of a submission form whose unknown items are "?".
#include "formats/QZTV_Structure_Files.h"

#include "formats/QZTV_Structure_Files_Internal.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace QZTV_Structure_Files {

namespace {

// Builds CIF text in memory and then writes it out in one go: a powder-profile template, or a
// structure report filled from a cell, a space group and an atom list. Both public functions open
// the unit first and return if it is negative, then collect lines in a Writer and pass them to
// Write_Lines, which also closes the unit. Report_Kind selects the parts: 0 and 1 give the form
// for a single crystal or a powder, 2 and above end after the atoms. The order of the calls is the
// order of the file.
const std::string Blank = " ";  // an empty line is written as one blank
const std::string Separator = "#" + std::string(77, '=');

// Lines closing both writers, to test the character set of a file in transit.
const std::string Charset_Lines[4] = {
    "# The following lines are used to test the character set of files sent by     ",
    "# network email or other means. They are not part of the CIF data set.        ",
    "# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789              ",
    "# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ "};

bool Is_Blank_Char(char c) { return c == ' ' || c == '\t'; }

// A value as CIF writes it: bare where the syntax allows, else between quotes that the value
// does not close itself, else as a text field.  An empty value is unknown.
std::string CIF_Text(std::string_view v, bool always_quote = false) {
  // Stripping comes first, so a value of blanks alone counts as empty and the tests on the first
  // and last character see real text.
  v = QZTV_Strings::Strip(v);
  // This comes before always_quote is looked at, so an empty value gives a bare ?, which a reader
  // takes as unknown, and not an empty pair of quotes.
  if (v.empty()) return "?";
  const bool blank = std::any_of(v.begin(), v.end(), Is_Blank_Char);
  const std::string lower = QZTV_Strings::Lower_Case(v);
  // Left bare, these words would be read as keywords or as the unknown and inapplicable marks. A
  // text that really is "?" therefore goes out as '?', distinct from the bare mark for an empty
  // value.
  const bool reserved = lower.starts_with("data_") || lower.starts_with("save_") || lower == "loop_" ||
                        lower == "global_" || lower == "stop_" || v == "?" || v == ".";
  // A first character from this set would make a bare word look like a data name, a comment, a
  // quoted value or a text field. v[0] exists because empty values have already returned.
  const bool bad_start = std::string_view("_#$'\";[]").find(v[0]) != std::string_view::npos;
  if (!always_quote && !blank && !reserved && !bad_start) return std::string(v);
  for (const char q : {'\'', '"'}) {
    // A quote inside the value does harm only before a blank, the same rule by which Tokens closes
    // a value; a value ending in the quote is refused for it too. So a' b goes out as "a' b",
    // while a' b" c fails with both quotes and becomes a text field.
    bool closes = v.back() == q;
    for (std::size_t i = 0; i + 1 < v.size() && !closes; ++i) closes = v[i] == q && Is_Blank_Char(v[i + 1]);
    if (!closes) return q + std::string(v) + q;
  }
  // The leading line break puts the semicolon in the first column, where a text field must open,
  // and the last one makes any text appended by the caller start on a new line. One entry of
  // Writer can thus span several lines of the file.
  return "\n;" + std::string(v) + "\n;\n";
}

// Collects the report line by line. Nothing reaches the file until Write_Lines is given the
// finished vector, and the helpers check neither names nor the number of values in a row.
struct Writer {
  std::vector<std::string> lines;
  void Add(const std::string& l) { lines.push_back(l); }
  void Add(std::initializer_list<std::string> ls) {
    for (const auto& l : ls) lines.push_back(l);
  }
  // "?" in column `col` (38, or 35 for the chemical and powder items).
  void Item(const std::string& name, std::size_t col = 38, const std::string& after = "") {
    std::string l = name;
    // The name is padded to col - 1 characters, so a 10-character name at column 38 grows to 37
    // and the ? follows it. The second term keeps at least one blank after a name too long for the
    // column; without it the ? would join the name, or the name would be cut.
    l.resize(std::max(col - 1, name.size() + 1), ' ');
    Add(l + "?" + after);
  }
  void Items(std::initializer_list<const char*> names, std::size_t col = 38) {
    for (const char* n : names) Item(n, col);
  }
  // gap is the number of blanks between the ? and the note.
  void New_Item(const std::string& name, int gap = 3) { Item(name, 38, std::string(std::size_t(gap), ' ') + "# Not in version 2.0.1"); }
  // Writes a data name and an unknown text field below it. A caller that passes its own open or
  // close must keep the semicolon as first character, or the field will not open or close.
  void Text(const std::string& name, const std::string& open = "; ?", const std::string& close = ";") {
    Add({name, open, close});
  }
  void Texts(std::initializer_list<const char*> names) {
    for (const char* n : names) Text(n);
  }
  // A line with a comment and its continuations, each "#" under the first.
  void Commented(const std::string& first, std::initializer_list<const char*> more = {}) {
    Add(first);
    // When there are continuations, first must contain a #: its position gives their indent, and
    // without one the indent would be npos and the string could not be built.
    const std::size_t at = first.find('#');
    for (const char* m : more) Add(std::string(at, ' ') + m);
  }
  void Section(const std::string& heading) { Add({Blank, Separator, Blank, heading, Blank}); }
  // Writes only the head of a loop. The caller adds the rows afterwards, with one value for each
  // name in the same order, and may first add further names by hand.
  void Loop(std::initializer_list<const char*> names, bool indent = true) {
    Add("loop_");
    for (const char* n : names) Add((indent ? "    " : "") + std::string(n));
  }
};

// The block name of a data_ line: leading blanks dropped, inner blanks as "_".
std::string Block_Name(std::string_view code) {
  // A block name ends at the first white space, so "my phase" has to become my_phase to survive as
  // one word. Each inner blank gives its own underscore, and an empty code gives ?, hence the line
  // data_?.
  std::string name(QZTV_Strings::Strip(code));
  for (char& c : name)
    if (Is_Blank_Char(c)) c = '_';
  return name.empty() ? "?" : name;
}

// The six U of an anisotropic atom and their deviations; false for a kind that gives none.
bool U_Tensor(const Atom_Entry_Type& a, const Cell_Type& cell, QZTV_Cell_Metrics::Tensor6& u,
              QZTV_Cell_Metrics::Tensor6& su) {
  // The kind is compared without regard to case or outer blanks. The deviations go through the
  // same conversion as the values, so both end on the U scale. On false, u and su keep what the
  // caller put in them.
  const std::string kind = QZTV_Strings::Lower_Case(QZTV_Strings::Strip(a.Aniso_Kind));
  if (kind == "beta") {
    u = QZTV_Cell_Metrics::Beta_To_U(a.Aniso, cell);
    su = QZTV_Cell_Metrics::Beta_To_U(a.Aniso_Sigma, cell);
  } else if (kind == "u_ij") {
    u = a.Aniso;
    su = a.Aniso_Sigma;
  } else if (kind == "b_ij") {
    u = QZTV_Cell_Metrics::B_To_U(a.Aniso);
    su = QZTV_Cell_Metrics::B_To_U(a.Aniso_Sigma);
  } else {
    return false;
  }
  return true;
}

// The sign of the deviation is dropped, so a negative one counts by its size.
std::string VS(float value, float sigma) {
  return std::string(QZTV_Strings::Trim(QZTV_Strings::Value_Sigma_Text(value, std::fabs(sigma), 40)));
}

// Closes the unit as well, so it must be the last use of the unit on each path through a writer.
void Write_Lines(int unit, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) platform::Write_Line(unit, l);
  platform::Close_Unit(unit);
}

}  // namespace

void Write_CIF_Profile_Block(std::string_view File_Name, int Block_Number) {
  Init_Err_Structure_Files();
  const int unit = detail::Open_Writer_Unit(std::string(QZTV_Strings::Trim(File_Name)));
  if (unit < 0) return;
  Writer w;
  w.Add({"data_profile", Blank});
  // A number too wide for its three columns is written whole rather than as asterisks.
  const std::string number = platform::Format("(i3)", Block_Number);
  // Block 0 means no number and gives ?. In three columns 7 becomes "  7", while 1234 overflows to
  // *** and is replaced by its full digits; -100 needs four columns and takes the same way.
  w.Add(Block_Number == 0 ? "_pd_block_id      ?"
                          : "_pd_block_id       " + (number == "***" ? std::to_string(Block_Number) : number));
  // Seven names are followed by a row of seven question marks; a name added here needs another
  // mark in that row.
  w.Add({Blank, "loop_", "_pd_proc_point_id", "_pd_proc_2theta_corrected             # one of ",
         "_pd_proc_energy_incident              # these ", "_pd_proc_d_spacing                    # three",
         "_pd_proc_intensity_net", "_pd_calc_intensity_net ", "_pd_proc_ls_weight      ",
         "?     ?     ?     ?     ?     ?     ?", Blank});
  for (const std::string& l : Charset_Lines) w.Add(l);
  Write_Lines(unit, w.lines);
}

void Write_CIF_Report(std::string_view File_Name, int Report_Kind, std::string_view Block_Code, const Cell_Type& Cell,
                      const SpaceGroup_Type& SpG, const Atom_Set_Type& Atoms) {
  Init_Err_Structure_Files();
  const int unit = detail::Open_Writer_Unit(std::string(QZTV_Strings::Trim(File_Name)));
  if (unit < 0) return;
  const int K = Report_Kind;
  // forms covers both submission templates, while single and powder select the parts that only one
  // of them has. The branches below alternate between these flags because the sections are shared:
  // moving a branch would put its items under another heading.
  const bool forms = K <= 1, single = K == 0, powder = K == 1;
  Writer w;

  // The banner for kind 0 already contains its data_global line, which is why the later test
  // leaves this kind out.
  if (K == 0)
    w.Add({std::string(78, '#'), "###    CIF submission form for molecular structure report (Acta Cryst. C)  ###",
           std::string(78, '#'), Blank, Separator, "data_global", Separator, Blank});
  // These are comment lines only, so no data block has to be open yet; the structural report opens
  // its single block further down.
  if (K >= 2)
    w.Add({std::string(66, '#'), "###    CIF file from Tesvora, contains only structural data    ###",
           std::string(66, '#')});

  // Items stand only inside a data block: the forms without the banner open theirs here.
  if (forms && K != 0) w.Add("data_global");
  if (forms) {
    w.Add({"# PROCESSING SUMMARY (IUCr Office Use Only)", Blank});
    w.Item("_journal_data_validation_number");
    w.Add(Blank);
    w.Items({"_journal_date_recd_electronic", "_journal_date_to_coeditor", "_journal_date_from_coeditor",
             "_journal_date_accepted", "_journal_date_printers_first", "_journal_date_printers_final",
             "_journal_date_proofs_out", "_journal_date_proofs_in", "_journal_coeditor_name",
             "_journal_coeditor_code"});
    w.Text("_journal_coeditor_notes");
    w.Item("_journal_techeditor_code");
    w.Text("_journal_techeditor_notes");
    w.Items({"_journal_coden_ASTM", "_journal_name_full", "_journal_year", "_journal_volume", "_journal_issue",
             "_journal_page_first", "_journal_page_last", "_journal_paper_category", "_journal_suppl_publ_number",
             "_journal_suppl_publ_pages"});

    w.Section("# 1. SUBMISSION DETAILS");
    w.Add("_publ_contact_author_name            ?   # Name of author for correspondence");
    w.Text("_publ_contact_author_address             # Address of author for correspondence");
    w.Items({"_publ_contact_author_email", "_publ_contact_author_fax", "_publ_contact_author_phone"});
    w.Add(Blank);
    w.Text("_publ_contact_letter");
    w.Add(Blank);
    w.Items({"_publ_requested_journal", "_publ_requested_coeditor_name"});
    w.Add("_publ_requested_category             ?   # Acta C: one of CI/CM/CO/FI/FM/FO");

    w.Add({"#" + std::string(78, '='), Blank, "# 3. TITLE AND AUTHOR LIST", Blank});
    w.Text("_publ_section_title");
    w.Text("_publ_section_title_footnote", ";", ";");
    w.Add({Blank, "# The loop structure below should contain the names and addresses of all ",
           "# authors, in the required order of publication. Repeat as necessary.", Blank});
    w.Loop({"_publ_author_name", "_publ_author_footnote", "_publ_author_address"});
    // One record for the three names above: a bare ? for the author, then two text fields for
    // footnote and address.
    w.Add({"?                                   #<--'Last name, first name' ", "; ?", ";", "; ?", ";"});

    w.Section("# 4. TEXT");
    w.Text("_publ_section_synopsis", ";  ?");
    w.Text("_publ_section_abstract", "; ?", ";          ");
    w.Text("_publ_section_comment");
    w.Commented("_publ_section_exptl_prep      # Details of the preparation of the sample(s)",
                {"# should be given here. "});
    // The text field is added by hand, because Text writes it straight below the name and leaves
    // no room for the continued comment.
    w.Add({"; ?", ";"});
    w.Texts({"_publ_section_exptl_refinement", "_publ_section_references", "_publ_section_figure_captions",
             "_publ_section_acknowledgements"});

    w.Add({Blank, Separator, Blank, Separator,
           "# If more than one structure is reported, the remaining sections should be ",
           "# completed per structure. For each data set, replace the '?' in the",
           "# data_? line below by a unique identifier."});
  }

  // Written for every kind. In a form it ends the data_global block, so all items from here on
  // belong to the structure; in the short report it opens the only block.
  w.Add({Blank, "data_" + Block_Name(Block_Code), Blank});

  if (forms) {
    w.Section("# 5. CHEMICAL DATA");
    w.Text("_chemical_name_systematic");
    w.Items({"_chemical_name_common", "_chemical_formula_moiety", "_chemical_formula_structural",
             "_chemical_formula_analytical", "_chemical_formula_iupac", "_chemical_formula_sum",
             "_chemical_formula_weight", "_chemical_melting_point"},
            35);
    w.Commented("_chemical_compound_source         ?       # for minerals and ", {"# natural products"});
    w.Add(Blank);
    w.Loop({"_atom_type_symbol", "_atom_type_description", "_atom_type_scat_dispersion_real",
            "_atom_type_scat_dispersion_imag", "_atom_type_scat_source"});
    // The sixth name is added apart from the loop head because it carries a comment, and the row
    // accordingly has six marks.
    w.Add({"    _atom_type_scat_length_neutron       # include if applicable", "    ?    ?    ?    ?    ?      ?    "});
  }

  // Section 6: the group, its operators and the cell.
  w.Add({Blank, Separator, Blank});
  if (K == 1) w.Add("# 6. POWDER SPECIMEN AND CRYSTAL DATA");
  else if (K == 0 || K == 2) w.Add("# 6. CRYSTAL DATA");
  w.Add(Blank);
  w.Item("_symmetry_cell_setting");
  // Quotes are forced even for a symbol without blanks; an empty symbol still comes out as a bare
  // ?.
  w.Add("_symmetry_space_group_name_H-M       " + CIF_Text(SpG.HM_Symbol, true));
  w.Add("_symmetry_space_group_name_Hall      " + CIF_Text(SpG.Hall_Symbol, true));
  w.Add({Blank, "loop_", "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'"});
  // Both limits are needed: if there are fewer operator texts than the multiplicity, the list just
  // ends early and nothing is read past its end.
  for (int i = 1; i <= SpG.Multiplicity && i <= int(SpG.Operator_Texts.size()); ++i)
    w.Add(CIF_Text(SpG.Operator_Texts[std::size_t(i - 1)], true));
  w.Add(Blank);
  const char* cell_names[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                               "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  for (int k = 0; k < 6; ++k) {
    std::string l = cell_names[k];
    l.resize(37, ' ');
    // Entries 0 to 2 are the lengths and 3 to 5 the angles, so k = 4 reads Cell_Angles[1] for
    // beta. With the name padded to 37 characters, the value starts in column 38 like the marks of
    // Item.
    const float v = k < 3 ? Cell.Cell_Lengths[std::size_t(k)] : Cell.Cell_Angles[std::size_t(k - 3)];
    const float s = k < 3 ? Cell.Length_Sigmas[std::size_t(k)] : Cell.Angle_Sigmas[std::size_t(k - 3)];
    w.Add(l + std::string(QZTV_Strings::Strip(VS(v, s))));
  }
  // The name has 12 characters and the padding 19, which fills the 31 columns of the format
  // exactly; the volume follows right-aligned in 14 columns with four decimals and no deviation.
  w.Add(platform::Format("(a31,f14.4)", std::string("_cell_volume") + std::string(19, ' '), Cell.Cell_Volume));

  if (forms) {
    w.Items({"_cell_formula_units_Z", "_cell_measurement_temperature"});
    w.Text("_cell_special_details");
  }
  if (single) {
    w.Items({"_cell_measurement_reflns_used", "_cell_measurement_theta_min", "_cell_measurement_theta_max"});
    w.Add(Blank);
    w.Items({"_exptl_crystal_description", "_exptl_crystal_colour", "_exptl_crystal_size_max",
             "_exptl_crystal_size_mid", "_exptl_crystal_size_min", "_exptl_crystal_size_rad",
             "_exptl_crystal_density_diffrn", "_exptl_crystal_density_meas", "_exptl_crystal_density_method",
             "_exptl_crystal_F_000"});
  }
  if (powder) {
    w.Add({"# The next three fields give the specimen dimensions in mm.  The equatorial",
           "# plane contains the incident and diffracted beam.", Blank});
    w.Commented("_pd_spec_size_axial               ?       # perpendicular to ", {"# equatorial plane"});
    w.Commented("_pd_spec_size_equat               ?       # parallel to ", {"# scattering vector", "# in transmission"});
    w.Commented("_pd_spec_size_thick               ?       # parallel to ", {"# scattering vector", "# in reflection"});
    w.Add({Blank, "# The next five fields are character fields that describe the specimen.", Blank});
    w.Commented("_pd_spec_mounting                         # This field should be",
                {"# used to give details of the ", "# container."});
    w.Add({"; ?", ";"});
    w.Commented("_pd_spec_mount_mode               ?       # options are 'reflection'", {"# or 'transmission'"});
    w.Commented("_pd_spec_shape                    ?       # options are 'cylinder' ", {"# 'flat_sheet' or 'irregular'"});
    w.Item("_pd_char_particle_morphology", 35);
    w.Add({"_pd_char_colour                   ?       # use ICDD colour descriptions", Blank,
           "# The following three fields describe the preparation of the specimen.",
           "# The cooling rate is in K/min.  The pressure at which the sample was ",
           "# prepared is in kPa.  The temperature of preparation is in K.        ", Blank});
    // Column 35 lines these marks up with the powder items written by hand above.
    w.Items({"_pd_prep_cool_rate", "_pd_prep_pressure", "_pd_prep_temperature"}, 35);
  }
  if (forms) {
    w.Add({Blank, "# The next four fields are normally only needed for transmission experiments.", Blank});
    w.Items({"_exptl_absorpt_coefficient_mu", "_exptl_absorpt_correction_type", "_exptl_absorpt_process_details",
             "_exptl_absorpt_correction_T_min", "_exptl_absorpt_correction_T_max"});
    w.Section("# 7. EXPERIMENTAL DATA");
    w.Text("_exptl_special_details");
  }
  if (powder) {
    w.Add({Blank, "# The following item is used to identify the equipment used to record ",
           "# the powder pattern when the diffractogram was measured at a laboratory ",
           "# other than the authors' home institution, e.g. when neutron or synchrotron", "# radiation is used.",
           Blank});
    w.Text("_pd_instr_location");
    w.Commented("_pd_calibration_special_details           # description of the method used",
                {"# to calibrate the instrument"});
    w.Add({"; ?", ";"});
  }
  if (forms) {
    w.Add(Blank);
    w.Items({"_diffrn_ambient_temperature", "_diffrn_radiation_type", "_diffrn_radiation_wavelength",
             "_diffrn_radiation_source", "_diffrn_source", "_diffrn_source_target", "_diffrn_source_type"});
    w.Add(Blank);
    w.Items({"_diffrn_radiation_monochromator", "_diffrn_measurement_device_type", "_diffrn_measurement_method"});
    w.New_Item("_diffrn_detector_area_resol_mean");
    w.Item("_diffrn_detector");
    w.Add("_diffrn_detector_type                ?   # make or model of detector");
  }
  if (powder) {
    w.Commented("_pd_meas_scan_method                 ?   # options are 'step', 'cont',",
                {"# 'tof', 'fixed' or", "# 'disp' (= dispersive)"});
    w.Text("_pd_meas_special_details", ";  ?");
  }
  if (single) {
    w.Add(Blank);
    w.Items({"_diffrn_reflns_number", "_diffrn_reflns_av_R_equivalents", "_diffrn_reflns_av_sigmaI/netI",
             "_diffrn_reflns_theta_min", "_diffrn_reflns_theta_max"});
    // Written one by one, since Items has no way to add the version note.
    for (const char* n : {"_diffrn_reflns_theta_full", "_diffrn_measured_fraction_theta_max",
                          "_diffrn_measured_fraction_theta_full"})
      w.New_Item(n);
    w.Items({"_diffrn_reflns_limit_h_min", "_diffrn_reflns_limit_h_max", "_diffrn_reflns_limit_k_min",
             "_diffrn_reflns_limit_k_max", "_diffrn_reflns_limit_l_min", "_diffrn_reflns_limit_l_max",
             "_diffrn_reflns_reduction_process"});
    w.Add(Blank);
    w.Items({"_diffrn_standards_number", "_diffrn_standards_interval_count", "_diffrn_standards_interval_time",
             "_diffrn_standards_decay_%"});
    w.Loop({"_diffrn_standard_refln_index_h", "_diffrn_standard_refln_index_k", "_diffrn_standard_refln_index_l"});
    w.Add("?   ?   ?");
  }
  if (powder) {
    w.Add({Blank, "#  The following four items give details of the measured (not processed)",
           "#  powder pattern.  Angles are in degrees.", Blank});
    w.Items({"_pd_meas_number_of_points", "_pd_meas_2theta_range_min", "_pd_meas_2theta_range_max",
             "_pd_meas_2theta_range_inc"},
            35);
    w.Add({Blank, "# The following three items are used for time-of-flight measurements only.", Blank});
    w.Items({"_pd_instr_dist_src/spec", "_pd_instr_dist_spec/detc", "_pd_meas_2theta_fixed"}, 35);
  }
  if (forms) {
    w.Section("# 8. REFINEMENT DATA");
    w.Text("_refine_special_details");
  }
  if (powder) {
    w.Add({Blank, "# Use the next field to give any special details about the fitting of the", "# powder pattern.",
           Blank});
    w.Text("_pd_proc_ls_special_details");
    w.Add({Blank, "# The next three items are given as text.", Blank});
    w.Items({"_pd_proc_ls_profile_function", "_pd_proc_ls_background_function"}, 35);
    w.Text("_pd_proc_ls_pref_orient_corr");
  }
  if (single) {
    w.Add(Blank);
    w.Item("_reflns_number_total");
    w.New_Item("_reflns_number_gt", 2);
    w.New_Item("_reflns_threshold_expression", 2);
  }
  if (powder) {
    w.Add(Blank);
    w.Items({"_pd_proc_ls_prof_R_factor", "_pd_proc_ls_prof_wR_factor", "_pd_proc_ls_prof_wR_expected"}, 35);
    w.Add({Blank, "# The following four items apply to angular dispersive measurements.",
           "# 2theta minimum, maximum and increment (in degrees) are for the ",
           "# intensities used in the refinement.", Blank});
    w.Items({"_pd_proc_2theta_range_min", "_pd_proc_2theta_range_max", "_pd_proc_2theta_range_inc",
             "_pd_proc_wavelength"},
            35);
    w.Add(Blank);
    w.Commented("_pd_block_diffractogram_id        ?  # The id used for the block containing",
                {"# the powder pattern profile (section 11)."});
    w.Add({Blank, "# Give appropriate details in the next two text fields.", Blank});
    w.Items({"_pd_proc_info_excluded_regions", "_pd_proc_info_data_reduction"}, 35);
  }
  if (forms) {
    w.Add(Blank);
    w.Items({"_refine_ls_structure_factor_coef", "_refine_ls_matrix_type", "_refine_ls_R_I_factor",
             "_refine_ls_R_Fsqd_factor", "_refine_ls_R_factor_all"});
    // Plain and annotated items alternate in separate calls to keep the names in their intended
    // order.
    w.New_Item("_refine_ls_R_factor_gt");
    w.Item("_refine_ls_wR_factor_all");
    w.New_Item("_refine_ls_wR_factor_ref");
    w.Item("_refine_ls_goodness_of_fit_all");
    w.New_Item("_refine_ls_goodness_of_fit_ref");
    w.Items({"_refine_ls_restrained_S_all", "_refine_ls_restrained_S_obs", "_refine_ls_number_reflns",
             "_refine_ls_number_parameters", "_refine_ls_number_restraints", "_refine_ls_number_constraints",
             "_refine_ls_hydrogen_treatment", "_refine_ls_weighting_scheme", "_refine_ls_weighting_details"});
    w.New_Item("_refine_ls_shift/su_max");
    w.New_Item("_refine_ls_shift/su_mean");
    w.Items({"_refine_diff_density_max", "_refine_diff_density_min", "_refine_ls_extinction_method",
             "_refine_ls_extinction_coef", "_refine_ls_abs_structure_details", "_refine_ls_abs_structure_Flack",
             "_refine_ls_abs_structure_Rogers"});
    w.Add({Blank, "# The following items are used to identify the programs used.", Blank});
    w.Items({"_computing_data_collection", "_computing_cell_refinement", "_computing_data_reduction",
             "_computing_structure_solution", "_computing_structure_refinement", "_computing_molecular_graphics",
             "_computing_publication_material"});
  }

  // Section 9: the atoms, each site with its own occupancy (occupancy over m / M).
  w.Section("# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS");
  w.Loop({"_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z",
          "_atom_site_U_iso_or_equiv", "_atom_site_occupancy"});
  // These two names complete the loop at eight columns; the atom rows below must supply label,
  // three coordinates, U, occupancy, displacement type and scattering symbol in just this order.
  w.Add({"    _atom_site_adp_type              # Not in version 2.0.1", "    _atom_site_type_symbol"});
  // At least 1, so that a group without a multiplicity does not lead to a division by zero.
  const float general = float(std::max(1, SpG.Multiplicity));
  // Indices of the atoms whose tensor could be converted; they alone get a row in the second loop.
  std::vector<int> aniso;
  for (int i = 0; i < Atoms.N_Atoms && i < int(Atoms.Atom.size()); ++i) {
    const Atom_Entry_Type& a = Atoms.Atom[std::size_t(i)];
    // A multiplicity stored with the atom is preferred; only when it is not positive is it worked
    // out from the position and the group.
    const int m = a.Mult > 0 ? a.Mult : QZTV_Symmetry::Position_Multiplicity(a.X, SpG);
    const float f = float(m) / general;
    // Occ includes the factor m / M, which is divided out here. With m = 4 and M = 8, f is 0.5, so
    // a stored 0.5 becomes a full occupancy of 1.0 and 0.25 becomes 0.5. The deviation is scaled
    // alike, and both stay as they are if f is not positive.
    const float occ = f > 0.0f ? a.Occ / f : a.Occ, socc = f > 0.0f ? a.Occ_Sigma / f : a.Occ_Sigma;
    const std::string type = QZTV_Strings::Lower_Case(QZTV_Strings::Strip(a.Thermal_Type));
    // An atom of any other thermal type keeps these marks: U unknown, displacement type not
    // applicable.
    std::string u_text = "?", adp = ".";
    if (type == "isotr") {
      // Value and deviation are divided by the same factor in double precision and only then
      // narrowed to float; a Biso of 1.0 gives a U of about 0.01267.
      u_text = VS(float(double(a.Biso) / 78.95683520871486), float(double(a.Biso_Sigma) / 78.95683520871486));
      adp = "Uiso";
    } else if (type == "aniso") {
      QZTV_Cell_Metrics::Tensor6 u{}, su{};
      // If the kind gives no tensor, U stays ?, the atom is still marked Uani, and it gets no row
      // in the anisotropic loop.
      if (U_Tensor(a, Cell, u, su)) {
        // U_eq is a third of the trace of the Cartesian tensor; its deviation is carried from
        // the deviations of the diagonal terms.
        const float ueq = QZTV_Cell_Metrics::U_Equivalent(Cell, u);
        const float sueq = std::fabs(QZTV_Cell_Metrics::U_Equivalent(Cell, {su[0], su[1], su[2], 0.0f, 0.0f, 0.0f}));
        u_text = VS(ueq, sueq);
        aniso.push_back(i);
      }
      adp = "Uani";
    }
    // An empty label becomes ? here, and so does an empty scattering symbol at the end of the row;
    // a missing text therefore never shifts the columns.
    std::string row = " " + CIF_Text(a.Label);
    for (int k = 0; k < 3; ++k) row += " " + VS(a.X[std::size_t(k)], a.X_Sigma[std::size_t(k)]);
    row += " " + (u_text == "?" ? " ?" : u_text) + " " + VS(occ, socc) + " " + adp + " " + CIF_Text(a.Scatt_Symbol);
    w.Add(row);
  }
  // With no such atom the whole loop is left out, because a loop head without values is not valid
  // CIF.
  if (!aniso.empty()) {
    w.Add(Blank);
    w.Loop({"_atom_site_aniso_label", "_atom_site_aniso_U_11", "_atom_site_aniso_U_22", "_atom_site_aniso_U_33",
            "_atom_site_aniso_U_12", "_atom_site_aniso_U_13", "_atom_site_aniso_U_23", "_atom_site_aniso_type_symbol"});
    for (const int i : aniso) {
      const Atom_Entry_Type& a = Atoms.Atom[std::size_t(i)];
      QZTV_Cell_Metrics::Tensor6 u{}, su{};
      // The result can be ignored: only atoms for which the same call returned true are in the
      // list. The tensor is worked out again instead of being kept from the first pass.
      U_Tensor(a, Cell, u, su);
      std::string row = " " + CIF_Text(a.Label);
      // The six elements are written as stored, so their order must be that of the names above:
      // 11, 22, 33, 12, 13, 23.
      for (int k = 0; k < 6; ++k) row += " " + VS(u[std::size_t(k)], su[std::size_t(k)]);
      w.Add(row + "  " + CIF_Text(a.Scatt_Symbol));
    }
  }
  // The short report ends here, without the geometry templates and the character-set lines. The
  // lines must be written before the return, since nothing has reached the file so far.
  if (K >= 2) {
    Write_Lines(unit, w.lines);
    return;
  }

  w.Add({Blank, "# Note: if the displacement parameters were refined anisotropically",
         "# the U matrices should be given as for single-crystal studies."});
  w.Section("# 10. MOLECULAR GEOMETRY");
  w.Item("_geom_special_details");
  w.Add(Blank);
  // The geometry loops are templates with a single row of marks, one for each name: 6 for bonds
  // and contacts, 8 for angles, 10 for torsions and 11 for hydrogen bonds. Changing a list of
  // names means changing its row.
  w.Loop({"_geom_bond_atom_site_label_1", "_geom_bond_atom_site_label_2", "_geom_bond_site_symmetry_1",
          "_geom_bond_site_symmetry_2", "_geom_bond_distance", "_geom_bond_publ_flag"});
  w.Add({"    ?   ?   ?   ?   ?   ?", Blank});
  w.Loop({"_geom_contact_atom_site_label_1", "_geom_contact_atom_site_label_2", "_geom_contact_distance",
          "_geom_contact_site_symmetry_1", "_geom_contact_site_symmetry_2", "_geom_contact_publ_flag"});
  w.Add({"    ?   ?   ?   ?   ?   ?", Blank});
  w.Loop({"_geom_angle_atom_site_label_1", "_geom_angle_atom_site_label_2", "_geom_angle_atom_site_label_3",
          "_geom_angle_site_symmetry_1", "_geom_angle_site_symmetry_2", "_geom_angle_site_symmetry_3", "_geom_angle",
          "_geom_angle_publ_flag"},
         false);
  w.Add({"?   ?   ?   ?   ?   ?   ?   ?", Blank});
  w.Loop({"_geom_torsion_atom_site_label_1", "_geom_torsion_atom_site_label_2", "_geom_torsion_atom_site_label_3",
          "_geom_torsion_atom_site_label_4", "_geom_torsion_site_symmetry_1", "_geom_torsion_site_symmetry_2",
          "_geom_torsion_site_symmetry_3", "_geom_torsion_site_symmetry_4", "_geom_torsion", "_geom_torsion_publ_flag"},
         false);
  w.Add({"?   ?   ?   ?   ?   ?   ?   ?   ?   ?", Blank});
  w.Loop({"_geom_hbond_atom_site_label_D", "_geom_hbond_atom_site_label_H", "_geom_hbond_atom_site_label_A",
          "_geom_hbond_site_symmetry_D", "_geom_hbond_site_symmetry_H", "_geom_hbond_site_symmetry_A",
          "_geom_hbond_distance_DH", "_geom_hbond_distance_HA", "_geom_hbond_distance_DA", "_geom_hbond_angle_DHA",
          "_geom_hbond_publ_flag"},
         false);
  w.Add("?   ?   ?   ?   ?   ?   ?   ?   ?   ?   ?");
  std::string may = "# may be added at this point.";
  // Padded to 78 characters, the width of Separator.
  may.resize(78, ' ');
  w.Add({Blank, Separator, Blank, Separator,
         "# Additional structures (last six sections and associated data_? identifiers) ", may, Separator, Blank});
  for (const std::string& l : Charset_Lines) w.Add(l);
  Write_Lines(unit, w.lines);
}

}  // namespace QZTV_Structure_Files

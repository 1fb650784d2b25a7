// The full CIF: the template of a structure-report submission, with the items the refinement
// knows filled in and every other item "?" for the author to complete.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Cif_Files.h"
#include "engine/exchange/Cif_Rows.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace Cif_Files {

using namespace Engine_State;
using Rows::Lines;
using QZTV_Strings::Strip;
using QZTV_Strings::Trim;

namespace {

// One '#' and 77 '=' make 78 characters, the same width as the rows of '#' in Header. Since the
// line starts with '#', a CIF reader takes it as a comment. It may therefore stand between any two
// items, but inside a semicolon text field it would become part of the text.
const std::string SEP = "#" + std::string(77, '=');

// The kind is worked out for a phase in a pattern, not for the whole job. It settles two things in
// Write_Full_Cif: which columns Atom_Types prints and which _diffrn_source items the block gets.
enum class Radiation { Laboratory, Synchrotron, Neutron_CW, Neutron_TOF, Electron };

// The tests run in order and the last line catches the rest: Jtyp 0 or 2 is X-rays, 4 is
// electrons, and any other value counts as neutrons. A new Jtyp code would thus be reported as
// neutrons unless it gets a test of its own above the final return.
Radiation Radiation_Of(int phase, int J) {
  const int jtyp = Phase_Pattern(phase, J).Jtyp;
  // Ilo is looked at only for X-rays and Uni only for neutrons. With Jtyp 0 and Ilo 3 the result
  // is Synchrotron whatever Uni holds; with Jtyp 1 and Uni 1 it is Neutron_TOF, and with Jtyp 1
  // and Uni 0 it is Neutron_CW.
  if (jtyp == 0 || jtyp == 2) return Pattern(J).Ilo == 3 ? Radiation::Synchrotron : Radiation::Laboratory;
  if (jtyp == 4) return Radiation::Electron;
  return Pattern(J).Uni == 1 ? Radiation::Neutron_TOF : Radiation::Neutron_CW;
}

// The format gives a right-aligned field of fixed width, and stripping it leaves the bare number:
// 10.0 under "(F12.5)" becomes "10.00000". This lets the value be joined to a tag or put inside a
// quoted string, where padding would show.
std::string Number_Text(const std::string& fmt, float x) { return std::string(Strip(platform::Format(fmt, x))); }

// Everything here comes before the first data_ line, where CIF allows only comments and white
// space. A line added to this text must therefore start with '#' or be blank.
void Header(Lines& o) {
  o.Add({std::string(78, '#'), "###      Helvorin-generated CIF output file  (version: December 2016)      ###",
         "###      Template of CIF submission form for structure report              ###", std::string(78, '#'),
         " ", "# This file has been generated using Helvorin.q5 taking one example of ",
         "# structure report provided by Acta Cryst. It is given as a 'template' with ",
         "# filled structural items. Many other items are left unfilled and it is the  ",
         "# responsibility of the user to properly fill or suppress them. In principle ",
         "# all question marks '?' should be replaced by the appropriate text or ",
         "# numerical value depending on the kind of CIF item. ",
         "# See the document: cif_core.dic (URL: https://www.iucr.org/resources/cif/dictionaries/cif_core) for "
         "details. ",
         " ", "# Please notify any error or suggestion to: ",
         "# the Helvorin project, through its issue tracker.",
         "# Improvements will be progressively added as needed.", " "});
}

// The publication items: a block of their own ahead of the phase blocks when there are several
// phases, the head of the one phase's block otherwise (`own_block` false), so that a structure of
// one phase is one data block, as readers of a single structure expect.
void Global_Block(Lines& o, const std::string& title, bool own_block) {
  // Without its own block the items still need a data_ line above them, since no CIF item may
  // stand outside a block. In that case the caller has already added the data_ line of the single
  // phase.
  if (own_block) o.Add({SEP, " data_global", SEP, " "});
  // In the pairs "; ?" and ";" the semicolon has to be the first character of its line, because
  // only there does it open or close a CIF text field. Indenting these strings to match the others
  // would make the rest of the file unreadable to a parser.
  o.Add({"# PROCESSING SUMMARY (IUCr Office Use Only)", " ",
         "_journal_data_validation_number      ?", " ", "_journal_date_recd_electronic        ?",
         "_journal_date_to_coeditor            ?", "_journal_date_from_coeditor          ?",
         "_journal_date_accepted               ?", "_journal_date_printers_first         ?",
         "_journal_date_printers_final         ?", "_journal_date_proofs_out             ?",
         "_journal_date_proofs_in              ?", "_journal_coeditor_name               ?",
         "_journal_coeditor_code               ?", "_journal_coeditor_notes", "; ?", ";",
         "_journal_techeditor_code             ?", "_journal_techeditor_notes", "; ?", ";",
         "_journal_coden_ASTM                  ?", "_journal_name_full                   ?",
         "_journal_year                        ?", "_journal_volume                      ?",
         "_journal_issue                       ?", "_journal_page_first                  ?",
         "_journal_page_last                   ?", "_journal_paper_category              ?",
         "_journal_suppl_publ_number           ?", "_journal_suppl_publ_pages            ?", " "});
  // A '#' after a value or a tag starts a comment only when white space comes before it, so the
  // blanks in front of these hints must stay. A hint may also stand between a tag and its text
  // field, as with the author address, because the field opens on the next line.
  o.Add({SEP, " ", "# 1. SUBMISSION DETAILS", " ",
         "_publ_contact_author_name            ?  # Name of author for correspondence",
         "_publ_contact_author_address            # Address of author for correspondence", "; ?", ";",
         "_publ_contact_author_email           ?", "_publ_contact_author_fax             ?",
         "_publ_contact_author_phone           ?", " ", "_publ_contact_letter", "; ?", ";", " ",
         "_publ_requested_journal              ?", "_publ_requested_coeditor_name        ?",
         "_publ_requested_category             ?   # Acta C: one of CI/CM/CO/FI/FM/FO", " ", " "});
  // The loop has three tags, so each row must hold exactly three values: name, explanation and
  // "no". The item names are quoted because an unquoted word starting with '_' would be read as a
  // tag. The table is written for single-crystal jobs as well, since nothing here depends on the
  // kind of data.
  o.Add({"# Definition of non standard CIF items (Reliability indices used in HELVORIN) ", " ", "loop_ ",
         "_publ_manuscript_incl_extra_item", "_publ_manuscript_incl_extra_info", "_publ_manuscript_incl_extra_defn",
         "#      Name                               Explanation                 Standard?",
         "#     ------                              -----------                 ---------",
         " '_pd_proc_ls_prof_cR_factor'    'Prof. R-factor CORRECTED for background'   no",
         " '_pd_proc_ls_prof_cwR_factor'   'wProf.R-factor CORRECTED for background'   no",
         " '_pd_proc_ls_prof_cwR_expected' 'wProf.Expected CORRECTED for background'   no",
         " '_pd_proc_ls_prof_chi2'         'Chi-square for all considered points'      no",
         " '_pd_proc_ls_prof_echi2'        'Chi-2 for points with Bragg contribution'  no"});
  // The title sits inside a text field, so the quotes around it are plain text and an apostrophe
  // in the title does no harm. In the author loop the single row is made of three values for the
  // three tags: the "?" and the two text fields after it.
  o.Add({SEP, " ", "# 3. TITLE AND AUTHOR LIST", " ", "_publ_section_title", "; '" + title + "'", ";",
         "_publ_section_title_footnote", ";", ";", " ",
         "# The loop structure below should contain the names and addresses of all ",
         "# authors, in the required order of publication. Repeat as necessary.", " ", "loop_",
         "    _publ_author_name", "    _publ_author_footnote", "    _publ_author_address",
         "?                                   #<--'Last name, first name' ", "; ?", ";", "; ?", ";", " "});
  o.Add({SEP, " ", "# 4. TEXT", " ", "_publ_section_synopsis", ";  ?", ";", "_publ_section_abstract", "; ?",
         ";          ", "_publ_section_comment", "; ?", ";",
         "_publ_section_exptl_prep      # Details of the preparation of the sample(s)",
         "                              # should be given here. ", "; ?", ";", "_publ_section_exptl_refinement",
         "; ?", ";", "_publ_section_references", "; ?", ";", "_publ_section_figure_captions", "; ?", ";",
         "_publ_section_acknowledgements", "; ?", ";", " "});
  o.Add({SEP, " ", SEP, "# If more than one structure is reported, the remaining sections should be ",
         "# completed per structure. For each data set, replace the '?' in the",
         "# data_? line below by a unique identifier."});
}

// The scattering factors of the species of the phase's atoms, one row group per species.
void Atom_Types(Lines& o, int p, int J, int first_atom, bool xray_like) {
  // Indexed by species number, which starts at 1, hence the extra element. It keeps a species
  // shared by several atoms from being listed twice.
  std::array<bool, Engine_Limits::N_SPE + 1> seen{};
  const auto& sp = Species_Form_Factors(J);
  // Rows are gathered apart from the output so that the loop_ line and its tags are added only
  // once it is known that there is something to put under them.
  Lines rows;
  for (int i = 1; i <= Phase(p).Nat; ++i) {
    // first_atom is the index just before the phase's first atom, as i starts at 1: with
    // first_atom 12, the phase's atoms are 13, 14 and so on. Patterns are numbered from 1 but
    // stored from 0 in this table, hence J - 1.
    const int s = Atom_Species(first_atom + i)[std::size_t(J - 1)][0];
    // The range test has to come before seen is read, since s is used there as an index. Atoms
    // without a valid species number are passed over, and rows keep the order of first appearance:
    // species 3, 1, 3 give a row for 3 and then one for 1.
    if (s < 1 || s > Engine_Limits::N_SPE || seen[std::size_t(s)]) continue;
    seen[std::size_t(s)] = true;
    // Species numbers run from 1 while the form-factor arrays are stored from 0, so species s is
    // read at s - 1 here and in the lines below.
    const std::string label = QZTV_Strings::Padded(sp.Species_Name[std::size_t(s - 1)], 4);
    const auto& c = sp.Species_Values[std::size_t(s - 1)];
    const float fp = sp.Species_Fp[std::size_t(s - 1)], fpp = sp.Species_Fpp[std::size_t(s - 1)];
    // Species_Fp is used in both branches with different meanings: the real dispersion term for
    // X-rays and electrons, the scattering length for neutrons. The choice made here must agree
    // with the tags chosen further down.
    if (xray_like) {
      // A row spreads over three lines but CIF counts only values: 1 label and 6 coefficients,
      // then 3 coefficients, fp and fpp, then the source, 13 in all for the 13 tags. The source
      // text uses underscores instead of blanks so that it counts as one value.
      rows.Add({platform::Format("(A,6F10.5)", label, c[0], c[1], c[2], c[3], c[4], c[5]),
                platform::Format("(A,5F10.5)", "    ", c[6], c[7], c[8], fp, fpp),
                " International_Tables_for_Crystallography_Vol.C(1991)_Tables_6.1.1.4_and_6.1.1.5"});
    } else {
      // Coherent scattering lengths: V. F. Sears, Neutron News 3 (1992) 26.
      rows.Add(platform::Format("(A,F10.5,A)", label, fp, " Sears_Neutron_News_3_26_(1992)"));
    }
  }
  // With no valid species nothing is added at all, because a loop_ without values is a CIF syntax
  // error.
  if (rows.text.empty()) return;
  o.Add({"loop_", "    _atom_type_symbol               "});
  // The tags must follow the order in which the row values were printed above: a1, b1 to a4, b4
  // from c[0] to c[7], then c from c[8]. A column added or moved in one place has to change in the
  // other too.
  if (xray_like)
    o.Add({"    _atom_type_scat_Cromer_Mann_a1 ", "    _atom_type_scat_Cromer_Mann_b1 ",
           "    _atom_type_scat_Cromer_Mann_a2 ", "    _atom_type_scat_Cromer_Mann_b2 ",
           "    _atom_type_scat_Cromer_Mann_a3 ", "    _atom_type_scat_Cromer_Mann_b3 ",
           "    _atom_type_scat_Cromer_Mann_a4 ", "    _atom_type_scat_Cromer_Mann_b4 ",
           "    _atom_type_scat_Cromer_Mann_c ", "    _atom_type_scat_dispersion_real ",
           "    _atom_type_scat_dispersion_imag ", "    _atom_type_scat_source          "});
  else
    o.Add({"    _atom_type_scat_length_neutron      ", "    _atom_type_scat_source          "});
  // The rows go in directly after the last tag; any other tag added in between would become one
  // more column of the loop.
  o.text.insert(o.text.end(), rows.text.begin(), rows.text.end());
}

// The reflection counts and agreement items of a single-crystal block, filled from the final
// listing of the phase's intensities when it has one (R factors as fractions, the goodness of fit
// the square root of chi2 per degree of freedom); the items it does not know stay "?".
void Single_Crystal_Refinement(Lines& o, const Intensity_Figures& f) {
  // The text is built by the caller before Set is looked at, so each expression passed in must
  // also work on the zeros of an unfilled record.
  auto value = [&](const char* tag, const std::string& text) {
    return std::string(tag) + (f.Set ? text : std::string("?"));
  };
  // The stored factors are percentages while this part of the block gives fractions: 4.5 becomes
  // "0.0450".
  auto fraction = [](float percent) { return Number_Text("(F10.4)", percent / 100.0f); };
  auto count = [](int n) { return std::to_string(n); };
  // The total is the number of reflections read, while the "gt" count and the number used in the
  // agreement items are those that pass the threshold. With a Threshold of 2 the expression reads
  // F^2^>=2.00\s(F^2^), where \s is the CIF code for sigma. A chi2 of 2.25 gives a goodness of fit
  // of 1.500, and the max keeps a negative chi2 from turning into NaN. The parameter count comes
  // from Job but also stays "?" when the record is not set.
  o.Add({" ", value("_reflns_number_total                 ", count(f.N_Observed)),
         value("_reflns_number_gt                    ", count(f.N_Counted)),
         value("_reflns_threshold_expression         ", "'F^2^>=" + Number_Text("(F8.2)", f.Threshold) + "\\s(F^2^)'"),
         " ", "_refine_ls_structure_factor_coef     ?", "_refine_ls_matrix_type               ?",
         "_refine_ls_R_I_factor                ?", "_refine_ls_R_Fsqd_factor             ?",
         "_refine_ls_R_factor_all              ?", value("_refine_ls_R_factor_gt               ", fraction(f.RF)),
         "_refine_ls_wR_factor_all             ?", value("_refine_ls_wR_factor_ref             ", fraction(f.RF2w)),
         "_refine_ls_goodness_of_fit_all       ?",
         value("_refine_ls_goodness_of_fit_ref       ", Number_Text("(F10.3)", std::sqrt(std::max(f.Chi2, 0.0f)))),
         "_refine_ls_restrained_S_all          ?", "_refine_ls_restrained_S_obs          ?",
         value("_refine_ls_number_reflns             ", count(f.N_Counted)),
         value("_refine_ls_number_parameters         ", count(Job.N_Refined_Par))});
}

}  // namespace

// The whole text is collected in memory and written by the last statement, which also closes the
// unit. A return added between the opening and that statement would leave the file open and empty
// of this text. Figures must be filled before the call, since the agreement items are read from it
// here.
void Write_Full_Cif(const std::string& file_name, int nph, int J) {
  const int unit = Rows::Open_Cif(file_name);
  // A negative unit means the file could not be opened. The failure has been reported by then, so
  // the run simply goes on without this file.
  if (unit < 0) return;
  const auto& pat = Pattern(J);
  // This single flag chooses between the powder and the single-crystal items all through the file.
  // Both conditions are needed: a pattern given as integrated intensities gets the single-crystal
  // items even when Cry is 0.
  const bool powder = Job.Cry == 0 && !pat.Integrated_Pattern;
  // A job of several patterns has "COMM" (or whatever stands there) before its title.
  std::string title = Exchange_Files::Title_Text();
  // The first four characters are cut off, so "COMM Sample A" loses its "COMM". Padding comes
  // first because substr throws when the start lies beyond the end of the string, which an empty
  // or very short title would cause.
  if (Run_Dimensions::NPATT != 1)
    title = std::string(Trim(QZTV_Strings::Padded(Control_File::PCR_Title, 150).substr(4)));
  // Figures is indexed by the pattern number itself, with element 0 unused, so no 1 is subtracted
  // here, unlike in the species table.
  const auto& fig = Figures.Pattern[std::size_t(J)];

  Lines o;
  Header(o);
  Rows::Block_Names names;
  // The name is taken before any phase asks for one, so that a phase whose title begins with
  // "global" cannot repeat the name of the data_global block.
  names.Unique("global", 0);
  // Asking for a name also reserves it, so this must be called once per phase and in phase order:
  // a second call for the same phase would find its own name taken. Only the first word of the
  // title is used because a block name cannot contain blanks.
  auto data_line = [&](int p) {
    return std::vector<std::string>{" ", "data_" + names.Unique(Rows::First_Word(Phase(p).Phase_Name), p) + " ", " ",
                                    SEP, " "};
  };
  // With nph 0 this is false, so the file consists of a separate global block and no phase blocks.
  const bool one_block = nph == 1;
  // The data_ line of the single phase has to come before the publication items, which then belong
  // to that phase's block.
  if (one_block) {
    const auto head = data_line(1);
    o.text.insert(o.text.end(), head.begin(), head.end());
  }
  Global_Block(o, title, !one_block);
  for (int p = 1; p <= nph; ++p) {
    const int first = Rows::First_Atom(p);
    // Worked out anew for each phase, because Jtyp is stored per phase and pattern; two phases of
    // one file may get different source items.
    const Radiation rad = Radiation_Of(p, J);
    // Electrons are grouped with X-rays here, so their atom types are listed with the nine
    // coefficients and the dispersion terms, not with a scattering length.
    const bool xray_like = rad == Radiation::Laboratory || rad == Radiation::Synchrotron || rad == Radiation::Electron;
    // A single phase had its data_ line added before the loop; a second one here would split its
    // items over two blocks.
    if (!one_block) {
      const auto head = data_line(p);
      o.text.insert(o.text.end(), head.begin(), head.end());
    }
    o.Add({"# 5. CHEMICAL DATA", " ", "_chemical_name_systematic", "; ?", ";", "_chemical_name_common             ?",
           "_chemical_formula_moiety          ?", "_chemical_formula_structural      ?",
           "_chemical_formula_analytical      ?", "_chemical_formula_iupac           ?",
           "_chemical_formula_sum             " + Rows::Formula_Of(p, J).sum,
           "_chemical_formula_weight          " + Rows::Formula_Of(p, J).weight,
           "_chemical_melting_point           ?", "_chemical_compound_source         ?       # for minerals and ",
           "                                          # natural products", " "});
    // May add nothing when no atom has a valid species; the section that follows does not depend
    // on it.
    Atom_Types(o, p, J, first, xray_like);
    o.Add({" ", SEP, " ", powder ? "# 6. POWDER SPECIMEN AND CRYSTAL DATA" : "# 6. CRYSTAL DATA", " "});
    Rows::Add_Symmetry_And_Cell(o, p, J);
    o.Add({"_cell_special_details", "; ?", ";"});
    // Both lists are placeholders for the author, so the only care needed is to keep each tag with
    // one value or one text field.
    if (!powder)
      o.Add({"_cell_measurement_reflns_used        ?", "_cell_measurement_theta_min          ?",
             "_cell_measurement_theta_max          ?", " ", "_exptl_crystal_description           ?",
             "_exptl_crystal_colour                ?", "_exptl_crystal_size_max              ?",
             "_exptl_crystal_size_mid              ?", "_exptl_crystal_size_min              ?",
             "_exptl_crystal_size_rad              ?", "_exptl_crystal_density_diffrn        ?",
             "_exptl_crystal_density_meas          ?", "_exptl_crystal_density_method        ?",
             "_exptl_crystal_F_000                 ?"});
    else
      o.Add({"# The next three fields give the specimen dimensions in mm.  The equatorial",
             "# plane contains the incident and diffracted beam.", " ",
             "_pd_spec_size_axial               ?       # perpendicular to ",
             "                                          # equatorial plane",
             "_pd_spec_size_equat               ?       # parallel to ",
             "                                          # scattering vector",
             "                                          # in transmission",
             "_pd_spec_size_thick               ?       # parallel to ",
             "                                          # scattering vector",
             "                                          # in reflection", " ",
             "# The next five fields are character fields that describe the specimen.", " ",
             "_pd_spec_mounting                         # This field should be",
             "                                          # used to give details of the ",
             "                                          # container.", "; ?", ";",
             "_pd_spec_mount_mode               ?       # options are 'reflection'",
             "                                          # or 'transmission'",
             "_pd_spec_shape                    ?       # options are 'cylinder' ",
             "                                          # 'flat_sheet' or 'irregular'",
             "_pd_char_particle_morphology      ?",
             "_pd_char_colour                   ?       # use ICDD colour descriptions", " ",
             "# The following three fields describe the preparation of the specimen.",
             "# The cooling rate is in K/min.  The pressure at which the sample was ",
             "# prepared is in kPa.  The temperature of preparation is in K.        ", " ",
             "_pd_prep_cool_rate                ?", "_pd_prep_pressure                 ?",
             "_pd_prep_temperature              ?"});
    o.Add({" ", "# The next four fields are normally only needed for transmission experiments.", " ",
           "_exptl_absorpt_coefficient_mu        ?", "_exptl_absorpt_correction_type       ?",
           "_exptl_absorpt_process_details       ?", "_exptl_absorpt_correction_T_min      ?",
           "_exptl_absorpt_correction_T_max      ?", " ", SEP, " ", "# 7. EXPERIMENTAL DATA", " ",
           "_exptl_special_details", "; ?", ";"});
    if (powder)
      o.Add({" ", "# The following item is used to identify the equipment used to record ",
             "# the powder pattern when the diffractogram was measured at a laboratory ",
             "# other than the authors' home institution, e.g. when neutron or synchrotron", "# radiation is used.",
             " ", "_pd_instr_location", "; ?", ";",
             "_pd_calibration_special_details           # description of the method used",
             "                                          # to calibrate the instrument", "; ?", ";"});
    o.Add({" ", "_diffrn_ambient_temperature          ?"});
    // Prepared once for the three cases that print it. The laboratory case leaves it out, and so
    // does time of flight, where the neutrons cover a range of wavelengths and no single value
    // would describe them.
    const std::string wavelength = platform::Format("(A,F12.5)", "_diffrn_radiation_wavelength      ", pat.Lambda1);
    // Each enumerator has its case and there is no default, so a kind added to Radiation needs a
    // case here or its block will have no source items.
    switch (rad) {
      case Radiation::Laboratory:
        o.Add({"_diffrn_source              ? # Put here: 'rotating-anode X-ray tube' or similar ",
               "_diffrn_radiation_type     'X-ray' ",
               "_diffrn_source_target       ? # Put here the chemical symbol of the anode"});
        break;
      case Radiation::Synchrotron:
        o.Add({"_diffrn_source          'Synchrotron' ",
               "_diffrn_radiation_type  ?  # Put here the name of the beam-line and site ", wavelength});
        break;
      case Radiation::Neutron_CW:
        o.Add({"_diffrn_source           'nuclear reactor' ",
               "_diffrn_radiation_type   'Constant Wavelength Neutron Diffraction' ", wavelength,
               "_diffrn_source_type      ?  # Put here the diffractometer and site"});
        break;
      case Radiation::Neutron_TOF:
        o.Add({"_diffrn_source           'spallation source'", "_diffrn_source_target     ?  # Put here the type of target ",
               "_diffrn_radiation_type   'TOF Neutron Diffraction' ",
               "_diffrn_source_type       ?  # Put here the diffractometer and site "});
        break;
      case Radiation::Electron:
        o.Add({"_diffrn_source                   'Electron Microscope' ",
               "_diffrn_radiation_type           'Electrons' ", wavelength,
               "_diffrn_source_type  ?  # Put here the type of electron microscope and site"});
        break;
    }
    o.Add({" ", "_diffrn_radiation_monochromator      ?", "_diffrn_measurement_device_type      ?",
           "_diffrn_measurement_method           ?", "_diffrn_detector_area_resol_mean     ? ",
           "_diffrn_detector                     ?", "_diffrn_detector_type                ? # make or model of detector"});
    // In the single-crystal list the closing loop_ has three index tags and one row of three "?",
    // which keeps the loop valid until real standard reflections are filled in.
    if (powder)
      o.Add({"_pd_meas_scan_method      ?   # options are 'step', 'cont',", "                              # 'tof', 'fixed' or",
             "                              # 'disp' (= dispersive)", "_pd_meas_special_details", ";  ?", ";"});
    else
      o.Add({" ", "_diffrn_reflns_number                ?", "_diffrn_reflns_av_R_equivalents      ?",
             "_diffrn_reflns_av_sigmaI/netI        ?", "_diffrn_reflns_theta_min             ?",
             "_diffrn_reflns_theta_max             ?", "_diffrn_reflns_theta_full            ?",
             "_diffrn_measured_fraction_theta_max  ?", "_diffrn_measured_fraction_theta_full ?",
             "_diffrn_reflns_limit_h_min           ?", "_diffrn_reflns_limit_h_max           ?",
             "_diffrn_reflns_limit_k_min           ?", "_diffrn_reflns_limit_k_max           ?",
             "_diffrn_reflns_limit_l_min           ?", "_diffrn_reflns_limit_l_max           ?",
             "_diffrn_reflns_reduction_process     ?", " ", "_diffrn_standards_number             ?",
             "_diffrn_standards_interval_count     ?", "_diffrn_standards_interval_time      ?",
             "_diffrn_standards_decay_%            ?", "loop_", "    _diffrn_standard_refln_index_h",
             "    _diffrn_standard_refln_index_k", "    _diffrn_standard_refln_index_l", "?   ?   ?"});
    // These are the limits as measured, with no zero shift applied; the corrected range follows
    // among the refinement items below.
    if (powder) {
      o.Add({" ", "#  The following four items give details of the measured (not processed)",
             "#  powder pattern.  Angles are in degrees.", " ",
             "_pd_meas_number_of_points         " + std::string(Strip(platform::Format("(I6)", pat.NPTS))),
             "_pd_meas_2theta_range_min         " + Number_Text("(F12.5)", pat.Thmin),
             "_pd_meas_2theta_range_max         " + Number_Text("(F12.5)", pat.Thmax),
             "_pd_meas_2theta_range_inc         " + Number_Text("(F12.6)", pat.Step)});
      if (pat.Uni == 1)
        o.Add({" ", "# The following three items are used for time-of-flight measurements only.", " ",
               "_pd_instr_dist_src/spec           ?", "_pd_instr_dist_spec/detc          ?",
               "_pd_meas_2theta_fixed             " + Number_Text("(F10.4)", pat.TwoThetaBank)});
    }
    o.Add({" ", SEP, " ", "# 8. REFINEMENT DATA", " ", "_refine_special_details", "; ?", ";"});
    // The single-crystal figures are looked up by phase first and pattern second, the reverse of
    // the argument order in Species_Form_Factors-style calls that take only J. An entry that was
    // never set gives "?" items, not zeros.
    if (powder)
      o.Add({" ", "# Use the next field to give any special details about the fitting of the", "# powder pattern.", " ",
             "_pd_proc_ls_special_details", "; ?", ";", " ", "# The next three items are given as text.", " ",
             "_pd_proc_ls_profile_function      ?", "_pd_proc_ls_background_function   ?",
             "_pd_proc_ls_pref_orient_corr", "; ?", ";"});
    else
      Single_Crystal_Refinement(o, Figures.Intensity[std::size_t(p)][std::size_t(J)]);
    // Continues the list begun by Single_Crystal_Refinement with the items that are left for the
    // author in every case.
    if (!powder)
      o.Add({"_refine_ls_number_restraints         ?",
             "_refine_ls_number_constraints        ?", "_refine_ls_hydrogen_treatment        ?",
             "_refine_ls_weighting_scheme          ?", "_refine_ls_weighting_details         ?",
             "_refine_ls_shift/su_max              ?", "_refine_ls_shift/su_mean             ?",
             "_refine_diff_density_max             ?", "_refine_diff_density_min             ?",
             "_refine_ls_extinction_method         ?", "_refine_ls_extinction_coef           ?",
             "_refine_ls_abs_structure_details     ?", "_refine_ls_abs_structure_Flack       ?",
             "_refine_ls_abs_structure_Rogers      ?"});
    if (powder) {
      // These two keep the padded field, unlike Number_Text, so that the numbers line up in a
      // column. The tags passed in end with a blank, which keeps tag and value apart even when the
      // number fills all 12 places.
      auto F = [](const char* tag, float x) { return platform::Format("(A,F12.4)", tag, x); };
      auto I = [](const char* tag, int n) { return platform::Format("(A,I12)", tag, n); };
      const auto& ph = Phase(p);
      o.Add(" ");
      Rows::Add_Profile_Agreement(o, fig);
      // The R factor and reflection count belong to this phase in pattern J, while the number of
      // parameters is that of the whole job and so is the same in each phase block. The restraint
      // count is the sum of two separate tallies kept by the phase.
      o.Add({" ", "#  Items related to LS refinement", " ",
             F("_refine_ls_R_I_factor           ", Phase_Pattern(p, J).R_Bragg),
             I("_refine_ls_number_reflns          ", Phase_Pattern(p, J).NREF),
             I("_refine_ls_number_parameters      ", Job.N_Refined_Par),
             I("_refine_ls_number_restraints      ", ph.Restraint_Stats[0].Applied + ph.Restraint_Stats[1].Applied)});
      // Written only when Uni is 0. The zero shift is subtracted from both limits: a measured
      // start of 10.000 with a zero of 0.025 is given as 9.9750. The step is the difference of two
      // angles, so the shift cancels and it is printed unchanged.
      if (pat.Uni == 0) {
        const float zero = pat.Global.Value[0];
        o.Add({" ", "# The following four items apply to angular dispersive measurements.",
               "# 2theta minimum, maximum and increment (in degrees) are for the ",
               "# intensities used in the refinement.", " ", F("_pd_proc_2theta_range_min          ", pat.Thmin - zero),
               F("_pd_proc_2theta_range_max          ", pat.Thmax - zero),
               platform::Format("(A,F12.6)", "_pd_proc_2theta_range_inc          ", pat.Step),
               platform::Format("(A,F12.6)", "_pd_proc_wavelength                ", pat.Lambda1)});
      }
      o.Add({" ", "_pd_block_diffractogram_id        ?  # The id used for the block containing",
             "                                     # the powder pattern profile (section 11)", " ",
             "# Give appropriate details in the next two text fields.", " ", "_pd_proc_info_excluded_regions    ?",
             "_pd_proc_info_data_reduction      ?"});
    }
    o.Add({" ", "# The following items are used to identify the programs used.", " ", "_computing_data_collection           ?"});
    if (!powder)
      o.Add({"_computing_cell_refinement           ?", "_computing_data_reduction            'VORNASK (QZTV-v.1)'"});
    o.Add({"_computing_structure_solution        ?", "_computing_structure_refinement      HELVORIN",
           "_computing_molecular_graphics        ?", "_computing_publication_material      ?", " ", SEP, " ",
           "# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS", " "});
    // The atoms are found through the same offset that Atom_Types used. The last argument comes
    // from the phase kind looked up by Jbt and tells the row writer whether the phase is described
    // by symmetry modes.
    Rows::Add_Atom_Sites(o, p, first, Engine_State::Phase_Kind(Phase(p).Jbt).symmetry_modes);
    Rows::Add_Aniso_Loop(o, p, first);
    // Each empty loop carries one row of "?" with as many marks as it has tags: 6 for bonds, 6 for
    // contacts, 8 for angles, 10 for torsions and 11 for hydrogen bonds. Adding or removing a tag
    // means changing its row as well, or the file no longer parses.
    o.Add({" ", "# Note: if the displacement parameters were refined anisotropically",
           "# the U matrices should be given as for single-crystal studies.", " ", SEP, " ",
           "# 10. DISTANCES AND ANGLES / MOLECULAR GEOMETRY ", " ", "_geom_special_details                ?", " ",
           "loop_", "    _geom_bond_atom_site_label_1  ", "    _geom_bond_atom_site_label_2  ",
           "    _geom_bond_site_symmetry_1    ", "    _geom_bond_site_symmetry_2    ", "    _geom_bond_distance           ",
           "    _geom_bond_publ_flag          ", "    ?   ?   ?   ?   ?   ?", " ", "loop_",
           "    _geom_contact_atom_site_label_1 ", "    _geom_contact_atom_site_label_2 ",
           "    _geom_contact_distance          ", "    _geom_contact_site_symmetry_1   ",
           "    _geom_contact_site_symmetry_2   ", "    _geom_contact_publ_flag         ", "    ?   ?   ?   ?   ?   ?",
           " ", "loop_", "_geom_angle_atom_site_label_1 ", "_geom_angle_atom_site_label_2 ",
           "_geom_angle_atom_site_label_3 ", "_geom_angle_site_symmetry_1   ", "_geom_angle_site_symmetry_2   ",
           "_geom_angle_site_symmetry_3   ", "_geom_angle                   ", "_geom_angle_publ_flag         ",
           "?   ?   ?   ?   ?   ?   ?   ?", " ", "loop_", "_geom_torsion_atom_site_label_1 ",
           "_geom_torsion_atom_site_label_2 ", "_geom_torsion_atom_site_label_3 ", "_geom_torsion_atom_site_label_4 ",
           "_geom_torsion_site_symmetry_1   ", "_geom_torsion_site_symmetry_2   ", "_geom_torsion_site_symmetry_3   ",
           "_geom_torsion_site_symmetry_4   ", "_geom_torsion                   ", "_geom_torsion_publ_flag         ",
           "?   ?   ?   ?   ?   ?   ?   ?   ?   ?", " ", "loop_", "_geom_hbond_atom_site_label_D ",
           "_geom_hbond_atom_site_label_H ", "_geom_hbond_atom_site_label_A ", "_geom_hbond_site_symmetry_D   ",
           "_geom_hbond_site_symmetry_H   ", "_geom_hbond_site_symmetry_A   ", "_geom_hbond_distance_DH       ",
           "_geom_hbond_distance_HA       ", "_geom_hbond_distance_DA       ", "_geom_hbond_angle_DHA         ",
           "_geom_hbond_publ_flag         ", "?   ?   ?   ?   ?   ?   ?   ?   ?   ?   ?", " "});
    o.Add({SEP, " ", SEP, "# Additional structures (last six sections and associated data_? identifiers) ",
           "# may be added at this point.                                                 ", SEP});
  }
  // Added once after the loop, so whatever it holds follows the last block of the file and is not
  // repeated per phase.
  Rows::Add_Trailer(o);
  o.Write_And_Close(unit);
}

}  // namespace Cif_Files

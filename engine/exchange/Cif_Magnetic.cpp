// The magnetic CIF of a phase held as a magnetic space group: parent group and settings, cell,
// magnetic operations and centrings with their time inversions, atoms and moments.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Cif_Files.h"
#include "engine/exchange/Cif_Rows.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <filesystem>

namespace Cif_Files {

using namespace Engine_State;
using QZTV_Strings::Trim;

namespace {

// Builds the whole file as a list of text lines in memory and writes it in one step at the end.
// Write_Mcif opens the output first and gives up if that fails, then adds header, group, cell,
// operators, centrings, atoms and moments in that order. The small helpers turn stored texts into
// CIF values, with a question mark where a text is empty. Operator texts and time inversions come
// from two parallel lists of the phase's magnetic group, read at the same index. The two functions
// in Rows also serve the P1 writer.
std::string Or_Unknown(std::string_view s) { return s.empty() ? std::string("?") : std::string(s); }

// The two leading blanks keep the operator apart from the id printed just before it: "x,y,z" with
// 1.0 in row 1 becomes "   1  x,y,z,+1". A value of zero counts as a reversal and gives -1.
std::string Signed_Operator(const std::string& text, float time_inversion) {
  return "  " + std::string(Trim(text)) + (time_inversion > 0.0f ? ",+1" : ",-1");
}

}  // namespace

namespace Rows {

// Only the stem goes into the name, so "out/run1.mcif" supplies "run1". Names are collected afresh
// on each call, so blocks of other files play no part.
std::string File_Block_Name(const std::string& file_name, int phase) {
  Block_Names names;
  return names.Unique(std::filesystem::path(file_name).stem().string(), phase);
}

// The data_ line has to come first, because the tags that follow belong to the block it opens. The
// two lone semicolons at the end form an empty text field and must stay in the first column.
void Add_Mcif_Citation(Lines& o, const std::string& block) {
  o.Add({"data_" + block, "_citation_journal_abbrev ?", "_citation_journal_volume ?", "_citation_page_first     ?",
         "_citation_page_last      ?", "_citation_article_id     ?", "_citation_year           ?", "loop_",
         "_citation_author_name", "?", "", "_atomic_positions_source_database_code_ICSD  ?",
         "_atomic_positions_source_other    .  ", "", "_Neel_temperature  ?", "_magn_diffrn_temperature  ?",
         "_exptl_crystal_magnetic_properties_details", ";", ";"});
}

}  // namespace Rows

namespace {

// A stored setting text carries " -> det: " and the determinant after the transformation; the
// file takes the transformation alone.
std::string Setting_Only(const std::string& text) {
  const std::string_view t = Trim(text);
  // A marker that is not found gives npos, so the minimum is the earlier marker, or the whole text
  // when neither occurs. "a,b,c;0,0,0 -> det: 1" gives "a,b,c;0,0,0".
  const std::size_t det = std::min(t.find(" -> det:"), t.find("<--"));
  return std::string(Trim(t.substr(0, det)));
}

// The group is in its standard setting when it says so, or when its transformation to the
// standard one is the identity.
bool Standard_Setting(const QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type& g) {
  if (g.Is_Standard_Setting) return true;
  // Blanks and case are removed before the comparison, so "A, B, C; 0,0,0" passes. An identity
  // spelled in another way, such as with "0.0" for a shift, counts as non-standard.
  const std::string t = QZTV_Strings::Lower_Case(QZTV_Strings::Remove_Blanks(Setting_Only(g.Transform_To_Standard)));
  return t == "a,b,c;0,0,0" || t == "a,b,c";
}

}  // namespace

void Write_Mcif(const std::string& file_name, int phase, int pattern) {
  const int unit = Rows::Open_Cif(file_name);
  if (unit < 0) return;
  const auto& ph = Phase(phase);
  const auto& g = ph.Phase_Magnetic_Group;
  // An offset, not an index: atom i of the phase, counted from 1, is Atom(first + i).
  const int first = Rows::First_Atom(phase);
  const bool modes = Engine_State::Phase_Kind(ph.Jbt).magnetic_modes;
  Rows::Lines o;
  o.Add({std::string(78, '#'), "###      Helvorin-generated mCIF output file  (version: December 2017)     ###",
         std::string(78, '#'), " ", "# Please notify any error or suggestion to: ",
         "# the Helvorin project, through its issue tracker.", "# Improvements will be progressively added as needed.",
         " "});
  // One data block: an empty data_global block ahead of it makes magnetic CIF readers take the
  // file for one without a structure.
  Rows::Add_Mcif_Citation(o, Rows::File_Block_Name(file_name, phase));
  o.Add({"_active_magnetic_irreps_details", ";", ";", " ",
         Standard_Setting(g) ? "_magnetic_space_group_standard_setting  'yes'" : "_magnetic_space_group_standard_setting  'no'"});

  // Symbols lose their inner blanks, and an empty BNS text becomes a question mark, since a tag
  // without a value would make a reader take the next item for it. The transformation to the
  // standard setting goes through Setting_Only to keep the determinant out of the quotes.
  o.Add({"_parent_space_group.name_H-M  \"" + std::string(Trim(QZTV_Strings::Remove_Blanks(g.Parent_Group_Symbol))) + "\"",
         platform::Format("(A,I3)", "_parent_space_group.IT_number  ", g.Parent_Group_Number), "",
         "_space_group_magn.number_BNS " + Or_Unknown(Trim(g.BNS_Number_Text)),
         "_space_group_magn.name_BNS   " + Or_Unknown(Trim(QZTV_Strings::Remove_Blanks(g.BNS_Symbol_Text))),
         "_parent_space_group.transform_Pp_abc  '" + std::string(Trim(g.Transform_To_Parent)) + "'",
         "_parent_space_group.child_transform_Pp_abc  '" + std::string(Trim(g.Transform_From_Parent)) + "'",
         "_magnetic_space_group.transform_BNS_Pp_abc  '" + Setting_Only(g.Transform_To_Standard) + "'",
         "_space_group_magn.number_OG  ?", "_space_group_magn.name_OG    ?", "", ""});

  const auto cell = Rows::Cell_Texts(phase, pattern, true);
  const char* tags[6] = {"_cell_length_a    ", "_cell_length_b    ", "_cell_length_c    ",
                         "_cell_angle_alpha ", "_cell_angle_beta  ", "_cell_angle_gamma "};
  for (int j = 0; j < 6; ++j) o.Add(tags[j] + cell[std::size_t(j)]);
  o.Add({"", ""});

  // Texts and time inversions are read at the same index, so the shorter list sets the limit.
  const int ops = std::min<int>(int(g.Operator_Texts.size()), int(g.Moment_Operators.size()));
  // The operators before any centring is applied, doubled when the centre code is 2: a reduced
  // count of 4 gives 8 rows. The centring scan below starts right after this count.
  const int n = std::min(ops, g.Reduced_Operator_Count * (g.Centre_Code == 2 ? 2 : 1));
  o.Add({"loop_", "    _space_group_symop_magn_operation.id", "    _space_group_symop_magn_operation.xyz"});
  for (int i = 1; i <= n; ++i)
    o.Add(platform::Format("(I4,A)", i,
                           Signed_Operator(g.Operator_Texts[std::size_t(i - 1)], g.Moment_Operators[std::size_t(i - 1)].Phase)));
  if ((g.Lattice_Point_Count > 1 || g.Anti_Translation_Count > 0) && ops >= 1) {
    // The first row is the identity, taken from the first operator text with +1 forced.
    o.Add({"", "loop_", "    _space_group_symop_magn_centering.id", "    _space_group_symop_magn_centering.xyz",
           platform::Format("(I4,A)", 1, Signed_Operator(g.Operator_Texts[0], 1.0f))});
    const QZTV_Symmetry::Mat3I identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    int id = 1;
    for (int i = n + 1; i <= std::min(g.General_Multiplicity, ops); ++i) {
      // Only pure translations belong in this loop, so operators with any other rotation are
      // passed over. With n = 8 and a multiplicity of 16, entries 9 to 16 are scanned and the
      // first match gets id 2. The size test must precede the indexing.
      if (std::size_t(i) > g.Operators.size() || g.Operators[std::size_t(i - 1)].Rotation != identity) continue;
      o.Add(platform::Format("(I4,A)", ++id,
                             Signed_Operator(g.Operator_Texts[std::size_t(i - 1)], g.Moment_Operators[std::size_t(i - 1)].Phase)));
    }
  }

  if (ph.Nat >= 1) {
    o.Add({"", "loop_", "    _atom_site_label", "    _atom_site_type_symbol", "    _atom_site_fract_x",
           "    _atom_site_fract_y", "    _atom_site_fract_z", "    _atom_site_U_iso_or_equiv", "    _atom_site_occupancy",
           "    _atom_site_adp_type"});
    for (int i = 1; i <= ph.Nat; ++i) {
      const int a = first + i;
      const Rows::Displacement d = Rows::Atom_Displacement(phase, a);
      // The values must follow the order of the eight tags above, the label being the first.
      o.Add(Rows::Row(Atom(a).Atom_Label,
                      {std::string(QZTV_Strings::Strip(Rows::Type_Symbol(phase, a))), Rows::Coordinate_Text(phase, a, 1, modes),
                       Rows::Coordinate_Text(phase, a, 2, modes), Rows::Coordinate_Text(phase, a, 3, modes), d.u_text,
                       Rows::Occupancy_Text(phase, a, g.General_Multiplicity, modes, true), d.adp}));
    }
  }
  Rows::Add_Aniso_Loop(o, phase, first);

  // The moments along the crystal axes: the refined components of a Jbt 10 phase, else those
  // the magnetic listing worked out.
  Rows::Lines moments;
  const auto& M = Structure_Factors::Moment_Component_Table[std::size_t(phase - 1)];
  const auto& S = Structure_Factors::Moment_Sigma_Table[std::size_t(phase - 1)];
  // Counts only the atoms with N_t 1 or 3, because it indexes the moment tables. With N_t of 0, 1
  // and 3, the second atom reads row 0 and the third row 1.
  int m = 0;
  for (int i = 1; i <= ph.Nat; ++i) {
    const auto& atom = Atom(first + i);
    if (atom.N_t != 1 && atom.N_t != 3) continue;
    ++m;
    std::string row = Rows::Row(atom.Atom_Label, {});
    for (int c = 0; c < 3; ++c) {
      float v = 0.0f, s = 0.0f;
      if (ph.Jbt == 10) {
        // The sign of the code is dropped to index the deviations; code 0 or one beyond the table
        // leaves the deviation at zero.
        const int code = std::abs(atom.Slots.Lcode[std::size_t(5 + c)]);
        v = atom.Slots.Value[std::size_t(5 + c)];
        s = code > 0 && code <= Run_Dimensions::SVALX.ubound() ? Run_Dimensions::SVALX(code) : 0.0f;
      } else if (m <= int(M.size())) {
        // An atom without a row in the table is still listed, with zero moments.
        v = M[std::size_t(m - 1)][std::size_t(c)];
        const float sm = m <= int(S.size()) ? S[std::size_t(m - 1)][std::size_t(c)] : 0.0f;
        s = sm > 1.0e-4f ? sm : 0.0f;
      }
      row += " " + Rows::Value_Text(v, s);
    }
    moments.Add(row);
  }
  // The header is added only when there are rows, as a loop without values is not valid CIF.
  if (!moments.text.empty()) {
    o.Add({" ", "", "loop_", "    _atom_site_moment.label", "    _atom_site_moment.crystalaxis_x",
           "    _atom_site_moment.crystalaxis_y", "    _atom_site_moment.crystalaxis_z"});
    o.text.insert(o.text.end(), moments.text.begin(), moments.text.end());
  }
  o.Add("");
  o.Write_And_Close(unit);
}

}  // namespace Cif_Files

// Magnetic models: their reset, the reset of a domain list, and the conversions between a model
// and a magnetic space group.
#include "magnetic/QZTV_Magnetic_Symmetry_Model.h"
#include "magnetic/QZTV_Magnetic_Symmetry_Internal.h"

#include "numerics/QZTV_Strings.h"

namespace QZTV_Magnetic_Symmetry {

// The reset values are gathered in a new record that then replaces the old one, so a field added
// to the type is reset to its default without a change here. A new list that must survive has to
// be moved across as well.
void Init_Magnetic_Structure(Magnetic_Model_Type& model) {
  // Every field but the four lists, which belong to whoever sized them.
  Magnetic_Model_Type fresh;
  fresh.Model_Name = "Unnamed Model";
  fresh.Coefficient_Frame = "Crystal_Frame";
  fresh.Lattice_Letter = "P";
  fresh.Crystal_Centre_Code = 1;
  fresh.Magnetic_Centre_Code = 1;
  fresh.Lattice_Point_Count = 1;
  // The lists must be moved out before the assignment at the end, which overwrites the whole
  // model.
  fresh.Operator_Texts = std::move(model.Operator_Texts);
  fresh.Operators = std::move(model.Operators);
  fresh.Moment_Operator_Texts = std::move(model.Moment_Operator_Texts);
  fresh.Moment_Operators = std::move(model.Moment_Operators);
  model = std::move(fresh);
}

// Only the first domain gets a matrix and a population; the other matrices stay zero, and so does
// the population of the first domain's chirality partner.
void Init_Magnetic_Domains(Magnetic_Domain_List_Type& domains) {
  domains = Magnetic_Domain_List_Type{};
  domains.Domain_Count = 1;
  domains.Domain_Matrices[0] = Mat3I{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  domains.Populations[0][0] = 1.0f;
}

namespace {

// The group names its parent and a transformation from it that can be read.
bool parent_transformation_given(const Magnetic_Space_Group_Type& group) {
  const bool has_parent = group.Parent_Group_Number > 0 || !QZTV_Strings::Trim(group.Parent_Group_Symbol).empty();
  // A blank text returns before the parser is called, so the strings module's error flag is left
  // as it was.
  if (QZTV_Strings::Trim(group.Transform_From_Parent).empty()) return false;
  QZTV_Strings::Matrix3 matrix{};
  std::array<float, 3> origin{};
  // The parser is run only for its verdict in Strings_Error_Flag; the matrix and origin it fills
  // are discarded.
  QZTV_Strings::Setting_Text_To_Matrix(group.Transform_From_Parent, matrix, origin, "abc;");
  return has_parent && !QZTV_Strings::Strings_Error_Flag;
}

// A moment text of the magnetic-CIF form ("mx,-my,mz") in the u,v,w form with a zero phase.
std::string model_moment_text(std::string_view text) {
  // Each m becomes a blank and the axis letters are renamed, then the blanks are removed:
  // "mx,-my,mz" turns into "u,-v,w" and is returned as "u,-v,w, 0.0".
  std::string t(QZTV_Strings::Trim(text));
  for (char& c : t) {
    if (c == 'm') c = ' ';
    else if (c == 'x') c = 'u';
    else if (c == 'y') c = 'v';
    else if (c == 'z') c = 'w';
  }
  return std::string(QZTV_Strings::Trim(QZTV_Strings::Remove_Blanks(t))) + ", 0.0";
}

}  // namespace

void Magnetic_Model_From_Group(const Magnetic_Space_Group_Type& group, std::string_view mode,
                               Magnetic_Model_Type& model) {
  // Init_Magnetic_Structure keeps the four lists, so the model is replaced by an empty one first.
  // Every early return below then leaves a reset model with empty lists and no remains of an
  // earlier one.
  model = Magnetic_Model_Type{};
  Init_Magnetic_Structure(model);
  const bool transformation_ok = parent_transformation_given(group);

  // Only the first two characters of the mode count, and a shorter text matches neither mode.
  const std::string m = QZTV_Strings::Lower_Case(mode.substr(0, std::min<std::size_t>(2, mode.size())));
  const bool magnetic_cell = m == "mc";
  if (magnetic_cell) {
    if (!group.Magnetic_Cell_Given) {
      Set_Module_Error(" The magnetic cell in the Magnetic_Space_Group_Type is not provided! Use mode CC!");
      return;
    }
  } else if (m == "cc") {
    // The crystal cell is described relative to the parent, so this mode needs both the parent, by
    // number or symbol, and a readable transformation.
    if (!transformation_ok) {
      Set_Module_Error(
          " This option is available only if the parent group and the transformation has ben provided! Use mode MC!");
      return;
    }
  } else {
    return;
  }

  model.Model_Name = magnetic_cell ? "Using the magnetic cell"
                                   : detail::Cut("Using the crystal cell and k-vectors ", Model_Name_Length);
  model.Coefficient_Frame = "Crystal_Frame";
  model.BNS_Number_Text = group.BNS_Number_Text;
  model.OG_Number_Text = group.OG_Number_Text;
  model.BNS_Symbol_Text = group.BNS_Symbol_Text;
  model.OG_Symbol_Text = group.OG_Symbol_Text;
  model.Group_Type = group.Group_Type;
  model.Parent_Group_Number = group.Parent_Group_Number;
  model.Parent_Group_Symbol = group.Parent_Group_Symbol;
  model.Lattice_Letter = magnetic_cell ? "P" : group.Parent_Group_Symbol.substr(0, 1);
  // A parent given by number alone has an empty symbol; the letter then becomes a blank, so the
  // field still holds one character.
  if (model.Lattice_Letter.empty()) model.Lattice_Letter = " ";

  // A negative multiplicity would turn into a huge list size in the conversion to std::size_t
  // below.
  const int n = std::max(group.General_Multiplicity, 0);
  model.Moment_Matrix_Count = 1;
  model.Crystal_Centre_Code = 1;
  model.Magnetic_Centre_Code = 1;
  // One propagation vector with all vectors set to zero stands for the null vector alone.
  model.Propagation_Vector_Count = 1;
  model.Lattice_Point_Count = 1;
  model.Irrep_Count = 0;
  model.Propagation_Vectors = {};
  model.Centring_Vectors = {};
  model.Reduced_Operator_Count = n;
  model.General_Multiplicity = n;

  const auto count = std::size_t(n);
  // The operator texts are the group's own: the reverse conversion reads them as generators.
  model.Operator_Texts.assign(count, std::string());
  // The list already has n blank entries, so operators for which the group has no text keep a
  // blank one.
  for (std::size_t i = 0; i < count && i < group.Operator_Texts.size(); ++i)
    model.Operator_Texts[i] = detail::Cut(group.Operator_Texts[i], Operator_Text_Length);
  model.Operators = group.Operators;
  // One magnetic operator goes with each crystallographic operator, in step with
  // Moment_Matrix_Count = 1. Entries beyond the group's own list keep their default values.
  model.Moment_Operators.assign(count, std::vector<Magnetic_Operator_Type>(1));
  model.Moment_Operator_Texts.assign(count, std::vector<std::string>(1));
  for (std::size_t i = 0; i < count; ++i) {
    if (i < group.Moment_Operators.size()) model.Moment_Operators[i][0] = group.Moment_Operators[i];
    // The operator itself is copied before this test, so a missing text does not lose it.
    if (i >= group.Moment_Operator_Texts.size()) continue;
    // Texts not in magnetic-CIF form are copied unchanged, without the added phase.
    model.Moment_Operator_Texts[i][0] = group.Magnetic_CIF_Texts
                                            ? model_moment_text(group.Moment_Operator_Texts[i])
                                            : group.Moment_Operator_Texts[i];
  }
}

void Magnetic_Group_From_Model(const Magnetic_Model_Type& model, Magnetic_Space_Group_Type& group) {
  group = Magnetic_Space_Group_Type{};
  Init_Magnetic_Space_Group(group);

  std::vector<std::string> generators;
  // Generators start at the second operator, the first being taken as the identity. The second
  // bound keeps the loop inside the list when the count exceeds the texts present.
  for (int j = 2; j <= model.Reduced_Operator_Count && j <= int(model.Operator_Texts.size()); ++j)
    generators.push_back(detail::Cut(model.Operator_Texts[std::size_t(j - 1)], Operator_Text_Length));
  // Centre code 2 means that the inversion at the origin is held apart from the operator list, so
  // it has to be added as a generator of its own.
  if (model.Crystal_Centre_Code == 2) generators.emplace_back("-x,-y,-z");
  if (model.Lattice_Letter == "A") {
    // The A centring as a pure translation.
    const Mat3I identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // Index 1 is the first real centring vector, because the lattice points of a model include the
    // null vector.
    generators.push_back(
        detail::Cut(QZTV_Symmetry::Symop_To_Text(identity, model.Centring_Vectors[1]), Operator_Text_Length));
  }

  QZTV_Symmetry::SpaceGroup_Type work;
  QZTV_Symmetry::Set_SpaceGroup(" ", work, std::span<const std::string>(generators), int(generators.size()),
                                "gen");
}

}  // namespace QZTV_Magnetic_Symmetry

// Magnetic symmetry: module error state, the reset of a magnetic space-group record and the
// Laue class of its nuclear part.
#include "magnetic/QZTV_Magnetic_Family.h"
#include "magnetic/QZTV_Magnetic_Symmetry_Internal.h"
#include "symmetry/QZTV_Symmetry_Laue.h"

#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <vector>

namespace QZTV_Magnetic_Symmetry {

bool Magnetic_Symmetry_Error_Flag = false;
std::string Magnetic_Symmetry_Error_Message;

void Clear_Module_Error() {
  Magnetic_Symmetry_Error_Flag = false;
  // A blank field: trailing blanks carry no meaning, so the blank message is the empty text.
  Magnetic_Symmetry_Error_Message.clear();
}

void Set_Module_Error(std::string_view message, std::string_view place) {
  Magnetic_Symmetry_Error_Flag = true;
  Magnetic_Symmetry_Error_Message.assign(
      QZTV_Strings::Trim(message.substr(0, std::min(message.size(), Magnetic_Message_Length))));
  Magnetic_Symmetry_Error_Message += place;
}

void Init_Magnetic_Space_Group(Magnetic_Space_Group_Type& group) {
  group.Shubnikov_Number = 0;
  group.BNS_Number_Text.clear();
  group.OG_Number_Text.clear();
  group.BNS_Symbol_Text.clear();
  group.OG_Symbol_Text.clear();
  group.Group_Type = 0;
  group.Parent_Group_Number = 0;
  group.Parent_Group_Symbol.clear();
  group.Is_Standard_Setting = false;
  // Constructors that call this one build magnetic-CIF style texts and learn about the magnetic
  // cell only while they read, hence the values differ from those of a new record.
  group.Magnetic_CIF_Texts = true;
  group.Magnetic_Cell_Given = false;
  group.Moment_Constraints_Given = false;
  group.Transform_To_Parent.clear();
  group.Transform_From_Parent.clear();
  group.Transform_To_Standard.clear();
  group.Transform_From_Standard.clear();
  group.General_Multiplicity = 0;
  group.Spare_Count = 0;
  group.Propagation_Vector_Count = 0;
}

namespace {

std::vector<QZTV_Symmetry::Mat3I> Operator_Rotations(const Magnetic_Space_Group_Type& group) {
  const std::size_t n = std::min(std::size_t(std::max(group.General_Multiplicity, 0)), group.Operators.size());
  std::vector<QZTV_Symmetry::Mat3I> rotations;
  rotations.reserve(n);
  for (std::size_t i = 0; i < n; ++i) rotations.push_back(group.Operators[i].Rotation);
  return rotations;
}

}  // namespace

std::string Family_Laue_Class(const Magnetic_Space_Group_Type& group) {
  return QZTV_Symmetry::Laue_Class_From_Rotations(Operator_Rotations(group));
}

char Family_Unique_Axis(const Magnetic_Space_Group_Type& group) {
  return QZTV_Symmetry::Unique_Axis_From_Rotations(Operator_Rotations(group));
}

}  // namespace QZTV_Magnetic_Symmetry

namespace QZTV_Magnetic_Symmetry::detail {

std::string Cut(std::string_view text, std::size_t width) {
  return std::string(QZTV_Strings::Trim(text.substr(0, std::min(text.size(), width))));
}

void Split_Shubnikov_Text(std::string_view text, bool magnetic_cif_form, std::string& operator_text,
                          std::string& moment_text) {
  operator_text.clear();
  moment_text.clear();
  const std::string_view t = QZTV_Strings::Trim(text);
  if (magnetic_cif_form) {
    // Blank-separated words: coordinates, moments, time inversion.
    const std::size_t a = t.find_first_not_of(' ');
    if (a == std::string_view::npos) return;
    const std::size_t b = std::min(t.find(' ', a), t.size());
    operator_text = Cut(t.substr(a, b - a), Operator_Text_Length);
    const std::size_t c = t.find_first_not_of(' ', b);
    if (c == std::string_view::npos) return;
    const std::size_t d = std::min(t.find(' ', c), t.size());
    moment_text = Cut(t.substr(c, d - c), Operator_Text_Length);
    return;
  }
  const std::size_t p = t.find(';');
  if (p == std::string_view::npos || t.size() < 2) return;
  operator_text = Cut(t.substr(1, p - 1), Operator_Text_Length);
  if (t.size() >= p + 2) moment_text = Cut(t.substr(p + 1, t.size() - p - 2), Operator_Text_Length);
}

}  // namespace QZTV_Magnetic_Symmetry::detail

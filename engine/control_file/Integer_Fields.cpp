#include "engine/control_file/Integer_Fields.h"

#include "engine/control_file/Control_File.h"
#include "engine/services/Engine_Limits.h"
#include "engine/state/Engine_State.h"

#include <array>
#include <limits>

namespace Control_File {

namespace {

constexpr int Any = std::numeric_limits<int>::max();  // every value but the most negative integer: -Any to Any

using F = Integer_Field;
constexpr std::array<Integer_Field_Range, 25> Table = {{
    {F::Job, " Job", -4, 4},
    {F::Npr, " Profile function Npr", 0, 13},
    {F::Nba, " Background Nba", -Engine_Limits::IBACP, Engine_Limits::IBACP},
    {F::Nsc, " Scattering entries Nsc", -30, 30},
    {F::Nor, " Preferred orientation model Nor", 0, 3},
    {F::Cry, " Job kind Cry", -Any, Any},
    {F::Pattern_Flag, " Refinement flag on the NPATT line", 0, 1},
    {F::Ls2, " Plot option Ls2", -Any, Any},
    {F::Fou, " Fourier file Fou", -Any, Any},
    {F::Refined_Count, " Number of refined parameters", 0, Any},
    {F::Nat, " Nat", 0, Engine_Limits::NATS},
    {F::Furth, " Further parameters Furth", 0, Engine_Limits::MPAR - 97},
    {F::Jbt, " Phase kind Jbt", -15, 15},
    {F::Nvk, " Propagation vectors Nvk", -Engine_Limits::N_EQ, Engine_Limits::N_EQ},
    {F::N_Domains, " N_Domains", 0, Engine_State::Max_Magnetic_Domains},
    {F::Irf, " Irf", -4, 4},
    {F::Phase_Npr, " Profile function Npr", 0, 13},
    {F::Phase_Contrib, " Contribution", 0, 1},
    // Five phase slots a reflection, after the 97 of the phase and its further parameters.
    {F::Nsp_Ref, " Special reflections Nsp_Ref", 0, (Engine_Limits::MPAR - 97) / 5},
    {F::N_t, " Atom type N_t", -5, 5},
    {F::Size_Model, " Size model Size-Model", -Any, Any},
    {F::Magnetic_Operators, " Symmetry operators Nsym", -Any, Engine_Limits::N_EQ},
    // 1 acentric, 2 centric; 0 and below are taken as 1.
    {F::Magnetic_Centre, " Centre Cen", -Any, 2},
    {F::Magnetic_Matrices, " Matrix count", -Any, Any},
    // Its sign says the angles are in degrees; its absolute value is kept.
    {F::Rigid_Body_Deg, " Angle unit DEG", -Any, Any},
}};

constexpr bool In_Enumeration_Order() {
  for (std::size_t k = 0; k < Table.size(); ++k)
    if (int(Table[k].field) != int(k)) return false;
  return true;
}
static_assert(In_Enumeration_Order(), "one row per field, in the order of the enumeration");

}  // namespace

std::span<const Integer_Field_Range> Integer_Field_Table() { return Table; }

const Integer_Field_Range& Range_Of(Integer_Field field) { return Table[std::size_t(field)]; }

bool Field_In_Range(Integer_Field field, int value) {
  const Integer_Field_Range& r = Range_Of(field);
  return value >= r.low && value <= r.high;
}

bool Field_Within(Integer_Field field, int value, std::string_view owner) {
  const Integer_Field_Range& r = Range_Of(field);
  return Field_Within(field, value, owner, r.low, r.high);
}

bool Field_Within(Integer_Field field, int value, std::string_view owner, int low, int high) {
  return Count_Within(value, low, high, std::string(Range_Of(field).name) + std::string(owner));
}

}  // namespace Control_File

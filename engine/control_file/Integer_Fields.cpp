#include "engine/control_file/Integer_Fields.h"

#include "engine/control_file/Control_File.h"
#include "engine/services/Engine_Limits.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"

#include <array>
#include <limits>

namespace Control_File {

namespace {

constexpr int Any = std::numeric_limits<int>::max();  // every value but the most negative integer: -Any to Any

using F = Integer_Field;
constexpr std::array<Integer_Field_Range, 87> Table = {{
    {F::Job, " Job", -4, 4},
    {F::Npr, " Profile function Npr", 0, Engine_State::Last_Profile_Code},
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
    {F::Phase_Npr, " Profile function Npr", 0, Engine_State::Last_Profile_Code},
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
    // The codes and output flags below whose every value means something (a code or its default)
    // take every value but the most negative integer.
    {F::Dum, " Job option Dum", -Any, Any},
    {F::Ias, " Job option Ias", -Any, Any},
    // A count of the limit lines that follow the closing lines; a value below 0 reads none, as
    // stored files may give it.
    {F::Nre, " Limit lines Nre", -Any, Any},
    {F::Opt, " Job option Opt", -Any, Any},
    {F::Aut, " Automatic numbering Aut", -Any, Any},
    // Counts of the pattern's excluded-region table.
    {F::Nex, " Excluded regions Nex", 0, Engine_Limits::IEXCL},
    {F::Iwg, " Weighting Iwg", -Any, Any},
    {F::Ilo, " Pattern option Ilo", -Any, Any},
    {F::Res, " Resolution function Res", -Any, Any},
    // Every Ste-th point is kept; 1 and below keep them all.
    {F::Ste, " Thinning factor Ste", -Any, Any},
    {F::Cor, " Pattern option Cor", -Any, Any},
    {F::Anm, " Pattern option Anm", -Any, Any},
    {F::Int, " Integrated intensities Int", -Any, Any},
    {F::Mat, " Correlation matrix Mat", -Any, Any},
    {F::Pcr, " Output flag Pcr", -Any, Any},
    // A count of the linear restraints the closing lines give; 0 or below reads none.
    {F::NLI, " Linear restraints NLI", -Any, Engine_Limits::N_LINC},
    {F::Rpa, " Output flag Rpa", -Any, Any},
    {F::Sym, " Output flag Sym", -Any, Any},
    {F::Sho, " Output flag Sho", -Any, Any},
    {F::Ipr, " Output flag Ipr", -Any, Any},
    {F::Ppl, " Output flag Ppl", -Any, Any},
    {F::Ioc, " Output flag Ioc", -Any, Any},
    {F::Ls1, " Output flag Ls1", -Any, Any},
    {F::Ls3, " Output flag Ls3", -Any, Any},
    {F::Prf, " Output flag Prf", -Any, Any},
    {F::Ins, " Data-file format Ins", -Any, Any},
    {F::Hkl, " Output flag Hkl", -Any, Any},
    {F::Ana, " Output flag Ana", -Any, Any},
    // 0 and below make one cycle; a request to finish sets the cycle one beyond the last.
    {F::NCY, " Refinement cycles NCY", -Any, Any - 1},
    // Counts of the soft-constraint lines of the phase; a value below 0 reads none (a negative
    // Dis still writes the heading of the distance constraints back).
    {F::Dis, " Distance constraints Dis", -Any, Engine_Limits::NCONST},
    {F::Ang, " Angle constraints Ang", -Any, Engine_Limits::NCONST},
    {F::Isy, " Symmetry input Isy", -Any, Any},
    {F::Str, " Phase option Str", -Any, Any},
    {F::More, " More lines More", -Any, Any},
    {F::Jvi, " Phase option Jvi", -Any, Any},
    {F::Jdi, " Phase option Jdi", -Any, Any},
    {F::Hel, " Magnetic description Hel", -Any, Any},
    {F::Sol, " Phase option Sol", -Any, Any},
    {F::Mom, " Moment constraints Mom", -Any, Engine_Limits::NCONST},
    {F::Ter, " Phase option Ter", -Any, Any},
    // Its absolute value names the radiation.
    {F::Jtyp, " Job code Jtyp", -Any, Any},
    {F::Ph_Shift, " Phase option Ph_Shift", -Any, Any},
    // The first and last operator of the atom: 0 takes them all, a range that leaves the
    // phase's operators drops the atom.
    {F::In, " First operator In", -Any, Any},
    {F::Fin, " Last operator Fin", -Any, Any},
    // A species, cation or orbital model number; one that names none is not used.
    {F::Spc, " Species Spc", -Any, Any},
    // The set of magnetic matrices of the atom; one beyond the sets is not used.
    {F::Mag, " Magnetic matrices Mag", -Any, Any},
    // Counts of temperatures and of the thermalising cycles at each (the cycles counted at a
    // temperature are NCyclM less these); none below 0.
    {F::NumTemps, " Temperatures NumTemps", 0, Any},
    {F::NumThCyc, " Thermalising cycles NumThCyc", 0, Any},
    {F::InitConf, " Initial configuration InitConf", -Any, Any},
    {F::Seed, " Random seed Seed_Random", -Any, Any},
    // Refused with its own message below 2, or not above NumThCyc, when the search starts.
    {F::NCyclM, " Cycles NCyclM", -Any, Any},
    // The solutions kept are clamped to their table.
    {F::Nsolu, " Solutions Nsolu", -Any, Any},
    {F::Num_Ref, " Reflections Num_Ref", -Any, Any},
    {F::Nscalef, " Scale option Nscalef", -Any, Any},
    {F::NAlgor, " Algorithm NAlgor", -Any, Any},
    {F::ISwap, " Swap option ISwap", -Any, Any},
    // 0 and 1 coefficients on the lines that follow, 2 those of the entry's name; the kinds of
    // a pattern's entries are summed.
    {F::Species_Kind, " Scattering factor kind", 0, 2},
    {F::Pattern_More, " Further instrument lines MORE", -Any, Any},
    {F::Iabscor, " Absorption correction Iabscor", -Any, Any},
    // 1 to 14 name a class; another value none.
    {F::Laue, " Laue class Laue", -Any, Any},
    {F::Nph, " Phases Nph", 0, Engine_Limits::NPHT},
    // 0 keeps a parameter of a search within its limits; another value lets it wrap round.
    {F::Bound, " Boundary condition BoundCond", -Any, Any},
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

bool Fields_Within(std::initializer_list<Field_Value> values, std::string_view owner) {
  for (const Field_Value& v : values)
    if (!Field_Within(v.field, v.value, owner)) return false;
  return true;
}

}  // namespace Control_File

// What the atom-line layouts share: the global number of a phase's atoms, the comment of an
// atom line, the value warnings and the output factors of the coordinates.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Integer_Fields.h"
#include "engine/control_file/Control_File_Text.h"

#include "engine/services/Engine_Limits.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "platform/format.h"
#include "platform/units.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <unordered_map>

namespace Control_File {

using Engine_State::Atom;
using Engine_State::Phase;

int Atom_Offset(int phase) {
  int offset = 0;
  for (int j = 1; j < phase; ++j) offset += Phase(j).Nat;
  return offset;
}

bool Read_Atom_Line(std::string_view descriptor, int phase, int k) {
  if (Read_Data_Line(descriptor)) return true;
  if (QZTV_Strings::FindFMT_Status == -1 || descriptor.empty()) return false;  // the end of the file says so itself
  const std::string line(QZTV_Strings::Strip(PCR_Line));
  const std::string word = line.substr(0, std::min(line.find_first_of(" \t,"), line.size()));
  if (word.empty()) return false;
  char* end = nullptr;
  (void)std::strtod(word.c_str(), &end);
  const bool number = end == word.c_str() + word.size();
  const std::size_t width = std::size_t(descriptor[0] - '0');
  if (number && k > 1) {
    Report_Error({platform::Format("(A,I0,A,I0,A,I0,A)", " Phase ", phase, " declares Nat = ", Phase(phase).Nat,
                                   ", and its atom lines end after atom ", k - 1, ": this line is not an atom line"),
                  " Lower Nat to the atoms given, or add the missing atoms"});
  } else if (!number && word.size() > width) {
    Report_Error({platform::Format("(A,A,A,I0,A,I0,A,I0,A)", " The label \"", word, "\" of atom ", k, " in phase ", phase,
                                   " is longer than ", int(width), " characters"),
                  " An atom line starts with the atom's label, of at most that many characters"});
  }
  return false;
}

void Take_Atom_Info(int n) {
  Atom(n).Control_Line = QZTV_Strings::FindFMT_Line_Number;
  // The parameters of an atom are named by its label and phase: a label used twice in a phase
  // gives two parameters of one name, told at the second.
  int phase = 1;
  while (phase < Engine_Limits::NPHT && Atom_Offset(phase + 1) < n) ++phase;
  const std::string label(QZTV_Strings::Trim(Atom(n).Atom_Label));
  // The first atom of the phase with each label, kept while the atoms come in order (as the
  // readers take them), so that a phase of thousands of atoms is not compared pair by pair;
  // out of order, the earlier atoms are looked through again.
  static std::unordered_map<std::string, int> first_of;
  static int last_phase = 0, last_atom = 0;
  if (phase != last_phase || n <= last_atom) {
    first_of.clear();
    for (int m = Atom_Offset(phase) + 1; m < n; ++m)
      first_of.emplace(std::string(QZTV_Strings::Trim(Atom(m).Atom_Label)), m);
  }
  last_phase = phase;
  last_atom = n;
  const auto [at, first] = first_of.emplace(label, n);
  if (!first && !label.empty()) {
    const int m = at->second;
    const std::string warning = platform::Format(
        "(A,A,A,I0,A,I0,A,I0,A,I0,A,I0,A)", " => Warning! The label \"", label, "\" of atom ", n - Atom_Offset(phase),
        " in phase ", phase, " (line ", Atom(n).Control_Line, ") is that of atom ", m - Atom_Offset(phase), " (line ",
        Atom(m).Control_Line, "): their parameters share one name; give each atom its own label");
    Run_IO::Write_Screen_Line(warning);
    if (platform::Unit_Connected(Engine_Units::Out_Unit)) platform::Write(Engine_Units::Out_Unit, "(A)", warning);
  }
  const auto hash = PCR_Line.find('#');
  Atom(n).Atom_Info = hash == std::string::npos ? std::string()
                                                : std::string(QZTV_Strings::Trim(std::string_view(PCR_Line).substr(hash, 80)));
}

void Warn_Atom_Values(int n, int phase) {
  const auto& value = Atom(n).Slots.Value;
  const std::string label = Padded(Atom(n).Atom_Label, 6);
  if (Phase(phase).Layer_Axis == 0) {
    bool far = false;
    for (int k = 0; k < 3; ++k)
      if (std::abs(value[std::size_t(k)]) > 1.2f) {
        Run_IO::Write_Screen_Line(" Warning!!, Fractional coordidate of atom " + label + " exceeds 1.2!");
        far = true;
      }
    // Most often a coordinate in angstroms, or one of another field: the atom line is named.
    if (far) Run_IO::Write_Control_File_Place(QZTV_Strings::FindFMT_Line_Number);
  }
  if (value[3] < -1.0f)
    Run_IO::Write_Screen_Line(" Warning!!, Isotropic temperature factor of atom " + label + " is strongly negative !");
  if (value[4] < -1.0f) Run_IO::Write_Screen_Line(" Warning!!, Occupation factor of atom " + label + " is negative !");
}

void Warn_Betas(int n) {
  const std::string label = Padded(Atom(n).Atom_Label, 6);
  for (int k = 12; k < 18; ++k)
    if (std::abs(Atom(n).Slots.Value[std::size_t(k)]) > 0.5f)
      Run_IO::Write_Screen_Line(" Warning!!, Some anisotropic Beta of atom " + label + " exceeds 0.5!");
}

float Output_Factor(int phase, int slot) {
  const int axis = Phase(phase).Layer_Axis;
  if (axis >= 1 && axis <= 3 && slot == axis) return Engine_State::Phase_Pattern(phase, 1).Phase_Pattern_Cell[std::size_t(axis - 1)];
  return 1.0f;
}

bool Read_Slot_Pair(int n, int first, int count) {
  auto& slots = Atom(n).Slots;
  const std::string descriptor(std::size_t(count), 'f');
  std::span<float> values(slots.Value.data() + first - 1, std::size_t(count));
  std::span<float> codes(slots.Mult.data() + first - 1, std::size_t(count));
  return Read_Data_Line(descriptor) && Read_Fields(values) && Read_Data_Line(descriptor) && Read_Fields(codes);
}

void Write_Slot_Pair(int unit, int n, int first, int count, std::string_view marker, std::string_view indent) {
  const auto& slots = Atom(n).Slots;
  std::vector<float> values(slots.Value.begin() + first - 1, slots.Value.begin() + first - 1 + count);
  std::vector<float> codes(slots.Mult.begin() + first - 1, slots.Mult.begin() + first - 1 + count);
  const std::string x = indent.empty() ? "" : std::to_string(indent.size()) + "X,";
  const std::string count_text = std::to_string(count);
  platform::Write(unit, "(" + x + count_text + "F10.5,A)", values, marker);
  platform::Write(unit, "(" + x + count_text + "F10.2)", codes);
}

void Write_Atom_And_Codes(int unit, int phase, int n, int last) {
  const auto& atom = Atom(n);
  const auto& v = atom.Slots.Value;
  const auto& c = atom.Slots.Mult;
  platform::Write(unit, "(A,1X,A,3X,I4,1X,I2,1X,5F10.5,2I5,2X,A)", Padded(atom.Atom_Label, 6), Padded(atom.Typ, 4),
                  atom.Mag, atom.Vek, v[0] * Output_Factor(phase, 1), v[1] * Output_Factor(phase, 2),
                  v[2] * Output_Factor(phase, 3), v[3], v[4], atom.N_t, last, QZTV_Strings::Trim(atom.Atom_Info));
  platform::Write(unit, "(22X,5F10.2)", c[0], c[1], c[2], c[3], c[4]);
}

bool Atom_Type_Known(int n) { return Atom_Codes_Within(n, {{Integer_Field::N_t, Atom(n).N_t}}); }

bool Atom_Codes_Within(int n, std::initializer_list<Field_Value> values) {
  // The name of the atom is put together for a refusal only.
  for (const Field_Value& v : values)
    if (!Field_In_Range(v.field, v.value))
      return Field_Within(v.field, v.value, " of atom " + std::string(QZTV_Strings::Trim(Atom(n).Atom_Label)));
  return true;
}

bool Take_Vek(int n, int phase) {
  auto& atom = Atom(n);
  auto& ph = Phase(phase);
  if (ph.Nvk == 0) atom.Vek = 0;
  // A negative Vek names vector |Vek| together with its opposite (the vector Nvk/2 further
  // on when the file gave Nvk negative, else the next one): only its size is bounded.
  if (atom.Vek < -int(ph.Kvec_Has_Moments.size()) || atom.Vek > int(ph.Kvec_Has_Moments.size())) {
    Report_Error({platform::Format("(A,A,A,I3)", " Wrong propagation vector (Vek) of atom ",
                                   std::string(QZTV_Strings::Trim(atom.Atom_Label)), " in Phase: ", phase)});
    return false;
  }
  if (atom.Mag != 0) ph.Kvec_Has_Moments[std::size_t(std::max(1, atom.Vek) - 1)] = 1;
  return true;
}

bool Read_SASH_Block(int n) {
  auto& job = Engine_State::Job;
  if (job.SASH_Count >= int(job.SASH_Table.size())) {
    Report_Error({" Too many atoms of type SASH (at most 50) in the control file"});
    return false;
  }
  const int k = ++job.SASH_Count;
  Atom(n).Spc = k;
  auto& r = job.SASH_Table[std::size_t(k - 1)];
  auto& a = r.Sash_Axes;
  if (!Read_Data_Line("4ifffffffff") ||
      !Read_Fields(r.Sash_Kind, r.Sash_Terms, a[0][0], a[0][1], a[0][2], a[1][0], a[1][1], a[1][2], a[2][0], a[2][1], a[2][2]))
    return false;
  float sum = 0.0f;
  for (const auto& row : a)
    for (float x : row) sum += std::abs(x);
  if (int(sum) == 0) a = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
  r.Sash_Index = {};
  r.Sash_Kind = QZTV_Strings::Lower_Case(Padded(r.Sash_Kind, 4));
  const int width = r.Sash_Kind == "ylmp" ? 3 : r.Sash_Kind == "klj " ? 2 : 0;
  if (width == 0) {
    Report_Error({" Error in the type of SASH! allowed types: ylmp or klj ! "});
    return false;
  }
  // The record holds 12 index entries: 12 triples, or 12 pairs (a line of 36 integers could
  // carry 18 pairs, but not the record).
  if (r.Sash_Terms < 0 || r.Sash_Terms > int(r.Sash_Index.size())) {
    Report_Error({" Too many SASH terms (at most 12) for atom " + std::string(QZTV_Strings::Trim(Atom(n).Atom_Label))});
    return false;
  }
  std::vector<int> indices(std::size_t(r.Sash_Terms * width));
  if (!Read_Data_Line(std::string(36, 'i')) || !Read_Fields(indices)) return false;
  for (int t = 0; t < r.Sash_Terms; ++t)
    for (int m = 0; m < width; ++m) r.Sash_Index[std::size_t(t)][std::size_t(m)] = indices[std::size_t(t * width + m)];
  return true;
}

void Write_SASH_Lines(int unit) {
  auto& job = Engine_State::Job;
  const int k = ++job.SASH_Count;
  if (k > int(job.SASH_Table.size())) return;
  const auto& r = job.SASH_Table[std::size_t(k - 1)];
  const auto& a = r.Sash_Axes;
  platform::Write(unit, "(A,I3,9F8.4)", Padded(r.Sash_Kind, 4), r.Sash_Terms, a[0], a[1], a[2]);
  const int width = r.Sash_Kind == "ylmp" ? 3 : r.Sash_Kind == "klj " || r.Sash_Kind == "klj" ? 2 : 0;
  if (width == 0) return;
  std::vector<int> indices;
  for (int t = 0; t < std::clamp(r.Sash_Terms, 0, 36 / width); ++t)
    for (int m = 0; m < width; ++m) indices.push_back(r.Sash_Index[std::size_t(t)][std::size_t(m)]);
  platform::Write(unit, width == 3 ? "(12(1X,3I3))" : "(11(2X,2I3))", indices);
}

}  // namespace Control_File

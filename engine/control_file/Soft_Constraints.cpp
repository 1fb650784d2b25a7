// Soft distance, angle and moment constraints of a phase, read and written.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"

#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

namespace Control_File {

using Engine_State::Atom;
using Engine_State::Phase;

namespace {

// Each constraint takes, for every label, the number of an atom of the phase that carries it;
// with a repeated label a later atom replaces an earlier one until all its labels are found.
template <class C>
void Find_Atoms(std::vector<C>& constraints, int phase) {
  const int offset = Atom_Offset(phase);
  std::vector<std::array<bool, 3>> found(constraints.size(), std::array<bool, 3>{});
  const int labels = int(std::tuple_size_v<decltype(C::Labels)>);
  for (int i = 1; i <= Phase(phase).Nat; ++i) {
    const std::string label = Padded(Atom(offset + i).Atom_Label, 6);
    for (std::size_t k = 0; k < constraints.size(); ++k) {
      bool all = true;
      for (int m = 0; m < labels; ++m) all = all && found[k][std::size_t(m)];
      if (all) continue;
      for (int m = 0; m < labels; ++m) {
        if (label == Padded(constraints[k].Labels[std::size_t(m)], 6)) {
          found[k][std::size_t(m)] = true;
          constraints[k].Atoms[std::size_t(m)] = offset + i;
        }
      }
    }
  }
}

// The operator of a constraint is a row of the rotation table, negative for the row combined
// with the inversion; any other number (0, beyond the table, the most negative integer, which
// has no absolute value) names none, and the constraint would be left out of every cycle.
bool Operator_Known(int code, std::string_view kind, int k, int phase) {
  const int rows = int(QZTV_Symmetry::Rotation_Matrices.size());
  if (code != 0 && code >= -rows && code <= rows) return true;
  Report_Error({platform::Format("(A,A,I0,A,I0,A,I0,A,I0,A,I0,A)", " ", kind, k, " of phase ", phase, ": the operator ", code,
                                 " names no operator (1 to ", rows, ", or -1 to -", rows, " with the inversion)")});
  return false;
}

// A standard deviation of 0 or below would give the constraint an infinite or the heaviest
// weight, or a negative one: a mistake of the file, refused on its line.
bool Sigma_Positive(float sigma, std::string_view kind, int k, int phase) {
  if (sigma > 0.0f) return true;
  Report_Error({platform::Format("(A,A,I0,A,I0,A,A)", " ", kind, k, " of phase ", phase,
                                 ": the standard deviation Sigma must be above 0, not ", Value_Text(sigma))});
  return false;
}

}  // namespace

void Read_Soft_Constraints(int phase) {
  auto& ph = Phase(phase);
  if (ph.Dis > Engine_Limits::NCONST || ph.Ang > Engine_Limits::NCONST || ph.Mom > Engine_Limits::NCONST) {
    Report_Error({Phase_Message(" Too many soft constraints (at most 500 of each kind) in Phase: ", phase)});
    return;
  }
  ph.Distance_Constraints.assign(std::size_t(std::max(0, ph.Dis)), {});
  int k = 0;
  for (auto& c : ph.Distance_Constraints) {
    ++k;
    if (!Read_Data_Line("66ifffff") || !Read_Fields(c.Labels[0], c.Labels[1], c.Sym_Op, c.Translation, c.Distance, c.Sigma) ||
        !Operator_Known(c.Sym_Op, "Distance constraint ", k, phase) || !Sigma_Positive(c.Sigma, "Distance constraint ", k, phase))
      return;
    if (c.Sigma < 1.0e-8f) c.Sigma = 1.0e-5f;
  }
  Find_Atoms(ph.Distance_Constraints, phase);
  ph.Angle_Constraints.assign(std::size_t(std::max(0, ph.Ang)), {});
  k = 0;
  for (auto& c : ph.Angle_Constraints) {
    ++k;
    if (!Read_Data_Line("444iiffffffff") ||
        !Read_Fields(c.Labels[0], c.Labels[1], c.Labels[2], c.Sym_Op, c.Translation[0], c.Translation[1], c.Angle,
                     c.Sigma) ||
        !Operator_Known(c.Sym_Op[0], "Angle constraint ", k, phase) || !Operator_Known(c.Sym_Op[1], "Angle constraint ", k, phase) ||
        !Sigma_Positive(c.Sigma, "Angle constraint ", k, phase))
      return;
    if (c.Sigma < 1.0e-7f) c.Sigma = 1.0e-4f;
  }
  Find_Atoms(ph.Angle_Constraints, phase);
  ph.Moment_Constraints.assign(std::size_t(std::max(0, ph.Mom)), {});
  k = 0;
  for (auto& c : ph.Moment_Constraints)
    if (!Read_Data_Line("6ff") || !Read_Fields(c.Label, c.Moment, c.Sigma) || !Sigma_Positive(c.Sigma, "Moment constraint ", ++k, phase))
      return;
}

void Write_Soft_Constraints(int unit, int phase) {
  const auto& ph = Phase(phase);
  if (ph.Dis != 0) {
    platform::Write(unit, "(A)", "! Soft distance constraints:");
    for (const auto& c : ph.Distance_Constraints)
      platform::Write(unit, "(2(A,1X),I3,5(1X,F10.5))", Padded(c.Labels[0], 6), Padded(c.Labels[1], 6), c.Sym_Op,
                      c.Translation, c.Distance, c.Sigma);
  }
  if (ph.Ang != 0) {
    platform::Write(unit, "(A)", "! Soft angle constraints:");
    for (const auto& c : ph.Angle_Constraints)
      platform::Write(unit, "(3(A,1X),I3,I4,2(1X,3F7.4),F7.2,F5.2)", Padded(c.Labels[0], 6), Padded(c.Labels[1], 6),
                      Padded(c.Labels[2], 6), c.Sym_Op[0], c.Sym_Op[1], c.Translation[0], c.Translation[1], c.Angle,
                      c.Sigma);
  }
  if (ph.Mom != 0) {
    platform::Write(unit, "(A)", "! Soft moment constraints:");
    for (const auto& c : ph.Moment_Constraints)
      platform::Write(unit, "(A,F8.3,F8.5)", Padded(c.Label, 6), c.Moment, c.Sigma);
  }
}

}  // namespace Control_File

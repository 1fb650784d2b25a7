// Propagation vectors of a phase (which are equivalent to their opposite, and which of an
// appended list of opposites are used), and the soft constraints on distances, angles and
// moments with the symmetry operator each applies to its second (and third) atom.
#include "engine/setup/Setup_Phase_Stages.h"

#include "crystal/QZTV_Propagation_Vectors.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/structure_factors/Magnetic_Group_Structure_Factors.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace Setup_Phase {

namespace {

using namespace Engine_State;
using platform::Write;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;

// Column titles printed above each operator row; the constraint listings write them just before
// calling Operator_Line, which writes the row but no titles.
const char* const Operator_Head = "    ITnum  Rotation part       Associated Translation";
const char* const See_Out = "    (See output file *.OUT for symmetry details)";

// Writes one operator row to the output file. Constraint_Operator turns the signed code into a
// table position, and that position is what gets printed: code -3 appears as 27. The clamps there
// keep it at 48 or below, so it fits the I2 field.
void Operator_Line(int itnum, const std::array<float, 3>& t) {
  int entry = 0;
  std::string text;
  Constraint_Operator(itnum, entry, text);
  Write(Out, "(A,I2,A,A14,A,3F8.4,A)", "     (", entry, ") ", text, " + {", t[0], t[1], t[2], "}");
}

// Titles a constraint section in both listings; the blank lines around the title go to the output
// file alone.
void Header(const char* text, int phase) {
  Write(Out, "(A)", "");
  Write(Out, "(A,I3)", text, phase);
  Write(Out, "(A)", "");
  Write(Sum, "(A,I3)", text, phase);
}

// Sets Kvec_Used and Kvec_Equiv for the phase's vectors, then lists them.
// Warn_Operators_Not_Keeping_K reads Kvec_Used afterwards, so this has to run first.
void Vectors(int phase) {
  auto& ph = Phase(phase);
  // The per-vector arrays are indexed up to this cap, whatever count Nvk holds.
  const int n = std::min(ph.Nvk, Engine_Limits::N_EQ);
  // An empty lattice letter is treated as primitive. The letter matters because centring changes
  // which vectors count as reciprocal lattice translations.
  const std::string letter = ph.Phase_Space_Group.Lattice_Letter.empty() ? "P" : ph.Phase_Space_Group.Lattice_Letter;
  for (int i = 0; i < n; ++i) {
    ph.Kvec_Used[std::size_t(i)] = true;
    // Equivalence means that k and -k differ by a reciprocal lattice vector. For k = (0.5, 0, 0)
    // in a primitive lattice the difference is (1, 0, 0), so the flag is 1; for (0.3, 0, 0) it is
    // 0.
    ph.Kvec_Equiv[std::size_t(i)] = QZTV_Propagation_Vectors::K_Equal_To_Minus_K(ph.Kvec_Value[std::size_t(i)], letter) ? 1 : 0;
  }
  const std::string flag(Trim(ph.Minus_K_Flag));
  // The appended opposites fill the second half of the list: with n = 4 they are indices 2 and 3.
  // One that is equivalent to its own opposite repeats a vector of the first half, so it is
  // switched off and not counted twice.
  if (flag == "Y")
    for (int i = n / 2; i < n; ++i)
      if (ph.Kvec_Equiv[std::size_t(i)] == 1) ph.Kvec_Used[std::size_t(i)] = false;
  Write(Out, "(A)", "");
  if (flag != "N") {
    Write(Out, "(A)", " => The list of [K] vectors has been augmented with [-K]");
    Write(Out, "(A)", "");
    Write(Out, "(A,I3,A)", " => Number of propagation vectors [K]+[-K] = ", ph.Nvk,
          " -> The effective number may be lower if some Ks are equivalent to -K");
  } else {
    Write(Out, "(A,I3)", " => Number of propagation vectors [K] = ", ph.Nvk);
  }
  for (int i = 0; i < n; ++i) {
    const auto& k = ph.Kvec_Value[std::size_t(i)];
    Write(Out, "(A,I3,3F8.4,A)", " => Vector [K]: ", i + 1, k[0], k[1], k[2],
          ph.Kvec_Used[std::size_t(i)] ? "" : " -> Not used (eq. to a previous k-vector)");
    Write(Out, "(A,I3,3F8.2)", "          Code: ", i + 1, ph.Kvec_Mult[std::size_t(i)]);
  }
  // Which average the structure factor takes over the modulation: whole periods of a
  // supercell, or internal coordinates for incommensurate vectors.
  if (Engine_State::Phase_Kind(ph.Jbt).modulated) Write(Out, "(A)", Structure_Factors::Modulation_Route_Line(phase));
}

// On the time-reversal route an operator that takes k to a vector neither k nor -k (modulo the
// lattice) relates the moment of one arm of the star to another: the moments of the listed
// arm then depend on the sign given to it, and the images it gives a site scatter with phases
// of their own (the site holds count them).  Such operators are named, with the line of their
// values.
void Warn_Operators_Not_Keeping_K(int phase) {
  const auto& ph = Phase(phase);
  const int aj = std::abs(ph.Jbt);
  // The check applies to phases with |Jbt| of 10 or 15, Isy zero and the time-reversal flag set;
  // any other phase leaves without a message.
  if (!(aj == 10 || aj == 15) || ph.Isy != 0 || ph.TimeRev_Flag != 1) return;
  const std::string letter = ph.Phase_Space_Group.Lattice_Letter.empty() ? "P" : ph.Phase_Space_Group.Lattice_Letter;
  const int nk = std::min(ph.Nvk, Engine_Limits::N_EQ);
  const int nsym = std::clamp(ph.Nsym, 0, Engine_Limits::N_EQ);
  for (int i = 0; i < nk; ++i) {
    // Vectors switched off by Vectors() duplicate an earlier one, so checking them would repeat
    // its warning.
    if (!ph.Kvec_Used[std::size_t(i)]) continue;
    const auto& k = ph.Kvec_Value[std::size_t(i)];
    const std::array<float, 3> minus{-k[0], -k[1], -k[2]};
    std::string named;
    for (int j = 0; j < nsym; ++j) {
      const int index = ph.Sym_Rot_Index[std::size_t(j)];
      // Codes count from 1, with the sign kept apart from the matrix number. Zero names no matrix
      // and would index before the table, and a number past its end is skipped as well.
      if (index == 0 || std::abs(index) > int(QZTV_Symmetry::Rotation_Matrices.size())) continue;
      const auto& r = QZTV_Symmetry::Rotation_Matrices[std::size_t(std::abs(index) - 1)];
      // A negative code stands for the tabulated matrix combined with inversion, hence the factor
      // -1 on the whole product.
      const float sign = index < 0 ? -1.0f : 1.0f;
      std::array<float, 3> image{};  // k R, as a reflection transforms
      // Row vector times matrix: the sum runs over the rows m of column c. With k = (0.5, 0, 0)
      // and rows (0 -1 0), (1 0 0), (0 0 1), the image is (0, -0.5, 0). In a primitive lattice
      // that is neither k nor -k, so the operator is named.
      for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t m = 0; m < 3; ++m) image[c] += sign * k[m] * float(r[m][c]);
      if (QZTV_Propagation_Vectors::K_Equal_Modulo_Lattice(image, k, letter) ||
          QZTV_Propagation_Vectors::K_Equal_Modulo_Lattice(image, minus, letter))
        continue;
      int entry = 0;
      std::string text;
      Constraint_Operator(index, entry, text);
      // The number shown is the operator's 1-based place in the phase's list, not its rotation
      // code.
      named += platform::Format("(A,I0,A,A)", named.empty() ? "" : ", ", j + 1, " ", std::string(Trim(text)));
    }
    if (named.empty()) continue;
    const std::vector<std::string> lines = {
        platform::Format("(A,I0,A,3F8.4,A)", " => Warning! Phase ", phase, ": operators of the time-reversal line do not keep k = (",
                         k[0], k[1], k[2], "), as k or -k:"),
        " => operator(s) " + named + " take it to another arm of its star: the pattern depends on the signs given to them,",
        " => and the moments a site's images carry count in its holds; describe such a structure by its magnetic group",
        Run_IO::Input_Line_Text(ph.TimeRev_Line),
        " => Control file: " + platform::Unit_File_Name(Run_IO::Control_File_Unit)};
    // The warning goes to the screen and the output file, and set-up then carries on.
    for (const auto& line : lines) {
      Run_IO::Write_Screen_Line(line);
      Write(Out, "(A)", line);
    }
  }
}

void Distances(int phase) {
  const auto& ph = Phase(phase);
  Header(" => Constraints on distances for phase", phase);
  // Bounded by the stored constraints too, so a larger Dis cannot read past the end.
  const int n = std::min(ph.Dis, int(ph.Distance_Constraints.size()));
  for (int i = 0; i < n; ++i) {
    const auto& c = ph.Distance_Constraints[std::size_t(i)];
    const std::string line = platform::Format("(A,A,A,A,A,F9.5,A,F9.5)", "    Distance between ", Padded(c.Labels[0], 6), " and ",
                                              Padded(c.Labels[1], 6), " is ", c.Distance, " with standard error: ", c.Sigma);
    Write(Out, "(A)", line);
    Write(Sum, "(A)", line);
    Write(Out, "(A)", " -> The following operation will be applied to the second atom:");
    Write(Out, "(A)", Operator_Head);
    Operator_Line(c.Sym_Op, c.Translation);
  }
  // The summary holds the constraint lines without their operators, so it closes by pointing to
  // the output file.
  Write(Sum, "(A)", See_Out);
}

// Works as Distances does, but with two operators per constraint: index 0 moves the second atom
// and index 1 the third, while the first atom stays where it is.
void Angles(int phase) {
  const auto& ph = Phase(phase);
  Header(" => Constraints on angles for phase", phase);
  const int n = std::min(ph.Ang, int(ph.Angle_Constraints.size()));
  for (int i = 0; i < n; ++i) {
    const auto& c = ph.Angle_Constraints[std::size_t(i)];
    const std::string line =
        platform::Format("(A,A,A,A,A,A,A,F9.5,A,F9.5)", "    Angle between atoms ", Padded(c.Labels[0], 6), ", ",
                         Padded(c.Labels[1], 6), " and ", Padded(c.Labels[2], 6), " is ", c.Angle, " with standard error: ", c.Sigma);
    Write(Out, "(A)", line);
    Write(Sum, "(A)", line);
    Write(Out, "(A)", " -> The following operation will be applied to the second and third atoms:");
    Write(Out, "(A)", Operator_Head);
    Operator_Line(c.Sym_Op[0], c.Translation[0]);
    Operator_Line(c.Sym_Op[1], c.Translation[1]);
  }
  Write(Sum, "(A)", See_Out);
}

// A moment constraint concerns a single atom, so there is no operator to print and both listings
// receive the same text.
void Moments(int phase) {
  const auto& ph = Phase(phase);
  Header(" => Constraints on magnetic moments for phase", phase);
  const int n = std::min(ph.Mom, int(ph.Moment_Constraints.size()));
  for (int i = 0; i < n; ++i) {
    const auto& c = ph.Moment_Constraints[std::size_t(i)];
    const std::string line = platform::Format("(A,A,A,F8.3,A,F8.5)", "    Moment of ", Padded(c.Label, 6), " is ", c.Moment,
                                              " with standard error: ", c.Sigma);
    for (int unit : {Out, Sum}) {
      Write(unit, "(A)", line);
      Write(unit, "(A)", "");
    }
  }
}

}  // namespace

// Converts a signed rotation code into a 1-based table position and its text. Magnitudes below 25
// select the cubic table, the others the hexagonal one.
void Constraint_Operator(int itnum, int& entry, std::string& text) {
  namespace SY = QZTV_Symmetry;
  const int a = std::abs(itnum);
  if (a < 25) {
    // Negative codes occupy the second half of the 48 entries: 5 gives 5 and -5 gives 29. A code
    // of 0 is clamped to entry 1.
    entry = std::clamp(itnum < 0 ? a + 24 : a, 1, 48);
    text = std::string(SY::Cubic_Operator_Texts[std::size_t(entry - 1)]);
  } else {
    // Hexagonal codes start at 25, and the negative ones follow 12 entries later: 30 gives 6 and
    // -30 gives 18.
    entry = std::clamp(itnum < 0 ? a - 12 : a - 24, 1, 24);
    text = std::string(SY::Hexagonal_Operator_Texts[std::size_t(entry - 1)]);
  }
}

void Phase_Vectors_Stage(int phase) {
  const auto& ph = Phase(phase);
  if (ph.Nvk != 0) {
    Vectors(phase);
    Warn_Operators_Not_Keeping_K(phase);
  }
  // A zero count skips its section entirely, title included.
  if (ph.Dis != 0) Distances(phase);
  if (ph.Ang != 0) Angles(phase);
  if (ph.Mom != 0) Moments(phase);
}

}  // namespace Setup_Phase

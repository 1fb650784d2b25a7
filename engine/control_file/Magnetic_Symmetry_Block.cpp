// The symmetry block of a phase: the operators (with their magnetic and displacement matrices
// or the basis functions of the irreducible representations) or the symmetry of the symbol,
// the operator tables kept for the structure factors, and the time-reversal line; read and
// written.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Integer_Fields.h"
#include "engine/control_file/Control_File_Text.h"

#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Strings.h"
#include "symmetry/QZTV_Symmetry_Settings.h"

#include <cmath>
#include <cstdlib>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Job;
using Engine_State::Phase;
using QZTV_Symmetry::Lattice_State;
using QZTV_Symmetry::Mat3I;
using QZTV_Symmetry::Vec3;

namespace {

// Room for the tables a phase fills. The operator limit is checked before the operators are read
// and again as they are kept, since dropped centring copies take no place.
inline constexpr int Max_Operators = Engine_Limits::N_EQ;
inline constexpr int Max_Matrices = Engine_Limits::NMAGM;
inline constexpr int Max_Basis = 12;
// Limit on the representations of all phases together, not of one: the basis-function tables are
// shared, and a phase starts after the slots of the phases before it.
inline constexpr int Max_Ireps = 9;
// Width of the time-reversal line: the reader offers this many integer fields and the writer
// prints at most this many values.
inline constexpr int Max_Time_Reversal = 25;

// Zero counts as positive, so the result is a usable factor of +1 or -1 for any argument.
int Sign(int x) { return x < 0 ? -1 : 1; }

Mat3I Scaled(const Mat3I& r, int factor) {
  Mat3I m = r;
  for (auto& row : m)
    for (int& x : row) x *= factor;
  return m;
}

// The rotation of a signed table index.
Mat3I Table_Rotation(int index) {
  // The size of the index picks the table entry, counted from 1, and its sign multiplies the whole
  // matrix: -5 gives entry 5 with all nine elements negated. Index 0 has no entry, so callers pass
  // an index that Table_Index has accepted or one derived from it by signs.
  return Scaled(QZTV_Symmetry::Rotation_Matrices[std::size_t(std::abs(index) - 1)], Sign(index));
}

// Takes off one cell at most, which suffices for the sum of two fractions below 1: 0.5 + 0.75 =
// 1.25 becomes 0.25. Negative values pass unchanged.
float Frac1(float x) { return x >= 1.0f ? x - 1.0f : x; }

// What one operator of the block brings: its rotation and translation, its magnetic and
// displacement matrices with their phases, its basis functions.
struct Operator_Input {
  Mat3I R{};
  Vec3 t{};
  // How many leading entries of M and D, and of their phases, this operator filled. They stay 0
  // for an operator taken from the space-group symbol.
  int n_mag = 0, n_dep = 0;
  std::array<Mat3I, Max_Matrices> M{}, D{};
  std::array<float, Max_Matrices> M_phase{}, D_phase{};
  // Flat lists filled line by line: component c of function f of representation r lies at r * 3 *
  // N_Bas + f * 3 + c. The imaginary list stays empty unless MagMat is negative.
  std::vector<float> basis_real, basis_imag;  // per representation 3 x N_Bas values
};

// Lines read directly in the block: counted, echoed, stored.
struct Block_Reader {
  int phase;
  // Lines read since the last time the count was added to the file's line number. Whoever adds it
  // must set it back to 0, or the same lines would count twice.
  int count = 0;
  // A reference to the phase's own list, so a stored line is in the phase at once, even if the
  // operator it belongs to is refused later.
  std::vector<std::string>& stored;
  bool failed = false;

  // The next line; comment lines (first column "!", or first non-blank with adjust) are
  // skipped, and stored when keep_comments.
  bool Next(std::string& line, bool adjust, bool keep_comments = false) {
    for (;;) {
      if (Read_Direct_Line(line) != 0) {
        // The pending lines are added before the report, so that the line number is up to date by
        // then; zeroing the count lets the caller flush again without effect.
        Add_To_Line_Number(count);
        count = 0;
        Report_End_Of_File();
        failed = true;
        return false;
      }
      ++count;
      // Done before the test for "!", so an indented comment is recognised too. It also puts the
      // label in column 1, on which the fixed columns of the operator text depend.
      if (adjust) line = Left_Adjusted(line);
      if (First_Char(line) == '!') {
        if (keep_comments) Store(line);
        continue;
      }
      Store(line);
      return true;
    }
  }
  void Store(const std::string& line) {
    // The stored copy is cut to 256 characters before trimming; the caller still parses the whole
    // line.
    stored.push_back(std::string(Trim(std::string_view(line).substr(0, std::min<std::size_t>(line.size(), 256)))));
  }
};

// Returns false so that a reader can report and give up in one statement.
bool Fail(const std::string& message) {
  Report_Error({message});
  return false;
}

// A Shubnikov operator line: "label x,y,z,+1", "label x,y,z -1", "label -x,y,-z u,-v,w" ...
bool Read_Shubnikov_Operator(std::string line, int phase, bool& number_form, std::string& text, Operator_Input& op) {
  // Splits the line into words and lets their number choose the form: two words carry the time
  // inversion after the last comma, three or four carry it, or the magnetic matrix, in the third
  // word. A fourth word is accepted but not used. On success op holds the rotation, the
  // translation and exactly one magnetic matrix with phase 0, and text holds the operator without
  // its magnetic part.
  const int bang = Index_Of(line, "!");
  // Positions count from 1, so a "!" in column 20 keeps the first 19 characters.
  if (bang > 1) line = line.substr(0, std::size_t(bang - 1));
  std::array<std::string, 10> words;
  int n = 0;
  Get_Words(line, words, n);
  if (n < 2 || n > 4)
    return Fail(Phase_Message2(" Error in Shubnikov operator: " + std::string(Trim(line)) + ", for phase: ", phase));
  // A time inversion is a sign: any other number would scale the moments it turns (and a
  // large one overflow them).
  const auto magnetic_from_tinv = [&](int tinv) {
    if (tinv != 1 && tinv != -1)
      return Fail(platform::Format("(A,I0,A)", " The time inversion ", tinv, " is neither +1 nor -1 in line: ") +
                  std::string(Trim(line)));
    // A moment is an axial vector: it turns with the rotation times its determinant, and time
    // inversion flips it. A mirror diag(1,1,-1) has determinant -1, so with time inversion +1 the
    // matrix is diag(-1,-1,1), and with -1 it is the mirror itself.
    op.M[0] = Scaled(op.R, tinv * QZTV_Math_3D::Determinant_3x3_I(op.R));
    return true;
  };
  if (n == 2) {
    const std::string& w = words[1];
    // The last comma parts the time inversion from the operator: "x,y,z,+1" gives "x,y,z" and
    // "+1". A word with no comma at all is refused below.
    const auto comma = w.rfind(',');
    text = comma == std::string::npos ? w : w.substr(0, comma);
    QZTV_Symmetry::Read_Symop_Text(text, 1, op.R, op.t);
    int tinv = 0;
    if (comma == std::string::npos || platform::List_Read(w.substr(comma + 1), tinv) != 0)
      return Fail(Phase_Message2(" Error Reading the time inversion part of the operator: " + std::string(Trim(w)) +
                                     "  for phase: ",
                                 phase));
    if (!magnetic_from_tinv(tinv)) return false;
  } else {
    text = words[1];
    QZTV_Symmetry::Read_Symop_Text(text, 1, op.R, op.t);
    std::string w = words[2];
    const std::string lower = Lower_Case(w);
    float phase_value = 0.0f;
    // number_form belongs to the caller and lasts over the operators of the phase. Once a third
    // word has been read as a number, the letter forms are no longer tried, and a later "u,v,w"
    // fails as a time inversion.
    if (!number_form && Index_Of(lower, "u") > 0) {
      // The parser takes a matrix with its phase, so a zero phase is appended. The matrix is used
      // as written, with no determinant applied, unlike the numeric form.
      QZTV_Symmetry::Read_Magnetic_Rotation_Text(std::string(Trim(w)) + ",0.0", op.M[0], phase_value);
    } else if (!number_form && Index_Of(lower, "mx") > 0) {
      // Rewrites the mx,my,mz notation in the letters the parser is given for the other form:
      // "-mx,my,-mz" becomes "- u, v,- w", and without its blanks "-u,v,-w".
      for (char& c : w) {
        if (c == 'm' || c == 'M') c = ' ';
        else if (c == 'x' || c == 'X') c = 'u';
        else if (c == 'y' || c == 'Y') c = 'v';
        else if (c == 'z' || c == 'Z') c = 'w';
      }
      QZTV_Symmetry::Read_Magnetic_Rotation_Text(std::string(Trim(Remove_Blanks(w))) + ",0.0", op.M[0], phase_value);
    } else {
      int tinv = 0;
      if (platform::List_Read(w, tinv) != 0)
        return Fail(Phase_Message2(" Error Reading the time inversion part of the operator: " + std::string(Trim(w)) +
                                       "  for phase: ",
                                   phase));
      number_form = true;
      if (!magnetic_from_tinv(tinv)) return false;
    }
  }
  op.n_mag = 1;
  op.M_phase[0] = 0.0f;
  return true;
}

// A rotation that must be one of the table: index 0 is refused.
bool Table_Index(const Mat3I& m, int first, int last, int phase, std::string_view what, int& index) {
  // The index comes back signed, so the test is against 0 and not for a positive value. The bounds
  // choose the part of the table searched.
  QZTV_Symmetry::Get_Rotation_Index(m, first, last, index);
  if (index != 0) return true;
  QZTV_Symmetry::Init_Err_Symmetry();
  const std::string rotation = QZTV_Symmetry::Symop_To_Text(m, Vec3{});
  return Fail(platform::Format("(A,A,A,A,I2)", " The ", what, " matches no tabulated rotation: ",
                               std::string(Trim(rotation)) + ", phase: ", phase));
}

}  // namespace

// Works in three stages: the counts, from the symbol's space group (Isy 0) or from a header line;
// the operators, one by one, with centring copies dropped; then the compact tables and the
// time-reversal line. Failures leave by an early return with the phase partly filled. Phases must
// be read in ascending order, because the basis-function slots follow those of earlier phases, and
// max_matrices must not exceed Max_Matrices, the size of the arrays in Operator_Input.
void Read_Magnetic_Symmetry(int phase, const std::string& symbol, int max_matrices) {
  auto& ph = Phase(phase);
  auto& spg = ph.Phase_Space_Group;
  // The lattice state is shared by all phases, so the centring left by the previous one is cleared
  // first.
  Lattice_State.Count = 1;
  const int aj = std::abs(ph.Jbt);
  const bool magnetic = aj == 1 || aj == 5 || aj == 10 || aj == 15;
  const bool modulated = aj == 15;
  const bool basis = ph.Isy == -2 && magnetic;
  bool hexagonal = false;
  int slot_offset = 0;
  // First free representation slot of the shared basis-function tables. The absolute value is
  // needed because a negative MagMat marks complex functions: earlier phases with 1 and -2 give an
  // offset of 3.
  for (int j = 1; j < phase; ++j) slot_offset += std::abs(Phase(j).MagMat);
  if (ph.Isy != 0) ph.Symmetry_Lines.clear();

  if (ph.Isy == 0) {
    ph.Nsym = spg.Multiplicity;
    ph.Cen = std::max(1, spg.Centro_Code);
    ph.Phase_Laue_Class = QZTV_Symmetry::Laue_Symbol_To_Number(spg.Laue_Class);
    Engine_State::Set_Phase_Lattice(phase);
    hexagonal = spg.Hexagonal_Axes;
    Lattice_State.Hexagonal = hexagonal;
    const int n = Lattice_State.Count;
    // With 2 lattice points and Cen 2 the multiplicity is 4 and its square 16.
    ph.Lattice_Mult = float(n * ph.Cen);
    ph.Lattice_Mult_Sq = (n * ph.Cen) * (n * ph.Cen);
  } else {
    if (aj == 15) {
      if (!Read_Data_Line("iiiii") || !Read_Fields(ph.Nsym, ph.Cen, ph.Phase_Laue_Class, ph.DepMat, ph.MagMat)) return;
    } else if (ph.Isy == -2) {
      if (!Read_Data_Line("iiiii") || !Read_Fields(ph.Nsym, ph.Cen, ph.Phase_Laue_Class, ph.MagMat, ph.N_Bas)) return;
      // Tested before the flags are sized and copied, as the count decides how many are written
      // into the phase.
      if (ph.N_Bas > Max_Basis) {
        Fail(Phase_Message2(" Too many basis functions (at most 12) in phase ", phase));
        return;
      }
      std::vector<int> flags(std::size_t(std::max(0, ph.N_Bas)));
      if (!Read_Data_Line("iiiiiiiiiiii") || !Read_Fields(flags)) return;
      std::copy(flags.begin(), flags.end(), ph.Coef_Imag_Flags.begin());
    } else {
      if (!Read_Data_Line("iiii") || !Read_Fields(ph.Nsym, ph.Cen, ph.Phase_Laue_Class, ph.MagMat)) return;
    }
    // The counts are summed over the phases and their absolute values taken: every one in its
    // range before any of that.
    const std::string of_phase = platform::Format("(A,I0)", " of phase ", phase);
    if (!Field_Within(Integer_Field::Magnetic_Centre, ph.Cen, of_phase) || !Field_Within(Integer_Field::Laue, ph.Phase_Laue_Class, of_phase) ||
        !Field_Within(Integer_Field::Magnetic_Matrices, ph.MagMat, " MagMat" + of_phase) ||
        !Field_Within(Integer_Field::Magnetic_Matrices, ph.DepMat, " DepMat" + of_phase))
      return;
    // Cen is a factor of the multiplicity below; 0 would wipe it out, so anything not positive
    // means 1.
    if (ph.Cen <= 0) ph.Cen = 1;
    // Shubnikov operators bring one magnetic matrix each, whatever count the header gives.
    if (ph.Isy == 2) ph.MagMat = 1;
    if (basis) {
      // With 7 slots taken by earlier phases, this one may bring 2 representations at most.
      if (std::abs(ph.MagMat) > Max_Ireps - slot_offset) {
        Fail(platform::Format("(A,I3)", " Too many irreducible representations. Phase: ", phase));
        return;
      }
      Job.Total_Ireps = slot_offset + std::abs(ph.MagMat);
    }
    // Counts that do not apply to this kind of phase are zeroed, so the choice of multiplicity and
    // the matrix loops below see none.
    if (!magnetic) ph.MagMat = 0;
    if (!modulated) ph.DepMat = 0;
    if (std::abs(ph.MagMat) > max_matrices) {
      Fail(Phase_Message2(" Too many magnetic rotation matrices in phase ", phase));
      return;
    }
    if (ph.DepMat > max_matrices) {
      Fail(Phase_Message2(" Too many atomic shifts rotation matrices in phase ", phase));
      return;
    }
    if (ph.Nsym > Max_Operators) {
      Fail(Phase_Message2(" Too many symmetry operators (at most 384) in phase ", phase));
      return;
    }
    if (!Field_Within(Integer_Field::Magnetic_Operators, ph.Nsym, of_phase)) return;
    QZTV_Symmetry::Set_Lattice_From_Symbol(symbol);
    const int n = Lattice_State.Count;
    // Without magnetic matrices the centre counts in the multiplicity, otherwise the lattice alone
    // does: 4 lattice points and Cen 2 give 8 or 4. Setting Count back to 1, after its value has
    // been used, also turns off the search for centring copies further down.
    if (ph.MagMat == 0) {
      ph.Lattice_Mult = float(n * ph.Cen);
      ph.Lattice_Mult_Sq = (n * ph.Cen) * (n * ph.Cen);
      Lattice_State.Count = 1;
    } else {
      ph.Lattice_Mult = float(n);
      ph.Lattice_Mult_Sq = n * n;
    }
    // Laue numbers 8 to 12 use hexagonal axes, which decides the part of the rotation table
    // searched for the operators.
    hexagonal = ph.Phase_Laue_Class > 7 && ph.Phase_Laue_Class <= 12;
    Lattice_State.Hexagonal = hexagonal;
  }

  // Operator rotations must lie in the part of the table for their axes, entries 25 to 36 or 1 to
  // 24. The magnetic and displacement matrices are looked up in entries 1 to 36 whatever the axes.
  const int first = hexagonal ? 25 : 1;
  const int last = hexagonal ? 36 : 24;
  const int nsym_read = std::max(0, ph.Nsym);
  // The number given in the file is kept apart, because Nsym is later replaced by the number of
  // operators retained, and the writer needs the original for forms it writes back line by line.
  ph.Nsym_Read = nsym_read;
  std::vector<std::string> texts(static_cast<std::size_t>(nsym_read));
  // Parallel lists with one entry per operator retained; their common position is also the row of
  // the matrix, phase and basis-function tables.
  std::vector<int> kept_index;
  std::vector<Vec3> kept_trans;
  bool generators = false;
  bool number_form = false;
  Block_Reader block{phase, 0, ph.Symmetry_Lines};
  const int ireps = std::abs(ph.MagMat);

  for (int i = 1; i <= nsym_read; ++i) {
    Operator_Input op;
    std::string& text = texts[std::size_t(i - 1)];
    if (ph.Isy == 0) {
      op.R = spg.Operators[std::size_t(i - 1)].Rotation;
      op.t = spg.Operators[std::size_t(i - 1)].Translation;
    } else if (ph.Isy == 1) {
      auto& R = op.R;
      if (!Read_Data_Line("iiifiiifiiif") || !Read_Fields(R[0][0], R[0][1], R[0][2], op.t[0], R[1][0], R[1][1], R[1][2],
                                                          op.t[1], R[2][0], R[2][1], R[2][2], op.t[2]))
        return;
      // The numeric form has no text of its own; one is made so that the space group can be built
      // from texts in all forms.
      text = QZTV_Symmetry::Symop_To_Text(op.R, op.t);
      // One line per matrix: nine integers row by row, then the phase.
      auto read_matrices = [&](int count, std::array<Mat3I, Max_Matrices>& m, std::array<float, Max_Matrices>& phases) {
        for (int j = 0; j < count; ++j) {
          auto& a = m[std::size_t(j)];
          if (!Read_Data_Line("IIIIIIIIIF") || !Read_Fields(a[0][0], a[0][1], a[0][2], a[1][0], a[1][1], a[1][2], a[2][0],
                                                            a[2][1], a[2][2], phases[std::size_t(j)]))
            return false;
        }
        return true;
      };
      // Displacement matrices come before magnetic ones in the file, in this form and in the
      // symbolic one; the writer keeps the same order.
      if (modulated && !read_matrices(ph.DepMat, op.D, op.D_phase)) return;
      op.n_dep = modulated ? ph.DepMat : 0;
      if (magnetic && !read_matrices(ph.MagMat, op.M, op.M_phase)) return;
      op.n_mag = magnetic ? ph.MagMat : 0;
    } else {
      // The lines read so far count, also when one of them is wrong.
      const auto flush = [&block] {
        // Adds the lines read directly to the file's line number and clears the count. It runs on
        // the failing paths as well as after a complete operator, so the number stays in step with
        // the file.
        Add_To_Line_Number(block.count);
        block.count = 0;
      };
      std::string line;
      if (!block.Next(line, true)) return flush();
      // A first operator line starting with "gen" or "GEN" marks the whole list as generators;
      // later lines are not tested.
      if (i == 1 && (line.compare(0, 3, "gen") == 0 || line.compare(0, 3, "GEN") == 0)) generators = true;
      if (ph.Isy == 2) {
        if (!Read_Shubnikov_Operator(line, phase, number_form, text, op)) return flush();
      } else {
        // The first five columns are left to the label, and the operator is taken from column 6
        // on.
        text = std::string(Trim(Columns(line, 6, 85)));
        QZTV_Symmetry::Read_Symop_Text(line, 6, op.R, op.t);
        if (basis) {
          for (int r = 0; r < ireps; ++r) {
            // A negative MagMat means complex basis functions: the line of real parts is followed
            // directly by one of imaginary parts, before the next representation.
            for (int part = 0; part < (ph.MagMat < 0 ? 2 : 1); ++part) {
              std::string basis_line;
              if (!block.Next(basis_line, false)) return flush();
              // Three components per function, so 2 basis functions ask for 6 numbers; a line
              // giving fewer is refused.
              std::vector<float> values(std::size_t(3 * std::max(0, ph.N_Bas)));
              if (platform::List_Read(Columns(basis_line, 5, int(basis_line.size())), values) != 0) {
                Fail(Phase_Message2(part == 0 ? " Error Reading BASR! ...less Basis Functions than asked. Phase: "
                                              : " Error Reading BASI! ...less Basis Functions than asked. Phase: ",
                                    phase));
                return flush();
              }
              auto& target = part == 0 ? op.basis_real : op.basis_imag;
              target.insert(target.end(), values.begin(), values.end());
            }
          }
        } else {
          // With keep_comments, comment lines met among the matrices are stored and so written
          // back; the displacement matrices ask for this and the magnetic ones do not.
          auto read_rotations = [&](int count, std::array<Mat3I, Max_Matrices>& m, std::array<float, Max_Matrices>& phases,
                                    bool keep_comments) {
            for (int j = 0; j < count; ++j) {
              std::string matrix_line;
              if (!block.Next(matrix_line, false, keep_comments)) return false;
              QZTV_Symmetry::Read_Magnetic_Rotation_Text(matrix_line, m[std::size_t(j)], phases[std::size_t(j)]);
            }
            return true;
          };
          if (modulated && !read_rotations(ph.DepMat, op.D, op.D_phase, true)) return flush();
          op.n_dep = modulated ? ph.DepMat : 0;
          if (magnetic && !read_rotations(ph.MagMat, op.M, op.M_phase, false)) return flush();
          op.n_mag = magnetic ? ph.MagMat : 0;
        }
      }
      flush();
    }

    // Centring copies of a kept operator are dropped (but for Shubnikov operators).
    int index = 0;
    if (!Table_Index(op.R, first, last, phase, "operator", index)) return;
    bool copy = false;
    if (i > 1 && Lattice_State.Count > 1) {
      // An operator is a copy if a retained one has the same rotation index and its translation,
      // shifted by a centring vector, gives the new translation. With (0.5,0.5,0.5), a retained
      // (0.5,0,0) becomes (0,0.5,0.5). The differences of the three components are added up and
      // must stay below 0.0001.
      for (int k = int(kept_index.size()) - 1; k >= 0 && !copy; --k) {
        if (kept_index[std::size_t(k)] != index) continue;
        for (int c = 2; c <= Lattice_State.Count && !copy; ++c) {
          const Vec3& v = Lattice_State.Vectors[std::size_t(c - 1)];
          float sum = 0.0f;
          for (int x = 0; x < 3; ++x)
            sum += std::abs(Frac1(kept_trans[std::size_t(k)][std::size_t(x)] + v[std::size_t(x)]) - op.t[std::size_t(x)]);
          if (sum < 1.0e-4f) copy = true;
        }
      }
    }
    // The comparison looks at rotation and translation, not at the magnetic matrix, so a Shubnikov
    // operator found to be a copy is still retained with its own matrix.
    if (copy && ph.Isy != 2) continue;
    // A full table is no error: the operator is skipped with a warning and reading goes on.
    if (int(kept_index.size()) >= Max_Operators) {
      Run_IO::Write_Screen_Line(" Warning!!, symmetry op. are possibly wrong!");
      Run_IO::Write_Screen_Line(" Please, supply your own symmetry operators");
      continue;
    }
    // Position among the retained operators, not in the file: if the third operator is dropped,
    // the fourth takes position 2, counted from 0. Using i instead would attach matrices to the
    // wrong operator.
    const int k = int(kept_index.size());
    kept_index.push_back(index);
    kept_trans.push_back(op.t);
    // The matrices belong to the operator at its kept position.
    for (int j = 0; j < op.n_dep; ++j) {
      if (!Table_Index(op.D[std::size_t(j)], 1, 36, phase, "displacement matrix", ph.Dep_Rot_Index[std::size_t(k)][std::size_t(j)]))
        return;
      ph.DPhas[std::size_t(k)][std::size_t(j)] = op.D_phase[std::size_t(j)];
    }
    if (magnetic && !basis) {
      for (int j = 0; j < op.n_mag; ++j) {
        if (!Table_Index(op.M[std::size_t(j)], 1, 36, phase, "magnetic matrix", ph.Mag_Rot_Index[std::size_t(k)][std::size_t(j)]))
          return;
        ph.MPhas[std::size_t(k)][std::size_t(j)] = op.M_phase[std::size_t(j)];
      }
    }
    if (basis) {
      const int nb = std::max(0, ph.N_Bas);
      for (int r = 0; r < ireps; ++r)
        for (int f = 0; f < nb; ++f)
          for (int c = 0; c < 3; ++c) {
            // With 2 functions, the last component of the second function of the second
            // representation is at 1 * 6 + 3 + 2 = 11, the end of 12 values.
            const std::size_t v = std::size_t(r * 3 * nb + f * 3 + c);
            BASR(c, f, slot_offset + r, k) = op.basis_real[v];
            // For real basis functions the imaginary table is left as it was.
            if (!op.basis_imag.empty()) BASI(c, f, slot_offset + r, k) = op.basis_imag[v];
          }
    }
  }

  if (ph.Isy != 0) {
    // Clears the error state first, so that the test after the call sees a failure of this call
    // and not an older one.
    QZTV_Symmetry::Init_Err_Symmetry();
    QZTV_Symmetry::Set_SpaceGroup(symbol, spg, std::span<const std::string>(texts), nsym_read,
                                  generators ? "GEN" : "FIX");
    if (QZTV_Symmetry::Symmetry_Error) {
      Fail(platform::Format("(A,A,I3)", Trim(QZTV_Symmetry::Symmetry_Error_Message), " Phase: ", phase));
      QZTV_Symmetry::Init_Err_Symmetry();
      return;
    }
    if (!generators) ph.Fixed_Operators = true;
    // Counted after the loop, when all operator, matrix and basis lines have been stored; the
    // writer relies on it.
    ph.N_Symmetry_Lines = int(ph.Symmetry_Lines.size());
  }

  int kept = 0;
  for (std::size_t k = 0; k < kept_index.size(); ++k) {
    // For a centric group taken from the symbol, Cen already stands for the operators with a
    // negative index, so they are left out: indices 1, -1, 5, -5 leave 1 and 5, and Nsym becomes
    // 2. Operators given in the file are all carried over.
    if (ph.Isy == 0 && ph.Cen == 2 && kept_index[k] < 0) continue;
    ph.Sym_Rot_Index[std::size_t(kept)] = kept_index[k];
    ph.Sym_Trans[std::size_t(kept)] = kept_trans[k];
    ++kept;
  }
  ph.Nsym = kept;

  if ((aj == 10 || aj == 15) && ph.Isy == 0 && ph.TimeRev_Flag == 1) {
    ph.MagMat = 1;
    // One value per operator, and one more when Cen is not 1.
    const int n = ph.Nsym + (ph.Cen != 1 ? 1 : 0);
    // The second condition leaves room for the negated second half that may be appended to the
    // magnetic indices below.
    if (n > Max_Time_Reversal || 2 * ph.Nsym > Max_Operators) {
      Fail(Phase_Message2(" Too many time reversal values (at most 25) in phase ", phase));
      return;
    }
    std::vector<int> values(static_cast<std::size_t>(n));
    if (!Read_Data_Line(std::string(Max_Time_Reversal, 'i')) || !Read_Fields(values)) return;
    ph.TimeRev_Line = FindFMT_Line_Number;
    for (int k = 0; k < n; ++k) {
      ph.TimeRev_Ops[std::size_t(k)] = values[std::size_t(k)];
      // Only the signs mean anything: any other value would scale the moment matrix index
      // beyond the table of rotations (and overflow on the way).
      const int v = values[std::size_t(k)];
      if (v != 1 && v != -1) {
        Report_Error({platform::Format("(A,I2,A)",
                                       " Error Reading time reversal symbols! ...please provide +1 or -1 for the first ",
                                       n, " symmetry operators"),
                      platform::Format("(A,I0,A,I0,A,I0)", " => Time reversal value ", v, " of operator ", k + 1,
                                       " in phase ", phase)});
        return;
      }
    }
    for (int k = 0; k < ph.Nsym; ++k) {
      const int index = ph.Sym_Rot_Index[std::size_t(k)];
      const int det = QZTV_Math_3D::Determinant_3x3_I(Table_Rotation(index));
      // The same rule as for Shubnikov operators, applied to the index instead of the matrix: sign
      // of the determinant times time reversal. An index -5 whose rotation has determinant -1
      // becomes 5 with the value +1, and -5 with the value -1.
      ph.Mag_Rot_Index[std::size_t(k)][0] = ph.TimeRev_Ops[std::size_t(k)] * Sign(det) * index;
      ph.MPhas[std::size_t(k)][0] = 0.0f;
    }
    if (n > 0 && values[std::size_t(n - 1)] == -1) {
      for (int k = 0; k < ph.Nsym; ++k) {
        // The second half repeats the first with opposite sign, Nsym rows further on: index 5 in
        // row 0 of 4 operators gives -5 in row 4.
        ph.Mag_Rot_Index[std::size_t(ph.Nsym + k)][0] = -ph.Mag_Rot_Index[std::size_t(k)][0];
        ph.MPhas[std::size_t(ph.Nsym + k)][0] = 0.0f;
      }
    }
  }
}

// Writes the block in the order in which Read_Magnetic_Symmetry takes it: counts, operators with
// their matrices, time reversal. The numeric form is rebuilt from the tables, while the symbolic
// forms go back as the stored lines.
void Write_Magnetic_Symmetry(int unit, int phase) {
  const auto& ph = Phase(phase);
  const int aj = std::abs(ph.Jbt);
  const bool magnetic = aj == 1 || aj == 5 || aj == 10 || aj == 15;
  const bool modulated = aj == 15;
  if (ph.Isy != 0 && !ph.Shubnikov_Flag) {
    // The forms written back line by line keep every operator given, centring copies too.
    const int nsym = ph.Isy == 1 ? ph.Nsym : ph.Nsym_Read;
    if (aj == 15) {
      platform::Write(unit, "(A)", "!Nsym Cen Laue DepMat MagMat");
      platform::Write(unit, "(5I4)", nsym, ph.Cen, ph.Phase_Laue_Class, ph.DepMat, ph.MagMat);
    } else if (ph.Isy == -2) {
      platform::Write(unit, "(A)", "! Nsym   Cen  Laue Ireps N_Bas");
      platform::Write(unit, "(5I6)", nsym, ph.Cen, ph.Phase_Laue_Class, ph.MagMat, ph.N_Bas);
      platform::Write(unit, "(A)", "! Real(0)-Imaginary(1) indicator for Ci");
      // The count is clamped because it moves an iterator: a negative or too large N_Bas would
      // leave the array.
      std::vector<int> flags(ph.Coef_Imag_Flags.begin(),
                             ph.Coef_Imag_Flags.begin() + std::clamp(ph.N_Bas, 0, Max_Basis));
      platform::Write(unit, "(12I3)", flags);
    } else {
      platform::Write(unit, "(A)", "!Nsym Cen Laue MagMat");
      platform::Write(unit, "(4I4)", nsym, ph.Cen, ph.Phase_Laue_Class, ph.MagMat);
    }
  }
  if (ph.Isy == 1) {
    if (ph.Nsym != 0)
      platform::Write(unit, "(A,A)", "!S11 S12 S13     T1        S21 S22 S23     T2", "    S31 S32 S33       T3");
    if (ph.MagMat != 0) platform::Write(unit, "(A)", "!M11 M12 M13  M21 M22 M23  M31 M32 M33     Ph");
    if (ph.DepMat != 0) platform::Write(unit, "(A)", "!D11 D12 D13  D21 D22 D23  D31 D32 D33     Ph");
    const auto& ops = ph.Phase_Space_Group.Operators;
    // Reading retains a signed table index and not the matrix, so the matrix is rebuilt from the
    // index. It must not be 0.
    auto write_matrix = [&](int index, float phase_value) {
      const Mat3I m = Table_Rotation(index);
      platform::Write(unit, "(9I4,F12.6)", m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1],
                      m[2][2], phase_value);
    };
    // Bounded by both counts, since the operators come from the space group while Nsym is the
    // number retained at reading.
    for (int k = 0; k < ph.Nsym && k < int(ops.size()); ++k) {
      const auto& R = ops[std::size_t(k)].Rotation;
      const auto& t = ops[std::size_t(k)].Translation;
      platform::Write(unit, "(3(3I4,F12.6))", R[0][0], R[0][1], R[0][2], t[0], R[1][0], R[1][1], R[1][2], t[1], R[2][0],
                      R[2][1], R[2][2], t[2]);
      if (modulated)
        for (int j = 0; j < ph.DepMat; ++j)
          write_matrix(ph.Dep_Rot_Index[std::size_t(k)][std::size_t(j)], ph.DPhas[std::size_t(k)][std::size_t(j)]);
      if (magnetic)
        for (int j = 0; j < ph.MagMat; ++j)
          write_matrix(ph.Mag_Rot_Index[std::size_t(k)][std::size_t(j)], ph.MPhas[std::size_t(k)][std::size_t(j)]);
    }
  } else if (ph.Isy != 0 && !ph.Shubnikov_Flag) {
    platform::Write(unit, "(A)", "!");
    // These lines hold the labels, operators and matrices or basis functions as read, so a
    // rewritten file keeps the user's own notation.
    for (int k = 0; k < ph.N_Symmetry_Lines; ++k) platform::Write(unit, "(A)", Trim(ph.Symmetry_Lines[std::size_t(k)]));
    platform::Write(unit, "(A)", "!");
  }
  const bool symbol_phase = ph.Isy == 0 && (aj == 10 || aj == 15 || Engine_State::Phase_Kind(ph.Jbt).magnetic_modes);
  const bool block_phase = ph.Shubnikov_Flag && ph.Isy != 0 && ph.Isy != 2;
  if (ph.TimeRev_Flag == 1 && (symbol_phase || block_phase)) {
    platform::Write(unit, "(A)", "! Time Reversal Operations on Crystal Space Group");
    // The same count as at reading, an extra value when Cen is not 1, held to the 25 values of the
    // line: 4 operators with Cen 2 give 5.
    const int n = std::clamp(ph.Nsym + (ph.Cen != 1 ? 1 : 0), 0, Max_Time_Reversal);
    std::vector<int> values(ph.TimeRev_Ops.begin(), ph.TimeRev_Ops.begin() + n);
    platform::Write(unit, "(25I3)", values);
  }
}

}  // namespace Control_File

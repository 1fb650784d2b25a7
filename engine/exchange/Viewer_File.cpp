// The .hvx viewer file: header, cell part and atom part of a phase, the drawing pieces they
// share with the magnetic block, and the calling procedure of the cycle and the end of the run.
#include "engine/exchange/Viewer_Files.h"
#include "engine/exchange/Viewer_Internal.h"

#include "engine/control_file/Control_File.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cctype>
#include <cstdlib>

namespace Viewer_Files {

using Engine_State::Atom;
using Engine_State::Phase;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;
using QZTV_Strings::Upper_Case;

// Colours of the drawing keywords (COLOR and BKG): red, green, blue.
const std::array<Colour, 19> Colour_Table{{{"BLACK", 0.00f, 0.00f, 0.00f},    {"WHITE", 1.00f, 1.00f, 1.00f},
                                           {"YELLOW", 1.00f, 1.00f, 0.00f},   {"RED", 1.00f, 0.00f, 0.00f},
                                           {"GREEN", 0.00f, 1.00f, 0.00f},    {"BLUE", 0.00f, 0.00f, 1.00f},
                                           {"GREY", 0.50f, 0.50f, 0.50f},     {"VIOLET", 0.90f, 0.50f, 0.90f},
                                           {"CYAN", 0.00f, 1.00f, 1.00f},     {"BROWN", 0.54f, 0.27f, 0.07f},
                                           {"DARKGREEN", 0.00f, 0.39f, 0.00f}, {"SEAGREEN", 0.18f, 0.54f, 0.34f},
                                           {"ORANGE", 1.00f, 0.64f, 0.00f},   {"SALMON", 0.97f, 0.50f, 0.44f},
                                           {"PINK", 1.00f, 0.75f, 0.79f},     {"DEEPPINK", 1.00f, 0.08f, 0.57f},
                                           {"MAGENTA", 1.00f, 0.00f, 1.00f},  {"PURPLE", 0.63f, 0.12f, 0.94f},
                                           {"GOLD", 1.00f, 0.84f, 0.00f}}};

// Returns the 1-based column of a colour name, or 0 with entry left as it was. The text must be in
// upper case, and the name must be followed by blanks up to nine columns, so callers pad their
// text. The search runs from the end of Colour_Table because the padded GREEN also matches inside
// DARKGREEN and SEAGREEN, and PINK inside DEEPPINK; the longer names must therefore stay behind
// the shorter ones in the table.
int Find_Colour(std::string_view text, int& entry) {
  for (int n = int(Colour_Table.size()) - 1; n >= 0; --n) {
    const std::size_t at = text.find(Padded(Colour_Table[std::size_t(n)].Name, 9));
    if (at != std::string_view::npos) {
      entry = n;
      return int(at) + 1;
    }
  }
  return 0;
}

std::string Colour_Values(int entry) {
  const Colour& c = Colour_Table[std::size_t(entry)];
  return platform::Format("(4F5.2)", c.R, c.G, c.B, 1.0f);
}

namespace detail {

// Columns are 1-based and both ends are included: columns 2 to 4 of "ATOMS" are "TOM". Ends
// outside the text are pulled in and a reversed range gives an empty string, so callers can pass H
// + 1 or B - 1 without testing them.
std::string Columns(std::string_view text, int from, int to) {
  if (from < 1) from = 1;
  if (to > int(text.size())) to = int(text.size());
  if (to < from) return {};
  return std::string(text.substr(std::size_t(from - 1), std::size_t(to - from + 1)));
}

// The 0 for a missing word is relied upon: with no "#" in the text, H + 1 becomes column 1 and the
// whole text is taken.
int Column_Of(std::string_view text, std::string_view word) {
  const std::size_t at = text.find(word);
  return at == std::string_view::npos ? 0 : int(at) + 1;
}

bool Blank(std::string_view text) { return Trim(text).empty(); }

void Line(int unit, std::string_view text) { platform::Write(unit, "(A)", text); }

}  // namespace detail

using namespace detail;

// Takes the text between "#" and a cutting keyword, and puts numbers in place of a colour name. "#
// RADIUS 1.0 COLOR RED CONN FE O" is cut before CONN, and RED then becomes 1.00 0.00 0.00 1.00.
// Positions found in the upper-case copy hold for the original text too, so the rest keeps its
// case.
std::string Atom_Drawing_Text(std::string_view atom_info, std::initializer_list<std::string_view> cuts) {
  const std::string info = Padded(atom_info, 80);
  const std::string W = Upper_Case(info);
  const int H = Column_Of(W, "#");
  int end = 80;
  // The order of cuts decides, not the position in the text: the first listed keyword that occurs
  // sets the end.
  for (std::string_view k : cuts) {
    if (const int c = Column_Of(W, k); c > 0) {
      end = c - 1;
      break;
    }
  }
  // The padding to 132 also gives a colour name at the end of the text the trailing blanks that
  // Find_Colour needs.
  std::string text = Padded(Columns(info, H + 1, end), 132);
  const std::string U = Upper_Case(text);
  if (U.find("COLOR") != std::string::npos) {
    int entry = 0;
    if (const int P = Find_Colour(U, entry); P > 0) {
      const std::string values = Colour_Values(entry);
      // Everything from the colour name to the end is replaced, so words after the name are
      // dropped.
      text.replace(std::size_t(P - 1), std::string::npos, Padded(values, std::size_t(132 - P + 1)));
    }
  }
  return text;
}

// Gives four columns with the symbol in the first two. From position 0, "FE" gives "Fe" and "O2"
// gives "O", as a digit is blanked; from position 1, "MFE3" gives "Fe". The four-column padding
// means first may be at most 2.
std::string Atom_Symbol(std::string_view typ, int first) {
  const std::string t = Padded(typ, 4);
  std::string s(4, ' ');
  s[0] = char(std::toupper(static_cast<unsigned char>(t[std::size_t(first)])));
  const char second = t[std::size_t(first + 1)];
  s[1] = std::isdigit(static_cast<unsigned char>(second)) ? ' ' : char(std::tolower(static_cast<unsigned char>(second)));
  return s;
}

// A moment is an axial vector: it turns with the rotation times its determinant, times the time
// reversal sign, and ignores translations. For the mirror x,-y,z without time reversal the
// determinant is -1, so s = -1 and the text is -u,v,-w; the inversion gives u,v,w.
std::string Symop_To_Moment_Text(const QZTV_Symmetry::Symmetry_Operator_Type& op, int time_reversal) {
  int s = time_reversal;
  if (QZTV_Math_3D::Determinant_3x3_I(op.Rotation) < 0) s = -s;
  QZTV_Symmetry::Mat3I r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[std::size_t(i)][std::size_t(j)] = s * op.Rotation[std::size_t(i)][std::size_t(j)];
  std::string text = QZTV_Symmetry::Symop_To_Text(r, {0.0f, 0.0f, 0.0f});
  for (char& c : text) {
    if (c == 'x') c = 'u';
    else if (c == 'y') c = 'v';
    else if (c == 'z') c = 'w';
  }
  return text;
}

// Keeps the first word and one blank and closes up the rest: "SYMM  -x, y, z+1/2" becomes "SYMM
// -x,y,z+1/2".
std::string Squeezed_Symmetry_Line(std::string_view line) {
  const std::string text = Padded(QZTV_Strings::Strip(line), 132);
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) return std::string(Trim(text));
  const std::string head = text.substr(0, blank + 1);
  return std::string(Trim(head + QZTV_Strings::Remove_Blanks(text.substr(blank + 1))));
}

namespace detail {

// Splits the cell comment into the display text, which is returned, and the box line. For "#
// DISPLAY BOX 0 1 0 1 0 1" the "#" is in column 1 and BOX in column 11, so the text is columns 2
// to 10 and the box runs from column 11 to the end. MULTCELL ends the box, or the display text
// when there is no BOX.
std::string Cell_Text_Column_Part(int phase, bool trimmed, std::string& box) {
  const std::string T = Padded(Phase(phase).Cell_Info_Text, 80);
  const std::string V = Upper_Case(T);
  const int B = Column_Of(V, "BOX"), M = Column_Of(V, "MULTCELL"), H = Column_Of(V, "#");
  std::string text;
  // The default display text applies only when both marks are missing; a "#" with nothing behind
  // it gives a blank text instead.
  if (B == 0 && H == 0) text = " DISPLAY MULTIPLE";
  else if (B == 0 && M == 0) text = Columns(T, H + 1, 80);
  else if (B == 0) text = Columns(T, H + 1, M - 1);
  else text = Columns(T, H + 1, B - 1);
  if (B == 0) box = "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ";
  else box = Columns(T, B, M == 0 ? 80 : M - 1);
  if (trimmed) {
    text = std::string(Trim(text));
    box = std::string(Trim(box));
  }
  return text;
}

// The cell is that of the first pattern, whatever the number of patterns. The box line follows
// directly, either from the comment or as the default.
void Write_Cell_Part(int unit, int phase, bool trimmed) {
  std::string box;
  const std::string text = Cell_Text_Column_Part(phase, trimmed, box);
  const auto& c = Engine_State::Phase_Pattern(phase, 1).Phase_Pattern_Cell;
  platform::Write(unit, "(A,3F12.6,3F9.4,2X,A)", "CELL ", c, text);
  Line(unit, box);
}

Phase_Geometry Geometry_Of(int phase) {
  const auto& cell = Phase(phase).Phase_Cell_Record;
  Phase_Geometry g;
  g.lengths = cell.Cell_Lengths;
  // The matrix is flattened column by column: row 1, column 2 (counted from 0) lands at 1 + 3 * 2
  // = 7.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) g.orth_cr[std::size_t(i + 3 * j)] = cell.Orth_Cr_cel[std::size_t(i)][std::size_t(j)];
  return g;
}

}  // namespace detail

namespace {

constexpr std::string_view Header_Line = "!   FILE for Helvorin Studio: generated automatically by Helvorin ";

// View and background texts from the phase name.
void View_Settings(int phase, std::string& view, std::string& background) {
  const std::string title = Padded(Phase(phase).Phase_Name, 164);
  const std::string U = Upper_Case(title.substr(0, 132));
  view = std::string(132, ' ');
  background = std::string(132, ' ');
  // A later keyword in this list overrides an earlier one. SVIEW has to come after VIEW, because
  // VIEW is also found inside SVIEW, one column too late, and the later match restores the right
  // start.
  for (std::string_view k : {"ROTAX", "VIEW", "SVIEW", "ROTXYZ"})
    if (const int m = Column_Of(U, k); m > 0) view = Padded(title.substr(std::size_t(m - 1)), 132);
  if (!Blank(view)) {
    // A BKG behind the view keyword is split off: "VIEW 0 0 1 BKG WHITE" leaves "VIEW 0 0 1" as
    // the view and "WHITE" as the background.
    if (const int n = Column_Of(view, "BKG"); n > 0) {
      background = Padded(Columns(view, n + 3, 132), 132);
      view = Padded(view.substr(0, std::size_t(n - 1)), 132);
    }
  } else if (const int n = Column_Of(U, "BKG"); n > 0) {
    background = Padded(Columns(U, n + 3, 132), 132);
  }
}

// The mode decides how the symmetry is given. Mode 0, and mode -1 with Cen 2, write the full
// symbol; mode -1 otherwise keeps only the lattice letter, so "I 4" becomes "I 1". Mode -10 goes
// by Isy: generators from the stored lines for -1, the listed operators for 2, the symbol for
// other values. Positive modes do not get here, as Write_Viewer_File returns before.
void Write_Header(int unit, int phase, int mode) {
  const auto& ph = Phase(phase);
  const std::string title = Padded(ph.Phase_Name, 164);
  const std::string symbol = Padded(ph.Phase_SpG_Symbol, 20);
  Line(unit, Header_Line);
  if (mode == -10) Line(unit, "!Title: " + std::string(Trim(title)));
  else platform::Write(unit, "(A,A)", "!Title: ", title);
  if (mode == 0 || (mode == -1 && ph.Cen == 2)) {
    platform::Write(unit, "(A,A)", "SPACEG ", symbol);
  } else if (mode == -1) {
    Line(unit, "SPACEG " + symbol.substr(0, 1) + " 1");
  } else if (ph.Isy == -1) {
    for (int k = 0; k < ph.N_Symmetry_Lines && k < int(ph.Symmetry_Lines.size()); ++k) {
      const std::string& stored = ph.Symmetry_Lines[std::size_t(k)];
      // MSYM lines act on moments, not on positions, so they give no generator.
      if (stored.find("MSYM") != std::string::npos) continue;
      const std::string left(QZTV_Strings::Strip(stored));
      const std::size_t blank = left.find(' ');
      const std::string op = blank == std::string::npos ? std::string() : QZTV_Strings::Remove_Blanks(left.substr(blank));
      Line(unit, "GENR " + std::string(Trim(op)));
    }
    if (ph.Cen == 2) Line(unit, "GENR -x,-y,-z");
    // The stored lines are supplemented by the lattice centring. Two generators are enough for F:
    // the sum of (1/2,1/2,0) and (1/2,0,1/2) is (0,1/2,1/2) up to a whole cell. The padded symbol
    // has a first character even when the name is empty.
    switch (symbol[0]) {
      case 'A': Line(unit, "GENR x,y+1/2,z+1/2"); break;
      case 'B': Line(unit, "GENR x+1/2,y,z+1/2"); break;
      case 'C': Line(unit, "GENR x+1/2,y+1/2,z"); break;
      case 'I': Line(unit, "GENR x+1/2,y+1/2,z+1/2"); break;
      case 'R':
        Line(unit, "GENR x+2/3,y+1/3,z+1/3");
        Line(unit, "GENR x+1/3 ,y+2/3,z+2/3");
        break;
      case 'F':
        Line(unit, "GENR x+1/2,y+1/2,z");
        Line(unit, "GENR x+1/2,y,z+1/2");
        break;
      default: break;
    }
  } else if (ph.Isy == 2) {
    Line(unit, "!Symmetry Operators of the Shubnikov Group: " +
                   std::string(Trim(ph.Phase_Magnetic_Group.BNS_Symbol_Text)));
    const auto& g = ph.Phase_Space_Group;
    for (int k = 0; k < g.Multiplicity && k < int(g.Operator_Texts.size()); ++k)
      Line(unit, "SYMM  " + std::string(Trim(g.Operator_Texts[std::size_t(k)])));
  } else {
    platform::Write(unit, "(A,A)", "SPACEG ", symbol);
  }
}

// Makes two passes, so that all ATOM lines stand before the bond and polyhedron lines.
void Write_Atoms(int unit, int phase, int offset, int mode) {
  const auto& ph = Phase(phase);
  for (int i = 1; i <= ph.Nat; ++i) {
    const auto& at = Atom(offset + i);
    const bool magnetic_atom = at.N_t == 1 || at.N_t == 3;
    // In mode -10 the symbol of an atom with N_t 1 or 3 starts at the second character of its
    // type.
    const std::string symbol = Atom_Symbol(at.Typ, mode == -10 && magnetic_atom ? 1 : 0);
    // A copy, so the mode displacements below change the drawing and not the stored positions.
    std::array<float, 3> x{at.Slots.Value[0], at.Slots.Value[1], at.Slots.Value[2]};
    if (mode == -10 && Engine_State::Phase_Kind(ph.Jbt).magnetic_modes) {
      // The crystal structure is drawn with the displacements of the phase's modes.
      const std::string label = Padded(at.Atom_Label, 6);
      const auto& amplitudes = Engine_State::Phase_Pattern(phase, 1).Slots.Value;
      for (int r = 0; r < ph.N_vector_modes && r < int(ph.Vector_Modes.size()); ++r) {
        const auto& m = ph.Vector_Modes[std::size_t(r)];
        if (Padded(m.Atm, 6) != label) continue;
        // Slots count from 1, hence the slot - 1 below. A mode adds Coeff * q * V: 0.5 * 0.02
        // along (1,0,0) moves x by 0.01. Modes with a number below 1 or a slot past the array are
        // passed over.
        const int slot = Mode_Amplitude_Slot + m.Nm;
        if (m.Nm < 1 || slot > int(amplitudes.size())) continue;
        const float q = amplitudes[std::size_t(slot - 1)];
        for (int c = 0; c < 3; ++c) x[std::size_t(c)] += m.Coeff * q * m.V[std::size_t(c)];
      }
    }
    const std::string text = Atom_Drawing_Text(at.Atom_Info, {"BOND", "CONN", "POLY"});
    platform::Write(unit, "(A,A,2X,A,2X,3F9.5,A,A)", "ATOM ", Padded(at.Atom_Label, 6), symbol, x, "  ", Trim(text));
  }
  for (int i = 1; i <= ph.Nat; ++i) {
    const std::string info = Padded(Atom(offset + i).Atom_Info, 80);
    if (Blank(info)) continue;
    const std::string W = Upper_Case(info);
    for (std::string_view k : {"BOND", "CONN", "POLY"})
      if (const int j = Column_Of(W, k); j > 0) Line(unit, Columns(info, j, 80));
  }
}

}  // namespace

// A positive mode adds only the magnetic block to a file another phase has begun. Mode 0 writes
// header, cell and atoms; -10 adds the magnetic block to these; -1 writes header, cell and
// magnetic block without the atoms. The unit must already be open, and it is left open for the
// caller to close.
void Write_Viewer_File(int phase, int atom_offset, int unit, int mode) {
  if (!platform::Unit_Connected(unit)) {
    Run_IO::Write_Screen_Line(platform::Format("(A,I4,A,I3)", " => No viewer file is open on unit", unit,
                                               ": nothing written for phase", phase));
    return;
  }
  if (mode > 0) {
    Write_Magnetic_Block(unit, phase, atom_offset, mode);
    return;
  }
  std::string view, background;
  View_Settings(phase, view, background);
  Write_Header(unit, phase, mode);
  Write_Cell_Part(unit, phase, mode == -10);
  if (!Blank(view)) Line(unit, Trim(view));
  if (!Blank(background)) {
    int entry = 0;
    // A background without a known colour name goes out as it stands, which lets plain numbers
    // through.
    if (Find_Colour(background, entry) > 0) background = Colour_Values(entry);
    Line(unit, "BKG " + std::string(Trim(background)));
  }
  if (mode == 0 || mode == -10) Write_Atoms(unit, phase, atom_offset, mode);
  if (mode != 0) Write_Magnetic_Block(unit, phase, atom_offset, mode);
}

// ---------------------------------------------------------------------------------------
// The calling procedure
// ---------------------------------------------------------------------------------------

namespace {

// Consulted only at the end of the run. A phase skipped there opens no file and so cannot take in
// the block of a magnetic phase.
bool Skipped_At_End(int phase) {
  const auto& ph = Phase(phase);
  const int j = std::abs(ph.Jbt);
  return ph.Jvi == 1 || ph.Jvi == 2 || j == 2 || j == 3;
}

std::string Phase_Number(int p) { return std::to_string(p); }

}  // namespace

// Looks for a phase whose name holds "magph" and this phase's number, and returns the first one or
// 0. The padding to seven columns puts a blank behind a single digit, so "magph1" does not match
// "magph12". Only earlier phases are searched, since the host's file has to be open when the block
// is written.
int Viewer_Host_Phase(int phase) {
  const std::string word = Padded("magph" + Phase_Number(phase), 7);
  for (int k = 1; k < phase; ++k)
    if (Padded(Phase(k).Phase_Name, 164).find(word) != std::string::npos) return k;
  return 0;
}

// The sign of Jbt matters only for 6: -6 gives mode -10 at the end of the run but 0 for another
// caller, and +6 gives 0 in both cases.
int Viewer_Own_Mode(int phase, Viewer_Caller caller) {
  const int jbt = Phase(phase).Jbt;
  const int j = std::abs(jbt);
  if (j == 1 || j == 5) return -1;
  if (j == 10 || (caller == Viewer_Caller::End_Of_Run && jbt == -6)) return -10;
  return 0;
}

// Opens one file per phase on unit Viewer_Unit_Base + p and lets writer fill it. A magnetic phase
// with an open host writes there instead: phase 2 hosted by phase 1 goes to Viewer_Unit_Base + 1
// with mode 1. For this reason units stay open through the first loop and are closed in a second
// one.
void Write_Phase_Viewer_Files(Viewer_Caller caller, Viewer_Writer writer) {
  const int nph = Engine_State::Job.Nph;
  const bool end = caller == Viewer_Caller::End_Of_Run;
  std::vector<bool> opened(std::size_t(nph + 1), false);
  for (int p = 1; p <= nph; ++p) {
    if (end && Skipped_At_End(p)) continue;
    const int offset = Control_File::Atom_Offset(p);
    const int j = std::abs(Phase(p).Jbt);
    if (j == 1 || j == 5) {
      const int host = Viewer_Host_Phase(p);
      // A host that has no file of its own this time (skipped at the end of the run, or its
      // open failed) would receive the block on a unit with nothing open: the magnetic phase
      // then gets its own file.
      if (host > 0 && opened[std::size_t(host)]) {
        writer(p, offset, Viewer_Unit_Base + host, host);
        continue;
      }
    }
    const int unit = Viewer_Unit_Base + p;
    // A failed open skips this phase only; its opened flag stays false, which also rules it out as
    // a host.
    if (Exchange_Files::Open_For_Writing(Exchange_Files::Job_Stem() + Phase_Number(p) + ".hvx", unit) < 0) continue;
    opened[std::size_t(p)] = true;
    writer(p, offset, unit, Viewer_Own_Mode(p, caller));
  }
  for (int p = 1; p <= nph; ++p) {
    const int unit = Viewer_Unit_Base + p;
    // The connection is tested again because writer has had the unit in between and may have
    // closed it.
    if (!opened[std::size_t(p)] || !platform::Unit_Connected(unit)) continue;
    if (!end) platform::Flush_Unit(unit);
    platform::Close_Unit(unit);
  }
}

}  // namespace Viewer_Files

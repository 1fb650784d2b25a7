// Files that hand a refined phase to a viewer or a drawing program: the .hvx keyword file of
// our 3-D viewer (crystal part, magnetic block in braces, one file per magnetic domain), the
// SCHAKAL input (.sch) and the atom keyword file (.atm) of every generated image.
//
// The drawing settings come from the control file's comments: the phase name line (ROTAX,
// VIEW, SVIEW, ROTXYZ, BKG and "magph" + the number of a magnetic phase drawn in this
// phase's file), the cell line after "#" (BOX, MULTCELL) and each atom line after "#"
// (COLOR, BOND, CONN, POLY, ENVELOP).  Keywords are looked for in upper case; what is written
// keeps the user's case.  The pieces below (atom drawing text, colours, symbols, operator
// texts) are shared with the other viewer scenes.
#pragma once

#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Viewer_Files {

// ---------------------------------------------------------------------------------------
// The .hvx file
// ---------------------------------------------------------------------------------------

// Writes phase `phase` (its atoms are the global atoms atom_offset + 1 .. atom_offset + Nat)
// on `unit`, which the caller has opened and closes.  mode 0: crystal structure; -1: magnetic
// structure in its own file; -10: crystal and magnetic structure; k > 0: the magnetic block
// alone, appended to the file of phase k.  A unit with no file open is named on the screen
// and nothing is written.
void Write_Viewer_File(int phase, int atom_offset, int unit, int mode);

// The calling procedure shared by the cycle loop and the end-of-run outputs: one file per
// phase, code + p + ".hvx" on unit 130 + p, a magnetic phase whose number another phase's
// name names ("magph" + p in 7 columns, exact case) written into that phase's file.  At the
// end of the run a phase drawn by SCHAKAL (Jvi 1 or 2) or of profile matching (|Jbt| 2, 3)
// gets no file; a magnetic phase whose host is such a phase gets a file of its own.  The
// cycle flushes every file before it closes it.
// The writer is Write_Viewer_File unless a caller hands another (a test stand-in).
enum class Viewer_Caller { Cycle, End_Of_Run };
using Viewer_Writer = void (*)(int phase, int atom_offset, int unit, int mode);
void Write_Phase_Viewer_Files(Viewer_Caller caller, Viewer_Writer writer = &Write_Viewer_File);

// Unit 130 + p; the host phase of magnetic phase p (0: none) by its "magph" word.
inline constexpr int Viewer_Unit_Base = 130;
int Viewer_Host_Phase(int phase);
// Mode of the phase's own file: -1 magnetic, -10 crystal and magnetic, else 0.
int Viewer_Own_Mode(int phase, Viewer_Caller caller);

// One file per domain of the phase's magnetic-domain set (none for a TWIN set):
// code + "_ph" + p + "_dom" + d + ".hvx".  A file that cannot be opened is named on the screen
// and in the .out listing and skipped.
void Write_Domain_Viewer_Files(int phase);

// ---------------------------------------------------------------------------------------
// SCHAKAL and atom keyword files (stop the run when their file cannot be opened)
// ---------------------------------------------------------------------------------------

// code + p + ".sch": form 1 (Jvi 1) with operators and centrings, form 2 (Jvi 2) with the
// symbol and drawing parameters; any other Jvi writes nothing.
void Write_Schakal_File(int phase);

// code + p + ".atm": cell, symbol and every image of every atom, with moments and magnetic
// phases for a magnetic phase.  The phase's group and magnetic matrix codes are left as they
// were.
void Write_Atm_File(int phase, int atom_offset);

// ---------------------------------------------------------------------------------------
// Shared pieces
// ---------------------------------------------------------------------------------------

struct Colour {
  std::string_view Name;  // upper case; searched as its 9-character blank-padded form
  float R, G, B;
};
extern const std::array<Colour, 19> Colour_Table;

// Column (from 1) of the first colour found in `text`, tried from entry 19 down to 1, each
// as its 9-character blank-padded name with exact case; 0 when none.  `entry` gets the
// colour's index (0-based).
int Find_Colour(std::string_view text, int& entry);
// R, G, B of the colour and 1.0 in the form (4F5.2).
std::string Colour_Values(int entry);

// The drawing text of an atom (132 characters): its control-file comment from after "#" up
// to before the first of `cuts` found, tried in the order given (not the leftmost), or to
// column 80; a COLOR keyword has the colour name and what follows replaced by its values.
std::string Atom_Drawing_Text(std::string_view atom_info, std::initializer_list<std::string_view> cuts);

// Two characters of a form-factor code from position `first` (0 or 1) in a 4-character
// field: the first upper case, the second lower case, a digit blanked (FE3+ gives "Fe  ").
std::string Atom_Symbol(std::string_view typ, int first);

// The moment part of a crystal operator under time reversal s (reversed again for an
// improper rotation), in u, v, w: -x,-y,-z with +1 gives u,v,w; -x,-y,z with -1 gives u,v,-w.
std::string Symop_To_Moment_Text(const QZTV_Symmetry::Symmetry_Operator_Type& op, int time_reversal);

// A stored symmetry line squeezed: left-adjusted, the keyword and one blank kept, the rest
// without blanks ("SYMM    x, -y , z" gives "SYMM x,-y,z"), trailing blanks removed.
std::string Squeezed_Symmetry_Line(std::string_view line);

}  // namespace Viewer_Files

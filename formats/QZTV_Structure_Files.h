// Structure files of the crystallographic library: a text file held in memory, the library's
// keyword format KXQ (cell, space group, atoms, phases and a job block), SHELX instruction and
// result files (reader and instruction writer).
//
// Conventions of this module:
//  - stored lines are an array of texts indexed from 1 by the line numbers that routines take
//    and return (line i is lines[i - 1]);
//  - a routine that fails sets Structure_Files_Error and Structure_Files_Error_Message and
//    returns normally; callers test the flag after the call;
//  - every reader message ends with where the fault is: " (file: NAME, line: N)", or
//    " (line: N)" for lines that came from no file, or "lines: N1-N2" for a missing item.
//    The reader takes the file name from Structure_Files_Source.
#pragma once

#include "crystal/QZTV_Atoms.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/QZTV_Molecules.h"
#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Geometry {
struct Named_Point_List_Type;
}

namespace QZTV_Structure_Files {

using QZTV_Atoms::Atom_Entry_Type;
using QZTV_Atoms::Atom_Set_Type;
using QZTV_Cell_Metrics::Cell_Type;
using QZTV_Cell_Metrics::Tensor6;
using QZTV_Molecules::Mol_Crystal_Type;
using QZTV_Symmetry::SpaceGroup_Type;
using Vec3 = std::array<float, 3>;
using Mat3 = std::array<std::array<float, 3>, 3>;

// ---------------------------------------------------------------------------------------
// Error state
// ---------------------------------------------------------------------------------------

// Room for a reader's words together with the symmetry library's message that they quote
// (itself up to 150 characters), so that neither loses its end.
inline constexpr int Error_Message_Length = 256;
extern bool Structure_Files_Error;
// The reader's text (at most 256 characters) followed by the place of the fault; not cut, so
// the place stays whole.
extern std::string Structure_Files_Error_Message;
// Name of the file whose lines the readers are given, used in their messages; blank for
// lines that came from no file.  The caller that loaded the lines sets it.
extern std::string Structure_Files_Source;

void Init_Err_Structure_Files();

// ---------------------------------------------------------------------------------------
// A text file in memory
// ---------------------------------------------------------------------------------------

struct File_Lines_Type {
  int Line_Count = 0;
  std::vector<std::string> Line_Texts;  // every line whole, without its line end
};

// Loads the whole file; a missing or empty file sets "The file NAME contains nothing" with the
// place (file and line 1) and leaves the record fresh.  A successful load leaves the error
// state as it was.
void Read_File_Lines(std::string_view File_Name, File_Lines_Type& Lines);

// The place that ends a reader's message: " (file: NAME, line: N)", or " (line: N)" for lines
// that came from no file; for a range " (file: NAME, lines: N1-N2)".
std::string File_Place(std::string_view file, int line);
std::string File_Place_Range(std::string_view file, int first, int last);

// ---------------------------------------------------------------------------------------
// Job block of a KXQ file (declared below) and the reader of any structure file
// ---------------------------------------------------------------------------------------

struct Job_Description_Type;

// Reads a structure file of the kind Mode (its first three letters, case ignored: "cif",
// "pcr", "shx"; anything else or none is KXQ) through its reader.  The lines are taken from
// File_Lines when it holds any, else from the file, and then handed back in File_Lines.  The
// readers get every line whole.  Phase goes to the CIF, control-file and KXQ readers, Job to
// the KXQ reader only, Frame to all.
void Read_Structure_File(std::string_view File_Name, Cell_Type& Cell, SpaceGroup_Type& SpG, Atom_Set_Type& Atoms,
                         std::optional<std::string_view> Mode = std::nullopt, std::optional<int> Phase = std::nullopt,
                         Job_Description_Type* Job = nullptr, File_Lines_Type* File_Lines = nullptr,
                         std::optional<std::string_view> Frame = std::nullopt);

// ---------------------------------------------------------------------------------------
// Job block of a KXQ file
// ---------------------------------------------------------------------------------------

using Range2 = std::array<float, 2>;  // minimum, maximum

struct Job_Description_Type {
  std::string Title;  // 120
  int Phase_Count = 0;
  int Pattern_Count = 0;
  int Command_Count = 0;
  std::vector<std::string> Pattern_Kind;  // 16 each, upper case
  std::vector<std::string> Phase_Name;    // 128 each
  std::vector<std::string> Command_Line;  // 128 each
  std::vector<Range2> Stl_Range;          // sin(theta)/lambda
  std::vector<Range2> Q_Range;
  std::vector<Range2> D_Range;
  std::vector<Range2> Two_Theta_Range;
  std::vector<Range2> Energy_Range;
  std::vector<Range2> Tof_Range;
  std::vector<Range2> Wavelength;  // lambda1, lambda2
  std::vector<float> Wavelength_Ratio;
  std::vector<float> Dtt1;
  std::vector<float> Dtt2;
};

// Fills the record from the lines First_Line..Last_Line.  A bad pattern line is reported
// through FindFMT_Status and FindFMT_Report of the string module (with the line's own
// number); the module error state is not touched.
void Read_Job_Description(std::span<const std::string> Lines, int First_Line, int Last_Line,
                          Job_Description_Type& Job);

// ---------------------------------------------------------------------------------------
// KXQ files
// ---------------------------------------------------------------------------------------

inline constexpr int Max_Phase_Lines = 21;
inline constexpr int Max_Phase = 20;
inline constexpr int Max_Operator_Lines = 192;

// Cell, space group and atoms of phase `Phase` (1 by default) of the n lines.  The cell is
// built in the frame `Frame` ("A" by default); the job block is read when `Job` is given.
void Read_KXQ_File(std::span<const std::string> Lines, int n, Cell_Type& Cell, SpaceGroup_Type& SpG,
                   Atom_Set_Type& Atoms, std::optional<std::string_view> Frame = std::nullopt,
                   std::optional<int> Phase = std::nullopt, Job_Description_Type* Job = nullptr);

// Item readers: each reads one keyword from the lines first..last (the first line in the range
// whose first word begins with the keyword, lines beginning with "!" passed over), clears the
// error state first and sets it on failure.
void KXQ_Cell_Line(std::span<const std::string> Lines, int First, int Last, Cell_Type& Cell);
void KXQ_Cell_Line_Frame(std::span<const std::string> Lines, int First, int Last, Cell_Type& Cell,
                         std::optional<std::string_view> Frame = std::nullopt);
void KXQ_Cell_Values(std::span<const std::string> Lines, int First, int Last, std::array<float, 6>& Values);
// "spgr" (or "subg" when Subgroup is true), else "spaceg"; the symbol cut to 20 characters.
void KXQ_Spacegroup_Line(std::span<const std::string> Lines, int First, int Last, std::string& Symbol,
                         bool Subgroup = false);
void KXQ_Transform_Line(std::span<const std::string> Lines, int First, int Last, Mat3& Matrix, Vec3& Origin);
void KXQ_Wave_Line(std::span<const std::string> Lines, int First, int Last, float& Lambda1, float& Lambda2,
                   float& Ratio);
void KXQ_Sintl_Range_Line(std::span<const std::string> Lines, int First, int Last, float& Stl_Min,
                          float& Stl_Max);
// The atoms of the range with their tensor lines into a list allocated by the caller; sets
// its count.  More atom lines than the list holds is an error.
void KXQ_Atom_Block(std::span<const std::string> Lines, int First, int Last, Atom_Set_Type& Atoms);
// Per atom line the label (12 characters), a zero tag and x, y, z, into a list allocated by
// the caller; sets its count.
void KXQ_Atom_Points(std::span<const std::string> Lines, int First, int Last,
                     QZTV_Geometry::Named_Point_List_Type& Points);

// One ATOM line (its words are consumed) and one tensor line of kind "u_ij", "b_ij" or
// "beta".  The messages carry no place; the callers add it.
void KXQ_Atom_Line(std::string& Line, Atom_Entry_Type& Atom);
void KXQ_Aniso_Line(std::string_view Line, Atom_Entry_Type& Atom, std::string_view Kind);

// The molecules (MOLE and MOLEX blocks, each placed by an "XYZ_FRAME" line that follows it) of
// phase Phase (1 by default) of the n lines, into Mol_Crystal, whose cell the frames use.  Blocks
// are found by their header line alone.  A failing block ends the read with the molecules before
// it; a frame line without nine numbers or whose points give no frame is passed over.
void Read_KXQ_Molecules(std::span<const std::string> Lines, int n, Mol_Crystal_Type& Mol_Crystal,
                        std::optional<int> Phase = std::nullopt);
// Read_Structure_File into a molecular crystal: the atoms become its free atoms (none on a
// failure), and a KXQ file's molecules are read; with a cell every molecule is placed in it.
void Read_Structure_File_Mol(std::string_view File_Name, Mol_Crystal_Type& Mol_Crystal,
                             std::optional<std::string_view> Mode = std::nullopt,
                             std::optional<int> Phase = std::nullopt, Job_Description_Type* Job = nullptr,
                             File_Lines_Type* File_Lines = nullptr,
                             std::optional<std::string_view> Frame = std::nullopt);

// Writers of KXQ files, on a unit the caller has connected (6 by default).  The head lines
// (an optional "TITLE", the cell with its deviations, the group), then the atoms with their
// tensor lines (and, with a cell, the tensor in the other form as a comment), or the free atoms
// and a MOLEX block per molecule, which the molecule block reader reads back.
void Write_KXQ(int Unit, const Cell_Type& Cell, const SpaceGroup_Type& SpG, const Atom_Set_Type& Atoms,
               std::optional<std::string_view> Title = std::nullopt);
void Write_KXQ(int Unit, const Mol_Crystal_Type& Mol_Crystal, std::optional<std::string_view> Title = std::nullopt);
void Write_KXQ_Atoms(const Atom_Set_Type& Atoms, std::optional<int> Unit = std::nullopt,
                     const Cell_Type* Cell = nullptr);
void Write_KXQ_Free_Atoms(const Mol_Crystal_Type& Mol_Crystal, std::optional<int> Unit = std::nullopt);
void Write_KXQ_Molecule_Block(const Mol_Crystal_Type& Mol_Crystal, std::optional<int> Unit = std::nullopt);

// ---------------------------------------------------------------------------------------
// CIF files (CIF 1.1 syntax)
// ---------------------------------------------------------------------------------------

inline constexpr int Max_CIF_Blocks = 249;
inline constexpr int Max_CIF_Operators = 192;

// Cell, space group and atoms of data block `Phase` (1 by default; a leading data_global block
// is not counted).  The group comes from the Hermann-Mauguin symbol, else the Hall symbol,
// else the operator loop, each tried when the one before is missing or rejected.
void Read_CIF_File(std::span<const std::string> Text_Lines, int N_Lines, Cell_Type& Cell, SpaceGroup_Type& SpG,
                   Atom_Set_Type& Atoms, std::optional<std::string_view> Frame = std::nullopt,
                   std::optional<int> Phase = std::nullopt);
// The atom-site loop and the anisotropic loop of the lines First_Line..Last_Line.
void Read_CIF_Atoms(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, int& N_Atoms,
                    Atom_Set_Type& Atoms);

// Item readers: each reads the lines First_Line..Last_Line as CIF and moves First_Line to the
// line of the data name it found.
void Read_CIF_Cell(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line,
                   std::array<float, 6>& Values, std::array<float, 6>* Sigmas = nullptr);
void Read_CIF_HM_Symbol(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line,
                        std::string& Symbol);
void Read_CIF_Hall_Symbol(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line,
                          std::string& Symbol);
void Read_CIF_Symmetry_Operators(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line,
                                 int& N_Operators, std::vector<std::string>& Operators);
void Read_CIF_Chemical_Name(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line,
                            std::string& Name);
void Read_CIF_Title(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, std::string& Title);
// 'Fe2 O3' gives Fe 2 and O 3.
void Read_CIF_Formula_Sum(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, int& N_Elements,
                          std::vector<std::string>& Symbols, std::vector<float>* Amounts = nullptr);
void Read_CIF_Wavelength(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, float& Lambda);
void Read_CIF_Z(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, int& Z);
void Read_CIF_Temperature(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, float& T,
                          float& Sigma);
// In gigapascal (the file gives kilopascal).
void Read_CIF_Pressure(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, float& P,
                       float& Sigma);

// A "CELL a b c alpha beta gamma" line.
void Cell_Keyword_Line(std::string_view Line, std::array<float, 6>& Values);

// The data blocks of a CIF file (data_global passed over): names and first and last lines.
void Count_CIF_Phases(std::string_view File_Name, int& N_Phases, std::vector<std::string>& Phase_Names,
                      std::vector<std::array<int, 2>>& Phase_Lines);

// CIF writers.  The file is written afresh and closed; one that cannot be opened sets the
// error state.  Every value is written bare only where CIF allows it, otherwise quoted.
// An empty powder-profile block "data_profile" with its block number (0: "?").
void Write_CIF_Profile_Block(std::string_view File_Name, int Block_Number);
// Report_Kind 0: single-crystal submission form; 1: powder submission form; 2 (and above):
// structural data only; below 0: the parts common to both forms.
void Write_CIF_Report(std::string_view File_Name, int Report_Kind, std::string_view Block_Code, const Cell_Type& Cell,
                      const SpaceGroup_Type& SpG, const Atom_Set_Type& Atoms);

// ---------------------------------------------------------------------------------------
// Phases of a control file (.pcr)
// ---------------------------------------------------------------------------------------

inline constexpr int Max_PCR_Phases = 21;

// Cell, space group and atoms of phase `Phase` (1 by default) of a control file's lines.
void Read_PCR_Phase(std::span<const std::string> Lines, int n, Cell_Type& Cell, SpaceGroup_Type& SpG,
                    Atom_Set_Type& Atoms, std::optional<std::string_view> Frame = std::nullopt,
                    std::optional<int> Phase = std::nullopt);
// The phases of a control file: their name lines and first and last lines.
void Count_PCR_Phases(std::string_view File_Name, int& N_Phases, std::vector<std::string>& Phase_Names,
                      std::vector<std::array<int, 2>>& Phase_Lines);
// The phases of a .pcr file or the data blocks of a .cif file, by the file's extension.
void Count_File_Phases(std::string_view File_Name, int& N_Phases, std::vector<std::string>& Phase_Names,
                       std::vector<std::array<int, 2>>& Phase_Lines);

// ---------------------------------------------------------------------------------------
// SHELX files
// ---------------------------------------------------------------------------------------

inline constexpr int Max_Sfac_Symbols = 15;
inline constexpr int Max_Free_Variables = 10;

void Read_SHELX_File(std::span<const std::string> Lines, int n, Cell_Type& Cell, SpaceGroup_Type& SpG,
                     Atom_Set_Type& Atoms, std::optional<std::string_view> Frame = std::nullopt);
// Atoms of the lines p..e up to the first HKLF or END line.
void Read_SHELX_Atoms(std::span<const std::string> Lines, int p, int e, int N_Fvar, std::span<const float> Fvar,
                      std::span<const std::string> Sfac, const Cell_Type& Cell, Atom_Set_Type& Atoms);

// Item readers: each searches from Position to Last and moves Position to the line found.
void SHELX_Cell_Line(std::span<const std::string> Lines, int& Position, int Last, std::array<float, 6>& Cell,
                     std::array<float, 6>* Sigmas = nullptr, float* Wavelength = nullptr, int* Z = nullptr);
// Symbols (at most Symbols.size(), each cut to its own length, blank-filled first) and the
// first 15 UNIT values.
void SHELX_Sfac_Line(std::span<const std::string> Lines, int& Position, int Last, int& N_Symbols,
                     std::span<std::string> Symbols, std::array<float, 15>* Unit_Values = nullptr);
void SHELX_Fvar_Line(std::span<const std::string> Lines, int& Position, int Last, int& N_Fvar,
                     std::array<float, 15>& Fvar);
void SHELX_Latt_Line(std::span<const std::string> Lines, int& Position, int Last, int& Latt);
// At most Texts.size() operators; more is an error.
void SHELX_Symm_Line(std::span<const std::string> Lines, int& Position, int Last, int& N_Symm,
                     std::span<std::string> Texts);
void SHELX_Title_Line(std::span<const std::string> Lines, int& Position, int Last, std::string& Title);

// Job code 0 Patterson, 1 direct methods, 2 least squares with the atoms.  Writes the file of
// that very name and closes it.
void Write_SHELX_Ins(std::string_view File_Name, int Job_Code, std::string_view Title, float Wavelength, int Z,
                     const Cell_Type& Cell, const SpaceGroup_Type& SpG, const Atom_Set_Type& Atoms);

}  // namespace QZTV_Structure_Files

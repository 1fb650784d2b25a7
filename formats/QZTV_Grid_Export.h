// Grids of values and structures for outside viewers: VTK structured-grid files (.vts), the
// binary grid files .pgrid and .ggrid, and Protein Data Bank files (.pdb) with every atom
// expanded to its distinct equivalent positions.
//
// A grid is a platform::Array3 with extents Na, Nb, Nc along a, b and c (first index along a,
// any lower bounds).  A file that cannot be opened sets Grid_Export_Error and its message;
// no routine clears them (callers reset them before a call when they read them).
#pragma once

#include "crystal/QZTV_Atoms.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "platform/array.h"
#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <string>
#include <string_view>

namespace QZTV_Grid_Export {

using QZTV_Atoms::Atom_Set_Type;
using QZTV_Cell_Metrics::Cell_Type;
using QZTV_Symmetry::SpaceGroup_Type;

inline constexpr int Error_Message_Length = 132;
extern bool Grid_Export_Error;
extern std::string Grid_Export_Error_Message;

// The four integers that open every .pgrid and .ggrid file.
inline constexpr std::array<int, 4> Grid_Header_Block{3, 0, 0, 0};

// Writes File_Name + ".vts": the grid points in Cartesian coordinates over the fractional box
// [X1, X2) x [Y1, Y2) x [Z1, Z2) and the values, appended raw.
void Write_Grid_VTS(const platform::Array3<float>& Grid, const Cell_Type& Cell, float X1, float X2, float Y1,
                    float Y2, float Z1, float Z2, std::string_view File_Name);
// Writes File_Name + ".pgrid" for the kind "P" or "p", + ".ggrid" otherwise.
void Write_Grid_File(const platform::Array3<float>& Grid, const Cell_Type& Cell, std::string_view Title,
                     std::string_view File_Name, std::string_view Kind);
void Write_Grid_File_Double(const platform::Array3<double>& Grid, const Cell_Type& Cell, std::string_view Title,
                            std::string_view File_Name, std::string_view Kind);
// Writes File_Name + ".pdb".
void Write_PDB_File(const Cell_Type& Cell, const SpaceGroup_Type& SpG, const Atom_Set_Type& Atoms,
                    std::string_view File_Name);

}  // namespace QZTV_Grid_Export

// Grid files (.vts, .pgrid, .ggrid) and .pdb structure files.
#include "formats/QZTV_Grid_Export.h"

#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace QZTV_Grid_Export {

// In this file only Open_Output sets these two. A second failure overwrites the message, so it
// names the latest file that could not be opened.
bool Grid_Export_Error = false;
std::string Grid_Export_Error_Message;

namespace {

using Vec3 = std::array<float, 3>;

// Extent of one axis; below 1 it counts as 0.
template <class T>
int Extent(const platform::Array3<T>& grid, int dim) {
  // Both bounds count: -2 to 3 gives 6. An upper bound below the lower one gives 0, so the loops
  // over that axis write nothing.
  return std::max(0, grid.ubound(dim) - grid.lbound(dim) + 1);
}

// Opens the file on a free unit (replacing it); -1 with the error state set on failure.
int Open_Output(const std::string& file, platform::File_Form form) {
  const int unit = platform::Get_Free_Unit_Number();
  // Unformatted files are opened as streams because the writers build every byte themselves,
  // length fields included; the .pdb text goes out line by line in sequential mode.
  platform::Open_Options opt{platform::File_Status::Replace, platform::File_Action::Write, form,
                             form == platform::File_Form::Unformatted ? platform::File_Access::Stream
                                                                      : platform::File_Access::Sequential};
  // The unit is tested first, so a failed search for a free one never reaches Open_Unit. On
  // success the caller owns the unit and must close it.
  if (unit < 1 || platform::Open_Unit(unit, file, opt) != 0) {
    Grid_Export_Error = true;
    Grid_Export_Error_Message = "Error opening the file: " + file;
    return -1;
  }
  return unit;
}

void Put_Text(platform::Byte_Writer& w, std::string_view text) {
  for (char c : text) w.bytes.push_back(std::uint8_t(c));
}

// Each row of Cr_Orth_cel times the fractional column vector gives one Cartesian component.
Vec3 To_Cartesian(const Cell_Type& cell, const Vec3& x) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) {
    const auto& m = cell.Cr_Orth_cel[std::size_t(i)];
    r[std::size_t(i)] = m[0] * x[0] + m[1] * x[1] + m[2] * x[2];
  }
  return r;
}

template <class T>
void Write_Grid(const platform::Array3<T>& grid, const Cell_Type& cell, std::string_view title,
                std::string_view file_name, std::string_view kind) {
  // Only the first character of the kind counts, and an empty kind selects .ggrid. The same flag
  // is stored after the title as 1 or 0, so extension and content agree.
  const bool p = !kind.empty() && (kind[0] == 'P' || kind[0] == 'p');
  const std::string file = std::string(QZTV_Strings::Trim(file_name)) + (p ? ".pgrid" : ".ggrid");
  const int unit = Open_Output(file, platform::File_Form::Unformatted);
  if (unit < 0) return;
  const int na = Extent(grid, 1), nb = Extent(grid, 2), nc = Extent(grid, 3);
  platform::Byte_Writer w;
  for (int v : Grid_Header_Block) w.put(std::int32_t(v));
  w.put_text(title, 79);
  w.bytes.push_back(10);
  w.put(std::int32_t(p ? 1 : 0)).put(std::int32_t(0)).put(std::int32_t(1)).put(std::int32_t(3));
  w.put(std::int32_t(na)).put(std::int32_t(nb)).put(std::int32_t(nc)).put(std::int32_t(na * nb * nc));
  for (float v : cell.Cell_Lengths) w.put(v);
  for (float v : cell.Cell_Angles) w.put(v);
  // The first index runs fastest, then the second, then the third. Starting from lbound makes
  // grids with different lower bounds but equal values give the same bytes.
  for (int i = 0; i < nc; ++i)
    for (int j = 0; j < nb; ++j)
      for (int k = 0; k < na; ++k) w.put(grid(grid.lbound(1) + k, grid.lbound(2) + j, grid.lbound(3) + i));
  platform::Stream_Write(unit, w.bytes);
  platform::Close_Unit(unit);
}

}  // namespace

void Write_Grid_VTS(const platform::Array3<float>& Grid, const Cell_Type& Cell, float X1, float X2, float Y1,
                    float Y2, float Z1, float Z2, std::string_view File_Name) {
  const std::string file = std::string(QZTV_Strings::Trim(File_Name)) + ".vts";
  const int unit = Open_Output(file, platform::File_Form::Unformatted);
  if (unit < 0) return;
  const int na = Extent(Grid, 1), nb = Extent(Grid, 2), nc = Extent(Grid, 3);
  const int n = na * nb * nc;
  // VTK extents are inclusive point indices, so 4 points along an axis read "0 3".
  const std::string extent = "0 " + std::to_string(na - 1) + " 0 " + std::to_string(nb - 1) + " 0 " +
                             std::to_string(nc - 1);
  // The XML header and both binary blocks are gathered in one buffer, since the offsets in the
  // header must match the bytes that follow.
  platform::Byte_Writer w;
  for (const std::string& line :
       {std::string(R"(<?xml version="1.0"?>)"),
        std::string(R"(<VTKFile byte_order="LittleEndian" version="0.1" type="StructuredGrid">)"),
        R"(<StructuredGrid WholeExtent=")" + extent + R"(">)", R"(<Piece Extent=")" + extent + R"(">)",
        std::string("<Points>"),
        std::string(
            R"(<DataArray NumberOfComponents="3" offset="0" type="Float32" Name="points" format="appended"/>)"),
        std::string("</Points>"), std::string(R"(<PointData scalars="density">)"),
        R"(<DataArray NumberOfComponents="1" offset=")" + std::to_string(12 * n + 4) +
            R"(" type="Float32" Name="density" format="appended"/>)",
        std::string("</PointData>"), std::string("</Piece>"), std::string("</StructuredGrid>"),
        std::string(R"(<AppendedData encoding="raw">)")}) {
    Put_Text(w, line);
    w.bytes.push_back(10);
  }
  // The underscore marks the start of the raw data; offsets in the header count from the byte
  // after it.
  w.bytes.push_back('_');
  // Each block opens with its length in bytes, here three 4-byte floats per point. For a 2 x 3 x 4
  // grid n is 24, the points take 288 bytes, and the density block starts at 288 + 4 = 292, the
  // offset given in the header.
  w.put(std::int32_t(12 * n));
  // Point k (from 0) of an axis: X1 + k (X2 - X1) / Na, in this order of operations.
  for (int i = 0; i < nc; ++i)
    for (int j = 0; j < nb; ++j)
      for (int k = 0; k < na; ++k) {
        // With X1 = 0, X2 = 1 and Na = 4 the points lie at 0, 0.25, 0.5 and 0.75.
        const Vec3 x{X1 + float(k) * (X2 - X1) / float(na), Y1 + float(j) * (Y2 - Y1) / float(nb),
                     Z1 + float(i) * (Z2 - Z1) / float(nc)};
        for (float c : To_Cartesian(Cell, x)) w.put(c);
      }
  w.put(std::int32_t(4 * n));
  // This nesting must match the loop over the points above, because a value belongs to a point
  // only by its position in the sequence.
  for (int i = 0; i < nc; ++i)
    for (int j = 0; j < nb; ++j)
      for (int k = 0; k < na; ++k) w.put(Grid(Grid.lbound(1) + k, Grid.lbound(2) + j, Grid.lbound(3) + i));
  w.bytes.push_back(10);
  Put_Text(w, "</AppendedData>\n</VTKFile>\n");
  platform::Stream_Write(unit, w.bytes);
  platform::Close_Unit(unit);
}

void Write_Grid_File(const platform::Array3<float>& Grid, const Cell_Type& Cell, std::string_view Title,
                     std::string_view File_Name, std::string_view Kind) {
  Write_Grid(Grid, Cell, Title, File_Name, Kind);
}

// The shared template is local to this source file, so float and double grids each need a named
// entry point.
void Write_Grid_File_Double(const platform::Array3<double>& Grid, const Cell_Type& Cell, std::string_view Title,
                            std::string_view File_Name, std::string_view Kind) {
  Write_Grid(Grid, Cell, Title, File_Name, Kind);
}

void Write_PDB_File(const Cell_Type& Cell, const SpaceGroup_Type& SpG, const Atom_Set_Type& Atoms,
                    std::string_view File_Name) {
  const std::string file = std::string(QZTV_Strings::Trim(File_Name)) + ".pdb";
  const int unit = Open_Output(file, platform::File_Form::Formatted);
  if (unit < 0) return;
  platform::Write_Line(unit, "TITLE     pdb (protein data bank) file generated by TESVORA");
  // The record's own columns: a blank in 55, the symbol from column 56 (left-justified, 11
  // columns), Z in 67-70.
  std::string symbol(QZTV_Strings::Trim(SpG.HM_Symbol));
  // Resizing pads a short symbol and cuts a long one, which keeps the multiplicity in its columns.
  symbol.resize(11, ' ');
  platform::Write(unit, "(a,3f9.3,3f7.2,1x,a11,i4)", "CRYST1", Cell.Cell_Lengths, Cell.Cell_Angles, symbol,
                  SpG.Multiplicity);
  platform::Write_Line(unit, "ORIGX1      1.000000  0.000000  0.000000        0.00000");
  platform::Write_Line(unit, "ORIGX2      0.000000  1.000000  0.000000        0.00000");
  platform::Write_Line(unit, "ORIGX3      0.000000  0.000000  1.000000        0.00000");
  // The SCALE records carry the matrix from Cartesian back to fractional coordinates, the reverse
  // of what To_Cartesian applies to the atoms, with a zero shift.
  for (int r = 0; r < 3; ++r)
    platform::Write(unit, "(a,i1,4x,3f10.6,5x,f10.5)", "SCALE", r + 1, Cell.Orth_Cr_cel[std::size_t(r)], 0.0f);

  const int m = SpG.Multiplicity;
  std::vector<Vec3> kept;
  kept.reserve(std::size_t(std::max(m, 1)));
  // The serial number runs on through all atoms and their images.
  int serial = 0;
  for (int i = 0; i < Atoms.N_Atoms && i < int(Atoms.Atom.size()); ++i) {
    const auto& atom = Atoms.Atom[std::size_t(i)];
    // The list restarts for each atom with its position reduced by Modulo_Lat. The loop begins at
    // operator 2, as this entry stands for the first.
    kept.assign(1, QZTV_Math_General::Modulo_Lat(atom.X));
    for (int s = 2; s <= m && s <= int(SpG.Operators.size()); ++s) {
      // Every image is made from kept[0], not from the previous image, and reduced the same way
      // before it is compared.
      const Vec3 q = QZTV_Math_General::Modulo_Lat(QZTV_Symmetry::Apply_Symop(SpG.Operators[std::size_t(s - 1)], kept[0]));
      // Images are compared in fractional coordinates by the sum of the three absolute
      // differences. An atom on a symmetry element is thus written once per distinct site: one at
      // the origin of P -1 gives one line, a general position two.
      const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const Vec3& p) {
        return std::fabs(q[0] - p[0]) + std::fabs(q[1] - p[1]) + std::fabs(q[2] - p[2]) < 1.0e-6f;
      });
      if (!repeated) kept.push_back(q);
    }
    std::string element = atom.Chem_Symbol.substr(0, std::min<std::size_t>(atom.Chem_Symbol.size(), 2));
    element.resize(2, ' ');
    // The fields before the coordinates fill 6 + 5 + 5 + 14 = 30 columns, so x starts in column
    // 31, where the PDB format expects it. Occupancy and B are the constants 1 and 0 on every
    // line.
    for (const Vec3& x : kept)
      platform::Write(unit, "(a,i5,a5,14x,3f8.3,2f6.2,10x,a2)", "ATOM  ", ++serial,
                      std::string(QZTV_Strings::Trim(atom.Chem_Symbol)), To_Cartesian(Cell, x), 1.0f, 0.0f, element);
  }
  platform::Close_Unit(unit);
}

}  // namespace QZTV_Grid_Export

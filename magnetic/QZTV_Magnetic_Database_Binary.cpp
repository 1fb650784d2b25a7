// The magnetic group table in binary form: "magnetic_data.bin" in the working directory, every
// value of the text file in the same order as little-endian int32 and texts at their widths.
#include "magnetic/QZTV_Magnetic_Database.h"
#include "magnetic/QZTV_Magnetic_Database_Internal.h"

#include "platform/units.h"

#include <cstdint>
#include <vector>

namespace QZTV_Magnetic_Database {

namespace {

constexpr const char* Binary_File = "magnetic_data.bin";

// Writes the nine entries column by column: m[0][0], m[1][0], m[2][0], then m[0][1] and so on. A
// reader that took them row by row would get the transposed matrix.
void put_matrix(platform::Byte_Writer& out, const Mat3I& m) {
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) out.put(std::int32_t(m[row][col]));
}

// N is taken from the array type, 48 or 24 here, and is not written to the file, so the reader has
// to know both table sizes beforehand.
template <std::size_t N>
void put_point_operators(platform::Byte_Writer& out, const std::array<std::string, N>& names,
                         const std::array<std::string, N>& texts, const std::array<Mat3I, N>& matrices) {
  for (std::size_t k = 0; k < N; ++k) {
    // The stored operator number counts from 1, while k indexes the arrays from 0.
    out.put(std::int32_t(k + 1));
    out.put_text(names[k], int(Point_Name_Length));
    out.put_text(texts[k], int(Point_Text_Length));
    put_matrix(out, matrices[k]);
  }
}

// Rows 11 to 16 (or 17 to 22): each description with its own counts.
void put_description(platform::Byte_Writer& out, const Magnetic_Description_Entry& d) {
  // The count goes before its list, here and for the two lists below, because nothing else marks
  // where a list ends.
  out.put(std::int32_t(d.Operators.size()));
  for (const auto& op : d.Operators) {
    out.put(std::int32_t(op.Point));
    for (int t : op.Translation) out.put(std::int32_t(t));
    out.put(std::int32_t(op.Denominator));
    out.put(std::int32_t(op.Time_Inversion));
  }
  out.put(std::int32_t(d.Lattice_Vectors.size()));
  for (const auto& v : d.Lattice_Vectors) {
    for (int t : v.Vector) out.put(std::int32_t(t));
    out.put(std::int32_t(v.Denominator));
  }
  out.put(std::int32_t(d.Wyckoff_Sites.size()));
  for (const auto& site : d.Wyckoff_Sites) {
    // The position count comes from the list itself; the multiplicity is a separate stored value
    // and cannot stand in for it when reading back.
    out.put(std::int32_t(site.Positions.size()));
    out.put(std::int32_t(site.Multiplicity));
    out.put_text(std::string(1, site.Letter), 1);
    for (const auto& p : site.Positions) {
      for (int t : p.Translation) out.put(std::int32_t(t));
      out.put(std::int32_t(p.Denominator));
      put_matrix(out, p.Matrix);
      put_matrix(out, p.Moment_Matrix);
    }
  }
}

// A free unit connected to the binary file as an unformatted stream, or -1.
int open_binary(platform::File_Status status, platform::File_Action action) {
  const int unit = platform::Get_Free_Unit_Number();
  platform::Open_Options opt;
  opt.status = status;
  opt.action = action;
  opt.form = platform::File_Form::Unformatted;
  opt.access = platform::File_Access::Stream;
  // The test of the unit number comes first, so a negative number is not passed to Open_Unit.
  if (unit < 0 || platform::Open_Unit(unit, Binary_File, opt) != 0) return -1;
  return unit;
}

}  // namespace

// The whole image is built in memory before the file is opened, so an existing file is left alone
// when no table is held.
void Write_Magnetic_Database_Bin() {
  detail::Clear_Error();
  if (!Magnetic_Database_Loaded()) {
    detail::Set_Error(" => No magnetic group table is held: nothing written to magnetic_data.bin");
    return;
  }
  const Magnetic_Database_Type& table = Magnetic_Database;
  platform::Byte_Writer out;
  put_point_operators(out, table.Nonhex_Point_Names, table.Nonhex_Point_Texts, table.Nonhex_Point_Matrices);
  put_point_operators(out, table.Hex_Point_Names, table.Hex_Point_Texts, table.Hex_Point_Matrices);
  // No group count is written ahead of the groups; their number is fixed by the format, not stated
  // in it.
  for (const auto& g : table.Groups) {
    for (int v : g.BNS_Number_Parts) out.put(std::int32_t(v));
    out.put_text(g.BNS_Number_Text, int(Number_Text_Width));
    out.put_text(g.BNS_Symbol, int(Symbol_Width));
    for (int v : g.OG_Number_Parts) out.put(std::int32_t(v));
    out.put_text(g.OG_Number_Text, int(Number_Text_Width));
    out.put_text(g.OG_Symbol, int(Symbol_Width));
    out.put(std::int32_t(g.Group_Type));
    // The reader must look at the type just stored to know whether these 13 integers follow: nine
    // for the matrix, three for the shift and one for the denominator.
    if (g.Group_Type == 4) {
      put_matrix(out, g.BNS_To_OG_Matrix);
      for (int v : g.BNS_To_OG_Shift) out.put(std::int32_t(v));
      out.put(std::int32_t(g.BNS_To_OG_Shift_Denominator));
    }
    put_description(out, g.BNS);
    if (g.Group_Type == 4) put_description(out, g.OG);
  }
  const int unit = open_binary(platform::File_Status::Replace, platform::File_Action::Write);
  if (unit < 0) {
    detail::Set_Error(std::string("     Error opening the binary data base for writing: ") + Binary_File);
    return;
  }
  const int ios = platform::Stream_Write(unit, out.bytes);
  // The unit is closed even after a failed write, so that it is released, and a failure that shows
  // up at closing counts as a write error too.
  const int close = platform::Close_Unit(unit);
  if (ios != 0 || close != 0) detail::Set_Error(std::string("     Error writing the binary data base: ") + Binary_File);
}

void Read_Magnetic_Database_Bin() {
  detail::Clear_Error();
  const int unit = open_binary(platform::File_Status::Old, platform::File_Action::Read);
  if (unit < 0) {
    detail::Set_Error(std::string("     Error opening the binary data base: ") + Binary_File);
    return;
  }
  const long long size = platform::Stream_Size(unit);
  std::vector<std::uint8_t> bytes(std::size_t(size > 0 ? size : 0));
  // An empty file skips the read and goes on with no bytes; Read_Table_Bytes then refuses it as
  // too short and sets the error state.
  const int ios = bytes.empty() ? 0 : platform::Stream_Read(unit, bytes);
  platform::Close_Unit(unit);
  if (size < 0 || ios > 0) {
    detail::Set_Error(std::string("     Error reading the binary data base: ") + Binary_File);
    return;
  }
  // Decoding fills a local table, which is moved into place after complete success; a bad file
  // therefore cannot leave the held table half replaced.
  Magnetic_Database_Type table;
  if (detail::Read_Table_Bytes(bytes, Binary_File, table)) detail::Install_Table(std::move(table));
}

}  // namespace QZTV_Magnetic_Database

// Helpers shared by the source files of the magnetic group table (not for callers).
#pragma once

#include "magnetic/QZTV_Magnetic_Database.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace QZTV_Magnetic_Database::detail {

// A value or a count the table reader cannot accept.
struct Read_Failure {
  std::string what;
  bool numbering = false;   // a point-operator numbering error: the message is the whole text
};

void Set_Error(std::string_view message);
void Clear_Error();
// The message of a failed read: the file, the place in it and the group being read.
void Set_Read_Error(const std::string& path, const std::string& where, int group_number, const Read_Failure& failure);
// A text cut to its field width, trailing blanks removed.
std::string Cut(std::string_view text, std::size_t width);
// Makes the table read the one held.
void Install_Table(Magnetic_Database_Type&& table);
// Point-operator numbers of the group index the hexagonal table.
bool Is_Hexagonal_Family(const Magnetic_Group_Entry& g);
// Reads the binary form; false (with the error state set) when it is short or a count is out of
// range.
bool Read_Table_Bytes(std::span<const std::uint8_t> bytes, const std::string& path, Magnetic_Database_Type& table);

}  // namespace QZTV_Magnetic_Database::detail

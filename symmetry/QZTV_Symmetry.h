// Space-group symmetry.
#pragma once

#include <array>
#include <string_view>

namespace QZTV_Symmetry {

// Laue classes, numbered from 1 in this order (Laue_Class_List[n - 1] is class n).  The space-group
// tables refer to them by number; 15 and 16 name the cubic classes in their older spelling.
inline constexpr std::array<std::string_view, 16> Laue_Class_List{
    "-1", "2/m", "mmm", "4/m", "4/mmm", "-3 R", "-3m R", "-3",
    "-3m1", "-31m", "6/m", "6/mmm", "m-3", "m-3m", "m3", "m3m"};

// Point groups, numbered from 1 in this order (Point_Group_List[n - 1] is group n); 40 and 41
// are the cubic groups in their older spelling.
inline constexpr std::array<std::string_view, 41> Point_Group_List{
    "1",   "-1",  "2",   "m",    "2/m", "222",  "mm2",  "m2m",  "2mm",  "mmm",   "4",
    "-4",  "4/m", "422", "4mm",  "-42m", "-4m2", "4/mmm", "3",   "-3",   "32",    "3m",
    "-3m", "312", "31m", "-31m", "6",   "-6",   "6/m",  "622",  "6mm",  "-62m",  "-6m2",
    "6/mmm", "23", "m-3", "432", "-43m", "m-3m", "m3",  "m3m"};

}  // namespace QZTV_Symmetry

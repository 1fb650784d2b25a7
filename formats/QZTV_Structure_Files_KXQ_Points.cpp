// The KXQ atom lines read as named points: labels and coordinates only.
#include "crystal/QZTV_Geometry.h"
#include "formats/QZTV_Structure_Files.h"
#include "formats/QZTV_Structure_Files_Internal.h"

#include <algorithm>

namespace QZTV_Structure_Files {

// Fills the caller's point list with the labels and coordinates of the ATOM lines between First
// and Last, which count from 1 and are clipped to the text. The list is not grown here: its
// shortest array sets how many points fit, and a readable atom line beyond that ends the loop.
// Points on both sides of a bad line are kept, so the error state can be set while Point_Count
// still counts the points read.
void KXQ_Atom_Points(std::span<const std::string> Lines, int First, int Last,
                     QZTV_Geometry::Named_Point_List_Type& Points) {
  Init_Err_Structure_Files();
  const std::size_t room =
      std::min({Points.Point_Names.size(), Points.Point_Tags.size(), Points.Point_Coords.size()});
  std::size_t count = 0;
  std::string first_failure;  // a bad atom line is passed over; the first failure is reported
  Last = std::min(Last, int(Lines.size()));
  for (int i = std::max(First, 1); i <= Last; ++i) {
    const std::string_view line = detail::Left_Adjusted(Lines[std::size_t(i - 1)]);
    if (!detail::Begins_With(line, "ATOM")) continue;
    std::string work(line);
    Atom_Entry_Type atom;
    KXQ_Atom_Line(work, atom);
    if (Structure_Files_Error) {
      if (first_failure.empty()) first_failure = Structure_Files_Error_Message + detail::Place(i);
      continue;
    }
    if (count == room) {
      if (first_failure.empty()) first_failure = " More atom lines than the point list holds" + detail::Place(i);
      break;
    }
    Points.Point_Names[count] = atom.Label.substr(0, std::min<std::size_t>(atom.Label.size(), QZTV_Geometry::Point_Name_Length));
    Points.Point_Tags[count] = 0;
    Points.Point_Coords[count] = atom.X;
    ++count;
  }
  Points.Point_Count = int(count);
  // Drops the state left by the line read last, so that the first failure is the one reported.
  Init_Err_Structure_Files();
  if (!first_failure.empty()) {
    Structure_Files_Error = true;
    Structure_Files_Error_Message = first_failure;
  }
}

}  // namespace QZTV_Structure_Files

// KXQ atom lines read as named points.
#include "crystal/QZTV_Geometry.h"
#include "formats/QZTV_Structure_Files.h"
#include "formats/tests/test_support.h"

#include <gtest/gtest.h>

namespace kxq_points_test {

using namespace QZTV_Structure_Files;

TEST(KXQ_Atom_Points, LabelsAndCoordinatesOfGoodLines) {
  const auto lines = formats_test::Lines_Of(R"(cell 5 5 5 90 90 90
atom Fe1 Fe3+ 0.1 0.2 0.3 0.5
U_IJ 0.01 0.01 0.01 0 0 0
atom O1 O 0.5
atom O2 O2- 0.4 0.5 0.6
)");
  QZTV_Geometry::Named_Point_List_Type points;
  // Starts at -1 so that the 0 checked below can only come from the allocation.
  int status = -1;
  QZTV_Geometry::Allocate_Named_Point_List(3, points, status);
  ASSERT_EQ(status, 0);
  KXQ_Atom_Points(lines, 1, int(lines.size()), points);
  // The bad line is passed over and reported.
  ASSERT_EQ(points.Point_Count, 2);
  EXPECT_EQ(points.Point_Names[0], "Fe1");
  EXPECT_EQ(points.Point_Names[1], "O2");
  EXPECT_EQ(points.Point_Tags[1], 0);
  EXPECT_FLOAT_EQ(points.Point_Coords[1][2], 0.6f);
  EXPECT_TRUE(Structure_Files_Error);
  EXPECT_EQ(Structure_Files_Error_Message, "Error reading Coordinates of atom:O1                   (line: 4)");

  QZTV_Geometry::Named_Point_List_Type one;
  QZTV_Geometry::Allocate_Named_Point_List(1, one, status);
  KXQ_Atom_Points(lines, 1, int(lines.size()), one);
  // Fe1 takes the only place. O2 is a good line too but finds no room, and the count stays at the
  // capacity.
  EXPECT_EQ(one.Point_Count, 1);
  EXPECT_TRUE(Structure_Files_Error);
}

}  // namespace kxq_points_test

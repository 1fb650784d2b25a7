// Loading and releasing the four tables: a load fills an absent table, rewrites a present one in
// place without new storage, and a release of an absent table does nothing.
#include "scattering/QZTV_Element_Tables.h"
#include "scattering/tests/test_support.h"

#include <gtest/gtest.h>

namespace lifecycle_test {

using namespace QZTV_Element_Tables;

namespace {

using Lifecycle = scattering_test::Tables;

// One table through load, damaged row, second load, two releases and a fresh load.
template <class Record, class Damage>
void Check_Lifecycle(std::vector<Record>& table, void (*load)(), void (*release)(), std::size_t rows,
                     Damage damage) {
  EXPECT_TRUE(table.empty());
  load();
  ASSERT_EQ(table.size(), rows);
  const std::vector<Record> first = table;
  const Record* storage = table.data();
  damage(table.back());
  damage(table.front());
  load();
  EXPECT_EQ(table.data(), storage);  // no new storage
  EXPECT_EQ(table, first);           // every row written again
  release();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.capacity(), 0u);   // storage returned
  release();
  EXPECT_TRUE(table.empty());
  load();
  EXPECT_EQ(table, first);
}

TEST_F(Lifecycle, ElementTable) {
  Check_Lifecycle(Element_Table, Load_Element_Table, Free_Element_Table, 108, [](Element_Data_Type& e) {
    e.Symbol = "XX";
    e.Fermi_Length = 9.0f;
  });
}

TEST_F(Lifecycle, XrayFormTable) {
  Check_Lifecycle(Xray_Form, Load_Xray_Form_Table, Free_Xray_Form_Table, 214, [](Xray_Scatt_Coeff_Type& x) {
    x.Z = 0;
    x.b[3] = 1.0f;
  });
}

TEST_F(Lifecycle, AnomalousTable) {
  Check_Lifecycle(Anomalous_Table, Load_Anomalous_Table, Free_Anomalous_Table, 98,
                  [](Anomalous_Disp_Type& a) { a.Fpp[4] = -1.0f; });
}

TEST_F(Lifecycle, MagneticTablesChangeStateTogether) {
  auto damage = [](Mag_Form_Coeff_Type& m) { m.Coeff[6] = 5.0f; };
  Check_Lifecycle(Magnetic_j0, Load_Magnetic_Form_Tables, Free_Magnetic_Form_Tables, 119, damage);
  Free_Magnetic_Form_Tables();
  Check_Lifecycle(Magnetic_j6, Load_Magnetic_Form_Tables, Free_Magnetic_Form_Tables, 39, damage);
  EXPECT_EQ(Magnetic_j2.size(), 97u);
  EXPECT_EQ(Magnetic_j4.size(), 97u);
  Free_Magnetic_Form_Tables();
  EXPECT_TRUE(Magnetic_j0.empty() && Magnetic_j2.empty() && Magnetic_j4.empty() && Magnetic_j6.empty());
}

}  // namespace

}  // namespace lifecycle_test

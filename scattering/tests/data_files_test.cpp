// The compiled tables against the committed data files they are generated from: a generated
// source that was edited by hand, or not regenerated after a data file changed, shows here.
#include "scattering/QZTV_Element_Tables.h"
#include "scattering/tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace data_files_test {

using namespace QZTV_Element_Tables;

namespace {

using DataFiles = scattering_test::Tables;

// The rows of a data file without its header, each split at the commas.
std::vector<std::vector<std::string>> Rows(const std::string& name) {
  // Goes up two levels from TESTDATA_DIR and into "data". A trailing slash in the macro would use
  // up one of the two steps.
  const auto path = std::filesystem::path(TESTDATA_DIR).parent_path().parent_path() / "data" / name;
  std::ifstream in(path);
  // ASSERT cannot be used in a function that returns a value. If the file does not open, the reads
  // fail and an empty list comes back, which stops the caller at its size ASSERT.
  EXPECT_TRUE(in) << path;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Empty fields are kept, so columns do not shift: "KU,,104" gives "KU", "" and "104". There is
    // no quoting, so a field cannot itself hold a comma.
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
      fields.push_back(line.substr(start, comma - start));
    // The text after the last comma is a field too, even when empty. A blank line therefore counts
    // as a row of one empty field and would upset the row count.
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  return rows;
}

// Converts straight to single precision, without a double in between that could round twice, since
// the callers compare floats exactly. Text that is no number gives 0.
float Real(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// Splits one field into N numbers. A wrong count is reported, and the second bound in the loop
// keeps the read inside the words found; the missing values stay 0.
template <std::size_t N>
std::array<float, N> Reals(const std::string& text) {
  std::array<float, N> out{};
  const auto words = scattering_test::Words(text);
  EXPECT_EQ(words.size(), N) << text;
  for (std::size_t i = 0; i < N && i < words.size(); ++i) out[i] = Real(words[i]);
  return out;
}

TEST_F(DataFiles, ElementTable) {
  Load_Element_Table();
  const auto rows = Rows("elements.csv");
  ASSERT_EQ(rows.size(), Element_Table.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    // The empty braces hold the place of the oxidation states, which are integers and are filled
    // in below from field 7.
    Element_Data_Type e{r[0], r[1], std::atoi(r[2].c_str()), Real(r[3]), Real(r[4]), Real(r[5]), Real(r[6]),
                        {}, Reals<5>(r[8]), Real(r[9]), Real(r[10]), Real(r[11])};
    // The states go through float and back without loss, since small whole numbers are exact
    // there: "-4" becomes -4.0f, then -4.
    const auto states = Reals<5>(r[7]);
    for (int k = 0; k < 5; ++k) e.Oxidation_States[k] = static_cast<int>(states[k]);
    EXPECT_EQ(Element_Table[i], e) << "row " << i + 1;
  }
}

TEST_F(DataFiles, XrayFormTable) {
  Load_Xray_Form_Table();
  const auto rows = Rows("xray_form.csv");
  ASSERT_EQ(rows.size(), Xray_Form.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    // The parentheses around the expected value are needed: the preprocessor does not take braces
    // as grouping and would split the macro argument at their commas.
    EXPECT_EQ(Xray_Form[i], (Xray_Scatt_Coeff_Type{r[0], std::atoi(r[1].c_str()), Reals<4>(r[2]), Reals<4>(r[3]), Real(r[4])}))
        << "entry " << i + 1;
  }
}

TEST_F(DataFiles, MagneticTables) {
  Load_Magnetic_Form_Tables();
  // Each file is paired with the address of its table because the four differ in length; each is
  // measured against its own file.
  const std::pair<const char*, const std::vector<Mag_Form_Coeff_Type>*> files[] = {
      {"magnetic_j0.csv", &Magnetic_j0},
      {"magnetic_j2.csv", &Magnetic_j2},
      {"magnetic_j4.csv", &Magnetic_j4},
      {"magnetic_j6.csv", &Magnetic_j6}};
  for (const auto& [name, table] : files) {
    const auto rows = Rows(name);
    ASSERT_EQ(rows.size(), table->size()) << name;
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ((*table)[i], (Mag_Form_Coeff_Type{rows[i][0], Reals<7>(rows[i][1])})) << name << " row " << i + 1;
  }
}

TEST_F(DataFiles, AnomalousTable) {
  Load_Anomalous_Table();
  const auto rows = Rows("anomalous.csv");
  ASSERT_EQ(rows.size(), Anomalous_Table.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(Anomalous_Table[i], (Anomalous_Disp_Type{rows[i][0], Reals<5>(rows[i][1]), Reals<5>(rows[i][2])}))
        << "entry " << i + 1;
}

}  // namespace

}  // namespace data_files_test

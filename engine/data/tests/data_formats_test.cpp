// The table of data-file formats, walked row by row: every code reaches its reader, has a name
// and a listing line, the control file's list of codes is made from the rows, and a file that
// opens with the heading of one format is refused by exactly the codes whose rows do not name
// that heading.
#include "engine/data/Data_Formats.h"
#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace data_formats_test {

namespace {

namespace pdi = Profile_Data_Input;

// The reader of each code, as the reader's switch called them before the table.
TEST(DataFormats, EveryCodeReachesItsReader) {
  const std::pair<int, void (*)(int)> readers[] = {
      {0, &pdi::Read_Free_Format_Data},  {1, &pdi::Read_Fixed_Format_Data},     {2, &pdi::Read_Numor_Q3J_Data},
      {3, &pdi::Read_Numor_Q7Z_Data},    {4, &pdi::Read_Synchrotron_Data},      {-4, &pdi::Read_Synchrotron_Counts},
      {5, &pdi::Read_Two_Axis_Data},     {6, &pdi::Read_Summed_Data},           {7, &pdi::Read_Triplet_Data},
      {8, &pdi::Read_Two_Title_Data},    {10, &pdi::Read_XY_Sigma_Data},        {11, &pdi::Read_Variable_Time_Data},
      {-11, &pdi::Read_Variable_Time_Data}, {12, &pdi::Read_GSAS_Data},         {13, &pdi::Read_PANalytical_Data},
      {14, &pdi::Read_Multibank_TOF_Data}, {-14, &pdi::Read_Multibank_TOF_Data}};
  for (const auto& [code, reader] : readers) {
    const pdi::Data_Format* f = pdi::Find_Data_Format(code);
    ASSERT_NE(f, nullptr) << code;
    EXPECT_EQ(f->reader, reader) << code;
  }
  // Code 9 reads a UXD file and places its points at the file's constant step (its own routine).
  ASSERT_NE(pdi::Find_Data_Format(9), nullptr);
  EXPECT_NE(pdi::Find_Data_Format(9)->reader, nullptr);
  EXPECT_EQ(pdi::Data_Formats().size(), std::size(readers) + 1);
}

TEST(DataFormats, EveryRowHasOneCodeANameAndAListingLine) {
  std::set<int> codes;
  for (const pdi::Data_Format& f : pdi::Data_Formats()) {
    SCOPED_TRACE(f.code);
    EXPECT_TRUE(codes.insert(f.code).second) << "code listed twice";
    EXPECT_FALSE(f.name.empty());
    EXPECT_NE(f.reader, nullptr);
    EXPECT_TRUE(f.listing.starts_with(" => ")) << f.listing;
    EXPECT_TRUE(f.listing.ends_with(" for pattern:")) << f.listing;
    EXPECT_EQ(pdi::Find_Data_Format(f.code), &f);
    // A code with a minus sign reads the files of its positive code, and is listed alike.
    if (f.code < 0) {
      ASSERT_NE(pdi::Find_Data_Format(-f.code), nullptr);
      EXPECT_EQ(pdi::Find_Data_Format(-f.code)->listing, f.listing);
      EXPECT_EQ(f.headings[0], "");
    }
  }
}

// 0 to 14; only 4, 11 and 14 also with a minus sign (other layouts of the same files).
TEST(DataFormats, KnownCodesAndTheirListForTheRefusal) {
  for (int ins = -30; ins <= 30; ++ins) {
    const bool known = (ins >= 0 && ins <= 14) || ins == -4 || ins == -11 || ins == -14;
    EXPECT_EQ(pdi::Known_Data_Format(ins), known) << ins;
  }
  EXPECT_EQ(pdi::Known_Data_Formats_Text(), "0 to 14, -4, -11 or -14");
}

// Each heading keyword of a row, met at the start of a line (after blanks), is read by the codes
// whose rows name it and refused by every other code, known or not.
TEST(DataFormats, HeadingsRefusedByTheCodesWhoseRowsDoNotNameThem) {
  std::set<std::string> keywords;
  for (const pdi::Data_Format& f : pdi::Data_Formats())
    for (const std::string_view k : f.headings)
      if (!k.empty()) keywords.insert(std::string(k));
  EXPECT_EQ(keywords.size(), 11u);
  for (const std::string& k : keywords)
    for (int ins = -16; ins <= 16; ++ins) {
      const std::string line = "   " + k + " 1 2 3";
      EXPECT_EQ(pdi::Data_Lines::Other_Format_Heading(line, ins).empty(), pdi::Format_Opens_With(ins, k))
          << k << " with code " << ins;
    }
  // The codes that read a BANK line, with either sign.
  for (int ins = -16; ins <= 16; ++ins)
    EXPECT_EQ(pdi::Format_Opens_With(ins, "BANK"), std::abs(ins) == 0 || std::abs(ins) == 12 || std::abs(ins) == 14)
        << ins;
  EXPECT_EQ(pdi::Data_Lines::Other_Format_Heading("XYDATA", 12), "an X, Y, sigma file (format code 10)");
  EXPECT_EQ(pdi::Data_Lines::Other_Format_Heading("<?xml version", 0), "an XML file (XRDML, format code 13)");
  EXPECT_EQ(pdi::Data_Lines::Other_Format_Heading("1 2 3", 5), "");
}

}  // namespace

}  // namespace data_formats_test

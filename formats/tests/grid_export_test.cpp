// Grid and PDB files, read back byte by byte and column by column, independently of the
// writers.
#include "formats/QZTV_Grid_Export.h"
#include "formats/tests/test_support.h"

#include <gtest/gtest.h>

namespace grid_export_test {

using namespace QZTV_Grid_Export;
using namespace formats_test;

namespace {

// With right angles the edges lie along the Cartesian axes, so an expected position is simply the
// fraction times the edge.
Cell_Type Orthogonal_Cell(float a, float b, float c) {
  Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({a, b, c}, {90.0f, 90.0f, 90.0f}, cell);
  return cell;
}

// Values 100 i + 10 j + k at (k, j, i), counted from 0 along a, b, c.
platform::Array3<float> Grid_2x3x4() {
  // The bounds come in pairs, lower and upper, for each index: 2 x 3 x 4 = 24 values. Each value
  // spells its own indices, for example 321 at (1, 2, 3), so a swapped axis or a shifted offset
  // shows up at once.
  platform::Array3<float> g(0, 1, 0, 2, 0, 3);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 2; ++k) g(k, j, i) = float(100 * i + 10 * j + k);
  return g;
}

}  // namespace

TEST(Grid_Export, VtsFileOfTwoByThreeByFour) {
  const std::string name = test_scratch::Path("density");
  // The name is given without its extension, which the writer adds. Its last part, without the
  // folder, becomes the name of the data array in the header.
  Write_Grid_VTS(Grid_2x3x4(), Orthogonal_Cell(2.0f, 3.0f, 4.0f), 0, 1, 0, 1, 0, 1, name);
  ASSERT_FALSE(Grid_Export_Error) << Grid_Export_Error_Message;
  const auto b = Read_Bytes(name + ".vts");
  const std::string head =
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile byte_order=\"LittleEndian\" version=\"0.1\" type=\"StructuredGrid\">\n"
      "<StructuredGrid WholeExtent=\"0 1 0 2 0 3\">\n"
      "<Piece Extent=\"0 1 0 2 0 3\">\n"
      "<Points>\n"
      "<DataArray NumberOfComponents=\"3\" offset=\"0\" type=\"Float32\" Name=\"points\" format=\"appended\"/>\n"
      "</Points>\n"
      "<PointData scalars=\"density\">\n"
      "<DataArray NumberOfComponents=\"1\" offset=\"292\" type=\"Float32\" Name=\"density\" format=\"appended\"/>\n"
      "</PointData>\n</Piece>\n</StructuredGrid>\n<AppendedData encoding=\"raw\">\n_";
  // Stops the test before the reads at fixed offsets below could run past the end of a short file.
  ASSERT_GT(b.size(), head.size());
  EXPECT_EQ(Text_At(b, 0, head.size()), head);
  const std::size_t d = head.size();  // offsets count from here
  // Each appended array starts with its length in bytes as a 4-byte integer: 24 points * 3
  // coordinates * 4 bytes = 288. The second array therefore starts at 4 + 288 = 292, the offset
  // announced in the header.
  EXPECT_EQ(Int_At(b, d), 288);
  // Points: a fastest, c slowest; with a = 2, b = 3, c = 4 and steps of 1/2, 1/3, 1/4 of the
  // edges, point (k, j, i) lies at (k, j, i) angstroms.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 2; ++k) {
        // A point takes 12 bytes after the length word. The last one, (1, 2, 3), has the index 1 +
        // 4 + 18 = 23 and starts at d + 4 + 276 = d + 280.
        const std::size_t at = d + 4 + 12 * std::size_t(k + 2 * j + 6 * i);
        EXPECT_NEAR(Float_At(b, at), k, 1e-6);
        EXPECT_NEAR(Float_At(b, at + 4), j, 1e-6);
        EXPECT_NEAR(Float_At(b, at + 8), i, 1e-6);
      }
  EXPECT_EQ(Int_At(b, d + 292), 96);
  for (int p = 0; p < 24; ++p) {
    // Undoes the index k + 2 j + 6 i: p = 23 gives k = 1, j = 11 % 3 = 2 and i = 3, whose value is
    // 321.
    const int k = p % 2, j = (p / 2) % 3, i = p / 6;
    EXPECT_EQ(Float_At(b, d + 296 + 4 * std::size_t(p)), float(100 * i + 10 * j + k));
  }
  // The values end at 296 + 96 = 392, and only the closing tags may follow.
  EXPECT_EQ(Text_At(b, d + 392, b.size() - d - 392), "\n</AppendedData>\n</VTKFile>\n");
}

TEST(Grid_Export, EmptyGridKeepsOnlyTheLengths) {
  const std::string name = test_scratch::Path("empty");
  // The upper bound lies below the lower one, which makes the first dimension empty while the
  // others keep 3 and 2 points. The extents in the file count from 0 whatever the bounds, so they
  // read 0 -1, 0 2 and 0 1.
  platform::Array3<float> g(1, 0, 1, 3, 1, 2);  // no points along a
  Write_Grid_VTS(g, Orthogonal_Cell(2, 3, 4), 0, 1, 0, 1, 0, 1, name);
  const auto b = Read_Bytes(name + ".vts");
  const std::string text(b.begin(), b.end());
  EXPECT_NE(text.find("WholeExtent=\"0 -1 0 2 0 1\""), std::string::npos);
  EXPECT_NE(text.find("offset=\"4\""), std::string::npos);
  // The marker searched for is 7 characters long, so d is the first byte after the underscore, the
  // point from which the offsets count.
  const std::size_t d = text.find("raw\">\n_") + 7;
  EXPECT_EQ(Int_At(b, d), 0);
  EXPECT_EQ(Int_At(b, d + 4), 0);
  // Two length words of 4 bytes, a line end and the 27 characters of the closing tags: no data at
  // all.
  EXPECT_EQ(b.size(), d + 8 + 1 + 27);

  Write_Grid_File(g, Orthogonal_Cell(2, 3, 4), "t", name, "G");
  const auto h = Read_Bytes(name + ".ggrid");
  // A grid without points leaves just the header, with 0 both for the count along a and for the
  // total.
  ASSERT_EQ(h.size(), 152u);
  EXPECT_EQ(Int_At(h, 112), 0);
  EXPECT_EQ(Int_At(h, 124), 0);
}

TEST(Grid_Export, GridFileHeaderAndValues) {
  const Cell_Type cell = Orthogonal_Cell(2.0f, 3.0f, 4.0f);
  const std::string title29 = "Spin density of the iron site";
  ASSERT_EQ(title29.size(), 29u);
  struct Case {
    const char* kind;
    const char* extension;
    int flag;
  };
  // The letter of the kind is taken in either case, and one that is not known is written like g.
  for (const Case c : {Case{"p", ".pgrid", 1}, Case{"P", ".pgrid", 1}, Case{"g", ".ggrid", 0}, Case{"X", ".ggrid", 0}}) {
    const std::string name = test_scratch::Path(std::string("grid_") + c.kind);
    Write_Grid_File(Grid_2x3x4(), cell, title29, name, c.kind);
    const auto b = Read_Bytes(name + c.extension);
    ASSERT_EQ(b.size(), 152u + 4 * 24) << c.kind;
    EXPECT_EQ(Int_At(b, 0), 3);
    EXPECT_EQ(Int_At(b, 4), 0);
    EXPECT_EQ(Int_At(b, 12), 0);
    // The title field has 80 bytes: 79 for the text, filled up with blanks, and a line end. Here
    // that is 29 + 50 + 1.
    EXPECT_EQ(Text_At(b, 16, 80), title29 + std::string(50, ' ') + "\n");
    EXPECT_EQ(Int_At(b, 96), c.flag) << c.kind;
    EXPECT_EQ(Int_At(b, 100), 0);
    EXPECT_EQ(Int_At(b, 104), 1);
    EXPECT_EQ(Int_At(b, 108), 3);
    EXPECT_EQ(Int_At(b, 112), 2);
    EXPECT_EQ(Int_At(b, 116), 3);
    EXPECT_EQ(Int_At(b, 120), 4);
    // The total is stored next to the three counts and must be their product, 2 * 3 * 4.
    EXPECT_EQ(Int_At(b, 124), 24);
    // The six cell values fill bytes 128 to 151 as 4-byte reals, edges first and then angles, so
    // the grid starts at 152.
    EXPECT_EQ(Float_At(b, 128), 2.0f);
    EXPECT_EQ(Float_At(b, 136), 4.0f);
    EXPECT_EQ(Float_At(b, 140), 90.0f);
    // The eighth value in the file has the index 1 + 2 * 0 + 6 * 1 = 7, which shows that a runs
    // fastest here too.
    EXPECT_EQ(Float_At(b, 152 + 4 * 7), 101.0f);  // k = 1, j = 0, i = 1
  }
  platform::Array3<double> g(1, 2, 1, 1, 1, 1);
  g(1, 1, 1) = 0.1;
  g(2, 1, 1) = -2.5;
  const std::string name = test_scratch::Path("double");
  // Doubles are stored in 8 bytes each, so two values add 16 to the header. The exact comparison
  // with 0.1 would fail if the value had passed through single precision. The title of 150
  // characters is cut to 79.
  Write_Grid_File_Double(g, cell, std::string(150, 'T'), name, "P");
  const auto b = Read_Bytes(name + ".pgrid");
  ASSERT_EQ(b.size(), 152u + 16);
  EXPECT_EQ(Text_At(b, 16, 80), std::string(79, 'T') + "\n");
  EXPECT_EQ(Double_At(b, 152), 0.1);
  EXPECT_EQ(Double_At(b, 160), -2.5);
}

TEST(Grid_Export, UnwritableFileSetsTheError) {
  // Cleared first, so that the flag seen below can only come from this call.
  Grid_Export_Error = false;
  const std::string name = test_scratch::Path("no_such_dir/x");
  Write_PDB_File(Orthogonal_Cell(1, 1, 1), SpaceGroup_Type{}, Atom_Set_Type{}, name);
  EXPECT_TRUE(Grid_Export_Error);
  EXPECT_EQ(Grid_Export_Error_Message, "Error opening the file: " + name + ".pdb");
}

// Columns of the published PDB records: CRYST1 a 7-15, b 16-24, c 25-33, angles 34-40,
// 41-47, 48-54, space group 56-66, Z 67-70; SCALEn 11-40 and 46-55; ATOM serial 7-11,
// x y z 31-54, occupancy 55-60, temperature factor 61-66, element 77-78.
TEST(Grid_Export, PdbRecordsAndOrbits) {
  SpaceGroup_Type spg;
  QZTV_Symmetry::Set_SpaceGroup("P -1", spg);
  Atom_Set_Type atoms;
  QZTV_Atoms::Allocate_Atom_List(2, atoms);
  atoms.Atom[0].Chem_Symbol = "Fe";
  atoms.Atom[0].X = {0.0f, 0.0f, 0.0f};
  atoms.Atom[1].Chem_Symbol = "O";
  // A negative coordinate is moved into the cell before it is written: -0.25 becomes 0.75, and
  // 0.75 * 5 = 3.750.
  atoms.Atom[1].X = {-0.25f, 0.1f, 0.2f};
  const std::string name = test_scratch::Path("s");
  Write_PDB_File(Orthogonal_Cell(5.0f, 6.0f, 7.0f), spg, atoms, name);
  const auto l = Read_Lines(name + ".pdb");
  ASSERT_EQ(l.size(), 11u);  // title, CRYST1, 3 ORIGX, 3 SCALE, 1 + 2 atoms
  EXPECT_EQ(l[0], "TITLE     pdb (protein data bank) file generated by TESVORA");
  EXPECT_EQ(l[1].substr(0, 6), "CRYST1");
  // Column n of a record is index n - 1 here, so columns 7 to 15 are substr(6, 9).
  EXPECT_EQ(l[1].substr(6, 9), "    5.000");
  EXPECT_EQ(l[1].substr(24, 9), "    7.000");
  EXPECT_EQ(l[1].substr(33, 7), "  90.00");
  EXPECT_EQ(l[1].substr(47, 7), "  90.00");
  EXPECT_EQ(l[1][54], ' ');
  EXPECT_EQ(l[1].substr(55, 11), "P -1       ");
  EXPECT_EQ(l[1].substr(66, 4), "   2");
  EXPECT_EQ(l[2], "ORIGX1      1.000000  0.000000  0.000000        0.00000");
  EXPECT_EQ(l[5], "SCALE1      0.200000  0.000000  0.000000        0.00000");
  EXPECT_EQ(l[7].substr(30, 10), "  0.142857");  // 1/7
  // The atom at the centre has one position; the other two, the first at 0.75 (not -0.25).
  EXPECT_EQ(l[8], "ATOM      1   Fe                 0.000   0.000   0.000  1.00  0.00          Fe");
  EXPECT_EQ(l[9].substr(0, 11), "ATOM      2");
  EXPECT_EQ(l[9].substr(30, 24), "   3.750   0.600   1.400");
  EXPECT_EQ(l[9].substr(54, 12), "  1.00  0.00");
  EXPECT_EQ(l[9].substr(76, 2), "O ");
  // The inverted position (0.25, -0.1, -0.2) is moved to (0.25, 0.9, 0.8), which on edges of 5, 6
  // and 7 gives 1.25, 5.4 and 5.6.
  EXPECT_EQ(l[10].substr(30, 24), "   1.250   5.400   5.600");

  // A group of multiplicity 1 writes one line per atom; no atoms, only the header records.
  SpaceGroup_Type p1;
  QZTV_Symmetry::Set_SpaceGroup("P 1", p1);
  Write_PDB_File(Orthogonal_Cell(5, 6, 7), p1, atoms, name);
  // Eight header records and one line for each of the two atoms.
  EXPECT_EQ(Read_Lines(name + ".pdb").size(), 10u);
  Write_PDB_File(Orthogonal_Cell(5, 6, 7), p1, Atom_Set_Type{}, name);
  EXPECT_EQ(Read_Lines(name + ".pdb").size(), 8u);
}

}  // namespace grid_export_test

// Cell report and binary dump.
#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/tests/test_support.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cell_report_test {

using namespace QZTV_Cell_Metrics;
using namespace crystal_test;

namespace {

// Writes the cell report through unit 71 and returns the file line by line. The unit is closed
// before the file is read, so the whole text has reached it. The open is checked with EXPECT
// because ASSERT cannot be used in a function that returns a value.
std::vector<std::string> report(const Cell_Type& cell, const std::string& name) {
  const std::string file = temp_file("cell_" + name);
  EXPECT_EQ(platform::Open_Unit(71, file, new_file_options()), 0);
  Write_Cell_Info(cell, 71);
  platform::Close_Unit(71);
  return read_lines(file);
}

// Exact comparison, with no tolerance, because a binary dump has to bring back the same floats.
// Length_Codes is left out, as the dump does not carry it.
bool same_cell(const Cell_Type& x, const Cell_Type& y) {
  return x.Cell_Lengths == y.Cell_Lengths && x.Cell_Angles == y.Cell_Angles && x.Length_Sigmas == y.Length_Sigmas &&
         x.Angle_Sigmas == y.Angle_Sigmas && x.Rec_Lengths == y.Rec_Lengths && x.Rec_Angles == y.Rec_Angles &&
         x.GD == y.GD && x.GR == y.GR && x.Cr_Orth_cel == y.Cr_Orth_cel && x.Orth_Cr_cel == y.Orth_Cr_cel &&
         x.BL_M == y.BL_M && x.BL_Minv == y.BL_Minv && x.Cell_Volume == y.Cell_Volume &&
         x.Rec_Volume == y.Rec_Volume && x.Frame_Letter == y.Frame_Letter;
}

}  // namespace

TEST(CellReport, LayoutOfAnOrthorhombicCell) {
  Cell_Type cell;
  Set_Cell_Record({4, 5, 8}, {90, 90, 90}, cell, "A");
  const auto lines = report(cell, "report_a.txt");
  // Stops the test on a wrong line count, so that the indices up to 35 below stay inside the
  // vector.
  ASSERT_EQ(lines.size(), 36u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "        Metric information:");
  EXPECT_EQ(lines[2], "        -------------------");
  EXPECT_EQ(lines[4], " => Direct cell parameters:");
  EXPECT_EQ(lines[6], "         a =       4.0000      b =       5.0000      c =       8.0000");
  EXPECT_EQ(lines[7], "     alpha =       90.000   beta =       90.000  gamma =       90.000");
  // The volume is 4 x 5 x 8 = 160, and the reciprocal volume further down is 1/160 = 0.00625.
  EXPECT_EQ(lines[8], "                        Direct Cell Volume =     160.0000");
  EXPECT_EQ(lines[10], " => Reciprocal cell parameters:");
  // Plain reciprocals 1/4, 1/5 and 1/8, without a factor of 2 pi.
  EXPECT_EQ(lines[12], "         a*=     0.250000      b*=     0.200000      c*=     0.125000");
  EXPECT_EQ(lines[13], "     alpha*=       90.000   beta*=       90.000  gamma*=       90.000");
  EXPECT_EQ(lines[14], "                    Reciprocal Cell Volume =   0.00625000");
  EXPECT_EQ(lines[16], " => Direct and Reciprocal Metric Tensors:");
  EXPECT_EQ(lines[18], "                   GD                                       GR");
  EXPECT_EQ(lines[19].substr(0, 12), "     16.0000");
  // The left matrix takes three fields of 12 characters, so the right one starts after column 36
  // with a gap of 6. Its first element is 1/16 = 0.0625.
  EXPECT_EQ(lines[19].substr(36, 18), "          0.062500");
  EXPECT_EQ(lines[23], " =>  Cartesian frame: x // a; y is in the ab-plane; z is x ^ y   ");
  EXPECT_EQ(lines[25], "     Crystal_to_Orthonormal_Matrix              Orthonormal_to_Crystal Matrix");
  EXPECT_EQ(lines[26], "              Cr_Orth_cel                               Orth_Cr_cel  ");
  EXPECT_EQ(lines[29].substr(24, 12), "      8.0000");
  // The last field of the right matrix: 36 + 6 + 2 x 12 = 66. A full matrix row is therefore 78
  // characters long.
  EXPECT_EQ(lines[29].substr(66, 12), "    0.125000");
  EXPECT_EQ(lines[31], "     Busing-Levy B-matrix: Hc=B.H            Inverse of the Busing-Levy B-matrix");
  EXPECT_EQ(lines[32], "                BL_M                                      BL_Minv  ");
  EXPECT_EQ(lines[33].substr(0, 12), "    0.250000");
  EXPECT_EQ(lines[35].size(), 78u);
}

TEST(CellReport, FrameLineFollowsTheLetter) {
  Cell_Type cell;
  for (const char* f : {"a", "A"}) {
    Set_Cell_Record({4, 5, 8}, {90, 90, 90}, cell, f);
    EXPECT_EQ(report(cell, "frame.txt")[23], " =>  Cartesian frame: x // a; y is in the ab-plane; z is x ^ y   ");
  }
  // The letter B, which is neither A nor C, gets the line of the C frame.
  for (const char* f : {"C", "c", "B"}) {
    Set_Cell_Record({4, 5, 8}, {90, 90, 90}, cell, f);
    EXPECT_EQ(report(cell, "frame.txt")[23], " =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z   ");
  }
}

TEST(CellReport, DefaultUnitIsStandardOutput) {
  Cell_Type cell;
  Set_Cell_Record({4, 5, 8}, {90, 90, 90}, cell);
  testing::internal::CaptureStdout();
  Write_Cell_Info(cell);
  // Text still held by the unit has to be flushed before the capture ends, or it would be missing
  // from the string.
  platform::Flush_Unit(6);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("        Metric information:"), std::string::npos);
  EXPECT_NE(out.find("z // c"), std::string::npos);
}

TEST(CellDump, StreamAndSequentialRoundTrips) {
  Cell_Type cell;
  // Non-zero, distinct sigmas, so that a field dropped or swapped in the dump shows up in the
  // comparison.
  const Vec3 ls{0.001f, 0.002f, 0.003f}, as{0.01f, 0.02f, 0.03f};
  Set_Cell_Record({5.1f, 6.2f, 7.3f}, {81, 86, 97}, cell, "A", &ls, &as);
  // Set to non-zero values so that the zeros found after reading show that the codes were not
  // stored.
  cell.Length_Codes = {11, 12, 13};
  for (auto access : {platform::File_Access::Stream, platform::File_Access::Sequential}) {
    const bool stream = access == platform::File_Access::Stream;
    const std::string file = temp_file(stream ? "cell_dump_stream.bin" : "cell_dump_seq.bin");
    auto opt = new_file_options(platform::File_Form::Unformatted, access);
    ASSERT_EQ(platform::Open_Unit(72, file, opt), 0);
    Dump_Cell_Unformatted(cell, 72);
    platform::Close_Unit(72);
    // 297 bytes of data, framed by two 4-byte markers on a sequential unit.
    EXPECT_EQ(std::filesystem::file_size(file), stream ? 297u : 305u);

    // The file now exists and is to be read, so it is reopened as old; form and access must stay
    // as they were for writing.
    opt.status = platform::File_Status::Old;
    ASSERT_EQ(platform::Open_Unit(72, file, opt), 0);
    Cell_Type back;
    bool ok = false;
    Read_Cell_Unformatted(back, 72, ok);
    platform::Close_Unit(72);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(same_cell(back, cell));
    EXPECT_EQ(back.Length_Codes, Vec3I{});  // the codes are not in the dump
  }
}

TEST(CellDump, FirstBytesAndShortFiles) {
  Cell_Type cell;
  Set_Cell_Record({5, 6, 7}, {90, 90, 90}, cell, "A");
  const std::string file = temp_file("cell_dump_bytes.bin");
  auto opt = new_file_options(platform::File_Form::Unformatted, platform::File_Access::Stream);
  ASSERT_EQ(platform::Open_Unit(73, file, opt), 0);
  Dump_Cell_Unformatted(cell, 73);
  platform::Close_Unit(73);
  // Read with a plain stream, so that the byte layout is checked apart from the unit routines.
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 297u);
  // 5.0f little-endian, and the frame letter as the last byte.
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x00);
  // 5.0f has the bit pattern 0x40A00000, whose two high bytes are stored last.
  EXPECT_EQ(bytes[2], 0xA0);
  EXPECT_EQ(bytes[3], 0x40);
  EXPECT_EQ(bytes[296], 'A');

  // A file cut short: the flag is false and the fields before the cut are filled.
  std::filesystem::resize_file(file, 30);
  opt.status = platform::File_Status::Old;
  ASSERT_EQ(platform::Open_Unit(73, file, opt), 0);
  Cell_Type back;
  // Starts true, so a false result must have been set by the read.
  bool ok = true;
  Read_Cell_Unformatted(back, 73, ok);
  platform::Close_Unit(73);
  EXPECT_FALSE(ok);
  // Thirty bytes hold seven whole floats and half of another. Lengths and angles take the first
  // 24, so both triples survive the cut.
  EXPECT_EQ(back.Cell_Lengths, cell.Cell_Lengths);
  EXPECT_EQ(back.Cell_Angles, cell.Cell_Angles);

  // An empty file, sequential and stream.
  for (auto access : {platform::File_Access::Stream, platform::File_Access::Sequential}) {
    { std::ofstream(file, std::ios::trunc); }
    opt.access = access;
    ASSERT_EQ(platform::Open_Unit(73, file, opt), 0);
    // Set again on each pass, since the previous read left it false.
    ok = true;
    Read_Cell_Unformatted(back, 73, ok);
    platform::Close_Unit(73);
    EXPECT_FALSE(ok);
  }
}

}  // namespace cell_report_test

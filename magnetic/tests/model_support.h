// Helpers of the magnetic-model tests: KXQ lines held in memory, a block read in one call, and
// the lines a report writes to a unit.
#pragma once

#include "platform/tests/scratch.h"
#include "magnetic/QZTV_Magnetic_Symmetry_Model.h"

#include "platform/units.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace model_test {

using namespace QZTV_Magnetic_Symmetry;

inline QZTV_Structure_Files::File_Lines_Type Lines_Of(const std::vector<std::string>& texts) {
  QZTV_Structure_Files::File_Lines_Type lines;
  lines.Line_Count = int(texts.size());
  lines.Line_Texts = texts;
  return lines;
}

inline QZTV_Structure_Files::File_Lines_Type Fixture(const std::string& name) {
  QZTV_Structure_Files::File_Lines_Type lines;
  QZTV_Structure_Files::Read_File_Lines(std::string(TESTDATA_DIR) + "/" + name, lines);
  return lines;
}

// Everything one read of a block gives.
struct Block {
  Magnetic_Model_Type model;
  QZTV_Atoms::Magnetic_Atom_Set_Type atoms;
  Magnetic_Domain_List_Type domains;
  Shubnikov_Group_Type shubnikov;
  int first = 0, last = 0;
};

// The block of the lines (the whole file searched), with domains, without a Shubnikov group.
inline Block Read_Block(const QZTV_Structure_Files::File_Lines_Type& lines,
                        const QZTV_Cell_Metrics::Cell_Type* cell = nullptr, bool with_shubnikov = false) {
  Block b;
  Read_Magnetic_Structure_Block(lines, b.first, b.last, b.model, b.atoms, with_shubnikov ? &b.shubnikov : nullptr,
                                &b.domains, cell);
  return b;
}

inline Block Read_Block(const std::vector<std::string>& texts, const QZTV_Cell_Metrics::Cell_Type* cell = nullptr,
                        bool with_shubnikov = false) {
  return Read_Block(Lines_Of(texts), cell, with_shubnikov);
}

// The lines that `write` writes to the unit it is given.
inline std::vector<std::string> Written_Lines(const std::function<void(int)>& write) {
  constexpr int unit = 73;
  const std::string file = test_scratch::Path("report.txt");
  platform::Open_Options o;
  o.status = platform::File_Status::Replace;
  EXPECT_EQ(platform::Open_Unit(unit, file, o), 0);
  write(unit);
  platform::Close_Unit(unit);
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline QZTV_Cell_Metrics::Cell_Type Cell(float a, float b, float c) {
  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({a, b, c}, {90.0f, 90.0f, 90.0f}, cell);
  return cell;
}

// A value that rounds to zero may be written with its sign ("-0.00000"); hand-worked values are
// exact zeros.
inline std::vector<std::string> Unsigned_Zeros(std::vector<std::string> lines) {
  for (std::string& l : lines)
    for (std::size_t p = l.find("-0.00000"); p != std::string::npos; p = l.find("-0.00000", p)) l[p] = ' ';
  return lines;
}

inline const Mat3I Identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

}  // namespace model_test

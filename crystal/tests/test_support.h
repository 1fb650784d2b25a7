// Helpers shared by the tests of the crystal library: temporary files and the units that
// write them, cells built from their six parameters and groups built from their symbols.
#pragma once

#include "crystal/QZTV_Cell_Metrics.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"
#include "symmetry/tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crystal_test {

// A file in the running test's own scratch directory (test name and process id), so that tests
// run side by side never write the same file.
inline std::string temp_file(const std::string& name) { return test_scratch::Path(name); }

inline std::vector<std::string> read_lines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Options that connect a unit to a new file, emptying one left by an earlier run.
inline platform::Open_Options new_file_options(platform::File_Form form = platform::File_Form::Formatted,
                                               platform::File_Access access = platform::File_Access::Sequential) {
  platform::Open_Options opt;
  opt.status = platform::File_Status::Replace;
  opt.form = form;
  opt.access = access;
  return opt;
}

// The lines that `write` sends to `unit`, connected for the call to a new temporary file named
// `name`; the file is removed afterwards.
template <class Writer>
std::vector<std::string> unit_output(int unit, const std::string& name, Writer write) {
  const std::string file = temp_file(name);
  EXPECT_EQ(platform::Open_Unit(unit, file, new_file_options()), 0);
  write(unit);
  platform::Close_Unit(unit);
  std::vector<std::string> lines = read_lines(file);
  std::filesystem::remove(file);
  return lines;
}

// A cell record from its parameters; the parameters of every test cell are valid.
inline QZTV_Cell_Metrics::Cell_Type make_cell(float a, float b, float c, float al, float be, float ga,
                                              std::optional<std::string_view> frame = {}) {
  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({a, b, c}, {al, be, ga}, cell, frame);
  EXPECT_FALSE(QZTV_Cell_Metrics::Cell_Error_Flag);
  return cell;
}

// A group from its symbol; the symbols of every test group are known to the tables, so the
// group has operators.
inline QZTV_Symmetry::SpaceGroup_Type make_group(std::string_view symbol) {
  QZTV_Symmetry::SpaceGroup_Type g = symmetry_test::Group(symbol);
  EXPECT_GT(g.Multiplicity, 0) << symbol;
  return g;
}

}  // namespace crystal_test

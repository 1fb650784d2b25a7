// Helpers shared by the tests of the symmetry module: operators and groups built from their
// texts, listings read back from the file a unit wrote, and groups closed by the independent
// triplet reader from a generator list.
#pragma once

#include "platform/tests/scratch.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"
#include "symmetry/tests/triplet_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace symmetry_test {

inline QZTV_Symmetry::Symmetry_Operator_Type Op(const std::string& text) {
  QZTV_Symmetry::Symmetry_Operator_Type op;
  QZTV_Symmetry::Read_Symop_Text(text, 1, op.Rotation, op.Translation);
  return op;
}

inline QZTV_Symmetry::SpaceGroup_Type Group(std::string_view symbol) {
  QZTV_Symmetry::SpaceGroup_Type g;
  QZTV_Symmetry::Set_SpaceGroup(symbol, g);
  EXPECT_FALSE(QZTV_Symmetry::Symmetry_Error) << symbol << ": " << QZTV_Symmetry::Symmetry_Error_Message;
  return g;
}

// The lines of a file, which is removed afterwards.
inline std::vector<std::string> Read_Back(const std::string& file) {
  std::vector<std::string> lines;
  {
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  std::remove(file.c_str());
  return lines;
}

// The listing of a group, written through `unit` to a file named `name` in the test's own
// scratch directory.
inline std::vector<std::string> Listing(const QZTV_Symmetry::SpaceGroup_Type& g, bool full, int unit,
                                        const std::string& name) {
  const std::string file = test_scratch::Path(name);
  platform::Open_Unit(unit, file, {platform::File_Status::Replace});
  QZTV_Symmetry::Write_SpaceGroup_Info(g, unit, full);
  platform::Close_Unit(unit);
  return Read_Back(file);
}

// The pieces of a text between separators; an empty piece where two separators meet or the
// text ends with one.
inline std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = s.find(sep, start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Operators of a group from its generator list ("x,y,z; -x,y+1/2,-z"), centring included,
// read and closed by the triplet reader.
inline std::vector<triplet_reader::Op> Group_From_List(const std::string& list) {
  std::vector<triplet_reader::Op> gens;
  for (const std::string& text : Split(list, ';')) {
    auto tr = triplet_reader::Read_Triplet(text);
    EXPECT_TRUE(tr.has_value()) << text;
    if (tr) gens.push_back(triplet_reader::To_Op(*tr));
  }
  return triplet_reader::Closure(gens);
}

}  // namespace symmetry_test

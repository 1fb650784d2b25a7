// A small job for the reflection tests: arrays of the given sizes, one or more patterns and
// phases with clean records, the .out listing (unit 7) in the test's scratch directory.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

namespace refl_test {

inline void New_Job(int patterns = 1, int phases = 1, int max_reflections = 400, int max_points = 200) {
  Run_Dimensions::MaxPARAM = 20;
  Run_Dimensions::MaxPOINT = max_points;
  Run_Dimensions::MaxREFLX = max_reflections;
  Run_Dimensions::MaxOVERL = 10;
  Run_Dimensions::NPATT = patterns;
  Run_Dimensions::Allocate_Arrays();
  Engine_State::Job = Engine_State::Job_Record{};
  Engine_State::Job.Nph = phases;
  // A slot that a test numbers moves one for one with its parameter, as a decoded codeword of
  // multiplier 1 has it.
  for (int p = 1; p <= patterns; ++p) {
    Engine_State::Pattern(p) = Engine_State::Pattern_Record{};
    Engine_State::Pattern(p).Wavelength_Weights = {1.0f, 0.5f};
    Engine_State::Pattern(p).Global.Mult.fill(1.0f);
    for (int ph = 1; ph <= phases; ++ph) {
      Engine_State::Phase_Pattern(ph, p) = Engine_State::Phase_Pattern_Record{};
      Engine_State::Phase_Pattern(ph, p).Slots.Mult.fill(1.0f);
    }
  }
  for (int ph = 1; ph <= phases; ++ph) Engine_State::Phase(ph) = Engine_State::Phase_Record{};
}

// The phase's cell record and the pattern's 1/d^2 metric from a, b, c, alpha, beta, gamma.
inline void Set_Cell(int phase, const std::array<float, 6>& c, int pattern = 1) {
  auto& rec = Engine_State::Phase(phase).Phase_Cell_Record;
  QZTV_Cell_Metrics::Set_Cell_Record({c[0], c[1], c[2]}, {c[3], c[4], c[5]}, rec);
  auto& G = Engine_State::Job.Reflection_Metric;
  G = {};
  G[0][0] = rec.GR[0][0];
  G[1][1] = rec.GR[1][1];
  G[2][2] = rec.GR[2][2];
  G[0][1] = 2.0f * rec.GR[0][1];
  G[0][2] = 2.0f * rec.GR[0][2];
  G[1][2] = 2.0f * rec.GR[1][2];
  Engine_State::Phase_Pattern(phase, pattern).Phase_Cell_Volume = rec.Cell_Volume;
}

// Unit 7 on a scratch file; Listing() closes it and returns its lines.
inline std::string Open_Listing() {
  const std::string path = test_scratch::Path("listing.out");
  platform::Open_Unit(7, path, {platform::File_Status::Replace, platform::File_Action::Write});
  return path;
}
inline std::vector<std::string> Listing() {
  const std::string path = platform::Unit_File_Name(7);
  platform::Close_Unit(7);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
inline bool Has_Line(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l == text) return true;
  return false;
}

inline void Write_File(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace refl_test

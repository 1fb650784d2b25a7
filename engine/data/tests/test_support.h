// Helpers of the resolution tests: a job of a few patterns in its clean state, resolution
// files written into the test's scratch directory, the .out listing read back as lines.
#pragma once

#include "engine/data/Resolution_Function.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace data_test {

// A job of `patterns` patterns, every pattern with the given type and unit.
inline void New_Job(int patterns, int res, int uni) {
  Resolution_Function::Reset_Resolution_Data();
  Run_IO::IO_Error_Flag = false;
  Run_IO::IO_Error_Message.clear();
  Run_Dimensions::NPATT = patterns;
  Engine_State::Job.Nph = 1;
  for (int n = 1; n <= 80; ++n) {
    Engine_State::Pattern(n) = Engine_State::Pattern_Record{};
    Engine_State::Pattern(n).Res = res;
    Engine_State::Pattern(n).Uni = uni;
    Run_IO::Resolution_File_Names(n).clear();
  }
  for (int ph = 1; ph <= 2; ++ph)
    for (int n = 1; n <= 2; ++n) Engine_State::Phase_Pattern(ph, n).Slots.Value.fill(0.0f);
}

// Writes the text as file `name` in the scratch directory and names it for the patterns.
inline std::string Resolution_File(const std::string& name, const std::string& text, std::vector<int> patterns = {1}) {
  const std::string path = test_scratch::Path(name);
  std::ofstream(path) << text;
  for (int n : patterns) Run_IO::Resolution_File_Names(n) = path;
  return path;
}

inline std::vector<std::string> File_Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the listing of pattern n into a fresh .out file and returns its lines.
inline std::vector<std::string> Listing(int n) {
  const std::string path = test_scratch::Path("listing.out");
  platform::Open_Unit(7, path, {platform::File_Status::Replace, platform::File_Action::Write});
  Resolution_Function::Write_Resolution_Info(n);
  platform::Close_Unit(7);
  return File_Lines(path);
}

}  // namespace data_test

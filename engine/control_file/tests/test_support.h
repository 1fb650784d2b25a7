// Reading and writing single sections of the control file: a cleared job, the fixture on
// unit 1, the writer's lines gathered from a scratch file.
#pragma once

#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <fstream>
#include <sstream>
#include <string>

namespace pcr_test {

inline std::string Fixture(const std::string& name) { return std::string(TESTDATA_DIR) + "/" + name; }

inline std::string File_Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A cleared job of npatt patterns (all refined, Job 0) in the given layout.
inline void Fresh_Job(int npatt, bool single_layout) {
  using namespace Engine_State;
  Run_Dimensions::NPATT = npatt;
  for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) Pattern(p).Pattern_Flag = 1;
  Refinement_Codes::Clear_Work_Arrays();
  for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) Pattern(p).Job = 0;
  Control_File::Single_Pattern_Layout = single_layout;
  Control_File::Echo_PCR = false;
  Control_File::Echo_Unit = 0;
  QZTV_Strings::FindFMT_Reset(0);
  QZTV_Strings::FindFMT_Status = 0;
}

// Opens a file on unit 1 for reading.
inline void Open_Control(const std::string& path) {
  platform::Open_Options options;
  options.status = platform::File_Status::Old;
  options.action = platform::File_Action::Read;
  ASSERT_EQ(platform::Open_Unit(Control_File::Control_Unit, path, options), 0) << path;
}

inline void Open_Text(const std::string& text, const std::string& name) {
  const std::string path = test_scratch::Path(name);
  std::ofstream(path, std::ios::binary) << text;
  Open_Control(path);
}

// Reads the heads of phases 1..n; false at the first error.
inline bool Read_Heads(int n) {
  for (int phase = 1; phase <= n; ++phase) {
    int nat = 0;
    Control_File::Read_Phase_Header(phase, nat);
    if (QZTV_Strings::FindFMT_Status != 0) return false;
  }
  return true;
}

// The heads of phases 1..n as the writer writes them.
inline std::string Written_Heads(int n, const std::string& name) {
  const std::string path = test_scratch::Path(name);
  platform::Open_Options options;
  options.status = platform::File_Status::Replace;
  options.action = platform::File_Action::Write;
  EXPECT_EQ(platform::Open_Unit(19, path, options), 0);
  for (int phase = 1; phase <= n; ++phase) Control_File::Write_Phase_Header(19, phase);
  platform::Close_Unit(19);
  return File_Text(path);
}

inline std::string Report() {
  std::string text;
  for (int k = 0; k < QZTV_Strings::FindFMT_Report.count; ++k) text += QZTV_Strings::FindFMT_Report.lines[std::size_t(k)] + "\n";
  return text;
}

}  // namespace pcr_test

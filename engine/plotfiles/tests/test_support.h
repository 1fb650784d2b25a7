// A tiny constant-wavelength pattern for the plot-file tests: six points from 10.0 to 10.5,
// reflections of phases 1 and 2 (a doublet of phase 1, a satellite of phase 2's propagation
// vector) and one of phase 10, an excluded region whose upper end is the last point; the
// values the end-of-run outputs set before the plot files (background added into YC, the
// plot maximum, the background minimum) are set here by hand.
#pragma once

#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/tests/test_support.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace prf_test {

namespace rd = Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

// A cleared job with its global arrays; the I/O error state cleared too.
inline void New_Arrays(int patterns, int phases, int points, int reflections) {
  refl_test::New_Job(patterns, phases, reflections, points);
  for (int ph = phases + 1; ph <= Engine_Limits::NPHT; ++ph) {
    Phase(ph) = Engine_State::Phase_Record{};
    for (int p = 1; p <= patterns; ++p) Phase_Pattern(ph, p) = Engine_State::Phase_Pattern_Record{};
  }
  Run_IO::IO_Error_Flag = false;
  Run_IO::IO_Error_Message.clear();
}

struct Tiny_Reflection {
  int h, k, l, wavelength, phase;
  float position;
  int kvector;
};

inline const std::vector<Tiny_Reflection> Tiny_Reflections = {
    {1, 0, 0, 1, 1, 10.12f, 0}, {1, 0, 0, 2, 1, 10.15f, 0}, {1, 1, 0, 1, 2, 10.30f, 0},
    {0, 1, 0, 1, 2, 10.36f, 1}, {2, 0, 0, 1, 10, 10.44f, 0}};

// The tiny job as pattern 1 of a one-pattern job with ten phases (3 to 9 without
// reflections).
inline void Tiny_Job() {
  New_Arrays(1, 10, 20, 20);
  Control_File::PCR_Title = "Tiny test pattern";
  Run_IO::Job_Code = test_scratch::Path("tiny");
  auto& pt = Pattern(1);
  pt.Job = 0;
  pt.Uni = 0;
  pt.Npr = 7;
  pt.Thmin = 10.0f;
  pt.Step = 0.1f;
  pt.Thmax = 10.5f;
  pt.NPTS = 6;
  pt.Constant_Step = 1;
  pt.Lambda1 = 1.5406f;
  pt.Lambda2 = 1.5444f;
  pt.Tsample = 295.5f;
  pt.Global.Value[0] = 0.01f;  // Zero
  pt.Global.Value[1] = 0.02f;  // SyCos
  pt.Global.Value[2] = 0.01f;  // SySin
  pt.Nex = 1;
  pt.Excluded_Regions[0] = {10.45f, 10.5f};
  pt.Plot_Low = 10.0f;
  pt.Plot_High = 10.5f;
  const float x[] = {10.0f, 10.1f, 10.2f, 10.3f, 10.4f, 10.5f};
  const float y[] = {12.0f, 20.0f, 40.0f, 30.0f, 16.0f, 9.0f};
  const float yc[] = {11.0f, 18.5f, 42.0f, 29.0f, 15.0f, 10.0f};
  const float bk[] = {5.0f, 5.0f, 5.0f, 5.0f, 4.0f, 4.0f};
  for (int i = 1; i <= 6; ++i) {
    rd::TXV(i, 1) = x[i - 1];
    rd::Y(i, 1) = y[i - 1];
    rd::YC(i, 1) = yc[i - 1];
    rd::BK(i, 1) = bk[i - 1];
    rd::VAR(i, 1) = y[i - 1];
  }
  for (std::size_t j = 0; j < Tiny_Reflections.size(); ++j) {
    const auto& r = Tiny_Reflections[j];
    const int n = int(j) + 1;
    rd::IREFS(n, 1) = Reflection_Input::Pack_Irefs(r.h, r.k, r.l, r.wavelength, r.phase);
    rd::REFS(n, 2, 1) = r.position;
    rd::IHKL(n, 1) = r.kvector;
    ++Phase_Pattern(r.phase, 1).NREF;
  }
  Phase_Pattern(1, 1).Phase_Pattern_Cell = {5.4f, 5.4f, 5.4f, 90.0f, 90.0f, 90.0f};
  Phase(1).Phase_SpG_Symbol = "F m -3 m";
  Phase(2).Nvk = 1;
  Phase(2).Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
  Phase_Pattern(2, 1).Slots.Value[94] = 0.005f;  // Zero_ph of phase 2
}

// What the end-of-run outputs hand the writers for the tiny pattern: the plot maximum (the
// largest of Y and YC), the smallest background, the reflections and propagation vectors.
inline constexpr float Tiny_Plot_Maximum = 42.0f, Tiny_Background_Minimum = 4.0f;
inline constexpr int Tiny_Reflection_Count = 5, Tiny_Kvector_Total = 1;

inline std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline std::vector<std::string> Fixture(const std::string& name) { return Lines(std::string(TESTDATA_DIR) + "/" + name); }

// Unit 17 on a scratch .prf file, as the end-of-run outputs open it; Prf_Lines closes it
// when it is still open and reads it back.
inline std::string Open_Prf(const std::string& name = "tiny.prf") {
  const std::string path = test_scratch::Path(name);
  platform::Open_Unit(17, path, {platform::File_Status::Replace, platform::File_Action::Write});
  return path;
}
inline std::vector<std::string> Prf_Lines(const std::string& path) {
  if (platform::Unit_Connected(17)) platform::Close_Unit(17);
  return Lines(path);
}

// Line by line, so that a failure names the line that differs.
inline void Expect_Lines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  EXPECT_EQ(got.size(), want.size());
}

}  // namespace prf_test

// A small job for the least-squares pieces and the cycle listing: a cleared job state with the
// parameter arrays allocated, one phase of a given cell with atoms put by hand, the screen
// lines caught, and the .out, .sum and .rpa listings on scratch files read back.
#pragma once

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace lsq_test {

using Lines = std::vector<std::string>;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;

inline Lines& Screen() {
  static Lines lines;
  return lines;
}

inline Lines File_Lines(const std::string& path) {
  Lines lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A listing holds the line exactly, or some line containing the part.
inline bool Has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
inline bool Has_Part(const Lines& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class Job_Test : public testing::Test {
 protected:
  void SetUp() override { Fresh(20); }
  void TearDown() override {
    Run_IO::Screen_Line_Form = nullptr;
    for (int u : {2, 7, 8}) platform::Close_Unit(u);
  }

  // A cleared job of one pattern and one phase with `max_param` parameter slots; the listings
  // opened afresh.
  static void Fresh(int max_param) {
    Job = Engine_State::Job_Record{};
    Engine_State::Refinement_Controls = Engine_State::Refinement_Controls_Record{};
    for (int n = 1; n <= Engine_Limits::NPHT; ++n) {
      Phase(n) = Engine_State::Phase_Record{};
      Engine_State::Phase_Pattern(n, 1) = Engine_State::Phase_Pattern_Record{};
    }
    for (int a = 1; a <= 20; ++a) Atom(a) = Engine_State::Atom_Record{};
    Engine_State::Pattern(1) = Engine_State::Pattern_Record{};
    Run_Dimensions::NPATT = 1;
    Run_Dimensions::MaxPOINT = 10;
    Run_Dimensions::MaxREFLX = 10;
    Run_Dimensions::MaxPARAM = max_param;
    Run_Dimensions::MaxOVERL = 4;
    Run_Dimensions::Allocate_Arrays();
    Job.Nph = 1;
    // No pass over the points has run in this job: what an earlier job's last pass kept is gone.
    Reliability_Factors::Forget_Pass_Intensities();
    // Whatever a routine writes under the job's name goes into the test's own directory.
    Run_IO::Job_Code = test_scratch::Path("job");
    Screen().clear();
    Run_IO::Screen_Line_Form = [](std::string_view t) { Screen().push_back(std::string(t)); };
    const platform::Open_Options w{platform::File_Status::Replace, platform::File_Action::Write};
    for (int u : {2, 7, 8}) platform::Open_Unit(u, Path(u), w);
  }

  static std::string Path(int unit) {
    return test_scratch::Path(unit == 7 ? "job.out" : unit == 8 ? "job.sum" : "job.rpa");
  }
  static Lines Read(int unit) {
    platform::Flush_Unit(unit);
    return File_Lines(Path(unit));
  }

  static void Cell(float a, float b, float c, float alpha, float beta, float gamma) {
    QZTV_Cell_Metrics::Set_Cell_Record({a, b, c}, {alpha, beta, gamma}, Phase(1).Phase_Cell_Record, "A");
  }

  // Appends an atom to phase 1 at x; coordinates refined as parameters codes[k] (0 fixed) with
  // multipliers mults[k].
  static int Put(const std::string& label, std::array<float, 3> x, std::array<int, 3> codes = {},
                 std::array<float, 3> mults = {1.0f, 1.0f, 1.0f}) {
    const int a = ++Phase(1).Nat;
    Atom(a).Atom_Label = label;
    for (int k = 0; k < 3; ++k) {
      Atom(a).Slots.Value[std::size_t(k)] = x[std::size_t(k)];
      Atom(a).Slots.Lcode[std::size_t(k)] = codes[std::size_t(k)];
      Atom(a).Slots.Mult[std::size_t(k)] = mults[std::size_t(k)];
    }
    return a;
  }
};

}  // namespace lsq_test

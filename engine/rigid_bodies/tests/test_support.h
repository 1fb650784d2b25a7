// Small rigid-body phases built by hand: a fresh job state, the phase's cell, atoms given by
// their label, type and slots; the screen lines and the stop text caught; the .out and .sum
// listings in the test's scratch directory.
#pragma once

#include "engine/rigid_bodies/Rigid_Bodies.h"

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace rb_test {

using Lines = std::vector<std::string>;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Rigid_Bodies::Mat3;
using Rigid_Bodies::Vec3;

constexpr float Deg = 0.017453292519943295f;  // radians per degree

// What a stop of the run throws in these tests (the stop form returns to the test).
struct Run_Stopped {
  std::string text;
};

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

class Rigid_Test : public testing::Test {
 protected:
  void SetUp() override {
    Job = Engine_State::Job_Record{};
    for (int n = 1; n <= Engine_Limits::NPHT; ++n) {
      Phase(n) = Engine_State::Phase_Record{};
      Engine_State::Phase_Pattern(n, 1) = Engine_State::Phase_Pattern_Record{};
    }
    for (int a = 1; a <= Engine_Limits::NATS; ++a) Atom(a) = Engine_State::Atom_Record{};
    Job.Nph = 1;
    Run_IO::Job_Code = test_scratch::Path("job");
    platform::Open_Unit(7, Out_Path(), {platform::File_Status::Replace, platform::File_Action::Write});
    platform::Open_Unit(8, Sum_Path(), {platform::File_Status::Replace, platform::File_Action::Write});
    Screen().clear();
    Run_IO::Screen_Line_Form = [](std::string_view t) { Screen().push_back(std::string(t)); };
    Run_IO::Stop_Form = [](std::string_view t, int) { throw Run_Stopped{std::string(t)}; };
    // The banner comes with the first set-up of the process: an empty phase takes it, so that
    // the tests see only their own lines.
    static bool warmed = false;
    if (!warmed) {
      warmed = true;
      Rigid_Bodies::Set_Rigid_Body_Groups(1, 16, 0, 0);
      Banner_Screen() = Screen();
      Banner_Out() = Out_Lines();
      Phase(16) = Engine_State::Phase_Record{};
      platform::Close_Unit(139 + 16);
      platform::Open_Unit(7, Out_Path(), {platform::File_Status::Replace, platform::File_Action::Write});
      Screen().clear();
    }
    Cubic(1, 10.0f);
  }
  // What the first set-up of the process wrote.
  static Lines& Banner_Screen() {
    static Lines lines;
    return lines;
  }
  static Lines& Banner_Out() {
    static Lines lines;
    return lines;
  }
  void TearDown() override {
    Run_IO::Screen_Line_Form = nullptr;
    Run_IO::Stop_Form = nullptr;
    platform::Close_Unit(7);
    platform::Close_Unit(8);
    for (int p = 1; p <= Engine_Limits::NPHT; ++p) platform::Close_Unit(139 + p);
  }

  static std::string Out_Path() { return test_scratch::Path("job.out"); }
  static std::string Sum_Path() { return test_scratch::Path("job.sum"); }
  static Lines Out_Lines() {
    platform::Flush_Unit(7);
    return File_Lines(Out_Path());
  }
  static Lines Sum_Lines() {
    platform::Flush_Unit(8);
    return File_Lines(Sum_Path());
  }

  static void Cell(int phase, Vec3 lengths, Vec3 angles) {
    QZTV_Cell_Metrics::Set_Cell_Record(lengths, angles, Phase(phase).Phase_Cell_Record, "A");
  }
  static void Cubic(int phase, float a) { Cell(phase, {a, a, a}, {90.0f, 90.0f, 90.0f}); }

  // Appends an atom to the phase (the phases before it complete): slots 1-8 and 9-16 as given.
  int Put(int phase, const std::string& label, const std::string& type, std::vector<float> first8,
          std::vector<float> next8 = {}, int kind = 0) {
    int offset = 0;
    for (int p = 1; p < phase; ++p) offset += Phase(p).Nat;
    const int a = offset + ++Phase(phase).Nat;
    Atom(a).Atom_Label = label;
    Atom(a).Typ = type;
    Atom(a).Mag = kind;
    first8.resize(8, 0.0f);
    next8.resize(8, 0.0f);
    for (int j = 0; j < 8; ++j) {
      Atom(a).Slots.Value[std::size_t(j)] = first8[std::size_t(j)];
      Atom(a).Slots.Value[std::size_t(8 + j)] = next8[std::size_t(j)];
    }
    Job.Nph = std::max(Job.Nph, phase);
    return a;
  }
  int Put(const std::string& label, const std::string& type, std::vector<float> first8, std::vector<float> next8 = {},
          int kind = 0) {
    return Put(1, label, type, std::move(first8), std::move(next8), kind);
  }

  static int First_Atom(int phase) {
    int offset = 0;
    for (int p = 1; p < phase; ++p) offset += Phase(p).Nat;
    return offset;
  }
  static void Full(int phase = 1) { Rigid_Bodies::Set_Rigid_Body_Groups(1, phase, Phase(phase).Nat, First_Atom(phase)); }
  static void Fast(int phase = 1) { Rigid_Bodies::Set_Rigid_Body_Groups_Fast(phase, Phase(phase).Nat, First_Atom(phase)); }
  // The stop text of a set-up that must stop ("" when it did not).
  template <class F>
  static std::string Stop_Text(F run) {
    try {
      run();
    } catch (const Run_Stopped& s) {
      return s.text;
    }
    return "";
  }

  static float& Slot(int a, int j) { return Atom(a).Slots.Value[std::size_t(j - 1)]; }
  static Vec3 Position(int a) { return {Slot(a, 1), Slot(a, 2), Slot(a, 3)}; }
};

inline void Expect_Near(const Vec3& got, const Vec3& want, float tol, const std::string& what = "") {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[std::size_t(k)], want[std::size_t(k)], tol) << what << " component " << k;
}

}  // namespace rb_test

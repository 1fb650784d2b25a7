// The records of the block layout of a pattern's .prf file, one writer per record or block,
// so that other profile files in this layout (the anomalous-difference file) can write the
// same records with their own values.  Every writer writes to an open formatted unit.
#pragma once

#include "platform/threads.h"
#include "platform/units.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Plot_Files {

// The job title as the plot files head it: from its fifth character when it begins with
// "COMM", trailing blanks removed.
std::string Plot_Title();

// The title line of the .prf file: the plot title, two blanks and the cell line of phase 1
// ("  CELL: " a b c alpha beta gamma "   SPGR: " symbol "   TEMP:  " the temperature of
// pattern 1) without its trailing blanks.
std::string Prf_Title_Line();

// The decimals of a profile value in 7 columns for a profile whose largest value is
// plot_maximum: 4 below 100, 3 below 1000, 2 below 10 000, 1 below 100 000, else 0.
int Block_Decimals(float plot_maximum);

// "3111   1.0000" and the zero (F9.4).
void Write_Prf_Zero_Line(int unit, float zero);
// Thmax, Thmin (F8.3), Step (F8.5), 8 and Uni (I8) of pattern p.
void Write_Prf_Range_Line(int unit, int p);
// The five reals of the counts line of pattern p: Lambda1, Lambda2, Zero, SyCos, SySin of a
// scattering-angle pattern (or when angle_form is set); for the other abscissae Lambda1,
// Lambda2, Zero plus the instrumental zero, Dtt1 and Dtt2.
std::array<float, 5> Prf_Count_Values(int p, bool angle_form = false);
// Nph (I3), the number of points (I7) and the five values (F10.5).
void Write_Prf_Counts_Line(int unit, int nph, int npts, const std::array<float, 5>& values);
// NREF(phase, p) and Nvk of phases 1..Nph (I5), phases 1..8 in one record and 9..Nph in a
// second.
void Write_Prf_Reflection_Counts(int unit, int p);
// A profile block: the values 7 wide with the given decimals, each followed by a blank,
// eight to a record (no values: one empty record).
void Write_Prf_Profile_Block(int unit, std::span<const float> values, int decimals);
// Reflections 1..n of pattern p: their IREFS words (8I10), positions REFS(j, 2) (10F8.3),
// then the excluded count of p (I8) and its regions (2F8.2, one to a record).
void Write_Prf_Reflection_Blocks(int unit, int p, int n);
// The propagation vectors of phases 1..Nph, three components (3F10.5) to a record.
void Write_Prf_Kvectors(int unit);
// Only when kvector_total is non-zero: the propagation vectors of phases 1..Nph (3F10.5, one
// to a record), then IHKL of reflections 1..n of pattern p (24I3).
void Write_Prf_Kvector_Blocks(int unit, int p, int n, int kvector_total);

// Lines first .. last of a long stretch of a plot file on the unit, line k put by
// put_line(c, k) at c (at most `chars` characters; it returns the end of the line): blocks
// of some thousands of lines formatted over the threads and written in order, a write a
// block, so that the file is the same with any number of threads and its writing is no
// serial stretch at the end of a run.  put_line reads the pattern only.
template <class Put>
void Write_Lines_In_Order(int unit, int first, int last, std::size_t chars, const Put& put_line) {
  constexpr int Lines_A_Write = 4096;
  if (last < first) return;
  const int blocks = (last - first) / Lines_A_Write + 1;
  // Each block's text in room of its own, not filled before its lines are put there.
  struct Text {
    std::unique_ptr<char[]> room;
    std::size_t length = 0;
  };
  std::vector<Text> texts(static_cast<std::size_t>(blocks));
  const auto work = [&](int b) {
    const int a = first + b * Lines_A_Write, z = std::min(last, a + Lines_A_Write - 1);
    Text& text = texts[std::size_t(b)];
    text.room.reset(new char[std::size_t(z - a + 1) * (chars + 1)]);
    char* c = text.room.get();
    for (int k = a; k <= z; ++k) {
      if (k > a) *c++ = '\n';
      c = put_line(c, k);
    }
    text.length = std::size_t(c - text.room.get());
  };
  const auto finish = [&](int b) {
    Text& text = texts[std::size_t(b)];
    platform::Write_Line(unit, std::string_view(text.room.get(), text.length));
    text.room.reset();
  };
  platform::Run_Ordered_Blocks(blocks, work, finish);
}

// The whole block layout of pattern p on unit 17 (Prf 1): n reflections, the zero of the
// zero line and the plot maximum that sets the decimals of the profile blocks.
void Write_Prf_Blocks(int p, int kvector_total, int n, float zero, float plot_maximum);

}  // namespace Plot_Files

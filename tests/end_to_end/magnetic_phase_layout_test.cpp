// The layout of a magnetic phase's symmetry lines as users write them: the bundled magnetic jobs
// with the comment lines before their first atom left out, and with "Magnetic symmetry below"
// written right after a short space-group symbol, inside its 20 columns. Each variant must be
// read as the bundled file is and give its refinement to the last printed digit.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace magnetic_phase_layout_test {

namespace {

using namespace end_to_end;

// The last R-factor line of the run and the moment line of the rewritten control file.
struct Fit {
  std::string r_factors, moment;
};

Fit Run_Job(const std::string& job, const std::string& data) {
  const auto run = Run_Console(test_scratch::Dir(), {job, data});
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_TRUE(Has_Line_Starting(run.output, " => Convergence reached at this CYCLE !!!!")) << run.text;
  Fit f;
  for (const auto& l : run.output)
    if (Starts(l, " => R-Factors:")) f.r_factors = l;
  for (const auto& l : File_Lines(test_scratch::Path(job + ".pcr")))
    if (l.find("<-MagPar") != std::string::npos) f.moment = l;
  return f;
}

// The comment lines after the line that starts with `after`, up to the first atom, left out.
std::vector<std::string> Without_Comments_After(std::vector<std::string> lines, const std::string& after) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (Starts(lines[i], after)) {
      while (i + 1 < lines.size() && Starts(lines[i + 1], "!")) lines.erase(lines.begin() + long(i + 1));
      return lines;
    }
  ADD_FAILURE() << "no line " << after;
  return lines;
}

// The space-group line `from` written as `to`.
std::function<std::vector<std::string>(std::vector<std::string>)> Symbol_Line(std::string from, std::string to) {
  return [from, to](std::vector<std::string> lines) {
    bool found = false;
    for (auto& l : lines)
      if (l == from) l = to, found = true;
    EXPECT_TRUE(found) << from;
    return lines;
  };
}

TEST(MagneticPhaseLayout, VariantsRefineAsTheBundledJob) {
  struct Case {
    const char* job;
    const char* data;
    std::function<std::vector<std::string>(std::vector<std::string>)> change;
  } cases[] = {
      {"lamno3_magnetic_group", "LaMnO3_50k.gsas",
       [](std::vector<std::string> l) { return Without_Comments_After(l, "Transform to standard:"); }},
      {"lamno3_magnetic_ops", "LaMnO3_50k.gsas",
       [](std::vector<std::string> l) { return Without_Comments_After(l, "SYMM  -x+1/2,-y,z+1/2"); }},
      {"lamno3_magnetic", "LaMnO3_50k.gsas",
       Symbol_Line("P n m a              Magnetic symmetry below", "P n m a Magnetic symmetry below")},
      {"lamno3_magnetic", "LaMnO3_50k.gsas",
       Symbol_Line("P n m a              Magnetic symmetry below", "P n m a        Magnetic symmetry below")},
      {"perovskite_k100", "perovskite_k100.dat",
       Symbol_Line("F m m m              Magnetic symmetry below", "F m m m Magnetic symmetry below")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    const std::string job = c.job, variant = job + "_variant";
    Copy_Example(c.data);
    Copy_Example(job + ".pcr");
    std::string text;
    for (const auto& l : c.change(File_Lines(std::string(EXAMPLES_DIR) + "/" + job + ".pcr"))) text += l + "\n";
    Write_File(test_scratch::Path(variant + ".pcr"), text);
    const Fit bundled = Run_Job(job, c.data), changed = Run_Job(variant, c.data);
    ASSERT_FALSE(bundled.r_factors.empty());
    ASSERT_FALSE(bundled.moment.empty());
    EXPECT_EQ(changed.r_factors, bundled.r_factors);
    EXPECT_EQ(changed.moment, bundled.moment);
  }
}

}  // namespace

}  // namespace magnetic_phase_layout_test

// A run that ends its cycles with a step damped to follow the gradient lists the deviations of
// the undamped normal matrix: the damping shortens the step, not the curvature of chi2 at the
// point.  The Na2Ca3Al2F14 bank from Sig-1, Sig-0 -300, 30 climbs at every fraction of the
// steps from its cycle-7 point until the cycles go on from it damped; with 13 cycles allowed
// the last is the first damped step from that point, whose matrix is the point's own.  Its
// listed deviations are those the undamped cycle at that point listed (the damped inverse gave
// 0.00076 for Sig-2, 13 times too small).
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace damped_end_deviations_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Replaced;
using end_to_end::Starts;
using end_to_end::Words;

// The deviation column (the third of value, shift, deviation) of the lines that the listing of
// cycle `cycle` gives under each heading (" => ..."), by heading, its place in the listing and the
// line's place under it (a line whose numbers run together is left out).
std::map<std::string, double> Listed_Deviations(const std::vector<std::string>& out, int cycle) {
  const std::string head = " => CYCLE No.:";
  std::map<std::string, double> sigma;
  bool inside = false;
  std::string heading;
  int headings = 0, place = 0;
  for (const std::string& line : out) {
    if (Starts(line, head)) {
      if (inside) break;
      inside = std::stoi(line.substr(head.size())) == cycle;
      continue;
    }
    if (!inside) continue;
    if (Starts(line, " =>")) {
      heading = std::to_string(++headings) + line;
      place = 0;
      continue;
    }
    // The cell's deviations are worked from its values as well, which the step moved.
    const auto w = Words(line);
    const std::string key = heading + " #" + std::to_string(++place);
    if (w.size() != 3 || heading.find("Cell parameters") != std::string::npos) continue;
    try {
      for (const auto& word : w) static_cast<void>(std::stod(word));
      sigma[key] = std::stod(w[2]);
    } catch (const std::exception&) {
    }
  }
  return sigma;
}

TEST(DampedEndDeviations, AreThoseOfTheUndampedMatrixAtThePoint) {
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/nac_caf2_tof.pcr");
  pcr = Replaced(pcr, " 60  0.10  1.00", " 13  0.10  1.00");
  pcr = Replaced(pcr, "      33    !Number of refined parameters", "      35    !Number of refined parameters");
  pcr = Replaced(pcr, "    240.000      0.000      0.000", "    240.000   -300.000     30.000");
  pcr = Replaced(pcr, "     121.00       0.00       0.00", "     121.00     341.00     351.00");
  end_to_end::Copy_Example("PG3_22048.gsa");
  Write_File(test_scratch::Path("damped_end.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"damped_end", "PG3_22048.gsa"});
  ASSERT_EQ(run.status, 0) << run.text;
  ASSERT_FALSE(run.output.empty());
  ASSERT_EQ(run.output.back(), " => END") << run.text;
  EXPECT_TRUE(end_to_end::Has_Line_Starting(run.output, " => Convergence NOT reached in the 13 cycles allowed")) << run.text;
  // The last cycle was damped, and from which point.
  int last_header = -1, damped_at = -1, point = 0;
  const std::string from = "is above that of cycle ";
  for (int i = 0; i < int(run.output.size()); ++i) {
    const std::string& line = run.output[std::size_t(i)];
    if (line.find("===================>>> CYCLE:") != std::string::npos) last_header = i;
    if (line.find("WARNING, every diagonal of the normal matrix raised by") != std::string::npos) damped_at = i;
    if (line.find("follow the gradient more") != std::string::npos && line.find(from) != std::string::npos)
      point = std::stoi(line.substr(line.find(from) + from.size()));
  }
  ASSERT_GT(damped_at, last_header) << run.text;
  ASSERT_GT(point, 0) << run.text;
  const auto out = File_Lines(test_scratch::Path("damped_end.out"));
  const auto undamped = Listed_Deviations(out, point), end = Listed_Deviations(out, 13);
  int compared = 0;
  for (const auto& [line, sigma] : undamped) {
    const auto at = end.find(line);
    ASSERT_NE(at, end.end()) << line;
    EXPECT_NEAR(at->second, sigma, 1e-5 * sigma + 1e-9) << line;
    compared += sigma > 0.0;
  }
  EXPECT_GE(compared, 10);
}

}  // namespace

}  // namespace damped_end_deviations_test

// Starts of a bundled job from other Gaussian widths: its control file with the number of
// cycles and U V W replaced, run through the minimum check.
#pragma once

#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

namespace width_start {

struct Start {
  const char* name;
  double U, V, W;
  // A start that does not reach the minimum yet, and why: reported skipped, not passed.
  const char* open = nullptr;
};

inline void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

// The bundled `example`.pcr with its line of cycles `cycles_from` put as `cycles_to`, and the
// values `widths_from` of its U V W line as the start's.
inline std::string Control_File(const std::string& example, const std::string& cycles_from, const std::string& cycles_to,
                                const std::string& widths_from, const Start& s) {
  std::string pcr = console_test::File_Text(std::string(EXAMPLES_DIR) + "/" + example + ".pcr");
  const auto replace = [&](const std::string& from, const std::string& to) {
    EXPECT_NE(pcr.find(from), std::string::npos) << from;
    pcr = end_to_end::Replaced(pcr, from, to);
  };
  replace(cycles_from, cycles_to);
  char widths[64];
  std::snprintf(widths, sizeof widths, "%11.6f%11.6f%11.6f", s.U, s.V, s.W);
  replace(widths_from, widths);
  return pcr;
}

// The control file written as `job`.pcr in a scratch folder of its own (`folder`) and run on
// the bundled `data` with the check of its end.
inline minimum_check::Outcome Check(const std::string& folder, const std::string& job, const std::string& pcr,
                                    const std::string& data) {
  const std::string dir = test_scratch::Path(folder);
  std::filesystem::create_directories(dir);
  console_test::Write_File(dir + "/" + job + ".pcr", pcr);
  return minimum_check::Check_Job({dir, job, data, {}, EXAMPLES_DIR});
}

}  // namespace width_start

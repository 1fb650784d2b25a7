// What the end-to-end tests share: the words of a listing line, a line's head, and an example
// file copied into the test's scratch directory (where the job runs and rewrites it).
#pragma once

#include "frontend/console/tests/test_support.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace end_to_end {

inline std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

inline bool Starts(const std::string& line, const std::string& head) { return line.rfind(head, 0) == 0; }

// A file copied into the test's scratch directory under `name`.
inline void Copy_File(const std::string& from, const std::string& name) {
  std::filesystem::copy_file(from, test_scratch::Path(name), std::filesystem::copy_options::overwrite_existing);
}

// A bundled example copied into the scratch directory, under its own name or as `as`.
inline void Copy_Example(const std::string& name, const std::string& as = "") {
  Copy_File(std::string(EXAMPLES_DIR) + "/" + name, as.empty() ? name : as);
}

}  // namespace end_to_end

/*
 * Classifies the command line's words and, when they ask for the version or the usage or hold an
 * unknown option, prints the reply and exits; otherwise control returns to the caller.
 * Handle_Options tests --version before Help_Option_Status, which would give it status 2.
 */
#include "platform/usage.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

int Help_Option_Status(const std::vector<std::string>& words) {
  // Only the first word can ask for help: {"-h"} gives 0, but {"a", "-h"} gives 2.
  if (!words.empty() && (words[0] == "-h" || words[0] == "--help")) return 0;
  for (const std::string& w : words)
    if (!w.empty() && w[0] == '-') return 2;
  return -1;
}

void Usage_Stop(const std::vector<std::string>& usage, const std::vector<std::string>& words, int status) {
  std::FILE* out = status == 0 ? stdout : stderr;
  if (status != 0)
    for (const std::string& w : words)
      if (!w.empty() && w[0] == '-') {
        std::fprintf(out, " => Unknown option: %s\n", w.c_str());
        break;
      }
  for (const std::string& line : usage) std::fprintf(out, "%s\n", line.c_str());
  std::fflush(nullptr);
  std::exit(status);
}

void Handle_Options(std::string_view program, const std::vector<std::string>& usage, const std::vector<std::string>& words) {
  if (!words.empty() && words[0] == "--version") {
    std::printf("%.*s %s\n", int(program.size()), program.data(), Suite_Version);
    std::fflush(nullptr);
    std::exit(0);
  }
  if (const int status = Help_Option_Status(words); status >= 0) Usage_Stop(usage, words, status);
}

}  // namespace platform

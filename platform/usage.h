// The command-line options of programs whose only options are -h, --help and --version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A first word -h or --help asks for the usage (status 0); any other word that starts with '-'
// is a mistake (status 2), since no name these programs take is meant to start with one; -1
// when no word starts with '-'.
int Help_Option_Status(const std::vector<std::string>& words);

// The version of the programs of the suite, as their --version prints it.
inline constexpr const char* Suite_Version = "6.20 - Jan2018-KQY XQJ";

// Handles the options: a first word --version prints "<program> <Suite_Version>" and ends with
// status 0; -h or --help, or a word that starts with '-', end as Usage_Stop says.  Returns when
// no word starts with '-'.
void Handle_Options(std::string_view program, const std::vector<std::string>& usage, const std::vector<std::string>& words);

// Ends the process after the usage lines: on the standard output for status 0, else on the
// standard error after a line naming the first word that starts with '-'.
[[noreturn]] void Usage_Stop(const std::vector<std::string>& usage, const std::vector<std::string>& words, int status);

}  // namespace platform

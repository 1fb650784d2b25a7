// A program run as a child process (argument lists, no shell); above all the console program of
// this build, with its standard input from a file of one empty line (a run that waits for the
// enter key at its end goes on) and its standard output and error thrown away.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace console_child {

// The console binary of this build; HELVORIN_CONSOLE_BINARY names another one (an older
// build, to compare).
inline std::string Console_Binary() {
  if (const char* other = std::getenv("HELVORIN_CONSOLE_BINARY")) return other;
  return HELVORIN_CONSOLE;
}

struct Times {
  double wall = 0.0, cpu = 0.0;  // seconds
  int status = 0;                // the exit status
};

// Runs `binary` with `args` (without the program name) in `dir`, with the environment of this
// process and the settings `extra` ("NAME=value") on top, its standard input from `input` and its
// standard output to the file `output` (its standard error thrown away); nothing when it could
// not be started or did not end normally.
inline std::optional<Times> Run_Program(const std::string& binary, const std::filesystem::path& dir,
                                        const std::vector<std::string>& args, const std::vector<std::string>& extra,
                                        const std::string& input, const std::string& output) {
  std::vector<std::string> words{std::filesystem::path(binary).filename().string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> settings = extra;
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& s : settings) replaced = replaced || entry.substr(0, entry.find('=') + 1) == s.substr(0, s.find('=') + 1);
    if (!replaced) env.push_back(*e);
  }
  for (auto& s : settings) env.push_back(s.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), env.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return std::nullopt;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status)) return std::nullopt;
  Times t;
  t.status = WEXITSTATUS(status);
  t.wall = std::chrono::duration<double>(end - start).count();
  t.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return t;
}

// Runs the console with `args` (without the program name) in `dir`, as Run_Program, its standard
// input a file of one empty line and its standard output thrown away.
inline std::optional<Times> Run(const std::filesystem::path& dir, const std::vector<std::string>& args,
                                const std::vector<std::string>& extra = {}) {
  const std::string input = (dir / "enter.txt").string();
  if (!std::filesystem::exists(input)) std::ofstream(input) << '\n';
  return Run_Program(Console_Binary(), dir, args, extra, input, "/dev/null");
}

}  // namespace console_child

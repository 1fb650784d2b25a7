// Runs the supercell program as a child process in its text form (no display), in a given
// folder, with a given standard input; collects its standard output and exit status.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"

namespace supercell_test {

struct Tool_Run {
  int status = -1;
  std::vector<std::string> window;  // lines of the standard output
};

inline std::vector<std::string> Split_Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

inline std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> Read_Lines(const std::string& path) { return Split_Lines(Read_File(path)); }

inline void Write_File(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// helvorin: the HELVORIN value; unset when empty.
inline Tool_Run Run_Supercell(const std::string& dir, const std::vector<std::string>& args,
                              const std::string& input = "\n", const std::string& helvorin = "") {
  const std::string in_path = dir + "stdin.txt", out_path = dir + "stdout.txt";
  Write_File(in_path, input);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (helvorin.empty())
      unsetenv("HELVORIN");
    else
      setenv("HELVORIN", helvorin.c_str(), 1);
    std::vector<char*> argv;
    std::string prog = SUPERCELL_BINARY;
    argv.push_back(prog.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  Tool_Run r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.window = Read_Lines(out_path);
  return r;
}

}  // namespace supercell_test

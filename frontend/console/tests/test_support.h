// Helpers for the console tests: the console program run as a child process in a scratch
// directory with its standard input given, and in-process runs whose standard input and
// output are files of the test's scratch directory.
#pragma once

#include "engine/services/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace console_test {

using engine_test::File_Lines;
using engine_test::Write_File;

inline std::string File_Text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Program_Run {
  int status = -1;                  // exit status, -1 when it did not exit normally
  std::vector<std::string> output;  // standard output and error, line by line
  std::string text;                 // the same as one text
};

// Runs a built program in dir with the arguments and the given standard input; with a
// file-size limit (bytes), as `ulimit -f` sets it, every file it writes stops there.  The
// screen goes through a pipe, which no file-size limit cuts (a terminal is not cut either), and
// is kept in .stdout.txt once the program has ended.
inline Program_Run Run_Program(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
                               const std::string& input = "", rlim_t file_size_limit = 0) {
  const std::string in_path = dir + "/.stdin.txt", out_path = dir + "/.stdout.txt";
  Write_File(in_path, input);
  std::vector<std::string> argv_text = {binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  int screen[2] = {-1, -1};
  if (pipe(screen) != 0) return Program_Run{};
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    if (in < 0 || chdir(dir.c_str()) != 0) _exit(127);
    const struct rlimit limit = {file_size_limit, file_size_limit};
    if (file_size_limit > 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    dup2(in, 0);
    dup2(screen[1], 1);
    dup2(screen[1], 2);
    close(screen[0]);
    close(screen[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(screen[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(screen[0], buffer, sizeof buffer)) != 0;)
    if (n > 0)
      text.append(buffer, std::size_t(n));
    else if (errno != EINTR)
      break;
  close(screen[0]);
  Program_Run run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  Write_File(out_path, text);
  run.output = File_Lines(out_path);
  run.text = File_Text(out_path);
  return run;
}

// The built console program, as Run_Program runs it.
inline Program_Run Run_Console(const std::string& dir, const std::vector<std::string>& args,
                               const std::string& input = "", rlim_t file_size_limit = 0) {
  return Run_Program(HELVORIN_CONSOLE_BINARY, dir, args, input, file_size_limit);
}

// Inside a death-test child: the standard input read from a text, the standard output sent
// to a file.
inline void Redirect_Standard_Streams(const std::string& input, const std::string& out_path) {
  const std::string in_path = out_path + ".in";
  Write_File(in_path, input);
  if (!std::freopen(in_path.c_str(), "r", stdin)) std::_Exit(90);
  if (!std::freopen(out_path.c_str(), "w", stdout)) std::_Exit(91);
}

// HELVORIN_THREADS for the programs a test starts, restored when it ends.
class Thread_Setting {
 public:
  explicit Thread_Setting(const char* value) {
    if (const char* old = std::getenv("HELVORIN_THREADS")) old_ = old;
    setenv("HELVORIN_THREADS", value, 1);
  }
  ~Thread_Setting() {
    if (old_)
      setenv("HELVORIN_THREADS", old_->c_str(), 1);
    else
      unsetenv("HELVORIN_THREADS");
  }
  Thread_Setting(const Thread_Setting&) = delete;
  Thread_Setting& operator=(const Thread_Setting&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace console_test

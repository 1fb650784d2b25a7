#include "platform/system.h"

#include "platform/threads.h"
#include "platform/units.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {
std::vector<std::string> g_args;
std::string g_program;
}  // namespace

Date_Time Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = std::time_t(ms / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  Date_Time d{};
  d.year = local.tm_year + 1900;
  d.month = local.tm_mon + 1;
  d.day = local.tm_mday;
  d.hour = local.tm_hour;
  d.minute = local.tm_min;
  d.second = local.tm_sec;
  d.millisecond = int(ms % 1000);
  d.utc_offset_minutes = int(local.tm_gmtoff / 60);
  return d;
}

double Cpu_Time() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::int64_t Clock_Ticks() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t Clock_Rate() { return 1000000; }

std::int64_t Wall_Clock_Ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::string Get_Environment(std::string_view name, bool* present) {
  const char* v = std::getenv(std::string(name).c_str());
  if (present) *present = v != nullptr;
  return v ? std::string(v) : std::string();
}

void Set_Command_Line(int argc, char** argv) {
  g_args.clear();
  g_program = argc > 0 && argv[0] ? argv[0] : "";
  for (int i = 1; i < argc; ++i) g_args.emplace_back(argv[i]);
}

std::vector<std::string> Command_Arguments() { return g_args; }

std::string Program_Name() { return g_program; }

std::string Current_Directory() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

bool Change_Directory(std::string_view dir) {
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::path(std::string(dir)), ec);
  return !ec;
}

bool Copy_File(std::string_view from, std::string_view to) { return Copy_To_Output(from, to) == 0; }

bool Delete_File(std::string_view file) {
  std::error_code ec;
  const std::filesystem::path p{std::string(file)};
  if (std::filesystem::is_directory(p, ec)) return false;
  if (!std::filesystem::remove(p, ec) || ec) return false;
  Forget_Failed_Write(file);  // an incomplete file that is gone harms nobody
  return true;
}

bool Make_Directory(std::string_view dir) {
  std::error_code ec;
  std::filesystem::create_directories(std::string(dir), ec);
  return !ec && std::filesystem::is_directory(std::string(dir), ec);
}

std::int64_t File_Modification_Time(std::string_view file) {
  struct stat st {};
  if (::stat(std::string(file).c_str(), &st) != 0) return -1;
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int Run_Program(const std::vector<std::string>& argv, bool wait) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  if (!wait) return 0;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

namespace {

// A file of the run that could not be written whole, or not at all, is named on the standard
// error (the listing may be the very file that failed); true when there was one.
bool Report_Failed_Writes() {
  const std::vector<std::string> failed = Failed_Writes();
  for (const std::string& line : failed) {
    const std::string text = " => Error writing file " + line + " (the file is incomplete)\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  const std::vector<std::string> unwritten = Unwritten_Files();
  for (const std::string& line : unwritten) {
    const std::string text = " => File not written: " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  return !failed.empty() || !unwritten.empty();
}

// The end of the process is run by one thread only.  Two workers of one pass can meet the same
// bad value and ask for the stop together: the first closes the files and ends the process,
// any other thread waits here for that end (a lock never released), so the files are not closed
// twice and exit is not entered twice.  The thread that holds it may come back (a stop asked for
// while stopping) and goes on.
void Claim_The_Stop() {
  static std::recursive_mutex* const stopping = new std::recursive_mutex;
  stopping->lock();
}

const std::thread::id Main_Thread = std::this_thread::get_id();

// Off the main thread, or on it while it works blocks of a pass beside other threads, exit
// would run the destructors of the process's statics under the feet of the threads still at
// work: the files are flushed by then, so the process ends at once.
bool Ends_At_Once() { return std::this_thread::get_id() != Main_Thread || Parallel_Work_Running(); }

// The leak checker of a sanitised build runs among the exit handlers.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Run_Exit_Handlers = true;
#else
constexpr bool Run_Exit_Handlers = false;
#endif

// Called once every unit is closed or flushed and the C streams are flushed: nothing of the
// statics' destructors is left to write anything, and freeing the job's arrays one by one on
// the way out cost a large job milliseconds on the main thread alone, which the system does
// at once when the process ends.
[[noreturn]] void End_Process(int status) {
  if (!Run_Exit_Handlers || Ends_At_Once()) std::_Exit(status);
  std::exit(status);
}

// The units closed for the end of the run; left open, but flushed, while blocks run on several
// threads (the process then ends at once): another thread may be writing a line to one of them,
// the message of its own stop say, and a unit closed under its write would fault.
void Close_Units_For_The_End() {
  if (Parallel_Work_Running())
    Flush_Units_Left_Open();
  else
    Close_All_Units();
}

}  // namespace

[[noreturn]] void Stop(std::string_view message, int status) {
  Claim_The_Stop();
  if (!message.empty()) Write_Line(Stdout_Unit, message);
  Close_Units_For_The_End();
  // A run whose files were not written whole has not succeeded, whatever it was told.
  if (Report_Failed_Writes() && status == 0) status = 1;
  std::fflush(nullptr);
  End_Process(status);
}

[[noreturn]] void Error_Stop(std::string_view message, int status) {
  Claim_The_Stop();
  Close_Units_For_The_End();
  if (!message.empty()) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
  }
  Report_Failed_Writes();
  std::fflush(nullptr);
  End_Process(status == 0 ? 1 : status);
}

[[noreturn]] void Run_Main(int argc, char** argv, const std::function<int()>& body) {
  Set_Command_Line(argc, argv);
  std::signal(SIGXFSZ, SIG_IGN);
  int status = 0;
  try {
    status = body();
  } catch (const std::bad_alloc&) {
    Error_Stop(" => The program stopped: not enough memory for the job.");
  } catch (const std::exception& e) {
    Error_Stop(std::string(" => The program stopped on an internal error: ") + e.what());
  }
  Stop({}, status);
}

}  // namespace platform

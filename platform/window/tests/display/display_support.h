// Support for the tests that need an X display.  Under ./test.sh the display of its own Xvfb
// server comes in HELVORIN_TEST_DISPLAY, and a test that cannot open it fails; run by hand
// without any display, the test reports itself skipped.
#pragma once

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/x.H>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/window/window.h"

namespace display_test {

inline bool Required() {
  const char* d = std::getenv("HELVORIN_TEST_DISPLAY");
  return d != nullptr;
}

inline void Watchdog(void*) {
  ADD_FAILURE() << "the display test timed out waiting for the window system";
  while (Fl::first_window()) Fl::first_window()->hide();
}

// Starts the layer on the test display; false when there is none.
inline bool Open() {
  if (const char* d = std::getenv("HELVORIN_TEST_DISPLAY")) setenv("DISPLAY", d, 1);
  if (!platform::window::Start()) return false;
  // A test that goes wrong must not hang the run: after a generous time every window is
  // closed, which ends any wait on a box, a dialog or an event.
  Fl::remove_timeout(Watchdog);
  Fl::add_timeout(40.0, Watchdog);
  return true;
}

// Synthetic pointer and key input, started beside the test: the test then waits in the
// layer's own loop, as the program would.  xdotool waits (up to its time limit) for the
// window to be mapped.  A driver still running when the test process ends is stopped, so it
// can never type into a later test's window.
inline std::vector<pid_t>& Drivers() {
  static std::vector<pid_t> pids;
  return pids;
}

inline void Stop_Drivers();
// The list is made before the exit handler is registered, so it outlives the handler's run.
inline void Register_Stop() {
  Drivers();
  static bool registered = std::atexit(Stop_Drivers) == 0;
  (void)registered;
}

inline void Stop_Drivers() {
  for (pid_t p : Drivers()) {
    if (waitpid(p, nullptr, WNOHANG) == 0) {
      kill(-p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
  }
  Drivers().clear();
}

// Runs the xdotool commands one after the other, in a process of their own.
// In a driver process: runs the program and waits for it; true when it ended with status 0.
inline bool Run_And_Wait(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Forks a driver process running body() (which ends it with _exit) in a process group of its
// own, so stopping the driver stops the xdotool it runs.
template <class Body>
void Start_Driver(Body body) {
  Register_Stop();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    body();
  }
  if (pid > 0) Drivers().push_back(pid);
  else ADD_FAILURE() << "xdotool could not be started";
}

inline std::vector<std::string> Xdotool(int seconds, std::vector<std::string> args) {
  std::vector<std::string> cmd{"timeout", "--foreground", std::to_string(seconds), "xdotool"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  return cmd;
}

// Runs the xdotool commands one after the other, each once the one before has succeeded.
inline void Drive_Steps(std::vector<std::vector<std::string>> steps) {
  Start_Driver([&] {
    for (auto& step : steps)
      if (!Run_And_Wait(Xdotool(30, step))) _exit(1);
    _exit(0);
  });
}

inline void Drive(std::vector<std::string> xdotool_args) { Drive_Steps({std::move(xdotool_args)}); }

// Presses the key in the window of that title until the window has gone: a key that reaches
// the toolkit before the window has settled is not lost to the test.
inline void Press_Until_Gone(const std::string& title, const std::string& key) {
  std::vector<std::string> find{"search", "--onlyvisible", "--name", "^" + title + "$"};
  std::vector<std::string> press = find;
  press.insert(press.end(), {"windowfocus", "--sync", "%1", "key", key});
  Start_Driver([&] {
    bool pressed = false;
    for (int round = 0; round < 200; ++round) {  // some 60 seconds at most
      bool found = Run_And_Wait(Xdotool(10, find));
      if (pressed && !found) _exit(0);
      if (found) pressed = Run_And_Wait(Xdotool(10, press)) || pressed;
      usleep(300000);
    }
    _exit(1);
  });
}

// As a window manager asks a window to close.
inline void Ask_To_Close(Window xid) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  e.xclient.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(fl_display, "WM_DELETE_WINDOW", False));
  XSendEvent(fl_display, xid, False, NoEventMask, &e);
  XFlush(fl_display);
}

// Captures people can look at: build/window_captures/<name>.png.
inline std::string Capture_File(const std::string& name) {
  std::filesystem::create_directories(CAPTURE_DIR);
  return std::string(CAPTURE_DIR) + "/" + name + ".png";
}

}  // namespace display_test

#define NEED_DISPLAY()                                                                      \
  do {                                                                                      \
    if (!display_test::Open()) {                                                            \
      if (display_test::Required()) FAIL() << "no X display at " << std::getenv("HELVORIN_TEST_DISPLAY"); \
      GTEST_SKIP() << "no X display";                                                       \
    }                                                                                       \
  } while (0)

// Support for the tests that need an X display.  Under ./test.sh the display of its own Xvfb
// server comes in HELVORIN_TEST_DISPLAY, and a test that cannot open it fails; run by hand
// without any display, the test reports itself skipped.
#pragma once

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/x.H>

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

// Starts the layer on the test display; false when there is none.
inline bool Open() {
  if (const char* d = std::getenv("HELVORIN_TEST_DISPLAY")) setenv("DISPLAY", d, 1);
  if (!platform::window::Start()) return false;
  // A test that goes wrong must not hang the run: after a generous time every window is
  // closed, which ends any wait on a box, a dialog or an event.
  Fl::add_timeout(40.0, [](void*) {
    ADD_FAILURE() << "the display test timed out waiting for the window system";
    while (Fl::first_window()) Fl::first_window()->hide();
  });
  return true;
}

// Synthetic pointer and key input, started beside the test: the test then waits in the
// layer's own loop, as the program would.  xdotool waits (up to its time limit) for the
// window to be mapped.
inline void Drive(std::vector<std::string> xdotool_args) {
  std::vector<std::string> argv{"timeout", "30", "xdotool"};
  argv.insert(argv.end(), xdotool_args.begin(), xdotool_args.end());
  platform::Run_Program(argv, false);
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

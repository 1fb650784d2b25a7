// With no display: the scrolling window's text form, and the layer's calls that report the
// missing display instead of ending the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/system.h"
#include "platform/tests/scratch.h"
#include "platform/window/scroll_window.h"
#include "platform/window/window.h"

namespace text_form_test {

namespace w = platform::window;

namespace {

// Points file descriptor fd at the file for the life of the object.
class Redirect {
 public:
  Redirect(int fd, const std::string& file, int flags) : fd_(fd), saved_(dup(fd)) {
    int f = open(file.c_str(), flags, 0644);
    dup2(f, fd);
    close(f);
  }
  ~Redirect() {
    dup2(saved_, fd_);
    close(saved_);
  }

 private:
  int fd_, saved_;
};

std::string Read_All(const std::string& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(WindowTextForm, LinesGoToStandardOutputAndAnswersComeFromStandardInput) {
  unsetenv("DISPLAY");
  std::string in = test_scratch::Path("in.txt"), out = test_scratch::Path("out.txt");
  std::ofstream(in) << "run7\n\n";  // a line, an empty line, then the end of the input
  std::vector<std::string> answers;
  std::vector<bool> got;
  {
    std::fflush(stdout);
    Redirect r_in(0, in, O_RDONLY);
    Redirect r_out(1, out, O_WRONLY | O_CREAT | O_TRUNC);
    w::Scroll_Window_Spec spec;
    spec.title = "Super Cell";
    ASSERT_EQ(w::Open_Scroll_Window(spec), w::Scroll_Form::Text);
    w::Scroll_Write_Line("   *            PROGRAM SUPERCELL            *");
    w::Scroll_Write_Line("  ");
    for (int i = 0; i < 3; ++i) {
      std::string line = "stale";
      got.push_back(w::Scroll_Read_Line(line));
      answers.push_back(line);
    }
    w::Scroll_Write_Line(" ==> done");
    std::fflush(stdout);
  }
  std::clearerr(stdin);
  EXPECT_EQ(got, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(answers, (std::vector<std::string>{"run7", "", ""}));
  EXPECT_EQ(Read_All(out), "   *            PROGRAM SUPERCELL            *\n  \n ==> done\n");
}

TEST(WindowNoDisplay, CallsReportTheMissingDisplay) {
  unsetenv("DISPLAY");
  EXPECT_FALSE(w::Display_Available());
  EXPECT_FALSE(w::Start());
  EXPECT_FALSE(w::Open_Main_Window(w::Main_Window_Spec{"Helvorin Program", 800, 600, {}, {}, 0.35}));
  EXPECT_EQ(w::Create_Bitmap(100, 100), 0);
  EXPECT_EQ(w::Screen_Width(), 0);
  EXPECT_FALSE(w::Load_Dialog(w::Dialog_Table{}));
  // A file dialog is cancelled; a box goes to the standard error and answers its default.
  w::File_Choice c = w::Choose_File(w::Parse_Filter_Text("PCR files|*.pcr;*.new|"), "", "Select input PCR file", {});
  EXPECT_FALSE(c.confirmed);
  testing::internal::CaptureStderr();
  w::Answer a = w::Message_Box(w::Buttons::Yes_No, w::Icon::Question, 2, "Go on?", "Question");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Question: Go on?\n");
  EXPECT_EQ(a, w::Answer::No);
  ASSERT_EQ(w::Boxes_Shown().size(), 1u);
  EXPECT_EQ(w::Boxes_Shown()[0].title, "Question");
  EXPECT_EQ(w::Boxes_Shown()[0].icon, w::Icon::Question);
  EXPECT_EQ(w::Next_Event().kind, w::Event_Kind::Window_Closed);  // nothing left to wait on
}

TEST(WindowNoDisplay, QueuedAnswersStandInForTheUser) {
  w::Queue_Box_Answer(w::Answer::Cancel);
  EXPECT_EQ(w::Message_Box(w::Buttons::Ok_Cancel, w::Icon::Warning, 1, "Sure?", "Warning Message"), w::Answer::Cancel);
  std::string dir = test_scratch::Dir();
  std::string start = platform::Current_Directory();
  w::Queue_File_Answer(w::File_Choice{true, dir + "run1.pcr"});
  w::File_Choice c = w::Choose_File({}, "", "Select input PCR file", w::File_Options{true, true});
  EXPECT_TRUE(c.confirmed);
  EXPECT_EQ(c.path, dir + "run1.pcr");
  // The chosen file's folder is now the current directory.
  EXPECT_EQ(std::filesystem::equivalent(platform::Current_Directory(), dir), true);
  platform::Change_Directory(start);
}

}  // namespace text_form_test

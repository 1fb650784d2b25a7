// The desktop services on a real window: screen lines in the text pane, the sequential
// mode's banner and progress lines there, the "Info Window", and dialog 101 answered through
// the layer and once by synthetic input.
#include "frontend/desktop/Control_File_Selection.h"
#include "frontend/desktop/Desktop_Main.h"
#include "frontend/desktop/Desktop_Message_Module.h"
#include "frontend/desktop/Pattern_Plot.h"
#include "frontend/desktop/Desktop_Screen.h"
#include "frontend/desktop/Sequential_Mode.h"
#include "frontend/desktop/tests/test_support.h"
#include "platform/window/tests/display/display_support.h"

#include <cmath>
#include <sstream>

#include <fcntl.h>

namespace {

namespace win = platform::window;
using namespace Desktop_Front_End;
using desktop_test::Scenario;
using desktop_test::Write_File;

bool Open_Window() {
  win::Main_Window_Spec s;
  s.title = "Helvorin Program";
  s.width = 900;
  s.height = 600;
  return win::Open_Main_Window(s);
}

std::vector<std::string> Pane_Lines() {
  std::vector<std::string> lines;
  std::istringstream in(win::Pane_Contents(win::Text_Pane));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Centre_Of(int id) {
  const win::Pixel_Rect r = win::Dialog_Control_Place(id);
  return {std::to_string(r.x + 8), std::to_string(r.y + r.h / 2)};
}

class DesktopDisplay : public desktop_test::Desktop_Test {
 protected:
  void TearDown() override {
    win::Shut_Down();
    desktop_test::Desktop_Test::TearDown();
  }
};

TEST_F(DesktopDisplay, ScreenLinesInTheTextPane) {
  NEED_DISPLAY();
  ASSERT_TRUE(Open_Window());
  Run_IO::Screen_Unit = Pane_Unit;
  for (const char* text : {"", " Hello", " => Done", "==> Done"}) Write_Screen_Line(text);
  Write_Message_Value(" Number of processed files: ", 5, 0.0f, 1);
  Write_Message_Value(" => Phase:", 2, 0.0f, 1);
  Write_Message_Value("  Scale factor", 0, 0.5f, 7, "ignored");
  Write_Message_Value(" Chi2:", 0, 12.3456f, 2, "(final)  ");
  EXPECT_EQ(Pane_Lines(), (std::vector<std::string>{"", " => Hello", " => Done", "==> Done",
                                                    " => Number of processed files:       5", "    => Phase:       2",
                                                    " =>  Scale factor", " => Chi2:   12.35     (final)"}));
}

TEST_F(DesktopDisplay, SequentialLinesInTheTextPane) {
  NEED_DISPLAY();
  ASSERT_TRUE(Open_Window());
  for (const char* f : {"ni1.dat", "ni2.dat", "ni.pcr"}) Write_File(f, "");
  Scenario.chi2["ni1.dat"] = 1.2345f;
  Scenario.chi2["ni2.dat"] = 123456.0f;
  Sequential_Mode("ni ni 1 2");
  const std::string dashes = " => " + std::string(76, '-');
  const std::vector<std::string> expected = {
      "",
      " => **********************************************************",
      " => ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **",
      " => **********************************************************",
      " => M U L T I -- P A T T E R N",
      " => Rietveld, Profile Matching & Integrated Intensity",
      " => Refinement of X-ray and/or Neutron Data",
      " => Sequential Mode",
      "",
      "",
      dashes,
      " => -- Running Helvorin (Version 6.20 - Jan2018-KQY XQJ) in sequential mode ...",
      dashes,
      "",
      " => Command line: ni ni 1 2",
      "",
      // ": Chi2 = " from column 70 of the line, which loses its six leading blanks to " => ".
      " => ## Helvorin processing ni1.dat" + std::string(33, ' ') + ": Chi2 =     1.23",
      " => ## Helvorin processing ni2.dat" + std::string(33, ' ') + ": Chi2 =    0.123E+06",
      " => Number of processed files:       2",
      " => Normal end...Details in ni.log file"};
  EXPECT_EQ(Pane_Lines(), expected);

  // No naming fits the first number: the two lines, the box, and no job.
  win::Queue_Box_Answer(win::Answer::Ok);
  Sequential_Mode("ni none 1 1");
  const std::vector<std::string> lines = Pane_Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], " => Command line: ni none 1 1");
  EXPECT_EQ(lines.back(), " => Initial file name: none1.dat");
  EXPECT_EQ(desktop_test::Jobs.size(), 2u);
}

TEST_F(DesktopDisplay, InfoWindowOpensOnceForItsLines) {
  NEED_DISPLAY();
  ASSERT_TRUE(Open_Window());
  namespace mm = Desktop_Message_Module;
  mm::Append_Info_Window("First line  ");
  const int window = mm::Info_Window;
  mm::Append_Info_Window("Second line", 1);
  EXPECT_EQ(mm::Info_Window, window);
  EXPECT_TRUE(mm::Info_Window_Open);
  EXPECT_EQ(win::Pane_Contents(window), "First line\nSecond line\n");
  mm::Close_Info_Window();
  EXPECT_FALSE(win::Text_Window_Open(window));
  EXPECT_EQ(mm::Info_Window, -1);
}

TEST_F(DesktopDisplay, SequentialDialogAnsweredThroughTheLayer) {
  NEED_DISPLAY();
  std::string pcr, data, ext;
  int first = -1, last = -1;
  std::array<bool, 5> options{};
  bool cancelled = true;

  // Browse puts the chosen file without its extension into the first field; OK returns all.
  ASSERT_TRUE(win::Load_Dialog(Sequential_Dialog_Table()));
  ASSERT_TRUE(win::Show_Dialog(-1, -1));
  win::Queue_File_Answer({true, "/data/run.v2/ni.pcr"});
  win::Post_Event({win::Event_Kind::Dialog_Button, 1002});
  win::Dialog_Put_String(1009, "scan");
  win::Dialog_Put_String(1011, ".xy");
  win::Dialog_Put_String(1014, "3");
  win::Dialog_Put_String(1015, "99999999999");
  win::Post_Event({win::Event_Kind::Dialog_Button, 77});  // no such button: nothing
  win::Post_Event({win::Event_Kind::Dialog_Button, 1});
  cancelled = false;
  Answer_Sequential_Dialog(pcr, data, ext, first, last, options, cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(pcr, "/data/run.v2/ni");
  EXPECT_EQ(data, "scan");
  EXPECT_EQ(ext, ".xy");
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 2147483647);
  EXPECT_EQ(options, (std::array<bool, 5>{}));
  EXPECT_FALSE(win::Dialog_Loaded());

  // Cancel, and the dialog's own window closed, both cancel.
  for (win::Event_Kind kind : {win::Event_Kind::Dialog_Button, win::Event_Kind::Dialog_Closed}) {
    ASSERT_TRUE(win::Load_Dialog(Sequential_Dialog_Table()));
    ASSERT_TRUE(win::Show_Dialog(-1, -1));
    win::Post_Event({kind, kind == win::Event_Kind::Dialog_Button ? 2 : Sequential_Dialog});
    cancelled = false;
    Answer_Sequential_Dialog(pcr, data, ext, first, last, options, cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(win::Dialog_Loaded());
  }

  // The sequential mode says so when its dialog is cancelled.
  ASSERT_TRUE(Open_Window());
  win::Post_Event({win::Event_Kind::Dialog_Button, 2});
  Sequential_Mode("");
  EXPECT_EQ(Pane_Lines(), (std::vector<std::string>{" => Sequential run of Helvorin cancelled!"}));
}

TEST_F(DesktopDisplay, SequentialDialogTypedAndClicked) {
  NEED_DISPLAY();
  ASSERT_TRUE(win::Load_Dialog(Sequential_Dialog_Table()));
  ASSERT_TRUE(win::Show_Dialog(-1, -1));
  // Every control of the table is placed as its dialog units say.
  for (const win::Dialog_Control& c : Sequential_Dialog_Table().controls) {
    const win::Pixel_Rect expected = win::Dialog_To_Pixels(c.x, c.y, c.w, c.h, 8);
    const win::Pixel_Rect r = win::Dialog_Control_Place(c.id);
    EXPECT_EQ(std::vector<int>({r.x, r.y, r.w, r.h}), std::vector<int>({expected.x, expected.y, expected.w, expected.h}))
        << c.id;
  }
  for (int id : {1017, 1018, 1019, 1020, 1001}) EXPECT_FALSE(win::Dialog_Get_Check_Box(id)) << id;

  // xdotool's "type" takes every word after it, so the OK press is a second driver that
  // waits until the typing is done.
  const std::vector<std::string> find{"search", "--sync", "--onlyvisible", "--name", "^Helvorin Sequential Options$"};
  std::vector<std::string> typing = find, pressing = find;
  typing.insert(typing.end(), {"mousemove", "--window", "%1"});
  for (auto& s : Centre_Of(1018)) typing.push_back(s);
  typing.insert(typing.end(), {"click", "1", "mousemove", "--window", "%1"});
  for (auto& s : Centre_Of(1009)) typing.push_back(s);
  typing.insert(typing.end(), {"click", "1", "type", "ni"});
  pressing.insert(pressing.end(), {"sleep", "2", "mousemove", "--window", "%1"});
  for (auto& s : Centre_Of(1)) pressing.push_back(s);
  pressing.insert(pressing.end(), {"click", "1"});
  display_test::Drive(typing);
  display_test::Drive(pressing);
  // The OK press is taken here first, to capture the dialog as it was answered.
  const win::Event ok = win::Next_Event();
  ASSERT_EQ(ok.kind, win::Event_Kind::Dialog_Button);
  const win::Image shot = win::Capture_Dialog();
  EXPECT_EQ(shot.width, 596);
  EXPECT_TRUE(win::Write_Png(shot, display_test::Capture_File("desktop_sequential_dialog")));
  // The tick of 1018 is drawn: its box is not all of one colour.
  const win::Pixel_Rect box = win::Dialog_Control_Place(1018);
  int dark = 0;
  for (int x = box.x + 2; x < box.x + 18; ++x)
    for (int y = box.y + 2; y < box.y + box.h - 2; ++y) {
      const win::Rgb p = shot.At(x, y);
      dark += p.r + p.g + p.b < 200;
    }
  EXPECT_GT(dark, 4);

  win::Post_Event(ok);
  std::string pcr, data, ext;
  int first = 0, last = 0;
  std::array<bool, 5> options{};
  bool cancelled = false;
  Answer_Sequential_Dialog(pcr, data, ext, first, last, options, cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(data, "ni");
  EXPECT_EQ(options, (std::array<bool, 5>{false, true, false, false, false}));
}

}  // namespace

namespace {

// The main window's size and the pane as the job found them.
win::Pixel_Rect Window_During_Job;
std::string Pane_During_Job;
void Stage_Read_And_Look(std::optional<int> plot_request) {
  Window_During_Job = win::Main_Window_Geometry();
  Pane_During_Job = win::Pane_Contents(win::Text_Pane);
  desktop_test::Stage_Read(plot_request);
}

class DesktopProgram : public DesktopDisplay {
 protected:
  void SetUp() override {
    DesktopDisplay::SetUp();
    dir_ = platform::Current_Directory() + "/";
    platform::Make_Directory("home");
    setenv("HOME", (dir_ + "home").c_str(), 1);
    Run_Driver::Stages.Read_Control_File = &Stage_Read_And_Look;
    Job_Loaded = false;
    Current_Dir.clear();
  }
  std::string dir_;
};

TEST_F(DesktopProgram, NoArgumentsNoMemo) {
  NEED_DISPLAY();
  win::Post_Event({win::Event_Kind::Menu_Selected, Menu_Edit});  // nothing loaded: nothing runs
  win::Post_Event({win::Event_Kind::Mouse_Pressed, 1, 0.5, 0.5});
  win::Post_Event({win::Event_Kind::Menu_Selected, Menu_Sequential});
  win::Post_Event({win::Event_Kind::Menu_Selected, Menu_Exit});
  EXPECT_EQ(Gui_Main_Program({}), 0);
  EXPECT_EQ(Run_IO::Sequential_Run, 1);
  EXPECT_FALSE(Job_Loaded);
  EXPECT_TRUE(desktop_test::Jobs.empty());
  EXPECT_EQ(desktop_test::File_Lines(dir_ + "home/.helvorin_dir"), (std::vector<std::string>{"", ""}));
  Run_IO::Sequential_Run = 0;
}

TEST_F(DesktopProgram, ControlFileOnTheCommandLineRunsAtOnce) {
  NEED_DISPLAY();
  platform::Make_Directory("sub");
  Write_File("sub/name.pcr", "Title\n!Job\n 0 5\n");
  Write_File("sub/name.dat", "");
  Write_File("home/helvorin.dim", "shorten = 0.5\n");
  win::Post_Event({win::Event_Kind::Window_Closed});
  EXPECT_EQ(Gui_Main_Program({"sub/name.PCR"}), 0);
  EXPECT_EQ(desktop_test::Jobs, (std::vector<std::string>{"name:name.dat"}));
  EXPECT_EQ(Window_During_Job.w, 640);  // half of the 1280 x 1024 test screen
  EXPECT_EQ(Window_During_Job.h, 512);
  EXPECT_NE(Pane_During_Job.find(" => (Multi_Pattern:  Linux-version)\n"), std::string::npos) << Pane_During_Job;
  EXPECT_EQ(desktop_test::File_Lines(dir_ + "home/.helvorin_dir"), (std::vector<std::string>{dir_ + "sub/", "name"}));
}

TEST_F(DesktopProgram, SequentialStartFromTheCommandLine) {
  NEED_DISPLAY();
  Write_File("ni1.dat", "");
  Write_File("ni.pcr", "");
  win::Post_Event({win::Event_Kind::Menu_Selected, Menu_Exit});
  EXPECT_EQ(Gui_Main_Program({"CYClic", "ni", "ni", "1", "1"}), 0);
  EXPECT_EQ(desktop_test::Jobs, (std::vector<std::string>{"ni:ni1.dat"}));
  EXPECT_EQ(Sequential_Command, "ni ni 1 1");
  EXPECT_TRUE(Job_Loaded);
  Run_IO::Sequential_Run = 0;
}

TEST_F(DesktopProgram, ModeMarks) {
  NEED_DISPLAY();
  win::Main_Window_Spec s;
  s.title = "Helvorin Program";
  s.width = 600;
  s.height = 400;
  s.menu = Main_Menu();
  ASSERT_TRUE(win::Open_Main_Window(s));
  auto marks = [] {
    const auto menu = win::Menu_Record();
    return std::make_pair(menu[2].items[0].checked, menu[2].items[1].checked);
  };
  EXPECT_TRUE(Menu_Command(Menu_Sequential));
  EXPECT_EQ(marks(), std::make_pair(true, false));
  EXPECT_EQ(Run_IO::Sequential_Run, 1);
  EXPECT_TRUE(Menu_Command(Menu_Normal));
  EXPECT_EQ(marks(), std::make_pair(false, true));
  EXPECT_EQ(Run_IO::Sequential_Run, 0);
  EXPECT_FALSE(Menu_Command(Menu_Exit));
}

}  // namespace

namespace {

// 20 to 120 degrees: a peak at 60 over a flat background of 50; reflections of two phases;
// an excluded region 100 to 110.
Plot_Input Plot_Fixture() {
  Plot_Input in;
  for (int i = 0; i <= 400; ++i) {
    const float x = 20.0f + 0.25f * float(i);
    const float peak = 1000.0f * std::exp(-(x - 60.0f) * (x - 60.0f) / 2.0f);
    in.TXV.push_back(x);
    in.Background.push_back(50.0f);
    in.YC.push_back(peak);
    in.Y.push_back(peak + 50.0f + (i % 2 ? 20.0f : -20.0f));
  }
  in.Plot_Low = 20;
  in.Plot_High = 120;
  in.Excluded = {{100.0f, 110.0f}};
  in.Nph = 2;
  in.Phases.resize(2);
  in.Reflections = {{60, 1, 1}, {80, 1, 2}};
  in.Cycle_Number = 3;
  in.Chi2 = 2.5f;
  in.Name = "ni1.dat";
  return in;
}

bool Near_Colour(const win::Image& shot, win::Point at, bool (*test)(win::Rgb)) {
  for (int dx = -2; dx <= 2; ++dx)
    for (int dy = -2; dy <= 2; ++dy) {
      const int x = int(std::lround(at.x)) + dx, y = int(std::lround(at.y)) + dy;
      if (x >= 0 && y >= 0 && x < shot.width && y < shot.height && test(shot.At(x, y))) return true;
    }
  return false;
}

TEST_F(DesktopDisplay, PatternPlotDrawnAndZoomed) {
  NEED_DISPLAY();
  ASSERT_TRUE(Open_Window());
  Plot_Source = &Plot_Fixture;
  Job_Loaded = true;
  Plot_Initialised = false;
  Refresh_Plot(1);
  EXPECT_TRUE(Plot_Initialised);
  const win::Image shot = win::Capture_Pane(win::Plot_Pane);
  EXPECT_TRUE(win::Write_Png(shot, display_test::Capture_File("desktop_pattern_plot")));
  const win::Placement& pl = win::Current_Placement();
  auto pixel = [&](double x, double y) {
    return win::User_To_Pixel(pl, win::Plot_To_User(pl, {x, y}), shot.width, shot.height);
  };
  const Plot_Input in = Plot_Fixture();
  auto red = [](win::Rgb c) { return c.r > 200 && c.g < 90 && c.b < 90; };
  auto green = [](win::Rgb c) { return c.g > 100 && c.r < 90 && c.b < 90; };
  auto black = [](win::Rgb c) { return c.r < 90 && c.g < 90 && c.b < 90; };
  auto white = [](win::Rgb c) { return c.r > 240 && c.g > 240 && c.b > 240; };
  for (int i : {40, 160, 200}) EXPECT_TRUE(Near_Colour(shot, pixel(in.TXV[i], in.Y[i]), red)) << i;
  EXPECT_TRUE(Near_Colour(shot, pixel(30, 50), black));  // the calculated line with its background
  const float s = Plot_Margin / 4;
  EXPECT_TRUE(Near_Colour(shot, pixel(60, Plot_Y_Min - 2 * s), green));  // phase 1's row
  EXPECT_TRUE(Near_Colour(shot, pixel(80, Plot_Y_Min - 3 * s), green));  // phase 2's row
  const win::Point masked = pixel(105, 50);
  EXPECT_TRUE(white(shot.At(int(masked.x), int(masked.y))));  // the line under the mask is gone
  const std::vector<win::Drawn_Text> texts = win::Texts_Drawn(win::Plot_Pane);
  bool titled = false;
  for (const auto& t : texts) titled |= t.role == win::Text_Role::Title && t.text == Plot_Title(in);
  EXPECT_TRUE(titled);

  // A drag of button 1 from user (0.3, 0.3) to (0.6, 0.7): the presentation area spans 0.15
  // to 0.85 of the pane over the ranges, the y range with three margins below, one above.
  const double x0 = Plot_X_Min, x1 = Plot_X_Max, y0 = Plot_Y_Min - 3.0 * Plot_Margin, y1 = Plot_Y_Max + Plot_Margin;
  auto at = [](double u, double lo, double hi) { return lo + (u - 0.15) / 0.7 * (hi - lo); };
  Plot_Event({win::Event_Kind::Mouse_Pressed, 1, 0.3, 0.3});
  Plot_Event({win::Event_Kind::Mouse_Moved, 0, 0.5, 0.5});
  Plot_Event({win::Event_Kind::Mouse_Released, 1, 0.6, 0.7});
  EXPECT_NEAR(Plot_X_Min, at(0.3, x0, x1), 1e-3);
  EXPECT_NEAR(Plot_X_Max, at(0.6, x0, x1), 1e-3);
  EXPECT_NEAR(Plot_Y_Min, at(0.3, y0, y1), 1e-2);
  EXPECT_NEAR(Plot_Y_Max, at(0.7, y0, y1), 1e-2);
  EXPECT_FLOAT_EQ(Plot_Margin, 0.08f * (Plot_Y_Max - Plot_Y_Min));

  // A click, and a box of no height, change nothing; the right button shows all again.
  const float zoomed = Plot_X_Min;
  Plot_Event({win::Event_Kind::Mouse_Pressed, 1, 0.4, 0.4});
  Plot_Event({win::Event_Kind::Mouse_Released, 1, 0.4, 0.4});
  Plot_Event({win::Event_Kind::Mouse_Pressed, 1, 0.4, 0.4});
  Plot_Event({win::Event_Kind::Mouse_Released, 1, 0.7, 0.4});
  EXPECT_EQ(Plot_X_Min, zoomed);
  Plot_Event({win::Event_Kind::Mouse_Pressed, 3, 0.5, 0.5});
  EXPECT_FLOAT_EQ(Plot_X_Min, float(x0));
  Plot_Event({win::Event_Kind::Pane_Resized});
  Plot_Event({win::Event_Kind::Pane_Expose});
  EXPECT_NE(Plot_Bitmap, 0);
  Plot_Source = nullptr;
  Job_Loaded = false;
}

}  // namespace

namespace {

// The program on the bundled example, as a child process on the test display with its
// standard output and error in a file.
TEST(DesktopEndToEnd, BundledExample) {
  NEED_DISPLAY();
  win::Shut_Down();
  const std::string dir = test_scratch::Dir();
  for (const char* file : {"nacl.pcr", "nacl.dat"})
    std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/" + file, dir + file,
                               std::filesystem::copy_options::overwrite_existing);
  const std::string out = dir + "output.txt";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("HOME", dir.c_str(), 1);
    // A job that finishes leaves the window open for the user: the time limit ends it then.
    execlp("timeout", "timeout", "20", HELVORIN_DESKTOP_BINARY, "nacl.pcr", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The engine's stop (a stage this build does not have yet) shows the stop box in the
  // program's window; the user's OK ends the program with an error status.
  display_test::Press_Until_Gone("Stop/Warning Box", "Return");
  int status = 0;
  waitpid(pid, &status, 0);
  display_test::Stop_Drivers();
  ASSERT_TRUE(WIFEXITED(status));
  // 1: a stage of the job is missing and its stop was answered; 124: the job finished and the
  // window stayed open until the time limit.
  EXPECT_TRUE(WEXITSTATUS(status) == 1 || WEXITSTATUS(status) == 124) << WEXITSTATUS(status);
  // The engine's lines went to the text pane, not to the standard output.
  for (const std::string& line : desktop_test::File_Lines(out))
    EXPECT_EQ(line.rfind(" => This build of Helvorin cannot run the stage ", 0), std::string::npos) << line;
  EXPECT_TRUE(platform::File_Exists(dir + ".helvorin_dir"));
}

}  // namespace

namespace {

TEST_F(DesktopProgram, LoadAndRunFromTheMenu) {
  NEED_DISPLAY();
  win::Main_Window_Spec s;
  s.title = "Helvorin Program";
  s.width = 600;
  s.height = 400;
  s.menu = Main_Menu();
  ASSERT_TRUE(win::Open_Main_Window(s));
  Path_Separator = "/";
  Current_Dir = dir_;
  Write_File("run1.pcr", "Title\n!Job\n 0 5\n");
  Write_File("run1.dat", "");

  // Normal mode: a cancelled Load loads nothing; a chosen file runs at once.
  win::Queue_File_Answer({false, ""});
  EXPECT_TRUE(Menu_Command(Menu_Load));
  EXPECT_FALSE(Job_Loaded);
  win::Queue_File_Answer({true, dir_ + "run1.pcr"});
  EXPECT_TRUE(Menu_Command(Menu_Load));
  EXPECT_TRUE(Job_Loaded);
  EXPECT_EQ(desktop_test::Jobs, (std::vector<std::string>{"run1:run1.dat"}));
  EXPECT_TRUE(Plot_Reset);

  // Run writes the memo first, then runs the job again.
  Set_System_Names();
  Open_Memo(true);
  EXPECT_TRUE(Menu_Command(Menu_Run));
  EXPECT_EQ(desktop_test::Jobs.size(), 2u);
  EXPECT_EQ(desktop_test::File_Lines(Memo_File), (std::vector<std::string>{dir_, "run1"}));
  platform::Close_Unit(Memo_Unit);
  Memo_Open = false;

  // Sequential mode: Load opens dialog 101.
  EXPECT_TRUE(Menu_Command(Menu_Sequential));
  win::Post_Event({win::Event_Kind::Dialog_Button, 2});
  EXPECT_TRUE(Menu_Command(Menu_Load));
  EXPECT_EQ(Pane_Lines().back(), " => Sequential run of Helvorin cancelled!");
  EXPECT_EQ(desktop_test::Jobs.size(), 2u);
  Run_IO::Sequential_Run = 0;
}

}  // namespace

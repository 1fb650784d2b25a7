// The desktop services on a real window: screen lines in the text pane, the sequential
// mode's banner and progress lines there, the "Info Window", and dialog 101 answered through
// the layer and once by synthetic input.
#include "frontend/desktop/Control_File_Selection.h"
#include "frontend/desktop/Desktop_Main.h"
#include "frontend/desktop/Desktop_Message_Module.h"
#include "frontend/desktop/Pattern_Plot.h"
#include "frontend/desktop/Desktop_Screen.h"
#include "frontend/desktop/Sequential_Mode.h"
#include "engine/dimensions/Irefs_Code.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "frontend/desktop/tests/test_support.h"
#include "platform/window/tests/display/display_support.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <fcntl.h>

namespace desktop_display_test {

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

  // A click, and boxes of no height or no width, change nothing, and leave nothing drawn on
  // the plot (a flat box drawn at its release stayed as a line); the right button shows all
  // again.
  const float zoomed = Plot_X_Min;
  const win::Image before = win::Capture_Pane(win::Plot_Pane);
  Plot_Event({win::Event_Kind::Mouse_Pressed, 1, 0.4, 0.4});
  Plot_Event({win::Event_Kind::Mouse_Released, 1, 0.4, 0.4});
  EXPECT_TRUE(win::Capture_Pane(win::Plot_Pane).rgb == before.rgb) << "a click";
  for (const std::array<double, 2>& end : {std::array<double, 2>{0.7, 0.4}, std::array<double, 2>{0.4, 0.7}}) {
    Plot_Event({win::Event_Kind::Mouse_Pressed, 1, 0.4, 0.4});
    Plot_Event({win::Event_Kind::Mouse_Moved, 0, end[0], end[1]});
    Plot_Event({win::Event_Kind::Mouse_Released, 1, end[0], end[1]});
    EXPECT_EQ(Plot_X_Min, zoomed);
    EXPECT_TRUE(win::Capture_Pane(win::Plot_Pane).rgb == before.rgb) << end[0] << " " << end[1];
  }
  Plot_Event({win::Event_Kind::Mouse_Pressed, 3, 0.5, 0.5});
  EXPECT_FLOAT_EQ(Plot_X_Min, float(x0));
  // Drawn again from the window: the calculated profile as stored, without the background
  // added again (0 away from the peak, where the cycles drew 50).
  Plot_Event({win::Event_Kind::Pane_Resized});
  Plot_Event({win::Event_Kind::Pane_Expose});
  EXPECT_NE(Plot_Bitmap, 0);
  const win::Image again = win::Capture_Pane(win::Plot_Pane);
  EXPECT_TRUE(Near_Colour(again, pixel(30, 0), black));
  EXPECT_FALSE(Near_Colour(shot, pixel(30, 0), black));
  Plot_Source = nullptr;
  Job_Loaded = false;
}

}  // namespace

namespace {

// What the screen shows of another program's main window: the text pane holds text, the plot
// pane red points and a black line inside its frame.  The panes are placed as the layer
// places them: a menu bar of 25 pixels, a status bar of 22, the text pane 0.35 of the rest;
// the frame spans 0.15 to 0.85 of the plot pane.
void Expect_Text_And_Live_Plot(const win::Image& shot) {
  ASSERT_GT(shot.width, 100);
  const int client = shot.height - 25 - 22, text_h = int(client * 0.35), plot_top = 25 + text_h;
  const int plot_h = client - text_h;
  int text = 0, red = 0, black = 0;
  for (int y = 25; y < plot_top; ++y)
    for (int x = 0; x < shot.width; ++x) text += shot.At(x, y).r + shot.At(x, y).g + shot.At(x, y).b < 200;
  const int x1 = int(0.15 * (shot.width - 1)) + 4, x2 = int(0.85 * (shot.width - 1)) - 4;
  const int y1 = plot_top + int(0.15 * (plot_h - 1)) + 4, y2 = plot_top + int(0.85 * (plot_h - 1)) - 4;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) {
      const win::Rgb c = shot.At(x, y);
      red += c.r > 200 && c.g < 90 && c.b < 90;
      black += c.r < 60 && c.g < 60 && c.b < 60;
    }
  EXPECT_GT(text, 100);
  EXPECT_GT(red, 50);
  EXPECT_GT(black, 50);
}

// The x of the menu bar's n-th entry (from 1): its texts are the dark columns of the bar,
// entries apart by wider gaps than the words of one entry.
int Menu_Entry_X(const win::Image& shot, int n) {
  std::vector<int> starts, ends;
  int last_dark = -100;
  for (int x = 0; x < shot.width; ++x) {
    bool dark = false;
    for (int y = 4; y < 21; ++y) dark |= shot.At(x, y).r + shot.At(x, y).g + shot.At(x, y).b < 200;
    if (!dark) continue;
    if (x - last_dark > 12) starts.push_back(x), ends.push_back(x);
    ends.back() = last_dark = x;
  }
  if (int(starts.size()) < n) return -1;
  return (starts[std::size_t(n - 1)] + ends[std::size_t(n - 1)]) / 2;
}

// The program run with the arguments in the folder, as a child process on the test display,
// its standard output and error in `out`, its home the folder.
pid_t Start_Program(const std::string& dir, const std::string& out, std::vector<std::string> args) {
  std::vector<std::string> command{"timeout", "60", HELVORIN_DESKTOP_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("HOME", dir.c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

pid_t Start_Program(const std::string& dir, const std::string& out, const char* job) {
  return Start_Program(dir, out, std::vector<std::string>{job});
}

bool Listing_Finished(const std::string& listing) {
  for (const std::string& line : desktop_test::File_Lines(listing))
    if (line.rfind(" => Run finished at:", 0) == 0) return true;
  return false;
}

void Copy_Example(const std::string& dir, std::initializer_list<const char*> files) {
  for (const char* file : files)
    std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/" + file, dir + file,
                               std::filesystem::copy_options::overwrite_existing);
}

// The program on the bundled example: the job runs its cycles with the live plot to its end,
// the window stays, and a click on Exit ends the program with status 0.
TEST(DesktopEndToEnd, BundledExample) {
  NEED_DISPLAY();
  win::Shut_Down();
  const std::string dir = test_scratch::Dir();
  Copy_Example(dir, {"nacl.pcr", "nacl.dat"});
  const std::string out = dir + "output.txt";
  const pid_t pid = Start_Program(dir, out, "nacl.pcr");
  auto finished = [&] { return Listing_Finished(dir + "nacl.out"); };
  bool stopped = false, ended = false;
  for (int i = 0; i < 250 && !stopped && !ended; ++i) {
    usleep(200000);
    stopped = win::Capture_Top_Window("Stop/Warning Box").width > 0;
    ended = finished();
  }
  ASSERT_TRUE(stopped || ended) << "the job neither ended nor stopped";
  usleep(500000);  // the last lines and the last plot reach the screen
  const win::Image shot = win::Capture_Top_Window("Helvorin Program");
  EXPECT_TRUE(win::Write_Png(shot, display_test::Capture_File("desktop_end_to_end")));
  // No dimension file: the factor 0.7 of the 1280 x 1024 screen, 896 x 716.8 rounded.
  EXPECT_EQ(shot.width, 896);
  EXPECT_EQ(shot.height, 717);
  Expect_Text_And_Live_Plot(shot);
  const std::vector<std::string> listing = desktop_test::File_Lines(dir + "nacl.out");
  ASSERT_GT(listing.size(), 4u);
  EXPECT_EQ(listing[3], "        ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **");

  // Every stage of a job is built: the bundled job runs to its end.
  ASSERT_FALSE(stopped) << "the bundled job stopped";
  int status = 0;
  {
    bool timed = false;
    for (const std::string& line : listing) timed |= line.find("CPU Time:") != std::string::npos;
    EXPECT_TRUE(timed);
    // A click of button 1 on the plot without dragging, then button 3: the whole pattern is
    // drawn again on its white ground, not in the zoom box's exclusive-or mode.
    const int client = shot.height - 25 - 22, plot_top = 25 + int(client * 0.35);
    const int plot_y = plot_top + (client - int(client * 0.35)) / 2;
    EXPECT_TRUE(display_test::Run_And_Wait(display_test::Xdotool(
        30, {"search", "--sync", "--onlyvisible", "--name", "^Helvorin Program$", "mousemove", "--window", "%1",
             std::to_string(shot.width / 2), std::to_string(plot_y), "click", "1", "sleep", "0.3", "click", "3",
             "sleep", "0.5"})));
    const win::Image clicked = win::Capture_Top_Window("Helvorin Program");
    EXPECT_TRUE(win::Write_Png(clicked, display_test::Capture_File("desktop_end_to_end_clicked")));
    Expect_Text_And_Live_Plot(clicked);
    int white = 0, dark = 0;
    for (int y = plot_top; y < shot.height - 22; ++y)
      for (int x = 0; x < clicked.width; ++x) {
        const win::Rgb c = clicked.At(x, y);
        white += c.r > 240 && c.g > 240 && c.b > 240;
        dark += c.r < 60 && c.g < 60 && c.b < 60;
      }
    EXPECT_GT(white, 10 * dark);
    const int exit_x = Menu_Entry_X(shot, 5);
    ASSERT_GT(exit_x, 0);
    display_test::Drive({"search", "--sync", "--onlyvisible", "--name", "^Helvorin Program$", "mousemove", "--window",
                         "%1", std::to_string(exit_x), "12", "click", "1"});
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(desktop_test::File_Lines(dir + ".helvorin_dir"), (std::vector<std::string>{dir, "nacl"}));
  }
  display_test::Stop_Drivers();
  // The engine's lines went to the text pane, not to the standard output.
  for (const std::string& line : desktop_test::File_Lines(out))
    EXPECT_EQ(line.rfind(" => This build of Helvorin cannot run the stage ", 0), std::string::npos) << line;
}

// A job that the engine stops (a space group that does not exist) shows its stop box; the
// user's OK brings back the window, its pane saying why, not the end of the program.  With
// the control file mended, Run runs the same job to its end, and Exit then ends the program
// with status 0.
TEST(DesktopEndToEnd, StoppedJobLeavesTheWindowForTheNext) {
  NEED_DISPLAY();
  win::Shut_Down();
  const std::string dir = test_scratch::Dir();
  Copy_Example(dir, {"nacl.pcr", "nacl.dat"});
  std::string pcr;
  for (const std::string& line : desktop_test::File_Lines(dir + "nacl.pcr")) pcr += line + "\n";
  const std::string good = pcr, symbol = "F m -3 m                 <--Space group symbol";
  ASSERT_NE(pcr.find(symbol), std::string::npos);
  pcr.replace(pcr.find(symbol), 8, "F m -3 s");
  Write_File(dir + "nacl.pcr", pcr);
  const pid_t pid = Start_Program(dir, dir + "output.txt", "nacl.pcr");
  bool stopped = false;
  for (int i = 0; i < 250 && !stopped; ++i) {
    usleep(200000);
    stopped = win::Capture_Top_Window("Stop/Warning Box").width > 0;
  }
  ASSERT_TRUE(stopped) << "no stop box";
  display_test::Press_Until_Gone("Stop/Warning Box", "Return");
  for (int i = 0; i < 250 && win::Capture_Top_Window("Stop/Warning Box").width > 0; ++i) usleep(200000);
  usleep(500000);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended with the job";
  const win::Image shot = win::Capture_Top_Window("Helvorin Program");
  EXPECT_TRUE(win::Write_Png(shot, display_test::Capture_File("desktop_stopped_job")));
  ASSERT_GT(shot.width, 100);

  Write_File(dir + "nacl.pcr", good);
  const int run_x = Menu_Entry_X(shot, 4);
  ASSERT_GT(run_x, 0);
  display_test::Drive({"search", "--sync", "--onlyvisible", "--name", "^Helvorin Program$", "mousemove", "--window",
                       "%1", std::to_string(run_x), "12", "click", "1"});
  bool finished = false;
  for (int i = 0; i < 300 && !finished; ++i) {
    usleep(200000);
    finished = Listing_Finished(dir + "nacl.out");
  }
  EXPECT_TRUE(finished) << "the mended job did not run to its end";
  usleep(500000);
  const int exit_x = Menu_Entry_X(shot, 5);
  display_test::Drive({"search", "--sync", "--onlyvisible", "--name", "^Helvorin Program$", "mousemove", "--window",
                       "%1", std::to_string(exit_x), "12", "click", "1"});
  waitpid(pid, &status, 0);
  display_test::Stop_Drivers();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The window taken from the program by another one: destroyed (xdotool windowclose) or its
// client killed (windowkill, the connection lost) in the middle of the cycles, the listing
// ends with a line that says so, every file is closed, the control file is as it was and the
// status is 1; destroyed once the job has ended, it is a close of the window, and the program
// ends as Exit ends it.  The profile-matching job runs some 75 cycles with the live plot.
TEST(DesktopEndToEnd, WindowTakenByAnotherProgram) {
  NEED_DISPLAY();
  win::Shut_Down();
  struct Case {
    const char* action;
    bool mid_run;
    int status;
    const char* last_line;  // of the listing (its start when the run finished)
    const char* error;      // the standard error's last line
  };
  const Case cases[] = {
      {"windowclose", true, 1, " => The program's window was destroyed by another program: the job stopped here.",
       "helvorin: the program's window was destroyed by another program; the program stops"},
      {"windowkill", true, 1, " => The connection to the X display was lost: the job stopped here.",
       "helvorin: the connection to the X display was lost; the program stops"},
      {"windowclose", false, 0, " => Run finished at:", nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.mid_run ? " during the cycles" : " after the job"));
    const std::string dir = test_scratch::Dir() + "case" + std::to_string(++n) + "/";
    std::filesystem::create_directories(dir);
    Copy_Example(dir, {"lactose_pm.pcr", "lactose_synchrotron.xye"});
    // The plot drawn after every cycle (Ls2 = 4).
    std::string pcr;
    for (const std::string& line : desktop_test::File_Lines(dir + "lactose_pm.pcr")) pcr += line + "\n";
    const std::string outputs = "   0   0   1   0   1   0   0   0   0   3  10";
    ASSERT_NE(pcr.find(outputs), std::string::npos);
    pcr.replace(pcr.find(outputs), outputs.size(), "   0   0   1   0   1   0   4   0   0   3  10");
    Write_File(dir + "lactose_pm.pcr", pcr);
    const std::string listing = dir + "lactose_pm.out", out = dir + "output.txt";
    const pid_t pid = Start_Program(dir, out, {"lactose_pm.pcr", "lactose_synchrotron.xye"});
    auto cycles = [&] {
      int k = 0;
      for (const std::string& line : desktop_test::File_Lines(listing)) k += line.rfind(" => CYCLE No.:", 0) == 0;
      return k;
    };
    bool ready = false;
    for (int i = 0; i < 1200 && !ready && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
      usleep(50000);
      ready = c.mid_run ? cycles() >= 3 : Listing_Finished(listing);
    }
    ASSERT_TRUE(ready) << (c.mid_run ? "the cycles did not start" : "the job did not end");
    // In the middle of the cycles the program (with the timeout that runs it, its process
    // group) is held while its window is taken, so that the job cannot end meanwhile.
    if (c.mid_run) kill(-pid, SIGSTOP);
    else usleep(500000);  // back in the window's loop
    EXPECT_TRUE(display_test::Run_And_Wait(
        display_test::Xdotool(30, {"search", "--sync", "--onlyvisible", "--name", "^Helvorin Program$", c.action})));
    if (c.mid_run) kill(-pid, SIGCONT);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    const std::vector<std::string> lines = desktop_test::File_Lines(listing);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(c.last_line, 0), 0u) << lines.back();
    if (c.mid_run) {
      EXPECT_FALSE(Listing_Finished(listing)) << "the job ended before its window was taken";
      std::ifstream in(dir + "lactose_pm.pcr", std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), pcr) << "the control file was changed";
    }
    const std::vector<std::string> said = desktop_test::File_Lines(out);
    if (c.error) {
      ASSERT_FALSE(said.empty());
      EXPECT_EQ(said.back(), c.error);
    } else {
      EXPECT_TRUE(said.empty()) << said.front();
      EXPECT_EQ(desktop_test::File_Lines(dir + ".helvorin_dir"), (std::vector<std::string>{dir, "lactose_pm"}));
    }
  }
}

}  // namespace

namespace {

// A close of the window while a job runs waits for the job's end, as Exit does; the status
// bar says so at once.
std::string Status_After_Close;
void Stage_Read_And_Close(std::optional<int> plot_request) {
  display_test::Ask_To_Close(fl_xid(Fl::first_window()));
  for (int i = 0; i < 200 && win::Status_Text() != "The program closes when the job ends"; ++i) {
    win::Show_Pending();
    usleep(20000);
  }
  Status_After_Close = win::Status_Text();
  desktop_test::Stage_Read(plot_request);
}

TEST_F(DesktopProgram, CloseDuringAJobWaitsForItsEnd) {
  NEED_DISPLAY();
  Run_Driver::Stages.Read_Control_File = &Stage_Read_And_Close;
  Write_File("name.pcr", "Title\n!Job\n 0 5\n");
  Write_File("name.dat", "");
  EXPECT_EQ(Gui_Main_Program({"name.pcr"}), 0);
  EXPECT_EQ(Status_After_Close, "The program closes when the job ends");
  EXPECT_EQ(desktop_test::Jobs, (std::vector<std::string>{"name:name.dat"}));
}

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
namespace {

// The engine's side of a job with the live plot, in place of the cycles: a 2theta pattern from
// 10 to 110 degrees, 100 over a triangular peak of 900 at 60, the calculated profile equal
// to it over a background of 100, reflections of two phases at 60 and 80, an excluded region
// from 100 to 105 holding a tall point.  Two cycles refresh the plot as the cycle loop does;
// what the pane then shows is kept.  The first job tells the test's pointer it may drag; the
// second closes the window as a window manager would.
struct Live_Job {
  win::Image shot;
  std::vector<win::Drawn_Text> texts;
  std::array<float, 4> ranges_at_start;  // as the job found them
};
std::vector<Live_Job> Live_Jobs;
std::string Live_Marker;

void Fill_Live_Pattern() {
  namespace rd = Run_Dimensions;
  using Engine_State::Pattern;
  for (auto* a : {&rd::TXV, &rd::Y, &rd::YC, &rd::BK}) a->allocate(1, 101, 1, 1, 0.0f);
  rd::REFS.allocate(1, 2, 1, 6, 1, 1, 0.0f);
  rd::IREFS.allocate(1, 2, 1, 1, 0);
  auto& pt = Pattern(1);
  pt = {};
  pt.NPTS = 101;
  pt.Plot_Low = 10;
  pt.Plot_High = 110;
  pt.Nex = 1;
  pt.Excluded_Regions[0] = {100.0f, 105.0f};
  Engine_State::Refinement_Controls.Pattern_To_Plot = 1;
  Engine_State::Job.Cry = 0;
  Engine_State::Job.Ipr[0] = 0;
  for (int i = 1; i <= 101; ++i) {
    const float x = 9.0f + float(i);
    rd::TXV(i, 1) = x;
    rd::YC(i, 1) = std::max(0.0f, 900.0f - 300.0f * std::abs(x - 60.0f));
    rd::BK(i, 1) = 100.0f;
    rd::Y(i, 1) = x == 102.0f ? 5000.0f : rd::YC(i, 1) + 100.0f;
  }
  for (int q = 1; q <= 2; ++q) {
    Engine_State::Phase_Pattern(q, 1) = {};
    Engine_State::Phase_Pattern(q, 1).NREF = 1;
    rd::REFS(q, 2, 1) = 40.0f + 20.0f * float(q);
    rd::IREFS(q, 1) = Reflection_Input::Pack_Irefs(1, 1, 1, 1, q);
  }
}

void Stage_Live_Read(std::optional<int> plot_request) {
  Live_Jobs.push_back({{}, {}, {Plot_X_Min, Plot_X_Max, Plot_Y_Min, Plot_Y_Max}});
  desktop_test::Stage_Read(plot_request);
}

void Stage_Live_Cycles(int&, int) {
  Fill_Live_Pattern();
  for (int cycle = 1; cycle <= 2; ++cycle) {
    Engine_State::Job.Current_Cycle = cycle;
    Engine_State::Pattern(1).Pattern_Chi2 = 3.0f / float(cycle);
    Run_IO::Refresh_Plot(cycle);
  }
  Live_Jobs.back().shot = win::Capture_Pane(win::Plot_Pane);
  Live_Jobs.back().texts = win::Texts_Drawn(win::Plot_Pane);
  if (Live_Jobs.size() == 1) Write_File(Live_Marker, "");
  else display_test::Ask_To_Close(fl_xid(Fl::first_window()));
}

// The plot's ranges for the pattern: x 10 to 110; y from 100 to 1000 with a margin of 72,
// so the plot units run from 100 - 216 to 1000 + 72.  The presentation area spans 0.15 to
// 0.85 of a pane of 640 x 303 pixels (a window of half the 1280 x 1024 screen, less the menu
// bar, status bar and text pane), user units 0 to 1 upwards.
constexpr double Live_Y_Low = -116, Live_Y_High = 1072;
win::Point Live_Pixel(double x, double y) {
  const double u = 0.15 + 0.7 * (x - 10) / 100, v = 0.15 + 0.7 * (y - Live_Y_Low) / (Live_Y_High - Live_Y_Low);
  return {u * 639, (1 - v) * 302};
}

TEST_F(DesktopProgram, LivePlotZoomedByARealDrag) {
  NEED_DISPLAY();
  Live_Jobs.clear();
  Live_Marker = dir_ + "plotted";
  Run_Driver::Stages.Read_Control_File = &Stage_Live_Read;
  Run_Driver::Stages.Refinement_Cycles = &Stage_Live_Cycles;
  Scenario.nph = 2;
  platform::Make_Directory("sub");
  Write_File("sub/name.pcr", "Title\n!Job\n 0 5\n");
  Write_File("sub/name.dat", "");
  Write_File("home/helvorin.dim", "shorten = 0.5\n");
  // Load's file dialog, once the pointer has chosen Load, takes the same control file.
  win::Queue_File_Answer({true, dir_ + "sub/name.pcr"});

  // Once the first job has drawn: a drag of button 1 inside the plot pane (which starts 187
  // pixels down the window), then a click on Load at the left of the menu bar.
  const std::vector<std::string> find{"search", "--sync", "--onlyvisible", "--name", "^Helvorin Program$"};
  std::vector<std::string> drag = find;
  drag.insert(drag.end(), {"mousemove", "--window", "%1", "192", "247", "mousedown", "1", "sleep", "0.3",
                           "mousemove", "--window", "%1", "320", "340", "sleep", "0.3", "mousemove", "--window", "%1",
                           "447", "428", "sleep", "0.3", "mouseup", "1", "sleep", "0.5", "mousemove", "--window", "%1",
                           "20", "12", "click", "1"});
  display_test::Start_Driver([&] {
    for (int i = 0; i < 300 && !platform::File_Exists(Live_Marker); ++i) usleep(100000);
    usleep(1000000);
    _exit(display_test::Run_And_Wait(display_test::Xdotool(30, drag)) ? 0 : 1);
  });
  EXPECT_EQ(Gui_Main_Program({"sub/name.pcr"}), 0);
  display_test::Stop_Drivers();
  ASSERT_EQ(Live_Jobs.size(), 2u);
  EXPECT_EQ(desktop_test::Jobs, (std::vector<std::string>{"name:name.dat", "name:name.dat"}));

  // The first job's plot, from the engine's arrays.
  const win::Image& shot = Live_Jobs[0].shot;
  EXPECT_TRUE(win::Write_Png(shot, display_test::Capture_File("desktop_live_plot")));
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 303);
  auto red = [](win::Rgb c) { return c.r > 200 && c.g < 90 && c.b < 90; };
  auto green = [](win::Rgb c) { return c.g > 100 && c.r < 90 && c.b < 90; };
  auto black = [](win::Rgb c) { return c.r < 60 && c.g < 60 && c.b < 60; };
  auto blue = [](win::Rgb c) { return c.b > 200 && c.r < 90 && c.g < 90; };
  for (double x : {20.0, 58.0, 60.0, 90.0}) EXPECT_TRUE(Near_Colour(shot, Live_Pixel(x, x == 60 ? 1000 : x == 58 ? 400 : 100), red)) << x;
  EXPECT_TRUE(Near_Colour(shot, Live_Pixel(35.5, 100), black));  // profile with its background
  EXPECT_TRUE(Near_Colour(shot, Live_Pixel(35.5, 100 - 144), blue));  // difference at Y_Min - 2 margins
  // Tick rows of 18 (a margin of 72 over 4): phase 1 from 82 to 46, phase 2 from 64 to 28.
  EXPECT_TRUE(Near_Colour(shot, Live_Pixel(60, 64), green));
  EXPECT_TRUE(Near_Colour(shot, Live_Pixel(80, 46), green));
  const win::Point masked = Live_Pixel(102.5, 100);
  EXPECT_FALSE(black(shot.At(int(std::lround(masked.x)), int(std::lround(masked.y)))));  // the mask hides the line
  int axis_dark = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < int(0.15 * 639); ++x) axis_dark += shot.At(x, y).r + shot.At(x, y).g + shot.At(x, y).b < 300;
  EXPECT_GT(axis_dark, 50);  // the y axis's numbers and caption
  std::map<win::Text_Role, std::string> texts;
  for (const auto& t : Live_Jobs[0].texts)
    if (t.role != win::Text_Role::X_Number && t.role != win::Text_Role::Y_Number) texts[t.role] = t.text;
  EXPECT_EQ(texts[win::Text_Role::X_Caption], "2Theta");
  EXPECT_EQ(texts[win::Text_Role::Y_Caption], "Intensity (arb. units)");
  EXPECT_EQ(texts[win::Text_Role::Title], "Cycle:  2     Chi2:  1.50    name.dat");

  // The drag, as the second job found the ranges: the corners' pixels (192, 60) and (447, 241)
  // of the pane in user units, then in plot units.
  const auto plot_x = [](double px) { return 10 + (px / 639 - 0.15) / 0.7 * 100; };
  const auto plot_y = [](double py) { return Live_Y_Low + (1 - py / 302 - 0.15) / 0.7 * (Live_Y_High - Live_Y_Low); };
  const std::array<float, 4>& zoom = Live_Jobs[1].ranges_at_start;
  EXPECT_NEAR(zoom[0], plot_x(192), 1e-3);
  EXPECT_NEAR(zoom[1], plot_x(447), 1e-3);
  EXPECT_NEAR(zoom[2], plot_y(241), 1e-2);
  EXPECT_NEAR(zoom[3], plot_y(60), 1e-2);
  // The Load run computed the whole pattern's ranges again.
  EXPECT_EQ(std::vector<float>({Plot_X_Min, Plot_X_Max, Plot_Y_Min, Plot_Y_Max}), std::vector<float>({10, 110, 100, 1000}));
  EXPECT_EQ(desktop_test::File_Lines(dir_ + "home/.helvorin_dir"), (std::vector<std::string>{dir_ + "sub/", "name"}));
  Plot_Source = nullptr;
}

// A click of button 1 whose release never reaches the program (over before the press is
// handled), then button 3: the whole pattern is drawn again in the normal mode (white ground,
// black calculated line, axes), not in the zoom box's exclusive-or mode. The title shows the
// cycle the refinement reached, not the NCY that the closing calculation leaves.
TEST_F(DesktopDisplay, RedrawAfterAClickIsNormalAndShowsTheCycleReached) {
  NEED_DISPLAY();
  ASSERT_TRUE(Open_Window());
  Fill_Live_Pattern();
  Run_IO::Data_File_Names(1) = "name";
  Run_IO::Data_File_Ext(1) = ".dat";
  Engine_State::Pattern(1).Pattern_Chi2 = 1.5f;
  Engine_State::Job.NCY = 20;
  Engine_State::Job.Current_Cycle = 20;  // as the closing calculation after convergence left it
  Least_Squares::Cycle_Reached = 8;
  Plot_Source = &Engine_Plot_Input;
  Job_Loaded = true;
  Plot_Initialised = false;
  Refresh_Plot(1);
  Plot_Event({win::Event_Kind::Mouse_Pressed, 1, 0.4, 0.4});
  Plot_Event({win::Event_Kind::Mouse_Pressed, 3, 0.4, 0.4});
  Plot_Event({win::Event_Kind::Pane_Expose});
  const win::Image shot = win::Capture_Pane(win::Plot_Pane);
  EXPECT_TRUE(win::Write_Png(shot, display_test::Capture_File("desktop_redraw_after_click")));
  int white = 0, black = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const win::Rgb c = shot.At(x, y);
      white += c.r > 240 && c.g > 240 && c.b > 240;
      black += c.r < 60 && c.g < 60 && c.b < 60;
    }
  EXPECT_GT(white, shot.width * shot.height / 2);
  EXPECT_LT(black, shot.width * shot.height / 10);
  const win::Placement& pl = win::Current_Placement();
  // Drawn from the window: the calculated profile as stored, 0 away from the peak.
  const win::Point calc = win::User_To_Pixel(pl, win::Plot_To_User(pl, {35.5, 0}), shot.width, shot.height);
  EXPECT_TRUE(Near_Colour(shot, calc, [](win::Rgb c) { return c.r < 60 && c.g < 60 && c.b < 60; }));
  std::string title;
  for (const auto& t : win::Texts_Drawn(win::Plot_Pane))
    if (t.role == win::Text_Role::Title) title = t.text;
  EXPECT_EQ(title, "Cycle:  8     Chi2:  1.50    name.dat");
  // A drag afterwards still zooms: the box's own state was ended with it.
  Plot_Event({win::Event_Kind::Mouse_Pressed, 1, 0.3, 0.3});
  Plot_Event({win::Event_Kind::Mouse_Released, 1, 0.6, 0.7});
  EXPECT_GT(Plot_X_Min, 10.0f);
  Plot_Source = nullptr;
  Job_Loaded = false;
  Least_Squares::Cycle_Reached = 0;
  Engine_State::Job.Current_Cycle = 0;
}

// The data-file dialog lists the data files of every bundled job (and the x, y, sigma and
// free-format GSAS kinds), keeping the kinds it listed before; other files stay hidden.
TEST_F(DesktopProgram, DataFileDialogListsTheBundledDataFiles) {
  NEED_DISPLAY();
  ASSERT_TRUE(Open_Window());
  const std::vector<std::string> data = {"PBSO4.CWN", "PBSO4.XRA", "NIST660CBI.gsas", "PG3_22048.gsa",
                                         "LaMnO3_50k.gsas", "nacl.dat", "run.xye", "bank.fxye", "a.xys",
                                         "b.uxd", "c.int", "d.acq", "e.udf", "f.csv", "g.xrdml"};
  platform::Make_Directory("pick");
  for (const std::string& name : data) Write_File("pick/" + name, "");
  Write_File("pick/job.pcr", "");
  Write_File("pick/notes.txt", "");
  Run_IO::Data_File_Names(1) = dir_ + "pick/";
  display_test::Press_Until_Gone("Select data file", "Escape");
  EXPECT_FALSE(Choose_Data_File());
  display_test::Stop_Drivers();
  std::vector<std::string> listed = win::Chooser_Files_Listed();
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = data;
  expected.push_back("../");  // the way up, as folders are listed
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

}  // namespace

}  // namespace desktop_display_test

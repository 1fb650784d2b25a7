// Message boxes, the file-open dialog and a numbered dialog, each driven once through the
// real window by synthetic input and otherwise answered through the layer.
#include <fstream>

#include "platform/tests/scratch.h"
#include "platform/window/tests/display/display_support.h"

namespace boxes_test {

namespace w = platform::window;

TEST(WindowBoxes, MessageBoxAnsweredWithTheKeyboardAndThroughTheLayer) {
  NEED_DISPLAY();
  // Enter presses the default button: the second of Yes / No.
  display_test::Press_Until_Gone("Stop/Warning Box", "Return");
  w::Answer a = w::Message_Box(w::Buttons::Yes_No, w::Icon::Question, 2, "Go on with the next job?", "Stop/Warning Box");
  EXPECT_EQ(a, w::Answer::No);
  w::Queue_Box_Answer(w::Answer::Ok);
  EXPECT_EQ(w::Message_Box(w::Buttons::Ok, w::Icon::Error, 1, "! Error opening the x.pcr file !", "Error Message"),
            w::Answer::Ok);
  const auto& shown = w::Boxes_Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Stop/Warning Box");
  EXPECT_EQ(shown[0].buttons, w::Buttons::Yes_No);
  EXPECT_EQ(shown[1].icon, w::Icon::Error);
  EXPECT_EQ(shown[1].text, "! Error opening the x.pcr file !");
  w::Shut_Down();
}

TEST(WindowBoxes, FileDialogConfirmedWithTheKeyboardMovesToTheFolder) {
  NEED_DISPLAY();
  std::string dir = test_scratch::Dir();
  std::ofstream(dir + "run1.pcr") << "title\n";
  std::string start = platform::Current_Directory();
  // The chooser opens on the start name in its folder: Enter confirms it.
  display_test::Press_Until_Gone("Select input PCR file", "Return");
  w::File_Choice c = w::Choose_File(w::Parse_Filter_Text("PCR files|*.pcr;*.new|"), dir + "run1.pcr", "Select input PCR file",
                                    w::File_Options{true, true});
  EXPECT_TRUE(c.confirmed);
  EXPECT_EQ(c.path, dir + "run1.pcr");
  EXPECT_TRUE(std::filesystem::equivalent(platform::Current_Directory(), dir));
  platform::Change_Directory(start);
  w::Shut_Down();
}

namespace {

// The sequential options dialog's design.
w::Dialog_Table Options_Dialog() {
  using C = w::Control_Kind;
  w::Dialog_Table t;
  t.number = 101;
  t.title = "Helvorin Sequential Options";
  t.width = 397;
  t.height = 130;
  t.face = "MS Sans Serif";
  t.point_size = 8;
  t.controls = {
      {1010, C::Group_Box, "Starting PCR File", 8, 8, 138, 32},
      {1007, C::Edit_Field, "", 14, 20, 126, 14},
      {1002, C::Push_Button, "Browse", 157, 20, 40, 14},
      {1006, C::Group_Box, "Data File Code", 9, 52, 208, 51},
      {1009, C::Edit_Field, "", 15, 64, 117, 14},
      {1008, C::Label, "Extension:", 15, 87, 36, 10},
      {1011, C::Edit_Field, "", 54, 84, 40, 14},
      {1012, C::Label, "First:", 149, 66, 18, 10},
      {1014, C::Integer_Spin, "", 169, 64, 40, 14, 0, 2147483647},
      {1013, C::Label, "Last:", 149, 86, 18, 10},
      {1015, C::Integer_Spin, "", 169, 84, 40, 14, 0, 2147483647},
      {1016, C::Group_Box, "Options", 232, 8, 154, 115},
      {1017, C::Check_Box, "Save PRF files", 238, 20, 140, 14},
      {1018, C::Check_Box, "Save HKL files of each phase", 238, 41, 140, 14},
      {1019, C::Check_Box, "Save MIC/STR/SIZ files of each phase", 238, 62, 140, 14},
      {1020, C::Check_Box, "Save DIS files of each phase", 238, 84, 140, 14},
      {1001, C::Check_Box, "Save CALC files", 238, 104, 140, 14},
      {1, C::Default_Button, "OK", 14, 108, 40, 14},
      {2, C::Push_Button, "Cancel", 68, 108, 40, 14},
  };
  return t;
}

std::vector<std::string> Centre_Of(int id) {
  w::Pixel_Rect r = w::Dialog_Control_Place(id);
  return {std::to_string(r.x + 8), std::to_string(r.y + r.h / 2)};
}

}  // namespace

TEST(WindowBoxes, NumberedDialogFieldsButtonsAndClose) {
  NEED_DISPLAY();
  ASSERT_TRUE(w::Load_Dialog(Options_Dialog()));
  ASSERT_TRUE(w::Show_Dialog());
  w::Image shot = w::Capture_Dialog();
  EXPECT_EQ(shot.width, 596);  // 397 x 130 dialog units of an 8-point face
  EXPECT_EQ(shot.height, 211);
  EXPECT_TRUE(w::Write_Png(shot, display_test::Capture_File("sequential_dialog")));

  // Values put and read back; the spin fields hold to their range.
  w::Dialog_Put_String(1007, "/data/ni");
  w::Dialog_Put_String(1014, "12");
  w::Dialog_Put_String(1015, "-5");
  EXPECT_EQ(w::Dialog_Get_String(1007), "/data/ni");
  EXPECT_EQ(w::Dialog_Get_Integer(1014), 12);
  EXPECT_EQ(w::Dialog_Get_Integer(1015), 0);
  w::Dialog_Put_String(1015, "99999999999");
  EXPECT_EQ(w::Dialog_Get_Integer(1015), 2147483647);
  EXPECT_FALSE(w::Dialog_Get_Check_Box(1018));

  // The pointer ticks a check box and presses OK: the button arrives as an event.
  std::vector<std::string> drive{"search", "--sync", "--onlyvisible", "--name", "^Helvorin Sequential Options$", "mousemove", "--window", "%1"};
  for (auto& s : Centre_Of(1018)) drive.push_back(s);
  drive.insert(drive.end(), {"click", "1", "mousemove", "--window", "%1"});
  for (auto& s : Centre_Of(1)) drive.push_back(s);
  drive.insert(drive.end(), {"click", "1"});
  display_test::Drive(drive);
  w::Event e = w::Next_Event();
  EXPECT_EQ(e.kind, w::Event_Kind::Dialog_Button);
  EXPECT_EQ(e.value, 1);
  EXPECT_TRUE(w::Dialog_Get_Check_Box(1018));
  EXPECT_FALSE(w::Dialog_Get_Check_Box(1017));

  // Closing the dialog's window is an event too, so nobody waits on a dialog that is gone.
  display_test::Ask_To_Close(fl_xid(Fl::first_window()));
  e = w::Next_Event();
  EXPECT_EQ(e.kind, w::Event_Kind::Dialog_Closed);
  EXPECT_EQ(e.value, 101);
  w::Unload_Dialog();
  EXPECT_FALSE(w::Dialog_Loaded());
  w::Shut_Down();
}

}  // namespace boxes_test

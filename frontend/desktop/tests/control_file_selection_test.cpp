// The desktop's start-up pieces and its Load command without a display: paths, the window
// factor, the working-directory memo, the control file from the command line, the file
// dialogs answered through the window layer, and the editor started without a shell.
#include "frontend/desktop/Control_File_Selection.h"
#include "frontend/desktop/tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace control_file_selection_test {

namespace {

namespace win = platform::window;
using namespace Desktop_Front_End;
using desktop_test::File_Lines;
using desktop_test::Write_File;

class Selection : public desktop_test::Desktop_Test {
 protected:
  void SetUp() override {
    desktop_test::Desktop_Test::SetUp();
    Path_Separator = "/";
    dir_ = platform::Current_Directory() + "/";
    Current_Dir = dir_;
    Run_IO::Job_Code.clear();
    Run_IO::Data_File_Names(1).clear();
    Run_IO::Data_File_Ext(1).clear();
  }
  std::string dir_;
};

TEST(DesktopPaths, SplitPathAndUnquote) {
  Path_Separator = "/";
  const struct {
    const char *path, *name, *dir;
  } cases[] = {{"/data/ni/run1.pcr  ", "run1.pcr", "/data/ni/"}, {"run1.pcr", "run1.pcr", ""}, {"sub/", "", "sub/"}};
  for (const auto& c : cases) {
    std::string name, dir;
    Split_Path(c.path, name, dir);
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
  }
  std::string same = "a/b/c.pcr", dir;
  Split_Path(same, same, dir);  // the output may be the input
  EXPECT_EQ(same, "c.pcr");
  EXPECT_EQ(Unquote("\"my job.pcr\""), "my job.pcr");
  EXPECT_EQ(Unquote("\"\""), "");
  EXPECT_EQ(Unquote("plain"), "plain");
}

TEST_F(Selection, WindowFactorFromTheDimensionFile) {
  const struct {
    const char* text;
    float factor;
  } cases[] = {{"MaxPOINT = 20000 !\n  Shorten the window\n shorten = 0.5 ! half\n", 0.5f},
               {"shorten = abc\n", 0.7f},
               {"shorten 0.5\nshorten = 0.4\n", 0.7f},  // the first such line decides
               {"shorten = 0\n", 0.7f},
               {"shorten = -1\n", 0.7f},
               {"nothing here\n", 0.7f}};
  for (const auto& c : cases) {
    Write_File("helvorin.dim", c.text);
    EXPECT_FLOAT_EQ(Window_Factor("helvorin.dim"), c.factor) << c.text;
  }
  EXPECT_FLOAT_EQ(Window_Factor("missing.dim"), 0.7f);
}

TEST_F(Selection, WorkingDirectoryMemo) {
  const std::string home = dir_ + "home";
  platform::Make_Directory(home);
  platform::Make_Directory("work");
  setenv("HOME", home.c_str(), 1);
  Set_System_Names();
  EXPECT_EQ(OS_Family, "UNIX");
  EXPECT_EQ(Run_IO::OS_Tag, "LIN");
  EXPECT_EQ(Settings_Dir, home + "/");
  EXPECT_EQ(Memo_File, home + "/.helvorin_dir");

  // No arguments and no memo: a memo is made and the directory stays.
  Open_Memo(false);
  EXPECT_TRUE(Memo_Open);
  EXPECT_TRUE(Current_Dir.empty());
  EXPECT_TRUE(platform::File_Exists(Memo_File));
  Current_Dir = dir_ + "work/";
  Run_IO::Job_Code = "ni";
  Write_Memo();
  platform::Close_Unit(Memo_Unit);
  EXPECT_EQ(File_Lines(Memo_File), (std::vector<std::string>{dir_ + "work/", "ni"}));

  // A memo from an earlier run: the program starts in its first line's directory, and the
  // pane's first line says which folder that is and where it came from.
  Write_File(Memo_File, "  " + dir_ + "work  \nni\n");
  Open_Memo(false);
  EXPECT_EQ(Current_Dir, dir_ + "work/");
  EXPECT_EQ(platform::Current_Directory(), dir_ + "work");
  EXPECT_EQ(Working_Folder_Line(),
            " => Working folder: " + dir_ + "work (that of the last job, kept in " + home + "/.helvorin_dir)");
  platform::Close_Unit(Memo_Unit);
  // A memo naming a folder that is gone leaves the program where it was started.
  platform::Change_Directory(dir_);
  Write_File(Memo_File, dir_ + "gone\nni\n");
  Open_Memo(false);
  EXPECT_EQ(platform::Current_Directory() + "/", dir_);
  EXPECT_EQ(Working_Folder_Line(), " => Working folder: " + dir_.substr(0, dir_.size() - 1));
  platform::Close_Unit(Memo_Unit);
  platform::Change_Directory(dir_ + "work");

  // With arguments: the current directory, and the memo emptied.
  Open_Memo(true);
  EXPECT_EQ(Current_Dir, dir_ + "work/");
  platform::Close_Unit(Memo_Unit);
  EXPECT_TRUE(File_Lines(Memo_File).empty());
}

TEST_F(Selection, ControlFileFromTheCommandLine) {
  platform::Make_Directory("sub");
  Write_File("sub/name.PCR", "");
  Write_File("sub/name.pcr", "Title\n!Job Npr\n 0 5\n");
  Write_File("sub/name.xys", "");
  Take_Control_File_Argument("sub/name.PCR", std::nullopt);
  EXPECT_EQ(Current_Dir, dir_ + "sub/");
  EXPECT_EQ(Run_IO::Job_Code, "name");
  EXPECT_EQ(Run_IO::Data_File_Names(1), "name");
  EXPECT_EQ(Run_IO::Data_File_Ext(1), ".xys");
  EXPECT_FALSE(Run_IO::Multi_Pattern_Job);

  // An absolute path stands as it is; "NPATT" in the first lines: no data-file search.
  Write_File(dir_ + "mp.pcr", "Title\nNPATT 2 1 1\n");
  Current_Dir = dir_ + "sub/";
  Take_Control_File_Argument("\"" + dir_ + "mp.pcr\"", std::nullopt);
  EXPECT_EQ(Current_Dir, dir_);
  EXPECT_EQ(Run_IO::Job_Code, "mp");
  EXPECT_TRUE(Run_IO::Multi_Pattern_Job);

  // A job code of 3 after "!Job": the job names no data file of its own.
  Write_File("sa.pcr", "Title\n!Job Npr\n -3 5\n");
  Take_Control_File_Argument("sa", std::nullopt);
  EXPECT_TRUE(Run_IO::Multi_Pattern_Job);
  EXPECT_EQ(Run_IO::Data_File_Names(1), "sa");

  // A data file given and found; one given and missing, guessed or asked for.
  Write_File("run.pcr", "Title\n!Job\n 0\n");
  Write_File("scan.xy", "");
  Take_Control_File_Argument("run.pcr", "scan.xy");
  EXPECT_EQ(Run_IO::Data_File_Names(1), "scan");
  EXPECT_EQ(Run_IO::Data_File_Ext(1), ".xy");
  // An extension longer than five letters is kept whole: the file is opened as given.
  Write_File("scan.xrdml2", "");
  Take_Control_File_Argument("run.pcr", "scan.xrdml2");
  EXPECT_EQ(Run_IO::Data_File_Ext(1), ".xrdml2");
  win::Queue_File_Answer({true, dir_ + "sub/name.xys"});
  Take_Control_File_Argument("run.pcr", "gone");
  EXPECT_EQ(Run_IO::Data_File_Names(1), "name");
  EXPECT_EQ(Run_IO::Data_File_Ext(1), ".xys");
  EXPECT_EQ(Current_Dir, dir_ + "sub/");
  platform::Change_Directory(dir_);
  Current_Dir = dir_;
  Take_Control_File_Argument("run.pcr", std::nullopt);  // no display: the dialog is cancelled
  EXPECT_TRUE(Run_IO::Data_File_Names(1).empty());
  EXPECT_TRUE(Run_IO::Data_File_Ext(1).empty());

  // A control file that cannot be opened: the box, and the start goes on.
  const std::size_t before = win::Boxes_Shown().size();
  Take_Control_File_Argument("absent.pcr", std::nullopt);
  ASSERT_EQ(win::Boxes_Shown().size(), before + 1);
  EXPECT_EQ(win::Boxes_Shown().back().text, "! Error opening the absent.pcr file !");
}

TEST_F(Selection, LoadCommand) {
  struct Case {
    std::string pcr;                 // text of run1.pcr (or run1.new when it starts with "new:")
    std::vector<std::string> files;  // other files present
    std::string name, ext;
    bool multi;
  };
  const Case cases[] = {
      {"Title\n!Job\n 0 5\n", {"run1.dat", "run1.xys"}, "run1", ".dat", false},
      {"Title\n! comment\nNPATT 2 1 1\nW_PAT 1 1\n 0 5\n", {"run1.dat"}, "run1", "", true},
      {"Title\n-3 5\n", {"run1.dat"}, "run1", "", false},
      {"Title\n2 5\n", {"run1.dat"}, "run1", "", false},
      {"Title\n3 5\n", {"run1.dat"}, "run1", "", false},
      {"Title\n-2 5\n", {"run1.xrdml"}, "run1", ".xrdml", false},
      {"Title\n0 5\n", {"run11.int"}, "run1", ".int", false},
  };
  for (const Case& c : cases) {
    SetUp();
    Write_File("run1.pcr", c.pcr);
    for (const std::string& f : c.files) Write_File(f, "");
    win::Queue_File_Answer({true, dir_ + "run1.pcr"});
    bool cancelled = true;
    Load_Control_File_Dialog(cancelled);
    EXPECT_FALSE(cancelled) << c.pcr;
    EXPECT_EQ(Run_IO::Job_Code, "run1") << c.pcr;
    EXPECT_EQ(Run_IO::Data_File_Names(1), c.name) << c.pcr;
    EXPECT_EQ(Run_IO::Data_File_Ext(1), c.ext) << c.pcr;
    EXPECT_EQ(Run_IO::Multi_Pattern_Job, c.multi) << c.pcr;
    EXPECT_EQ(Run_IO::Sequential_Run, 0);
    for (const std::string& f : c.files) platform::Delete_File(f);
    TearDown();
  }
}

TEST_F(Selection, LoadTakesTheNewFileAndCancels) {
  Write_File("run1.pcr", "Title\nold\n");
  Write_File("run1.new", "Title\n0 5\n");
  Write_File("run1.dat", "");
  win::Queue_File_Answer({true, dir_ + "run1.new"});
  bool cancelled = true;
  Load_Control_File_Dialog(cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(File_Lines("run1.pcr"), (std::vector<std::string>{"Title", "0 5"}));
  EXPECT_EQ(Run_IO::Job_Code, "run1");

  // No data file, and the data dialog closed: nothing to run.
  platform::Delete_File("run1.dat");
  win::Queue_File_Answer({true, dir_ + "run1.pcr"});
  win::Queue_File_Answer({false, ""});
  Load_Control_File_Dialog(cancelled);
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(Run_IO::Data_File_Names(1).empty());

  // The control-file dialog closed.
  win::Queue_File_Answer({false, ""});
  Load_Control_File_Dialog(cancelled);
  EXPECT_TRUE(cancelled);

  // A file that cannot be read: its boxes, and the job code still set.
  Write_File("empty.pcr", "");
  Write_File("empty.dat", "");
  const std::size_t before = win::Boxes_Shown().size();
  win::Queue_File_Answer({true, dir_ + "empty.pcr"});
  Load_Control_File_Dialog(cancelled);
  EXPECT_FALSE(cancelled);
  ASSERT_EQ(win::Boxes_Shown().size(), before + 2);
  EXPECT_EQ(win::Boxes_Shown().back().text, "! Error reading the empty.pcr file !");
  EXPECT_EQ(Run_IO::Job_Code, "empty");
}

TEST_F(Selection, EditorStartedWithoutAShell) {
  // A stand-in editor on PATH that records its arguments one to a line.
  platform::Make_Directory("bin");
  Write_File("bin/quillet", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + dir_ + "args.txt\"\n");
  platform::Run_Program({"chmod", "+x", "bin/quillet"});
  const std::string saved_path = platform::Get_Environment("PATH");
  setenv("PATH", (dir_ + "bin:" + saved_path).c_str(), 1);
  Job_Loaded = true;
  Run_IO::Job_Code = "my job;touch hacked";
  Edit_Control_File();
  for (int i = 0; i < 200 && File_Lines("args.txt").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(File_Lines("args.txt"), (std::vector<std::string>{"my job;touch hacked.pcr"}));
  EXPECT_FALSE(platform::File_Exists("hacked"));

  // No editor at all: one box says so.
  setenv("PATH", (dir_ + "nothing").c_str(), 1);
  const std::size_t before = win::Boxes_Shown().size();
  Edit_Control_File();
  setenv("PATH", saved_path.c_str(), 1);
  ASSERT_EQ(win::Boxes_Shown().size(), before + 1);
  EXPECT_EQ(win::Boxes_Shown().back().text,
            "The control-file editor quillet could not be started for my job;touch hacked.pcr");
  Job_Loaded = false;
}

}  // namespace

}  // namespace control_file_selection_test

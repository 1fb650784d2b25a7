// The supercell tool's main program and the pieces of it that stand alone: the input and
// report names, the settings lookup and write-back, the CPU-time block.
#pragma once

#include <string>
#include <vector>

namespace supercell_main {

// Runs the whole tool on the program's command line; returns the exit status (0 at the
// normal end and for "no solution", non-zero for every error).  allow_window false keeps
// the text form even when a display could be opened.
int Supercell_Main(bool allow_window = true);

// The usage that -h and --help print.
std::vector<std::string> Usage_Lines();

// Input and report names from the argument text (not blank).
void Names_From_Command(const std::string& command, std::string& input, std::string& report);
// Report name of a file chosen in the dialog: the name up to its last "." and ".sup".
std::string Report_Name_Of_Choice(const std::string& name);

struct Settings {
  std::string file = "yvq.set";
  std::string last_directory;
  bool read = false;  // a settings file was found and read
  int key_line = 0;   // line of the key, from 1; 0 when not found
};
// Looks up LastDirectory in <suite directory>/yvq.set (nothing when the directory is blank).
Settings Settings_Lookup(const std::string& suite_directory);
// Rewrites the key line with the last directory; every other line stays whole.
void Settings_Write_Back(const Settings& s);

// The CPU-time summary: the block of three lines twice, as the window shows it.
std::vector<std::string> Cpu_Time_Lines(float seconds);

}  // namespace supercell_main

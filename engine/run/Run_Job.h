// The run driver: one refinement job from the opening of its files to the closing of its
// listings, in a fixed order of stages.  Both builds call Run_Job, once per job (a
// sequential series calls it once per data file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Run_Driver {

// The stages Run_Job calls, by the arguments it passes.  The table starts with the engine's
// own routines; a test may put its own stages in, and must put the table back.
struct Job_Stages {
  void (*Read_Control_File)(std::optional<int> plot_request);
  void (*Setup_Run)();
  void (*Refinement_Cycles)(int& abort_flag, int parameter_count);
  void (*Write_Final_Results)(int phase_bound);
  void (*Simulated_Annealing_Run)(int phase, int nre);
  void (*Monte_Carlo_Search)(int phase);
};
extern const Job_Stages Engine_Stages;
extern Job_Stages Stages;

// Runs the job named by Run_IO::Job_Code.  plot_request is handed to the control-file
// reader (1: the cycles redraw the plot).  A failure ends the process through
// Stop_With_Message.
void Run_Job(std::optional<int> plot_request = std::nullopt);

// True when the last job's cycles ended abnormally (a parameter with a zero diagonal, an
// unrecoverable divergence): its end lines are written but not its final outputs, and a
// front end must not report it as a success.  Also true when the refined parameters could
// not be saved to the control file.
extern bool Last_Job_Abnormal;

// The START and END screen lines: the label, then day/month/year and the time with its
// milliseconds from the texts of Get_Date_Time.
std::string Run_Date_Line(std::string_view label, std::string_view date, std::string_view time);

// Wall-clock time (Wall_Clock_Ns) at which the current job started.
extern std::int64_t Job_Start_Time;

// The stop/finish poll that a desktop front end binds to Run_IO::Check_Stop_Request: reads
// the first line of "helvorin.tmp" (in the HELVORIN directory, or the current one) when the
// file was written after the job started.  "HELVORIN STOP REQUIRED" ends the program;
// "HELVORIN FINISH REQUIRED" sets the cycle past the last one, so the loop ends after the
// current cycle and the job writes its final outputs.  The file is never changed.
void Poll_Stop_Request(int& cycle);
// The last request line read.
extern std::string Last_Request_Line;

}  // namespace Run_Driver

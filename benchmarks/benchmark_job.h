// A control-file job of a benchmark, read and set up in the current directory the way the run
// driver does it, with the dimensions the benchmark asks for.
#pragma once

#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/threads.h"
#include "platform/units.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace benchmark_job {

// Field `field` (from 0, split by blanks) of `line` replaced by `text`, right-aligned where the
// field ended, so that the columns stay where they were; false when there is no such field or
// the text does not fit with a blank before it.
inline bool Replace_Field(std::string& line, int field, const std::string& text) {
  std::size_t begin = 0, end = 0, previous_end = 0;
  for (int f = 0; f <= field; ++f) {
    previous_end = end;
    begin = line.find_first_not_of(' ', end);
    if (begin == std::string::npos) return false;
    end = std::min(line.find(' ', begin), line.size());
  }
  const std::size_t room = end - previous_end;
  if (text.size() + 1 > room) return false;
  line.replace(previous_end, room, std::string(room - text.size(), ' ') + text);
  return true;
}

// A fresh directory `<name>_<pid>` under the temporary directory, made the current one; every
// such directory is removed when the benchmark program ends.
inline std::filesystem::path Enter_Scratch_Directory(const std::string& name) {
  namespace fs = std::filesystem;
  struct Made {
    std::vector<fs::path> dirs;
    ~Made() {
      std::error_code ec;
      fs::current_path(fs::temp_directory_path(ec), ec);
      for (const auto& d : dirs) fs::remove_all(d, ec);
    }
  };
  static Made made;
  const fs::path dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  made.dirs.push_back(dir);
  fs::current_path(dir);
  return dir;
}

struct Job_Files {
  std::string title, code, data_name, data_ext;
};

struct Dimensions {
  int points = 0, reflections = 0, parameters = 0, overlap = 0;
};

// Reads `<code>.pcr` (a single-pattern job on its data file) and sets the run up: false when the
// control file was refused.
inline bool Load_Job(const Job_Files& files, const Dimensions& size) {
  namespace RD = Run_Dimensions;
  using Engine_State::Job;
  using Engine_State::Pattern;
  RD::NPATT = 1;
  Pattern(1).Pattern_Flag = 1;
  Refinement_Codes::Clear_Work_Arrays();
  Pattern(1).Job = 1;
  Job.Ioc[0] = 0;
  Control_File::W_PAT[0] = 1.0f;
  Control_File::PCR_Title = files.title;
  Run_IO::Job_Code = files.code;
  Run_IO::Data_File_Names(1) = files.data_name;
  Run_IO::Data_File_Ext(1) = files.data_ext;
  RD::MaxPOINT = size.points;
  RD::MaxREFLX = size.reflections;
  RD::MaxPARAM = size.parameters;
  RD::MaxOVERL = size.overlap;
  // The set-up reads the dimensions again from the dimension file (standard values without one).
  std::ofstream("helvorin.dim") << "MaxPOINT = " << RD::MaxPOINT << " !\nMaxREFLX = " << RD::MaxREFLX
                                 << " !\nMaxPARAM = " << RD::MaxPARAM << " !\nMaxOVERL = " << RD::MaxOVERL << " !\n";
  RD::Allocate_Arrays();
  Setup_Run::Start_Setup();
  const platform::Open_Options w{platform::File_Status::Replace, platform::File_Action::Write};
  platform::Open_Unit(7, "bench.out", w);
  platform::Open_Unit(8, "bench.sum", w);
  platform::Open_Unit(1, files.code + ".pcr", {platform::File_Status::Old, platform::File_Action::Read});
  Control_File::Read_Control_File(std::nullopt);
  if (QZTV_Strings::FindFMT_Status != 0) return false;
  Setup_Run::Setup_Run();
  platform::Close_Unit(1);
  return QZTV_Strings::FindFMT_Status == 0;
}

// The threads of the work a benchmark measures, set by the benchmark (else it would run on what
// the process or the benchmark before it left): its argument `arg`, 0 for every core.
inline void Use_Threads(benchmark::State& state, int arg) {
  const int t = int(state.range(arg));
  platform::Set_Thread_Count(t > 0 ? t : int(std::max(1u, std::thread::hardware_concurrency())));
  state.counters["threads"] = platform::Thread_Count();
}

}  // namespace benchmark_job

// The logical units whose meaning is the same in every subsystem of the engine, named once.
// Every routine that writes its part of the job's listing writes it on Out_Unit; a file that
// has its own unit only while one routine writes it keeps a local name for it beside that
// routine (the .sum listing, the exchange files, the plot files).
#pragma once

namespace Engine_Units {

// The .out listing of the job, opened by the run driver and written by every subsystem.
inline constexpr int Out_Unit = 7;
// The control file rewritten with the refined values: written whole beside the control file
// (its ".partial" name) and renamed into place once complete.
inline constexpr int Control_Rewrite_Unit = 19;

}  // namespace Engine_Units

// The engine's job state: everything a job reads from its control file or works out while it
// runs, held in fixed-size records by owner, so that a subsystem adds its fields to the
// record they belong to:
//
//   Job               one record for the job (the job line and job-wide results)
//   Pattern(p)        p = 1..80, one record per diffraction pattern
//   Phase(n)          n = 1..16, one record per phase
//   Phase_Pattern(n, p)  what a phase has in one pattern
//   Atom(i)           i = 1..830, the atoms of all phases, phase by phase
//
// Fields keep the short names of the control file and the listings (Cry, NCY, ...).  The
// arrays whose size follows the run dimensions live in Run_Dimensions (engine/dimensions);
// the job's code and file names, which the job-file opener reads, in Run_IO
// (engine/services).  Nothing here is allocated per job: the control-file reader sets the
// fields at every read.
#pragma once

#include "engine/services/Engine_Limits.h"
#include "platform/array.h"

#include <string>

namespace Engine_State {

struct Job_Record {
  int Nph = 0;  // phases in use
  // Job-line fields: Cry selects the job's main stage by its magnitude (2 Monte-Carlo
  // search, 3 simulated annealing, any other the least-squares cycles; > 0 integrated
  // intensities); Nre is handed to the simulated annealing.
  int Cry = 0;
  int Nre = 0;
  int NCY = 0;            // number of cycles
  int N_Refined_Par = 0;  // count of refined parameters
  // Set by the extinction routines when they fix a reflection's correction to 1.0; the
  // text keeps the last such warning line (120 characters).  Cleared at the start of a job.
  bool Ext_Warning_Flag = false;
  std::string Ext_Warning_Text;
};

struct Pattern_Record {
  // Chi-square (Rwp/Rexp)^2 over the non-excluded points, after the last cycle.
  float Pattern_Chi2 = 0.0f;
};
struct Phase_Record {};
struct Phase_Pattern_Record {};
struct Atom_Record {};

extern Job_Record Job;
extern platform::Array1<Pattern_Record> Pattern;              // 1..80
extern platform::Array1<Phase_Record> Phase;                  // 1..16
extern platform::Array2<Phase_Pattern_Record> Phase_Pattern;  // (1..16, 1..80)
extern platform::Array1<Atom_Record> Atom;                    // 1..830

}  // namespace Engine_State

// Whether a refinement ends at a minimum of its chi2.
//
// A job is run in this process by the run driver with the cycles as the job asks them; when they
// end normally, a stage put after them takes the refined parameters where the run left them,
// their names and the standard deviations of the last solution, and for each parameter works out
// the chi2 of the job with that parameter alone moved by -1, -0.1, +0.1 and +1 standard
// deviation and everything else held (the other parameters, the intensities a profile matching
// extracted, the peak windows): each point one pass of the cycles over the patterns and the
// cycles' own chi2, the move applied by the cycle listing as it applies a solved shift (with no
// relaxation). A point lower than the end beyond the rounding of the printed chi2 means that
// the run stopped away from the lowest chi2 along that parameter. A parameter held at a bound of
// its range where it has no derivative (an axial-divergence width at 0) is moved instead by +0.1
// and +1 of the step the cycles try it inside the range with (its moves' "steps" are of that
// step), and its -1 and -0.1 are the end's chi2.
//
// Beside it, the listing check: "Convergence reached" must not follow a cycle whose printed chi2
// rose above the one before.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace minimum_check {

// The job: its control file (in `dir`) and the data file given on the command line (empty: the
// control file names its own), with every further file it reads (in `data_dir`, or `dir` when
// empty), all copied into the test's scratch directory.
struct Job_Files {
  std::string dir, job, data;
  std::vector<std::string> files = {};
  std::string data_dir = {};
  // A parameter (its engine name) whose chi2 is also worked out on a grid of moves, in standard
  // deviations, with everything else held as for the check's moves (none: no grid).
  std::string along = {};
  std::vector<double> along_steps = {};
  // Profile-matching reflections (h, k, l, both lines of a doublet) whose intensities are put at
  // their floor where the run ends, before the check: an end stopped there, to try the check on.
  std::vector<std::array<int, 3>> at_floor = {};
};

// A moved point whose chi2 is below the end's.  Beside the parameters, a profile matching's
// intensity held at its floor (a millionth of the largest of its phase, or less) under counts
// well above the calculated pattern is one too: the moves of the parameters never see it, and a
// reflection left at nothing under its own peak is a run stopped away from its minimum.  Its
// name is "I(h k l) ph<phase> pat<pattern>", `steps` how many deviations the net counts under its
// peak are above the calculated ones (in the misfit of the whole pattern), `chi2` the end's less
// what lifting a flat peak over its width to those counts lowers the residual by.
struct Lower_Point {
  std::string name;   // the engine's name of the parameter
  double steps = 0.0;  // the move, in standard deviations
  double chi2 = 0.0;
  bool floor_intensity = false;
};

struct Outcome {
  bool checked = false;       // the cycles ended normally with parameters refined
  std::string cycles_end;     // how the cycles ended, in words
  double end_chi2 = 0.0;      // at the end point
  double end_chi2_again = 0.0;  // at the end point after every move (the same, or the moves leaked)
  double tolerance = 0.0;     // how far below the end a moved point may lie
  double end_residual = 0.0;  // the weighted residual sum of the powder patterns at the end (0: none)
  double covariance_scale = 0.0;  // the factor of the inverse normal matrix in the deviations
  std::vector<std::string> names;
  std::vector<double> esds;   // of each parameter, in the units it is refined in
  std::vector<double> values;  // of each parameter at the end
  std::vector<std::array<double, 4>> moved;  // chi2 of each parameter at -1, -0.1, +0.1, +1 esd (0: not moved)
  std::vector<Lower_Point> lower;
  std::vector<std::string> unmoved;  // parameters whose moves changed nothing (no deviation, or no move inside the range)
  // Moves that took a Gaussian variance below 0 where the end had none: the pass repairs it,
  // and the cycles never end at such a point (a fit of widths the model does not give), so
  // its chi2 is reported here and not held against the end.
  std::vector<Lower_Point> repaired;
  std::vector<std::string> screen;  // the screen lines of the run up to the end of the cycles
  std::vector<double> cycle_chi2;   // the chi2 of each cycle listed, as its listing had it
  std::vector<int> listed_cycles;   // the cycle each of those listings named
  int converged_at = 0;             // the cycle the convergence line names (0: none)
  std::vector<double> along_chi2;   // the chi2 at each move of the grid, in the end's units
};

// Runs the job and the check of its end point.
Outcome Check_Job(const Job_Files& files);

// Convergence declared at a cycle whose chi2 rose above the cycle's before beyond the rounding
// of the printed chi2, described (empty: none).
std::string Rise_Before_Convergence(const Outcome& o);

// The names of the parameters with a lower point, each once, in the order of the parameters,
// then those of the intensities at their floor.
std::vector<std::string> Flagged_Names(const Outcome& o);
// A line per lower point: the name, the move and both chi2 values.
std::string Describe(const Outcome& o);

// Every "Convergence reached" line of a run's screen lines that follows a cycle whose printed
// chi2 is above the one printed for the cycle before beyond the rounding of the printed chi2 (the
// check's tolerance: with four digits printed, any rise of the last), described: the same check
// on a run of the console program.
std::vector<std::string> Convergence_After_Rise(const std::vector<std::string>& lines);

}  // namespace minimum_check

// The control file of a one-phase neutron job read as the run driver reads it (from the first
// line to the last, the job state cleared and the run-dimension arrays made on the way), with
// the dimensions of a large pattern: a triclinic phase of `atoms` atoms, the first 50 of them
// refined.  The time per atom is the figure of the atom lines; the difference of the two sizes
// shows it apart from the fixed part of the read.
#include "benchmarks/benchmark_job.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The machine is shared: the least of the repeats is the figure to compare.
double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Only the atom count line and the two lines written for each atom depend on `atoms`; the text
// before and after them is fixed, so two sizes differ in their reading time by the atom lines
// alone.
std::string Control_File_Text(int atoms) {
  std::ostringstream f;
  f << "COMM Triclinic benchmark phase, neutrons\n"
       "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
       "   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
       "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
       "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
       " 1.594000 1.594000  0.00000   60.000 10.0000  0.0000  0.0000    0.00    0.0000  0.0000\n"
       "   1  0.10  1.00  1.00  1.00  1.00     5.0000   0.001150   120.0000   0.000   0.000\n"
       "     218    !Number of refined parameters\n"
       "   0.01200    81.00  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n"
       "    300.0000    -20.0000      8.0000      2.0000     -1.0000      0.5000\n"
       "    21.00    31.00    41.00    51.00    61.00    71.00\n"
       "Triclinic\n"
       "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n";
  char line[200];
  // The count written here has to equal the number of atom line pairs that the loop below writes.
  std::snprintf(line, sizeof line, "%4d   0   0 0.0 0.0 1.0   0   0   0   0   0          0.0   0   5   0\n", atoms);
  f << line << "P 1                 <--Space group symbol\n";
  const char* types[] = {"FE", "SI", "O", "C"};
  // Codes go up in tens and those of the cell lines end at 171, so the atoms start at 181.
  int code = 181;
  for (int a = 1; a <= atoms; ++a) {
    // The fractional part of a multiple of an irrational-like step spreads the atoms over the cell
    // without random numbers, so the text is the same in every run: atom 2 gets x = 1.236068 - 1 =
    // 0.236068.
    const double x = (a * 0.618034) - int(a * 0.618034), y = (a * 0.414214) - int(a * 0.414214),
                 z = (a * 0.732051) - int(a * 0.732051);
    std::snprintf(line, sizeof line, "%6s %4s %9.5f%9.5f%9.5f%9.5f%9.5f   0   0   0    0\n",
                  ("A" + std::to_string(a)).c_str(), types[a % 4], x, y, z, 0.4 + 0.01 * (a % 50), 1.0);
    f << line;
    // Four codes an atom: atom 1 takes 181, 191, 201 and 211, atom 2 starts at 221. With 20 atoms
    // all of them get codes, with 200 the last 150 get the zero line, which keeps two lines for
    // each atom.
    if (a <= 50) {
      std::snprintf(line, sizeof line, "                 %7.2f  %7.2f  %7.2f  %7.2f     0.00\n", code + 0.0,
                    code + 10.0, code + 20.0, code + 30.0);
      code += 40;
    } else {
      std::snprintf(line, sizeof line, "                    0.00     0.00     0.00     0.00     0.00\n");
    }
    f << line;
  }
  // The six cell values have six different codes, 121 to 171, so that no two of them are tied
  // together.
  f << " 0.20400E+01   0.50000   0.00000   0.00000   0.00000   0.00000       0\n"
       "    11.00  2151.00     0.00     0.00     0.00     0.00\n"
       "   0.15200  -0.20000   0.15000   0.010000   0.000000   0.000000   0.000000    0\n"
       "    91.00   101.00   111.00  2161.00     0.00     0.00     0.00\n"
       "    6.50200    7.00000    8.00000   88.00000   95.00000   91.00000\n"
       "   121.00   131.00   141.00   151.00   161.00   171.00\n"
       "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
       "     0.00     0.00     0.00     0.00     0.00     0.00\n"
       "      5.000       120.000       1\n";
  return f.str();
}

void BM_Read_Control_File(benchmark::State& state) {
  namespace RD = Run_Dimensions;
  using Engine_State::Job;
  using Engine_State::Pattern;
  const int atoms = int(state.range(0));
  // This comes before any file is opened, since the relative names below are resolved in the
  // directory it makes current.
  benchmark_job::Enter_Scratch_Directory("helvorin_control_file_bench_" + std::to_string(atoms));
  std::ofstream("bench.pcr") << Control_File_Text(atoms);
  std::ofstream("helvorin.dim") << "MaxPOINT = 102001 !\nMaxREFLX = 3000 !\nMaxPARAM = 228 !\nMaxOVERL = 200 !\n";
  // Screen messages go to a file while the reads are timed, so they do not mix with the
  // benchmark's report; unit 6 is put back at the end.
  platform::Open_Unit(60, "screen.txt", {platform::File_Status::Replace, platform::File_Action::Write});
  Run_IO::Screen_Unit = 60;
  const platform::Open_Options w{platform::File_Status::Replace, platform::File_Action::Write};
  platform::Open_Unit(7, "bench.out", w);
  platform::Open_Unit(8, "bench.sum", w);
  for (auto _ : state) {
    // Set again before every read, because the read changes the job state; these assignments, the
    // set-up and the opening of the file are part of the measured time.
    RD::NPATT = 1;
    Pattern(1).Pattern_Flag = 1;
    Pattern(1).Job = 1;
    Job.Ioc[0] = 0;
    Control_File::W_PAT[0] = 1.0f;
    Control_File::PCR_Title = "control file benchmark";
    Run_IO::Job_Code = "bench";
    Run_IO::Data_File_Names(1) = "bench";
    Run_IO::Data_File_Ext(1) = ".dat";
    Setup_Run::Start_Setup();
    platform::Open_Unit(1, "bench.pcr", {platform::File_Status::Old, platform::File_Action::Read});
    Control_File::Read_Control_File(std::nullopt);
    platform::Close_Unit(1);
    // Checked after unit 1 is closed. The library needs the loop left after an error, and `break`
    // rather than `return` lets the closing lines below still run.
    if (QZTV_Strings::FindFMT_Status != 0) {
      state.SkipWithError("the control file was refused");
      break;
    }
  }
  platform::Close_Unit(7);
  platform::Close_Unit(8);
  platform::Close_Unit(60);
  Run_IO::Screen_Unit = 6;
  state.counters["atoms"] = atoms;
  // The inverted rate is time divided by atoms times iterations, the fixed part of the read
  // included: 10 reads of 200 atoms in 1 s give 0.5 ms.
  state.counters["per_atom"] =
      benchmark::Counter(double(atoms) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The atom lines alone cost the difference of the two minimum times divided by 180 atoms, of which
// 30 carry codes and 150 do not.
BENCHMARK(BM_Read_Control_File)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", Least)->ReportAggregatesOnly(true);

}  // namespace

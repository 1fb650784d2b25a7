// Output options and run control: the .sym and .rpa files of the job, the run record, the
// output options and data format of every profile pattern with its instrument lines, and the
// number of cycles, relaxation factors and convergence value.
#include "engine/data/Data_Formats.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Run.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Setup_Run {

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Refinement_Controls;
using Run_Dimensions::NPATT;

// The units of the outputs of the end of the run, as their open messages name them.
constexpr int Seq_File_Unit = 35, Sav_File_Unit = 11, Bac_File_Unit = 12, Prf_File_Unit = 17, Control_Copy_Unit = 19;

// Write_Run_Record is the caller of this, and it runs only when Job.Rpa >= 1, after
// Write_Output_Options has opened the job file and tested the open.
void Rpa(std::string_view line) { platform::Write_Line(Rpa_Unit, line); }

// Patterns count from 1 and the per-pattern arrays of Job from 0: pattern 1 gives index 0. The
// cast is unsigned, so p must be at least 1, or the index wraps to a huge number.
std::size_t I(int p) { return std::size_t(p - 1); }

void Write_Pattern_Output_Options(int p) {
  const std::size_t i = I(p);
  const auto& pt = Pattern(p);
  if (Job.Ipr[i] != 0) Out(" => Output Obs and Calc intensities on last cycle");
  // The cases exclude one another, so one value gives at most one line. A value of 4 prints
  // nothing here, though Refuse_End_Outputs_Over_Data_Files counts 2 to 4 as writing a .bac file.
  switch (Job.Ppl[i]) {
    case 1: Out(" => Generate line printer plot"); break;
    case 2: Out(" => Generate bacground file *.bac"); break;
    case 3: Out(" => Difference curve in file *.bac "); break;
    default: break;
  }
  if (pt.Prf != 0) Out(" => Generate file *.PRF for plot");
  if (Job.Ioc[i] != 0) Out(" => Output Integrated Intensities");
  if (Job.Ls1[i] != 0) Out(" => Print reflection list");
}

// Not a pure listing step: it can change Job.Ls3, so it must come before any later use of that
// flag.
void Write_Data_Format_And_Lists(int p) {
  const std::size_t i = I(p);
  auto& pt = Pattern(p);
  Write_Both("");
  if (const auto* format = Profile_Data_Input::Find_Data_Format(pt.Ins)) {
    Write_Both(platform::Format("(A,I3)", std::string(format->listing), p));
  } else {
    // An unknown Ins does not end the run here: the message goes to the summary unit alone, and
    // the remaining lines of the pattern are still written.
    platform::Write(Sum_Unit, "(A,I3)", " => Invalid instr parameter for pattern:", p);
  }
  // With a single phase there is nothing to merge, so the flag is cleared in the shared state and
  // not just left unlisted. The run record is written earlier and keeps the value from before:
  // with one phase and Ls3 = 1 it shows 1, while no merged list is announced here.
  if (Job.Nph == 1) Job.Ls3[i] = 0;
  if (Job.Ls3[i] != 0) Out(" => Print merged reflection list");
  if (Job.Ls2[i] == 1) Out(" => Print corrected data");
  if (std::abs(Job.Ls2[i]) == 4) Out(" => Plot pattern at each cycle");
  if (pt.Ana == 1) platform::Write_Line(Sum_Unit, " => Analysis of refinement at the end");
  Write_Instrument_Lines(p);
}

// One pattern is enough to hold the whole run to a single cycle, because NCY is shared: jobs 0 and
// 2 together give NCY = 1, while jobs 1 and -4 with Cry = 0 leave it as it was. Cry of 2 or more
// forces 1 whatever the jobs are.
void Write_Cycles_And_Relaxation() {
  for (int p = 1; p <= NPATT; ++p) {
    const int job = Pattern(p).Job;
    if ((std::abs(job) >= 2 && std::abs(job) != 4) || Job.Cry >= 2) Job.NCY = 1;
  }
  Out("");
  Out(platform::Format("(A,I4)", " => Number of cycles: ", Job.NCY));
  const auto& r = Refinement_Controls;
  Out(platform::Format("(A,A,F5.2)", " => Relaxation factors ==>", "    for coordinates: ", r.R_at));
  Out(platform::Format("(A,F5.2)", " => for anisotropic temperature factors: ", r.R_an));
  if (Job.Cry == 0) {
    Out(platform::Format("(A,F5.2)", " => for halfwidth/strain/size parameters: ", r.R_pr));
    Out(platform::Format("(A,F5.2)", " => for lattice constants and propagation vectors: ", r.R_gl));
  }
  // This range is wider than the test above: Cry = 1 or -1 lists the convergence value but not the
  // profile and lattice factors.
  if (std::abs(Job.Cry) < 2) Out(platform::Format("(A,F6.1)", " => EPS-value for convergence: ", r.Eps));
}

}  // namespace

// Each REM line heads the columns of the lines that follow it. The tags do not identify a layout
// by themselves: GLB1, OUT1 and OUT2 each appear with two different sets of columns, so a reader
// has to go by the preceding REM line or by position.
void Write_Run_Record() {
  Rpa("TITL " + Listing_Title());
  Rpa("FILES => PCR-file : " + std::string(QZTV_Strings::Trim(Run_IO::Job_Code)));
  std::string files = "FILES => DAT-files: ";
  // The names follow one another in fields of 512 columns with no separator, so a name is found by
  // its offset: that of pattern 2 starts 512 columns after that of pattern 1.
  for (int p = 1; p <= NPATT; ++p) files += QZTV_Strings::Padded(Run_IO::Data_File_Names(p), 512);
  Rpa(files);
  Rpa("DATE & TIME " + QZTV_Strings::Padded(Run_IO::Date_Time_Text, Run_IO::Date_Time_Text_Length));
  Rpa("REM   NPHASE    IDUM   IASG    NRELL   ICRYG ");
  platform::Write(Rpa_Unit, "(A,5(I5,3X))", "GLB1 ", Job.Nph, Job.Dum, Job.Ias, Job.Nre, Job.Cry);
  Rpa("REM   JOBTYP   NPROF  NBCKGD   NEXCRG   NSCAT   NORI");
  // The lines carry no pattern number here or in the later loops: their order alone tells which
  // pattern they belong to.
  for (int p = 1; p <= NPATT; ++p) {
    const auto& pt = Pattern(p);
    platform::Write(Rpa_Unit, "(A,6(I5,3X))", "GLB1 ", pt.Job, pt.Npr, pt.Nba, pt.Nex, Job.Nsc[I(p)], pt.Nor);
  }
  Rpa("REM    IWGT    ILOR   IRESO    ISTEP    IXUNIT  ICORR ");
  for (int p = 1; p <= NPATT; ++p) {
    const auto& pt = Pattern(p);
    platform::Write(Rpa_Unit, "(A,6(I5,3X))", "GLB2 ", pt.Iwg, pt.Ilo, pt.Res, pt.Ste, pt.Uni, pt.Cor);
  }
  Rpa("REM  " + std::string(" IOT   IPL   IPC   MAT   NXT  lst1  lst2  lst3  NLIN  PL_PRF"));
  for (int p = 1; p <= NPATT; ++p) {
    const std::size_t i = I(p);
    platform::Write(Rpa_Unit, "(A,10(I4,2X))", "OUT1 ", Job.Ipr[i], Job.Ppl[i], Job.Ioc[i], Job.Mat, Job.Pcr, Job.Ls1[i],
                    Job.Ls2[i], Job.Ls3[i], Job.NLI, Pattern(p).Prf);
  }
  Rpa("REM  " + std::string(" instr  JCIL  JSY  jlkh  jfou ISHOR ianaly"));
  for (int p = 1; p <= NPATT; ++p) {
    const std::size_t i = I(p);
    platform::Write(Rpa_Unit, "(A,7(I4,2X))", "OUT2 ", Pattern(p).Ins, Job.Rpa, Job.Sym, Job.Hkl[i], Job.Fou[i], Job.Sho,
                    Pattern(p).Ana);
  }
  // From here on, values already written above are repeated in another grouping: the run-wide ones
  // once, then the per-pattern ones in two sets. A change to one grouping needs the same change in
  // the other.
  Rpa("REM    MAT   NXT   NLIN  JCIL  JSY  ISHOR ");
  platform::Write(Rpa_Unit, "(A,6(I4,2X))", "OUT1 ", Job.Mat, Job.Pcr, Job.NLI, Job.Rpa, Job.Sym, Job.Sho);
  Rpa("REM    IOT   IPL   IPC  LST1  LST2  LST3  ");
  for (int p = 1; p <= NPATT; ++p) {
    const std::size_t i = I(p);
    platform::Write(Rpa_Unit, "(A,6(I4,2X))", "OUT2 ", Job.Ipr[i], Job.Ppl[i], Job.Ioc[i], Job.Ls1[i], Job.Ls2[i], Job.Ls3[i]);
  }
  Rpa("REM  PL_PRF INSTR  JLKH JFOU  IANALY");
  for (int p = 1; p <= NPATT; ++p) {
    const std::size_t i = I(p);
    const auto& pt = Pattern(p);
    platform::Write(Rpa_Unit, "(A,5(I4,2X))", "OUT3 ", pt.Prf, pt.Ins, Job.Hkl[i], Job.Fou[i], pt.Ana);
  }
}

// Uni of 0 or below takes the wavelength branch; a positive one lists only the absorption type and
// the peak base.
void Write_Instrument_Lines(int p) {
  const auto& pt = Pattern(p);
  if (pt.Uni <= 0) {
    Write_Both(platform::Format("(A,2F8.5)", " => Wavelengths: ", pt.Lambda1, pt.Lambda2));
    Out(platform::Format("(A,F8.4)", " => Alpha2/Alpha1 ratio: ", pt.Wavelength_Weights[1]));
    if (pt.Ratio_Negative == 1) Out(" => Different U,V,W parameters for Lambda(2) will be read");
    Write_Both(platform::Format("(A,F8.4)", " => Cos(Monochromator angle)= ", pt.Cthm));
    if (pt.Ins == 4) Write_Both(platform::Format("(A,F8.4)", " => Polarization= ", pt.Rpolarz));
    Out(platform::Format("(A,F8.3,A)", " => Asymmetry correction for angles lower than ", pt.AsyLim, " degrees"));
    Write_Both(platform::Format("(A,2F8.4)", " => Absorption correction (AC), muR-eff = ", pt.muR[0], pt.muR[1]));
    // Only the first muR value decides whether the geometry is named; at or below 1.0e-6 the
    // correction counts as absent.
    if (pt.muR[0] > 1.0e-6f) {
      switch (pt.Iabscor) {
        case 1: Write_Both(" => AC : Transmission geometry (STOE)"); break;
        case 2: Write_Both(" => AC : Cylinder Debye-Scherrer (Hewat formula)"); break;
        case 4: Write_Both(" => AC : Cylinder Debye-Scherrer (N.N Lobanov & L. Alte da Veiga formula)"); break;
        default: break;
      }
    }
  } else {
    Write_Both(platform::Format("(A,I2)", " => Absorption correction type:", pt.Iabscor));
  }
  Write_Both(platform::Format("(A,F8.2)", " => Base of peaks: 2.0*HW*", pt.Wdt));
}

// The outputs written only at the end of the run under a name of the job: a data file of
// such a name (appended to or not) is refused now, before the cycles, instead of after them.
// The outputs opened here and later are refused at their open.
void Refuse_End_Outputs_Over_Data_Files() {
  // All patterns are gone through before the first output is checked, so that an output of pattern
  // 1 is not tested while the data files of pattern 2 are still to be declared.
  for (int p = 1; p <= NPATT; ++p)
    for (const Run_IO::Data_File_Candidate& c : Run_IO::Data_File_Candidates(p)) platform::Protect_Input(c.name);
  const std::string job(QZTV_Strings::Trim(Run_IO::Job_Code));
  std::vector<std::pair<int, std::string>> outputs;
  // Job.Rpa selects by value: -2 or lower adds the .seq file, 2 the .sav file, and 1 or more the
  // run record opened in Write_Output_Options.
  if (Job.Rpa < -1) outputs.emplace_back(Seq_File_Unit, job + ".seq");
  if (Job.Rpa == 2) outputs.emplace_back(Sav_File_Unit, job + ".sav");
  for (int p = 1; p <= NPATT; ++p) {
    const int ppl = Job.Ppl[std::size_t(p - 1)], prf = Pattern(p).Prf;
    if (ppl >= 2 && ppl <= 4) outputs.emplace_back(Bac_File_Unit, Run_IO::Pattern_Job_File(p, ".bac"));
    // The value -3 belongs here because Read_Observed_Data turns a Prf of 1 into -3 when the data
    // have no constant step.
    if (prf == 1 || prf == 2 || prf == 3 || prf == -3) outputs.emplace_back(Prf_File_Unit, Run_IO::Pattern_Job_File(p, ".prf"));
  }
  // The rewritten control file is written first to a temporary beside its target, which an
  // earlier or failed rewrite may have left and which is removed before it is made: a data file
  // of that name would be deleted.
  for (const char* target : {".pcr", ".new"}) outputs.emplace_back(Control_Copy_Unit, job + target + ".partial");
  // The loop ends at the first refused name, so later ones are not reported.
  for (const auto& [unit, name] : outputs)
    if (Run_IO::Refuse_Output_Over_Input(unit, name)) return Stop_On_Open_Error();
}

// The order matters: the refusal comes before this function opens any file, and each open is
// tested at once so that nothing is written to a unit that failed to open.
void Write_Output_Options() {
  Refuse_End_Outputs_Over_Data_Files();
  if (Job.Sym >= 1) {
    Run_IO::Open_Job_File(3, 1, 0);
    Stop_On_Open_Error();
  }
  if (Job.Rpa >= 1) {
    Run_IO::Open_Job_File(4, 1, 0);
    Stop_On_Open_Error();
  }
  Out("");
  Out(" ==> INPUT/OUTPUT OPTIONS:");
  Out("");
  if (Job.Sym == 1) platform::Write_Line(Sym_Unit, " " + Listing_Title());
  if (Job.Rpa >= 1) Write_Run_Record();
  if (Job.Cry == 0)
    for (int p = 1; p <= NPATT; ++p)
      if (!Pattern(p).Integrated_Pattern) Write_Pattern_Output_Options(p);
  // A correlation needs two parameters, so with one or none the request is not listed.
  if (Job.Mat != 0 && Job.N_Refined_Par > 1) Out(" => Output Correlation Matrix");
  if (Job.Pcr != 0) Out(" => Generate new input file *.PCR");
  if (Job.Cry == 0)
    for (int p = 1; p <= NPATT; ++p)
      if (!Pattern(p).Integrated_Pattern) Write_Data_Format_And_Lists(p);
  // Called for every kind of job, outside the Cry test, since it also sets the cycle count of the
  // runs with Cry of 2 or more.
  Write_Cycles_And_Relaxation();
}

}  // namespace Setup_Run

// The end-of-run dispatcher: the order and the gates of the final outputs of a job.
#include "engine/results/End_Of_Run.h"

#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Cif_Files.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Intensity_Exchange.h"
#include "engine/exchange/Outside_Inputs.h"
#include "engine/exchange/Scene_Files.h"
#include "engine/exchange/Viewer_Files.h"
#include "engine/least_squares/Least_Squares.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/parameters/Cell_Dependence.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/plotfiles/Prf_Blocks.h"
#include "engine/plotfiles/Profile_Files.h"
#include "engine/profiles/Background_Point.h"
#include "engine/profiles/pattern/Spr_File_Writer.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/reflections/Laue_Data.h"
#include "engine/results/Refinement_Analysis.h"
#include "engine/setup/Setup_Phase_Stages.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/threads.h"
#include "platform/units.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace End_Of_Run {

bool All_Refined = true;
int Reference_Pattern = 0;
bool Anomalous_Flag = false;
Pattern_Table R_Bragg_Table{}, Bragg_Chi2_Table{}, Sum_Iobs_Table{}, R_F_Table{};
Phase_Row Weight_Fraction{}, Weight_Fraction_Sigma{};
std::array<int, 3> Multcell{1, 1, 1};
std::array<int, 2> Noise_Seed{0, 0};

namespace {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;
using Run_Dimensions::NPATT;

bool Active(int p) { return Pattern(p).Pattern_Flag != 0; }
bool Calculated_Only(int p) {
  const int job = Pattern(p).Job;
  return std::abs(job) >= 2 && job != 4;
}
int Flag(const std::array<int, Engine_Limits::Max_Patterns>& a, int p) { return a[std::size_t(p - 1)]; }
float& Y_Max(int p) { return Pattern(p).Plot_Maximum; }
float& Y_Min(int p) { return Pattern(p).Background_Minimum; }

void Close_If_Open(int unit) {
  if (platform::Unit_Connected(unit)) platform::Close_Unit(unit);
}

// Step 9: the background goes into the calculated profile (and into the "observed" profile of
// a pattern that is only calculated); the plot range of the pattern.
void Add_Background(int p) {
  using Run_Dimensions::Y;
  using Run_Dimensions::YC;
  const int npts = Pattern(p).NPTS;
  const bool simulated = Calculated_Only(p);
  // Each point's sum is its own, worked over the threads; the plot range then runs over the
  // points in order on this thread, from the observed count each point had before it.
  struct Before {
    float background, observed, calculated;
  };
  thread_local platform::Unfilled_Buffer<Before> kept;  // its memory kept from call to call
  Before* const before = kept.Room(std::size_t(std::max(npts, 0)));  // index i - 1
  Pattern_Points::For_Each_Point(npts, [&](int i) {
    const float b = Peak_Profiles::Background_At_Point(i, p);
    const float c = YC(i, p) + b;
    before[i - 1] = {b, Y(i, p), c};
    if (simulated) Y(i, p) = c;
    YC(i, p) = c;
  });
  float y_max = 0.0f, y_min = 1.0e20f;
  for (int i = 1; i <= npts; ++i) {
    const Before& q = before[i - 1];
    y_max = std::max({y_max, q.calculated, q.observed});
    y_min = std::min(y_min, q.background);
  }
  Y_Max(p) = y_max;
  Y_Min(p) = y_min;
}

void Write_Phase_Banner(int p, int n) {
  const std::string rule(110, '-');
  Write(Out_Unit, "(/,1X,A)", rule);
  Write(Out_Unit, "(2(A,I3),A,A30)", " Pattern#", p, " Phase No.: ", n, " Phase name: ",
        QZTV_Strings::Padded(Phase(n).Phase_Name, 30));
  Write(Out_Unit, "(1X,A)", rule);
}

// The grouped-intensity files of a profile-matching phase from the observations that its
// reflection list has just partitioned. The writer takes them in the work lists PHASEN (the
// reflection number), FOBS and SIGM, entries 1..n; PHASEN also holds the phase angles of the
// reflections, read by later outputs, so its entries are given back afterwards.
void Write_Grouped_Observations(int p, int n) {
  using Run_Dimensions::FOBS;
  using Run_Dimensions::PHASEN;
  using Run_Dimensions::SIGM;
  const auto& listed = Final_Results::Last_Phase_Sums.Observations;
  const bool moduli = Phase(n).Jvi == -11;
  const int count = int(listed.size());
  std::vector<float> angles(listed.size());
  for (int i = 1; i <= count; ++i) {
    const auto& o = listed[std::size_t(i - 1)];
    angles[std::size_t(i - 1)] = PHASEN(i, p);
    PHASEN(i, p) = float(o.r);
    FOBS(i, p) = moduli ? o.Fobs : o.Obs;
    SIGM(i, p) = moduli ? o.sF : o.Sigma_Obs;
  }
  Intensity_Exchange::Write_Grouped_Intensities(count, n, p);
  for (int i = 1; i <= count; ++i) PHASEN(i, p) = angles[std::size_t(i - 1)];
}

// The magnetic reflection file of phase n. It takes the observed F^2 of each reflection from
// BSFA, which otherwise holds the imaginary part of the structure factor that later outputs
// read: the observed values of the final pass go there for the call only.
void Write_Magnetic_Reflections(int p, int total_reflections, int n) {
  using Run_Dimensions::BSFA;
  const auto& observed = Final_Results::Observed_F2;
  std::vector<float> parts(std::size_t(std::max(total_reflections, 0)));
  for (int r = 1; r <= total_reflections; ++r) {
    parts[std::size_t(r - 1)] = BSFA(r, p);
    BSFA(r, p) = std::size_t(r) < observed.size() ? observed[std::size_t(r)] : 0.0f;
  }
  Structure_Factors::Write_Magnetic_Hkl(p, total_reflections, n);
  for (int r = 1; r <= total_reflections; ++r) BSFA(r, p) = parts[std::size_t(r - 1)];
}

// Step 7 of the pattern pass for one contributing phase.
void Phase_Statistics(int p, int n) {
  const int jbt = std::abs(Phase(n).Jbt);
  const int fou = std::abs(Flag(Job.Fou, p));
  if (jbt == 2) Final_Results::Open_Profile_Matching_File(p, n);
  Write_Phase_Banner(p, n);
  if ((std::abs(Phase_Pattern(n, p).Irf) == 4 && Phase_Pattern(n, p).Phase_Contrib != 0) || Job.Cry == 4) {
    if (Pattern(p).Uni == 10)
      Laue_Data::Write_Intensity_Rfactors(p, n, 1, 1);
    else {
      Reliability_Factors::Integrated_R_Factors(p, n, 1, 1);
      // The final call's figures, for the CIF written after the patterns.
      const auto& r = Reliability_Factors::Last_Integrated;
      const auto& pp = Phase_Pattern(n, p);
      if (n <= Engine_Limits::NPHT && p <= Engine_Limits::Max_Patterns)
        Cif_Files::Figures.Intensity[std::size_t(n)][std::size_t(p)] = {
            true, r.RF2, r.RF2w, r.RF, r.Chi2, pp.RMu[1], r.N_eff, pp.Integrated.Nobs_Phase};
    }
    return;
  }
  int mem_unit = 0;
  if (fou == 6) {
    Intensity_Exchange::Write_MEM_Data_Set(n, p, mem_unit);
    Final_Results::Mem_Data_Unit = std::max(mem_unit, 0);
  }
  Final_Results::Write_Final_Reflections(p, n);
  if (fou == 6) {
    if (mem_unit > 0) Close_If_Open(mem_unit);
    Final_Results::Mem_Data_Unit = 0;
  }
  Phase_R_Factors(p, n, Final_Results::Last_Phase_Sums);
  if (jbt == 2) {
    Close_If_Open(Final_Results::Profile_Matching_Unit);
    const int jvi = std::abs(Phase(n).Jvi);
    if (jvi == 11 || jvi == 12) Write_Grouped_Observations(p, n);
  }
}

// Step 14 of the pattern pass: the plot file chosen by Prf.
void Write_Plot_File(int p, int total_reflections) {
  const int prf = Pattern(p).Prf;
  const int kvectors = Job.Kvector_Total;
  switch (prf) {
    case 4: Plot_Files::Write_Pl_Files_Prf4(p, total_reflections, Y_Min(p), Y_Max(p)); break;
    case 5: Plot_Files::Write_Pl_Files_Prf5(p, total_reflections, Y_Min(p), Y_Max(p)); break;
    case 6: Plot_Files::Write_Pl_Files_Prf6(p, total_reflections, Y_Min(p), Y_Max(p)); break;
    case 7: Plot_Files::Write_Grace_Project(p, total_reflections, Y_Max(p), Pattern(p).NPTS); break;
    default: break;
  }
  if (prf >= 4 && prf <= 7) return Report_Writer_Failure();
  Outside_Inputs::Open_Job_File_Or_Stop(11, p);
  if (prf == 1)
    Plot_Files::Write_Prf_Blocks(p, kvectors, total_reflections, Pattern(p).Global.Value[0], Y_Max(p));
  else if (prf == 2)
    Plot_Files::Write_Prf_Igor(p, total_reflections, Job.Nph, Pattern(p).NPTS);
  else if (prf == 3 || prf == -3) {
    Plot_Files::Write_Prf_Columns(p, total_reflections, kvectors, Y_Max(p));
    // The columns hold eight characters: a pattern that reaches 1e6 is written divided by a
    // power of ten, which a reader of the file must know (the profile is proportional to the
    // scales; its plot file is not, across that step).
    if (const float fac = Plot_Files::Column_Scale_Of(Y_Max(p)).fac; fac != 1.0f)
      Write(Out_Unit, "(/,A,I0,A,ES8.1,A)", " => Pattern ", p, ": the intensities of the plot file are multiplied by ", fac,
            " to fit its columns");
  }
  Close_If_Open(Plot_Unit);
}

// The pattern pass of pattern p; false when the job stops passing patterns (Cry not 0).
bool Pattern_Pass(int p) {
  Final_Results::Write_Tof_Lookup_Bank(p);
  const int total_reflections = Weight_Fraction_Sums(p);
  Pattern(p).Pattern_Reflection_Count = total_reflections;
  Write_Phase_Exchange_Files(p);
  for (int n = 1; n <= Job.Nph; ++n) Close_If_Open(Viewer_Files::Viewer_Unit_Base + n);

  const int fou = Flag(Job.Fou, p), hkl = Flag(Job.Hkl, p);
  // A reflection file of the outside programs describes one phase in one pattern: with several,
  // each phase of each pattern has its file (and its SHELX instructions).  The charge-flipping
  // input describes phase 1 and names its file.
  const bool per_phase = fou != 0 && !Outside_Inputs::Shelx_File_Name(p, 1, ".fou").empty();
  if (fou != 0 && !per_phase) {
    // The opener's error state is sticky: only this open may decide.
    Run_IO::IO_Error_Flag = false;
    Run_IO::Open_Job_File(7, p, 1, fou == 6);
    if (Run_IO::IO_Error_Flag) Run_IO::Stop_With_Message(Run_IO::IO_Error_Message, 1);
  }
  if (hkl != 0 && hkl != 10) Outside_Inputs::Open_Job_File_Or_Stop(8, p);
  if (Job.Rpa == 2) Outside_Inputs::Open_Job_File_Or_Stop(9, p);
  Write_Pattern_Exchange_Files(p);

  std::fill(Final_Results::Observed_F2.begin(), Final_Results::Observed_F2.end(), 0.0f);
  Outside_Inputs::Shelx_Rows.clear();
  for (int n = 1; n <= Job.Nph; ++n) {
    if (Phase(n).Phase_Excluded || Phase_Pattern(n, p).Phase_Contrib == 0) continue;
    if (!per_phase) {
      Phase_Statistics(p, n);
      continue;
    }
    // Read back too: the merged file (Fou 5) is rewritten in place.
    if (!Outside_Inputs::Open_Phase_File_Or_Stop(Final_Results::Fourier_Unit, Outside_Inputs::Fourier_File_Name(p, n),
                                                 true))
      return false;
    Outside_Inputs::Shelx_Rows.clear();
    Phase_Statistics(p, n);
    if (std::abs(fou) == 2) Outside_Inputs::Write_Shelx_Ins(p, Outside_Inputs::Write_Shelx_Rows(p, n), n);
    Close_If_Open(Final_Results::Fourier_Unit);
  }
  // The SHELX instructions name the factor of the reflection rows, known once all are listed.
  if (std::abs(fou) == 2 && !per_phase) Outside_Inputs::Write_Shelx_Ins(p, Outside_Inputs::Write_Shelx_Rows(p));

  const bool integrated = Pattern(p).Integrated_Pattern;
  if (Job.Cry == 0 && !integrated) Write_Bragg_Block(p);
  if (Job.Rpa == 2) Close_Sav_File();
  if (Calculated_Only(p) && Job.Dum != 0) Write_Simulated_Pattern(p);
  Write_Spin_And_Atom_Files(p);
  if (Job.Cry != 0) return false;

  if (Run_IO::Sequential_Run >= 1 && Run_IO::Save_Calc_Files) {
    Plot_Files::Write_Calc_Pattern(p, Y_Max(p));
    Report_Writer_Failure();
  }
  if (Pattern(p).Prf != 0 && !integrated) {
    if (Pattern(p).Ins == -11) Monitor_Rescale(p);
    Write_Plot_File(p, total_reflections);
  }
  if (Flag(Job.Ipr, p) == 1) Plot_Files::Write_Pattern_Blocks(p);
  for (int n = 1; n <= Job.Nph; ++n) {
    const int irf = Phase_Pattern(n, p).Irf;
    if (Phase(n).Isy != 0 && irf <= 0 && irf != -4 && !Phase(n).Shubnikov_Flag)
      Write_Magnetic_Reflections(p, total_reflections, n);
  }
  Final_Results::Close_Tof_Lookup_Bank(p);
  return true;
}

}  // namespace

// The anisotropic atoms whose final U has a negative principal value, named on the screen: the
// listing flags them at every cycle, but only in the .out file.
void Report_Non_Positive_Definite_U() {
  int first = 0;
  for (int ph = 1; ph <= Job.Nph; first += Phase(ph).Nat, ++ph)
    for (int n = first + 1; n <= first + Phase(ph).Nat; ++n) {
      const auto& atom = Atom(n);
      if (std::abs(atom.N_t) != 2 && std::abs(atom.N_t) != 3) continue;
      std::array<float, 6> betas{};
      for (int k = 0; k < 6; ++k) betas[std::size_t(k)] = atom.Slots.Value[std::size_t(12 + k)] * 10000.0f;
      const auto e = Least_Squares::ADP_Eigen_Axes(ph, betas).values;
      if (std::min({e[0], e[1], e[2]}) >= 0.0f) continue;
      Run_IO::Write_Screen_Line(platform::Format("(5A,I2,A,3F10.5)", " => Matrix U non-positive definite for atom ",
                                                 std::string(QZTV_Strings::Trim(atom.Atom_Label)), " (",
                                                 std::string(QZTV_Strings::Trim(Phase(ph).Phase_Name)).substr(0, 20),
                                                 ", phase", ph, "), eigenvalues (A**2):", e[0], e[1], e[2]));
    }
}

void Report_Writer_Failure() {
  if (!Run_IO::IO_Error_Flag) return;
  const std::string message(QZTV_Strings::Trim(Run_IO::IO_Error_Message));
  Run_IO::Write_Screen_Line(message);
  if (platform::Unit_Connected(Out_Unit)) Write(Out_Unit, "(A)", message);
  Run_IO::IO_Error_Flag = false;
}

void Write_Final_Results(int phase_bound) {
  (void)phase_bound;
  const int npar = Job.N_Refined_Par;
  Job.Kvector_Total = 0;
  for (int n = 1; n <= Job.Nph; ++n) Job.Kvector_Total += Phase(n).Nvk;
  // 1. Tables and the state of this call.
  for (auto* t : {&R_Bragg_Table, &Bragg_Chi2_Table, &Sum_Iobs_Table, &R_F_Table}) *t = Pattern_Table{};
  All_Refined = true;
  Reference_Pattern = 0;
  Anomalous_Flag = false;
  Reliability_Factors::Take_Back_Pass_Intensities();

  // 2. The Ppl files see the calculated profile before the background is added.
  for (int p = 1; p <= NPATT; ++p) {
    if (!Active(p)) continue;
    if (Calculated_Only(p)) All_Refined = false;
    Write_Ppl_File(p, Total_Zero(p));
    if (Flag(Job.Anm, p) == -1) {
      Reference_Pattern = p;
      Anomalous_Flag = true;
    }
  }
  // 3.
  if (Anomalous_Flag) {
    Write_Anomalous_Differences();
    Report_Writer_Failure();
  }
  // 4.
  for (int n = 1; n <= Job.Nph; ++n) {
    const int jbt = Phase(n).Jbt, j = std::abs(jbt);
    if (jbt == 0 || j == 4 || j == 6 || j == 10) {
      // A given ATZ stays, as the set-up listing said it would.
      float mass = 0.0f, atz = 0.0f;
      Setup_Phase::Phase_Cell_Mass(n, mass, atz, false);
      if (!Phase(n).ATZ_Given) Phase(n).ATZ = atz;
    }
  }
  // 5.
  Refinement_Codes::Keep_Cell_Dependences();
  if (Job.Pcr != 0) Save_Control_File();
  Close_If_Open(Control_Unit);
  // 6.
  bool parent_written = false;
  for (int n = 1; n <= Job.Nph; ++n) {
    if (std::abs(Phase(n).Jbt) != 6) continue;
    if (!parent_written) {
      Copy_Cif_Figures();
      Cif_Files::Write_Simple_Cif(Exchange_Files::Job_Stem() + "_parent.cif", Job.Nph, 1);
      parent_written = true;
    }
    Scene_Files::Write_Mode_Structures(n, Phase(n).Nat);
  }
  // 7.
  for (int n = 1; n <= Job.Nph; ++n)
    if (Phase(n).Domain_Set_Index != 0) Viewer_Files::Write_Domain_Viewer_Files(n);
  // 8.
  if (npar >= 2 && Job.Mat != 0) {
    if (Job.Mat == 3) Write_Inverse_Matrix(npar);
    Write_Correlations(npar);
  }
  // 9.
  for (int p = 1; p <= NPATT; ++p) {
    if (!Active(p)) continue;
    if (Flag(Job.Ipr, p) == -1 && Job.Cry == 0) Outside_Inputs::Write_Spr_File(p, Pattern(p).NPTS);
    Add_Background(p);
  }
  // 10.
  Final_Results::Open_Tof_Lookup_File();
  // 11.
  for (int p = 1; p <= NPATT; ++p)
    if (Active(p) && !Pattern_Pass(p)) break;
  // 12.
  if (Final_Results::Tof_Lookup_Unit > 0) Final_Results::Close_Tof_Lookup_File();
  bool any_fou = false, any_hkl = false;
  for (int p = 1; p <= NPATT; ++p) {
    any_fou = any_fou || Flag(Job.Fou, p) != 0;
    any_hkl = any_hkl || Flag(Job.Hkl, p) != 0;
  }
  if (any_fou) Close_If_Open(Final_Results::Fourier_Unit);
  if (any_hkl) Close_If_Open(Final_Results::Hkl_Unit);
  // 13.
  if (Job.Cry == 0)
    for (int p = 1; p <= NPATT; ++p) {
      if (Pattern(p).Integrated_Pattern || std::abs(Pattern(p).Job) >= 2 || npar == 0 || Pattern(p).Ana == 0) continue;
      Phase_Row sums = Sum_Iobs_Table[std::size_t(p - 1)];
      Refinement_Analysis::Write_Refinement_Analysis(p, Job.Nph, npar, Bragg_Chi2_Table[std::size_t(p - 1)],
                                         R_Bragg_Table[std::size_t(p - 1)], R_F_Table[std::size_t(p - 1)], sums);
      Sum_Iobs_Table[std::size_t(p - 1)] = sums;
    }
  // 14.
  Write_Final_Values(npar);
  // 15.
  for (int p = 1; p <= NPATT; ++p) {
    // Only a scaled file background is anything but what BK holds; the sweep is kept in order in
    // place for it, as each point interpolates between stored ones.
    if (!Peak_Profiles::Scaled_File_Background(p)) continue;
    for (int i = 1; i <= Pattern(p).NPTS; ++i) Run_Dimensions::BK(i, p) = Peak_Profiles::Background_At_Point(i, p);
  }
  // 16.
  Write_Cif_Family();
  // 17.
  if (Job.Rpa < -1) Write_Sequential_Summary();
  // 18.
  if (Job.Rpa >= 1) Write(Rpa_Unit, "(80A1)", std::vector<std::string>(80, "-"));
  Close_If_Open(Rpa_Unit);
  Close_If_Open(Final_Results::Micro_Unit);
  // 19.
  for (int p = 1; p <= NPATT; ++p) {
    if (Flag(Job.Ipr, p) < 2) continue;
    for (int n = 1; n <= Job.Nph; ++n) {
      if (Phase_Pattern(n, p).Phase_Contrib == 0) continue;
      const int mode = Engine_State::Phase_Kind(Phase(n).Jbt).crystal_and_magnetic && Phase(n).Isy == 2 ? -1 : 0;
      Peak_Profiles::Write_Phase_Contributions(p, n, mode);
    }
  }
  // 20.
  Run_Dimensions::Write_Dimensions(Out_Unit);
  Report_Non_Positive_Definite_U();
}

}  // namespace End_Of_Run

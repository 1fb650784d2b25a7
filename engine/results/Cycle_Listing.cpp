// The frame of the cycle listing: the order of its blocks and the lines that open and close it.
#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Least_Squares.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/results/Cycle_Results.h"
#include "engine/results/Listing_Writers.h"
#include "engine/results/Magnetic_Results.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"

#include <cmath>
#include <cstdlib>

namespace Cycle_Results {

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

constexpr const char* Chi2_Text = " => Global user-weigthed Chi2 (Bragg contrib.): ";

bool Refined(int p) { return Pattern(p).Pattern_Flag != 0; }

// A job of several powder patterns gets one weighted profile R-factor of them all, over the
// non-excluded points of every refined pattern, beside the R-factors of each:
// 100 sqrt(sum of w (yo - yc)^2 / sum of w yo^2), both sums taken over all the patterns.
void Write_Overall_Rwp() {
  if (Job.Cry != 0) return;
  double diff2 = 0, obs2 = 0;
  int patterns = 0;
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p) {
    if (!Refined(p) || Pattern(p).Integrated_Pattern) continue;
    const auto& st = Reliability_Factors::Pattern_Statistics[std::size_t(p)];
    diff2 += st.Sum_W_Diff2;
    obs2 += st.Sum_W_Yobs2;
    ++patterns;
  }
  if (patterns < 2 || obs2 <= 0) return;
  const float rwp = float(100.0 * std::sqrt(diff2 / obs2));
  const char* text = " => Overall Rwp of all patterns (non-excluded points, not corrected for background): ";
  Listing::Out("(/,A,F8.2)", text, rwp);
  Listing::Sum("(/,A,F8.2)", text, rwp);
}

// The blocks of one phase, in their order.
void Write_Phase_Blocks(int phase) {
  const Phase_Scan scan = Write_Atom_Parameters(phase);
  Write_Anisotropic_Parameters(phase, scan);
  Least_Squares::Write_Distance_Restraints(phase, full_listing, last_call);
  Least_Squares::Write_Angle_Restraints(phase, full_listing, last_call);
  if (Magnetic_Phase(phase))
    Write_Magnetic_Results(Phase(phase).Nat, phase, Control_File::Atom_Offset(phase), Least_Squares::Spherical_Moments(phase, scan));
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p)
    if (Refined(p) && Phase_Pattern(phase, p).Phase_Contrib != 0) Write_Profile_Results(p, phase);
}

}  // namespace

void Write_Cycle_Results(int& cycle, int& status) {
  namespace L = Listing;
  const int npatt = Run_Dimensions::NPATT;
  Start_Listing_Call(cycle, status);
  L::Out("(' ',120('+'),/,/,A,I4)", " => CYCLE No.: ", cycle);
  if (status == 123) {
    Run_IO::Write_Screen_Line(" ");
    Run_IO::Write_Message_Value(" Convergence reached at this CYCLE !!!!: CYCLE No.", cycle, 0.0f, 1);
    L::Out("(A,/,A)", " =>  Convergence reached at this CYCLE !!!!", " =>  Parameter shifts set to zero");
  }
  L::Sum("(/,A,/)", " ==> RESULTS OF REFINEMENT:");
  L::Sum("(/,A,I4,/)", " => No. of fitted parameters: ", Job.N_Refined_Par);

  if (Job.Cry == 0)
    for (int p = 1; p <= npatt; ++p)
      if (Refined(p) && !Pattern(p).Integrated_Pattern) Reliability_Factors::Expected_R_Factors(p);

  int last_listed = 0;
  for (int phase = 1; phase <= Job.Nph; ++phase) {
    // A phase that takes part in no refined pattern is not listed.
    if (Phase(phase).Phase_Excluded) continue;
    Write_Phase_Blocks(phase);
    last_listed = phase;
  }

  for (int p = 1; p <= npatt; ++p)
    if (Refined(p) && (!Pattern(p).Integrated_Pattern || Pattern(p).Uni == 10)) Write_Global_Parameters(p, cycle);
  Least_Squares::Write_Linear_Restraints(full_listing, last_call);

  const float chi2 = Job.Global_Chi2_Bragg;
  if (full_listing) {
    if (Job.Nre != 0 && Least_Squares::Limit_Hits != 0)
      Least_Squares::Write_Out_Of_Limits(last_call, Least_Squares::Limit_Hits, Job.N_Refined_Par);
    L::Out("(/,A,G10.3)", Chi2_Text, chi2);
  }
  L::Sum("(/,A,G10.3)", Chi2_Text, chi2);
  Run_IO::Write_Message_Value(Chi2_Text, 0, chi2, 2);
  Write_Overall_Rwp();

  // The routine-task option leaves out the Bragg R-factors when the last phase listed has atoms.
  const bool last_has_atoms = last_listed != 0 && Structural_Phase(last_listed);
  if (!(Job.Opt && last_has_atoms)) Reliability_Factors::Pattern_R_Factors(full_listing, cycle);

  if (Job.Cry == 0)
    for (int p = 1; p <= npatt; ++p)
      if (Refined(p) && !Pattern(p).Integrated_Pattern && Signed_Nba(p) == -2) {
        const int window = int(std::lround(Pattern(p).Fourier_Window));
        Peak_Profiles::Fourier_Filtered_Background(p, 4 * (Pattern(p).NPTS + window));
      }
}

}  // namespace Cycle_Results

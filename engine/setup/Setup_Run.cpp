// The run set-up as one routine: the stages in their fixed order, what passes between them,
// and its ways of ending early.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/orbital/Orbital_Models.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/reflections/Laue_Data.h"
#include "engine/scattering/Species_Scattering.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Phase_Stages.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/state/Calculation_Modes.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "scattering/QZTV_Element_Tables.h"

#include <cstdlib>
#include <utility>

namespace Setup_Run {

using Engine_State::Job;
using Engine_State::Pattern;

void Setup_Phase_Stages(int phase) {
  Setup_Phase::Phase_Header_Stage(phase);
  Setup_Phase::Phase_Symmetry_Stage(phase);
  // The atoms stage raises the tolerance for its listings; the composition stage that closes
  // it gives the default back, also to a phase that lists no atoms.
  Setup_Phase::Phase_Atoms_Stage(phase);
  Setup_Phase::Phase_Composition_Stage(phase);
  Setup_Phase::Phase_Parameters_Stage(phase);
  Setup_Phase::Phase_Vectors_Stage(phase);
  Phase_Reflections_Stage(phase);
}

void Setup_Run() {
  const int npatt = Run_Dimensions::NPATT;
  Start_Setup();
  QZTV_Element_Tables::Load_Element_Table();
  QZTV_Element_Tables::Load_Anomalous_Table();
  QZTV_Element_Tables::Load_Xray_Form_Table();
  QZTV_Element_Tables::Load_Magnetic_Form_Tables();
  // A failure of this first decoding shows at the second one, after the phases.
  Refinement_Codes::Decode_Codewords();
  Refinement_Codes::Encode_Codewords();

  Write_Run_Conditions();
  Write_Output_Options();
  Write_Instrument_Listing();
  Setup_Pattern_Data();
  Read_Background_Profiles();
  Compute_Backgrounds();
  Choose_Anomalous_Columns();

  Species_Scattering::Start_Species();
  Orbital_Models::Clear_Zero_Norm_Marks();
  Laue_Data::Start_Laue_Job();
  for (int ph = 1; ph <= Job.Nph; ++ph) Setup_Phase_Stages(ph);
  for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p)
    if (std::as_const(Pattern)(p).Uni == 10) {
      Laue_Data::Assign_Laue_Wavelengths();
      break;
    }

  if (!Parameter_Limits_Stage()) return;
  Out("  ");
  Run_IO::Write_Screen_Line(" => End of preliminary calculations !");

  // A job with a pattern calculation or an electron pattern runs as it stands: no closing
  // check, the tables stay loaded for the next job, and every pattern takes the general
  // routines rather than a mode that an earlier job of the process chose.
  for (int p = 1; p <= npatt; ++p)
    if (std::abs(Pattern(p).Job) >= 2) {
      Engine_State::Calculation_Mode.fill(0);
      return;
    }
  Closing_Checks();
  Choose_Calculation_Modes();
}

}  // namespace Setup_Run

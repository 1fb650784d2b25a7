// The calculated integrated intensities of a phase in a pattern written as an intensity file
// in the reader's own layout, with a pseudo standard deviation, so that a simulated data set
// can be the data of a later job.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cstdlib>
#include <string>

namespace Setup_Run {

using namespace Run_Dimensions;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;

void Write_Calculated_Int_File(int phase, int pattern) {
  constexpr int Unit = 15;
  const auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto& data = pp.Integrated;
  const bool vectors = ph.Nvk != 0;
  const std::string name = std::string(QZTV_Strings::Trim(Run_IO::Job_Code)) + ".int";
  if (platform::Open_Unit(Unit, name, {platform::File_Status::Replace, platform::File_Action::Write}) != 0) {
    Run_IO::Write_Screen_Line(" => The calculated intensity file " + name + " cannot be written");
    return;
  }
  const std::string_view title = Control_File::PCR_Title;
  Write(Unit, "(A)", std::string(QZTV_Strings::Trim(title.substr(0, std::min<std::size_t>(title.size(), 150)))));
  Write(Unit, "(A)", vectors ? "(4i4,2f13.4,i3,4f8.4)" : "(3i4,2f13.4,i3,4f8.4)");
  // Flipping ratios without an orientation matrix carry q on each line, and the polarisations
  // the ratios were calculated with: the header gives them (UB_mat 0), so that the file reads
  // back as the data it was written from.
  const bool flipping = data.Itypdata == 2;
  const bool q_on_lines = flipping && data.UB_mat != 1 && !vectors;
  if (flipping && (data.UB_mat == 1 || q_on_lines)) {
    Write(Unit, "(A)", "!  Lambda  Itypdata  iPow  polarp  polarm  UB_mat ");
    Write(Unit, "(F8.4,2I8,2F10.5,I5)", data.Lambda, data.Itypdata, pp.iPow, data.polarp, data.polarm, q_on_lines ? 0 : 1);
    if (!q_on_lines)
      for (const auto& row : ph.Phase_UB_Matrix) Write(Unit, "(3F9.4)", row);
  } else {
    Write(Unit, "(A)", "!  Lambda  Itypdata  iPow ");
    Write(Unit, "(F8.4,2I8)", data.Lambda, data.Itypdata, pp.iPow);
  }
  if (vectors) {
    Write(Unit, "(I5)", ph.Nvk);
    for (int v = 1; v <= ph.Nvk; ++v) Write(Unit, "(I5,3F10.5)", v, ph.Kvec_Value[std::size_t(v - 1)]);
    Write(Unit, "(A)", "!  h   k   l nvk      Gcalc   pseudo-sig  Cod Extinction(y) q(=sin^2(gam)");
  } else if (q_on_lines) {
    Write(Unit, "(A)", "!  h   k   l      Gcalc   pseudo-sig  Cod q(=sin^2(gam) and the three extinction terms");
  } else {
    Write(Unit, "(A)", "!  h   k   l      Gcalc   pseudo-sig  Cod Extinction(y) q(=sin^2(gam)");
  }
  for (int n = MaxREFLX; n > MaxREFLX - data.Nobs_Phase && n >= 1; --n) {
    const auto [h, k, l, wavelength, packed_phase] = Reflection_Input::Decode_Irefs(IREFS(n, pattern));
    const float q = GAM(n, pattern);
    if (vectors) {
      // y and q in the 8 columns that the format line announces, so the file reads back.
      const int v = IHKL(n, pattern);
      std::array<float, 3> satellite{float(h), float(k), float(l)};
      if (v >= 1 && v <= ph.Nvk)
        for (int j = 0; j < 3; ++j) satellite[std::size_t(j)] += ph.Kvec_Value[std::size_t(v - 1)][std::size_t(j)];
      Write(Unit, "(4I4,2F13.4,I3,2F8.4,4X,3F9.4)", h, k, l, v, FOBS(n, pattern), 0.1f, 1, CORR(n, pattern), q,
            satellite);
    } else if (q_on_lines) {
      // The reader's columns of a ratio without a matrix: q, then the three per-reflection
      // terms that the Becker-Coppens extinction reads (what the simulation used).
      Write(Unit, "(3I4,2F13.4,I3,4F8.4)", h, k, l, FOBS(n, pattern), 0.1f, 1, q, REFS(n, 1, pattern),
            REFS(n, 2, pattern), REFS(n, 3, pattern));
    } else if (q > 0.0f && q <= 1.0f) {
      // q = 1 is every reflection of a list made without an orientation matrix: the file is
      // the data of a later job, so those rows are written too.
      Write(Unit, "(3I4,2F13.4,I3,2F8.4)", h, k, l, FOBS(n, pattern), 0.1f, 1, CORR(n, pattern), q);
    }
  }
  platform::Close_Unit(Unit);
}

}  // namespace Setup_Run

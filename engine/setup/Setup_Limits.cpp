// After the phases: the codewords decoded again over what the phase stages left, the limits
// of the refined parameters (direct-cell limits turned into limits on the reciprocal metric),
// the settings of a search, and the list of the refined parameters with their names.
#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Parameter_Names.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Slot_Walk.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/state/Engine_State.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Setup_Run {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Format;

namespace {

// The element of the reciprocal metric that cell slot s (6..11: a, b, c, alpha, beta, gamma)
// is refined through: the diagonal for the edges, twice the off-diagonal for the angles.
float Metric_Element(const QZTV_Cell_Metrics::Cell_Type& cell, int s) {
  const auto& G = cell.GR;
  switch (s) {
    case 6: return G[0][0];
    case 7: return G[1][1];
    case 8: return G[2][2];
    case 9: return 2.0f * G[0][1];
    case 10: return 2.0f * G[0][2];
    default: return 2.0f * G[1][2];
  }
}

bool Is_Cell_Limit(int phase, int pattern, int k) {
  const auto& code = Phase_Pattern(phase, pattern).Slots.Lcode;
  for (int s = 6; s <= 11; ++s)
    if (code[std::size_t(s - 1)] == ILI(k)) return true;
  return false;
}

// Slots whose codewords carry a number above "Number of refined parameters" are never shifted:
// a warning names each such parameter with its codeword (multiplier and number).  The names
// are built for the numbers beyond the count in a copy that is put back afterwards.
void Warn_Numbers_Beyond_Count() {
  const int n = Job.N_Refined_Par;
  if (Job.Aut || Refinement_Codes::Maximum_Lcode <= n || !NAMPAR.allocated()) return;
  const int top = std::min(Refinement_Codes::Maximum_Lcode, NAMPAR.ubound());
  std::vector<std::string> kept;
  for (int k = n + 1; k <= top; ++k) kept.push_back(NAMPAR(k));
  Parameter_Names::Build_Parameter_Names(top);
  std::vector<bool> warned(std::size_t(top) + 1, false);
  Refinement_Codes::Walk_All_Slots([&](Refinement_Codes::Slot_Ref slot) {
    const int k = slot.Number();
    if (k <= n || k > top || warned[std::size_t(k)]) return;
    warned[std::size_t(k)] = true;
    const std::string line =
        Format("(A,A,A,F0.2,A,I0,A)", " => WARNING: ", std::string(QZTV_Strings::Trim(NAMPAR(k))), " has codeword ",
               Refinement_Codes::Join_Codeword(float(k), *slot.mult), ", numbered above the ", n,
               " refined parameters: it is not refined");
    Run_IO::Write_Screen_Line(line);
    Out(line);
  });
  for (int k = n + 1; k <= top; ++k) NAMPAR(k) = kept[std::size_t(k - n - 1)];
}

}  // namespace

void Cell_Limits_To_Metric(bool& flag) {
  flag = false;
  for (int p = 1; p <= NPATT; ++p) {
    if (Pattern(p).Pattern_Flag != 1) continue;
    for (int ph = 1; ph <= Job.Nph; ++ph) {
      auto& pp = Phase_Pattern(ph, p);
      std::array<float, 6> low = pp.Phase_Pattern_Cell, high = pp.Phase_Pattern_Cell;
      bool matched = false;
      for (int k = 1; k <= Job.Nre; ++k)
        for (int s = 6; s <= 11; ++s)
          if (pp.Slots.Lcode[std::size_t(s - 1)] == ILI(k) && !Refinement_Codes::Metric_Term_Tied(ph, p, s - 6)) {
            low[std::size_t(s - 6)] = VLIM1(ILI(k));
            high[std::size_t(s - 6)] = VLIM2(ILI(k));
            matched = true;
          }
      if (!matched) continue;
      flag = true;
      QZTV_Cell_Metrics::Cell_Type low_cell, high_cell;
      QZTV_Cell_Metrics::Set_Cell_Record({low[0], low[1], low[2]}, {low[3], low[4], low[5]}, low_cell, "A");
      QZTV_Cell_Metrics::Set_Cell_Record({high[0], high[1], high[2]}, {high[3], high[4], high[5]}, high_cell, "A");
      for (int k = 1; k <= Job.Nre; ++k)
        for (int s = 6; s <= 11; ++s)
          if (pp.Slots.Lcode[std::size_t(s - 1)] == ILI(k) && !Refinement_Codes::Metric_Term_Tied(ph, p, s - 6)) {
            // The larger cell gives the smaller diagonal element, but an angle above 90
            // degrees can make the off-diagonal one of the larger cell the larger: the
            // limits are kept lower first, or the box would hold no value.
            const float a = Metric_Element(high_cell, s), b = Metric_Element(low_cell, s);
            VLIM1(ILI(k)) = std::min(a, b);
            VLIM2(ILI(k)) = std::max(a, b);
          }
      Phase(ph).Cell_Lower_Limit = low;
      Phase(ph).Cell_Upper_Limit = high;
    }
  }
}

void Write_Search_Settings() {
  if (Job.Cry == 2) {
    Out("");
    Out(Format("(A,I7,A,I4,A)", "  => A number of ", Job.NCyclM, " random configurations will be tested on ",
               Job.Num_Ref, " observations"));
    Out(Format("(A,I3,A)", "     The best ", Job.Nsolu, " solutions will be printed"));
    if (Job.Nscalef != 0) Out("     The scale factor will be calculated automatically");
  } else if (Job.Cry == 3) {
    Out("");
    Out("  => SIMULATED ANNELING PARAMETERS    ");
    Out("");
    Out(Format("(A,F9.5)", "  => The Initial temperature for SA is    :", Job.T_ini));
    Out(Format("(A,F9.3)", "  => The annealing parameter        is    :", Job.Anneal));
    Out(Format("(A,F9.5)", "  => The minimun accepted conf.(%)  is    :", Job.Accept));
    Out(Format("(A,I9)", "  => The maximum number of temperatures is:", Job.NumTemps));
    Out(Job.InitConf != 0 ? "  => The initial configuration is read from PCR file"
                          : "  => The initial configuration is selected at random");
    Out(Format("(A,I7,A,I4,A)", "  => A number of ", Job.NCyclM, " cycles/temperature will be performed on ",
               Job.Num_Ref, " observations"));
    Out(Format("(A,I7,A)", "  => A number of ", Job.NumThCyc,
               " thermalization cycles will be performed before taking averages"));
    Out(Format("(A,I3,A)", "     The best ", Job.Nsolu, " solutions will be printed"));
    if (Job.ISwap != 0) Out("  => Swaping of coordinates are allowed in this SAn run");
    if (Job.Var_Real_Imag > 0) {
      std::string line = " => Coefficients allowed to switch Real/Imaginary:";
      const int count = std::min(Job.Var_Real_Imag, int(Job.RI_Switch_List.size()));
      for (int c = 0; c < count; ++c) line += Format("(I4)", Job.RI_Switch_List[std::size_t(c)]);
      Out(line);
    }
    Out(Job.Nscalef != 0 ? "     The scale factor will be calculated automatically"
                         : "     The scale factor is fixed (or in the parameter set)");
    Out(Job.NAlgor == 0 ? "     The Corana Algorithm is selected (variable steps)"
                        : "     The steps in parameter space are fixed by user");
  }
}

void Write_Parameter_List() {
  const int n = Job.N_Refined_Par;
  Parameter_Names::Build_Parameter_Names(n);
  if (Job.Cry != 0)
    for (int k = 1; k <= n; ++k) {
      std::string name = QZTV_Strings::Padded(NAMPAR(k), 20);
      const std::size_t at = name.rfind("_ph1");
      if (at == std::string::npos) continue;
      name = QZTV_Strings::Padded(name.substr(0, at), 20);
      const std::string head(QZTV_Strings::Trim(name.substr(0, 8)));
      NAMPAR(k) = std::string(8 - head.size(), ' ') + head + name.substr(8);
    }
  Out("");
  const std::string rule = "     " + std::string(62, '-');
  Out(rule);
  Out("      SYMBOLIC NAMES AND INITIAL VALUES OF PARAMETERS TO BE VARIED:");
  Out(rule);
  Out("");
  for (int p = 1; p <= NPATT; ++p)
    for (int ph = 1; ph <= Job.Nph; ++ph) {
      const auto& pp = Phase_Pattern(ph, p);
      const int laue = Phase(ph).Phase_Laue_Class;
      const bool hexagonal = laue >= 8 && laue <= 12;
      for (int s = 6; s <= 11; ++s) {
        if ((hexagonal && s != 6 && s != 8) || Refinement_Codes::Metric_Term_Tied(ph, p, s - 6)) continue;
        const int code = pp.Slots.Lcode[std::size_t(s - 1)];
        if (code >= 1 && code <= n) VALX(code) = pp.Phase_Pattern_Cell[std::size_t(s - 6)];
      }
    }
  for (int k = 1; k <= n; ++k) {
    const std::string name(QZTV_Strings::Trim(NAMPAR(k)));
    Out(Format("(5X,A,I4,A,A20,F18.8)", " ->  Parameter number ", k, "   -> Symbolic Name: ",
               std::string(20 - std::min<std::size_t>(name.size(), 20), ' ') + name.substr(0, 20), VALX(k)));
  }
}

bool Parameter_Limits_Stage() {
  Refinement_Codes::Decode_Codewords();
  // A codeword that failed the first decoding was cleared by the encode that followed it, and
  // the readers of the set-up have reused the report since: its own report stands for it.
  if (Refinement_Codes::First_Code_Error.count > 0) {
    QZTV_Strings::FindFMT_Status = 100;
    QZTV_Strings::FindFMT_Report = Refinement_Codes::First_Code_Error;
  }
  if (QZTV_Strings::FindFMT_Status > 0) {
    auto& report = QZTV_Strings::FindFMT_Report;
    if (report.count < int(report.lines.size()))
      report.lines[std::size_t(report.count++)] =
          " => Control file: " + platform::Unit_File_Name(Control_File::Control_Unit);
    Run_IO::Write_Screen_Line(" => W A R N I N G : error after modifying codes! ");
    return false;
  }
  Refinement_Codes::Flag_Unrefined_Phases();
  Warn_Numbers_Beyond_Count();
  if (Job.Nre != 0) {
    Out("");
    Out(" => The following parameter limits have been read:");
    Out("");
    for (int k = 1; k <= Job.Nre; ++k)
      Out(Format("(A,I4,A,2F10.4,A,F10.4,I5)", "  -> Parameter no.: ", ILI(k), " Limits: ", VLIM1(ILI(k)),
                 VLIM2(ILI(k)), " Step for SA & BoundaryCond: ", DVX(k), JPOUT(k)));
    bool cell_limits = false;
    Cell_Limits_To_Metric(cell_limits);
    if (cell_limits)
      for (int p = 1; p <= NPATT; ++p)
        for (int ph = 1; ph <= Job.Nph; ++ph)
          for (int k = 1; k <= Job.Nre; ++k)
            if (Is_Cell_Limit(ph, p, k))
              Out(Format("(A,I4,A,2F12.5)", "  -> Modified internal limit for cell parameter no.: ", ILI(k),
                         " Limits: ", VLIM1(ILI(k)), VLIM2(ILI(k))));
  }
  Write_Search_Settings();
  if (Job.N_Refined_Par >= 1) Write_Parameter_List();
  return true;
}

}  // namespace Setup_Run

// The refined parameters as a whole at the end of a job: the control file saved with the
// refined values (to the .new file when the fit got worse), the inverse least-squares matrix
// with the last shifts, the strongly correlated pairs and the final values with sigmas.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/results/End_Of_Run.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace End_Of_Run {

using Engine_State::Job;
using platform::Write;
using Run_IO::Write_Screen_Line;

std::string Right_Justified(const std::string& name, int width) {
  const std::string_view t = QZTV_Strings::Trim(QZTV_Strings::Field(name, std::size_t(width)));
  return std::string(std::size_t(width) - t.size(), ' ') + std::string(t);
}

bool New_File_Rule(float chi2_initial, float chi2_final) {
  // Written as "not better" so that a comparison with a NaN counts as worse.
  const bool worse = !(1.2f * chi2_initial > chi2_final);
  return std::abs(Job.Cry) < 2 && All_Refined && Job.Pcr != 2 && worse && Run_IO::Sequential_Run != 1;
}

void Save_Control_File() {
  if (Job.Pcr == 0) return;
  // The chi2 of this run goes into the saved file, where the next run finds it as its
  // reference for the rule below.
  Control_File::Current_Global_Chi2 = Job.Global_Chi2_Bragg;
  // A run whose R-factors measure no fit does not end as a success, and a failed run leaves
  // the user's control file as it was: its values go to the .new file.
  const bool fit = Reliability_Factors::R_Factors_Measure_A_Fit_Everywhere();
  const bool worse = New_File_Rule(Control_File::Initial_Global_Chi2, Job.Global_Chi2_Bragg);
  const bool to_new = worse || (!fit && Job.Pcr != 2 && std::abs(Job.Cry) < 2 && Run_IO::Sequential_Run != 1);
  if (to_new) Job.Pcr = 2;
  // The writer records a failure in the I/O error state; it must not read as a saved file.
  Run_IO::IO_Error_Flag = false;
  Control_File::Write_Control_File();
  if (to_new) {
    Write_Screen_Line(" W A R N I N G! ");
    Write_Screen_Line(worse ? " Current parameters not saved to the current PCR file: final(Chi2) > 1.2*initial(Chi2) "
                            : " Current parameters not saved to the current PCR file: the R-factors measure no fit ");
    if (!Run_IO::IO_Error_Flag) {
      Write_Screen_Line(" Current parameters are saved in a file of extension NEW ");
      // The reference chi2 comes from a comment of the control file, which may be stale (the
      // file reused on other data): say which file holds the results and why, at the end.
      const std::string code(QZTV_Strings::Trim(Run_IO::Job_Code));
      Run_IO::Results_File_Note =
          worse ? platform::Format("(A,A,A,A,A,F0.3,A,F0.3,A)", " => Results saved in ", code + ".new", ", not in ",
                                   code + ".pcr", ": the final chi2 ", Job.Global_Chi2_Bragg, " is not below 1.2 times ",
                                   Control_File::Initial_Global_Chi2,
                                   ", the chi2 of the control file's line \"! Current global Chi2\"")
                : " => Results saved in " + code + ".new, not in " + code + ".pcr: the R-factors measure no fit";
    }
  }
  if (Run_IO::IO_Error_Flag) {
    const std::string what = std::string(QZTV_Strings::Trim(Run_IO::IO_Error_Message));
    const std::string line = " => The refined parameters were NOT saved: " + what;
    Write_Screen_Line(line);
    Write(Out_Unit, "(/,A)", line);
    Run_IO::IO_Error_Flag = false;
    Run_IO::Results_Not_Saved = true;
  }
}

std::string Matrix_Row_Format(int npar) {
  // The count is written in as many digits as it needs: a fixed 3-digit field cannot hold
  // more than 999 parameters.
  return "(i4," + platform::Format("(I0)", npar) + "g11.3,g14.3)";
}

void Write_Inverse_Matrix(int npar) {
  using Run_Dimensions::RJAC;
  using Run_Dimensions::VX;
  Write(Out_Unit, "(/,A,/)", " ==> Inverse of the LSQ matrix and final list of shifts:");
  std::vector<int> columns(static_cast<std::size_t>(npar));
  for (int i = 1; i <= npar; ++i) columns[std::size_t(i - 1)] = i;
  Write(Out_Unit, "(4X,50I11)", columns);
  const std::string row_format = Matrix_Row_Format(npar);
  std::vector<float> row(static_cast<std::size_t>(npar));
  for (int i = 1; i <= npar; ++i) {
    for (int j = 1; j <= npar; ++j) row[std::size_t(j - 1)] = RJAC(i, j);
    Write(Out_Unit, row_format, i, row, VX(i));
  }
}

bool Correlation_Percent(int i, int j, int& k) {
  using Run_Dimensions::RJAC;
  const double p = double(RJAC(j, j)) * double(RJAC(i, i));
  // A parameter without variance has no correlation; the quotient would be infinite.
  if (p == 0.0 || !std::isfinite(p)) return false;
  const double s = p < 0.0 ? -1.0 : 1.0;
  const double r = 100.0 * s * double(RJAC(i, j)) / std::sqrt(std::abs(p));
  if (!std::isfinite(r)) return false;
  k = int(r >= 0.0 ? r + 0.5 : r - 0.5);
  return true;
}

void Write_Correlations(int npar) {
  using Run_Dimensions::NAMPAR;
  Write(Out_Unit, "(/,/,A)", " => Parameters with Correlation greater that 50% ==>");
  for (int i = 1; i < npar; ++i)
    for (int j = i + 1; j <= npar; ++j) {
      int k = 0;
      if (!Correlation_Percent(i, j, k) || k <= 50) continue;
      Write(Out_Unit, "(A,A,A,A,I4,A)", " -> Correlation of parameter: ", Right_Justified(NAMPAR(i)), "      with: ",
            Right_Justified(NAMPAR(j)) + "  -> ", k, "%");
    }
}

void Write_Final_Values(int npar) {
  using Run_Dimensions::NAMPAR;
  using Run_Dimensions::SVALX;
  using Run_Dimensions::VALX;
  const bool annealing = Job.Cry == 3;
  const std::string rule(annealing ? 87 : 65, '-');
  Write(Out_Unit, "(/,5X,A)", rule);
  Write(Out_Unit, "(5X,A)",
        annealing ? " SYMBOLIC NAMES AND AVERAGE VALUES AND SIGMA OF PARAMETERS USED IN SIMULATED ANNEALING:"
                  : " SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:");
  Write(Out_Unit, "(5X,A,/)", rule);
  for (int i = 1; i <= npar; ++i)
    Write(Out_Unit, "(5X,A,I4,A,A,G18.8,A,G18.8,A)", " ->  Parameter number ", i, " : ", Right_Justified(NAMPAR(i)),
          VALX(i), "( +/-", SVALX(i), " )");
}

}  // namespace End_Of_Run

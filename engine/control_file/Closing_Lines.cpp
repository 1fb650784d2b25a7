// Limit lines, search settings and linear restraints, read and written.
#include "engine/control_file/Closing_Lines.h"
#include "engine/control_file/Integer_Fields.h"

#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <cmath>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using namespace Run_Dimensions;

namespace {

// The parameter arrays hold MaxPARAM entries: a count or a parameter number beyond them
// would be stored outside the arrays.
bool Within_Parameters(int n, const char* what) {
  // Both the count of limit lines and the number of refined parameters pass through here before
  // any loop runs on them. Only the upper bound is tested; a zero or negative n passes, and the
  // loops that count up to it then do nothing.
  if (n <= MaxPARAM) return true;
  Report_Error({platform::Format("(A,I8,A,I6)", what, n, " is above the maximum number of parameters MaxPARAM =", MaxPARAM)});
  return false;
}

// Job.N_Refined_Par of a global search: the largest parameter number of the limit lines.
void Count_Search_Parameters() {
  // Starting from 0 gives 0 when there are no limit lines. With lines naming parameters 3, 7 and 5
  // the result is 7. ILI must already be filled, so this runs after the limit lines have been read
  // and accepted.
  int largest = 0;
  for (int k = 1; k <= Job.Nre; ++k) largest = std::max(largest, ILI(k));
  Job.N_Refined_Par = largest;
}

bool Read_Limit_Lines() {
  // Checked before anything is stored, because Nre bounds the arrays filled by line and
  // N_Refined_Par bounds the clearing loop below.
  if (!Within_Parameters(Job.Nre, " The number of limit lines, Nre =") ||
      !Within_Parameters(Job.N_Refined_Par, " The number of refined parameters,"))
    return false;
  // Wipes the limits of parameters 1 to N_Refined_Par first, so that a parameter without a line of
  // its own keeps NUMPAR 0 and not a mark from an earlier read.
  for (int n = 1; n <= Job.N_Refined_Par; ++n) {
    NUMPAR(n) = 0;
    VLIM1(n) = 0.0f;
    VLIM2(n) = 0.0f;
  }
  for (int k = 1; k <= Job.Nre; ++k) {
    int n = 0, bound = 0;
    float low = 0.0f, high = 0.0f, step = 0.0f;
    std::string name;
    if (!Read_Data_Line("ifffi8") || !Read_Fields(n, low, high, step, bound, name) ||
        !Field_Within(Integer_Field::Bound, bound, platform::Format("(A,I0)", " of the limit line ", k)))
      return false;
    // n comes from the file and becomes the index into VLIM1, VLIM2, NAMPAR and NUMPAR, so it has
    // to be refused here, before the stores below.
    if (n < 1 || n > MaxPARAM) {
      Report_Error({platform::Format("(A,I8,A,I4)", " Wrong parameter number", n, " in the limit line #", k)});
      return false;
    }
    // A search draws each parameter between its limits by its step: limits given high-low, or
    // a step of 0, leave it no room or never move it.
    if ((Job.Cry == 2 || Job.Cry == 3) && low > high) {
      Report_Error({platform::Format("(A,I0,A,I0,A,A,A,A)", " Limit line #", k, " (parameter ", n, "): the lower limit ", Value_Text(low),
                                     " is above the upper limit ", Value_Text(high))});
      return false;
    }
    // Applies to annealing alone. The test is for exactly 0, since a negative step is legal: its
    // sign is a flag, split off below.
    if (Job.Cry == 3 && step == 0.0f) {
      Report_Error({platform::Format("(A,I0,A,I0,A)", " Limit line #", k, " (parameter ", n,
                                     "): the step is 0, and the search would never move the parameter")});
      return false;
    }
    // Two kinds of index are in use: ILI, DVX, VX and JPOUT go by line k, while the limits, name
    // and mark go by parameter n. If two lines name the same parameter, the later limits and name
    // replace the earlier ones, but each line keeps its own step and bound code.
    ILI(k) = n;
    VLIM1(n) = low;
    VLIM2(n) = high;
    DVX(k) = std::abs(step);
    // VX carries the sign that DVX loses: a step of -0.02 is held as DVX 0.02 with VX 1, and the
    // writer joins them back into -0.02.
    if (step < 0.0f) VX(k) = 1.0f;
    JPOUT(k) = bound;
    NAMPAR(n) = Padded(Trim(name), 20);
    NUMPAR(n) = 1;
  }
  return true;
}

using F = Integer_Field;

// The counts and codes a Monte-Carlo search and an annealing run share.
bool Search_Codes_Within() {
  return Fields_Within({{F::NCyclM, Job.NCyclM}, {F::Nsolu, Job.Nsolu}, {F::Num_Ref, Job.Num_Ref}, {F::Nscalef, Job.Nscalef}});
}

// Reads three lines in file order, then a coefficient line if one is called for, then the profile
// file. The first failure ends it with false, leaving the later lines unread.
bool Read_Annealing_Lines() {
  int seed = 0;
  if (!Read_Data_Line("fffiiii") ||
      !Read_Fields(Job.T_ini, Job.Anneal, Job.Accept, Job.NumTemps, Job.NumThCyc, Job.InitConf, seed) ||
      !Fields_Within({{F::NumTemps, Job.NumTemps}, {F::NumThCyc, Job.NumThCyc}, {F::InitConf, Job.InitConf}, {F::Seed, seed}}))
    return false;
  // The single seed of the file is copied to every entry; the writer looks at the first entry to
  // give it back.
  Job.Random_Seeds.fill(seed);
  // The flag must be taken before the sign is dropped. Accept -0.3 becomes 0.3 with the flag true,
  // and the writer uses the flag to print -0.3 again.
  Job.Accept_Negative = Job.Accept < 0.0f;
  if (Job.Accept_Negative) Job.Accept = -Job.Accept;
  if (!Read_Data_Line("iiiii") || !Read_Fields(Job.NCyclM, Job.Nsolu, Job.Num_Ref, Job.Nscalef, Job.NAlgor) ||
      !Search_Codes_Within() || !Field_Within(F::NAlgor, Job.NAlgor))
    return false;
  if (!Read_Data_Line("iiiii") || !Read_Fields(Job.ISwap, Job.Var_Real_Imag) || !Field_Within(F::ISwap, Job.ISwap)) return false;
  if (Job.Var_Real_Imag != 0 && Phase(1).Isy == -2) {
    // The count sets the length of the span below, so one larger than the list would let the read
    // run past its end.
    if (Job.Var_Real_Imag > int(Job.RI_Switch_List.size())) {
      Report_Error({platform::Format("(A,I6,A)", " Var-Real/Imag =", Job.Var_Real_Imag,
                                     " is above the 12 coefficients that may switch")});
      return false;
    }
    if (!Read_Data_Line("iiiiiiiiiiii")) return false;
    // The span covers just the entries announced: a count of 3 fills the first three and leaves
    // the rest as they were. A negative count gives an empty span.
    std::span<int> list(Job.RI_Switch_List.data(), std::size_t(std::max(Job.Var_Real_Imag, 0)));
    if (!Read_Fields(list)) return false;
  }
  if (Job.Ipr[0] == -1 || Job.Ipr[0] == -2) Read_Spr_File(1);
  // Read_Spr_File returns nothing, so its failure is seen through the status. When no profile file
  // was called for, the status still stands for the lines read above.
  return FindFMT_Status == 0;
}

bool Read_Single_Crystal_Lines() {
  auto& pattern = Pattern(1);
  int ub_mat = 0;
  if (!Read_Data_Line("fiiffi") ||
      !Read_Fields(pattern.Sxtal_Lambda, pattern.itypd, pattern.ipow, Job.Polarp, Job.Polarm, ub_mat))
    return false;
  // With ub_mat 0 no matrix lines follow, and UB_Given keeps the false that
  // Read_Limits_And_Searches gave it.
  if (ub_mat == 0) return true;
  for (auto& row : pattern.UB_matrix)
    if (!Read_Data_Line("fff") || !Read_Fields(row)) return false;
  // Set after the last row has been read, so a matrix that broke off midway is not marked as
  // given.
  pattern.UB_Given = true;
  return true;
}

}  // namespace

void Read_Limits_And_Searches() {
  // The matrix is the job's own: one left by an earlier job must not be written back.
  Pattern.for_all([](Engine_State::Pattern_Record& r) { r.UB_Given = false; });
  // A refused limit line stops the section here. The file is read strictly in order, so going on
  // would take the remaining limit lines for search settings.
  if (Job.Nre != 0 && !Read_Limit_Lines()) return;
  switch (Job.Cry) {
    case 2:
      Count_Search_Parameters();
      // The result of the range check is dropped because this function returns nothing; callers
      // learn of a failure from FindFMT_Status.
      if (Read_Data_Line("iiii") && Read_Fields(Job.NCyclM, Job.Nsolu, Job.Num_Ref, Job.Nscalef)) Search_Codes_Within();
      return;
    case 3:
      Count_Search_Parameters();
      Read_Annealing_Lines();
      return;
    case 4:
      Read_Single_Crystal_Lines();
      return;
    default:
      return;
  }
}

void Write_Limits_And_Searches(int unit) {
  using platform::Write;
  if (Job.Nre != 0) {
    // Steps and bound codes are written for Cry of magnitude 3 or more. Otherwise both columns
    // hold 0, so that the line still has the six fields the reader expects.
    const bool search = std::abs(Job.Cry) > 2;
    Write(unit, "(A)", search ? "! Limits for selected parameters (+ steps & BoundCond for SA):"
                              : "! Limits for selected parameters :");
    for (int k = 1; k <= Job.Nre; ++k) {
      const int n = ILI(k);
      float step = 0.0f;
      int bound = 0;
      if (search) {
        // VX above 0.01 marks a step that was given negative. Its size is raised to at least 0.001
        // so that the sign survives four decimals: 0.00004 would print as zero, but goes out as
        // -0.0010.
        step = VX(k) > 0.01f ? -std::max(DVX(k), 0.001f) : DVX(k);
        bound = JPOUT(k);
      }
      Write(unit, "(I4,3F12.4,I4,2X,A)", n, VLIM1(n), VLIM2(n), step, bound, Padded(NAMPAR(n), 20));
    }
  }
  switch (Job.Cry) {
    case 2:
      Write(unit, "(A)", "! Nconfg   Nsolu  Num_Ref  Nscalef");
      Write(unit, "(4I8)", Job.NCyclM, Job.Nsolu, Job.Num_Ref, Job.Nscalef);
      return;
    case 3: {
      const float accept = Job.Accept_Negative ? -Job.Accept : Job.Accept;
      // The seed column and its heading appear together, and both are left out when the first seed
      // is 0.
      if (Job.Random_Seeds[0] == 0) {
        Write(unit, "(A)", "!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf");
        Write(unit, "(F9.5,F9.4,F9.5,3I9)", Job.T_ini, Job.Anneal, accept, Job.NumTemps, Job.NumThCyc, Job.InitConf);
      } else {
        Write(unit, "(A)", "!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random");
        Write(unit, "(F9.5,F9.4,F9.5,3I9,I13)", Job.T_ini, Job.Anneal, accept, Job.NumTemps, Job.NumThCyc,
              Job.InitConf, Job.Random_Seeds[0]);
      }
      Write(unit, "(A)", "! NCyclM   Nsolu Num_Ref Nscalef  NAlgor");
      Write(unit, "(5I8)", Job.NCyclM, Job.Nsolu, Job.Num_Ref, Job.Nscalef, Job.NAlgor);
      Write(unit, "(A)", "! ISwap     Var-Real/Imag");
      Write(unit, "(2I8)", Job.ISwap, Job.Var_Real_Imag);
      // This is the same condition as in the reader; the two must stay alike, or the coefficient
      // line would be written and not read, or the reverse.
      if (Job.Var_Real_Imag != 0 && Phase(1).Isy == -2) {
        Write(unit, "(A)", "! Coefficients for Real/Imag switch");
        // Keeps the loop inside the list whatever value the job holds. Three coefficients make a
        // line of 24 characters, 8 for each.
        const int n = std::clamp(Job.Var_Real_Imag, 0, int(Job.RI_Switch_List.size()));
        std::string line;
        for (int j = 0; j < n; ++j) line += platform::Format("(I8)", Job.RI_Switch_List[std::size_t(j)]);
        Write(unit, "(A)", line);
      }
      return;
    }
    case 4: {
      const auto& pattern = Pattern(1);
      Write(unit, "(A)", "! Parameters for Single X-tal calculations");
      Write(unit, "(A)", "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat");
      Write(unit, "(F8.4,2I8,2F10.5,I5)", pattern.Sxtal_Lambda, pattern.itypd, pattern.ipow, Job.Polarp, Job.Polarm,
            pattern.UB_Given ? 1 : 0);
      // The rows follow exactly when the flag on the line above was written as 1, which is what
      // makes the reader look for them.
      if (pattern.UB_Given) {
        Write(unit, "(A)", "! UB_matrix");
        for (const auto& row : pattern.UB_matrix) Write(unit, "(3F12.6)", row);
      }
      return;
    }
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------
// Linear restraints
// ---------------------------------------------------------------------------------------

void Read_Linear_Restraints() {
  if (Job.NLI <= 0) return;
  // Refused before the loop, since k indexes Job.Linear_Restraint directly.
  if (Job.NLI > Engine_Limits::N_LINC) {
    Report_Error({platform::Format("(A,I6,A,I3)", " Number of linear restraints NLI =", Job.NLI,
                                   " is above the maximum:", Engine_Limits::N_LINC)});
    return;
  }
  // A failure on either line of a restraint is reported with the number of restraints.
  const auto failed = [] {
    // Report_Error replaces the report, so this line takes the place of the one left by the failed
    // read.
    Report_Error({platform::Format("(A,I3,A)", " Error reading the", Job.NLI, " linear restraints# ")});
  };
  for (int k = 0; k < Job.NLI; ++k) {
    auto& restraint = Job.Linear_Restraint[std::size_t(k)];
    std::string identifier;
    int count = 0;
    if (!Read_Data_Line("8iff") || !Read_Fields(identifier, count, restraint.Value, restraint.Sigma)) return failed();
    restraint.Identifier = Padded(Trim(identifier), 8);
    if (count > 10) {
      Report_Error({platform::Format("(A,I6,A,I3)", " Number of coefficients", count, " above 10 in linear restraint #", k + 1)});
      return;
    }
    // A restraint of no terms, or one given no weight or an infinite one, would be left out
    // of every cycle or swamp it: a mistake of the file, refused on its line.
    if (count < 1) {
      Report_Error({platform::Format("(A,I0,A,I0,A)", " Number of coefficients ", count, " of linear restraint #", k + 1,
                                     " is below 1")});
      return;
    }
    // Written as a negated comparison so that a value that is not a number would be refused along
    // with 0 and negative ones.
    if (!(restraint.Sigma > 0.0f)) {
      Report_Error({platform::Format("(A,I0,A,A)", " Linear restraint #", k + 1,
                                     ": the standard deviation Sigma must be above 0, not ", Value_Text(restraint.Sigma))});
      return;
    }
    restraint.Count = count;
    // Both arrays are local and start at zero; terms reach the restraint one by one, after their
    // parameter numbers have been checked.
    std::array<float, 10> coefficient{};
    std::array<int, 10> parameter{};
    // The line is described as ten pairs whatever the count says. The loop below takes the first
    // `count` pairs and ignores the others.
    if (!Read_Data_Line("fifififififififififi") ||
        !Read_Fields(coefficient[0], parameter[0], coefficient[1], parameter[1], coefficient[2], parameter[2],
                     coefficient[3], parameter[3], coefficient[4], parameter[4], coefficient[5], parameter[5],
                     coefficient[6], parameter[6], coefficient[7], parameter[7], coefficient[8], parameter[8],
                     coefficient[9], parameter[9]))
      return failed();
    // A term must name a refined parameter, or be a pair left out of the line (0.0 and 0, a
    // term that adds nothing); a job that refines nothing keeps its restraints unused and is not
    // held to its count of parameters.
    const int refined = Job.N_Refined_Par;
    for (int j = 0; j < count; ++j) {
      const int n = parameter[std::size_t(j)];
      const bool left_out = n == 0 && coefficient[std::size_t(j)] == 0.0f;
      // With 12 refined parameters, number 13 is refused; with none refined, the bound is
      // MaxPARAM. Number 0 with coefficient 0.5 is refused too, since only a pair of two zeros
      // counts as left out.
      if (!left_out && (n < 1 || (refined > 0 && n > refined) || n > MaxPARAM)) {
        Report_Error({platform::Format("(A,I0,A,I0,A,I0,A,I0)", " Linear restraint #", k + 1, ": the parameter number ", n,
                                       " of term ", j + 1, " is outside the refined parameters 1 to ", refined > 0 ? refined : MaxPARAM)});
        return;
      }
      restraint.Coefficient[std::size_t(j)] = coefficient[std::size_t(j)];
      restraint.Parameter[std::size_t(j)] = n;
    }
  }
}

void Write_Linear_Restraints(int unit) {
  using platform::Write;
  if (Job.NLI <= 0) return;
  Write(unit, "(A,I2,A)", "!  Set of ", Job.NLI, " linear restraints:");
  Write(unit, "(A)", "!  Identifier, number of coeff., value, sigma / List of coeff & Parameters ");
  // Caps the loop at the size the reader accepts, as NLI is used here without a fresh check.
  const int n = std::min(Job.NLI, Engine_Limits::N_LINC);
  for (int k = 0; k < n; ++k) {
    const auto& restraint = Job.Linear_Restraint[std::size_t(k)];
    // The text after the arrow and the calculated value lie beyond the four fields the reader
    // takes from this line, so they are there for the user.
    Write(unit, "(A,I3,2F16.6,A,F16.6)", Padded(restraint.Identifier, 8), restraint.Count, restraint.Value,
          restraint.Sigma, "          -> Current calculated value: ", restraint.Current_Value);
    platform::Out_List pairs;
    // Coefficient and parameter are added in turn, matching the pairs of the format below, where
    // each pair takes 12 columns. The clamp keeps the index within the ten terms.
    for (int j = 0; j < std::clamp(restraint.Count, 0, 10); ++j) {
      platform::detail::add_item(pairs, restraint.Coefficient[std::size_t(j)]);
      platform::detail::add_item(pairs, restraint.Parameter[std::size_t(j)]);
    }
    platform::Write_List(unit, "(10(F8.4,I3,1X))", pairs);
  }
}

}  // namespace Control_File

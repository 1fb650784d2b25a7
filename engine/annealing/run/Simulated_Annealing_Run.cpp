// The simulated-annealing driver with its listings and files.
#include "engine/annealing/run/Simulated_Annealing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/annealing/Annealing_Cost.h"
#include "engine/annealing/Annealing_Frames.h"
#include "engine/annealing/Search_Slots.h"
#include "engine/annealing/Searches.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Viewer_Files.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/random.h"
#include "platform/units.h"

namespace Annealing {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;

std::function<float()> Annealing_Deviate;
std::string Viewer_Refresh_File = "simann.hvx";

namespace {

constexpr int Out_Unit = Engine_Units::Out_Unit, Sum_Unit = 8, Snl_Unit = 97, Cfg_Unit = 98, Anl_Unit = 99, Viewer_Unit = 30;
// The run files' formats hold 51 reals: at most five leading columns and these 46 parameters.
// Further parameters are searched but not written there.
constexpr int Max_File_Parameters = 46;
// Above Unstored_Cost, so a column preset to this value still reads as never filled.
constexpr float No_Solution_Cost = 9.9999e34f;
// Close to the natural logarithm of the largest float. Beyond it exp(-a) is taken as zero.
constexpr float Exponent_Cut = 88.7228f;

float Deviate() { return Annealing_Deviate ? Annealing_Deviate() : platform::Random_Number(); }

// A line to the .out and .sum listings.
void To_Listings(const std::string& fmt, const std::string& text) {
  platform::Write(Out_Unit, fmt, text);
  platform::Write(Sum_Unit, fmt, text);
}
void To_All(const std::string& text) {
  Run_IO::Write_Screen_Line(text);
  To_Listings("(A)", text);
}

// Vectors indexed by search parameter, from 1.
// Radians to degrees, for the angles shown to the user.
constexpr float To_Degrees = 57.29577951308232f;

using Values = std::vector<float>;

// The search parameters in blocks of eight: names, numbers, then each row of values.
// Angles of rigid bodies declared in degrees are searched in radians (VL_Ch): the listing and
// the run files show them in degrees, as the limits and the control file have them.
float Shown_Value(int j, float value) {
  // The bounds are tested before VL_Ch is read, since it may be unallocated or shorter than the
  // parameter list. A flagged 0.5 is shown as 28.6479.
  return VL_Ch.allocated() && j <= VL_Ch.ubound() && VL_Ch(j) ? value * To_Degrees : value;
}

// Each row is indexed by search parameter from 1, not by parameter number. With nre = 10 there are
// two blocks, 1 to 8 and 9 to 10; with nre = 0 there are none.
std::vector<std::string> Parameter_Blocks(int nre, const std::vector<const Values*>& rows) {
  std::vector<std::string> lines;
  for (int g = 1; 8 * (g - 1) + 1 <= nre; ++g) {
    std::vector<std::string> names;
    std::vector<int> numbers;
    const int last = std::min(8 * g, nre);
    for (int j = 8 * (g - 1) + 1; j <= last; ++j) {
      names.push_back(Padded(NAMPAR(ILI(j)), 8));
      numbers.push_back(ILI(j));
    }
    lines.push_back(platform::Format("(2X,8(1X,A8))", names));
    lines.push_back(platform::Format("(2X,8I9)", numbers));
    for (const Values* row : rows) {
      std::vector<float> shown;
      for (int j = 8 * (g - 1) + 1; j <= last; ++j) shown.push_back(Shown_Value(j, (*row)[std::size_t(j)]));
      lines.push_back(platform::Format("(2X,8F9.4)", shown));
    }
  }
  return lines;
}

std::vector<std::string> File_Names(int nre) {
  std::vector<std::string> names;
  for (int j = 1; j <= std::min(nre, Max_File_Parameters); ++j) names.push_back(Padded(NAMPAR(ILI(j)), 8));
  return names;
}
std::vector<float> File_Values(int nre, const Values& v) {
  std::vector<float> shown;
  for (int j = 1; j <= std::min(nre, Max_File_Parameters); ++j) shown.push_back(Shown_Value(j, v[std::size_t(j)]));
  return shown;
}

// The cost's name in the listings, as it stands once phase p has been met: phases are met in
// order and the name is never reset between them.
void Update_Cost_Label(int n, int p, std::string& label) {
  if (Phase_Pattern(p, n).Integrated.Itypdata == 2) label = std::string("<R-factor(Flip)>").substr(0, 15);
  if (Job.Accept_Negative) label = "<Chi-squared>  ";
}

bool Searched(int n, int p) { return std::abs(Phase_Pattern(p, n).Irf) == 4; }

// Zero, or more than the phase has, means all of them: with 200 reflections, 0 and 500 both give
// 200, while 50 stays 50.
int Used_Reflections(int asked, const Phase_Range& range) {
  return (asked == 0 || asked > range.count) ? range.count : asked;
}

// The observed sum of the used reflections [R2, last]: those observed above the threshold.
float Used_Observed_Sum(int n, int p, int R2, int last) {
  const float rmub = Phase_Pattern(p, n).RMu[1];
  float sum = 0.0f;
  // A reflection counts when its intensity is positive and at least rmub sigmas. With rmub = 3 and
  // sigma = 2, an intensity of 5 is left out and 6 is taken.
  for (int r = R2; r <= last; ++r)
    if (FOBS(r, n) >= rmub * SIGM(r, n) && FOBS(r, n) > 0.0f) sum += FOBS(r, n);
  return sum;
}

// Callers return right after this call and do not count on it to end the program.
void Stop(const std::string& text) { Run_IO::Stop_With_Message(text, 1); }

// Everything that would make the search divide by zero, write outside a table or run on
// values the control file never gave is refused before any phase is changed.
bool Settings_Refused(int n, int asked) {
  if (Job.Cry == -3) {
    Stop(" => Cry = -3: the simulated-annealing settings are read only with Cry = 3");
    return true;
  }
  // The difference of the two is the divisor of the averages and acceptance ratios in
  // End_Of_Temperature, so it must be at least 1.
  if (Job.NCyclM <= Job.NumThCyc) {
    Stop(" => Simulated annealing: NCyclM (" + std::to_string(Job.NCyclM) +
         ") must exceed the thermalisation cycles NumThCyc (" + std::to_string(Job.NumThCyc) + ")");
    return true;
  }
  for (int p = 1; p <= Job.Nph; ++p) {
    if (!Searched(n, p)) continue;
    const auto& pp = Phase_Pattern(p, n);
    const Phase_Range range = Range_Of(n, p);
    const std::string phase = std::to_string(p);
    const int coefficients = std::clamp(Phase(p).N_Bas, 0, 12);
    // Switch_Moves uses these numbers as an index into the coefficient flags without another test,
    // so a bad one has to be caught here.
    for (int s = 0; s < std::clamp(Job.Var_Real_Imag, 0, 12); ++s) {
      const int c = Job.RI_Switch_List[std::size_t(s)];
      if (c < 1 || c > coefficients) {
        Stop(" => Simulated annealing: Real/Imaginary switch of coefficient " + std::to_string(c) +
             " outside the " + std::to_string(coefficients) + " coefficients of phase " + phase);
        return true;
      }
    }
    if (Magnetic_Route(Phase(p).Jbt) && !Magnetic_Store_Fits(range)) {
      Stop(" => Too many integrated reflections for the magnetic store: increase MaxPOINT above " +
           std::to_string(MaxREFLX - range.first_all + 1) + " in helvorin.dim");
      return true;
    }
    // With grouped observations the cost is compared with the profile sum, so the tests on single
    // reflections further down do not apply and the loop goes to the next phase.
    if (Grouped_Observations(n)) {
      if (Job.Spr_Sum_Yobs == 0.0f) {
        Stop(" => Simulated annealing: the profile intensities of the .spr file sum to zero (phase " + phase + ")");
        return true;
      }
      if (Job.Accept_Negative && Job.Spr_Point_Count - Job.Nre < 1) {
        Stop(" => Simulated annealing: no degrees of freedom for the chi-square of phase " + phase);
        return true;
      }
      continue;
    }
    // Two sums are needed: the one over the used reflections serves during the search, SumF2
    // serves the final cost over the whole block.
    const int R2 = range.last - Used_Reflections(asked, range) + 1;
    if (Used_Observed_Sum(n, p, R2, range.last) <= 0.0f || pp.Integrated.SumF2 == 0.0f) {
      Stop(" => Simulated annealing: no observed intensity to compare with in phase " + phase);
      return true;
    }
    if (Job.Accept_Negative && pp.Integrated.Nobserv - Phase_Refined_Count(p) < 1) {
      Stop(" => Simulated annealing: no degrees of freedom for the chi-square of phase " + phase);
      return true;
    }
  }
  return false;
}

bool Open_Run_File(int unit, const std::string& name) {
  if (platform::Open_Unit(unit, name, {.status = platform::File_Status::Unknown, .action = platform::File_Action::Write}) == 0)
    return true;
  Stop(" => Simulated annealing: cannot open the file " + name);
  return false;
}

// The search of one phase.
class Phase_Search {
 public:
  // Sets ranges and sizes only; no slot of the phase changes until Run is called.
  Phase_Search(int n, int p, int nre, int asked, const std::string& label)
      : n_(n), p_(p), nre_(nre), label_(label), range_(Range_Of(n, p)) {
    nat_ = Phase(p).Nat;
    first_ = range_.first_atom;
    num_ref_ = Used_Reflections(asked, range_);
    R1_ = range_.last;
    // The used reflections are the top of the block. With last = 1000 and 50 used, the range runs
    // from 1000 down to 951.
    R2_ = range_.last - num_ref_ + 1;
    // One element more than the number of parameters, because index 0 is left unused.
    const auto size = std::size_t(nre + 1);
    for (Values* v : {&current_, &trial_, &step_, &corana_, &value_sum_, &square_sum_, &mean_, &sigma_})
      v->assign(size, 0.0f);
    accepted_moves_.assign(size, 0);
  }

  void Run();
  // Refers to a vector inside the object, so the caller has to copy it before the object goes.
  const Values& Steps() const { return step_; }

 private:
  void Headers();
  void Initial_Configuration();
  void Random_Start();
  // R1_ is fixed, as the atom table was filled from it; only the lower end and the observed sum
  // vary between calls.
  float Cost(int R2, float obs_sum, bool plot = false) {
    float c = 0.0f;
    Annealing_Cost(n_, p_, first_, R1_, R2, obs_sum, c, plot);
    return c;
  }
  bool Metropolis(float d, float T);
  void Accepted(float cost, float d, bool counted);
  void Move(int j, float T, bool counted);
  void Switch_Moves(float T, bool counted);
  void Cycle_Output(int NT, float T, bool last_of_temperature);
  void Refresh();
  bool End_Of_Temperature(int NT, float T);
  void Best_Configurations();

  int n_, p_, nre_;
  std::string label_;
  Phase_Range range_;
  int nat_ = 0, first_ = 0, num_ref_ = 0, R1_ = 0, R2_ = 0;
  float obs_sum_ = 0.0f;
  // current_ holds the accepted configuration and trial_ the proposed one. step_ is the largest
  // move either way and corana_ sets how strongly the step reacts. The sums and the mean and sigma
  // derived from them belong to one temperature.
  Values current_, trial_, step_, corana_, value_sum_, square_sum_, mean_, sigma_;
  std::vector<int> accepted_moves_;
  Parameter_Code_Lists lists_;
  bool viewer_refused_ = false;  // the viewer's file could not be made: said once, not tried again
  // Running position in the code lists for the further slots of parameters that occupy more than
  // one. It is right only while the parameters are moved in order from 1.
  int cursor_ = 0;
  // cost_ belongs to the accepted configuration and best_ is the lowest met. last_d_ is the latest
  // change tried, accepted or not.
  float cost_ = 0.0f, best_ = 0.0f, last_d_ = 0.0f;
  // Counts the trial moves and switches. The starting cost, the plot pass and the final pass are
  // not in it.
  int evaluations_ = 0;
  // Statistics of the counted cycles of a temperature.
  double sum_cost_ = 0, sum_d_ = 0, sum_d2_ = 0, sum_abs_d_ = 0;
  int accepted_ = 0, accepted_switches_ = 0;
};

// Held outside the class, so once set it lasts through the later phases of the run. The run driver
// clears it at the start.
bool Switching_Off = false;
bool Marked(int j) { return VX(j) > 0.01f; }

bool Phase_Search::Metropolis(float d, float T) {
  // A move that does not raise the cost is taken without drawing a deviate, so how many deviates a
  // run consumes depends on its path.
  if (d <= 0.0f) return true;
  // With d = 0.5 and T = 1 the chance is exp(-0.5), about 0.61. At T = 0.1 the same rise passes
  // with a chance of about 0.007.
  const float a = d / T;
  const float p = a > Exponent_Cut ? 0.0f : std::exp(-a);
  return Deviate() < p;
}

void Phase_Search::Accepted(float cost, float d, bool counted) {
  cost_ = cost;
  // Has to run while the slots still hold the accepted configuration, since Write_Configuration
  // stores what is current. An equal cost is not stored again.
  if (cost < best_) {
    best_ = cost;
    Write_Configuration(n_, 1, evaluations_, p_, first_, nat_, cost, false);
  }
  // Thermalisation cycles may improve the best configuration but do not enter the averages.
  if (!counted) return;
  sum_cost_ += cost;
  sum_d_ += d;
  sum_d2_ += double(d) * d;
  sum_abs_d_ += std::abs(d);
  ++accepted_;
}

// Moves the slots first, then judges the cost, and on rejection moves them back by the opposite
// shift. Limits go by parameter number ILI(j), steps by search position j.
void Phase_Search::Move(int j, float T, bool counted) {
  const float L = VLIM1(ILI(j)), H = VLIM2(ILI(j));
  // The deviate in [0, 1) is stretched to [-1, 1). From 0.5 with step 0.2, a deviate of 0.25 gives
  // 0.4.
  float x = current_[std::size_t(j)] + (2.0f * Deviate() - 1.0f) * step_[std::size_t(j)];
  // With JPOUT 0 the value stops at the limit. Otherwise it re-enters from the other side: between
  // 0 and 1, 1.1 becomes 0.1. One wrap is enough as long as the step is no wider than the range.
  if (JPOUT(j) == 0) {
    x = std::min(H, std::max(L, x));
  } else {
    if (x < L) x += H - L;
    if (x > H) x -= H - L;
  }
  trial_[std::size_t(j)] = x;
  float shift = x - current_[std::size_t(j)];
  // Kept because the call below advances cursor_, and an undo has to start from the same place in
  // the lists.
  const int cursor = cursor_;
  bool halved = false;
  Set_Coded_Parameter_Value(n_, p_, j, cursor_, lists_.Count[std::size_t(j)], lists_, shift, halved);
  // The shift really applied may be smaller than the one asked for, so the trial value is
  // recomputed from it. Otherwise current_ would drift from the slots.
  if (halved) trial_[std::size_t(j)] = current_[std::size_t(j)] + shift;
  ++Job.Current_Cycle;
  const float c = Cost(R2_, obs_sum_);
  ++evaluations_;
  const float d = c - cost_;
  last_d_ = d;
  if (Metropolis(d, T)) {
    current_[std::size_t(j)] = trial_[std::size_t(j)];
    Accepted(c, d, counted);
    if (counted) ++accepted_moves_[std::size_t(j)];
    return;
  }
  // Rewinding makes the undo visit the same further slots as the move did, and leaves cursor_
  // where the next parameter expects it.
  cursor_ = cursor;
  shift = -shift;
  Set_Coded_Parameter_Value(n_, p_, j, cursor_, lists_.Count[std::size_t(j)], lists_, shift, halved);
}

void Phase_Search::Switch_Moves(float T, bool counted) {
  auto& flags = Phase(p_).Coef_Imag_Flags;
  for (int s = 0; s < std::clamp(Job.Var_Real_Imag, 0, 12); ++s) {
    int& flag = flags[std::size_t(Job.RI_Switch_List[std::size_t(s)] - 1)];
    const int old = flag;
    // Drawn afresh rather than flipped, so it may equal the old value; the cost is evaluated all
    // the same.
    flag = Deviate() >= 0.5f ? 1 : 0;
    ++Job.Current_Cycle;
    const float c = Cost(R2_, obs_sum_);
    ++evaluations_;
    const float d = c - cost_;
    last_d_ = d;
    // These flags are not slots, so a refusal only has to put the old flag back.
    if (!Metropolis(d, T)) {
      flag = old;
      continue;
    }
    Accepted(c, d, counted);
    if (counted) ++accepted_switches_;
  }
}

void Phase_Search::Headers() {
  const auto& ph = Phase(p_);
  const auto names = File_Names(nre_);
  platform::Write(Anl_Unit, "(A,A30)", "! ", Padded(ph.Phase_Name, 30));
  platform::Write(Anl_Unit, "(A,46(2X,A8))", "! NT    Temp  <R-Factor>   %Accpt     <Step>     Cp   ", names);
  platform::Write(Cfg_Unit, "(A,46(2X,A8))", "! NT    Temp   R-optimum", names);
  if (Job.Ls2[std::size_t(n_ - 1)] != 6) return;
  const std::string& title = Control_File::PCR_Title;
  platform::Write(Snl_Unit, "(A)", "   Helvorin Simulated Annealing for: " + std::string(Trim(title.size() > 4 ? title.substr(4) : "")));
  // Multiplied as long long so that a long run cannot overflow, and capped at what I4 can print:
  // 200 temperatures of 100 cycles are announced as 9999.
  platform::Write(Snl_Unit, "(A,I4)", "NFRAMES ", int(std::min<long long>((long long)Job.NumTemps * Job.NCyclM, 9999)));
  const auto& cell = Phase_Pattern(p_, n_).Phase_Pattern_Cell;
  platform::Write(Snl_Unit, "(A,6F12.7)", "CELL ", cell);
  platform::Write(Snl_Unit, "(A,A)", "LATT ", Padded(ph.Phase_Space_Group.Lattice_Letter, 1));
  const int jbt = std::abs(ph.Jbt);
  if (ph.Jbt == 0 || ph.Jbt == 4) {
    platform::Write(Snl_Unit, "(A)", "Crystal Structure ");
  } else if (jbt == 1 || jbt == 5) {
    // With the minus-k flag set only half of the vectors are listed: 4 give VECK 2.
    const int nv = ph.Minus_K_Flag == "Y" ? ph.Nvk / 2 : ph.Nvk;
    platform::Write(Snl_Unit, "(A)", "Magnetic Structure ");
    platform::Write(Snl_Unit, "(A,I3)", "VECK ", nv);
    for (int k = 1; k <= std::min(nv, Engine_Limits::N_EQ); ++k)
      platform::Write(Snl_Unit, "(A,I1,A,3F9.5)", "Vk_", k, " ", ph.Kvec_Value[std::size_t(k - 1)]);
  }
}

void Phase_Search::Random_Start() {
  const int set_index = Phase(p_).Domain_Set_Index;
  std::vector<int> marked;
  for (int j = 1; j <= nre_; ++j)
    if (Marked(j)) marked.push_back(j);
  // Uniform between the limits: with limits 2 and 6, a deviate of 0.25 gives 3.
  auto draw = [&](int j) { return VLIM1(ILI(j)) + Deviate() * (VLIM2(ILI(j)) - VLIM1(ILI(j))); };
  const bool populations = set_index != 0 && !marked.empty();
  if (populations) {
    // The marked parameters are the populations of the domains, drawn together and normalised
    // with one more value for the last domain.
    std::vector<float> v;
    for (int j : marked) v.push_back(draw(j));
    // The last domain's population has no parameter of its own in this draw, so it borrows the
    // limits of the last marked one.
    v.push_back(draw(marked.back()));
    float total = 0.0f;
    for (float x : v) total += x;
    // Makes the drawn values sum to 1: 0.4, 0.2 and 0.2 become 0.5, 0.25 and 0.25.
    for (float& x : v) x /= total;
    auto& set = Engine_State::Magnetic_Domain_Sets(set_index);
    const int ndom = Domain_Count(set);
    for (std::size_t i = 0; i < marked.size(); ++i) {
      const int code = ILI(marked[i]);
      // Both populations of every domain are looked through, since several of them can share one
      // code.
      for (int d = 0; d < ndom; ++d)
        for (int e = 0; e < 2; ++e)
          if (int(set.Pop_Lcode[std::size_t(d)][std::size_t(e)]) == code) set.Pop_Value[std::size_t(d)][std::size_t(e)] = v[i];
      trial_[std::size_t(marked[i])] = v[i];
    }
    if (ndom > 0) set.Pop_Value[std::size_t(ndom - 1)][set.Chirality ? 1 : 0] = v.back();
  }
  // A marked parameter of a phase without domains starts like any other.
  for (int j = 1; j <= nre_; ++j)
    if (!populations || !Marked(j)) trial_[std::size_t(j)] = draw(j);
  // Brings the drawn values into the slots of the phase, so that the first cost is computed from
  // the same configuration as trial_ holds.
  for (int j = 1; j <= nre_; ++j) Set_Parameter_Code_Value(n_, p_, first_, nat_, ILI(j), trial_[std::size_t(j)]);
}

void Phase_Search::Initial_Configuration() {
  for (int j = 1; j <= nre_; ++j) {
    // With NAlgor 0 an unmarked parameter starts with its whole range as step. The others start
    // from the step in DVX.
    step_[std::size_t(j)] = (Job.NAlgor == 0 && !Marked(j)) ? VLIM2(ILI(j)) - VLIM1(ILI(j)) : DVX(j);
    corana_[std::size_t(j)] = 2.0f;
  }
  // InitConf 1 starts from the values the phase already has; they come back indexed by parameter
  // number and are reordered here.
  if (Job.InitConf == 1) {
    std::vector<float> values;
    Get_Configuration_Values(n_, p_, first_, nat_, values);
    for (int j = 1; j <= nre_; ++j) trial_[std::size_t(j)] = values[std::size_t(ILI(j))];
  } else {
    Random_Start();
  }
  current_ = trial_;
  // Move relies on these lists, so they must exist before the first cycle.
  Build_Parameter_Code_Lists(n_, p_, nat_, first_, nre_, lists_);
}

void Phase_Search::Refresh() {
  const auto& ph = Phase(p_);
  const int jbt = std::abs(ph.Jbt);
  const int ls2 = Job.Ls2[std::size_t(n_ - 1)];
  // One frame is added to the open .snl file. The other values of Ls2 served here rewrite a
  // separate viewer file instead.
  if (ls2 == 6) {
    if (jbt == 0 || jbt == 4)
      Write_Atom_Orbits(p_, first_, Snl_Unit);
    else if (jbt == 1 || jbt == 5 || jbt == 10)
      Write_Annealing_Magnetic_Atoms(p_, first_, Snl_Unit);
    return;
  }
  if (ls2 != 4 && ls2 != 5) return;
  int mode = 0;
  if (jbt == 1 || jbt == 5)
    mode = -1;
  else if (jbt == 10)
    mode = -10;
  else if (jbt != 0 && jbt != 4 && jbt != 6)
    return;
  // A file that cannot be made (a folder, a FIFO or a link to a folder in its place) is named
  // and ends the run with an error; the search goes on without it.
  if (viewer_refused_) return;
  if (!Run_IO::Open_Output(Viewer_Unit, Viewer_Refresh_File)) {
    viewer_refused_ = true;
    // The flag is cleared after the failed open so that the search carries on without the viewer
    // file.
    Run_IO::IO_Error_Flag = false;
    return;
  }
  if (jbt == 6)
    Write_Annealing_Viewer_File(p_);
  else
    Viewer_Files::Write_Viewer_File(p_, first_, Viewer_Unit, mode);
  // Flushed and closed at every refresh, so a viewer reading the file between refreshes finds it
  // complete.
  platform::Flush_Unit(Viewer_Unit);
  platform::Close_Unit(Viewer_Unit);
}

void Phase_Search::Cycle_Output(int NT, float T, bool last_of_temperature) {
  std::vector<float> v{T, cost_};
  for (float x : File_Values(nre_, current_)) v.push_back(x);
  platform::Write(Cfg_Unit, "(I4,51F10.4)", NT, v);
  // The frames of the .snl file are one per cycle; the viewer's file is rewritten whole, so
  // once a temperature is enough to follow the search (per cycle it cost more system time
  // than the search itself).
  if (last_of_temperature || Job.Ls2[std::size_t(n_ - 1)] == 6) Refresh();
}

// Statistics, listings and stop tests of a temperature; false when the search stops.
bool Phase_Search::End_Of_Temperature(int NT, float T) {
  // The number of counted cycles, at least 1 by the test in Settings_Refused.
  const int M = Job.NCyclM - Job.NumThCyc;
  float R = 0, d = 0, d2 = 0, ad = 0;
  // With nothing accepted there is nothing to average, so the current cost and the last change
  // tried stand in. Then d2 equals d squared and Cp comes out as 0.
  if (accepted_ == 0) {
    R = cost_;
    d = last_d_;
    d2 = last_d_ * last_d_;
    ad = std::abs(last_d_);
  } else {
    R = float(sum_cost_ / accepted_);
    d = float(sum_d_ / accepted_);
    d2 = float(sum_d2_ / accepted_);
    ad = float(sum_abs_d_ / accepted_);
  }
  // The variance of the accepted cost changes over T squared. With d2 = 0.05, d = 0.1 and T = 0.2
  // it is 0.04 / 0.04 = 1.
  const float Cp = (d2 - d * d) / (T * T);
  float step_sum = 0.0f;
  for (int j = 1; j <= nre_; ++j) {
    const auto i = std::size_t(j);
    mean_[i] = value_sum_[i] / float(M);
    // Rounding can make the difference slightly negative when a parameter hardly moved; the
    // absolute value keeps the root real.
    sigma_[i] = std::sqrt(std::abs(square_sum_[i] / float(M) - mean_[i] * mean_[i]));
    VALX(ILI(j)) = mean_[i];
    SVALX(ILI(j)) = sigma_[i];
    step_sum += step_[i];
  }
  const float acc = 100.0f * float(accepted_) / float(nre_ * M);
  const float mean_step = step_sum / float(nre_);
  if (100.0f * float(accepted_switches_) / float(nre_ * M) < 5.0f) Switching_Off = true;

  const std::string line = platform::Format("(A,I4,4(A,F8.4))", " => NT:", NT, " Temp:", T, " (%Acc):", acc, "  <Step>:",
                                            mean_step, "  " + label_ + ":", R);
  Run_IO::Write_Screen_Line(line);
  To_Listings("(/,A)", line);
  To_Listings("(A)", platform::Format("(A,F10.4,A,G14.5,A,I10)", "   Abs|R-F|:", ad, "     Cp:", Cp,
                                      "     Num-RF-Evaluations: ", evaluations_));
  To_Listings("(A)", " => Average value of parameters, sigmas and steps:");
  for (const auto& l : Parameter_Blocks(nre_, {&mean_, &sigma_, &step_})) To_Listings("(A)", l);
  std::vector<float> v{T, R, acc, mean_step, Cp};
  for (float x : File_Values(nre_, mean_)) v.push_back(x);
  platform::Write(Anl_Unit, "(I4,51F10.4)", NT, v);
  if (Job.Ls2[std::size_t(n_ - 1)] == 4) {
    // The last move tried may have been refused, which leaves its intensities in FF. This pass
    // recomputes them for the accepted configuration and writes the points; the returned cost is
    // not used.
    Cost(R2_, obs_sum_, true);
    if (Run_IO::Refresh_Plot != nullptr) Run_IO::Refresh_Plot(NT);
  }

  // Job.Accept is a percentage here, and a few lines below the same number is the smallest mean
  // step for which the search goes on.
  if (acc <= Job.Accept) return false;
  if (Job.NAlgor == 0 || Job.NAlgor == 1) {
    if (mean_step < Job.Accept) return false;
    // Steps are steered towards 40 to 60 % acceptance. With the factor at 2, a ratio of 0.8
    // doubles the step, 0.2 halves it and 0.5 leaves it alone.
    for (int j = 1; j <= nre_; ++j) {
      const auto i = std::size_t(j);
      const float ratio = float(accepted_moves_[i]) / float(M);
      if (ratio > 0.6f)
        step_[i] = step_[i] * (1.0f + corana_[i] * (ratio - 0.6f) / 0.4f);
      else if (ratio < 0.4f)
        step_[i] = step_[i] / (1.0f + corana_[i] * (0.4f - ratio) / 0.4f);
      // A step never grows wider than the range between the limits, which also keeps the single
      // wrap in Move sufficient.
      step_[i] = std::min(step_[i], VLIM2(ILI(j)) - VLIM1(ILI(j)));
    }
  }
  if (const int s = Phase(p_).Domain_Set_Index; s != 0) {
    auto& set = Engine_State::Magnetic_Domain_Sets(s);
    const int ndom = Domain_Count(set);
    float total = 0.0f;
    for (int dd = 0; dd < ndom; ++dd) total += set.Pop_Value[std::size_t(dd)][0] + set.Pop_Value[std::size_t(dd)][1];
    // Brings the populations back to a sum of 1. A zero sum is left as it is, since it cannot be
    // scaled.
    if (total != 0.0f)
      for (int dd = 0; dd < ndom; ++dd)
        for (float& x : set.Pop_Value[std::size_t(dd)]) x /= total;
  }
  return true;
}

void Phase_Search::Best_Configurations() {
  // The argument is false because the run driver has already asked with true, which gives the
  // screen message.
  const int nsolu = Kept_Solutions(false);
  const std::string heading = "BEST CONFIGURATIONS FOUND BY Simulated Annealing FOR PHASE:";
  Run_IO::Write_Screen_Line(" ");
  Run_IO::Write_Message_Value(heading, p_, 0.0f, 1);
  for (int unit : {Out_Unit, Sum_Unit}) platform::Write(unit, "(/,5X,A,I3,/)", heading, p_);
  std::string line = " -> Configuration parameters (       reflections):";
  // The number fills six of the seven blanks after the bracket, so the text keeps its width.
  line.replace(30, 6, platform::Format("(I6)", num_ref_));
  Run_IO::Write_Screen_Line(line);
  To_Listings("(A,/)", line);
  const std::string label = " " + std::string(Trim(label_)) + ": ";
  Values solution(std::size_t(nre_ + 1), 0.0f);
  for (int k = 1; k <= nsolu; ++k) {
    const float cost = Solution_Cost[std::size_t(k - 1)];
    Run_IO::Write_Screen_Line("   ");
    Run_IO::Write_Screen_Line(platform::Format("(A,I2,A,F8.3,A)", " Sol#:", k, label, cost, " :: "));
    for (int unit : {Sum_Unit, Out_Unit}) platform::Write(unit, "(/,A,I2,A,F8.3,A)", " Sol#:", k, label, cost, " :: ");
    // SOLUC has its rows by parameter number, while the listing wants them by search position.
    for (int j = 1; j <= nre_; ++j) solution[std::size_t(j)] = SOLUC(ILI(j), k);
    for (const auto& l : Parameter_Blocks(nre_, {&solution})) To_All(l);
  }
}

// The order matters: the reflection table, the observed sum and the cleared store must be ready
// before the first cost, and the start must be stored before any move.
void Phase_Search::Run() {
  Headers();
  Set_Atom_Reflection_Table(n_, p_, first_, range_.last, range_.first_all, Phase_Metric(n_, p_));
  // Overwrites the number asked for, which the run driver has saved beforehand for the next
  // phases.
  Job.Num_Ref = num_ref_;
  Job.Current_Cycle = 0;
  obs_sum_ = Used_Observed_Sum(n_, p_, R2_, R1_);
  Clear_Solutions(No_Solution_Cost);
  Initial_Configuration();

  Job.Current_Cycle = 1;
  cost_ = Cost(R2_, obs_sum_);
  best_ = cost_;
  // Stored at once, so that column 1 holds a configuration to apply at the end even if no move
  // ever improves on the start.
  Write_Configuration(n_, 1, 1, p_, first_, nat_, cost_, false);
  const std::string title = " **** SIMULATED ANNEALING SEARCH FOR STARTING CONFIGURATION ****";
  Run_IO::Write_Screen_Line(" ");
  Run_IO::Write_Screen_Line(title);
  To_Listings("(/,A,/)", title);
  Run_IO::Write_Screen_Line(" ");
  To_All(platform::Format("(A,F8.2)", " => Initial configuration cost: ", cost_));
  To_All(" => Initial configuration state vector: ");
  for (const auto& l : Parameter_Blocks(nre_, {&trial_})) To_All(l);
  evaluations_ = 0;

  // Divided once in advance because the loop multiplies first. With T_ini = 5 and Anneal = 0.9 the
  // temperatures are 5, 4.5, 4.05 and so on.
  float T = Job.T_ini / Job.Anneal;
  for (int NT = 1; NT <= Job.NumTemps; ++NT) {
    std::fill(value_sum_.begin(), value_sum_.end(), 0.0f);
    std::fill(square_sum_.begin(), square_sum_.end(), 0.0f);
    T = T * Job.Anneal;
    sum_cost_ = sum_d_ = sum_d2_ = sum_abs_d_ = 0.0;
    accepted_ = accepted_switches_ = 0;
    for (int c = 1; c <= Job.NCyclM; ++c) {
      const bool counted = c > Job.NumThCyc;
      // The further slots start after the nre_ first ones in the lists, so each cycle begins there
      // again.
      cursor_ = nre_;
      for (int j = 1; j <= nre_; ++j) Move(j, T, counted);
      Cycle_Output(NT, T, c == Job.NCyclM);
      // Summed once per counted cycle, whether or not a parameter moved, so a value that stays put
      // weighs in the mean for as long as it stays.
      if (counted)
        for (int j = 1; j <= nre_; ++j) {
          const float x = current_[std::size_t(j)];
          value_sum_[std::size_t(j)] += x;
          square_sum_[std::size_t(j)] += x * x;
        }
      if (Job.Var_Real_Imag > 0 && !Switching_Off) Switch_Moves(T, counted);
    }
    const bool go_on = End_Of_Temperature(NT, T);
    // Cleared only after End_Of_Temperature has read the counts to adapt the steps.
    std::fill(accepted_moves_.begin(), accepted_moves_.end(), 0);
    if (!go_on) break;
  }

  // The search ends at its last accepted configuration, which need not be the best, so column 1 is
  // put back into the slots.
  Apply_Configuration_Values(n_, p_, first_, nat_);
  ++Job.Current_Cycle;
  // Runs over the whole block, not just the used reflections, and so takes the full observed sum.
  // It also leaves FF filled for the best configuration.
  const float final_cost = Cost(range_.first_all, Phase_Pattern(p_, n_).Integrated.SumF2);
  Phase_Pattern(p_, n_).R_Bragg = final_cost;
  Best_Configurations();
  if (Phase(p_).Jbt < 0) Structure_Factors::Write_Moment_Fourier_Coefficients(n_, p_, first_);
}

void Profile_Listing() {
  const std::string rule(92, '-');
  platform::Write(Out_Unit, "(/,/,A)", rule);
  platform::Write(Out_Unit, "(A)",
                  "--- OBSERVED AND CALCULATED PROFILE FOR THE BEST CONFIGURATION USING SIMULATED ANNEALING ---");
  platform::Write(Out_Unit, "(A,/,/)", rule);
  // Bounded by the size of the array as well, in case the count is larger. The background is added
  // back to both curves.
  const int count = std::min(Job.Spr_Point_Count, int(Job.Spr_Points.size()));
  for (int g = 0; g < count; ++g) {
    const auto& point = Job.Spr_Points[std::size_t(g)];
    platform::Write(Out_Unit, "(4F14.5)", point.x, point.yobs + point.backg, point.ycal + point.backg, point.backg);
  }
}

}  // namespace

void Simulated_Annealing_Run(int n, int nre) {
  // Read before the loop, because Run replaces Job.Num_Ref with the count of each phase.
  const int asked = Job.Num_Ref;
  // Comes before any file is opened, so a refused run leaves earlier output files alone.
  if (Settings_Refused(n, asked)) return;
  Kept_Solutions(true);
  Run_IO::Init_Random_Seed({Job.Random_Seeds[0], Job.Random_Seeds[1]});
  Switching_Off = false;
  std::string label = Grouped_Observations(n) ? "<Rp-Factor(y)> " : "<R-factor(F2)> ";
  const std::string stem(Trim(Run_IO::Job_Code));
  if (Job.Ls2[std::size_t(n - 1)] == 6) {
    if (!Open_Run_File(Snl_Unit, stem + ".snl")) return;
    Orbit_Labels_Wanted = true;
    Reset_Magnetic_Frames();
  }
  if (!Open_Run_File(Anl_Unit, stem + ".anl") || !Open_Run_File(Cfg_Unit, stem + ".cfg")) return;
  const std::string head = "! Simulated Anneling Run from Helvorin Q5";
  platform::Write(Anl_Unit, "(A)", head);
  platform::Write(Cfg_Unit, "(A)", head);

  Values last_steps;
  for (int p = 1; p <= Job.Nph; ++p) {
    // Called for phases that are not searched too, so an earlier one can still set the name used
    // for later ones.
    Update_Cost_Label(n, p, label);
    if (!Searched(n, p)) continue;
    Phase_Search search(n, p, nre, asked, label);
    search.Run();
    last_steps = search.Steps();
  }
  // The steps of the last phase searched go back to DVX. If no phase was searched, DVX keeps its
  // values.
  if (!last_steps.empty())
    for (int j = 1; j <= nre; ++j) DVX(j) = last_steps[std::size_t(j)];
  for (int unit : {Anl_Unit, Cfg_Unit, Snl_Unit}) platform::Close_Unit(unit);
  // Waits until all phases are searched, since the solution files are written for the pattern as a
  // whole.
  Write_Phase_Block(n);
  if (Grouped_Observations(n)) Profile_Listing();
}

}  // namespace Annealing

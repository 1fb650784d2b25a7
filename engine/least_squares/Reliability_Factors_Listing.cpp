// The reliability factors of a pattern in the listings: the .out blocks (every listed cycle, or
// only the last one with the short-output option), the .sum blocks and .rpa records of the
// last call, and the screen lines of every call.
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"

#include <cmath>

namespace Reliability_Factors {

namespace {

using platform::Format;
using platform::Write;

constexpr const char* All_Points_Header = " ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS FOR PATTERN:";
constexpr const char* Bragg_Points_Header =
    " ==> RELIABILITY FACTORS FOR POINTS WITH BRAGG CONTRIBUTIONS FOR PATTERN:";
// The values go in as Rp, Rwp, Chi2, the DW statistic and the pattern number. The .out block and
// the screen line share this format, so a change here alters both.
constexpr const char* R_Line = "(\" => R-Factors: \",2G10.3,\" Chi2:\",G10.3,\" DW-Stat.:\",F8.4,\"   Patt#:\",I3)";
constexpr const char* Expected_Line = "(\" => Expected :          \",G10.3,26X,F8.4)";
constexpr const char* Npc_Line = "(\" => N-P+C: \",I5)";
constexpr const char* Sums_Block =
    "(/,\" =>    SumYdif       SumYobs      SumYcal      SumwYobsSQ     Residual    Condition\",/,\" \",6G14.4,/)";
constexpr const char* Conventional_Block =
    "(/,\" => Conventional Rietveld Rp,Rwp,Re and Chi2: \",3G10.3,G11.4,/,"
    "\" => (Values obtained using Ynet, but true sigma(y))\",/,\" =>  SumYnet, Sum(w Ynet**2): \",2G14.4,/)";
constexpr const char* Sum_R_Block =
    "(\" =>  R-factors (not corrected for background) for Pattern:\",I3,/,\" => Rp:\",G10.3,\" Rwp:\",G10.3,"
    "\" Rexp:\",F8.2,\" Chi2:\",G10.3,\"  \",A,\" refinement\")";
constexpr const char* Sum_Conv_Block =
    "(\" => Conventional Rietveld R-factors for Pattern:\",I3,/,\" => Rp:\",G10.3,\" Rwp:\",G10.3,\" Rexp:\",F8.2,"
    "\" Chi2:\",G10.3)";
constexpr const char* Sum_Dev_Block =
    "(\" => Deviance: \",G10.3,\"     Dev*  : \",G11.4,/,\" => DW-Stat.: \",F9.4,\"     DW-exp: \",F10.4)";

// One set of points: all non-excluded points, or those with Bragg contributions.
struct Point_Set {
  const char* header;
  // The fields are filled by position from long runs of floats, so a new or moved field must be
  // matched in both initialisers in Write_Reliability_Factors; two swapped floats would still
  // compile.
  float Rp, Rwp, Chi2, DW, Rexp, DW_exp, Dev, Dev_star, W_Diff2, Abs_Diff, Yobs, Ycalc, W_Yobs2;
  float Rp_Conv, Rwp_Conv, Rexp_Conv, Ynet, W_Ynet2, GoF;
  int n, n_minus_p;
  const char* rfar;
  const char* rfac;
  const char* deva;
  const char* gof_format;
};

void Write_Out_Blocks(const Point_Set& s, int p) {
  Write(Out_Unit, "(/,A,I3,/)", s.header, p);
  Write(Out_Unit, R_Line, s.Rp, s.Rwp, s.Chi2, s.DW, p);
  Write(Out_Unit, Expected_Line, s.Rexp, s.DW_exp);
  Write(Out_Unit, "(\" => Deviance :\",G10.3,\"     Dev*: \",G11.4)", s.Dev, s.Dev_star);
  // The index divides the weighted residual by the number of points, not by N-P: a residual of 400
  // over 100 points gives sqrt(4) = 2.
  Write(Out_Unit, "(\" => GoF-index:\",G9.2,\"     Sqrt(Residual/N)\")", std::sqrt(Ratio_Or_Zero(s.W_Diff2, float(s.n))));
}

// The conventional chi2 comes in as an argument because Write_Set derives it; the Chi2 held in the
// set is the one not corrected for background.
void Write_Sum_Blocks(const Point_Set& s, int p, float chi2c, const std::string& label) {
  Write(Sum_Unit, Sum_R_Block, p, s.Rp, s.Rwp, s.Rexp, s.Chi2, label);
  Write(Sum_Unit, Sum_Conv_Block, p, s.Rp_Conv, s.Rwp_Conv, s.Rexp_Conv, chi2c);
  Write(Sum_Unit, Sum_Dev_Block, s.Dev, s.Dev_star, s.DW, s.DW_exp);
}

// Three flags pick the targets: full opens the .out blocks, last the .sum and .rpa output,
// first_set the screen lines. The tests are interleaved because the order of the writes is the
// order of the lines in each file.
void Write_Set(const Point_Set& s, int p, bool full, bool last, bool first_set, int cycle, const std::string& label) {
  // The conventional chi2 is the squared ratio of the weighted to the expected R-factor: Rwp 15
  // and Rexp 10 give 1.5 and then 2.25.
  const float q = Ratio_Or_Zero(s.Rwp_Conv, s.Rexp_Conv);
  const float chi2c = q * q;
  if (full) Write_Out_Blocks(s, p);
  if (first_set) {
    Run_IO::Write_Screen_Line(Format(R_Line, s.Rp, s.Rwp, s.Chi2, s.DW, p));
    Run_IO::Write_Screen_Line(Format(Expected_Line, s.Rexp, s.DW_exp));
    // The cycle and its maximum stand only under the heading of the first set; the second set gets
    // the plain heading below.
    if (last)
      Write(Sum_Unit, "(/,A,I3,/,/,2(A,I3))", s.header, p, "  => Cycle:", cycle, " => MaxCycle:", Engine_State::Job.NCY);
  } else if (last) {
    Write(Sum_Unit, "(/,A,I3,/)", s.header, p);
  }
  if (full) Write(Out_Unit, Npc_Line, s.n_minus_p);
  if (last) Write(Sum_Unit, Npc_Line, s.n_minus_p);
  if (full) {
    Write(Out_Unit, Sums_Block, s.Abs_Diff, s.Yobs, s.Ycalc, s.W_Yobs2, s.W_Diff2, Engine_State::Job.Condition_Number);
    Write(Out_Unit, Conventional_Block, s.Rp_Conv, s.Rwp_Conv, s.Rexp_Conv, chi2c, s.Ynet, s.W_Ynet2);
  }
  if (first_set) {
    Run_IO::Write_Message_Value(" Conventional Rietveld R-factors for Pattern:", p, 0.0f, 1);
    Run_IO::Write_Screen_Line(Format("(A,G10.3,A,G10.3,A,F8.2,A,G10.3)", " => Rp:", s.Rp_Conv, " Rwp:", s.Rwp_Conv,
                                     " Rexp:", s.Rexp_Conv, "                        Chi2:", chi2c));
  }
  if (!last) return;
  Write_Sum_Blocks(s, p, chi2c, label);
  if (Engine_State::Job.Rpa > 0) {
    Write(Rpa_Unit, "(A,4G11.4)", s.rfar, s.Rp, s.Rwp, s.Rexp, s.Chi2);
    Write(Rpa_Unit, "(A,4G11.4,I8)", s.rfac, s.Rp_Conv, s.Rwp_Conv, s.Rexp_Conv, chi2c, s.n_minus_p);
    Write(Rpa_Unit, "(A,4G11.4)", s.deva, s.Dev, s.Dev_star, s.DW, s.DW_exp);
  }
  // This line has no test of full, so on the last call it reaches .out even when the full listing
  // is off.
  for (int u : {Out_Unit, Sum_Unit}) Write(u, s.gof_format, " => N-sigma of the GoF: ", s.GoF);
}

}  // namespace

// Completes the expected conventional R-factors in the pattern's statistics, then copies the
// statistics into two point sets and writes both through Write_Set. Calling it therefore changes
// Pattern_Statistics as well as the listings.
void Write_Reliability_Factors(int p, bool full_listing, bool last_call, int cycle,
                               const std::array<std::string, Engine_Limits::Max_Patterns>& method_labels) {
  auto& st = Pattern_Statistics[std::size_t(p)];
  const int P = Parameters_Per_Pattern();
  // Must come before the point sets are built, since they copy the values. With N-P = 400 and a
  // weighted sum of 40000 the result is 100 sqrt(0.01) = 10 percent.
  st.Rexp_Conv = 100.0f * std::sqrt(Ratio_Or_Zero(st.N_Minus_P, st.Sum_W_Ynet2));
  st.Rexp_Conv_B = 100.0f * std::sqrt(Ratio_Or_Zero(st.N_Minus_P_B, st.Sum_W_Ynet2_B));
  // Patterns count from 1: the labels are stored from index 0, while Pattern_Statistics is indexed
  // by p itself.
  const std::string& label = method_labels[std::size_t(p - 1)];
  const Point_Set all{All_Points_Header, st.Rp, st.Rwp, st.Chi2, st.DW_Stat, st.Rexp, st.DW_Expected, st.Deviance,
                      st.Dev_Star, st.Sum_W_Diff2, st.Sum_Abs_Diff, st.Sum_Yobs, st.Sum_Ycalc, st.Sum_W_Yobs2,
                      st.Rp_Conv, st.Rwp_Conv, st.Rexp_Conv, st.Sum_Ynet, st.Sum_W_Ynet2, st.GoF_NSigma,
                      st.N_Points, st.N_Points - P, "RFAR ", "RFAC ", "DEVA ", "(A,F8.3)"};
  // The same P is subtracted from both point counts, so the two N-P+C values differ only by the
  // points without Bragg contributions.
  const Point_Set bragg{Bragg_Points_Header, st.Rp_B, st.Rwp_B, st.Chi2_B, st.DW_Stat_B, st.Rexp_B, st.DW_Expected_B,
                        st.Deviance_B, st.Dev_Star_B, st.Sum_W_Diff2_B, st.Sum_Abs_Diff_B, st.Sum_Yobs_B,
                        st.Sum_Ycalc_B, st.Sum_W_Yobs2_B, st.Rp_Conv_B, st.Rwp_Conv_B, st.Rexp_Conv_B, st.Sum_Ynet_B,
                        st.Sum_W_Ynet2_B, st.GoF_NSigma_B, st.N_Bragg_Points, st.N_Bragg_Points - P, "RFBR ", "RFBC ",
                        "DEVB ", "(A,F12.3)"};
  // The set of all points goes first because it carries the screen lines and the .sum heading with
  // the cycle.
  Write_Set(all, p, full_listing, last_call, true, cycle, label);
  Write_Set(bragg, p, full_listing, last_call, false, cycle, label);
}

}  // namespace Reliability_Factors

// Shared state of the supercell tool: the input record read from the .sat file, the file
// names, the parent-reflection list, the per-peak match tables and the solution stores, with
// the routines that work on them.  Stored reals are single precision on purpose: the printed
// digits of the reports depend on it.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace supercell_var {

constexpr int Max_Obs = 40;
constexpr int Max_Ref = 50000;
constexpr int Max_Match = 24;
constexpr int Max_Sol = 6000;

// Units of the tool.
constexpr int Input_Unit = 1;
constexpr int Report_Unit = 2;
constexpr int Settings_Unit = 33;

// A stop of the tool: thrown after the message and the wait, caught by Supercell_Main, which
// returns the status.  The routines never end the process themselves.
struct Tool_Stop {
  int status;
};
[[noreturn]] void Stop_Tool(int status);
// Shows the message, waits for Enter and stops with the status.
[[noreturn]] void Stop_With(const std::string& message, int status = 1);

// ---- File names ----
extern std::string Input_File, Report_File;

// ---- Input record ----
extern std::string Title;  // 80 characters
extern int NOBS, Nsol, Idat, Ind, Kvt;
extern float Tol;
extern std::array<float, 6> Cell;
extern float Lambda;
extern std::array<float, Max_Obs> Xobs, Tth, Sobs, Err;
extern float Rexp, Smax;
extern int IaMax, IbMax, IcMax, Ncell, Isys;
extern std::array<float, 6> CellMin, CellMax;
extern int Latt, Harm, Kpar, Kxy, Kz0, Kyz, Kx0, Kxz, Ky0, Kran;
extern float Kxmin, Kxmax, Kymin, Kymax, Kzmin, Kzmax;
extern int Nkx, Nky, Nkz;
extern float Rmax;
// Lines of the input file read so far (for messages that name the line).
extern int Input_Line_Number;

// ---- Cell metric and parent reflections ----
extern std::array<float, 6> Trial_Cell;
extern std::array<float, 3> RCell, RSin, GCross;
extern int Hmax, Kmax, Lmax;
extern int NRef;
// S of the parents, or of the satellites of the propagation-vector search: two entries per
// parent when a harmonic is searched, so the table holds 2 x Max_Ref.
extern std::vector<float> Scal;
extern std::vector<std::array<int, 3>> Hkl;      // Max_Ref entries

// ---- Matches ----
extern std::array<int, Max_Obs> Nmatch, Iclosest;
extern std::array<std::array<int, Max_Match>, Max_Obs> Match_List;

// ---- Supercell solutions ----
struct Solution {
  int Ia = 0, Ib = 0, Ic = 0;
  int NRef = 0;
  float R_factor = 0, Inv_FOM = 0;
  std::array<float, 6> Basic_Cell{};
};
extern std::vector<Solution> Solution_Table;  // Max_Sol entries
extern int Nfound;
extern float Best_R, Best_Inv_FOM;
extern int Ibest_R, Ibest_FOM;
extern std::array<float, Max_Obs> Scal_Best_R, Scal_Best_FOM;
extern std::array<std::array<int, 3>, Max_Obs> Hkl_Best_R, Hkl_Best_FOM;

// Every value back to its start (zeros; k limits 0 and 1).
void Reset_State();

// ---- Routines ----
// Next line of the unit that is not a comment, left-adjusted, at most 120 characters.
void get_texte(int unit, std::string& line, int& status);
void input_data();
// True when the six values form a cell: edges above 0 and a positive metric determinant.
bool Cell_Is_Valid(const std::array<float, 6>& c);
void cell_setup();
void recip();
float qval(int h, int k, int l);
void genh(int region);
// Stores up to 24 matches of every peak among the first n entries of Scal, in list order;
// false at the first peak left without one.
bool Match_Observations(int n);
// Smallest relative deviation |Sobs - Scal| / Sobs of peak i over its matches; sets Iclosest.
double Closest_Deviation(int i);
void superlattice();

// ---- Propagation-vector search ----
struct K_Entry {
  std::array<float, 3> k{};
  float R = 30.0f;
};
extern double g11, g22, g33, g12, g13, g23;
extern std::array<float, 3> KCell, KSin;  // a*, b*, c* and the sines of the reciprocal angles
extern std::array<int, 3> HKLmax;
extern float R_best, Tolmin, Wx, Wy, Wz;
extern std::vector<K_Entry> K_List;  // Max_Sol entries
extern int nx, ny, nz;
extern long long Npts;
extern int Naccepted, Nindexed;
extern std::array<int, Max_Obs> Best_Nmatch;
extern std::array<std::array<int, Max_Match>, Max_Obs> Best_Match_List;
extern std::vector<float> Best_Scal;

// The stages of k_search, callable one by one.
void K_Metric();           // reciprocal metric of Cell and the limits of the parent box
void K_Parents();
void K_Solution_List();    // Nsol capped at 6000, entries (0, 0, 0) with R 30
void K_Grid();             // divisions (with the tolerance question), bounds and grid lines
void K_Scan();
void K_Consider(const std::array<float, 3>& k, float R, int nsat);  // acceptance and retention
void K_Report();
void k_search();

}  // namespace supercell_var

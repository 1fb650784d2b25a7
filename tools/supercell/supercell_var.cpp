/*
 * Holds the state that the stages of the tool share as plain globals, so each stage reads what
 * earlier ones left here and the order of calls matters. Reset_State puts the inputs, counters and
 * best-so-far values back to their start, while the large tables keep their size. A run is ended
 * early by throwing Tool_Stop, which unwinds to the catcher instead of exiting the process.
 */
#include "tools/supercell/supercell_var.h"

#include <algorithm>

#include "tools/supercell/window_module.h"

namespace supercell_var {

std::string Input_File, Report_File;

std::string Title;
int NOBS, Nsol, Idat, Ind, Kvt;
float Tol;
std::array<float, 6> Cell;
float Lambda;
std::array<float, Max_Obs> Xobs, Tth, Sobs, Err;
float Rexp, Smax;
int IaMax, IbMax, IcMax, Ncell, Isys;
std::array<float, 6> CellMin, CellMax;
int Latt, Harm, Kpar, Kxy, Kz0, Kyz, Kx0, Kxz, Ky0, Kran;
float Kxmin, Kxmax = 1, Kymin, Kymax = 1, Kzmin, Kzmax = 1;
int Nkx, Nky, Nkz;
float Rmax;
int Input_Line_Number;

std::array<float, 6> Trial_Cell;
std::array<float, 3> RCell, RSin, GCross;
int Hmax, Kmax, Lmax;
int NRef;
// With a harmonic, parent p has its satellite at p and its harmonic at NRef + p.
std::vector<float> Scal(2 * Max_Ref);
std::vector<std::array<int, 3>> Hkl(Max_Ref);

std::array<int, Max_Obs> Nmatch, Iclosest;
std::array<std::array<int, Max_Match>, Max_Obs> Match_List;

std::vector<Solution> Solution_Table(Max_Sol);
int Nfound;
float Best_R = 9999999.0f, Best_Inv_FOM = 9999999.0f;
int Ibest_R, Ibest_FOM;
std::array<float, Max_Obs> Scal_Best_R, Scal_Best_FOM;
std::array<std::array<int, 3>, Max_Obs> Hkl_Best_R, Hkl_Best_FOM;

double g11, g22, g33, g12, g13, g23;
std::array<float, 3> KCell, KSin;
std::array<int, 3> HKLmax;
float R_best = 30.0f, Tolmin, Wx = 1, Wy = 1, Wz = 1;
std::vector<K_Entry> K_List(Max_Sol);
int nx, ny, nz;
// The product of three axis counts can outgrow an int: 2000 points per axis give 8,000,000,000.
long long Npts;
int Naccepted, Nindexed;
std::array<int, Max_Obs> Best_Nmatch;
std::array<std::array<int, Max_Match>, Max_Obs> Best_Match_List;
std::vector<float> Best_Scal(2 * Max_Ref);

void Reset_State() {
  Input_File.clear();
  Report_File.clear();
  Title.assign(80, ' ');
  NOBS = Nsol = Idat = Ind = Kvt = 0;
  Tol = 0;
  Cell.fill(0);
  Lambda = 0;
  Xobs.fill(0);
  Tth.fill(0);
  Sobs.fill(0);
  Err.fill(0);
  Rexp = Smax = 0;
  IaMax = IbMax = IcMax = Ncell = Isys = 0;
  CellMin.fill(0);
  CellMax.fill(0);
  Latt = Harm = Kpar = Kxy = Kz0 = Kyz = Kx0 = Kxz = Ky0 = Kran = 0;
  Kxmin = Kymin = Kzmin = 0;
  Kxmax = Kymax = Kzmax = 1;
  Nkx = Nky = Nkz = 0;
  Rmax = 0;
  Input_Line_Number = 0;
  Trial_Cell.fill(0);
  RCell.fill(0);
  RSin.fill(0);
  GCross.fill(0);
  // Old rows stay in Hkl; NRef = 0 is what marks them as unused.
  Hmax = Kmax = Lmax = NRef = 0;
  Nfound = 0;
  Best_R = Best_Inv_FOM = 9999999.0f;
  Ibest_R = Ibest_FOM = 0;
  g11 = g22 = g33 = g12 = g13 = g23 = 0;
  KCell.fill(0);
  KSin.fill(0);
  HKLmax.fill(0);
  R_best = 30.0f;
  Tolmin = 0;
  Wx = Wy = Wz = 1;
  std::fill(K_List.begin(), K_List.end(), K_Entry{});
  nx = ny = nz = 0;
  Npts = 0;
  // K_Scan zeroes Nindexed itself but not Naccepted, so a leftover count would make K_Report list
  // solutions after a fruitless search.
  Naccepted = Nindexed = 0;
  // K_Report takes a zero here as no satellite to show.
  Best_Nmatch.fill(0);
  for (auto& m : Best_Match_List) m.fill(0);
  std::fill(Best_Scal.begin(), Best_Scal.end(), 0.0f);
}

void Stop_Tool(int status) { throw Tool_Stop{status}; }

void Stop_With(const std::string& message, int status) {
  // The message must precede the wait, and nothing after the throw runs.
  window_module::mess(message);
  window_module::Wait_Enter();
  Stop_Tool(status);
}

}  // namespace supercell_var

// The engine's job state: everything a job reads from its control file or works out while it
// runs, held in fixed-size records by owner, so that a subsystem adds its fields to the
// record they belong to:
//
//   Job               one record for the job (the job line and job-wide results)
//   Pattern(p)        p = 1..80, one record per diffraction pattern
//   Phase(n)          n = 1..16, one record per phase
//   Phase_Pattern(n, p)  what a phase has in one pattern
//   Atom(i)           i = 1..830, the atoms of all phases, phase by phase
//
// Fields keep the short names of the control file and the listings (Cry, NCY, ...).  The
// arrays whose size follows the run dimensions live in Run_Dimensions (engine/dimensions);
// the job's code and file names, which the job-file opener reads, in Run_IO
// (engine/services).  Nothing here is allocated per job: the control-file reader sets the
// fields at every read.
#pragma once

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/services/Engine_Limits.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "platform/array.h"
#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <string>
#include <vector>

namespace Engine_State {

template <class T, std::size_t N>
constexpr std::array<T, N> Filled(const T& x) {
  std::array<T, N> a{};
  a.fill(x);
  return a;
}

// The scattering-factor parameters that the control file gives in its own records (a label
// and the parameter numbers of the table), and the orbital models of the magnetic form
// factors (an integer, a line of text, the six Slater exponents of the line "! Exponents of
// Slater Functions (ns1,ns2,n1,n2,n3,n4):", four reals and a 3 x 3 integer block).
struct Form_Factor_Parameter_Record {
  std::string Label;  // 4 characters
  std::array<int, 46> Values{};
};
struct Orbital_Model_Record {
  int Kind = 0;
  std::string Text;  // 80 characters
  std::array<int, 6> Slater_Exponents{};
  std::array<float, 4> Coefficients{};  // kept when the job state is cleared
  std::array<std::array<int, 3>, 3> Block{};
  // The local frame of the atom: by atoms (Text holds the line of two integers and four
  // labels) or by a rotation angle about an axis.
  bool Frame_By_Atoms = false;
  float Frame_Angle = 0.0f;
  std::array<float, 3> Frame_Axis{};
  // Rotation to the local frame, worked out by the run set-up (columns: the local axes).
  std::array<std::array<float, 3>, 3> Frame_Rotation{};
};

// A SASH form factor: "ylmp" index triples or "klj" pairs and three axis vectors.
struct SASH_Record {
  std::string Sash_Kind;  // 4 characters, lower case
  int Sash_Terms = 0;
  std::array<std::array<int, 3>, 12> Sash_Index{};
  std::array<std::array<float, 3>, 3> Sash_Axes{};
};

// A linear restraint of the job: the combination sum(coefficient x parameter) asked to equal
// Value within Sigma; Current_Value is what the least-squares step found at its last cycle.
struct Linear_Restraint_Record {
  std::string Identifier;  // 8 characters
  int Count = 0;           // coefficient pairs in use, 1..10
  float Value = 0.0f, Sigma = 0.0f, Current_Value = 0.0f;
  std::array<float, 10> Coefficient{};
  std::array<int, 10> Parameter{};
};

// One point of a profile-intensity (.spr) file: its intensities, abscissa, and the
// contribution of each reflection NRef1..NRef2 that overlaps it (reflection numbers also
// kept counted back from MaxREFLX).
struct Spr_Point_Record {
  float yobs = 0.0f, ycal = 0.0f, backg = 0.0f, sigma2 = 0.0f, x = 0.0f;
  int count = 0;
  int Rev_NRef2 = 0, Rev_NRef1 = 0;
  std::vector<float> contributions;
};

// The job record holds what is cleared first before a control file is read (its default
// values are those of a job whose control file gives nothing); per-pattern output flags of
// the job line sit here too, since they are cleared with the job, not with the patterns.
struct Job_Record {
  int Nph = 1;  // phases in use
  // Aut: number the refined parameters automatically; Opt: the optimised-output flag.  Both
  // come from the job line and are kept when the job state is cleared.
  bool Aut = false;
  bool Opt = false;
  // Output flags: per pattern, and for the whole job.
  std::array<int, Engine_Limits::Max_Patterns> Ipr{}, Ppl{}, Ls1{}, Ls2{}, Ls3{}, Hkl{}, Fou{}, Anm{};
  std::array<int, Engine_Limits::Max_Patterns> Ioc = Filled<int, Engine_Limits::Max_Patterns>(1);
  int Mat = 0, NLI = 0, Rpa = 0, Sym = 0, Sho = 0;
  int Pcr = 1;
  int Dum = 0, Ias = 0;
  std::array<int, Engine_Limits::Max_Patterns> Nsc{};
  int Form_Factor_Count = 0;
  std::array<Form_Factor_Parameter_Record, 50> Form_Factor_Parameters{};
  int Orbital_Model_Count = 0;
  std::array<Orbital_Model_Record, 50> Orbital_Models{};
  // Job-line fields: Cry selects the job's main stage by its magnitude (2 Monte-Carlo
  // search, 3 simulated annealing, any other the least-squares cycles; > 0 integrated
  // intensities); Nre is handed to the simulated annealing.
  int Cry = 0;
  int Nre = 0;
  int NCY = 1;            // number of cycles
  int N_Refined_Par = 0;  // count of refined parameters
  // The 1/d^2 coefficients of the phase and pattern whose reflections are being set up: A, B,
  // C on the diagonal, F, E, D at (1,2), (1,3), (2,3) (loaded by the run set-up).
  std::array<std::array<float, 3>, 3> Reflection_Metric{};
  // The refinement cycle under way (1 in the first; 0 before any), and per phase whether the
  // once-per-cycle atom tables of the structure factors (mode displacements) are built; the
  // cycle clears the flags at its start, the annealing before each configuration.
  int Current_Cycle = 0;
  std::array<int, Engine_Limits::NPHT> Atom_Tables_Ready{};
  // Left by the chi-square step of the current cycle for the restraints and the listings: the
  // global chi2 (Bragg contribution), the weighted residual sum of the refined patterns, and
  // the penalty of the linear restraints of the cycle.
  float Global_Chi2_Bragg = 0.0f, Weighted_Residual_Sum = 0.0f, Linear_Restraint_Penalty = 0.0f;
  // The condition number of the normal matrix of the cycle, as its solution found it.
  float Condition_Number = 0.0f;
  int Rigid_Body_Cycle = 0;  // the cycle whose rigid-body groups were built last
  int Kvector_Total = 0;      // Nvk summed over the phases, for the plot files
  // Set by the extinction routines when they fix a reflection's correction to 1.0; the
  // text keeps the last such warning line (120 characters).  Cleared at the start of a job.
  bool Ext_Warning_Flag = false;
  std::string Ext_Warning_Text;
  // Set by the phase heads of the control file: some phase has crystal domains, soft
  // constraints, integrated intensities (0/1); the cell-content table of the last CONTENT
  // command (symbols of 2 characters, atoms in the cell, atomic numbers); the representation
  // slots of the basis functions used so far (at most 9).
  bool Any_Domains = false;
  bool Soft_Constraints_Given = false;
  int Integrated_Phase_Present = 0;
  int Content_Count = 0;
  std::array<std::string, 30> Content_Symbol{};
  std::array<int, 30> Content_Number{};
  std::array<int, 30> Content_Z{};
  int Total_Ireps = 0;
  bool Symmetry_Modes_Present = false;  // some phase has symmetry-mode blocks
  // SASH records of the atoms of type SASH, in file order over all phases (SASH_Count in use).
  std::array<SASH_Record, 50> SASH_Table{};
  int SASH_Count = 0;
  // The closing lines of the control file: the .spr file of each pattern; the settings of
  // the Monte-Carlo search (NCyclM holds its Nconfg) and of the simulated annealing
  // (Random_Seeds all equal, 0: no seed; RI_Switch_List the basis-function coefficients that
  // may switch between real and imaginary parts); the polarisation values of a single-crystal
  // calculation; the linear restraints.
  std::array<std::string, Engine_Limits::Max_Patterns> Spr_File_Names{};
  float T_ini = 0.0f, Anneal = 0.0f, Accept = 0.0f;
  bool Accept_Negative = false;
  int NumTemps = 0, NumThCyc = 0, InitConf = 0;
  std::array<int, 8> Random_Seeds{};
  int NCyclM = 0, Nsolu = 0, Num_Ref = 0, Nscalef = 0, NAlgor = 0, ISwap = 0;
  int Var_Real_Imag = 0;
  std::array<int, 12> RI_Switch_List{};
  float Polarp = 0.0f, Polarm = 0.0f;
  std::array<Linear_Restraint_Record, Engine_Limits::N_LINC> Linear_Restraint{};
  // The points of the .spr file that the annealing compares with (Spr_Point_Count in use),
  // the sum of their yobs and the mean of the sigma2 of the file.
  std::vector<Spr_Point_Record> Spr_Points;
  int Spr_Point_Count = 0;
  float Spr_Sum_Yobs = 0.0f, Spr_Mean_Sigma2 = 0.0f;
  // The powder-profile CIF blocks written in this job: file name and block name (upper case),
  // so that a second pattern of the same data file appends a block of its own name.
  std::vector<std::array<std::string, 2>> Profile_Cif_Blocks;
};

// A refinable slot group: per slot the value, the codeword as the control file gives it
// (the multiplier once the codewords are decoded) and the number of the refined parameter
// that drives the slot (0: fixed).
template <int N>
struct Slot_Group {
  std::array<float, N> Value{};
  std::array<float, N> Mult{};
  std::array<int, N> Lcode{};
};

// The intensity corrections of a pattern's .cor file: with Cor 1 a table of (x, y), y
// interpolated at the wavelength x; with Cor 2 the file kind (1 a series in the wavelength, 2
// the correction of the observed data), the function (1 polynomial, 2 incident spectrum) and
// the coefficients, with their standard deviations for kind 2.
struct Intensity_Correction_Record {
  int Table_Count = 0;
  std::array<std::array<float, 2>, Engine_Limits::NPRC> Table{};
  int Kind = 0, Function = 0, Count = 0;
  std::array<float, Engine_Limits::NPRC> Coeff{}, Sigma{};
};

struct Pattern_Record {
  // Kept when the patterns are cleared: the control-file reader sets it (1 refined, 0
  // excluded) before it clears the job state.
  int Pattern_Flag = 1;
  // Where the control file asks for the data file, for the message when it cannot be opened:
  // the line of the pattern's job codes, and the line that names the file (0: named on the
  // command line, -1: typed at the prompt, -2: none given, the job's code taken).
  int Job_Line = 0, Data_File_Line = 0;
  // The lines that gave the wavelength and the angular range (0: not from the control file),
  // for the stop when the pattern holds no reflection.
  int Wavelength_Line = 0, Range_Line = 0;
  // The intensity files the phases of an integrated pattern were read from, as opened (the data
  // file, or the name the search for one found): the cycles' screen lines name them.
  std::string Reflection_Files_Read;
  int Job = 2;
  int Npr = 7;  // default profile function of the pattern
  int Prf = 1;
  int Iabscor = 2;
  int Nor = 0, Iwg = 0, Ilo = 0, Res = 0, Ste = 0;
  int Uni = 0;  // abscissa: 0 2theta, 1 time of flight, 2 energy, 10 Laue
  int Cor = 0;
  int Nba = 0;  // background: from 2 up the number of points; 0, -1, -3, -4 other forms
  int Nex = 0, Ins = 0, Ana = 0, MORE = 0, PSD = 0;
  float Sent0 = 0.0f, AsyLim = 0.0f, Rpolarz = 0.0f;
  float Thmin = 1.0f, Step = 0.02f, Thmax = 150.0f;
  float Cthm = 0.91f, Bkpos = 40.0f, Wdt = 8.0f;
  float Point_Weight_Factor = 1.0f;
  float Plot_Low = 0.0f, Plot_High = 0.0f;  // "2Th1/TOF1", "2Th2/TOF2"
  float Lambda1 = 0.0f, Lambda2 = 0.0f;
  std::array<float, 2> Wavelength_Weights{};  // weight of Lambda1, then Ratio
  // Instrumental coefficients (a resolution file or the control file): the conversion from
  // d to time of flight (energy calibration of an energy pattern), the bank angle (above 2:
  // 2theta in degrees, else 2 sin(theta)), the thermal-neutron set with its cross-over, the
  // sigma and gamma widths and the decay coefficients; the time-of-flight range kept by the
  // data readers (microseconds).
  float Zero_i = 0.0f, Dtt1_i = 0.0f, Dtt2_i = 0.0f, TwoThetaBank = 0.0f;
  float Zerot_i = 0.0f, Dtt1t_i = 0.0f, Dtt2t_i = 0.0f, xcross_i = 0.0f, wcross_i = 0.0f;
  float Sig2_i = 0.0f, Sig1_i = 0.0f, Sig0_i = 0.0f, Gamma2_i = 0.0f, Gamma1_i = 0.0f, Gamma0_i = 0.0f;
  float Alpha0_i = 0.0f, Beta0_i = 0.0f, Alpha1_i = 0.0f, Beta1_i = 0.0f;
  float Alpha0t_i = 0.0f, Beta0t_i = 0.0f, Alpha1t_i = 0.0f, Beta1t_i = 0.0f;
  float TOF_Range_Min = 0.0f, TOF_Range_Max = 0.0f;
  // Set by the profile data reader: the points of the pattern, the sample temperature and run
  // number of its data file, the mean ratio of variance to intensity (or monitor ratio), 1
  // when the abscissae are Thmin + (i - 1) Step, and the largest observed intensity.
  int NPTS = 0, Numor = 0, Constant_Step = 1;
  float Tsample = 0.0f, Cnorm = 1.0f, Ymax = 0.0f;
  std::array<std::array<float, 2>, Engine_Limits::IEXCL> Excluded_Regions{};  // lower, upper
  std::array<float, Engine_Limits::IBACP> Background_Positions{};
  // The control-file lines of the background points and of the excluded regions, for a
  // refusal that waits for the range of the data; and whether the reader put points given out
  // of order into increasing order of position (each with its height and codeword).
  std::array<int, Engine_Limits::IBACP> Background_Point_Lines{};
  std::array<int, Engine_Limits::IEXCL> Excluded_Region_Lines{};
  bool Background_Points_Sorted = false;
  Slot_Group<Engine_Limits::NGL> Global;  // the global slots of the pattern
  // Chi-square (Rwp/Rexp)^2 over the non-excluded points, after the last cycle.
  float Pattern_Chi2 = 0.0f;
  // Points that no reflection reaches still count in the refinement analysis of the pattern.
  bool All_Points_Flag = false;
  // Set by the end-of-run outputs before the plot files are written: the largest of 0, the
  // observed and the calculated intensities with background, the smallest background, and the
  // reflections handed to the plot writers (those of the phases not left out).
  float Plot_Maximum = 0.0f, Background_Minimum = 1.0e20f;
  int Pattern_Reflection_Count = 0;
  bool Integrated_Pattern = false;  // the pattern holds integrated intensities
  // Single-crystal calculation (element 1 used): wavelength, kinds of intensity data, the
  // orientation matrix when one is given.
  float Sxtal_Lambda = 0.0f;
  int itypd = 0, ipow = 0;
  bool UB_Given = false;
  std::array<std::array<float, 3>, 3> UB_matrix{};
  // The wavelength line gave Ratio negative (the second wavelength has its own widths).  Whether
  // the resolution file gives its widths as lists is Resolution_Function's to say.
  int Ratio_Negative = 0;
  // The VARY and FIX lines of the pattern, searched for keywords by later sections.
  bool Vary_Present = false, Fix_Present = false;
  std::string Vary_Line, Fix_Line;
  // The control file's pattern lines: the sign Nba had in the file (Nba holds its magnitude),
  // the profile-kind mark (Job 1 or 3, Ilo 3 or -2), muR and the second muR of the
  // wavelength line, the Dtt sums with the resolution-file constants, background points
  // refined, the Fourier window and the additional background profiles.
  int Nba_Sign = 1;
  bool Pattern_Kind_Mark = false;
  std::array<float, 2> muR{};
  float Dtt1_Total = 0.0f, Dtt2_Total = 0.0f, Dtt1t_Total = 0.0f, Dtt2t_Total = 0.0f;
  bool Bkg_Points_Refined = false;
  float Fourier_Window = 0.0f;
  int N_Back_Profiles = 0;
  std::array<std::string, 10> Back_Profile_Codes{};  // 9 characters each
  // Single-crystal and Laue data sets (Uni 10).
  int Laue_Sets = 0, Inc_Spect = 0, Abs_Model = 0, Det_Eff = 0;
  float Delta_Stl = 0.0f, Lambda_min = 0.0f, Lambda_max = 0.0f, Lambda_norm = 0.0f;
  std::vector<std::string> Intensity_Files;  // 80 characters each
  std::string Histogram_File;
  bool Multiphase_Sxtal = false;
  // U, V, W of the phase being set up for each wavelength, and its X, Y (run set-up).
  std::array<float, 2> U_w{}, V_w{}, W_w{};
  float X_c = 0.0f, Y_c = 0.0f;
  // Set by the run set-up: the X-ray flag (1: geometry lines and the low-angle correction
  // apply), whether the starting background comes from the pattern's .bac file, the
  // anomalous-dispersion column (1..5 Cr, Fe, Cu, Mo, Ag; 0 none), the data of the pattern's
  // .cor file, the point appended to the background table of an interpolated background (its
  // value kept here, beside the 277 heights of the global slots) and the points of a fixed
  // Laue histogram.
  int Xray_Flag = 0;
  bool Background_From_File = false;
  int Anomalous_Column = 0;
  Intensity_Correction_Record Intensity_Correction;
  bool Background_Point_Appended = false;
  float Appended_Background_Position = 0.0f, Appended_Background_Value = 0.0f;
  int Histogram_Points = 0;
};

// Refinement controls of the job, cleared with the patterns.
struct Refinement_Controls_Record {
  float Eps = 0.1f;  // convergence factor
  float R_at = 1.0f, R_an = 1.0f, R_pr = 1.0f, R_gl = 1.0f;  // relaxation factors
  int Pattern_To_Plot = 1;
  // Convergence test of the cycles: 1 shifts against deviations, 0 the change of chi-square
  // (the run set-up sets 0 for a fixed-scale profile-matching phase).
  int Convergence_Test = 1;
};

// Soft constraints of a phase: target distances, angles and moments with their standard
// deviations.  A second (third) atom is taken through symmetry operator Sym_Op (negative:
// combined with the inversion) and a lattice translation; the atom numbers are global (0:
// no atom of the phase has the label).
struct Distance_Constraint {
  std::array<std::string, 2> Labels{};  // 6 characters each
  int Sym_Op = 0;
  std::array<float, 3> Translation{};
  float Distance = 0.0f, Sigma = 0.0f;
  std::array<int, 2> Atoms{};
  float Calculated = 0.0f;  // distance at the last evaluation
};
struct Angle_Constraint {
  std::array<std::string, 3> Labels{};
  std::array<int, 2> Sym_Op{};
  std::array<std::array<float, 3>, 2> Translation{};
  float Angle = 0.0f, Sigma = 0.0f;  // degrees
  std::array<int, 3> Atoms{};
  float Calculated = 0.0f;  // angle at the last evaluation
};
// What the last evaluation of one kind of soft constraint of a phase gave: how many were
// applied, the mean weighted square deviation and the rms deviation.
struct Restraint_Statistics {
  int Applied = 0;
  float Mean = 0.0f, Rms = 0.0f;
};
struct Moment_Constraint {
  std::string Label;
  float Moment = 0.0f, Sigma = 0.0f;
};

// One line of a displacive or magnetic symmetry mode (its polarisation vector V), and one
// of an occupational mode.
struct Mode_Vector_Record {
  int Nm = 0;
  std::string Atm;    // 6 characters
  std::string Irrep;  // 12 characters
  float Coeff = 0.0f;
  std::array<float, 3> V{};
};
struct Scalar_Mode_Record {
  int Nm = 0;
  std::string Atm, Irrep;
  float Occ_funct = 0.0f;
};

struct Phase_Record {
  int Nat = 0;  // atoms of the phase
  // Lower and upper limits of a, b, c, alpha, beta, gamma kept by the run set-up; the
  // control-file writer gives them to the search-list entries that are cell parameters.
  std::array<float, 6> Cell_Lower_Limit{}, Cell_Upper_Limit{};
  // The phase's cell record as first built in the job (by the cell constraints of its first
  // pattern block), and whether it was built yet: cleared with the record at every read, and
  // copied with it when the phase is copied.
  QZTV_Cell_Metrics::Cell_Type Phase_Cell_Record;
  bool Phase_Cell_Stored = false;
  int Jbt = 0;  // job code of the phase
  int Isy = 0;  // symmetry input; -2 magnetic structure by basis functions
  int Hel = 0;  // 1 real and imaginary moments perpendicular, 2 helix in real space
  int Furth = 0;             // further parameters, in phase slots 97 + 1 ..
  int Special_Ref_Base = 97;  // last phase slot before the special-reflection parameters
  int Nvk = 0;                // propagation vectors (a count)
  std::string Minus_K_Flag;  // "Y": k not equivalent to -k, only k listed; else "N"
  int N_Domains = 0;               // crystal domains
  int ModS = 0;                    // model of the reflection shifts
  // Models of the microstrains, the sizes and the extinction (IstrainModel is the scale
  // line's Strain-Model); the conditions n1..n5 of the shift model (n1.h + n2.k + n3.l =
  // n4.n + n5).
  int IstrainModel = 0, Size_Model = 0, Ext_Model = 0;
  std::array<std::array<int, 5>, 10> Shift_Conditions{};
  // Selective size broadening: per condition the three hkl integers and n1..n5 of
  // n1.h + n2.k + n3.l = n.n4 +/- n5, and how many conditions have n1 = n2 = n3 = 0.
  std::array<std::array<int, 3>, 10> Selective_Size_Hkl{};
  std::array<std::array<float, 5>, 10> Selective_Size_Condition{};
  int Selective_Size_Zero_Count = 0;
  // The profile block: the cell comment of pattern 1 (from its "#", 80 characters); some
  // propagation vector of a magnetic phase is not equivalent to its opposite (the chiral
  // fractions are read); direction vectors whose fourth component is v.G*.v in the phase's
  // metric: the axial vector of the microstrains, the platelet-needle vector of the sizes,
  // the axis of the shifts.
  std::string Cell_Info_Text;
  bool K_Not_Equiv = false;
  std::array<float, 4> Microstrain_Axis{}, Platelet_Needle_Vector{}, Shift_Axis{};
  // Number of the phase's magnetic domain set (0 none); kept when the phases are cleared.
  int Domain_Set_Index = 0;
  float Max_Mode_Amplitude = 2.0f;
  int Hkl_File_Phase = 1;
  float Max_dst = 2.5f;
  // Laue class 1..14 of the space group (0: none), the name line with its VARY, FIX and DLIM
  // keywords (164 characters), the COMMANDS block (up to 20 lines of 132 characters), the
  // space-group symbol as given, the space group and the magnetic group of the phase.
  int Phase_Laue_Class = 0;
  std::string Phase_Name;
  std::array<std::string, 20> Phase_Command_Lines{};
  int Phase_Command_Count = 0;
  std::string Phase_SpG_Symbol;
  QZTV_Symmetry::SpaceGroup_Type Phase_Space_Group;
  QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type Phase_Magnetic_Group;
  std::array<std::string, Engine_Limits::MPAR> Furth_Label{};  // 14 characters each
  // Propagation vectors j = 0..383, components 0..2.
  std::array<std::array<float, 3>, Engine_Limits::N_EQ> Kvec_Value{};
  std::array<std::array<float, 3>, Engine_Limits::N_EQ> Kvec_Mult{};
  std::array<std::array<int, 3>, Engine_Limits::N_EQ> Kvec_Lcode{};
  // Results of the codeword decode: the phase takes part in no refined pattern; the richest
  // kind of atom data (0 none, 1 betas, 2 imaginary moments, 3 form-factor parameters); no
  // structural parameter is refined.
  bool Phase_Excluded = false;
  int Atom_Extra_Lines = 0;
  bool Unrefined_Phase = false;
  // The phase head of the control file: flags of the name and the commands, the density grid,
  // the layered supercell (axis 1..3, order), the reflection files by pattern; the flag lines;
  // the distance and bond-valence lines; how the symmetry was given (Symbol_Form 0 symbol, 1
  // Hall symbol, 2 operators), its stored lines (256 characters each) and the operator tables
  // (rotation-table indices, signed; magnetic and displacement matrices j = 0..7 of kept
  // operator k = 0..383 with their phases); the lattice multiplier of the structure factor.
  bool Mag_Only = false, Mag_Merge = false, Eff_Moment = false, Save_Mag_Strf = false, Content_Given = false;
  std::array<int, 3> Density_Grid{};
  int Layer_Axis = 0, Layer_Order = 0;
  std::array<std::string, Engine_Limits::Max_Patterns> Hkl_File{};
  int Dis = 0, Ang = 0, Mom = 0, Str = 0, More = 0, Jvi = 0, Jdi = 0, Sol = 0, Ter = 0;
  float ATZ = 0.0f;
  // A given ATZ of 2 or more is used for the quantitative analysis and written back as given
  // (set by the run set-up; the end of the run recomputes ATZ only for the others).
  bool ATZ_Given = false;
  float Max_dst_Angles = 0.0f;
  std::string BV_Calc_Text;  // 3 characters
  int N_cations = 0, N_anions = 0;
  float BV_Tolerance = 0.0f;
  std::array<std::string, 30> BV_Cation_Names{}, BV_Anion_Names{};  // 4 characters each
  int Symbol_Form = 0;
  bool Shubnikov_Flag = false;
  int TimeRev_Flag = 0;
  int TimeRev_Line = 0;  // the control-file line of the time-reversal values, for warnings found later
  std::vector<std::string> Symmetry_Lines;
  int N_Symmetry_Lines = 0;
  int Nsym = 0, Cen = 0, MagMat = 0, DepMat = 0, N_Bas = 0;
  int Nsym_Read = 0;  // operators given on the counts line (the stored lines hold them all)
  std::array<int, 12> Coef_Imag_Flags{};
  std::array<int, Engine_Limits::N_EQ + 1> TimeRev_Ops{};
  std::array<int, Engine_Limits::N_EQ> Sym_Rot_Index{};
  std::array<std::array<float, 3>, Engine_Limits::N_EQ> Sym_Trans{};
  std::array<std::array<int, Engine_Limits::NMAGM>, Engine_Limits::N_EQ> Mag_Rot_Index{}, Dep_Rot_Index{};
  std::array<std::array<float, Engine_Limits::NMAGM>, Engine_Limits::N_EQ> MPhas{}, DPhas{};
  float Lattice_Mult = 1.0f;
  int Lattice_Mult_Sq = 1;
  bool Fixed_Operators = false;
  // The orientation matrix of the phase's intensity file (rows as read).
  std::array<std::array<float, 3>, 3> Phase_UB_Matrix{};
  // Propagation vectors (from 1) that some atom's moment refers to.
  std::array<int, Engine_Limits::N_EQ> Kvec_Has_Moments{};
  // Propagation vectors (entry 0 for every modulated phase) that some displacement wave refers to.
  std::array<int, Engine_Limits::N_EQ + 1> Kvec_Has_Displacements{};
  // Its soft constraints (Dis, Ang and Mom of them, at most 500 each).
  std::vector<Distance_Constraint> Distance_Constraints;
  std::vector<Angle_Constraint> Angle_Constraints;
  std::vector<Moment_Constraint> Moment_Constraints;
  // Their statistics at the last evaluation: distances, angles, moments.
  std::array<Restraint_Statistics, 3> Restraint_Stats{};
  // Cell transformation of the phase: matrix M (rows) and origin.
  std::array<std::array<float, 3>, 3> Cell_Transform{};
  std::array<float, 3> Cell_Transform_Origin{};
  // Symmetry modes: the mode lines of each family, the amplitude counts, the flags of the
  // displacive amplitudes (830), the bounds of the amplitudes (Max_Mode_Amplitude for the
  // displacive ones) and whether some magnetic or occupational amplitude is refined.
  std::vector<Mode_Vector_Record> Vector_Modes, Magnetic_Modes;
  std::vector<Scalar_Mode_Record> Scalar_Modes;
  int N_vector_modes = 0, N_magnetic_modes = 0, N_scalar_modes = 0;
  int N_amplitudes = 0, N_magnetic_amplitudes = 0, N_occupational_amplitudes = 0;
  std::array<int, Engine_Limits::NATS> Amplitude_Flags{};
  float Max_Magnetic_Amplitude = 0.0f;
  bool Max_Amplitude_Given = false, Max_Magnetic_Amplitude_Given = false;
  bool Magnetic_Amplitudes_Active = false, Occupational_Amplitudes_Active = false;
  // Worked out by the run set-up: the occupation multiplier of the first site, the vectors that
  // carry magnetic atoms, the vectors equivalent to their opposite and those in use, the shift
  // conditions without hkl terms, and the Cartesian conversions of the phase's cell.
  float Occupation_Multiplier = 1.0f;
  std::array<int, Engine_Limits::N_EQ> Magnetic_Kvec_Flag{}, Kvec_Equiv{};
  std::array<bool, Engine_Limits::N_EQ> Kvec_Used{};
  int Zero_HKL_Shift_Count = 0;
  std::array<std::array<float, 3>, 3> Phase_Cr_Orth{}, Phase_Orth_Cr{}, Phase_Orth_Cr_T{};
  // Rigid-body groups (job code 4): the set-up that built them in this cycle (0 none, 1 full,
  // 2 fast), the groups and Z-matrix groups of the phase's numbering, and whether the atom
  // lines of its orientation file are written.
  int Setup_Done = 0;
  int First_Group = 0, Zmatrix_Groups = 0;
  bool Ort_Written = false;
};

// The integrated intensities of a phase in a pattern: the header of its intensity file
// (wavelength or bank sine, data kind, polarisations, matrix and extinction-term codes) and
// the counts and sums of its observations (fundamental and satellite parts, flipping ratios).
struct Integrated_Data_Record {
  float Lambda = 0.0f, polarp = 0.0f, polarm = 0.0f;
  int Itypdata = 0, UB_mat = 0, Ext_Coef_Code = 0, Nuc_Flag = 0;
  int Nobs_Phase = 0, Nobserv = 0, Nobs_Fund = 0, Nobs_Sat = 0;
  float SumF = 0.0f, SumF2 = 0.0f, SumF2w = 0.0f, SumF_Fund = 0.0f, SumF2_Fund = 0.0f, SumF2w_Fund = 0.0f;
  float SumF_Sat = 0.0f, SumF2_Sat = 0.0f, SumF2w_Sat = 0.0f, SumR = 0.0f, SumRw = 0.0f, MeanVariance = 0.0f;
  float Chi2_Int = 0.0f;  // the last intensity chi-square, kept from run to run
};

struct Phase_Pattern_Record {
  int Irf = 0;  // reflection input; 4: scale, extinction and cell block
  int Npr = 0;  // profile function
  int Jtyp = 0;
  int iPow = 0;  // intensity kind of an integrated-intensity file: below 2 in magnitude, |F(h)|^2 alone
  int Nsp_Ref = 0;        // special reflections
  int Phase_Contrib = 0;  // 1: the phase contributes to the pattern
  std::array<float, 6> Phase_Pattern_Cell{};
  float Phase_Dlim = 0.0f;  // DLIM of the phase's commands for the pattern
  int Ph_Shift = 0;                     // hkl-dependent shift model
  std::array<float, 3> Pr{};            // preferred-orientation vector Pr1..Pr3
  int Orientation_Line = 0;             // the control-file line of the values Pref1, Pref2
  int Shape_Line = 0;                   // the control-file line of the values Scale, Shape1, ...
  float Brind = 0.0f;                   // Brindley coefficient
  std::array<float, 3> RMu{};           // RMua..RMuc
  float R_Bragg = 0.0f;
  // Preferred-orientation directions of the pattern (h, k, l and v.G*.v), naxes of them
  // in a multi-axial model.
  std::array<std::array<float, 4>, 5> PO_Directions{};
  int naxes = 0;
  int N_Int_steps = 0;
  int Num_ScaleFact = 0;  // scale factors of an integrated block without domains
  Slot_Group<Engine_Limits::MPAR> Slots;  // the slots of the phase in the pattern
  int NREF = 0;                  // reflection rows of the phase in the pattern
  // The window of positions the phase's rows were generated over (low, high in the pattern's
  // abscissa; high 0: the rows were not generated), which the cycles widen when the peaks they
  // reach come to reach the points from beyond it.
  std::array<float, 2> Generated_Window{};
  float Phase_Cell_Volume = 0.0f;  // cell volume of the phase for the pattern (run set-up)
  Integrated_Data_Record Integrated;
  float Phase_Pattern_Volume = 0.0f;      // cell volume from Phase_Pattern_Cell (run set-up)
};

struct Atom_Record {
  std::string Atom_Label;  // 6 characters
  std::string Typ;         // 4 characters
  int N_t = 0;             // 0..5; 2, 3, 5 anisotropic; 4, 5 form factors; -2, -3, -5 make anisotropic
  Slot_Group<Engine_Limits::NAT_P> Slots;  // the slots of the atom
  // The atom line from its "#" on (80 characters), and the two integers of the magnetic
  // layouts, Mag (a moment) and Vek (its propagation vector), which the rigid-body layout
  // reads as KIND and DEG.
  std::string Atom_Info;
  int Mag = 0, Vek = 0;
  int Control_Line = 0;  // the control-file line of the atom's name, for refusals found later
  int Spc = 0;  // species; for a SASH or orbital-model atom the number of its record
  std::array<int, 2> Atom_In_Fin{};  // first and last operator applied to the atom (0: all)
  // Modulation waves of the atom (at most 6; wave w takes slots 12 + 7w to 18 + 7w) and, per
  // wave, whether it is a displacement (Dep not 0) and its propagation vector.
  int Nki = 0;
  std::array<int, 6> Wave_Dep{}, Wave_Dvek{};
  // Set by the run set-up: the multiplicity of the atom's site and its covalent radius.
  int Site_Multiplicity = 0;
  float Covalent_Radius = 0.0f;
};

// A set of magnetic domains: the domains as rotations (with translations when given as full
// operators), and the two populations of every domain (entry 0 the domain, entry 1 its
// chirality partner).  The parameter numbers of the populations are reals holding whole
// numbers.
inline constexpr int Max_Magnetic_Domains = 24;
struct Magnetic_Domain_Set {
  int N_Dom = 0;
  bool Chirality = false;
  bool Twin = false;
  bool With_Translation = false;
  std::array<std::array<std::array<int, 3>, 3>, Max_Magnetic_Domains> Dom_Matrix{};
  std::array<std::array<float, 3>, Max_Magnetic_Domains> Dom_Translation{};
  std::array<std::array<float, 2>, Max_Magnetic_Domains> Pop_Value{};
  std::array<std::array<float, 2>, Max_Magnetic_Domains> Pop_Mult{};
  std::array<std::array<float, 2>, Max_Magnetic_Domains> Pop_Lcode{};
};

// The special reflections of every phase and pattern: h, k, l and the number of their
// propagation vector.  Sized the first time a phase lists some (at least 200 per phase and
// pattern), grown when a later phase or pattern lists more; its bytes count in the engine's
// memory.
struct Special_Reflection_Entry {
  int h = 0, k = 0, l = 0, nvk = 0;
};
struct Special_Reflection_Table {
  int Capacity = 0, Phases = 0, Patterns = 0;  // Capacity 0: not allocated
  std::vector<Special_Reflection_Entry> Entries;
  Special_Reflection_Entry& operator()(int phase, int pattern, int j) {  // all from 1
    return Entries[std::size_t(j - 1) + std::size_t(Capacity) * (std::size_t(phase - 1) + std::size_t(Phases) * std::size_t(pattern - 1))];
  }
};
inline Special_Reflection_Table Special_Reflections;

extern Job_Record Job;
// The records of patterns, phases and atoms are made on first use: a job makes those of its
// own patterns, phases and atoms, whatever the largest numbers allowed.
extern platform::Lazy_Array1<Pattern_Record> Pattern;              // 1..80
extern platform::Lazy_Array1<Phase_Record> Phase;                  // 1..16
extern platform::Lazy_Array2<Phase_Pattern_Record> Phase_Pattern;  // (1..16, 1..80)
extern platform::Lazy_Array1<Atom_Record> Atom;                    // 1..830
extern Refinement_Controls_Record Refinement_Controls;
// One set per phase at most: set n is the one that Domain_Set_Index points at.
extern platform::Array1<Magnetic_Domain_Set> Magnetic_Domain_Sets;  // 1..16

// Makes the lattice of a phase the symmetry module's current lattice. A group built from its
// symbol knows its own centring, which the first letter of the symbol does not always tell: a
// rhombohedral symbol on rhombohedral axes ("R -3 m:R") names a primitive cell, not the
// three-point hexagonal one. Operators read from the file take the letter of the symbol.
void Set_Phase_Lattice(int phase);

}  // namespace Engine_State

// The application of a cycle's solved shifts to every refinable slot of the job: the relaxation
// factors, the box limits, the bounds and repairs of values out of range, the ties of the
// magnetic and multi-axial parameters, the phase cell rebuilt from the refined metric, and the
// booking of each refined parameter's value, sigma and shift (VALX, SVALX, DVX).
//
// The cycles apply the shifts (Apply_Shifts) and then list the cycle; the listing prints what
// the application left in `Applied`: per block of slots the shift and the sigma of every slot
// and the values as they stood when the block was applied, and the warnings of the repairs,
// which the listing writes where its blocks are (Write_Shift_Notes), so that a warning stands
// beside the parameter it names.
#pragma once

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/services/Engine_Limits.h"

#include <array>
#include <string>
#include <vector>

namespace Least_Squares {

// ---------------------------------------------------------------------------------------
// The shift rule of one slot
// ---------------------------------------------------------------------------------------

// The slots of an atom or of a pattern's global parameters (1..300).
inline constexpr int Work_Slots = 300;
// One mark per refined parameter (0..MaxPARAM): the parameter's value, sigma and shift have
// been booked in this application.
extern std::vector<bool> Recorded_Marks;
// Shift and standard deviation of each slot (1..300) of the atom or pattern being shifted; a
// fixed slot holds 0 in both.
extern std::array<float, Work_Slots + 1> Shift_Work, Sigma_Work;
// Stops at a box limit in this application.
extern int Limit_Hits;
// Pseudo-Voigt mixings whose shift was withdrawn as outside 0..1 in this application.
extern int Mixing_Withdrawals;

// The start of an application: the marks cleared (sized from MaxPARAM), the applied-in-this-pass
// marks of the box limits cleared when Nre is non-zero, Limit_Hits 0, the work arrays 0.
void Start_Shift_Application();

// The shift rule.  For a slot of `value` driven by refined parameter `code` (0: fixed) with
// multiplier `mult`: sigma = |mult sqrt|RJAC(code, code)||, shift = mult x relax x VX(code),
// applied within the parameter's box when Nre is non-zero, else added.  The first slot with a
// positive multiplier of a parameter in an application books VALX, SVALX and DVX.  With
// `cap_sigma`, a sigma of 1 or more is kept as 0.999999 in Sigma_Work for printing (SVALX
// keeps the true value).  With a `crazy_limit` above 0, a shift beyond it in magnitude is
// discarded (shift and sigma 0) and the function returns true.
bool Shift_Slot(float& value, int code, float mult, float relax, int slot, bool cap_sigma, float crazy_limit = 0.0f);
// The two halves of the shift rule, for callers with their own work arrays: the shift added
// to the value, within the parameter's box when Nre is non-zero (returns true when it was
// added directly); and the parameter's VALX, SVALX, DVX booked from the first slot with a
// positive multiplier in the application.
bool Add_Shift(float& value, float shift, float mult, int code);
void Book_Parameter(int code, float mult, float value, float sigma, float shift);

// ---------------------------------------------------------------------------------------
// Warnings of the repairs, written by the listing
// ---------------------------------------------------------------------------------------

// A screen line, an .out record (its edit list with one or two texts), or a screen message
// with a number (Run_IO::Write_Message_Value).
struct Shift_Note {
  enum class Kind { Screen, Out, Message };
  Kind kind = Kind::Screen;
  std::string format, text, text2;
  int number = 0;
};
using Shift_Notes = std::vector<Shift_Note>;
// A repair's warning: the screen line and the .out line.
void Note_Warning(Shift_Notes& notes, std::string_view screen, std::string_view out);
// Writes the notes in their order (the .out lines whatever the listing's gates say).
void Write_Shift_Notes(const Shift_Notes& notes);

// ---------------------------------------------------------------------------------------
// Classes of a phase
// ---------------------------------------------------------------------------------------

// Structural (atoms are listed: |Jbt| neither 2 nor 3) and magnetic phases.
bool Structural_Phase(int phase);
bool Magnetic_Phase(int phase);
// What the scan of a magnetic phase's atoms finds (up to its first atom of N_t 3), before its
// atoms move: that atom asks for the anisotropic block; for Jbt -6 a slot-12 value above 1 asks
// for spherical moments.
struct Phase_Scan {
  bool anisotropic_atom = false;
  bool spherical_moments = false;
};
Phase_Scan Scan_Magnetic_Atoms(int phase);
// Spherical moments: a magnetic phase of negative job code other than -6, or a -6 phase whose
// atom scan found a slot-12 value above 1.
bool Spherical_Moments(int phase, const Phase_Scan& scan);
enum class Magnetic_Model { Components, Spherical, Helix, Basis_Functions, Conical };
Magnetic_Model Choose_Magnetic_Model(int phase, bool spherical_moments);
// An angle in degrees reduced to (-360, 360), keeping its sign.
float Angle_Remainder(float degrees);
// Some pattern of the job is refined (the atoms then have their rigid-body angles too).
bool Any_Pattern_Refined();
// The phase has displacement waves (a modulated phase may carry only other waves).
bool Modulated_Displacements(int phase);

// Slots first..last of an atom (empty when last < first).
struct Slot_Range {
  int first = 1, last = 0;
  bool Holds(int slot) const { return slot >= first && slot <= last; }
};
// The slots each block shifts, so that a block whose slots overlap another's (the form-factor
// slots 13 to 64, the moments to slot 15 of a conical or basis-function phase) leaves those to
// the block that owns them: every slot moves once in a cycle.  The betas (or rigid-body internal
// coordinates) of the phase's atoms: 13 to 18 (9 to 15), empty when the phase has none.  Needs the
// phase's atom scan of this application (Apply_Atom_Shifts).
Slot_Range Anisotropic_Slots(int phase);
// Whether the phase's atoms carry betas (or rigid-body internal coordinates), from the atom scan
// of a magnetic phase or the richest kind of atom data of the others: the shifts and the listing
// ask the one rule.
bool Anisotropic_Atoms(int phase, const Phase_Scan& scan);
// The displacement-wave slots of an atom of the phase: 19 to 18 + 7 waves, empty when the phase
// has no displacement waves.
Slot_Range Wave_Slots(int phase, int n);

// ---------------------------------------------------------------------------------------
// What an application left for the listing
// ---------------------------------------------------------------------------------------

inline constexpr int Atom_Slots = Engine_Limits::NAT_P;
inline constexpr int Profile_Slots = Engine_Limits::MPAR;
inline constexpr int Max_Kvec_Listed = 24;

// One block of an atom's slots: the work arrays as the block left them and the atom's values.
struct Atom_Block {
  std::array<float, Atom_Slots + 1> shift{}, sigma{};
  std::array<float, Atom_Slots> value{};
};
struct Applied_Atom {
  Atom_Block positions;    // x, y, z, B, occupancy (and the rigid-body angles)
  Atom_Block modulation;   // the displacive modulation amplitudes
  Atom_Block anisotropic;  // betas or rigid-body internal coordinates
  Atom_Block form;         // form-factor parameters
  Shift_Notes form_notes;  // a form-factor shift discarded
};
struct Applied_Magnetic {
  Magnetic_Model model = Magnetic_Model::Components;
  bool spherical = false;
  int last_slot = 12;
  // The phase cell when the magnetic slots moved, and the cosines of the cell angles of the
  // first refined pattern the phase contributes to.
  QZTV_Cell_Metrics::Vec3 abc{};
  QZTV_Cell_Metrics::Mat3 cr_orth{}, orth_cr{};
  std::array<float, 3> cos_angles{1.0f, 1.0f, 1.0f};
  // Shift and sigma of the magnetic slots (6..15) of each atom of the phase (from 0).
  std::vector<std::array<float, 16>> shift, sigma;
  std::array<std::array<float, 2>, 24> domain_shift{}, domain_sigma{};
  // The phase's slots in pattern 1 (the symmetry-mode amplitudes) before its profile shifts.
  std::vector<float> mode_value, mode_mult;
  std::vector<int> mode_code;
};
struct Applied_Profile {
  bool applied = false;
  std::array<float, Profile_Slots + 1> shift{}, sigma{};
  std::array<std::array<float, 3>, Max_Kvec_Listed + 1> kvec_shift{}, kvec_sigma{}, kvec_value{};
  // The direct cell rebuilt and its standard deviations.
  std::array<float, 6> cell{}, cell_sigma{};
  // Warnings at the shifts, at the repairs of the values, at the multi-axial orientation.
  Shift_Notes at_shift, at_repair, at_orientation;
};
struct Applied_Phase {
  Phase_Scan scan;
  // The phase cell before this application rebuilt it (the atom and magnetic blocks are
  // listed with it).
  QZTV_Cell_Metrics::Cell_Type cell_before;
  std::vector<Applied_Atom> atoms;  // the phase's atoms, from 0
  Applied_Magnetic magnetic;
  std::vector<Applied_Profile> profiles;  // per pattern, from 0
};
struct Applied_Global {
  std::array<float, Work_Slots + 1> shift{}, sigma{};
  Shift_Notes microabsorption;
};
struct Applied_Record {
  std::vector<Applied_Phase> phases;     // from 0
  std::vector<Applied_Global> patterns;  // from 0
  // Per pattern: two wavelengths before the shifts (a refined wavelength makes them one).
  std::array<bool, Engine_Limits::Max_Patterns> doublet{};
};
extern Applied_Record Applied;
Applied_Phase& Applied_Of_Phase(int phase);
Applied_Atom& Applied_Of_Atom(int phase, int n);  // n: atom of the job (from 1)
Applied_Profile& Applied_Of_Profile(int pattern, int phase);
Applied_Global& Applied_Of_Pattern(int p);

// ---------------------------------------------------------------------------------------
// The application
// ---------------------------------------------------------------------------------------

// Applies the shifts VX of the cycle to every refinable slot of the job, in the order the
// listing prints them: per phase that takes part in a refined pattern its atoms (positions,
// modulation), anisotropic and form-factor slots, magnetic slots and domain populations, its
// profile slots in every refined pattern it contributes to; then the global slots of every
// refined pattern.  status 123 (convergence) has zero shifts: the repairs still hold.
void Apply_Shifts();
// The pieces, in the order Apply_Shifts runs them.  Start_Applied_Record starts the shift rule
// (Start_Shift_Application) and the record: the scans cleared, the phase cells and the
// wavelengths kept as they stand before the shifts, the notes cleared.
void Start_Applied_Record();
void Apply_Atom_Shifts(int phase);
void Apply_Anisotropic_Shifts(int phase);
// `spherical_moments`: the moments are held as modulus and two angles (Spherical_Moments).
void Apply_Magnetic_Shifts(int phase, bool spherical_moments);
void Apply_Profile_Shifts(int pattern, int phase);
// Before the walk: the pseudo-Voigt mixings whose shift takes some slot of their code outside
// 0..1, so that Repair_Profile_Values withdraws it at every slot of that code.
void Find_Mixing_Shifts_Withdrawn();
// Whether the profile of `phase` in `pattern` is shifted: a refined pattern the phase takes part in.
bool Profile_Shifted(int pattern, int phase);
void Apply_Global_Shifts(int p);

// The profile pieces, in the order Apply_Profile_Shifts runs them.  Shift_Profile_Slots starts
// the notes at the shifts, Repair_Profile_Values those at the repairs (Update_Phase_Cell adds
// to them), Repair_Multiaxial_Orientation its own.
void Shift_Profile_Slots(int pattern, int phase);
void Hold_Mode_Amplitudes(int pattern, int phase);
void Repair_Profile_Values(int pattern, int phase);
void Shift_Propagation_Vectors(int pattern, int phase);
void Update_Phase_Cell(int pattern, int phase);
void Repair_Multiaxial_Orientation(int pattern, int phase);
// Per phase and pattern: the refined cell volume V, its variance through the covariance of the
// refined parameters, and the variance of the scale factor.
std::array<float, 3>& Phase_Volume_Stats(int phase, int pattern);
// The slots of the 24 scale factors of a phase of integrated intensities.
inline constexpr std::array<int, 24> Integrated_Scale_Slots{1,  2,  3,  4,  5,  12, 20, 21, 22, 23, 24, 25,
                                                            26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};

}  // namespace Least_Squares

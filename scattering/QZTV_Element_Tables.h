// Built-in tables of the chemical elements and of the scattering data of atoms and ions: the
// element table with its look-ups by chemical symbol, the X-ray form-factor coefficients, the
// magnetic form-factor coefficients of <j0>, <j2>, <j4> and <j6>, the anomalous-dispersion
// corrections at five anode lines, and f' and f'' against the wavelength (Sasaki's
// Cromer-Liberman tables) for a wavelength that is no anode line (a synchrotron's).  That last
// table is read where it stands, in constant data, with no loader.
//
// Every table is built in memory from constants (nothing is read from a file) by its loader and
// returned by its release.  An empty vector is an absent table; record n (counted from 1) is
// element n - 1.  A loader fills an absent table and rewrites every row of a present one in
// place, without new storage; a release of an absent table does nothing.  Users read the rows
// directly between a load and a release, and rely on row numbers: rows are never reordered.
//
// Keys and symbols are stored without their trailing blanks; a key compares equal to a row's key
// when the two agree character for character once blank-padded to the field's width, so "MV3"
// and "MV3 " are one key while "mv3" and " MV3" are others.  The module state is process-wide
// and unguarded: one thread.  The module has no error state: a symbol that no row carries gives
// the look-up's default.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Element_Tables {

// ---------------------------------------------------------------- element table

struct Element_Data_Type {
    std::string Symbol;                  // 2 characters, upper case: "H", "HE", "FE"
    std::string Name;                    // 12 characters at most; empty in rows 104 and 105
    int Z = 0;
    float Atomic_Weight = 0.0f;          // g/mol
    float Covalent_Radius = 0.0f;        // angstrom
    float Vdw_Radius = 0.0f;             // angstrom
    float Atomic_Volume = 0.0f;          // cm3/mol
    std::array<int, 5> Oxidation_States{};   // filled slots first, 0 in the empty ones
    std::array<float, 5> Ionic_Radii{};      // angstrom, of the state in the same slot
    float Fermi_Length = 0.0f;           // coherent scattering length, 10^-12 cm
    float Incoherent_Xs = 0.0f;          // barn
    float Absorption_Xs = 0.0f;          // barn
    bool operator==(const Element_Data_Type&) const = default;
};
// A radius, volume or neutron field of 0 means that the table has no value for that row.

// Rows 1-103 are the elements by atomic number, 104 "KU" and 105 "HA", then three special
// species: 106 "BS" (boron-11), 107 "ZE" (scatters nothing, Z 1) and 108 "D" (deuterium, Z 1).
inline constexpr int Num_Elements = 108;
extern std::vector<Element_Data_Type> Element_Table;

void Load_Element_Table();
void Free_Element_Table();

// The row (1-108) whose symbol equals the first two characters of `key` (blank-padded), searching
// from row 1; 0 when no row does or the table is absent.  The key must already be in upper case.
int Element_Row(std::string_view key);

// Look-ups by chemical symbol.  The first two characters of `symbol` make the key: under rule A
// both are put in upper case ("fe" finds "FE"; "O2" finds nothing); under rule B, in addition, a
// second character that is not a letter becomes a blank ("O2", "O-", "Fe3+", "D1").  An absent
// table is loaded first and stays loaded.  A symbol that no row carries gives the default; a row's
// own 0 is returned as it stands.
float Element_Atomic_Weight(std::string_view symbol);     // rule A, default 0
float Element_Atomic_Volume(std::string_view symbol);     // rule A, default 0
float Element_Covalent_Radius(std::string_view symbol);   // rule B, default 1.4
float Element_Fermi_Length(std::string_view symbol);      // rule B, default 0
float Element_Incoherent_Xs(std::string_view symbol);     // rule B, default 0
float Element_Absorption_Xs(std::string_view symbol);     // rule B, default 0

// Ionic radius of the first slot of the row (rule B) whose oxidation state is `state`; 0 when the
// symbol or the state is not in the table.
float Element_Ionic_Radius(std::string_view symbol, int state);

// The chemical symbol that a label or an ion text begins with, leading blanks skipped: the first
// two characters with a second one of "1234567890+-." made a blank, the first in upper and the
// second in lower case ("Fe3+" -> "Fe", "O2-" -> "O ", "CL" -> "Cl", "O_1" -> "O_").  `symbol`
// receives it blank-padded or cut to the length it has on entry; an empty `symbol` receives two
// characters.  Neither form reads or loads the table unless `z` is given: then an absent table is
// loaded, and `z` becomes the atomic number of the row whose symbol equals the upper-cased result;
// with no such row `z` keeps the caller's value.  `label` may be `symbol` itself.
void Element_Symbol_From_Label(std::string_view label, std::string& symbol);
void Element_Symbol_From_Label(std::string_view label, std::string& symbol, int& z);

// ---------------------------------------------------------------- X-ray form factors

// f(s) = a1 exp(-b1 s^2) + a2 exp(-b2 s^2) + a3 exp(-b3 s^2) + a4 exp(-b4 s^2) + c, s = sin(theta)/lambda.
struct Xray_Scatt_Coeff_Type {
    std::string Symb;                    // 4 characters, lower case: "fe", "fe+3", "o-2", "cv"
    int Z = 0;                           // atomic number (1 for "ze" and "d")
    std::array<float, 4> a{};            // electrons
    std::array<float, 4> b{};            // square angstrom
    float c = 0.0f;                      // electrons
    bool operator==(const Xray_Scatt_Coeff_Type&) const = default;
};

// Entries 1-211 run from "h" to "cf" by atomic number, each neutral atom followed by its ions;
// then 212 "o-2", 213 "ze" (all zero) and 214 "d" (the values of "h").
inline constexpr int Num_Xray_Form = 214;
extern std::vector<Xray_Scatt_Coeff_Type> Xray_Form;

void Load_Xray_Form_Table();
void Free_Xray_Form_Table();

// The entry (1-214) whose key equals the first four characters of `key`, case and blanks
// counting, searching from entry 1; 0 when none does or the table is absent.  "fe" finds only
// "fe", never "fe+3"; users put their labels in lower case first.
int Xray_Form_Row(std::string_view key);

// ---------------------------------------------------------------- magnetic form factors

// <j0>(s) = A exp(-a s^2) + B exp(-b s^2) + C exp(-c s^2) + D; <j2>, <j4> and <j6> are s^2 times
// the same sum of their own coefficients.
struct Mag_Form_Coeff_Type {
    std::string Symb;                    // 4 characters, upper case: "MFE3", "JHO2", "FE3"
    std::array<float, 7> Coeff{};        // A, a, B, b, C, c, D
    bool operator==(const Mag_Form_Coeff_Type&) const = default;
};

// The tables are parallel by row: rows 1-97 of j0, j2 and j4 are the same ion, and row k of j6
// is the ion of j0 row k + Magnetic_j6_Offset.  Rows 98-119 of j0 ("MO1", "MXX1", "MXX2" and
// the "J" rows of a second fit of rare-earth ions) have <j0> only.  "JHO2" stands at rows 111 and
// 112; a search finds 111.  Magnetic_j4 has Num_Magnetic_j2 rows.
inline constexpr int Num_Magnetic_j0 = 119;
inline constexpr int Num_Magnetic_j2 = 97;
inline constexpr int Num_Magnetic_j6 = 39;
inline constexpr int Magnetic_j6_Offset = 58;
extern std::vector<Mag_Form_Coeff_Type> Magnetic_j0;
extern std::vector<Mag_Form_Coeff_Type> Magnetic_j2;
extern std::vector<Mag_Form_Coeff_Type> Magnetic_j4;
extern std::vector<Mag_Form_Coeff_Type> Magnetic_j6;

// Load or release all four tables together.
void Load_Magnetic_Form_Tables();
void Free_Magnetic_Form_Tables();

// The Magnetic_j0 row (1-119) whose key equals the first four characters of `key`, case and
// blanks counting, searching from row 1; 0 when none does or the table is absent.  The other
// three tables are reached from this row number, never searched.
int Magnetic_j0_Row(std::string_view key);

// ---------------------------------------------------------------- anomalous dispersion

struct Anomalous_Disp_Type {
    std::string Symbol;                  // 2 characters, lower case; informative only
    std::array<float, 5> Fp{};           // f', electrons, at the five columns
    std::array<float, 5> Fpp{};          // f'', electrons
    bool operator==(const Anomalous_Disp_Type&) const = default;
};

// Entry Z (1-97) is the element of atomic number Z; entry 98 is "ze", all zero.  Users index by
// atomic number and column.
inline constexpr int Num_Anomalous = 98;
extern std::vector<Anomalous_Disp_Type> Anomalous_Table;

// K-alpha1 lines of the five columns: Cr, Fe, Cu, Mo, Ag (angstrom).
inline constexpr std::array<float, 5> Anomalous_Wavelengths{2.28962f, 1.93597f, 1.54051f, 0.70926f, 0.556363f};

void Load_Anomalous_Table();
void Free_Anomalous_Table();

// The column (1-5) of a wavelength in angstrom: the first whose line is strictly below
// lambda + 0.1 formed in single precision, silver when none is.  So a wavelength of an anode's
// line, or up to 0.1 A longer, takes that anode's column (Co K-alpha, 1.79, takes copper's).
int Anomalous_Column_Of_Wavelength(float lambda);

// f' and f'' of atomic number z at `lambda` (angstrom), interpolated linearly in wavelength in
// Sasaki's tables, which hold every K and L edge as a pair of points 0.0001 A apart.  False, with
// fp and fpp untouched, for an element the tables do not hold (they hold Li to Bi and U) or a
// wavelength outside Anomalous_Curve_First..Anomalous_Curve_Last.
inline constexpr float Anomalous_Curve_First = 0.1f, Anomalous_Curve_Last = 2.89f;
bool Anomalous_At_Wavelength(int z, float lambda, float& fp, float& fpp);

// The citation of that table, for listings.
inline constexpr std::string_view Anomalous_Curve_Source =
    "Sasaki's tables (Cromer-Liberman, KEK Report 88-14, 1989)";

// ---------------------------------------------------------------- constant rows
// The generated data (QZTV_Element_Tables_Data.cpp) behind the loaders.
namespace Data {
struct Element_Values {
    const char* symbol;
    const char* name;
    int z;
    float weight, covalent, vdw, volume;
    std::array<int, 5> states;
    std::array<float, 5> radii;
    float fermi, incoherent, absorption;
};
struct Xray_Values {
    const char* symb;
    int z;
    std::array<float, 4> a, b;
    float c;
};
struct Magnetic_Values {
    const char* symb;
    std::array<float, 7> coeff;
};
struct Anomalous_Values {
    const char* symbol;
    std::array<float, 5> fp, fpp;
};
struct Anomalous_Curve_Values {
    const char* symbol;
    int z;
    int first, count;  // its points in Anomalous_Curve_Points, by increasing wavelength
};
struct Anomalous_Curve_Point {
    float lambda, fp, fpp;
};
extern const std::array<Element_Values, Num_Elements> Element_Rows;
extern const std::array<Xray_Values, Num_Xray_Form> Xray_Rows;
extern const std::array<Magnetic_Values, Num_Magnetic_j0> Magnetic_j0_Rows;
extern const std::array<Magnetic_Values, Num_Magnetic_j2> Magnetic_j2_Rows;
extern const std::array<Magnetic_Values, Num_Magnetic_j2> Magnetic_j4_Rows;
extern const std::array<Magnetic_Values, Num_Magnetic_j6> Magnetic_j6_Rows;
extern const std::array<Anomalous_Values, Num_Anomalous> Anomalous_Rows;
inline constexpr int Num_Anomalous_Curves = 82, Num_Anomalous_Curve_Points = 23771;
extern const std::array<Anomalous_Curve_Values, Num_Anomalous_Curves> Anomalous_Curves;
extern const std::array<Anomalous_Curve_Point, Num_Anomalous_Curve_Points> Anomalous_Curve_Points;
}  // namespace Data

}  // namespace QZTV_Element_Tables

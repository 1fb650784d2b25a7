// Geometry of the crystallographic library: distances, angles and torsion angles (with their
// standard deviations), rotation matrices and Euler angles, the angle between two vectors
// through a metric, the module's table of the neighbours of every atom, the distance and angle
// listings with their restraint proposals, the search of neighbours in a whole-cell (P1)
// structure, and the carrying of points and structures into a new cell or setting.
//
// Conventions of this module:
//  - every value is a 4-byte real unless said otherwise; distances in angstroms, bond and
//    torsion angles in degrees; routines that build or take apart a rotation work in radians
//    unless their optional unit letter is "D" or "d";
//  - a 3 x 3 matrix is m[i][j], row i first, and acts on column vectors (v' = M v);
//  - a routine that fails sets Geometry_Error and Geometry_Error_Message and returns normally.
//    Only the routines that say so clear them first; others leave an earlier error standing;
//  - listings are written only when their unit is given and greater than 0.
#pragma once

#include "crystal/QZTV_Atoms.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/QZTV_Parameter_Terms.h"
#include "platform/array.h"
#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Geometry {

using QZTV_Atoms::Atom_Set_Type;
using QZTV_Cell_Metrics::Cell_Type;
using QZTV_Symmetry::SpaceGroup_Type;
using Vec3 = std::array<float, 3>;
using Vec3D = std::array<double, 3>;
using Mat3 = std::array<std::array<float, 3>, 3>;
using Mat3I = std::array<std::array<int, 3>, 3>;
using Cell_Derivative_Set = std::array<Mat3, 6>;  // d(Cr_Orth_cel)/d(a, b, c, alpha, beta, gamma)

// ---------------------------------------------------------------------------------------
// Error state
// ---------------------------------------------------------------------------------------

inline constexpr int Error_Message_Length = 150;
extern bool Geometry_Error;
extern std::string Geometry_Error_Message;  // blank-padded to 150 characters

// Flag false, message all blanks.
void Clear_Module_Error();
// Flag true, message blank-padded (the module's routines report through it).
void Set_Geometry_Error(std::string_view message);

// ---------------------------------------------------------------------------------------
// Named points
// ---------------------------------------------------------------------------------------

inline constexpr int Point_Name_Length = 12;

// An empty vector is an array that is not allocated.
struct Named_Point_List_Type {
  int Point_Count = 0;
  std::vector<std::string> Point_Names;  // 12 each
  std::vector<int> Point_Tags;
  std::vector<Vec3> Point_Coords;
};

// n < 1: status 1 and nothing else.  Otherwise the arrays not yet allocated get n entries (an
// allocated one keeps its extent), names are blanked, tags and coordinates zeroed, the count 0.
void Allocate_Named_Point_List(int n, Named_Point_List_Type& list, int& status);
// Releases the arrays; Point_Count keeps its value.
void Deallocate_Named_Point_List(Named_Point_List_Type& list);

// ---------------------------------------------------------------------------------------
// Distances, angles and torsion angles
// ---------------------------------------------------------------------------------------

// Torsion angle p1-p2-p3-p4 in [-180, 180]; 0 when three consecutive points are collinear.
// Its sign is the opposite of the one Torsion_Angle_Sigma gives.
float Torsion_Angle(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4);
// The same from the bond vectors b1 = p2 - p1, b2 = p3 - p2, b3 = p4 - p3.
float Torsion_Angle_Vectors(const Vec3& b1, const Vec3& b2, const Vec3& b3);

// An angle in radians reduced to one turn: (-pi, pi] for angles above -6 pi.
float Angle_Mod_2Pi(float x);
std::vector<float> Angle_Mod_2Pi_Array(std::span<const float> x);
// (x + 10) minus its integer part: in [0, 1) for x >= -10.
float Frac_Part(float x);
std::vector<float> Frac_Part_Array(std::span<const float> x);

float Distance_Fractional(const Vec3& x1, const Vec3& x2, const Cell_Type& cell);
double Distance_Fractional_Dp(const Vec3D& x1, const Vec3D& x2, const Cell_Type& cell);
// Kind absent, "C" or "c": Cartesian points; "S" or "s": (r, theta, phi) with the angles in
// degrees; any other letter gives 0.
float Cartesian_Distance(const Vec3& p1, const Vec3& p2, std::optional<std::string_view> kind = std::nullopt);

// ---------------------------------------------------------------------------------------
// Rotation matrices and Euler angles
// ---------------------------------------------------------------------------------------

// Rz(phi) Ry(theta) Rz(chi).
Mat3 Euler_Rotation_Matrix(float phi, float theta, float chi, std::optional<std::string_view> unit = std::nullopt);
Mat3 Rotation_Matrix_X(float angle, std::optional<std::string_view> unit = std::nullopt);
Mat3 Rotation_Matrix_Y(float angle, std::optional<std::string_view> unit = std::nullopt);
Mat3 Rotation_Matrix_Z(float angle, std::optional<std::string_view> unit = std::nullopt);
// Rx(a1) Ry(a2) Rz(a3), angles in degrees.
Mat3 Rotation_Matrix_XYZ(float a1, float a2, float a3);

// Angles of an orthogonal matrix in the convention of Euler_Rotation_Matrix.  A matrix that
// is not orthogonal sets the error and leaves the angles as they were.
void Get_PhiTheChi(const Mat3& m, float& phi, float& theta, float& chi,
                   std::optional<std::string_view> unit = std::nullopt);
void Get_PhiTheChi_Radians(const Mat3& m, float& phi, float& theta, float& chi);
// Angles such that m = Euler_Rotation_Matrix(-omega, chi, -phi).
void Get_OmegaChiPhi(const Mat3& m, float& omega, float& chi, float& phi,
                     std::optional<std::string_view> unit = std::nullopt);

// Angle in degrees and un-normalised axis; the pair describes the transpose of m in the
// right-handed convention of Rotation_About_Axis (except for half turns).
void Rotation_Axis_Angle(const Mat3& m, Vec3& axis, float& angle);
// The rotation that turns u onto v (plus or minus the identity for parallel vectors), with
// its un-normalised axis u x v and its angle in degrees.  A null vector sets the error and
// leaves the outputs as they were.
void Rotation_Between_Vectors(const Vec3& u, const Vec3& v, Mat3& rotation, Vec3* axis = nullptr,
                              float* angle = nullptr);
// The frame with its third axis from p0 to p1 and its second normal to the plane of p0, p1
// and p2 (c turns the points into Cartesian coordinates), and its Euler angles (radians
// unless the unit letter asks for degrees).  Coincident or collinear points set the error and
// leave the outputs as they were.
void Frame_Orientation(const Vec3& p1, const Vec3& p2, const Vec3& p0, const Mat3& c, float& phi, float& theta,
                       float& chi, Mat3* frame = nullptr, std::optional<std::string_view> unit = std::nullopt);

// ---------------------------------------------------------------------------------------
// Standard deviations
// ---------------------------------------------------------------------------------------

// Distance x1-x2 and its standard deviation from the coordinate sigmas and the cell sigmas;
// `derivatives` must be those of the cell's own Cartesian frame.  Not finite for x1 = x2.
void Distance_Sigma(const Cell_Type& cell, const Cell_Derivative_Set& derivatives, const Vec3& x1, const Vec3& x2,
                    const Vec3& s1, const Vec3& s2, float& distance, float& sigma);
// The same where x1 and x2 are images, by the rotations r1 and r2 of their operators, of atoms
// whose coordinate sigmas are s1 and s2: each sigma stays with the coordinate it belongs to, the
// gradient being carried back through the rotation, so that bonds that symmetry makes
// equivalent get one standard deviation.  Identity rotations give the form above.
void Distance_Sigma(const Cell_Type& cell, const Cell_Derivative_Set& derivatives, const Vec3& x1, const Vec3& x2,
                    const Vec3& s1, const Vec3& s2, const Mat3I& r1, const Mat3I& r2, float& distance, float& sigma);
// Angle x1-x0-x2 (apex x0) in degrees, from the Cartesian differences in double precision as
// atan2 of the lengths of their cross and dot products: collinear atoms give 180 and 0 and a
// right angle 90 to the last printed digit, where the cosine of rounded distances does not.
double Apex_Angle(const Cell_Type& cell, const Vec3& x1, const Vec3& x0, const Vec3& x2);
// Angle x1-x0-x2 (apex x0) in degrees and its standard deviation; clears the error first.
void Angle_Sigma(const Cell_Type& cell, const Cell_Derivative_Set& derivatives, const Vec3& x1, const Vec3& x0,
                 const Vec3& x2, const Vec3& s1, const Vec3& s0, const Vec3& s2, float& angle, float& sigma);
// Torsion angle x1-x2-x3-x4 (positive for a clockwise turn seen from x2 to x3) and its standard
// deviation, from isotropic Cartesian sigmas; clears the error first.
void Torsion_Angle_Sigma(const Cell_Type& cell, const Vec3& x1, const Vec3& x2, const Vec3& x3, const Vec3& x4,
                         const Vec3& s1, const Vec3& s2, const Vec3& s3, const Vec3& s4, float& tau, float& sigma);

// ---------------------------------------------------------------------------------------
// Angle between two vectors of any length, plain or through a metric (n x n, from 1)
// ---------------------------------------------------------------------------------------

float Vector_AngleI(std::span<const int> u, std::span<const int> v, const platform::Array2<float>* g = nullptr);
float Vector_AngleR(std::span<const float> u, std::span<const float> v, const platform::Array2<float>* g = nullptr);

// ---------------------------------------------------------------------------------------
// Neighbour table
// ---------------------------------------------------------------------------------------


// Entry (n, i) of the two-dimensional arrays is the n-th neighbour of atom i, both from 1.
// The distance listing with restraints also keeps how each distance moves with the parameters of
// its dependence, and their covariance, so that a sum over the bonds of one atom (its bond-valence
// sum) carries what its bonds share; a table filled otherwise leaves them empty.
struct Neighbour_Table_Type {
  int Atom_Count = 0;
  int Max_Neighbours = 0;
  std::vector<int> Neighbour_Count;                  // atom i at index i - 1
  platform::Array2<int> Neighbour_Atom;              // (1..Max, 1..N)
  platform::Array2<int> Neighbour_Operator;          // (1..Max, 1..N)
  platform::Array2<float> Neighbour_Distance;        // (1..Max, 1..N)
  platform::Array2<float> Neighbour_Sigma;           // (1..Max, 1..N)
  platform::Array2<Vec3> Neighbour_Translation;      // (1..Max, 1..N)
  std::vector<Parameter_Terms> Neighbour_Gradient;   // (n, i) at (i - 1) Max + n - 1; or empty
  std::vector<Parameter_Terms> Neighbour_Magnitude;  // the sizes of the terms behind each entry
  int Parameter_Count = 0;
  std::vector<double> Parameter_Covariance;          // row by row; empty: independent, with
  std::vector<double> Parameter_Variances;           // these variances
};
// The variance of a quantity whose shift is `gradient` in the table's parameters; 0 when it cancels
// to rounding against `magnitudes` (entry by entry, the sizes of the terms that made it).  -1 when
// the table keeps no gradients.
double Neighbour_Variance(const Neighbour_Table_Type& table, const Parameter_Terms& gradient,
                          const Parameter_Terms& magnitudes);

extern Neighbour_Table_Type Neighbour_Table;

// Max = max(n multiplicity, trunc((dmax / 0.4)^3)); every array sized afresh and zeroed.
void Allocate_Neighbour_Table(int n, int multiplicity, float dmax, int& max_neighbours);
void Deallocate_Neighbour_Table();

// ---------------------------------------------------------------------------------------
// Distance and angle listing with restraints
// ---------------------------------------------------------------------------------------

inline constexpr std::string_view Default_Restraints_File = "QZTV_Restraints.tpcr";

// How the refined parameters of a structure move it, for standard deviations that carry their
// correlations: each coordinate of each atom (in list order) and each cell parameter (a, b, c in
// angstroms, alpha, beta, gamma in degrees) as a sum of multiples of the shifts of parameters
// 0 .. Parameter_Count - 1, whose covariance is given row by row.  Coordinates tied by a special
// position, edges held equal and an atom met at both ends of a bond then give the spread they
// have: a distance or angle that symmetry fixes comes out with none.
struct Parameter_Dependence {
  std::vector<std::array<Parameter_Terms, 3>> Coordinates;
  std::array<Parameter_Terms, 6> Cell;
  int Parameter_Count = 0;
  std::vector<double> Covariance;  // empty: the parameters are independent, with these variances
  std::vector<double> Variances;
};
// The dependence when nothing more is known: every coordinate and cell parameter a parameter of
// its own, with the sigma the structure gives it.
Parameter_Dependence Independent_Dependence(const Cell_Type& cell, const Atom_Set_Type& atoms);

// Every neighbour of every atom within dmax, with its standard deviation, into Neighbour_Table;
// the angles between neighbours within dangl (none when dangl <= 0.001).  On request: the
// listing (an open unit), the restraints file (a free unit that is opened on `restraints_file`
// and closed again) and the CIF geometry loops (an open unit, left open).  Distance restraints
// are proposed up to rdmax (default dmax), angle restraints from ramin degrees (default 45).
// Standard deviations propagate through `dependence` (by default `Independent_Dependence`), the
// dependence's atoms being those of the list.
void Distances_Angles_Restraints(float dmax, float dangl, const Cell_Type& cell, const SpaceGroup_Type& group,
                                 const Atom_Set_Type& atoms, std::optional<int> listing_unit = std::nullopt,
                                 std::optional<int> restraints_unit = std::nullopt,
                                 std::optional<int> cif_unit = std::nullopt,
                                 std::optional<std::string_view> restraints_file = std::nullopt,
                                 std::optional<float> rdmax = std::nullopt, std::optional<float> ramin = std::nullopt,
                                 const Parameter_Dependence* dependence = nullptr);

// ---------------------------------------------------------------------------------------
// Distance and angle listings around atoms
// ---------------------------------------------------------------------------------------

// Every image (operators, centring vectors, cell shifts) of every atom within dmax of each
// atom into Neighbour_Table (operators and sigmas left 0, translations centring plus shift),
// with the angles between neighbours within dangl when listing.  Clears the error first.
void List_Distances_Angles(float dmax, float dangl, const Cell_Type& cell, const SpaceGroup_Type& group,
                           const Atom_Set_Type& atoms, std::optional<int> unit = std::nullopt);
// The distances alone, in another layout, without the table.
void List_Distances(int unit, float dmax, const Cell_Type& cell, const SpaceGroup_Type& group,
                    const Atom_Set_Type& atoms);

// ---------------------------------------------------------------------------------------
// Distances in a whole-cell (P1) structure
// ---------------------------------------------------------------------------------------

// The neighbours of every atom of the table among the atoms of the cell shifted by centring
// vectors and cell translations (the operators are not used), the distinct distances with
// their species pairs, and on request the listing and the neighbour matrix.  Clears the error
// first; stops when an atom has more neighbours than the table holds (or than the packing
// limit 3 nint(0.74048 (dmax / 1.1)^3)) or when the distinct distances overflow their list.
void P1_dist(float dmax, const Cell_Type& cell, const SpaceGroup_Type& group, QZTV_Atoms::Cell_Atom_Table_Type& atoms,
             std::optional<int> unit = std::nullopt);

// ---------------------------------------------------------------------------------------
// Points and structures in a new cell
// ---------------------------------------------------------------------------------------

// The points in the cell whose basis vectors are the rows of m (old coordinates = new
// coordinates times m) with its origin at `origin`: every lattice copy inside the new cell,
// reduced to [0, 1), repeats dropped, named name_1, name_2, ...  The output list must be
// allocated; when it is full the routine stops with an error.  singular = 1 (and nothing
// written) for a matrix that cannot be inverted.
void Transform_Point_List(const Mat3& m, const Vec3& origin, const Named_Point_List_Type& input,
                          Named_Point_List_Type& output, int& singular);

// Point_Tags of the first Point_Count points become their orbit numbers under the group (in
// the order of first appearance); the rest of the tags 0.
void Set_Orbit_Numbers(const SpaceGroup_Type& group, Named_Point_List_Type& points);

// The independent atoms of a structure in a new setting: every position of every old atom is
// carried into the new cell (filled with old-cell copies when it is larger), split into the
// orbits of the new group, one atom per orbit (labels name, namea, nameb, ...).  The rows of
// `matrix` are the new basis vectors, or its columns when the convention begins with "IT" or
// "it".  With `debug` (whatever its value) every carried position is traced in
// "kovarin_debug.lis" (unit 93) of the current directory.
void Change_Setting_SG(const SpaceGroup_Type& group, const std::vector<QZTV_Atoms::Equiv_Positions_Type>& positions,
                       const Mat3& matrix, const Vec3& origin, Atom_Set_Type& atoms,
                       std::optional<std::string_view> convention = std::nullopt,
                       std::optional<bool> debug = std::nullopt);

// ---------------------------------------------------------------------------------------
// Filling the neighbour table without a listing
// ---------------------------------------------------------------------------------------

// The table must be allocated for the atoms (Allocate_Neighbour_Table); an atom with more
// neighbours than it holds stops the fill with an error.  max_points, the room that the
// images of one atom once needed, is kept for callers: the image list grows as needed.
void Fill_Neighbour_Table(int max_points, float dmax, const Cell_Type& cell, const SpaceGroup_Type& group,
                          const Atom_Set_Type& atoms);
// Redoes the rows of the moved atom (from 1) and of its neighbours before and after the move.
void Update_Neighbour_Table_For_Atom(int atom_index, int max_points, float dmax, const Cell_Type& cell,
                                     const SpaceGroup_Type& group, const Atom_Set_Type& atoms);

// ---------------------------------------------------------------------------------------
// Shared by the source files of this module (not for callers): the neighbour search and the
// layout of the distance listings.
// ---------------------------------------------------------------------------------------
namespace detail {

inline constexpr std::string_view Hyphen_Line =
    "    -------------------------------------------------------------------";
inline constexpr std::string_view Column_Header =
    " Orig. extr. p.equiv.           Distance      x_ext   y_ext   z_ext  (tx,ty,tz)     Sym. op.";

// Plane spacings 1/a*, 1/b*, 1/c* and the cell shifts nint(dmax / edge + extra) to try.
struct Search_Bounds {
  Vec3 Spacing{};
  std::array<int, 3> Shift{};
};
Search_Bounds Bounds(const Cell_Type& cell, float dmax, float extra);
// Visits the images of the point x in the order operator (1 .. operators), cell shift t1, t2,
// t3 (from -Shift to +Shift, t3 innermost) and, with `centring`, lattice point: visit(k, tau,
// z) with z = R_k x + t_k + tau, tau the cell shift plus the centring vector.  A visit that
// returns false ends the walk, and the walk returns false.
template <class Visit>
bool For_Each_Image(const SpaceGroup_Type& group, int operators, bool centring, const Search_Bounds& bounds,
                    const Vec3& x, Visit&& visit) {
  const int lattice = centring ? group.Lattice_Count : 1;
  for (int k = 1; k <= operators; ++k) {
    const Vec3 y = QZTV_Symmetry::Apply_Symop(group.Operators[std::size_t(k - 1)], x);
    for (int t1 = -bounds.Shift[0]; t1 <= bounds.Shift[0]; ++t1)
      for (int t2 = -bounds.Shift[1]; t2 <= bounds.Shift[1]; ++t2)
        for (int t3 = -bounds.Shift[2]; t3 <= bounds.Shift[2]; ++t3)
          for (int p = 0; p < lattice; ++p) {
            Vec3 tau{float(t1), float(t2), float(t3)};
            if (centring)
              for (int m = 0; m < 3; ++m) tau[m] = group.Centring_Vectors[std::size_t(p)][m] + tau[m];
            const Vec3 z{y[0] + tau[0], y[1] + tau[1], y[2] + tau[2]};
            if (!visit(k, tau, z)) return false;
          }
  }
  return true;
}
// True when z lies farther than dmax from x0 along the normal of some lattice plane.
bool Far_Along_Axis(const Vec3& z, const Vec3& x0, const Search_Bounds& bounds, float dmax);
// True when z lies within 0.001 (summed over the axes) of one of the images.
bool Repeats(const Vec3& z, const std::vector<Vec3>& images);
// Neither far along an axis nor a repeat: an image whose distance is worth computing.
inline bool Fresh_Image(const Vec3& z, const Vec3& x0, const Search_Bounds& bounds, float dmax,
                        const std::vector<Vec3>& images) {
  return !Far_Along_Axis(z, x0, bounds, dmax) && !Repeats(z, images);
}

// The first `width` (at most 20) characters of the 20-character value(sigma) text.
std::string Value_Sigma_Field(float value, float sigma, int width);
// The translation as a fraction text, blank-padded to 40 characters.
std::string Translation_Field(const Vec3& t);
void Write_Distance_Header(int unit, float dmax, std::string_view name, const Vec3& x, std::string_view columns);
void Write_Angle_Header(int unit, std::string_view name, const Vec3& x);

}  // namespace detail

}  // namespace QZTV_Geometry

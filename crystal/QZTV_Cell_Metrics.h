// Unit cell of the crystallographic library: the cell record and its metrics, Cartesian
// frames and Busing-Levy matrices, displacement-parameter conversions and rotations, the
// cell report and its binary dump, cell transforms and derivatives, two-fold axes and the
// conventional cell, the crystal family of a set of parameters, and Niggli reduction.
//
// Conventions of this module:
//  - every value is a 4-byte real unless said otherwise; angles are degrees;
//  - a 3 x 3 matrix is m[i][j], row i first: element (i+1, j+1) of the matrix; a matrix that
//    maps crystal to Cartesian coordinates has the lattice vectors as its columns;
//  - anisotropic tensors are six values in the order 11, 22, 33, 12, 13, 23;
//  - a routine that fails sets Cell_Error_Flag and Cell_Error_Message and returns normally.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Cell_Metrics {

using Vec3 = std::array<float, 3>;
using Vec3I = std::array<int, 3>;
using Mat3 = std::array<std::array<float, 3>, 3>;
using Mat3I = std::array<std::array<int, 3>, 3>;
using Tensor6 = std::array<float, 6>;

// ---------------------------------------------------------------------------------------
// Error state
// ---------------------------------------------------------------------------------------

inline constexpr int Error_Message_Length = 150;
extern bool Cell_Error_Flag;
extern std::string Cell_Error_Message;  // blank-padded to 150 characters when set

// Flag false, message all blanks.
void Clear_Module_Error();

// ---------------------------------------------------------------------------------------
// The cell record and its metrics
// ---------------------------------------------------------------------------------------

struct Cell_Type {
  Vec3 Cell_Lengths{};   // a, b, c
  Vec3 Cell_Angles{};    // alpha, beta, gamma
  Vec3I Length_Codes{};  // owner's codes; never read here
  Vec3I Angle_Codes{};
  Vec3 Length_Sigmas{};
  Vec3 Angle_Sigmas{};
  Vec3 Rec_Lengths{};    // a*, b*, c*
  Vec3 Rec_Angles{};     // alpha*, beta*, gamma*
  Mat3 GD{};             // direct metric tensor
  Mat3 GR{};             // reciprocal metric tensor
  Mat3 Cr_Orth_cel{};    // x_cart = Cr_Orth_cel x_frac
  Mat3 Orth_Cr_cel{};
  Mat3 BL_M{};           // h_cart = BL_M h
  Mat3 BL_Minv{};
  float Cell_Volume = 0.0f;
  float Rec_Volume = 0.0f;
  std::string Frame_Letter = "C";  // "A": x // a; "C" (default): z // c; or the caller's letter
};

// Builds the record.  The sigmas count only as a pair: with either absent, sigmas and codes
// are all set to 0.  Failure (singular orthonormalisation or Busing-Levy matrix):
// " Bad cell parameters ".
void Set_Cell_Record(const Vec3& lengths, const Vec3& angles, Cell_Type& cell,
                     std::optional<std::string_view> frame = std::nullopt,
                     const Vec3* length_sigmas = nullptr, const Vec3* angle_sigmas = nullptr);

// Crystal-to-orthonormal matrix: frame "A" for "A" or "a", the default frame (z // c) for any
// other letter or none.
void Orthonormal_Matrix_Frame(const Vec3& lengths, const Vec3& angles, Mat3& matrix,
                              std::optional<std::string_view> frame = std::nullopt);
void Orthonormal_Matrix_Default(const Vec3& lengths, const Vec3& angles, Mat3& matrix);
Mat3 Metric_Tensor(const Vec3& lengths, const Vec3& angles);
float Volume_Sigma(const Cell_Type& cell);

// Space codes: "D"/"d" direct, "R"/"r" reciprocal, "BL"/"bl" Busing-Levy of h, "BLD"/"bld"
// Busing-Levy of a direct vector.  Any other code gives the zero vector.
Vec3 Cartesian_Vector(std::string_view code, const Vec3& v, const Cell_Type& cell);
Vec3 Cartesian_Unit_Vector(std::string_view code, const Vec3& v, const Cell_Type& cell);

// ---------------------------------------------------------------------------------------
// Displacement parameters and rotations
// ---------------------------------------------------------------------------------------

inline constexpr float Eight_Pi2 = 78.95683f;
inline constexpr float Two_Pi2 = 19.739208f;

Tensor6 B_To_Beta(const Tensor6& b, const Cell_Type& cell);
Tensor6 Beta_To_B(const Tensor6& beta, const Cell_Type& cell);
Tensor6 U_To_Beta(const Tensor6& u, const Cell_Type& cell);
Tensor6 Beta_To_U(const Tensor6& beta, const Cell_Type& cell);
Tensor6 B_To_U(const Tensor6& b);
Tensor6 U_To_B(const Tensor6& u);
Tensor6 B_Iso_To_Beta(float b, const Cell_Type& cell);
float U_Equivalent(const Cell_Type& cell, const Tensor6& u);
// Right-handed rotation by angle (degrees) about the axis; the axis is fractional when a
// cell is given, Cartesian otherwise; a null axis means z.
Mat3 Rotation_About_Axis(const Vec3& axis, float angle, const Cell_Type* cell = nullptr);

// ---------------------------------------------------------------------------------------
// Report and binary dump
// ---------------------------------------------------------------------------------------

void Write_Cell_Info(const Cell_Type& cell, std::optional<int> unit = std::nullopt);
// One unformatted write of 297 bytes (a record on a sequential unit, raw bytes on a stream).
void Dump_Cell_Unformatted(const Cell_Type& cell, int unit);
// Reads what Dump_Cell_Unformatted wrote; ok false on a read error or end of file, the fields
// read before it kept.  The codes are not touched.
void Read_Cell_Unformatted(Cell_Type& cell, int unit, bool& ok);

// ---------------------------------------------------------------------------------------
// Transforms, derivatives
// ---------------------------------------------------------------------------------------

// Rows convention unless the text begins with "IT"/"it" (columns: (a',b',c') = (a,b,c) P).
void Change_Setting_Cell(const Cell_Type& cell, const Mat3& matrix, Cell_Type& new_cell,
                         std::optional<std::string_view> convention = std::nullopt);
// Rows convention: the rows of the matrix are the new basis vectors.
void Niggli_Matrix_To_Cell(const Cell_Type& cell, const Mat3& matrix, Cell_Type& new_cell);
void Primitive_Cell(std::string_view centring, const Cell_Type& cell, Cell_Type& primitive, Mat3& matrix);
// target = a, b, c, alpha, beta, gamma.
void Transformation_Between_Cells(const Cell_Type& cell, const std::array<float, 6>& target, Mat3& matrix,
                                  bool& found, float tolerance = 0.3f);
void Reciprocal_Cell(const Vec3& lengths, const Vec3& angles, Vec3& rec_lengths, Vec3& rec_angles, float& volume,
                     float& rec_volume);
void Volume_And_Sigma(const Vec3& lengths, const Vec3& angles, const Vec3& length_sigmas, const Vec3& angle_sigmas,
                      float& volume, float& sigma);
// derivatives[k] is d(Cr_Orth_cel)/d(parameter k+1): a, b, c, alpha, beta, gamma (angles per
// radian).  Frame "A"/"a" for the frame-A matrix, anything else for the default frame.
void Cell_Derivatives(const Cell_Type& cell, std::array<Mat3, 6>& derivatives,
                      std::optional<std::string_view> frame = std::nullopt);

// ---------------------------------------------------------------------------------------
// Two-fold axes, conventional cell, crystal family
// ---------------------------------------------------------------------------------------

inline constexpr int Max_Twofold_Axes = 12;

struct Twofold_Axes_Type {
  int N_Axes = 0;
  float Tolerance = 0.0f;                                  // degrees
  std::array<Vec3, Max_Twofold_Axes> Cartesian_Axes{};    // u a + v b + w c
  std::array<Vec3I, Max_Twofold_Axes> Direct_Indices{};   // [u v w]
  std::array<Vec3I, Max_Twofold_Axes> Reciprocal_Indices{};  // (h k l)
  std::array<int, Max_Twofold_Axes> Dot{};                // u h + v k + w l
  std::array<float, Max_Twofold_Axes> Angle{};            // between row and plane normal
  std::array<float, Max_Twofold_Axes> Length{};           // of the Cartesian axis
  std::array<Vec3, 3> Basis{};                            // Cartesian a, b, c
};

struct Perpendicular_Vectors_Type {
  int Status = 0;
  Vec3I Row{};
  Vec3I First{};   // shortest lattice vector perpendicular to Row
  Vec3I Second{};  // next shortest, not co-linear with First
};

void Twofold_Axes_Search(const Cell_Type& cell, float tolerance, Twofold_Axes_Type& axes);
void Twofold_Perpendicular_Vectors(float limit, const Vec3I& row, const Cell_Type& cell,
                                   Perpendicular_Vectors_Type& result, bool& found, bool direct);
// The message is not cleared on entry.
void Conventional_Cell_From_Twofold_Axes(const Twofold_Axes_Type& axes, Cell_Type& cell, Mat3I& transformation,
                                         std::string& message, bool& ok, float length_tolerance = 0.2f);
void Crystal_Family_From_Cell(const std::array<float, 6>& parameters, std::string& family, std::string& symbol,
                              std::string& system);

// ---------------------------------------------------------------------------------------
// Niggli reduction
// ---------------------------------------------------------------------------------------

// Niggli matrix: row 0 (A, B, C) = (a^2, b^2, c^2), row 1 (d, e, f) = (b c cos alpha,
// a c cos beta, a b cos gamma).
using Niggli_Matrix = std::array<std::array<float, 3>, 2>;
// (A/C, B/C, xi/C, eta/C, zeta/C) of the reduced cell, xi = 2d, eta = 2e, zeta = 2f.
using Niggli_Normalised = std::array<float, 5>;

// The transformation (rows: reduced basis vectors in the given basis) is computed only when
// both the reduced cell and the transformation are asked for.
void Niggli_Cell_NiggliMat(Niggli_Matrix& matrix, Niggli_Normalised* normalised = nullptr,
                           Cell_Type* reduced = nullptr, Mat3* transformation = nullptr);
void Niggli_Cell_Params(std::array<float, 6>& parameters, Niggli_Normalised* normalised = nullptr,
                        Cell_Type* reduced = nullptr, Mat3* transformation = nullptr);
// Replaces the six values, unless the reduced cell is asked for, which then receives the
// result and leaves the six values as they were.
void Niggli_Cell_Abc(float& a, float& b, float& c, float& alpha, float& beta, float& gamma,
                     Niggli_Normalised* normalised = nullptr, Cell_Type* reduced = nullptr,
                     Mat3* transformation = nullptr);
// The reduced record goes to `reduced` when given, otherwise replaces `cell`.
void Niggli_Cell_Record(Cell_Type& cell, Niggli_Normalised* normalised = nullptr, Cell_Type* reduced = nullptr,
                        Mat3* transformation = nullptr);
void Niggli_Cell_Vectors(const Vec3& v1, const Vec3& v2, const Vec3& v3, Niggli_Normalised* normalised = nullptr,
                         Cell_Type* reduced = nullptr, Mat3* transformation = nullptr);

// ---------------------------------------------------------------------------------------
// Unformatted records on a logical unit of either access, shared with the atom module: on a
// sequential unit one call is one framed record, on a stream unit the bytes go as they stand.
// ---------------------------------------------------------------------------------------

namespace unformatted {

int Write_Record(int unit, std::span<const std::uint8_t> bytes);

// Reads the items of one record in order.  Begin() takes the next record of a sequential
// unit (on a stream unit it does nothing); each get reads the next item and sets `failed`
// when the record or the file runs out.
struct Record_Reader {
  int unit = 0;
  bool stream = false;
  bool failed = false;
  std::vector<std::uint8_t> record;
  std::size_t pos = 0;

  explicit Record_Reader(int u) : unit(u) {}
  bool Begin();
  std::int32_t Get_Int();
  float Get_Float();
  bool Get_Bool();
  std::string Get_Text(int len);

 private:
  bool take(std::uint8_t* out, std::size_t n);
};

}  // namespace unformatted

}  // namespace QZTV_Cell_Metrics

// A space group as a plain byte stream and back, the copy of a group with real rotations into an
// ordinary record, and the coset texts of an operator.
#include "symmetry/QZTV_Symmetry_Settings.h"

#include "numerics/QZTV_Math_General.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace QZTV_Symmetry {

namespace {

// Bytes of one operator in the stream: 9 int32, 3 reals and the 50-character text.
constexpr long long Operator_Bytes = 9 * 4 + 3 * 4 + Operator_Text_Length;
// Three 4-byte reals. Held as long long like Operator_Bytes, so that a count times this size is
// formed in 64 bits.
constexpr long long Vector_Bytes = 12;

void put_vector(platform::Byte_Writer& w, const Vec3& v) {
  for (float x : v) w.put(x);
}

// Reads the next `size` bytes of the stream; false when they are not all there.
bool read_bytes(int unit, std::size_t size, std::vector<std::uint8_t>& buffer) {
  buffer.assign(size, 0);
  // An orbit without positions asks for zero bytes; that counts as success and leaves the stream
  // untouched.
  if (size == 0) return true;
  return platform::Stream_Read(unit, buffer) == 0;
}

// Texts sit in the stream at a fixed width; the trim removes the padding, so it does not become
// part of the restored text.
std::string text_field(platform::Byte_Reader& r, int length) { return detail::Trim(r.get_text(length)); }

Vec3 get_vector(platform::Byte_Reader& r) {
  Vec3 v{};
  for (float& x : v) x = r.get_float();
  return v;
}

}  // namespace

// The stream carries no tags or field lengths, so the order and width of the items here are a
// contract with Read_SpaceGroup_Unformatted: a change on one side needs the same change on the
// other, including the byte sums used there. Everything is gathered in memory first and goes out
// in one write.
void Dump_SpaceGroup_Unformatted(const SpaceGroup_Type& group, int unit) {
  platform::Byte_Writer w;
  w.put(std::int32_t(group.Number));
  w.put_text(group.HM_Symbol, 20);
  w.put_text(group.Hall_Symbol, 16);
  w.put_text(group.Crystal_System, 12);
  w.put_text(group.Laue_Class, 5);
  w.put_text(group.Point_Group, 5);
  w.put_text(group.Setting_Choice, 5);
  w.put_text(group.Setting_Text, 90);
  w.put(group.Hexagonal_Axes);
  w.put_text(group.Lattice_Letter, 1);
  w.put_text(group.Bravais_Symbol, 2);
  // The lattice count closes the first block, because the reader must know it before it can size
  // the block that follows.
  w.put(std::int32_t(group.Lattice_Count));
  // The counts of the record decide what is written; a list shorter than its count is written
  // with null entries so that the stream stays readable.
  for (int i = 0; i < group.Lattice_Count; ++i)
    put_vector(w, i < int(group.Centring_Vectors.size()) ? group.Centring_Vectors[std::size_t(i)] : Vec3{});
  w.put_text(group.Bravais_Text, 51);
  w.put_text(group.Centro_Text, 80);
  w.put(std::int32_t(group.Centro_Code));
  put_vector(w, group.Centre);
  w.put(std::int32_t(group.Reduced_Count));
  w.put(std::int32_t(group.Multiplicity));
  w.put(std::int32_t(group.Generator_Count));
  for (int i = 0; i < group.Multiplicity; ++i) {
    const Symmetry_Operator_Type op =
        i < int(group.Operators.size()) ? group.Operators[std::size_t(i)] : Symmetry_Operator_Type{};
    // The rotation goes out column by column: [0][0], [1][0], [2][0], [0][1] and so on. The reader
    // runs its loops the same way; swapping them on one side alone would transpose the matrices.
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) w.put(std::int32_t(op.Rotation[r][c]));
    put_vector(w, op.Translation);
    w.put_text(i < int(group.Operator_Texts.size()) ? group.Operator_Texts[std::size_t(i)] : std::string(),
               Operator_Text_Length);
  }
  put_vector(w, group.Asym_Min);
  put_vector(w, group.Asym_Max);
  const int orbits = std::min(group.Wyckoff.Orbit_Count, Max_Wyckoff_Orbits);
  w.put(std::int32_t(orbits));
  for (int k = 0; k < orbits; ++k) {
    const Wyckoff_Orbit_Type& orbit = group.Wyckoff.Orbits[std::size_t(k)];
    // The clamped count is both written and used for the loop below, so the number in the stream
    // agrees with the texts after it and passes the reader's range test.
    const int p = std::clamp(orbit.Position_Count, 0, Max_Orbit_Positions);
    w.put(std::int32_t(p));
    w.put_text(orbit.Representative, Position_Text_Length);
    for (int j = 0; j < p; ++j) w.put_text(orbit.Positions[std::size_t(j)], Position_Text_Length);
  }
  platform::Stream_Write(unit, w.bytes);
}

// Works through the stream in blocks, sizing the variable ones by counts already read. On failure
// ok turns false at once and group keeps what was read so far, so its content counts only when ok
// is true.
void Read_SpaceGroup_Unformatted(SpaceGroup_Type& group, int unit, bool& ok) {
  group = SpaceGroup_Type{};
  ok = true;
  // No count may ask for more bytes than the whole stream holds; lists are sized only after that.
  const long long stream_size = platform::Stream_Size(unit);
  // A negative stream size sets no limit. With a stream of 1000 bytes and vectors of 12, a count
  // of 83 passes (996) and 84 fails (1008). A negative count passes too and is turned into zero
  // entries where the lists are sized.
  auto fits = [&](long long count, long long bytes_each) { return stream_size < 0 || count * bytes_each <= stream_size; };
  std::vector<std::uint8_t> buffer;

  // These are 168 bytes in all, with the flag Hexagonal_Axes taking 4 of them.
  if (!read_bytes(unit, 4 + 20 + 16 + 12 + 5 + 5 + 5 + 90 + 4 + 1 + 2 + 4, buffer)) {
    ok = false;
    return;
  }
  platform::Byte_Reader r{buffer};
  group.Number = r.get_int();
  group.HM_Symbol = text_field(r, 20);
  group.Hall_Symbol = text_field(r, 16);
  group.Crystal_System = text_field(r, 12);
  group.Laue_Class = text_field(r, 5);
  group.Point_Group = text_field(r, 5);
  group.Setting_Choice = text_field(r, 5);
  group.Setting_Text = text_field(r, 90);
  group.Hexagonal_Axes = r.get_bool();
  group.Lattice_Letter = text_field(r, 1);
  group.Bravais_Symbol = text_field(r, 2);
  const int n = r.get_int();
  if (n > Max_Lattice_Points || !fits(n, Vector_Bytes)) {
    ok = false;
    return;
  }
  group.Lattice_Count = n;

  // A negative count stays in the record as read but gives an empty list, which agrees with the
  // writer, whose loop then writes no vector.
  const int vectors = std::max(n, 0);
  group.Centring_Vectors.assign(std::size_t(vectors), Vec3{});
  // The vectors plus the 159 fixed bytes up to Generator_Count; four centring vectors make it 48 +
  // 159 = 207.
  if (!read_bytes(unit, std::size_t(vectors) * Vector_Bytes + 51 + 80 + 4 + 12 + 4 + 4 + 4, buffer)) {
    ok = false;
    return;
  }
  // The buffer has been refilled, so a new reader is needed to start at the first byte of this
  // block.
  r = platform::Byte_Reader{buffer};
  for (auto& v : group.Centring_Vectors) v = get_vector(r);
  group.Bravais_Text = text_field(r, 51);
  group.Centro_Text = text_field(r, 80);
  group.Centro_Code = r.get_int();
  group.Centre = get_vector(r);
  group.Reduced_Count = r.get_int();
  const int m = r.get_int();
  group.Generator_Count = r.get_int();
  // Tested only after Generator_Count has been taken, since the stream holds them in that order,
  // but before the operator lists are sized.
  if (!fits(m, Operator_Bytes)) {
    ok = false;
    return;
  }
  group.Multiplicity = m;

  const int operators = std::max(m, 0);
  group.Operators.assign(std::size_t(operators), Symmetry_Operator_Type{});
  group.Operator_Texts.assign(std::size_t(operators), std::string());
  for (int i = 0; i < operators; ++i) {
    // One record per read, so a stream that ends early is noticed at the first incomplete
    // operator; those before it stay filled.
    if (!read_bytes(unit, std::size_t(Operator_Bytes), buffer)) {
      ok = false;
      return;
    }
    r = platform::Byte_Reader{buffer};
    Symmetry_Operator_Type& op = group.Operators[std::size_t(i)];
    for (int c = 0; c < 3; ++c)
      for (int row = 0; row < 3; ++row) op.Rotation[row][c] = r.get_int();
    op.Translation = get_vector(r);
    group.Operator_Texts[std::size_t(i)] = text_field(r, Operator_Text_Length);
  }

  if (!read_bytes(unit, 24 + 4, buffer)) {
    ok = false;
    return;
  }
  r = platform::Byte_Reader{buffer};
  group.Asym_Min = get_vector(r);
  group.Asym_Max = get_vector(r);
  const int orbits = r.get_int();
  // The count bounds an index into Wyckoff.Orbits, so unlike the lattice count a negative value is
  // refused as well.
  if (orbits < 0 || orbits > Max_Wyckoff_Orbits) {
    ok = false;
    return;
  }
  group.Wyckoff.Orbit_Count = orbits;

  for (int k = 0; k < orbits; ++k) {
    Wyckoff_Orbit_Type& orbit = group.Wyckoff.Orbits[std::size_t(k)];
    if (!read_bytes(unit, 4 + Position_Text_Length, buffer)) {
      ok = false;
      return;
    }
    r = platform::Byte_Reader{buffer};
    const int p = r.get_int();
    const std::string representative = text_field(r, Position_Text_Length);
    // Tested before the orbit is changed, so a bad count leaves this orbit at its defaults.
    if (p < 0 || p > Max_Orbit_Positions) {
      ok = false;
      return;
    }
    orbit.Position_Count = p;
    orbit.Representative = representative;
    if (!read_bytes(unit, std::size_t(std::max(p, 0)) * Position_Text_Length, buffer)) {
      ok = false;
      return;
    }
    r = platform::Byte_Reader{buffer};
    for (int j = 0; j < p; ++j) orbit.Positions[std::size_t(j)] = text_field(r, Position_Text_Length);
  }
}

// The target is reset before the check, so a refused copy leaves a default record and an error
// message, not the earlier content. Fields without an assignment here keep their defaults.
void Copy_NonStandard_SpaceGroup(const NonConv_SpaceGroup_Type& source, SpaceGroup_Type& target) {
  target = SpaceGroup_Type{};
  Init_Err_Symmetry();
  // Only integral rotations make an ordinary record: an entry must lie within 0.005 of an integer.
  const int m = std::min(source.Multiplicity, int(source.Operators.size()));
  // Looks at the operators that exist, the same ones that are copied below. An entry of 0.996 is
  // off by 0.004 and passes (0.4 against 0.5); an entry of 0.5 stops the copy.
  for (int i = 0; i < m; ++i)
    for (const auto& row : source.Operators[std::size_t(i)].Rotation)
      for (float e : row)
        if (std::fabs(e - std::round(e)) * 100.0f > 0.5f) {
          Set_Symmetry_Error("No copy was possible for SpgN to Spg ");
          return;
        }

  target.Number = source.Number;
  target.HM_Symbol = source.HM_Symbol;
  target.Hall_Symbol = source.Hall_Symbol;
  target.Generalised_Hall = source.Generalised_Hall;
  target.Crystal_System = source.Crystal_System;
  target.Laue_Class = source.Laue_Class;
  target.Point_Group = source.Point_Group;
  target.Setting_Choice = source.Setting_Choice;
  target.Setting_Text = source.Setting_Text;
  target.Lattice_Letter = source.Lattice_Letter;
  target.Bravais_Symbol = source.Bravais_Symbol;
  target.Lattice_Count = source.Lattice_Count;
  // An empty source list stays empty whatever the lattice count says. Otherwise the count sets the
  // length: null vectors fill a gap and surplus vectors are dropped.
  if (!source.Centring_Vectors.empty()) {
    const std::size_t n = std::size_t(std::max(source.Lattice_Count, 0));
    target.Centring_Vectors.assign(n, Vec3{});
    for (std::size_t i = 0; i < n && i < source.Centring_Vectors.size(); ++i)
      target.Centring_Vectors[i] = source.Centring_Vectors[i];
  }
  target.Bravais_Text = source.Bravais_Text;
  target.Centro_Text = source.Centro_Text;
  target.Centro_Code = source.Centro_Code;
  target.Centre = source.Centre;
  target.Reduced_Count = source.Reduced_Count;
  target.Multiplicity = source.Multiplicity;
  target.Generator_Count = source.Generator_Count;
  const std::size_t count = std::size_t(std::max(source.Multiplicity, 0));
  if (!source.Operator_Texts.empty()) {
    target.Operator_Texts.assign(count, std::string());
    for (std::size_t i = 0; i < count && i < source.Operator_Texts.size(); ++i)
      target.Operator_Texts[i] = source.Operator_Texts[i];
  }
  target.Operators.assign(count, Symmetry_Operator_Type{});
  for (std::size_t i = 0; i < count && i < source.Operators.size(); ++i) {
    const auto& op = source.Operators[i];
    // Rounding matters here: 0.998 passes the check above and has to become 1, where a plain cast
    // would give 0.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) target.Operators[i].Rotation[r][c] = detail::Nint(op.Rotation[r][c]);
    target.Operators[i].Translation = op.Translation;
  }
}

// Multiplies the given operator from the left by operators of the group and lists the products
// that are new, also up to a centring shift. The quotient k is the number of operators per lattice
// point, for example 192 / 4 = 48; only the first k are used, so these must be the representatives
// without centring.
void Get_Coset_Symop_Texts(const SpaceGroup_Type& group, std::string_view text, int& count,
                           std::vector<std::string>& list) {
  const int k = group.Lattice_Count != 0 ? group.Multiplicity / group.Lattice_Count : 0;
  // At least one entry, so that list[0] exists. A longer list from the caller keeps its length
  // with empty texts at the end, so count, not the size, tells how many are valid.
  list.assign(std::max(list.size(), std::size_t(std::max(k, 1))), std::string());
  count = 0;
  if (detail::Trim(text).empty()) return;
  count = 1;
  list[0] = detail::Trim(detail::Left_Justify(text));

  Mat3I x_rotation{};
  Vec3 x_translation{};
  Read_Symop_Text(text, 1, x_rotation, x_translation);
  // A faulty text gives a faulty list, not an error: the caller asked for texts only.
  Init_Err_Symmetry();
  if (k < 2) return;

  auto listed = [&](const std::string& s) {
    for (int i = 0; i < count; ++i)
      if (list[std::size_t(i)] == s) return true;
    return false;
  };
  // Begins at 1 because the given text already stands for the product with the first operator,
  // taken to be the identity.
  for (int b = 1; b < k && b < int(group.Operators.size()); ++b) {
    const auto& op = group.Operators[std::size_t(b)];
    Mat3R p{};
    Vec3 u{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        p[i][j] = float(op.Rotation[i][0] * x_rotation[0][j] + op.Rotation[i][1] * x_rotation[1][j] +
                        op.Rotation[i][2] * x_rotation[2][j]);
      // The group operator acts second: its rotation turns the given translation and its own is
      // added. For -x,-y,z+1/2 after x+1/4,y,z this gives (-1/4, 0, 1/2).
      u[i] = float(op.Rotation[i][0]) * x_translation[0] + float(op.Rotation[i][1]) * x_translation[1] +
             float(op.Rotation[i][2]) * x_translation[2] + op.Translation[i];
    }
    // Translations that differ by whole cells must give the same text, or the comparison below
    // would list one coset twice.
    u = QZTV_Math_General::Modulo_Lat(u);
    const std::string product = detail::Cut(Real_Symop_To_Text(p, u), 40);
    if (listed(product)) continue;
    bool found = false;
    // The same coset may be listed with a centring shift: with the vector (1/2,1/2,1/2), a listed
    // translation of (1/2,1/2,1/2) also covers (0,0,0). Index 0 is left out, as the unshifted
    // product has just been compared.
    for (int c = 1; c < group.Lattice_Count && c < int(group.Centring_Vectors.size()) && !found; ++c) {
      Vec3 v{};
      for (int i = 0; i < 3; ++i) v[i] = u[i] + group.Centring_Vectors[std::size_t(c)][i];
      found = listed(detail::Cut(Real_Symop_To_Text(p, QZTV_Math_General::Modulo_Lat(v)), 40));
    }
    if (found) continue;
    if (count >= int(list.size())) list.emplace_back();
    list[std::size_t(count++)] = detail::Trim(detail::Left_Justify(product));
  }
}

}  // namespace QZTV_Symmetry

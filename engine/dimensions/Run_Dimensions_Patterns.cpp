// Adding and removing a pattern of a loaded job.
//
// A pattern owns a section of the fixed-size job state (its record, what every phase has in
// it, its output flags and file names) and one column of each of the 31 dynamic arrays whose
// last index is the pattern.  The arrays are resized by making the new ones first, copying
// the kept columns across and only then giving up the old ones: a failed allocation leaves
// every array, and its contents, as it was.  The peak holds the old and the new arrays once
// each, as a save through temporaries would.
#include "engine/dimensions/Run_Dimensions.h"

#include "engine/services/Engine_Limits.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "platform/format.h"

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <utility>

namespace Run_Dimensions {

namespace {

using Engine_Limits::Max_Patterns;

// ---------------------------------------------------------------------------------------
// Columns of the pattern arrays
// ---------------------------------------------------------------------------------------

// An array seen as rows x depth x columns, first index fastest: a column (fixed last index)
// is `depth` runs of `rows` entries, one contiguous block.
struct Column_Shape {
  int rows = 0, depth = 1, cols = 0;
};

template <class T>
Column_Shape Shape_Of(const platform::Array1<T>& a) { return {1, 1, a.ubound()}; }
template <class T>
Column_Shape Shape_Of(const platform::Array2<T>& a) { return {a.ubound(1), 1, a.ubound(2)}; }
template <class T>
Column_Shape Shape_Of(const platform::Array3<T>& a) { return {a.ubound(1), a.ubound(2), a.ubound(3)}; }

std::size_t Offset(const Column_Shape& s, int run, int col) {
  return std::size_t(s.rows) * (std::size_t(run) + std::size_t(s.depth) * std::size_t(col - 1));
}

// Column `from` of src into column `to` of dst, entry for entry over the rows and runs that
// both have; a column that either array lacks is passed over.
template <class A>
void Copy_Column(const A& src, int from, A& dst, int to) {
  const Column_Shape s = Shape_Of(src), d = Shape_Of(dst);
  if (from < 1 || from > s.cols || to < 1 || to > d.cols) return;
  const int rows = std::min(s.rows, d.rows), depth = std::min(s.depth, d.depth);
  for (int run = 0; run < depth; ++run)
    std::copy_n(src.data() + Offset(s, run, from), rows, dst.data() + Offset(d, run, to));
}

// One array of a resized batch: the array (none: left out of this batch), the first
// extents of its new shape and the bytes of one entry as the memory figure counts them.
template <class A>
struct Column_Array {
  A* array = nullptr;
  int rows = 1;
  int depth = 1;
  std::int64_t bytes = 4;
};

template <class A>
Column_Array<A> Col(A& a, int rows, std::int64_t bytes, int depth = 1) { return {&a, rows, depth, bytes}; }

// The 31 arrays whose last index is the pattern, in their allocation order.  Y in its
// annealing shape holds no pattern columns and is left out.
auto Pattern_Arrays() {
  const int R = std::max(MaxREFLX, 0), N = std::max(MaxPOINT, 0);
  Column_Array<platform::Array2<float>> y = Col(Y, N, 4);
  if (Y_Annealing_Shape) y.array = nullptr;
  return std::make_tuple(
      Col(SPEC_REF, R, 1), Col(IREFS, R, 4), Col(extraSXinfo, R, 60), Col(MLT, R, 4), Col(ICOD, R, 4),
      Col(IHKL, R, 4), Col(FF, R, 4), Col(PHASEN, R, 4), Col(HALFL, R, 4), Col(HALFG, R, 4), Col(GAM, R, 4),
      Col(GGI, R, 4), Col(CCI, R, 4), Col(ALFI, R, 4), Col(BETI, R, 4), Col(SL_I, R, 4), Col(DL_I, R, 4),
      Col(ASFA, R, 4), Col(BSFA, R, 4), Col(FOBS, R, 4), Col(SIGM, R, 4), Col(CORR, R, 4), Col(REFS, R, 4, 6),
      Col(Mhv, 3, 8, R),
      Col(TXV, N, 4), y, Col(VAR, N, 4), Col(YC, N, 4), Col(BK, N, 4), Col(KR, N, 8), Col(IWW, N, 4));
}

template <class T>
bool Try_Make(platform::Array1<T>& fresh, const Column_Array<platform::Array1<T>>&, int cols) {
  return fresh.try_allocate(1, cols);
}
template <class T>
bool Try_Make(platform::Array2<T>& fresh, const Column_Array<platform::Array2<T>>& c, int cols) {
  return fresh.try_allocate(1, c.rows, 1, cols);
}
template <class T>
bool Try_Make(platform::Array3<T>& fresh, const Column_Array<platform::Array3<T>>& c, int cols) {
  return fresh.try_allocate(1, c.rows, 1, c.depth, 1, cols);
}

template <class... A, class Source, std::size_t... I>
bool Resize_Batch(const std::tuple<Column_Array<A>...>& batch, int cols, Source source, std::index_sequence<I...>) {
  std::tuple<A...> fresh;
  auto make = [&](auto& f, const auto& c) { return c.array == nullptr || Try_Make(f, c, cols); };
  if (!(make(std::get<I>(fresh), std::get<I>(batch)) && ...)) return false;  // the new ones go with `fresh`
  auto move_in = [&](auto& f, const auto& c) {
    if (c.array == nullptr) return;
    for (int j = 1; j <= cols; ++j) Copy_Column(*c.array, source(j), f, j);
    *c.array = std::move(f);
  };
  (move_in(std::get<I>(fresh), std::get<I>(batch)), ...);
  return true;
}

// Re-makes every array of the batch with `cols` columns, new column j taken from old column
// source(j) (none when that column does not exist).  False, with nothing changed, when a
// new array cannot be had.
template <class... A, class Source>
bool Resize_Batch(const std::tuple<Column_Array<A>...>& batch, int cols, Source source) {
  return Resize_Batch(batch, std::max(cols, 0), source, std::index_sequence_for<A...>{});
}

template <class... A, class F>
void For_Each_Array(const std::tuple<Column_Array<A>...>& batch, F f) {
  std::apply([&](const auto&... c) { (f(c), ...); }, batch);
}

// ---------------------------------------------------------------------------------------
// The fixed-size state of a pattern
// ---------------------------------------------------------------------------------------

// Pattern `from`'s section of the fixed-size job state into pattern `to`'s.
void Assign_Pattern_Section(int from, int to) {
  using namespace Engine_State;
  Pattern(to) = Pattern(from);
  Species_Form_Factors(to) = Species_Form_Factors(from);
  Atom_Species.for_all([&](Atom_Species_Columns& atom) { atom[std::size_t(to - 1)] = atom[std::size_t(from - 1)]; });
  for (int n = 1; n <= Engine_Limits::NPHT; ++n) Phase_Pattern.assign(n, to, n, from);
  for (auto* flags : {&Job.Ipr, &Job.Ppl, &Job.Ls1, &Job.Ls2, &Job.Ls3, &Job.Hkl, &Job.Fou, &Job.Anm, &Job.Ioc, &Job.Nsc})
    (*flags)[std::size_t(to - 1)] = (*flags)[std::size_t(from - 1)];
  Run_IO::Data_File_Names(to) = Run_IO::Data_File_Names(from);
  Run_IO::Data_File_Ext(to) = Run_IO::Data_File_Ext(from);
  Run_IO::Resolution_File_Names(to) = Run_IO::Resolution_File_Names(from);
  Run_IO::Reflections_In_Data_File(to) = Run_IO::Reflections_In_Data_File(from);
}

void No_Such_Pattern(const char* what, int p) {
  Run_IO::Write_Screen_Line(platform::Format("(A,A,I0,A)", what, " There is no Pattern number ", p, "!"));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Removal
// ---------------------------------------------------------------------------------------

bool Reallocate_Pattern_Arrays(int p) {
  if (NPATT <= 1) {
    Run_IO::Write_Screen_Line(" => Error decreasing the number of Patterns. You have 0 Patterns to delete!");
    return false;
  }
  if (p < 1 || p > NPATT) {
    No_Such_Pattern(" => Error decreasing the number of Patterns.", p);
    return false;
  }
  const auto batch = Pattern_Arrays();
  if (!Resize_Batch(batch, NPATT - 1, [p](int j) { return j < p ? j : j + 1; })) {
    Run_IO::Write_Screen_Line(" => Error Allocating the decremented Pattern Arrays");
    return false;
  }
  For_Each_Array(batch, [](const auto& c) {
    if (c.array != nullptr) Array_Memory -= std::int64_t(c.rows) * c.depth * c.bytes;
  });
  // WGHT and Code_ph keep their shapes; the records and columns of the later patterns move
  // down with their patterns.
  const int last = std::min(NPATT, Max_Patterns);
  for (int k = p; k < last; ++k) {
    Copy_Column(WGHT, k + 1, WGHT, k);
    Copy_Column(Code_ph, k + 1, Code_ph, k);
  }
  return true;
}

void Decrease_Patterns(int p) {
  if (!Reallocate_Pattern_Arrays(p)) return;
  const int last = std::min(NPATT, Max_Patterns);
  for (int k = p; k < last; ++k) Assign_Pattern_Section(k + 1, k);
}

// ---------------------------------------------------------------------------------------
// Growth and copy
// ---------------------------------------------------------------------------------------

bool Increase_Patterns() {
  if (NPATT > Max_Patterns - 1) {
    Run_IO::Write_Screen_Line(" => Error increasing the number of Patterns. You have the maximum possible!");
    return false;
  }
  const auto batch = std::tuple_cat(Pattern_Arrays(), std::make_tuple(Col(WGHT, 1, Pattern_Weights_Bytes)));
  if (!Resize_Batch(batch, NPATT + 1, [](int j) { return j; })) {
    Run_IO::Write_Screen_Line(" => Error Allocating the incremented Pattern Arrays");
    return false;
  }
  // The figure grows by these fixed amounts, not by the size of one more column.
  const std::int64_t R = MaxREFLX, N = MaxPOINT;
  Array_Memory += 121 * R + 24 * N + (NPATT > 1 ? 4 * N : 0);
  return true;
}

void Copy_Pattern(int n) {
  if (NPATT > Max_Patterns - 1) {
    Run_IO::Write_Screen_Line(
        " => Error copying the Pattern. You already have the maximum number of patterns allowed!");
    return;
  }
  if (n < 1 || n > NPATT) {
    No_Such_Pattern(" => Error copying the Pattern.", n);
    return;
  }
  if (!Increase_Patterns()) return;
  const int m = NPATT + 1;
  Assign_Pattern_Section(n, m);
  For_Each_Array(Pattern_Arrays(), [&](const auto& c) {
    if (c.array != nullptr) Copy_Column(*c.array, n, *c.array, m);
  });
  Copy_Column(WGHT, n, WGHT, m);
  Copy_Column(Code_ph, n, Code_ph, m);
}

}  // namespace Run_Dimensions

// The pseudo-Voigt peaks of a point's reflections worked out side by side, eight lanes at a
// time, from the reflections' inputs laid out by ring slot.  The vector units' multiplies,
// adds and divides are the same IEEE operations as the scalar ones (and nothing is
// contracted), so every lane holds the value the scalar form gives to the bit; the
// exponentials are taken one by one from the library.  Lanes of other reflections, of points
// beyond a window, and the padding carry values that nothing reads.  The general point
// routine and the fast pass both sum their code-5 peaks through it.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace Peak_Profiles {

typedef float PV_Vec __attribute__((vector_size(32)));
typedef int PV_Mask __attribute__((vector_size(32)));
// The same eight floats anywhere in memory (no alignment beyond a float's).
typedef float PV_Vec_At __attribute__((vector_size(32), aligned(4), may_alias));
constexpr std::size_t PV_Lanes = 8;

// What the side-by-side evaluation reads of a reflection, field by field and indexed by ring
// slot, so that the reflections of a point (consecutive slots, in at most two runs) are
// loaded a vector at a time without gathering; a vector's worth of padding follows the last
// slot.  Tth is the peak position the point's distance is taken from.
class PV_Ring_Inputs {
 public:
  // Window_H: the width the peak's window is cut at (Window_Width).
  enum Field { Tth, H, Eta, Cut, T, T2, A1, A2, A3, A4, Asym, Window_H, Fields };
  // Room for slots 0 .. slots - 1; what the slots held is kept.
  void Size(std::size_t slots) {
    if (slots <= slots_) return;
    const std::size_t stride = slots + PV_Lanes;
    std::vector<float> grown(stride * Fields);
    for (int f = 0; f < Fields; ++f)
      for (std::size_t j = 0; j < stride; ++j)
        grown[std::size_t(f) * stride + j] = j < slots_ ? data_[std::size_t(f) * stride_ + j] : Empty(f);
    data_ = std::move(grown);
    slots_ = slots;
    stride_ = stride;
  }
  std::size_t Slots() const { return slots_; }
  float* Field(int f) { return data_.data() + std::size_t(f) * stride_; }
  const float* Field(int f) const { return data_.data() + std::size_t(f) * stride_; }
  void Clear(std::size_t j) {
    for (int f = 0; f < Fields; ++f) Field(f)[j] = Empty(f);
  }

 private:
  // A peak beyond every window.
  static float Empty(int f) {
    return f == Tth ? std::numeric_limits<float>::infinity() : f == Asym ? 0.0f : 1.0f;
  }
  std::vector<float> data_;
  std::size_t slots_ = 0, stride_ = 0;
};

class PV_Point_Block {
 public:
  using In = PV_Ring_Inputs;
  enum Output { Delta, XX, Z, G, E, Omega, A, Width, Position, AsyA, AsyB, Mix, In_Window, Fields };

  // Room for the outputs of `count` lanes and the padding.
  void Size(std::size_t count) {
    stride_ = (count + 2 * PV_Lanes) / PV_Lanes * PV_Lanes;
    if (data_.size() < stride_ * Fields) data_.resize(stride_ * Fields);
  }
  float* Field(int f) { return data_.data() + std::size_t(f) * stride_; }
  float Get(int f, std::size_t l) const { return data_[std::size_t(f) * stride_ + l]; }

  // The lanes r0 .. r0 + len - 1 from the ring slots j0 .. j0 + len - 1 (one run): delta,
  // z = delta / H, x and the window at the point x.  x is delta^2 / H^2, or z^2 with
  // `x_from_z` (the fast pass's form, which differs in its rounding).
  void Distances(const In& in, std::size_t j0, std::size_t r0, std::size_t len, float x, float wdt2,
                 bool x_from_z = false);
  // The exponentials of the `count` lanes from slot j0 on (slots wrapping after `ring`) that
  // `fast` marks and that lie within their windows.  Without `slopes` (Values without the
  // factors follows) the asymmetry's exponential is left 0 in a lane whose four asymmetry
  // coefficients are 0: it is multiplied by them alone, and the factor A is 1 either way.
  void Exponentials(const In& in, std::size_t j0, std::size_t ring, std::size_t count, const unsigned char* fast,
                    bool slopes = true);
  // Omega and the asymmetry factor; with `factors`, the factors of the derivatives too.
  void Values(const In& in, std::size_t j0, std::size_t r0, std::size_t len, bool factors);

 private:
  // The lanes b .. b + 7 of output field f.
  PV_Vec_At& At(int f, std::size_t b) { return *reinterpret_cast<PV_Vec_At*>(Field(f) + b); }
  std::vector<float> data_;
  std::size_t stride_ = 0;
};

}  // namespace Peak_Profiles

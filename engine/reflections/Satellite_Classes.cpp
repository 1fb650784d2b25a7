/*
 * Reduces the satellites h + k of a propagation vector to one representative per class of
 * equivalents. Store_New_Classes turns a reflection into its images, adds k to each and has
 * Class_Of gather the equivalents and return an integer key. A key already in the caller's stored
 * list marks a repeat, so that list must be carried over from one reflection to the next of the
 * same vector.
 */
#include "engine/reflections/Satellite_Classes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "crystal/QZTV_Propagation_Vectors.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

namespace Satellite_Classes {

namespace {

std::string Lattice_Letter_Of(int phase) {
  const auto& letter = Engine_State::Phase(phase).Phase_Space_Group.Lattice_Letter;
  return letter.empty() ? "P" : letter;
}

}  // namespace

bool Both_Signs(int phase) { return QZTV_Strings::Trim(Engine_State::Phase(phase).Minus_K_Flag) != "Y"; }

Satellite_Class Class_Of(int phase, const QZTV_Symmetry::SpaceGroup_Type& group, const Vec3& v, const Vec3& k,
                         bool both_signs) {
  const std::string letter = Lattice_Letter_Of(phase);
  const bool half = QZTV_Propagation_Vectors::K_Equal_To_Minus_K(k, letter);
  // Rounded integers make the comparison exact: with k = 0.25 0 0 the satellite 1.25 0 0 gets the
  // key 12500 0 0, with k = 0.5 0 0 the satellite 1.5 0 0 gets 3 0 0.
  const float units = half ? 1.0f : 5000.0f;
  std::vector<std::array<int, 3>> members;
  Satellite_Class c;
  bool have_member = false;
  for (const auto& op : group.Operators) {
    const Vec3 gk = QZTV_Reflections::Vector_Times_Rotation(k, op);
    const bool keeps = QZTV_Propagation_Vectors::K_Equal_Modulo_Lattice(gk, k, letter);
    const bool turns = QZTV_Propagation_Vectors::K_Equal_Modulo_Lattice(gk, Negative(k), letter);
    if (!keeps && !turns) continue;
    const Vec3 w = QZTV_Reflections::Vector_Times_Rotation(v, op);
    for (int sign : {1, -1}) {
      // An operator that both keeps and turns k counts as keeping it here, so each operator gives
      // one image.
      if (!both_signs && (sign == 1) != keeps) continue;
      const Vec3 m = {float(sign) * w[0], float(sign) * w[1], float(sign) * w[2]};
      const std::array<int, 3> key = {int(std::lround(2.0f * units * m[0])), int(std::lround(2.0f * units * m[1])),
                                      int(std::lround(2.0f * units * m[2]))};
      // Several operators can give the same image; Size counts distinct ones.
      if (std::find(members.begin(), members.end(), key) != members.end()) continue;
      members.push_back(key);
      const Vec3 p = {m[0] - k[0], m[1] - k[1], m[2] - k[2]};
      const bool satellite_of_k = Same_Within(p, {std::round(p[0]), std::round(p[1]), std::round(p[2])}, 1.0e-3f);
      // Inside the loop Key holds the largest satellite of k so far, compared index by index from
      // the first.
      if (satellite_of_k && (!have_member || key > c.Key)) {
        c.Key = key;
        c.Member = m;
        have_member = true;
      }
    }
  }
  c.Size = have_member ? int(members.size()) : 0;
  // The final key is taken over the whole class, whichever member is stored: for k = 0.25 0 0 and
  // both signs, -0.75 0 0 is stored under the key 7500 0 0, as 0.75 0 0 is no satellite of k.
  if (have_member) c.Key = *std::max_element(members.begin(), members.end());
  return c;
}

void Store_New_Classes(int phase, const QZTV_Symmetry::SpaceGroup_Type& group, const std::array<int, 3>& h, int j,
                       bool pure, std::vector<std::array<int, 3>>& stored,
                       const std::function<bool(const New_Class&)>& take) {
  const Vec3 k = Engine_State::Phase(phase).Kvec_Value[std::size_t(j - 2)];
  const bool both_signs = Both_Signs(phase);
  std::vector<Vec3> images;
  if (pure) {
    images.push_back(Vec3{});
  } else {
    int n = 0;
    std::vector<Vec3> list;
    QZTV_Reflections::Vector_Equivalent_List({float(h[0]), float(h[1]), float(h[2])}, group, true, n, list);
    images.assign(list.begin(), list.begin() + n);
  }
  for (const Vec3& g : images) {
    const Vec3 v = {g[0] + k[0], g[1] + k[1], g[2] + k[2]};
    const Satellite_Class c = Class_Of(phase, group, v, k, both_signs);
    if (c.Size == 0 || std::find(stored.begin(), stored.end(), c.Key) != stored.end()) continue;
    // The stored member is a satellite of k: its progenitor, member - k, is whole.
    New_Class n;
    n.Member = c.Member;
    n.Progenitor = {int(std::lround(c.Member[0] - k[0])), int(std::lround(c.Member[1] - k[1])),
                    int(std::lround(c.Member[2] - k[2]))};
    if (!Reflection_Input::Index_Packs(n.Progenitor[0]) || !Reflection_Input::Index_Packs(n.Progenitor[1]) ||
        !Reflection_Input::Index_Packs(n.Progenitor[2]))
      continue;
    // Recorded before take is called, so the class stays marked even when take ends the sweep.
    stored.push_back(c.Key);
    n.Size = c.Size;
    n.Origin = n.Progenitor == std::array<int, 3>{0, 0, 0};
    if (!take(n)) return;
  }
}

}  // namespace Satellite_Classes

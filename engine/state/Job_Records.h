// The job's values at one moment: a copy of the records that hold every refined value with its
// codeword and what is worked out from them (the job, every pattern, phase, phase in a pattern and
// atom that has been made), to be put back later: the values of a cycle that lowered chi2, or the
// end point of a refinement that a check moves away from and back to.
#pragma once

#include "engine/state/Engine_State.h"

#include <utility>
#include <vector>

namespace Engine_State {

struct Job_Records {
  Job_Record job;
  std::vector<std::pair<int, Pattern_Record>> patterns;
  std::vector<std::pair<int, Phase_Record>> phases;
  std::vector<std::pair<std::pair<int, int>, Phase_Pattern_Record>> phase_patterns;
  std::vector<std::pair<int, Atom_Record>> atoms;
  bool taken = false;

  void Take() {
    *this = Job_Records{};
    job = Job;
    for (int i = Pattern.lbound(); i <= Pattern.ubound(); ++i)
      if (Pattern.made(i)) patterns.emplace_back(i, Pattern(i));
    for (int i = Phase.lbound(); i <= Phase.ubound(); ++i)
      if (Phase.made(i)) phases.emplace_back(i, Phase(i));
    for (int j = Phase_Pattern.lbound(2); j <= Phase_Pattern.ubound(2); ++j)
      for (int i = Phase_Pattern.lbound(1); i <= Phase_Pattern.ubound(1); ++i)
        if (Phase_Pattern.made(i, j)) phase_patterns.emplace_back(std::pair{i, j}, Phase_Pattern(i, j));
    for (int i = Atom.lbound(); i <= Atom.ubound(); ++i)
      if (Atom.made(i)) atoms.emplace_back(i, Atom(i));
    taken = true;
  }
  void Restore() const {
    Job = job;
    for (const auto& [i, r] : patterns) Pattern(i) = r;
    for (const auto& [i, r] : phases) Phase(i) = r;
    // The reflection rows are not values of the cycles: a list made again since keeps its rows.
    for (const auto& [ij, r] : phase_patterns) {
      auto& pp = Phase_Pattern(ij.first, ij.second);
      const int rows = pp.NREF;
      const auto window = pp.Generated_Window;
      pp = r;
      pp.NREF = rows;
      pp.Generated_Window = window;
    }
    for (const auto& [i, r] : atoms) Atom(i) = r;
  }
};

}  // namespace Engine_State

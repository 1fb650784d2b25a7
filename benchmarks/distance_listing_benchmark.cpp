// Speed of the distance and angle listing with restraint proposals (`Jdi` 3) on a 96-atom
// structure in P 1: the neighbour search, the listing, the restraint template and the standard
// deviations of every distance and angle.  The proposals are looked up among the kept lines by
// their keys; compared with every kept line, they cost the square of the bonds listed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "crystal/QZTV_Geometry.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"

namespace {

QZTV_Atoms::Atom_Set_Type Random_Structure(int n) {
  QZTV_Atoms::Atom_Set_Type atoms;
  QZTV_Atoms::Allocate_Atom_List(n, atoms);
  unsigned state = 12345u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  };
  for (int i = 0; i < n; ++i) {
    auto& a = atoms.Atom[std::size_t(i)];
    a.Label = (i % 3 == 0 ? "M" : "O") + std::to_string(i + 1);
    a.X = {next(), next(), next()};
    a.X_Sigma = {0.0005f, 0.0005f, 0.0005f};
  }
  return atoms;
}

void BM_Distance_Listing_With_Restraints(benchmark::State& state) {
  const int n = int(state.range(0));
  QZTV_Cell_Metrics::Cell_Type cell;
  const QZTV_Cell_Metrics::Vec3 ls{0.001f, 0.001f, 0.001f}, as{0.01f, 0.01f, 0.01f};
  QZTV_Cell_Metrics::Set_Cell_Record({10.1f, 10.7f, 11.3f}, {91.0f, 95.0f, 89.0f}, cell, "A", &ls, &as);
  QZTV_Symmetry::SpaceGroup_Type group;
  QZTV_Symmetry::Set_SpaceGroup("P 1", group);
  const auto atoms = Random_Structure(n);
  const std::string stem = "/tmp/helvorin_bench_distances_" + std::to_string(getpid());
  long distances = 0;
  for (auto _ : state) {
    platform::Open_Options opt;
    opt.status = platform::File_Status::Replace;
    opt.action = platform::File_Action::Write;
    platform::Open_Unit(71, stem + ".dis", opt);
    QZTV_Geometry::Distances_Angles_Restraints(3.2f, 3.2f, cell, group, atoms, 71, 72, std::nullopt, stem + ".tpcr");
    platform::Close_Unit(71);
    distances = 0;
    for (int c : QZTV_Geometry::Neighbour_Table.Neighbour_Count) distances += c;
  }
  state.counters["distances"] = double(distances);
  std::remove((stem + ".dis").c_str());
  std::remove((stem + ".tpcr").c_str());
}
BENCHMARK(BM_Distance_Listing_With_Restraints)->Arg(96)->Arg(192)->Unit(benchmark::kMillisecond);

}  // namespace

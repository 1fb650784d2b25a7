// Cells: how the cell parameters and the volume move with the terms of the reciprocal metric,
// for the standard deviations of quantities that a refinement of those terms makes.
#pragma once

#include <array>

namespace QZTV_Cell_Metrics {

// The cell (a, b, c in angstroms, alpha, beta, gamma in degrees) and its volume as functions
// of the six terms of the reciprocal metric, 1/d^2 = A h^2 + B k^2 + C l^2 + D k l + E h l + F h k:
// row i of `cell` holds d(parameter i)/d(A .. F), `volume` d(V)/d(A .. F).  False, with zeros,
// for terms that make no cell.
struct Metric_Gradients {
  std::array<std::array<double, 6>, 6> cell{};
  std::array<double, 6> volume{};
};
bool Cell_Gradients_From_Metric(const std::array<double, 6>& terms, Metric_Gradients& gradients);

}  // namespace QZTV_Cell_Metrics

// Magnetic symmetry: a magnetic operator applied to a Fourier component, the form-factor key of an
// ion, and moments induced by an applied field.
#include "magnetic/QZTV_Magnetic_Symmetry_CIF.h"

#include "crystal/QZTV_Atoms.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <cmath>

namespace QZTV_Magnetic_Symmetry {

Complex_Vector Apply_Magnetic_Operator(const Magnetic_Operator_Type& op, const Complex_Vector& component) {
  Complex_Vector w{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w[i] += float(op.Rotation[i][j]) * component[j];
  // The phase factor is formed in double precision and then taken to single.
  const double angle = 6.283185307179586 * double(op.Phase);
  const std::complex<float> factor(float(std::cos(angle)), float(std::sin(angle)));
  for (auto& c : w) c *= factor;
  return w;
}

namespace {

// Two letters per rare-earth ion, tried in this order.
constexpr std::string_view Rare_Earth_Symbols = "ceprndsmeugdtbdyhoertmyb";

// One digit read free-format from the text; `fallback` when no integer can be read.
int charge_of(std::string_view text, int fallback) {
  int charge = fallback;
  if (platform::List_Read(text, charge) != 0) charge = fallback;
  return charge;
}

}  // namespace

std::string Magnetic_Form_Factor_Label(std::string_view ion) {
  std::string work = QZTV_Strings::Lower_Case(ion.substr(0, std::min<std::size_t>(ion.size(), 6)));
  work.resize(6, ' ');
  bool rare_earth = false;
  for (std::size_t k = 0; k + 1 < Rare_Earth_Symbols.size() && !rare_earth; k += 2)
    rare_earth = work.find(Rare_Earth_Symbols.substr(k, 2)) != std::string::npos;
  std::string label;
  if (rare_earth) {
    std::string tail = work.substr(2);
    int charge = 3;
    const std::size_t plus = tail.find('+');
    if (plus != std::string::npos) {
      tail[plus] = ' ';
      charge = charge_of(tail, 3);
    }
    label = platform::Format("(A,I1)", "j" + work.substr(0, 2), charge);
  } else {
    int charge = 2;
    const std::size_t plus = work.find('+');
    if (plus != std::string::npos) {
      work[plus] = ' ';
      charge = 3;
      // The digit stands just before the sign; a sign in first place has none.
      if (plus > 0) {
        charge = charge_of(work.substr(plus - 1, 1), 3);
        work[plus - 1] = ' ';
      }
    }
    label = platform::Format("(A,I1)", "m" + std::string(QZTV_Strings::Trim(work)), charge);
  }
  label = QZTV_Strings::Upper_Case(label.substr(0, std::min<std::size_t>(label.size(), 6)));
  label.resize(6, ' ');
  return label;
}

void Induced_Moments(const Cell_Type& cell, const QZTV_Symmetry::SpaceGroup_Type& space_group, float strength,
                     const Vec3& direction, Magnetic_Atom_Set_Type& atoms, std::optional<int> unit) {
  // The field along the crystal axes with the Cartesian length of the strength; a direction of no
  // length gives no field.
  const float length = QZTV_Math_3D::Matrix_Vector_Modulus(cell.Cr_Orth_cel, direction);
  Vec3 h{};
  if (length > 0.0f)
    for (int i = 0; i < 3; ++i) h[i] = strength * direction[i] / length;
  if (unit) platform::Write(*unit, "(A,3F8.4)", " => Applied Magnetic Field: ", h);

  // Codes, multipliers and the counter run on from one atom to the next, as the constraint routine
  // leaves them.
  std::array<int, 6> codes{1, 2, 3, 4, 5, 6};
  QZTV_Cell_Metrics::Tensor6 multipliers{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  int counter = 1;
  if (atoms.N_Atoms <= 0) return;
  for (int j = 1; j <= atoms.N_Atoms && j <= int(atoms.Atom.size()); ++j) {
    Magnetic_Atom_Entry_Type& atom = atoms.Atom[std::size_t(j - 1)];
    QZTV_Atoms::Tensor_Site_Constraints(atom.X, atom.Chi, space_group, counter, codes, multipliers);
    const auto& c = atom.Chi;
    const float chi[3][3] = {{c[0], c[3], c[4]}, {c[3], c[1], c[5]}, {c[4], c[5], c[2]}};
    Vec3 m{};
    for (int i = 0; i < 3; ++i) m[i] = chi[i][0] * h[0] + chi[i][1] * h[1] + chi[i][2] * h[2];
    auto re = Real_Part(atom, 1);
    auto im = Imaginary_Part(atom, 1);
    for (int i = 0; i < 3; ++i) {
      re[i] = m[i];
      im[i] = 0.0f;
    }
    if (unit) {
      platform::Write(*unit, "(A,I3,A,6F8.4)", " Atom # ", j, " Chi      values: ", atom.Chi);
      platform::Write(*unit, "(A,6I4,6F6.2)", "            Chi constraints: ", codes, multipliers);
      platform::Write(*unit, "(A,3F8.4)", "            Induced  Moment: ", m);
    }
  }
}

}  // namespace QZTV_Magnetic_Symmetry

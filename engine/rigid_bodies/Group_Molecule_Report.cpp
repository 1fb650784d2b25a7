// The readable description of a group molecule record: name, coordinate form, centre and
// orientation, the tensors its thermal type asks for, the atom table, the geometrical centre
// of a Cartesian or fractional molecule and the Euler matrix.
#include "engine/rigid_bodies/Rigid_Bodies.h"

#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cctype>

namespace Rigid_Bodies {

// Writes one molecule record to an output unit, unit 6 when the caller gives none, and leaves the
// record unchanged. The first letter of the coordinate type picks the description and the column
// heading, and later decides whether the centre line appears. The thermal type selects the tensors
// by position. The atom loop prints the table and gathers the coordinate sum for the centre line,
// so it must run before that line; the Euler matrix closes the report.
void Report_Group_Molecule(const Group_Molecule_Type& mol, std::optional<int> unit) {
  const int u = unit.value_or(6);
  const std::string name(QZTV_Strings::Trim(mol.Molecule_Name));
  // Either case of the letter is accepted. An empty type becomes a blank and falls to the
  // "UNKNOWN" heading, and the cast keeps toupper defined for characters with a negative char
  // value.
  const char letter = char(std::toupper(static_cast<unsigned char>(mol.Coordinates_Type.empty() ? ' ' : mol.Coordinates_Type[0])));
  // Padding makes positions 0 to 2 readable for a short type. Each tensor has its own position and
  // upper-case letter: "TLS" prints all three, while "ISO" prints none, since its S stands in
  // position 1, where L is expected.
  const std::string thermal = QZTV_Strings::Padded(mol.Thermal_Type, 3);
  std::string description = "UNKNOWN ";
  std::string heading = "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ";
  switch (letter) {
    case 'C':
      description = "CARTESIAN COORDINATES";
      heading = "Atom    Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ";
      break;
    case 'F':
      description = "FRACTIONAL COORDINATES";
      heading = "Atom    Type        X           Y           Z     N1  N2  N3      Biso        Occ ";
      break;
    case 'S':
      description = "SPHERICAL COORDINATES";
      heading = "Atom    Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ ";
      break;
    case 'Z':
      description = "Z-MATRIX";
      heading = "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ ";
      break;
    default:
      break;
  }
  platform::Write(u, "(/,/,2A)", " =>  MOLECULE of name :  ", name);
  platform::Write(u, "(2A)", "            Type of Molecular description: ", description);
  platform::Write(u, "(A,I3)", "                          Number of atoms: ", mol.N_Atoms);
  platform::Write(u, "(A,3F11.5)", "         Fractional coordinates of centre: ", mol.Centre);
  // Orient is held in degrees; the radians are worked out just for printing, so 90 degrees shows
  // as 1.57080.
  constexpr double To_Radians = 3.141592653589793 / 180.0;
  const std::array<double, 3> radians{mol.Orient[0] * To_Radians, mol.Orient[1] * To_Radians, mol.Orient[2] * To_Radians};
  platform::Write(u, "(A,3F11.5,A,3F9.5,A)", "   Orientation POLAR angles (PHI,THE,CHI): ", mol.Orient, " (radians:",
                  radians, ")");
  if (thermal[0] == 'T')
    platform::Write(u, "(A,6F11.5)", "       T-tensor (T11,T22,T33,T12,T13,T23): ", mol.T_Tensor);
  if (thermal[1] == 'L')
    platform::Write(u, "(A,6F11.5)", "       L-tensor (L11,L22,L33,L12,L13,L23): ", mol.L_Tensor);
  if (thermal[2] == 'S') {
    platform::Write(u, "(A,3F11.5)", "       S-tensor             (S11,S12,S13): ", mol.S_Tensor[0]);
    platform::Write(u, "(A,3F11.5)", "     + Refinement codes     (S21,S22,S23): ", mol.S_Tensor[1]);
    platform::Write(u, "(A,3F11.5)", "                            (S31,S32,S33): ", mol.S_Tensor[2]);
  }
  platform::Write(u, "(28X,A)", heading);
  // The smaller of the two counts guards against a record whose atom count exceeds its arrays. The
  // other atom arrays are indexed with the same k and must be at least this long.
  const int n = std::min<int>(mol.N_Atoms, int(mol.Coor.size()));
  Vec3 sum{};
  for (int i = 0; i < n; ++i) {
    const std::size_t k = std::size_t(i);
    platform::Write(u, "(28X,A,2X,A,3F12.5,3I4,2F12.5)", QZTV_Strings::Padded(mol.Atom_Label[k], 6),
                    QZTV_Strings::Padded(mol.Atom_Type[k], 4), mol.Coor[k], mol.Conn[k], mol.Biso[k], mol.Occ[k]);
    // Dummy atoms ("ZE") mark points of the frame, not atoms of the molecule.
    if (QZTV_Strings::Trim(mol.Atom_Type[k]) != "ZE")
      for (int j = 0; j < 3; ++j) sum[std::size_t(j)] += mol.Coor[k][std::size_t(j)];
  }
  // Distances and angles cannot be added up to a position, so spherical and Z-matrix molecules get
  // no centre line.
  if (letter == 'C' || letter == 'F') {
    // An empty molecule has no atoms to average: its centre is reported as the origin.
    Vec3 centre{};
    if (mol.N_Atoms != 0)
      for (int j = 0; j < 3; ++j) centre[std::size_t(j)] = sum[std::size_t(j)] / float(mol.N_Atoms);
    platform::Write(u, "(/,/,3A,3F10.5)", "  => Geometrical centre of molecule ( ", name, " ):", centre);
  }
  platform::Write(u, "(/,3A)", "  => Euler Matrix of molecule ( ", name, " ):");
  for (int i = 0; i < 3; ++i) platform::Write(u, "(28X,3F10.5)", mol.Euler_Mat[std::size_t(i)]);
}

}  // namespace Rigid_Bodies

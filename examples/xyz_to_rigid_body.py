#!/usr/bin/env python3
"""Turns the Cartesian coordinates of a molecule (.xyz file) into the atom lines of one rigid-body
group of a control file (a phase with Jbt 4).

    python3 examples/xyz_to_rigid_body.py molecule.xyz [letters] [B] > group.txt

The .xyz file is the usual one: the number of atoms, a comment line, then one line per atom with
its element and x y z in angstroms (any frame).  The group is written with DEG 1 (its angles in
degrees) and KIND 1 (each atom by its Cartesian coordinates xc yc zc in the molecule's frame,
measured from the molecule's centroid, which is the group's position X0 Y0 Z0).

The labels follow the rule of rigid-body groups: the group's letters (default M) and the atom's
number, M1 for the first atom (the line that carries the group's position and orientation), then
M2, M3, ...; the element stays in the type column, and the label of the .xyz file (when its
lines have five columns, label first) goes to the comment after "#".  The search codes are put
on the six parameters of the group (X0, Y0, Z0, THETA, PHI, CHI as parameters 1 to 6); change
them for a refinement.  The lines go between the space-group line and the profile block of the
phase, with Nat set to the number of atoms.
"""
import sys


def read_xyz(path):
    with open(path) as f:
        lines = [l.split() for l in f.read().splitlines()]
    n = int(lines[0][0])
    atoms = []
    for w in lines[2:2 + n]:
        if len(w) >= 5:
            label, element, xyz = w[0], w[1], w[2:5]
        else:
            label, element, xyz = w[0], w[0], w[1:4]
        atoms.append((label, element, [float(v) for v in xyz]))
    if len(atoms) != n:
        sys.exit('%s: %d atoms announced, %d read' % (path, n, len(atoms)))
    return atoms


def group_lines(atoms, letters='M', b=3.0):
    n = len(atoms)
    centre = [sum(a[2][k] for a in atoms) / n for k in range(3)]
    out = []
    for i, (label, element, p) in enumerate(atoms, start=1):
        name = '%s%d' % (letters, i)
        xc, yc, zc = (p[k] - centre[k] for k in range(3))
        info = '  # %s' % label if label != element else ''
        if i == 1:
            out.append('%-6s %-4s  %9.5f%9.5f%9.5f%9.5f%9.5f%9.5f%9.3f%9.3f%3d%s' %
                       (name, element, 0.0, 0.0, 0.0, b, 1.0, 1.0, 0.0, 0.0, 0, info))
            out.append('             %9.2f%9.2f%9.2f%9.2f%9.2f%9.2f%9.2f%9.2f' % (0, 0, 0, 0, 0, 0, 41, 51))
            out.append('    %9.5f%9.5f%9.5f%9.5f%9.5f%9.5f%9.3f%9.3f%6d%6d' % (xc, yc, zc, 0.5, 0.5, 0.5, 0.0, 0.0, 1, 1))
            out.append('    %9.2f%9.2f%9.2f%9.2f%9.2f%9.2f%9.2f' % (0, 0, 0, 11, 21, 31, 61))
        else:
            out.append('%-6s %-4s  %9.5f%9.5f%9.5f%9.5f%9.5f        %4d%4d%4d       %3d%s' %
                       (name, element, 0.0, 0.0, 0.0, b, 1.0, 0, 0, 0, 0, info))
            out.append('             %9.2f%9.2f%9.2f%9.2f%9.2f' % (0, 0, 0, 0, 0))
            out.append('    %9.5f%9.5f%9.5f' % (xc, yc, zc))
            out.append('    %9.2f%9.2f%9.2f' % (0, 0, 0))
    return out


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    letters = sys.argv[2] if len(sys.argv) > 2 else 'M'
    b = float(sys.argv[3]) if len(sys.argv) > 3 else 3.0
    print('\n'.join(group_lines(read_xyz(sys.argv[1]), letters, b)))


if __name__ == '__main__':
    main()

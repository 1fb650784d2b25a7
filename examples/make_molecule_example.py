#!/usr/bin/env python3
"""Writes aminoquinoline.xyz and aminoquinoline_xray.dat, the molecule and the simulated pattern of
the bundled molecule route (aminoquinoline_pm.pcr, aminoquinoline_sa.pcr, aminoquinoline_rb.pcr).

The molecule is 3-aminoquinoline without its hydrogen atoms (C9N2): two regular hexagons of
1.40 A edges sharing one edge, N1 in the first ring, the amine N on C3 at 1.38 A, all in one
plane.  The crystal is P 21/c (cell below) with one molecule in the asymmetric unit, placed by a
fixed-seed search for a packing whose shortest contact between molecules is at least 3.3 A.

    python3 examples/make_molecule_example.py      # rewrites both files beside this script

The pattern is a laboratory X-ray scan of Cu K-alpha1 (1.54056 A, no monochromator), 6-50 deg
2theta in steps of 0.02 deg, counts = background + scale sum over every reflection of
|F|^2 LP pV(2theta - 2theta_hkl), with the project's X-ray form factors and anomalous terms
(routines of make_cuo_data.py), B 3.0 A^2 for every atom, and Poisson noise from a fixed seed.
It prints the true fractional coordinates, which the end-to-end test of the route holds.
"""
import math
import os
import random

import make_cuo_data as cuo

HERE = os.path.dirname(os.path.abspath(__file__))
CELL = (7.60, 5.95, 16.80, 90.0, 96.5, 90.0)
OPERATORS = ['x,y,z', '-x,1/2+y,1/2-z', '-x,-y,-z', 'x,1/2-y,1/2+z']
B_ISO = 3.0
SEED = 20261219


def molecule():
    """Labels, elements and Cartesian coordinates (A) of the molecule, centred on its centroid."""
    h = 1.40 * math.sqrt(3.0) / 2.0
    ring = lambda cx, t: (cx + 1.40 * math.cos(math.radians(t)), 1.40 * math.sin(math.radians(t)), 0.0)
    atoms = [('N1', 'N', ring(-h, 90)), ('C2', 'C', ring(-h, 150)), ('C3', 'C', ring(-h, 210)),
             ('C4', 'C', ring(-h, 270)), ('C4a', 'C', ring(-h, 330)), ('C5', 'C', ring(h, 270)),
             ('C6', 'C', ring(h, 330)), ('C7', 'C', ring(h, 30)), ('C8', 'C', ring(h, 90)),
             ('C8a', 'C', ring(-h, 30))]
    c3 = atoms[2][2]
    d = ((c3[0] + h) / 1.40, c3[1] / 1.40)
    atoms.append(('N3', 'N', (c3[0] + 1.38 * d[0], c3[1] + 1.38 * d[1], 0.0)))
    n = len(atoms)
    centre = [sum(a[2][k] for a in atoms) / n for k in range(3)]
    return [(l, e, tuple(p[k] - centre[k] for k in range(3))) for l, e, p in atoms]


def frame():
    """Columns a, b, c of the crystal's Cartesian frame (c along z, b in the yz plane)."""
    a, b, c, al, be, ga = CELL
    ca, cb, cg = (math.cos(math.radians(x)) for x in (al, be, ga))
    sa, sb = math.sin(math.radians(al)), math.sin(math.radians(be))
    cgs = (ca * cb - cg) / (sa * sb)
    return [[a * sb * math.sqrt(1 - cgs * cgs), 0.0, 0.0], [-a * sb * cgs, b * sa, 0.0], [a * cb, b * ca, c]]


def solve3(m, v):
    det = lambda x: (x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) - x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
                     x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]))
    d = det(m)
    out = []
    for k in range(3):
        mk = [row[:] for row in m]
        for i in range(3):
            mk[i][k] = v[i]
        out.append(det(mk) / d)
    return out


def rotation(u):
    """A rotation matrix from three numbers in [0, 1) (uniform over rotations)."""
    q1, q2, q3 = u
    x, y = math.sqrt(1 - q1) * math.sin(2 * math.pi * q2), math.sqrt(1 - q1) * math.cos(2 * math.pi * q2)
    z, w = math.sqrt(q1) * math.sin(2 * math.pi * q3), math.sqrt(q1) * math.cos(2 * math.pi * q3)
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]


def apply(op, p):
    x, y, z = p
    return [eval(t.replace('1/2', '0.5'), {}, {'x': x, 'y': y, 'z': z}) for t in op.split(',')]


def to_cart(f, m):
    return [sum(m[i][k] * f[k] for k in range(3)) for i in range(3)]


def placed(rot, centre):
    m = frame()
    fr = []
    for label, el, p in molecule():
        r = [sum(rot[i][k] * p[k] for k in range(3)) for i in range(3)]
        c = [to_cart(centre, m)[i] + r[i] for i in range(3)]
        fr.append((label, el, solve3(m, c)))
    return fr


def shortest_contact(atoms):
    m = frame()
    others = []
    for j, op in enumerate(OPERATORS):
        for t in [(i, k, l) for i in (-1, 0, 1) for k in (-1, 0, 1) for l in (-1, 0, 1)]:
            if j == 0 and t == (0, 0, 0):
                continue
            others.append([to_cart([apply(op, p)[q] + t[q] for q in range(3)], m) for _, _, p in atoms])
    own = [to_cart(p, m) for _, _, p in atoms]
    return min(math.dist(a, b) for mol in others for b in mol for a in own)


def structure():
    rng = random.Random(SEED)
    while True:
        rot = rotation([rng.random() for _ in range(3)])
        centre = [rng.random() * 0.5, rng.random(), rng.random() * 0.5]
        atoms = placed(rot, centre)
        if shortest_contact(atoms) >= 3.3:
            return atoms


def main():
    atoms = structure()
    with open(os.path.join(HERE, 'aminoquinoline.xyz'), 'w') as out:
        out.write('%d\n3-aminoquinoline without hydrogen atoms, ideal geometry (make_molecule_example.py)\n' % len(atoms))
        for label, el, p in molecule():
            out.write('%-2s %12.6f %12.6f %12.6f\n' % (el, p[0], p[1], p[2]))
    for label, el, p in atoms:
        print('%-4s %-2s %9.5f %9.5f %9.5f' % (label, el, p[0], p[1], p[2]))
    cuo.CELL = CELL
    cuo.OPERATORS = OPERATORS
    cuo.CENTRING = [(0, 0, 0)]
    cuo.ATOMS = [(el.lower(), tuple(p), B_ISO) for label, el, p in atoms]
    scan = dict(lam=1.54056, first=6.0, step=0.02, last=50.0, U=0.02, V=-0.01, W=0.006, eta=0.5,
                background=120.0, top=12000.0)
    xs, counts = cuo.simulate('xray', scan, random.Random(SEED))
    with open(os.path.join(HERE, 'aminoquinoline_xray.dat'), 'w') as out:
        out.write('! 3-aminoquinoline (C9N2, no H), P 21/c, X-rays of 1.54056 A, simulated by examples/make_molecule_example.py\n')
        out.write('%8.3f %8.3f %8.3f\n' % (scan['first'], scan['step'], scan['last']))
        for i in range(0, len(counts), 10):
            out.write(''.join('%8d' % c for c in counts[i:i + 10]) + '\n')


if __name__ == '__main__':
    main()

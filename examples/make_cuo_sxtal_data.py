#!/usr/bin/env python3
"""Writes cuo_sxtal.int, the simulated single-crystal data of the bundled job cuo_sxtal.pcr.

CuO (tenorite, C 2/c) as make_cuo_data.py simulates it (the cell of CuO.cif, O y = 0.4184),
measured on a single crystal with neutrons of 0.8 A, but with anisotropic displacements:

    Cu at 1/4 1/4 0 (site symmetry -1): beta11 beta22 beta33 beta12 beta13 beta23 =
        0.0060 0.0110 0.0045 0.0010 0.0012 0.0004
    O at 0 y 1/4 (on the 2-fold axis along b, so beta12 = beta23 = 0):
        0.0070 0.0130 0.0055 0 0.0015 0

    python3 examples/make_cuo_sxtal_data.py      # rewrites the file beside this script

Model of each observation, every reflection of one half of the Laue class 2/m (k >= 0, h >= 0,
l >= 0 when h = 0) with sin(theta)/lambda up to 0.80 1/A:
    F(hkl)  = sum over the atoms of the cell of b_j exp(2 pi i h.x_j) T_j(h)
    T_j(h)  = exp(-(h R_j) beta (h R_j)^T), R_j the rotation that made atom j from its site
    F^2_obs = SCALE |F|^2 + a Gaussian deviate of sigma,  sigma = 0.03 F^2 + 0.5
with the neutron scattering lengths of the project's table (scattering/data/elements.csv) and
no extinction.  Lines of the file: title, data format, header (wavelength, F^2 data, single
crystal), then h k l F^2 sigma and the domain code 1 (the three extinction terms that the
format reads after them are absent, so they read as 0).
"""
import math
import os
import random

from make_cuo_data import CELL, CENTRING, DATA, reciprocal_metric

HERE = os.path.dirname(os.path.abspath(__file__))
LAMBDA = 0.8
STL_MAX = 0.80
SCALE = 100.0
SEED = 20261219
ATOMS = [('cu', (0.25, 0.25, 0.0), (0.0060, 0.0110, 0.0045, 0.0010, 0.0012, 0.0004)),
         ('o', (0.0, 0.4184, 0.25), (0.0070, 0.0130, 0.0055, 0.0, 0.0015, 0.0))]
# x, y, z -> R (x y z) + t for the four operators of C 2/c (unique axis b).
OPERATORS = [(((1, 0, 0), (0, 1, 0), (0, 0, 1)), (0, 0, 0)),
             (((-1, 0, 0), (0, 1, 0), (0, 0, -1)), (0, 0, 0.5)),
             (((-1, 0, 0), (0, -1, 0), (0, 0, -1)), (0, 0, 0)),
             (((1, 0, 0), (0, -1, 0), (0, 0, 1)), (0, 0, 0.5))]


def lengths():
    import csv
    with open(os.path.join(DATA, 'elements.csv'), newline='') as f:
        return {r[0].lower(): float(r[9]) for r in csv.reader(f) if r and r[0] not in ('Symb', 'Symbol')}


def cell_sites():
    sites = []
    for name, x, beta in ATOMS:
        seen = set()
        for r, t in OPERATORS:
            for c in CENTRING:
                p = tuple(round((sum(r[i][j] * x[j] for j in range(3)) + t[i] + c[i]) % 1.0, 6) % 1.0 for i in range(3))
                if p not in seen:
                    seen.add(p)
                    sites.append((name, p, r, beta))
    return sites


def temperature(h, r, beta):
    # h R: the row vector of indices taken through the rotation of the site.
    g = [sum(h[i] * r[i][j] for i in range(3)) for j in range(3)]
    b11, b22, b33, b12, b13, b23 = beta
    return math.exp(-(b11 * g[0] ** 2 + b22 * g[1] ** 2 + b33 * g[2] ** 2 +
                      2 * (b12 * g[0] * g[1] + b13 * g[0] * g[2] + b23 * g[1] * g[2])))


def main():
    rng = random.Random(SEED)
    b = lengths()
    G = reciprocal_metric()
    sites = cell_sites()
    lines = []
    n = 12
    for h in range(0, n + 1):
        for k in range(0, n + 1):
            for l in range(-n, n + 1):
                if (h + k) % 2 or (h == 0 and l < 0) or (h, k, l) == (0, 0, 0):
                    continue
                hkl = (h, k, l)
                s = math.sqrt(sum(hkl[i] * G[i][j] * hkl[j] for i in range(3) for j in range(3))) / 2
                if s > STL_MAX:
                    continue
                total = 0j
                for name, x, r, beta in sites:
                    ph = 2 * math.pi * sum(hkl[i] * x[i] for i in range(3))
                    total += b[name] * temperature(hkl, r, beta) * complex(math.cos(ph), math.sin(ph))
                f2 = SCALE * abs(total) ** 2
                if f2 < 1e-6:
                    continue  # absent by the c glide
                sigma = 0.03 * f2 + 0.5
                lines.append('%4d%4d%4d%12.3f%12.3f%5d\n' % (h, k, l, f2 + rng.gauss(0.0, sigma), sigma, 1))
    with open(os.path.join(HERE, 'cuo_sxtal.int'), 'w') as out:
        out.write('CuO single crystal, neutrons of %.2f A, simulated by examples/make_cuo_sxtal_data.py (seed %d)\n'
                  % (LAMBDA, SEED))
        out.write('(3i4,2f12.3,i5,3f8.0)\n')
        out.write('%8.4f   0   0\n' % LAMBDA)
        out.writelines(lines)


if __name__ == '__main__':
    main()

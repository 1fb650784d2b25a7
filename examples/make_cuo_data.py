#!/usr/bin/env python3
"""Writes cuo_neutron.dat and cuo_xray.dat, the simulated patterns of the bundled jobs cuo_neutron.pcr
and cuo_xray.pcr.

CuO (tenorite, C 2/c) from CuO.cif: Cu at 1/4 1/4 0, O at 0 y 1/4 with y = 0.4184, the cell of
the CIF.  The isotropic B of the simulation are Cu 0.45 and O 0.60 A^2 (the CIF's Uiso of 0.001
is a placeholder); they are part of the answer the refinement should find.

    python3 examples/make_cuo_data.py      # rewrites both files beside this script

Model of the counts at 2theta, for each pattern:
    y = background + sum over all reflections (h k l) of I_hkl * pV(2theta - 2theta_hkl)
    I_hkl = scale * |F_hkl|^2 * LP,   LP = 1 / (sin^2 theta cos theta)  (neutrons)
                                      LP = (1 + cos^2 2theta) / (2 sin^2 theta cos theta)  (X-rays)
    F_hkl = sum over the atoms of the cell of b_j(s) exp(2 pi i h.x_j) exp(-B_j s^2),  s = sin(theta)/lambda
    pV    = pseudo-Voigt of unit area, mixing eta, width H^2 = U tan^2 theta + V tan theta + W
with the neutron scattering lengths, X-ray form factors and anomalous terms f' + i f'' at
Cu K-alpha of the project's own tables (scattering/data/elements.csv, xray_form.csv,
anomalous.csv).  Every reflection of the sphere is summed on its
own, so no multiplicity is needed.  Each point gets Poisson counting noise from a fixed seed.

The neutron pattern is an x, y, sigma file (data format 10) with its six heading lines; the
X-ray pattern is in free format (format 0): first 2theta, step, last 2theta, then the counts.
"""
import csv
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, '..', 'scattering', 'data')

CELL = (4.67951, 3.420647, 5.125283, 90.0, 99.8314, 90.0)
ATOMS = [('cu', (0.25, 0.25, 0.0), 0.45), ('o', (0.0, 0.4184, 0.25), 0.60)]
OPERATORS = ['x,y,z', '-x,y,1/2-z', '-x,-y,-z', 'x,-y,1/2+z']
CENTRING = [(0, 0, 0), (0.5, 0.5, 0)]
SEED = 20261218

PATTERNS = {
    'neutron': dict(file='cuo_neutron.dat', lam=1.594, first=10.0, step=0.05, last=150.0,
                    U=0.15, V=-0.25, W=0.20, eta=0.3, background=150.0, top=6000.0),
    'xray': dict(file='cuo_xray.dat', lam=1.54056, first=20.0, step=0.02, last=120.0,
                 U=0.02, V=-0.01, W=0.01, eta=0.6, background=80.0, top=9000.0),
}


def cell_sites():
    sites = []
    for name, (x, y, z), b in ATOMS:
        seen = set()
        for op in OPERATORS:
            for t in CENTRING:
                p = [eval(c, {}, {'x': x, 'y': y, 'z': z}) for c in op.replace('1/2', '0.5').split(',')]
                p = tuple(round((p[i] + t[i]) % 1.0, 6) % 1.0 for i in range(3))
                if p not in seen:
                    seen.add(p)
                    sites.append((name, p, b))
    return sites


def reciprocal_metric():
    a, b, c, al, be, ga = CELL
    r = math.pi / 180
    ca, cb, cg = math.cos(al * r), math.cos(be * r), math.cos(ga * r)
    g = [[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]]
    det = (g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
           g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]))
    inv = [[0.0] * 3 for _ in range(3)]
    for i in range(3):
        for j in range(3):
            i1, i2, j1, j2 = (i + 1) % 3, (i + 2) % 3, (j + 1) % 3, (j + 2) % 3
            inv[j][i] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det
    return inv


def scattering(kind):
    if kind == 'neutron':
        with open(os.path.join(DATA, 'elements.csv'), newline='') as f:
            rows = {r[0].lower(): float(r[9]) for r in csv.reader(f) if r and r[0] not in ('Symb', 'Symbol')}
        return {name: (lambda s, b=rows[name]: b) for name, _, _ in ATOMS}
    return xray_form_factors([name for name, _, _ in ATOMS], 2)  # Cu K-alpha


def xray_form_factors(names, wavelength):
    """f(sin(theta)/lambda) + f' + i f'' of each name, the dispersion at the given wavelength of the
    anomalous table (0 Cr, 1 Fe, 2 Cu, 3 Mo, 4 Ag K-alpha)."""
    with open(os.path.join(DATA, 'anomalous.csv'), newline='') as f:
        rows = list(csv.reader(f))
    dispersion = {r[0]: complex(float(r[1].split()[wavelength]), float(r[2].split()[wavelength])) for r in rows[1:]}
    table = {}
    with open(os.path.join(DATA, 'xray_form.csv'), newline='') as f:
        for row in csv.DictReader(f):
            table[row['Symb']] = ([float(v) for v in row['a'].split()], [float(v) for v in row['b'].split()], float(row['c']))

    def form(name):
        a, b, c = table[name]
        d = dispersion[name]
        return lambda s: sum(ai * math.exp(-bi * s * s) for ai, bi in zip(a, b)) + c + d
    return {name: form(name) for name in names}


def pseudo_voigt(x, fwhm, eta):
    g = 2 * math.sqrt(math.log(2) / math.pi) / fwhm * math.exp(-4 * math.log(2) * x * x / (fwhm * fwhm))
    l = 2 / (math.pi * fwhm) / (1 + 4 * x * x / (fwhm * fwhm))
    return eta * l + (1 - eta) * g


def poisson(rng, mean):
    if mean > 500:
        return max(0, int(round(rng.gauss(mean, math.sqrt(mean)))))
    limit, k, p = math.exp(-mean), 0, 1.0
    while True:
        p *= rng.random()
        if p <= limit:
            return k
        k += 1


def simulate(kind, p, rng):
    G = reciprocal_metric()
    sites = cell_sites()
    f = scattering(kind)
    peaks = []
    n = 12
    for h in range(-n, n + 1):
        for k in range(-n, n + 1):
            for l in range(-n, n + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                hkl = (h, k, l)
                d2 = sum(hkl[i] * G[i][j] * hkl[j] for i in range(3) for j in range(3))
                s = math.sqrt(d2) / 2  # sin(theta)/lambda
                st = p['lam'] * s
                if st >= 1:
                    continue
                tth = 2 * math.degrees(math.asin(st))
                if tth > p['last'] + 3:
                    continue
                total = 0j
                for name, x, b in sites:
                    ph = 2 * math.pi * (h * x[0] + k * x[1] + l * x[2])
                    total += f[name](s) * math.exp(-b * s * s) * complex(math.cos(ph), math.sin(ph))
                f2 = abs(total) ** 2
                if f2 < 1e-8:
                    continue
                th = math.radians(tth / 2)
                lp = 1 / (math.sin(th) ** 2 * math.cos(th))
                if kind == 'xray':
                    lp *= (1 + math.cos(2 * th) ** 2) / 2
                peaks.append((tth, f2 * lp))
    npts = int(round((p['last'] - p['first']) / p['step'])) + 1
    xs = [p['first'] + i * p['step'] for i in range(npts)]
    ys = [0.0] * npts
    for tth, inten in peaks:
        t = math.tan(math.radians(tth / 2))
        fwhm = math.sqrt(p['U'] * t * t + p['V'] * t + p['W'])
        lo = int((tth - 12 * fwhm - p['first']) / p['step'])
        hi = int((tth + 12 * fwhm - p['first']) / p['step']) + 1
        for i in range(max(lo, 0), min(hi, npts - 1) + 1):
            ys[i] += inten * pseudo_voigt(xs[i] - tth, fwhm, p['eta'])
    scale = p['top'] / max(ys)
    counts = [poisson(rng, p['background'] + scale * y) for y in ys]
    return xs, counts


def main():
    rng = random.Random(SEED)
    for kind, p in PATTERNS.items():
        xs, counts = simulate(kind, p, rng)
        path = os.path.join(HERE, p['file'])
        with open(path, 'w') as out:
            if kind == 'neutron':
                out.write('! CuO, neutrons of %.3f A, simulated by examples/make_cuo_data.py (seed %d)\n' % (p['lam'], SEED))
                out.write('! x, y, sigma file (data format 10): six heading lines come first\n')
                out.write('! Cu 1/4 1/4 0 B 0.45, O 0 0.4184 1/4 B 0.60, cell of CuO.cif\n')
                out.write('! eta 0.3, U V W 0.15 -0.25 0.20, flat background 150\n')
                out.write('! 2theta (degrees)  counts  sigma\n')
                out.write('!\n')
                for x, c in zip(xs, counts):
                    out.write('%9.3f %8d %9.3f\n' % (x, c, math.sqrt(max(c, 1))))
            else:
                out.write('! CuO, X-rays of %.5f A, simulated by examples/make_cuo_data.py (seed %d)\n' % (p['lam'], SEED))
                out.write('! First 2theta, step, last 2theta (degrees), then the counts of the %d points\n' % len(xs))
                out.write('%8.3f %8.3f %8.3f\n' % (p['first'], p['step'], p['last']))
                for i in range(0, len(counts), 10):
                    out.write(''.join('%8d' % c for c in counts[i:i + 10]) + '\n')


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes nac_caf2_xray.dat, the simulated X-ray pattern of the bundled joint job nac_caf2_joint.pcr.

The sample of the time-of-flight bank PG3_22048.gsa, Na2Ca3Al2F14 (I 21 3) with CaF2 (F m -3 m),
as NAC.cif and CaF2.cif give them (cells, coordinates; isotropic B = 8 pi^2 Uiso), seen with
X-rays of 0.70930 A (Mo K-alpha1 alone) from 6 to 50 degrees 2theta in steps of 0.01:

    python3 examples/make_nac_xray_data.py      # rewrites the file beside this script

Model of the counts at 2theta:
    y = background + sum over the phases and their reflections (h k l) of I_hkl * pV(2theta - 2theta_hkl)
    I_hkl = S_phase |F_hkl|^2 LP / V^2,   LP = (1 + cos^2 2theta) / (sin^2 theta cos theta)
    F_hkl = sum over the atoms of the cell of (f_j(s) + f'_j + i f''_j) exp(2 pi i h.x_j) exp(-B_j s^2)
    pV    = the Thompson-Cox-Hastings pseudo-Voigt of unit area: Gaussian FWHM^2 = U tan^2 + V tan + W,
            Lorentzian FWHM = X tan theta + Y / cos theta, combined into one FWHM and mixing eta
with the X-ray form factors and the anomalous terms at Mo K-alpha of the project's own tables
(scattering/data/xray_form.csv, anomalous.csv).  Every reflection of the sphere is summed on its
own, so no multiplicity is needed.  The background falls linearly from 300 to 200 counts; each
point gets Poisson counting noise from a fixed seed.  The file is in free format (data format
0): first 2theta, step, last 2theta, then the counts.
"""
import math
import os
import random

from make_cuo_data import poisson, pseudo_voigt, xray_form_factors

HERE = os.path.dirname(os.path.abspath(__file__))
LAMBDA = 0.70930
FIRST, STEP, LAST = 6.0, 0.01, 50.0
U, V, W, X, Y = 0.004, -0.002, 0.002, 0.0, 0.012
SEED = 20261220
TOP = 20000.0

# I 21 3: the twelve operators, then the body centring.
I213 = ['x,y,z', '-x+1/2,-y,z+1/2', '-x,y+1/2,-z+1/2', 'x+1/2,-y+1/2,-z', 'z,x,y', 'z+1/2,-x+1/2,-y',
        '-z+1/2,-x,y+1/2', '-z,x+1/2,-y+1/2', 'y,z,x', '-y,z+1/2,-x+1/2', 'y+1/2,-z+1/2,-x', '-y+1/2,-z,x+1/2']
FCC = [(0, 0, 0), (0, 0.5, 0.5), (0.5, 0, 0.5), (0.5, 0.5, 0)]
B = 8 * math.pi ** 2
PHASES = [
    dict(name='Na2Ca3Al2F14', a=10.251218, scale=1.0, operators=I213, centring=[(0, 0, 0), (0.5, 0.5, 0.5)],
         atoms=[('ca', (0.46652, 0.0, 0.25), B * 0.0086), ('al', (0.24866, 0.24866, 0.24866), B * 0.0078),
                ('na', (0.08462, 0.08462, 0.08462), B * 0.0255), ('f', (0.13825, 0.30584, 0.12061), B * 0.0113),
                ('f', (0.36399, 0.36257, 0.18698), B * 0.0133), ('f', (0.46141, 0.46141, 0.46141), B * 0.0095)]),
    dict(name='CaF2', a=5.464617, scale=0.033, operators=['x,y,z', '-x,-y,-z'], centring=FCC,
         atoms=[('ca', (0.0, 0.0, 0.0), B * 0.0036), ('f', (0.25, 0.25, 0.25), B * 0.0085)]),
]


def cell_sites(phase):
    sites = []
    for name, (x, y, z), b in phase['atoms']:
        seen = set()
        for op in phase['operators']:
            for t in phase['centring']:
                p = [eval(c, {}, {'x': x, 'y': y, 'z': z}) for c in op.replace('1/2', '0.5').split(',')]
                p = tuple(round((p[i] + t[i]) % 1.0, 6) % 1.0 for i in range(3))
                if p not in seen:
                    seen.add(p)
                    sites.append((name, p, b))
    return sites


def form_factors():
    return xray_form_factors(('ca', 'al', 'na', 'f'), 3)  # Mo K-alpha


def tch(hg, hl):
    h = (hg ** 5 + 2.69269 * hg ** 4 * hl + 2.42843 * hg ** 3 * hl ** 2 + 4.47163 * hg ** 2 * hl ** 3 +
         0.07842 * hg * hl ** 4 + hl ** 5) ** 0.2
    q = hl / h
    return h, 1.36603 * q - 0.47719 * q * q + 0.11116 * q ** 3


def main():
    rng = random.Random(SEED)
    f = form_factors()
    npts = int(round((LAST - FIRST) / STEP)) + 1
    xs = [FIRST + i * STEP for i in range(npts)]
    ys = [0.0] * npts
    for phase in PHASES:
        a = phase['a']
        sites = cell_sites(phase)
        n = int(2 * a * math.sin(math.radians(LAST / 2 + 1)) / LAMBDA) + 1
        for h in range(-n, n + 1):
            for k in range(-n, n + 1):
                for l in range(-n, n + 1):
                    if (h, k, l) == (0, 0, 0):
                        continue
                    s = math.sqrt(h * h + k * k + l * l) / (2 * a)  # sin(theta)/lambda
                    st = LAMBDA * s
                    if st >= 1:
                        continue
                    tth = 2 * math.degrees(math.asin(st))
                    if tth > LAST + 1:
                        continue
                    total = 0j
                    for name, x, b in sites:
                        ph = 2 * math.pi * (h * x[0] + k * x[1] + l * x[2])
                        total += f[name](s) * math.exp(-b * s * s) * complex(math.cos(ph), math.sin(ph))
                    f2 = abs(total) ** 2
                    if f2 < 1e-6:
                        continue
                    th = math.radians(tth / 2)
                    lp = (1 + math.cos(2 * th) ** 2) / (math.sin(th) ** 2 * math.cos(th))
                    intensity = phase['scale'] * f2 * lp / a ** 6
                    t = math.tan(th)
                    fwhm, eta = tch(math.sqrt(U * t * t + V * t + W), X * t + Y / math.cos(th))
                    lo = int((tth - 15 * fwhm - FIRST) / STEP)
                    hi = int((tth + 15 * fwhm - FIRST) / STEP) + 1
                    for i in range(max(lo, 0), min(hi, npts - 1) + 1):
                        ys[i] += intensity * pseudo_voigt(xs[i] - tth, fwhm, eta)
    scale = TOP / max(ys)
    counts = [poisson(rng, 300.0 - 100.0 * (x - FIRST) / (LAST - FIRST) + scale * y) for x, y in zip(xs, ys)]
    with open(os.path.join(HERE, 'nac_caf2_xray.dat'), 'w') as out:
        out.write('! Na2Ca3Al2F14 + CaF2, X-rays of %.5f A, simulated by examples/make_nac_xray_data.py (seed %d)\n'
                  % (LAMBDA, SEED))
        out.write('! First 2theta, step, last 2theta (degrees), then the counts of the %d points\n' % npts)
        out.write('%8.3f %8.3f %8.3f\n' % (FIRST, STEP, LAST))
        for i in range(0, npts, 10):
            out.write(''.join('%8d' % c for c in counts[i:i + 10]) + '\n')


if __name__ == '__main__':
    main()

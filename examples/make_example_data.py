#!/usr/bin/env python3
"""Writes nacl.dat, the observed pattern of the bundled example job nacl.pcr.

The pattern is simulated, so that the example is small, free to ship and has a known answer:
rock-salt NaCl (F m -3 m, a = 5.6402 A, Na at 0 0 0, Cl at 1/2 1/2 1/2, Biso = 1.0 A^2 for
both) measured with X-rays of 1.54056 A from 25 to 75 degrees 2theta in steps of 0.1 degree.

    python3 examples/make_example_data.py      # rewrites examples/nacl.dat

Model of the counts at 2theta:
    y = background + sum over reflections of I_hkl * pV(2theta - 2theta_hkl)
    I_hkl = scale * multiplicity * |F_hkl|^2 * (1 + cos^2 2theta) / (sin^2 theta cos theta)
    F_hkl = 4 (f_Na(s) + (-1)^(h+k+l) f_Cl(s)) exp(-Biso s^2),  s = sin(theta)/lambda
    pV    = pseudo-Voigt of unit area, mixing eta, width H^2 = U tan^2 theta + V tan theta + W
with the X-ray form factors f(s) = sum a_i exp(-b_i s^2) + c of the project's own table
(scattering/data/xray_form.csv).  Each point then gets Poisson counting noise from a fixed
seed, so the file is the same at every run.  The values below are the ones nacl.pcr starts
from, so a refinement of the example should end close to them.

The factor (1 + cos^2 2theta) is that of an unpolarised beam without a monochromator: the
program's polarisation factor is 1 + Cthm cos^2 2theta, so nacl.pcr gives Cthm = 1.  Its
Lorentz-polarisation factor also carries 1/2, and it adds the anomalous scattering of Na and Cl
at this wavelength, which the model above leaves out: the refined scale ends near 0.0048, a
little below twice SCALE.
"""
import csv
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
FORM_TABLE = os.path.join(HERE, '..', 'scattering', 'data', 'xray_form.csv')
OUT = os.path.join(HERE, 'nacl.dat')

A_CELL = 5.6402
LAMBDA = 1.54056
B_ISO = 1.0
SCALE = 0.0025
BACKGROUND = 60.0
U, V, W = 0.10, -0.05, 0.06
ETA = 0.5
THMIN, STEP, THMAX = 25.0, 0.1, 75.0
SEED = 20261217


def form_factor_table():
    table = {}
    with open(FORM_TABLE, newline='') as f:
        for row in csv.DictReader(f):
            a = [float(x) for x in row['a'].split()]
            b = [float(x) for x in row['b'].split()]
            table[row['Symb']] = (a, b, float(row['c']))
    return table


def form_factor(coeffs, s):
    a, b, c = coeffs
    return sum(ai * math.exp(-bi * s * s) for ai, bi in zip(a, b)) + c


def reflections():
    """Unique reflections of the F-centred cubic cell within the range, with multiplicities."""
    two_theta_max = THMAX + 2.0
    h_max = int(2 * A_CELL * math.sin(math.radians(two_theta_max / 2)) / LAMBDA) + 1
    seen = {}
    for h in range(-h_max, h_max + 1):
        for k in range(-h_max, h_max + 1):
            for l in range(-h_max, h_max + 1):
                if (h, k, l) == (0, 0, 0) or len({h % 2, k % 2, l % 2}) != 1:
                    continue  # F centring: all even or all odd
                key = tuple(sorted((abs(h), abs(k), abs(l)), reverse=True))
                seen[key] = seen.get(key, 0) + 1
    result = []
    for (h, k, l), mult in sorted(seen.items(), key=lambda item: sum(x * x for x in item[0])):
        sin_theta = LAMBDA * math.sqrt(h * h + k * k + l * l) / (2 * A_CELL)
        if sin_theta >= 1:
            continue
        two_theta = 2 * math.degrees(math.asin(sin_theta))
        if two_theta <= two_theta_max:
            result.append(((h, k, l), mult, two_theta))
    return result


def pseudo_voigt(x, fwhm):
    gauss = 2 * math.sqrt(math.log(2) / math.pi) / fwhm * math.exp(-4 * math.log(2) * x * x / (fwhm * fwhm))
    lorentz = 2 / (math.pi * fwhm) / (1 + 4 * x * x / (fwhm * fwhm))
    return ETA * lorentz + (1 - ETA) * gauss


def poisson(rng, mean):
    """A Poisson deviate: Knuth's product method on parts of at most 500 counts each."""
    total = 0
    while mean > 0:
        part = min(mean, 500.0)
        mean -= part
        limit, product, n = math.exp(-part), rng.random(), 0
        while product > limit:
            product *= rng.random()
            n += 1
        total += n
    return total


def main():
    table = form_factor_table()
    peaks = []
    for (h, k, l), mult, two_theta in reflections():
        theta = math.radians(two_theta / 2)
        s = math.sin(theta) / LAMBDA
        sign = 1 if (h + k + l) % 2 == 0 else -1
        f = 4 * (form_factor(table['na'], s) + sign * form_factor(table['cl'], s)) * math.exp(-B_ISO * s * s)
        lp = (1 + math.cos(2 * theta) ** 2) / (math.sin(theta) ** 2 * math.cos(theta))
        fwhm = math.sqrt(U * math.tan(theta) ** 2 + V * math.tan(theta) + W)
        peaks.append((two_theta, SCALE * mult * f * f * lp, fwhm))

    rng = random.Random(SEED)
    npts = int((THMAX - THMIN) / STEP + 1.5)
    counts = []
    for i in range(npts):
        x = THMIN + i * STEP
        y = BACKGROUND + sum(area * pseudo_voigt(x - pos, fwhm) for pos, area, fwhm in peaks if abs(x - pos) < 20 * fwhm)
        counts.append(poisson(rng, y))

    with open(OUT, 'w') as out:
        out.write('! NaCl, X-rays of 1.54056 A, simulated by examples/make_example_data.py (seed %d)\n' % SEED)
        out.write('! First 2theta, step, last 2theta (degrees), then the counts of the %d points\n' % npts)
        out.write('%8.3f %8.3f %8.3f\n' % (THMIN, STEP, THMAX))
        for i in range(0, npts, 10):
            out.write(''.join('%8d' % c for c in counts[i:i + 10]) + '\n')


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes scaled_e1_reference.txt beside this script: exp(z) E1(z) over the complex plane,
computed with mpmath at 40 significant digits, as the independent reference of the
time-of-flight profile tests.

    python3 numerics/profiles/tests/testdata/gen_scaled_e1_reference.py

Each line holds Re z, Im z, Re f, Im f (17 significant digits).  The points cover every way the
function is computed: a grid over |Re z|, |Im z| <= 60, a dense grid over the strip along the
negative real axis (Re z < 0, |z| < 45, |Im z| < 6) and just around it, the arguments the
back-to-back and Ikeda-Carpenter shapes produce (a delta large beside a H / 2), large |z| up to
1e8, and points on the negative axis itself and within 1e-9 of it, where beyond |z| = 20 the
value is that on the upper side of the cut.
"""
import os
import random

import mpmath as mp

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'scaled_e1_reference.txt')


def upper(z):
    """exp(z) E1(z), E1 continued across the negative axis from above where |Im z| <= 1e-9
    and |z| >= 20 (nearer the origin the power series gives the principal branch)."""
    z = mp.mpc(z)
    if z.real < 0 and abs(z.imag) <= 1e-9 and abs(z) >= 20:
        if z.imag == 0:
            return mp.exp(z) * mp.e1(mp.mpc(z.real, mp.mpf(10) ** -60))
        if z.imag < 0:
            return mp.exp(z) * (mp.e1(z) - 2j * mp.pi)
    return mp.exp(z) * mp.e1(z)


def main():
    mp.mp.dps = 40
    rnd = random.Random(113)
    points = []
    for x in range(-60, 61, 3):
        for y in range(-60, 61, 3):
            points.append((x + 0.37, y + 0.21))
    for _ in range(1200):  # the strip and a margin around it
        points.append((rnd.uniform(-47.0, -17.0), rnd.uniform(-7.0, 7.0)))
    for _ in range(200):  # rates times delta beside rates times H / 2 of the peak shapes
        a, delta, h = rnd.uniform(0.02, 2.0), rnd.uniform(-400.0, 400.0), rnd.uniform(2.0, 60.0)
        points.append((a * delta, a * 0.5 * h))
    for e in range(1, 9):
        for arg in (0.0, 1.0, 2.0, 3.0, 3.14):
            r = mp.mpf(10) ** e * 1.3
            points.append((float(r * mp.cos(arg)), float(r * mp.sin(arg))))
    for x in (-44.9, -38.2, -30.0, -25.5, -20.0, -19.5):
        points.append((x, 0.0))
        points.append((x, 1.0e-10))
        points.append((x, -1.0e-10))
    with open(OUT, 'w') as f:
        f.write('# Re z, Im z, Re exp(z) E1(z), Im exp(z) E1(z): mpmath, 40 digits; upper side on the cut\n')
        for x, y in points:
            v = upper(mp.mpc(x, y))
            f.write('%r %r %r %r\n' % (float(x), float(y), float(v.real), float(v.imag)))


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes scattering/data/anomalous_curves.csv: f' and f'' of each element as a function of the
wavelength, from S. Sasaki's tables of anomalous scattering factors computed by the
Cromer-Liberman method (S. Sasaki, Numerical Tables of Anomalous Scattering Factors Calculated
by the Cromer and Liberman Method, KEK Report 88-14, 1-136 (1989)), as cctbx carries them
(Debian package python3-cctbx, module cctbx.eltbx.sasaki).

    /usr/bin/python3 scattering/data/gen_anomalous_curves.py

Run once; the CSV file is committed and gen_tables.py turns it into C++.  Sasaki's tables give
f' and f'' from 0.1 to 2.89 angstrom every 0.01 A, and every 0.0001 A over 0.028 A about each K
and L absorption edge in that range; between their points the values are linear in the
wavelength.  That curve is kept exactly at its points, each edge as the pair of points 0.0001 A
apart on its two sides, but a point that the straight line between its neighbours kept gives to
within Tolerance (in f' and in f'') is left out: light elements keep a handful of points, heavy
ones most of them (some 24 000 in all), and linear interpolation in the file gives Sasaki's
values to within Tolerance at every wavelength of the range, 0.0001 A apart, in Sasaki's four
decimals.

The tables cover Li to Bi and U (the elements of Z 3-83 and 92).
"""
import os

import numpy as np
from cctbx.eltbx import sasaki

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'anomalous_curves.csv')
FIRST, LAST, STEP = 0.1, 2.89, 0.0001   # angstrom
Tolerance = 0.001                       # electrons


def sampled(table):
    n = int(round((LAST - FIRST) / STEP)) + 1
    wl = np.round(FIRST + STEP * np.arange(n), 4)
    v = np.array([(f.fp(), f.fdp()) for f in (table.at_angstrom(float(x)) for x in wl)], dtype=float)
    return wl, np.round(v, 4)


def thinned(wl, v):
    # The points where Sasaki's piecewise-linear curve bends (every sampled point there), then
    # of these only the ones that the chord between the kept neighbours does not reproduce.
    bend = np.abs(v[:-2] - 2.0 * v[1:-1] + v[2:]).max(axis=1) > 1.0e-6
    candidates = [0] + [i + 1 for i in np.nonzero(bend)[0]] + [len(wl) - 1]
    kept = [0]
    a = 0
    k = 1
    while k < len(candidates):
        # Extend the chord from point a over as many candidates as stay within the tolerance.
        best = k
        j = k
        while j < len(candidates):
            b = candidates[j]
            t = (wl[a:b + 1] - wl[a]) / (wl[b] - wl[a])
            line = v[a] + np.outer(t, v[b] - v[a])
            if np.abs(line - v[a:b + 1]).max() > Tolerance:
                break
            best = j
            j += 1
        a = candidates[best]
        kept.append(a)
        k = best + 1
    return kept


def number(x, decimals):
    s = ('%.' + str(decimals) + 'f') % x
    s = s.rstrip('0').rstrip('.') if '.' in s else s
    return '0' if s in ('-0', '') else s


def main():
    rows = []
    for table in sasaki.table_iterator():
        wl, v = sampled(table)
        kept = thinned(wl, v)
        rows.append('%s,%d,%s,%s,%s' % (
            table.label().lower(), table.atomic_number(),
            ' '.join(number(wl[i], 4) for i in kept),
            ' '.join(number(v[i, 0], 4) for i in kept),
            ' '.join(number(v[i, 1], 4) for i in kept)))
    with open(OUT, 'w') as f:
        f.write('Symbol,Z,Wavelength,Fp,Fpp\n')
        f.write('\n'.join(rows) + '\n')
    print('wrote', OUT, sum(r.split(',')[2].count(' ') + 1 for r in rows), 'points')


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes cuo_t1.dat .. cuo_t4.dat and cuo_t_temperatures.txt, the simulated temperature series of
the bundled sequential job cuo_series.pcr.

The same CuO structure and X-ray model as make_cuo_data.py (whose routines this script uses), at
four sample temperatures.  With the temperature the cell grows (linear expansion 1.0e-5 per K on
every edge, beta held) and the isotropic B of both atoms rise (0.20 + 0.0025 T A^2 for Cu,
0.30 + 0.0030 T for O): the values the series should find, pattern by pattern.

    python3 examples/make_cuo_series.py      # rewrites the five files beside this script

Each pattern is in free format (data format 0): first 2theta, step, last 2theta, then the
counts, with Poisson noise from a fixed seed per pattern.  The temperature file holds one line
per pattern: its data-file name, the word TSAMP and the temperature in K.
"""
import os

import make_cuo_data as cuo

HERE = os.path.dirname(os.path.abspath(__file__))
BASE_CELL = cuo.CELL
TEMPERATURES = [10.0, 100.0, 200.0, 300.0]
SCAN = dict(lam=1.54056, first=20.0, step=0.04, last=90.0, U=0.02, V=-0.01, W=0.01, eta=0.6,
            background=80.0, top=9000.0)


def main():
    temperatures = []
    for n, t in enumerate(TEMPERATURES, start=1):
        f = 1.0 + 1.0e-5 * (t - 10.0)
        a, b, c, al, be, ga = BASE_CELL
        cuo.CELL = (a * f, b * f, c * f, al, be, ga)
        cuo.ATOMS = [('cu', (0.25, 0.25, 0.0), 0.20 + 0.0025 * t), ('o', (0.0, 0.4184, 0.25), 0.30 + 0.0030 * t)]
        rng = cuo.random.Random(cuo.SEED + n)
        xs, counts = cuo.simulate('xray', SCAN, rng)
        name = 'cuo_t%d.dat' % n
        with open(os.path.join(HERE, name), 'w') as out:
            out.write('! CuO at %.0f K, X-rays of %.5f A, simulated by examples/make_cuo_series.py\n' % (t, SCAN['lam']))
            out.write('%8.3f %8.3f %8.3f\n' % (SCAN['first'], SCAN['step'], SCAN['last']))
            for i in range(0, len(counts), 10):
                out.write(''.join('%8d' % c for c in counts[i:i + 10]) + '\n')
        temperatures.append('%s  TSAMP %.1f\n' % (name, t))
    with open(os.path.join(HERE, 'cuo_t_temperatures.txt'), 'w') as out:
        out.writelines(temperatures)


if __name__ == '__main__':
    main()

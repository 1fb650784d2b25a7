#!/usr/bin/env python3
"""Writes perovskite_k100.dat, the observed pattern of the bundled example job perovskite_k100.pcr.

The pattern is calculated by the program itself, with the magnetic symmetry given the other
way: the example gives it as the time reversal of the operators of F m m m with the propagation
vector k = (1,0,0); here the same structure is given as its magnetic space group in the F m m m
cell, whose operators carry their time inversion and whose centrings (1/2,0,1/2) and (1/2,1/2,0)
are anti-centrings (the phase exp(2 pi i k.t) = -1 of those translations).  The calculated
profile (Job 3) then gets Poisson counting noise from a fixed seed, so the file is the same at
every run.

    python3 examples/make_perovskite_k100_data.py build/helvorin_console

Simulated values (the example starts away from the marked ones):
    scale 2.0 *, zero 0 *, background 2000 *, a b c = 7.80 7.85 7.75 A *, Mn moment My = 3.30 muB *,
    U V W = 0.2 -0.3 0.2, eta 0.1, Biso as in the example, neutrons of 2.4 A, 10-120 deg by 0.05.
"""
import os
import random
import subprocess
import sys
import tempfile

from make_example_data import poisson

HERE = os.path.dirname(os.path.abspath(__file__))
JOB = os.path.join(HERE, 'perovskite_k100.pcr')
OUT = os.path.join(HERE, 'perovskite_k100.dat')
SEED = 20261219

MAGNETIC_GROUP = """F m m m, k = (1,0,0) number: - <--Magnetic Space Group (operators below)
N_Clat
   8   1   1   2
Centring vectors
  0.0 0.5 0.5
Anti-Centring vectors
  0.5 0.0 0.5
  0.5 0.5 0.0
SYMM x,y,z,+1
SYMM x,-y,-z,-1
SYMM -x,y,-z,-1
SYMM -x,-y,z,+1
SYMM -x,-y,-z,-1
SYMM -x,y,z,+1
SYMM x,-y,z,+1
SYMM x,y,-z,-1
"""


def replace(text, old, new):
    if old not in text:
        sys.exit('make_perovskite_k100_data: not in the example job: ' + old)
    return text.replace(old, new, 1)


def calculation_job(text):
    """The example job as a calculation of the simulated structure, with its magnetic group."""
    text = replace(text, '   1   5   1   0   0   0   0', '   3   5   1   0   0   0   0')
    text = replace(text, '   5   0   0 0.0 0.0 1.0  10   0   0   0   0        0.000   1   5   0',
                   '   5   0   0 0.0 0.0 1.0  10   0   2   0   0        0.000   0   5   0')
    start = text.index('F m m m              Magnetic symmetry below')
    end = text.index('!Atom   Typ')
    text = text[:start] + MAGNETIC_GROUP + text[end:]
    start = text.index('! Propagation vectors:')
    end = text.index('!  2Th1/TOF1')
    text = text[:start] + text[end:]
    text = replace(text, '  0.03000   11.00', '  0.00000   11.00')
    text = replace(text, '    2300.000', '    2000.000')
    text = replace(text, '     0.00000   2.00000   0.00000', '     0.00000   3.30000   0.00000')
    text = replace(text, '  1.50000       0.10000', '  2.00000       0.10000')
    text = replace(text, '   7.803000   7.846000   7.752000', '   7.800000   7.850000   7.750000')
    return text


def calculated_profile(prf):
    """The calculated column of a column .prf file (Prf 3), point lines only."""
    y, points = [], False
    with open(prf) as f:
        for line in f:
            if line.startswith(' 2Theta'):
                points = True
                continue
            columns = line.rstrip('\n').split('\t')
            if points and len(columns) >= 5 and columns[1].strip():
                y.append(float(columns[2]))
    return y


def main():
    console = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, '..', 'build', 'helvorin_console'))
    with open(JOB) as f:
        job = calculation_job(f.read())
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, 'calc.pcr'), 'w') as f:
            f.write(job)
        subprocess.run([console, 'calc'], cwd=work, check=True, stdout=subprocess.DEVNULL)
        profile = calculated_profile(os.path.join(work, 'calc.prf'))
    rng = random.Random(SEED)
    counts = [poisson(rng, y) for y in profile]
    with open(OUT, 'w') as out:
        out.write('! Perovskite in F m m m, k = (1,0,0), neutrons of 2.4 A, simulated by '
                  'examples/make_perovskite_k100_data.py (seed %d)\n' % SEED)
        out.write('! First 2theta, step, last 2theta (degrees), then the counts of the %d points\n' % len(counts))
        out.write('%8.3f %8.3f %8.3f\n' % (10.0, 0.05, 120.0))
        for i in range(0, len(counts), 10):
            out.write(''.join('%8d' % c for c in counts[i:i + 10]) + '\n')


if __name__ == '__main__':
    main()

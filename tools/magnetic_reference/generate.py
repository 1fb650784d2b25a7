#!/usr/bin/python3
"""Regenerates magnetic/tests/testdata/magnetic_reference.txt from spglib's magnetic space-group
database, a source independent of the table the library ships.

Usage: /usr/bin/python3 tools/magnetic_reference/generate.py   (needs Debian's python3-spglib)

The fixture is plain text, one record a line, '#' lines are comments:

  G <uni> <BNS number> <OG number> <type> <operator count> <checksum>
      every one of the 1651 groups, in the database's (BNS) order;
  O <uni> <count>            followed by <count> operator lines, for a chosen set of groups;
  S <uni> <setting> <count>  followed by <count> operator lines: the group in another setting;

An operator line is "r11 r12 r13 r21 r22 r23 r31 r32 r33 t1 t2 t3 tr": the rotation by rows in
the lattice basis, the translation in 24ths of the cell reduced into 0..23, and the time
reversal (0 or 1). A grey group lists every spatial operator twice, with and without time
reversal, as the database does.

The checksum is the 64-bit FNV-1a hash of the sorted operator lines (integer tuples sorted
lexicographically, each line written with single blanks and ended by a newline); the C++ test
computes it the same way from the group it builds.
"""
import os
import sys
from fractions import Fraction

import numpy as np
import spglib

here = os.path.dirname(os.path.abspath(__file__))
repo = os.path.dirname(os.path.dirname(here))
target = os.path.join(repo, "magnetic", "tests", "testdata", "magnetic_reference.txt")

GROUPS = 1651


def fnv1a(text):
    h = 0xcbf29ce484222325
    for b in text.encode():
        h ^= b
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def in_24ths(x):
    v = x * 24
    n = round(v)
    if abs(v - n) > 1e-6:
        sys.exit(f"translation {x} is not a multiple of 1/24")
    return n % 24


def canonical(rotations, translations, reversals):
    ops = set()
    for W, w, tr in zip(rotations, translations, reversals):
        ops.add(tuple(int(v) for v in np.asarray(W).reshape(9)) + tuple(in_24ths(float(v)) for v in w) + (int(tr),))
    return sorted(ops)


def line(op):
    return " ".join(str(v) for v in op)


def checksum(ops):
    return fnv1a("".join(line(o) + "\n" for o in ops))


def crystal_system(n):
    for last, name in ((2, "triclinic"), (15, "monoclinic"), (74, "orthorhombic"), (142, "tetragonal"),
                       (167, "trigonal"), (194, "hexagonal"), (230, "cubic")):
        if n <= last:
            return name


def centring(ops):
    """The pure translations of a group with their time reversal: its (magnetic) lattice."""
    ident = tuple([1, 0, 0, 0, 1, 0, 0, 0, 1])
    return tuple(sorted(o[9:] for o in ops if o[:9] == ident))


def transformed(ops, P, p):
    """The operators in the setting with new axes P (columns, in the old axes) and origin p:
    W' = P^-1 W P, w' = P^-1 (w + L + W p - p) for the old lattice translations L."""
    P = [[Fraction(v) for v in row] for row in P]
    p = [Fraction(v) for v in p]
    Q = inverse(P)
    out = set()
    for o in ops:
        W = [list(o[0:3]), list(o[3:6]), list(o[6:9])]
        w = [Fraction(v, 24) for v in o[9:12]]
        R = mul(mul(Q, W), P)
        if any(v.denominator != 1 for row in R for v in row):
            sys.exit("setting does not keep the rotations integral")
        Wp = [sum(W[i][j] * p[j] for j in range(3)) for i in range(3)]
        for l1 in range(-2, 3):
            for l2 in range(-2, 3):
                for l3 in range(-2, 3):
                    u = [w[i] + (l1, l2, l3)[i] + Wp[i] - p[i] for i in range(3)]
                    t = [sum(Q[i][j] * u[j] for j in range(3)) for i in range(3)]
                    out.add(tuple(int(v) for row in R for v in row) + tuple(in_24ths(v) for v in t) + (o[12],))
    return sorted(out)


def mul(A, B):
    return [[sum(A[i][k] * B[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def inverse(A):
    det = (A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) - A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0])
           + A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]))
    B = [[Fraction(0)] * 3 for _ in range(3)]
    for i in range(3):
        for j in range(3):
            i1, i2, j1, j2 = (j + 1) % 3, (j + 2) % 3, (i + 1) % 3, (i + 2) % 3
            B[i][j] = (A[i1][j1] * A[i2][j2] - A[i1][j2] * A[i2][j1]) / det
    return B


# Groups in other settings: (BNS number, setting text, P with the new axes as columns, origin).
SETTINGS = [
    ("14.80", "-a-c,b,a;0,0,0", [[-1, 0, 1], [0, 1, 0], [-1, 0, 0]], [0, 0, 0]),
    ("62.448", "b,c,a;0,1/4,0", [[0, 0, 1], [1, 0, 0], [0, 1, 0]], [0, Fraction(1, 4), 0]),
    ("129.420", "a-b,a+b,c;1/4,1/4,0", [[1, 1, 0], [-1, 1, 0], [0, 0, 1]], [Fraction(1, 4), Fraction(1, 4), 0]),
    ("194.264", "a,b,2c;0,0,0", [[1, 0, 0], [0, 1, 0], [0, 0, 2]], [0, 0, 0]),
    ("225.118", "1/2b+1/2c,1/2a+1/2c,1/2a+1/2b;0,0,0",
     [[0, Fraction(1, 2), Fraction(1, 2)], [Fraction(1, 2), 0, Fraction(1, 2)], [Fraction(1, 2), Fraction(1, 2), 0]],
     [0, 0, 0]),
]


def standard_settings():
    """The Hall number of each space-group type's standard setting: the origin at an inversion
    centre where the type has two origins, hexagonal axes for a rhombohedral type, else the
    database's first setting (for a monoclinic type, b unique). The database's default for a
    magnetic group is the first setting, which takes the other origin."""
    first, preferred = {}, {}
    for hall in range(1, 531):
        t = spglib.get_spacegroup_type(hall)
        first.setdefault(t["number"], hall)
        if t["choice"] in ("2", "H"):
            preferred.setdefault(t["number"], hall)
    return {n: preferred.get(n, h) for n, h in first.items()}


def main():
    hall_of = standard_settings()
    groups = []
    for uni in range(1, GROUPS + 1):
        t = spglib.get_magnetic_spacegroup_type(uni)
        d = spglib.get_magnetic_symmetry_from_database(uni, hall_of[t["number"]])
        ops = canonical(d["rotations"], d["translations"], d["time_reversals"])
        if len(ops) != len(d["rotations"]):
            sys.exit(f"group {uni}: repeated operators")
        groups.append((uni, t, ops))

    # A small set that holds every type, crystal system, type within each system, and lattice
    # with its anti-translations at least once.
    chosen, seen = [], set()
    for uni, t, ops in groups:
        keys = {("type-system", t["type"], crystal_system(t["number"])), ("lattice", centring(ops))}
        if not keys <= seen:
            seen |= keys
            chosen.append(uni)

    by_bns = {t["bns_number"]: (uni, ops) for uni, t, ops in groups}
    out = ["# Magnetic space groups from spglib " + spglib.__version__ + "'s database (Debian python3-spglib),",
           "# written by tools/magnetic_reference/generate.py; the layout is described there."]
    for uni, t, ops in groups:
        out.append(f"G {uni} {t['bns_number']} {t['og_number']} {t['type']} {len(ops)} {checksum(ops):016x}")
    for uni in chosen:
        ops = groups[uni - 1][2]
        out.append(f"O {uni} {len(ops)}")
        out.extend(line(o) for o in ops)
    for bns, text, P, p in SETTINGS:
        uni, ops = by_bns[bns]
        new = transformed(ops, P, p)
        out.append(f"S {uni} {text} {len(new)}")
        out.extend(line(o) for o in new)
    with open(target, "w") as f:
        f.write("\n".join(out) + "\n")
    print(f"{target}: {GROUPS} groups, {len(chosen)} with their operators, {len(SETTINGS)} settings")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Codes given by hand (Aut 0) to the coordinates of atoms on special positions, checked against
cctbx (Debian's python3-cctbx) as an independent reference.

For every Wyckoff position of a table of space groups one atom is put on the position (a general
point moved onto it by the position's special operator, as cctbx gives it) and each of its three
coordinates is coded by hand with a number of its own.  The program is run through its real
readers (a control file and a data file on disk): first once with nothing refined, whose
calculated pattern becomes the data, then one cycle with every coordinate coded.  The control
file it writes back must keep every atom on its site: the shift of each refined parameter must
be one cctbx allows (a combination of the site's independent directions), there must be as many
parameters left for an atom as cctbx counts independent coordinates, what the site leaves free
keeps the user's numbers, and each coordinate whose code changed is named by a line on the screen.

Usage: site_codes_by_hand.py <helvorin_console> <scratch parent directory>
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    from cctbx import sgtbx, uctbx
except ImportError:
    print("cctbx not available: skipped")
    sys.exit(77)

# Groups whose positions cover mirrors, axes in every direction, centres and the x,x,z-like,
# x,2x,z-like and x,-x,z-like sites of tetragonal, hexagonal, trigonal and cubic groups.
GROUPS = [
    ("P n m a", "P n m a", (8.48, 5.40, 6.96, 90, 90, 90)),
    ("P 1 2/m 1", "P 1 2/m 1", (5.1, 4.2, 6.3, 90, 104, 90)),
    ("C 1 2/c 1", "C 1 2/c 1", (9.1, 5.2, 6.3, 90, 111, 90)),
    ("P 4/m m m", "P 4/m m m", (4.0, 4.0, 5.5, 90, 90, 90)),
    ("I 41/a m d", "I 41/a m d :2", (6.6, 6.6, 6.0, 90, 90, 90)),
    ("P 63/m m c", "P 63/m m c", (3.2, 3.2, 5.2, 90, 90, 120)),
    ("P -3 m 1", "P -3 m 1", (4.1, 4.1, 6.2, 90, 90, 120)),
    ("R -3 m", "R -3 m :H", (5.0, 5.0, 14.0, 90, 90, 120)),
    ("P -6 2 m", "P -6 2 m", (6.2, 6.2, 3.9, 90, 90, 120)),
    ("F m -3 m", "F m -3 m", (8.4, 8.4, 8.4, 90, 90, 90)),
    ("I a -3", "I a -3", (9.4, 9.4, 9.4, 90, 90, 90)),
]

GENERAL = (0.1234, 0.3456, 0.4567)

HEAD = """COMM {name}: every Wyckoff position, every coordinate coded by hand
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0
!
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   0   0   0   3   0   0   0   0   0   0   0
!
! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1
 1.500000 1.500000  0.00000   60.000 12.0000  0.0000  0.0000    0.00    0.0000  0.0000
!
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
  1  0.01  1.00  1.00  1.00  1.00    10.0000   0.050000   130.0000   0.000   0.000
!
!
{count:8d}    !Number of refined parameters
!
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0
!   Background coefficients/codes  for Pattern#  1  (Polynomial of 6th degree)
      50.000       0.000       0.000       0.000       0.000       0.000
        0.00        0.00        0.00        0.00        0.00        0.00
!-------------------------------------------------------------------------------
!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
{name}
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
{nat:4d}   0   0 0.0 0.0 1.0   0   0   0   0   0          0.000   0   5   0
!
{symbol:<25s}<--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
"""

TAIL = """!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
   1.0000       0.00000   0.00000   0.00000   0.00000   0.00000       0
      0.00000     0.000     0.000     0.000     0.000     0.000
!       U         V          W           X           Y        GauSiz   LorSiz Size-Model
   0.100000  -0.100000   0.100000   0.000000   0.000000   0.000000   0.000000    0
      0.000      0.000      0.000      0.000      0.000      0.000      0.000
!     a          b         c        alpha      beta       gamma      #Cell Info
{cell}
    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000
     0.00     0.00     0.00     0.00     0.00     0.00
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
     10.000      130.000       1
"""

POINTS = 2401


def sites(cctbx_symbol, cell):
    """(letter, position, site constraints) of every Wyckoff position."""
    info = sgtbx.space_group_info(cctbx_symbol)
    uc = uctbx.unit_cell(cell)
    table = info.wyckoff_table()
    out = []
    for i in range(table.size()):
        p = table.position(i)
        x = [v - int(v // 1) for v in p.special_op() * GENERAL]
        x = [0.0 if abs(v - 1.0) < 1e-9 else v for v in x]
        ss = sgtbx.site_symmetry(uc, info.group(), x, min_distance_sym_equiv=0.01)
        out.append((p.letter(), x, ss.site_constraints()))
    return out


def control_file(name, symbol, cell, atoms, coded):
    text = HEAD.format(name=name, symbol=symbol, nat=len(atoms), count=3 * len(atoms) if coded else 0)
    for k, (letter, x, _) in enumerate(atoms):
        text += "%-7s%-7s%10.5f%9.5f%9.5f%9.5f%10.5f   0   0   0    0\n" % (
            "A" + letter, "O", x[0], x[1], x[2], 0.5, 0.1)
        codes = [10.0 * (3 * k + i + 1) + 1.0 if coded else 0.0 for i in range(3)]
        text += "                 %8.2f %8.2f %8.2f     0.00      0.00\n" % tuple(codes)
    return text + TAIL.format(cell="".join("%11.6f" % v for v in cell))


def run(console, directory, job, data):
    r = subprocess.run([console, job, data], cwd=directory, capture_output=True, text=True, timeout=600)
    return r.returncode, r.stdout + r.stderr


def calculated_column(path):
    ycal, data = [], False
    for line in open(path):
        if not data:
            data = "Yobs" in line and "Ycal" in line
            continue
        try:
            ycal.append(float(line.split()[2]))
        except (IndexError, ValueError):
            pass
    return ycal[:POINTS]


def rewritten_codes(path, count):
    lines = open(path).read().splitlines()
    codes = {}
    for i, line in enumerate(lines):
        w = line.split()
        if len(w) >= 7 and w[0].startswith("A") and w[1] == "O" and i + 1 < len(lines):
            codes[w[0]] = [float(v) for v in lines[i + 1].split()[:3]]
    refined = None
    for line in lines:
        if "!Number of refined parameters" in line:
            refined = int(line.split()[0])
    return codes, refined


def split(c):
    n = int(abs(c) / 10.0 + 1e-6)
    m = abs(c) - 10.0 * n
    return n, (m if c >= 0 else -m)


def check_group(console, parent, name, cctbx_symbol, cell):
    failures = []
    atoms = sites(cctbx_symbol, cell)
    directory = tempfile.mkdtemp(prefix="site_codes_%d_" % os.getpid(), dir=parent)
    try:
        flat = "! flat\n  10.000    0.050  130.000\n" + "".join(
            "     100" + ("\n" if i % 10 == 9 or i == POINTS - 1 else "") for i in range(POINTS))
        open(os.path.join(directory, "flat.dat"), "w").write(flat)
        open(os.path.join(directory, "truth.pcr"), "w").write(control_file(name, name, cell, atoms, False))
        status, text = run(console, directory, "truth", "flat.dat")
        if status != 0:
            return ["%s: the calculation ended with status %d\n%s" % (name, status, text[-2000:])]
        ycal = calculated_column(os.path.join(directory, "truth.prf"))
        if len(ycal) != POINTS:
            return ["%s: %d calculated points" % (name, len(ycal))]
        data = "! calculated\n  10.000    0.050  130.000\n" + "".join(
            "%d%s" % (round(y), "\n" if i % 10 == 9 or i == POINTS - 1 else " ") for i, y in enumerate(ycal))
        open(os.path.join(directory, "data.dat"), "w").write(data)
        open(os.path.join(directory, "coded.pcr"), "w").write(control_file(name, name, cell, atoms, True))
        status, text = run(console, directory, "coded", "data.dat")
        if status != 0:
            return ["%s: the coded run ended with status %d\n%s" % (name, status, text[-3000:])]
        codes, refined = rewritten_codes(os.path.join(directory, "coded.pcr"), len(atoms))
        total = 0
        numbers = {}
        for k, (letter, x, sc) in enumerate(atoms):
            label = "A" + letter
            c = codes.get(label)
            if c is None:
                failures.append("%s %s: no atom in the rewritten file" % (name, label))
                continue
            nind = sc.n_independent_params()
            total += nind
            # The directions the site allows: the gradients of the coordinates by each independent one.
            base = sc.all_params([0.0] * nind)
            allowed = []
            for j in range(nind):
                e = [0.0] * nind
                e[j] = 1.0
                allowed.append([a - b for a, b in zip(sc.all_params(e), base)])
            params = {}
            for i in range(3):
                n, m = split(c[i])
                if n:
                    params.setdefault(n, [0.0, 0.0, 0.0])[i] = m
                    numbers.setdefault(n, set()).add(label)
            for n, shift in params.items():
                # The shift must be a combination of the allowed directions (least squares residual 0).
                resid = residual(allowed, shift)
                if resid > 1e-4:
                    failures.append("%s %s (%s): parameter %d moves it by %s, off its site %s" %
                                    (name, label, letter, n, shift, [round(v, 4) for v in x]))
            if len(params) != nind:
                failures.append("%s %s (%s): %d parameters where cctbx counts %d free coordinates; codes %s" %
                                (name, label, letter, len(params), nind, c))
            # Every coordinate that the site does not leave free was coded with a number of its own:
            # each is held or tied, and said with a line.
            said = len(re.findall(r" => [xyz] of atom %s \(phase 1\) (is fixed at [-0-9.]+ by|follows [xyz] on) its site \(" %
                                  label, text))
            if said != 3 - nind:
                failures.append("%s %s (%s): %d lines for %d coordinates the site ties" % (name, label, letter, said, 3 - nind))
        for n, labels in numbers.items():
            if len(labels) > 1:
                failures.append("%s: number %d shared by %s" % (name, n, sorted(labels)))
        if refined != total:
            failures.append("%s: %s refined parameters written back, cctbx counts %d" % (name, refined, total))
        if "Singular" in text:
            failures.append("%s: singular matrix\n%s" % (name, text[-2000:]))
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    return failures


def residual(directions, v):
    """The distance of v from the span of the directions (Gram-Schmidt)."""
    basis = []
    for d in directions:
        w = list(d)
        for b in basis:
            f = sum(p * q for p, q in zip(w, b))
            w = [p - f * q for p, q in zip(w, b)]
        norm = sum(p * p for p in w) ** 0.5
        if norm > 1e-9:
            basis.append([p / norm for p in w])
    r = list(v)
    for b in basis:
        f = sum(p * q for p, q in zip(r, b))
        r = [p - f * q for p, q in zip(r, b)]
    return sum(p * p for p in r) ** 0.5


def main():
    console, parent = sys.argv[1], sys.argv[2]
    os.makedirs(parent, exist_ok=True)
    failures, positions, failed = [], 0, 0
    for name, cctbx_symbol, cell in GROUPS:
        positions += len(sites(cctbx_symbol, cell))
        group_failures = check_group(console, parent, name, cctbx_symbol, cell)
        failed += 1 if group_failures else 0
        failures += group_failures
    for f in failures:
        print(f)
    print("%d groups, %d Wyckoff positions" % (len(GROUPS), positions))
    print("%d passed, %d failed" % (len(GROUPS) - failed, failed))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

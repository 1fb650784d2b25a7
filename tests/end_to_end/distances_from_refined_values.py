#!/usr/bin/env python3
"""The distances and angles a refinement lists, against cctbx from the refined structure.

Two bundled refinements of measured data are run by the console program with the distance
listing switched on (`More` 1, `Jdi` 3 and the line of maximum distances before the space group):
PbSO4 in P n m a (examples/pbso4_cwn.pcr, its neutron pattern) and Na2Ca3Al2F14 in I 21 3
(examples/nac_caf2_tof.pcr, a time-of-flight bank), whose three-fold axes permute the coordinates,
so that a bond and its images by them carry the coordinate deviations of the atom in another
order.  The refined cell and coordinates are read back from the control file the run rewrites,
and cctbx (Debian's python3-cctbx: the operators of the symbol by sgtbx, the metric by uctbx)
builds every image of every atom within the maximum distance of each atom.  Then

- each distance of the .dis listing, and each of its angles at the central atom, is the one cctbx
  gives for the same pair of images, and every image within the maximum distance is listed;
- the distances of the restraint template (QZTV_Restraints_<n>.tpcr: its table and its DFIX
  lines) are those cctbx gives, with the deviations the listing gives;
- the rows of the listing that symmetry makes equivalent (the same two atoms at the same
  distance, by other operators) carry one value and one deviation.

A printed value agrees to half a unit of its last digit plus what the rewritten control file's own
rounding of the coordinates (half a unit of their last written digit) can move it, carried through
the distance's derivatives: at most some 5e-5 A here, against up to 4e-4 A that coordinates rounded
to their deviations (those of the .kxq file) move a distance.  That the test can tell the two apart
is checked too: some distance of each job differs from the refined one by more than its tolerance
when it is computed from the .kxq coordinates.

usage: distances_from_refined_values.py CONSOLE_PROGRAM SOURCE_DIR
"""
import functools
import itertools
import math
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from script_checks import Failed, check_cases, run_console, scratch  # noqa: E402

try:
    import numpy as np
    from cctbx import sgtbx, uctbx
except ImportError:
    sgtbx = None

JOBS = {
    "pbso4": {"pcr": "pbso4_cwn.pcr", "data": "PBSO4.CWN", "flags": "   5   0   0 0.0 0.0 1.0   0   0   0   0   0       1213.040   0   5   ",
              "symbol": "P n m a", "dmax": 3.0, "amax": 1.7},
    "nac": {"pcr": "nac_caf2_tof.pcr", "data": "PG3_22048.gsa", "flags": "   6   0   0 0.0 0.0 1.0   0   0   0   0   0       1944.610   0   9   ",
            "symbol": "I 21 3", "dmax": 2.6, "amax": 2.0},
}
PHASE_LINES = ["!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains",
               "   0   3   0   0   0   0  0.0000  1.0000  0.0000  0.0000    1      0      0      0",
               "! Max_dst(dist) (angles)  Bond-Valence Calc."]
NUMBER = r"-?\d+\.\d*"
DISTANCE_ROW = re.compile(rf"^\s+(\d+)\s+(\d+)\s+(\d+)\s+\(\s*(\S+)\s*\)-\(\s*(\S+)\s*\):\s*({NUMBER})\((\d+)\)\s+"
                          rf"({NUMBER})\s+({NUMBER})\s+({NUMBER})\s+\((-?\d+),(-?\d+),(-?\d+)\)\s+(\S+)")
ANGLE_ROW = re.compile(rf"^\s+\(\s*(\S+)\s*\)-\(\s*(\S+)\s*\)-\(\s*(\S+)\s*\):\s*({NUMBER})\((\d+)\)")
ANGLE_ATOMS = re.compile(rf"^\s+\(\s*(\S+)\s*\)\s*:\s*({NUMBER})\s+({NUMBER})\s+({NUMBER})\s+\(\s*(\S+)\s*\)\s*:\s*"
                         rf"({NUMBER})\s+({NUMBER})\s+({NUMBER})")


def half_unit(text):
    """Half a unit of the last digit a number is written with."""
    mantissa, _, exponent = text.upper().partition("E")
    decimals = len(mantissa.split(".")[1]) if "." in mantissa else 0
    return 0.5 * 10.0 ** (-decimals + (int(exponent) if exponent else 0))


def refined_structure(pcr):
    """Cell and atoms (label, fractional coordinates, half a unit of each written coordinate) of the
    first phase of a rewritten control file."""
    lines = open(pcr).read().splitlines()
    cell = [float(v) for v in next(lines[i + 1] for i, l in enumerate(lines) if l.startswith("!     a ")).split()[:6]]
    i = next(i for i, l in enumerate(lines) if l.startswith("!Atom"))
    atoms = []
    for l in lines[i + 1:]:
        if l.startswith("!"):
            break
        w = l.split()
        if not l.startswith(" "):
            atoms.append((w[0], np.array([float(v) for v in w[2:5]]), np.array([half_unit(v) for v in w[2:5]])))
    return cell, atoms


def kxq_structure(path):
    """Cell and atoms of the .kxq file the run wrote, its numbers rounded to their deviations."""
    value = lambda t: float(t.split("(")[0])
    cell, atoms = None, []
    for l in open(path).read().splitlines():
        w = l.split()
        if w and w[0].upper() == "CELL":
            cell = [value(v) for v in w[1:7]]
        elif w and w[0].upper() == "ATOM":
            atoms.append((w[1], np.array([value(v) for v in w[3:6]]), np.zeros(3)))
    return cell, atoms


class Images:
    """Every image of every atom (operator, translation) within dmax of each atom, by cctbx."""

    def __init__(self, cell, symbol, atoms, dmax):
        self.uc = uctbx.unit_cell(cell)
        g11, g22, g33, g12, g13, g23 = self.uc.metrical_matrix()
        self.G = np.array([[g11, g12, g13], [g12, g22, g23], [g13, g23, g33]])
        group = sgtbx.space_group_info(symbol).group()
        self.ops = [group(k) for k in range(group.order_z())]
        self.atoms, self.dmax = atoms, dmax
        self.around = {}
        for i, (_, xi, _) in enumerate(atoms):
            found = []
            for j, (_, xj, _) in enumerate(atoms):
                for op in self.ops:
                    r = np.array(op.r().as_double()).reshape(3, 3)
                    base = r @ xj + np.array(op.t().as_double())
                    for t in itertools.product(range(-3, 4), repeat=3):
                        z = base + np.array(t)
                        d = self.uc.distance(tuple(xi), tuple(z))
                        if 1e-3 < d <= dmax + 0.01 and not any(k == j and np.allclose(z, w, atol=1e-6) for k, w, _, _ in found):
                            found.append((j, z, r, d))
            self.around[i] = found

    def image(self, i, j, position, tol):
        near = [f for f in self.around[i] if f[0] == j and np.max(np.abs(f[1] - position)) <= tol]
        if len(near) != 1:
            raise Failed(f"{len(near)} images of atom {j} at {position} around atom {i} (cctbx)")
        return near[0]

    def distance_bound(self, i, image):
        """How far the written coordinates' rounding can move the distance of atom i to an image."""
        j, z, r, d = image
        g = self.G @ (z - self.atoms[i][1]) / d  # d(distance)/d(fractional coordinates of the image)
        return float(np.abs(g) @ self.atoms[i][2] + np.abs(g) @ (np.abs(r) @ self.atoms[j][2]))

    def angle(self, centre, a, b):
        va, vb = a - centre, b - centre
        c = float(va @ self.G @ vb) / math.sqrt(float(va @ self.G @ va) * float(vb @ self.G @ vb))
        return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def make_job(source, work, name, spec):
    d = os.path.join(work, name)
    os.mkdir(d)
    text = open(os.path.join(source, "examples", spec["pcr"])).read()
    old = spec["flags"] + "0\n!\n" + spec["symbol"]
    if old not in text:
        raise Failed(f"{spec['pcr']}: the phase line is not {old!r}")
    new = "\n".join([spec["flags"] + "1"] + PHASE_LINES + [f"{spec['dmax']:12.4f}{spec['amax']:12.4f}        NO", spec["symbol"]])
    open(os.path.join(d, spec["pcr"]), "w").write(text.replace(old, new, 1))
    shutil.copy(os.path.join(source, "examples", spec["data"]), d)
    return d


def run(console, d, spec):
    stem = os.path.splitext(spec["pcr"])[0]
    run_console(console, d, [stem, spec["data"]], stem + "_1.dis")
    return stem


def decimals(text):
    return len(text.split(".")[1])


def check_listing(path, images, labels, failures, name):
    """Distances and apex angles of the .dis file against cctbx; the rows of each atom's distances."""
    rows, lines = [], open(path).read().splitlines()
    count = 0
    for k, l in enumerate(lines):
        m = DISTANCE_ROW.match(l)
        if m:
            i, j = int(m.group(1)) - 1, int(m.group(2)) - 1
            position = np.array([float(m.group(n)) for n in (8, 9, 10)])
            try:
                image = images.image(i, j, position, 6e-5)
            except Failed as e:
                failures.append(f"{name}: {l.strip()}: {e}")
                continue
            got, d = float(m.group(6)), image[3]
            tol = 0.5 * 10.0 ** -decimals(m.group(6)) + images.distance_bound(i, image) + 1e-5
            if abs(got - d) > tol:
                failures.append(f"{name}: {labels[i]}-{labels[j]} listed {m.group(6)}, cctbx {d:.5f} (tolerance {tol:.5f})")
            rows.append((i, j, image, m.group(6) + "(" + m.group(7) + ")", m.group(14)))
            continue
        m = ANGLE_ROW.match(l)
        if m and lines[k - 1].lstrip().startswith("Atm-1"):
            # The first of the three angles is at the central atom; the atoms' line follows them.
            a = ANGLE_ATOMS.match(lines[k + 3])
            if not a:
                failures.append(f"{name}: no atoms' line after {l.strip()}")
                continue
            i = labels.index(m.group(2))
            ends = []
            for label, xyz in ((a.group(1), a.group(2, 3, 4)), (a.group(5), a.group(6, 7, 8))):
                ends.append(images.image(i, labels.index(label), np.array([float(v) for v in xyz]), 6e-6)[1])
            want = images.angle(images.atoms[i][1], *ends)
            # The angle moves by at most (|d angle/d x|) times the coordinates' rounding: 1e-3 degree here.
            tol = 0.5 * 10.0 ** -decimals(m.group(4)) + 2e-3
            if abs(float(m.group(4)) - want) > tol:
                failures.append(f"{name}: angle {m.group(1)}-{m.group(2)}-{m.group(3)} listed {m.group(4)}, cctbx {want:.4f}")
            count += 1
    # Every image within the maximum distance is listed, once (those at its edge left alone).
    for i, found in images.around.items():
        listed = [r for r in rows if r[0] == i]
        inside = [f for f in found if f[3] < images.dmax - 1e-4]
        if len(listed) < len(inside) or len(listed) > len(found):
            failures.append(f"{name}: {len(listed)} distances listed around {labels[i]}, cctbx finds {len(inside)}")
    return rows, count


def check_equivalent(rows, labels, failures, name):
    """Rows of the same two atoms at the same cctbx distance carry one value and one deviation;
    the number of such groups whose operators differ in their rotation."""
    groups = {}
    for i, j, image, text, op in rows:
        groups.setdefault((i, j, round(image[3], 6)), []).append((text, op, image[2]))
    rotated = 0
    for (i, j, d), members in groups.items():
        if len(members) < 2:
            continue
        if len({m[0] for m in members}) != 1:
            failures.append(f"{name}: the bond {labels[i]}-{labels[j]} of {d:.5f} A is listed as "
                            f"{', '.join(f'{m[0]} by {m[1]}' for m in members)}")
        if any(not np.array_equal(np.abs(m[2]), np.abs(members[0][2])) for m in members):
            rotated += 1
    return groups, rotated


def check_template(path, images, labels, rows, failures, name):
    """The table and the DFIX lines of the restraint template against cctbx and the listing."""
    lines = open(path).read().splitlines()
    table = []
    i = next(i for i, l in enumerate(lines) if l.split()[:2] == ["At1", "At2"])
    for l in lines[i + 1:]:
        w = l.split()
        if len(w) != 8:
            break
        table.append((w[0], w[1], w[6], w[7]))
    dfix = [(l.split()[3], l.split()[4].split("_")[0], l.split()[1], l.split()[2]) for l in lines if l.startswith("DFIX")]
    if not table or len(dfix) != len(table):
        failures.append(f"{name}: {len(table)} distances in the template's table, {len(dfix)} DFIX lines")
    for a, b, text, sigma in table + dfix:
        i, j = labels.index(a), labels.index(b)
        near = min(images.around[i], key=lambda f: abs(f[3] - float(text)) if f[0] == j else 1e9)
        tol = half_unit(text) + images.distance_bound(i, near) + 1e-5
        if near[0] != j or abs(float(text) - near[3]) > tol:
            failures.append(f"{name}: template {a}-{b} {text}, cctbx {near[3]:.5f} (tolerance {tol:.5f})")
            continue
        listed = next((r[3] for r in rows if r[0] == i and r[2][0] == j and abs(r[2][3] - near[3]) < 1e-6), None)
        if listed is None:
            failures.append(f"{name}: template {a}-{b} {text} is not in the listing")
            continue
        # The listing's deviation in units of its last digit, the template's to 4 or 5 decimals.
        value, dev = listed[:-1].split("(")
        listed_sigma = int(dev) * 10.0 ** -decimals(value)
        if abs(float(sigma) - listed_sigma) > 0.5 * 10.0 ** -decimals(value) + half_unit(sigma):
            failures.append(f"{name}: template {a}-{b} deviation {sigma}, the listing's {listed}")
    return len(table)


def job_case(console, source, work, name, spec, failures):
    d = make_job(source, work, name, spec)
    stem = run(console, d, spec)
    cell, atoms = refined_structure(os.path.join(d, spec["pcr"]))
    labels = [a[0] for a in atoms]
    images = Images(cell, spec["symbol"], atoms, spec["dmax"])
    rows, angles = check_listing(os.path.join(d, stem + "_1.dis"), images, labels, failures, name)
    groups, rotated = check_equivalent(rows, labels, failures, name)
    n = check_template(os.path.join(d, "QZTV_Restraints_1.tpcr"), images, labels, rows, failures, name)
    pairs = sum(1 for m in groups.values() if len(m) > 1)
    print(f"{name}: {len(rows)} distances and {angles} angles listed, {n} in the template, "
          f"{pairs} sets of equivalent bonds ({rotated} by operators of other rotations)")
    if pairs == 0 or (name == "nac" and rotated == 0):
        failures.append(f"{name}: no equivalent bonds to compare")
    # The same distances from the .kxq coordinates, rounded to their deviations.
    kcell, katoms = kxq_structure(os.path.join(d, stem + "_1.kxq"))
    rounded = Images(kcell, spec["symbol"], katoms, spec["dmax"])
    moved = max(abs(rounded.image(i, img[0], img[1], 2e-3)[3] - img[3]) for i, _, img, _, _ in rows)
    print(f"{name}: the rounded coordinates of the .kxq file move a distance by up to {moved:.5f} A")
    if moved < 1.5e-4:
        failures.append(f"{name}: the .kxq coordinates give the refined distances: the test cannot tell them apart")


def main():
    console, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if sgtbx is None:
        print("python3-cctbx is not installed (tools/install-deps.sh installs it)")
        return 77
    with scratch("distances_from_refined_values") as work:
        return check_cases([(name, functools.partial(job_case, console, source, work, name, spec))
                            for name, spec in JOBS.items()], [])


if __name__ == "__main__":
    sys.exit(main())

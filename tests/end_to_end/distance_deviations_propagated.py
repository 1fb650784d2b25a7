#!/usr/bin/env python3
"""The standard deviations of the distances and angles a refinement lists, against a propagation
written here over the covariance the run lists.

Three bundled refinements are run by the console program with the distance listing switched on and
the inverse least-squares matrix listed (`Mat` 3): PbSO4 in P n m a (examples/pbso4_cwn.pcr),
Na2Ca3Al2F14 in I 21 3 (examples/nac_caf2_tof.pcr, whose three-fold axes permute the coordinates)
and NaCl in F m -3 m (examples/nacl.pcr, the cell edge alone refined).  From the rewritten control
file come the refined coordinates and the codewords (parameter number and multiplier of every
coordinate and cell edge; a refined edge is the reciprocal-metric term 1/a^2 of its axis, which is
what the listed matrix is the covariance of); from the .out listing the matrix.  Each listed
distance and angle is then worked again here as a function of the refined parameters, its gradient
taken by central differences and its variance g C g^T.  Then

- every listed deviation is the propagated one, to half a unit of its last printed digit plus 3 %
  (the matrix is listed to three figures);
- NaCl's deviations are those worked by hand from the deviation of a: Na-Cl = a/2 carries
  sigma(a)/2 and Na-Na = a/sqrt(2) sigma(a)/sqrt(2); every angle, which the cubic symmetry fixes,
  prints without a deviation.

usage: distance_deviations_propagated.py CONSOLE_PROGRAM SOURCE_DIR
"""
import functools
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from script_checks import Failed, check_cases, codeword, listed_covariance, run_console, scratch  # noqa: E402

try:
    import numpy as np
    from cctbx import sgtbx
    import distances_from_refined_values as dist  # noqa: E402
except ImportError:
    sgtbx = None

JOBS = {
    "pbso4": {"pcr": "pbso4_cwn.pcr", "data": "PBSO4.CWN", "symbol": "P n m a",
              "flags": "   5   0   0 0.0 0.0 1.0   0   0   0   0   0       1213.040   0   5   ", "dmax": 3.0, "amax": 3.0},
    "nac": {"pcr": "nac_caf2_tof.pcr", "data": "PG3_22048.gsa", "symbol": "I 21 3",
            "flags": "   6   0   0 0.0 0.0 1.0   0   0   0   0   0       1944.610   0   9   ", "dmax": 2.6, "amax": 2.6},
    "nacl": {"pcr": "nacl.pcr", "data": "nacl.dat", "symbol": "F m -3 m",
             "flags": "   2   0   0 0.0 0.0 1.0   0   0   0   0   0        233.770   0   5   ", "dmax": 4.0, "amax": 4.0},
}


# An angle with or without its deviation (one that symmetry fixes prints alone).
ANGLE_ROW = re.compile(r"^\s+\(\s*(\S+)\s*\)-\(\s*(\S+)\s*\)-\(\s*(\S+)\s*\):\s*(\S+)")


def structure(pcr):
    """Cell, atoms (label, coordinates, codewords of x, y, z) and the codewords of a, b, c of the
    first phase of a rewritten control file."""
    lines = open(pcr).read().splitlines()
    k = next(i for i, l in enumerate(lines) if l.startswith("!     a "))
    cell = [float(v) for v in lines[k + 1].split()[:6]]
    cell_codes = [codeword(float(v)) for v in lines[k + 2].split()[:3]]
    i = next(i for i, l in enumerate(lines) if l.startswith("!Atom"))
    atoms = []
    body = lines[i + 1:]
    for n, l in enumerate(body):
        if l.startswith("!"):
            break
        if not l.startswith(" "):
            w = l.split()
            atoms.append((w[0], np.array([float(v) for v in w[2:5]]), [codeword(float(v)) for v in body[n + 1].split()[:3]]))
    return cell, atoms, cell_codes


class Model:
    """The structure as a function of shifts of the refined parameters (orthogonal cells)."""

    def __init__(self, cell, atoms, cell_codes, npar):
        self.cell, self.atoms, self.cell_codes, self.npar = cell, atoms, cell_codes, npar

    def at(self, p):
        metric = [1.0 / self.cell[k] ** 2 for k in range(3)]
        for k, (n, m) in enumerate(self.cell_codes):
            if n:
                metric[k] += m * p[n - 1]
        G = np.diag([1.0 / t for t in metric])
        xs = []
        for _, x, codes in self.atoms:
            x = x.copy()
            for k, (n, m) in enumerate(codes):
                if n:
                    x[k] += m * p[n - 1]
            xs.append(x)
        return G, xs

    def sigma(self, f, C):
        g = np.zeros(self.npar)
        h = 1e-6
        for k in range(self.npar):
            p = np.zeros(self.npar)
            p[k] = h
            up = f(*self.at(p))
            p[k] = -h
            g[k] = (up - f(*self.at(p))) / (2 * h)
        return math.sqrt(max(0.0, float(g @ C @ g)))


def image_of(model, ops, j, z):
    """The operator (rotation, full translation) that carries atom j to the listed position z."""
    _, xs = model.at(np.zeros(model.npar))
    for op in ops:
        r = np.array(op.r().as_double()).reshape(3, 3)
        y = r @ xs[j] + np.array(op.t().as_double())
        t = np.round(z - y)
        if np.max(np.abs(z - y - t)) < 2e-4:
            return j, r, np.array(op.t().as_double()) + t
    raise Failed(f"no image of atom {j} at {z}")


def distance(G, xs, a, b):
    za = a[1] @ xs[a[0]] + a[2]
    zb = b[1] @ xs[b[0]] + b[2]
    d = zb - za
    return math.sqrt(float(d @ G @ d))


def angle(G, xs, apex, a, b):
    z0, za, zb = (s[1] @ xs[s[0]] + s[2] for s in (apex, a, b))
    u, w = za - z0, zb - z0
    c = float(u @ G @ w) / math.sqrt(float(u @ G @ u) * float(w @ G @ w))
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def printed(text):
    """Value, deviation and half a unit of the last digit of a value(deviation) text."""
    value, _, dev = text.partition("(")
    unit = 10.0 ** -dist.decimals(value) if "." in value else 1.0
    return float(value), (int(dev.rstrip(")")) * unit if dev else 0.0), 0.5 * unit


def job_case(console, source, work, name, spec, failures):
    d = dist.make_job(source, work, name, spec)
    pcr = os.path.join(d, spec["pcr"])
    text = open(pcr).read().splitlines()
    k = next(i for i, l in enumerate(text) if l.startswith("!Ipr Ppl Ioc Mat"))
    w = text[k + 1].split()
    w[3] = "3"  # list the inverse matrix
    text[k + 1] = "".join(f"{v:>4}" for v in w)
    open(pcr, "w").write("\n".join(text) + "\n")
    stem = dist.run(console, d, spec)
    cell, atoms, cell_codes = structure(pcr)
    matrix, sigmas = listed_covariance(os.path.join(d, stem + ".out"))
    C = np.array(matrix)
    model = Model(cell, atoms, cell_codes, C.shape[0])
    labels = [a[0] for a in atoms]
    ops = [g for g in sgtbx.space_group_info(spec["symbol"]).group()]
    centre = lambda i: (i, np.eye(3), np.zeros(3))
    lines = open(os.path.join(d, stem + "_1.dis")).read().splitlines()
    worst, count, by_hand = 0.0, 0, []
    current = None

    def compare(what, text, f):
        nonlocal worst, count
        _, got, half = printed(text)
        want = model.sigma(f, C)
        tol = half + 0.03 * want
        worst = max(worst, abs(got - want) / max(tol, 1e-12))
        count += 1
        if abs(got - want) > tol:
            failures.append(f"{name}: {what} listed {text}, propagated {want:.6f}")
        return got, want

    for k, l in enumerate(lines):
        m = dist.DISTANCE_ROW.match(l)
        if m:
            i, j = int(m.group(1)) - 1, int(m.group(2)) - 1
            current = i
            z = np.array([float(m.group(n)) for n in (8, 9, 10)])
            im = image_of(model, ops, j, z)
            text = m.group(6) + "(" + m.group(7) + ")"
            compare(f"{labels[i]}-{labels[j]} by {m.group(14)}", text,
                    lambda G, xs: distance(G, xs, centre(i), im))
            by_hand.append((labels[i], labels[j], float(m.group(6)), text))
            continue
        m = ANGLE_ROW.match(l)
        if m and lines[k - 1].lstrip().startswith("Atm-1"):
            a = dist.ANGLE_ATOMS.match(lines[k + 3])
            if not a:
                raise Failed(f"no atoms' line after {l.strip()}")
            i = labels.index(m.group(2))
            ea = image_of(model, ops, labels.index(a.group(1)), np.array([float(v) for v in a.group(2, 3, 4)]))
            eb = image_of(model, ops, labels.index(a.group(5)), np.array([float(v) for v in a.group(6, 7, 8)]))
            # The three angles of the triangle: at the centre, at b, at a.
            for r, (apex, p, q) in enumerate(((centre(i), ea, eb), (eb, centre(i), ea), (ea, centre(i), eb))):
                row = re.match(r"^.*\):\s*(\S+)", lines[k + r]).group(1)
                if name == "nacl" and "(" in row:
                    failures.append(f"nacl: the angle {lines[k + r].strip()} that symmetry fixes has a deviation")
                compare(f"angle {lines[k + r].strip()}", row, lambda G, xs, s=(apex, p, q): angle(G, xs, *s))
    print(f"{name}: {count} deviations of distances and angles compared, the worst at "
          f"{worst:.2f} of its tolerance")
    if count < 20:
        failures.append(f"{name}: only {count} deviations listed")
    if name == "nacl":
        n = cell_codes[0][0]
        sa = sigmas[n]
        for a, b, d_, text in by_hand:
            want = sa / 2 if d_ < 3.0 else sa / math.sqrt(2.0)
            _, got, half = printed(text)
            if abs(got - want) > half:
                failures.append(f"nacl: {a}-{b} {text}, by hand {want:.6f} from sigma(a) = {sa:g}")


def main():
    console, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if sgtbx is None:
        print("python3-cctbx is not installed (tools/install-deps.sh installs it)")
        return 77
    with scratch("distance_deviations_propagated") as work:
        return check_cases([(name, functools.partial(job_case, console, source, work, name, spec))
                            for name, spec in JOBS.items()], [])


if __name__ == "__main__":
    sys.exit(main())

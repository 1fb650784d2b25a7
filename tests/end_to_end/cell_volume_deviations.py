#!/usr/bin/env python3
"""The standard deviation of the cell volume a refinement lists, against a propagation written
here over the covariance the run lists.

Four refinements are run by the console program with the inverse least-squares matrix listed
(`Mat` 3) and the CIF and sequential summary written (`Rpa` -5): NaCl in F m -3 m
(examples/nacl.pcr, the cell edge alone refined), PbSO4 in P n m a (examples/pbso4_cwn.pcr, three
edges), CuO in C 1 2/c 1 (examples/cuo_neutron.pcr, three edges and beta), and the corundum
(R -3 c on hexagonal axes, a and c) and fluorite mixture that weight_fraction_deviations.py
calculates with noise and refines.  The refined cell parameters are reciprocal-metric terms (A,
B, C, E for beta; F moves with A on hexagonal axes), which is what the listed matrix is the
covariance of; the volume 1/sqrt(det G*) is worked again here as a function of them, from the
rewritten control file's cell and codewords, its gradient taken by central differences
and its variance g C g^T.  Then

- the deviation of the .seq file (eight figures) is the propagated one to 3 % (the matrix is
  listed to three figures);
- the listing's Vol:( ) and the CIF's _cell_volume carry that deviation to half a unit of their
  last digit;
- NaCl's deviation is the one worked by hand from the deviation of a the .seq file lists:
  V = a^3 carries 3 a^2 sigma(a) (the edges are one parameter, not three independent ones).

usage: cell_volume_deviations.py CONSOLE_PROGRAM SOURCE_DIR
"""
import glob
import math
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from script_checks import Failed, check_cases, codeword, listed_covariance, run_console, scratch  # noqa: E402

try:
    import numpy as np
    import weight_fraction_deviations as mixture  # noqa: E402
except ImportError:
    np = None

EXAMPLES = {
    "nacl": {"pcr": "nacl.pcr", "data": "nacl.dat"},
    "pbso4": {"pcr": "pbso4_cwn.pcr", "data": "PBSO4.CWN"},
    "cuo": {"pcr": "cuo_neutron.pcr", "data": "cuo_neutron.dat"},
}
VOL = re.compile(r"=> Phase:\s+(\d+).*\n => Bragg R-factor:.*Vol:\s*([\d.]+)\(\s*([\d.]+)\)")
SEQ_VOL = re.compile(r"^\s+(\d+)\s+Unit_Cell_Volume:\s+(\S+)\s+(\S+)", re.M)


def half_unit(text):
    return 0.5 * 10.0 ** -len(text.split(".")[1])


def with_switches(text, values):
    """The control file with the switches named in `values` (on the "!Ipr Ppl ..." line) set."""
    lines = text.splitlines()
    k = next(i for i, l in enumerate(lines) if l.startswith("!Ipr Ppl Ioc Mat"))
    names, w = lines[k].lstrip("!").split(), lines[k + 1].split()
    for name, v in values.items():
        w[names.index(name)] = str(v)
    lines[k + 1] = "".join(f"{v:>4}" for v in w)
    return "\n".join(lines) + "\n"


def cells(pcr):
    """Cell, codewords of its six parameters and whether its axes are hexagonal, phase by phase,
    from a rewritten control file."""
    lines = open(pcr).read().splitlines()
    out = []
    for k, l in enumerate(lines):
        if l.startswith("!     a "):
            cell = [float(v) for v in lines[k + 1].split()[:6]]
            out.append((cell, [codeword(float(v)) for v in lines[k + 2].split()[:6]], abs(cell[5] - 120.0) < 1e-4))
    return out


def reciprocal_terms(cell):
    """A, B, C, D, E, F of 1/d^2 = A h^2 + B k^2 + C l^2 + D k l + E h l + F h k."""
    a, b, c = cell[:3]
    ca, cb, cg = (math.cos(math.radians(x)) for x in cell[3:])
    G = np.array([[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]])
    R = np.linalg.inv(G)
    return np.array([R[0, 0], R[1, 1], R[2, 2], 2 * R[1, 2], 2 * R[0, 2], 2 * R[0, 1]])


def propagated(cell, codes, hexagonal, C):
    """The deviation of the volume over the covariance C: each refined term moved by its
    parameter, F with A on hexagonal axes."""
    base = reciprocal_terms(cell)
    moves = list(codes)
    if hexagonal:
        moves[5] = (codes[0][0], codes[0][1] * base[5] / base[0])

    def volume(p):
        t = base.copy()
        for k, (n, m) in enumerate(moves):
            if n:
                t[k] += m * p[n - 1]
        R = np.array([[t[0], t[5] / 2, t[4] / 2], [t[5] / 2, t[1], t[3] / 2], [t[4] / 2, t[3] / 2, t[2]]])
        return 1.0 / math.sqrt(np.linalg.det(R))

    g = np.zeros(C.shape[0])
    h = 1e-7 * base[0]
    for n in {n for n, _ in moves if n}:
        p = np.zeros(C.shape[0])
        p[n - 1] = h
        up = volume(p)
        p[n - 1] = -h
        g[n - 1] = (up - volume(p)) / (2 * h)
    return volume(np.zeros(C.shape[0])), math.sqrt(float(g @ C @ g))


def seq_parameters(text):
    """Value and sigma of every refined parameter the .seq file lists, by name."""
    return {m.group(1): (float(m.group(2)), float(m.group(3)))
            for m in re.finditer(r"^\s+\d+\s+(\S+)\s+(\S+)\s+(\S+)$", text, re.M)}


def check(name, d, stem, failures):
    out = open(os.path.join(d, stem + ".out")).read()
    C = np.array(listed_covariance(os.path.join(d, stem + ".out"))[0])
    seq = open(os.path.join(d, stem + ".seq")).read()
    in_seq = {int(m.group(1)): (float(m.group(2)), float(m.group(3))) for m in SEQ_VOL.finditer(seq)}
    listed = {int(m.group(1)): (m.group(2), m.group(3)) for m in VOL.finditer(out)}
    cif = []
    for path in sorted(glob.glob(os.path.join(d, "*.cif"))):
        cif += re.findall(r"^_cell_volume\s+(\S+)", open(path).read(), re.M)
    phases = cells(os.path.join(d, stem + ".pcr"))
    if len(in_seq) != len(phases) or len(listed) != len(phases) or len(cif) != len(phases):
        raise Failed(f"{len(phases)} phases, volumes in the .seq {len(in_seq)}, listed {len(listed)}, in CIF {len(cif)}")
    for n, (cell, codes, hexagonal) in enumerate(phases, 1):
        V, sigma = in_seq[n]
        want_V, want = propagated(cell, codes, hexagonal, C)
        what = f"{name} phase {n}"
        print(f"{what}: volume {V:.4f}({sigma:.5f}), propagated {want_V:.4f}({want:.5f})")
        if abs(V - want_V) > 1e-4 * V:
            failures.append(f"{what}: volume {V}, from the rewritten cell {want_V:.5f}")
        if abs(sigma - want) > 0.03 * want or sigma == 0.0:
            failures.append(f"{what}: volume deviation {sigma}, propagated {want:.6f}")
        text_V, text_sigma = listed[n]
        if abs(float(text_sigma) - sigma) > half_unit(text_sigma) * 1.0001:
            failures.append(f"{what}: listed Vol:{text_V}({text_sigma}), the .seq deviation {sigma}")
        value, _, esd = cif[n - 1].partition("(")
        unit = 2.0 * half_unit(value) if "." in value else 1.0
        if not esd or abs(int(esd.rstrip(")")) * unit - sigma) > 0.5 * unit * 1.0001:
            failures.append(f"{what}: CIF _cell_volume {cif[n - 1]}, the .seq deviation {sigma}")
    if name == "nacl":
        # a and sigma(a) of the one refined edge, as the .seq file lists them.
        edges = [v for k, v in seq_parameters(seq).items() if k.lower().startswith("cell_a")]
        if len(edges) != 1:
            raise Failed(f"{len(edges)} refined edges in nacl.seq")
        a, sa = edges[0]
        by_hand = 3 * a * a * sa
        if abs(in_seq[1][1] - by_hand) > 1e-5 * by_hand:
            failures.append(f"nacl: volume deviation {in_seq[1][1]}, by hand 3 a^2 sigma(a) = {by_hand:.7f}")


def example_case(console, source, work, name, spec, failures):
    d = os.path.join(work, name)
    os.mkdir(d)
    text = open(os.path.join(source, "examples", spec["pcr"])).read()
    open(os.path.join(d, spec["pcr"]), "w").write(with_switches(text, {"Mat": 3, "Rpa": -5}))
    shutil.copy(os.path.join(source, "examples", spec["data"]), d)
    stem = os.path.splitext(spec["pcr"])[0]
    run_console(console, d, [stem, spec["data"]], stem + ".seq")
    check(name, d, stem, failures)


def mixture_case(console, work, failures):
    d = os.path.join(work, "mixture")
    os.mkdir(d)
    mixture.refine_mixture(console, d, rpa=-5)
    check("mixture", d, "mix", failures)


def main():
    console, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if np is None:
        print("numpy is not installed")
        return 77
    with scratch("cell_volume_deviations") as work:
        cases = [(name, lambda f, n=name, s=spec: example_case(console, source, work, n, s, f))
                 for name, spec in EXAMPLES.items()]
        cases.append(("mixture", lambda f: mixture_case(console, work, f)))
        return check_cases(cases, [])


if __name__ == "__main__":
    sys.exit(main())

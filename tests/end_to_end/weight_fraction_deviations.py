#!/usr/bin/env python3
"""The weight fractions of a two-phase mixture and their standard deviations, against a
propagation written here over the covariance the run lists.

The console program first calculates the X-ray pattern of corundum (R -3 c) and fluorite
(F m -3 m) mixed about 53 : 47 by weight (a calculation-only job, `Job` 2, with `Dum` 1, so
that it writes the pattern with counting noise, the .sim file), then refines the two scales, the
three cell terms and the background against it with the inverse least-squares matrix listed
(`Mat` 3).  The fraction of phase n is W_n = t_n / sum t, t = S V ATZ / B; here it is worked
again from the refined scales and cells (the volume from the reciprocal-metric terms the refined
parameters are: 1/a^2 on cubic axes, A = B = F and C on hexagonal ones), its gradient in the
refined parameters taken by central differences and its variance g C g^T.  Then

- each listed fraction is the one worked here, to one unit of its last digit;
- each listed deviation is the propagated one, to half a unit of its last digit plus 3 % (the
  matrix is listed to three figures);
- the two fractions, which sum to 100 %, list one deviation.

The noise is drawn afresh in every run (the program seeds it from the clock), so the fractions move
from run to run by about their deviation; every check compares the run with itself.

usage: weight_fraction_deviations.py CONSOLE_PROGRAM SOURCE_DIR
"""
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from script_checks import Failed, check_cases, listed_covariance, run_console, scratch  # noqa: E402

try:
    import numpy as np
except ImportError:
    np = None

HEAD = """COMM Corundum and fluorite, X-rays, {what}
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   {job}   5   2   0   0   0   0   {dum}   0   0   0   0   0   0   0   0   0   0   0
!
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   {mat}   1   0   0   0   0   1   0 {rpa:>3}   0   0   0   0   0
!
! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1
 1.540560 1.540560  0.00000   50.000 12.0000  1.0000  0.0000    0.00    0.0000  0.0000
!
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
 {ncy}  0.01  1.00  1.00  1.00  1.00    20.0000   0.020000   100.0000   0.000   0.000
!
!
       {npar}    !Number of refined parameters
!
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0
!   Background coefficients/codes  for Pattern#  1  (Polynomial of 6th degree)
     100.000       0.000       0.000       0.000       0.000       0.000
       {bcode}        0.00        0.00        0.00        0.00        0.00
"""

PHASE = """!-------------------------------------------------------------------------------
!  Data for PHASE number:   {n}  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
{name}
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   2   0   0 0.0 0.0 1.0   0   0   0   0   0       {atz:8.3f}   0   5   0
!
{symbol:<25}<--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
{atoms}!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  {scale:.5E}   0.50000   0.00000   0.00000   0.00000   0.00000       0
     {scode}     0.000     0.000     0.000     0.000     0.000
!       U         V          W           X           Y        GauSiz   LorSiz Size-Model
   0.010000  -0.005000   0.005000   0.000000   0.000000   0.000000   0.000000    0
      0.000      0.000      0.000      0.000      0.000      0.000      0.000
!     a          b         c        alpha      beta       gamma      #Cell Info
 {cell}
 {ccodes}    0.00000    0.00000    0.00000
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000
     0.00     0.00     0.00     0.00     0.00     0.00
"""

TAIL = """!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
     20.000      100.000       1
"""

# Corundum (Z = 6, Al2O3 101.961) and fluorite (Z = 4, CaF2 78.075): ATZ = Z M.
PHASES = [
    {"name": "Corundum", "symbol": "R -3 c", "atz": 611.767, "scale": 1.5e-4,
     "atoms": [("Al", "AL", (0.0, 0.0, 0.35216), 0.30, 1 / 3), ("O", "O", (0.30624, 0.0, 0.25), 0.35, 0.5)],
     "cell": (4.7589, 4.7589, 12.9910, 90.0, 90.0, 120.0), "codes": ("41.00000", "41.00000", "51.00000"),
     "kind": "hexagonal"},
    {"name": "Fluorite", "symbol": "F m -3 m", "atz": 312.300, "scale": 4.0e-4,
     "atoms": [("Ca", "CA", (0.0, 0.0, 0.0), 0.50, 1 / 48), ("F", "F", (0.25, 0.25, 0.25), 0.70, 1 / 24)],
     "cell": (5.4631, 5.4631, 5.4631, 90.0, 90.0, 90.0), "codes": ("61.00000", "61.00000", "61.00000"),
     "kind": "cubic"},
]


def control_file(refine, rpa=0):
    text = HEAD.format(what="refined against its calculated pattern" if refine else "calculated with noise",
                       job=0 if refine else 2, dum=0 if refine else 1, mat=3 if refine else 0, rpa=rpa if refine else 0,
                       ncy=15 if refine else 1, npar=6 if refine else 0, bcode="11.00" if refine else " 0.00")
    for n, p in enumerate(PHASES, 1):
        atoms = ""
        for label, typ, x, b, occ in p["atoms"]:
            atoms += f"{label:<6} {typ:<4} {x[0]:9.5f}{x[1]:9.5f}{x[2]:9.5f}{b:9.5f}{occ:10.5f}   0   0   0    0\n"
            atoms += "                   0.00     0.00     0.00     0.00      0.00\n"
        # The refinement starts from scales and edges off the true ones.
        scale = p["scale"] * (1.1 if refine else 1.0)
        cell = [v * (1.0005 if refine and k < 3 else 1.0) for k, v in enumerate(p["cell"])]
        text += PHASE.format(n=n, name=p["name"], atz=p["atz"], symbol=p["symbol"], atoms=atoms, scale=scale,
                             scode=f"{10 * n + 11}.00000" if refine else " 0.00000",
                             cell="".join(f"{v:11.6f}" for v in cell),
                             ccodes="".join(f"{c if refine else '0.00000':>11}" for c in p["codes"]))
    return text + TAIL


def volume(kind, terms):
    """The cell volume from the reciprocal-metric terms the refined parameters are."""
    if kind == "cubic":
        A = B = C = terms[0]
        F = 0.0
    else:
        A = B = F = terms[0]
        C = terms[1]
    G = np.array([[A, F / 2, 0.0], [F / 2, B, 0.0], [0.0, 0.0, C]])
    return 1.0 / math.sqrt(np.linalg.det(G))


def refine_mixture(console, work, rpa=0):
    """Calculates the mixture's pattern with noise and refines it (mix.pcr, mix.out in `work`),
    the refinement with `Rpa` rpa."""
    sim = os.path.join(work, "mix_sim.pcr")
    open(sim, "w").write(control_file(False))
    run_console(console, work, ["mix_sim"], "mix_sim.sim")
    sim_lines = open(os.path.join(work, "mix_sim.sim")).read().splitlines()
    counts = [int(v) for l in sim_lines[1:] for v in l.split()]
    if len(counts) != 4001 or max(counts) < 2000:
        raise Failed(f"the calculated pattern has {len(counts)} points, the largest count {max(counts)}")
    with open(os.path.join(work, "mix.dat"), "w") as f:
        f.write("! Corundum and fluorite, calculated by the console program with counting noise\n!\n")
        f.write("  20.000    0.020  100.000\n")
        for i in range(0, len(counts), 10):
            f.write("".join(f"{c:8d}" for c in counts[i:i + 10]) + "\n")
    open(os.path.join(work, "mix.pcr"), "w").write(control_file(True, rpa))
    run_console(console, work, ["mix", "mix.dat"], "mix.out")


def case(console, work, failures):
    refine_mixture(console, work)
    out = open(os.path.join(work, "mix.out")).read()
    C = np.array(listed_covariance(os.path.join(work, "mix.out"))[0])
    listed = re.findall(r"=> Phase:\s+(\d+)\s+(\S+)\s*\n => Bragg R-factor:.*Fract\(%\):\s*([\d.]+)\(\s*([\d.]+)\)\s*\n"
                        r" => Rf-factor=.*ATZ:\s*([\d.]+)\s+Brindley:\s*([\d.]+)", out)
    if len(listed) != 2:
        raise Failed(f"{len(listed)} phases with fractions in mix.out")
    # The refined parameters: the background (1), the scales (2, 3), corundum's a and c (4, 5)
    # and fluorite's a (6), as the codewords number them; the scales and cells as rewritten.
    lines = open(os.path.join(work, "mix.pcr")).read().splitlines()
    cells = [[float(v) for v in lines[i + 1].split()[:6]] for i, l in enumerate(lines) if l.startswith("!     a ")]
    scales = [float(lines[i + 1].split()[0]) for i, l in enumerate(lines) if l.startswith("!  Scale")]
    atz = [float(x[4]) for x in listed]
    brindley = [float(x[5]) for x in listed]
    base = np.array([scales[0], 4 / (3 * cells[0][0] ** 2), 1 / cells[0][2] ** 2, scales[1], 1 / cells[1][0] ** 2])
    index = [1, 3, 4, 2, 5]  # the matrix rows of the entries of `base`

    def fractions(p):
        t1 = p[0] * volume("hexagonal", [p[1], p[2]]) * atz[0] / brindley[0]
        t2 = p[3] * volume("cubic", [p[4]]) * atz[1] / brindley[1]
        return 100 * t1 / (t1 + t2), 100 * t2 / (t1 + t2)

    g = np.zeros((2, C.shape[0]))
    h = 1e-7
    for k, n in enumerate(index):
        for sign in (1, -1):
            p = base.copy()
            p[k] += sign * h * max(abs(base[k]), 1e-12)
            f = fractions(p)
            g[:, n] += sign * np.array(f) / (2 * h * max(abs(base[k]), 1e-12))
    want = fractions(base)
    sig = [math.sqrt(float(g[i] @ C @ g[i])) for i in range(2)]
    for i, (n, name, w, s, _, _) in enumerate(listed):
        # Worked from the scales and cells as the rewritten file rounds them, and listed from the
        # single-precision sums of the run: within one unit of the last digit (half a unit failed
        # about one run in ten, as the noise moved a fraction near a rounding boundary).
        if abs(float(w) - want[i]) > 0.01 + 1e-6:
            failures.append(f"phase {n} {name}: fraction {w}, worked here {want[i]:.3f}")
        if abs(float(s) - sig[i]) > 0.005 + 0.03 * sig[i]:
            failures.append(f"phase {n} {name}: deviation {s}, propagated {sig[i]:.4f}")
    if listed[0][3] != listed[1][3]:
        failures.append(f"the two fractions list deviations {listed[0][3]} and {listed[1][3]}")
    print(f"fractions {listed[0][2]}({listed[0][3]}) and {listed[1][2]}({listed[1][3]}); "
          f"worked here {want[0]:.3f} and {want[1]:.3f}, propagated deviation {sig[0]:.4f}")


def main():
    console = os.path.abspath(sys.argv[1])
    if np is None:
        print("numpy is not installed")
        return 77
    with scratch("weight_fraction_deviations") as work:
        return check_cases([("mixture", lambda failures: case(console, work, failures))], [])


if __name__ == "__main__":
    sys.exit(main())

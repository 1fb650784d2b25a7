#!/usr/bin/env python3
"""f' and f'' that a real X-ray job takes at its own wavelength, against two published tables.

The bundled X-ray jobs (PbSO4 of pbso4_xra.pcr, CuO of cuo_xray.pcr, and CuO with its copper
read as gallium or thorium) are run by the console program as calculations (Job 2, a short
2theta range) at the wavelengths of a synchrotron: 0.1722 A, both sides of the Pb L3 edge
(0.9511 A), of the Ga K edge (1.1959 A) and of the Cu K edge (1.3808 A), 1.0 A, and just beyond
a laboratory line.  The Dfp and Dfpp columns of each species in the .out listing are compared with

- S. Sasaki's Cromer-Liberman table as cctbx carries it (cctbx.eltbx.sasaki, at_angstrom): the
  program's table is a conversion of it whose linear interpolation keeps Sasaki's values to
  0.001 electron, and the listing prints 4 decimals, so they must agree to 0.0012;
- gemmi's own Cromer-Liberman computation (gemmi.cromer_liberman at 12398.42/lambda eV), a second
  calculation from the same theory.  f'' agrees with Sasaki's to 0.002 + 0.1 %.  f' of the two
  differs by a term that does not depend on the energy (the relativistic correction the two
  computations take differently: 0.003 electron for O, 0.06 for Cu, 0.87 for Pb), so f' is
  compared once that element's difference at 0.5 A is taken away; near an edge f' runs
  logarithmically to minus infinity and the two computations place the edge up to 0.0001 A apart,
  which moves f' by about 0.0001 A / |lambda - edge| (0.1 electron at 0.001 A from it): the
  tolerance is 0.01 + 2e-4 / |lambda - edge|, and within 0.0005 A of an edge only Sasaki's table
  is compared (the points 0.0001 A apart on its two sides, 1.3807 and 1.3808 A for Cu).

At the laboratory lines themselves (K-alpha1, K-alpha2 and their mean of Cr, Fe, Cu, Mo and Ag,
as published) the listing must keep the values tabulated at the line (scattering/data/anomalous.csv,
read here), and say so; a line of additional scattering factors (Nsc) keeps the user's own values.
Each listing must name the source it took.

usage: anomalous_terms_at_wavelength.py CONSOLE_PROGRAM SOURCE_DIR
"""
import functools
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from script_checks import check_cases, run_console, scratch  # noqa: E402

try:
    import gemmi
    from cctbx.eltbx import sasaki
except ImportError:
    gemmi = sasaki = None

HC = 12398.4198  # eV A
SASAKI_LINE = "interpolated in Sasaki's tables (Cromer-Liberman, KEK Report 88-14, 1989)"
# K-alpha1 and K-alpha2 of the anodes (Hoelzer et al., Phys. Rev. A 56, 4554 (1997), Cr to Cu;
# Bearden, Rev. Mod. Phys. 39, 78 (1967), Mo and Ag), in the column order of the line table.
LINES = [("Cr", 2.289760, 2.293663), ("Fe", 1.936042, 1.939980), ("Cu", 1.540598, 1.544426),
         ("Mo", 0.709300, 0.713590), ("Ag", 0.559407, 0.563798)]
# Sasaki's absorption edges met here: between these two tabulated points, 0.0001 A apart.
EDGES = {"Pb": [0.95105], "Cu": [1.38075], "Ga": [1.19585], "S": [], "O": []}
Z = {"Pb": 82, "S": 16, "O": 8, "Cu": 29, "Ga": 31, "Th": 90}


def line_table(source):
    """f' and f'' of each element at the five lines, as the program's line table gives them."""
    rows = {}
    for l in open(os.path.join(source, "scattering", "data", "anomalous.csv")).read().splitlines()[1:]:
        symbol, fp, fpp = l.split(",")
        rows[symbol.capitalize()] = ([float(v) for v in fp.split()], [float(v) for v in fpp.split()])
    return rows


def make_job(source, work, name, pcr, wavelength, types=None, own=None):
    """A calculation of the bundled job at `wavelength`; `types` renames atom types, `own` adds a
    line of additional scattering factors."""
    lines = open(os.path.join(source, "examples", pcr)).read().splitlines()
    at = lambda head: next(i for i, l in enumerate(lines) if l.startswith(head)) + 1
    flags = lines[at("!Job")].split()
    flags[0] = "2"
    if own:
        flags[5] = "1"
    lines[at("!Job")] = "".join(f"{v:>4}" for v in flags)
    w = lines[at("! Lambda1")].split()
    lines[at("! Lambda1")] = f"{wavelength:9.6f}{wavelength:9.6f}  0.00000 " + " ".join(w[3:])
    # Reflections to d = 1.2 A: enough for a pattern, few at a short wavelength.
    top = min(140.0, 2.0 * math.degrees(math.asin(min(1.0, wavelength / 2.4))))
    w = lines[at("!NCY")].split()
    lines[at("!NCY")] = f"  1  0.10  1.00  1.00  1.00  1.00 {1.0:10.4f} {0.02:10.6f} {top:10.4f}   0.000   0.000"
    if own:
        i = next(i for i, l in enumerate(lines) if "!Number of refined parameters" in l)
        lines[i:i] = ["! Additional scattering factors for Pattern#  1", own]
    for old, new in (types or {}).items():
        i = next(i for i, l in enumerate(lines) if l.split()[:2] == [old[0], old[1]])
        lines[i] = lines[i].replace(f" {old[1]} ", f" {new:<{len(old[1])}} ", 1)
    d = os.path.join(work, name)
    os.mkdir(d)
    open(os.path.join(d, pcr), "w").write("\n".join(lines) + "\n")
    return d, os.path.splitext(pcr)[0]


def run(console, d, stem):
    run_console(console, d, [stem], stem + ".out")
    return open(os.path.join(d, stem + ".out")).read().splitlines()


def listed_terms(lines):
    """The Dfp and Dfpp of each species of the X-ray table and the lines that follow it."""
    i = next(i for i, l in enumerate(lines) if l.startswith(" => X-ray scattering coeff."))
    terms, j = {}, i + 2
    while lines[j].strip():
        w = lines[j].split()
        terms[w[0].capitalize()] = (float(w[-2]), float(w[-1]))
        j += 1
    notes = []
    for l in lines[j + 1:]:
        if not l.startswith(" => Dfp, Dfpp"):
            break
        notes.append(l)
    return terms, notes


def sasaki_terms(element, wavelength):
    f = sasaki.table(element).at_angstrom(wavelength)
    return f.fp(), f.fdp()


def gemmi_terms(element, wavelength):
    return gemmi.cromer_liberman(z=Z[element], energy=HC / wavelength)


def compare_with_tables(case, terms, wavelength, failures):
    for element, (fp, fpp) in terms.items():
        s_fp, s_fpp = sasaki_terms(element, wavelength)
        g_fp, g_fpp = gemmi_terms(element, wavelength)
        offset = sasaki_terms(element, 0.5)[0] - gemmi_terms(element, 0.5)[0]
        edge = min([abs(wavelength - e) for e in EDGES[element]] + [1.0])
        tol_fp = 0.01 + 2e-4 / edge
        print(f"{case:24s} {element:2s}: f' {fp:8.4f} (Sasaki {s_fp:8.4f}, Cromer-Liberman {g_fp + offset:8.4f}), "
              f"f'' {fpp:7.4f} (Sasaki {s_fpp:7.4f}, Cromer-Liberman {g_fpp:7.4f})")
        checks = [("f' against Sasaki", fp, s_fp, 0.0012), ("f'' against Sasaki", fpp, s_fpp, 0.0012)]
        if edge >= 5e-4:  # nearer, the edge itself may lie on either side in the other computation
            checks += [("f' against Cromer-Liberman", fp, g_fp + offset, tol_fp),
                       ("f'' against Cromer-Liberman", fpp, g_fpp, 0.002 + 1e-3 * abs(g_fpp))]
        for what, got, want, tol in checks:
            if abs(got - want) > tol:
                failures.append(f"{case} {element}: {what}: {got} listed, {want:.4f} expected (tolerance {tol:.4f})")


def synchrotron_case(console, source, work, name, pcr, wavelength, types, failures):
    """Away from the laboratory lines: Sasaki's values at the wavelength itself."""
    case = f"{name} at {wavelength:.4f} A"
    terms, notes = listed_terms(run(console, *make_job(source, work, f"{name}_{wavelength:.4f}", pcr, wavelength, types)))
    compare_with_tables(case, terms, wavelength, failures)
    want = f" => Dfp, Dfpp at the wavelength{wavelength:8.5f} A, {SASAKI_LINE}"
    if notes != [want]:
        failures.append(f"{case}: the source lines are {notes}, {[want]} expected")


def line_case(console, source, work, table, column, wavelength, failures):
    """At a laboratory line, K-alpha1, K-alpha2 or their mean: the values tabulated at the line."""
    anode = LINES[column][0]
    case = f"pbso4 at {anode} {wavelength:.5f} A"
    terms, notes = listed_terms(run(console, *make_job(source, work, f"line_{wavelength:.6f}", "pbso4_xra.pcr", wavelength)))
    for element, got in terms.items():
        want = (table[element][0][column], table[element][1][column])
        if any(abs(g - w) > 5e-5 for g, w in zip(got, want)):
            failures.append(f"{case} {element}: {got} listed, the {anode} line's {want} expected")
    if len(notes) != 1 or not notes[0].startswith(f" => Dfp, Dfpp tabulated at the {anode} K-alpha1 line ("):
        failures.append(f"{case}: the source lines are {notes}")
    print(f"{case}: {terms} ({notes[0].strip() if notes else 'no source'})")


def element_beyond_tables_case(console, source, work, table, failures):
    """An element the energy-dependent tables do not hold keeps the line's values, and says so."""
    case = "tho at 0.1722 A"
    terms, notes = listed_terms(run(console, *make_job(source, work, "tho", "cuo_xray.pcr", 0.1722, {("Cu", "CU"): "TH"})))
    if terms["Th"] != (table["Th"][0][4], table["Th"][1][4]):
        failures.append(f"{case}: Th takes {terms['Th']}, the Ag line's expected")
    compare_with_tables(case, {"O": terms["O"]}, 0.1722, failures)
    want = [f" => Dfp, Dfpp at the wavelength{0.1722:8.5f} A, {SASAKI_LINE}",
            " => Dfp, Dfpp of TH: not in those tables at this wavelength, those of the Ag K-alpha1 line ("]
    if len(notes) != 2 or notes[0] != want[0] or not notes[1].startswith(want[1]):
        failures.append(f"{case}: the source lines are {notes}")
    print(f"{case}: {terms} {notes}")


def own_factors_case(console, source, work, failures):
    """The user's own f' and f'' of a species (Nsc) stand whatever the wavelength."""
    case = "cuo at 1.3787 A, own Cu"
    out = run(console, *make_job(source, work, "own", "cuo_xray.pcr", 1.3787, own="cu   -7.50000    3.10000   2"))
    terms, _ = listed_terms(out)
    # The species of the additional factors are listed with the run's settings, not in the table.
    own = " -> For cu   Dfp= -7.500000 Dfpp=  3.100000"
    if own not in out or "Cu" in terms:
        failures.append(f"{case}: {own!r} is not listed, or Cu is in the table: {terms}")
    compare_with_tables(case, {"O": terms["O"]}, 1.3787, failures)


def main():
    console, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if gemmi is None or sasaki is None:
        print("python3-cctbx or python3-gemmi is not installed (tools/install-deps.sh installs them)")
        return 77
    table = line_table(source)
    synchrotron = [("pbso4", "pbso4_xra.pcr", wl, None) for wl in (0.1722, 0.9490, 0.9530, 1.0, 1.5470)]
    synchrotron += [("cuo", "cuo_xray.pcr", wl, None) for wl in (0.1722, 1.3787, 1.3807, 1.3808, 1.3827, 1.0)]
    synchrotron += [("gao", "cuo_xray.pcr", wl, {("Cu", "CU"): "GA"}) for wl in (0.1722, 1.1939, 1.1979, 1.3)]
    with scratch("anomalous_terms_at_wavelength") as work:
        cases = [(f"{name} at {wl}", functools.partial(synchrotron_case, console, source, work, name, pcr, wl, types))
                 for name, pcr, wl, types in synchrotron]
        cases += [(f"{anode} {wl}", functools.partial(line_case, console, source, work, table, column, wl))
                  for column, (anode, k1, k2) in enumerate(LINES) for wl in (k1, k2, (2 * k1 + k2) / 3)]
        cases += [("Th", functools.partial(element_beyond_tables_case, console, source, work, table)),
                  ("own Cu", functools.partial(own_factors_case, console, source, work))]
        return check_cases(cases, [])


if __name__ == "__main__":
    sys.exit(main())

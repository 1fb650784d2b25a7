#!/usr/bin/env python3
"""The PbSO4 neutron pattern of examples/pbso4_cwn.pcr calculated by pyobjcryst, timed.

The crystal (cell, P n m a, atoms, B, occupancies) and the pattern (wavelength, 2theta range
and step, pseudo-Voigt U V W and eta, no asymmetry, zero shift 0) are read from the control
file given as the first argument, so that both programs calculate the same pattern; the
background is the job's constant term as a flat background component of pyobjcryst.

Prints, one a line, "atoms_ms <t>" (the calculated pattern after one atom moved: structure
factors recomputed), "widths_ms <t>" (after U changed: every peak shape recomputed), "points <n>"
and "reflections <n>"; each time is the least mean of `batches` batches of `repeats` patterns.
Exit status 2 when pyobjcryst is missing.
"""
import math
import sys
import time

try:
    import numpy as np
    from pyobjcryst.atom import Atom
    from pyobjcryst.crystal import Crystal
    from pyobjcryst.powderpattern import PowderPattern, ReflectionProfileType
    from pyobjcryst.radiation import RadiationType
    from pyobjcryst.scatteringpower import ScatteringPowerAtom
except ImportError as e:
    print("missing", e)
    sys.exit(2)


def data_lines(path):
    """The lines of the control file that are not comments."""
    with open(path) as f:
        return [line.rstrip("\n") for line in f if not line.startswith("!")]


def read_job(path):
    """What the pattern needs of the single-phase constant-wavelength job at `path`."""
    lines = data_lines(path)
    job = {}
    # Line 3 (after the title and the flags lines): the wavelengths; line 4: the range.
    i = 3
    job["wavelength"] = float(lines[i].split()[0])
    rng = lines[i + 1].split()
    job["tth0"], job["step"], job["tth1"] = float(rng[6]), float(rng[7]), float(rng[8])
    i += 3  # refined-parameter count, zero line
    job["background"] = float(lines[i + 1].split()[0])
    i += 3  # background values, codes
    # The phase: name, flags, space group, then atoms with a codes line each.
    nat = int(lines[i + 1].split()[0])
    job["group"] = lines[i + 2][:20].strip()
    job["atoms"] = []
    for a in range(nat):
        w = lines[i + 3 + 2 * a].split()
        job["atoms"].append((w[0], w[1], float(w[2]), float(w[3]), float(w[4]), float(w[5]), float(w[6])))
    i += 3 + 2 * nat
    shape = lines[i].split()
    job["scale"], job["eta"] = float(shape[0]), float(shape[1])
    uvw = lines[i + 2].split()
    job["U"], job["V"], job["W"] = float(uvw[0]), float(uvw[1]), float(uvw[2])
    job["cell"] = [float(v) for v in lines[i + 4].split()[:6]]
    return job


def element(symbol):
    return symbol[:1].upper() + symbol[1:].lower()


def build(job):
    a, b, c, al, be, ga = job["cell"]
    crystal = Crystal(a, b, c, al, be, ga, job["group"])
    powers = {}
    # The occupancies of the control file carry the site multiplicity over the general one;
    # pyobjcryst finds the special positions itself and takes the occupancy of the site.
    general = max(occ for *_, occ in job["atoms"])
    for name, typ, x, y, z, biso, occ in job["atoms"]:
        if typ not in powers:
            powers[typ] = ScatteringPowerAtom(typ, element(typ), biso)
            crystal.AddScatteringPower(powers[typ])
        crystal.AddScatterer(Atom(x, y, z, name, powers[typ], 1.0 if occ == general else occ / general))
    pattern = PowderPattern()
    pattern.SetRadiationType(RadiationType.RAD_NEUTRON)
    pattern.SetWavelength(job["wavelength"])
    d2r = math.pi / 180.0
    npts = int(round((job["tth1"] - job["tth0"]) / job["step"])) + 1
    pattern.SetPowderPatternPar(job["tth0"] * d2r, job["step"] * d2r, npts)
    pattern.SetPowderPatternObs(np.ones(npts))
    background = pattern.AddPowderPatternBackground()
    background.SetInterpPoints(np.array([job["tth0"] * d2r, job["tth1"] * d2r]),
                               np.array([job["background"]] * 2))
    diffraction = pattern.AddPowderPatternDiffraction(crystal)
    # pyobjcryst takes angles in radians: the widths squared scale by (pi/180)^2.
    diffraction.SetReflectionProfilePar(ReflectionProfileType.PROFILE_PSEUDO_VOIGT, job["W"] * d2r**2,
                                        job["U"] * d2r**2, job["V"] * d2r**2, job["eta"], 0.0)
    pattern.SetScaleFactor(pattern.GetNbPowderPatternComponent() - 1, job["scale"])
    pattern.GetPowderPatternCalc()
    return crystal, pattern, diffraction, npts


def least_mean(change, pattern, batches, repeats):
    best = math.inf
    for _ in range(batches):
        start = time.perf_counter()
        for r in range(repeats):
            change(r)
            pattern.GetPowderPatternCalc()
        best = min(best, (time.perf_counter() - start) / repeats)
    return best * 1e3


def main():
    if len(sys.argv) < 2:
        print("usage: pbso4_pyobjcryst.py <control file> [batches repeats]", file=sys.stderr)
        return 1
    job = read_job(sys.argv[1])
    batches = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    crystal, pattern, diffraction, npts = build(job)
    atom = crystal.GetScatterer(job["atoms"][0][0])
    x0 = atom.GetX()
    # Two positions in turn, so that every pattern follows a move.
    atoms_ms = least_mean(lambda r: atom.SetX(x0 + 0.001 * (r % 2)), pattern, batches, repeats)
    atom.SetX(x0)
    u = diffraction.GetProfile().GetPar("U")
    u0 = u.GetValue()
    widths_ms = least_mean(lambda r: u.SetValue(u0 * (1.0 + 0.01 * (r % 2))), pattern, batches, repeats)
    u.SetValue(u0)
    print("atoms_ms", atoms_ms)
    print("widths_ms", widths_ms)
    print("points", npts)
    print("reflections", diffraction.GetNbRefl())
    return 0


if __name__ == "__main__":
    sys.exit(main())

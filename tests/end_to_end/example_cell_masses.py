#!/usr/bin/env python3
"""The cell mass (ATZ) that every bundled control file gives for its phases, against Z x M.

A phase whose ATZ the file gives (2 or more) has it used as it stands for the weight fractions of
a multi-phase job, so a wrong figure there moves every fraction quoted for that job.  Z x M is
summed here from the file's own atoms: each occupancy (site multiplicity over the multiplicity of
the general position, times the chemical occupancy) times that multiplicity, with the
multiplicity counted by gemmi from the space-group symbol, times the element's standard atomic
weight from gemmi's table (Debian's python3-gemmi).  A phase whose ATZ is left at 0 has it
computed by the program and is not looked at here.

usage: example_cell_masses.py SOURCE_DIR
"""
import glob
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from read_exchange_files import pcr_phases  # noqa: E402

try:
    import gemmi
except ImportError:
    gemmi = None


def cell_mass(phase):
    ops = len(list(gemmi.SpaceGroup(phase["spg"]).operations()))
    return sum(occ * ops * gemmi.Element(el).weight for (_, el, _), occ in zip(phase["atoms"], phase["occ"]))


def main(source):
    if gemmi is None:
        print("python3-gemmi is not installed")
        return 77
    failures, checked = [], 0
    for pcr in sorted(glob.glob(os.path.join(source, "examples", "*.pcr"))):
        for phase in pcr_phases(pcr):
            if phase["atz"] < 2.0 or not phase["atoms"]:
                continue
            want = cell_mass(phase)
            checked += 1
            line = f"{os.path.basename(pcr)} {phase['name']}: ATZ {phase['atz']:.3f}, Z x M {want:.3f}"
            print(line)
            # The occupancies are written to 5 decimals (1/48 as 0.02083), which leaves about 0.02 %.
            if abs(phase["atz"] - want) > 1e-3 * want:
                failures.append(line)
    if checked == 0:
        failures.append("no bundled phase gives its ATZ")
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))

#!/usr/bin/python3
"""Regenerates magnetic/tests/testdata/nuclear_laue_classes.txt from cctbx, a source independent
of the library's tables: for every space group in its standard setting (hexagonal axes for the
rhombohedral groups, unique axis b for the monoclinic ones, the settings of the magnetic group
table's BNS descriptions), the Laue class and the multiplicities of a fixed set of reflections.

Usage: /usr/bin/python3 tools/magnetic_reference/laue_classes.py   (needs Debian's python3-cctbx)

One record a line, '#' lines are comments:

  L <number> <Laue class> <multiplicity of each reflection of the H line>
  H <h k l> ...   the reflections, once, before the L lines

The Laue class is written as the library's list names it ("-3m1", "4/mmm", "m-3m", ...).
"""
import os

from cctbx import miller, sgtbx
from cctbx.array_family import flex

here = os.path.dirname(os.path.abspath(__file__))
target = os.path.join(here, "..", "..", "magnetic", "tests", "testdata", "nuclear_laue_classes.txt")

REFLECTIONS = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (1, -1, 0), (1, 0, 1), (0, 1, 1), (1, 1, 1),
               (2, 1, 0), (1, 2, 0), (2, 1, 1), (1, 2, 3), (3, 2, 1), (2, -1, 3)]

# cctbx's symbols of the Laue groups, without the lattice letter and the blanks, as the library
# spells them.
NAMES = {"-1": "-1", "12/m1": "2/m", "mmm": "mmm", "4/m": "4/m", "4/mmm": "4/mmm", "-3": "-3",
         "-3m1": "-3m1", "-31m": "-31m", "6/m": "6/m", "6/mmm": "6/mmm", "m-3": "m-3", "m-3m": "m-3m"}


def main():
    lines = ["# Laue classes and multiplicities of the 230 space groups from cctbx "
             "(Debian python3-cctbx), written by tools/magnetic_reference/laue_classes.py.",
             "H " + " ".join("%d %d %d" % h for h in REFLECTIONS)]
    for number in range(1, 231):
        info = sgtbx.space_group_info(number)
        laue = info.group().build_derived_laue_group().type().lookup_symbol()
        name = NAMES["".join(laue.split()[1:])]
        indices = flex.miller_index(REFLECTIONS)
        ms = miller.set(info.any_compatible_crystal_symmetry(volume=1000.0), indices, anomalous_flag=False)
        mult = list(ms.multiplicities().data())
        lines.append("L %d %s %s" % (number, name, " ".join(str(m) for m in mult)))
    with open(target, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

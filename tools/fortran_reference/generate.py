#!/usr/bin/env python3
"""Regenerates platform/tests/testdata/format_cases.txt from the machine's Fortran compiler.

Usage: python3 tools/fortran_reference/generate.py   (needs gfortran on the PATH)

The Fortran program writes, for every case:
    F <format>            the format text, or * for the list-directed form
    I <kind> <value>      one line per item: r4, r8 (decimal, enough digits to be exact),
                          i4, i8, l (T/F), a (text without blanks)
    O                     the records follow (missing when the run time rejects the case)
    <records>
    E or X                end of the case; X: the run time reported an error
The table keeps that layout but writes each record as "R |record|" so that trailing blanks
survive editors and diffs.
"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
repo = os.path.dirname(os.path.dirname(here))
target = os.path.join(repo, "platform", "tests", "testdata", "format_cases.txt")

with tempfile.TemporaryDirectory() as tmp:
    exe = os.path.join(tmp, "format_cases")
    subprocess.run(["gfortran", "-O0", "-ffree-line-length-none", "-Wno-underflow",
                    os.path.join(here, "format_cases.f90"), "-o", exe], check=True)
    raw = subprocess.run([exe], check=True, capture_output=True, text=True).stdout

out = ["# Edit-descriptor output written by gfortran; regenerate with",
       "# tools/fortran_reference/generate.py.  F format, I kind value, R |record|, E end,",
       "# X the run time rejects the case."]
in_records = False
cases = 0
for line in raw.split("\n"):
    if in_records and line not in ("E", "X"):
        out.append("R |" + line + "|")
        continue
    if line == "O":
        in_records = True
        continue
    if line in ("E", "X"):
        in_records = False
        cases += 1
    if line:
        out.append(line)
with open(target, "w") as f:
    f.write("\n".join(out) + "\n")
print(f"{cases} cases written to {os.path.relpath(target, repo)}", file=sys.stderr)

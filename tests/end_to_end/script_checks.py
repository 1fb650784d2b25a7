"""What the end-to-end scripts that check a real run against an independent reference share: a
scratch directory of the script's own (its name and the process id, removed afterwards), the run
of the console program in it, and the cases checked one by one, each failure reported without
stopping the others."""
import contextlib
import math
import os
import re
import shutil
import subprocess
import tempfile


class Failed(Exception):
    pass


def codeword(c):
    """(parameter number, multiplier) of a codeword 10 n + m, its sign that of the multiplier."""
    a = abs(c)
    n = int(a // 10 + 1e-6)
    return n, math.copysign(a - 10 * n, c)


@contextlib.contextmanager
def scratch(script):
    work = tempfile.mkdtemp(prefix=f"{script}_{os.getpid()}_")
    try:
        yield work
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_console(console, d, args, product):
    """Runs the console program in d; a run that fails or does not write `product` fails the case."""
    r = subprocess.run([console] + args, cwd=d, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
    if r.returncode != 0 or not os.path.exists(os.path.join(d, product)):
        raise Failed(f"the run of {' '.join(args)} in {d} ended with {r.returncode}:\n{r.stdout[-1500:]}{r.stderr[-1500:]}")


def check_cases(cases, failures):
    """Each (name, check) in turn: check(failures) adds what it finds; a Failed ends that case only."""
    for name, check in cases:
        try:
            check(failures)
        except Failed as e:
            failures.append(f"{name}: {e}")
    for f in failures:
        print(f"FAILED: {f}")
    return 1 if failures else 0


def listed_covariance(out):
    """The inverse least-squares matrix that a run with `Mat` 3 lists in its .out file (the
    covariance of the refined parameters, to three figures), as rows of floats, and the final
    sigma of every parameter by its number."""
    lines = open(out).read().splitlines()
    k = next(i for i, l in enumerate(lines) if l.startswith(" ==> Inverse of the LSQ matrix"))
    rows = {}
    for l in lines[k + 2:]:
        # A row: its number in columns 1-4, then the entries 11 columns each and the shift in 14
        # (the column numbers above the rows leave the first four columns blank).
        if not l[:4].strip().isdigit():
            if rows:
                break
            continue
        rows[int(l[:4])] = l
    n = len(rows)
    matrix = [[float(rows[i + 1][4 + 11 * j:15 + 11 * j]) for j in range(n)] for i in range(n)]
    sigmas = {}
    for l in lines:
        m = re.match(r"^\s+->  Parameter number\s+(\d+) :\s+(\S+)\s+(\S+)\s+\( \+/-\s+(\S+) \)", l)
        if m:
            sigmas[int(m.group(1))] = float(m.group(4))
    return matrix, sigmas

"""Small symmetry-operator toolkit used by gen_tables.py to check the tables before they are
turned into C++: coordinate-triplet texts, Hall symbols, closure of a set of operators.

An operator is (R, t): R a tuple of 9 integers (row by row), t a tuple of 3 Fractions in [0, 1).
"""
from fractions import Fraction
import re

IDENTITY = (1, 0, 0, 0, 1, 0, 0, 0, 1)


def mod1(t):
    return tuple(Fraction(v) - (Fraction(v).numerator // Fraction(v).denominator) for v in t)


def mat_mul(a, b):
    return tuple(sum(a[3 * i + k] * b[3 * k + j] for k in range(3)) for i in range(3) for j in range(3))


def mat_vec(a, v):
    return tuple(sum(a[3 * i + k] * v[k] for k in range(3)) for i in range(3))


def op_mul(p, q):
    """p after q: x -> Rp (Rq x + tq) + tp."""
    r = mat_mul(p[0], q[0])
    t = mat_vec(p[0], q[1])
    return (r, mod1(tuple(t[i] + p[1][i] for i in range(3))))


def closure(generators, limit=400):
    """Every product of the generators, in the order in which they are first reached.
    Returns a list; raises when the set does not close within `limit` operators."""
    ops = [(IDENTITY, (Fraction(0),) * 3)]
    seen = set(ops)
    gens = [(g[0], mod1(g[1])) for g in generators]
    i = 0
    for g in gens:
        if g not in seen:
            seen.add(g)
            ops.append(g)
    while i < len(ops):
        for g in gens:
            n = op_mul(ops[i], g)
            if n not in seen:
                seen.add(n)
                ops.append(n)
                if len(ops) > limit:
                    raise ValueError("operator set does not close")
        i += 1
    return ops


# ---------------------------------------------------------------- coordinate triplets

def parse_component(text):
    """'-x+1/2', 'x-y', '2x', '-15/8', '3z' -> (row of 3 ints, Fraction)."""
    row = [0, 0, 0]
    const = Fraction(0)
    pos = 0
    text = text.strip()
    pattern = re.compile(r'([+-]?)(\d*)([xyz]|/\d+)?')
    while pos < len(text):
        m = pattern.match(text, pos)
        if not m or m.end() == pos:
            raise ValueError("bad component: " + text)
        sign = -1 if m.group(1) == '-' else 1
        num = m.group(2)
        tail = m.group(3)
        if tail is None:
            if not num:
                raise ValueError("bad component: " + text)
            const += sign * int(num)
        elif tail in 'xyz':
            row['xyz'.index(tail)] += sign * (int(num) if num else 1)
        else:
            if not num:
                raise ValueError("bad component: " + text)
            const += sign * Fraction(int(num), int(tail[1:]))
        pos = m.end()
    return row, const


def parse_triplet(text):
    comps = text.strip().split(',')
    if len(comps) != 3:
        raise ValueError("not a triplet: " + text)
    rows = []
    t = []
    for c in comps:
        r, k = parse_component(c)
        rows += r
        t.append(k)
    return (tuple(rows), tuple(t))


def parse_op(text):
    r, t = parse_triplet(text)
    return (r, mod1(t))


# ---------------------------------------------------------------- Hall symbols

_ROT = {
    ('1', 'z'): IDENTITY,
    ('2', 'x'): (1, 0, 0, 0, -1, 0, 0, 0, -1),
    ('2', 'y'): (-1, 0, 0, 0, 1, 0, 0, 0, -1),
    ('2', 'z'): (-1, 0, 0, 0, -1, 0, 0, 0, 1),
    ('3', 'x'): (1, 0, 0, 0, 0, -1, 0, 1, -1),
    ('3', 'y'): (-1, 0, 1, 0, 1, 0, -1, 0, 0),
    ('3', 'z'): (0, -1, 0, 1, -1, 0, 0, 0, 1),
    ('4', 'x'): (1, 0, 0, 0, 0, -1, 0, 1, 0),
    ('4', 'y'): (0, 0, 1, 0, 1, 0, -1, 0, 0),
    ('4', 'z'): (0, -1, 0, 1, 0, 0, 0, 0, 1),
    ('6', 'x'): (1, 0, 0, 0, 1, -1, 0, 1, 0),
    ('6', 'y'): (0, 0, 1, 0, 1, 0, -1, 0, 1),
    ('6', 'z'): (1, -1, 0, 1, 0, 0, 0, 0, 1),
    ("2'", 'x'): (-1, 0, 0, 0, 0, -1, 0, -1, 0),
    ('2"', 'x'): (-1, 0, 0, 0, 0, 1, 0, 1, 0),
    ("2'", 'y'): (0, 0, -1, 0, -1, 0, -1, 0, 0),
    ('2"', 'y'): (0, 0, 1, 0, -1, 0, 1, 0, 0),
    ("2'", 'z'): (0, -1, 0, -1, 0, 0, 0, 0, -1),
    ('2"', 'z'): (0, 1, 0, 1, 0, 0, 0, 0, -1),
    ('3', '*'): (0, 0, 1, 1, 0, 0, 0, 1, 0),
}

_TRANS = {'a': (1, 0, 0), 'b': (0, 1, 0), 'c': (0, 0, 1), 'n': (1, 1, 1),
          'u': (Fraction(1, 2), 0, 0), 'v': (0, Fraction(1, 2), 0), 'w': (0, 0, Fraction(1, 2)),
          'd': (Fraction(1, 2), Fraction(1, 2), Fraction(1, 2))}

CENTRING = {
    'P': [],
    'A': [(0, Fraction(1, 2), Fraction(1, 2))],
    'B': [(Fraction(1, 2), 0, Fraction(1, 2))],
    'C': [(Fraction(1, 2), Fraction(1, 2), 0)],
    'I': [(Fraction(1, 2), Fraction(1, 2), Fraction(1, 2))],
    'R': [(Fraction(2, 3), Fraction(1, 3), Fraction(1, 3)), (Fraction(1, 3), Fraction(2, 3), Fraction(2, 3))],
    'F': [(0, Fraction(1, 2), Fraction(1, 2)), (Fraction(1, 2), 0, Fraction(1, 2)),
          (Fraction(1, 2), Fraction(1, 2), 0)],
}

_TOKEN = re.compile(r'^(-?)([12346])([1-5]?)([xyz\'"*]?)([abcnuvwd]*)$')


def hall_generators(symbol):
    """Generators (centring, inversion, matrices) of a Hall symbol, origin shift applied."""
    text = symbol.strip()
    shift = (0, 0, 0)
    m = re.search(r'\(([^)]*)\)\s*$', text)
    if m:
        shift = tuple(Fraction(int(v), 12) for v in m.group(1).split())
        text = text[:m.start()].strip()
    tokens = text.split()
    lat = tokens[0]
    centric = lat.startswith('-')
    letter = lat.lstrip('-')
    gens = []
    for c in CENTRING[letter]:
        gens.append((IDENTITY, tuple(Fraction(v) for v in c)))
    if centric:
        gens.append((tuple(-v for v in IDENTITY), (Fraction(0),) * 3))
    prev_n, prev_axis = None, None
    for i, tok in enumerate(tokens[1:]):
        m = _TOKEN.match(tok)
        if not m:
            raise ValueError("bad Hall token %r in %r" % (tok, symbol))
        improper, n, screw, axis, trans = m.groups()
        if n == '1':
            rot, axis_used = IDENTITY, prev_axis
        else:
            if not axis:
                if i == 0:
                    axis = 'z'
                elif i == 1 and n == '2':
                    axis = 'x' if prev_n in ('2', '4') else "'"
                elif i == 2 and n == '3':
                    axis = '*'
                else:
                    raise ValueError("no default axis in %r" % symbol)
            if axis in ("'", '"'):
                # after a body-diagonal three-fold the face diagonal is the a-b direction
                rot = _ROT[('2' + axis, 'z' if prev_axis == '*' else prev_axis)]
                axis_used = prev_axis
            elif axis == '*':
                rot = _ROT[('3', '*')]
                axis_used = '*'
            else:
                rot = _ROT[(n, axis)]
                axis_used = axis
        if improper:
            rot = tuple(-v for v in rot)
        t = [Fraction(0)] * 3
        for ch in trans:
            for k in range(3):
                t[k] += Fraction(_TRANS[ch][k]) / 2
        if screw:
            k = 'xyz'.index(axis_used)
            t[k] += Fraction(int(screw), int(n))
        gens.append((rot, tuple(t)))
        if n != '1':
            prev_n, prev_axis = n, axis_used
    if any(shift):
        moved = []
        for r, t in gens:
            rv = mat_vec(r, shift)
            moved.append((r, tuple(t[k] + shift[k] - rv[k] for k in range(3))))
        gens = moved
    return gens


def hall_ops(symbol):
    return closure(hall_generators(symbol))


def op_set(ops):
    return frozenset((r, mod1(t)) for r, t in ops)

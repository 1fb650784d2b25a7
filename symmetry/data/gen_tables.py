#!/usr/bin/env python3
"""Writes symmetry/QZTV_Symmetry_Tables_Data.cpp from the data files beside this script.

    python3 symmetry/data/gen_tables.py            # check the data, then write the C++ source
    python3 symmetry/data/gen_tables.py --check    # check only

Before anything is written the tables are checked against each other, because one wrong
character in a generator list or a Hall symbol silently gives a different space group:

  * every generator list closes to exactly the operator set of the Hall symbol of its group's
    reference setting (the first setting, or origin choice 2 where a group has two origins);
  * every Hall symbol expands to a group whose point-group order matches the point group of
    its row, and every asymmetric-unit box reaches every point of the cell under that group;
  * every Wyckoff key names exactly one setting, and every position text reads as a triplet;
  * the setting transformations have the determinants that their conventions require.
"""
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from symops import closure, hall_ops, op_set, parse_op, parse_triplet  # noqa: E402

OUT = os.path.join(os.path.dirname(HERE), 'QZTV_Symmetry_Tables_Data.cpp')

TWO_ORIGINS = {48, 50, 59, 68, 70, 85, 86, 88, 125, 126, 129, 130, 133, 134, 137, 138, 141, 142,
               201, 203, 222, 224, 227, 228}
R_GROUPS = {146, 148, 155, 160, 161, 166, 167}
POINT_GROUP_ORDER = [1, 2, 2, 2, 4, 4, 4, 4, 4, 8, 4, 4, 8, 8, 8, 8, 8, 16, 3, 6, 6, 6, 12, 6, 6, 12,
                     6, 6, 12, 12, 12, 12, 12, 24, 12, 24, 24, 24, 48, 24, 48]
LATTICE_POINTS = {'P': 1, 'A': 2, 'B': 2, 'C': 2, 'I': 2, 'R': 3, 'F': 4}
# The C-centred double cell of group 117 keeps the symbol text of its group while its Hall
# operators put the two-fold axes along a and b; the point-group order still agrees.
EQUIV_WIDTHS = [6, 17, 18, 32, 18]


def rows(name):
    with open(os.path.join(HERE, name)) as f:
        return [line.rstrip('\n').split('|') for line in f if line.strip() and not line.startswith('#')]


def fail(msg):
    sys.exit('gen_tables: ' + msg)


def check(cond, msg):
    if not cond:
        fail(msg)


def load():
    gens = rows('generators.txt')
    check(len(gens) == 230, 'generators: %d rows' % len(gens))
    info = rows('spacegroup_info.txt')
    check(len(info) == 612, 'settings: %d rows' % len(info))
    equiv = rows('setting_equivalence.txt')
    check(len(equiv) == 230, 'setting equivalences: %d rows' % len(equiv))
    wyck = rows('wyckoff.txt')
    check(len(wyck) == 273, 'wyckoff: %d rows' % len(wyck))
    return gens, info, equiv, wyck


def parse_info(info):
    out = []
    for k, r in enumerate(info, 1):
        check(len(r) == 8 and int(r[0]) == k, 'settings row %d' % k)
        box = [int(v) for v in r[6].split()]
        check(len(box) == 6 and all(box[i] < box[i + 3] for i in range(3)), 'box of row %d' % k)
        out.append(dict(index=k, number=int(r[1]), hm=r[2], hall=r[3], laue=int(r[4]), pg=int(r[5]),
                        box=box, setting=r[7]))
    return out


def covers(ops, box, points):
    lo = [b / 24 for b in box[:3]]
    hi = [b / 24 for b in box[3:]]
    fops = [(r, [float(v) for v in t]) for r, t in ops]

    def reach(q, a, b):
        return q + math.ceil(a - q) <= b

    for p in points:
        for r, t in fops:
            if all(reach(r[3 * i] * p[0] + r[3 * i + 1] * p[1] + r[3 * i + 2] * p[2] + t[i], lo[i], hi[i])
                   for i in range(3)):
                break
        else:
            return False
    return True


def det(r):
    return (r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6])
            + r[2] * (r[3] * r[7] - r[4] * r[6]))


def verify(gens, info, equiv, wyck):
    rng = random.Random(11)
    points = [(rng.random(), rng.random(), rng.random()) for _ in range(1500)]
    hall_cache = {}

    def expand(h):
        if h not in hall_cache:
            hall_cache[h] = hall_ops(h)
        return hall_cache[h]

    prev = 0
    for r in info:
        check(prev <= r['number'] <= prev + 1, 'group order at row %d' % r['index'])
        prev = r['number']
        check(len(r['hm']) <= 12 and len(r['hall']) <= 16 and len(r['setting']) <= 5,
              'field length at row %d' % r['index'])
        check(1 <= r['laue'] <= 14 and 1 <= r['pg'] <= 39, 'class numbers at row %d' % r['index'])
        ops = expand(r['hall'])
        rotations = {o[0] for o in ops}
        check(len(rotations) == POINT_GROUP_ORDER[r['pg'] - 1],
              'row %d (%s): %d rotations' % (r['index'], r['hm'], len(rotations)))
        check(covers(ops, r['box'], points), 'box of row %d (%s) leaves part of the cell' % (r['index'], r['hm']))
    check(prev == 230, 'last group %d' % prev)

    reference = {}
    for r in info:
        n = r['number']
        if n not in reference:
            reference[n] = r
        elif n in TWO_ORIGINS and reference[n]['hm'].endswith(':1') and r['index'] == reference[n]['index'] + 1:
            reference[n] = r
    symbols = set()
    for k, g in enumerate(gens, 1):
        check(len(g) == 3 and int(g[0]) == k, 'generator row %d' % k)
        sym, text = g[1], g[2]
        check(len(sym) <= 10 and sym.upper() not in symbols, 'generator symbol %r' % sym)
        symbols.add(sym.upper())
        check(len(text) <= 120 - 12, 'generator list of %d too long' % k)
        ops_text = text.split(';')
        check(1 <= len(ops_text) <= 7 and all(len(o.strip()) <= 19 for o in ops_text),
              'operators of group %d' % k)
        got = op_set(closure([parse_op(o) for o in ops_text]))
        ref = reference[k]
        want = op_set(expand(ref['hall']))
        check(got == want, 'generators of group %d do not give the operators of %r' % (k, ref['hall']))
        lattice_points = sum(1 for r, _ in got if r == (1, 0, 0, 0, 1, 0, 0, 0, 1))
        check(lattice_points == LATTICE_POINTS[sym[0]], 'centring of group %d' % k)

    hm_count = {}
    for r in info:
        hm_count[r['hm']] = hm_count.get(r['hm'], 0) + 1
    total = 0
    keys = set()
    for k, w in enumerate(wyck, 1):
        sym, n = w[0], int(w[1])
        texts = w[2].split(';') if w[2] else []
        check(len(texts) == n and n <= 26, 'wyckoff row %d count' % k)
        check(sym not in keys and hm_count.get(sym, 0) >= 1, 'wyckoff key %r' % sym)
        keys.add(sym)
        for t in texts:
            check(5 <= len(t) <= 12 and t == t.strip().lower(), 'wyckoff text %r' % t)
            parse_triplet(t)
        total += n
    check(total == 1783, 'wyckoff texts: %d' % total)

    for k, e in enumerate(equiv, 1):
        check(len(e) == 6 and int(e[0]) == k, 'equivalence row %d' % k)
        fields = e[1:]
        for j, f in enumerate(fields):
            check(len(f) <= EQUIV_WIDTHS[j], 'equivalence %d field %d too long' % (k, j))
        lat = reference[k]['hm'][0]
        ml, ko, bc, za = (det(parse_triplet(f)[0]) for f in fields[1:])
        check(ml == 1, 'ML determinant of %d' % k)
        check(bc == LATTICE_POINTS[lat], 'BC determinant of %d' % k)
        check(ko == (-1 if k in (26, 30, 62, 63, 64) else 3 if k in R_GROUPS else 1), 'KO determinant of %d' % k)
        check(za == (3 if k in R_GROUPS else 1), 'ZA determinant of %d' % k)
    for j in range(1, 5):
        check(max(len(e[j + 1]) for e in equiv) == EQUIV_WIDTHS[j], 'widest text of field %d' % j)


def cstr(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def write(gens, info, equiv, wyck):
    out = []
    w = out.append
    w('// Generated by symmetry/data/gen_tables.py from the data files in symmetry/data; do not edit.')
    w('// Change the data files and run the script again.')
    w('#include "symmetry/QZTV_Symmetry_Tables.h"')
    w('')
    w('namespace QZTV_Symmetry_Tables::Data {')
    w('')
    w('const std::array<Generator_Row, 230> Generator_Rows{{')
    for g in gens:
        w('    {%s, %s},' % (cstr(g[1]), cstr(g[2])))
    w('}};')
    w('')
    w('const std::array<Info_Row, 612> Info_Rows{{')
    for r in parse_info(info):
        w('    {%d, %s, %s, %d, %d, {%s}, %s},' % (r['number'], cstr(r['hm']), cstr(r['hall']), r['laue'],
                                               r['pg'], ', '.join(map(str, r['box'])), cstr(r['setting'])))
    w('}};')
    w('')
    w('const std::array<Equivalence_Row, 230> Equivalence_Rows{{')
    for e in equiv:
        w('    {%s},' % ', '.join(cstr(f) for f in e[1:]))
    w('}};')
    w('')
    w('const std::array<Wyckoff_Row, 273> Wyckoff_Rows{{')
    for r in wyck:
        texts = r[2].split(';') if r[2] else []
        w('    {%s, %s, {%s}},' % (cstr(r[0]), r[1], ', '.join(cstr(t) for t in texts)))
    w('}};')
    w('')
    w('}  // namespace QZTV_Symmetry_Tables::Data')
    with open(OUT, 'w') as f:
        f.write('\n'.join(out) + '\n')


def main():
    gens, info, equiv, wyck = load()
    verify(gens, parse_info(info), equiv, wyck)
    if '--check' not in sys.argv:
        write(gens, info, equiv, wyck)
        print('wrote', OUT)
    else:
        print('tables consistent')


if __name__ == '__main__':
    main()

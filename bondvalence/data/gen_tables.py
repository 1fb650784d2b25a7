#!/usr/bin/env python3
"""Writes bondvalence/QZTV_BV_Parameters_Data.cpp from the CSV files beside this script.

    python3 bondvalence/data/gen_tables.py            # check the data, then write the C++ source
    python3 bondvalence/data/gen_tables.py --check    # check only

The files (one header row, then the rows; keys without their blank padding):
  species_table.csv  one ion per row, in stored order, one column per record field
  cation_table.csv   one cation-oxide row per row, in stored order, and a Source column
  bv_table.csv       Symb,Anion,D0,B0,Refnum,Source: one row per filled pair, keys in stored order
  bvel_table.csv     Symb,Anion,R0,B_Par,Av_Coord,R_Cutoff,Refnum,Source,Source_Note: the same
  bv_anions.csv      the 14 anions in column order with their radii
  bv_references.csv  the reference texts 0 to 35
An empty number field means that the source gives no value: the pair (or row) then has no
parameters.  Two decisions are taken here rather than in the data:
  - the cation-oxide row RE+3 holds values that belong to a Re3+-S2- pair; it is written without
    parameters, so that no oxide pair takes sulfide values;
  - the ammonium row of the cation-oxide table, "NH4+1" in the data, is keyed "NH+1 " as the
    other tables key ammonium, so that the species text of ammonium finds it.

Users find a pair by the row of its cation and the column of its anion, so the key lists, their
order and the anion columns are checked before anything is written.
"""
import csv
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), 'QZTV_BV_Parameters_Data.cpp')

NUMBER = re.compile(r'^-?\d+(\.\d+)?$')
ION = re.compile(r'^[A-Z]{1,2}[+-]\d$')

# Cation-oxide rows whose supplied values are not used (see the module comment).
NOT_USED = {'RE+3'}
RENAMED = {'NH4+1': 'NH+1'}

SOURCES = """\
// Where the values come from:
//
// Ion-species table (species_table.csv): the ion table ChemicalData2016 of S. Adams's softBV
//   program (H. Chen, L. L. Wong and S. Adams, Acta Cryst. B75 (2019) 18-33): oxidation state of
//   the element, atomic weight, radius and softness as given (an undefined value is 0); atomic
//   number, principal quantum number, group and block by the periodic table (lithium and boron
//   carry principal quantum number 1, as the softBV table has them).
// Bond-valence table (bv_table.csv): I. D. Brown, Accumulated table of bond valence parameters
//   (bvparm2006.cif, edition 2006-05-02, IUCr), the first entry listed for each pair among those
//   citing references a to aa; reference numbers are the positions of those references (a 1 ...
//   aa 27).  H+1 with F-1: the softBV database of S. Adams (H. Chen and S. Adams, IUCrJ 4 (2017)
//   614-625), reference 34.  O+2 with O-2: no published value was found, the pair has none.
// Bond-valence-energy table (bvel_table.csv): the softBV bond-valence-site-energy parameters of
//   S. Adams: R0, b and cut-off from the bvse.dat file of CAVD (He Bing et al.), otherwise from
//   the softBV database_binary.txt; coordination numbers of the oxide pairs from bvse.dat, of the
//   other anions from the database (0 where none is given).
// Cation-oxide table (cation_table.csv): coordination number, R0 and cut-off of the oxide pair
//   of the bond-valence-energy table, alpha = 1/b to six decimals; Morse D0 and Rmin from the
//   BVSEParam.dat and bvse.dat files of CAVD (S. Adams and R. Prasada Rao, Phys. Status Solidi A
//   208 (2011) 1746-1753).  RE+3 is written without parameters: the supplied line carries the
//   values of the Re3+-S2- pair.
// Anion radii (bv_anions.csv): the radii that the program has always used for its 14 anions.
//
// The bond-valence parameters of Brown's table carry this notice, which its terms ask to keep
// with them:
//   COPYRIGHT NOTICE
//   This table may be used and distributed without fee for non-profit purposes providing
//   1) that this copyright notice is included and
//   2) no fee is charged for the table and
//   3) details any changes made in this list by anyone other than the copyright owner are
//   suitably noted in the _audit_update record.
//   Please consult the copyright owner regarding any other uses.
//   The copyright is owned by I. David Brown, Brockhouse Institute for Materials Research,
//   McMaster University, Hamilton, Ontario Canada.
//   DISCLAIMER: The values reported here are taken from the literature and other sources and the
//   author does not warrant their correctness nor accept any responsibility for errors.  Users are
//   advised to consult the primary sources.
// Changes: none to any value; only a selection of the entries is kept (one per pair, as above)."""


def fail(msg):
    sys.exit('gen_tables: ' + msg)


def check(cond, msg):
    if not cond:
        fail(msg)


def read(name, header):
    with open(os.path.join(HERE, name), newline='') as f:
        rows = list(csv.reader(f))
    check(rows and rows[0] == header.split(','), '%s: header %r' % (name, rows[0] if rows else None))
    width = len(rows[0])
    rows = [r for r in rows[1:] if r]
    for k, r in enumerate(rows, 1):
        check(len(r) == width, '%s row %d: %d fields' % (name, k, len(r)))
    return rows


def num(text, where, empty_ok=False):
    if text == '' and empty_ok:
        return None
    check(NUMBER.match(text), '%s: %r is no plain decimal' % (where, text))
    return text


def flt(text):
    return (text if '.' in text else text + '.0') + 'f'


def pad(key, n):
    check(len(key) <= n, 'key %r longer than %d' % (key, n))
    return '"' + key.ljust(n) + '"'


def load():
    species = read('species_table.csv', 'Z,Symb,Charge,Element_Oxidation_State,Atomic_Weight,'
                   'Principal_Quantum_Number,Periodic_Group,Block_Type,Radius,Softness')
    cations = read('cation_table.csv', 'Symb,Av_Coord,R0,R_Cutoff,D0,Rmin,Alpha,Refnum,Source')
    bv = read('bv_table.csv', 'Symb,Anion,D0,B0,Refnum,Source')
    bvel = read('bvel_table.csv', 'Symb,Anion,R0,B_Par,Av_Coord,R_Cutoff,Refnum,Source,Source_Note')
    anions = read('bv_anions.csv', 'Position,Anion,Radius')
    refs = read('bv_references.csv', 'Number,Text,Source')
    return species, cations, bv, bvel, anions, refs


def verify_lists(species, cations, anions, refs):
    check(len(species) == 183, 'species: %d rows' % len(species))
    keys = [r[1] for r in species]
    check(len(set(keys)) == 183, 'species: keys repeat')
    check(keys[0] == 'H+1' and keys[-2:] == ['NH+1', 'DU-1'], 'species: first or last keys')
    for r in species:
        where = 'species ' + r[1]
        check(ION.match(r[1]) or r[1] in ('AR-0', 'KR-0'), where + ': key')
        for k in (0, 2, 3, 5, 6, 7):
            check(re.match(r'^-?\d+$', r[k]), where + ': integer field %d' % (k + 1))
        for k in (4, 8, 9):
            num(r[k], where)
        sign = -1 if '-' in r[1] else 1
        check(int(r[2]) == sign * int(r[1][-1]), where + ': charge and key disagree')
    check(len(cations) == 132, 'cations: %d rows' % len(cations))
    check(len(set(r[0] for r in cations)) == 132, 'cations: keys repeat')
    for r in cations:
        where = 'cation ' + r[0]
        check(ION.match(r[0]) or r[0] == 'NH4+1', where + ': key')
        for k in range(1, 8):
            num(r[k], where)
    check(len(anions) == 14, 'anions: %d rows' % len(anions))
    for k, r in enumerate(anions, 1):
        check(int(r[0]) == k and re.match(r'^[A-Z]{1,2}-\d$', r[1]), 'anion row %d' % k)
        num(r[2], 'anion ' + r[1])
    check(len(refs) == 36, 'references: %d rows' % len(refs))
    for k, r in enumerate(refs):
        check(int(r[0]) == k and len(r[1]) <= 80 and '"' not in r[1] and '\\' not in r[1], 'reference %d' % k)
    check(refs[0][1] == 'Unknown', 'reference 0 must be "Unknown"')


def pairs(rows, anion_names, fields, where):
    """Keys in stored order and, per key, the filled slots {column: values}."""
    order, slots = [], {}
    for r in rows:
        key, anion = r[0], r[1]
        check(ION.match(key), '%s: key %r' % (where, key))
        check(anion in anion_names, '%s %s: anion %r' % (where, key, anion))
        if key not in slots:
            check(not order or order[-1] != key, where)
            order.append(key)
            slots[key] = {}
        else:
            check(order[-1] == key, '%s: rows of %s are not together' % (where, key))
        col = anion_names.index(anion)
        check(col not in slots[key] and all(c < col for c in slots[key]),
              '%s %s: anions out of column order' % (where, key))
        values = [num(r[2 + k], '%s %s %s' % (where, key, anion), empty_ok=True) for k in range(fields)]
        if any(v is None for v in values):
            check(all(v is None for v in values), '%s %s %s: partly empty' % (where, key, anion))
            slots[key][col] = None
        else:
            slots[key][col] = values
    padded = [k.ljust(4) for k in order]
    check(padded == sorted(padded), '%s: keys not in ascending byte order' % where)
    return order, slots


def write(species, cations, bv_order, bv_slots, bvel_order, bvel_slots, anions, refs):
    out = []
    w = out.append
    w('// Generated by bondvalence/data/gen_tables.py from the CSV files in bondvalence/data; do not edit.')
    w('// Change the data files and run the script again.')
    w('//')
    out.extend(SOURCES.split('\n'))
    w('#include "bondvalence/QZTV_BV_Parameters.h"')
    w('')
    w('namespace QZTV_BV_Parameters {')
    w('namespace Data {')
    w('')
    w('const std::array<Species_Values, %d> Species_Rows{{' % len(species))
    for r in species:
        w('    {%s, %s, %s, %s, %s, %s, %s, %s, %s, %s},' % (
            r[0], pad(r[1], 4), r[2], r[3], flt(r[4]), r[5], r[6], r[7], flt(r[8]), flt(r[9])))
    w('}};')
    w('')
    w('const std::array<Cation_Values, %d> Cation_Rows{{' % len(cations))
    for r in cations:
        key = RENAMED.get(r[0], r[0])
        if r[0] in NOT_USED:
            w('    {%s, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0},  // supplied values not used' % pad(key, 5))
        else:
            w('    {%s, %s, %s, %s, %s, %s, %s, %s},' % (
                pad(key, 5), flt(r[1]), flt(r[2]), flt(r[3]), flt(r[4]), flt(r[5]), flt(r[6]), r[7]))
    w('}};')
    w('')
    w('// Per cation: d0, b and reference of the 14 anion columns; a column without parameters')
    w('// holds 0.0, 0.37 and 0.')
    w('const std::array<BV_Values, %d> BV_Rows{{' % len(bv_order))
    for key in bv_order:
        d0, b0, ref = ['0.0f'] * 14, ['0.37f'] * 14, ['0'] * 14
        for col, v in bv_slots[key].items():
            if v is not None:
                d0[col], b0[col], ref[col] = flt(v[0]), flt(v[1]), v[2]
        w('    {%s, {%s}, {%s}, {%s}},' % (pad(key, 4), ', '.join(d0), ', '.join(b0), ', '.join(ref)))
    w('}};')
    w('')
    w('// Per cation: R0, b, coordination number, cut-off and reference of the 14 anion columns;')
    w('// a column without parameters holds zeros.')
    w('const std::array<BVEL_Values, %d> BVEL_Rows{{' % len(bvel_order))
    for key in bvel_order:
        cols = [['0.0f'] * 14 for _ in range(4)] + [['0'] * 14]
        for col, v in bvel_slots[key].items():
            for k in range(4):
                cols[k][col] = flt(v[k])
            cols[4][col] = v[4]
        w('    {%s, %s},' % (pad(key, 4), ', '.join('{' + ', '.join(c) + '}' for c in cols)))
    w('}};')
    w('')
    w('}  // namespace Data')
    w('')
    w('const std::array<std::string_view, Num_BV_Anions> BV_Anions{%s};' % (
        ', '.join(pad(r[1], 4) for r in anions)))
    w('const std::array<float, Num_BV_Anions> BV_Anion_Radii{%s};' % ', '.join(flt(r[2]) for r in anions))
    w('')
    w('// 28 to 32 have no text: no value of the tables cites them.  33 to 35 are the publications')
    w('// of the energy parameters as we read their origin (proposed citations, not the authors\').')
    w('const std::array<std::string_view, Num_BV_References> BV_References{{')
    for r in refs:
        w('    "%s",' % r[1])
    w('}};')
    w('')
    w('}  // namespace QZTV_BV_Parameters')
    with open(OUT, 'w') as f:
        f.write('\n'.join(out) + '\n')


def main():
    species, cations, bv, bvel, anions, refs = load()
    verify_lists(species, cations, anions, refs)
    anion_names = [r[1] for r in anions]
    bv_order, bv_slots = pairs(bv, anion_names, 3, 'bv_table')
    bvel_order, bvel_slots = pairs(bvel, anion_names, 5, 'bvel_table')
    check(len(bv_order) == 246, 'bv_table: %d keys' % len(bv_order))
    check(len(bvel_order) == 168, 'bvel_table: %d keys' % len(bvel_order))
    for key, cols in bv_slots.items():
        for col, v in cols.items():
            check(v is None or (float(v[0]) > 0 and float(v[1]) > 0 and int(v[2]) > 0),
                  'bv_table %s: a filled pair needs d0, b and a reference' % key)
    for key, cols in bvel_slots.items():
        for col, v in cols.items():
            check(v is not None and float(v[0]) > 0 and float(v[1]) > 0 and int(v[4]) > 0,
                  'bvel_table %s: a filled slot needs R0, b and a reference' % key)
    if '--check' in sys.argv:
        print('tables consistent')
    else:
        write(species, cations, bv_order, bv_slots, bvel_order, bvel_slots, anions, refs)
        print('wrote', OUT)


if __name__ == '__main__':
    main()

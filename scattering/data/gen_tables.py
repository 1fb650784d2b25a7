#!/usr/bin/env python3
"""Writes scattering/QZTV_Element_Tables_Data.cpp from the CSV files beside this script.

    python3 scattering/data/gen_tables.py            # check the data, then write the C++ source
    python3 scattering/data/gen_tables.py --check    # check only

Each CSV file has a header row with the field names of its table's record, in record order,
then the table's rows in row order.  An array field (oxidation states, ionic radii, a, b, Coeff,
Fp, Fpp) is one column whose items are separated by single spaces.  Keys and names are written
without their blank padding.  Numbers are plain decimals; 0 means "no value" in the element
table's radii, volume and neutron fields and in the anomalous entries of Np to Cm.

Users index these tables by row number, so before anything is written the files are checked
for the row counts, the key spellings and the parallels between the magnetic tables; one row
out of place would silently hand every later ion the coefficients of its neighbour.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), 'QZTV_Element_Tables_Data.cpp')

NUMBER = re.compile(r'^-?\d+(\.\d+)?$')

SOURCES = """\
// Where the values come from:
//
// Element table (elements.csv).  Atomic weights: the standard atomic weights (T. B. Coplen,
//   Atomic weights of the elements 1999, Pure Appl. Chem. 73, 667 (2001)); for an element without
//   one, the mass number of one of its isotopes.  Covalent radii: B. Cordero et al., Dalton Trans.
//   2008, 2832.  Van der Waals radii: A. Bondi, J. Phys. Chem. 68, 441 (1964) and M. Mantina et al.,
//   J. Phys. Chem. A 113, 5806 (2009).  Atomic volumes: atomic weight over the density of the CRC
//   Handbook of Chemistry and Physics (80th ed.), rounded to 0.1 cm3/mol.  Ionic radii: ICSD/CRYSTIN
//   User's Manual (G. Bergerhoff et al., Bonn 1986).  Coherent scattering lengths (fm / 10, that is
//   in 10^-12 cm) and absorption cross-sections (2200 m/s): V. F. Sears, Neutron News 3(3), 26
//   (1992); incoherent cross-sections: H. Rauch and W. Waschkowski, ILL Neutron Data Booklet (2003).
//   The rows of H, B, C, O, Mn, Fe, Gd, Yb and Lr to D keep the program's long-standing values,
//   which differ in places from those sources (Fe weight 55.847, for instance).
// X-ray form factors (xray_form.csv): International Tables for Crystallography Vol. C (1992),
//   Table 6.1.1.4 ("tl+3" keeps a2 = 18.3841 of the earlier Vol. IV, 1974, where the Vol. C print
//   reads 18.3481); "o-2" is a two-term fit of its own, "ze" scatters nothing and "d" is "h".
// Magnetic form factors (magnetic_j0.csv ... magnetic_j6.csv): P. J. Brown, International Tables
//   for Crystallography Vol. C (2006), section 4.4.5, Tables 4.4.5.1-4.4.5.8: the amplitudes and
//   the <j0> exponents as in the author's four-decimal issue of the tables (ILL Neutron Data
//   Booklet), the <j2>, <j4> and <j6> exponents to the three decimals of the printed tables; Mn5+
//   (not in the printed tables) at five decimals.  The "J" rows are a second set of <j0> fits for
//   rare-earth ions and "MO1"/"JO1" a <j0> of oxygen; "MXX1" and "MXX2" are zero.
// Anomalous dispersion (anomalous.csv): S. Sasaki, KEK Report 88-14 (1989) (Cromer-Liberman f' and
//   f''), for Po to Pa B. L. Henke, E. M. Gullikson and J. C. Davis, At. Data Nucl. Data Tables 54,
//   181 (1993) (f' = f1 - Z), at the K-alpha1 lines of Cr, Fe, Cu, Mo and Ag, rounded to 0.001.
//   H, He and the last entry are zero; Np to Cm have no source value and hold zeros.
// Anomalous dispersion against the wavelength (anomalous_curves.csv, made once by
//   gen_anomalous_curves.py): S. Sasaki, KEK Report 88-14 (1989), Cromer-Liberman f' and f'' from
//   0.1 to 2.89 A, with the points on both sides of each K and L edge, for Li to Bi and U, as the
//   cctbx package carries them; points that linear interpolation gives to 0.001 left out.
//
// A 0 in an element's radius, volume or neutron field means that no value is known."""


def fail(msg):
    sys.exit('gen_tables: ' + msg)


def check(cond, msg):
    if not cond:
        fail(msg)


def read(name, header):
    with open(os.path.join(HERE, name)) as f:
        lines = [line.rstrip('\n') for line in f if line.strip()]
    check(lines[0] == header, '%s: header %r' % (name, lines[0]))
    rows = [line.split(',') for line in lines[1:]]
    width = header.count(',') + 1
    for k, r in enumerate(rows, 1):
        check(len(r) == width, '%s row %d: %d fields' % (name, k, len(r)))
    return rows


def numbers(text, count, where):
    items = text.split(' ')
    check(len(items) == count, '%s: %d items' % (where, len(items)))
    for t in items:
        check(NUMBER.match(t), '%s: %r is no plain decimal' % (where, t))
    return items


def load():
    elements = read('elements.csv', 'Symbol,Name,Z,Atomic_Weight,Covalent_Radius,Vdw_Radius,'
                    'Atomic_Volume,Oxidation_States,Ionic_Radii,Fermi_Length,Incoherent_Xs,Absorption_Xs')
    xray = read('xray_form.csv', 'Symb,Z,a,b,c')
    mag = {l: read('magnetic_j%d.csv' % l, 'Symb,Coeff') for l in (0, 2, 4, 6)}
    anomalous = read('anomalous.csv', 'Symbol,Fp,Fpp')
    curves = read('anomalous_curves.csv', 'Symbol,Z,Wavelength,Fp,Fpp')
    check(len(elements) == 108, 'elements: %d rows' % len(elements))
    check(len(xray) == 214, 'xray_form: %d rows' % len(xray))
    for l, n in ((0, 119), (2, 97), (4, 97), (6, 39)):
        check(len(mag[l]) == n, 'magnetic_j%d: %d rows' % (l, len(mag[l])))
    check(len(anomalous) == 98, 'anomalous: %d rows' % len(anomalous))
    # Num_Anomalous_Curves and Num_Anomalous_Curve_Points of QZTV_Element_Tables.h
    check(len(curves) == 82, 'anomalous_curves: %d rows' % len(curves))
    points = sum(len(r[2].split(' ')) for r in curves)
    check(points == 23771, 'anomalous_curves: %d points (change the header too)' % points)
    return elements, xray, mag, anomalous, curves


def verify_elements(elements):
    seen = set()
    for k, r in enumerate(elements, 1):
        sym, name, z = r[0], r[1], int(r[2])
        where = 'element row %d (%s)' % (k, sym)
        check(1 <= len(sym) <= 2 and sym == sym.upper() and sym.isalpha() and sym not in seen, where + ': symbol')
        seen.add(sym)
        check(len(name) <= 12 and (name == '') == (k in (104, 105)), where + ': name')
        check(z == k if k <= 105 else z == {106: 5, 107: 1, 108: 1}[k], where + ': Z')
        for v in r[3:7] + r[9:12]:
            numbers(v, 1, where)
        states = [int(s) for s in numbers(r[7], 5, where)]
        radii = numbers(r[8], 5, where)
        filled = [s != 0 for s in states]
        check(filled == sorted(filled, reverse=True), where + ': filled oxidation slots must come first')
        check(all(float(q) == 0 for s, q in zip(states, radii) if s == 0), where + ': radius of an empty slot')
    b, bs, ze, h, d = elements[4], elements[105], elements[106], elements[0], elements[107]
    check(bs[2:9] == b[2:9] and bs[10:] == b[10:], 'BS must repeat B but its Fermi length')
    check(ze[3] == '0' and ze[4:7] == b[4:7] and set(ze[7:]) <= {'0', '0 0 0 0 0'}, 'ZE: radii and volume of B only')
    check(d[4:9] == h[4:9] and d[10:] == ['0', '0'], 'D must repeat H but weight, length and cross-sections')


def verify_xray(xray):
    seen = set()
    for k, r in enumerate(xray, 1):
        key, z = r[0], int(r[1])
        where = 'xray entry %d (%s)' % (k, key)
        check(re.match(r'^[a-z]{1,2}(v|[+-]\d)?$', key) and len(key) <= 4 and key not in seen, where + ': key')
        seen.add(key)
        check(1 <= z <= 98, where + ': Z')
        numbers(r[2], 4, where)
        numbers(r[3], 4, where)
        numbers(r[4], 1, where)
    check([r[0] for r in xray[211:]] == ['o-2', 'ze', 'd'], 'xray: the last three entries')
    check(xray[213][1:] == ['1'] + xray[0][2:], 'xray: "d" must be "h" with Z 1')
    check(xray[212][1:] == ['1', '0 0 0 0', '0 0 0 0', '0'], 'xray: "ze" must be zero with Z 1')


def verify_magnetic(mag):
    for l, rows in mag.items():
        for k, r in enumerate(rows, 1):
            check(re.match(r'^[MJ]?[A-Z]{1,2}\d$', r[0]) and len(r[0]) <= 4, 'j%d row %d: key %r' % (l, k, r[0]))
            numbers(r[1], 7, 'j%d row %d' % (l, k))
    j0 = [r[0] for r in mag[0]]
    j2 = [r[0] for r in mag[2]]
    check(j2 == [r[0] for r in mag[4]], 'j2 and j4 must list the same ions')
    check(j0[:97] == ['M' + k for k in j2], 'j0 rows 1-97 must be the ions of j2 with a leading M')
    check([r[0] for r in mag[6]] == j2[58:], 'j6 row k must be the ion of j2 row k + 58')
    check(j0[97:100] == ['MO1', 'MXX1', 'MXX2'] and all(k.startswith('J') for k in j0[100:]), 'j0 rows 98-119')
    check(mag[0][97][1] == mag[0][118][1], 'MO1 and JO1 must hold the same values')
    check(mag[0][110] == mag[0][111] and j0[110] == 'JHO2', 'rows 111 and 112 must both be JHO2')


def verify_anomalous(anomalous):
    for k, r in enumerate(anomalous, 1):
        where = 'anomalous entry %d (%s)' % (k, r[0])
        check(1 <= len(r[0]) <= 2 and r[0] == r[0].lower(), where + ': key')
        fp, fpp = numbers(r[1], 5, where), numbers(r[2], 5, where)
        for v in fp + fpp:
            check(len(v.partition('.')[2]) <= 3, where + ': more than three decimals')
        check(all(float(v) >= 0 for v in fpp), where + ': negative f\'\'')
    check(anomalous[97][0] == 'ze', 'anomalous: the last entry is "ze"')


def verify_curves(curves):
    last = 0
    for r in curves:
        where = 'anomalous curve %s' % r[0]
        z = int(r[1])
        check(last < z <= 97 and r[0] == r[0].lower() and 1 <= len(r[0]) <= 2, where + ': key or Z out of order')
        last = z
        n = len(r[2].split(' '))
        wl = [float(t) for t in numbers(r[2], n, where)]
        numbers(r[3], n, where)
        check(all(float(v) >= 0 for v in numbers(r[4], n, where)), where + ": negative f''")
        check(wl[0] == 0.1 and wl[-1] == 2.89, where + ': range')
        check(all(a < b for a, b in zip(wl, wl[1:])), where + ': wavelengths not increasing')


def flt(text):
    return (text if '.' in text else text + '.0') + 'f'


def flts(text):
    return ', '.join(flt(t) for t in text.split(' '))


def cstr(s):
    return '"' + s + '"'


def write(elements, xray, mag, anomalous, curves):
    out = []
    w = out.append
    w('// Generated by scattering/data/gen_tables.py from the CSV files in scattering/data; do not edit.')
    w('// Change the data files and run the script again.')
    w('//')
    out.extend(SOURCES.split('\n'))
    w('#include "scattering/QZTV_Element_Tables.h"')
    w('')
    w('namespace QZTV_Element_Tables::Data {')
    w('')
    w('const std::array<Element_Values, %d> Element_Rows{{' % len(elements))
    for r in elements:
        w('    {%s, %s, %s, %s, %s, %s, %s, {%s}, {%s}, %s, %s, %s},' % (
            cstr(r[0]), cstr(r[1]), r[2], flt(r[3]), flt(r[4]), flt(r[5]), flt(r[6]),
            ', '.join(r[7].split(' ')), flts(r[8]), flt(r[9]), flt(r[10]), flt(r[11])))
    w('}};')
    w('')
    w('const std::array<Xray_Values, %d> Xray_Rows{{' % len(xray))
    for r in xray:
        w('    {%s, %s, {%s}, {%s}, %s},' % (cstr(r[0]), r[1], flts(r[2]), flts(r[3]), flt(r[4])))
    w('}};')
    for l in (0, 2, 4, 6):
        w('')
        w('const std::array<Magnetic_Values, %d> Magnetic_j%d_Rows{{' % (len(mag[l]), l))
        for r in mag[l]:
            w('    {%s, {%s}},' % (cstr(r[0]), flts(r[1])))
        w('}};')
    w('')
    w('const std::array<Anomalous_Values, %d> Anomalous_Rows{{' % len(anomalous))
    for r in anomalous:
        w('    {%s, {%s}, {%s}},' % (cstr(r[0]), flts(r[1]), flts(r[2])))
    w('}};')
    w('')
    total = sum(len(r[2].split(' ')) for r in curves)
    w('const std::array<Anomalous_Curve_Values, %d> Anomalous_Curves{{' % len(curves))
    first = 0
    for r in curves:
        n = len(r[2].split(' '))
        w('    {%s, %s, %d, %d},' % (cstr(r[0]), r[1], first, n))
        first += n
    w('}};')
    w('')
    w('const std::array<Anomalous_Curve_Point, %d> Anomalous_Curve_Points{{' % total)
    for r in curves:
        w('    // %s' % r[0])
        for l, fp, fpp in zip(r[2].split(' '), r[3].split(' '), r[4].split(' ')):
            w('    {%s, %s, %s},' % (flt(l), flt(fp), flt(fpp)))
    w('}};')
    w('')
    w('}  // namespace QZTV_Element_Tables::Data')
    with open(OUT, 'w') as f:
        f.write('\n'.join(out) + '\n')


def main():
    elements, xray, mag, anomalous, curves = load()
    verify_elements(elements)
    verify_xray(xray)
    verify_magnetic(mag)
    verify_anomalous(anomalous)
    verify_curves(curves)
    if '--check' in sys.argv:
        print('tables consistent')
    else:
        write(elements, xray, mag, anomalous, curves)
        print('wrote', OUT)


if __name__ == '__main__':
    main()

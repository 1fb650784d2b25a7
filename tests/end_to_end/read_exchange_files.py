#!/usr/bin/env python3
"""The exchange files of a real refinement read back by independent readers.

The PbSO4 neutron example is refined by the console program in a scratch copy of examples/ with
the CIF files, the SHELX instruction and reflection files and the reflection file with its own
format line switched on; a calculated pattern of a magnetic structure writes a magnetic CIF.
Every file the runs write for another program is then read as that program would read it: the CIF files by gemmi and by PyCifRW (Debian's python3-gemmi and
python3-pycifrw), the SHELX files by the rules of the SHELX format (instructions in their order,
HKLF the last one before END, reflection rows in the fixed columns 3I4,2F8.2), the reflection file
by the Fortran format its own header declares.  What comes back is compared with the refined
structure in the control file a run rewrites, with the measured counts of the data file and
across the files (the same reflections and calculated F^2 everywhere).

The structure CIF of every bundled job, and of calculated jobs of groups in each kind of setting
that a Hermann-Mauguin name alone may not tell, is rebuilt in the cell three ways: by gemmi, by the
operators of the file read with PyCifRW, and by cctbx (Debian's python3-cctbx); each must give the
atoms that cctbx builds from the control file's own atoms in the setting its symbol names.

usage: read_exchange_files.py CONSOLE_PROGRAM SOURCE_DIR
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import warnings

try:
    import gemmi
except ImportError:
    gemmi = None
with warnings.catch_warnings():
    warnings.simplefilter("ignore")  # the module's own SyntaxWarnings on import
    try:
        import CifFile
    except ImportError:
        CifFile = None
try:
    import iotbx.cif
    from cctbx import crystal, sgtbx
except ImportError:
    iotbx = None

DATA = "PBSO4.CWN"


class Failed(Exception):
    pass


def expect(ok, text):
    if not ok:
        raise Failed(text)


def near(got, want, tol, what):
    expect(abs(got - want) <= tol, f"{what}: {got} read back, {want} expected (tolerance {tol:g})")


def cif_number(text):
    """A CIF value and the size of its last digit: '0.18754(10)' -> (0.18754, 1e-5)."""
    v = text.split("(")[0]
    decimals = len(v.split(".")[1]) if "." in v else 0
    return float(v), 10.0 ** -decimals


# ---- the refined structure: the control file the run rewrote -------------------------------

def refined_job(pcr, spg=None):
    """Wavelength, zero, cell, space group (`spg` names the group of a magnetic phase) and atoms
    of a one-pattern, one-phase control file."""
    lines = open(pcr).read().splitlines()
    after = lambda head: next(lines[i + 1] for i, l in enumerate(lines) if l.startswith(head)).split()
    job = {"lambda": float(after("! Lambda1")[0]), "zero": float(after("!  Zero")[0]),
           "cell": [float(v) for v in after("!     a ")[:6]], "atoms": [],
           "spg": spg or next(l.split("<--")[0].strip() for l in lines if "<--Space group symbol" in l)}
    i = next(i for i, l in enumerate(lines) if l.startswith("!Atom"))
    for l in lines[i:]:
        if l.startswith("!-"):
            break
        w = l.split()
        if l.startswith((" ", "!")) or not w:
            continue  # codewords, moments, comments
        x = 4 if "." not in w[2] else 2  # a magnetic phase has Mag and Vek before x
        # The element of the species: a magnetic form factor's key has a letter before it (MMN3).
        kind = w[1].upper()[1:] if x == 4 and w[2] != "0" else w[1].upper()
        job["atoms"].append({"label": w[0], "type": re.match(r"[A-Z]+", kind).group(),
                             "xyz": [float(v) for v in w[x:x + 3]], "biso": float(w[x + 3]), "occ": float(w[x + 4])})
    job["group"] = gemmi.SpaceGroup(job["spg"])
    job["multip"] = len(list(job["group"].operations()))
    return job


def pcr_phases(pcr):
    """Per phase of a control file: name, space-group text, ATZ as the file gives it, atoms (label,
    element, x, y, z) and their occupancies."""
    lines = open(pcr).read().splitlines()
    phases = []
    for i, l in enumerate(lines):
        if "<--Space group symbol" in l or "Magnetic symmetry below" in l or "<--Magnetic Space Group" in l:
            head = next(j for j in range(i - 1, 0, -1) if lines[j].startswith("!Nat"))
            name = next(lines[j] for j in range(head - 1, 0, -1) if lines[j].strip() and not lines[j].startswith("!"))
            symbol = l.split("<--")[0].split("Magnetic symmetry below")[0].strip()
            if "<--Magnetic Space Group" in l:  # the structure's group is the magnetic one without its primes
                symbol = symbol.split("number:")[0].replace("'", "").strip()
            atoms, occupancies = [], []
            k = next((j for j in range(i, len(lines)) if lines[j].startswith("!Atom")), None)
            nat = int(lines[head + 1].split()[0])
            for a in lines[k + 1:] if k is not None and nat > 0 else []:
                if a.startswith("!-"):
                    break
                w = a.split()
                if a.startswith((" ", "!")) or not w:
                    continue
                x = 4 if "." not in w[2] else 2  # a magnetic phase has Mag and Vek before x
                # A magnetic form factor's key is M, the element and the charge (MMN3).
                m = re.fullmatch(r"M([A-Z]{1,2})\d", w[1].upper())
                element = m.group(1) if m else re.match(r"[A-Z]+", w[1].upper()).group()
                atoms.append((w[0], element[0] + element[1:].lower(), [float(v) for v in w[x:x + 3]]))
                occupancies.append(float(w[x + 4]))
            # The flag line's heading names its columns, which differ between the layouts.
            atz = float(lines[head + 1].split()[lines[head].split().index("ATZ")])
            phases.append({"name": name.split()[0] if name.split() else "", "spg": symbol, "atoms": atoms,
                           "occ": occupancies, "atz": atz})
    return phases


def group_triplets(ops):
    return sorted(op.wrap().triplet() for op in ops)


# ---- readers --------------------------------------------------------------------------------

def gemmi_blocks(path):
    doc = gemmi.cif.read(path)  # raises on a syntax error
    doc.check_for_missing_values()
    doc.check_for_duplicates()
    return doc


def pycifrw_blocks(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return CifFile.ReadCif(path)


def fortran_fields(fmt):
    """The fields of a read format of I, F, A and X descriptors: [(kind, width)]."""
    fields = []
    for item in fmt.strip().strip("()").split(","):
        m = re.fullmatch(r"\s*(\d*)([ifaxIFAX])(\d*)(?:\.\d+)?\s*", item)
        expect(m is not None, f"format item {item!r} of {fmt!r} is not I, F, A or X")
        count, kind, width = m.groups()
        if kind.lower() == "x":
            fields.append(("x", int(count or 1)))
        else:
            fields += [(kind.lower(), int(width))] * int(count or 1)
    return fields


def read_fortran(line, fields):
    """A record read as a Fortran read does: a field past the end of the line is blank."""
    values, at = [], 0
    for kind, width in fields:
        text = line[at:at + width]
        at += width
        if kind == "x":
            continue
        if kind == "a":
            values.append(text)
            continue
        t = text.strip()
        expect(t == "" or re.fullmatch(r"[+-]?\d+" if kind == "i" else r"[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?", t),
               f"{text!r} in columns {at - width + 1}-{at} is not an {kind.upper()}{width} field: {line!r}")
        values.append(0 if t == "" else int(t) if kind == "i" else float(t.replace("d", "e").replace("D", "e")))
    expect(len(line.rstrip()) <= at, f"characters past the {at} columns of the format: {line!r}")
    return values


SHELX_INSTRUCTIONS = set(
    "TITL CELL ZERR LATT SYMM SFAC DISP UNIT LAUE REM MORE TIME END HKLF OMIT SHEL BASF TWIN EXTI SWAT HOPE MERG "
    "SPEC RESI MOVE ANIS AFIX HFIX FRAG FEND EXYZ EADP EQIV CONN PART BIND FREE DFIX DANG BUMP SAME SADI CHIV "
    "FLAT DELU SIMU DEFS ISOR NCSY SUMP L.S. CGLS BLOC DAMP STIR WGHT FVAR BOND CONF MPLA RTAB HTAB LIST ACTA "
    "SIZE TEMP WPDB FMAP GRID PLAN MOLE ABIN ANSC ANSR NEUT WIGL RIGU XNPD".split())


def read_shelx_ins(path):
    """Instructions and atoms as a SHELX program reads them: a line ending in ' =' goes on in the
    next one; a line whose first word is no instruction is an atom; HKLF ends the instructions
    and only END may follow it."""
    records, pending = [], ""
    for raw in open(path).read().splitlines():
        expect(len(raw) <= 80, f"line longer than 80 characters: {raw!r}")
        line = pending + raw
        if line.rstrip().endswith(" ="):
            pending = line.rstrip()[:-1]
            continue
        pending = ""
        if line.strip():
            records.append(line.split())
    expect(pending == "", "the last line is continued")
    keys = [r[0].upper() for r in records]
    expect("HKLF" in keys, "no HKLF instruction")
    h = keys.index("HKLF")
    expect(keys[h + 1:] == ["END"], f"after HKLF come {keys[h + 1:]}, only END may")
    ins = {"atoms": [], "symm": [], "order": [], "title": records[0] if records[0][0].upper() == "TITL" else []}
    for r in records[:h + 1]:
        key = r[0].upper()
        if key in SHELX_INSTRUCTIONS:
            ins["order"].append(key)
            if key == "SYMM":
                ins["symm"].append("".join(r[1:]))
            else:
                ins.setdefault(key, r[1:])
        else:
            expect(len(r) in (7, 12), f"atom {r[0]}: {len(r)} items, 7 (Uiso) or 12 (Uij) expected")
            ins["atoms"].append(r)
    return ins


def data_file_counts(path):
    """The points of the round-robin data file: after the BANK line (points, records, start and
    step in centidegrees), ten pairs (readings I2, count I6) a record."""
    lines = open(path).read().splitlines()
    bank = next(i for i, l in enumerate(lines) if l.startswith("BANK"))
    head = lines[bank].split()
    n, records = int(head[2]), int(head[3])
    pair = fortran_fields("(I2,I6)")
    points = [read_fortran(l[k:k + 8], pair) for l in lines[bank + 1:bank + 1 + records] for k in range(0, 80, 8)]
    return points[:n], float(head[5]) / 100, float(head[6]) / 100


# ---- the checks, one per written file ---------------------------------------------------------

def check_structure_cif(path, job, seen):
    doc = gemmi_blocks(path)
    block = next(b for b in doc if b.find_value("_cell_length_a"))
    small = gemmi.make_small_structure_from_block(block)
    for got, want, what in zip([small.cell.a, small.cell.b, small.cell.c, small.cell.alpha, small.cell.beta,
                                small.cell.gamma], job["cell"], "a b c alpha beta gamma".split()):
        near(got, want, 1e-4, "cell " + what)
    expect(gemmi.find_spacegroup_by_name(small.spacegroup_hm).number == job["group"].number,
           f"space group {small.spacegroup_hm!r}")
    ops = [gemmi.Op(gemmi.cif.as_string(t)) for t in block.find_loop("_symmetry_equiv_pos_as_xyz")]
    expect(group_triplets(ops) == group_triplets(job["group"].operations()), "the operators are not the group's")
    mult = {}
    for site in small.get_all_unit_cell_sites():
        mult[site.label] = mult.get(site.label, 0) + 1
    cif = pycifrw_blocks(path)[block.name]
    labels = list(cif["_atom_site_label"])
    expect([s.label for s in small.sites] == labels == [a["label"] for a in job["atoms"]],
           f"atoms {labels} read back")
    for site, a, i in zip(small.sites, job["atoms"], range(len(labels))):
        for k, tag in enumerate(("_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z")):
            v, digit = cif_number(cif[tag][i])
            near(site.fract[k], a["xyz"][k], 0.51 * digit + 0.5e-5, f"{a['label']} {tag}")
            near(v, site.fract[k], 1e-9, f"{a['label']} {tag} by the two readers")
        _, digit = cif_number(cif["_atom_site_U_iso_or_equiv"][i])
        near(site.u_iso, a["biso"] / (8 * math.pi ** 2), 0.51 * digit + 1e-6, f"{a['label']} Uiso")
        # The control file holds occupancy x site multiplicity / general multiplicity.
        near(site.occ, a["occ"] * job["multip"] / mult[a["label"]], 1e-4, f"{a['label']} occupancy")
        expect(site.element.name.upper() == a["type"], f"{a['label']} element {site.element.name}")
    # Z and the sum formula against the cell content that gemmi counts from the sites it expands.
    content = {}
    for site in small.get_all_unit_cell_sites():
        content[site.element.name.upper()] = content.get(site.element.name.upper(), 0) + site.occ
    z_text = gemmi.cif.as_string(block.find_value("_cell_formula_units_Z"))
    expect(z_text == cif["_cell_formula_units_Z"] and z_text.isdigit(), f"Z {z_text!r}")
    z = int(z_text)
    formula_text = gemmi.cif.as_string(block.find_value("_chemical_formula_sum"))
    expect(formula_text == cif["_chemical_formula_sum"], f"formula {formula_text!r} by gemmi, "
           f"{cif['_chemical_formula_sum']!r} by PyCifRW")
    formula = {}
    for item in formula_text.split():
        m = re.fullmatch(r"([A-Z][a-z]?)(\d*(?:\.\d+)?)", item)
        expect(m is not None, f"formula item {item!r} of {formula_text!r}")
        formula[m.group(1).upper()] = float(m.group(2) or 1)
    expect(set(formula) == set(content), f"formula {formula_text!r}, cell content {content}")
    for e, count in content.items():
        near(z * formula[e], count, 1e-3, f"Z x {e} of {formula_text!r}")
    if job["formula"]:
        expect(formula == job["formula"], f"formula {formula_text!r}, {job['formula']} expected")


def check_profile_cif(path, job, seen):
    doc = gemmi_blocks(path)
    expect(len(doc) == 1, f"{len(doc)} blocks")
    block = doc[0]
    cif = pycifrw_blocks(path)[block.name]
    near(float(block.find_value("_diffrn_radiation_wavelength")), job["lambda"], 1e-4, "wavelength")
    counts, start, step = data_file_counts(seen["examples"] + "/" + DATA)
    table = block.find("_pd_proc_", ["point_id", "2theta_corrected", "intensity_total"])
    expect(len(table) == len(counts) == int(block.find_value("_pd_proc_number_of_points")),
           f"{len(table)} points, the data file has {len(counts)}")
    for row, (readings, count), ours in zip(table, counts, cif["_pd_proc_intensity_total"]):
        i = int(row[0])
        near(float(row[1]), start + step * (i - 1) - job["zero"], 1e-4, f"2theta of point {i}")
        v, s = row[2].split("(")
        # The count is the mean of `readings` readings: its variance is count / readings.
        expect(int(v) == count and abs(int(s.rstrip(")")) - math.sqrt(count / readings)) <= 0.5 + 1e-9,
               f"point {i}: {row[2]}, counted {count} in {readings} readings")
        expect(ours == row[2], f"point {i}: {ours!r} by PyCifRW, {row[2]!r} by gemmi")
    refl = block.find("_refln_", ["index_h", "index_k", "index_l", "F_squared_calc", "d_spacing"])
    seen["profile_cif_F2"] = {(int(r[0]), int(r[1]), int(r[2])): float(r[3]) for r in refl}
    expect(len(seen["profile_cif_F2"]) == len(refl) == len(cif["_refln_index_h"]) > 0, "reflection list")
    # The reflections of the measured range, which the reflection files list.
    top = float(block.find_value("_pd_proc_2theta_range_max"))
    seen["measured_reflections"] = {(int(r[0]), int(r[1]), int(r[2])) for r in refl
                                    if 2 * math.degrees(math.asin(job["lambda"] / (2 * float(r[4])))) <= top}


def check_shelx_ins(path, job, seen):
    ins = read_shelx_ins(path)
    # The factor of the HKLF 3 file's F and sigma(F), named in the title when it is not 1.
    m = re.search(r"\(HKLF 3 F and sigma\(F\) x (\d+)\)$", " ".join(ins["title"]))
    seen["shelx_factor"] = int(m.group(1)) if m else 1
    order = [k for k in ins["order"] if k in ("TITL", "CELL", "ZERR", "LATT", "SYMM", "SFAC", "UNIT", "FVAR", "HKLF")]
    expect(order == sorted(order, key="TITL CELL ZERR LATT SYMM SFAC UNIT FVAR HKLF".split().index),
           f"instructions in the order {order}")
    cell = [float(v) for v in ins["CELL"]]
    near(cell[0], job["lambda"], 1e-4, "CELL wavelength")
    for got, want in zip(cell[1:], job["cell"]):
        near(got, want, 1e-4, "CELL")
    # LATT and SYMM as SHELX expands them: centring translations, inversion when LATT > 0.
    latt = int(ins["LATT"][0])
    centring = {1: ["x,y,z"], 2: ["x,y,z", "x+1/2,y+1/2,z+1/2"], 3: ["x,y,z", "x+2/3,y+1/3,z+1/3", "x+1/3,y+2/3,z+2/3"],
                4: ["x,y,z", "x,y+1/2,z+1/2", "x+1/2,y,z+1/2", "x+1/2,y+1/2,z"], 5: ["x,y,z", "x,y+1/2,z+1/2"],
                6: ["x,y,z", "x+1/2,y,z+1/2"], 7: ["x,y,z", "x+1/2,y+1/2,z"]}[abs(latt)]
    ops = set()
    for s in ["x,y,z"] + [t.lower() for t in ins["symm"]]:
        for c in centring:
            for inv in (["x,y,z", "-x,-y,-z"] if latt > 0 else ["x,y,z"]):
                ops.add((gemmi.Op(c) * gemmi.Op(inv) * gemmi.Op(s)).wrap().triplet())
    expect(sorted(ops) == group_triplets(job["group"].operations()), f"LATT {latt} and SYMM give {len(ops)} operators")
    sfac = [s.upper() for s in ins["SFAC"]]
    unit = [int(float(u)) for u in ins["UNIT"]]
    content = {}
    for a in job["atoms"]:
        content[a["type"]] = content.get(a["type"], 0) + a["occ"] * job["multip"]
    expect(sfac == list(content), f"SFAC {sfac}")
    expect(unit == [round(content[s]) for s in sfac], f"UNIT {unit}, cell content {content}")
    z = int(ins["ZERR"][0])
    expect(unit == [z * job["formula"][s] for s in sfac], f"ZERR Z = {z} with UNIT {unit}")
    expect(len(ins["atoms"]) == len(job["atoms"]), f"{len(ins['atoms'])} atoms read")
    for r, a in zip(ins["atoms"], job["atoms"]):
        expect(r[0] == a["label"] and sfac[int(r[1]) - 1] == a["type"], f"atom {r[:2]}")
        for k in range(3):
            near(float(r[2 + k]), a["xyz"][k], 0.6e-5, f"{a['label']} x{k + 1}")
        # 10 + value: a fixed site occupation, the control file's (the first atom is full).
        near(float(r[5]) - 10, a["occ"], 0.6e-5, f"{a['label']} sof")
        near(float(r[6]), a["biso"] / (8 * math.pi ** 2), 0.6e-5, f"{a['label']} Uiso")


def check_shelx_hkl(path, job, seen):
    """HKLF 3: h, k, l, F, sigma(F) in 3I4,2F8.2, read to the end of the file."""
    fields = fortran_fields("(3I4,2F8.2)")
    rows = [read_fortran(l, fields) for l in open(path).read().splitlines() if l.strip()]
    rows = rows[:next((i for i, r in enumerate(rows) if r[:3] == [0, 0, 0]), len(rows))]
    F2 = seen["profile_cif_F2"]
    expect({tuple(r[:3]) for r in rows} == seen["measured_reflections"] and len(rows) == len(seen["measured_reflections"]),
           "not the reflections of the profile CIF in the measured range")
    expect(all(r[3] >= 0 and r[4] >= 0 for r in rows), "negative F or sigma")
    # Neutron moduli (units of 1e-12 cm) are scaled by the factor the title names, a power of 10:
    # the smallest that gives every sigma(F) three significant figures in its F8.2 column, unless
    # ten times it would fill the column to its first character (a reader that splits on blanks
    # must find five fields).  No sigma(F) reads as 0, which a reader would take for infinite weight.
    factor = seen["shelx_factor"]
    expect(factor > 1 and math.log10(factor).is_integer(), f"neutron moduli scaled by {factor}")
    small, large = min(r[4] for r in rows), max(max(r[3], r[4]) for r in rows)
    expect(small >= 1.0 or large * 10 > 9999.99, f"x {factor}: sigma(F) down to {small}, F up to {large}")
    expect(large <= 9999.99, f"x {factor}: F up to {large} fills its F8.2 field")
    expect(all(len(l.split()) == 5 for l in open(path).read().splitlines() if l.strip()), "rows that do not split in five")
    expect(small / 10 < 1.0 or factor == 1, f"x {factor}: a smaller factor would do")
    expect(small > 0.0, f"sigma(F) 0.00: {[tuple(r[:3]) for r in rows if r[4] == 0]}")
    # sigma(F) = sigma(F^2) / (2 F), with sigma(F^2) of the same reflection in the reflection file
    # of the run; near F = 0, where that grows without bound, sqrt(sigma(F^2)), its value at F = 0.
    sigma_F2 = seen["hkl_sigma_F2"]
    sigma_of = lambda F, s2: factor * (min(s2 / (2 * F), math.sqrt(s2)) if F > 0 else math.sqrt(s2))
    for r in rows:
        F, s2 = r[3] / factor, sigma_F2[tuple(r[:3])]
        # sigma(F^2) is read in F14.4: within 0.00005 of the value the program used.
        lo, hi = sigma_of(F, max(s2 - 5e-5, 0.0)), sigma_of(F, s2 + 5e-5)
        expect(lo * 0.99 - 0.0051 <= r[4] <= hi * 1.01 + 0.0051,
               f"{tuple(r[:3])}: sigma(F) {r[4]}, {lo:.4f} to {hi:.4f} from sigma(F^2) {s2} at F {F}")
    # Observed against calculated moduli: the refinement's agreement, not a misread column.
    r_f = sum(abs(r[3] / factor - math.sqrt(F2[tuple(r[:3])])) for r in rows) / sum(r[3] / factor for r in rows)
    expect(r_f < 0.1, f"R(F) {r_f:.3f} between F here and F^2 of the profile CIF")


def check_format_hkl(path, job, seen):
    """The reflection file with a format line: title, space group and cell, the format, the
    wavelength, then rows read by that format."""
    lines = open(path).read().splitlines()
    m = re.match(r"!  SPGR: (.*);  CELL:(.*)", lines[1])
    expect(m is not None and m.group(1) == job["spg"], f"space-group line {lines[1]!r}")
    for got, want in zip(m.group(2).split(), job["cell"]):
        near(float(got), want, 1e-5, "cell")
    fields = fortran_fields(lines[2])
    near(float(lines[3].split()[0]), job["lambda"], 1e-4, "wavelength")
    rows = [l for l in lines[4:] if l.strip()]
    F2 = seen["profile_cif_F2"]
    expect(len(rows) == len(seen["measured_reflections"]),
           f"{len(rows)} rows, {len(seen['measured_reflections'])} reflections in the measured range of the profile CIF")
    for l in rows:
        v = read_fortran(l, fields)
        hkl = tuple(v[:3])
        # What the declared format reads is what the row holds.
        expect([float(x) for x in l.split()] == [float(x) for x in v[:6]], f"format {lines[2]} misreads {l!r}")
        expect(hkl in seen["measured_reflections"], f"{hkl} is not in the profile CIF's measured range")
        near(v[3], F2[hkl], 1e-4, f"F^2 of {hkl}")
        expect(v[4] >= 0, f"sigma of {hkl}")
        seen.setdefault("hkl_sigma_F2", {})[hkl] = v[4]


def check_vesta_scene(path, job, seen):
    """The files a scene imports (the line after IMPORT_STRUCTURE, and the grid lines after
    IMPORT_DENSITY up to the next blank line) are files the run wrote."""
    lines = open(path).read().splitlines()
    d = os.path.dirname(path)
    i = lines.index("IMPORT_STRUCTURE")
    expect(os.path.isfile(os.path.join(d, lines[i + 1].strip())), f"imported structure {lines[i + 1]!r} not written")
    i = lines.index("IMPORT_DENSITY 1") + 1
    while i < len(lines) and lines[i].strip():
        name = lines[i].split(maxsplit=1)[1]
        expect(os.path.isfile(os.path.join(d, name)), f"imported grid {name!r} not written")
        i += 1


def check_magnetic_cif(path, job, seen):
    """Syntax, cell and magnetic symmetry (the atoms are the writer's own tests')."""
    doc = gemmi_blocks(path)
    # One block: readers of magnetic CIF take the first block for the structure.
    expect(len(doc) == 1, f"{len(doc)} data blocks: {[b.name for b in doc]}")
    block = doc[0]
    cif = pycifrw_blocks(path)[block.name]
    m = job["magnetic"]
    expect(gemmi.cif.as_string(block.find_value("_space_group_magn.name_BNS")) == cif["_space_group_magn.name_BNS"]
           == m["bns"], f"BNS symbol {cif['_space_group_magn.name_BNS']!r}")
    expect(block.find_value("_space_group_magn.number_BNS") == m["number"], "BNS number")
    for k, tag in enumerate(("_cell_length_a", "_cell_length_b", "_cell_length_c", "_cell_angle_alpha",
                             "_cell_angle_beta", "_cell_angle_gamma")):
        near(cif_number(block.find_value(tag))[0], job["cell"][k], 1e-4, tag)
    ops = {}
    for text in block.find_loop("_space_group_symop_magn_operation.xyz"):
        *xyz, theta = gemmi.cif.as_string(text).split(",")
        ops[gemmi.Op(",".join(xyz)).wrap().triplet()] = int(theta)
    expect(sorted(ops) == group_triplets(job["group"].operations()), "operators: not those of the parent group")
    for a in ops:  # a group: closed under products, time inversions multiplying
        for b in ops:
            ab = (gemmi.Op(a) * gemmi.Op(b)).wrap().triplet()
            expect(ops.get(ab) == ops[a] * ops[b], f"{a} x {b} = {ab} with time inversion {ops.get(ab)}")
    for triplet, theta in m["elements"].items():
        got = ops[gemmi.Op(triplet).wrap().triplet()]
        expect(got == theta, f"{triplet}: time inversion {got} written, {theta} in {m['bns']}")
    labels = list(cif["_atom_site_moment.label"])
    for label, moment in m["moments"].items():
        i = labels.index(label)
        for k, axis in enumerate("xyz"):
            near(cif_number(cif["_atom_site_moment.crystalaxis_" + axis][i])[0], moment[k], 1e-4, f"{label} m{axis}")


# ---- the atoms in the cell, as each reader rebuilds them ------------------------------------

def xyz_operator(text):
    """An operator text such as '-x+1/4,y+3/4,z' as a function of a fractional position."""
    rows = []
    for part in text.lower().replace(" ", "").split(","):
        coef, shift = [0.0, 0.0, 0.0], 0.0
        for sign, number, axis in re.findall(r"([+-]?)(\d+(?:/\d+)?|\d*\.\d+)?\*?([xyz]?)", part):
            if not number and not axis:
                continue
            value = 1.0 if not number else (float(number.split("/")[0]) / float(number.split("/")[1])
                                            if "/" in number else float(number))
            value = -value if sign == "-" else value
            if axis:
                coef["xyz".index(axis)] += value
            else:
                shift += value
        rows.append((coef, shift))
    expect(len(rows) == 3, f"operator {text!r}")
    return lambda p: [sum(c * q for c, q in zip(coef, p)) + t for coef, t in rows]


def cell_content(sites, tol=2e-4):
    """Sorted (element, x, y, z) reduced to [0, 1), equal positions of one element counted once."""
    kept = []
    for element, p in sites:
        r = [v % 1.0 for v in p]
        r = [0.0 if v > 1 - tol else v for v in r]
        if not any(e == element and all(min(abs(a - b), 1 - abs(a - b)) < tol for a, b in zip(q, r)) for e, q in kept):
            kept.append((element, r))
    return sorted((e, round(q[0], 3), round(q[1], 3), round(q[2], 3)) for e, q in kept), kept


def same_cell_content(got, want, who, tol=2e-4):
    """The same count per element and the same positions modulo the lattice."""
    count = lambda c: {e: sum(1 for f, _ in c if f == e) for e, _ in c}
    expect(count(got) == count(want), f"{who}: {count(got)} in the cell, {count(want)} expected")
    for e, q in want:
        expect(any(f == e and all(min(abs(a - b) % 1, 1 - abs(a - b) % 1) < tol for a, b in zip(p, q)) for f, p in got),
               f"{who}: no {e} at {q}")


def reference_content(phase):
    """The control file's atoms expanded by cctbx in the setting its symbol names."""
    group = sgtbx.space_group_info(phase["spg"]).group()
    return cell_content([(el, list(op * tuple(xyz))) for _, el, xyz in phase["atoms"] for op in group.all_ops()])[1]


def structure_blocks(path):
    return [b for b in gemmi_blocks(path) if b.find_value("_cell_length_a")]


def check_formula_unit(block, small, who):
    """Z, the sum formula and its weight of a structure block against the cell gemmi builds: Z is
    the multiplicity of the first site (the formula unit the composition listing takes as full),
    Z times the formula the cell content, the weight the formula's by gemmi's atomic weights."""
    z_text = gemmi.cif.as_string(block.find_value("_cell_formula_units_Z"))
    expect(z_text.isdigit(), f"{who}: Z {z_text!r}")
    z = int(z_text)
    sites = small.get_all_unit_cell_sites()
    first = small.sites[0].label
    expect(z == sum(1 for site in sites if site.label == first), f"{who}: Z {z}, the first site {first} has "
           f"{sum(1 for site in sites if site.label == first)} positions")
    formula = {}
    for item in gemmi.cif.as_string(block.find_value("_chemical_formula_sum")).split():
        m = re.fullmatch(r"([A-Z][a-z]?)(\d*(?:\.\d+)?)", item)
        expect(m is not None, f"{who}: formula item {item!r}")
        formula[m.group(1)] = float(m.group(2) or 1)
    content = {}
    for site in sites:
        content[site.element.name] = content.get(site.element.name, 0.0) + site.occ
    expect(set(formula) == set(content), f"{who}: formula {formula}, cell content {content}")
    for e, count in content.items():
        near(z * formula[e], count, 2e-3 * count + 1e-3, f"{who}: Z x {e}")
    weight = block.find_value("_chemical_formula_weight")
    if weight is not None:  # the full CIF; the simple one has no chemical data
        near(float(weight), sum(n * gemmi.Element(e).weight for e, n in formula.items()), 0.011 + 1e-4 * float(weight),
             f"{who}: formula weight")


def check_cell_atoms(path, job, seen):
    """Every structure CIF the job wrote: gemmi, the operators read with PyCifRW and cctbx rebuild
    the atoms of each phase in its cell as the control file's symbol and atoms give them; a job of
    one phase writes one data block (a single-structure reader takes it), several phases a global
    block and one block per phase."""
    d = os.path.dirname(path)
    files = sorted(f for f in os.listdir(d) if f.endswith(".cif") and not f.endswith("_prof.cif")
                   and f not in job["given_files"])
    expect(files, "no structure CIF written")
    phases = job["phases"]
    for f in files:
        full = os.path.join(d, f)
        doc = gemmi_blocks(full)
        blocks = structure_blocks(full)
        expect(len(blocks) == len(phases), f"{f}: {len(blocks)} structure blocks for {len(phases)} phases")
        pycif = pycifrw_blocks(full)
        cctbx_structures = iotbx.cif.reader(file_path=full).build_crystal_structures() if any(
            p["atoms"] for p in phases) else {}
        for block, phase in zip(blocks, phases):
            who = f"{f} block {block.name}"
            small = gemmi.make_small_structure_from_block(block)
            want = reference_content(phase)
            got_gemmi = cell_content([(s.element.name, list(s.fract.tolist())) for s in small.get_all_unit_cell_sites()])[1]
            same_cell_content(got_gemmi, want, who + " by gemmi")
            cif = pycif[block.name]
            ops = list(cif["_space_group_symop_operation_xyz"])
            expect(ops == list(cif["_symmetry_equiv_pos_as_xyz"]), f"{who}: the two operator loops differ")
            expect(cif["_space_group_name_H-M_alt"] == cif["_symmetry_space_group_name_H-M"] and
                   cif["_space_group_name_Hall"] == cif["_symmetry_space_group_name_Hall"],
                   f"{who}: the current and older group names differ")
            # A name the group lacks is unknown (?), never empty: readers take '' for P 1.
            for tag in ("_space_group_name_H-M_alt", "_space_group_name_Hall"):
                expect(block.find_value(tag) not in ("''", '""'), f"{who}: {tag} is empty")
            if not phase["atoms"]:
                expect("_atom_site_label" not in cif, f"{who}: atoms in a phase without atoms")
                continue
            labels = list(cif["_atom_site_label"])
            sites = []
            for i, label in enumerate(labels):
                xyz = [cif_number(cif[t][i])[0] for t in ("_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z")]
                element = re.match(r"[A-Za-z]+", cif["_atom_site_type_symbol"][i]).group()
                sites += [(element, xyz_operator(op)(xyz)) for op in ops]
            same_cell_content(cell_content(sites)[1], want, who + " by its operators read with PyCifRW")
            check_formula_unit(block, small, who)
            structure = cctbx_structures[block.name]
            expanded = structure.expand_to_p1()
            got = cell_content([(sc.scattering_type, list(sc.site)) for sc in expanded.scatterers()])[1]
            same_cell_content(got, want, who + " by cctbx")
            if phase.get("counts"):
                count = {e: sum(1 for f2, _ in want if f2 == e) for e, _ in want}
                expect(count == phase["counts"], f"{who}: {count} in the cell, {phase['counts']} expected")
        if len(phases) == 1:
            expect(len(doc) == 1, f"{f}: {len(doc)} data blocks for one phase: {[b.name for b in doc]}")
            gemmi.read_small_structure(full)  # a reader of one structure takes the file
        else:
            expect([b.name for b in doc][0] == "global" and len(doc) == len(phases) + 1, f"{f}: blocks {[b.name for b in doc]}")


def setting_job(title, symbol, cell, atoms):
    """A calculated neutron pattern of one phase, every atom fully occupying its site: the control
    file's occupancy is the site's share m / M of the general position, from cctbx."""
    symmetry = crystal.symmetry(unit_cell=cell, space_group_info=sgtbx.space_group_info(symbol))
    special = symmetry.special_position_settings()
    order = symmetry.space_group().order_z()
    lines = [f"COMM {title}: calculated neutron pattern",
             "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut",
             "   3   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0", "!",
             "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana",
             "   0   0   1   0   0   0   0   0   0   0   0  -1   0   0   0   0   0", "!",
             "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1",
             " 1.540000 1.540000  0.00000   80.000 12.0000  0.0000  0.0000   60.00    0.0000  0.0000", "!",
             "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0",
             "  1  0.10  1.00  1.00  1.00  1.00    10.0000   0.050000   120.0000   0.000   0.000", "!", "!",
             "       0    !Number of refined parameters", "!",
             "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1",
             "  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0",
             "!   Background coefficients/codes  for Pattern#  1  (Polynomial of 6th degree)",
             "     100.000       0.000       0.000       0.000       0.000       0.000",
             "        0.00        0.00        0.00        0.00        0.00        0.00",
             "!" + "-" * 79, "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00", "!" + "-" * 79,
             title.split()[0], "!", "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More",
             f"{len(atoms):4d}   0   0 0.0 0.0 1.0   0   0   0   0   0          0.000   0   5   0", "!",
             f"{symbol:<25s}<--Space group symbol",
             "!Atom   Typ      X         Y         Z       Biso      Occ     In Fin N_t Spc /Codes"]
    for label, element, xyz in atoms:
        occ = special.site_symmetry(xyz).multiplicity() / order
        lines += [f"{label:<7s}{element.upper():<5s}" + "".join(f"{v:10.5f}" for v in xyz) + f"{0.5:10.5f}{occ:10.5f}"
                  + "   0   0   0    0", "                  0.00      0.00      0.00      0.00      0.00"]
    lines += ["!-------> Profile Parameters for Pattern #  1",
              "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model",
              "  0.10000E+01   0.10000   0.00000   0.00000   0.00000   0.00000       0",
              "     0.00000     0.000     0.000     0.000     0.000     0.000",
              "!       U         V          W           X           Y        GauSiz   LorSiz Size-Model",
              "   0.200000  -0.300000   0.200000   0.000000   0.000000   0.000000   0.000000    0",
              "      0.000      0.000      0.000      0.000      0.000      0.000      0.000",
              "!     a          b         c        alpha      beta       gamma      #Cell Info",
              "".join(f"{v:11.6f}" for v in cell), "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000",
              "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4",
              "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000",
              "     0.00     0.00     0.00     0.00     0.00     0.00",
              "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "     10.000      120.000       1"]
    return "\n".join(lines) + "\n"


# Groups in each kind of setting that a symbol alone may not tell: the readers must build the
# group the control file names, not the default setting of its Hermann-Mauguin name.
SETTINGS = {
    # The second origin of F d d d; the first would put 16 Cu and 8 Cr in the cell.
    "cucr2o4_fddd2": ("CuCr2O4 in F d d d origin choice 2", "F d d d :2", (7.71, 8.53, 7.72, 90, 90, 90),
                      [("Cu1", "Cu", (0.125, 0.125, 0.125)), ("Cr1", "Cr", (0.5, 0.5, 0.5)),
                       ("O1", "O", (0.26, 0.265, 0.255))], {"Cu": 8, "Cr": 16, "O": 32}),
    "corundum_rhombohedral": ("Al2O3 in R -3 c on rhombohedral axes", "R -3 c :R", (5.128, 5.128, 5.128, 55.28, 55.28, 55.28),
                              [("Al1", "Al", (0.3522, 0.3522, 0.3522)), ("O1", "O", (0.5561, -0.0561, 0.25))],
                              {"Al": 4, "O": 6}),
    "corundum_hexagonal": ("Al2O3 in R -3 c on hexagonal axes", "R -3 c", (4.759, 4.759, 12.991, 90, 90, 120),
                           [("Al1", "Al", (0.0, 0.0, 0.3522)), ("O1", "O", (0.3064, 0.0, 0.25))], {"Al": 12, "O": 18}),
    "cuo_i2a": ("CuO in I 1 2/a 1, cell choice 3 of C 2/c", "I 1 2/a 1", (4.25, 3.42, 5.13, 90, 99.5, 90),
                [("Cu1", "Cu", (0.25, 0.25, 0.25)), ("O1", "O", (0.25, 0.5816, 0.0))], {"Cu": 4, "O": 4}),
    "lamno3_pbnm": ("LaMnO3 in P b n m, the cab setting of P n m a", "P b n m", (5.54, 5.75, 7.70, 90, 90, 90),
                    [("La1", "La", (0.993, 0.049, 0.25)), ("Mn1", "Mn", (0.5, 0.0, 0.0)),
                     ("O1", "O", (0.073, 0.486, 0.25)), ("O2", "O", (0.725, 0.309, 0.039))],
                    {"La": 4, "Mn": 4, "O": 12}),
}

# Every bundled job, its structure CIF switched on (Rpa -1).
EXAMPLES = {
    "cuo_neutron": "cuo_neutron.dat", "cuo_xray": "cuo_xray.dat", "lab6": "NIST660CBI.gsas",
    "lamno3_magnetic": "LaMnO3_50k.gsas", "nac_caf2_tof": "PG3_22048.gsa", "nacl": "nacl.dat",
    "pbso4_cwn": "PBSO4.CWN", "pbso4_xra": "PBSO4.XRA", "pbso4_joint": None, "perovskite_k100": "perovskite_k100.dat",
    "nac_caf2_joint": None, "cuo_sxtal": "cuo_sxtal.int", "lamno3_magnetic_group": "LaMnO3_50k.gsas",
    "lamno3_magnetic_ops": "LaMnO3_50k.gsas", "perovskite_k100_group": "perovskite_k100.dat",
    "cuo_series": "cuo_t1.dat",
}  # aminoquinoline_rb.pcr starts from the annealing's solution, which its own test hands it

# ---- a single-crystal refinement: reflections that cctbx calculates --------------------------

PBSO4_ATOMS = [("Pb", "Pb", (0.1875, 0.25, 0.167), 1.3), ("S", "S", (0.063, 0.25, 0.684), 0.5),
               ("O1", "O", (-0.095, 0.25, 0.595), 1.7), ("O2", "O", (0.194, 0.25, 0.543), 1.2),
               ("O3", "O", (0.081, 0.027, 0.809), 1.3)]
THRESHOLD = 3.0  # RMub: an observation counts when F^2 >= 3 sigma(F^2)


def single_crystal_data():
    """Neutron F^2 of PbSO4 to d = 1 A by cctbx (Sears lengths in fm, so / 100 in units of 1e-24 cm^2),
    each changed by up to 4 % in a fixed pattern, sigma 3 % + 0.05: the weakest fall below the
    threshold."""
    from cctbx import xray
    from cctbx.array_family import flex
    symmetry = crystal.symmetry(unit_cell=(8.479, 5.398, 6.958, 90, 90, 90), space_group_symbol="P n m a")
    sites = flex.xray_scatterer([xray.scatterer(label=l, site=x, u=b / (8 * math.pi ** 2), scattering_type=t)
                                 for l, t, x, b in PBSO4_ATOMS])
    structure = xray.structure(crystal_symmetry=symmetry, scatterers=sites)
    structure.scattering_type_registry(table="neutron")
    intensities = structure.structure_factors(d_min=1.0, algorithm="direct").f_calc().intensities()
    lines = ["PbSO4 neutron F^2 calculated by cctbx", "(3i4,2f13.4,i3,4f8.4)", "!  Lambda  Itypdata  iPow",
             "  1.1000       0       0"]
    for (h, k, l), v in zip(intensities.indices(), intensities.data()):
        F2 = v / 100 * (1 + 0.04 * math.sin(1.3 * h + 2.1 * k + 0.7 * l))
        lines.append(f"{h:4d}{k:4d}{l:4d}{F2:13.4f}{0.03 * F2 + 0.05:13.4f}  1")
    return "\n".join(lines) + "\n"


def single_crystal_job():
    """Scale and the x of Pb refined (Pb started 0.001 off) against the integrated intensities."""
    lines = ["COMM PbSO4 single crystal, neutron F^2",
             "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut",
             "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0", "!",
             "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana",
             "   0   0   1   0   1   0   0   0   0   0   0  -1   0   1   2   0   0", "!",
             "!NCY  Eps  R_at  R_an  R_pr  R_gl", "  5  0.10  1.00  1.00  1.00  1.00", "!",
             "       2    !Number of refined parameters",
             "!" + "-" * 79, "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00", "!" + "-" * 79,
             "PbSO4", "!", "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More",
             "   5   0   0 0.0 0.0 1.0   0   4   0   0   0          0.000   0   0   1", "!",
             "!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains",
             f"   0   0   0   0   0   0  0.0000  1.0000{THRESHOLD:8.4f}  0.0000    1      0      0      0", "!",
             "P n m a                  <--Space group symbol",
             "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes"]
    for label, element, xyz, b in PBSO4_ATOMS:
        x = (xyz[0] - 0.001 if label == "Pb" else xyz[0], xyz[1], xyz[2])
        occ = 1.0 if label == "O3" else 0.5
        lines += [f"{label:<7s}{element.upper():<5s}" + "".join(f"{v:9.5f}" for v in x) + f"{b:9.5f}{occ:10.5f}"
                  + "   0   0   0    0", "                 21.00     0.00     0.00     0.00      0.00" if label == "Pb"
                  else "                  0.00     0.00     0.00     0.00      0.00"]
    lines += ["!-------> Scale, Extinction and  Cell Parameters for Pattern #  1", "!  Scale Factors ",
              "!   Sc1        Sc2         Sc3         Sc4         Sc5         Sc6",
              "   0.500       0.000       0.000       0.000       0.000       0.000",
              "       11.00        0.00        0.00        0.00        0.00        0.00", "!  Extinction Parameters ",
              "! Ext1       Ext2       Ext3       Ext4       Ext5       Ext6       Ext7   Ext-Model",
              "  0.000      0.000      0.000      0.000      0.000      0.000      0.000      0",
              "       0.00       0.00       0.00       0.00       0.00       0.00       0.00",
              "!     a          b         c        alpha      beta       gamma      #Cell Info",
              "   8.479000   5.398000   6.958000  90.000000  90.000000  90.000000",
              "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000",
              "! x-Lambda/2  +          Not yet used parameters",
              "     0.00000     0.00000     0.00000     0.00000     0.00000",
              "        0.00        0.00        0.00        0.00        0.00"]
    return "\n".join(lines) + "\n"


def check_single_crystal_cif(path, job, seen):
    """The refinement items of a single-crystal CIF against the final listing's figures and
    against the same figures worked out again from the listed reflections: R(F) and wR(F^2) over
    the observations above the threshold, the goodness of fit sqrt(chi2), the counts."""
    out = open(os.path.join(os.path.dirname(path), "pbso4_sx.out")).read().splitlines()
    # The last listing of the phase's figures (the final pass).
    figure = lambda head: float([l for l in out if l.startswith(head)][-1].split(":")[1])
    rf, rf2w, chi2 = figure(" =>    RF  -factor :"), figure(" =>    RF2w-factor :"), figure(" =>    Chi2(Intens):")
    n_eff = int([l for l in out if l.startswith(" =>  N_eff Reflect.:")][-1].split(":")[1].split()[0])
    # The final reflection table: h k l ivk cod F2obs F2cal ... , " Excl" on the rows that do not count.
    head = max(i for i, l in enumerate(out) if l.startswith("   h   k   l ivk   cod      F2obs"))
    rows, excluded = [], 0
    for l in out[head + 1:]:
        w = l.split()
        if len(w) < 7 or not all(re.fullmatch(r"-?\d+", v) for v in w[:5]):
            break
        if " Excl" in l:
            excluded += 1
        else:
            rows.append((tuple(int(v) for v in w[:3]), float(w[5]), float(w[6])))
    sigma = {}
    for l in open(os.path.join(os.path.dirname(path), "sxtal.int")).read().splitlines()[4:]:
        sigma[(int(l[0:4]), int(l[4:8]), int(l[8:12]))] = float(l[25:38])
    expect(len(rows) == n_eff and excluded > 0, f"{len(rows)} counted rows and {excluded} excluded, N_eff {n_eff}")
    # Recomputed over the counted rows: R(F), wR(F^2) and chi2 with w = 1 / sigma^2 (two parameters).
    r_f = sum(abs(math.sqrt(o) - math.sqrt(c)) for _, o, c in rows) / sum(math.sqrt(o) for _, o, c in rows)
    near(r_f * 100, rf, 0.01 + 0.002 * rf, "R(F) from the listed reflections against the listing's RF")
    wd2 = sum(((o - c) / sigma[hkl]) ** 2 for hkl, o, c in rows)
    near(100 * math.sqrt(wd2 / sum((o / sigma[hkl]) ** 2 for hkl, o, c in rows)), rf2w, 0.01 + 0.002 * rf2w,
         "wR(F^2) from the listed reflections against the listing's RF2w")
    near(wd2 / (len(rows) - 2), chi2, 0.002 + 0.002 * chi2, "chi2 from the listed reflections")
    doc = gemmi_blocks(path)
    expect(len(doc) == 1, f"{len(doc)} data blocks")
    block = doc[0]
    cif = pycifrw_blocks(path)[block.name]
    value = lambda tag: (gemmi.cif.as_string(block.find_value(tag)), cif[tag])
    for tag, want, tol in (("_refine_ls_R_factor_gt", rf / 100, 5.1e-5), ("_refine_ls_wR_factor_ref", rf2w / 100, 5.1e-5),
                           ("_refine_ls_goodness_of_fit_ref", math.sqrt(chi2), 5.1e-4 + 0.001 * math.sqrt(chi2))):
        g, p = value(tag)
        expect(g == p, f"{tag}: {g!r} by gemmi, {p!r} by PyCifRW")
        near(float(g), want, tol, tag)
    for tag, want in (("_reflns_number_gt", n_eff), ("_refine_ls_number_reflns", n_eff),
                      ("_reflns_number_total", n_eff + excluded), ("_refine_ls_number_parameters", 2)):
        g, p = value(tag)
        expect(g == p and int(g) == want, f"{tag}: {g!r}, {want} expected")
    g, p = value("_reflns_threshold_expression")
    expect(g == p == f"F^2^>={THRESHOLD:.2f}\\s(F^2^)", f"threshold {g!r}")
    # The refinement found the structure cctbx's reflections came from.
    x = cif_number(cif["_atom_site_fract_x"][list(cif["_atom_site_label"]).index("Pb")])[0]
    near(x, 0.1875, 2e-4, "Pb x refined")


def check_single_crystal_shelx(path, job, seen):
    """The HKLF 3 rows of the single-crystal job against its own data file: F = sqrt(F^2) and
    sigma(F) = sigma(F^2) / (2 F), bounded by sqrt(sigma(F^2)), its value at F = 0 (the scale
    refines to 1), both times the factor the .ins title names; no sigma(F) reads as 0."""
    d = os.path.dirname(path)
    ins = read_shelx_ins(os.path.join(d, "pbso4_sx.ins"))
    m = re.search(r"\(HKLF 3 F and sigma\(F\) x (\d+)\)$", " ".join(ins["title"]))
    factor = int(m.group(1)) if m else 1
    expect(factor > 1, "the neutron moduli are not scaled")
    data = {}
    for l in open(os.path.join(d, "sxtal.int")).read().splitlines()[4:]:
        data[(int(l[0:4]), int(l[4:8]), int(l[8:12]))] = (float(l[12:25]), float(l[25:38]))
    fields = fortran_fields("(3I4,2F8.2)")
    lines = open(path).read().splitlines()
    rows = [read_fortran(l, fields) for l in lines if l.strip()]  # a SHELX file holds rows only
    expect(len(rows) > 100, f"{len(rows)} rows")
    # cctbx reads it as SHELX programs do, every row.
    from iotbx import reflection_file_reader
    symmetry = crystal.symmetry(unit_cell=(8.479, 5.398, 6.958, 90, 90, 90), space_group_symbol="P n m a")
    arrays = reflection_file_reader.any_reflection_file(path + "=hklf3").as_miller_arrays(crystal_symmetry=symmetry)
    expect(len(arrays) == 1 and arrays[0].size() == len(rows), f"cctbx reads {[a.size() for a in arrays]} of {len(rows)} rows")
    for (h, k, l), F in zip(arrays[0].indices(), arrays[0].data()):
        expect(any(r[:3] == [h, k, l] and abs(r[3] - F) < 0.006 for r in rows), f"cctbx reads {(h, k, l)} F {F}")
    weak = 0
    for r in rows:
        F2, s2 = data[tuple(r[:3])]
        F = math.sqrt(max(F2, 0.0))
        want = math.sqrt(s2) if F == 0 else min(s2 / (2 * F), math.sqrt(s2))
        weak += want == math.sqrt(s2)
        near(r[3] / factor, F, 0.01 * F + 0.51 / factor, f"{tuple(r[:3])} F")
        near(r[4] / factor, want, 0.01 * want + 0.51 / factor, f"{tuple(r[:3])} sigma(F)")
        expect(r[4] > 0, f"{tuple(r[:3])}: sigma(F) 0")
    expect(weak > 0, "no reflection near F = 0")
def check_single_crystal_hkl(path, job, seen):
    """The reflection list of the single-crystal job (Hkl 1): every observation of the data file
    with its F^2 and sigma, the calculated F^2 and the excluded mark of the final listing, and
    sin(theta)/lambda from the cell."""
    d = os.path.dirname(path)
    data = {}
    for l in open(os.path.join(d, "sxtal.int")).read().splitlines()[4:]:
        data[(int(l[0:4]), int(l[4:8]), int(l[8:12]))] = (float(l[12:25]), float(l[25:38]))
    out = open(os.path.join(d, "pbso4_sx.out")).read().splitlines()
    head = max(i for i, l in enumerate(out) if l.startswith("   h   k   l ivk   cod      F2obs"))
    listed = {}
    for l in out[head + 1:]:
        w = l.split()
        if len(w) < 7 or not all(re.fullmatch(r"-?\d+", v) for v in w[:5]):
            break
        listed[tuple(int(v) for v in w[:3])] = (float(w[6]), " Excl" in l)
    lines = open(path).read().splitlines()
    expect(lines[0].startswith(" Pattern#  1 Phase No.:  1 PbSO4") and lines[1].startswith("!  SPGR: P n m a;  CELL:"),
           f"head {lines[:2]}")
    cell = crystal.symmetry(unit_cell=(8.479, 5.398, 6.958, 90, 90, 90), space_group_symbol="P n m a").unit_cell()
    rows = lines[3:]
    expect(len(rows) == len(data) == len(listed), f"{len(rows)} rows, {len(data)} observations, {len(listed)} listed")
    for l in rows:
        w = l.split()
        hkl = tuple(int(v) for v in w[:3])
        F2, s2 = data[hkl]
        near(float(w[5]), F2, 5.1e-5 + 1e-6 * F2, f"{hkl} F2obs")
        near(float(w[7]), s2, 5.1e-5 + 1e-6 * s2, f"{hkl} sigma")
        near(float(w[6]), listed[hkl][0], 5.1e-5 + 1e-6 * F2, f"{hkl} F2cal against the listing")
        near(float(w[8]), 0.5 / cell.d(hkl), 1e-5, f"{hkl} sin(theta)/lambda")
        expect(("Excl" in l) == listed[hkl][1], f"{hkl}: excluded mark")


# ---- one structure on both axis systems of a rhombohedral group ------------------------------

DELAFOSSITE_A, DELAFOSSITE_C, DELAFOSSITE_Z = 3.0351, 17.166, 0.1066
_AR = math.sqrt(DELAFOSSITE_A ** 2 / 3 + DELAFOSSITE_C ** 2 / 9)
_ALPHA = math.degrees(math.acos((2 * DELAFOSSITE_C ** 2 - 3 * DELAFOSSITE_A ** 2) /
                                (2 * DELAFOSSITE_C ** 2 + 6 * DELAFOSSITE_A ** 2)))
# CuFeO2 on hexagonal axes (Cu 3a, Fe 3b, O 6c) and the same crystal on rhombohedral axes, whose
# cell holds one third of the atoms: (0, 0, z) hexagonal is (z, z, z) rhombohedral.
DELAFOSSITE = [("CuFeO2_hex", "R -3 m", (DELAFOSSITE_A, DELAFOSSITE_A, DELAFOSSITE_C, 90, 90, 120),
                [("Cu1", "Cu", (0, 0, 0)), ("Fe1", "Fe", (0, 0, 0.5)), ("O1", "O", (0, 0, DELAFOSSITE_Z))]),
               ("CuFeO2_rho", "R -3 m:R", (_AR, _AR, _AR, _ALPHA, _ALPHA, _ALPHA),
                [("Cu1", "Cu", (0, 0, 0)), ("Fe1", "Fe", (0.5, 0.5, 0.5)),
                 ("O1", "O", (DELAFOSSITE_Z,) * 3)])]
HEX_SCALE = 200.0  # of the calculated pattern; the mixture holds half of it on each axis system


def delafossite_job(job_code, phases, scales, codes, data_line="0"):
    """A neutron pattern of the phases (calculated when Job is 3, refined against job.dat when
    Job is 1), with the given scales and their codewords; every switch of the exchange files on."""
    lines = [f"COMM CuFeO2 on {len(phases)} axis systems",
             "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut",
             f"{job_code:4d}   5{len(phases):4d}   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0", "!",
             "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana",
             f"   0   0   1   0   1   0   0   0   0   0{data_line:>4}  -1   1   4   2   0   0", "!",
             "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1",
             " 1.540000 1.540000  0.00000   80.000 12.0000  0.0000  0.0000   60.00    0.0000  0.0000", "!",
             "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0",
             "  5  0.01  1.00  1.00  1.00  1.00    10.0000   0.050000   120.0000   0.000   0.000", "!", "!",
             f"{sum(1 for c in codes if c):8d}    !Number of refined parameters", "!",
             "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1",
             "  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0",
             "!   Background coefficients/codes  for Pattern#  1  (Polynomial of 6th degree)",
             "     100.000       0.000       0.000       0.000       0.000       0.000",
             "        0.00        0.00        0.00        0.00        0.00        0.00"]
    for n, ((name, symbol, cell, atoms), scale, code) in enumerate(zip(phases, scales, codes), 1):
        symmetry = crystal.symmetry(unit_cell=cell, space_group_info=sgtbx.space_group_info(symbol))
        special, order = symmetry.special_position_settings(), symmetry.space_group().order_z()
        lines += ["!" + "-" * 79, f"!  Data for PHASE number:{n:4d}  ==> Current R_Bragg for Pattern#  1:     0.00",
                  "!" + "-" * 79, name, "!", "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More",
                  f"{len(atoms):4d}   0   0 0.0 0.0 1.0   0   0   0   0   0          0.000   0   5   0", "!",
                  f"{symbol:<25s}<--Space group symbol",
                  "!Atom   Typ      X         Y         Z       Biso      Occ     In Fin N_t Spc /Codes"]
        for label, element, xyz in atoms:
            occ = special.site_symmetry(xyz).multiplicity() / order
            lines += [f"{label:<7s}{element.upper():<5s}" + "".join(f"{v:10.5f}" for v in xyz) + f"{0.5:10.5f}{occ:10.5f}"
                      + "   0   0   0    0", "                  0.00      0.00      0.00      0.00      0.00"]
        lines += ["!-------> Profile Parameters for Pattern #  1",
                  "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model",
                  f"  {scale:.5E}   0.10000   0.00000   0.00000   0.00000   0.00000       0",
                  f"{code:12.2f}     0.000     0.000     0.000     0.000     0.000",
                  "!       U         V          W           X           Y        GauSiz   LorSiz Size-Model",
                  "   0.200000  -0.300000   0.200000   0.000000   0.000000   0.000000   0.000000    0",
                  "      0.000      0.000      0.000      0.000      0.000      0.000      0.000",
                  "!     a          b         c        alpha      beta       gamma      #Cell Info",
                  "".join(f"{v:11.6f}" for v in cell), "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000",
                  "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4",
                  "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000",
                  "     0.00     0.00     0.00     0.00     0.00     0.00"]
    lines += ["!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "     10.000      120.000       1"]
    return "\n".join(lines) + "\n"


def delafossite_data(console, d):
    """The pattern of the hexagonal phase alone (scale HEX_SCALE), calculated by the program in a
    directory of its own and read back from its profile CIF by gemmi, as the data of the mixture:
    half the crystal on each axis system must give it back."""
    calc = os.path.join(d, "calculated")
    os.mkdir(calc)
    open(os.path.join(calc, "hexcalc.pcr"), "w").write(delafossite_job(3, DELAFOSSITE[:1], [HEX_SCALE], [0]))
    run = subprocess.run([console, "hexcalc"], cwd=calc, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                         timeout=300)
    expect(run.returncode == 0, f"the calculated pattern ended with {run.returncode}")
    block = gemmi.cif.read(os.path.join(calc, "hexcalc_prof.cif"))[0]
    counts = [float(v) for v in block.find_loop("_pd_calc_intensity_total")]
    expect(len(counts) == 2201, f"{len(counts)} calculated points")
    lines = ["! CuFeO2 calculated on hexagonal axes", "   10.000    0.050  120.000"]
    lines += ["".join(f"{v:12.3f}" for v in counts[i:i + 10]) for i in range(0, len(counts), 10)]
    open(os.path.join(d, "delafossite.dat"), "w").write("\n".join(lines) + "\n")


def check_axes_fractions(path, job, seen):
    """Half the crystal on each axis system: the scale of the rhombohedral phase refines to
    (V_hex / V_rho)^2 = 9 times the hexagonal one's (intensity = scale x F^2 of a cell, and F of
    the hexagonal cell is three times the primitive one's), the fit gives the data back and the
    weight fractions are 50 / 50 %."""
    out = open(path).read().splitlines()
    fractions = [float(re.search(r"Fract\(%\):\s*([-\d.]+)", l).group(1)) for l in out if "Fract(%):" in l][-2:]
    expect(len(fractions) == 2, f"weight fractions {fractions}")
    for f in fractions:
        near(f, 50.0, 0.02, "weight fraction")
    text = open(job["pcr"]).read().splitlines()
    scales = [float(text[i + 1].split()[0]) for i, l in enumerate(text) if l.startswith("!  Scale ")]
    expect(len(scales) == 2, f"scales {scales} in the rewritten control file")
    near(scales[0], HEX_SCALE / 2, 1e-6, "hexagonal scale (fixed)")
    near(scales[1], 9 * HEX_SCALE / 2, 9 * HEX_SCALE / 2 * 2e-4, "rhombohedral scale refined")
    chi2 = float(re.search(r"R-Factors:.*Chi2:\s*([\d.E+-]+)", [l for l in out if "R-Factors:" in l][-1]).group(1))
    expect(chi2 < 1e-3, f"chi2 {chi2}: the mixture does not give the pattern back")


def check_axes_structure_factors(path, job, seen):
    """F^2 of each phase in the profile CIF against cctbx's direct sum over the structure cctbx
    builds from the structure CIF the run wrote (Sears lengths in fm, so / 100 in units of
    1e-24 cm^2); at the strongest reflections the hexagonal cell's F^2 is nine times the
    rhombohedral one's, its F three times, as the cell holds three times the atoms."""
    from cctbx import miller
    from cctbx.array_family import flex
    d = os.path.dirname(path)
    structures = iotbx.cif.reader(file_path=path).build_crystal_structures()
    blocks = structure_blocks(path)
    expect(len(blocks) == 2, f"{len(blocks)} structure blocks")
    prof = gemmi.cif.read(os.path.join(d, "delafossite_prof.cif"))[0]
    table = prof.find("_", ["refln_index_h", "refln_index_k", "refln_index_l", "pd_refln_phase_id", "refln_F_squared_calc"])
    by_phase = {}
    for r in table:
        by_phase.setdefault(int(r[3]), {})[(int(r[0]), int(r[1]), int(r[2]))] = float(r[4])
    expect(sorted(by_phase) == [1, 2], f"phases {sorted(by_phase)} in the reflection list")
    for n, block in enumerate(blocks, 1):
        structure = structures[block.name]
        structure.scattering_type_registry(table="neutron")
        listed = by_phase[n]
        indices = flex.miller_index(list(listed))
        ms = miller.set(structure.crystal_symmetry(), indices, anomalous_flag=False)
        F = ms.structure_factors_from_scatterers(structure, algorithm="direct").f_calc().data()
        for (hkl, got), f in zip(listed.items(), F):
            want = abs(f) ** 2 / 100
            near(got, want, 2e-3 * want + 2e-3, f"block {block.name} {hkl} F^2")
    hexagonal = sorted(by_phase[1].values(), reverse=True)[:5]
    rhombohedral = sorted(by_phase[2].values(), reverse=True)[:5]
    for h, r in zip(hexagonal, rhombohedral):
        near(h, 9 * r, 2e-3 * h, "a strong F^2 of the hexagonal cell against nine times the rhombohedral one's")


def check_satellite_shelx_hkl(path, job, seen):
    """The SHELX reflection file of a phase with k = (1, 0, 0): cctbx reads every row; each
    reflection of the .hkl list stands under its scattering vector h + k (integral here), none
    under its nuclear index, and no row is 0 0 0, which ends a SHELX file."""
    from iotbx import reflection_file_reader
    lines = [l for l in open(path).read().splitlines() if l.strip()]
    rows = [read_fortran(l, fortran_fields("(3I4,2F8.2)")) for l in lines]
    expect(all(r[:3] != [0, 0, 0] for r in rows), "a 0 0 0 row")
    symmetry = crystal.symmetry(unit_cell=job["cell"], space_group_symbol="P 1")
    arrays = reflection_file_reader.any_reflection_file(path + "=hklf3").as_miller_arrays(crystal_symmetry=symmetry)
    expect(len(arrays) == 1 and arrays[0].size() == len(rows), f"cctbx reads {[a.size() for a in arrays]} of {len(rows)} rows")
    hkl = open(os.path.join(os.path.dirname(path), "perovskite_k100.hkl")).read().splitlines()
    listed, satellites = [], 0
    for l in hkl[3:]:
        w = l.split()
        if len(w) < 9:
            continue
        H = [float(v) for v in w[1:4]]
        expect(all(abs(v - round(v)) < 1e-4 for v in H), f"{l!r}: k = (1, 0, 0) gives integral h + k")
        listed.append(tuple(round(v) for v in H))
        satellites += int(w[0]) == 1
    expect(satellites > 10, f"{satellites} satellites in the list")
    expect([tuple(r[:3]) for r in rows] == listed, "the SHELX rows are not the reflections of the .hkl list, in order")


def check_scaled_hkl(path, job, seen):
    """The reflection list of a pattern whose intensities outgrow their F9.1 columns: each
    phase's heading names the power of ten the intensities are multiplied by, every field keeps
    a blank before it, and Iobs, Icalc and their difference divided by the factor are the values
    of the listing's final reflection table."""
    out = open(os.path.join(os.path.dirname(path), "nac_caf2_tof.out")).read().splitlines()
    head = [i for i, l in enumerate(out) if l.startswith("   No.  Code     H   K   L  Mult     Hw     2theta/TOF      Icalc")]
    listing = {}
    for i in head:  # a later table (the final one) overwrites an earlier one
        for l in out[i + 2:]:
            w = l.split()
            if len(w) < 10 or not all(re.fullmatch(r"-?\d+", v) for v in w[:6]):
                break
            listing[(int(w[2]), int(w[3]), int(w[4]), round(float(w[7]), 2))] = (float(w[9]), float(w[8]))
    lines = open(path).read().splitlines()
    phases = [i for i, l in enumerate(lines) if l.startswith(" Pattern#")]
    expect(len(phases) == 2, f"{len(phases)} phase headings")
    compared = 0
    for n, start in enumerate(phases):
        m = re.search(r"INTENSITIES x (0\.0*1)$", lines[start + 2])
        expect(m is not None, f"phase {n + 1}: the column heading names no factor: {lines[start + 2]!r}")
        factor = float(m.group(1))
        end = phases[n + 1] if n + 1 < len(phases) else len(lines)
        fields = fortran_fields("(I3,3I4,I6,F10.6,2F10.3,3F9.1)")
        for l in lines[start + 3:end]:
            if not l.strip():
                continue
            v = read_fortran(l, fields)
            expect(len(l.split()) == 11, f"{l!r}: the fields run together")
            key = (v[1], v[2], v[3], round(v[6], 2))
            if key not in listing:
                continue
            obs, calc = listing[key]
            near(v[8] / factor, obs, 0.051 / factor + 1e-4 * abs(obs), f"{key} Iobs")
            near(v[9] / factor, calc, 0.051 / factor + 1e-4 * abs(calc), f"{key} Icalc")
            near(v[10] / factor, obs - calc, 0.11 / factor + 1e-4 * abs(obs), f"{key} Iobs - Icalc")
            compared += 1
    expect(compared > 500, f"{compared} rows compared with the listing")


def check_shifted_group_names(path, job, seen):
    """A group whose operators are no tabulated setting: the Hermann-Mauguin names are unknown (?),
    never empty, and the Hall symbol with its origin shift in twelfths is the group of the
    operators as gemmi and cctbx build it; cctbx builds the 20 atoms of the cell from the file."""
    block = structure_blocks(path)[0]
    cif = pycifrw_blocks(path)[block.name]
    for tag in ("_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"):
        expect(block.find_value(tag) == "?", f"{tag} {block.find_value(tag)!r}")
    hall = cif["_space_group_name_Hall"]
    expect(hall == cif["_symmetry_space_group_name_Hall"] and "(" in hall, f"Hall symbol {hall!r}")
    ops = sorted(gemmi.Op(t).wrap().triplet() for t in cif["_space_group_symop_operation_xyz"])
    expect(sorted(op.wrap().triplet() for op in gemmi.symops_from_hall(hall)) == ops, f"gemmi: {hall} is not the operators")
    group = sgtbx.space_group_info("Hall: " + hall).group()
    expect(sorted(gemmi.Op(o.as_xyz()).wrap().triplet() for o in group.all_ops()) == ops, f"cctbx: {hall} is not the operators")
    structure = iotbx.cif.reader(file_path=path).build_crystal_structures()[block.name]
    count = {}
    for sc in structure.expand_to_p1().scatterers():
        count[sc.scattering_type] = count.get(sc.scattering_type, 0) + 1
    expect(count == {"La": 4, "Mn": 4, "O": 12}, f"cctbx builds {count}")


def check_phase_shelx_files(path, job, seen):
    """A job of two phases writes SHELX instructions and reflections per phase: cctbx builds each
    phase's cell from its .ins (12 and 4 atoms) and reads every row of its .fou, whose reflections
    are those of that phase in the profile CIF; no file mixes the phases."""
    from cctbx import xray
    from iotbx import reflection_file_reader
    d = os.path.dirname(path)
    expect(not os.path.exists(os.path.join(d, "delafossite.ins")) and not os.path.exists(os.path.join(d, "delafossite.fou")),
           "a SHELX file of both phases")
    prof = gemmi.cif.read(os.path.join(d, "delafossite_prof.cif"))[0]
    listed = {}
    for r in prof.find("_", ["refln_index_h", "refln_index_k", "refln_index_l", "pd_refln_phase_id"]):
        listed.setdefault(int(r[3]), set()).add((int(r[0]), int(r[1]), int(r[2])))
    for n, (name, symbol, cell, atoms), want in ((1, *DELAFOSSITE[0:1], {"Cu": 3, "Fe": 3, "O": 6}),
                                                 (2, *DELAFOSSITE[1:2], {"Cu": 1, "Fe": 1, "O": 2})):
        structure = xray.structure.from_shelx(filename=os.path.join(d, f"delafossite{n}.ins"))
        count = {}
        for sc in structure.expand_to_p1().scatterers():
            count[sc.scattering_type] = count.get(sc.scattering_type, 0) + 1
        expect(count == want, f"phase {n}: cctbx builds {count} from its .ins")
        fou = os.path.join(d, f"delafossite{n}.fou")
        rows = [read_fortran(l, fortran_fields("(3I4,2F8.2)")) for l in open(fou).read().splitlines() if l.strip()]
        arrays = reflection_file_reader.any_reflection_file(fou + "=hklf3").as_miller_arrays(
            crystal_symmetry=structure.crystal_symmetry())
        expect(len(arrays) == 1 and arrays[0].size() == len(rows) > 10, f"phase {n}: cctbx reads "
               f"{[a.size() for a in arrays]} of {len(rows)} rows")
        expect({tuple(r[:3]) for r in rows} <= listed[n], f"phase {n}: rows of another phase")


def check_phase_fourier_files(path, job, seen):
    """A job of two phases with Fou 4 writes one Fourier reflection file and one template per
    phase: gemmi reads the profile CIF, and each file holds exactly that phase's reflections in
    its order, with Fcalc^2 proportional to the CIF's F_squared_calc and the phase its
    phase_calc; each
    template names its own file and its phase's group."""
    d = os.path.dirname(path)
    stem = "nac_caf2_tof"
    expect(not os.path.exists(os.path.join(d, stem + ".fou")) and not os.path.exists(os.path.join(d, stem + ".inp")),
           "a Fourier file of both phases")
    prof = gemmi.cif.read(os.path.join(d, "PG3_22048_prof.cif"))[0]
    listed = {}
    for r in prof.find("_", ["refln_index_h", "refln_index_k", "refln_index_l", "pd_refln_phase_id",
                             "refln_F_squared_calc", "refln_phase_calc"]):
        listed.setdefault(int(r[3]), []).append(((int(r[0]), int(r[1]), int(r[2])), float(r[4]), float(r[5])))
    expect(sorted(listed) == [1, 2], f"phases {sorted(listed)} in the profile CIF")
    for n, group in ((1, "I 21 3"), (2, "F m -3 m")):
        rows = [read_fortran(l, fortran_fields("(3I4,3F12.4)")) for l in open(os.path.join(d, f"{stem}{n}.fou"))
                if l.strip()]
        expect([tuple(r[:3]) for r in rows] == [hkl for hkl, _, _ in listed[n]],
               f"phase {n}: {len(rows)} rows against the CIF's {len(listed[n])} reflections of the phase")
        # The Fourier file takes the first site of the phase as full (CaF2's 0.02083 of 1/48 gives
        # 1.0003), the CIF the occupancies as the control file gives them: one factor per phase.
        k = max(rows, key=lambda r: r[4])[4] ** 2 / max(f2 for _, f2, _ in listed[n])
        near(k, 1.0, 1e-3, f"phase {n}: Fcalc^2 of the file over the CIF's")
        for r, (hkl, f2, phase) in zip(rows, listed[n]):
            fo, fc, phi = r[3:6]
            near(fc * fc, k * f2, 5e-5 * (2 * fc + 1) + 5e-5 * f2, f"phase {n} {hkl}: Fcalc^2")
            if fc > 0.01:  # a phase of no modulus has no meaning
                near((phi - phase + 180.0) % 360.0 - 180.0, 0.0, 0.006, f"phase {n} {hkl}: phase")
        inp = open(os.path.join(d, f"{stem}{n}.inp")).read().splitlines()
        expect(f"File  fou {stem}{n}.fou" in inp, f"phase {n}: the template names {[l for l in inp if l.startswith('File  fou')]}")
        expect(any(l.startswith("Spgr ") and l[5:].strip() == group for l in inp), f"phase {n}: the template's group")


def check_pattern_shelx_files(path, job, seen):
    """A joint job writes the SHELX instructions of each pattern beside its reflections, each with
    the pattern's wavelength (the control file's), and cctbx reads each pair."""
    from cctbx import xray
    from iotbx import reflection_file_reader
    d = os.path.dirname(path)
    expect(not os.path.exists(os.path.join(d, "pbso4_joint.ins")), "one .ins for both patterns")
    lines = open(os.path.join(d, "pbso4_joint.pcr")).read().splitlines()
    lambdas = [float(lines[i + 1].split()[0]) for i, l in enumerate(lines) if l.startswith("! Lambda1")]
    expect(len(lambdas) == 2, f"wavelengths {lambdas}")
    for p, want in zip((1, 2), lambdas):
        ins = read_shelx_ins(os.path.join(d, f"pbso4_joint_{p}.ins"))
        near(float(ins["CELL"][0]), want, 1e-4, f"pattern {p}: CELL wavelength")
        structure = xray.structure.from_shelx(filename=os.path.join(d, f"pbso4_joint_{p}.ins"))
        expect(structure.expand_to_p1().scatterers().size() == 24, f"pattern {p}: cctbx builds "
               f"{structure.expand_to_p1().scatterers().size()} atoms")
        fou = os.path.join(d, f"pbso4_joint_{p}.fou")
        rows = [l for l in open(fou).read().splitlines() if l.strip()]
        arrays = reflection_file_reader.any_reflection_file(fou + "=hklf3").as_miller_arrays(
            crystal_symmetry=structure.crystal_symmetry())
        expect(len(arrays) == 1 and arrays[0].size() == len(rows) > 50, f"pattern {p}: cctbx reads "
               f"{[a.size() for a in arrays]} of {len(rows)} rows")


def check_primitive_shelx_ins(path, job, seen):
    """The SHELX instructions of the rhombohedral-axes phase, as cctbx builds them: LATT 1 and the
    group on rhombohedral axes, the four atoms of the primitive cell, and UNIT and Z of one CuFeO2."""
    from cctbx import xray
    ins = read_shelx_ins(path)
    expect(ins["LATT"] == ["1"], f"LATT {ins['LATT']}")
    structure = xray.structure.from_shelx(filename=path)
    expect(str(structure.space_group_info()) == "R -3 m :R", f"cctbx builds {structure.space_group_info()}")
    cell = {}
    for sc in structure.expand_to_p1().scatterers():
        cell[sc.scattering_type] = cell.get(sc.scattering_type, 0) + 1
    expect(cell == {"Cu": 1, "Fe": 1, "O": 2}, f"cctbx builds {cell} in the cell")
    expect([int(u) for u in ins["UNIT"]] == [1, 1, 2] and ins["ZERR"][0] == "1", f"UNIT {ins['UNIT']}, Z {ins['ZERR'][0]}")


def check_p1_magnetic_cif(path, job, seen):
    """The P 1 magnetic CIF of a phase without a magnetic group: every atom of every site with its
    occupancy, so that gemmi counts the same cell content from it as from the structure CIF the
    run wrote (per cell of the structure: the P 1 cell is the magnetic supercell)."""
    def content(file):
        doc = gemmi_blocks(file)
        small = gemmi.make_small_structure_from_block(next(b for b in doc if b.find_value("_cell_length_a")))
        counts = {}
        for site in small.get_all_unit_cell_sites():
            counts[site.element.name] = counts.get(site.element.name, 0.0) + site.occ
        return small, counts
    structure, nuclear = content(os.path.join(os.path.dirname(path), job["structure_cif"]))
    p1, magnetic = content(path)
    cells = p1.cell.volume / structure.cell.volume
    near(cells, job["supercell"], 1e-6, "cells of the structure in the P 1 cell")
    expect(set(magnetic) == set(nuclear), f"elements {sorted(magnetic)} in the P 1 file, {sorted(nuclear)} in the structure")
    for element, count in nuclear.items():
        near(magnetic[element] / cells, count, 1e-3, f"{element} per cell of the structure")


JOBS = {  # control file, data file, output switches (Rpa, Hkl, Fou) and what the structure is
    "pbso4": {"pcr": "examples/pbso4_cwn.pcr", "data": DATA, "switches": ("-1", "4", "2"),
              "formula": {"PB": 1, "S": 1, "O": 4}},  # what SHELX's UNIT / Z must give
    # A made-up magnetic structure in a calculated neutron pattern: the group Pn'ma' has n and a
    # primed (time inversion -1), m not; the moment of Mn1 on the mirror points along b.
    "magnetic": {"pcr": "tests/end_to_end/testdata/magnetic_pnma.pcr", "data": None, "switches": None,
                 "spg": "P n m a", "formula": {"MN": 1, "O": 1}, "magnetic": {"bns": "Pn'ma'", "number": "62.448", "moments": {"Mn1": (0, 3, 0)},
                 "elements": {"-x+1/2,y+1/2,z+1/2": -1, "x,-y+1/2,z": 1, "x+1/2,y,-z+1/2": -1}}},
    # A perovskite in F m m m whose A site holds La 0.785 and Ca 0.215, its magnetic symmetry the
    # time reversal of the operators with k = (1,0,0) (the P 1 file in the cell), and the same
    # with k = (1,0,1/2) (a supercell of two cells along c).
    "mixed": {"pcr": "tests/end_to_end/testdata/mixed_site_fmmm.pcr", "data": None, "switches": None,
              "spg": "F m m m", "formula": None, "structure_cif": "mixed_site_fmmm.cif", "supercell": 1},
    "mixed_supercell": {"pcr": "tests/end_to_end/testdata/mixed_site_fmmm.pcr", "data": None, "switches": None,
                        "spg": "F m m m", "formula": None, "structure_cif": "mixed_site_fmmm.cif", "supercell": 2,
                        "edits": [("   1.0000000   0.0000000   0.0000000", "   1.0000000   0.0000000   0.5000000")]},
}

JOBS["delafossite"] = {"pcr": "delafossite.pcr", "data": "delafossite.dat", "switches": None, "cell_atoms_only": True,
                       "made": {"delafossite.pcr": lambda: delafossite_job(1, DELAFOSSITE, [HEX_SCALE / 2, HEX_SCALE / 3],
                                                                          [0, 11])},
                       "prepare": delafossite_data,
                       "phases": [{"spg": "R -3 m :H", "counts": {"Cu": 3, "Fe": 3, "O": 6}},
                                  {"spg": "R -3 m :R", "counts": {"Cu": 1, "Fe": 1, "O": 2}}]}
JOBS["delafossite rhombohedral"] = {"pcr": "delafossite_rho.pcr", "data": None, "switches": None, "cell_atoms_only": True,
                                    "made": {"delafossite_rho.pcr": lambda: delafossite_job(3, DELAFOSSITE[1:], [1.0], [0])},
                                    "phases": [{"spg": "R -3 m :R", "counts": {"Cu": 1, "Fe": 1, "O": 2}}]}
# The k = (1, 0, 0) perovskite with its reflection list and SHELX files: satellites among the rows.
JOBS["satellites"] = {"pcr": "examples/perovskite_k100.pcr", "data": "perovskite_k100.dat", "switches": ("0", "1", "2"),
                      "spg": "F m m m"}
# A time-of-flight bank whose intensities reach 1e8: the reflection list (Hkl 1) of both phases.
JOBS["tof reflections"] = {"pcr": "examples/nac_caf2_tof.pcr", "data": "PG3_22048.gsa", "switches": ("-1", "1", "0"),
                           "cell_atoms_only": True}
# The magnetic group of LaMnO3 with its origin moved by (1/4, 0, 0): operators of no tabulated
# setting, which no Hermann-Mauguin name tells.
JOBS["origin shift"] = {"pcr": "examples/lamno3_magnetic_group.pcr", "data": "LaMnO3_50k.gsas", "switches": None,
                        "cell_atoms_only": True, "example": True, "own_checks": True,
                        "edits": [("Transform to standard: a,b,c;0,0,0", "Transform to standard: a,b,c;1/4,0,0"),
                                  ("La     LA        1  0    0.04820", "La     LA        1  0   -0.20180"),
                                  ("Mn     MMN3      1  0    0.00000", "Mn     MMN3      1  0   -0.25000"),
                                  ("O1     O         1  0    0.48775", "O1     O         1  0    0.23775"),
                                  ("O2     O         1  0    0.30530", "O2     O         1  0    0.05530")]}
# Both phases of the bank with the Fourier reflection files of Fou 4 and the profile CIF.
JOBS["fourier phases"] = {"pcr": "examples/nac_caf2_tof.pcr", "data": "PG3_22048.gsa", "switches": ("-1", "0", "4"),
                          "cell_atoms_only": True, "own_checks": True}
# The joint neutron and X-ray job with SHELX files for both patterns.
JOBS["joint shelx"] = {"pcr": "examples/pbso4_joint.pcr", "data": None, "switches": None, "cell_atoms_only": True,
                       "example": True, "own_checks": True,
                       "edits": [("   0   0   1   0   0   0   1  12   0   0   0  !-> Patt#: 1",
                                  "   0   0   1   0   0   0   1  12   0   2   0  !-> Patt#: 1"),
                                 ("   0   0   1   0   0   0   1  12   0   0   0  !-> Patt#: 2",
                                  "   0   0   1   0   0   0   1  12   0   2   0  !-> Patt#: 2")]}
JOBS["single crystal"] = {"pcr": "pbso4_sx.pcr", "data": "sxtal.int", "switches": None, "cell_atoms_only": True,
                          "made": {"pbso4_sx.pcr": single_crystal_job, "sxtal.int": single_crystal_data}}
for _name, (_title, _symbol, _cell, _atoms, _counts) in SETTINGS.items():
    JOBS[_name] = {"pcr": _name + ".pcr", "data": None, "switches": None, "cell_atoms_only": True,
                   "setting": (_title, _symbol, _cell, _atoms), "phases": [{"spg": _symbol, "counts": _counts}]}
for _name, _data in EXAMPLES.items():
    JOBS["example " + _name] = {"pcr": f"examples/{_name}.pcr", "data": _data, "switches": None,
                                "cell_atoms_only": True, "example": True}
# The text before "number:" of a magnetic group given operator by operator is free: the group the
# structure CIF must name is given here.
JOBS["example perovskite_k100_group"]["phases"] = [{"spg": "F m m m"}]

FILES = [  # job, written file, how it is read and what must come back
    ("pbso4", "pbso4_cwn.cif", check_structure_cif),  # gemmi, PyCifRW: cell, group, atoms, occupancies, Uiso, Z, formula
    ("pbso4", "PBSO4_prof.cif", check_profile_cif),  # gemmi, PyCifRW: measured counts, 2theta, reflections
    ("pbso4", "pbso4_cwn.ins", check_shelx_ins),  # SHELX rules: order, HKLF last, group, SFAC/UNIT/Z, atoms
    ("pbso4", "pbso4_cwn.hkl", check_format_hkl),  # its own format line: rows read by it, F^2 as in the CIF
    ("pbso4", "pbso4_cwn.fou", check_shelx_hkl),  # HKLF 3 columns 3I4,2F8.2: the reflections, F and sigma(F) against F^2
    ("pbso4", "pbso4_cwn.vesta", check_vesta_scene),  # the scene imports only files the run wrote
    ("magnetic", "magnetic_pnma.cif", check_structure_cif),  # the nuclear structure of a magnetic phase
    ("magnetic", "magnetic_pnma1.mcif", check_magnetic_cif),  # gemmi, PyCifRW: BNS group, cell, operators, moments
    ("magnetic", "magnetic_pnma.ins", check_shelx_ins),  # the nuclear structure of a magnetic-group phase
    ("single crystal", "pbso4_sx.cif", check_single_crystal_cif),  # R_gt, wR_ref, S_ref, counts, threshold
    ("single crystal", "pbso4_sx.fou", check_single_crystal_shelx),  # HKLF 3 from sigma(F^2), scaled, none 0, cctbx
    ("single crystal", "pbso4_sx.hkl", check_single_crystal_hkl),  # every observation, F2cal as listed
    ("delafossite", "delafossite.out", check_axes_fractions),  # 50 / 50 %, scale ratio 9 = (V_hex / V_rho)^2
    ("delafossite", "delafossite.cif", check_axes_structure_factors),  # F^2 against cctbx from the written CIF
    ("delafossite rhombohedral", "delafossite_rho.ins", check_primitive_shelx_ins),  # cctbx: 4 atoms, not 108
    ("delafossite", "delafossite1.ins", check_phase_shelx_files),  # one .ins and .fou per phase, cctbx reads them
    ("joint shelx", "pbso4_joint_1.ins", check_pattern_shelx_files),  # one .ins per pattern, its own wavelength
    ("fourier phases", "nac_caf2_tof1.fou", check_phase_fourier_files),  # gemmi: per phase, as the profile CIF
    ("satellites", "perovskite_k100.fou", check_satellite_shelx_hkl),  # cctbx: every row, satellites under h + k
    ("tof reflections", "nac_caf2_tof.hkl", check_scaled_hkl),  # the factor its heading names, every field apart
    ("origin shift", "lamno3_magnetic_group.cif", check_shifted_group_names),  # ? for H-M, Hall with its shift
    ("mixed", "mixed_site_fmmm.cif", check_structure_cif),  # both atoms of the mixed site, each with its occupancy
    ("mixed", "mixed_site_fmmm1.mcif", check_p1_magnetic_cif),  # gemmi: the cell content of the structure CIF
    ("mixed_supercell", "mixed_site_fmmm1.mcif", check_p1_magnetic_cif),
] + [(name, os.path.basename(spec["pcr"])[:-4] + ".cif", check_cell_atoms)  # gemmi, PyCifRW operators, cctbx
     for name, spec in JOBS.items() if spec.get("cell_atoms_only") and not spec.get("own_checks")]


def switch_on_structure_cif(pcr):
    """Rpa -1 in either layout of the output-flag lines."""
    lines = open(pcr).read().splitlines()
    i = next(i for i, l in enumerate(lines) if l.startswith(("!Ipr", "!Mat"))) + 1
    flags = lines[i].split()
    flags[11 if lines[i - 1].startswith("!Ipr") else 3] = "-1"
    lines[i] = "".join(f"{v:>4}" for v in flags)
    open(pcr, "w").write("\n".join(lines) + "\n")


def run_job(console, source, name, spec, work):
    """Runs the job in a directory of its own; the control file as it stands after the run."""
    d = os.path.join(work, name)
    os.mkdir(d)
    pcr = os.path.join(d, os.path.basename(spec["pcr"]))
    for name, make in spec.get("made", {}).items():
        open(os.path.join(d, name), "w").write(make())
    if "prepare" in spec:
        spec["prepare"](console, d)
    if "text" in spec:
        open(pcr, "w").write(spec["text"])
    elif "made" not in spec:
        shutil.copy(os.path.join(source, spec["pcr"]), pcr)
    args = [console, os.path.splitext(os.path.basename(pcr))[0]]
    if spec["data"]:
        if spec["data"] not in spec.get("made", {}) and "prepare" not in spec:
            shutil.copy(os.path.join(source, "examples", spec["data"]), d)
        args.append(spec["data"])
    if spec.get("example"):
        for f in os.listdir(os.path.join(source, "examples")):  # the multi-pattern job names its own data files
            if not os.path.exists(os.path.join(d, f)) and not f.endswith((".pcr", ".py", ".md", ".sat")):
                shutil.copy(os.path.join(source, "examples", f), d)
        switch_on_structure_cif(pcr)
    for old, new in spec.get("edits", []):
        text = open(pcr).read()
        expect(old in text, f"{old!r} not in {spec['pcr']}")
        open(pcr, "w").write(text.replace(old, new, 1))
    if spec["switches"]:
        lines = open(pcr).read().splitlines()
        i = next(i for i, l in enumerate(lines) if l.startswith("!Ipr")) + 1
        flags = lines[i].split()
        flags[11], flags[13], flags[14] = spec["switches"]  # Rpa -1: CIF files; Hkl 4; Fou 2: SHELX
        lines[i] = "".join(f"{v:>4}" for v in flags)
        open(pcr, "w").write("\n".join(lines) + "\n")
    given = set(os.listdir(d))
    run = subprocess.run(args, cwd=d, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
    expect(run.returncode == 0, f"the run of {name} ended with {run.returncode}:\n{run.stdout[-2000:]}{run.stderr[-2000:]}")
    job = refined_job(pcr, spec.get("spg")) if not spec.get("cell_atoms_only") else {}
    job["magnetic"], job["formula"] = spec.get("magnetic"), spec.get("formula")
    job["phases"], job["given_files"] = pcr_phases(pcr), given
    for phase, given in zip(job["phases"], spec.get("phases", [])):
        phase.update(given)  # the setting the job means, whatever the rewritten symbol says
    job["structure_cif"], job["supercell"] = spec.get("structure_cif"), spec.get("supercell")
    job["pcr"] = pcr
    return d, job


def main():
    console, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    missing = [name for name, module in (("python3-gemmi", gemmi), ("python3-pycifrw", CifFile),
                                         ("python3-cctbx", iotbx)) if module is None]
    if missing:
        print(f"the independent readers are missing: install {' '.join(missing)} (tools/install-deps.sh)")
        print("0 passed, 1 failed")
        return 1
    work = tempfile.mkdtemp(prefix=f"read_exchange_files_{os.getpid()}_")
    try:
        seen = {"examples": os.path.join(source, "examples")}
        passed = failed = 0
        jobs = {}
        for name, spec in JOBS.items():
            try:
                if "setting" in spec:
                    spec["text"] = setting_job(*spec["setting"])
                jobs[name] = run_job(console, source, name, spec, work)
            except Failed as e:
                print(f"FAILED: {e}")
                failed += 1
        for name, file, check in FILES:
            if name not in jobs:
                continue
            d, job = jobs[name]
            try:
                check(os.path.join(d, file), job, seen)
                print(f"read back: {file}")
                passed += 1
            except Exception as e:  # a reader that throws has not read the file back
                print(f"FAILED: {file}: {'' if isinstance(e, Failed) else type(e).__name__} {e}")
                failed += 1
        print(f"{passed} passed, {failed} failed")
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

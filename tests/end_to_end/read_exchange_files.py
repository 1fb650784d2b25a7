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
    ins = {"atoms": [], "symm": [], "order": []}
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
    # sigma(F) = sigma(F^2) / (2 F), with sigma(F^2) of the same reflection in the reflection
    # file of the run, for the reflections with F >= 1 (the F8.2 columns round to 0.005).
    sigma_F2 = seen["hkl_sigma_F2"]
    measured = [r for r in rows if r[3] >= 1]
    expect(len(measured) > len(rows) // 2, f"{len(measured)} of {len(rows)} reflections with F >= 1")
    for r in measured:
        want = sigma_F2[tuple(r[:3])] / (2 * r[3])
        expect(abs(r[4] - want) <= 0.0051 + 0.01 * want,
               f"{tuple(r[:3])}: sigma(F) {r[4]}, sigma(F^2) / (2 F) = {want:.4f}")
    # Observed against calculated moduli: the refinement's agreement, not a misread column.
    r_f = sum(abs(r[3] - math.sqrt(F2[tuple(r[:3])])) for r in rows) / sum(r[3] for r in rows)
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
    ("mixed", "mixed_site_fmmm.cif", check_structure_cif),  # both atoms of the mixed site, each with its occupancy
    ("mixed", "mixed_site_fmmm1.mcif", check_p1_magnetic_cif),  # gemmi: the cell content of the structure CIF
    ("mixed_supercell", "mixed_site_fmmm1.mcif", check_p1_magnetic_cif),
]


def run_job(console, source, name, spec, work):
    """Runs the job in a directory of its own; the control file as it stands after the run."""
    d = os.path.join(work, name)
    os.mkdir(d)
    pcr = os.path.join(d, os.path.basename(spec["pcr"]))
    shutil.copy(os.path.join(source, spec["pcr"]), pcr)
    args = [console, os.path.splitext(os.path.basename(pcr))[0]]
    if spec["data"]:
        shutil.copy(os.path.join(source, "examples", spec["data"]), d)
        args.append(spec["data"])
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
    run = subprocess.run(args, cwd=d, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
    expect(run.returncode == 0, f"the run of {name} ended with {run.returncode}:\n{run.stdout[-2000:]}{run.stderr[-2000:]}")
    job = refined_job(pcr, spec.get("spg"))
    job["magnetic"], job["formula"] = spec.get("magnetic"), spec.get("formula")
    job["structure_cif"], job["supercell"] = spec.get("structure_cif"), spec.get("supercell")
    return d, job


def main():
    console, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    missing = [name for name, module in (("python3-gemmi", gemmi), ("python3-pycifrw", CifFile)) if module is None]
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
            except (Failed, OSError, ValueError, RuntimeError, KeyError, IndexError, StopIteration) as e:
                print(f"FAILED: {file}: {'' if isinstance(e, Failed) else type(e).__name__} {e}")
                failed += 1
        print(f"{passed} passed, {failed} failed")
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

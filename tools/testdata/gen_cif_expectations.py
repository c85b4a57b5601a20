#!/usr/bin/python3
"""Writes what an import of each shared CIF file must give, as decided by an independent oracle.

Run with Debian's interpreter, which sees python3-gemmi and python3-spglib:

    /usr/bin/python3 tools/testdata/gen_cif_expectations.py [CIF_DIR] [--check]

CIF_DIR defaults to ../shared/cif beside the repository. Writes tests/data/cif_expectations.csv;
with --check it only compares and exits 1 when the committed file differs.

Per file, the data block with atom sites is cut out of the file line by line (the heading is a
line whose first "data_" stands at its start or after a blank; a block counts only when it has a
line with "_atom_site_fract_x"; of several such blocks the first is taken) and parsed by gemmi
(the whole file when the cut-out text alone is not valid CIF).
From it:
- the space group: the Hall item read by gemmi (symops_from_hall); when gemmi cannot read it, the
  group closed over the operations of the symmetry loop; else the group gemmi finds for the
  Hermann-Mauguin item (find_spacegroup_by_name, angles passed so an R group picks its axes);
  else P 1. Every source the file gives is evaluated and disagreements are printed;
- the setting: the operation set (centring included, translations modulo 1) is matched against
  spglib's database of the 530 settings; a match gives the number and the Hall symbol of that
  row, otherwise the operations themselves are written;
- the cell: the six items as numbers (uncertainties dropped);
- the sites: atom-site rows with a non-empty label, the first row of a repeated label only;
- the unit-cell atoms: for every site the number of distinct images under all operations,
  positions reduced into [0, 1) and two images the same when every coordinate differs by at most
  0.001 modulo 1; their sum, and per site "label=count" in file order.
"""

import csv
import io
import math
import os
import sys

import gemmi
import spglib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DEFAULT_CIF_DIR = os.path.join(os.path.dirname(ROOT), "shared", "cif")
OUT = os.path.join(ROOT, "tests", "data", "cif_expectations.csv")

DEN = 24  # translations in 24ths of a cell edge: every setting and every file here fits
TOL = 1e-3

COLUMNS = ["file", "block", "source", "number", "hall", "operations", "a", "b", "c", "alpha",
           "beta", "gamma", "sites", "unit_cell_atoms", "orbits"]


# ---------------------------------------------------------------------------------------------
# Operations as (rotation 3x3 tuple, translation in 24ths) with translations reduced modulo 1.

def canonical(rot, tran24):
    return (tuple(tuple(int(v) for v in row) for row in rot), tuple(int(t) % DEN for t in tran24))


def from_gemmi(op):
    return canonical([[v // gemmi.Op.DEN for v in row] for row in op.rot],
                     [t * DEN // gemmi.Op.DEN for t in op.tran])


def compose(a, b):
    ra, ta = a
    rb, tb = b
    r = tuple(tuple(sum(ra[i][k] * rb[k][j] for k in range(3)) for j in range(3)) for i in range(3))
    t = tuple((sum(ra[i][k] * tb[k] for k in range(3)) + ta[i]) % DEN for i in range(3))
    return (r, t)


def closure(ops):
    group = set(ops)
    frontier = list(group)
    while frontier:
        new = []
        for a in frontier:
            for b in list(group):
                for c in (compose(a, b), compose(b, a)):
                    if c not in group:
                        group.add(c)
                        new.append(c)
        frontier = new
        if len(group) > 192:
            raise ValueError("operations do not close into a space group")
    return frozenset(group)


def triplet(op):
    r, t = op
    parts = []
    for i, axis in enumerate("xyz"):
        text = ""
        for j, name in enumerate("xyz"):
            if r[i][j] == 1:
                text += ("+" if text else "") + name
            elif r[i][j] == -1:
                text += "-" + name
            elif r[i][j] != 0:
                text += ("+" if r[i][j] > 0 and text else "") + f"{r[i][j]}*{name}"
        if t[i]:
            g = math.gcd(t[i], DEN)
            text += f"+{t[i] // g}/{DEN // g}"
        parts.append(text)
    return ",".join(parts)


def spglib_table():
    table = {}
    for hall_number in range(1, 531):
        data = spglib.get_symmetry_from_database(hall_number)
        ops = frozenset(canonical(r, [round(v * DEN) for v in t])
                        for r, t in zip(data["rotations"], data["translations"]))
        info = spglib.get_spacegroup_type(hall_number)
        table.setdefault(ops, (info["number"], info["hall_symbol"]))
    return table


# ---------------------------------------------------------------------------------------------
# Block choice by lines.

def heading_name(line):
    at = line.find("data_")
    if at < 0 or (at > 0 and line[at - 1] != " "):
        return None
    return line[at + 5:].split(" ")[0].strip("\t\r")


def atom_blocks(text):
    lines = text.split("\n")
    heads = [i for i, line in enumerate(lines) if heading_name(line) is not None]
    blocks = []
    for n, start in enumerate(heads):
        end = heads[n + 1] if n + 1 < len(heads) else len(lines)
        body = lines[start:end]
        if any("_atom_site_fract_x" in line for line in body[1:]):
            blocks.append((heading_name(lines[start]), "\n".join(body) + "\n"))
    return blocks


# ---------------------------------------------------------------------------------------------

def number(text):
    if text is None:
        return 0.0
    v = gemmi.cif.as_number(text)
    return 0.0 if math.isnan(v) else v


def item(block, *tags):
    for tag in tags:
        v = block.find_value(tag)
        if v is not None:
            s = gemmi.cif.as_string(v)
            if s not in ("", "?", "."):
                return s
    return None


def group_sources(block, cell):
    found = []
    hall = item(block, "_symmetry_space_group_name_Hall", "_space_group_name_Hall")
    if hall is not None:
        try:
            found.append(("hall", frozenset(from_gemmi(op) for op in gemmi.symops_from_hall(hall))))
        except (RuntimeError, ValueError):
            print(f"  gemmi cannot read the Hall symbol {hall!r}", file=sys.stderr)
    xyz = list(block.find_values("_symmetry_equiv_pos_as_xyz")) or \
        list(block.find_values("_space_group_symop_operation_xyz"))
    if xyz:
        try:
            ops = [from_gemmi(gemmi.Op(gemmi.cif.as_string(t))) for t in xyz]
            found.append(("loop", closure(ops)))
        except (RuntimeError, ValueError) as e:
            print(f"  symmetry loop unusable: {e}", file=sys.stderr)
    hm = item(block, "_symmetry_space_group_name_H-M", "_space_group_name_H-M_alt")
    if hm is not None:
        sg = gemmi.find_spacegroup_by_name(hm, alpha=cell[3], gamma=cell[5])
        if sg is not None:
            found.append(("hm", frozenset(from_gemmi(op) for op in sg.operations())))
        else:
            print(f"  gemmi finds no group for the H-M symbol {hm!r}", file=sys.stderr)
    return found


def orbit_size(ops, xyz):
    images = []
    for r, t in ops:
        p = [sum(r[i][j] * xyz[j] for j in range(3)) + t[i] / DEN for i in range(3)]
        p = [v - math.floor(v) for v in p]
        same = any(all(min(abs(a - b), 1 - abs(a - b)) <= TOL for a, b in zip(p, q)) for q in images)
        if not same:
            images.append(p)
    return len(images)


def expectations(cif_dir):
    table = spglib_table()
    rows = []
    for name in sorted(os.listdir(cif_dir)):
        if not name.lower().endswith(".cif"):
            continue
        print(name, file=sys.stderr)
        with open(os.path.join(cif_dir, name), "rb") as f:
            text = f.read().decode("latin-1")
        blocks = atom_blocks(text)
        if not blocks:
            print("  no block with atom sites", file=sys.stderr)
            continue
        block_name, block_text = blocks[0]
        try:
            block = gemmi.cif.read_string(block_text)[0]
        except ValueError as e:
            # A heading-like line inside a text field cuts the block short; gemmi then reads
            # the whole file and the first block of that name with atom sites is taken.
            print(f"  block text alone unreadable ({e}); whole file read", file=sys.stderr)
            doc = gemmi.cif.read_string(text)
            block = next(b for b in doc if b.name == block_name and b.find_values("_atom_site_fract_x"))

        cell = [number(block.find_value("_cell_" + t)) for t in
                ("length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma")]

        sources = group_sources(block, cell)
        if sources:
            source, ops = sources[0]
            for other, other_ops in sources[1:]:
                if other_ops != ops:
                    print(f"  {other} gives another group than {source}", file=sys.stderr)
        else:
            source, ops = "none", frozenset([canonical(((1, 0, 0), (0, 1, 0), (0, 0, 1)), (0, 0, 0))])

        sg_number, hall, op_text = 0, "", ""
        if ops in table:
            sg_number, hall = table[ops]
        else:
            op_text = ";".join(sorted(triplet(op) for op in ops))

        sites = {}
        xs = block.find_values("_atom_site_fract_x")
        ys = block.find_values("_atom_site_fract_y")
        zs = block.find_values("_atom_site_fract_z")
        labels = [str(v) for v in block.find_values("_atom_site_label")]
        if not labels:
            # A loop without labels: the importer names each row after its type's letters with the
            # smallest free number (Ca1, C1, O1, ...).
            types = [str(v) for v in block.find_values("_atom_site_type_symbol")]
            labels = []
            for t in types:
                rest = t.lstrip("0123456789")
                letters = rest[:len(rest) - len(rest.lstrip("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))]
                n = 1
                while f"{letters}{n}" in labels:
                    n += 1
                labels.append(f"{letters}{n}")
        for i in range(len(labels)):
            label = labels[i]
            if label in ("''", '""'):
                continue
            if label not in sites:
                sites[label] = (number(xs[i]), number(ys[i]), number(zs[i]))
        orbits = {label: orbit_size(ops, xyz) for label, xyz in sites.items()}

        rows.append({"file": name, "block": block_name, "source": source, "number": sg_number,
                     "hall": hall, "operations": op_text,
                     **{k: repr(v) for k, v in zip(COLUMNS[6:12], cell)},
                     "sites": len(sites), "unit_cell_atoms": sum(orbits.values()),
                     "orbits": " ".join(f"{label}={n}" for label, n in orbits.items())})
    return rows


def render(rows):
    out = io.StringIO()
    out.write("# Generated by tools/testdata/gen_cif_expectations.py from the CIF files in ../shared/cif;\n"
              f"# do not edit. Oracle: gemmi {gemmi.__version__} (CIF parsing, Hall symbols, operations,\n"
              f"# H-M lookup) and spglib {spglib.__version__} (database of the 530 settings).\n"
              "# source: where the group came from (hall, loop, hm, none). hall/number: the matching\n"
              "# settings row, else operations lists the group's operations (centring included).\n"
              "# sites: atom-site rows with a label (first of a repeated label); orbits: label=images.\n")
    writer = csv.DictWriter(out, fieldnames=COLUMNS, lineterminator="\n")
    writer.writeheader()
    for row in rows:
        writer.writerow(row)
    return out.getvalue()


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    cif_dir = args[0] if args else DEFAULT_CIF_DIR
    text = render(expectations(cif_dir))
    if check:
        with open(OUT, encoding="utf-8", newline="") as f:
            if f.read() != text:
                print(f"{OUT} differs from what the oracle gives", file=sys.stderr)
                return 1
        return 0
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

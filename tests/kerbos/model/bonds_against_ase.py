#!/usr/bin/env python3
"""Bonds of `kerbos model --json` against ase.neighborlist, an independent neighbour search.

For each structure and tolerance, every pair of unit-cell atoms closer than (bonding radius i +
bonding radius j) x tolerance (and farther apart than sqrt(0.001) A) must appear exactly once
among kerbos's bonds, as the pair (i, j, lattice translation) or its reverse, and kerbos must
have no other bond. Exits 77 (skipped) when ase or the structure files are missing.

usage: bonds_against_ase.py KERBOS CIF_DIR
"""
import json
import os
import subprocess
import sys

try:
    import numpy as np
    from ase import Atoms
    from ase.neighborlist import NeighborList
except ImportError:
    print("ase (python3-ase) is not installed: skipped")
    sys.exit(77)

STRUCTURES = [
    "corundum-R-3c-rhomb-cod1010914.cif",        # rhombohedral axes
    "selenium-Se8-P121a1-cod9008582.cif",        # monoclinic
    "pectolite-C-1-hall-cob-cod9000612.cif",     # triclinic
    "quartz-P3121-cod1526860.cif",               # trigonal, hexagonal axes
    "olivine-NiMg-Pbnm-cod9001201.cif",          # orthorhombic
]
TOLERANCES = [1.05, 1.3]
MIN_SQUARED = 0.001


def kerbos_model(kerbos, path, tolerance):
    result = subprocess.run([kerbos, "model", path, "--json", "--tolerance", str(tolerance)],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0 or result.stderr:
        raise RuntimeError(f"kerbos model {path} failed: {result.stderr}")
    return json.loads(result.stdout)


def translation_of(cell, end, label, atoms, positions, i):
    """The atom j (labelled label) and lattice translation with end = positions[j] + t . cell."""
    inverse = np.linalg.inv(cell)
    for j, p in enumerate(positions):
        if atoms[j]["label"] != label:
            continue
        f = (np.asarray(end) - p) @ inverse
        t = np.rint(f)
        if np.allclose(f, t, atol=1e-6):
            return j, tuple(int(v) for v in t)
    raise RuntimeError(f"bond end {end} from atom {i} is no image of a unit-cell atom")


def key(i, j, t):
    """The bond (i, j, t) and its reverse (j, i, -t) as one key."""
    return min((i, j, t), (j, i, tuple(-v for v in t)))


def check(kerbos, path, tolerance):
    model = kerbos_model(kerbos, path, tolerance)
    cell = np.array([model["cell"]["a"], model["cell"]["b"], model["cell"]["c"]])
    atoms = model["atoms"]
    positions = np.array([[a["x"], a["y"], a["z"]] for a in atoms])
    radii = np.array([a["bonding_radius"] for a in atoms])

    ours = []
    for bond in model["bonds"]:
        start = np.asarray(bond["start"])
        # Sites of shared occupancy put two labels on one point: the label tells them apart.
        matches = [i for i in np.where(np.all(np.abs(positions - start) < 1e-9, axis=1))[0]
                   if atoms[i]["label"] == bond["from"]]
        if len(matches) != 1:
            raise RuntimeError(f"bond start {start} is not one unit-cell atom")
        i = int(matches[0])
        j, t = translation_of(cell, bond["end"], bond["to"], atoms, positions, i)
        ours.append(key(i, j, t))

    structure = Atoms(positions=positions, cell=cell, pbc=True)
    # Neighbours when closer than cutoff_i + cutoff_j: each cutoff is the radius x tolerance.
    neighbours = NeighborList(list(radii * tolerance), skin=0.0, self_interaction=False, bothways=False)
    neighbours.update(structure)
    theirs = set()
    for i in range(len(atoms)):
        indices, offsets = neighbours.get_neighbors(i)
        for j, offset in zip(indices, offsets):
            d = positions[j] + offset @ cell - positions[i]
            squared = float(d @ d)
            limit = (radii[i] + radii[j]) * tolerance
            if MIN_SQUARED < squared < limit * limit:
                theirs.add(key(i, int(j), tuple(int(v) for v in offset)))

    problems = []
    twice = len(ours) - len(set(ours))
    if twice:
        problems.append(f"{twice} bonds counted twice")
    missing = theirs - set(ours)
    extra = set(ours) - theirs
    if missing:
        problems.append(f"{len(missing)} bonds missing, e.g. {sorted(missing)[:3]}")
    if extra:
        problems.append(f"{len(extra)} bonds ase does not find, e.g. {sorted(extra)[:3]}")
    name = os.path.basename(path)
    print(f"{name} tolerance {tolerance}: {len(ours)} bonds, ase {len(theirs)}"
          + ("" if not problems else ": " + "; ".join(problems)))
    return not problems


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    kerbos, cif_dir = sys.argv[1], sys.argv[2]
    paths = [os.path.join(cif_dir, name) for name in STRUCTURES]
    if not all(os.path.isfile(p) for p in paths):
        print(f"the structures are not all in {cif_dir}: skipped")
        return 77
    ok = True
    for path in paths:
        for tolerance in TOLERANCES:
            ok = check(kerbos, path, tolerance) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Extract the characteristic X-ray lines of the radiation targets H..Fm.

Reads the K emission line energies of python3-xraylib and writes
tools/tables/data/xraylines.csv: per element the wavelengths of Ka2, Ka1, Kb1 and Kb2 in
Angstrom (0 = not tabulated). gen_xraylines.py turns the CSV into
kerbos/diffraction/generated/targets.inc.

Symbols are those of the library's element table (tools/tables/data/elements.csv, the first
row of each atomic number), checked against xraylib's own.

Run with Debian's interpreter (the package is not visible to other Pythons):
    /usr/bin/python3 tools/tables/extract_xraylines.py
"""

import csv
import os
import subprocess
import sys

import xraylib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA_DIR = os.path.join(HERE, "data")
OUT_CSV = os.path.join(DATA_DIR, "xraylines.csv")
ELEMENTS_CSV = os.path.join(DATA_DIR, "elements.csv")

N_TARGETS = 100
HC_KEV_ANGSTROM = 12.3984198  # h c in keV Angstrom
SIGNIFICANT = 6               # the precision of the reference rows

# Kb2 is the K-N2,3 doublet where the N2,3 shell exists (xraylib tabulates it from Ga on); for
# Ni, Cu and Zn it is the K-M4,5 line of the reference rows; below Ni it is not tabulated (the
# reference rows of Cr, Fe and Co hold 0 although xraylib has K-M4,5 there). Of each unresolved
# pair the j = 3/2 (N3) or j = 5/2 (M5) component is taken: it is the stronger one, and the Ag
# reference value follows K-N3, not K-N2.
KB2_FIRST_Z = 28

# Reference rows of the library (Ka2, Ka1, Kb1, Kb2 in Angstrom); they replace the source.
REFERENCE_ROWS = {
    "Cr": ("2.29361", "2.2897", "2.08487", "0"),
    "Fe": ("1.93998", "1.93604", "1.75661", "0"),
    "Co": ("1.79285", "1.78897", "1.62079", "0"),
    "Ni": ("1.66169", "1.65784", "1.5001", "1.48861"),
    "Cu": ("1.54439", "1.54056", "1.39222", "1.38102"),
    "Mo": ("0.71359", "0.7093", "0.63229", "0.62099"),
    "Ag": ("0.563775", "0.559363", "0.49701", "0.48701"),
}


def package_version(name):
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                             capture_output=True, text=True, check=True)
        return out.stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def library_symbols():
    """Z -> symbol from the first element-table row of each atomic number."""
    symbols = {}
    with open(ELEMENTS_CSV, newline="") as f:
        rows = csv.reader(line for line in f if not line.startswith("#"))
        columns = next(rows)
        iz, isym = columns.index("z"), columns.index("symbol")
        for r in rows:
            symbols.setdefault(int(r[iz]), r[isym])
    return symbols


def wavelength(z, line):
    """Angstrom, or 0 where xraylib has no energy for the line."""
    try:
        e = xraylib.LineEnergy(z, line)
    except ValueError:
        return 0.0
    return HC_KEV_ANGSTROM / e if e > 0 else 0.0


def rounded(x):
    return "0" if x == 0 else "%.*g" % (SIGNIFICANT, x)


def source_row(z):
    ka2 = wavelength(z, xraylib.KL2_LINE)
    ka1 = wavelength(z, xraylib.KL3_LINE)
    kb1 = wavelength(z, xraylib.KM3_LINE)
    kb2 = 0.0
    if z >= KB2_FIRST_Z:
        kb2 = wavelength(z, xraylib.KN3_LINE) or wavelength(z, xraylib.KM5_LINE)
    return [rounded(x) for x in (ka2, ka1, kb1, kb2)]


def main():
    symbols = library_symbols()
    rows = []
    overrides = []
    light = []
    for z in range(1, N_TARGETS + 1):
        sym = symbols[z]
        if xraylib.AtomicNumberToSymbol(z) != sym:
            sys.exit("Z=%d: element table has %s, xraylib %s"
                     % (z, sym, xraylib.AtomicNumberToSymbol(z)))
        values = source_row(z)
        if 3 <= z <= 9:
            # The light elements have one unresolved Ka line and no Kb.
            if values[0] != values[1] or values[2:] != ["0", "0"]:
                sys.exit("%s: expected one Ka line and no Kb from the source" % sym)
            if values[1] == "0":
                light.append(sym)
        if sym in REFERENCE_ROWS:
            ref = list(REFERENCE_ROWS[sym])
            if ref != values:
                overrides.append("%s %s (source %s)" % (sym, " ".join(ref), " ".join(values)))
            values = ref
        rows.append([str(z - 1), str(z), sym] + values)

    comments = [
        "Characteristic K emission wavelengths of the radiation targets, Z = 1..100, Angstrom.",
        "Written by tools/tables/extract_xraylines.py.",
        "Source: python3-xraylib %s, wavelength = %s / xraylib.LineEnergy(Z, line) keV,"
        % (package_version("python3-xraylib"), HC_KEV_ANGSTROM),
        "  rounded to %d significant digits; 0 = the source has no energy for the line."
        % SIGNIFICANT,
        "Lines: ka2 K-L2 (KL2_LINE), ka1 K-L3 (KL3_LINE), kb1 K-M3 (KM3_LINE),",
        "  kb2 K-N3 (KN3_LINE, the K-N2,3 doublet) where tabulated, else K-M5 (KM5_LINE,",
        "  the K-M4,5 doublet), and 0 below Ni (Z < %d), as the reference rows of Cr, Fe, Co"
        % KB2_FIRST_Z,
        "  (0), Ni, Cu (K-M4,5) and Mo, Ag (K-N2,3) show.",
        "H and He: no K emission; %s: not tabulated by the source (all 0); B to F: one"
        % ", ".join(light),
        "  unresolved Ka line (ka2 = ka1) and no Kb.",
        "Written in verbatim instead of the source (library reference rows ka2 ka1 kb1 kb2):",
    ]
    comments += ["  " + o for o in overrides]

    os.makedirs(DATA_DIR, exist_ok=True)
    with open(OUT_CSV, "w", newline="") as f:
        for c in comments:
            f.write(("# " + c).rstrip() + "\n")
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["index", "z", "symbol", "ka2", "ka1", "kb1", "kb2"])
        w.writerows(rows)
    print("wrote %s (%d rows, %d reference rows differ from the source)"
          % (os.path.relpath(OUT_CSV, os.path.dirname(os.path.dirname(HERE))), len(rows),
             len(overrides)))


if __name__ == "__main__":
    main()

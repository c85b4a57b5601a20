"""kerbos powder against an independent calculator, run as a black box: pymatgen's X-ray
diffraction calculator (Debian's python3-pymatgen) on silicon, halite and calcite.

Both get the same crystal with the same isotropic displacements: pymatgen the Debye-Waller factor
B = 8 pi^2 Uiso of each element as kerbos reads it (`kerbos cif`; the importer's default where
the file has none), the calcite block without its anisotropic displacements, which pymatgen's
calculator cannot take. Cu K-alpha1 only, sticks from 0 to 90 degrees. Checked: every peak pymatgen lists and every
kerbos peak above 1 % lies at the same 2-theta within 1e-8 degrees, and the relative intensities
(strongest = 100) of peaks above 1 % agree within 5 %. The two differ in the X-ray form factors
(pymatgen's own fit against the International Tables coefficients), which is what the 5 % allow.

Exit status 77 (skipped) without pymatgen or without the shared CIF files.

usage: powder_oracle.py KERBOS SHARED_CIF_DIR TEST_DATA_DIR
"""
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import warnings

SKIP = 77
POSITION_TOLERANCE = 1e-8   # degrees of 2-theta
INTENSITY_TOLERANCE = 0.05  # relative, for peaks above ...
INTENSITY_FLOOR = 1.0       # ... this percentage of the strongest
# Peaks closer than this are one peak in pymatgen's pattern; kerbos's are merged in the same way.
MERGE = 1e-5


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIP)


def data_blocks(text):
    """The data blocks of a CIF text, each with its data_ line."""
    starts = [m.start() for m in re.finditer(r"^data_", text, re.MULTILINE)]
    return [text[a:b] for a, b in zip(starts, starts[1:] + [len(text)])]


def without_aniso_loop(block):
    """The block without its loop of anisotropic displacement parameters."""
    lines = block.splitlines()
    kept, i = [], 0
    while i < len(lines):
        if lines[i].strip() == "loop_" and i + 1 < len(lines) and lines[i + 1].strip().startswith("_atom_site_aniso_"):
            i += 1
            while i < len(lines) and lines[i].strip().startswith("_"):
                i += 1
            while i < len(lines) and lines[i].strip() and not re.match(r"(loop_|_|data_)", lines[i].strip()):
                i += 1
            continue
        kept.append(lines[i])
        i += 1
    return "\n".join(kept) + "\n"


def merged(peaks):
    """(2-theta, intensity) pairs, ascending, with peaks within MERGE of a group's first summed."""
    groups = []
    for x, y in sorted(peaks):
        if groups and x - groups[-1][0] < MERGE:
            groups[-1][1] += y
        else:
            groups.append([x, y])
    return groups


def relative(groups):
    top = max(y for _, y in groups)
    return [(x, 100.0 * y / top) for x, y in groups]


def debye_waller_factors(kerbos, cif, env):
    """{element: B} from the sites kerbos reads; one Uiso per element."""
    run = subprocess.run([kerbos, "cif", cif], capture_output=True, text=True, env=env, timeout=60)
    if run.returncode != 0:
        raise SystemExit("kerbos cif failed on %s (%d): %s" % (cif, run.returncode, run.stderr))
    lines = run.stdout.splitlines()
    sites = lines[[i for i, line in enumerate(lines) if line.startswith("unit-cell atoms:")][0] + 1:]
    factors = {}
    for site in sites:
        label, element, x, y, z, occupancy, kind, uiso = site.split()
        if kind == "Uani":
            raise SystemExit("%s: %s has anisotropic displacements, which the comparison cannot take" % (cif, label))
        b = 8.0 * math.pi ** 2 * (float(uiso) if kind == "Uiso" else 0.0)
        if factors.setdefault(element, b) != b:
            raise SystemExit("%s: the %s sites have different displacements" % (cif, element))
    return factors


def kerbos_pattern(kerbos, cif, env):
    run = subprocess.run([kerbos, "powder", cif, "--target", "Cu", "--no-ka2", "--shape", "stick",
                          "--range", "0", "90", "0.02", "--json"],
                         capture_output=True, text=True, env=env, timeout=300)
    if run.returncode != 0:
        raise SystemExit("kerbos powder failed on %s (%d): %s" % (cif, run.returncode, run.stderr))
    peaks = [(p["two_theta"], p["intensity"]) for p in json.loads(run.stdout)["peaks"]]
    # The wavelength kerbos takes for Cu K-alpha1, as its reflection list reports it.
    run = subprocess.run([kerbos, "reflections", cif, "--target", "Cu", "--hkl", "0", "0", "0", "0", "0", "0", "--json"],
                         capture_output=True, text=True, env=env, timeout=60)
    if run.returncode != 0:
        raise SystemExit("kerbos reflections failed on %s (%d): %s" % (cif, run.returncode, run.stderr))
    return json.loads(run.stdout)["radiation"]["wavelength"], peaks


def compare(name, ours, theirs):
    """Failures (texts) and the largest differences measured."""
    failures = []
    largest_shift = 0.0
    largest_ratio = 0.0
    for x, y in theirs:
        nearest = min(ours, key=lambda p: abs(p[0] - x))
        shift = abs(nearest[0] - x)
        largest_shift = max(largest_shift, shift)
        if shift > POSITION_TOLERANCE:
            failures.append("%s: pymatgen's peak at %.10f (%.3f %%) has no kerbos peak within %g (nearest %.10f)"
                            % (name, x, y, POSITION_TOLERANCE, nearest[0]))
            continue
        if y > INTENSITY_FLOOR or nearest[1] > INTENSITY_FLOOR:
            ratio = abs(nearest[1] - y) / y
            largest_ratio = max(largest_ratio, ratio)
            if ratio > INTENSITY_TOLERANCE:
                failures.append("%s: at %.6f kerbos has %.4f %%, pymatgen %.4f %% (%.2f %% apart)"
                                % (name, x, nearest[1], y, 100.0 * ratio))
    for x, y in ours:
        if y <= INTENSITY_FLOOR:
            continue
        if min(abs(x - t) for t, _ in theirs) > POSITION_TOLERANCE:
            failures.append("%s: kerbos's peak at %.10f (%.3f %%) is not in pymatgen's pattern" % (name, x, y))
    return failures, largest_shift, largest_ratio


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    kerbos, shared, data = sys.argv[1:]
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            from pymatgen.analysis.diffraction.xrd import XRDCalculator
            from pymatgen.io.cif import CifParser
    except ImportError:
        skip("pymatgen is not installed (Debian: python3-pymatgen)")
    if not os.path.isdir(shared):
        skip("no shared CIF files at " + shared)

    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, KERBOS_REGISTRY_DIR=os.path.join(work, "registry"), QT_QPA_PLATFORM="offscreen")
        with open(os.path.join(shared, "calcite-13blocks-amcsd.cif"), encoding="utf-8") as f:
            # The third determination: pure CaCO3 at 24 C (Markgraf and Reeder, Am. Mineral. 70, 1985).
            calcite = without_aniso_loop(data_blocks(f.read())[2])
        calcite_file = os.path.join(work, "calcite.cif")
        with open(calcite_file, "w", encoding="utf-8") as f:
            f.write(calcite)
        crystals = [
            ("silicon", os.path.join(data, "cif", "silicon-Fd-3m.cif")),
            ("halite", os.path.join(shared, "halite-NaCl-Fm-3m-cod9008678.cif")),
            ("calcite", calcite_file),
        ]
        failures = []
        for name, cif in crystals:
            calculator = XRDCalculator(wavelength="CuKa1", debye_waller_factors=debye_waller_factors(kerbos, cif, env))
            wavelength, peaks = kerbos_pattern(kerbos, cif, env)
            if abs(wavelength - calculator.wavelength) > 1e-12:
                failures.append("%s: kerbos used %.6f A, pymatgen %.6f A" % (name, wavelength, calculator.wavelength))
                continue
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                structure = CifParser(cif).get_structures(primitive=False)[0]
            pattern = calculator.get_pattern(structure, scaled=True, two_theta_range=(0, 90))
            theirs = relative(list(zip(pattern.x, pattern.y)))
            ours = relative(merged(peaks))
            found, shift, ratio = compare(name, ours, theirs)
            failures += found
            print("%-8s %3d pymatgen peaks, %3d kerbos peaks: largest 2-theta difference %.3g degrees, "
                  "largest relative intensity difference %.2f %% (peaks above %g %%)"
                  % (name, len(theirs), len(ours), shift, 100.0 * ratio, INTENSITY_FLOOR))
        for failure in failures:
            print("FAILED " + failure)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

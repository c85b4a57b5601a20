#!/usr/bin/python3
"""Extract the element, ionic-radii, anomalous-dispersion and absorption tables.

Reads reference data from Debian packages (bodr, python3-gemmi, python3-pymatgen,
python3-periodictable, python3-xraylib) and writes tools/tables/data/{elements,ionic,anomsf,
absorption}.csv. gen_elements.py turns those CSVs into kerbos/core/generated/*.inc.

Run with Debian's interpreter (the packages are not visible to other Pythons):
    /usr/bin/python3 tools/tables/extract_elements.py
"""

import csv
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import gemmi
import periodictable
import xraylib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA_DIR = os.path.join(HERE, "data")

BODR_ELEMENTS = "/usr/share/bodr/elements.xml"
PYMATGEN_JSON = "/usr/lib/python3/dist-packages/pymatgen/core/periodic_table.json"

HC_KEV_ANGSTROM = 12.39841984  # h c in keV Angstrom (CODATA 2018)
AVOGADRO = 6.02214076e23       # 1/mol (SI 2019, exact)
CM2_TO_BARN = 1e24

# ---------------------------------------------------------------------------------------------
# Element rows: symbol and name as the library spells them (several historical names and
# spellings are kept on purpose: both spellings of Al, S, Cs and Pr, and the 1994 IUPAC
# proposals for Z = 104..109).
ELEMENT_ROWS = [
    ("H", "hydrogen"), ("D", "deuterium"), ("He", "helium"), ("Li", "lithium"),
    ("Be", "beryllium"), ("B", "boron"), ("C", "carbon"), ("N", "nitrogen"), ("O", "oxygen"),
    ("F", "fluorine"), ("Ne", "neon"), ("Na", "sodium"), ("Mg", "magnesium"),
    ("Al", "aluminium"), ("Al", "aluminum"), ("Si", "silicon"), ("P", "phosphorus"),
    ("S", "sulphur"), ("S", "sulfur"), ("Cl", "chlorine"), ("Ar", "argon"), ("K", "potassium"),
    ("Ca", "calcium"), ("Sc", "scandium"), ("Ti", "titanium"), ("V", "vanadium"),
    ("Cr", "chromium"), ("Mn", "manganese"), ("Fe", "iron"), ("Co", "cobalt"), ("Ni", "nickel"),
    ("Cu", "copper"), ("Zn", "zinc"), ("Ga", "gallium"), ("Ge", "germanium"),
    ("As", "arsenic"), ("Se", "selenium"), ("Br", "bromine"), ("Kr", "krypton"),
    ("Rb", "rubidium"), ("Sr", "strontium"), ("Y", "yttrium"), ("Zr", "zirconium"),
    ("Nb", "niobium"), ("Mo", "molybdenum"), ("Tc", "technetium"), ("Ru", "ruthenium"),
    ("Rh", "rhodium"), ("Pd", "palladium"), ("Ag", "silver"), ("Cd", "cadmium"),
    ("In", "indium"), ("Sn", "tin"), ("Sb", "antimony"), ("Te", "tellurium"), ("I", "iodine"),
    ("Xe", "xenon"), ("Cs", "caesium"), ("Cs", "cesium"), ("Ba", "barium"),
    ("La", "lathanum"), ("Ce", "cerium"), ("Pr", "praseodymium"), ("Pr", "praeseodymium"),
    ("Nd", "neodymium"), ("Pm", "promethium"), ("Sm", "samarium"), ("Eu", "europium"),
    ("Gd", "gadolinium"), ("Tb", "terbium"), ("Dy", "dysprosium"), ("Ho", "holmium"),
    ("Er", "erbium"), ("Tm", "thulium"), ("Yb", "ytterbium"), ("Lu", "lutetium"),
    ("Hf", "hafnium"), ("Ta", "tantalum"), ("W", "tungsten"), ("Re", "rhenium"),
    ("Os", "osmium"), ("Ir", "iridium"), ("Pt", "platinum"), ("Au", "gold"),
    ("Hg", "mercury"), ("Tl", "thallium"), ("Pb", "lead"), ("Bi", "bismuth"),
    ("Po", "polonium"), ("At", "astatine"), ("Rn", "radon"), ("Fr", "francium"),
    ("Ra", "radium"), ("Ac", "actinium"), ("Th", "thorium"), ("Pa", "protactinium"),
    ("U", "uranium"), ("Np", "neptunium"), ("Pu", "plutonium"), ("Am", "americium"),
    ("Cm", "curium"), ("Bk", "berkelium"), ("Cf", "californium"), ("Es", "einsteinium"),
    ("Fm", "fermium"), ("Md", "mendelevium"), ("No", "nobelium"), ("Lr", "lawrencium"),
    ("Db", "dubnium"), ("Jl", "joliotium"), ("Rf", "rutherfordium"), ("Bh", "bohrium"),
    ("Hn", "hahnium"), ("Mt", "meitnerium"),
]
N_ELEMENTS = 114

# Symbols that carry a different element under their old names; Z is by position.
OLD_NAME_Z = {"Db": 104, "Jl": 105, "Rf": 106, "Bh": 107, "Hn": 108, "Mt": 109}

# Radius rows fixed by the library's reference values (v, second, c, m) in Angstrom.
RADIUS_FIXED = {
    "H": (1.2, 0.25, 0.37, 0.0),
    "He": (1.4, 0.0, 0.0, 0.0),
    "Li": (1.82, 1.45, 1.31, 1.57),
    "C": (1.7, 0.7, 0.77, 0.0),
    "O": (1.52, 0.6, 0.74, 0.0),
    "Na": (2.27, 1.8, 1.66, 1.91),
}
for _s in ("No", "Lr", "Db", "Jl", "Rf", "Bh", "Hn", "Mt"):
    RADIUS_FIXED[_s] = (1.86, 0.0, 0.0, 1.86)

MASS_FIXED = {"D": 2.0}

BOND_V = {"He", "Ne", "Ar", "Kr", "Xe", "At", "Rn"}
BOND_M = {"Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Db", "Jl", "Rf", "Bh", "Hn", "Mt"}

# Display colours; a symbol stands for every row that carries it (both Al, both S, ...).
COLOUR_GROUPS = [
    ((255, 255, 255), "H D"),
    ((0, 0, 0), "C"),
    ((255, 0, 0), "O"),
    ((50, 50, 204), "Si"),
    ((188, 143, 143), "He Li Be B Na Mg Al K Mn Rb In Cs Ta At Fr Bk"),
    ((255, 128, 0), "Cr Kr Cd Nd Hf Po Cm Fm Md No Lr Db Jl Rf Bh Hn Mt"),
    ((0, 0, 255), "N Ca Cu Ge Ru Ba Er Hg U"),
    ((255, 255, 0), "S Sc As Rh La Tm Tl Np"),
    ((128, 0, 0), "Fe Br Sr Sn Pm Sm W Rn Cf"),
    ((191, 216, 216), "Ne Ar Ni Zr Te Gd Os Ra"),
    ((176, 0, 255), "P Zn Mo I Xe Dy Pt Th"),
    ((0, 255, 128), "F Co Y Sb Eu Re Es"),
    ((255, 0, 255), "Ti Se Pd Ce Yb Pb Pu"),
    ((128, 64, 0), "V Ag Pr Lu Bi Am"),
    ((0, 255, 0), "Cl Ga Tc Ho Au Pa"),
    ((204, 50, 50), "Nb Tb Ir Ac"),
]

# ---------------------------------------------------------------------------------------------
IONIC_LABELS = (
    "H1- Li1+ Be2+ B3+ O1- O2- F1- Na1+ Mg2+ Al3+ Si4+ P5+ S2- Cl1- K1+ Ca2+ Sc3+ Ti2+ Ti3+ Ti4+ "
    "V2+ V3+ V5+ Cr2+ Cr3+ Mn2+ Mn3+ Mn4+ Fe2+ Fe3+ Co2+ Co3+ Ni2+ Ni3+ Cu1+ Cu2+ Zn2+ Ga3+ "
    "Ge4+ As3+ As5+ Br1- Rb1+ Sr2+ Y3+ Zr4+ Nb3+ Nb5+ Mo3+ Mo5+ Mo6+ Ru3+ Ru4+ Rh3+ Rh4+ Pd2+ "
    "Pd4+ Ag1+ Ag2+ Cd2+ In3+ Sn2+ Sn4+ Sb3+ Sb5+ I1- I7+ Cs1+ Ba2+ La3+ Ce3+ Ce4+ Pr3+ Pr4+ "
    "Nd3+ Pm3+ Sm3+ Eu2+ Eu3+ Gd3+ Tb3+ Dy3+ Ho3+ Er3+ Tm3+ Yb2+ Yb3+ Lu3+ Hf4+ Ta5+ W6+ Os4+ "
    "Ir3+ Ir4+ Pt2+ Pt4+ Au1+ Au3+ Hg1+ Hg2+ Tl1+ Tl3+ Pb2+ Pb4+ Bi3+ Bi5+ Ra2+ Ac3+ Th4+ U3+ "
    "U4+ U6+ Np3+ Np4+ Np6+ Pu3+ Pu4+ Pu6+"
).split()
N_IONIC = 118
IONIC_FIXED = {"H1-": 0.37, "Li1+": 0.68, "O2-": 1.4, "F1-": 1.33, "Na1+": 1.02, "Pu6+": 0.8}

# ---------------------------------------------------------------------------------------------
# Anomalous dispersion: K-alpha1 lines of ten anode metals, longest wavelength first (Cu is
# the fifth).
ANOMSF_LINES = ["Ti", "Cr", "Fe", "Co", "Cu", "Ga", "Mo", "Rh", "Ag", "In"]
N_ANOMSF = 96
ANOMSF_FIXED = {("Cu", 4): (-1.9646, 0.5888)}  # (symbol, wavelength index) -> (f', f'')

# Absorption: K-alpha1 lines of the elements Pd down to Ti, without Tc (no stable isotope, no
# anode), shortest wavelength first.
ABSORPTION_LINES = ["Pd", "Rh", "Ru", "Mo", "Nb", "Zr", "Y", "Sr", "Rb", "Kr", "Br", "Se", "As",
                    "Ge", "Ga", "Zn", "Cu", "Ni", "Co", "Fe", "Mn", "Cr", "V", "Ti"]
N_ABSORPTION = 99
ABSORPTION_FIXED = {("H", 0): 0.61, ("H", 23): 0.724, ("Cf", 0): 30600.0}


def package_version(name):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                          check=True, capture_output=True, text=True).stdout.strip()


def fail(message):
    sys.exit("extract_elements.py: " + message)


def float32_value(x):
    """Values stored as single precision come back as e.g. 1.2000000476837158; six significant
    digits recover the tabulated decimal."""
    return float("%.6g" % x)


def write_csv(name, comments, header, rows):
    path = os.path.join(DATA_DIR, name)
    with open(path, "w", newline="") as f:
        for c in comments:
            f.write(("# " + c).rstrip() + "\n")
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        for r in rows:
            w.writerow(r)
    print("wrote", path)


def num(x):
    x = float(x)
    if x == 0.0:
        x = 0.0  # no negative zero in the tables
    return repr(x)


# ---------------------------------------------------------------------------------------------
def read_bodr():
    ns = {"c": "http://www.xml-cml.org/schema"}
    root = ET.parse(BODR_ELEMENTS).getroot()
    by_z = {}
    for atom in root.findall("c:atom", ns):
        scalars = {s.get("dictRef"): s.text for s in atom.findall("c:scalar", ns)}
        z = int(scalars["bo:atomicNumber"])
        sym = atom.find("c:label[@dictRef='bo:symbol']", ns).get("value")
        by_z[z] = {"symbol": sym, "mass": scalars.get("bo:mass")}
    return by_z


def element_z(rows):
    """Z by position: the first row is 1 and every new symbol adds one."""
    zs = []
    z = 0
    previous = None
    for sym, _ in rows:
        if sym == "D":
            zs.append(1)
            continue
        if sym != previous:
            z += 1
        zs.append(z)
        previous = sym
    return zs


def build_elements(bodr, pmg):
    if len(ELEMENT_ROWS) != N_ELEMENTS:
        fail("element list has %d rows" % len(ELEMENT_ROWS))
    zs = element_z(ELEMENT_ROWS)
    for sym, z in OLD_NAME_Z.items():
        if zs[[s for s, _ in ELEMENT_ROWS].index(sym)] != z:
            fail("Z of %s is not %d" % (sym, z))

    # Colours: each row must be in exactly one group.
    colour = {}
    for rgb, members in COLOUR_GROUPS:
        for sym in members.split():
            if sym in colour:
                fail("%s is in two colour groups" % sym)
            colour[sym] = rgb
    symbols = {s for s, _ in ELEMENT_ROWS}
    unknown = set(colour) - symbols
    uncovered = symbols - set(colour)
    if unknown or uncovered:
        fail("colour groups: unknown %s, uncovered %s" % (sorted(unknown), sorted(uncovered)))

    rows = []
    overrides = []
    no_source = []
    for index, ((sym, name), z) in enumerate(zip(ELEMENT_ROWS, zs)):
        current = bodr[z]["symbol"]  # today's symbol for this Z (differs for 104..109)
        if sym in MASS_FIXED:
            mass = MASS_FIXED[sym]
            overrides.append("%s mass %s (no bodr entry for the isotope)" % (sym, num(mass)))
        else:
            mass = float(bodr[z]["mass"])
        v = float32_value(gemmi.Element(z).vdw_r)
        p = pmg[current]
        second = p.get("Atomic radius")
        second = float(second) if isinstance(second, (int, float)) else 0.0
        el = periodictable.elements[z]
        cov = getattr(el, "covalent_radius", None)
        cov = float(cov) if cov is not None else 0.0
        met = p.get("Metallic radius")
        met = float(met) if isinstance(met, (int, float)) else 0.0
        source = (v, second, cov, met)
        if sym == "D":
            radii = rows[0][6:10]  # the final radii of H: same atom, same bonds
            rows.append([index, sym, name, z, 0, num(mass)] + radii + list(colour[sym]) + ["c"])
            continue
        if sym in RADIUS_FIXED:
            fixed = RADIUS_FIXED[sym]
            if fixed != source:
                overrides.append("%s radii %s (source %s)" % (
                    sym, ", ".join(num(x) for x in fixed), ", ".join(num(x) for x in source)))
            radii = fixed
        else:
            radii = source
            for what, x in zip(("second", "c", "m"), radii[1:]):
                if x == 0.0:
                    no_source.append((sym, what))
        bond = "v" if sym in BOND_V else ("m" if sym in BOND_M else "c")
        rgb = colour[sym]
        rows.append([index, sym, name, z, 0, num(mass)] + [num(x) for x in radii]
                    + list(rgb) + [bond])
    return rows, overrides, no_source


def element_comments(overrides, no_source):
    c = [
        "Element table: symbol, name, Z, reserved (0), conventional atomic mass, four radii,",
        "display colour and bond-type code. Written by tools/tables/extract_elements.py.",
        "Rows with a historical name or spelling share Z with the current one; the symbols",
        "Db, Jl, Rf, Bh, Hn, Mt are the 1994 names for Z = 104..109 and take the data of that Z.",
        "mass (g/mol): bodr %s, %s, bo:mass of the element with that Z." % (
            package_version("bodr"), BODR_ELEMENTS),
        "r_v (Angstrom): python3-gemmi %s, gemmi.Element(Z).vdw_r (single precision, read"
        % package_version("python3-gemmi"),
        "  to six significant digits).",
        "r_second (Angstrom): python3-pymatgen %s, pymatgen/core/periodic_table.json," %
        package_version("python3-pymatgen"),
        "  'Atomic radius' (Slater 1964).",
        "r_c (Angstrom): python3-periodictable %s, periodictable.elements[Z].covalent_radius"
        % package_version("python3-periodictable"),
        "  (Cordero et al., Dalton Trans. 2008, 2832).",
        "r_m (Angstrom): python3-pymatgen %s, periodic_table.json 'Metallic radius'." %
        package_version("python3-pymatgen"),
        "D repeats the radii of H (the row above). 0 = not defined by the source.",
        "Written in verbatim instead of the source (library reference values):",
    ]
    c += ["  " + o for o in overrides]
    c.append("Radii with no source value (0), by row symbol:")
    for what in ("second", "c", "m"):
        syms = [s for s, w in no_source if w == what]
        line = "  r_%s: " % what + " ".join(syms)
        while len(line) > 96:
            cut = line.rfind(" ", 0, 96)
            c.append(line[:cut])
            line = "    " + line[cut + 1:]
        c.append(line)
    c.append("Colours and bond-type codes are the library's own choices (bond code v for the")
    c.append("noble gases and At, m for Cm and beyond, c otherwise).")
    return c


# ---------------------------------------------------------------------------------------------
ION_RE = re.compile(r"([A-Z][a-z]?)(\d+)([+-])")


def build_ionic(pmg):
    if len(IONIC_LABELS) != N_IONIC:
        fail("ionic list has %d labels" % len(IONIC_LABELS))
    rows = []
    notes = []
    for index, label in enumerate(IONIC_LABELS):
        m = ION_RE.fullmatch(label)
        if not m:
            fail("bad ion label " + label)
        sym, n, sign = m.groups()
        charge = int(n) if sign == "+" else -int(n)
        shannon = pmg[sym].get("Shannon radii", {}).get(str(charge), {})
        value = None
        cn = ""
        if "VI" in shannon:
            cn = "VI"
            states = shannon["VI"]
            spin = "" if "" in states else "High Spin"
            value = float(states[spin]["ionic_radius"])
            if spin:
                cn = "VI high spin"
        elif shannon:
            # Lowest coordination above six that the source lists.
            order = ["VII", "VIII", "IX", "X", "XI", "XII"]
            for c in order:
                if c in shannon:
                    cn = c
                    value = float(next(iter(shannon[c].values()))["ionic_radius"])
                    notes.append("%s: no CN VI in the source; CN %s used" % (label, c))
                    break
        if label in IONIC_FIXED:
            fixed = IONIC_FIXED[label]
            notes.append("%s: %s written in verbatim (source %s)" % (
                label, num(fixed), "none" if value is None else num(value) + " CN " + cn))
            value = fixed
            cn = "fixed"
        if value is None:
            notes.append("%s: no Shannon radius in the source; 0" % label)
            value = 0.0
            cn = "none"
        rows.append([index, label, num(value), cn])
    return rows, notes


def ionic_comments(notes):
    c = [
        "Ionic radii (Angstrom): Shannon (1976) effective ionic radii, coordination number VI;",
        "high-spin value where the source gives both spin states.",
        "Source: python3-pymatgen %s, pymatgen/core/periodic_table.json," %
        package_version("python3-pymatgen"),
        "  'Shannon radii' -> charge -> CN -> ionic_radius.",
        "Written by tools/tables/extract_elements.py. Column cn names the coordination used.",
        "Rows not taken as a plain CN VI value from the source:",
    ]
    c += ["  " + n for n in notes]
    return c


# ---------------------------------------------------------------------------------------------
def kalpha(anode, which):
    z = xraylib.SymbolToAtomicNumber(anode)
    line = xraylib.KL3_LINE if which == 1 else xraylib.KL2_LINE
    return round(HC_KEV_ANGSTROM / xraylib.LineEnergy(z, line), 5)


def row_symbols_by_z(first_z, last_z):
    """One symbol per Z in element order (the first row of each Z)."""
    out = []
    seen = set()
    zs = element_z(ELEMENT_ROWS)
    for (sym, _), z in zip(ELEMENT_ROWS, zs):
        if first_z <= z <= last_z and sym not in seen:
            seen.add(sym)
            out.append((sym, z))
    return out


def build_anomsf():
    wavelengths = [kalpha(a, 1) for a in ANOMSF_LINES]
    lines = ["%s Ka1" % a for a in ANOMSF_LINES]
    # D first (its electrons are those of H), then Li..Cf without Y.
    symbols = [("D", 1)] + [(s, z) for s, z in row_symbols_by_z(3, 98) if s != "Y"]
    if len(symbols) != N_ANOMSF:
        fail("dispersion rows: %d" % len(symbols))
    rows = []
    from_xraylib = []
    overrides = []
    for index, (sym, z) in enumerate(symbols):
        values = []
        use_cl = 3 <= z <= 92  # range of gemmi's Cromer-Liberman data
        if not use_cl:
            from_xraylib.append(sym)
        for k, lam in enumerate(wavelengths):
            kev = HC_KEV_ANGSTROM / lam
            if use_cl:
                fp, fpp = gemmi.cromer_liberman(z=z, energy=kev * 1000.0)
            else:
                # xraylib returns f'' with the opposite sign (f = f0 + f' - i f'').
                fp, fpp = xraylib.Fi(z, kev), -xraylib.Fii(z, kev)
            fp, fpp = round(fp, 4), round(fpp, 4)
            if (sym, k) in ANOMSF_FIXED:
                fixed = ANOMSF_FIXED[(sym, k)]
                overrides.append("%s at %s: %s, %s (source %s, %s)" % (
                    sym, lines[k], num(fixed[0]), num(fixed[1]), num(fp), num(fpp)))
                fp, fpp = fixed
            values += [num(fp), num(fpp)]
        rows.append([index, sym] + values)
    return wavelengths, lines, rows, from_xraylib, overrides


def anomsf_comments(from_xraylib, overrides):
    c = [
        "Anomalous-dispersion corrections f', f'' (electrons) at ten wavelengths, as pairs.",
        "Written by tools/tables/extract_elements.py.",
        "Wavelengths (Angstrom): K-alpha1 lines of %s;" % ", ".join(ANOMSF_LINES),
        "  lambda = %s keV A / E, E from python3-xraylib %s LineEnergy(Z, KL3_LINE)," % (
            repr(HC_KEV_ANGSTROM), package_version("python3-xraylib")),
        "  rounded to 5 decimals.",
        "Values: python3-gemmi %s, gemmi.cromer_liberman(z, energy_eV) (Cromer-Liberman)," %
        package_version("python3-gemmi"),
        "  rounded to 4 decimals; gemmi covers Z = 3..92. Rows from python3-xraylib",
        "  Fi(Z, E_keV) and -Fii(Z, E_keV) instead: " + " ".join(from_xraylib) + ".",
        "Rows: D, then one row per element from Li to Cf in element order without Y (95 rows);",
        "  D completes the 96 rows and carries the values of Z = 1, since the dispersion",
        "  corrections depend on the electrons only (as D repeats H in the X-ray table);",
        "  they are all below 0.00005 and so 0.0 at four decimals.",
        "  H and He have no row; a doubly spelled element has one row.",
        "Written in verbatim instead of the source (library reference values):",
    ]
    c += ["  " + o for o in overrides]
    return c


def build_absorption():
    wavelengths = []
    lines = []
    for a in ABSORPTION_LINES:
        wavelengths.append(kalpha(a, 1))
        lines.append("%s Ka1" % a)
    if sorted(wavelengths) != wavelengths or len(wavelengths) != 24:
        fail("absorption wavelengths not ascending")
    symbols = row_symbols_by_z(1, 98)  # D included: it is a row of its own
    if len(symbols) != N_ABSORPTION:
        fail("absorption rows: %d" % len(symbols))
    rows = []
    overrides = []
    for index, (sym, z) in enumerate(symbols):
        weight = xraylib.AtomicWeight(z)
        values = []
        for k, lam in enumerate(wavelengths):
            barn = xraylib.CS_Total(z, HC_KEV_ANGSTROM / lam) * weight / AVOGADRO * CM2_TO_BARN
            barn = float("%.4g" % barn)
            if (sym, k) in ABSORPTION_FIXED:
                fixed = ABSORPTION_FIXED[(sym, k)]
                overrides.append("%s at %s: %s (source %s)" % (sym, lines[k], num(fixed),
                                                                num(barn)))
                barn = fixed
            values.append(num(barn))
        rows.append([index, sym] + values)
    return wavelengths, lines, rows, overrides


def absorption_comments(overrides):
    v = package_version("python3-xraylib")
    c = [
        "X-ray total attenuation cross sections per atom, in barns/atom (1 barn = 1e-24 cm^2),",
        "at 24 wavelengths. Multiply by N_A / A to get the mass attenuation coefficient in cm^2/g.",
        "Written by tools/tables/extract_elements.py.",
        "Wavelengths (Angstrom): K-alpha1 lines of the elements Pd down to Ti without Tc,"
        " ascending;",
        "  lambda = %s keV A / E, E from python3-xraylib %s LineEnergy(Z, KL3_LINE)," % (
            repr(HC_KEV_ANGSTROM), v),
        "  rounded to 5 decimals.",
        "Values: python3-xraylib %s, CS_Total(Z, E_keV) [cm^2/g] x AtomicWeight(Z) / N_A x 1e24," % v,
        "  N_A = %s /mol, rounded to 4 significant digits." % repr(AVOGADRO),
        "Rows: H to Cf in element order, D included (values of Z = 1: the cross section per",
        "  atom does not depend on the isotope), each doubly spelled element once.",
        "Written in verbatim instead of the source (library reference values):",
    ]
    c += ["  " + o for o in overrides]
    return c


# ---------------------------------------------------------------------------------------------
def main():
    os.makedirs(DATA_DIR, exist_ok=True)
    bodr = read_bodr()
    with open(PYMATGEN_JSON) as f:
        pmg = json.load(f)

    rows, overrides, no_source = build_elements(bodr, pmg)
    write_csv("elements.csv", element_comments(overrides, no_source),
              ["index", "symbol", "name", "z", "reserved", "mass", "r_v", "r_second", "r_c",
               "r_m", "red", "green", "blue", "bond"], rows)

    rows, notes = build_ionic(pmg)
    write_csv("ionic.csv", ionic_comments(notes), ["index", "label", "radius", "cn"], rows)

    wavelengths, lines, rows, from_xraylib, overrides = build_anomsf()
    header = ["index", "symbol"]
    for k in range(len(wavelengths)):
        header += ["fp%d" % (k + 1), "fpp%d" % (k + 1)]
    write_csv("anomsf.csv", anomsf_comments(from_xraylib, overrides),
              header, [["", "line"] + sum(([l, l] for l in lines), []),
                       ["", "wavelength"] + sum(([num(w), num(w)] for w in wavelengths), [])]
              + rows)

    wavelengths, lines, rows, overrides = build_absorption()
    header = ["index", "symbol"] + ["v%d" % (k + 1) for k in range(len(wavelengths))]
    write_csv("absorption.csv", absorption_comments(overrides), header,
              [["", "line"] + lines, ["", "wavelength"] + [num(w) for w in wavelengths]] + rows)


if __name__ == "__main__":
    main()

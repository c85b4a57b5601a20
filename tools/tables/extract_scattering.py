#!/usr/bin/python3
"""Extract the X-ray scattering-factor and neutron scattering-length tables into CSV.

Run with Debian's /usr/bin/python3 (needs python3-gemmi, python3-periodictable, perl with
libxray-scattering-perl, libncrystal-data and libncrystal1). Writes
tools/tables/data/sfactors.csv and tools/tables/data/slengths.csv; gen_scattering.py turns
them into the committed C++ tables.

X-ray: four-Gaussian coefficients of International Tables for Crystallography Vol. C
(Table 6.1.1.4), read from libxray-scattering-perl's cromann.db.
Neutron: bound coherent scattering lengths of the 1992 tabulation (V. F. Sears, Neutron News
3 (1992) 26-37), read from NCrystal's atom database, with the overrides and fallbacks listed
in the CSV header.
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

CROMANN_DB = "/usr/share/perl5/Xray/Scattering/cromann.db"
NCRYSTAL_PY = "/usr/share/NCrystal/python"
NCRYSTAL_LIB = "/usr/lib/x86_64-linux-gnu/libNCrystal.so.1"

SFACTOR_LABELS = """
H D H1- He Li Li1+ Be Be2+ B C N O O1- O2- F F1- Ne Na Na1+ Mg Mg2+ Al Al3+ Si Si4+ P S Cl Cl1-
Ar K K1+ Ca Ca2+ Sc Sc3+ Ti Ti2+ Ti3+ Ti4+ V V2+ V3+ V5+ Cr Cr2+ Cr3+ Mn Mn2+ Mn3+ Mn4+ Fe Fe2+
Fe3+ Co Co2+ Co3+ Ni Ni2+ Ni3+ Cu Cu1+ Cu2+ Zn Zn2+ Ga Ga3+ Ge Ge4+ As Se Br Br1- Kr Rb Rb1+ Sr
Sr2+ Y Y3+ Zr Zr4+ Nb Nb3+ Nb5+ Mo Mo3+ Mo5+ Mo6+ Tc Ru Ru3+ Ru4+ Rh Rh3+ Rh4+ Pd Pd2+ Pd4+ Ag
Ag1+ Ag2+ Cd Cd2+ In In3+ Sn Sn2+ Sn4+ Sb Sb3+ Sb5+ Te I I1- Xe Cs Cs1+ Ba Ba2+ La La3+ Ce Ce3+
Ce4+ Pr Pr3+ Pr4+ Nd Nd3+ Pm Pm3+ Sm Sm3+ Eu Eu2+ Eu3+ Gd Gd3+ Tb Tb3+ Dy Dy3+ Ho Ho3+ Er Er3+
Tm Tm3+ Yb Yb2+ Yb3+ Lu Lu3+ Hf Hf4+ Ta Ta5+ W W6+ Re Os Os4+ Ir Ir3+ Ir4+ Pt Pt2+ Pt4+ Au Au1+
Au3+ Hg Hg1+ Hg2+ Tl Tl1+ Tl3+ Pb Pb2+ Pb4+ Bi Bi3+ Bi5+ Po At Rn Fr Ra Ra2+ Ac Ac3+ Th Th4+ Pa
U U3+ U4+ U6+ Np Np3+ Np4+ Np6+ Pu Pu3+ Pu4+ Pu6+ Am Cm Bk Cf
""".split()

SLENGTH_LABELS = """
H 1H 2H 3H He 3He 4He Li 6Li 7Li Be B 10B 11B C 12C 13C N 14N 15N O 16O 17O 18O F 19F Ne 20Ne
21Ne 22Ne Na 23Na Mg 24Mg 25Mg 26Mg Al 27Al Si 28Si 29Si 30Si P 31P S 32S 33S 34S 36S Cl 35Cl
37Cl Ar 36Ar 38Ar 40Ar K 39K 40K 41K Ca 40Ca 42Ca 43Ca 44Ca 46Ca 48Ca Sc 45Sc Ti 46Ti 47Ti 48Ti
49Ti 50Ti V 50V 51V Cr 50Cr 52Cr 53Cr 54Cr Mn 55Mn Fe 54Fe 56Fe 57Fe 58Fe Co 59Co Ni 58Ni 60Ni
61Ni 62Ni 64Ni Cu 63Cu 65Cu Zn 64Zn 66Zn 67Zn 68Zn 70Zn Ga 69Ga 71Ga Ge 70Ge 72Ge 73Ge 74Ge 76Ge
As 75As Se 74Se 76Se 77Se 78Se 80Se 82Se Br 79Br 81Br Kr 86Kr Rb 85Rb 87Rb Sr 84Sr 86Sr 87Sr
88Sr Y 89Y Zr 90Zr 91Zr 92Zr 94Zr 96Zr Nb 93Nb Mo 92Mo 94Mo 95Mo 96Mo 97Mo 98Mo 100Mo Tc 99Tc Ru
Rh 103Rh Pd 102Pd 104Pd 105Pd 106Pd 108Pd 110Pd Ag 107Ag 109Ag Cd 106Cd 108Cd 110Cd 111Cd 112Cd
113Cd 114Cd 116Cd In 113In 115In Sn 112Sn 114Sn 115Sn 116Sn 117Sn 118Sn 119Sn 120Sn 122Sn 124Sn
Sb 121Sb 123Sb Te 120Te 122Te 123Te 124Te 125Te 126Te 128Te 130Te I 127I Xe Cs 133Cs Ba 130Ba
132Ba 134Ba 135Ba 136Ba 137Ba 138Ba La 138La 139La Ce 136Ce 138Ce 140Ce 142Ce Pr 141Pr Nd 142Nd
143Nd 144Nd 145Nd 146Nd 148Nd 150Nd Pm 147Pm Sm 144Sm 147Sm 148Sm 149Sm 150Sm 152Sm 154Sm Eu
151Eu 153Eu Gd 152Gd 154Gd 155Gd 156Gd 157Gd 158Gd 160Gd Tb 159Tb Dy 156Dy 158Dy 160Dy 161Dy
162Dy 163Dy 164Dy Ho 165Ho Er 162Er 164Er 166Er 167Er 168Er 170Er Tm 169Tm Yb 168Yb 170Yb 171Yb
172Yb 173Yb 174Yb 176Yb Lu 175Lu 176Lu Hf 174Hf 176Hf 177Hf 178Hf 179Hf 180Hf Ta 180Ta 181Ta W
180W 182W 183W 184W 186W Re 185Re 187Re Os 184Os 186Os 187Os 188Os 189Os 190Os 192Os Ir Pt 190Pt
192Pt 194Pt 195Pt 196Pt 198Pt Au 197Au Hg 196Hg 199Hg Tl 203Tl 205Tl Pb 204Pb 206Pb 207Pb 208Pb
Bi 209Bi Ra 226Ra Th 232Th Pa 231Pa U 233U 234U 235U 238U Np 237Np Pu 238Pu 239Pu 240Pu 242Pu Am
243Am Cm 244Cm 246Cm 248Cm
""".split()

# ---------------------------------------------------------------------------------------------
# X-ray

# cromann.db keys are lower-case labels. Keys with a trailing dot are the alternative rows of the
# file: 'h.' is the isolated-atom H of Vol. C (the key 'h' holds the bonded-hydrogen set of
# Stewart, Davidson and Simpson), 'o2-.' the only O2- row.
SFACTOR_KEYS = {"H": "h.", "D": "h.", "O2-": "o2-."}

# The file's rows for Np3+, Np4+, Np6+ and Pu are permuted among themselves; the electron counts
# (a1 + a2 + a3 + a4 + c = 87.00, 89.00, 90.00, 93.97 for keys np3+, pu, np6+, np4+) put them
# right: label -> key actually holding that label's row.
SFACTOR_PERMUTED = {"Np3+": "np6+", "Np4+": "pu", "Np6+": "np3+", "Pu": "np4+"}

# Largest |a1+a2+a3+a4+c - (Z - charge)| accepted: the fits leave up to 0.06 (Tl); a
# misplaced row is off by at least one electron.
ELECTRON_TOLERANCE = 0.1

H_TELLING = ["0.489918", "20.6593", "0.262003", "7.74039", "0.196767", "49.5519",
             "0.049879", "2.20159", "0.001305"]


def read_cromann():
    script = ('use Storable; my $d = retrieve($ARGV[0]); '
              'for my $k (sort keys %$d) { print join(" ", $k, @{$d->{$k}}), "\\n"; }')
    out = subprocess.run(["perl", "-e", script, CROMANN_DB], check=True,
                         capture_output=True, text=True).stdout
    rows = {}
    for line in out.splitlines():
        parts = line.split()
        rows[parts[0]] = parts[1:]
    return rows


def normalise_number(text):
    """'.489918' -> '0.489918', '-.01404' -> '-0.01404', '0.' -> '0'."""
    sign = ""
    if text[:1] in "+-":
        sign, text = ("-" if text[0] == "-" else ""), text[1:]
    if text.startswith("."):
        text = "0" + text
    if text.endswith("."):
        text = text[:-1]
    float(text)  # validates
    if sign and float(text) == 0.0:
        sign = ""
    return sign + text


def split_label(label):
    """'Fe2+' -> ('Fe', 2), 'O2-' -> ('O', -2), 'D' -> ('H', 0) for the electron count."""
    m = re.fullmatch(r"([A-Z][a-z]?)(?:(\d+)([+-]))?", label)
    sym, num, sign = m.group(1), m.group(2), m.group(3)
    charge = int(num) * (1 if sign == "+" else -1) if num else 0
    return ("H" if sym == "D" else sym), charge


def extract_sfactors(gemmi):
    db = read_cromann()
    rows = []
    worst = 0.0
    for label in SFACTOR_LABELS:
        key = SFACTOR_PERMUTED.get(label) or SFACTOR_KEYS.get(label) or label.lower()
        values = [normalise_number(v) for v in db[key]]
        assert len(values) == 9, label
        sym, charge = split_label(label)
        electrons = gemmi.Element(sym).atomic_number - charge
        total = sum(float(values[i]) for i in (0, 2, 4, 6, 8))
        worst = max(worst, abs(total - electrons))
        if abs(total - electrons) > ELECTRON_TOLERANCE:
            sys.exit(f"{label}: electron count {total:.4f}, expected {electrons}")
        rows.append((label, values))
    assert rows[0][1] == H_TELLING, rows[0]

    # Cross-check against gemmi's IT92 table (order a1..a4, b1..b4, c). Its H is the
    # bonded-hydrogen set, which the table deliberately does not use.
    differ = []
    for label, values in rows:
        sym, charge = split_label(label)
        if charge or label in ("H", "D"):
            continue
        g = gemmi.Element(sym).it92.get_coefs()
        ours = [float(values[i]) for i in (0, 2, 4, 6, 1, 3, 5, 7, 8)]
        if any(abs(a - b) > 1e-6 * max(1.0, abs(b)) for a, b in zip(ours, g)):
            differ.append(label)
    return rows, worst, differ


def write_sfactors(rows, worst, differ, versions):
    path = os.path.join(DATA, "sfactors.csv")
    with open(path, "w") as f:
        f.write(
            "# X-ray scattering factors, four-Gaussian approximation of International Tables for\n"
            "# Crystallography Vol. C, Table 6.1.1.4: f(s) = sum a_i exp(-b_i s^2) + c,\n"
            "# s = sin(theta)/lambda in 1/Angstrom; a_i and c in electrons, b_i in Angstrom^2.\n"
            f"# Source: libxray-scattering-perl {versions['xray']}, {CROMANN_DB} (Perl Storable,\n"
            "# lower-case keys), read by tools/tables/extract_scattering.py.\n"
            "# Row choices and corrections:\n"
            "# - H and D: key 'h.' (isolated atom); key 'h' is the bonded-hydrogen set. D repeats H.\n"
            "# - Np3+, Np4+, Np6+, Pu: the file's rows are permuted; taken from keys np6+, pu, np3+,\n"
            "#   np4+ respectively, as their electron counts require.\n"
            "# - O2-: key 'o2-.' (4.758, 7.831, 3.637, 30.05, 0, 0, 0, 0, 1.594), the only O2- set of\n"
            "#   the file. Another published O2- set exists; this one is kept because it is the one the\n"
            "#   source carries, and its electron count (9.989) is within the tolerance below.\n"
            "# - Ba2+ a4: 0.773634 as in the file (the variant 0.77634 gives an electron count of\n"
            "#   54.0051 against 54.0024 for 0.773634, so the file's digits are kept).\n"
            f"# Check: every row has |a1+a2+a3+a4+c - (Z - charge)| <= {ELECTRON_TOLERANCE} "
            f"(largest {worst:.4f}).\n"
            f"# Cross-check: neutral atoms agree with python3-gemmi {versions['gemmi']}\n"
            "# Element(sym).it92.get_coefs() to 1e-6 except: "
            + (" ".join(differ) if differ else "none") + " (H, D not compared).\n")
        f.write("label,a1,b1,a2,b2,a3,b3,a4,b4,c\n")
        for label, values in rows:
            f.write(",".join([label] + values) + "\n")
    return path


# ---------------------------------------------------------------------------------------------
# Neutron

# b'' = -sigma_abs / (2 lambda) with lambda = 1.798 Angstrom (2200 m/s, the wavelength of the
# tabulated absorption cross sections); sigma_abs in barn = 100 fm^2, lambda = 1.798e5 fm.
def derived_imaginary(sigma_abs_barn):
    return -sigma_abs_barn * 100.0 / (2.0 * 1.798e5)


# Imaginary parts printed by the 1992 tabulation for the absorbing elements (fm).
IMAG_1992 = {"B": -0.213, "Cd": -0.70, "In": -0.0539, "Sm": -1.65, "Eu": -1.26,
             "Gd": -13.82, "Dy": -0.276, "3He": -1.483}

# The other nuclides for which the 1992 tabulation gives a complex b (resonant absorbers); their
# imaginary part is derived from the capture cross section, rounded to four significant digits.
IMAG_DERIVED = ["6Li", "10B", "113Cd", "115In", "149Sm", "151Eu", "155Gd", "157Gd", "164Dy",
                "168Yb", "176Lu"]

# Real parts where NCrystal carries a later value than the 1992 tabulation.
REAL_1992 = {"He": 3.26, "Ca": 4.70, "40Ca": 4.80}

TELLING = {"H": (-3.739, 0.0), "1H": (-3.7406, 0.0), "2H": (6.671, 0.0),
           "3He": (5.74, -1.483), "Li": (-1.9, 0.0)}


def read_ncrystal():
    env = dict(os.environ, PYTHONPATH=NCRYSTAL_PY, NCRYSTAL_LIB=NCRYSTAL_LIB)
    script = (
        "import NCrystal as NC\n"
        "print('version', NC.__version__)\n"
        "for a in NC.iterateAtomDB(objects=True):\n"
        "    lab = a.elementName() if a.isNaturalElement() else '%d%s' % (a.A(), a.elementName())\n"
        "    print(lab, repr(a.coherentScatLenFM()), repr(a.captureXS()))\n")
    out = subprocess.run([sys.executable, "-c", script], check=True, env=env,
                         capture_output=True, text=True).stdout
    rows, version = {}, None
    for line in out.splitlines():
        parts = line.split()
        if parts[0] == "version":
            version = parts[1]
            continue
        # NCrystal stores lengths in sqrt(barn); 8 significant digits drop the conversion noise.
        rows[parts[0]] = (float("%.8g" % float(parts[1])), float(parts[2]))
    return rows, version


def split_isotope(label):
    m = re.fullmatch(r"(\d*)([A-Z][a-z]?)", label)
    return (int(m.group(1)) if m.group(1) else 0), m.group(2)


def extract_slengths(gemmi, periodictable):
    nc, nc_version = read_ncrystal()
    rows = []
    notes = {}
    for label in SLENGTH_LABELS:
        mass, sym = split_isotope(label)
        im = 0.0
        if label in REAL_1992:
            re_, note = REAL_1992[label], "1992 value (NCrystal has a later one)"
        elif label in nc:
            re_, note = nc[label][0], "NCrystal"
        elif not mass and gemmi.Element(sym).neutron92.get_coefs()[0] != 0.0:
            re_, note = gemmi.Element(sym).neutron92.get_coefs()[0], "gemmi Neutron92"
        else:
            el = getattr(periodictable, sym)
            n = (el[mass] if mass else el).neutron
            if n.b_c is not None:
                re_, note = float(n.b_c), "periodictable fallback"
            else:
                re_, note = 0.0, "no value"
        if label in IMAG_1992:
            im = IMAG_1992[label]
            note += "; imaginary part as printed in 1992"
        elif label in IMAG_DERIVED:
            im = float("%.4g" % derived_imaginary(nc[label][1]))
            note += "; imaginary part derived from sigma_abs %g barn" % nc[label][1]
        rows.append((label, re_, im, note))
        notes[label] = note

    for label, (re_, im) in TELLING.items():
        row = next(r for r in rows if r[0] == label)
        assert (row[1], row[2]) == (re_, im), row

    # Cross-check the element rows against gemmi's 1992 table (real parts only).
    differ = []
    for label, re_, im, note in rows:
        mass, sym = split_isotope(label)
        if mass:
            continue
        g = gemmi.Element(sym).neutron92.get_coefs()[0]
        if abs(g - re_) > 1e-9 and g != 0.0:
            differ.append("%s %g/%g" % (label, re_, g))
    return rows, nc_version, differ


def write_slengths(rows, versions, differ):
    path = os.path.join(DATA, "slengths.csv")
    fallback = [r for r in rows if r[3].startswith(("periodictable", "gemmi", "no value"))]
    derived = [r for r in rows if "derived" in r[3]]
    with open(path, "w") as f:
        f.write(
            "# Bound coherent neutron scattering lengths b = re + i im in femtometres, as in the 1992\n"
            "# tabulation (V. F. Sears, Neutron News 3 (1992) 26-37).\n"
            f"# Source of the real parts: libncrystal-data {versions['ncrystal']} with libncrystal1, "
            "NCrystal.iterateAtomDB(objects=True),\n"
            "# AtomData.coherentScatLenFM() rounded to 8 significant digits, for every label it has.\n"
            "# Overrides (1992 values where NCrystal has later ones): He 3.26, Ca 4.70, 40Ca 4.80.\n"
            "# Imaginary parts printed by the 1992 tabulation: B -0.213, Cd -0.70, In -0.0539, "
            "Sm -1.65,\n"
            "# Eu -1.26, Gd -13.82, Dy -0.276, 3He -1.483. All other rows have im = 0 (the tabulation\n"
            "# gives a real b for them), except the resonant absorbers it lists with a complex b, whose\n"
            "# im is derived here as -sigma_abs / (2 x 1.798 Angstrom) from NCrystal's captureXS(),\n"
            "# four significant digits:\n"
            + "".join("#   %s %g (sigma_abs %s)\n" % (r[0], r[2], r[3].split("sigma_abs ")[1])
                      for r in derived) +
            "# Labels NCrystal lacks:\n"
            + "".join("#   %s %g: %s\n" % (r[0], r[1], {
                "gemmi Neutron92": f"1992 value from python3-gemmi {versions['gemmi']} "
                                   "Element(sym).neutron92",
                "periodictable fallback": f"1992 value not available here; python3-periodictable "
                                          f"{versions['periodictable']} (Rauch and Waschkowski "
                                          "2003) b_c",
                "no value": "no value in any source here, 0"}[r[3]]) for r in fallback) +
            "# Cross-check: element rows agree with python3-gemmi Neutron92 except: "
            + ("; ".join(differ) if differ else "none") + ".\n")
        f.write("label,re,im,note\n")
        for label, re_, im, note in rows:
            f.write("%s,%r,%r,%s\n" % (label, re_, im, note))
    return path


def main():
    import gemmi
    import periodictable

    def deb_version(pkg):
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], check=True,
                              capture_output=True, text=True).stdout

    versions = {"xray": deb_version("libxray-scattering-perl"),
                "gemmi": deb_version("python3-gemmi"),
                "periodictable": deb_version("python3-periodictable"),
                "ncrystal": deb_version("libncrystal-data")}
    os.makedirs(DATA, exist_ok=True)
    rows, worst, differ = extract_sfactors(gemmi)
    print(write_sfactors(rows, worst, differ, versions), "electron-count worst", worst,
          "gemmi differs:", differ)
    srows, nc_version, sdiffer = extract_slengths(gemmi, periodictable)
    print(write_slengths(srows, versions, sdiffer), "NCrystal", nc_version,
          "gemmi differs:", sdiffer)


if __name__ == "__main__":
    main()

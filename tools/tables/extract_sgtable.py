#!/usr/bin/python3
"""Extracts the table of the 530 space-group settings from spglib's database.

Run with Debian's interpreter (/usr/bin/python3), which sees python3-spglib and python3-gemmi:

    /usr/bin/python3 tools/tables/extract_sgtable.py

Writes tools/tables/data/sgtable.csv (one row per setting) and
tools/tables/data/sg_classic_symbols.csv (the classic Hermann-Mauguin spelling of the 36
settings whose e-glide symbol replaced an older one). Every row is checked against the list of
settings below before anything is written.
"""

import csv
import os
import sys

import gemmi
import spglib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
SGTABLE_CSV = os.path.join(DATA, "sgtable.csv")
CLASSIC_CSV = os.path.join(DATA, "sg_classic_symbols.csv")

N_SETTINGS = 530
EGLIDE_GROUPS = (39, 41, 64, 67, 68)

# Hall symbols and setting codes of the standard list of settings (International Tables for
# Crystallography, Vol. B, table of Hall symbols), grouped by number, code in brackets.
# Symbols containing '"' are quoted with backticks.
SETTINGS_LIST = r'''
1: P 1 · 2: -P 1 · 3: P 2y [b]; P 2 [c]; P 2x [a] · 4: P 2yb [b]; P 2c [c]; P 2xa [a] · 5: C 2y [b1]; A 2y [b2]; I 2y [b3]; A 2 [c1]; B 2 [c2]; I 2 [c3]; B 2x [a1]; C 2x [a2]; I 2x [a3] · 6: P -2y [b]; P -2 [c]; P -2x [a] · 7: P -2yc [b1]; P -2yac [b2]; P -2ya [b3]; P -2a [c1]; P -2ab [c2]; P -2b [c3]; P -2xb [a1]; P -2xbc [a2]; P -2xc [a3] · 8: C -2y [b1]; A -2y [b2]; I -2y [b3]; A -2 [c1]; B -2 [c2]; I -2 [c3]; B -2x [a1]; C -2x [a2]; I -2x [a3] · 9: C -2yc [b1]; A -2yac [b2]; I -2ya [b3]; A -2ya [-b1]; C -2ybc [-b2]; I -2yc [-b3]; A -2a [c1]; B -2bc [c2]; I -2b [c3]; B -2b [-c1]; A -2ac [-c2]; I -2a [-c3]; B -2xb [a1]; C -2xbc [a2]; I -2xc [a3]; C -2xc [-a1]; B -2xbc [-a2]; I -2xb [-a3] · 10: -P 2y [b]; -P 2 [c]; -P 2x [a] · 11: -P 2yb [b]; -P 2c [c]; -P 2xa [a] · 12: -C 2y [b1]; -A 2y [b2]; -I 2y [b3]; -A 2 [c1]; -B 2 [c2]; -I 2 [c3]; -B 2x [a1]; -C 2x [a2]; -I 2x [a3] · 13: -P 2yc [b1]; -P 2yac [b2]; -P 2ya [b3]; -P 2a [c1]; -P 2ab [c2]; -P 2b [c3]; -P 2xb [a1]; -P 2xbc [a2]; -P 2xc [a3]
14: -P 2ybc [b1]; -P 2yn [b2]; -P 2yab [b3]; -P 2ac [c1]; -P 2n [c2]; -P 2bc [c3]; -P 2xab [a1]; -P 2xn [a2]; -P 2xac [a3] · 15: -C 2yc [b1]; -A 2yac [b2]; -I 2ya [b3]; -A 2ya [-b1]; -C 2ybc [-b2]; -I 2yc [-b3]; -A 2a [c1]; -B 2bc [c2]; -I 2b [c3]; -B 2b [-c1]; -A 2ac [-c2]; -I 2a [-c3]; -B 2xb [a1]; -C 2xbc [a2]; -I 2xc [a3]; -C 2xc [-a1]; -B 2xbc [-a2]; -I 2xb [-a3] · 16: P 2 2 · 17: P 2c 2; P 2a 2a [cab]; P 2 2b [bca] · 18: P 2 2ab; P 2bc 2 [cab]; P 2ac 2ac [bca] · 19: P 2ac 2ab · 20: C 2c 2; A 2a 2a [cab]; B 2 2b [bca] · 21: C 2 2; A 2 2 [cab]; B 2 2 [bca] · 22: F 2 2 · 23: I 2 2 · 24: I 2b 2c · 25: P 2 -2; P -2 2 [cab]; P -2 -2 [bca] · 26: P 2c -2; P 2c -2c [ba-c]; P -2a 2a [cab]; P -2 2a [-cba]; P -2 -2b [bca]; P -2b -2 [a-cb] · 27: P 2 -2c; P -2a 2 [cab]; P -2b -2b [bca] · 28: P 2 -2a; P 2 -2b [ba-c]; P -2b 2 [cab]; P -2c 2 [-cba]; P -2c -2c [bca]; P -2a -2a [a-cb] · 29: P 2c -2ac; P 2c -2b [ba-c]; P -2b 2a [cab]; P -2ac 2a [-cba]; P -2bc -2c [bca]; P -2a -2ab [a-cb]
30: P 2 -2bc; P 2 -2ac [ba-c]; P -2ac 2 [cab]; P -2ab 2 [-cba]; P -2ab -2ab [bca]; P -2bc -2bc [a-cb] · 31: P 2ac -2; P 2bc -2bc [ba-c]; P -2ab 2ab [cab]; P -2 2ac [-cba]; P -2 -2bc [bca]; P -2ab -2 [a-cb] · 32: P 2 -2ab; P -2bc 2 [cab]; P -2ac -2ac [bca] · 33: P 2c -2n; P 2c -2ab [ba-c]; P -2bc 2a [cab]; P -2n 2a [-cba]; P -2n -2ac [bca]; P -2ac -2n [a-cb] · 34: P 2 -2n; P -2n 2 [cab]; P -2n -2n [bca] · 35: C 2 -2; A -2 2 [cab]; B -2 -2 [bca] · 36: C 2c -2; C 2c -2c [ba-c]; A -2a 2a [cab]; A -2 2a [-cba]; B -2 -2b [bca]; B -2b -2 [a-cb] · 37: C 2 -2c; A -2a 2 [cab]; B -2b -2b [bca] · 38: A 2 -2; B 2 -2 [ba-c]; B -2 2 [cab]; C -2 2 [-cba]; C -2 -2 [bca]; A -2 -2 [a-cb] · 39: A 2 -2c; B 2 -2c [ba-c]; B -2c 2 [cab]; C -2b 2 [-cba]; C -2b -2b [bca]; A -2c -2c [a-cb] · 40: A 2 -2a; B 2 -2b [ba-c]; B -2b 2 [cab]; C -2c 2 [-cba]; C -2c -2c [bca]; A -2a -2a [a-cb] · 41: A 2 -2ac; B 2 -2bc [ba-c]; B -2bc 2 [cab]; C -2bc 2 [-cba]; C -2bc -2bc [bca]; A -2ac -2ac [a-cb]
42: F 2 -2; F -2 2 [cab]; F -2 -2 [bca] · 43: F 2 -2d; F -2d 2 [cab]; F -2d -2d [bca] · 44: I 2 -2; I -2 2 [cab]; I -2 -2 [bca] · 45: I 2 -2c; I -2a 2 [cab]; I -2b -2b [bca] · 46: I 2 -2a; I 2 -2b [ba-c]; I -2b 2 [cab]; I -2c 2 [-cba]; I -2c -2c [bca]; I -2a -2a [a-cb] · 47: -P 2 2 · 48: P 2 2 -1n [1]; -P 2ab 2bc [2] · 49: -P 2 2c; -P 2a 2 [cab]; -P 2b 2b [bca] · 50: P 2 2 -1ab [1]; -P 2ab 2b [2]; P 2 2 -1bc [1cab]; -P 2b 2bc [2cab]; P 2 2 -1ac [1bca]; -P 2a 2c [2bca] · 51: -P 2a 2a; -P 2b 2 [ba-c]; -P 2 2b [cab]; -P 2c 2c [-cba]; -P 2c 2 [bca]; -P 2 2a [a-cb] · 52: -P 2a 2bc; -P 2b 2n [ba-c]; -P 2n 2b [cab]; -P 2ab 2c [-cba]; -P 2ab 2n [bca]; -P 2n 2bc [a-cb] · 53: -P 2ac 2; -P 2bc 2bc [ba-c]; -P 2ab 2ab [cab]; -P 2 2ac [-cba]; -P 2 2bc [bca]; -P 2ab 2 [a-cb] · 54: -P 2a 2ac; -P 2b 2c [ba-c]; -P 2a 2b [cab]; -P 2ac 2c [-cba]; -P 2bc 2b [bca]; -P 2b 2ab [a-cb] · 55: -P 2 2ab; -P 2bc 2 [cab]; -P 2ac 2ac [bca]
56: -P 2ab 2ac; -P 2ac 2bc [cab]; -P 2bc 2ab [bca] · 57: -P 2c 2b; -P 2c 2ac [ba-c]; -P 2ac 2a [cab]; -P 2b 2a [-cba]; -P 2a 2ab [bca]; -P 2bc 2c [a-cb] · 58: -P 2 2n; -P 2n 2 [cab]; -P 2n 2n [bca] · 59: P 2 2ab -1ab [1]; -P 2ab 2a [2]; P 2bc 2 -1bc [1cab]; -P 2c 2bc [2cab]; P 2ac 2ac -1ac [1bca]; -P 2c 2a [2bca] · 60: -P 2n 2ab; -P 2n 2c [ba-c]; -P 2a 2n [cab]; -P 2bc 2n [-cba]; -P 2ac 2b [bca]; -P 2b 2ac [a-cb] · 61: -P 2ac 2ab; -P 2bc 2ac [ba-c] · 62: -P 2ac 2n; -P 2bc 2a [ba-c]; -P 2c 2ab [cab]; -P 2n 2ac [-cba]; -P 2n 2a [bca]; -P 2c 2n [a-cb] · 63: -C 2c 2; -C 2c 2c [ba-c]; -A 2a 2a [cab]; -A 2 2a [-cba]; -B 2 2b [bca]; -B 2b 2 [a-cb] · 64: -C 2bc 2; -C 2bc 2bc [ba-c]; -A 2ac 2ac [cab]; -A 2 2ac [-cba]; -B 2 2bc [bca]; -B 2bc 2 [a-cb] · 65: -C 2 2; -A 2 2 [cab]; -B 2 2 [bca] · 66: -C 2 2c; -A 2a 2 [cab]; -B 2b 2b [bca] · 67: -C 2b 2; -C 2b 2b [ba-c]; -A 2c 2c [cab]; -A 2 2c [-cba]; -B 2 2c [bca]; -B 2c 2 [a-cb]
68: C 2 2 -1bc [1]; -C 2b 2bc [2]; C 2 2 -1bc [1ba-c]; -C 2b 2c [2ba-c]; A 2 2 -1ac [1cab]; -A 2a 2c [2cab]; A 2 2 -1ac [1-cba]; -A 2ac 2c [2-cba]; B 2 2 -1bc [1bca]; -B 2bc 2b [2bca]; B 2 2 -1bc [1a-cb]; -B 2b 2bc [2a-cb] · 69: -F 2 2 · 70: F 2 2 -1d [1]; -F 2uv 2vw [2] · 71: -I 2 2 · 72: -I 2 2c; -I 2a 2 [cab]; -I 2b 2b [bca] · 73: -I 2b 2c; -I 2a 2b [ba-c] · 74: -I 2b 2; -I 2a 2a [ba-c]; -I 2c 2c [cab]; -I 2 2b [-cba]; -I 2 2a [bca]; -I 2c 2 [a-cb] · 75: P 4 · 76: P 4w · 77: P 4c · 78: P 4cw · 79: I 4 · 80: I 4bw · 81: P -4 · 82: I -4 · 83: -P 4 · 84: -P 4c · 85: P 4ab -1ab [1]; -P 4a [2] · 86: P 4n -1n [1]; -P 4bc [2] · 87: -I 4 · 88: I 4bw -1bw [1]; -I 4ad [2] · 89: P 4 2 · 90: P 4ab 2ab · 91: P 4w 2c · 92: P 4abw 2nw · 93: P 4c 2 · 94: P 4n 2n · 95: P 4cw 2c · 96: P 4nw 2abw · 97: I 4 2 · 98: I 4bw 2bw · 99: P 4 -2 · 100: P 4 -2ab · 101: P 4c -2c · 102: P 4n -2n · 103: P 4 -2c · 104: P 4 -2n
105: P 4c -2 · 106: P 4c -2ab · 107: I 4 -2 · 108: I 4 -2c · 109: I 4bw -2 · 110: I 4bw -2c · 111: P -4 2 · 112: P -4 2c · 113: P -4 2ab · 114: P -4 2n · 115: P -4 -2 · 116: P -4 -2c · 117: P -4 -2ab · 118: P -4 -2n · 119: I -4 -2 · 120: I -4 -2c · 121: I -4 2 · 122: I -4 2bw · 123: -P 4 2 · 124: -P 4 2c · 125: P 4 2 -1ab [1]; -P 4a 2b [2] · 126: P 4 2 -1n [1]; -P 4a 2bc [2] · 127: -P 4 2ab · 128: -P 4 2n · 129: P 4ab 2ab -1ab [1]; -P 4a 2a [2] · 130: P 4ab 2n -1ab [1]; -P 4a 2ac [2] · 131: -P 4c 2 · 132: -P 4c 2c · 133: P 4n 2c -1n [1]; -P 4ac 2b [2] · 134: P 4n 2 -1n [1]; -P 4ac 2bc [2] · 135: -P 4c 2ab · 136: -P 4n 2n · 137: P 4n 2n -1n [1]; -P 4ac 2a [2] · 138: P 4n 2ab -1n [1]; -P 4ac 2ac [2] · 139: -I 4 2 · 140: -I 4 2c · 141: I 4bw 2bw -1bw [1]; -I 4bd 2 [2] · 142: I 4bw 2aw -1bw [1]; -I 4bd 2c [2] · 143: P 3 · 144: P 31 · 145: P 32 · 146: R 3 [H]; P 3* [R] · 147: -P 3 · 148: -R 3 [H]; -P 3* [R]
149: P 3 2 · 150: `P 3 2"` · 151: P 31 2c (0 0 1) · 152: `P 31 2"` · 153: P 32 2c (0 0 -1) · 154: `P 32 2"` · 155: `R 3 2"` [H]; P 3* 2 [R] · 156: `P 3 -2"` · 157: P 3 -2 · 158: `P 3 -2"c` · 159: P 3 -2c · 160: `R 3 -2"` [H]; P 3* -2 [R] · 161: `R 3 -2"c` [H]; P 3* -2n [R] · 162: -P 3 2 · 163: -P 3 2c · 164: `-P 3 2"` · 165: `-P 3 2"c` · 166: `-R 3 2"` [H]; -P 3* 2 [R] · 167: `-R 3 2"c` [H]; -P 3* 2n [R] · 168: P 6 · 169: P 61 · 170: P 65 · 171: P 62 · 172: P 64 · 173: P 6c · 174: P -6 · 175: -P 6 · 176: -P 6c · 177: P 6 2 · 178: P 61 2 (0 0 -1) · 179: P 65 2 (0 0 1) · 180: P 62 2c (0 0 1) · 181: P 64 2c (0 0 -1) · 182: P 6c 2c · 183: P 6 -2 · 184: P 6 -2c · 185: P 6c -2 · 186: P 6c -2c · 187: P -6 2 · 188: P -6c 2 · 189: P -6 -2 · 190: P -6c -2c · 191: -P 6 2 · 192: -P 6 2c · 193: -P 6c 2 · 194: -P 6c 2c · 195: P 2 2 3 · 196: F 2 2 3 · 197: I 2 2 3 · 198: P 2ac 2ab 3 · 199: I 2b 2c 3 · 200: -P 2 2 3 · 201: P 2 2 3 -1n [1]; -P 2ab 2bc 3 [2]
202: -F 2 2 3 · 203: F 2 2 3 -1d [1]; -F 2uv 2vw 3 [2] · 204: -I 2 2 3 · 205: -P 2ac 2ab 3 · 206: -I 2b 2c 3 · 207: P 4 2 3 · 208: P 4n 2 3 · 209: F 4 2 3 · 210: F 4d 2 3 · 211: I 4 2 3 · 212: P 4acd 2ab 3 · 213: P 4bd 2ab 3 · 214: I 4bd 2c 3 · 215: P -4 2 3 · 216: F -4 2 3 · 217: I -4 2 3 · 218: P -4n 2 3 · 219: F -4c 2 3 · 220: I -4bd 2c 3 · 221: -P 4 2 3 · 222: P 4 2 3 -1n [1]; -P 4a 2bc 3 [2] · 223: -P 4n 2 3 · 224: P 4n 2 3 -1n [1]; -P 4bc 2bc 3 [2] · 225: -F 4 2 3 · 226: -F 4c 2 3 · 227: F 4d 2 3 -1d [1]; -F 4vw 2vw 3 [2] · 228: F 4d 2 3 -1cd [1]; -F 4cvw 2vw 3 [2] · 229: -I 4 2 3 · 230: -I 4bd 2c 3
'''

# The labels spglib gives the eight rows that carry a third, older monoclinic symbol.
THREE_LABEL_ROWS = [
    "C_2 = B_1_1_2 = B_2",
    "P_c = P_1_1_b = P_b",
    "C_m = B_1_1_m = B_m",
    "C_c = B_1_1_b = B_b",
    "C_2/m = B_1_1_2/m = B_2/m",
    "P_2/c = P_1_1_2/b = P_2/b",
    "P_21/c = P_1_1_21/b = P_21/b",
    "C_2/c = B_1_1_2/b = B_2/b",
]

# Rows whose spglib label is not the International Tables e-glide symbol of the setting:
# 68 setting 2bca is "B b e b" like its origin-choice-1 twin (spglib 2.0.2 gives "B b c b", the
# classic spelling). 0-based row -> label written.
LABEL_CORRECTIONS = {330: "B_b_e_b"}


def parse_settings_list(text):
    """[(number, hall, code)] in table order from SETTINGS_LIST."""
    rows = []
    for group in text.replace("\n", " · ").split(" · "):
        group = group.strip()
        if not group:
            continue
        number, _, entries = group.partition(": ")
        for entry in entries.split("; "):
            entry = entry.strip()
            code = ""
            if entry.endswith("]"):
                entry, _, code = entry[:-1].rpartition(" [")
            if entry.startswith("`") and entry.endswith("`"):
                entry = entry[1:-1]
            rows.append((int(number), entry, code))
    return rows


def label_text(international):
    """spglib's 'P 2_1/c = P 1 2_1/c 1' -> 'P_21/c = P_1_21/c_1'."""
    parts = [p.replace("_", "").replace(" ", "_") for p in international.split(" = ")]
    return " = ".join(parts)


def stored_hall(hall):
    return hall if hall.startswith("-") else " " + hall


def op_set(ops):
    return {op.wrap().triplet() for op in ops}


def extract_settings():
    expected = parse_settings_list(SETTINGS_LIST)
    assert len(expected) == N_SETTINGS, len(expected)
    rows = []
    for i in range(N_SETTINGS):
        t = spglib.get_spacegroup_type(i + 1)
        number, hall, code = t["number"], t["hall_symbol"], t["choice"]
        assert (number, hall, code) == expected[i], (i, (number, hall, code), expected[i])
        labels = LABEL_CORRECTIONS.get(i, label_text(t["international"]))
        rows.append({
            "row": i,
            "number": number,
            "setting": code,
            "hall": stored_hall(hall),
            "labels": labels,
            "schoenflies": t["schoenflies"],
        })

    # Ordered by number, every number present.
    numbers = [r["number"] for r in rows]
    assert numbers == sorted(numbers) and set(numbers) == set(range(1, 231))
    # One Schoenflies symbol per number.
    for n in range(1, 231):
        assert len({r["schoenflies"] for r in rows if r["number"] == n}) == 1, n
    assert rows[0]["schoenflies"] == "C1^1" and rows[-1]["schoenflies"] == "Oh^10"

    counts = {1: 0, 2: 0, 3: 0}
    for r in rows:
        counts[len(r["labels"].split(" = "))] += 1
    assert counts == {1: 425, 2: 97, 3: 8}, counts
    assert [r["labels"] for r in rows if r["labels"].count(" = ") == 2] == THREE_LABEL_ROWS

    def row_of(hall, code):
        return next(r for r in rows if r["hall"] == hall and r["setting"] == code)

    assert row_of(" P 1", "")["labels"] == "P_1"
    assert row_of("-P 2ybc", "b1")["labels"] == "P_21/c = P_1_21/c_1"
    assert row_of("-P 2bc", "c3")["labels"] == "P_21/c = P_1_1_21/b = P_21/b"
    assert row_of(" P 2 2 -1n", "1")["labels"] == "P_n_n_n"
    assert row_of("-P 2ab 2bc", "2")["labels"] == "P_n_n_n"
    assert row_of(" R 3", "H")["number"] == 146
    assert row_of(" P 3*", "R")["number"] == 146
    assert row_of("-F 4vw 2vw 3", "2")["number"] == 227
    assert rows[80]["schoenflies"] == "C2h^5"
    return rows


def gemmi_code(sg):
    """spglib-style setting code of a gemmi table entry: origin choice, then axis permutation."""
    ext = sg.ext if sg.ext in ("1", "2") else ""
    return ext + sg.qualifier


def extract_classic(rows):
    """Classic spelling of the e-glide settings, read from gemmi's table of space groups."""
    entries = {}
    for sg in gemmi.spacegroup_table():
        if sg.number in EGLIDE_GROUPS:
            entries.setdefault((sg.number, gemmi_code(sg)), sg)

    classic = []
    all_labels = {}
    for r in rows:
        for part in r["labels"].split(" = "):
            all_labels.setdefault(part.replace("_", "").lower(), set()).add(r["number"])
    for r in rows:
        if r["number"] not in EGLIDE_GROUPS:
            continue
        sg = entries[(r["number"], r["setting"])]
        name = sg.hm.replace(" ", "_")
        label = r["labels"]
        # Same letters except where the e-glide symbol has 'e', which names one of the two
        # glide directions a, b or c in the classic symbol.
        assert len(name) == len(label), (label, name)
        for e, c in zip(label, name):
            assert e == c or (e == "e" and c in "abc"), (label, name)
        assert "e" not in name
        # Same group: the row's Hall symbol, gemmi's Hall symbol of the entry and the classic
        # name resolved by gemmi all give one set of operations.
        ops = op_set(gemmi.symops_from_hall(r["hall"].strip()))
        assert ops == op_set(gemmi.symops_from_hall(sg.hall)), (r["row"], sg.hall)
        assert ops == op_set(gemmi.SpaceGroup(sg.xhm()).operations()), (r["row"], sg.xhm())
        # The classic name is no label of another group.
        assert all_labels.get(name.replace("_", "").lower(), {r["number"]}) == {r["number"]}
        classic.append({"row": r["row"], "number": r["number"], "setting": r["setting"],
                        "labels": label, "classic": name})
    assert len(classic) == 36, len(classic)
    # The aliases tell the settings apart where the e-glide symbol does not.
    keys = [(c["classic"], c["setting"][:1] if c["number"] == 68 else "") for c in classic]
    assert len(set(keys)) == len(keys)
    return classic


def write_csv(path, header_lines, fields, rows):
    with open(path, "w", newline="", encoding="ascii") as f:
        for line in header_lines:
            f.write("# " + line + "\n")
        w = csv.writer(f, quoting=csv.QUOTE_NONNUMERIC, lineterminator="\n")
        w.writerow(fields)
        for r in rows:
            w.writerow([r[k] for k in fields])


def main():
    rows = extract_settings()
    classic = extract_classic(rows)
    write_csv(SGTABLE_CSV, [
        "The 530 space-group settings, from the spglib %s database (spglib.get_spacegroup_type"
        % spglib.__version__,
        "for Hall numbers 1..530), which follows International Tables for Crystallography Vol. A",
        "and Vol. B. Written by tools/tables/extract_sgtable.py; do not edit.",
        "row: 0-based row (spglib Hall number - 1). hall: stored with a leading blank unless it",
        "starts with '-'. labels: spglib's international symbol, '_' between parts, alternatives",
        "joined by ' = '. Correction: row 330 (68, 2bca) carries the e-glide symbol B_b_e_b of",
        "International Tables (spglib writes B b c b).",
    ], ["row", "number", "setting", "hall", "labels", "schoenflies"], rows)
    write_csv(CLASSIC_CSV, [
        "Classic Hermann-Mauguin symbols of the settings of space groups 39, 41, 64, 67 and 68,",
        "whose symbols with the e-glide (Aem2, Aea2, Cmce, Cmme, Ccce) are the table's labels.",
        "Source: the space-group table of gemmi %s (python3-gemmi), entries matched by number,"
        % gemmi.__version__,
        "axis permutation and origin choice; each checked to differ from the e-glide symbol only",
        "where that has 'e', and to give the operations of the row's Hall symbol.",
        "Written by tools/tables/extract_sgtable.py; do not edit.",
    ], ["row", "number", "setting", "labels", "classic"], classic)
    print("wrote %s (%d rows) and %s (%d rows)" % (SGTABLE_CSV, len(rows), CLASSIC_CSV, len(classic)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

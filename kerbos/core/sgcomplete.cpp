// Completion and classification of a space group: the normal form of the operation list, the
// crystal system, point group and generators, the canonical Hall symbol rebuilt from them, and
// the matching row of the settings table.
//
// Normal form after completion: one operation per coset of the centring translations, the
// improper half left out when the inversion sits at the origin (Centric == -1), translations
// reduced to their simplest centring-equivalent, and the list sorted so that the identity comes
// first and every rotation of order above two is followed by its powers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kerbos/core/sgengine.h"
#include "kerbos/core/sgengine_internal.h"
#include "kerbos/core/sgtable.h"

namespace {

// Point groups in index order; the index is what PG_Index() recovers from a point-group code.
enum PointGroupIndex {
    PgUnknown,
    Pg1,
    Pg1b,
    Pg2,
    PgM,
    Pg2_m,
    Pg222,
    PgMm2,
    PgMmm,
    Pg4,
    Pg4b,
    Pg4_m,
    Pg422,
    Pg4mm,
    Pg4b2m,
    Pg4bm2,
    Pg4_mmm,
    Pg3,
    Pg3b,
    Pg321,
    Pg312,
    Pg32,
    Pg3m1,
    Pg31m,
    Pg3m,
    Pg3bm1,
    Pg3b1m,
    Pg3bm,
    Pg6,
    Pg6b,
    Pg6_m,
    Pg622,
    Pg6mm,
    Pg6bm2,
    Pg6b2m,
    Pg6_mmm,
    Pg23,
    PgM3b,
    Pg432,
    Pg4b3m,
    PgM3bm
};

// Laue classes; the index is the part of a point-group code below 33.
enum LaueIndex {
    LaueUnknown,
    Laue1b,
    Laue2_m,
    LaueMmm,
    Laue4_m,
    Laue4_mmm,
    Laue3b,
    Laue3bm1,
    Laue3b1m,
    Laue3bm,
    Laue6_m,
    Laue6_mmm,
    LaueM3b,
    LaueM3bm,
    nLaueClasses
};

const char* const LaueClassNames[nLaueClasses] = {
    "Unknown", "-1", "2/m", "mmm", "4/m", "4/mmm", "-3", "-3m1", "-31m", "-3m", "6/m", "6/mmm", "m-3", "m-3m",
};

struct PointGroupRow {
    const char* Name;
    int XtalSystem;
    int Laue;
};

const PointGroupRow PointGroups[nPointGroups] = {
    {"Unknown", XS_Unknown, LaueUnknown},
    {"1", XS_Triclinic, Laue1b},
    {"-1", XS_Triclinic, Laue1b},
    {"2", XS_Monoclinic, Laue2_m},
    {"m", XS_Monoclinic, Laue2_m},
    {"2/m", XS_Monoclinic, Laue2_m},
    {"222", XS_Orthorhombic, LaueMmm},
    {"mm2", XS_Orthorhombic, LaueMmm},
    {"mmm", XS_Orthorhombic, LaueMmm},
    {"4", XS_Tetragonal, Laue4_m},
    {"-4", XS_Tetragonal, Laue4_m},
    {"4/m", XS_Tetragonal, Laue4_m},
    {"422", XS_Tetragonal, Laue4_mmm},
    {"4mm", XS_Tetragonal, Laue4_mmm},
    {"-42m", XS_Tetragonal, Laue4_mmm},
    {"-4m2", XS_Tetragonal, Laue4_mmm},
    {"4/mmm", XS_Tetragonal, Laue4_mmm},
    {"3", XS_Trigonal, Laue3b},
    {"-3", XS_Trigonal, Laue3b},
    {"321", XS_Trigonal, Laue3bm1},
    {"312", XS_Trigonal, Laue3b1m},
    {"32", XS_Trigonal, Laue3bm},
    {"3m1", XS_Trigonal, Laue3bm1},
    {"31m", XS_Trigonal, Laue3b1m},
    {"3m", XS_Trigonal, Laue3bm},
    {"-3m1", XS_Trigonal, Laue3bm1},
    {"-31m", XS_Trigonal, Laue3b1m},
    {"-3m", XS_Trigonal, Laue3bm},
    {"6", XS_Hexagonal, Laue6_m},
    {"-6", XS_Hexagonal, Laue6_m},
    {"6/m", XS_Hexagonal, Laue6_m},
    {"622", XS_Hexagonal, Laue6_mmm},
    {"6mm", XS_Hexagonal, Laue6_mmm},
    {"-6m2", XS_Hexagonal, Laue6_mmm},
    {"-62m", XS_Hexagonal, Laue6_mmm},
    {"6/mmm", XS_Hexagonal, Laue6_mmm},
    {"23", XS_Cubic, LaueM3b},
    {"m-3", XS_Cubic, LaueM3b},
    {"432", XS_Cubic, LaueM3bm},
    {"-43m", XS_Cubic, LaueM3bm},
    {"m-3m", XS_Cubic, LaueM3bm},
};

int PointGroupCode(int index) { return MakePGCode(index, PointGroups[index].XtalSystem, PointGroups[index].Laue); }

// Centred-to-primitive matrices. Each row is one primitive basis vector, in twelfths of the
// centred cell's edges. The rhombohedral ones are the obverse and reverse settings with the
// three-fold axis along z, and their images under the cyclic permutation z -> x -> y (a
// three-fold along x makes the T lattice obverse, along y the S lattice).
const int CCMx_P[9] = {12, 0, 0, 0, 12, 0, 0, 0, 12};
const int CCMx_A[9] = {12, 0, 0, 0, 6, 6, 0, -6, 6};
const int CCMx_B[9] = {6, 0, 6, 0, 12, 0, -6, 0, 6};
const int CCMx_C[9] = {6, 6, 0, -6, 6, 0, 0, 0, 12};
const int CCMx_I[9] = {-6, 6, 6, 6, -6, 6, 6, 6, -6};
const int CCMx_F[9] = {0, 6, 6, 6, 0, 6, 6, 6, 0};
const int CCMx_Robv_z[9] = {8, 4, 4, -4, 4, 4, -4, -8, 4};
const int CCMx_Tobv_x[9] = {4, 8, 4, 4, -4, 4, 4, -4, -8};
const int CCMx_Sobv_y[9] = {4, 4, 8, 4, 4, -4, -8, 4, -4};
const int CCMx_Trev_z[9] = {4, 8, 4, -8, -4, 4, 4, -4, 4};
const int CCMx_Srev_x[9] = {4, 4, 8, 4, -8, -4, 4, 4, -4};
const int CCMx_Rrev_y[9] = {8, 4, 4, -4, 4, -8, -4, 4, 4};

bool IsZero3(const int v[3]) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

int ZeroCount(const int v[3]) { return (v[0] == 0) + (v[1] == 0) + (v[2] == 0); }

int MaxAbs(const int v[3]) {
    int m = 0;
    for (int i = 0; i < 3; ++i) m = std::abs(v[i]) > m ? std::abs(v[i]) : m;
    return m;
}

// 0, 1, 2 for an axis exactly along +x, +y, +z; -1 otherwise.
int PrincipalAxis(const int v[3]) {
    for (int i = 0; i < 3; ++i)
        if (v[i] == 1 && v[(i + 1) % 3] == 0 && v[(i + 2) % 3] == 0) return i;
    return -1;
}

void CopyOperation(T_SgInfo& g, int to, int from) {
    g.ListSeitzMx[to] = g.ListSeitzMx[from];
    g.ListRotMxInfo[to] = g.ListRotMxInfo[from];
}

// Removes entry i by moving the last entry into its slot.
void RemoveOperation(T_SgInfo& g, int i) {
    --g.nList;
    if (i != g.nList) CopyOperation(g, i, g.nList);
}

int FindInversion(const T_SgInfo& g) {
    for (int i = 0; i < g.nList; ++i)
        if (kerbos::sg::RotMxIsInversion(g.ListSeitzMx[i].R)) return i;
    return -1;
}

bool IsStoredModCentring(const T_SgInfo& g, const T_RTMx& s) {
    for (int i = 0; i < g.nList; ++i)
        if (kerbos::sg::EqualModCentring(g.LatticeInfo, g.ListSeitzMx[i], s)) return true;
    return false;
}

void NegateOperation(T_RTMx& out, const T_RTMx& in) {
    kerbos::sg::RotMxNegate(out.R, in.R);
    for (int i = 0; i < 3; ++i) out.T[i] = kerbos::sg::Mod12(-in.T[i]);
}

// Sort order of two operations: negative when a comes first.
int CompareOperations(const T_RTMx& a, const T_RotMxInfo& ia, const T_RTMx& b, const T_RotMxInfo& ib) {
    const int oa = std::abs(ia.Order), ob = std::abs(ib.Order);
    const bool unitA = oa == 1, unitB = ob == 1;
    if (unitA != unitB) return unitA ? -1 : 1;
    if (unitA && ia.Order != ib.Order) return ia.Order > ib.Order ? -1 : 1;
    if (oa != ob) return oa > ob ? -1 : 1;
    if ((ia.Order > 0) != (ib.Order > 0)) return ia.Order > 0 ? -1 : 1;

    const int za = ZeroCount(ia.EigenVector), zb = ZeroCount(ib.EigenVector);
    if (za != zb) return za > zb ? -1 : 1;
    const int ma = MaxAbs(ia.EigenVector), mb = MaxAbs(ib.EigenVector);
    if (ma != mb) return ma < mb ? -1 : 1;

    // Axis code z, x, y: principal axes in the order z, x, y; the others the other way round.
    auto axisCode = [](const int v[3]) { return 100 * std::abs(v[2]) + 10 * std::abs(v[0]) + std::abs(v[1]); };
    const int ca = axisCode(ia.EigenVector), cb = axisCode(ib.EigenVector);
    if (ca != cb) {
        const bool principal = za >= 2;
        return (principal ? ca > cb : ca < cb) ? -1 : 1;
    }
    for (int i = 0; i < 3; ++i)
        if (ia.EigenVector[i] != ib.EigenVector[i]) return ia.EigenVector[i] > ib.EigenVector[i] ? -1 : 1;
    if (ia.Inverse != ib.Inverse) return ia.Inverse < ib.Inverse ? -1 : 1;
    for (int i = 0; i < 3; ++i)
        if (a.T[i] != b.T[i]) return a.T[i] < b.T[i] ? -1 : 1;
    return 0;
}

// Period of the operation's rotation part: an improper rotation of odd order n has period 2n.
int EffectiveOrder(const T_RotMxInfo& info) {
    const int n = std::abs(info.Order);
    return (info.Order < 0 && n % 2 == 1) ? 2 * n : n;
}

// First stored operation with rotation order `order` (signed when honourSign, else either sign),
// axis refAxis and direction dirCode (0: any). With skipInverse the second of a pair R, R^-1 is
// passed over; with exactDiagonal the body-diagonal direction counts only along (1,1,1).
int FindOperation(const T_SgInfo& g, int order, bool honourSign, int refAxis, int dirCode, bool skipInverse = true,
                  bool exactDiagonal = true) {
    for (int i = 0; i < g.nList; ++i) {
        const T_RotMxInfo& ri = g.ListRotMxInfo[i];
        if (honourSign ? ri.Order != order : std::abs(ri.Order) != order) continue;
        if (skipInverse && ri.Inverse != 0) continue;
        if (refAxis != 0 && ri.RefAxis != refAxis) continue;
        if (dirCode != 0 && ri.DirCode != dirCode) continue;
        if (dirCode == '*' && exactDiagonal &&
            !(ri.EigenVector[0] == 1 && ri.EigenVector[1] == 1 && ri.EigenVector[2] == 1))
            continue;
        return i;
    }
    return -1;
}

int Determinant(const T_SgInfo& g, int i) { return kerbos::sg::RotMxDeterminant(g.ListSeitzMx[i].R); }

// Chooses the generators and the point group for the crystal system already found.
int ChooseGenerators(T_SgInfo& g) {
    const int inversion = FindInversion(g);
    const bool honourSign = inversion >= 0;
    const bool centro = g.Centric != 0 || g.InversionOffOrigin != 0;
    int gens[4];
    int n = 0;
    int pg = PgUnknown;

    switch (g.XtalSystem) {
        case XS_Triclinic:
            if (inversion < 0) gens[n++] = FindOperation(g, 1, false, 0, 0);
            pg = centro ? Pg1b : Pg1;
            break;
        case XS_Monoclinic: {
            const int two = FindOperation(g, 2, honourSign, 0, '=');
            if (two < 0) break;
            gens[n++] = two;
            pg = centro ? Pg2_m : (Determinant(g, two) == -1 ? PgM : Pg2);
            break;
        }
        case XS_Orthorhombic: {
            const int z = FindOperation(g, 2, honourSign, 'z', '=');
            const int x = FindOperation(g, 2, honourSign, 'x', '=');
            if (z >= 0) gens[n++] = z;
            if (x >= 0) gens[n++] = x;
            if (n < 2) {
                const int y = FindOperation(g, 2, honourSign, 'y', '=');
                if (y >= 0) gens[n++] = y;
            }
            if (n != 2) {
                n = -1;
                break;
            }
            if (centro)
                pg = PgMmm;
            else
                pg = (Determinant(g, gens[0]) == -1 || Determinant(g, gens[1]) == -1) ? PgMm2 : Pg222;
            break;
        }
        case XS_Tetragonal: {
            const int four = FindOperation(g, 4, honourSign, 0, '=');
            if (four < 0) break;
            gens[n++] = four;
            const int unique = g.ListRotMxInfo[four].RefAxis;
            const int axis = unique != 'x' ? 'x' : 'z';
            const int two = FindOperation(g, 2, honourSign, axis, '=');
            const int d4 = Determinant(g, four);
            if (two >= 0) {
                gens[n++] = two;
                const int d2 = Determinant(g, two);
                if (centro)
                    pg = Pg4_mmm;
                else if (d4 == -1)
                    pg = d2 == -1 ? Pg4bm2 : Pg4b2m;
                else
                    pg = d2 == -1 ? Pg4mm : Pg422;
            } else {
                pg = centro ? Pg4_m : (d4 == -1 ? Pg4b : Pg4);
            }
            break;
        }
        case XS_Trigonal: {
            int three = FindOperation(g, 3, honourSign, 0, '=');
            if (three < 0) three = FindOperation(g, 3, honourSign, 0, '*');
            if (three < 0) break;
            gens[n++] = three;
            int two = FindOperation(g, 2, honourSign, 0, '\'');
            if (two < 0) two = FindOperation(g, 2, honourSign, 0, '"');
            if (two >= 0) {
                gens[n++] = two;
                const bool diagonalAxis = g.ListRotMxInfo[three].DirCode == '*';
                const bool singleQuote = g.ListRotMxInfo[two].DirCode == '\'';
                const int family = diagonalAxis ? 0 : (singleQuote ? 1 : 2);
                static const int centricNames[3] = {Pg3bm, Pg3b1m, Pg3bm1};
                static const int properNames[3] = {Pg32, Pg312, Pg321};
                static const int mirrorNames[3] = {Pg3m, Pg31m, Pg3m1};
                if (centro)
                    pg = centricNames[family];
                else
                    pg = Determinant(g, two) == 1 ? properNames[family] : mirrorNames[family];
            } else {
                pg = centro ? Pg3b : Pg3;
            }
            break;
        }
        case XS_Hexagonal: {
            const int six = FindOperation(g, 6, honourSign, 0, '=');
            if (six < 0) break;
            gens[n++] = six;
            int two = FindOperation(g, 2, honourSign, 0, '\'');
            if (two < 0) two = FindOperation(g, 2, honourSign, 0, '"');
            if (two >= 0) {
                gens[n++] = two;
                const int d2 = Determinant(g, two);
                if (centro) {
                    pg = Pg6_mmm;
                } else if (Determinant(g, six) == -1) {
                    const bool doubleQuote = g.ListRotMxInfo[two].DirCode == '"';
                    pg = (doubleQuote ? d2 == 1 : d2 == -1) ? Pg6b2m : Pg6bm2;
                } else {
                    pg = d2 == -1 ? Pg6mm : Pg622;
                }
            } else {
                pg = centro ? Pg6_m : (Determinant(g, six) == -1 ? Pg6b : Pg6);
            }
            break;
        }
        case XS_Cubic: {
            const int four = FindOperation(g, 4, honourSign, 'z', '=');
            const int axis = four >= 0 ? four : FindOperation(g, 2, honourSign, 'z', '=');
            const int two = FindOperation(g, 2, honourSign, 'x', '=');
            const int three = FindOperation(g, 3, honourSign, 0, '*');
            if (axis < 0 || two < 0 || three < 0) break;
            gens[n++] = axis;
            gens[n++] = two;
            gens[n++] = three;
            if (four >= 0)
                pg = centro ? PgM3bm : (Determinant(g, four) == -1 ? Pg4b3m : Pg432);
            else
                pg = centro ? PgM3b : Pg23;
            break;
        }
        default: break;
    }

    if (pg == PgUnknown || n < 0) return SetSgError("Error: Can't build generator list");
    if (inversion >= 0) {
        if (n >= 4) return SetSgError("Error: Can't build generator list");
        gens[n++] = inversion;
    }
    if (n == 0) return SetSgError("Error: Can't build generator list");
    for (int i = 0; i < n; ++i) {
        if (gens[i] < 0) return SetSgError("Error: Can't build generator list");
        g.Generator_iList[i] = gens[i];
    }
    g.nGenerator = n;
    g.PointGroup = PointGroupCode(pg);
    return 0;
}

// Appends text to a bounded buffer; the caller checks the length once at the end.
struct SymbolText {
    char Buffer[128];
    int Length = 0;
    void Put(char c) {
        if (Length < static_cast<int>(sizeof Buffer) - 1) Buffer[Length++] = c;
        Buffer[Length] = '\0';
    }
};

// Translation part of one generator: the screw digit along a principal axis, then the
// translation symbols n a b c d u v w, for the first centring representative that these cover
// exactly. False when none does.
bool PutTranslation(SymbolText& text, const T_LatticeInfo* lattice, const T_RotMxInfo& info, const int t[3]) {
    using kerbos::sg::Mod12;
    for (int l = 0; l < lattice->nTrVector; ++l) {
        const int* L = lattice->TrVector + 3 * l;
        if (Mod12(t[0] + L[0]) == 0 && Mod12(t[1] + L[1]) == 0 && Mod12(t[2] + L[2]) == 0) return true;
    }
    const int saved = text.Length;
    for (int l = 0; l < lattice->nTrVector; ++l) {
        const int* L = lattice->TrVector + 3 * l;
        int w[3];
        for (int i = 0; i < 3; ++i) w[i] = Mod12(t[i] + L[i]);
        text.Length = saved;
        text.Buffer[saved] = '\0';
        const int axis = PrincipalAxis(info.EigenVector);
        if (axis >= 0) {
            const int step = STBF / std::abs(info.Order);
            const int k = w[axis] / step;
            if ((k * step) % 3 != 0) {
                text.Put(static_cast<char>('0' + k));
                w[axis] -= k * step;
            }
        }
        for (int s = 0; s < kerbos::sg::nTranslationSymbols; ++s) {
            const kerbos::sg::TranslationSymbol& sym = kerbos::sg::TranslationSymbols[s];
            if (sym.T[0] <= w[0] && sym.T[1] <= w[1] && sym.T[2] <= w[2]) {
                text.Put(static_cast<char>(sym.Symbol));
                for (int i = 0; i < 3; ++i) w[i] -= sym.T[i];
            }
        }
        if (IsZero3(w)) return true;
    }
    text.Length = saved;
    text.Buffer[saved] = '\0';
    return false;
}

struct HallGenerator {
    T_RTMx SMx;
    T_RotMxInfo Info;
};

// One origin-shift candidate: 1 with the symbol in text, 0 when the translations cannot be
// written, -1 on an internal error.
int TryHallSymbol(const T_SgInfo& g, const int s[3], SymbolText& text) {
    using namespace kerbos::sg;
    HallGenerator gens[5];
    int n = 0;
    bool centric = false;
    for (int k = 0; k < g.nGenerator; ++k) {
        HallGenerator& h = gens[n];
        h.SMx = g.ListSeitzMx[g.Generator_iList[k]];
        h.Info = g.ListRotMxInfo[g.Generator_iList[k]];
        int rs[3];
        RotMxMultiplyVector(rs, h.SMx.R, s);
        for (int i = 0; i < 3; ++i) h.SMx.T[i] = Mod12(h.SMx.T[i] + rs[i] - s[i]);
        if (RotMxIsInversion(h.SMx.R) && IsZero3(h.SMx.T)) {
            centric = true;
            continue;
        }
        ++n;
    }

    if (g.Centric == -1) {
        if (IsZero3(s)) {
            centric = true;
        } else {
            HallGenerator inv{};
            for (int i = 0; i < 9; ++i) inv.SMx.R[i] = (i % 4 == 0) ? -1 : 0;
            for (int i = 0; i < 3; ++i) inv.SMx.T[i] = Mod12(-2 * s[i]);
            if (GetRotMxInfo(inv.SMx.R, &inv.Info) != -1)
                return SetSgError("Internal Error: BuildHSym(): Corrupt GetRotMxInfo()");
            int slot = n;
            for (int k = 0; k < n; ++k)
                if (gens[k].Info.Order == 1) {
                    slot = k;
                    break;
                }
            gens[slot] = inv;
            if (slot == n) ++n;
        }
    }

    text.Length = 0;
    text.Buffer[0] = '\0';
    text.Put(centric ? '-' : ' ');
    text.Put(static_cast<char>(g.LatticeInfo->Code));

    int prevOrder = 0, prevAxis = 0, prevDir = 0;
    for (int k = 0; k < n; ++k) {
        const T_RotMxInfo& ri = gens[k].Info;
        const int order = std::abs(ri.Order);
        const bool afterTwoOrFour = k > 0 && (prevOrder == 2 || prevOrder == 4);
        const bool afterThreeOrSix = k > 0 && (prevOrder == 3 || prevOrder == 6);
        text.Put(' ');
        if (ri.Order < 0) text.Put('-');
        text.Put(static_cast<char>('0' + order));

        bool omitAxis = ri.RefAxis == 'o';
        if (k == 0 && ri.RefAxis == 'z') omitAxis = true;
        if (order == 2 && afterTwoOrFour && ri.RefAxis == 'x') omitAxis = true;
        if (order == 2 && afterThreeOrSix && (ri.RefAxis == prevAxis || prevDir == '*')) omitAxis = true;
        if (!omitAxis) text.Put(static_cast<char>(ri.RefAxis));

        switch (ri.DirCode) {
            case '=':
            case '.': break;
            case '\'':
                if (!(order == 2 && afterThreeOrSix)) text.Put('\'');
                break;
            case '*':
                if (!(order == 3 && k > 0)) text.Put('*');
                break;
            case '"':
            case '|':
            case '\\': text.Put(static_cast<char>(ri.DirCode)); break;
            default: return SetSgError("Internal Error: Corrupt DirCode");
        }

        if (!PutTranslation(text, g.LatticeInfo, ri, gens[k].SMx.T)) return 0;
        prevOrder = order;
        prevAxis = ri.RefAxis;
        prevDir = ri.DirCode;
    }
    if (n == 0) {
        text.Put(' ');
        text.Put('1');
    }
    if (!IsZero3(s)) {
        char shift[32];
        int v[3];
        for (int i = 0; i < 3; ++i) {
            const int m = Mod12(s[i]);
            v[i] = m > 6 ? -(STBF - m) : m;
        }
        std::snprintf(shift, sizeof shift, " (%d %d %d)", v[0], v[1], v[2]);
        for (const char* c = shift; *c; ++c) text.Put(*c);
    }
    return 1;
}

// Centred-to-primitive matrix for the lattice and unique axis, or null for an illegal pair.
const int* ChooseCCMx(int code, int uniqueAxis) {
    switch (code) {
        case 'P': return CCMx_P;
        case 'A': return CCMx_A;
        case 'B': return CCMx_B;
        case 'C': return CCMx_C;
        case 'I': return CCMx_I;
        case 'F': return CCMx_F;
        case 'R':
            if (uniqueAxis == 0 || uniqueAxis == 'z') return CCMx_Robv_z;
            if (uniqueAxis == 'y') return CCMx_Rrev_y;
            return nullptr;
        case 'S':
            if (uniqueAxis == 0 || uniqueAxis == 'y') return CCMx_Sobv_y;
            if (uniqueAxis == 'x') return CCMx_Srev_x;
            return nullptr;
        case 'T':
            if (uniqueAxis == 0 || uniqueAxis == 'x') return CCMx_Tobv_x;
            if (uniqueAxis == 'z') return CCMx_Trev_z;
            return nullptr;
        default: return nullptr;
    }
}

}  // namespace

namespace kerbos::sg {

int SortSgInfoList(T_SgInfo& g) {
    const int n = g.nList;
    if (n <= 1) return 0;
    if (n > MaxListSeitzMx) return SetSgError("Internal Error: SortSgInfoList(): Corrupt List_iList");

    // Stable insertion sort of indices by the key.
    int order[MaxListSeitzMx];
    for (int i = 0; i < n; ++i) {
        int j = i;
        while (j > 0 && CompareOperations(g.ListSeitzMx[i], g.ListRotMxInfo[i], g.ListSeitzMx[order[j - 1]],
                                          g.ListRotMxInfo[order[j - 1]]) < 0) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = i;
    }

    // Each operation of period n > 2 is followed by its powers 2 .. n-1.
    bool placed[MaxListSeitzMx] = {};
    int list[MaxListSeitzMx];
    int nPlaced = 0;
    for (int k = 0; k < n; ++k) {
        const int i = order[k];
        if (placed[i]) continue;
        placed[i] = true;
        list[nPlaced++] = i;
        const int period = EffectiveOrder(g.ListRotMxInfo[i]);
        T_RTMx power = g.ListSeitzMx[i];
        for (int p = 2; p < period; ++p) {
            T_RTMx next;
            SeitzMxMultiply(next, g.ListSeitzMx[i], power);
            power = next;
            for (int m = k + 1; m < n; ++m) {
                const int j = order[m];
                if (!placed[j] && EqualModCentring(g.LatticeInfo, g.ListSeitzMx[j], power)) {
                    placed[j] = true;
                    list[nPlaced++] = j;
                    break;
                }
            }
        }
    }
    if (nPlaced != n) return SetSgError("Internal Error: SortSgInfoList(): Corrupt List_iList");

    T_RTMx smx[MaxListSeitzMx];
    T_RotMxInfo info[MaxListSeitzMx];
    for (int k = 0; k < n; ++k) {
        smx[k] = g.ListSeitzMx[list[k]];
        info[k] = g.ListRotMxInfo[list[k]];
    }
    for (int k = 0; k < n; ++k) {
        g.ListSeitzMx[k] = smx[k];
        g.ListRotMxInfo[k] = info[k];
    }
    return 0;
}

int FindXtalSystem(T_SgInfo& g) {
    g.XtalSystem = XS_Unknown;
    g.UniqueRefAxis = 0;
    g.UniqueDirCode = 0;
    g.ExtraInfo = EI_Unknown;

    int count[7] = {};
    for (int i = 0; i < g.nList; ++i) {
        const T_RotMxInfo& ri = g.ListRotMxInfo[i];
        const int o = std::abs(ri.Order);
        if (o != 1 && o != 2 && o != 3 && o != 4 && o != 6)
            return SetSgError("Internal Error: FindXtalSystem(): Corrupt ListRotMxInfo");
        if (ri.Inverse == 0) ++count[o];
    }
    if (g.InversionOffOrigin == 1) {
        for (int o : {1, 2, 3, 4, 6}) {
            if (count[o] % 2 != 0) return XS_Unknown;
            count[o] /= 2;
        }
    }

    int system = XS_Unknown;
    if (count[3] == 4)
        system = XS_Cubic;
    else if (count[3] >= 2)
        system = XS_Unknown;
    else if (count[6] == 1)
        system = XS_Hexagonal;
    else if (count[6] > 1)
        system = XS_Unknown;
    else if (count[3] == 1)
        system = XS_Trigonal;
    else if (count[4] == 1)
        system = XS_Tetragonal;
    else if (count[4] > 1)
        system = XS_Unknown;
    else if (count[2] >= 3)
        system = XS_Orthorhombic;
    else if (count[2] >= 1)
        system = XS_Monoclinic;
    else if (count[1] >= 1)
        system = XS_Triclinic;
    if (system == XS_Unknown) return XS_Unknown;

    const bool inversionStored = FindInversion(g) >= 0;
    int unique = -1;
    switch (system) {
        case XS_Monoclinic: unique = FindOperation(g, 2, inversionStored, 0, '=', false); break;
        case XS_Tetragonal: unique = FindOperation(g, 4, inversionStored, 0, '=', false); break;
        case XS_Hexagonal: unique = FindOperation(g, 6, inversionStored, 0, '=', false); break;
        case XS_Trigonal:
            unique = FindOperation(g, 3, inversionStored, 0, '=', false);
            if (unique < 0) unique = FindOperation(g, 3, inversionStored, 0, '*', false, false);
            break;
        case XS_Cubic: unique = FindOperation(g, 4, inversionStored, 0, '=', false); break;
        default: break;
    }
    const bool needsAxis = system == XS_Monoclinic || system == XS_Tetragonal || system == XS_Trigonal ||
                           system == XS_Hexagonal;
    if (unique < 0 && needsAxis) return XS_Unknown;
    g.XtalSystem = system;

    if (unique >= 0 && system != XS_Cubic) {
        const T_RotMxInfo& ri = g.ListRotMxInfo[unique];
        g.UniqueRefAxis = ri.RefAxis;
        g.UniqueDirCode = ri.DirCode;
        if (system == XS_Trigonal && ri.DirCode == '=') {
            const int lattice = g.LatticeInfo->Code;
            switch (ri.RefAxis) {
                case 'z': g.ExtraInfo = lattice == 'R' ? EI_Obverse : lattice == 'T' ? EI_Reverse : EI_Unknown; break;
                case 'y': g.ExtraInfo = lattice == 'S' ? EI_Obverse : lattice == 'R' ? EI_Reverse : EI_Unknown; break;
                case 'x': g.ExtraInfo = lattice == 'T' ? EI_Obverse : lattice == 'S' ? EI_Reverse : EI_Unknown; break;
                default: break;
            }
        }
    }

    // A screw axis of a handed sense: 3_1, 4_1, 6_1 and their relatives.
    if (unique >= 0 && system >= XS_Tetragonal && g.LatticeInfo->Code == 'P' && !inversionStored) {
        const T_RotMxInfo& ri = g.ListRotMxInfo[unique];
        const int* t = g.ListSeitzMx[unique].T;
        const int along = t[0] * ri.EigenVector[0] + t[1] * ri.EigenVector[1] + t[2] * ri.EigenVector[2];
        if (ri.Order > 1 && along % 6 != 0) g.ExtraInfo = EI_Enantiomorphic;
    }
    return system;
}

int BuildHSym(T_SgInfo& g) {
    if (g.nGenerator <= 0) return SetSgError("Internal Error: BuildHSym(): Empty generator list");
    static const int candidates[6] = {0, 1, -1, 2, -2, 3};
    SymbolText text;
    for (int ix : candidates) {
        for (int iy : candidates) {
            for (int iz : candidates) {
                const int s[3] = {ix, iy, iz};
                const int r = TryHallSymbol(g, s, text);
                if (r < 0) return -1;
                if (r == 0) continue;
                if (text.Length > MaxLenHallSymbol)
                    return SetSgError("Internal Error: BuildHSym(): MaxLenHallSymbol too small");
                std::memcpy(g.HallSymbol, text.Buffer, static_cast<size_t>(text.Length) + 1);
                for (int i = 0; i < 3; ++i) g.OriginShift[i] = Mod12(s[i]);
                return 0;
            }
        }
    }
    return SetSgError("Error: Can't build Hall Symbol");
}

}  // namespace kerbos::sg

int CompleteSgInfo(T_SgInfo& g) {
    using namespace kerbos::sg;
    const T_LatticeInfo* lattice = g.LatticeInfo;

    if (g.StatusLatticeTr == -1) {
        if (AddLatticeTranslations(g, lattice) < 0) return -1;
        lattice = g.LatticeInfo;
        g.StatusLatticeTr = 1;
    }

    const int* s = g.OriginShift;
    if (!IsZero3(s)) {
        for (int i = 0; i < g.nList; ++i) {
            T_RTMx& m = g.ListSeitzMx[i];
            int rs[3];
            RotMxMultiplyVector(rs, m.R, s);
            for (int k = 0; k < 3; ++k) m.T[k] = Mod12(m.T[k] + s[k] - rs[k]);
        }
        if (g.Centric == -1) {
            T_RTMx inv{};
            for (int k = 0; k < 9; ++k) inv.R[k] = (k % 4 == 0) ? -1 : 0;
            for (int k = 0; k < 3; ++k) inv.T[k] = Mod12(2 * s[k]);
            if (CoreAdd(g, inv) < 0) return -1;
            g.Centric = 0;
            g.InversionOffOrigin = 1;
        }
    }

    if (g.nList > MaxListSeitzMx) return SetSgError("Internal Error: CompleteSgInfo()");
    if (g.nList > 1 && SortSgInfoList(g) < 0) return -1;

    // One representative per coset of the centring translations: the first in sorted order.
    if (lattice->Code != 'P') {
        for (int i = 0; i < g.nList; ++i) {
            for (int j = i + 1; j < g.nList;) {
                if (EqualModCentring(lattice, g.ListSeitzMx[i], g.ListSeitzMx[j]))
                    RemoveOperation(g, j);
                else
                    ++j;
            }
        }
    }
    g.StatusLatticeTr = 0;

    // With the inversion at the origin only the proper half is kept.
    const int inversion = FindInversion(g);
    if (inversion >= 0) {
        if (!IsCentringVector(lattice, g.ListSeitzMx[inversion].T)) {
            g.Centric = 0;
            g.InversionOffOrigin = 1;
        } else {
            g.InversionOffOrigin = 0;
            for (int i = 0; i < g.nList;) {
                const int det = RotMxDeterminant(g.ListSeitzMx[i].R);
                if (det == 1) {
                    ++i;
                } else if (det == -1) {
                    T_RTMx negative;
                    NegateOperation(negative, g.ListSeitzMx[i]);
                    if (g.Centric == -1 && !IsStoredModCentring(g, negative)) {
                        T_RotMxInfo info;
                        if (GetRotMxInfo(negative.R, &info) == 0) return SetSgError("Error: Illegal SeitzMx in list");
                        g.ListSeitzMx[i] = negative;
                        g.ListRotMxInfo[i] = info;
                        ++i;
                    } else {
                        RemoveOperation(g, i);
                    }
                } else {
                    return SetSgError("Error: Illegal SeitzMx in list");
                }
            }
            g.Centric = -1;
        }
    } else if (g.Centric != 0) {
        g.Centric = -1;
        g.InversionOffOrigin = 0;
    }

    // Simplest centring-equivalent translation: most zero components, then the smallest sum,
    // then the smallest x, then the smallest y.
    for (int i = 0; i < g.nList; ++i) {
        int* t = g.ListSeitzMx[i].T;
        int best[3] = {t[0], t[1], t[2]};
        for (int l = 1; l < lattice->nTrVector; ++l) {
            const int* L = lattice->TrVector + 3 * l;
            int c[3];
            for (int k = 0; k < 3; ++k) c[k] = Mod12(t[k] + L[k]);
            const int zc = ZeroCount(c), zb = ZeroCount(best);
            const int sc = c[0] + c[1] + c[2], sb = best[0] + best[1] + best[2];
            bool better = false;
            if (zc != zb)
                better = zc > zb;
            else if (sc != sb)
                better = sc < sb;
            else if (c[0] != best[0])
                better = c[0] < best[0];
            else
                better = c[1] < best[1];
            if (better) std::memcpy(best, c, sizeof best);
        }
        std::memcpy(t, best, sizeof best);
    }

    if (g.nList > 1 && SortSgInfoList(g) < 0) return -1;

    g.OrderP = g.Centric == -1 ? 2 * g.nList : g.nList;
    g.OrderL = g.OrderP * lattice->nTrVector;

    const int system = FindXtalSystem(g);
    if (system < 0) return -1;
    if (system == XS_Unknown) return SetSgError("Error: Can't determine crystal system");
    if (ChooseGenerators(g) < 0) return -1;
    if (BuildHSym(g) < 0) return -1;

    const T_TabSgName* table = SettingsTable();
    const T_TabSgName* preset = g.TabSgName;
    if (preset != nullptr) {
        if (std::strcmp(preset->HallSymbol, g.HallSymbol) != 0) {
            char message[128];
            std::snprintf(message, sizeof message, "Internal Error: Input/Output HallSymbol mismatch: %s <> %s",
                          preset->HallSymbol, g.HallSymbol);
            return SetSgError(message);
        }
    } else {
        for (int i = 0; i < nTabSgName; ++i) {
            if (std::strcmp(table[i].HallSymbol, g.HallSymbol) == 0) {
                g.TabSgName = &table[i];
                break;
            }
        }
    }

    g.CCMx_LP = ChooseCCMx(lattice->Code, g.UniqueRefAxis);
    if (g.CCMx_LP == nullptr) return SetSgError("Internal Error: Illegal lattice code");
    return 0;
}

const char* PointGroupName(int index) {
    if (index < 0 || index >= nPointGroups) return PointGroups[PgUnknown].Name;
    return PointGroups[index].Name;
}

const char* LaueClassName(int index) {
    if (index < 0 || index >= nPointGroups) return LaueClassNames[LaueUnknown];
    return LaueClassNames[PointGroups[index].Laue];
}

int PointGroupXtalSystem(int index) {
    if (index < 0 || index >= nPointGroups) return XS_Unknown;
    return PointGroups[index].XtalSystem;
}

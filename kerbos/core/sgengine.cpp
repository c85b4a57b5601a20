// Space-group engine: lattices, rotation table, integer matrix helpers, closure of a generator set,
// the Hall-symbol parser, operator text in both directions, systematic absences and equivalent
// reflections. Completion and classification live in sgcomplete.cpp.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "kerbos/core/sgengine.h"
#include "kerbos/core/sgengine_internal.h"

// ---------------------------------------------------------------------------------------------
// Lattices. Centring vectors in twelfths, zero vector first; R, S, T are the obverse-type
// rhombohedral centrings on hexagonal axes with the three-fold along z, y and x.

namespace {

// Each table is flat, three ints per vector, and the set is closed under addition modulo 12. In
// TrR, twice (8, 4, 4) is (16, 8, 8), which reduces to the third vector (4, 8, 8). A table that
// lost this property would make the closure produce translations that IsCentringVector rejects.
const int TrP[] = {0, 0, 0};
const int TrA[] = {0, 0, 0, 0, 6, 6};
const int TrB[] = {0, 0, 0, 6, 0, 6};
const int TrC[] = {0, 0, 0, 6, 6, 0};
const int TrI[] = {0, 0, 0, 6, 6, 6};
const int TrR[] = {0, 0, 0, 8, 4, 4, 4, 8, 8};
const int TrS[] = {0, 0, 0, 4, 4, 8, 8, 8, 4};
const int TrT[] = {0, 0, 0, 4, 8, 4, 8, 4, 8};
const int TrF[] = {0, 0, 0, 0, 6, 6, 6, 0, 6, 6, 6, 0};

}  // namespace

// The middle number counts vectors, not ints, and bounds the loops that step through the table by
// 3 * i. It has to agree with the length of the table beside it: TrF holds 12 ints, hence 4.
const T_LatticeInfo LI_P = {'P', 1, TrP};
const T_LatticeInfo LI_A = {'A', 2, TrA};
const T_LatticeInfo LI_B = {'B', 2, TrB};
const T_LatticeInfo LI_C = {'C', 2, TrC};
const T_LatticeInfo LI_I = {'I', 2, TrI};
const T_LatticeInfo LI_R = {'R', 3, TrR};
const T_LatticeInfo LI_S = {'S', 3, TrS};
const T_LatticeInfo LI_T = {'T', 3, TrT};
const T_LatticeInfo LI_F = {'F', 4, TrF};

// Returns pointers to the shared constants above, so two lattices from here can be compared by
// address, as Close does to notice a change. An unknown code gives null, which ParseHallSymbol
// turns into an error.
const T_LatticeInfo* LatticeInfoFromCode(int code) {
    switch (code) {
        case 'P':
        case 'p': return &LI_P;
        case 'A':
        case 'a': return &LI_A;
        case 'B':
        case 'b': return &LI_B;
        case 'C':
        case 'c': return &LI_C;
        case 'I':
        case 'i': return &LI_I;
        case 'R':
        case 'r': return &LI_R;
        case 'S':
        case 's': return &LI_S;
        case 'T':
        case 't': return &LI_T;
        case 'F':
        case 'f': return &LI_F;
        default: return nullptr;
    }
}

namespace kerbos::sg {

// ---------------------------------------------------------------------------------------------
// Rotation table: the proper rotations for reference axis z. Entries 2 and 3 are the two-folds
// along a and b of hexagonal axes, 6 and 7 those along [2 1 0] and [1 2 0].

const RotationTableEntry RotationTable[nRotationTable] = {
    {1, {0, 0, 0}, '.', {1, 0, 0, 0, 1, 0, 0, 0, 1}},    {2, {0, 0, 1}, '=', {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
    {2, {1, 0, 0}, '=', {1, -1, 0, 0, -1, 0, 0, 0, -1}}, {2, {0, 1, 0}, '=', {-1, 0, 0, -1, 1, 0, 0, 0, -1}},
    {2, {1, 1, 0}, '"', {0, 1, 0, 1, 0, 0, 0, 0, -1}},   {2, {1, -1, 0}, '\'', {0, -1, 0, -1, 0, 0, 0, 0, -1}},
    {2, {2, 1, 0}, '|', {1, 0, 0, 1, -1, 0, 0, 0, -1}},  {2, {1, 2, 0}, '\\', {-1, 1, 0, 0, 1, 0, 0, 0, -1}},
    {3, {0, 0, 1}, '=', {0, -1, 0, 1, -1, 0, 0, 0, 1}},  {3, {1, 1, 1}, '*', {0, 0, 1, 1, 0, 0, 0, 1, 0}},
    {4, {0, 0, 1}, '=', {0, -1, 0, 1, 0, 0, 0, 0, 1}},   {6, {0, 0, 1}, '=', {1, -1, 0, 1, 0, 0, 0, 0, 1}},
};

// P: the three-fold about [1 1 1], taking z to x and x to y. Q: the four-fold about z.
const int RMx_P[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
// The transpose of RMx_P. P is a permutation matrix, so its transpose is its inverse. RMx_Qinv
// follows from RMx_Q in the same way, which spares Conjugate from computing an inverse.
const int RMx_Pinv[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
const int RMx_Q[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
const int RMx_Qinv[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};

// Shifts in twelfths of a cell, keyed by lower-case letter because the parser folds case before
// the lookup. Letters of one generator add up: a and b together give (6, 6, 0).
const TranslationSymbol TranslationSymbols[nTranslationSymbols] = {
    {'n', {6, 6, 6}}, {'a', {6, 0, 0}}, {'b', {0, 6, 0}}, {'c', {0, 0, 6}},
    {'d', {3, 3, 3}}, {'u', {3, 0, 0}}, {'v', {0, 3, 0}}, {'w', {0, 0, 3}},
};

// ---------------------------------------------------------------------------------------------
// Integer matrix helpers.

int RotMxDeterminant(const int R[9]) {
    // Exact in 64 bits while every entry is below 2^20 in magnitude; matrices that large are
    // never crystallographic, so beyond that the sign and rough size from doubles suffice.
    bool small = true;
    // With entries up to 2^20, a 2x2 minor is at most 2^41 and the three products together stay
    // below 3 * 2^61, which fits a signed 64-bit integer.
    for (int i = 0; i < 9; ++i) {
        if (R[i] > (1 << 20) || R[i] < -(1 << 20)) small = false;
    }
    if (small) {
        long long r[9];
        for (int i = 0; i < 9; ++i) r[i] = R[i];
        long long d = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                      r[2] * (r[3] * r[7] - r[4] * r[6]);
        // Clamping keeps the conversion to int defined. A clamped value can't be mistaken for 1 or
        // -1, the two results that GetRotMxOrder accepts.
        if (d > 2147483647LL) return 2147483647;
        if (d < -2147483647LL) return -2147483647;
        return static_cast<int>(d);
    }
    double r[9];
    for (int i = 0; i < 9; ++i) r[i] = R[i];
    double d = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
               r[2] * (r[3] * r[7] - r[4] * r[6]);
    if (d > 2147483647.0) return 2147483647;
    if (d < -2147483647.0) return -2147483647;
    return static_cast<int>(d);
}

void RotMxMultiply(int ab[9], const int a[9], const int b[9]) {
    // The product is built in a temporary, so ab may be the same array as a or b. Conjugate passes
    // its own operand through to here when Close and GetRotMxInfo conjugate a matrix in place.
    int t[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            t[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
        }
    }
    std::memcpy(ab, t, sizeof t);
}

void RotMxMultiplyVector(int rv[3], const int R[9], const int v[3]) {
    int t[3];
    for (int i = 0; i < 3; ++i) t[i] = R[i * 3] * v[0] + R[i * 3 + 1] * v[1] + R[i * 3 + 2] * v[2];
    std::memcpy(rv, t, sizeof t);
}

// The transposed cofactor matrix, for which R times adj is the determinant times the identity. It
// is therefore the exact integer inverse when the determinant is 1, and the negated inverse when
// it is -1.
void RotMxAdjugate(const int R[9], int adj[9]) {
    int t[9];
    t[0] = R[4] * R[8] - R[5] * R[7];
    t[1] = R[2] * R[7] - R[1] * R[8];
    t[2] = R[1] * R[5] - R[2] * R[4];
    t[3] = R[5] * R[6] - R[3] * R[8];
    t[4] = R[0] * R[8] - R[2] * R[6];
    t[5] = R[2] * R[3] - R[0] * R[5];
    t[6] = R[3] * R[7] - R[4] * R[6];
    t[7] = R[1] * R[6] - R[0] * R[7];
    t[8] = R[0] * R[4] - R[1] * R[3];
    std::memcpy(adj, t, sizeof t);
}

// Works element by element, so out may be R itself. Negating a 3x3 matrix flips the sign of its
// determinant, which is what switches between a proper rotation and its improper partner.
void RotMxNegate(int out[9], const int R[9]) {
    for (int i = 0; i < 9; ++i) out[i] = -R[i];
}

bool RotMxEqual(const int a[9], const int b[9]) {
    for (int i = 0; i < 9; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

bool RotMxIsIdentity(const int R[9]) {
    for (int i = 0; i < 9; ++i) {
        // Indices 0, 4 and 8 are the diagonal of the row-major matrix, the multiples of 4 below 9.
        if (R[i] != (i % 4 == 0 ? 1 : 0)) return false;
    }
    return true;
}

bool RotMxIsInversion(const int R[9]) {
    for (int i = 0; i < 9; ++i) {
        if (R[i] != (i % 4 == 0 ? -1 : 0)) return false;
    }
    return true;
}

void SeitzMxMultiply(T_RTMx& ab, const T_RTMx& a, const T_RTMx& b) {
    // The product applies b first and then a: rotation a.R * b.R, translation a.R * b.T + a.T. The
    // temporary lets ab be one of the operands, since a.R and a.T are still needed after the first
    // result is formed.
    T_RTMx t;
    RotMxMultiply(t.R, a.R, b.R);
    RotMxMultiplyVector(t.T, a.R, b.T);
    for (int i = 0; i < 3; ++i) t.T[i] = Mod12(t.T[i] + a.T[i]);
    ab = t;
}

// ---------------------------------------------------------------------------------------------
// Rotation classification.

int GetRotMxOrder(const int R[9]) {
    // Entries of a crystallographic rotation in a lattice basis are small; the bound keeps the
    // determinant exact.
    for (int i = 0; i < 9; ++i) {
        if (R[i] > 1000000 || R[i] < -1000000) return 0;
    }
    const int det = RotMxDeterminant(R);
    const int trace = R[0] + R[4] + R[8];
    // A rotation by angle w has trace 1 + 2 cos w, so the trace fixes the order: 60 degrees gives
    // 2, 90 gives 1, 120 gives 0, 180 gives -1. Trace and determinant alone do not prove a finite
    // order. The shear {1, 1, 0, 0, 1, 0, 0, 0, 1} has trace 3 and yields 1 here, and GetRotMxInfo
    // rejects it because it matches no table entry.
    if (det == 1) {
        switch (trace) {
            case 3: return 1;
            case 2: return 6;
            case 1: return 4;
            case 0: return 3;
            case -1: return 2;
            default: return 0;
        }
    }
    // An improper operation is the negative of a proper one, so its trace is the negated value of
    // the case above. A mirror has trace 1 and is reported as -2, the inversion has trace -3 and
    // is reported as -1.
    if (det == -1) {
        switch (trace) {
            case -3: return -1;
            case -2: return -6;
            case -1: return -4;
            case 0: return -3;
            case 1: return -2;
            default: return 0;
        }
    }
    return 0;
}

namespace {

// out = B.R.B^-1
void Conjugate(int out[9], const int B[9], const int Binv[9], const int R[9]) {
    int t[9];
    RotMxMultiply(t, B, R);
    RotMxMultiply(out, t, Binv);
}

}  // namespace

// Finds R by comparing it with the table entries of the same order, turned to the other equivalent
// axes by repeated conjugation, and with their inverses. Returns the signed order, or 0 when
// nothing matches, in which case info is left untouched. A null info asks for the order alone.
int GetRotMxInfo(const int R[9], T_RotMxInfo* info) {
    const int order = GetRotMxOrder(R);
    if (order == 0) return 0;
    const int absOrder = std::abs(order);
    int proper[9];
    if (order > 0) {
        std::memcpy(proper, R, sizeof proper);
    } else {
        // The table holds proper rotations, so an improper matrix is looked up through its
        // negative. The sign survives in order, which is what gets stored and returned.
        RotMxNegate(proper, R);
    }
    // Operations of order 1 and 2 are their own inverses, so a second comparison could not find
    // anything new for them.
    const bool tryInverse = absOrder == 3 || absOrder == 4 || absOrder == 6;

    for (const RotationTableEntry& entry : RotationTable) {
        if (entry.Order != absOrder) continue;
        const bool bodyDiagonal = entry.DirCode == '*';
        // The identity has one form. The body-diagonal three-fold has four, reached by quarter
        // turns about z, and the other entries have three, reached by cycling the axes from z to x
        // to y.
        const int nVariants = bodyDiagonal ? 4 : entry.DirCode == '.' ? 1 : 3;
        int variant[9];
        std::memcpy(variant, entry.R, sizeof variant);
        // variant carries over from one round to the next, so round v holds the table matrix
        // conjugated v times. Restarting from entry.R would test the second form repeatedly.
        for (int v = 0; v < nVariants; ++v) {
            if (v > 0) {
                if (bodyDiagonal) {
                    Conjugate(variant, RMx_Q, RMx_Qinv, variant);
                } else {
                    Conjugate(variant, RMx_P, RMx_Pinv, variant);
                }
            }
            int inverse = -1;
            if (RotMxEqual(variant, proper)) {
                inverse = 0;
            } else if (tryInverse) {
                int adj[9];
                RotMxAdjugate(variant, adj);
                // The adjugate serves as the inverse because the table matrices have determinant 1
                // and conjugation preserves it.
                if (RotMxEqual(adj, proper)) inverse = 1;
            }
            if (inverse < 0) continue;
            if (info) {
                info->Order = order;
                info->Inverse = inverse;
                // The string follows the order in which RMx_P moves the axes: round 0 is z, round
                // 1 is x, round 2 is y. Entries without three axis variants get 'o'.
                info->RefAxis = nVariants == 3 ? "zxy"[v] : 'o';
                info->DirCode = entry.DirCode;
                int ev[3] = {entry.EigenVector[0], entry.EigenVector[1], entry.EigenVector[2]};
                for (int k = 0; k < v; ++k) RotMxMultiplyVector(ev, RMx_P, ev);
                for (int k = 0; k < 3; ++k) info->EigenVector[k] = ev[k];
            }
            return order;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Centring.

bool IsCentringVector(const T_LatticeInfo* lattice, const int t[3]) {
    // The table vectors lie between 0 and 8, so the input is reduced before comparing. Without a
    // lattice, only a translation by whole cells passes.
    const int r[3] = {Mod12(t[0]), Mod12(t[1]), Mod12(t[2])};
    if (!lattice) return r[0] == 0 && r[1] == 0 && r[2] == 0;
    for (int i = 0; i < lattice->nTrVector; ++i) {
        const int* v = lattice->TrVector + 3 * i;
        if (v[0] == r[0] && v[1] == r[1] && v[2] == r[2]) return true;
    }
    return false;
}

bool EqualModCentring(const T_LatticeInfo* lattice, const T_RTMx& a, const T_RTMx& b) {
    if (!RotMxEqual(a.R, b.R)) return false;
    // Operations with equal rotations count as the same when their translations differ by a
    // centring vector. On a C lattice, translations (0, 0, 0) and (6, 6, 0) match, while on a P
    // lattice they do not.
    const int d[3] = {a.T[0] - b.T[0], a.T[1] - b.T[1], a.T[2] - b.T[2]};
    return IsCentringVector(lattice, d);
}

// ---------------------------------------------------------------------------------------------
// Closure.

int CoreAdd(T_SgInfo& SgInfo, const T_RTMx& SMx) {
    // Returns 1 when the operation was appended, 0 when it was already listed, and the result of
    // SetSgError on failure. Translations are compared exactly and not modulo the centring, so the
    // centred copies of an operation take up separate entries in the list.
    T_RTMx m = SMx;
    for (int& t : m.T) t = Mod12(t);
    for (int i = 0; i < SgInfo.nList; ++i) {
        const T_RTMx& s = SgInfo.ListSeitzMx[i];
        if (RotMxEqual(s.R, m.R) && s.T[0] == m.T[0] && s.T[1] == m.T[1] && s.T[2] == m.T[2]) return 0;
    }
    T_RotMxInfo info;
    // Classification comes before the capacity test, so a bad matrix is reported as such even when
    // the list is full. It also supplies the info stored below.
    if (GetRotMxInfo(m.R, &info) == 0) {
        return SetSgError("Error: Generators produce non-crystallographic operation");
    }
    // The duplicate search reads just the first nList entries, so a null list with nList 0 gets
    // this far and is caught here before the write.
    if (SgInfo.nList >= SgInfo.MaxList || SgInfo.ListSeitzMx == nullptr) {
        // A full list of the maximal capacity means the generators do not close into a group.
        if (SgInfo.nList >= MaxListSeitzMx) {
            return SetSgError("Error: Generators produce non-crystallographic operation");
        }
        return SetSgError("Internal Error: Allocated space for ListSeitzMx too small");
    }
    SgInfo.ListSeitzMx[SgInfo.nList] = m;
    // The optional info array runs parallel to the operations: the same index describes the same
    // matrix, so both are written before nList grows.
    if (SgInfo.ListRotMxInfo) SgInfo.ListRotMxInfo[SgInfo.nList] = info;
    ++SgInfo.nList;
    return 1;
}

}  // namespace kerbos::sg

using namespace kerbos::sg;

namespace {

const T_LatticeInfo* GroupLattice(const T_SgInfo& SgInfo) { return SgInfo.LatticeInfo ? SgInfo.LatticeInfo : &LI_P; }

// A pure translation t that is not yet a centring vector: replace the lattice by the first
// centred lattice that contains t.
int ExtendLattice(T_SgInfo& SgInfo, const int t[3]) {
    // Order matters, because the first lattice containing t wins. The vector (0, 6, 6) belongs to
    // both A and F, and with F last the group becomes A. A further vector such as (6, 0, 6) then
    // leads from A to F through the second table.
    static const T_LatticeInfo* const fromP[] = {&LI_A, &LI_B, &LI_C, &LI_I, &LI_R, &LI_S, &LI_T, &LI_F};
    static const T_LatticeInfo* const fromABC[] = {&LI_F};
    const T_LatticeInfo* const* candidates = nullptr;
    int n = 0;
    switch (GroupLattice(SgInfo)->Code) {
        case 'P':
            candidates = fromP;
            n = 8;
            break;
        case 'A':
        case 'B':
        case 'C':
            candidates = fromABC;
            n = 1;
            break;
        // I, R, S, T and F have no larger lattice to go to, so n stays 0 and a new translation is
        // an error. The same happens to (6, 6, 6) on an A lattice, since F does not contain it.
        default: break;
    }
    for (int i = 0; i < n; ++i) {
        if (IsCentringVector(candidates[i], t)) {
            SgInfo.LatticeInfo = candidates[i];
            // Marks the list as lagging behind the lattice: the caller adds t itself, but the
            // other vectors of the new lattice may still be absent. AddLatticeTranslations sets
            // the status to 1 once they are in.
            SgInfo.StatusLatticeTr = -1;
            return 0;
        }
    }
    return SetSgError("Error: Illegal lattice translation");
}

// The tests a candidate of the closure passes before the core add: pure translations extend the
// lattice, inversions record where the centre of symmetry lies.
int TestCandidate(T_SgInfo& SgInfo, const T_RTMx& c) {
    // Has to run before CoreAdd, because it may enlarge the lattice for the very translation about
    // to be stored.
    if (RotMxIsIdentity(c.R)) {
        if (!IsCentringVector(GroupLattice(SgInfo), c.T)) return ExtendLattice(SgInfo, c.T);
    } else if (RotMxIsInversion(c.R)) {
        if (IsCentringVector(GroupLattice(SgInfo), c.T)) {
            // A completed centrosymmetric group (-1) keeps its state.
            if (SgInfo.Centric == 0) SgInfo.Centric = 1;
            // An inversion through the origin settles the matter, even if one elsewhere was met
            // first and had set the flag.
            SgInfo.InversionOffOrigin = 0;
        } else if (SgInfo.Centric != 0) {
            // Two centres: their difference is a translation.
            return ExtendLattice(SgInfo, c.T);
        } else {
            // The centre lies at half the translation: for T = (6, 0, 0), x goes to 6 - x and x =
            // 3 twelfths stays fixed. If a second such centre turns up while Centric is 0, the
            // product of the two inversions is a pure translation, which the closure tests in its
            // turn.
            SgInfo.InversionOffOrigin = 1;
        }
    }
    return 0;
}

}  // namespace

// Adds an operation together with the products it generates. Returns 1 if the list grew by it, 0
// if it was already present and -1 on failure. After a failure the list may hold part of the new
// products, so the group should be reset before further use.
int AddOperator(T_SgInfo& SgInfo, const T_RTMx& NewSMx) {
    if (SgInfo.nList == 0) {
        static const T_RTMx identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
        // The identity goes in first and so holds index 0. The closure below starts its factors at
        // 1, and EquivalentReflections skips index 0, both relying on this.
        if (CoreAdd(SgInfo, identity) < 0) return -1;
    }
    T_RTMx candidate = NewSMx;
    for (int& t : candidate.T) t = Mod12(t);

    // s walks the operations from the first new one to the end of the (growing) list; for each,
    // r runs over 1..s and the product r.s is tried.
    int s = SgInfo.nList;
    int r = 1;
    bool first = true;
    for (;;) {
        if (TestCandidate(SgInfo, candidate) < 0) return -1;
        const int added = CoreAdd(SgInfo, candidate);
        if (added < 0) return -1;
        // A known first candidate means the group is unchanged, as its products are already
        // listed. Later candidates that are known just let the walk go on.
        if (first && added == 0) return 0;
        first = false;
        if (r > s) {
            ++s;
            r = 1;
        }
        // Reached when the products of the last listed operation have been tried without adding
        // another, so the list is closed. Growth is bounded by CoreAdd, which fails on a full
        // list.
        if (s >= SgInfo.nList) return 1;
        SeitzMxMultiply(candidate, SgInfo.ListSeitzMx[r], SgInfo.ListSeitzMx[s]);
        ++r;
    }
}

int AddLatticeTranslations(T_SgInfo& SgInfo, const T_LatticeInfo* LatticeInfo) {
    if (LatticeInfo) {
        // Starts at 1 because vector 0 is the zero translation, which AddOperator supplies as the
        // identity. Every added vector is closed against the operations already listed, so their
        // centred copies appear as well.
        for (int i = 1; i < LatticeInfo->nTrVector; ++i) {
            T_RTMx t = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
            for (int k = 0; k < 3; ++k) t.T[k] = LatticeInfo->TrVector[3 * i + k];
            if (AddOperator(SgInfo, t) < 0) return -1;
        }
    }
    // Also reached for a null lattice, where there is nothing to add. It replaces the -1 left by
    // ExtendLattice.
    SgInfo.StatusLatticeTr = 1;
    return 0;
}

void ResetGroup(T_SgInfo& SgInfo) {
    SgInfo.GenOption = 0;
    SgInfo.Centric = 0;
    SgInfo.InversionOffOrigin = 0;
    SgInfo.LatticeInfo = &LI_P;
    SgInfo.StatusLatticeTr = 0;
    for (int& v : SgInfo.OriginShift) v = 0;
    // Setting the count to zero is enough to empty the list. The arrays and their capacity MaxList
    // belong to the caller and are left alone, so they must be set up before operations are added.
    SgInfo.nList = 0;
    SgInfo.OrderL = 0;
    SgInfo.OrderP = 0;
    SgInfo.XtalSystem = XS_Unknown;
    SgInfo.UniqueRefAxis = 0;
    SgInfo.UniqueDirCode = 0;
    SgInfo.ExtraInfo = EI_Unknown;
    SgInfo.PointGroup = 0;
    SgInfo.nGenerator = 0;
    for (int& v : SgInfo.Generator_iList) v = 0;
    std::memset(SgInfo.HallSymbol, 0, sizeof SgInfo.HallSymbol);
    SgInfo.TabSgName = nullptr;
    SgInfo.CCMx_LP = nullptr;
    SgInfo.n_si_Vector = -1;
    for (int& v : SgInfo.si_Vector) v = 0;
    for (int& v : SgInfo.si_Modulus) v = 0;
}

// ---------------------------------------------------------------------------------------------
// Hall symbols.

namespace {

// Token kinds of a generator, in the order their symbols follow each other.
enum HallToken {
    // The values are compared, not just told apart: a symbol of a higher kind than the last one
    // continues the open generator, while a lower one starts a new generator. Keep the order when
    // adding a kind.
    kBlank = 0,
    kImproper = 1,
    kOrder = 3,
    kAxis = 4,
    kDirection = 5,
    kTranslation = 6,  // translation letter or screw digit
    kOriginShift = 7,
};

// The end of the text counts as a blank so that it closes the last generator by the same path.
// Code that has to stop there tests for the terminator separately.
bool IsHallBlank(char c) { return c == ' ' || c == '\t' || c == '.' || c == '_' || c == '\0'; }

struct HallGenerator {
    bool improper = false;
    // Order 1 is the default, so a generator made of translation letters alone becomes a pure
    // translation.
    int order = 1;
    int axis = 0;       // 'x', 'y', 'z' or 0
    int direction = 0;  // '"', '\'', '*' or 0
    int screw = 0;
    int T[3] = {0, 0, 0};
};

struct HallParser {
    T_SgInfo& group;
    int nGenerators = 0;
    // Order and axis of the generator closed last. They supply the defaults for a following one
    // that names no axis.
    int previousOrder = 0;
    int previousAxis = 0;

    // Completes the axis and direction defaults, builds the operation and adds it: 0 or -1.
    int Close(HallGenerator& g) {
        // Fills in what the symbol leaves out. The first generator lies along z. A later 2 lies
        // along x after a 2 or 4, and after a 3 or 6 keeps that axis and takes the ' direction, so
        // "P 3 2" gives the two-fold along [1 -1 0]. A later 3 without a direction becomes the
        // body diagonal. In other cases the axis stays 0, which the lookup below reports unless
        // the order is 1 or the direction is '*'.
        if (g.axis == 0) {
            if (nGenerators == 0) {
                g.axis = 'z';
            } else if (g.order == 2) {
                if (previousOrder == 2 || previousOrder == 4) {
                    g.axis = 'x';
                } else if (previousOrder == 3 || previousOrder == 6) {
                    g.axis = previousAxis;
                    if (g.direction == 0) g.direction = '\'';
                }
            } else if (g.order == 3 && g.direction == 0) {
                g.direction = '*';
            }
        }
        previousOrder = g.order;
        previousAxis = g.axis;
        ++nGenerators;

        T_RTMx op;
        if (g.order == 1) {
            const int identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            std::memcpy(op.R, identity, sizeof op.R);
        } else {
            const int direction = g.direction ? g.direction : '=';
            const RotationTableEntry* entry = nullptr;
            for (const RotationTableEntry& e : RotationTable) {
                // The first match wins, and the table has three two-folds with code '='. The one
                // along z stands first and is therefore the plain 2, so reordering the table would
                // change what a Hall symbol means.
                if (e.Order == g.order && e.DirCode == direction) {
                    entry = &e;
                    break;
                }
            }
            if (!entry) return SetSgError("Error: Illegal generator or need explicit axis symbol");
            std::memcpy(op.R, entry->R, sizeof op.R);
            // The body diagonal needs no axis, as the table has a single '*' entry. The others are
            // stored for z and moved by one conjugation to x or by two to y.
            if (direction != '*') {
                int turns;
                switch (g.axis) {
                    case 'z': turns = 0; break;
                    case 'x': turns = 1; break;
                    case 'y': turns = 2; break;
                    default: return SetSgError("Error: Illegal generator or need explicit axis symbol");
                }
                for (int k = 0; k < turns; ++k) Conjugate(op.R, RMx_P, RMx_Pinv, op.R);
            }
        }
        // Negated after the axis has been applied. Conjugation commutes with negation, so the
        // table needs no improper entries.
        if (g.improper) RotMxNegate(op.R, op.R);
        for (int k = 0; k < 3; ++k) op.T[k] = g.T[k];
        if (g.screw) {
            const int axisIndex = g.axis == 'x' ? 0 : g.axis == 'y' ? 1 : g.axis == 'z' ? 2 : -1;
            // A digit after an explicit direction symbol is not read as a screw, so a direction
            // found here comes from the defaults above. In "P 3 21" the two-fold receives ' by
            // default and its screw is refused.
            if (axisIndex < 0 || g.direction != 0) return SetSgError("Error: Screw for non-principal direction");
            // Screw n of an order-m axis moves by n/m of the cell. In twelfths, 4 with screw 1
            // gives 1 * 12 / 4 = 3 and 6 with screw 1 gives 2, exact because 2, 3, 4 and 6 divide
            // 12. It adds to the shift from translation letters.
            op.T[axisIndex] += g.screw * STBF / g.order;
        }
        for (int& t : op.T) t = Mod12(t);

        const T_LatticeInfo* before = group.LatticeInfo;
        if (AddOperator(group, op) < 0) return -1;
        // The closure may have found a translation that enlarged the lattice. Only what the
        // closure produced is listed so far, so the remaining vectors of the new lattice are added
        // now.
        if (group.LatticeInfo != before) {
            if (AddLatticeTranslations(group, group.LatticeInfo) < 0) return -1;
        }
        return 0;
    }
};

// Records a parse error and gives the position to report.
int Fail(const char* message, int position) {
    SetSgError(message);
    return position;
}

}  // namespace

// Returns the number of characters examined on success and on failure alike, so the caller has to
// consult the error state to tell them apart. Success counts the terminator: "P 1" returns 4.
// SgInfo is reset first, and after an error it holds whatever was built up to that point.
int ParseHallSymbol(const char* hsym, T_SgInfo& SgInfo) {
    ResetGroup(SgInfo);
    if (!hsym) hsym = "";

    // count: characters examined so far, the current one (and the end of the text) included.
    int count = 0;

    // The optional leading minus and the lattice letter.
    bool minus = false;
    for (;;) {
        const char c = hsym[count++];
        if (c == '\0') return Fail("Error: Lattice type not specified", count);
        if (IsHallBlank(c)) continue;
        // A second minus falls through to the lattice lookup and is refused there as an illegal
        // code.
        if (c == '-' && !minus) {
            minus = true;
            const T_RTMx inversion = {{-1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}};
            if (AddOperator(SgInfo, inversion) < 0) return count;
            continue;
        }
        const T_LatticeInfo* lattice = LatticeInfoFromCode(c);
        if (!lattice) return Fail("Error: Illegal lattice code", count);
        // Set before the translations are added, so that they pass as centring vectors. Otherwise
        // the first F vector, (0, 6, 6), would be taken as a discovery and turn the lattice into A
        // for the time being.
        SgInfo.LatticeInfo = lattice;
        if (AddLatticeTranslations(SgInfo, lattice) < 0) return count;
        break;
    }

    HallParser parser{SgInfo};
    HallGenerator g;
    bool open = false;
    int previousKind = kBlank;
    bool inShift = false;
    bool shiftSeen = false;
    bool negateShift = false;
    int nShift = 0;

    for (;;) {
        const char c = hsym[count++];

        if (inShift) {
            if (c == '\0') {
                // The closing parenthesis may be left out at the end of the text, but three values
                // are required either way.
                if (nShift < 3) return Fail("Error: Missing origin shift values", count);
                break;
            }
            if (IsHallBlank(c)) continue;
            if (c == '-') {
                if (negateShift) return Fail("Error: Illegal origin shift value", count);
                negateShift = true;
                continue;
            }
            if (c >= '0' && c <= '6') {
                if (nShift == 3) return Fail("Error: Too much origin shift values", count);
                const int v = c - '0';
                // The shift is recorded here and not applied to the operations. A minus affects
                // just the next value, and blanks may stand between the two.
                SgInfo.OriginShift[nShift++] = negateShift ? -v : v;
                negateShift = false;
                continue;
            }
            if (c == ')') {
                if (nShift < 3) return Fail("Error: Missing origin shift values", count);
                inShift = false;
                continue;
            }
            return Fail("Error: Illegal origin shift value", count);
        }

        const int lc = std::tolower(static_cast<unsigned char>(c));
        int kind;
        int digit = 0;
        if (IsHallBlank(c)) {
            kind = kBlank;
        } else if (c == '-') {
            kind = kImproper;
        } else if (c >= '1' && c <= '6') {
            digit = c - '0';
            // A digit is a screw only if it is smaller than the order and neither a screw nor a
            // direction came before. So "41" is one generator, a 4 with screw 1, while the second
            // digit of "22" is not smaller and begins a new generator without a blank.
            if (open && digit < g.order && g.screw == 0 && g.direction == 0) {
                kind = kTranslation;
            } else if (digit == 5) {
                return Fail("Error: Illegal 5-fold rotation", count);
            } else {
                kind = kOrder;
            }
        } else if (lc == 'x' || lc == 'y' || lc == 'z') {
            kind = kAxis;
        } else if (lc == '"' || lc == '\'' || lc == '*' || lc == 'q' || lc == '+') {
            kind = kDirection;
        } else if (lc == 'n' || lc == 'a' || lc == 'b' || lc == 'c' || lc == 'd' || lc == 'u' || lc == 'v' ||
                   lc == 'w') {
            kind = kTranslation;
        } else if (c == '(') {
            kind = kOriginShift;
        } else {
            return Fail("Error: Illegal character in Hall symbol", count);
        }

        // A symbol stays with the open generator if its kind comes later in the sequence. Two
        // exceptions: translation letters may repeat, and an axis may follow a direction when none
        // was given yet. Anything else, including a blank, closes the generator.
        const bool continues = open && kind != kBlank && kind != kOriginShift &&
                               (kind > previousKind || (kind == kTranslation && previousKind == kTranslation) ||
                                (kind == kAxis && previousKind == kDirection && g.axis == 0));
        if (!continues) {
            if (open) {
                open = false;
                // The generator is built once the character after it has been read, so the
                // position is moved back by one to point at the generator itself.
                if (parser.Close(g) < 0) return count - 1;
            }
            if (kind == kBlank) {
                // Tested after Close, so that a generator running up to the end of the text is
                // still added.
                if (c == '\0') break;
                continue;
            }
            if (kind == kOriginShift) {
                if (shiftSeen) return Fail("Error: Too much origin shift values", count);
                shiftSeen = true;
                inShift = true;
                continue;
            }
            // The character that closed the last generator may open the next, so control falls
            // through to the switch instead of reading on.
            g = HallGenerator();
            open = true;
        }

        switch (kind) {
            case kImproper: g.improper = true; break;
            case kOrder: g.order = digit; break;
            case kAxis: g.axis = lc; break;
            case kDirection: g.direction = lc == 'q' ? '\'' : lc == '+' ? '"' : lc; break;
            case kTranslation:
                // A nonzero digit marks a screw, as letters leave it at 0. Letters accumulate
                // modulo 12, so two d shifts of (3, 3, 3) amount to (6, 6, 6).
                if (digit) {
                    g.screw = digit;
                } else {
                    for (const TranslationSymbol& ts : TranslationSymbols) {
                        if (ts.Symbol != lc) continue;
                        for (int k = 0; k < 3; ++k) g.T[k] = Mod12(g.T[k] + ts.T[k]);
                    }
                }
                break;
            default: break;
        }
        previousKind = kind;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Operator text.

namespace {

// Appends to a fixed buffer and remembers an overflow.
struct TextSink {
    char* buffer;
    int size;
    int length = 0;
    bool overflow = false;

    void Add(const char* s) {
        for (; *s; ++s) Add(*s);
    }
    void Add(char c) {
        // One byte is kept for the terminator, so a size of 4 holds three characters. Text stays
        // terminated after an overflow, and further characters are dropped because length no
        // longer grows.
        if (length + 1 >= size) {
            overflow = true;
            return;
        }
        buffer[length++] = c;
        buffer[length] = '\0';
    }
};

}  // namespace

const char* FormatFraction(int nume, int deno, int Decimal, char* Buffer, int SizeBuffer) {
    // Used when the caller passes no buffer. The next such call on the same thread overwrites it,
    // so the result has to be copied if it is to be kept.
    thread_local char defaultBuffer[40];
    if (!Buffer) {
        Buffer = defaultBuffer;
        SizeBuffer = static_cast<int>(sizeof defaultBuffer);
    }
    char text[64];
    long long n = nume;
    long long d = deno;
    if (n == 0) {
        std::snprintf(text, sizeof text, "0");
    } else if (Decimal && d != 0) {
        std::snprintf(text, sizeof text, "%.6g", static_cast<double>(n) / static_cast<double>(d));
    } else {
        // n is not 0 here, so the divisor is at least 1. With 3 over -12 the gcd 3 leaves 1 over
        // -4, and the sign then moves to the numerator: "-1/4". The 64-bit copies make negating
        // the smallest int harmless.
        const long long g = std::gcd(n, d);
        n /= g;
        d /= g;
        if (d < 0) {
            n = -n;
            d = -d;
        }
        if (d == 1) {
            std::snprintf(text, sizeof text, "%lld", n);
        } else {
            std::snprintf(text, sizeof text, "%lld/%lld", n, d);
        }
    }
    const size_t length = std::strlen(text);
    // Checked before copying, so a buffer that is too small is left unchanged.
    if (SizeBuffer <= 0 || length >= static_cast<size_t>(SizeBuffer)) {
        SetSgError("Internal Error: FormatFraction(): Buffer too small");
        return nullptr;
    }
    std::memcpy(Buffer, text, length + 1);
    return Buffer;
}

// Writes the three rows as text, with rotation entries in units of 1/FacRo and translations in
// units of 1/FacTr. With FacRo 1 and FacTr 12, a row (1, -1, 0) with translation 4 reads
// "X-Y+1/3", or "1/3+X-Y" with TrFirst. Returns null if the text does not fit or a fraction cannot
// be formatted. Without a buffer the text lives in per-thread storage that the next such call
// reuses.
const char* RTMx2XYZ(const T_RTMx& RTMx, int FacRo, int FacTr, int Decimal, int TrFirst, int Low, const char* Separator,
                     char* BufferXYZ, int SizeBufferXYZ) {
    thread_local char defaultBuffer[80];
    if (!BufferXYZ) {
        BufferXYZ = defaultBuffer;
        SizeBufferXYZ = static_cast<int>(sizeof defaultBuffer);
    }
    if (!Separator) Separator = ", ";
    if (FacRo <= 0) FacRo = CRBF;
    if (FacTr <= 0) FacTr = STBF;
    const char* letters = Low ? "xyz" : "XYZ";

    TextSink out{BufferXYZ, SizeBufferXYZ};
    if (SizeBufferXYZ > 0) BufferXYZ[0] = '\0';
    char fraction[32];

    for (int row = 0; row < 3; ++row) {
        if (row > 0) out.Add(Separator);
        bool any = false;

        auto addTranslation = [&]() -> bool {
            // Into the range (-1/2, 1/2].
            long long t = RTMx.T[row] % FacTr;
            // The remainder of a negative number is negative in C++, so it is lifted first. Of 12,
            // a translation of 10 becomes -2 and prints as "-1/6", while 6 stays 6 and prints as
            // "1/2".
            if (t < 0) t += FacTr;
            if (2 * t > FacTr) t -= FacTr;
            if (t == 0) return true;
            if (!FormatFraction(static_cast<int>(t), FacTr, Decimal, fraction, sizeof fraction)) return false;
            // A plus is needed only after earlier text. A negative value brings its own sign from
            // FormatFraction.
            if (any && t > 0) out.Add('+');
            out.Add(fraction);
            any = true;
            return true;
        };

        if (TrFirst && !addTranslation()) return nullptr;
        for (int col = 0; col < 3; ++col) {
            const int r = RTMx.R[row * 3 + col];
            if (r == 0) continue;
            if (r == FacRo) {
                if (any) out.Add('+');
            } else if (r == -FacRo) {
                out.Add('-');
            } else {
                if (any && r > 0) out.Add('+');
                if (!FormatFraction(r, FacRo, Decimal, fraction, sizeof fraction)) return nullptr;
                out.Add(fraction);
                out.Add('*');
            }
            out.Add(letters[col]);
            any = true;
        }
        if (!TrFirst && !addTranslation()) return nullptr;
        // A row with no terms still needs a visible entry between the separators.
        if (!any) out.Add('0');
    }
    // Overflow is checked once at the end, so on failure the buffer may hold truncated text.
    if (out.overflow || SizeBufferXYZ <= 0) {
        SetSgError("Internal Error: RTMx2XYZ(): BufferXYZ too small");
        return nullptr;
    }
    return BufferXYZ;
}

namespace {

// Reads an unsigned decimal number at p ("12", "0.5", ".25", "3."); false without a digit.
bool ReadDecimal(const char*& p, double& value) {
    const char* q = p;
    double v = 0.0;
    bool digits = false;
    while (*q >= '0' && *q <= '9') {
        v = v * 10.0 + (*q - '0');
        digits = true;
        ++q;
    }
    if (*q == '.') {
        ++q;
        double scale = 0.1;
        while (*q >= '0' && *q <= '9') {
            v += (*q - '0') * scale;
            scale *= 0.1;
            digits = true;
            ++q;
        }
    }
    // Without a digit, as for a lone ".", p and value are unchanged, so the caller can treat the
    // character differently.
    if (!digits) return false;
    value = v;
    p = q;
    return true;
}

}  // namespace

// Reads text such as "-y, x-y, z+1/3" into entries of 0, 1 and -1 and translations in units of
// 1/FacTr. Returns 0 or -1, and RTMx is written only after three complete rows, so a failure
// leaves it as it was.
int ParseXyzOperator(const char* xyz, T_RTMx& RTMx, int FacTr) {
    if (!xyz || FacTr <= 0) return -1;
    T_RTMx m = {};
    int row = 0;

    double translation = 0.0;
    bool letter[3] = {false, false, false};
    bool anyLetter = false;
    int sign = 1;
    bool signPending = false;
    bool afterNumber = false;

    const char* p = xyz;
    for (;;) {
        const char c = *p;
        if (c == ',' || c == ';' || c == '\0') {
            // Each row needs at least one letter and may not end in a sign. A fourth row is
            // refused here before it could be stored past the matrix.
            if (row >= 3 || !anyLetter || signPending) return -1;
            const double v = translation * FacTr;
            // A long run of digits can overflow the double to infinity, which could not be rounded
            // or converted.
            if (!std::isfinite(v)) return -1;
            const double n = std::nearbyint(v);
            // Allows for rounded decimals up to 0.01 of a cell. With FacTr 12, "0.333" gives 3.996
            // and is taken as 4, while "0.3" gives 3.6 and is refused as 0.4 away from a whole
            // step.
            if (std::fabs(v - n) > 0.01 * FacTr) return -1;
            // Reduced while still a double, since n may lie outside the range of int. A shift of
            // -1/4 gives -3 and is lifted to 9.
            double t = std::fmod(n, static_cast<double>(FacTr));
            if (t < 0) t += FacTr;
            m.T[row] = static_cast<int>(t) % FacTr;
            ++row;
            translation = 0.0;
            letter[0] = letter[1] = letter[2] = false;
            anyLetter = false;
            sign = 1;
            signPending = false;
            afterNumber = false;
            if (c == '\0') break;
            ++p;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '_') {
            ++p;
            continue;
        }
        if (c == '+' || c == '-') {
            // Signs multiply until a term uses them up, so "--x" means x.
            if (c == '-') sign = -sign;
            signPending = true;
            ++p;
            continue;
        }
        const int lc = std::tolower(static_cast<unsigned char>(c));
        if (lc == 'x' || lc == 'y' || lc == 'z') {
            const int col = lc - 'x';
            // A coefficient other than +-1 ("2x", "1/2x") is not an operation of this engine.
            if ((afterNumber && !signPending) || letter[col] || row >= 3) return -1;
            m.R[row * 3 + col] = sign;
            letter[col] = true;
            anyLetter = true;
            sign = 1;
            signPending = false;
            afterNumber = false;
            ++p;
            continue;
        }
        double a;
        if (ReadDecimal(p, a)) {
            // Two numbers need a sign between them. Joined by signs they add up, so "1/2+x+1/4"
            // has translation 3/4.
            if (afterNumber && !signPending) return -1;
            double value = a;
            if (*p == '/' || *p == ':') {
                const char* q = p + 1;
                int denominatorSign = 1;
                if (*q == '+' || *q == '-') {
                    if (*q == '-') denominatorSign = -1;
                    ++q;
                }
                double b;
                if (!ReadDecimal(q, b)) return -1;
                p = q;
                if (b == 0.0) {
                    // "0/0" is read as no translation, while a nonzero number over zero is
                    // refused.
                    if (a != 0.0) return -1;
                    value = 0.0;
                } else {
                    value = a / (denominatorSign * b);
                }
            }
            translation += sign * value;
            sign = 1;
            signPending = false;
            afterNumber = true;
            continue;
        }
        ++p;  // anything else is ignored
    }
    if (row != 3) return -1;
    RTMx = m;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Reflections.

namespace {

// h.R for the reflection (h k l) as a row vector, in 64 bits: indices come from callers.
void ReflectionTimesRotation(long long out[3], const long long hkl[3], const int R[9]) {
    for (int j = 0; j < 3; ++j) out[j] = hkl[0] * R[j] + hkl[1] * R[3 + j] + hkl[2] * R[6 + j];
}

int Phase(const long long hkl[3], const int t[3]) {
    // The phase shift h.t in twelfths of a full turn, brought into 0 to 11 since the remainder may
    // be negative. For (0 0 1) and translation (0, 0, 6) it is 6, half a turn.
    const long long p = (hkl[0] * t[0] + hkl[1] * t[1] + hkl[2] * t[2]) % STBF;
    return static_cast<int>(p < 0 ? p + STBF : p);
}

}  // namespace

// Returns 1 for an absent reflection, 0 for one that is allowed, or the result of SetSgError. An
// operation that maps the reflection onto itself must have a whole phase shift. A two-fold screw
// along z with translation (0, 0, 6) gives 6 for (0 0 1), which is absent, and 12, that is 0, for
// (0 0 2). Operations that map it onto its negative restrict the phase instead.
int IsSystematicallyAbsent(const T_SgInfo& SgInfo, int h, int k, int l, int* TH_Restriction) {
    const T_LatticeInfo* lattice = GroupLattice(SgInfo);
    const long long hkl[3] = {h, k, l};
    int restriction = -1;
    int result = 0;
    for (int i = 0; i < SgInfo.nList && result == 0; ++i) {
        const T_RTMx& op = SgInfo.ListSeitzMx[i];
        long long hr[3];
        ReflectionTimesRotation(hr, hkl, op.R);
        const bool same = hr[0] == hkl[0] && hr[1] == hkl[1] && hr[2] == hkl[2];
        const bool friedel = hr[0] == -hkl[0] && hr[1] == -hkl[1] && hr[2] == -hkl[2];
        if (!same && !friedel) continue;
        for (int c = 0; c < lattice->nTrVector; ++c) {
            const int* v = lattice->TrVector + 3 * c;
            const int t[3] = {op.T[0] + v[0], op.T[1] + v[1], op.T[2] + v[2]};
            const int phase = Phase(hkl, t);
            // With Centric -1 a mapping onto the negative has to meet the same condition, because
            // combined with an inversion through the origin it maps the reflection onto itself.
            if (same || SgInfo.Centric == -1) {
                if (phase != 0) {
                    result = 1;
                    break;
                }
            } else if (restriction < 0) {
                // The first such operation sets the restriction, and the others have to agree,
                // including the centred copies. A mismatch means the operations contradict one
                // another.
                restriction = phase;
            } else if (restriction != phase) {
                result = SetSgError("Internal Error: Inconsistent symmetry matrices");
                break;
            }
        }
    }
    // The restriction is -1 when no operation imposes one and 0 for Centric -1. It is written for
    // absent reflections and errors too, so the return value has to be checked first.
    if (TH_Restriction) *TH_Restriction = SgInfo.Centric == -1 ? 0 : restriction;
    return result;
}

// Lists one reflection of each Friedel pair, the given one first, and returns the total with both
// members counted, or 0 on an inconsistent list. For a two-fold along z, (1 2 3) gives itself and
// (-1 -2 3), so N is 2 and M is 4. The reflection (0 0 0) is its own negative and counts once.
int EquivalentReflections(const T_SgInfo& SgInfo, T_Eq_hkl& Eq_hkl, int h, int k, int l) {
    Eq_hkl.M = 1;
    Eq_hkl.N = 1;
    Eq_hkl.h[0] = h;
    Eq_hkl.k[0] = k;
    Eq_hkl.l[0] = l;
    Eq_hkl.TH[0] = 0;
    if (h == 0 && k == 0 && l == 0) return 1;

    const long long hkl[3] = {h, k, l};
    long long listed[MaxEqHKL][3] = {{hkl[0], hkl[1], hkl[2]}};
    // Starts at 1 because index 0 is the identity, whose image is already stored as the first
    // entry.
    for (int i = 1; i < SgInfo.nList; ++i) {
        const T_RTMx& op = SgInfo.ListSeitzMx[i];
        long long hr[3];
        ReflectionTimesRotation(hr, hkl, op.R);
        bool known = false;
        for (int j = 0; j < Eq_hkl.N && !known; ++j) {
            const long long* e = listed[j];
            // Compared in 64 bits, where negating an index cannot overflow.
            known = (e[0] == hr[0] && e[1] == hr[1] && e[2] == hr[2]) ||
                    (e[0] == -hr[0] && e[1] == -hr[1] && e[2] == -hr[2]);
        }
        if (known) continue;
        if (Eq_hkl.N >= MaxEqHKL) {
            SetSgError("Internal Error: Inconsistent symmetry matrices");
            return 0;
        }
        const int n = Eq_hkl.N++;
        for (int j = 0; j < 3; ++j) listed[n][j] = hr[j];
        Eq_hkl.h[n] = static_cast<int>(hr[0]);
        Eq_hkl.k[n] = static_cast<int>(hr[1]);
        Eq_hkl.l[n] = static_cast<int>(hr[2]);
        // The phase shift belongs to the first operation that produced this image. Later
        // operations with the same image, or its negative, are skipped above.
        Eq_hkl.TH[n] = Phase(hkl, op.T);
    }
    // In a group, every distinct image arises from the same number of operations, so N divides
    // nList. A remainder shows that the listed operations do not form a group.
    if (SgInfo.nList % Eq_hkl.N != 0) {
        SetSgError("Internal Error: Inconsistent symmetry matrices");
        return 0;
    }
    Eq_hkl.M = 2 * Eq_hkl.N;
    return Eq_hkl.M;
}

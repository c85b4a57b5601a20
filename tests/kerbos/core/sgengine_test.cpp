// Parser and group algebra of the space-group engine, before completion: what a Hall symbol or a
// generator adds to the raw operation list, the rotation classification, operator text in both
// directions and the reflection conditions.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "kerbos/core/sgengine.h"
#include "kerbos/core/sgengine_internal.h"

using namespace kerbos::sg;

namespace {

// A group record with its own storage, as the symmetry object holds one.
struct Group {
    T_SgInfo info{};
    T_RTMx list[MaxListSeitzMx]{};
    T_RotMxInfo rot[MaxListSeitzMx]{};

    // The record points into this object's own arrays, so a copied Group would still refer to the
    // arrays of the one it was copied from. A capacity below MaxListSeitzMx lets a test fill the
    // list with a small group.
    explicit Group(int capacity = MaxListSeitzMx) {
        info.MaxList = capacity;
        info.ListSeitzMx = list;
        info.ListRotMxInfo = rot;
        ResetGroup(info);
    }
    // Clears the slot first, so that an error read afterwards belongs to this parse. The tests
    // reuse one Group for several symbols and rely on each parse starting the record afresh.
    // Returns the parser's count of characters examined, not a status; success shows only in the
    // error slot.
    int Parse(const char* hall) {
        ClearSgError();
        return ParseHallSymbol(hall, info);
    }
    bool Contains(const T_RTMx& m) const {
        for (int i = 0; i < info.nList; ++i) {
            // Compares the bytes of rotation and translation together, so the operation looked for
            // must have its translation reduced as in the list: 12 does not match 0, although both
            // mean the same position.
            if (std::memcmp(&list[i], &m, sizeof m) == 0) return true;
        }
        return false;
    }
    // Every product of two stored operations is stored.
    bool Closed() const {
        // For a finite list of invertible operations closure is enough to make a group, because
        // the powers of each operation come round to its inverse. With 192 operations this forms
        // 36864 products, each searched for in the list.
        for (int i = 0; i < info.nList; ++i) {
            for (int j = 0; j < info.nList; ++j) {
                T_RTMx p;
                SeitzMxMultiply(p, list[i], list[j]);
                if (!Contains(p)) return false;
            }
        }
        return true;
    }
};

// The slot is null when nothing has failed; turning that into an empty string lets a test check
// for "no error" and for an exact message with the same comparison.
std::string Error() {
    const char* e = GetSgError();
    return e ? e : "";
}

// The matrix is given row by row and the translation in twelfths, so {0, 0, 4} is z+1/3 and {0, 6,
// 0} is y+1/2. Nothing is reduced here.
T_RTMx Op(std::array<int, 9> r, std::array<int, 3> t = {0, 0, 0}) {
    T_RTMx m;
    for (int i = 0; i < 9; ++i) m.R[i] = r[i];
    for (int i = 0; i < 3; ++i) m.T[i] = t[i];
    return m;
}

// Both overloads return std::array, so that EXPECT_EQ compares the elements; two plain arrays
// would be compared by address.
std::array<int, 3> V3(const int v[3]) { return {v[0], v[1], v[2]}; }
std::array<int, 3> V3(int a, int b, int c) { return {a, b, c}; }

const std::array<int, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const std::array<int, 9> kInversion = {-1, 0, 0, 0, -1, 0, 0, 0, -1};

class SgEngine : public ::testing::Test {
protected:
    // The error slot outlives a single test on the same thread, so it is emptied on both sides to
    // keep one test's failure out of the next.
    void SetUp() override { ClearSgError(); }
    void TearDown() override { ClearSgError(); }
};

TEST_F(SgEngine, HallSymbolsGiveTheRawClosedList) {
    struct Case {
        const char* hall;
        int nList;  // lattice translations and improper operations included
        char lattice;
        int centric;
        // Set when the group has an inversion that carries a translation; centric stays 0 in those
        // rows, as in " P 4 2 -1n".
        int inversionOffOrigin;
        std::array<int, 3> originShift;
    };
    // The count is rotations times inversion times lattice points. "-F 4 2 3" has 24 rotations,
    // doubled by the centre and times four for F, which gives 192; "-I 4bd 2c 3" gives 24 x 2 x 2
    // = 96 and " R 3" gives 3 x 3 = 9.
    const Case cases[] = {
        {" P 1", 1, 'P', 0, 0, {0, 0, 0}},
        {"-P 1", 2, 'P', 1, 0, {0, 0, 0}},
        {"-P 2ybc", 4, 'P', 1, 0, {0, 0, 0}},
        {" C 2y", 4, 'C', 0, 0, {0, 0, 0}},
        {" P 65", 6, 'P', 0, 0, {0, 0, 0}},  // 5 is a screw digit after a six-fold
        {" R 3", 9, 'R', 0, 0, {0, 0, 0}},
        {" P 3*", 3, 'P', 0, 0, {0, 0, 0}},
        {" P 4 2 -1n", 16, 'P', 0, 1, {0, 0, 0}},
        {"-F 4 2 3", 192, 'F', 1, 0, {0, 0, 0}},
        {" F 4d 2 3 -1d", 192, 'F', 0, 1, {0, 0, 0}},
        {"-I 4bd 2c 3", 96, 'I', 1, 0, {0, 0, 0}},
        {" P 31 2c (0 0 1)", 6, 'P', 0, 0, {0, 0, 1}},
        {" P 61 2 (0 0 -1)", 12, 'P', 0, 0, {0, 0, -1}},
        {" P 1n", 2, 'I', 0, 0, {0, 0, 0}},      // a generator's translation centres the lattice
        {"-p\t2YBC", 4, 'P', 1, 0, {0, 0, 0}},   // case-insensitive, tab as blank
        {"_-P._2ybc", 4, 'P', 1, 0, {0, 0, 0}},  // underscore and full stop as blanks
        {" P 4 2 (1 -2 3)", 8, 'P', 0, 0, {1, -2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hall);
        Group g;
        const int position = g.Parse(c.hall);
        EXPECT_EQ(Error(), "");
        EXPECT_EQ(position, static_cast<int>(std::strlen(c.hall)) + 1);  // the end counts as examined
        EXPECT_EQ(g.info.nList, c.nList);
        EXPECT_EQ(g.info.LatticeInfo->Code, c.lattice);
        EXPECT_EQ(g.info.Centric, c.centric);
        EXPECT_EQ(g.info.InversionOffOrigin, c.inversionOffOrigin);
        // A finished parse leaves 1 here, whereas a translation that enlarges the lattice through
        // AddOperator leaves -1, as the AddOperator test below expects.
        EXPECT_EQ(g.info.StatusLatticeTr, 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(g.info.OriginShift[k], c.originShift[k]);
        EXPECT_TRUE(g.Closed());
        // The rotation records run parallel to the operations: entry i must be what GetRotMxInfo
        // derives from matrix i. Code that moves or inserts an operation has to keep both arrays
        // in step.
        for (int i = 0; i < g.info.nList; ++i) {
            T_RotMxInfo info;
            ASSERT_NE(GetRotMxInfo(g.list[i].R, &info), 0);
            EXPECT_EQ(std::memcmp(&info, &g.rot[i], sizeof info), 0) << "rotation info of operation " << i;
        }
    }
}

TEST_F(SgEngine, HallGeneratorsAreReadWithAxisDefaults) {
    struct Case {
        const char* hall;
        T_RTMx expected;  // an operation that must be in the list
    };
    // A screw digit n after an N-fold adds 12n/N twelfths along the axis, so " P 4x1" gives 3
    // along x. The letters a, b and c each add 6 along their own axis, and u, v and w add 3, so
    // "bc" ends at {0, 6, 6}.
    const Case cases[] = {
        // Screw digit: 31 is a translation of 1/3 along z.
        {" P 31", Op({0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 4})},
        // A later two-fold after a two-fold is along x.
        {" P 2 2", Op({1, 0, 0, 0, -1, 0, 0, 0, -1})},
        // After a three-fold: along the face diagonal [1 -1 0] of the same axis.
        {" P 3 2", Op({0, -1, 0, -1, 0, 0, 0, 0, -1})},
        // An explicit direction replaces the single quote.
        {" P 3 2\"", Op({0, 1, 0, 1, 0, 0, 0, 0, -1})},
        {" P 3 2+", Op({0, 1, 0, 1, 0, 0, 0, 0, -1})},
        {" P 3 2q", Op({0, -1, 0, -1, 0, 0, 0, 0, -1})},
        // A later three-fold is along the body diagonal.
        {" P 2 2 3", Op({0, 0, 1, 1, 0, 0, 0, 1, 0})},
        // Explicit axes: the four-fold about x takes y to z.
        {" P 4x", Op({1, 0, 0, 0, 0, -1, 0, 1, 0})},
        {" P 2yb", Op({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 6, 0})},
        {" P 4x1", Op({1, 0, 0, 0, 0, -1, 0, 1, 0}, {3, 0, 0})},  // screw after the axis
        // Improper generator with translation letters accumulating.
        {" P -2xbc", Op({-1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 6, 6})},
        {" P -1uvw", Op(kInversion, {3, 3, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hall);
        Group g;
        g.Parse(c.hall);
        EXPECT_EQ(Error(), "");
        // Looks for the operation anywhere in the list, so the order in which the generators are
        // multiplied out is left free.
        EXPECT_TRUE(g.Contains(c.expected));
    }
}

TEST_F(SgEngine, HallSymbolErrors) {
    struct Case {
        const char* hall;
        const char* message;
        int position;  // characters examined; one less when closing a generator failed
    };
    // The end of the text counts as a step, so the empty symbol reports 1. "-P 1 -1u" is eight
    // characters long and its last generator is closed only at the end, the ninth step, so it
    // reports 8. That symbol fails because two inversions a quarter apart along x would imply a
    // pure translation of 1/4.
    const Case cases[] = {
        {"", "Error: Lattice type not specified", 1},
        {"  - ", "Error: Lattice type not specified", 5},
        {"Q 1", "Error: Illegal lattice code", 1},
        {"--P 1", "Error: Illegal lattice code", 2},
        {"P 5", "Error: Illegal 5-fold rotation", 3},
        {"P 45", "Error: Illegal 5-fold rotation", 4},
        {"P 2!", "Error: Illegal character in Hall symbol", 4},
        {"P 0", "Error: Illegal character in Hall symbol", 3},
        {"P 2 (0 0", "Error: Missing origin shift values", 9},
        {"P 2 (0 0)", "Error: Missing origin shift values", 9},
        {"P 2 (0 0 1 1)", "Error: Too much origin shift values", 12},
        {"P 2 (0 0 1) (0 0 1)", "Error: Too much origin shift values", 13},
        {"P 2 (0 0 7)", "Error: Illegal origin shift value", 10},
        {"P 2 (0 - -1 0)", "Error: Illegal origin shift value", 10},
        {"P 2 (0 0 x)", "Error: Illegal origin shift value", 10},
        {"P 4*", "Error: Illegal generator or need explicit axis symbol", 4},
        {"P 1 4 2", "Error: Illegal generator or need explicit axis symbol", 5},
        {"P 3 21", "Error: Screw for non-principal direction", 6},
        {"I 1c", "Error: Illegal lattice translation", 4},
        {"-P 1 -1u", "Error: Illegal lattice translation", 8},
        {"P 3 4x", "Error: Generators produce non-crystallographic operation", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hall);
        Group g;
        EXPECT_EQ(g.Parse(c.hall), c.position);
        EXPECT_EQ(Error(), c.message);
    }
}

TEST_F(SgEngine, AddOperatorExtendsOrRefusesTheLattice) {
    Group g;
    g.Parse(" P 1");
    ASSERT_EQ(Error(), "");

    // AddOperator returns 1 when the group grew, 0 when the operation was already present and -1
    // on failure with a message. A shift of 4/12 along x alone belongs to no lattice type.
    EXPECT_EQ(AddOperator(g.info, Op(kIdentity, {4, 0, 0})), -1);
    EXPECT_EQ(Error(), "Error: Illegal lattice translation");
    ClearSgError();

    g.Parse(" P 2");
    // (1/2, 0, 1/2) is the B centring; it doubles the two operations of " P 2" to four. The steps
    // that follow build on this same record, so their order matters.
    EXPECT_EQ(AddOperator(g.info, Op(kIdentity, {6, 0, 6})), 1);
    EXPECT_EQ(g.info.LatticeInfo, &LI_B);
    EXPECT_EQ(g.info.StatusLatticeTr, -1);
    EXPECT_EQ(g.info.nList, 4);
    // 18, -12 and 30 reduce to 6, 0 and 6, the translation added just before, so nothing new is
    // stored.
    EXPECT_EQ(AddOperator(g.info, Op(kIdentity, {18, -12, 30})), 0);  // reduced modulo 12
    // (6, 6, 0) and the (6, 0, 6) already there sum to (0, 6, 6), which completes the F centring:
    // four lattice points times two rotations make eight operations.
    EXPECT_EQ(AddOperator(g.info, Op(kIdentity, {6, 6, 0})), 1);      // B -> F
    EXPECT_EQ(g.info.LatticeInfo, &LI_F);
    EXPECT_EQ(g.info.nList, 8);
    EXPECT_EQ(AddOperator(g.info, Op(kIdentity, {6, 6, 6})), -1);  // F holds no body centre
    EXPECT_EQ(Error(), "Error: Illegal lattice translation");
    ClearSgError();

    // An inversion off the origin, then one at the origin: their difference is no lattice vector.
    g.Parse(" P 1");
    EXPECT_EQ(AddOperator(g.info, Op(kInversion, {6, 0, 0})), 1);
    EXPECT_EQ(g.info.InversionOffOrigin, 1);
    EXPECT_EQ(g.info.Centric, 0);
    // The product of the two inversions is the pure translation (6, 0, 0), half a cell along x
    // only, which no lattice type allows.
    EXPECT_EQ(AddOperator(g.info, Op(kInversion)), -1);
    EXPECT_EQ(Error(), "Error: Illegal lattice translation");
    ClearSgError();

    // With a centre at the origin, a second centre half a face away centres the lattice.
    g.Parse("-P 1");
    EXPECT_EQ(AddOperator(g.info, Op(kInversion, {0, 6, 6})), 1);
    EXPECT_EQ(g.info.LatticeInfo, &LI_A);
    EXPECT_EQ(g.info.Centric, 1);
    EXPECT_EQ(g.info.nList, 4);

    // Lattice translations through AddLatticeTranslations.
    g.Parse(" P 1");
    // Success is 0 here, unlike AddOperator, which returns 1 for an addition. The single operation
    // of " P 1" becomes three, one for each R lattice point.
    EXPECT_EQ(AddLatticeTranslations(g.info, &LI_R), 0);
    EXPECT_EQ(g.info.LatticeInfo, &LI_R);
    EXPECT_EQ(g.info.nList, 3);
    EXPECT_EQ(g.info.StatusLatticeTr, 1);
}

TEST_F(SgEngine, AddOperatorCapacityAndNonCrystallographicMessages) {
    // The four-fold generates four operations, the identity among them, so a list of three
    // overflows while the group is being closed. The count stops at the capacity.
    Group small(3);
    EXPECT_EQ(AddOperator(small.info, Op({0, -1, 0, 1, 0, 0, 0, 0, 1})), -1);
    EXPECT_EQ(Error(), "Internal Error: Allocated space for ListSeitzMx too small");
    EXPECT_EQ(small.info.nList, 3);
    ClearSgError();

    Group g;
    // Repeated application of a shear never returns to the identity, so no finite list could hold
    // the group. The matrix after it has determinant 2 and is no rotation at all.
    EXPECT_EQ(AddOperator(g.info, Op({1, 1, 0, 0, 1, 0, 0, 0, 1})), -1);  // a shear
    EXPECT_EQ(Error(), "Error: Generators produce non-crystallographic operation");
    ClearSgError();
    EXPECT_EQ(AddOperator(g.info, Op({2, 0, 0, 0, 1, 0, 0, 0, 1})), -1);
    EXPECT_EQ(Error(), "Error: Generators produce non-crystallographic operation");
    ClearSgError();

    // A full list of 192 is the same failure as an unbounded group.
    g.Parse("-F 4 2 3");
    ASSERT_EQ(g.info.nList, MaxListSeitzMx);
    // The list is already full, yet the message names the lattice: a pure translation that fits no
    // lattice type is refused before the lack of room is reported.
    EXPECT_EQ(AddOperator(g.info, Op(kIdentity, {3, 3, 3})), -1);
    EXPECT_EQ(Error(), "Error: Illegal lattice translation");
    ClearSgError();
    g.Parse("-F 4 2 3");
    // The four-fold about z is in the group, but not with this quarter shift, so it is a new
    // operation with nowhere to go. At the full capacity that counts as a non-crystallographic
    // group; the record limited to three reported too little space instead.
    EXPECT_EQ(AddOperator(g.info, Op({0, -1, 0, 1, 0, 0, 0, 0, 1}, {3, 0, 0})), -1);
    EXPECT_EQ(Error(), "Error: Generators produce non-crystallographic operation");
}

TEST_F(SgEngine, RotationTableIsConsistent) {
    for (int i = 0; i < nRotationTable; ++i) {
        SCOPED_TRACE(i);
        const RotationTableEntry& e = RotationTable[i];
        // The table holds proper rotations only. An improper matrix is classified by its negative,
        // with the sign carried in the order.
        EXPECT_EQ(RotMxDeterminant(e.R), 1);
        EXPECT_EQ(GetRotMxOrder(e.R), e.Order);
        int axis[3];
        RotMxMultiplyVector(axis, e.R, e.EigenVector);
        // The stored axis must be left unchanged by its own rotation, which ties each EigenVector
        // to its matrix.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(axis[k], e.EigenVector[k]);
        T_RotMxInfo info;
        EXPECT_EQ(GetRotMxInfo(e.R, &info), e.Order);
        EXPECT_EQ(info.DirCode, e.DirCode);
        // Each entry defines the positive sense of its rotation, so looking up an entry's own
        // matrix must never report an inverse.
        EXPECT_EQ(info.Inverse, 0);
    }
    int product[9];
    RotMxMultiply(product, RMx_P, RMx_Pinv);
    EXPECT_TRUE(RotMxIsIdentity(product));
    RotMxMultiply(product, RMx_Q, RMx_Qinv);
    EXPECT_TRUE(RotMxIsIdentity(product));

    // P.R.P^-1 turns the four-fold about z into the one about x, twice into the one about y.
    const int z[3] = {0, 0, 1};
    int v[3];
    RotMxMultiplyVector(v, RMx_P, z);
    EXPECT_EQ(V3(v), V3(1, 0, 0));
    int r[9], t[9];
    // Entry 10 has to be the four-fold about z; reordering the table breaks this part of the test.
    std::memcpy(r, RotationTable[10].R, sizeof r);
    for (int turn = 0; turn < 2; ++turn) {
        // If r leaves an axis a fixed, then P.r.P^-1 leaves P.a fixed. P takes z to x and x to y,
        // so the second turn starts from the result of the first. The intermediate t keeps r
        // intact while it is still being read.
        RotMxMultiply(t, RMx_P, r);
        RotMxMultiply(r, t, RMx_Pinv);
        const int axis[3] = {turn == 0 ? 1 : 0, turn == 0 ? 0 : 1, 0};
        RotMxMultiplyVector(v, r, axis);
        EXPECT_EQ(V3(v), V3(axis));
        EXPECT_EQ(GetRotMxOrder(r), 4);
    }
}

TEST_F(SgEngine, GetRotMxInfoClassifiesRotations) {
    struct Case {
        const char* name;
        std::array<int, 9> r;
        // A negative order marks an improper operation. Inverse is 1 when the rotation turns
        // against the sense of the matching table entry.
        int order, inverse;
        char refAxis, dirCode;
        std::array<int, 3> eigenVector;
    };
    // The sign is split off before the sense is judged. "-4 z" has the upper rows of "4^-1 z", but
    // its negative is the matrix of "4 z", so Inverse is 0. In the same way "m y" is reported
    // along y, the normal of the mirror plane.
    const Case cases[] = {
        {"identity", kIdentity, 1, 0, 'o', '.', {0, 0, 0}},
        {"inversion", kInversion, -1, 0, 'o', '.', {0, 0, 0}},
        {"4 z", {0, -1, 0, 1, 0, 0, 0, 0, 1}, 4, 0, 'z', '=', {0, 0, 1}},
        {"4^-1 z", {0, 1, 0, -1, 0, 0, 0, 0, 1}, 4, 1, 'z', '=', {0, 0, 1}},
        {"-4 z", {0, 1, 0, -1, 0, 0, 0, 0, -1}, -4, 0, 'z', '=', {0, 0, 1}},
        {"2 x", {1, 0, 0, 0, -1, 0, 0, 0, -1}, 2, 0, 'x', '=', {1, 0, 0}},
        {"m y", {1, 0, 0, 0, -1, 0, 0, 0, 1}, -2, 0, 'y', '=', {0, 1, 0}},
        {"6 z", {1, -1, 0, 1, 0, 0, 0, 0, 1}, 6, 0, 'z', '=', {0, 0, 1}},
        {"-3 z", {0, 1, 0, -1, 1, 0, 0, 0, -1}, -3, 0, 'z', '=', {0, 0, 1}},
        {"2 along a, hexagonal", {1, -1, 0, 0, -1, 0, 0, 0, -1}, 2, 0, 'z', '=', {1, 0, 0}},
        {"2 along [1 1 0]", {0, 1, 0, 1, 0, 0, 0, 0, -1}, 2, 0, 'z', '"', {1, 1, 0}},
        {"2 along [0 1 1]", {-1, 0, 0, 0, 0, 1, 0, 1, 0}, 2, 0, 'x', '"', {0, 1, 1}},
        {"2 along [1 -1 0]", {0, -1, 0, -1, 0, 0, 0, 0, -1}, 2, 0, 'z', '\'', {1, -1, 0}},
        {"2 along [2 1 0]", {1, 0, 0, 1, -1, 0, 0, 0, -1}, 2, 0, 'z', '|', {2, 1, 0}},
        {"2 along [1 2 0]", {-1, 1, 0, 0, 1, 0, 0, 0, -1}, 2, 0, 'z', '\\', {1, 2, 0}},
        {"3 along [1 1 1]", {0, 0, 1, 1, 0, 0, 0, 1, 0}, 3, 0, 'o', '*', {1, 1, 1}},
        {"3^-1 along [1 1 1]", {0, 1, 0, 0, 0, 1, 1, 0, 0}, 3, 1, 'o', '*', {1, 1, 1}},
        // Body-diagonal variants keep the entry's axis.
        {"3 along [-1 1 1]", {0, -1, 0, 0, 0, 1, -1, 0, 0}, 3, 0, 'o', '*', {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        T_RotMxInfo info{};
        ASSERT_EQ(GetRotMxInfo(c.r.data(), &info), c.order);
        EXPECT_EQ(info.Order, c.order);
        EXPECT_EQ(info.Inverse, c.inverse);
        EXPECT_EQ(info.RefAxis, c.refAxis);
        EXPECT_EQ(info.DirCode, c.dirCode);
        // For body diagonals this need not be the true axis: the three-fold along [-1 1 1] reports
        // {1, 1, 1}, which its matrix turns into (-1, 1, -1).
        EXPECT_EQ(V3(info.EigenVector), c.eigenVector);
    }
    const int shear[9] = {1, 1, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(GetRotMxOrder(shear), 1);  // trace and determinant of the identity, yet not one
    // The order alone is no proof of a rotation; GetRotMxInfo compares whole matrices and so
    // returns 0 here. The info pointer may be null when only the order is wanted.
    EXPECT_EQ(GetRotMxInfo(shear, nullptr), 0);
    const int twice[9] = {2, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(GetRotMxOrder(twice), 0);
    // The trace, 2147483647 + 1 + 1, does not fit a 32-bit int, and the answer must still be 0.
    // The smallest int is written as a difference because 2147483648 is not an int literal.
    const int huge[9] = {2147483647, -2147483647 - 1, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(GetRotMxOrder(huge), 0);
}

TEST_F(SgEngine, RTMx2XYZWritesTriplets) {
    struct Case {
        T_RTMx op;
        const char* text;
    };
    // Translations are brought into (-1/2, 1/2] before printing: 9 becomes -3 and prints as -1/4,
    // 7 becomes -5/12, while 6 stays +1/2. A row with no axis prints its translation without a
    // plus sign, or 0.
    const Case cases[] = {
        {Op(kIdentity), "x, y, z"},
        {Op(kInversion, {9, 6, 0}), "-x-1/4, -y+1/2, -z"},
        {Op({-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 6}), "-x, -y, z+1/2"},
        {Op({0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 4}), "-y, x-y, z+1/3"},
        {Op({1, 0, 0, 0, -1, 0, 0, 0, -1}, {6, 0, 9}), "x+1/2, -y, -z-1/4"},
        {Op(kIdentity, {7, 14, -2}), "x-5/12, y+1/6, z-1/6"},  // reduced into (-1/2, 1/2]
        {Op({2, 0, 0, 0, -3, 1, 0, 0, 0}, {0, 0, 6}), "2*x, -3*y+z, 1/2"},
        {Op({0, 0, 0, 0, 1, 0, 0, 0, 1}), "0, y, z"},
    };
    for (const Case& c : cases) {
        // The 1 and 12 are the scales of matrix and translation. The three flags after them choose
        // decimals, translation first and lower case. A null buffer selects the function's own, so
        // each text is compared before the next call.
        const char* text = RTMx2XYZ(c.op, 1, 12, 0, 0, 1, ", ", nullptr, 0);
        ASSERT_NE(text, nullptr) << c.text;
        EXPECT_STREQ(text, c.text);
    }
    char buffer[40];
    EXPECT_STREQ(RTMx2XYZ(Op({-1, 0, 0, 0, 1, 0, 0, 0, 1}, {6, 0, 0}), 1, 12, 0, 1, 0, ",", buffer, 40), "1/2-X,Y,Z");
    EXPECT_STREQ(RTMx2XYZ(Op(kIdentity, {6, 0, 3}), 1, 12, 1, 0, 1, ", ", buffer, 40), "x+0.5, y, z+0.25");
    EXPECT_EQ(Error(), "");
}

TEST_F(SgEngine, RTMx2XYZBufferOverflow) {
    char buffer[8];
    // "x, y, z" is seven characters, so eight with the terminator just fit and seven do not.
    EXPECT_STREQ(RTMx2XYZ(Op(kIdentity), 1, 12, 0, 0, 1, ", ", buffer, 8), "x, y, z");
    EXPECT_EQ(RTMx2XYZ(Op(kIdentity), 1, 12, 0, 0, 1, ", ", buffer, 7), nullptr);
    EXPECT_EQ(Error(), "Internal Error: RTMx2XYZ(): BufferXYZ too small");
    ClearSgError();

    // The default buffer holds 79 characters and the terminator.
    const std::string fits(38, ' '), tooLong(39, ' ');
    const char* text = RTMx2XYZ(Op(kIdentity), 1, 12, 0, 0, 1, fits.c_str(), nullptr, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), 79u);
    EXPECT_EQ(RTMx2XYZ(Op(kIdentity), 1, 12, 0, 0, 1, tooLong.c_str(), nullptr, 0), nullptr);
    EXPECT_EQ(Error(), "Internal Error: RTMx2XYZ(): BufferXYZ too small");
}

TEST_F(SgEngine, FormatFractionReduces) {
    struct Case {
        int nume, deno;
        const char* text;
    };
    // The sign ends up on the numerator and the fraction in lowest terms. The last row cannot
    // simply be negated on the way, since its positive counterpart exceeds the int range.
    const Case cases[] = {
        {6, 12, "1/2"},
        {-3, 12, "-1/4"},
        {3, -12, "-1/4"},
        {-8, -12, "2/3"},
        {0, 5, "0"},
        {12, 4, "3"},
        {-2147483647 - 1, 1, "-2147483648"},
    };
    for (const Case& c : cases) {
        const char* text = FormatFraction(c.nume, c.deno, 0, nullptr, 0);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
    }
    char buffer[4];
    EXPECT_STREQ(FormatFraction(6, 12, 0, buffer, 4), "1/2");
    EXPECT_EQ(Error(), "");
    // The minus sign makes "-1/2" four characters, one too many once the terminator is counted.
    EXPECT_EQ(FormatFraction(-6, 12, 0, buffer, 4), nullptr);
    EXPECT_EQ(Error(), "Internal Error: FormatFraction(): Buffer too small");
}

TEST_F(SgEngine, ParseXyzOperatorAcceptsAndRejects) {
    struct Case {
        const char* text;
        bool ok;
        T_RTMx op;
    };
    const T_RTMx none = {};
    // Translations end up in 0 to 11: -1/3 is -4 and becomes 8, 0.333 x 12 = 3.996 rounds to 4,
    // and 1/6+1/4+1 is 2 + 3 + 12 = 17, which becomes 5. 1/5 would be 2.4 twelfths and is refused.
    // 0/0 counts as zero, but 1/0 is an error.
    const Case cases[] = {
        {"x,y,z", true, Op(kIdentity)},
        {"X, -Y, Z+1/2", true, Op({1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 6})},
        {"y-x,-x,z+0.5", true, Op({-1, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 6})},
        {"-x+1/2, y, -z", true, Op({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {6, 0, 0})},
        {"1/2+x,y,z", true, Op(kIdentity, {6, 0, 0})},
        {"x,y,z+1:2", true, Op(kIdentity, {0, 0, 6})},
        {"x;y;z-1/3", true, Op(kIdentity, {0, 0, 8})},
        {"x,y,z+1/-4", true, Op(kIdentity, {0, 0, 9})},
        {"x,y,z+0.333", true, Op(kIdentity, {0, 0, 4})},
        {"x,y,z+1/6+1/4+1", true, Op(kIdentity, {0, 0, 5})},
        {"x,y,z+0/0", true, Op(kIdentity)},
        {" x_ ,\ty , z ", true, Op(kIdentity)},
        {"x,y", false, none},
        {"x,y,z,", false, none},
        {"x,y,z,x", false, none},
        {"2x,y,z", false, none},
        {"2*x,y,z", false, none},
        {"x,y,z+1/2x", false, none},
        {"x,y,z+1/5", false, none},
        {"x,y,z+1/0", false, none},
        {"x+x,y,z", false, none},
        {",y,z", false, none},
        {"x,y,1/2", false, none},
        {"x,y,-", false, none},
        {"", false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The nines match none of the expected results, so the comparison below also shows that a
        // rejected text leaves the operation untouched.
        T_RTMx op = Op({9, 9, 9, 9, 9, 9, 9, 9, 9}, {9, 9, 9});
        const T_RTMx before = op;
        EXPECT_EQ(ParseXyzOperator(c.text, op, 12), c.ok ? 0 : -1);
        const T_RTMx& expected = c.ok ? c.op : before;
        EXPECT_EQ(std::memcmp(&op, &expected, sizeof op), 0) << RTMx2XYZ(op, 1, 12, 0, 0, 1, ", ", nullptr, 0);
        // A rejected text is reported by the return value alone; the parser leaves the error slot
        // empty.
        EXPECT_EQ(Error(), "");
    }
}

// Printing moves a translation of 9 to -1/4 and parsing brings it back to 9, so the stored form
// survives. This holds for group operations; RTMx2XYZ can also write texts such as "2*x" or a row
// of "0" that the parser does not accept.
TEST_F(SgEngine, TripletTextRoundTripsEveryOperation) {
    Group g;
    g.Parse(" F 4d 2 3 -1d");
    ASSERT_EQ(Error(), "");
    for (int i = 0; i < g.info.nList; ++i) {
        const char* text = RTMx2XYZ(g.list[i], 1, 12, 0, 0, 1, ", ", nullptr, 0);
        ASSERT_NE(text, nullptr);
        T_RTMx back;
        ASSERT_EQ(ParseXyzOperator(text, back, 12), 0) << text;
        EXPECT_EQ(std::memcmp(&back, &g.list[i], sizeof back), 0) << text;
    }
}

TEST_F(SgEngine, SystematicAbsences) {
    struct Case {
        const char* hall;
        int h, k, l;
        bool absent;
        int restriction;
    };
    // A reflection is absent when an operation maps it onto itself with h.t not a multiple of 12:
    // the screw in " P 2yb" gives 6 for (0 1 0) and 12 for (0 2 0). If an operation maps it onto
    // its Friedel mate, the restriction is h.t modulo 12, so " P 1 -1a" gives 6 for (1 0 0).
    // Without one it is -1.
    const Case cases[] = {
        {" P 1", 1, 2, 3, false, -1},    {" P 2yb", 0, 1, 0, true, 0},   // 21 along b
        {" P 2yb", 0, 2, 0, false, -1},  {" P 2yb", 1, 0, 1, false, 0},  // the 2-fold maps (h 0 l) to its Friedel mate
        {" P -2yc", 1, 0, 1, true, 0},                                   // c-glide
        {" P -2yc", 1, 0, 2, false, -1}, {"-P 1", 1, 2, 3, false, 0},   {" C 2y", 1, 0, 0, true, -1},  // C-centring
        {" C 2y", 1, 1, 0, false, -1},   {" C 2y", 2, 0, 1, false, 0},  {" I 1", 1, 1, 1, true, -1},
        {" P 1 -1a", 1, 0, 0, false, 6},  // inversion at (1/4, 0, 0)
        {" P 1 -1a", 2, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hall << " " << c.h << " " << c.k << " " << c.l);
        Group g;
        g.Parse(c.hall);
        ASSERT_EQ(Error(), "");
        int restriction = 99;
        EXPECT_EQ(IsSystematicallyAbsent(g.info, c.h, c.k, c.l, &restriction) != 0, c.absent);
        // In rows marked absent the restriction column is a filler and is not compared.
        if (!c.absent) {
            EXPECT_EQ(restriction, c.restriction);
        }
        EXPECT_EQ(Error(), "");
    }

    // A centrosymmetric record (-1) stands for the negatives too: the 2-fold with translation
    // c acts as the c-glide.
    Group g;
    g.Parse(" P 2yc");
    // Set by hand, with no inversion in the list. The two-fold takes (1 0 1) to its mate, so its
    // negative takes it onto itself with h.t = 6, which makes it absent; for (1 0 2) the sum is 12
    // and it stays.
    g.info.Centric = -1;
    int restriction = 99;
    EXPECT_NE(IsSystematicallyAbsent(g.info, 1, 0, 1, &restriction), 0);
    EXPECT_EQ(IsSystematicallyAbsent(g.info, 1, 0, 2, &restriction), 0);
    EXPECT_EQ(restriction, 0);

    // Two inversions at different places are inconsistent.
    g.Parse(" P 1");
    // Written straight into the list because AddOperator refuses such a pair. Both inversions map
    // (1 0 0) to its mate, one with phase 0 and the other with 6, a contradiction that is reported
    // as absent together with an error.
    g.list[1] = Op(kInversion);
    g.list[2] = Op(kInversion, {6, 0, 0});
    g.info.nList = 3;
    EXPECT_NE(IsSystematicallyAbsent(g.info, 1, 0, 0, nullptr), 0);
    EXPECT_EQ(Error(), "Internal Error: Inconsistent symmetry matrices");
}

TEST_F(SgEngine, EquivalentReflections) {
    struct Case {
        const char* hall;
        int h, k, l;
        int multiplicity;
    };
    // The multiplicity includes Friedel mates whether or not the group has a centre, so (1 2 3)
    // counts 2 in " P 1". (0 0 0) is its own mate and counts 1.
    const Case cases[] = {
        {" P 1", 0, 0, 0, 1},     {"-P 1", 1, 0, 0, 2},     {" P 1", 1, 2, 3, 2},
        {"-P 2ybc", 1, 2, 3, 4},  {"-P 2ybc", 0, 1, 0, 2},  {"-F 4 2 3", 1, 2, 3, 48},
        {"-F 4 2 3", 1, 0, 0, 6}, {"-F 4 2 3", 1, 1, 1, 8}, {" P 6", 1, 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hall << " " << c.h << " " << c.k << " " << c.l);
        Group g;
        g.Parse(c.hall);
        ASSERT_EQ(Error(), "");
        T_Eq_hkl eq{};
        EXPECT_EQ(EquivalentReflections(g.info, eq, c.h, c.k, c.l), c.multiplicity);
        EXPECT_EQ(eq.M, c.multiplicity);
        // The first entry is the reflection that was asked for.
        EXPECT_EQ(eq.h[0], c.h);
        EXPECT_EQ(eq.k[0], c.k);
        EXPECT_EQ(eq.l[0], c.l);
        // No two listed reflections are equal or Friedel mates.
        std::set<std::array<int, 3>> seen;
        for (int i = 0; i < eq.N; ++i) {
            EXPECT_TRUE(seen.insert({eq.h[i], eq.k[i], eq.l[i]}).second);
            // Only (0 0 0), with M of 1, equals its own negative, so only there may the second
            // insertion fail.
            EXPECT_TRUE(seen.insert({-eq.h[i], -eq.k[i], -eq.l[i]}).second || eq.M == 1);
        }
    }

    // Phases h.t: in -P 2ybc the 2-fold carries (0, 1/2, 1/2).
    Group g;
    g.Parse("-P 2ybc");
    T_Eq_hkl eq{};
    ASSERT_EQ(EquivalentReflections(g.info, eq, 1, 2, 3), 4);
    EXPECT_EQ(V3(eq.h[1], eq.k[1], eq.l[1]), V3(-1, 2, -3));
    // h.t = 2 x 6 + 3 x 6 = 30, which is 6 modulo 12, half a turn of phase.
    EXPECT_EQ(eq.TH[1], 6);

    // A list that is no group: I, 4, 2 about z.
    g.Parse(" P 1");
    g.list[1] = Op({0, -1, 0, 1, 0, 0, 0, 0, 1});
    g.list[2] = Op({-1, 0, 0, 0, -1, 0, 0, 0, 1});
    g.info.nList = 3;
    // In a group every distinct equivalent is reached equally often. Here, counting mates as one,
    // the identity and the two-fold both reach (1 0 0) while the four-fold alone reaches (0 1 0),
    // so the list is refused with 0.
    EXPECT_EQ(EquivalentReflections(g.info, eq, 1, 0, 0), 0);
    EXPECT_EQ(Error(), "Internal Error: Inconsistent symmetry matrices");
}

TEST_F(SgEngine, ErrorSlotIsPerThread) {
    std::string good, bad;
    int goodCount = 0;
    // The count pointer also tells what to expect: with one the parse must succeed, without one it
    // must fail.
    auto parse = [](const char* hall, std::string& message, int* count) {
        for (int i = 0; i < 50; ++i) {
            Group g;
            g.Parse(hall);
            message = Error();
            if (count) *count = g.info.nList;
            // Leaving at once keeps the unexpected message, or its absence, for the checks after
            // the joins; another round would overwrite it.
            if (!message.empty() == (count != nullptr)) return;  // stop on a surprise
        }
    };
    // std::thread copies its arguments, so std::ref is needed for the thread to write into these
    // strings.
    std::thread a(parse, "-F 4 2 3", std::ref(good), &goodCount);
    std::thread b(parse, "P 5", std::ref(bad), nullptr);
    // Both joins must come before the results are read, since the threads write to them without a
    // lock.
    a.join();
    b.join();
    EXPECT_EQ(good, "");
    EXPECT_EQ(goodCount, 192);
    EXPECT_EQ(bad, "Error: Illegal 5-fold rotation");
    // The failure in the second thread must not show up in this thread's slot.
    EXPECT_EQ(Error(), "");
}

}  // namespace

/*
 * Builds space groups from Hall symbols, completes them and checks the resulting list,
 * classification, generators, rebuilt symbol and table row. Group owns the operation arrays and
 * runs the sequence: clear the error, parse, add operations if given, complete, then take the
 * error text. The engine's error isn't tied to a group, so it has to be cleared before each build
 * and once it has been read. Some tests alter a completed group by hand and call CompleteSgInfo
 * again to reach its error paths. The last test runs through the whole settings table and judges
 * each entry by reference tables keyed on the space-group number.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "kerbos/core/sgengine.h"
#include "kerbos/core/sgengine_internal.h"
#include "kerbos/core/sgtable.h"

namespace {

using kerbos::sg::EqualModCentring;
using kerbos::sg::SeitzMxMultiply;

// A group record with its own storage, the way the symmetry object holds one.
struct Group {
    // The group record points into these two arrays. A copied Group would still point into the
    // arrays of the original, so a Group is built in place and passed by reference.
    T_RTMx smx[MaxListSeitzMx];
    T_RotMxInfo info[MaxListSeitzMx];
    T_SgInfo g{};

    Group() {
        g.MaxList = MaxListSeitzMx;
        g.ListSeitzMx = smx;
        g.ListRotMxInfo = info;
        ResetGroup(g);
    }

    // Parses and completes; returns the engine's message, empty on success.
    std::string Build(const char* hall) {
        // An old message would otherwise be taken for a parse failure and completion would be
        // skipped. Some tests call Build repeatedly on one Group and so rely on ParseHallSymbol to
        // start the list afresh.
        ClearSgError();
        ParseHallSymbol(hall, g);
        if (GetSgError() == nullptr) CompleteSgInfo(g);
        return TakeError();
    }

    // Parses, adds explicit operations and completes.
    std::string BuildFrom(const char* hall, std::initializer_list<T_RTMx> ops) {
        // Every step after parsing is guarded by the error check, so the first failure ends the
        // work and its message is the one returned.
        ClearSgError();
        ParseHallSymbol(hall, g);
        for (const T_RTMx& op : ops)
            if (GetSgError() == nullptr) AddOperator(g, op);
        if (GetSgError() == nullptr) CompleteSgInfo(g);
        return TakeError();
    }

    static std::string TakeError() {
        // The text is copied before the error is cleared, so the returned string doesn't depend on
        // the engine's own buffer. No error gives an empty string.
        const char* e = GetSgError();
        std::string text = e ? e : "";
        ClearSgError();
        return text;
    }

    // Gives -1 when completion found no table row for the group.
    int RowIndex() const { return g.TabSgName ? SettingsRowIndex(g.TabSgName) : -1; }
    const char* PointGroup() const { return PointGroupName(PG_Index(g.PointGroup)); }
};

// The nine rotation entries are read row by row and the translation is in twelfths, so {6, 6, 3}
// means 1/2, 1/2, 1/4. Entries not given stay zero.
T_RTMx Op(std::initializer_list<int> r, std::initializer_list<int> t = {0, 0, 0}) {
    T_RTMx m{};
    int i = 0;
    for (int v : r) m.R[i++] = v;
    i = 0;
    for (int v : t) m.T[i++] = v;
    return m;
}

// The first table row holding this Hall symbol.
int FirstRowWithSymbol(const char* hall) {
    // Several rows may hold the same Hall symbol. A completed group is expected to point at the
    // first of them, so tests compare with this row and not with the one they started from.
    for (int i = 0; i < nTabSgName; ++i)
        if (std::strcmp(SettingsTable()[i].HallSymbol, hall) == 0) return i;
    return -1;
}

TEST(CompleteSgInfo, ClassifiesTheCharacteristicGroups) {
    struct Case {
        const char* hall;
        // nList counts the stored operations. An inversion at the origin is expressed by centric =
        // -1 and halves the list: "-P 2ybc" stores 2 for a point-group order of 4. An inversion
        // elsewhere is stored like any other operation, so centric is 0 and the list is complete.
        // orderL is orderP times the number of lattice vectors: 48 * 4 = 192 for F and 3 * 3 = 9
        // for R.
        int nList, centric, inversionOffOrigin, orderP, orderL, xtalSystem;
        const char* pointGroup;
        const char* rebuilt;
        int sgNumber;
        const char* extension;
        // The axis letter and direction code of the main axis: 'z' and '=' for a three-fold along
        // c, 'o' and '*' for one along the body diagonal, and zero for triclinic and cubic groups.
        int uniqueAxis, uniqueDir, extraInfo;
    };
    const Case cases[] = {
        {" P 1", 1, 0, 0, 1, 1, XS_Triclinic, "1", " P 1", 1, "", 0, 0, EI_Unknown},
        {"-P 1", 1, -1, 0, 2, 2, XS_Triclinic, "-1", "-P 1", 2, "", 0, 0, EI_Unknown},
        {"-P 2ybc", 2, -1, 0, 4, 4, XS_Monoclinic, "2/m", "-P 2ybc", 14, "b1", 'y', '=', EI_Unknown},
        {"F 4d 2 3 -1d", 48, 0, 1, 48, 192, XS_Cubic, "m-3m", " F 4d 2 3 -1d", 227, "1", 0, 0, EI_Unknown},
        {" R 3", 3, 0, 0, 3, 9, XS_Trigonal, "3", " R 3", 146, "H", 'z', '=', EI_Obverse},
        {" P 3*", 3, 0, 0, 3, 3, XS_Trigonal, "3", " P 3*", 146, "R", 'o', '*', EI_Unknown},
        {" P 31", 3, 0, 0, 3, 3, XS_Trigonal, "3", " P 31", 144, "", 'z', '=', EI_Enantiomorphic},
        {" P 4 2 -1n", 16, 0, 1, 16, 16, XS_Tetragonal, "4/mmm", " P 4 2 -1n", 126, "1", 'z', '=', EI_Unknown},
        // The origin shift is carried into the operations and found again for the symbol.
        {" P 31 2c (0 0 1)", 6, 0, 0, 6, 6, XS_Trigonal, "312", " P 31 2c (0 0 1)", 151, "", 'z', '=',
         EI_Enantiomorphic},
        // Lower case, blanks and the alternative quote characters are not part of the canonical form.
        {"p  3   2+", 6, 0, 0, 6, 6, XS_Trigonal, "321", " P 3 2\"", 150, "", 'z', '=', EI_Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hall);
        Group grp;
        ASSERT_EQ(grp.Build(c.hall), "");
        const T_SgInfo& g = grp.g;
        EXPECT_EQ(g.nList, c.nList);
        EXPECT_EQ(g.Centric, c.centric);
        EXPECT_EQ(g.InversionOffOrigin, c.inversionOffOrigin);
        EXPECT_EQ(g.OrderP, c.orderP);
        EXPECT_EQ(g.OrderL, c.orderL);
        EXPECT_EQ(g.XtalSystem, c.xtalSystem);
        EXPECT_STREQ(grp.PointGroup(), c.pointGroup);
        EXPECT_STREQ(g.HallSymbol, c.rebuilt);
        ASSERT_NE(g.TabSgName, nullptr);
        EXPECT_EQ(g.TabSgName->SgNumber, c.sgNumber);
        EXPECT_STREQ(g.TabSgName->Extension, c.extension);
        EXPECT_EQ(g.UniqueRefAxis, c.uniqueAxis);
        EXPECT_EQ(g.UniqueDirCode, c.uniqueDir);
        EXPECT_EQ(g.ExtraInfo, c.extraInfo);
        EXPECT_EQ(g.StatusLatticeTr, 0);
        EXPECT_NE(g.CCMx_LP, nullptr);
        // The identity must come first in the list; other tests count their positions from there.
        EXPECT_TRUE(kerbos::sg::RotMxIsIdentity(g.ListSeitzMx[0].R));
    }
}

TEST(CompleteSgInfo, PrimitiveGroupHasOnlyTheIdentityAsGenerator) {
    Group grp;
    ASSERT_EQ(grp.Build(" P 1"), "");
    // Even a group without further symmetry has one generator, the identity at index 0, so the
    // generator list is not empty.
    EXPECT_EQ(grp.g.nGenerator, 1);
    EXPECT_EQ(grp.g.Generator_iList[0], 0);
    EXPECT_EQ(grp.RowIndex(), 0);
    const int zero[3] = {0, 0, 0};
    EXPECT_EQ(std::memcmp(grp.g.ListSeitzMx[0].T, zero, sizeof zero), 0);
}

TEST(CompleteSgInfo, StoredInversionIsTheLastGenerator) {
    Group grp;
    ASSERT_EQ(grp.Build(" F 4d 2 3 -1d"), "");
    ASSERT_EQ(grp.g.nGenerator, 4);
    // Generator_iList holds positions in ListSeitzMx and not operations, hence the double lookup.
    const T_RTMx& last = grp.g.ListSeitzMx[grp.g.Generator_iList[3]];
    EXPECT_TRUE(kerbos::sg::RotMxIsInversion(last.R));
    int improper = 0;
    for (int i = 0; i < grp.g.nList; ++i) improper += kerbos::sg::RotMxDeterminant(grp.g.ListSeitzMx[i].R) < 0;
    // The inversion pairs each proper rotation with an improper one, so half of the 48 stored
    // operations have a negative determinant.
    EXPECT_EQ(improper, 24);
}

// The rules that name a point group from the orientation and sign of its generators.
TEST(CompleteSgInfo, NamesPointGroupsFromTheirGenerators) {
    const struct {
        const char* hall;
        const char* pointGroup;
        const char* laueClass;
    } cases[] = {
        {" P -2y", "m", "2/m"},       {" P 2 -2", "mm2", "mmm"},     {" P -4", "-4", "4/m"},
        {" P -4 2", "-42m", "4/mmm"}, {" P -4 -2", "-4m2", "4/mmm"}, {" P 4 -2", "4mm", "4/mmm"},
        {" P 3 2", "312", "-31m"},    {" P 3 2\"", "321", "-3m1"},   {" P 3 -2", "31m", "-31m"},
        {" P 3 -2\"", "3m1", "-3m1"}, {"-P 3 2", "-31m", "-31m"},    {" R 3 2\"", "321", "-3m1"},
        {" P 3* 2", "32", "-3m"},     {" P 3* -2", "3m", "-3m"},     {"-P 3* 2", "-3m", "-3m"},
        {" P -6", "-6", "6/m"},       {" P -6 2", "-6m2", "6/mmm"},  {" P -6 -2", "-62m", "6/mmm"},
        {" P 6 -2", "6mm", "6/mmm"},  {" P 6 2", "622", "6/mmm"},    {" P 2 2 3", "23", "m-3"},
        {"-P 2 2 3", "m-3", "m-3"},   {" P -4 2 3", "-43m", "m-3m"}, {" P 4 2 3", "432", "m-3m"},
    };
    for (const auto& c : cases) {
        // Symbols that differ only in the second generator must give different names. Turning its
        // axis changes 312 into 321, and making it a mirror changes 312 into 31m. The Laue class
        // keeps that orientation: 312 leads to -31m and 321 to -3m1.
        SCOPED_TRACE(c.hall);
        Group grp;
        ASSERT_EQ(grp.Build(c.hall), "");
        EXPECT_STREQ(grp.PointGroup(), c.pointGroup);
        EXPECT_STREQ(LaueClassName(PG_Index(grp.g.PointGroup)), c.laueClass);
        EXPECT_EQ(PointGroupXtalSystem(PG_Index(grp.g.PointGroup)), grp.g.XtalSystem);
    }
}

TEST(PointGroupTables, OutOfRangeIndexIsUnknown) {
    // The two values just outside the valid range, one on each side. The lookups must return
    // "Unknown" instead of reading past the tables.
    for (int index : {-1, nPointGroups}) {
        EXPECT_STREQ(PointGroupName(index), "Unknown");
        EXPECT_STREQ(LaueClassName(index), "Unknown");
        EXPECT_EQ(PointGroupXtalSystem(index), XS_Unknown);
    }
    EXPECT_STREQ(PointGroupName(nPointGroups - 1), "m-3m");
    // Index 0 is inside the range and still has no Laue class.
    EXPECT_STREQ(LaueClassName(0), "Unknown");
}

TEST(SortSgInfoList, EachRotationIsFollowedByItsPowers) {
    // 6-fold axis: 6, 6^2 = 3, 6^3 = 2, 6^4 = 3^-1, 6^5 = 6^-1.
    Group hex;
    ASSERT_EQ(hex.Build(" P 6"), "");
    const int orders[6] = {1, 6, 3, 2, 3, 6};
    // The flag marks the fourth and fifth powers, which are the inverses of the second and the
    // first. The two-fold is its own inverse and stays unmarked.
    const int inverse[6] = {0, 0, 0, 0, 1, 1};
    ASSERT_EQ(hex.g.nList, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(hex.g.ListRotMxInfo[i].Order, orders[i]) << i;
        EXPECT_EQ(hex.g.ListRotMxInfo[i].Inverse, inverse[i]) << i;
    }

    // In m-3m stored as its proper half: identity, the four-folds about z, x, y each with its
    // square and cube, then the three-folds each with its square.
    Group cubic;
    ASSERT_EQ(cubic.Build("-P 4 2 3"), "");
    const T_SgInfo& g = cubic.g;
    ASSERT_EQ(g.nList, 24);
    EXPECT_TRUE(kerbos::sg::RotMxIsIdentity(g.ListSeitzMx[0].R));
    const char axes[3] = {'z', 'x', 'y'};
    for (int k = 0; k < 3; ++k) {
        // The identity takes index 0 and each four-fold axis takes three entries, so they start at
        // 1, 4 and 7 and end before 10. Four three-fold axes with two entries each fill 10 to 17,
        // and six two-folds fill 18 to 23, which gives the 24 in the list.
        const int i = 1 + 3 * k;
        ASSERT_EQ(g.ListRotMxInfo[i].Order, 4);
        EXPECT_EQ(g.ListRotMxInfo[i].RefAxis, axes[k]);
        T_RTMx square, cube;
        SeitzMxMultiply(square, g.ListSeitzMx[i], g.ListSeitzMx[i]);
        // The order of entries is checked by multiplying the operations out, so it doesn't rest on
        // the Order and Inverse flags alone.
        SeitzMxMultiply(cube, g.ListSeitzMx[i], square);
        EXPECT_TRUE(EqualModCentring(g.LatticeInfo, g.ListSeitzMx[i + 1], square)) << axes[k];
        EXPECT_TRUE(EqualModCentring(g.LatticeInfo, g.ListSeitzMx[i + 2], cube)) << axes[k];
    }
    for (int i = 10; i < 18; i += 2) {
        ASSERT_EQ(g.ListRotMxInfo[i].Order, 3);
        EXPECT_EQ(g.ListRotMxInfo[i].Inverse, 0);
        T_RTMx square;
        SeitzMxMultiply(square, g.ListSeitzMx[i], g.ListSeitzMx[i]);
        EXPECT_TRUE(EqualModCentring(g.LatticeInfo, g.ListSeitzMx[i + 1], square)) << i;
    }
    for (int i = 18; i < 24; ++i) EXPECT_EQ(g.ListRotMxInfo[i].Order, 2) << i;

    // An improper four-fold: -4, then (-4)^2 = 2 ahead of -4^-1, which the key alone sorts first.
    Group tetra;
    ASSERT_EQ(tetra.Build(" P -4"), "");
    // The square of -4 is a proper two-fold, so its order is positive and it stands between the
    // two improper entries.
    const int tetraOrders[4] = {1, -4, 2, -4};
    ASSERT_EQ(tetra.g.nList, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tetra.g.ListRotMxInfo[i].Order, tetraOrders[i]) << i;
}

TEST(CompleteSgInfo, NormalisesTranslationsOverTheCentringVectors) {
    // An inversion off the origin, given with a translation that a centring vector simplifies.
    const struct {
        const char* lattice;
        // For C, adding (6, 6, 0) to (6, 6, 3) gives (12, 12, 3), which is (0, 0, 3) modulo 12.
        // For I, (9, 9, 9) + (6, 6, 6) becomes (3, 3, 3), whose sum is 9 instead of 27.
        int given[3];
        // For F, (9, 3, 3) is equivalent to (9, 9, 9), (3, 3, 9) and (3, 9, 3). Three of the four
        // add up to 15; the smaller x leaves (3, 3, 9) and (3, 9, 3), and the smaller y picks the
        // first. Both F rows must therefore end at the same translation and the same symbol.
        int stored[3];
        const char* rebuilt;
    } cases[] = {
        {" C 1", {6, 6, 3}, {0, 0, 3}, " C -1w"},   // more zero components
        {" I 1", {9, 9, 9}, {3, 3, 3}, " I -1d"},   // smaller sum
        {" F 1", {9, 3, 3}, {3, 3, 9}, " F -1cd"},  // equal sums: smaller x
        {" F 1", {3, 9, 3}, {3, 3, 9}, " F -1cd"},  // then smaller y
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lattice << " " << c.given[0] << c.given[1] << c.given[2]);
        Group grp;
        const T_RTMx inversion = Op({-1, 0, 0, 0, -1, 0, 0, 0, -1}, {c.given[0], c.given[1], c.given[2]});
        ASSERT_EQ(grp.BuildFrom(c.lattice, {inversion}), "");
        // The inversion is off the origin, so it stays in the list beside the identity instead of
        // being folded into the centric flag.
        ASSERT_EQ(grp.g.nList, 2);
        ASSERT_TRUE(kerbos::sg::RotMxIsInversion(grp.g.ListSeitzMx[1].R));
        for (int k = 0; k < 3; ++k) EXPECT_EQ(grp.g.ListSeitzMx[1].T[k], c.stored[k]) << k;
        EXPECT_STREQ(grp.g.HallSymbol, c.rebuilt);
    }
}

TEST(CompleteSgInfo, ReportsGroupsItCannotClassify) {
    Group grp;
    // A two-fold along a face diagonal alone has no axis of the monoclinic kind.
    EXPECT_EQ(grp.Build(" P 2\""), "Error: Can't determine crystal system");

    // Two-folds along z, [1 1 0] and [1 -1 0]: orthorhombic, but with only one of them along a
    // cell axis there is no pair of generators to name it by.
    EXPECT_EQ(grp.Build(" P 2 2z\""), "Error: Can't build generator list");
    // The crystal system is still set after the failure, which shows that this stage had passed
    // and that the generator search is what stopped the work.
    EXPECT_EQ(grp.g.XtalSystem, XS_Orthorhombic);

    // A three-fold about z through (1/18, 1/36, 0) is a valid group, but no origin shift in
    // twelfths brings its translation into symbols.
    EXPECT_EQ(grp.BuildFrom(" P 1", {Op({0, -1, 0, 1, -1, 0, 0, 0, 1}, {1, 0, 0})}), "Error: Can't build Hall Symbol");
    // The fixed point follows from x = 1/12 - y and y = x - y, giving y = 1/36 and x = 1/18.
    // Neither is a whole number of twelfths. The crystal system shows that the failure came after
    // classification.
    EXPECT_EQ(grp.g.XtalSystem, XS_Trigonal);
}

TEST(CompleteSgInfo, RejectsACorruptList) {
    Group grp;
    ASSERT_EQ(grp.Build("-P 1"), "");

    // A determinant other than +-1 is found while the inversion's improper half is removed.
    grp.g.ListSeitzMx[1] = Op({-1, 0, 0, 0, -1, 0, 0, 0, -1});
    grp.g.ListRotMxInfo[1] = T_RotMxInfo{{0, 0, 0}, -1, 0, 'o', '.'};
    // This matrix has determinant 2, so it is neither a proper nor an improper rotation.
    grp.g.ListSeitzMx[2] = Op({2, 0, 0, 0, 1, 0, 0, 0, 1});
    grp.g.ListRotMxInfo[2] = T_RotMxInfo{{1, 0, 0}, 2, 0, 'x', '='};
    grp.g.nList = 3;
    CompleteSgInfo(grp.g);
    EXPECT_EQ(Group::TakeError(), "Error: Illegal SeitzMx in list");

    ASSERT_EQ(grp.Build(" P 2"), "");
    // A lattice allows rotations of order 1, 2, 3, 4 and 6 only, so 5 can't belong to any crystal
    // system.
    grp.g.ListRotMxInfo[1].Order = 5;
    CompleteSgInfo(grp.g);
    EXPECT_EQ(Group::TakeError(), "Internal Error: FindXtalSystem(): Corrupt ListRotMxInfo");

    // A preset table row must be the one the rebuilt symbol names.
    ASSERT_EQ(grp.Build(" P 1"), "");
    // Build has already set the row for " P 1"; pointing it at the next row makes the stored
    // choice disagree with the symbol that completion rebuilds.
    grp.g.TabSgName = SettingsRow(1);
    CompleteSgInfo(grp.g);
    EXPECT_EQ(Group::TakeError(), std::string("Internal Error: Input/Output HallSymbol mismatch: ") +
                                      SettingsRow(1)->HallSymbol + " <>  P 1");
}

TEST(CompleteSgInfo, CompletingTwiceGivesTheSameGroup) {
    for (const char* hall : {"-P 2ybc", " F 4d 2 3 -1d", "-R 3 2\"", " P 31 2c (0 0 1)"}) {
        SCOPED_TRACE(hall);
        Group grp;
        ASSERT_EQ(grp.Build(hall), "");
        // Copied into a string because the second completion writes the symbol in the record
        // again.
        const std::string first = grp.g.HallSymbol;
        const int nList = grp.g.nList, orderL = grp.g.OrderL;
        // What the symmetry object does before completing again.
        grp.g.StatusLatticeTr = -1;
        grp.g.OriginShift[0] = grp.g.OriginShift[1] = grp.g.OriginShift[2] = 0;
        // With a row left in place, completion would compare the rebuilt symbol with it instead of
        // searching the table, so the lookup would not be tested.
        grp.g.TabSgName = nullptr;
        // Completion returns 0 on success. The streamed TakeError is evaluated only when the
        // assertion fails.
        ASSERT_EQ(CompleteSgInfo(grp.g), 0) << Group::TakeError();
        EXPECT_EQ(grp.g.HallSymbol, first);
        EXPECT_EQ(grp.g.nList, nList);
        EXPECT_EQ(grp.g.OrderL, orderL);
    }
}

// Geometric crystal class of a space-group number (International Tables, Vol. A, Table 2.1.2.1),
// with orientation variants of a class written in one form.
const char* CrystalClassOfNumber(int n) {
    // Each entry gives the last number of its class, in ascending order, so the first entry with n
    // <= last is the answer. For 152 the entry ending at 148 is passed over and the one ending at
    // 155 gives "32". Entries must stay sorted.
    static const struct {
        int last;
        const char* cls;
    } ranges[] = {
        {1, "1"},       {2, "-1"},    {5, "2"},      {9, "m"},      {15, "2/m"},   {24, "222"},    {46, "mm2"},
        {74, "mmm"},    {80, "4"},    {82, "-4"},    {88, "4/m"},   {98, "422"},   {110, "4mm"},   {122, "-42m"},
        {142, "4/mmm"}, {146, "3"},   {148, "-3"},   {155, "32"},   {161, "3m"},   {167, "-3m"},   {173, "6"},
        {174, "-6"},    {176, "6/m"}, {182, "622"},  {186, "6mm"},  {190, "-6m2"}, {194, "6/mmm"}, {199, "23"},
        {206, "m-3"},   {214, "432"}, {220, "-43m"}, {230, "m-3m"},
    };
    for (const auto& r : ranges)
        if (n <= r.last) return r.cls;
    return "";
}

std::string CrystalClassOfName(const std::string& pg) {
    // The number alone doesn't tell the orientation: 149 is 312 and 150 is 321, and both lie in
    // the range of class 32. The engine's names are reduced to the common form before they are
    // compared.
    if (pg == "321" || pg == "312") return "32";
    if (pg == "3m1" || pg == "31m") return "3m";
    if (pg == "-3m1" || pg == "-31m") return "-3m";
    if (pg == "-4m2") return "-42m";
    if (pg == "-62m") return "-6m2";
    return pg;
}

int PointGroupOrder(const std::string& cls) {
    static const struct {
        const char* cls;
        int order;
    } orders[] = {
        {"1", 1},    {"-1", 2},    {"2", 2},      {"m", 2},    {"2/m", 4},  {"222", 4},  {"mm2", 4},    {"mmm", 8},
        {"4", 4},    {"-4", 4},    {"4/m", 8},    {"422", 8},  {"4mm", 8},  {"-42m", 8}, {"4/mmm", 16}, {"3", 3},
        {"-3", 6},   {"32", 6},    {"3m", 6},     {"-3m", 12}, {"6", 6},    {"-6", 6},   {"6/m", 12},   {"622", 12},
        {"6mm", 12}, {"-6m2", 12}, {"6/mmm", 24}, {"23", 12},  {"m-3", 24}, {"432", 24}, {"-43m", 24},  {"m-3m", 48},
    };
    for (const auto& o : orders)
        if (cls == o.cls) return o.order;
    // An unknown class gives 0, which no group order can equal, so the comparison fails instead of
    // passing unnoticed.
    return 0;
}

bool IsEnantiomorphicNumber(int n) {
    // The eleven pairs of space groups that are mirror images of each other, such as 76 and 78 or
    // 144 and 145.
    static const int numbers[] = {76,  78,  91,  92,  95,  96,  144, 145, 151, 152, 153,
                                  154, 169, 170, 171, 172, 178, 179, 180, 181, 212, 213};
    for (int v : numbers)
        if (v == n) return true;
    return false;
}

// Every setting of the table completes to its own canonical symbol and row, and its
// classification agrees with what the space-group number says.
TEST(CompleteSgInfo, EverySettingRebuildsItsOwnHallSymbol) {
    // Failures are collected as text and reported by one assertion at the end, so a single run
    // lists each row that went wrong.
    std::string failures;
    int nFailed = 0;
    for (int row = 0; row < nTabSgName; ++row) {
        const T_TabSgName& entry = SettingsTable()[row];
        Group grp;
        const std::string error = grp.Build(entry.HallSymbol);
        const T_SgInfo& g = grp.g;
        std::string why;
        if (!error.empty()) {
            why = error;
        } else {
            const std::string pg = grp.PointGroup();
            // Both names are needed: the reduced class for comparing with the number and the order
            // table, the oriented one for comparing with the Laue class.
            const std::string cls = CrystalClassOfName(pg);
            const int expectedExtra = g.LatticeInfo->Code == 'R'               ? EI_Obverse
                                      : IsEnantiomorphicNumber(entry.SgNumber) ? EI_Enantiomorphic
                                                                               : EI_Unknown;
            // The inversion may be expressed by the flag or stored as an operation off the origin;
            // either makes the group centrosymmetric. In that case the point group is its own Laue
            // class: -31m has Laue class -31m, while 312 has -31m and so has no inversion.
            const bool centro = g.Centric != 0 || g.InversionOffOrigin != 0;
            // The checks form a chain, so a row reports its first disagreement only. The symbol
            // comes first because the row lookup depends on it.
            if (std::strcmp(g.HallSymbol, entry.HallSymbol) != 0)
                why = std::string("rebuilt '") + g.HallSymbol + "'";
            else if (grp.RowIndex() != FirstRowWithSymbol(entry.HallSymbol))
                why = "row " + std::to_string(grp.RowIndex());
            else if (PointGroupXtalSystem(PG_Index(g.PointGroup)) != g.XtalSystem)
                why = "crystal system " + std::to_string(g.XtalSystem) + " of " + pg;
            else if (cls != CrystalClassOfNumber(entry.SgNumber))
                why = "point group " + pg;
            else if (g.OrderP != PointGroupOrder(cls) || g.OrderL != g.OrderP * g.LatticeInfo->nTrVector)
                why = "order " + std::to_string(g.OrderP) + "/" + std::to_string(g.OrderL);
            else if (centro != (pg == LaueClassName(PG_Index(g.PointGroup))))
                why = "centrosymmetry";
            else if (g.ExtraInfo != expectedExtra)
                why = "extra info " + std::to_string(g.ExtraInfo);
        }
        if (!why.empty()) {
            ++nFailed;
            failures += "\n  row " + std::to_string(row) + " (" + std::to_string(entry.SgNumber) + ":" +
                        entry.Extension + " '" + entry.HallSymbol + "'): " + why;
        }
    }
    EXPECT_EQ(nFailed, 0) << failures;
}

}  // namespace

/*
 * These tests drive CSymmetry through its public calls and check what it then reports: symbols,
 * operations, cell mask, reflections and warnings. A group enters through a Hall symbol, a
 * Hermann-Mauguin symbol or number, a ready record, or generators that are collected and then
 * completed; the getters read the resulting record. Tests of refused input take a copy first and
 * compare it with the object afterwards through ExpectSameGroup. Generators added with a last
 * argument of 0 stay uncompleted until CompleteSymmetry or a call whose last argument is 1.
 */
#include "kerbos/core/symmetry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kerbos/core/sgerror.h"
#include "kerbos/core/textconv.h"
#include "platform/notify/notify.h"

namespace {

using Mask = std::array<int, 6>;

// The array starts uninitialised, so GetCellMask has to write all six entries. Returning a
// std::array lets the tests compare whole masks with one EXPECT_EQ.
Mask CellMask(const CSymmetry& s) {
    Mask mask;
    s.GetCellMask(mask.data());
    return mask;
}

// Texts are kept in index order, so comparing two of these lists also checks the order of the
// operations. An empty group gives an empty list.
std::vector<std::string> GeneralPositions(const CSymmetry& s) {
    std::vector<std::string> texts;
    for (long i = 0; i < s.GetNGeneralPositions(); ++i)
        texts.push_back(s.GetGeneralPositionString(static_cast<int>(i)));
    return texts;
}

struct Notice {
    std::string caption;
    std::string text;
    platform::NotifyIcon icon;
};

// Records the warnings shown while it lives.
class NoticeRecorder {
public:
    // The handler captures this, so a recorder has to stay where it was built: a copied or moved
    // one would still have its notices written to the first object.
    NoticeRecorder()
        : m_guard([this](const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
              notices.push_back({caption, text, icon});
          }) {}
    std::vector<Notice> notices;

private:
    // Declared after notices on purpose: members are built in order and destroyed in reverse, so
    // the vector exists before the handler can run and outlives the guard.
    platform::ScopedNotifyHandler m_guard;
};

// Two objects hold the same group: record, operations in use, generators and mask.
void ExpectSameGroup(const CSymmetry& a, const CSymmetry& b) {
    const T_SgInfo& x = a.GetSgInfo();
    const T_SgInfo& y = b.GetSgInfo();
    EXPECT_EQ(x.Centric, y.Centric);
    EXPECT_EQ(x.InversionOffOrigin, y.InversionOffOrigin);
    EXPECT_EQ(x.LatticeInfo, y.LatticeInfo);
    EXPECT_EQ(x.StatusLatticeTr, y.StatusLatticeTr);
    // Arrays are compared as raw bytes over their full declared size, so entries beyond those in
    // use have to match as well.
    EXPECT_EQ(std::memcmp(x.OriginShift, y.OriginShift, sizeof x.OriginShift), 0);
    EXPECT_EQ(x.OrderL, y.OrderL);
    EXPECT_EQ(x.OrderP, y.OrderP);
    EXPECT_EQ(x.XtalSystem, y.XtalSystem);
    EXPECT_EQ(x.PointGroup, y.PointGroup);
    EXPECT_EQ(x.nGenerator, y.nGenerator);
    EXPECT_EQ(std::memcmp(x.Generator_iList, y.Generator_iList, sizeof x.Generator_iList), 0);
    // Compared by characters; EXPECT_EQ on C strings would compare addresses.
    EXPECT_STREQ(x.HallSymbol, y.HallSymbol);
    EXPECT_EQ(x.TabSgName, y.TabSgName);
    // This has to stop the helper, because nList sizes both memcmp calls below and a shorter list
    // would be read past the part in use. ASSERT returns from this helper only, so the calling
    // test carries on.
    ASSERT_EQ(x.nList, y.nList);
    EXPECT_EQ(std::memcmp(x.ListSeitzMx, y.ListSeitzMx, x.nList * sizeof(T_RTMx)), 0);
    EXPECT_EQ(std::memcmp(x.ListRotMxInfo, y.ListRotMxInfo, x.nList * sizeof(T_RotMxInfo)), 0);
    EXPECT_EQ(CellMask(a), CellMask(b));
    // The copy works on its own storage.
    EXPECT_NE(x.ListSeitzMx, y.ListSeitzMx);
    // The second object has to offer the full capacity even when its group fills only a few
    // entries, since generators may still be added to it.
    EXPECT_EQ(y.MaxList, MaxListSeitzMx);
}

TEST(Symmetry, NewObjectIsP1) {
    const CSymmetry s;
    // The leading blank stands where a centrosymmetric group has its minus sign, as in "-P 1", so
    // it is part of the expected text.
    EXPECT_EQ(s.GetHallSymbol(), " P 1");
    EXPECT_EQ(s.GetHMSymbol(0), "P 1");
    EXPECT_EQ(s.GetHMSymbol(1), "P 1");
    EXPECT_EQ(s.GetHMNumber(), 1);
    EXPECT_EQ(s.GetSettingInfo(), "Standard");
    EXPECT_EQ(s.GetCrystalSystem(), "Triclinic");
    EXPECT_EQ(s.GetPointGroup(), "1");
    EXPECT_EQ(s.GetLaueClass(), "-1");
    EXPECT_EQ(s.GetLatticeType(), "P");
    EXPECT_EQ(s.GetExtraInfo(), "Unknown");
    EXPECT_EQ(s.GetCentrosymmetric(), 0);
    EXPECT_EQ(s.GetNGeneralPositions(), 1);
    EXPECT_EQ(s.GetNCentringTranslations(), 1);
    EXPECT_EQ(GeneralPositions(s), std::vector<std::string>{"x, y, z"});
    EXPECT_EQ(CellMask(s), (Mask{-1, -1, -1, -1, -1, -1}));
}

TEST(Symmetry, P21cAnswers) {
    CSymmetry s;
    ASSERT_EQ(s.SetSpaceGroup("P 21/c"), 1);
    EXPECT_EQ(s.GetHallSymbol(), "-P 2ybc");
    EXPECT_EQ(s.GetHMSymbol(0), "P 21/c");
    EXPECT_EQ(s.GetHMSymbol(1), "P 1 21/c 1");
    EXPECT_EQ(s.GetHMNumber(), 14);
    EXPECT_EQ(s.GetSettingInfo(), "b1");
    EXPECT_EQ(s.GetCrystalSystem(), "Monoclinic");
    EXPECT_EQ(s.GetPointGroup(), "2/m");
    EXPECT_EQ(s.GetLaueClass(), "2/m");
    EXPECT_EQ(s.GetCentrosymmetric(), 1);
    EXPECT_EQ(s.GetInversionOffOrigin(), 0);
    // Each stored operation is followed at once by its product with the centre: "-x, y+1/2,
    // -z+1/2" at index 2 is negated to "x, -y-1/2, z-1/2" and brought back into the cell as "x,
    // -y+1/2, z+1/2" at index 3.
    EXPECT_EQ(GeneralPositions(s),
              (std::vector<std::string>{"x, y, z", "-x, -y, -z", "-x, y+1/2, -z+1/2", "x, -y+1/2, z+1/2"}));
    EXPECT_EQ(CellMask(s), (Mask{-1, -1, -1, 90, -1, 90}));
    // The screw axis is the one generator; the centre at the origin is implied.
    ASSERT_EQ(s.GetNGenerators(), 1);
    EXPECT_EQ(s.GetGeneratorString(0), "-x, y+1/2, -z+1/2");
    // The index counts stored operations, not general positions. Stored operation 1 is the screw
    // axis, while general position 1 is the inversion.
    EXPECT_EQ(s.IsGenerator(1), 1);
    EXPECT_EQ(s.IsGenerator(0), 0);
}

TEST(Symmetry, HMLabelsPickFirstAndLastForm) {
    CSymmetry s;
    ASSERT_EQ(s.SetHallSymbol("-P 2bc"), 1);  // "P_21/c = P_1_1_21/b = P_21/b"
    // Index 0 gives the first form in the list and index 1 the last, so the middle "P 1 1 21/b" is
    // returned by neither. A group with a single form gives the same text twice, as P 1 does.
    EXPECT_EQ(s.GetHMSymbol(0), "P 21/c");
    EXPECT_EQ(s.GetHMSymbol(1), "P 21/b");
    EXPECT_EQ(s.GetSettingInfo(), "c3");
}

// The expected sizes multiply: positions without centring times the number of centring vectors
// gives the full list, for example 12 * 3 = 36 for R -3 m:H and 48 * 4 = 192 for F m -3 m.
TEST(Symmetry, CentredGroupsCountPositionsAndCentrings) {
    struct Case {
        const char* symbol;
        long generalPositions;
        long centrings;
        size_t equivalentPositions;
    };
    const Case cases[] = {
        {"C 2/c", 4, 2, 8},
        {"F m -3 m", 48, 4, 192},
        {"R -3 m:H", 12, 3, 36},
        {"F d -3 m:1", 48, 4, 192},  // inversion off the origin: improper operations stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        CSymmetry s;
        ASSERT_EQ(s.SetSpaceGroup(c.symbol), 1);
        EXPECT_EQ(s.GetNGeneralPositions(), c.generalPositions);
        EXPECT_EQ(s.GetNCentringTranslations(), c.centrings);
        const std::vector<std::string> all = s.GetAllEquivalentPositionStrings();
        EXPECT_EQ(all.size(), c.equivalentPositions);
        // OrderL counts the operations with centring included, so it has to agree with the length
        // of the expanded list.
        EXPECT_EQ(static_cast<size_t>(s.GetSgInfo().OrderL), c.equivalentPositions);
    }
    CSymmetry c2c;
    ASSERT_EQ(c2c.SetSpaceGroup("C 2/c"), 1);
    // Positions outermost, centring vectors inside.
    const std::vector<std::string> all = c2c.GetAllEquivalentPositionStrings();
    EXPECT_EQ(all[0], "x, y, z");
    EXPECT_EQ(all[1], "x+1/2, y+1/2, z");
    double t[3];
    c2c.GetCentringTranslationOperator(1, t);
    // Exact comparison of doubles works here because 0.5 and 0 have exact binary forms.
    EXPECT_EQ((std::array<double, 3>{t[0], t[1], t[2]}), (std::array<double, 3>{0.5, 0.5, 0.0}));
    // C has two vectors, numbers 0 and 1, so 2 is one past the end. The array still holds 0.5,
    // 0.5, 0 from the call before, so the zeros show that the call overwrites it.
    c2c.GetCentringTranslationOperator(2, t);
    EXPECT_EQ((std::array<double, 3>{t[0], t[1], t[2]}), (std::array<double, 3>{0.0, 0.0, 0.0}));
    EXPECT_EQ(c2c.GetCentringTranslationString(1), "");
}

TEST(Symmetry, CellMaskFollowsTheLatticeSystem) {
    struct Case {
        const char* symbol;
        // The entries stand for a, b, c, alpha, beta, gamma. -1 leaves a value free, 90 or 120
        // fixes an angle, and 0 or 3 ties the entry to the one with that index: {-1, 0, 0, -1, 3,
        // 3} means b and c follow a, and beta and gamma follow alpha.
        Mask mask;
    };
    const Case cases[] = {
        {"P -1", {-1, -1, -1, -1, -1, -1}},       {"P 1 2/m 1", {-1, -1, -1, 90, -1, 90}},
        {"P 1 1 2/m", {-1, -1, -1, 90, 90, -1}},  {"P 2/m 1 1", {-1, -1, -1, -1, 90, 90}},
        {"P m m m", {-1, -1, -1, 90, 90, 90}},    {"P n n n:1", {-1, -1, -1, 90, 90, 90}},
        {"P 4/n b m:1", {-1, 0, -1, 90, 90, 90}}, {"I 41/a m d:1", {-1, 0, -1, 90, 90, 90}},
        {"P 31 2 1", {-1, 0, -1, 90, 90, 120}},   {"P 63/m m c", {-1, 0, -1, 90, 90, 120}},
        {"R -3 m:H", {-1, 0, -1, 90, 90, 120}},   {"R -3 m:R", {-1, 0, 0, -1, 3, 3}},
        {"R 3 c:R", {-1, 0, 0, -1, 3, 3}},        {"F m -3 m", {-1, 0, 0, 90, 90, 90}},
        {"F d -3 m:1", {-1, 0, 0, 90, 90, 90}},   {"P n -3 n:1", {-1, 0, 0, 90, 90, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        // A new recorder for each case ties a stray warning to the symbol named by the trace.
        NoticeRecorder recorder;
        CSymmetry s;
        ASSERT_EQ(s.SetSpaceGroup(c.symbol), 1);
        EXPECT_EQ(CellMask(s), c.mask);
        EXPECT_TRUE(recorder.notices.empty());
    }
}

TEST(Symmetry, FailedSettersKeepThePreviousGroup) {
    CSymmetry s;
    ASSERT_EQ(s.SetSpaceGroup("P 21/c"), 1);
    // The copy is the reference for all the refusals below, so it has to be taken while the object
    // still holds the good group.
    const CSymmetry before(s);
    // The last one parses but does not complete: its two-folds along x, [0 1 1] and [0 1 -1]
    // give no orthorhombic generator pair along the axes.
    const char* const invalid[] = {"P 5", "Q 1", "", "P 2 (0 0", "x+y", "P 2x 2\""};
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        // Both setters get the same text one after the other with no reset between them, so a
        // change left by either shows up in the comparison that follows.
        EXPECT_EQ(s.SetHallSymbol(text), 0);
        EXPECT_EQ(s.SetSpaceGroup(text), 0);
        ExpectSameGroup(before, s);
        // The error text lives outside the object, so a refusal has to clear it as well; otherwise
        // a later call could find the message of an earlier one.
        EXPECT_EQ(GetSgError(), nullptr);
    }
    EXPECT_EQ(s.SetHMSymbol("P 21/x"), 0);
    EXPECT_EQ(s.SetHMSymbol(nullptr), 0);
    // Space groups are numbered 1 to 230, so 231 and 0 are the nearest values outside the range.
    EXPECT_EQ(s.SetHMNumber(231), 0);
    EXPECT_EQ(s.SetHMNumber(0), 0);
    ExpectSameGroup(before, s);
    // A Hall symbol that is no Hermann-Mauguin symbol still reaches the group through
    // SetSpaceGroup.
    EXPECT_EQ(s.SetSpaceGroup("-P 2ybc"), 1);
    // A number alone does not name a setting. For 227, which has two origin choices, the first is
    // taken, as the setting "1" below shows.
    EXPECT_EQ(s.SetHMNumber(227), 1);
    EXPECT_EQ(s.GetSettingInfo(), "1");
}

TEST(Symmetry, NullHallSymbolLeavesAnEmptyGroup) {
    CSymmetry s;
    // Unlike other refused symbols, a null Hall symbol does not keep the previous group: the call
    // returns 0 and the P 1 of the new object is gone.
    EXPECT_EQ(s.SetHallSymbol(nullptr), 0);
    EXPECT_EQ(s.GetNGeneralPositions(), 0);
    EXPECT_EQ(s.GetHallSymbol(), "");
    EXPECT_EQ(s.GetHMSymbol(0), "");
    EXPECT_EQ(s.GetHMNumber(), 0);
    EXPECT_EQ(s.GetSettingInfo(), "");
    EXPECT_EQ(s.GetGeneralPositionString(0), "");
    // A failed symbol now restores the empty record without looping; a good one recovers.
    EXPECT_EQ(s.SetHallSymbol("P 5"), 0);
    EXPECT_EQ(s.GetNGeneralPositions(), 0);
    EXPECT_EQ(s.SetHallSymbol("-P 1"), 1);
    // Identity and inversion: the centre doubles the single stored operation.
    EXPECT_EQ(s.GetNGeneralPositions(), 2);
}

TEST(Symmetry, ObjectFromUnusableSymbolHoldsP1) {
    const CSymmetry fromText("P 5");
    EXPECT_EQ(fromText.GetHallSymbol(), " P 1");
    // The cast selects the narrow constructor. There is one for UTF-16 text too, so a bare nullptr
    // would not tell the two apart.
    const CSymmetry fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.GetHallSymbol(), " P 1");
    const CSymmetry good("-P 2ybc");
    EXPECT_EQ(good.GetHMNumber(), 14);
}

TEST(Symmetry, InvalidGeneratorsAreRefused) {
    CSymmetry s;
    ASSERT_EQ(s.SetSpaceGroup("P 21/c"), 1);
    const CSymmetry before(s);
    NoticeRecorder recorder;
    // Only two of the three components are given, so the text itself cannot be read. This is the
    // kind of failure that shows a message.
    EXPECT_EQ(s.AddGenerator("x,y", 1), 0);
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(recorder.notices[0].caption, "Symmetry");
    EXPECT_EQ(recorder.notices[0].text, "Invalid generator string.");
    EXPECT_EQ(recorder.notices[0].icon, platform::NotifyIcon::Warning);
    ExpectSameGroup(before, s);
    // Well-formed text that is no crystallographic operation fails without a message.
    EXPECT_EQ(s.AddGenerator("x+y,y,z", 1), 0);
    // The count is still 1 from the call before, which proves that this refusal stayed silent.
    EXPECT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(GetSgError(), nullptr);
    ExpectSameGroup(before, s);

    // A four-fold about x closes with a three-fold about z into no crystallographic group;
    // the products appended before the closure failed are dropped again.
    CSymmetry p3("P 3");
    const CSymmetry p3Before(p3);
    // The call fails even though completion was not asked for: the list of operations is closed
    // when a generator is added, so a clash shows up at this point.
    EXPECT_EQ(p3.AddGenerator("x,-z,y", 0), 0);
    ExpectSameGroup(p3Before, p3);
}

TEST(Symmetry, ReflectionMultiplicityAndAbsences) {
    CSymmetry p1;
    SymmetryReflection out{};
    // The origin reflection is its own negative, so it counts once. (1, 0, 0) counts twice even in
    // P 1, which has no centre, because its Friedel mate is included.
    EXPECT_EQ(p1.Multiplicity(0, 0, 0, &out), 1);
    EXPECT_EQ(p1.Multiplicity(1, 0, 0, &out), 2);
    EXPECT_EQ(out.nReflections, 1);
    EXPECT_EQ((std::array<int, 6>{out.H[0], out.K[0], out.L[0], out.H[1], out.K[1], out.L[1]}),
              (std::array<int, 6>{1, 0, 0, -1, 0, 0}));

    CSymmetry p21c("-P 2ybc");
    EXPECT_EQ(p21c.Multiplicity(1, 2, 3), 4);
    SymmetryReflection eq{};
    p21c.GetEquivReflections(1, 2, 3, &eq);
    // nReflections counts half of the multiplicity 4. The mates follow in the same order, so the
    // negative of entry i is at nReflections + i: entry 1 is (-1, 2, -3) and entry 3 is (1, -2,
    // 3).
    ASSERT_EQ(eq.nReflections, 2);
    EXPECT_EQ((std::array<int, 3>{eq.H[1], eq.K[1], eq.L[1]}), (std::array<int, 3>{-1, 2, -3}));
    EXPECT_EQ((std::array<int, 3>{eq.H[3], eq.K[3], eq.L[3]}), (std::array<int, 3>{1, -2, 3}));
    p21c.GetEquivReflections(1, 2, 3, nullptr);  // nothing to fill, nothing happens

    struct Case {
        int h, k, l;
        int allowed;
    };
    // The screw axis removes 0k0 with odd k and the glide removes h0l with odd l. (1, 0, 2) passes
    // as l is even, and (1, 1, 1) lies in neither class.
    const Case cases[] = {
        {0, 1, 0, 0},                // 21 screw along b
        {0, 2, 0, 1}, {1, 0, 1, 0},  // c glide
        {1, 0, 2, 1}, {1, 1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p21c.IsReflectionAllowed(c.h, c.k, c.l), c.allowed) << c.h << " " << c.k << " " << c.l;
    EXPECT_EQ(p21c.SpecialPosition(0.1, 0.2, 0.3), 0);
    EXPECT_EQ(p21c.EquivReflections(1, 0, 0, -1, 0, 0), 0);

    CSymmetry fm3m;
    ASSERT_EQ(fm3m.SetSpaceGroup("F m -3 m"), 1);
    EXPECT_EQ(fm3m.Multiplicity(1, 2, 3), 48);
    // An F lattice needs indices that are all even or all odd; 1, 0, 0 mixes them, while 1, 1, 1
    // does not.
    EXPECT_EQ(fm3m.IsReflectionAllowed(1, 0, 0), 0);
    EXPECT_EQ(fm3m.IsReflectionAllowed(1, 1, 1), 1);
}

TEST(Symmetry, OddGeneralPositionsOfCentricGroupsAreNegated) {
    // -F 2uv 2vw carries quarter translations, so the negated ones must be brought into [0, 1).
    const char* const groups[] = {"-P 2ybc", "-F 2uv 2vw", "-I 4ad", "-P 3 2\""};
    for (const char* hall : groups) {
        SCOPED_TRACE(hall);
        CSymmetry s;
        ASSERT_EQ(s.SetHallSymbol(hall), 1);
        // The loop below depends on this value: with the centre at the origin only half of the
        // operations are stored, and the other half is derived by negation. A group with its
        // centre elsewhere stores them all.
        ASSERT_EQ(s.GetSgInfo().Centric, -1);
        ASSERT_EQ(s.GetNGeneralPositions(), 2L * s.GetSgInfo().nList);
        // Position i is the inverted partner of position i - 1, so odd indices visit each pair
        // once.
        for (int i = 1; i < s.GetNGeneralPositions(); i += 2) {
            double t0[3], r0[3][3], t1[3], r1[3][3];
            s.GetGeneralPositionOperator(i - 1, t0, r0);
            s.GetGeneralPositionOperator(i, t1, r1);
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col) EXPECT_EQ(r1[row][col], -r0[row][col]);
                EXPECT_GE(t1[row], 0.0);
                EXPECT_LT(t1[row], 1.0);
                // Opposite translations brought into the cell add up to 0 or 1: 0 pairs with 0,
                // and 1/4 pairs with -1/4 + 1 = 3/4. fmod maps both sums to 0.
                EXPECT_NEAR(std::fmod(t0[row] + t1[row], 1.0), 0.0, 1e-12) << "position " << i;
            }
        }
    }
    CSymmetry p21c("-P 2ybc");
    double t[3], r[3][3];
    p21c.GetGeneralPositionOperator(3, t, r);
    // Position 2 has the shift (0, 1/2, 1/2). Negated and brought back into the cell, -1/2 becomes
    // 1/2 again, so position 3 has the same shift.
    EXPECT_EQ((std::array<double, 3>{t[0], t[1], t[2]}), (std::array<double, 3>{0.0, 0.5, 0.5}));
    EXPECT_EQ((std::array<double, 3>{r[0][0], r[1][1], r[2][2]}), (std::array<double, 3>{1, -1, 1}));
}

TEST(Symmetry, GroupsBuiltFromGenerators) {
    CSymmetry s;
    // Text generators, completed on request.
    s.DeleteAllGenerators();
    EXPECT_EQ(s.AddGenerator("-x,y+1/2,-z+1/2", 0), 1);
    EXPECT_EQ(s.AddGenerator("-x,-y,-z", 0), 1);
    // With 0 as the last argument the two calls above only extend the list. The symbol, number and
    // mask checked next are worked out here.
    ASSERT_EQ(s.CompleteSymmetry(), 1);
    EXPECT_EQ(s.GetHallSymbol(), "-P 2ybc");
    EXPECT_EQ(s.GetHMNumber(), 14);
    EXPECT_EQ(CellMask(s), (Mask{-1, -1, -1, 90, -1, 90}));

    // Matrix generators and a lattice, completed with the last call.
    s.DeleteAllGenerators();
    // A two-fold axis along b; with the shift of half c below it becomes the operation -x, y,
    // -z+1/2.
    const double twoFold[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    const double glideShift[3] = {0, 0, 0.5};
    const double inversion[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    const double none[3] = {0, 0, 0};
    EXPECT_EQ(s.AddGenerator(twoFold, glideShift, 0), 1);
    EXPECT_EQ(s.AddGenerator(inversion, none, 0), 1);
    EXPECT_EQ(s.SetLatticeType('c', 1), 0);  // lower case is refused
    // The lattice comes last and carries the completing 1, so the two matrices added before it are
    // completed together with the C centring.
    EXPECT_EQ(s.SetLatticeType('C', 1), 1);
    EXPECT_EQ(s.GetHallSymbol(), "-C 2yc");
    EXPECT_EQ(s.GetHMSymbol(0), "C 2/c");
    EXPECT_EQ(s.GetNCentringTranslations(), 2);

    // Seitz matrices: a three-fold and a two-fold make P 3 2 1; adding a generator to the
    // completed centrosymmetric group -P 1 keeps the centre.
    s.SetHallSymbol("-P 1");
    // Nine rotation entries followed by three translation entries.
    const T_RTMx threeFold = {{0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 0}};
    EXPECT_EQ(s.AddGenerator(threeFold, 1), 1);
    EXPECT_EQ(s.GetHallSymbol(), "-P 3");
    // The centre is already in the group, so this mirror also brings in the two-fold axis along z:
    // x, y, -z times -x, -y, -z is -x, -y, z. With the three-fold axis that makes a six-fold one.
    const T_RTMx mirrorZ = {{1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0}};
    EXPECT_EQ(s.AddGenerator(mirrorZ, 1), 1);
    EXPECT_EQ(s.GetHallSymbol(), "-P 6");
    EXPECT_EQ(s.GetPointGroup(), "6/m");
    EXPECT_EQ(CellMask(s), (Mask{-1, 0, -1, 90, 90, 120}));

    // The letter is refused before it can touch the group, so the lattice type stays P.
    EXPECT_EQ(s.SetLatticeType('Q', 1), 0);
    EXPECT_EQ(s.GetLatticeType(), "P");
}

TEST(Symmetry, FailedCompletionOfGeneratorsIsRecoverable) {
    CSymmetry s;
    s.DeleteAllGenerators();
    EXPECT_EQ(s.AddGenerator("x,-y,-z", 0), 1);
    // Together with x,-y,-z this gives the product -x,-z,-y: two-folds along x, [0 1 1] and [0 1
    // -1]. The operations close, but the requested completion fails. The generators stay in the
    // object, so the caller has to replace them.
    EXPECT_EQ(s.AddGenerator("-x,z,y", 1), 0);
    EXPECT_EQ(GetSgError(), nullptr);
    // The partial group has no symbol; a failed setter brings it back as it was.
    EXPECT_EQ(s.GetHallSymbol(), "");
    const CSymmetry partial(s);
    EXPECT_EQ(s.SetHallSymbol("P 5"), 0);
    ExpectSameGroup(partial, s);
    EXPECT_EQ(s.SetHallSymbol("-P 1"), 1);
    EXPECT_EQ(s.GetPointGroup(), "-1");
}

TEST(Symmetry, CopyEqualsSourceEvenForGeneratorGroups) {
    CSymmetry built;
    built.DeleteAllGenerators();
    // A two-fold axis through (1/8, 0, 0): a group of no table row.
    ASSERT_EQ(built.AddGenerator("-x+1/4,-y,z", 1), 1);
    // Completion can succeed without a match in the table; number 0 and an empty symbol mark that
    // case.
    EXPECT_EQ(built.GetHMNumber(), 0);
    EXPECT_EQ(built.GetHMSymbol(0), "");
    const CSymmetry copy(built);
    ExpectSameGroup(built, copy);
    EXPECT_EQ(GeneralPositions(copy), GeneralPositions(built));

    // The target starts with a larger group, so anything assignment fails to overwrite would show
    // up in the comparison.
    CSymmetry assigned("-F 4vw 2vw 3");
    assigned = built;
    ExpectSameGroup(built, assigned);

    // An uncompleted group copies as it stands.
    CSymmetry partial;
    partial.DeleteAllGenerators();
    // The last argument 0 leaves the group uncompleted, so the copy has to carry over a record
    // whose symbol has not been worked out.
    ASSERT_EQ(partial.AddGenerator("-y,x,z", 0), 1);
    const CSymmetry partialCopy(partial);
    ExpectSameGroup(partial, partialCopy);

    CSymmetry viaRecord;
    const int mask[6] = {-1, 0, 0, 90, 90, 90};
    // The mask is taken as given and not worked out from the operations: a cubic mask goes in
    // beside a two-fold group and comes back unchanged.
    viaRecord.SetSgInfo(built.GetSgInfo(), mask);
    // Operation 1 is the two-fold with its shift of 1/4 along x. Entry 0 is the identity, whose
    // zero shift would prove little.
    EXPECT_EQ(viaRecord.GetSgInfo().ListSeitzMx[1].T[0], built.GetSgInfo().ListSeitzMx[1].T[0]);
    EXPECT_EQ(CellMask(viaRecord), (Mask{-1, 0, 0, 90, 90, 90}));
    EXPECT_EQ(viaRecord.GetHallSymbol(), built.GetHallSymbol());
}

TEST(Symmetry, WideTwinsConvert) {
    CSymmetry s(u"-P 2ybc");
    EXPECT_EQ(s.GetHMNumber(), 14);
    EXPECT_EQ(s.SetSpaceGroupW(u"F m -3 m"), 1);
    EXPECT_EQ(s.GetHallSymbolW(), u"-F 4 2 3");
    EXPECT_EQ(s.SetHMSymbolW(u"P 1 21/c 1"), 1);
    EXPECT_EQ(s.GetHMSymbolW(1), u"P 1 21/c 1");
    EXPECT_EQ(s.GetSettingInfoW(), u"b1");
    EXPECT_EQ(s.GetCrystalSystemW(), u"Monoclinic");
    EXPECT_EQ(s.GetPointGroupW(), u"2/m");
    EXPECT_EQ(s.GetLaueClassW(), u"2/m");
    EXPECT_EQ(s.GetLatticeTypeW(), u"P");
    EXPECT_EQ(s.GetExtraInfoW(), u"Unknown");
    EXPECT_EQ(s.GetGeneralPositionStringW(2), u"-x, y+1/2, -z+1/2");
    EXPECT_EQ(s.GetGeneratorStringW(0), u"-x, y+1/2, -z+1/2");
    EXPECT_EQ(s.GetCentringTranslationStringW(0), u"");
    const std::vector<std::u16string> wide = s.GetAllEquivalentPositionStringsW();
    const std::vector<std::string> narrow = s.GetAllEquivalentPositionStrings();
    ASSERT_EQ(wide.size(), narrow.size());
    // The wide list has to hold the same texts in the same order as the narrow one, so each is
    // converted back and compared by index.
    for (size_t i = 0; i < wide.size(); ++i) EXPECT_EQ(Utf16ToUtf8(wide[i]), narrow[i]);

    // Non-ASCII text (a subscript one, a no-break space inside the symbol) is no symbol.
    EXPECT_EQ(s.SetSpaceGroupW(u"P 2\u2081/c"), 0);
    EXPECT_EQ(s.SetHallSymbolW(u"-P\u00a02ybc"), 0);
    EXPECT_EQ(s.SetHallSymbolW(nullptr), 0);
    // A good symbol gives the object a known group again, whatever the three refused calls left
    // behind.
    EXPECT_EQ(s.SetHallSymbolW(u"-P 2ybc"), 1);
    EXPECT_EQ(s.InitW(u"-P 2ac"), 1);
    EXPECT_EQ(s.GetSettingInfo(), "c1");

    NoticeRecorder recorder;
    EXPECT_EQ(s.AddGeneratorW(u"x,y", 1), 0);
    EXPECT_EQ(recorder.notices.size(), 1u);
    // The inversion is already part of -P 2ac. Adding an operation the group has succeeds and
    // leaves the symbol unchanged.
    EXPECT_EQ(s.AddGeneratorW(u"-x,-y,-z", 1), 1);
    EXPECT_EQ(s.GetHallSymbol(), "-P 2ac");
}

}  // namespace

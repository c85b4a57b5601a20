// The asymmetric unit on its own: the label index and the owner pointers of its sites, which
// every operation by label relies on, across additions, deletions, relabelling and copies.
#include "kerbos/structure/asymmunit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CAsymmSite Site(const std::string& label) {
    CAsymmSite site;
    EXPECT_EQ(site.SetLabel(label.c_str()), 1);
    return site;
}

// Every site is owned by the unit and found at its own index under its own label.
void ExpectConsistent(const CAsymmUnit& unit) {
    for (int i = 0; i < unit.GetNSites(); ++i) {
        EXPECT_EQ(unit.GetSite(i).GetOwner(), &unit) << i;
        EXPECT_EQ(unit.FindSite(unit.GetSite(i).GetLabel().c_str()), i) << i;
    }
}

TEST(AsymmUnit, LabelIndexAndOwnersFollowEveryChange) {
    CAsymmUnit unit;
    // Enough sites for the storage to move several times.
    for (int n = 1; n <= 100; ++n) ASSERT_EQ(unit.AddSite(Site("C" + std::to_string(n))), n - 1);
    ExpectConsistent(unit);
    EXPECT_EQ(unit.AddSite(Site("C57")), -1);
    EXPECT_EQ(unit.AddSite(CAsymmSite()), -1);  // no label

    // Relabelling through the site itself: refused for a label of another site (which needs the
    // owner pointer to have survived the moves), accepted for a new one.
    CAsymmSite& eleventh = unit.GetSite(10);
    EXPECT_EQ(eleventh.SetLabel("C12"), 0);
    EXPECT_EQ(eleventh.SetLabel("X"), 1);
    EXPECT_EQ(unit.FindSite("C11"), -1);
    EXPECT_EQ(unit.FindSite("X"), 10);

    ASSERT_EQ(unit.DeleteSite(0), 1);
    EXPECT_EQ(unit.DeleteSite(99), 0);
    EXPECT_EQ(unit.FindSite("C1"), -1);
    EXPECT_EQ(unit.FindSite("C2"), 0);
    EXPECT_EQ(unit.FindSite("X"), 9);
    ExpectConsistent(unit);
    EXPECT_EQ(unit.FindSite(nullptr), -1);
    EXPECT_EQ(unit.FindSiteW(u"C100"), 98);

    // A copy of a site is free-standing: no owner, so any label is free for it.
    CAsymmSite loose = unit.GetSite(0);
    EXPECT_EQ(loose.GetOwner(), nullptr);
    EXPECT_EQ(loose.SetLabel("C3"), 1);
    EXPECT_EQ(unit.GetSite(0).GetLabel(), "C2");

    // A copy of the unit owns its own sites; relabelling there leaves the original alone.
    CAsymmUnit copy(unit);
    ExpectConsistent(copy);
    ASSERT_EQ(copy.GetSite(0).SetLabel("Y"), 1);
    EXPECT_EQ(copy.FindSite("C2"), -1);
    EXPECT_EQ(unit.FindSite("C2"), 0);
    EXPECT_EQ(unit.FindSite("Y"), -1);
    unit = copy;
    ExpectConsistent(unit);
    EXPECT_EQ(unit.FindSite("Y"), 0);
}

TEST(AsymmUnit, GeneratedLabelsTakeTheSmallestFreeNumber) {
    CAsymmUnit unit;
    // "Fe01" and "Fe2a" occupy no number; "Fe" without one neither.
    for (const char* label : {"Fe1", "Fe01", "Fe2a", "Fe", "Fe3", "O2"}) ASSERT_GE(unit.AddSite(Site(label)), 0);
    struct Case {
        const char* type;
        const char* label;
    };
    const Case cases[] = {
        {"Fe", "Fe2"},   {"Fe3+", "Fe2"},                 // the charge is no part of the label
        {"57Fe", "Fe2"},                                  // nor the mass number
        {"O2-", "O1"},   {"Si", "Si1"},   {"Fe3+x", ""},  // something after the sign
        {"12", ""},                                       // no letters
        {nullptr, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(unit.GenerateLabel(c.type), c.label) << (c.type ? c.type : "null");
}

TEST(AsymmUnit, GeneratedLabelsTakeAgainANumberThatADeletionRelabellingOrCopyFreed) {
    CAsymmUnit unit;
    const auto addGenerated = [&unit](const char* type) {
        const std::string label = unit.GenerateLabel(type);
        EXPECT_GE(unit.AddSite(Site(label)), 0) << label;
        return label;
    };
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(addGenerated("O"), "O" + std::to_string(n));
    ASSERT_EQ(unit.DeleteSite(1), 1);  // O2
    EXPECT_EQ(addGenerated("O"), "O2");
    EXPECT_EQ(unit.GenerateLabel("O"), "O6");
    ASSERT_GE(unit.AddSite(Site("O6")), 0);  // taken by hand, not generated
    EXPECT_EQ(unit.GenerateLabel("O2-"), "O7");
    ASSERT_EQ(unit.GetSite(unit.FindSite("O3")).SetLabel("X"), 1);
    EXPECT_EQ(addGenerated("O"), "O3");

    CAsymmUnit small;
    ASSERT_GE(small.AddSite(Site("O1")), 0);
    unit = small;
    EXPECT_EQ(unit.GenerateLabel("O"), "O2");
    unit.DeleteAllSites();
    EXPECT_EQ(unit.GenerateLabel("O"), "O1");
    ExpectConsistent(unit);
}

}  // namespace

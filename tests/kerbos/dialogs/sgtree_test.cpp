// The chooser's tree as a plain structure: its shape, the sharing of setting nodes, the tags and
// the absorption of single children, over the whole settings table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kerbos/core/sgtable.h"
#include "kerbos/dialogs/sgtree.h"
#include "platform/notify/notify.h"

namespace {

using kerbos::dialogs::BuildSpaceGroupTree;
using kerbos::dialogs::SpaceGroupTreeNode;

// The node reached by following texts from the top, or null.
const SpaceGroupTreeNode* Find(const std::vector<SpaceGroupTreeNode>& tree, const std::vector<std::string>& path) {
    // `level` is the sibling list searched at this step and `node` the match from the step before.
    // An empty path never enters the loop, so it gives null.
    const std::vector<SpaceGroupTreeNode>* level = &tree;
    const SpaceGroupTreeNode* node = nullptr;
    for (const std::string& text : path) {
        node = nullptr;
        // Iterating by reference matters: the address kept is that of the node inside the tree, so
        // the result is valid only while the caller's tree lives. Were two siblings to share a
        // text, the later one would win.
        for (const SpaceGroupTreeNode& n : *level)
            if (n.text == text) node = &n;
        // Has to come before the descent, which dereferences the match.
        if (node == nullptr) return nullptr;
        level = &node->children;
    }
    return node;
}

// Keeps the sibling order, so comparing the result checks order as well as content. A leaf gives
// an empty list.
std::vector<std::string> Texts(const std::vector<SpaceGroupTreeNode>& nodes) {
    std::vector<std::string> texts;
    for (const SpaceGroupTreeNode& n : nodes) texts.push_back(n.text);
    return texts;
}

// Follows the first child down to a leaf, whatever the depth: from "P 21/c" through "unique b" to
// "cell choice 1".
int FirstLeafTag(const SpaceGroupTreeNode& node) {
    return node.children.empty() ? node.tag : FirstLeafTag(node.children.front());
}

// Visits every node; leaves are recorded with their path.
void Walk(const SpaceGroupTreeNode& node, std::vector<std::string>& path,
          std::map<int, std::vector<std::vector<std::string>>>& leaves, std::vector<std::string>& faults) {
    // One path vector serves the whole recursion. Each call pushes its text and pops it at the
    // end, so siblings start from their parent's path and the vector is empty again after a
    // top-level walk.
    path.push_back(node.text);
    if (node.children.empty()) {
        // Stores a copy of the path in a list per tag, so a row reached twice shows up as two
        // paths instead of overwriting the first.
        leaves[node.tag].push_back(path);
    } else {
        // A single child should have been absorbed by its parent, so an inner node has at least
        // two children.
        if (node.children.size() == 1) faults.push_back("one child under " + node.text);
        if (node.tag != FirstLeafTag(node)) faults.push_back("tag of " + node.text + " is not its first leaf's");
        for (const SpaceGroupTreeNode& child : node.children) Walk(child, path, leaves, faults);
    }
    path.pop_back();
}

TEST(SpaceGroupTree, CrystalSystemsInOrderWithOneNodePerGroup) {
    const auto tree = BuildSpaceGroupTree();
    EXPECT_EQ(Texts(tree), (std::vector<std::string>{"Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal",
                                                     "Trigonal", "Hexagonal", "Cubic"}));
    // The counts add up to 230, one node for each space group type.
    const int groups[] = {2, 13, 59, 68, 25, 27, 36};
    for (std::size_t i = 0; i < tree.size(); ++i) EXPECT_EQ(tree[i].children.size(), groups[i]) << tree[i].text;
    EXPECT_EQ(Texts(tree[0].children), (std::vector<std::string>{"P 1", "P -1"}));
    // The monoclinic groups start at number 3, so index 11 is group 14.
    EXPECT_EQ(tree[1].children[11].text, "P 21/c");
}

TEST(SpaceGroupTree, SettingNodesPerCrystalSystem) {
    const auto tree = BuildSpaceGroupTree();
    struct Case {
        std::vector<std::string> path;
        std::vector<std::string> children;
    };
    // An empty child list means that the group has become a leaf itself, its only setting having
    // been absorbed.
    const Case cases[] = {
        {{"Monoclinic", "P 2"}, {"unique b", "unique c", "unique a"}},
        {{"Monoclinic", "P 21/c"}, {"unique b", "unique c", "unique a"}},
        {{"Monoclinic", "P 21/c", "unique b"}, {"cell choice 1", "cell choice 2", "cell choice 3"}},
        {{"Monoclinic", "C 2/c"}, {"unique b", "unique -b", "unique c", "unique -c", "unique a", "unique -a"}},
        {{"Monoclinic", "C 2/c", "unique -b"}, {"cell choice 1", "cell choice 2", "cell choice 3"}},
        {{"Orthorhombic", "P 21 21 2"}, {"default 'abc'", "basis abc->cab", "basis abc->bca"}},
        {{"Orthorhombic", "P n n n"}, {"basis abc->1", "basis abc->2"}},
        {{"Orthorhombic", "P b a n"},
         {"basis abc->1", "basis abc->2", "basis abc->1cab", "basis abc->2cab", "basis abc->1bca", "basis abc->2bca"}},
        {{"Tetragonal", "P 4/n"}, {"origin choice 1", "origin choice 2"}},
        {{"Tetragonal", "P 4"}, {}},
        {{"Trigonal", "R 3"}, {"Hexagonal", "Rhombohedral"}},
        {{"Trigonal", "P 31 2 1"}, {}},
        {{"Hexagonal", "P 63/m m c"}, {}},
        {{"Cubic", "F d -3 m"}, {"origin choice 1", "origin choice 2"}},
        {{"Cubic", "F m -3 m"}, {}},
        {{"Triclinic", "P 1"}, {}},
    };
    for (const Case& c : cases) {
        const SpaceGroupTreeNode* node = Find(tree, c.path);
        ASSERT_NE(node, nullptr) << c.path.back();
        EXPECT_EQ(Texts(node->children), c.children) << c.path.back();
    }
}

TEST(SpaceGroupTree, LeavesAndAbsorbedNodesCarryTheirRows) {
    const auto tree = BuildSpaceGroupTree();
    struct Case {
        std::vector<std::string> path;
        const char* hall;
    };
    // The leading blank of a Hall symbol is part of the table's string and is compared too.
    const Case cases[] = {
        {{"Triclinic", "P 1"}, " P 1"},
        {{"Monoclinic", "P 21/c", "unique b", "cell choice 1"}, "-P 2ybc"},
        {{"Monoclinic", "P 21/c", "unique b", "cell choice 2"}, "-P 2yn"},
        {{"Monoclinic", "P 21/c", "unique c", "cell choice 3"}, "-P 2bc"},
        {{"Monoclinic", "C 2/c", "unique -a", "cell choice 2"}, "-B 2xbc"},
        {{"Orthorhombic", "P 2 2 2"}, " P 2 2"},
        {{"Orthorhombic", "P n n n", "basis abc->2"}, "-P 2ab 2bc"},
        {{"Trigonal", "R 3", "Rhombohedral"}, " P 3*"},
        {{"Trigonal", "P 31 2 1"}, " P 31 2\""},
        {{"Cubic", "F d -3 m", "origin choice 2"}, "-F 4vw 2vw 3"},
        {{"Cubic", "F m -3 m"}, "-F 4 2 3"},
    };
    for (const Case& c : cases) {
        const SpaceGroupTreeNode* node = Find(tree, c.path);
        ASSERT_NE(node, nullptr) << c.path.back();
        const T_TabSgName* row = SettingsRow(node->tag);
        ASSERT_NE(row, nullptr) << c.path.back();
        EXPECT_STREQ(row->HallSymbol, c.hall) << c.path.back();
    }
    // Inner nodes lead to their first setting.
    EXPECT_EQ(Find(tree, {"Orthorhombic"})->tag, Find(tree, {"Orthorhombic", "P 2 2 2"})->tag);
    // Here the tag comes up through two levels, the axis and the cell choice.
    EXPECT_EQ(Find(tree, {"Monoclinic", "P 21/c"})->tag,
              Find(tree, {"Monoclinic", "P 21/c", "unique b", "cell choice 1"})->tag);
}

TEST(SpaceGroupTree, EveryRowIsExactlyOneLeaf) {
    const auto tree = BuildSpaceGroupTree();
    std::map<int, std::vector<std::vector<std::string>>> leaves;
    std::vector<std::string> faults, path;
    for (const SpaceGroupTreeNode& system : tree) Walk(system, path, leaves, faults);
    // The message is evaluated only when the check fails, so `front()` is not called on an empty
    // vector.
    EXPECT_TRUE(faults.empty()) << faults.front();
    // The map's size counts distinct tags. Together with the range check and the single path per
    // tag below, it proves that no row is missing or repeated.
    ASSERT_EQ(leaves.size(), static_cast<std::size_t>(nTabSgName));
    for (const auto& [row, paths] : leaves) {
        ASSERT_GE(row, 0);
        ASSERT_LT(row, nTabSgName);
        EXPECT_EQ(paths.size(), 1u) << "row " << row;
        // The group node is the second step, named after the first row of the row's group.
        const T_TabSgName& r = *SettingsRow(row);
        // Steps back to the first row with the same group number, which relies on a group's rows
        // being adjacent. The test for 0 keeps the lookup from reaching row -1.
        int first = row;
        while (first > 0 && SettingsRow(first - 1)->SgNumber == r.SgNumber) --first;
        ASSERT_GE(paths.front().size(), 2u);
        EXPECT_EQ(paths.front()[1], kerbos::dialogs::FirstLabelText(*SettingsRow(first))) << r.HallSymbol;
    }
}

TEST(SpaceGroupTree, ARowOutsideTheGroupNumbersIsLeftOut) {
    std::vector<std::string> notices;
    // The handler writes to `notices` by reference, so the vector is declared first and outlives
    // it.
    const platform::ScopedNotifyHandler record([&](const std::string& caption, const std::string& text,
                                                   platform::NotifyIcon) { notices.push_back(caption + ": " + text); });
    // The bad row, numbered just past 230, stands in the middle so that the row after it shows
    // whether building goes on.
    const T_TabSgName rows[] = {
        {" P 1", 1, "", "P_1"},
        {" P 9", 231, "", "P_9"},
        {"-P 1", 2, "", "P_-1"},
    };
    const auto tree = BuildSpaceGroupTree(rows, 3);
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(Texts(tree[0].children), (std::vector<std::string>{"P 1", "P -1"}));
    // The tag is the index in the given table, 2 and not 1: the row left out still counts.
    EXPECT_EQ(tree[0].children[1].tag, 2);
    // One bad row gives exactly one notice.
    EXPECT_EQ(notices, std::vector<std::string>{"Symmetry: Internal error. Please report to the author."});
}

}  // namespace

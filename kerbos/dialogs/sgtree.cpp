#include "kerbos/dialogs/sgtree.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kerbos/core/librarymessage.h"
#include "kerbos/core/sgtable.h"

namespace kerbos::dialogs {

namespace {

// A node under construction. Nodes with the same key under one parent are one node, except
// nodes marked unshared (the orthorhombic settings), which are always new.
struct BuildNode {
    std::string text;
    std::string key;
    int tag = -1;
    std::vector<BuildNode> children;
};

const char* const kSystemNames[] = {"Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal",
                                    "Trigonal",  "Hexagonal",  "Cubic"};

// Crystal system 1..7 of a space-group number, 0 outside 1..230.
int CrystalSystemOf(int number) {
    if (number < 1) return 0;
    if (number <= 2) return 1;
    if (number <= 15) return 2;
    if (number <= 74) return 3;
    if (number <= 142) return 4;
    if (number <= 167) return 5;
    if (number <= 194) return 6;
    if (number <= 230) return 7;
    return 0;
}

BuildNode& Child(BuildNode& parent, const std::string& text, const std::string& key, bool shared = true) {
    if (shared) {
        for (BuildNode& child : parent.children)
            if (child.key == key) return child;
    }
    parent.children.push_back(BuildNode{text, key, -1, {}});
    return parent.children.back();
}

BuildNode& Child(BuildNode& parent, const std::string& text) { return Child(parent, text, text); }

std::string Format(const char* format, int value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The value of a code that is a whole number ("1", "2"), else 0.
int CodeNumber(const char* code) {
    if (*code == '\0') return 0;
    char* end = nullptr;
    const long value = std::strtol(code, &end, 10);
    return *end == '\0' ? static_cast<int>(value) : 0;
}

// Setting nodes of one row under its space-group node; returns the node the row ends at.
BuildNode* SettingNodes(BuildNode& group, int system, const char* code) {
    switch (system) {
        case 2: {  // monoclinic: unique axis, then cell choice
            if (*code == '\0') return &Child(group, "default");
            std::string axis;
            const char* p = code;
            if (*p == '-') axis += *p++;
            if (std::isalpha(static_cast<unsigned char>(*p))) axis += *p++;
            BuildNode& axisNode = Child(group, "unique " + axis);
            if (std::isdigit(static_cast<unsigned char>(*p)))
                return &Child(axisNode, Format("cell choice %d", *p - '0'));
            return &axisNode;
        }
        case 3: {  // orthorhombic: one node per row
            const std::string text = *code == '\0' ? std::string("default 'abc'") : "basis abc->" + std::string(code);
            return &Child(group, text, text, false);
        }
        case 4: {  // tetragonal: origin choice only
            const int origin = CodeNumber(code);
            if (origin == 0) return &group;
            return &Child(group, Format("origin choice %d", origin));
        }
        case 5:  // trigonal: the axes
            return &Child(group, std::strcmp(code, "H") == 0 ? "Hexagonal" : "Rhombohedral");
        case 7:  // cubic
            if (*code == '\0') return &Child(group, "default");
            return &Child(group, Format("origin choice %d", CodeNumber(code)));
        default:  // triclinic, hexagonal
            return &group;
    }
}

// Tags every node with children with the tag of its first leaf; returns that tag.
int TagFirstLeaves(BuildNode& node) {
    if (node.children.empty()) return node.tag;
    int first = -1;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const int tag = TagFirstLeaves(node.children[i]);
        if (i == 0) first = tag;
    }
    node.tag = first;
    return first;
}

// A node with exactly one child takes the child's place: the child goes, its tag and any
// children of its own come up.
void AbsorbSingleChildren(BuildNode& node) {
    for (BuildNode& child : node.children) AbsorbSingleChildren(child);
    while (node.children.size() == 1) {
        BuildNode only = std::move(node.children.front());
        node.tag = only.tag;
        node.children = std::move(only.children);
    }
}

SpaceGroupTreeNode Finish(BuildNode&& node) {
    SpaceGroupTreeNode out{std::move(node.text), node.tag, {}};
    out.children.reserve(node.children.size());
    for (BuildNode& child : node.children) out.children.push_back(Finish(std::move(child)));
    return out;
}

}  // namespace

std::string FirstLabelText(const T_TabSgName& row) {
    std::string label = row.SgLabels;
    if (const std::size_t end = label.find(" = "); end != std::string::npos) label.resize(end);
    for (char& c : label)
        if (c == '_') c = ' ';
    return label;
}

std::vector<SpaceGroupTreeNode> BuildSpaceGroupTree(const T_TabSgName* rows, int nRows) {
    BuildNode root;
    bool reported = false;
    for (int i = 0; i < nRows; ++i) {
        const T_TabSgName& row = rows[i];
        const int system = CrystalSystemOf(row.SgNumber);
        if (system == 0) {
            if (!reported)
                LibraryMessage("Symmetry", "Internal error. Please report to the author.",
                               platform::NotifyIcon::Warning);
            reported = true;
            continue;
        }
        BuildNode& systemNode = Child(root, kSystemNames[system - 1]);
        BuildNode& group = Child(systemNode, FirstLabelText(row), Format("#%d", row.SgNumber));
        BuildNode* leaf = SettingNodes(group, system, row.Extension);
        leaf->tag = i;
    }
    for (BuildNode& system : root.children) {
        TagFirstLeaves(system);
        AbsorbSingleChildren(system);
    }
    std::vector<SpaceGroupTreeNode> tree;
    tree.reserve(root.children.size());
    for (BuildNode& system : root.children) tree.push_back(Finish(std::move(system)));
    return tree;
}

std::vector<SpaceGroupTreeNode> BuildSpaceGroupTree() { return BuildSpaceGroupTree(SettingsTable(), nTabSgName); }

}  // namespace kerbos::dialogs

// The tree of the space-group chooser, built from the settings table without any widget.
//
// Top level: the crystal systems in the order Triclinic, Monoclinic, Orthorhombic, Tetragonal,
// Trigonal, Hexagonal, Cubic (each present once a row of it is met). Below each: one node per
// space-group number, titled with the first Hermann-Mauguin label of its first row ('_' read as
// a blank). Below those: the setting nodes of the crystal system (unique axis and cell choice,
// basis, origin choice, hexagonal or rhombohedral axes).
//
// Tags are 0-based settings-table row indices. A leaf carries the row it stands for; a node with
// children carries the row of its first leaf (depth first). A node that would have exactly one
// child has absorbed it, so a group with one setting is a leaf at the space-group level.
#ifndef KERBOS_DIALOGS_SGTREE_H
#define KERBOS_DIALOGS_SGTREE_H

#include <string>
#include <vector>

#include "kerbos/core/sgtypes.h"

namespace kerbos::dialogs {

struct SpaceGroupTreeNode {
    std::string text;
    int tag = -1;
    std::vector<SpaceGroupTreeNode> children;
};

// The crystal-system nodes for the rows 0..nRows-1 of a table in the settings table's order. A
// row numbered outside 1..230 is left out with the warning "Internal error. Please report to the
// author." (caption "Symmetry").
std::vector<SpaceGroupTreeNode> BuildSpaceGroupTree(const T_TabSgName* rows, int nRows);

// The same for the library's own table.
std::vector<SpaceGroupTreeNode> BuildSpaceGroupTree();

// Text of the space-group node: the first label, underscores as blanks ('P 21/c').
std::string FirstLabelText(const T_TabSgName& row);

}  // namespace kerbos::dialogs

#endif

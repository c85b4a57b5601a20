// The "Multiple Crystals" dialog: which data block of a CIF file with several crystals to read.
//
// Object names: "blockList" (columns "data block", "formula", "cell", "space group": blocks
// named alike are told apart by the others; the first block selected), "okButton",
// "cancelButton".
#ifndef KERBOS_DIALOGS_CIFBLOCKDIALOG_H
#define KERBOS_DIALOGS_CIFBLOCKDIALOG_H

#include <QDialog>

#include "kerbos/structure/cifreader.h"

#include <string>
#include <vector>

class QTreeWidget;

namespace kerbos::dialogs {

class CifBlockDialog : public QDialog {
    Q_OBJECT

public:
    explicit CifBlockDialog(const std::vector<std::string>& names, QWidget* parent = nullptr);
    explicit CifBlockDialog(const std::vector<cif::CifBlockSummary>& blocks, QWidget* parent = nullptr);

    // Index of the selected name, or -1 when none is selected.
    int chosenIndex() const;

private:
    void Build(const std::vector<cif::CifBlockSummary>& blocks);

    QTreeWidget* m_List = nullptr;
};

// Runs the dialog modally: the index of the chosen block, or -1 for Cancel or OK with nothing
// selected. The rows show the summaries of the blocks being chosen (cif::BlocksBeingChosen)
// when they are those of `names`, else the names alone.
int ChooseCifBlock(const std::vector<std::string>& names, QWidget* parent);

}  // namespace kerbos::dialogs

#endif

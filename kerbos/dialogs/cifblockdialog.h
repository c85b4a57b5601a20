// The "Multiple Crystals" dialog: which data block of a CIF file with several crystals to read.
//
// Object names: "blockList" (one column headed "data block", the first name selected),
// "okButton", "cancelButton".
#ifndef KERBOS_DIALOGS_CIFBLOCKDIALOG_H
#define KERBOS_DIALOGS_CIFBLOCKDIALOG_H

#include <QDialog>

#include <string>
#include <vector>

class QTreeWidget;

namespace kerbos::dialogs {

class CifBlockDialog : public QDialog {
    Q_OBJECT

public:
    explicit CifBlockDialog(const std::vector<std::string>& names, QWidget* parent = nullptr);

    // Index of the selected name, or -1 when none is selected.
    int chosenIndex() const;

private:
    QTreeWidget* m_List = nullptr;
};

// Runs the dialog modally: the index of the chosen block, or -1 for Cancel or OK with nothing
// selected.
int ChooseCifBlock(const std::vector<std::string>& names, QWidget* parent);

}  // namespace kerbos::dialogs

#endif

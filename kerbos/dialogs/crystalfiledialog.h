// The open and save dialogs through which Import and Export ask for a file when they are given
// an empty path (kerbos::FileDialogHook): the registry's filters and the remembered folder.
#ifndef KERBOS_DIALOGS_CRYSTALFILEDIALOG_H
#define KERBOS_DIALOGS_CRYSTALFILEDIALOG_H

#include <QString>
#include <QStringList>

#include <string>

#include "kerbos/structure/fileformatregistry.h"

class QWidget;

namespace kerbos::dialogs {

// The registry's pipe-form filter ("All Files (*.*)|*.*|CIF File (*.CIF)|*.CIF||") as Qt name
// filters: each description with its patterns, "*.*" standing for every file and each
// extension matched in either case ("All Files (*)", "CIF File (*.CIF *.cif)").
QStringList NameFilters(const std::string& pipeFilter);

// Runs the dialog modally (an existing file to open; a file to save, asking before one is
// overwritten) and returns the chosen path, empty when cancelled.
std::string AskForCrystalFile(const std::string& title, const std::string& pipeFilter, const std::string& folder,
                              FileDialogKind kind, QWidget* parent);

}  // namespace kerbos::dialogs

#endif

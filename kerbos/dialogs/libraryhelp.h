// The library's help book ("kerbos"), found next to the library's own binary.
//
// Topics are paths inside the book, such as "htm/symmetry.htm".
#ifndef KERBOS_DIALOGS_LIBRARYHELP_H
#define KERBOS_DIALOGS_LIBRARYHELP_H

#include <QString>

class QWidget;

namespace kerbos::dialogs {

// Directory of the binary that holds the library's dialogs (libkerbos, or a program they are
// linked into).
QString LibraryBinaryDir();

// The book's directory (platform::ui::FindHelpBook("kerbos", LibraryBinaryDir())); empty when
// it is not installed.
QString LibraryHelpBook();

// Opens a topic of the book in the help window.
void ShowLibraryHelp(QWidget* parent, const QString& topic);

}  // namespace kerbos::dialogs

#endif

// The file chooser of a VRML export: "Save to VRML", the desktop's own save dialog where it
// has one, showing VRML files.
//
// Conventions: a name chosen without an extension gets ".wrl"; an empty result means the person
// cancelled. The dialog's objectName is "VrmlSaveDialog".
#ifndef KERBOS_DIALOGS_VRMLSAVEDIALOG_H
#define KERBOS_DIALOGS_VRMLSAVEDIALOG_H

#include <QString>

class QWidget;

namespace kerbos::dialogs {

// "VRML Format (*.WRL)"; Qt's own dialog matches the pattern in either case.
extern const char* const kVrmlFilter;

// The path with ".wrl" added when its file name has no extension; an empty path stays empty.
QString WithVrmlSuffix(const QString& path);

// Asks for the file to write; empty when cancelled.
QString ChooseVrmlSavePath(QWidget* parent);

}  // namespace kerbos::dialogs

#endif

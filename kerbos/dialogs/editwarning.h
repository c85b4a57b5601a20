// The warnings of the library's editing dialogs: a message box with the warning icon, owned by
// the dialog, captioned "Kerbos".
#ifndef KERBOS_DIALOGS_EDITWARNING_H
#define KERBOS_DIALOGS_EDITWARNING_H

class QWidget;

namespace kerbos::dialogs {

void ShowEditWarning(QWidget* owner, const char* text);

}  // namespace kerbos::dialogs

#endif

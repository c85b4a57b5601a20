/*
 * Decodes the text as UTF-8 and passes it to the platform's message box as a warning.
 */
#include "kerbos/dialogs/editwarning.h"

#include <QString>

#include "platform/ui/messagebox.h"

namespace kerbos::dialogs {

void ShowEditWarning(QWidget* owner, const char* text) {
    platform::ui::ShowMessage(owner, QStringLiteral("Kerbos"), QString::fromUtf8(text), platform::NotifyIcon::Warning);
}

}  // namespace kerbos::dialogs

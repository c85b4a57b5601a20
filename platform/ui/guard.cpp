/*
 * Turns a caught exception into an error message box, reading its text as UTF-8.
 */
#include "platform/ui/guard.h"

#include "platform/ui/messagebox.h"

#include <QGuiApplication>

namespace platform::ui {

void ShowException(QWidget* parent, const std::exception& e) {
    ShowMessage(parent, ApplicationCaption(), QString::fromUtf8(e.what()), platform::NotifyIcon::Error);
}

}  // namespace platform::ui

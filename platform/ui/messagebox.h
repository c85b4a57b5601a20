// Message boxes of the desktop hosts: the program's own notices and the library's warnings.
//
// A message box is modal, has one OK button and, when `parent` is null, no owner window. Its
// objectName is "MessageBox" so that tests can find it. The question before unsaved work is
// dropped is a box of its own (AskToSaveChanges).
#ifndef PLATFORM_UI_MESSAGEBOX_H
#define PLATFORM_UI_MESSAGEBOX_H

#include <QString>

#include "platform/notify/notify.h"
#include "platform/platform_ui_export.h"

class QWidget;

namespace platform::ui {

// True while a widget application (QApplication) runs; dialogs are shown only then.
PLATFORM_UI_API bool HaveGuiApplication();

PLATFORM_UI_API void ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                                 platform::NotifyIcon icon = platform::NotifyIcon::None);

// The answers to AskToSaveChanges.
enum class SaveChangesAnswer { Save, Discard, Cancel };

// Asks whether to save unsaved changes before they are dropped: a modal question box (objectName
// "SaveChangesBox") with the buttons Save (the default), Discard and Cancel; Escape and closing
// the box answer Cancel.
PLATFORM_UI_API SaveChangesAnswer AskToSaveChanges(QWidget* parent, const QString& caption, const QString& text);

// The caption of the program's own message boxes and of its error handler: the program's name.
// Kept apart from Qt's application display name, which desktop window systems append to every
// window title ("Cell Parameters - Girovan") and would change the program's captions. Defaults
// to the application name.
PLATFORM_UI_API void SetApplicationCaption(const QString& caption);
PLATFORM_UI_API QString ApplicationCaption();

// Routes platform::Notify to ShowMessage(nullptr, caption, text, icon) while a QApplication
// exists; without one the notice goes to stderr as before.
PLATFORM_UI_API void InstallMessageBoxNotifyHandler();

}  // namespace platform::ui

#endif

// The help window: a browser of the HTML help books shipped with the program and the library.
//
// A help book is a directory of HTML topics with a contents page (contents.html or index.htm).
// There is one help window per process, a top-level window with Back, Forward and Contents
// (objectName "HelpWindow"); showing a topic raises it. Shown while a modal dialog runs, it goes
// with that dialog (kept above it and not blocked by it) until the dialog closes.
#ifndef PLATFORM_UI_HELP_H
#define PLATFORM_UI_HELP_H

#include <QString>
#include <QUrl>

#include "platform/platform_ui_export.h"

class QWidget;

namespace platform::ui {

// Shows an HTML file, scrolled to `anchor` when one is given. A file that does not exist gives
// the message "Help topic not found: <path>" (caption "Help") and no window.
PLATFORM_UI_API void ShowHelpFile(QWidget* parent, const QString& htmlFile, const QString& anchor = {});

// The help window, or nullptr until a topic has been shown.
PLATFORM_UI_API QWidget* HelpWindow();
// The page the help window shows (empty before the first topic).
PLATFORM_UI_API QUrl CurrentHelpSource();

// The directory of a help book: $KERBOS_HELP_DIR/<bookName> when that exists, else
// <nearBinaryDir>/help/<bookName>, else <nearBinaryDir>/../share/<bookName>/help; empty when
// none of them exists.
PLATFORM_UI_API QString FindHelpBook(const QString& bookName, const QString& nearBinaryDir);

}  // namespace platform::ui

#endif

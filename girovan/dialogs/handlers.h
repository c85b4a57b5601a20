// What every dialog handler shares: the error guard, the program's notices and the text of the
// description's fields.
#ifndef GIROVAN_DIALOGS_HANDLERS_H
#define GIROVAN_DIALOGS_HANDLERS_H

#include "girovan/dialogs/dialoghost.h"

#include <QString>

#include <exception>
#include <string>
#include <utility>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace girovan {

// Runs a handler body; an exception ends it and goes to the application's default error
// handler. Whatever the body stored before the exception stays stored.
template <class F>
void RunHandler(DialogHost& host, F&& body) {
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        host.ShowError(e);
    }
}

// One of the program's own notices: a modal message box with an OK button, captioned with the
// application's name.
void ShowNotice(QWidget* parent, const QString& text);

// A push button of `owner` with the form's control name, appended to a row of buttons.
QPushButton* AddDialogButton(QWidget* owner, QBoxLayout* row, const char* name, const char* text);

// Text of the description (UTF-8) and of the widgets.
inline QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// The UTF-8 text of `text`, cut to at most `maxBytes` bytes at a character boundary, so that a
// field of the description with a maximum length never holds a broken character.
std::string CutToField(const QString& text, std::size_t maxBytes);

}  // namespace girovan

#endif

// The default error handler of the desktop program: an error raised inside a command handler is
// shown as a message box with the error's text and the command stops there; the program goes on.
#ifndef PLATFORM_UI_GUARD_H
#define PLATFORM_UI_GUARD_H

#include <exception>
#include <utility>

#include "platform/platform_ui_export.h"

class QWidget;

namespace platform::ui {

// A message box with the program's caption (ApplicationCaption), the error icon and e.what().
PLATFORM_UI_API void ShowException(QWidget* parent, const std::exception& e);

// Runs a command handler; an exception ends it and is shown by ShowException.
template <class F>
void RunGuarded(QWidget* parent, F&& body) {
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        ShowException(parent, e);
    }
}

}  // namespace platform::ui

#endif

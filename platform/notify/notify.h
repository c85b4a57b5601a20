// The one place through which the library shows its warnings to a person.
//
// A desktop host installs a handler that shows a message box (caption, icon, no owner window);
// a command-line host prints to stderr (the default); tests install a handler that records.
// The handler lives in libkplatform, so the component library and its host share it.
#ifndef PLATFORM_NOTIFY_NOTIFY_H
#define PLATFORM_NOTIFY_NOTIFY_H

#include <functional>
#include <string>

#include "platform/platform_export.h"

namespace platform {

// None: a plain box with text and an OK button only.
enum class NotifyIcon { None, Information, Warning, Error };

using NotifyHandler = std::function<void(const std::string& caption, const std::string& text, NotifyIcon icon)>;

// Shows text under caption through the installed handler.
PLATFORM_API void Notify(const std::string& caption, const std::string& text, NotifyIcon icon = NotifyIcon::Warning);

// Installs a handler and returns the previous one. An empty handler restores the default,
// which writes "caption: text" to stderr.
PLATFORM_API NotifyHandler SetNotifyHandler(NotifyHandler handler);

// Installs a handler for the lifetime of the guard, then puts the previous one back.
class ScopedNotifyHandler {
public:
    explicit ScopedNotifyHandler(NotifyHandler handler) : m_previous(SetNotifyHandler(std::move(handler))) {}
    ~ScopedNotifyHandler() { SetNotifyHandler(std::move(m_previous)); }
    ScopedNotifyHandler(const ScopedNotifyHandler&) = delete;
    ScopedNotifyHandler& operator=(const ScopedNotifyHandler&) = delete;

private:
    NotifyHandler m_previous;
};

}  // namespace platform

#endif

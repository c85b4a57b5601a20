// The library's own messages to a person: the few warnings of the symmetry object, the CIF
// reader and writer, the format registry, registration and the radiation settings.
//
// They go to the handler that the library's dialogs module installs (a message box without an
// owner window while a widget application runs). When no handler is installed, or the handler
// reports that it could not show the message, the message goes to platform::Notify, whose
// handler belongs to the host (stderr for command-line hosts, a recorder in tests).
#ifndef KERBOS_CORE_LIBRARYMESSAGE_H
#define KERBOS_CORE_LIBRARYMESSAGE_H

#include <functional>
#include <string>

#include "kerbos/kerbos_export.h"
#include "platform/notify/notify.h"

namespace kerbos {

// Returns true when the message was shown; false hands it on to platform::Notify.
using LibraryMessageHandler =
    std::function<bool(const std::string& caption, const std::string& text, platform::NotifyIcon icon)>;

// Shows one message: through the installed handler, else through platform::Notify.
KERBOS_API void LibraryMessage(const std::string& caption, const std::string& text,
                               platform::NotifyIcon icon = platform::NotifyIcon::Warning);

// Installs a handler (an empty one removes it) and returns the previous one.
KERBOS_API LibraryMessageHandler SetLibraryMessageHandler(LibraryMessageHandler handler);

}  // namespace kerbos

#endif

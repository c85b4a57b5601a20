#include "kerbos/core/librarymessage.h"

#include <mutex>
#include <utility>

namespace kerbos {

namespace {

std::mutex& HandlerMutex() {
    static std::mutex mutex;
    return mutex;
}

LibraryMessageHandler& CurrentHandler() {
    static LibraryMessageHandler handler;
    return handler;
}

}  // namespace

void LibraryMessage(const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
    LibraryMessageHandler handler;
    {
        std::lock_guard<std::mutex> lock(HandlerMutex());
        handler = CurrentHandler();
    }
    // The handler runs unlocked: a message box spins an event loop that may show another one.
    if (handler && handler(caption, text, icon)) return;
    platform::Notify(caption, text, icon);
}

LibraryMessageHandler SetLibraryMessageHandler(LibraryMessageHandler handler) {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    return std::exchange(CurrentHandler(), std::move(handler));
}

}  // namespace kerbos

#include "platform/notify/notify.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

void DefaultHandler(const std::string& caption, const std::string& text, NotifyIcon) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}

NotifyHandler& CurrentHandler() {
    static NotifyHandler handler = DefaultHandler;
    return handler;
}

}  // namespace

void Notify(const std::string& caption, const std::string& text, NotifyIcon icon) {
    NotifyHandler handler;
    {
        std::lock_guard<std::mutex> lock(HandlerMutex());
        handler = CurrentHandler();
    }
    handler(caption, text, icon);
}

NotifyHandler SetNotifyHandler(NotifyHandler handler) {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    NotifyHandler previous = std::move(CurrentHandler());
    CurrentHandler() = handler ? std::move(handler) : NotifyHandler(DefaultHandler);
    return previous;
}

}  // namespace platform

#include "kerbos/core/sgerror.h"

#include <string>

namespace {

// One slot per thread; has_message distinguishes an empty message from no message.
struct ErrorSlot {
    bool has_message = false;
    std::string message;
};

ErrorSlot& Slot() {
    thread_local ErrorSlot slot;
    return slot;
}

}  // namespace

const char* GetSgError() {
    const ErrorSlot& slot = Slot();
    return slot.has_message ? slot.message.c_str() : nullptr;
}

int SetSgError(const char* msg) {
    ErrorSlot& slot = Slot();
    if (!slot.has_message) {
        slot.has_message = true;
        slot.message = msg ? msg : "";
    }
    return -1;
}

void ClearSgError() {
    ErrorSlot& slot = Slot();
    slot.has_message = false;
    slot.message.clear();
}

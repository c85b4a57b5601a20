#include "kerbos/core/sgerror.h"

#include <cstring>

namespace {

// One slot per thread. A plain character buffer, not a std::string: a thread-local object with a
// destructor would pin the library in memory for the thread's lifetime, so that it could never
// be unloaded after its last object is released. The longest message (the Hall-symbol mismatch
// with two symbols of at most 39 characters) fits with room to spare.
struct ErrorSlot {
    bool has_message;
    char message[256];
};

ErrorSlot& Slot() {
    thread_local ErrorSlot slot{};
    return slot;
}

}  // namespace

const char* GetSgError() {
    const ErrorSlot& slot = Slot();
    return slot.has_message ? slot.message : nullptr;
}

int SetSgError(const char* msg) {
    ErrorSlot& slot = Slot();
    if (!slot.has_message) {
        slot.has_message = true;
        std::strncpy(slot.message, msg ? msg : "", sizeof slot.message - 1);
        slot.message[sizeof slot.message - 1] = '\0';
    }
    return -1;
}

void ClearSgError() {
    ErrorSlot& slot = Slot();
    slot.has_message = false;
    slot.message[0] = '\0';
}

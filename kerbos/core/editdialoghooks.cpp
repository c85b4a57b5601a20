#include "kerbos/core/editdialoghooks.h"

#include <mutex>
#include <utility>

namespace kerbos {

namespace {

std::mutex& HooksMutex() {
    static std::mutex mutex;
    return mutex;
}

EditDialogHooks& CurrentHooks() {
    static EditDialogHooks hooks;
    return hooks;
}

}  // namespace

EditDialogHooks SetEditDialogHooks(EditDialogHooks hooks) {
    std::lock_guard<std::mutex> lock(HooksMutex());
    return std::exchange(CurrentHooks(), std::move(hooks));
}

EditDialogHooks GetEditDialogHooks() {
    std::lock_guard<std::mutex> lock(HooksMutex());
    return CurrentHooks();
}

}  // namespace kerbos

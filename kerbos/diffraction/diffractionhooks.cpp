#include "kerbos/diffraction/diffractionhooks.h"

#include "kerbos/diffraction/radiation.h"

namespace kerbos {

namespace {

DiffractionHooks& Hooks() {
    static DiffractionHooks hooks;
    return hooks;
}

}  // namespace

DiffractionHooks SetDiffractionHooks(DiffractionHooks hooks) { return std::exchange(Hooks(), std::move(hooks)); }

const DiffractionHooks& GetDiffractionHooks() { return Hooks(); }

}  // namespace kerbos

long CRadiation::ShowDialog() {
    const auto& dialog = kerbos::GetDiffractionHooks().radiationDialog;
    return dialog ? dialog(*this) : 0;
}

/*
 * Holds the one set of hooks in a function-local static, empty until installed and replaced whole.
 */
#include "kerbos/model/modelhooks.h"

namespace kerbos {

namespace {

ModelHooks& Hooks() {
    static ModelHooks hooks;
    return hooks;
}

}  // namespace

ModelHooks SetModelHooks(ModelHooks hooks) { return std::exchange(Hooks(), std::move(hooks)); }

const ModelHooks& GetModelHooks() { return Hooks(); }

}  // namespace kerbos

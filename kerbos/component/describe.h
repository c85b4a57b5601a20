// The parameters of the interface descriptions each class contributes to the type library.
#ifndef KERBOS_COMPONENT_DESCRIBE_H
#define KERBOS_COMPONENT_DESCRIBE_H

#include "platform/com/typelib.h"

namespace kerbos::component {

inline platform::com::ParamInfo In(const char* name, VARTYPE type) {
    return {name, type, platform::com::ParamDirection::In};
}
inline platform::com::ParamInfo Out(const char* name, VARTYPE type) {
    return {name, type, platform::com::ParamDirection::Out};
}
inline platform::com::ParamInfo Ret(const char* name, VARTYPE type) {
    return {name, type, platform::com::ParamDirection::Retval};
}

}  // namespace kerbos::component

#endif

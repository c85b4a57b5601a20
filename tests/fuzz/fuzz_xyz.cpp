// Coordinate triplets from arbitrary bytes. An accepted operation must survive formatting and
// parsing again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kerbos/core/sgengine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
    T_RTMx op;
    if (ParseXyzOperator(text.c_str(), op, STBF) == 0) {
        const char* xyz = RTMx2XYZ(op, CRBF, STBF, 0, 0, 1, ", ", nullptr, 0);
        if (!xyz) __builtin_trap();
        T_RTMx again;
        if (ParseXyzOperator(xyz, again, STBF) != 0 || std::memcmp(&op, &again, sizeof op) != 0) __builtin_trap();
    }
    if (GetSgError()) __builtin_trap();  // neither function leaves a message for valid input
    return 0;
}

// Feeds arbitrary text to the atom-type parser: SetType in both modes, IsTypeValid and the
// UTF-16 forms (the input's bytes read as char16_t pairs). Every result must be one of the
// documented codes, a rejected type must leave the previous one, and a type that was set must
// read back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kerbos/core/atominfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
    std::u16string wide(size / 2, u'\0');
    if (!wide.empty()) std::memcpy(wide.data(), data, wide.size() * sizeof(char16_t));

    for (int strict = 0; strict <= 1; ++strict) {
        CAtomInfo atom("Cu");
        const int result = atom.SetType(text.c_str(), strict);
        if (result < 1 || result > 3 || (strict && result == 2)) std::abort();
        if (result == 3 && atom.GetType() != "Cu") std::abort();
        if (atom.GetElementSymbol().empty()) std::abort();
        // A type that was set reads back as itself.
        const std::string type = atom.GetType();
        CAtomInfo again;
        if (result != 3 && (again.SetType(type.c_str(), 1) != 1 || again.GetType() != type)) std::abort();

        CAtomInfo wideAtom("Cu");
        const int wideResult = wideAtom.SetTypeW(wide.c_str(), strict);
        if (wideResult < 1 || wideResult > 3) std::abort();
        (void)wideAtom.GetTypeW();
    }
    if (CAtomInfo::IsTypeValid(text.c_str()) > 1) std::abort();
    if (CAtomInfo::IsTypeValidW(wide.c_str()) > 1) std::abort();
    return 0;
}

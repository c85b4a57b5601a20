// Space-group symbol lookup over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kerbos/core/sgerror.h"
#include "kerbos/core/sgtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(size + 1, '\0');
    if (size) std::memcpy(text.data(), data, size);
    const T_TabSgName* row = FindSettingEntry(text.data(), 'A');
    if (row && SettingsRowIndex(row) < 0) __builtin_trap();
    ClearSgError();
    return 0;
}

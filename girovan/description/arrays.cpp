#include "girovan/description/arrays.h"

namespace girovan::detail {

void ThrowIndexError(const char* array, const char* part, long index, long extent) {
    std::string text = "Index " + std::to_string(index) + " out of range for " + array;
    if (part) text += std::string(" ") + part;
    text += extent > 0 ? " (0.." + std::to_string(extent - 1) + ")" : std::string(" (empty)");
    throw RangeError(text);
}

}  // namespace girovan::detail

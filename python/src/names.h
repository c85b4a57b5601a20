// Member names as late binding matches them: without regard to (ASCII) case, as
// GetIDsOfNames does.
#ifndef PYTHON_SRC_NAMES_H
#define PYTHON_SRC_NAMES_H

#include <string_view>

namespace kerbos::python {

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (lower(a[k]) != lower(b[k])) return false;
    return true;
}

}  // namespace kerbos::python

#endif

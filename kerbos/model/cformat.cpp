#include "kerbos/model/cformat.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kerbos::model {
namespace {

// The C locale as an object of its own, made once; the thread's locale is switched to it only
// for the duration of one call, so neither the global locale nor other threads see it.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

class InCLocale {
public:
    InCLocale() : m_Previous(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
    ~InCLocale() {
        if (m_Previous) uselocale(m_Previous);
    }
    InCLocale(const InCLocale&) = delete;
    InCLocale& operator=(const InCLocale&) = delete;

private:
    locale_t m_Previous;
};

}  // namespace

std::string CFormat(const char* format, ...) {
    const InCLocale c;
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

int CScanNumbers(const std::string& text, double* values, int count) {
    const InCLocale c;
    const char* p = text.c_str();
    int read = 0;
    while (read < count) {
        char* end = nullptr;
        const double value = std::strtod(p, &end);
        if (end == p) break;
        values[read++] = value;
        p = end;
    }
    return read;
}

std::string VrmlEscaped(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char ch : text) {
        if (ch == '"' || ch == '\\') escaped += '\\';
        escaped += ch;
    }
    return escaped;
}

}  // namespace kerbos::model

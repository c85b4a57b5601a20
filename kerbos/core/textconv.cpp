/*
 * Forwards conversions to the platform converter; only the pointer overload tests its argument,
 * since a view cannot be built from null.
 */
#include "kerbos/core/textconv.h"

#include "platform/text/utf.h"

std::string Utf16ToUtf8(std::u16string_view text) { return platform::text::Utf16ToUtf8(text); }

std::u16string Utf8ToUtf16(std::string_view text) { return platform::text::Utf8ToUtf16(text); }

std::string Utf16ToUtf8(const char16_t* text) {
    return text ? platform::text::Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

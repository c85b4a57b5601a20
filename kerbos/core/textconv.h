// Conversion between the narrow text of the library (UTF-8, the system code page here) and the
// wide text of the W twins (UTF-16 in char16_t): the platform's converter (platform/text/utf.h,
// which states how malformed input becomes U+FFFD) under the library's names. A null pointer
// converts to an empty string.
#ifndef KERBOS_CORE_TEXTCONV_H
#define KERBOS_CORE_TEXTCONV_H

#include <string>
#include <string_view>

#include "kerbos/kerbos_export.h"

KERBOS_API std::string Utf16ToUtf8(std::u16string_view text);
KERBOS_API std::u16string Utf8ToUtf16(std::string_view text);
KERBOS_API std::string Utf16ToUtf8(const char16_t* text);

#endif

// Conversion between UTF-8 and UTF-16, the one implementation for the whole system (the
// component runtime's strings and the library's W twins both come here).
//
// Conventions:
//  - Input of any length is accepted, zeros included; the output has the same characters.
//  - Ill-formed input never fails: each maximal subpart of an ill-formed sequence becomes one
//    U+FFFD (the Unicode Standard's recommended practice, chapter 3, "U+FFFD Substitution of
//    Maximal Subparts"). In UTF-8 that is a lead byte with the continuation bytes that could
//    still begin a well-formed sequence with it: a truncated sequence is one U+FFFD, while a
//    byte that no well-formed sequence can have at its place (C0, C1, F5..FF; a continuation
//    byte without a lead; the second byte of an overlong form, of an encoded surrogate or of
//    a value above U+10FFFF) is one U+FFFD of its own. In UTF-16 a lone surrogate (a high one
//    not followed by a low one, or a low one not preceded by a high one) is one U+FFFD.
#ifndef PLATFORM_TEXT_UTF_H
#define PLATFORM_TEXT_UTF_H

#include <string>
#include <string_view>

#include "platform/platform_export.h"

namespace platform::text {

PLATFORM_API std::u16string Utf8ToUtf16(std::string_view text);
PLATFORM_API std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace platform::text

#endif

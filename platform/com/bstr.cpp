/*
 * Allocates, measures and frees length-prefixed UTF-16 strings. Every new string is laid out by
 * SysAllocStringLen, and Header steps back from its units to the prefix, which is also the start
 * of the malloc block. The length and free functions therefore need null or a pointer obtained
 * from these allocators. The caller owns each returned string.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/text/utf.h"

namespace {

// Block layout: 32-bit byte length, the units, one zero unit. The BSTR points at the units.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

std::uint32_t* Header(BSTR s) { return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(s) - kPrefix); }

std::size_t UnitLength(const OLECHAR* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length) {
    // Keeps the whole block size within 32 bits: with a 4-byte prefix and 2-byte units the longest
    // accepted length is 2147483644.
    if (length > (std::numeric_limits<std::uint32_t>::max() - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR))
        return nullptr;
    const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    const std::uint32_t byteLength = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &byteLength, kPrefix);
    BSTR s = reinterpret_cast<BSTR>(block + kPrefix);
    if (bytes > 0) {
        // Null text gives zeroed units, a buffer of the requested length for the caller to fill.
        if (text)
            std::memcpy(s, text, bytes);
        else
            std::memset(s, 0, bytes);
    }
    s[length] = u'\0';
    return s;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    // Counting stops at the first zero unit, so text with embedded zeros needs SysAllocStringLen.
    const std::size_t n = UnitLength(text);
    if (n > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    return SysAllocStringLen(text, static_cast<std::uint32_t>(n));
}

std::int32_t SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (!target) return 0;
    // Copying before freeing lets text point into the old string and leaves *target intact when
    // allocation fails. Null text stores null and still returns 1.
    BSTR copy = SysAllocString(text);
    if (text && !copy) return 0;
    SysFreeString(*target);
    *target = copy;
    return 1;
}

void SysFreeString(BSTR text) {
    if (text) std::free(Header(text));
}

std::uint32_t SysStringByteLen(BSTR text) { return text ? *Header(text) : 0; }

std::uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

namespace platform::com {

std::u16string Utf8ToUtf16(std::string_view text) { return platform::text::Utf8ToUtf16(text); }

std::string Utf16ToUtf8(std::u16string_view text) { return platform::text::Utf16ToUtf8(text); }

BSTR BstrFromUtf16(std::u16string_view text) {
    // Checked before the cast, which would otherwise wrap a size of 4294967297 to 1.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    return SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}

BSTR BstrFromUtf8(std::string_view text) { return BstrFromUtf16(Utf8ToUtf16(text)); }

}  // namespace platform::com

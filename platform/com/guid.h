// 128-bit identifiers of classes, interfaces and type libraries.
//
// Conventions:
//  - The registry text form is 38 characters: "{6DE5899A-8610-11D3-80D9-00105A49620E}" —
//    braces, groups of 8-4-4-4-12 hexadecimal digits. Data1..Data3 are the first three groups
//    as numbers; Data4 holds the last two groups byte by byte in text order.
//  - Formatting writes upper-case hexadecimal; parsing accepts either case and nothing else
//    (no missing braces, blanks or other group lengths).
//  - platform::com::MakeGuid("{...}") is evaluated at compile time; a malformed literal does not
//    compile. Use it for the class and interface identifiers of a component.
#ifndef PLATFORM_COM_GUID_H
#define PLATFORM_COM_GUID_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/platform_export.h"

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};
inline constexpr CLSID CLSID_NULL{};

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

namespace platform::com {

namespace detail {
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr bool ReadHex(std::string_view text, std::size_t pos, std::size_t digits, std::uint64_t& value) {
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int v = HexValue(text[pos + i]);
        if (v < 0) return false;
        value = value * 16 + static_cast<std::uint64_t>(v);
    }
    return true;
}
}  // namespace detail

// The identifier in registry text form, or nothing when the text is not exactly that form.
constexpr std::optional<GUID> ParseGuid(std::string_view text) {
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-')
        return std::nullopt;
    GUID g{};
    std::uint64_t v = 0;
    if (!detail::ReadHex(text, 1, 8, v)) return std::nullopt;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!detail::ReadHex(text, 10, 4, v)) return std::nullopt;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!detail::ReadHex(text, 15, 4, v)) return std::nullopt;
    g.Data3 = static_cast<std::uint16_t>(v);
    constexpr std::size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!detail::ReadHex(text, kBytePos[i], 2, v)) return std::nullopt;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    return g;
}

// A compile-time identifier from its registry text form.
consteval GUID MakeGuid(std::string_view text) {
    const std::optional<GUID> g = ParseGuid(text);
    if (!g) throw "malformed GUID literal";  // reached only at compile time: a compile error
    return *g;
}

// The registry text form, upper case, with braces.
PLATFORM_API std::string GuidToString(const GUID& guid);
PLATFORM_API std::u16string GuidToString16(const GUID& guid);

}  // namespace platform::com

// The host's wide-text forms: StringFromGUID2 writes the 38 characters and a terminator into
// buffer and returns 39, or 0 when size (in characters) is too small. CLSIDFromString accepts
// the text form or a programmatic identifier (loader.h) and gives CO_E_CLASSSTRING otherwise;
// IIDFromString accepts the text form only (E_INVALIDARG otherwise).
PLATFORM_API int StringFromGUID2(REFGUID guid, OLECHAR* buffer, int size);
PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
PLATFORM_API HRESULT IIDFromString(LPCOLESTR text, IID* iid);

template <>
struct std::hash<GUID> {
    std::size_t operator()(const GUID& g) const noexcept {
        std::uint64_t hi = (std::uint64_t{g.Data1} << 32) | (std::uint64_t{g.Data2} << 16) | g.Data3;
        std::uint64_t lo = 0;
        for (const std::uint8_t b : g.Data4) lo = (lo << 8) | b;
        hi ^= lo + 0x9E3779B97F4A7C15ull + (hi << 6) + (hi >> 2);
        return static_cast<std::size_t>(hi);
    }
};

#endif

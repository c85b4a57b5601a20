// Automation strings (BSTR) and text conversions.
//
// Conventions:
//  - A BSTR points at UTF-16 code units preceded by a 32-bit byte length and followed by a zero
//    unit; it may contain zeros. A null BSTR is a valid empty string (length 0).
//  - Ownership crosses interfaces by rule: an input string stays owned by the caller (the
//    callee copies what it keeps); an output string is allocated by the callee and handed to
//    the caller, who frees it with SysFreeString. platform::com::Bstr enforces this in C++.
//  - Narrow text is UTF-8 everywhere on this platform (it stands for the host's "ANSI code
//    page"); ill-formed sequences convert to U+FFFD (platform/text/utf.h does the conversion
//    and states the rules).
//  - Allocation failure gives a null BSTR (and is indistinguishable from the empty string only
//    for zero-length requests).
#ifndef PLATFORM_COM_BSTR_H
#define PLATFORM_COM_BSTR_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/types.h"
#include "platform/platform_export.h"

// A new string copied from a zero-terminated one; null for null.
PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
// A new string of length units, copied from text when not null, zero-filled otherwise.
PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);
// Replaces *target by a copy of text (freeing the old string); 1 on success, 0 on failure.
PLATFORM_API std::int32_t SysReAllocString(BSTR* target, const OLECHAR* text);
PLATFORM_API void SysFreeString(BSTR text);
// Length in UTF-16 units / bytes; 0 for null.
PLATFORM_API std::uint32_t SysStringLen(BSTR text);
PLATFORM_API std::uint32_t SysStringByteLen(BSTR text);

namespace platform::com {

// platform::text's conversions under the runtime's names.
PLATFORM_API std::u16string Utf8ToUtf16(std::string_view text);
PLATFORM_API std::string Utf16ToUtf8(std::u16string_view text);
// A new BSTR from narrow text (null only when allocation fails).
PLATFORM_API BSTR BstrFromUtf8(std::string_view text);
PLATFORM_API BSTR BstrFromUtf16(std::u16string_view text);
// The characters of a BSTR (empty for null); valid while the BSTR lives.
inline std::u16string_view BstrView(BSTR text) {
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}
inline std::string Utf8FromBstr(BSTR text) { return Utf16ToUtf8(BstrView(text)); }

// Owns one BSTR (or none): frees it on destruction, copies deeply.
class Bstr {
public:
    Bstr() noexcept = default;
    explicit Bstr(std::string_view utf8) : m_s(BstrFromUtf8(utf8)) {}
    explicit Bstr(std::u16string_view utf16) : m_s(BstrFromUtf16(utf16)) {}
    Bstr(const Bstr& other) : m_s(other.Copy()) {}
    Bstr(Bstr&& other) noexcept : m_s(std::exchange(other.m_s, nullptr)) {}
    ~Bstr() { SysFreeString(m_s); }
    Bstr& operator=(Bstr other) noexcept {
        std::swap(m_s, other.m_s);
        return *this;
    }

    // Takes ownership of a string handed over (an out value received).
    static Bstr Attach(BSTR s) noexcept {
        Bstr b;
        b.m_s = s;
        return b;
    }
    // Gives up ownership (to hand the string out through an out parameter).
    BSTR Detach() noexcept { return std::exchange(m_s, nullptr); }
    // Frees the current string and gives the address for an out parameter.
    BSTR* Receive() noexcept {
        SysFreeString(std::exchange(m_s, nullptr));
        return &m_s;
    }
    // A new copy for the caller to own.
    BSTR Copy() const { return m_s ? SysAllocStringLen(m_s, SysStringLen(m_s)) : nullptr; }

    BSTR Get() const noexcept { return m_s; }
    std::uint32_t Length() const noexcept { return SysStringLen(m_s); }
    bool Empty() const noexcept { return Length() == 0; }
    std::u16string_view View() const noexcept { return BstrView(m_s); }
    std::string Utf8() const { return Utf8FromBstr(m_s); }

private:
    BSTR m_s = nullptr;
};

}  // namespace platform::com

#endif

#include "platform/text/utf.h"

#include <cstddef>

namespace platform::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// What a lead byte begins: the number of continuation bytes and the range the first of them
// must lie in. Narrowing that first range is what excludes overlong forms (E0, F0), encoded
// surrogates (ED) and values above U+10FFFF (F4); every later byte is 80..BF.
struct Lead {
    std::size_t extra;  // 0: the byte begins no sequence
    unsigned char low;
    unsigned char high;
};

Lead Classify(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        const Lead kind = Classify(lead);
        if (kind.extra == 0) {
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        char32_t c = lead & (0x3F >> kind.extra);
        std::size_t used = 1;  // the lead and the continuation bytes accepted so far
        for (; used <= kind.extra && i + used < text.size(); ++used) {
            const auto b = static_cast<unsigned char>(text[i + used]);
            const unsigned char low = used == 1 ? kind.low : 0x80;
            const unsigned char high = used == 1 ? kind.high : 0xBF;
            if (b < low || b > high) break;
            c = (c << 6) | (b & 0x3F);
        }
        // Short of a whole sequence, the bytes accepted are one maximal subpart; the byte that
        // stopped it is read again as the start of what follows.
        AppendUtf16(out, used == kind.extra + 1 ? c : kReplacement);
        i += used;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            AppendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace platform::text

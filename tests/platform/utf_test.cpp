// The one UTF-8 / UTF-16 converter, through both names hosts call it by (platform::text and the
// component runtime's platform::com): well-formed text at every boundary of the encodings, and
// ill-formed input, where each maximal subpart becomes one U+FFFD.
#include "platform/text/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/com/bstr.h"

namespace {

using namespace std::string_literals;

// One pair of converters under test. Both directions take views, so the length and not a
// terminating zero ends the text.
struct Decoder {
    const char* name;
    std::u16string (*decode)(std::string_view);
    std::string (*encode)(std::u16string_view);
};

// The tests below run their tables over both pairs, so the two names cannot come to differ
// unnoticed in a covered case.
const Decoder kConverters[] = {
    {"platform::text", &platform::text::Utf8ToUtf16, &platform::text::Utf16ToUtf8},
    {"platform::com", &platform::com::Utf8ToUtf16, &platform::com::Utf16ToUtf8},
};

// The replacement character as a single UTF-16 unit, kept short for the tables of expected text.
constexpr char16_t R = 0xFFFD;

TEST(Utf, WellFormedTextConvertsBothWaysAtEveryBoundary) {
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    };
    // The s suffix keeps the zero inside the text; a plain literal would be cut off there when the
    // string is built from a pointer. As an example of a boundary, E0 A0 80 carries the bits 0000,
    // 100000 and 000000, which make 0x0800. U+10000 is the first code point to need two units,
    // D800 DC00.
    const Case cases[] = {
        {"empty", "", u""},
        {"a zero inside", "a\0b"s, u"a\0b"s},
        {"U+007F, the last single byte", "\x7F", u"\u007F"},
        {"U+0080, the first of two bytes", "\xC2\x80", u"\u0080"},
        {"U+07FF, the last of two bytes", "\xDF\xBF", u"\u07FF"},
        {"U+0800, the first of three bytes", "\xE0\xA0\x80", u"\u0800"},
        {"U+D7FF, just below the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"U+E000, just above the surrogates", "\xEE\x80\x80", u"\uE000"},
        {"U+FFFD itself", "\xEF\xBF\xBD", u"\uFFFD"},
        {"U+FFFF, the last of three bytes", "\xEF\xBF\xBF", u"\uFFFF"},
        {"U+10000, the first pair", "\xF0\x90\x80\x80", u"\U00010000"},
        {"U+10FFFF, the last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"mixed", "\xC3\x85ngstr\xC3\xB6m \xE2\x82\xAC \xF0\x9F\x94\xAC", u"\u00C5ngstr\u00F6m \u20AC \U0001F52C"},
    };
    for (const Decoder& d : kConverters) {
        for (const Case& c : cases) {
            EXPECT_EQ(d.decode(c.utf8), c.utf16) << d.name << ": " << c.what;
            EXPECT_EQ(d.encode(c.utf16), c.utf8) << d.name << ": " << c.what;
        }
    }
}

// Only decoding is checked, because the replacement does not keep the bytes it stands for and so
// cannot be turned back.
TEST(Utf, IllFormedUtf8BecomesOneReplacementPerMaximalSubpart) {
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    };
    // Bytes share one replacement only while they could still begin a valid sequence. E2 82 could,
    // so it gives one; E0 must be followed by A0 to BF, so E0 80 AF gives three. The byte that
    // breaks a sequence is looked at afresh: in F0 9F E2 82 AC the first two bytes give one
    // replacement and the rest decodes to U+20AC. The literal before "A" is split because the hex
    // escape would otherwise take the letter in as a digit.
    const Case cases[] = {
        {"a continuation byte without a lead", "a\x80z", {u'a', R, u'z'}},
        {"two continuation bytes", "\xBF\x80", {R, R}},
        {"C0 never leads (overlong two bytes)", "\xC0\xAF", {R, R}},
        {"C1 never leads (overlong two bytes)", "\xC1\xBF", {R, R}},
        {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}},
        {"overlong three bytes, the largest", "\xE0\x9F\xBF", {R, R, R}},
        {"overlong four bytes", "\xF0\x80\x80\xAF", {R, R, R, R}},
        {"overlong four bytes, the largest", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        {"an encoded high surrogate", "\xED\xA0\x80", {R, R, R}},
        {"an encoded low surrogate", "\xED\xBF\xBF", {R, R, R}},
        {"an encoded surrogate pair", "\xED\xA0\xBD\xED\xB2\xA9", {R, R, R, R, R, R}},
        {"U+110000, above the last code point", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"F5 never leads", "\xF5\x80\x80\x80", {R, R, R, R}},
        {"F7 never leads", "\xF7\xBF\xBF\xBF", {R, R, R, R}},
        {"a five-byte form", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
        {"a six-byte form", "\xFC\x84\x80\x80\x80\x80", {R, R, R, R, R, R}},
        {"FE and FF", "\xFE\xFF", {R, R}},
        {"two bytes cut short at the end", "a\xC3", {u'a', R}},
        {"three bytes cut short at the end", "\xE2\x82", {R}},
        {"four bytes cut short at the end", "\xF0\x9F\x94", {R}},
        {"cut short by a letter",
         "\xE2\x82"
         "A",
         {R, u'A'}},
        {"cut short by a new sequence", "\xF0\x9F\xE2\x82\xAC", {R, u'\u20AC'}},
        {"cut short by a byte that cannot follow", "\xF0\x9F\xC0", {R, R}},
        // The example of the Unicode Standard, chapter 3 (Table 3-8, use of U+FFFD in UTF-8
        // conversion).
        {"the standard's example",
         "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         {u'a', R, R, R, u'b', R, u'c', R, R, u'd'}},
    };
    for (const Decoder& d : kConverters) {
        for (const Case& c : cases) EXPECT_EQ(d.decode(c.utf8), c.utf16) << d.name << ": " << c.what;
    }
}

TEST(Utf, LoneSurrogatesInUtf16BecomeOneReplacementEach) {
    // U+FFFD as its three UTF-8 bytes. It is a std::string so that the expected texts can be
    // joined with +.
    const std::string kR = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::u16string utf16;
        std::string utf8;
    };
    // A high surrogate pairs only with a low one directly behind it. In D800 D800 DC00 the first
    // unit is therefore replaced alone, and the other two form U+10000, which is F0 90 80 80. In
    // DBFF DFFF DFFF the first two form U+10FFFF and the low one left over is replaced.
    const Case cases[] = {
        {"a high surrogate before a letter", {u'x', 0xD800, u'y'}, "x" + kR + "y"},
        {"a low surrogate alone", {u'x', 0xDC00, u'y'}, "x" + kR + "y"},
        {"a high surrogate at the end", {u'x', 0xDBFF}, "x" + kR},
        {"low before high", {0xDC00, 0xD800}, kR + kR},
        {"two highs, then a low", {0xD800, 0xD800, 0xDC00}, kR + "\xF0\x90\x80\x80"},
        {"a pair, then a low", {0xDBFF, 0xDFFF, 0xDFFF}, "\xF4\x8F\xBF\xBF" + kR},
    };
    // Only encoding is checked here, since decoding the result would give U+FFFD and not the lone
    // surrogate.
    for (const Decoder& d : kConverters) {
        for (const Case& c : cases) EXPECT_EQ(d.encode(c.utf16), c.utf8) << d.name << ": " << c.what;
    }
}

}  // namespace

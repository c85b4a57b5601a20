// A Rich Text Format writer over plain value types, free of Qt.
//
// The document is a list of paragraphs, each a list of runs of text in one character format.
// WriteRtf turns it into an RTF 1.x document in the Windows-1252 code page:
//   - a font table of every family used, in order of first use, the default font first (\f0);
//     fixed-pitch families are marked \fmodern\fprq1;
//   - a colour table of every text and text-background colour used, in order of first use, after
//     the table's empty "automatic" entry 0;
//   - one paragraph per RtfParagraph, each closed by \par except the last, which the end of the
//     document closes (so a reader sees exactly as many paragraphs as were given);
//   - each run as \plain followed by its font (\fN), size (\fsN in half-points), colours (\cfN,
//     \highlightN) and style (\b, \i, \ul), then its text.
// Text is UTF-16. Printable ASCII goes out as it is with \, { and } escaped, except that a blank
// after a blank is written \u32\'20 (readers that widen runs of literal blanks would otherwise
// break the columns of fixed-pitch reports); tab as \tab, the line separator U+2028 as \line;
// every other code unit from U+0080 as \uN? (N a signed 16-bit number, so an astral character
// is its surrogate pair) with "?" as the fallback for readers without Unicode (\uc1). Other
// control characters are dropped. The output is plain ASCII and depends only on the input.
#ifndef PLATFORM_UI_RTFWRITER_H
#define PLATFORM_UI_RTFWRITER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform_ui_export.h"

namespace platform::ui {

struct RtfColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const RtfColor&, const RtfColor&) = default;
};

// The font table's family classes (\fnil, \froman, \fswiss, \fmodern).
enum class RtfFontClass { Unknown, Serif, SansSerif, Fixed };

struct RtfFont {
    std::u16string family;
    RtfFontClass fontClass = RtfFontClass::Unknown;  // Fixed is written as \fmodern\fprq1
    friend bool operator==(const RtfFont&, const RtfFont&) = default;
};

struct RtfCharFormat {
    RtfFont font;
    double pointSize = 12.0;             // rounded to half-points; <= 0 leaves the reader's default
    std::optional<RtfColor> foreground;  // none: automatic
    std::optional<RtfColor> background;  // none: no highlight
    bool bold = false;
    bool italic = false;
    bool underline = false;
    friend bool operator==(const RtfCharFormat&, const RtfCharFormat&) = default;
};

struct RtfRun {
    std::u16string text;
    RtfCharFormat format;
};

enum class RtfAlignment { Left, Center, Right, Justify };

struct RtfParagraph {
    RtfAlignment alignment = RtfAlignment::Left;
    RtfCharFormat markFormat;  // the paragraph mark's format: gives an empty paragraph its height
    std::vector<RtfRun> runs;
};

struct RtfDocument {
    RtfFont defaultFont;  // \deff0
    std::vector<RtfParagraph> paragraphs;
};

PLATFORM_UI_API std::string WriteRtf(const RtfDocument& document);

// Body text escaped as described above, for tests and for writers of other RTF parts.
PLATFORM_UI_API std::string EscapeRtfText(const std::u16string& text);

}  // namespace platform::ui

#endif

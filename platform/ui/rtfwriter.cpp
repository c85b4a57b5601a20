/*
 * Serialises a document of paragraphs and formatted runs into RTF text. A Writer first walks the
 * whole document to collect its fonts and colours, then writes the tables followed by the
 * paragraphs, whose formats refer to table entries by index. Text passes through one escaping
 * routine, which font names share.
 */
#include "platform/ui/rtfwriter.h"

#include <cmath>

namespace platform::ui {
namespace {

constexpr char16_t kLineSeparator = 0x2028;

void AppendUnicode(std::string& out, char16_t unit) {
    // RTF numbers are signed 16-bit: code units from 0x8000 up are written negative.
    const int value = unit < 0x8000 ? static_cast<int>(unit) : static_cast<int>(unit) - 0x10000;
    out += "\\u";
    out += std::to_string(value);
    out += '?';
}

bool IsDropped(char16_t unit) { return (unit < 0x20 && unit != u'\t') || unit == 0x7f; }

// Escapes text for the body or (with `inTable`) for a font-table name, where ";" ends the name.
// `afterSpace` carries across the runs of a paragraph whether the last character was a blank.
std::string Escape(const std::u16string& text, bool inTable, bool& afterSpace) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t unit : text) {
        // Control characters have no meaning in a paragraph's text.
        if (IsDropped(unit)) continue;
        const bool space = unit == u' ';
        // afterSpace stays true here, so in a run of three blanks the first is literal and the
        // other two are escaped. A dropped character between two blanks does not reset it either.
        if (space && afterSpace) {
            // A blank after a blank as a Unicode character with a blank as its fallback: some
            // readers widen runs of literal blanks, which breaks the columns of fixed-pitch text.
            out += "\\u32\\'20";
            continue;
        }
        afterSpace = space;
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit == u'\t') {
            // The blank ends the control word and is consumed by the reader, so it adds nothing to
            // the text; the same holds for \line below.
            out += "\\tab ";
        } else if (unit == kLineSeparator) {
            out += "\\line ";
        } else if (inTable && unit == u';') {
            out += "\\'3b";
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else {
            AppendUnicode(out, unit);
        }
    }
    return out;
}

// Returns the position of an equal entry, appending the value if there is none. Entries are not
// moved or removed, so an index stays valid. Fonts compare by family and class, so one family with
// two classes takes two entries.
template <class T>
int IndexOf(std::vector<T>& table, const T& value) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == value) return static_cast<int>(i);
    }
    table.push_back(value);
    return static_cast<int>(table.size() - 1);
}

class Writer {
public:
    // The tables precede the body in the output, so every format must be registered before writing
    // starts. A format missed here would be appended by the lookup in WriteFormat after its table
    // was written, and its index would point to nothing. The default font goes in first to get
    // index 0, which \deff0 names.
    explicit Writer(const RtfDocument& document) : m_document(document) {
        m_fonts.push_back(document.defaultFont);
        for (const RtfParagraph& paragraph : document.paragraphs) {
            Register(paragraph.markFormat);
            for (const RtfRun& run : paragraph.runs) Register(run.format);
        }
    }

    std::string Write() {
        std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n";
        WriteFontTable(out);
        WriteColorTable(out);
        out += "\\viewkind4\\uc1\n";
        const std::size_t count = m_document.paragraphs.size();
        for (std::size_t i = 0; i < count; ++i) {
            WriteParagraph(out, m_document.paragraphs[i]);
            if (i + 1 < count) out += "\\par";
            // RTF readers ignore a bare line feed as text, but it ends the \par control word
            // before the next paragraph's \pard.
            out += '\n';
        }
        out += "}\n";
        return out;
    }

private:
    void Register(const RtfCharFormat& format) {
        IndexOf(m_fonts, format.font);
        // Text colour before background: this order decides the colour numbers in the output.
        if (format.foreground) IndexOf(m_colors, *format.foreground);
        if (format.background) IndexOf(m_colors, *format.background);
    }

    void WriteFontTable(std::string& out) {
        out += "{\\fonttbl";
        for (std::size_t i = 0; i < m_fonts.size(); ++i) {
            const RtfFont& font = m_fonts[i];
            out += "{\\f" + std::to_string(i);
            switch (font.fontClass) {
                case RtfFontClass::Unknown: out += "\\fnil\\fcharset0\\fprq0"; break;
                case RtfFontClass::Serif: out += "\\froman\\fcharset0\\fprq2"; break;
                case RtfFontClass::SansSerif: out += "\\fswiss\\fcharset0\\fprq2"; break;
                case RtfFontClass::Fixed: out += "\\fmodern\\fcharset0\\fprq1"; break;
            }
            out += ' ';
            bool afterSpace = false;
            out += Escape(font.family, true, afterSpace);
            out += ";}";
        }
        out += "}\n";
    }

    void WriteColorTable(std::string& out) {
        // Without a table no format has a colour either, so no \cf or \highlight refers to it.
        if (m_colors.empty()) return;
        // Entry 0 is empty: the reader's automatic colour.
        out += "{\\colortbl ;";
        for (const RtfColor& color : m_colors) {
            out += "\\red" + std::to_string(color.red) + "\\green" + std::to_string(color.green) + "\\blue" +
                   std::to_string(color.blue) + ';';
        }
        out += "}\n";
    }

    void WriteFormat(std::string& out, const RtfCharFormat& format) {
        // \plain resets the character properties, so bold or a colour from the previous run does
        // not carry over and only what is set needs writing.
        out += "\\plain\\f" + std::to_string(IndexOf(m_fonts, format.font));
        if (format.pointSize > 0) {
            // The unit is half-points: 10.5 points are written as \fs21.
            out += "\\fs" + std::to_string(static_cast<long>(std::lround(format.pointSize * 2.0)));
        }
        // One is added because the empty entry 0 is not in m_colors: the first collected colour is
        // \cf1.
        if (format.foreground) out += "\\cf" + std::to_string(IndexOf(m_colors, *format.foreground) + 1);
        if (format.background) out += "\\highlight" + std::to_string(IndexOf(m_colors, *format.background) + 1);
        if (format.bold) out += "\\b";
        if (format.italic) out += "\\i";
        if (format.underline) out += "\\ul";
        // Ends the last control word; without it, the run's first letters or digits would be read
        // as part of that word.
        out += ' ';
    }

    void WriteParagraph(std::string& out, const RtfParagraph& paragraph) {
        // \pard resets the paragraph properties, alignment included, which is why Left needs no
        // control word.
        out += "\\pard";
        switch (paragraph.alignment) {
            case RtfAlignment::Left: break;
            case RtfAlignment::Center: out += "\\qc"; break;
            case RtfAlignment::Right: out += "\\qr"; break;
            case RtfAlignment::Justify: out += "\\qj"; break;
        }
        bool wroteRun = false;
        // Lives across the runs of this paragraph: if one run ends in a blank and the next starts
        // with one, the second is escaped.
        bool afterSpace = false;
        for (const RtfRun& run : paragraph.runs) {
            if (run.text.empty()) continue;
            WriteFormat(out, run.format);
            out += Escape(run.text, false, afterSpace);
            wroteRun = true;
        }
        if (!wroteRun) WriteFormat(out, paragraph.markFormat);
    }

    // A reference, so the document must outlive the writer; WriteRtf uses the writer within a
    // single expression.
    const RtfDocument& m_document;
    std::vector<RtfFont> m_fonts;
    std::vector<RtfColor> m_colors;
};

}  // namespace

// Each call starts as if no blank came before, so blanks that meet where two separately escaped
// pieces are joined both stay literal.
std::string EscapeRtfText(const std::u16string& text) {
    bool afterSpace = false;
    return Escape(text, false, afterSpace);
}

std::string WriteRtf(const RtfDocument& document) { return Writer(document).Write(); }

}  // namespace platform::ui

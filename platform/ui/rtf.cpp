#include "platform/ui/rtf.h"

#include "platform/file/atomicfile.h"
#include "platform/ui/rtfwriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextFragment>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::ui {
namespace {

// Characters a QTextDocument keeps in its text for its own structure: embedded objects and the
// markers of frames and tables. They have no text of their own.
bool IsStructureCharacter(QChar c) {
    return c == QChar::ObjectReplacementCharacter || c == QChar(0xfdd0) || c == QChar(0xfdd1) ||
           c == QChar::ParagraphSeparator;
}

std::u16string ToUtf16(const QString& text) {
    std::u16string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        if (!IsStructureCharacter(c)) out.push_back(static_cast<char16_t>(c.unicode()));
    }
    return out;
}

bool IsFixedPitch(const QFont& font) {
    if (font.fixedPitch()) return true;
    const QFont::StyleHint hint = font.styleHint();
    if (hint == QFont::Monospace || hint == QFont::TypeWriter) return true;
    // What the font database matched; only a GUI application has a font database.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr && QFontInfo(font).fixedPitch();
}

RtfFont ToRtfFont(const QFont& font) {
    RtfFont result;
    result.family = ToUtf16(font.family());
    if (IsFixedPitch(font)) {
        result.fontClass = RtfFontClass::Fixed;
    } else {
        switch (font.styleHint()) {
            case QFont::Serif: result.fontClass = RtfFontClass::Serif; break;
            case QFont::SansSerif: result.fontClass = RtfFontClass::SansSerif; break;
            default: result.fontClass = RtfFontClass::Unknown; break;
        }
    }
    return result;
}

double PointSize(const QFont& font) {
    if (font.pointSizeF() > 0) return font.pointSizeF();
    // A pixel size: at the reference 96 pixels per inch, 72 points per inch.
    if (font.pixelSize() > 0) return font.pixelSize() * 72.0 / 96.0;
    return 0.0;
}

std::optional<RtfColor> ToRtfColor(const QBrush& brush) {
    if (brush.style() == Qt::NoBrush) return std::nullopt;
    const QColor color = brush.color().toRgb();
    return RtfColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                    static_cast<std::uint8_t>(color.blue())};
}

class FormatConverter {
public:
    explicit FormatConverter(const QFont& defaultFont)
        : m_defaultFont(defaultFont), m_defaultRtfFont(ToRtfFont(defaultFont)) {}

    const RtfFont& DefaultFont() const { return m_defaultRtfFont; }

    RtfCharFormat Convert(const QTextCharFormat& format) const {
        // Properties the fragment does not set come from the document's default font.
        const QFont font = format.font().resolve(m_defaultFont);
        RtfCharFormat result;
        result.font = font.family() == m_defaultFont.family() ? m_defaultRtfFont : OwnFont(format, font.family());
        result.pointSize = PointSize(font);
        result.foreground = ToRtfColor(format.foreground());
        result.background = ToRtfColor(format.background());
        result.bold = font.bold();
        result.italic = font.italic();
        result.underline = font.underline();
        return result;
    }

private:
    // A family of its own is classed by itself and what the format says of it: the pitch and
    // style hint that a document's formats inherit from its default font say nothing about it.
    static RtfFont OwnFont(const QTextCharFormat& format, const QString& family) {
        QFont probe(family);
        if (format.hasProperty(QTextFormat::FontFixedPitch)) probe.setFixedPitch(format.fontFixedPitch());
        if (format.hasProperty(QTextFormat::FontStyleHint)) probe.setStyleHint(format.fontStyleHint());
        return ToRtfFont(probe);
    }

    QFont m_defaultFont;
    RtfFont m_defaultRtfFont;
};

RtfAlignment ToRtfAlignment(Qt::Alignment alignment, Qt::LayoutDirection direction) {
    if (alignment & Qt::AlignJustify) return RtfAlignment::Justify;
    if (alignment & Qt::AlignHCenter) return RtfAlignment::Center;
    // Leading and trailing (left and right without AlignAbsolute) follow the text direction.
    const bool mirrored = direction == Qt::RightToLeft && !(alignment & Qt::AlignAbsolute);
    const bool right = (alignment & Qt::AlignRight) != 0;
    return right != mirrored ? RtfAlignment::Right : RtfAlignment::Left;
}

}  // namespace

QByteArray TextDocumentToRtf(const QTextDocument& document) {
    const FormatConverter converter(document.defaultFont());
    RtfDocument rtf;
    rtf.defaultFont = converter.DefaultFont();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        RtfParagraph paragraph;
        paragraph.alignment = ToRtfAlignment(block.blockFormat().alignment(), block.textDirection());
        paragraph.markFormat = converter.Convert(block.charFormat());
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            paragraph.runs.push_back(RtfRun{ToUtf16(fragment.text()), converter.Convert(fragment.charFormat())});
        }
        rtf.paragraphs.push_back(std::move(paragraph));
    }
    const std::string text = WriteRtf(rtf);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void SaveTextDocumentAsRtf(const QTextDocument& document, const QString& path) {
    const QByteArray rtf = TextDocumentToRtf(document);
    // Not QSaveFile: it buffers, and a write that fails only when the buffer is flushed (a full
    // disk) still lets it commit the cut-off file in place of the old one.
    const std::string error = platform::file::WriteFileAtomically(
        QFile::encodeName(path).toStdString(), std::string_view(rtf.constData(), static_cast<std::size_t>(rtf.size())));
    if (!error.empty()) throw std::runtime_error(error);
}

}  // namespace platform::ui

// Rich Text Format output of the text windows.
//
// TextDocumentToRtf writes a QTextDocument as RTF (see rtfwriter.h for what is written): one
// paragraph per text block, one run per text fragment with its font family, size in points,
// weight (bold from QFont::DemiBold up), italic, underline, text colour and background colour.
// The document's default font is the font table's first entry. Colours that a text edit takes
// from its palette are not part of the document; give text its colour through the character
// format (QTextEdit::setTextColor) for it to be saved.
#ifndef PLATFORM_UI_RTF_H
#define PLATFORM_UI_RTF_H

#include <QByteArray>
#include <QString>

#include "platform/platform_ui_export.h"

class QTextDocument;

namespace platform::ui {

PLATFORM_UI_API QByteArray TextDocumentToRtf(const QTextDocument& document);

// Writes the document as RTF to `path`, whatever its extension, through
// platform::file::WriteFileAtomically: the text goes to a temporary file beside `path` that then
// replaces it, so a failed save leaves an existing file as it was. Throws
// std::runtime_error("Cannot write <path>: <reason>").
PLATFORM_UI_API void SaveTextDocumentAsRtf(const QTextDocument& document, const QString& path);

}  // namespace platform::ui

#endif

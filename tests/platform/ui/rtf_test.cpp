/*
 * Checks the RTF output at three levels: the escaping of text, the writer that turns an
 * RtfDocument into bytes, and the conversion and saving of a QTextDocument. The lower levels
 * compare with exact strings, so a change in spacing or in the order of control words shows up
 * here. The save tests look at the folder as well as the file, since a save must either replace
 * the old file whole or leave it untouched. The last test has an office program read the result
 * back and compares the plain text.
 */
#include "platform/ui/rtf.h"
#include "platform/ui/rtfwriter.h"

#include "platform/ui/fonts.h"

#include "application.h"
#include "gui/filelimit.h"
#include "gui/office.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using platform::ui::EscapeRtfText;
using platform::ui::RtfCharFormat;
using platform::ui::RtfColor;
using platform::ui::RtfDocument;
using platform::ui::RtfFont;
using platform::ui::RtfFontClass;
using platform::ui::RtfParagraph;
using platform::ui::RtfRun;
using platform::ui::SaveTextDocumentAsRtf;
using platform::ui::TextDocumentToRtf;
using platform::ui::WriteRtf;

// Counts matches that do not overlap, since the search goes on behind the last match. The string
// what must not be empty: the position would then not advance and the loop would not end.
int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// Gives an empty array for a file that cannot be opened as well as for an empty one, so compare
// the result with contents that are not empty.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Replaces what the file held, because WriteOnly truncates. A failed ASSERT leaves only this
// helper, not the calling test; it is still reported as a failure.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(RtfEscape, ControlCharactersAndNonAscii) {
    struct Case {
        std::u16string text;
        std::string rtf;
    };
    // Each UTF-16 unit outside ASCII becomes a signed 16-bit decimal number followed by ? as the
    // fallback character. Units from 0x8000 up have 65536 subtracted: D83D is 55357 and gives
    // -10179, DE00 is 56832 and gives -8704. Of a row of blanks the first stays literal and the
    // rest are escaped; a tab or line break starts the row anew. The blank right after \tab or
    // \line ends the control word and is not text.
    const Case cases[] = {
        {u"plain text; 1 + 2", "plain text; 1 + 2"},
        {u"a\\b{c}d", "a\\\\b\\{c\\}d"},
        {u"x\ty", "x\\tab y"},
        {u"one\u2028two", "one\\line two"},
        {u"bell\u0007gone\r", "bellgone"},
        {u"\u00e9", "\\u233?"},  // Latin-1 range, still as Unicode
        {u"\u03b1=\u00c5", "\\u945?=\\u197?"},
        {u"\u7fff\u8000\uffff", "\\u32767?\\u-32768?\\u-1?"},  // signed 16-bit
        {u"\U0001F600", "\\u-10179?\\u-8704?"},                // surrogate pair D83D DE00
        {u"~\u007f", "~"},
        // A blank after a blank has a form that no reader widens (see rtfwriter.h).
        {u"a   b ", "a \\u32\\'20\\u32\\'20b "},
        {u" \t  \u2028 ", " \\tab  \\u32\\'20\\line  "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeRtfText(c.text), c.rtf) << c.rtf;
    }
}

TEST(RtfWriter, GoldenDocument) {
    const RtfFont fixed{u"Courier New", RtfFontClass::Fixed};
    const RtfFont sans{u"Noto;Sans", RtfFontClass::SansSerif};
    RtfCharFormat body;
    body.font = fixed;
    body.pointSize = 8.0;
    RtfCharFormat heading = body;
    // \fs counts half points, so 16 pt is written as \fs32, 8 pt as \fs16 and 10.5 pt as \fs21.
    heading.pointSize = 16.0;
    heading.bold = true;
    heading.foreground = RtfColor{255, 0, 0};
    RtfCharFormat note;
    note.font = sans;
    note.pointSize = 10.5;
    note.italic = true;
    note.foreground = RtfColor{0, 0, 128};
    // The same red as the heading's foreground, so it shares colour entry 1 and gives \highlight1.
    // The table has two colours, numbered from 1, behind an empty entry 0.
    note.background = RtfColor{255, 0, 0};

    RtfDocument document;
    document.defaultFont = fixed;
    document.paragraphs.push_back(RtfParagraph{platform::ui::RtfAlignment::Center, heading, {{u"Title", heading}}});
    // A paragraph without runs still writes its own character format, so that the empty line keeps
    // its height.
    document.paragraphs.push_back(RtfParagraph{platform::ui::RtfAlignment::Left, body, {}});
    // The empty run leaves no trace in the output. The blank that opens the last run follows the
    // blank that ends the first one, so it is escaped: the rule for repeated blanks reaches across
    // runs.
    document.paragraphs.push_back(
        RtfParagraph{platform::ui::RtfAlignment::Left, body, {{u"a\t1 ", body}, {u"", note}, {u" {n}", note}}});

    // The semicolon in the font name is written as \'3b, because a bare one would end the font
    // entry. The last paragraph has no \par, which separates paragraphs here and does not close
    // them.
    const std::string expected =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\n"
        "{\\fonttbl{\\f0\\fmodern\\fcharset0\\fprq1 Courier New;}{\\f1\\fswiss\\fcharset0\\fprq2 Noto\\'3bSans;}}\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\n"
        "\\viewkind4\\uc1\n"
        "\\pard\\qc\\plain\\f0\\fs32\\cf1\\b Title\\par\n"
        "\\pard\\plain\\f0\\fs16 \\par\n"
        "\\pard\\plain\\f0\\fs16 a\\tab 1 \\plain\\f1\\fs21\\cf2\\highlight1\\i \\u32\\'20\\{n\\}\n"
        "}\n";
    EXPECT_EQ(WriteRtf(document), expected);
}

// With no colours in use the colour table is left out altogether, while the font table still names
// the default font.
TEST(RtfWriter, EmptyDocumentIsStillADocument) {
    const std::string rtf = WriteRtf(RtfDocument{RtfFont{u"Sans", RtfFontClass::Unknown}, {}});
    EXPECT_EQ(
        rtf,
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\n{\\fonttbl{\\f0\\fnil\\fcharset0\\fprq0 Sans;}}\n\\viewkind4\\uc1\n}\n");
}

// A document as the output windows build it: a fixed-pitch default font, then runs in other
// formats.
class RtfDocumentTest : public testing::Test {
protected:
    // Builds four blocks: one with two formats, one in italics, an empty one, and "last".
    // insertBlock carries the current character format on, so the empty block is italic too; the
    // plain QTextCharFormat at the end goes back to the default font. The italic format sets no
    // size and so takes the default 8 pt.
    void SetUp() override {
        QFont font = platform::ui::MapFont(QStringLiteral("FixedSys"), 8);
        m_document.setDefaultFont(font);
        QTextCursor cursor(&m_document);
        cursor.insertText(QStringLiteral("Cell parameters"));
        QTextCharFormat big;
        big.setFontWeight(QFont::Bold);
        big.setFontPointSize(16);
        big.setForeground(QColor(0, 128, 0));
        big.setBackground(QColor(255, 255, 224));
        cursor.insertText(QStringLiteral(" 5.0 {A}"), big);
        cursor.insertBlock();
        QTextCharFormat sans;
        sans.setFontFamilies({QStringLiteral("DejaVu Sans")});
        sans.setFontItalic(true);
        cursor.insertText(QStringLiteral("Lambda \u03bb"), sans);
        cursor.insertBlock();
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("last"), QTextCharFormat());
    }

    QTextDocument m_document;
};

TEST_F(RtfDocumentTest, RunsCarryFontSizeWeightAndColours) {
    const std::string rtf = TextDocumentToRtf(m_document).toStdString();
    const std::string family = m_document.defaultFont().family().toStdString();

    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\n", 0), 0u) << rtf;
    // The default font is entry 0 and fixed pitch; the italic run's family follows.
    EXPECT_NE(rtf.find("{\\f0\\fmodern\\fcharset0\\fprq1 " + family + ";}"), std::string::npos) << rtf;
    // This format gives only a family name, with no hint of style or pitch, so the font is written
    // with the unknown class.
    EXPECT_NE(rtf.find("{\\f1\\fnil\\fcharset0\\fprq0 DejaVu Sans;}"), std::string::npos) << rtf;
    // Colours are entered as they are met, the foreground of a run before its background, which
    // gives \cf1 and \highlight2 below.
    EXPECT_NE(rtf.find("{\\colortbl ;\\red0\\green128\\blue0;\\red255\\green255\\blue224;}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\viewkind4\\uc1"), std::string::npos);

    // Of the two blanks after \b the first ends the control word and the second is the one that
    // opens the run.
    EXPECT_NE(rtf.find(
                  "\\pard\\plain\\f0\\fs16 Cell parameters\\plain\\f0\\fs32\\cf1\\highlight2\\b  5.0 \\{A\\}\\par"),
              std::string::npos)
        << rtf;
    EXPECT_NE(rtf.find("\\plain\\f1\\fs16\\i Lambda \\u955?\\par"), std::string::npos) << rtf;
    // The empty third block is written in its own format, which it took from the run before it.
    EXPECT_NE(rtf.find("\\pard\\plain\\f1\\fs16\\i \\par\n\\pard\\plain\\f0\\fs16 last\n}"), std::string::npos) << rtf;
    // Four blocks give three \par, as the last block goes without.
    EXPECT_EQ(Count(rtf, "\\par\n"), m_document.blockCount() - 1);
    // Escaped braces are text, so they are taken off before the groups are compared.
    EXPECT_EQ(Count(rtf, "{") - Count(rtf, "\\{"), Count(rtf, "}") - Count(rtf, "\\}")) << "balanced groups";

    EXPECT_EQ(TextDocumentToRtf(m_document), TextDocumentToRtf(m_document));
}

TEST(RtfTextEdit, ColoursAndAlignmentOfTheEdit) {
    // What a text window does: font and colour through the edit, then plain text.
    QTextEdit edit;
    edit.setFont(platform::ui::MapFont(QStringLiteral("Arial"), 12));
    // Hexadecimal 12, 34 and 56 are the 18, 52 and 86 expected in the colour table.
    edit.setTextColor(QColor(0x12, 0x34, 0x56));
    edit.setAlignment(Qt::AlignRight);
    edit.insertPlainText(QStringLiteral("right"));
    const std::string rtf = TextDocumentToRtf(*edit.document()).toStdString();
    EXPECT_NE(rtf.find("{\\colortbl ;\\red18\\green52\\blue86;}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\pard\\qr\\plain\\f0\\fs24\\cf1 right\n}"), std::string::npos) << rtf;
    // Arial is proportional, so the fixed-pitch class must not appear.
    EXPECT_EQ(rtf.find("\\fmodern"), std::string::npos) << rtf;
}

TEST_F(RtfDocumentTest, SaveWritesTheRtfAndReplacesAnExistingFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("summary.txt"));  // the name's extension does not matter
    const QString otherName = dir.filePath(QStringLiteral("other-name"));
    const QByteArray old("old contents");
    WriteAll(path, old);
    // A second (hard) link to the old file: a save that replaces the file leaves it alone, one
    // that truncates and rewrites the file in place changes it.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(otherName).constData()), 0);

    SaveTextDocumentAsRtf(m_document, path);
    EXPECT_EQ(ReadAll(path), TextDocumentToRtf(m_document));
    EXPECT_EQ(ReadAll(otherName), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file left behind";
}

TEST_F(RtfDocumentTest, SaveFailureNamesThePathAndTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two ways to fail: a file in a folder that does not exist, and a path that is itself a
    // folder.
    const QString paths[] = {dir.filePath(QStringLiteral("missing/out.rtf")), dir.path()};
    for (const QString& path : paths) {
        try {
            SaveTextDocumentAsRtf(m_document, path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const std::runtime_error& e) {
            const std::string prefix = "Cannot write " + path.toStdString() + ": ";
            const std::string what = e.what();
            // rfind with position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(what.rfind(prefix, 0), 0u) << what;
            EXPECT_GT(what.size(), prefix.size()) << "a reason follows the path";
        }
    }
    // The failed save onto the folder's own path must not have removed or replaced the folder.
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

// A save stopped part-way (here by the file-size limit, as a full disk would stop it) keeps the
// old file whole.
TEST_F(RtfDocumentTest, ASaveStoppedPartWayKeepsTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("summary.rtf"));
    const QByteArray old("old contents");
    WriteAll(path, old);
    // The output must be longer than the limit set below, or the save would succeed and prove
    // nothing.
    ASSERT_GT(TextDocumentToRtf(m_document).size(), 64);
    std::string error;
    {
        // The limit lives only in this block, so it is gone before the checks that follow. If
        // nothing is thrown, error stays empty and the prefix check fails.
        const guitest::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.Active());
        try {
            SaveTextDocumentAsRtf(m_document, path);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    }
    EXPECT_EQ(error.rfind("Cannot write " + path.toStdString() + ": ", 0), 0u) << error;
    EXPECT_EQ(ReadAll(path), old);
    // Hidden files are listed too, so a temporary file with a leading dot would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left behind";
}

// Turns the lines into std::string, which gtest can print when the lists differ.
std::vector<std::string> Utf8(const QStringList& lines) {
    std::vector<std::string> result;
    for (const QString& line : lines) result.push_back(line.toStdString());
    return result;
}

TEST(RtfRoundTrip, OfficeReadsTheSameText) {
    if (guitest::OfficeProgram().isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QTextEdit edit;
    edit.setFont(platform::ui::MapFont(QStringLiteral("FixedSys"), 8));
    edit.setTextColor(QColor(0, 0, 160));
    // Each line tries something that could be lost on the way: RTF's own special characters, an
    // empty line, rows of blanks, tabs, characters outside Latin-1, a surrogate pair, and blanks
    // at both ends of a line.
    edit.setPlainText(
        QStringLiteral("Title with {braces}, a back\\slash; and a semicolon\n"
                       "\n"
                       "Atom      x     y     z          alpha11\n"
                       "Si1\t0.4697\t0.0000\t0.0000\n"
                       "Greek \u03b1\u03b2\u03b3, \u00c5ngstr\u00f6m, \u00b0 and \u2264\n"
                       "CJK \u6c34\u6676 and an astral \U0001D49C char\n"
                       "    leading blanks and trailing   "));
    // A bold 16 pt run in the middle of a line.
    QTextCursor cursor = edit.document()->find(QStringLiteral("Greek"));
    ASSERT_FALSE(cursor.isNull());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(16);
    // Merging changes only weight and size, so the selected word keeps the text colour and its
    // line is split into runs.
    cursor.mergeCharFormat(bold);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("results.rtf"));
    SaveTextDocumentAsRtf(*edit.document(), path);
    QString error;
    const QStringList lines = guitest::ConvertRtfToText(path, dir.path(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The expected text comes from the edit itself, so the comparison covers the number of lines,
    // the empty one included, as well as their contents.
    EXPECT_EQ(Utf8(lines), Utf8(edit.document()->toPlainText().split(QLatin1Char('\n'))));
}

}  // namespace

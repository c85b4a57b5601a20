#include "platform/ui/printing.h"

#include "platform/ui/fonts.h"

#include "application.h"
#include "gui/filelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using platform::ui::PrintJob;
using platform::ui::PrintLines;
using platform::ui::PrintWidget;

// pdftotext (poppler) when installed: the text of a PDF, pages ended by form feeds.
std::optional<QString> PdfToText(const QString& pdf, const QStringList& options) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) return std::nullopt;
    QProcess process;
    process.start(tool, QStringList(options) << pdf << QStringLiteral("-"));
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PrintingTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_pdf = m_dir.filePath(QStringLiteral("out.pdf"));
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        m_printer.setOutputFileName(m_pdf);
        m_printer.setPageSize(QPageSize(QPageSize::A4));
    }

    // The names in the folder: the output and nothing left behind.
    QStringList FolderContents() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    void ExpectPdf() {
        const QByteArray pdf = ReadAll(m_pdf);
        ASSERT_GT(pdf.size(), 100);
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
    }

    QTemporaryDir m_dir;
    QString m_pdf;
    QPrinter m_printer{QPrinter::HighResolution};
};

TEST_F(PrintingTest, LinesGoOnPagesInOrderWithNoneLost) {
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("Line %1   x = %2").arg(i, 3, 10, QLatin1Char('0')).arg(i * 0.25, 0, 'f', 4);
    lines.insert(10, QString());  // an empty line is a line too
    PrintLines(m_printer, platform::ui::MapFont(QStringLiteral("FixedSys"), 10), lines);
    ExpectPdf();

    const std::optional<QString> text = PdfToText(m_pdf, {QStringLiteral("-layout")});
    if (!text) GTEST_SKIP() << "pdftotext is not installed";
    QStringList printed;
    for (const QString& line : text->split(QLatin1Char('\n'))) {
        const QString trimmed = QString(line).remove(QLatin1Char('\f')).trimmed();
        if (!trimmed.isEmpty()) printed << trimmed;
    }
    QStringList expected = lines;
    expected.removeAll(QString());
    EXPECT_EQ(printed, expected);
    // 151 lines of 10 pt do not fit on one A4 page, and fill more than half of two.
    const qsizetype pages = text->count(QLatin1Char('\f'));
    EXPECT_GE(pages, 2);
    EXPECT_LE(pages, 3);

    // Every word within the printable area of its page (coordinates in points from the top left).
    const std::optional<QString> bbox = PdfToText(m_pdf, {QStringLiteral("-bbox")});
    ASSERT_TRUE(bbox);
    const QRectF paint = m_printer.pageLayout().paintRect(QPageLayout::Point);
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\""));
    int words = 0;
    for (QRegularExpressionMatchIterator it = word.globalMatch(*bbox); it.hasNext(); ++words) {
        const QRegularExpressionMatch match = it.next();
        const QRectF box(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                         QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()));
        EXPECT_TRUE(paint.adjusted(-1, -1, 1, 1).contains(box)) << match.captured(0).toStdString();
    }
    EXPECT_EQ(words, 150 * 5);  // "Line", number, "x", "=", value
}

TEST_F(PrintingTest, WidgetIsScaledIntoThePageMargins) {
    // Far wider than the page: unscaled, its right end would be off the paper. The words are on
    // child widgets, which are printed with their parent.
    QWidget widget;
    widget.resize(3000, 80);
    auto* left = new QLabel(QStringLiteral("LEFTMOST"), &widget);
    left->move(0, 20);
    auto* right = new QLabel(QStringLiteral("RIGHTMOST"), &widget);
    right->adjustSize();
    right->move(widget.width() - right->width(), 20);
    PrintWidget(m_printer, widget);
    ExpectPdf();

    // Qt prints a widget as a picture, so look at the page as one: pdftoppm draws it at 72 dpi,
    // one pixel a point.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
    const QString stem = m_dir.filePath(QStringLiteral("page"));
    ASSERT_EQ(QProcess::execute(tool, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                       QStringLiteral("-singlefile"), m_pdf, stem}),
              0);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("page-2.png"))));
    const QImage page(stem + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    QRect ink;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 160) ink |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(ink.isEmpty()) << "nothing printed";
    const QRectF paint = m_printer.pageLayout().paintRect(QPageLayout::Point);
    EXPECT_GE(ink.left(), paint.left() - 1);
    EXPECT_GE(ink.top(), paint.top() - 1);
    EXPECT_LE(ink.right(), paint.right() + 1);
    // Both words are on the paper: the ink spans the width of the printable area.
    EXPECT_GT(ink.width(), 0.9 * paint.width());
}

TEST_F(PrintingTest, PrinterThatCannotStartIsAnError) {
    const QString path = m_dir.filePath(QStringLiteral("missing/out.pdf"));
    m_printer.setOutputFileName(path);
    try {
        PrintLines(m_printer, QFont(), {QStringLiteral("text")});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot start printing on " + path.toStdString());
    }
}

// Parts of one job share the file and one page sequence, each part from a new page.
TEST_F(PrintingTest, AJobPrintsItsPartsIntoOneDocumentEachFromANewPage) {
    const QFont font = platform::ui::MapFont(QStringLiteral("FixedSys"), 10);
    {
        PrintJob job(m_printer);
        PrintLines(job, font, {QStringLiteral("FIRST PART"), QStringLiteral("first end")});
        QLabel label(QStringLiteral("a widget between"));
        PrintWidget(job, label);
        PrintLines(job, font, {QStringLiteral("SECOND PART")});
        job.Finish();
    }
    ExpectPdf();
    EXPECT_EQ(m_printer.outputFileName(), m_pdf) << "the printer keeps its own file name";
    EXPECT_EQ(FolderContents(), QStringList({QStringLiteral("out.pdf")}));

    const std::optional<QString> text = PdfToText(m_pdf, {});
    if (!text) GTEST_SKIP() << "pdftotext is not installed";
    const QStringList pages = text->split(QLatin1Char('\f'));
    ASSERT_GE(pages.size(), 3) << text->toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("FIRST PART")) && pages[0].contains(QStringLiteral("first end")))
        << pages[0].toStdString();
    EXPECT_FALSE(pages[0].contains(QStringLiteral("SECOND PART")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("SECOND PART"))) << text->toStdString();
}

// The printer writes into a temporary file; only a whole document replaces the old file. Here
// the file-size limit stops the printer's writes part-way, which the printer does not report.
TEST_F(PrintingTest, ADocumentThatCannotBeWrittenWholeLeavesTheOldFile) {
    {
        QFile old(m_pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the printout of last week");
    }
    QStringList lines;
    for (int i = 1; i <= 400; ++i) lines << QStringLiteral("Line %1 of a long printout").arg(i);
    std::string error;
    {
        const guitest::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active());
        try {
            PrintLines(m_printer, platform::ui::MapFont(QStringLiteral("FixedSys"), 10), lines);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    }
    EXPECT_EQ(error.rfind("Cannot write " + m_pdf.toStdString() + ": ", 0), 0u) << error;
    EXPECT_EQ(ReadAll(m_pdf), QByteArray("the printout of last week"));
    EXPECT_EQ(FolderContents(), QStringList({QStringLiteral("out.pdf")}));
    EXPECT_EQ(m_printer.outputFileName(), m_pdf);

    // A job dropped before it is finished leaves the old file as well.
    {
        PrintJob job(m_printer);
        PrintLines(job, QFont(), {QStringLiteral("never printed")});
    }
    EXPECT_EQ(ReadAll(m_pdf), QByteArray("the printout of last week"));
    EXPECT_EQ(FolderContents(), QStringList({QStringLiteral("out.pdf")}));
}

TEST(PrintDialogHook, ReplacesTheDialogUntilRemoved) {
    QPrinter printer;
    std::vector<QPrinter*> seen;
    const auto previous = platform::ui::SetPrintDialogHook([&](QPrinter& p) {
        seen.push_back(&p);
        return seen.size() == 1;
    });
    EXPECT_FALSE(previous);
    EXPECT_TRUE(platform::ui::RunPrintDialog(nullptr, printer));
    EXPECT_FALSE(platform::ui::RunPrintDialog(nullptr, printer));
    EXPECT_EQ(seen, (std::vector<QPrinter*>{&printer, &printer}));
    const auto mine = platform::ui::SetPrintDialogHook({});
    EXPECT_TRUE(mine);
}

}  // namespace

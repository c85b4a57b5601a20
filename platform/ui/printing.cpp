/*
 * Runs print jobs that paint text lines or a widget onto a printer, and lets a hook stand in for
 * the print dialog. A job redirects a file printer to a temporary file, keeps one painter active
 * for all its parts, and on Finish() checks the result and copies it over the target. The
 * overloads taking a printer wrap one part in a job of its own; those taking a job can be combined
 * into a longer document.
 */
#include "platform/ui/printing.h"

#include "platform/file/atomicfile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <QWidget>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace platform::ui {
namespace {

PrintDialogHook& Hook() {
    static PrintDialogHook hook;
    return hook;
}

std::runtime_error CannotStart(const QString& target) {
    return std::runtime_error("Cannot start printing on " + target.toStdString());
}

std::runtime_error CannotWrite(const QString& path, const QString& reason) {
    return std::runtime_error(("Cannot write " + path + ": " + reason).toStdString());
}

// A PDF ends with its end-of-file marker, written last; a printer whose writes failed (disk
// full, file-size limit) leaves a file without it and does not say so otherwise.
bool IsCompletePdf(const QByteArray& bytes) { return bytes.trimmed().endsWith("%%EOF"); }

}  // namespace

PrintDialogHook SetPrintDialogHook(PrintDialogHook hook) { return std::exchange(Hook(), std::move(hook)); }

bool RunPrintDialog(QWidget* parent, QPrinter& printer) {
    if (Hook()) return Hook()(printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    return dialog.exec() == QDialog::Accepted;
}

// --- Print jobs -------------------------------------------------------------------------------

struct PrintJob::State {
    // Takes the output name before the constructor redirects the printer, because it could not be
    // read back from the printer afterwards.
    explicit State(QPrinter& p) : printer(p), target(p.outputFileName()) {}

    // The printer writes its own file by name: it gets the temporary file's name for the job
    // and its own back afterwards, so that the caller's printer is as it was.
    void RestoreFileName() {
        // Without a temporary file the name was not changed, so there is nothing to put back.
        if (temp) printer.setOutputFileName(target);
    }

    // Held by reference: the caller's printer must outlive the job.
    QPrinter& printer;
    QString target;  // the output file; empty for a printer proper
    std::unique_ptr<QTemporaryFile> temp;
    // Declared after temp and so destroyed before it: the painter lets go of the document before
    // the temporary file is removed.
    QPainter painter;
    bool hasParts = false;
};

PrintJob::PrintJob(QPrinter& printer) : m_state(std::make_unique<State>(printer)) {
    State& s = *m_state;
    if (!s.target.isEmpty()) {
        const QFileInfo info(s.target);
        // Placed in the target's own directory: for /out/report.pdf the template is
        // /out/.report.pdf.XXXXXX, where Qt replaces the X's to make the name unique.
        s.temp = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                                  QStringLiteral(".XXXXXX"));
        if (!s.temp->open()) throw CannotStart(s.target);
        // After close() the file keeps its name and exists until the QTemporaryFile is destroyed,
        // so the printer can write to it by name.
        s.temp->close();
        printer.setOutputFileName(s.temp->fileName());
    }
    if (!s.painter.begin(&printer)) {
        // The destructor does not run when a constructor throws, so the name is restored here;
        // destroying m_state removes the temporary file.
        s.RestoreFileName();
        throw CannotStart(s.target.isEmpty() ? printer.printerName() : s.target);
    }
}

PrintJob::~PrintJob() {
    // An active painter means that Finish() has not ended the document. Otherwise the name is
    // already restored.
    if (m_state->painter.isActive()) {
        m_state->painter.end();
        m_state->RestoreFileName();
    }
}

QPrinter& PrintJob::Printer() { return m_state->printer; }

QPainter& PrintJob::Painter() { return m_state->painter; }

void PrintJob::BeginPart() {
    if (m_state->hasParts) m_state->printer.newPage();
    m_state->hasParts = true;
}

// The order matters: ending the painter completes the document, and restoring the name before the
// checks leaves the caller's printer as it was even when one of them throws. A second call finds
// the painter inactive and throws std::logic_error.
void PrintJob::Finish() {
    State& s = *m_state;
    if (!s.painter.isActive()) throw std::logic_error("PrintJob::Finish: the job has ended");
    const bool ended = s.painter.end();
    s.RestoreFileName();
    if (!s.temp) {
        if (!ended) throw std::runtime_error("Cannot finish printing on " + s.printer.printerName().toStdString());
        return;
    }
    QFile printed(s.temp->fileName());
    if (!printed.open(QIODevice::ReadOnly)) throw CannotWrite(s.target, printed.errorString());
    const QByteArray bytes = printed.readAll();
    // readAll() returns what it could read even after an error, so the error state has to be asked
    // for separately.
    if (printed.error() != QFileDevice::NoError) throw CannotWrite(s.target, printed.errorString());
    if (!ended || !IsCompletePdf(bytes))
        throw CannotWrite(s.target, QStringLiteral("the printed document is incomplete"));
    const std::string error = platform::file::WriteFileAtomically(
        QFile::encodeName(s.target).toStdString(),
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!error.empty()) throw std::runtime_error(error);
}

// --- What goes on the pages -------------------------------------------------------------------

void PrintLines(PrintJob& job, const QFont& font, const QStringList& lines) {
    job.BeginPart();
    QPrinter& printer = job.Printer();
    QPainter& painter = job.Painter();
    painter.save();
    // The printer's own resolution, so that a point is a point on paper.
    QFont printerFont(font, painter.device());
    painter.setFont(printerFont);
    const QFontMetricsF metrics(printerFont, painter.device());
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const qreal height = page.height();
    // y is the baseline, since drawText() at a point places the baseline there; starting at the
    // ascent puts the top of the first line at the top of the page.
    qreal y = metrics.ascent();
    for (const QString& line : lines) {
        // With ascent 80, descent 20, spacing 110 and height 300, the baselines are 80 and 190;
        // the next, 300, would reach 320 and moves to a new page. The second condition keeps a
        // font taller than the page from asking for a new page before its first line.
        if (y + metrics.descent() > height && y > metrics.ascent()) {
            printer.newPage();
            y = metrics.ascent();
        }
        painter.drawText(QPointF(0.0, y), line);
        y += metrics.lineSpacing();
    }
    painter.restore();
}

void PrintWidget(PrintJob& job, QWidget& widget) {
    job.BeginPart();
    QPrinter& printer = job.Printer();
    QPainter& painter = job.Painter();
    painter.save();
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize size = widget.size().isEmpty() ? widget.sizeHint() : widget.size();
    // If the size hint is empty too, the part stays a blank page; this also keeps the division
    // below from dividing by zero.
    if (size.width() > 0 && size.height() > 0) {
        // The smaller ratio makes both sides fit: an 800 by 600 widget on a 4800 by 6600 page has
        // ratios 6 and 11, so it is drawn at 4800 by 3600.
        const qreal scale = std::min(page.width() / size.width(), page.height() / size.height());
        painter.scale(scale, scale);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    painter.restore();
}

void PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines) {
    PrintJob job(printer);
    PrintLines(job, font, lines);
    job.Finish();
}

void PrintWidget(QPrinter& printer, QWidget& widget) {
    PrintJob job(printer);
    PrintWidget(job, widget);
    job.Finish();
}

}  // namespace platform::ui

// Printing: the print dialog, print jobs, and two ways of putting output on paper.
//
// A PrintJob is one document on one printer: one page sequence, one job in a printer's queue,
// one file when the printer prints to a file. Such a file is never written in place: the
// printer writes a temporary file beside it, which on Finish() must be a complete PDF document
// and then replaces the file through platform::file::WriteFileAtomically. A job that fails, or
// ends without Finish(), leaves an existing file as it was and leaves no temporary file behind.
//
// PrintLines writes text the way a line printer would: one printed line per line of text, in the
// given font, top to bottom, with a new page when the next line would not fit; margins and page
// size are the printer's. PrintWidget renders a widget onto one page, scaled to fit inside the
// page's margins with its aspect ratio kept. Within a job, each call begins on a new page except
// the first.
#ifndef PLATFORM_UI_PRINTING_H
#define PLATFORM_UI_PRINTING_H

#include <QStringList>

#include <functional>
#include <memory>

#include "platform/platform_ui_export.h"

class QFont;
class QPainter;
class QPrinter;
class QWidget;

namespace platform::ui {

// Replaces the print dialog, for tests and for unattended runs: the hook sets up the printer (a
// PDF file, say) and returns whether to print. Returns the previous hook; empty restores the dialog.
using PrintDialogHook = std::function<bool(QPrinter& printer)>;
PLATFORM_UI_API PrintDialogHook SetPrintDialogHook(PrintDialogHook hook);

// Runs the print dialog on `printer`; true when the user chose to print.
PLATFORM_UI_API bool RunPrintDialog(QWidget* parent, QPrinter& printer);

class PLATFORM_UI_API PrintJob {
public:
    // Starts the job. Throws std::runtime_error("Cannot start printing on <file or printer>")
    // when the printer, or the temporary file beside its output file, cannot be opened.
    explicit PrintJob(QPrinter& printer);
    // Without Finish(): ends the document and drops it (a file printer's temporary file goes).
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    QPrinter& Printer();
    // The painter of the job, in the printer's device coordinates (origin at the top left of the
    // printable area).
    QPainter& Painter();
    // Called before each part of the document: a new page unless this is the first part.
    void BeginPart();
    // Ends the document; a file printer's file is replaced by the printed one. Throws
    // std::runtime_error("Cannot write <file>: <cause>") when that fails, the file untouched.
    void Finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

PLATFORM_UI_API void PrintLines(PrintJob& job, const QFont& font, const QStringList& lines);
PLATFORM_UI_API void PrintWidget(PrintJob& job, QWidget& widget);

// One job each, with the errors of PrintJob.
PLATFORM_UI_API void PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines);
PLATFORM_UI_API void PrintWidget(QPrinter& printer, QWidget& widget);

}  // namespace platform::ui

#endif

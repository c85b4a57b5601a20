// Printing: the print dialog and two ways of putting output on paper.
//
// PrintLines writes text the way a line printer would: one printed line per line of text, in the
// given font, top to bottom, with a new page when the next line would not fit; margins and page
// size are the printer's. PrintWidget renders a widget onto one page, scaled to fit inside the
// page's margins with its aspect ratio kept.
#ifndef PLATFORM_UI_PRINTING_H
#define PLATFORM_UI_PRINTING_H

#include <QStringList>

#include <functional>

#include "platform/platform_ui_export.h"

class QFont;
class QPrinter;
class QWidget;

namespace platform::ui {

// Replaces the print dialog, for tests and for unattended runs: the hook sets up the printer (a
// PDF file, say) and returns whether to print. Returns the previous hook; empty restores the dialog.
using PrintDialogHook = std::function<bool(QPrinter& printer)>;
PLATFORM_UI_API PrintDialogHook SetPrintDialogHook(PrintDialogHook hook);

// Runs the print dialog on `printer`; true when the user chose to print.
PLATFORM_UI_API bool RunPrintDialog(QWidget* parent, QPrinter& printer);

// One print job. Throws std::runtime_error when the printer cannot be opened.
PLATFORM_UI_API void PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines);
PLATFORM_UI_API void PrintWidget(QPrinter& printer, QWidget& widget);

}  // namespace platform::ui

#endif

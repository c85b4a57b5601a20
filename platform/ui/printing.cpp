#include "platform/ui/printing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace platform::ui {
namespace {

PrintDialogHook& Hook() {
    static PrintDialogHook hook;
    return hook;
}

void Begin(QPainter& painter, QPrinter& printer) {
    if (!painter.begin(&printer)) {
        const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        throw std::runtime_error("Cannot start printing on " + target.toStdString());
    }
}

}  // namespace

PrintDialogHook SetPrintDialogHook(PrintDialogHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

bool RunPrintDialog(QWidget* parent, QPrinter& printer) {
    if (Hook()) return Hook()(printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    return dialog.exec() == QDialog::Accepted;
}

void PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines) {
    QPainter painter;
    Begin(painter, printer);
    // The printer's own resolution, so that a point is a point on paper.
    QFont printerFont(font, painter.device());
    painter.setFont(printerFont);
    const QFontMetricsF metrics(printerFont, painter.device());
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const qreal height = page.height();
    qreal y = metrics.ascent();
    for (const QString& line : lines) {
        if (y + metrics.descent() > height && y > metrics.ascent()) {
            printer.newPage();
            y = metrics.ascent();
        }
        painter.drawText(QPointF(0.0, y), line);
        y += metrics.lineSpacing();
    }
    painter.end();
}

void PrintWidget(QPrinter& printer, QWidget& widget) {
    QPainter painter;
    Begin(painter, printer);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize size = widget.size().isEmpty() ? widget.sizeHint() : widget.size();
    if (size.width() > 0 && size.height() > 0) {
        const qreal scale = std::min(page.width() / size.width(), page.height() / size.height());
        painter.scale(scale, scale);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    painter.end();
}

}  // namespace platform::ui

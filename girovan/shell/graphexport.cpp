/*
 * Builds export contents in memory and returns them, writing no file itself. Table rows pass
 * through FormatScanRow and CsvLine into one string; a widget is grabbed as pixels for PNG or
 * repainted through QPainter for SVG, both collected by a QBuffer.
 */
#include "girovan/shell/graphexport.h"

#include "girovan/optics/scan.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QWidget>

namespace girovan {
namespace {

// A field quoted when it holds a separator, a quote or a line break (RFC 4180).
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // An inner quote is doubled, so a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvLine(const ScanRow& row) {
    std::string line;
    for (std::size_t k = 0; k < row.size(); ++k) {
        if (k > 0) line += ',';
        line += CsvField(row[k]);
    }
    return line + "\n";
}

}  // namespace

QString WithDefaultSuffix(const QString& path, const QString& suffix) {
    // With suffix "csv", "scan" becomes "scan.csv", while "scan.txt" and an empty path come back
    // unchanged.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + QLatin1Char('.') + suffix;
}

std::string ScanTableCsv(const ProgramState& state, int count) {
    std::string csv = CsvLine({"Alpha", "Nx", "Ny", "Nz", "Rho"});
    // Starts at 1 to match the 1-based arrays; a count of 0 yields the header alone.
    for (int i = 1; i <= count; ++i)
        csv += CsvLine(
            FormatScanRow(state.ScanAlpha[i], state.ScanNx[i], state.ScanNy[i], state.ScanNz[i], state.ScanRho[i]));
    return csv;
}

QByteArray WidgetPng(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray WidgetSvg(QWidget& widget, const QString& title) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(widget.size());
    generator.setViewBox(QRect(QPoint(0, 0), widget.size()));
    generator.setTitle(title);
    {
        // The inner scope destroys the painter before bytes is returned, because ending the
        // painting completes the SVG document.
        QPainter painter(&generator);
        // DrawChildren alone omits the widget's own window background.
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return bytes;
}

}  // namespace girovan

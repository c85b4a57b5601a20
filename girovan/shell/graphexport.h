// The results graph and the scan table written to files: the chart as a PNG picture or an SVG
// drawing, the table as comma-separated values.
//
// Conventions:
//  - The CSV table has the grid's header row ("Alpha", "Nx", "Ny", "Nz", "Rho") and one row per
//    plotted point, with the grid's digits (FormatScanRow) and "." as the decimal point, so that
//    any spreadsheet reads it; lines end in "\n".
//  - Pictures show the chart as it is on screen, zoom included.
#ifndef GIROVAN_SHELL_GRAPHEXPORT_H
#define GIROVAN_SHELL_GRAPHEXPORT_H

#include "girovan/description/state.h"

#include <QByteArray>
#include <QString>

#include <string>

class QWidget;

namespace girovan {

// `path` with ".<suffix>" appended when its file name has no suffix of its own.
QString WithDefaultSuffix(const QString& path, const QString& suffix);

// Points 1..count of the scan arrays as a CSV table; an index outside the arrays throws
// RangeError.
std::string ScanTableCsv(const ProgramState& state, int count);

// The widget as it is drawn: a PNG file's bytes, an SVG document's bytes (titled `title`).
QByteArray WidgetPng(QWidget& widget);
QByteArray WidgetSvg(QWidget& widget, const QString& title);

}  // namespace girovan

#endif

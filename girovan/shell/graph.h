// The results graph: the principal refractive indices and the optical rotatory power of the
// last polarisability scan plotted against the scanned polarisability.
//
// Conventions:
//  - The panel (objectName "Chart1") is a dock widget of the main window, 593 x 465 pixels, at
//    the top left of its client area; it is hidden at every activation of the main window and
//    shown by Plot and by its own buttons.
//  - Four line series, objectNames "Series1".."Series4": "Rho" on the right axis (degrees per
//    millimetre), "Nx", "Ny", "Nz" on the left axis (dimensionless); the bottom axis is the
//    polarisability volume in cubic Angstrom. Every plotted point carries its colour, and so does
//    the line through the points: Rho black, Nx blue, Ny red, Nz green. Before the first plot the
//    lines have their design colours (red, green, maroon, blue).
//  - The legend above the plot names each line and its axis ("Nx (left axis)" ...
//    "Rho (right axis)"). Nx is drawn wider than Ny and under it, so that where the two indices
//    are equal (a uniaxial crystal) both lines still show.
//  - Each Rho point carries its value as a mark with the scan table's digits, placed beside the
//    point inside the plot area and clear of the Rho line; a point without room gets no mark.
//  - Ticks fall on steps of 1, 2, 2.5 or 5 times a power of ten, chosen again for the visible
//    range after every zoom and pan, with as many decimals as the step needs. A range narrower
//    than a millionth of its values (constant data, rounding noise) is widened around its middle.
//  - Points are kept in ascending order of x; y values are unordered.
//  - The scan arrays are 1-based (ProgramState); entries 1..count are plotted (a scan of
//    ScanSteps steps has ScanSteps + 1 points).
//  - Besides the five chart buttons: "Reset Zoom" (BitBtn6) shows the whole graph again, and
//    "Export" (BitBtn7) offers the chart as PNG or SVG and the plotted table as CSV. Save dialogs
//    add the format's suffix to a name typed without one; files are written whole or not at all.
//  - Drag modes: "manual" (the default) zooms with a rubber band dragged down and to the right,
//    undoes the zoom with one dragged up and to the left, and pans with the right mouse button;
//    the panel stays where it is. "Automatic" makes the panel movable and floatable, so that it
//    can be dragged out of the main window by its title bar and docked again.
#ifndef GIROVAN_SHELL_GRAPH_H
#define GIROVAN_SHELL_GRAPH_H

#include "girovan/description/state.h"

#include <QDockWidget>

#include <QPolygonF>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QChart;
class QGraphicsSimpleTextItem;
class QTimer;
class QChartView;
class QToolButton;
class QValueAxis;
class QXYSeries;

namespace girovan {

class TResultsChart : public QDockWidget {
    Q_OBJECT

public:
    explicit TResultsChart(QWidget* parent);

    // Shows the panel, clears all four series and adds the points i = 1..count:
    // (ScanAlpha[i], ScanRho[i]) to Series1, (ScanAlpha[i], ScanNx/Ny/Nz[i]) to Series2..4; the
    // axes then fit the data. An index outside the scan arrays throws RangeError after the
    // points added so far have been drawn. The state must outlive the next Print (it is plotted
    // again there).
    void Plot(const ProgramState& state, int count);

    // Series1..Series4 by number; nullptr for any other number.
    QXYSeries* Series(int number);
    QChartView* View();
    // True in the manual drag mode (rubber-band zoom, panel fixed).
    bool ZoomMode() const;

    // The chart buttons ("Drag Chart", "Zoom", "Print", "Close Graph", "Help", "Reset Zoom").
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();

    // The Export menu's commands: a save dialog, then the file. A file that cannot be written
    // raises an error naming it and its cause.
    void ExportPngClick();
    void ExportSvgClick();
    void ExportCsvClick();
    // The files themselves, without a dialog; the error text, empty on success.
    std::string WritePng(const QString& path);
    std::string WriteSvg(const QString& path);
    std::string WriteCsv(const QString& path);

    // The Rho marks shown, in chart coordinates, with their texts; and the Rho line as drawn.
    std::vector<QRectF> MarkRects() const;
    QStringList MarkTexts() const;
    QPolygonF RhoLine() const;
    // Places the Rho marks for the present ranges and plot area (done by itself after every
    // plot, zoom, pan and resize).
    void UpdateMarks();

    // Opens the help book at a help context; BitBtn5 and F1 on BitBtn4 call it with 36.
    std::function<void(int)> onHelp;
    // Replaces the print command of BitBtn3 when set.
    std::function<void()> onPrintRequested;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetManualDrag();     // zoom mode
    void SetAutomaticDrag();  // drag (dock) mode
    void ApplyDockLook();
    void Rescale();
    void FitTicks(QValueAxis& axis);
    void SetTicks(QValueAxis& axis, double lo, double hi);
    void FinishAnimations();
    void SaveThrough(const QString& title, const QString& filterName, const QString& suffix,
                     std::string (TResultsChart::*writer)(const QString&));
    void RunGuarded(const std::function<void()>& body);
    QToolButton* MakeButton(QWidget* parent, const char* name, const QString& icon, const QString& hint,
                            void (TResultsChart::*handler)());

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QValueAxis* m_axisX = nullptr;
    QValueAxis* m_axisLeft = nullptr;
    QValueAxis* m_axisRight = nullptr;
    QXYSeries* m_series[4] = {nullptr, nullptr, nullptr, nullptr};
    QWidget* m_noTitleBar = nullptr;
    std::vector<QGraphicsSimpleTextItem*> m_marks;
    QTimer* m_marksTimer = nullptr;
    bool m_fittingTicks = false;
    bool m_zoomMode = true;
    // The data of the last plot, plotted again by Print.
    const ProgramState* m_lastState = nullptr;
    int m_lastCount = 0;
};

}  // namespace girovan

#endif

#include "girovan/shell/graph.h"

#include "girovan/dialogs/fieldconv.h"
#include "girovan/optics/scan.h"
#include "girovan/shell/artwork.h"
#include "girovan/shell/graphexport.h"
#include "girovan/shell/graphmarks.h"
#include "platform/file/atomicfile.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/guard.h"
#include "platform/ui/printing.h"

#include <QBrush>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QFrame>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPen>
#include <QPrinter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

namespace girovan {
namespace {

constexpr int kChartHelpContext = 36;
constexpr int kAxisIntervals = 5;  // left and right share it, so their grid lines coincide

const QColor kSilver(0xc0, 0xc0, 0xc0);
const QColor kMaroon(0x80, 0x00, 0x00);

struct SeriesLook {
    const char* objectName;
    const char* title;
    QColor designColour;
    const char* markerStyle;  // kept for the record; point markers are hidden
    QColor pointColour;
};

const SeriesLook kSeriesLooks[4] = {
    {"Series1", "Rho", Qt::red, "circle", Qt::black},
    {"Series2", "Nx", Qt::green, "triangle", Qt::blue},
    {"Series3", "Ny", kMaroon, "downtriangle", Qt::red},
    {"Series4", "Nz", Qt::blue, "rectangle", Qt::green},
};

// A step of 1, 2, 2.5 or 5 times a power of ten; `decimals` is the number of decimals that
// labels at its multiples need to differ from their neighbours.
struct NiceStep {
    double step = 1.0;
    int decimals = 0;
};

NiceStep StepOf(double multiple, double magnitude) {
    NiceStep nice;
    nice.step = multiple * magnitude;
    const int exponent = static_cast<int>(std::lround(std::log10(magnitude)));
    nice.decimals = std::clamp(-exponent + (multiple == 2.5 ? 1 : 0), 0, 15);
    return nice;
}

// The smallest nice step of at least `raw`.
NiceStep NiceStepAtLeast(double raw) {
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (;; magnitude *= 10.0)
        for (double multiple : {1.0, 2.0, 2.5, 5.0})
            if (multiple * magnitude >= raw * (1.0 - 1e-12)) return StepOf(multiple, magnitude);
}

// The narrowest span worth showing around `middle`: below a millionth of the values the
// differences are rounding noise of the calculation, not data.
double MinimumSpan(double middle) { return std::max(std::abs(middle) * 1e-6, 1e-9); }

// An axis range of `intervals` equal nice steps that covers [lo, hi]; data narrower than
// MinimumSpan (all n = 1.5) get a range padded by 5 % of their value around them, so that a
// flat line is drawn flat in the middle of the axis.
struct NiceRange {
    double min = 0.0;
    double max = 1.0;
    int decimals = 1;
};

NiceRange FitRange(double lo, double hi, int intervals) {
    const double middle = 0.5 * (lo + hi);
    if (!(hi - lo >= MinimumSpan(middle))) {
        const double pad = std::abs(middle) < 1e-9 ? 1.0 : std::abs(middle) * 0.05;
        lo = middle - pad;
        hi = middle + pad;
    }
    for (NiceStep nice = NiceStepAtLeast((hi - lo) / intervals);; nice = NiceStepAtLeast(nice.step * (1.0 + 1e-9))) {
        const double start = std::floor(lo / nice.step + 1e-9) * nice.step;
        if (start + intervals * nice.step < hi - nice.step * 1e-9) continue;
        return NiceRange{start, start + intervals * nice.step, nice.decimals};
    }
}

void StyleAxis(QValueAxis& axis, const QString& title, Qt::PenStyle gridStyle) {
    const QFont font = platform::ui::MapFont(QStringLiteral("Fixedsys"), 8);
    axis.setTitleText(title);
    axis.setTitleFont(font);
    axis.setTitleBrush(QBrush(Qt::black));
    axis.setLabelsFont(font);
    axis.setLabelsColor(Qt::black);
    axis.setLinePen(QPen(Qt::black, 1));
    axis.setGridLinePen(QPen(Qt::black, 1, gridStyle));
    axis.setMinorGridLinePen(QPen(Qt::white, 1));
    axis.setMinorTickCount(1);
    axis.setShadesVisible(false);
    axis.setTickCount(kAxisIntervals + 1);
    axis.setTickType(QValueAxis::TicksDynamic);
}

void ApplyRange(QValueAxis& axis, const NiceRange& range) { axis.setRange(range.min, range.max); }

// The chart view of the panel: the left button zooms with a rubber band (a rectangle dragged up
// and to the left restores the whole graph), the right button pans; the view tells the panel
// when the right button goes down.
class ResultsChartView : public QChartView {
public:
    ResultsChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {}

    std::function<void()> onRightPress;
    std::function<void()> onResetZoom;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) {
            if (onRightPress) onRightPress();
            m_panning = true;
            m_panFrom = event->position();
            event->accept();
            return;
        }
        if (event->button() == Qt::LeftButton) m_pressAt = event->position();
        QChartView::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_panning) {
            const QPointF delta = event->position() - m_panFrom;
            m_panFrom = event->position();
            chart()->scroll(-delta.x(), delta.y());
            event->accept();
            return;
        }
        QChartView::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) {
            m_panning = false;
            event->accept();
            return;
        }
        QChartView::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rubberBand() != QChartView::NoRubberBand) {
            const QPointF moved = event->position() - m_pressAt;
            if (moved.x() < -3 && moved.y() < -3 && onResetZoom) onResetZoom();
        }
    }

private:
    bool m_panning = false;
    QPointF m_panFrom;
    QPointF m_pressAt;
};

// The silver panel that carries the buttons and the chart; its preferred size is the graph's,
// which the main window's dock layout takes when it places the panel.
class ChartPanel : public QFrame {
public:
    using QFrame::QFrame;
    QSize sizeHint() const override { return QSize(593, 465); }
};

}  // namespace

TResultsChart::TResultsChart(QWidget* parent) : QDockWidget(parent) {
    setObjectName(QStringLiteral("Chart1"));
    setWindowTitle(QStringLiteral("Graph"));
    setAllowedAreas(Qt::AllDockWidgetAreas);

    auto* panel = new ChartPanel(this);
    panel->setObjectName(QStringLiteral("ChartPanel"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setAutoFillBackground(true);
    QPalette silver = panel->palette();
    silver.setColor(QPalette::Window, kSilver);
    silver.setColor(QPalette::Button, kSilver);
    panel->setPalette(silver);

    m_chart = new QChart();
    m_chart->setObjectName(QStringLiteral("Chart1Chart"));
    m_chart->setBackgroundBrush(kSilver);
    m_chart->setBackgroundRoundness(0);
    m_chart->setBackgroundPen(Qt::NoPen);
    m_chart->setPlotAreaBackgroundBrush(Qt::white);
    m_chart->setPlotAreaBackgroundPen(QPen(Qt::black, 1));
    m_chart->setPlotAreaBackgroundVisible(true);
    m_chart->setTitle(QString());
    QLegend* legend = m_chart->legend();
    legend->setVisible(true);
    legend->setAlignment(Qt::AlignTop);
    legend->setFont(platform::ui::MapFont(QStringLiteral("Fixedsys"), 8));
    legend->setLabelColor(Qt::black);
    legend->setMarkerShape(QLegend::MarkerShapeRectangle);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    // Zooming, panning and new data are animated in the lines. The grid and labels jump to their
    // places: Qt Charts' axis animation indexes past the labels when dynamic ticks change their
    // number during the animation, and crashes.
    m_chart->setAnimationOptions(QChart::SeriesAnimations);
    m_chart->setAnimationDuration(350);

    m_axisX = new QValueAxis(m_chart);
    m_axisLeft = new QValueAxis(m_chart);
    m_axisRight = new QValueAxis(m_chart);
    m_axisX->setObjectName(QStringLiteral("BottomAxis"));
    m_axisLeft->setObjectName(QStringLiteral("LeftAxis"));
    m_axisRight->setObjectName(QStringLiteral("RightAxis"));
    StyleAxis(*m_axisX, QStringLiteral("Polarisability volume (\u00c5\u00b3)"), Qt::DotLine);
    StyleAxis(*m_axisLeft, QStringLiteral("Refractive index"), Qt::DotLine);
    StyleAxis(*m_axisRight, QStringLiteral("Rho (degrees/mm)"), Qt::SolidLine);
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisLeft, Qt::AlignLeft);
    m_chart->addAxis(m_axisRight, Qt::AlignRight);

    // Nx, Ny, Nz, Rho: the legend lists the lines in the order they are added, and Ny is drawn
    // over the wider Nx.
    for (int k : {1, 2, 3, 0}) {
        const SeriesLook& look = kSeriesLooks[k];
        auto* series = new QLineSeries(m_chart);
        series->setObjectName(QString::fromLatin1(look.objectName));
        series->setName(QString::fromLatin1(look.title));
        series->setPen(QPen(look.designColour, k == 1 ? 4.5 : 2));
        series->setPointsVisible(false);
        series->setProperty("markerStyle", QString::fromLatin1(look.markerStyle));
        series->setProperty("pointColour", look.pointColour);
        m_chart->addSeries(series);
        series->attachAxis(m_axisX);
        series->attachAxis(k == 0 ? m_axisRight : m_axisLeft);
        m_series[k] = series;
        for (QLegendMarker* marker : legend->markers(series))
            marker->setLabel(QString::fromLatin1(look.title) +
                             (k == 0 ? QStringLiteral(" (right axis)") : QStringLiteral(" (left axis)")));
    }
    // Rho carries its values as marks (UpdateMarks) and shows the vertical-split cursor when the
    // mouse is over it.
    QXYSeries* rho = m_series[0];
    rho->setBrush(QBrush(Qt::black, Qt::FDiagPattern));
    rho->setPointLabelsVisible(false);

    // Ticks and marks follow every change of the visible ranges: zoom, pan, a new plot.
    m_marksTimer = new QTimer(this);
    m_marksTimer->setSingleShot(true);
    m_marksTimer->setInterval(0);
    connect(m_marksTimer, &QTimer::timeout, this, [this] { UpdateMarks(); });
    for (QValueAxis* axis : {m_axisX, m_axisLeft, m_axisRight})
        connect(axis, &QValueAxis::rangeChanged, this, [this, axis] {
            FitTicks(*axis);
            m_marksTimer->start();
        });
    connect(m_chart, &QChart::plotAreaChanged, m_marksTimer, qOverload<>(&QTimer::start));

    auto* view = new ResultsChartView(m_chart, panel);
    view->setObjectName(QStringLiteral("Chart1View"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(kSilver);
    view->onRightPress = [this] { SetManualDrag(); };
    view->onResetZoom = [this] { Rescale(); };
    connect(rho, &QXYSeries::hovered, view, [view](const QPointF&, bool over) {
        view->viewport()->setCursor(over ? Qt::SplitVCursor : Qt::ArrowCursor);
    });
    m_view = view;

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(3);
    buttons->addWidget(MakeButton(panel, "BitBtn1", QStringLiteral("dragchart"), QStringLiteral("Drag Chart"),
                                  &TResultsChart::BitBtn1Click));
    buttons->addWidget(
        MakeButton(panel, "BitBtn2", QStringLiteral("zoom"), QStringLiteral("Zoom"), &TResultsChart::BitBtn2Click));
    buttons->addWidget(
        MakeButton(panel, "BitBtn3", QStringLiteral("print"), QStringLiteral("Print"), &TResultsChart::BitBtn3Click));
    QToolButton* closeButton = MakeButton(panel, "BitBtn4", QStringLiteral("closegraph"), QStringLiteral("Close Graph"),
                                          &TResultsChart::BitBtn4Click);
    // F1 on this button opens the chart's help topic; the property lets a frame-wide F1 handler
    // find the context too.
    closeButton->setProperty("helpContext", kChartHelpContext);
    closeButton->installEventFilter(this);
    buttons->addWidget(closeButton);
    buttons->addWidget(
        MakeButton(panel, "BitBtn5", QStringLiteral("help"), QStringLiteral("Help"), &TResultsChart::BitBtn5Click));
    buttons->addSpacing(8);
    buttons->addWidget(MakeButton(panel, "BitBtn6", QStringLiteral("resetzoom"), QStringLiteral("Reset Zoom"),
                                  &TResultsChart::BitBtn6Click));
    auto* exportButton = new QToolButton(panel);
    exportButton->setObjectName(QStringLiteral("BitBtn7"));
    exportButton->setIcon(ToolIcon(QStringLiteral("export")));
    exportButton->setIconSize(QSize(22, 22));
    exportButton->setFixedSize(30, 30);
    exportButton->setToolTip(QStringLiteral("Export"));
    exportButton->setStatusTip(QStringLiteral("Export"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* exportMenu = new QMenu(exportButton);
    exportMenu->setObjectName(QStringLiteral("ExportMenu"));
    const struct {
        const char* name;
        const char* text;
        void (TResultsChart::*handler)();
    } exports[] = {
        {"ExportPng", "Export Graph as &PNG...", &TResultsChart::ExportPngClick},
        {"ExportSvg", "Export Graph as &SVG...", &TResultsChart::ExportSvgClick},
        {"ExportCsv", "Export Scan as &CSV...", &TResultsChart::ExportCsvClick},
    };
    for (const auto& item : exports) {
        QAction* action = exportMenu->addAction(QString::fromLatin1(item.text));
        action->setObjectName(QString::fromLatin1(item.name));
        connect(action, &QAction::triggered, this,
                [this, handler = item.handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    }
    exportButton->setMenu(exportMenu);
    buttons->addWidget(exportButton);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(4);
    layout->addLayout(buttons);
    layout->addWidget(m_view, 1);
    setWidget(panel);

    // In the manual mode the panel has no title bar; the default one returns for dragging.
    m_noTitleBar = new QWidget(this);
    m_noTitleBar->setObjectName(QStringLiteral("Chart1NoTitleBar"));
    connect(this, &QDockWidget::topLevelChanged, this, [this] { ApplyDockLook(); });

    // Zoom mode to begin with; the main window decides when the panel is shown.
    m_view->setRubberBand(QChartView::RectangleRubberBand);
    ApplyDockLook();
    Rescale();
    resize(593, 465);
}

QToolButton* TResultsChart::MakeButton(QWidget* parent, const char* name, const QString& icon, const QString& hint,
                                       void (TResultsChart::*handler)()) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(ToolIcon(icon));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(30, 30);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setFocusPolicy(Qt::StrongFocus);
    connect(button, &QToolButton::clicked, this,
            [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    return button;
}

void TResultsChart::RunGuarded(const std::function<void()>& body) { platform::ui::RunGuarded(this, body); }

void TResultsChart::Plot(const ProgramState& state, int count) {
    m_lastState = &state;
    m_lastCount = count;
    show();
    raise();
    m_chart->zoomReset();
    for (QXYSeries* series : m_series) {
        series->clear();
        series->clearPointsConfiguration();
        QPen pen = series->pen();
        pen.setColor(series->property("pointColour").value<QColor>());
        series->setPen(pen);
    }

    std::vector<QPointF> points[4];
    // Hands the points collected so far to the series, in ascending order of x, each in its
    // series' point colour; runs on the normal end and when an array index is out of range.
    auto flush = [&] {
        for (int k = 0; k < 4; ++k) {
            std::stable_sort(points[k].begin(), points[k].end(),
                             [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
            QList<QPointF> list(points[k].begin(), points[k].end());
            QXYSeries* series = m_series[k];
            series->replace(list);
            const QColor colour = series->property("pointColour").value<QColor>();
            QHash<int, QHash<QXYSeries::PointConfiguration, QVariant>> configuration;
            for (int i = 0; i < list.size(); ++i) configuration[i][QXYSeries::PointConfiguration::Color] = colour;
            series->setPointsConfiguration(configuration);
        }
        Rescale();
    };
    try {
        for (int i = 1; i <= count; ++i) {
            points[0].emplace_back(state.ScanAlpha[i], state.ScanRho[i]);
            points[1].emplace_back(state.ScanAlpha[i], state.ScanNx[i]);
            points[2].emplace_back(state.ScanAlpha[i], state.ScanNy[i]);
            points[3].emplace_back(state.ScanAlpha[i], state.ScanNz[i]);
        }
    } catch (...) {
        flush();
        throw;
    }
    flush();
    UpdateMarks();
}

void TResultsChart::Rescale() {
    auto extent = [this](int first, int last, bool xValues, double& lo, double& hi) {
        bool any = false;
        for (int k = first; k <= last; ++k)
            for (const QPointF& point : m_series[k]->points()) {
                const double v = xValues ? point.x() : point.y();
                if (!std::isfinite(v)) continue;
                if (!any) lo = hi = v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                any = true;
            }
        return any;
    };
    double lo = 0.0, hi = 1.0;
    const NiceRange ranges[3] = {
        extent(0, 3, true, lo, hi) ? FitRange(lo, hi, kAxisIntervals) : FitRange(0.0, 1.0, kAxisIntervals),
        extent(1, 3, false, lo, hi) ? FitRange(lo, hi, kAxisIntervals) : FitRange(1.0, 2.0, kAxisIntervals),
        extent(0, 0, false, lo, hi) ? FitRange(lo, hi, kAxisIntervals) : FitRange(-1.0, 1.0, kAxisIntervals),
    };
    QValueAxis* axes[3] = {m_axisX, m_axisLeft, m_axisRight};
    // The ticks first: a zoomed-in tick step left on the whole range would lay out thousands of
    // labels before the range's own step replaced it.
    for (int k = 0; k < 3; ++k) SetTicks(*axes[k], ranges[k].min, ranges[k].max);
    m_chart->zoomReset();
    for (int k = 0; k < 3; ++k) ApplyRange(*axes[k], ranges[k]);
}

void TResultsChart::SetTicks(QValueAxis& axis, double lo, double hi) {
    const NiceStep nice = NiceStepAtLeast((hi - lo) / kAxisIntervals);
    axis.setTickAnchor(std::ceil(lo / nice.step - 1e-9) * nice.step);
    axis.setTickInterval(nice.step);
    axis.setLabelFormat(QStringLiteral("%.") + QString::number(nice.decimals) + QStringLiteral("f"));
}

void TResultsChart::FitTicks(QValueAxis& axis) {
    if (m_fittingTicks) return;
    m_fittingTicks = true;
    double lo = axis.min(), hi = axis.max();
    const double middle = 0.5 * (lo + hi);
    if (!(hi - lo >= MinimumSpan(middle))) {
        // Zoomed in beyond the digits the values have: show the narrowest useful span instead.
        lo = middle - MinimumSpan(middle) / 2;
        hi = middle + MinimumSpan(middle) / 2;
        axis.setRange(lo, hi);
    }
    SetTicks(axis, lo, hi);
    m_fittingTicks = false;
}

QPolygonF TResultsChart::RhoLine() const {
    QPolygonF line;
    for (const QPointF& point : m_series[0]->points()) line << m_chart->mapToPosition(point, m_series[0]);
    return line;
}

void TResultsChart::UpdateMarks() {
    const QList<QPointF> points = m_series[0]->points();
    const NumberLocale locale = GuiNumberLocale();
    while (m_marks.size() < static_cast<std::size_t>(points.size())) {
        auto* mark = new QGraphicsSimpleTextItem(m_chart);
        mark->setFont(platform::ui::MapFont(QStringLiteral("Fixedsys"), 7));
        mark->setBrush(Qt::black);
        mark->setZValue(100);
        m_marks.push_back(mark);
    }
    std::vector<QSizeF> sizes;
    for (qsizetype i = 0; i < points.size(); ++i) {
        QGraphicsSimpleTextItem* mark = m_marks[static_cast<std::size_t>(i)];
        mark->setText(QString::fromStdString(FormatScanRho(points[i].y(), locale)));
        sizes.push_back(mark->boundingRect().size());
    }
    std::vector<QPolygonF> indices;
    for (int k = 1; k < 4; ++k) {
        QPolygonF line;
        for (const QPointF& point : m_series[k]->points()) line << m_chart->mapToPosition(point, m_series[k]);
        indices.push_back(line);
    }
    const std::vector<QRectF> places = PlaceMarks(RhoLine(), sizes, m_chart->plotArea(), 3.0, indices);
    for (std::size_t i = 0; i < m_marks.size(); ++i) {
        const bool shown = i < places.size() && !places[i].isNull();
        m_marks[i]->setVisible(shown);
        if (shown) m_marks[i]->setPos(places[i].topLeft());
    }
}

std::vector<QRectF> TResultsChart::MarkRects() const {
    std::vector<QRectF> rects;
    for (const QGraphicsSimpleTextItem* mark : m_marks)
        if (mark->isVisible()) rects.push_back(mark->mapRectToParent(mark->boundingRect()));
    return rects;
}

QStringList TResultsChart::MarkTexts() const {
    QStringList texts;
    for (const QGraphicsSimpleTextItem* mark : m_marks)
        if (mark->isVisible()) texts << mark->text();
    return texts;
}

QXYSeries* TResultsChart::Series(int number) { return (number >= 1 && number <= 4) ? m_series[number - 1] : nullptr; }

QChartView* TResultsChart::View() { return m_view; }

bool TResultsChart::ZoomMode() const { return m_zoomMode; }

void TResultsChart::SetManualDrag() {
    m_zoomMode = true;
    m_view->setRubberBand(QChartView::RectangleRubberBand);
    ApplyDockLook();
    show();
}

void TResultsChart::SetAutomaticDrag() {
    m_zoomMode = false;
    m_view->setRubberBand(QChartView::NoRubberBand);
    ApplyDockLook();
    show();
}

void TResultsChart::ApplyDockLook() {
    if (!m_zoomMode) {
        setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        setTitleBarWidget(nullptr);
    } else if (isFloating()) {
        // A floating panel keeps its title bar so that it can still be moved as a window.
        setFeatures(QDockWidget::DockWidgetFloatable);
        setTitleBarWidget(nullptr);
    } else {
        setFeatures(QDockWidget::NoDockWidgetFeatures);
        setTitleBarWidget(m_noTitleBar);
    }
}

void TResultsChart::BitBtn1Click() { SetAutomaticDrag(); }

void TResultsChart::BitBtn2Click() { SetManualDrag(); }

void TResultsChart::BitBtn3Click() {
    if (onPrintRequested) {
        onPrintRequested();
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!platform::ui::RunPrintDialog(this, printer)) return;
    show();
    // Print what the data says, not a frame of an animation.
    const QChart::AnimationOptions animations = m_chart->animationOptions();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    struct Restore {
        QChart* chart;
        QChart::AnimationOptions options;
        ~Restore() { chart->setAnimationOptions(options); }
    } restore{m_chart, animations};
    if (m_lastState) Plot(*m_lastState, m_lastCount);
    platform::ui::PrintWidget(printer, *m_view);
}

void TResultsChart::BitBtn4Click() { hide(); }

void TResultsChart::BitBtn6Click() {
    Rescale();
    show();
}

void TResultsChart::FinishAnimations() {
    // A picture shows what the data says, not a frame of an animation.
    // Without animations, giving each line its points again draws it whole at once.
    const QChart::AnimationOptions animations = m_chart->animationOptions();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    for (QXYSeries* series : m_series) {
        const auto configuration = series->pointsConfiguration();
        series->replace(series->points());
        series->setPointsConfiguration(configuration);
    }
    m_chart->setAnimationOptions(animations);
}

std::string TResultsChart::WritePng(const QString& path) {
    FinishAnimations();
    return platform::file::WriteFileAtomically(path.toStdString(), WidgetPng(*m_view).toStdString());
}

std::string TResultsChart::WriteSvg(const QString& path) {
    FinishAnimations();
    return platform::file::WriteFileAtomically(path.toStdString(),
                                               WidgetSvg(*m_view, QStringLiteral("Scan results")).toStdString());
}

std::string TResultsChart::WriteCsv(const QString& path) {
    const std::string csv = m_lastState ? ScanTableCsv(*m_lastState, m_lastCount) : ScanTableCsv(ProgramState(), 0);
    return platform::file::WriteFileAtomically(path.toStdString(), csv);
}

void TResultsChart::SaveThrough(const QString& title, const QString& filterName, const QString& suffix,
                                std::string (TResultsChart::*writer)(const QString&)) {
    const std::optional<QString> chosen = platform::ui::RunSaveDialog(this, title,
                                                                      {{filterName, QStringLiteral("*.") + suffix}});
    if (!chosen) return;
    const std::string error = (this->*writer)(WithDefaultSuffix(*chosen, suffix));
    if (!error.empty()) throw std::runtime_error(error);
}

void TResultsChart::ExportPngClick() {
    SaveThrough(QStringLiteral("Export Graph as PNG"), QStringLiteral("PNG images"), QStringLiteral("png"),
                &TResultsChart::WritePng);
}

void TResultsChart::ExportSvgClick() {
    SaveThrough(QStringLiteral("Export Graph as SVG"), QStringLiteral("SVG drawings"), QStringLiteral("svg"),
                &TResultsChart::WriteSvg);
}

void TResultsChart::ExportCsvClick() {
    SaveThrough(QStringLiteral("Export Scan as CSV"), QStringLiteral("CSV tables"), QStringLiteral("csv"),
                &TResultsChart::WriteCsv);
}

void TResultsChart::BitBtn5Click() {
    if (onHelp) onHelp(kChartHelpContext);
    show();
}

bool TResultsChart::eventFilter(QObject* watched, QEvent* event) {
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (key && watched->objectName() == QLatin1String("BitBtn4") &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        // Claim F1 before a window-wide shortcut takes it, then answer the key press.
        event->accept();
        if (event->type() == QEvent::KeyPress && onHelp) RunGuarded([this] { onHelp(kChartHelpContext); });
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

}  // namespace girovan

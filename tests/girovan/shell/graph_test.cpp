// The results graph on real widgets: what Plot puts into the four series, the axes, the chart
// buttons and their modes, and printing through the print-dialog hook.
#include "girovan/shell/graph.h"

#include "girovan/optics/scan.h"
#include "girovan/shell/graphmarks.h"

#include "gui/app.h"
#include "gui/filelimit.h"
#include "gui/modal.h"
#include "platform/ui/printing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QKeyEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <QXYSeries>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using girovan::ProgramState;
using girovan::TResultsChart;

// Waits in a nested event loop instead of sleeping, so layout, repainting and chart animations go
// on in the meantime.
void Wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The scan arrays as a scan of `count` points leaves them (count + 2 entries, element 0 and the
// last unused): a polarisability rising by `increment` from `start`, indices near 1.54 rising with
// it and a rotatory power running from -20 to +20 degrees per millimetre.
void FillScan(ProgramState& state, int count, double start = 0.5, double increment = 0.1) {
    for (auto* array : {&state.ScanAlpha, &state.ScanNx, &state.ScanNy, &state.ScanNz, &state.ScanRho})
        array->resize(count + 2);
    for (int i = 1; i <= count; ++i) {
        // The fraction t runs from 0 at the first point to 1 at the last. With five points it is
        // 0, 0.25, 0.5, 0.75 and 1, so Rho becomes -20, -10, 0, 10 and 20. A single point takes 0,
        // which avoids dividing 0 by 0.
        const double t = count > 1 ? (i - 1.0) / (count - 1.0) : 0.0;
        state.ScanAlpha[i] = start + (i - 1) * increment;
        state.ScanNx[i] = 1.5400 + 0.0300 * t;
        state.ScanNy[i] = 1.5450 + 0.0330 * t * t;
        state.ScanNz[i] = 1.5530 + 0.0420 * t;
        state.ScanRho[i] = -20.0 + 40.0 * t;
    }
}

// Each series has a horizontal and a vertical axis attached, and the orientation tells them apart.
// The result is null when there is no such axis or it is not a value axis.
QValueAxis* VerticalAxis(QXYSeries* series) {
    for (QAbstractAxis* axis : series->attachedAxes())
        if (axis->orientation() == Qt::Vertical) return qobject_cast<QValueAxis*>(axis);
    return nullptr;
}

QValueAxis* BottomAxis(QXYSeries* series) {
    for (QAbstractAxis* axis : series->attachedAxes())
        if (axis->orientation() == Qt::Horizontal) return qobject_cast<QValueAxis*>(axis);
    return nullptr;
}

void SendMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button) {
    // A mouse event carries the buttons still down after it. On a release of the one button in use
    // that is none, while a press and a move report it as held, which is what drag handling looks
    // at.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // The event is built for a direct sendEvent() to the widget, so the global position has to be
    // worked out here rather than supplied by the window system.
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The tick labels the chart draws along one axis, read from the scene: the text items below the
// plot area (bottom axis) or left of it (left axis), without the axis title.
QStringList TickLabels(QChart* chart, QValueAxis* axis) {
    // The chart offers no access to the tick labels it draws, so they are recognised by position:
    // a band 3 to 30 pixels below the plot area for the bottom axis, and 3 to 60 pixels left of it
    // for the left one. Legend, marks and other texts fall outside the band being read, and the
    // axis title is excluded by its text.
    const QRectF plot = chart->plotArea();
    QStringList labels;
    for (QGraphicsItem* item : chart->scene()->items(Qt::AscendingOrder)) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text == nullptr || !text->isVisible() || text->toPlainText() == axis->titleText()) continue;
        const QPointF centre = text->sceneBoundingRect().center();
        // Labels are centred on their ticks, which lie on the plot area's edges.
        const bool bottom = axis->alignment() == Qt::AlignBottom && centre.y() > plot.bottom() + 3 &&
                            centre.y() < plot.bottom() + 30 && centre.x() >= plot.left() - 2 &&
                            centre.x() <= plot.right() + 2;
        const bool left = axis->alignment() == Qt::AlignLeft && centre.x() < plot.left() - 3 &&
                          centre.x() > plot.left() - 60 && centre.y() >= plot.top() - 2 &&
                          centre.y() <= plot.bottom() + 2;
        if (bottom || left) labels << text->toPlainText();
    }
    return labels;
}

// Whether a rectangle is crossed by the polyline, by sampling each segment finely.
bool Crosses(const QPolygonF& line, const QRectF& rect) {
    // Starts at the second point, so an empty line or a single point crosses nothing. Each segment
    // is tested at 401 places including both ends; a segment 400 pixels long is thus sampled at
    // every pixel, fine enough for rectangles the size of a text.
    for (qsizetype i = 1; i < line.size(); ++i)
        for (int s = 0; s <= 400; ++s) {
            const QPointF p = line[i - 1] + (line[i] - line[i - 1]) * (s / 400.0);
            if (rect.contains(p)) return true;
        }
    return false;
}

// Puts the chart into a real main window as a dock panel. The window is its Qt parent and deletes
// it, which is why m_chart is a plain pointer.
class ResultsChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = std::make_unique<QMainWindow>();
        m_window->setCentralWidget(new QWidget(m_window.get()));
        m_chart = new TResultsChart(m_window.get());
        m_window->addDockWidget(Qt::LeftDockWidgetArea, m_chart);
        m_window->resize(1000, 700);
        m_window->show();
        // Hidden after the window is shown, because showing the main window shows its dock panels
        // too. The tests can then check that Plot brings the panel up by itself.
        m_chart->hide();
    }
    void TearDown() override {
        // The hook outlives a single test, and the lambdas installed here refer to local
        // variables. It is reset so that a later print cannot call one whose variables are gone.
        platform::ui::SetPrintDialogHook({});
        guitest::ClearModals();
    }

    QToolButton* Button(const char* name) { return m_chart->findChild<QToolButton*>(QString::fromLatin1(name)); }

    std::unique_ptr<QMainWindow> m_window;
    TResultsChart* m_chart = nullptr;
    ProgramState m_state;
};

TEST_F(ResultsChartTest, PlotsEveryScanPointInItsSeriesWithThePointColour) {
    FillScan(m_state, 5);
    m_chart->Plot(m_state, 5);
    EXPECT_TRUE(m_chart->isVisible());
    EXPECT_EQ(m_chart->objectName(), QStringLiteral("Chart1"));

    struct Expected {
        const char* objectName;
        const char* title;
        const girovan::xkdigits* y;
        QColor colour;
        bool rightAxis;
    };
    // The series numbers do not follow the order of the legend: number 1 is Rho, the one series on
    // the right axis, and 2 to 4 are the three indices on the left.
    const Expected expected[] = {
        {"Series1", "Rho", &m_state.ScanRho, Qt::black, true},
        {"Series2", "Nx", &m_state.ScanNx, Qt::blue, false},
        {"Series3", "Ny", &m_state.ScanNy, Qt::red, false},
        {"Series4", "Nz", &m_state.ScanNz, Qt::green, false},
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(expected[k].title);
        QXYSeries* series = m_chart->Series(k + 1);
        ASSERT_NE(series, nullptr);
        EXPECT_EQ(series->objectName(), QString::fromLatin1(expected[k].objectName));
        EXPECT_EQ(series->name(), QString::fromLatin1(expected[k].title));
        const QList<QPointF> points = series->points();
        ASSERT_EQ(points.size(), 5);
        for (int i = 1; i <= 5; ++i) {
            // The scan arrays count from 1 and the points of a series from 0, so point i - 1 has
            // to hold entry i. An error of one would bring in the unused entry 0.
            EXPECT_DOUBLE_EQ(points[i - 1].x(), m_state.ScanAlpha[i]);
            EXPECT_DOUBLE_EQ(points[i - 1].y(), (*expected[k].y)[i]);
            // The colour is kept per point in the series' point configuration, separately from the
            // line's pen, so both are checked.
            EXPECT_EQ(series->pointConfiguration(i - 1).value(QXYSeries::PointConfiguration::Color).value<QColor>(),
                      expected[k].colour);
        }
        // The line shows in the colour of its points.
        EXPECT_EQ(series->pen().color(), expected[k].colour);
        QValueAxis* axis = VerticalAxis(series);
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->alignment(), expected[k].rightAxis ? Qt::AlignRight : Qt::AlignLeft);
    }
    // Series numbers run from 1 to 4; the neighbours on both sides give a null pointer instead of
    // a wrong series.
    EXPECT_EQ(m_chart->Series(0), nullptr);
    EXPECT_EQ(m_chart->Series(5), nullptr);
}

TEST_F(ResultsChartTest, PlottingAgainReplacesThePoints) {
    FillScan(m_state, 5);
    m_chart->Plot(m_state, 5);
    m_chart->Plot(m_state, 5);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(m_chart->Series(k)->count(), 5);
        // The per-point settings are stored apart from the points. Clearing just the points would
        // leave settings behind, so both counts have to follow the latest plot, down to three
        // after the shorter scan.
        EXPECT_EQ(m_chart->Series(k)->pointsConfiguration().size(), 5);
    }
    FillScan(m_state, 3, 2.0, 0.5);
    m_chart->Plot(m_state, 3);
    EXPECT_EQ(m_chart->Series(2)->count(), 3);
    // The new scan starts at 2.0 in steps of 0.5, so its third point lies at 2.0 + 2 * 0.5 = 3.0.
    EXPECT_DOUBLE_EQ(m_chart->Series(2)->at(2).x(), 3.0);
    EXPECT_EQ(m_chart->Series(2)->pointsConfiguration().size(), 3);
}

TEST_F(ResultsChartTest, KeepsThePointsInAscendingOrderOfPolarisability) {
    // The scan produces 1.0, 0.75, 0.5 and 0.25 in that order, and the series must hold them
    // reversed. The first point is compared with entry 4 of Nx to show that each y value moved
    // along with its x value.
    FillScan(m_state, 4, 1.0, -0.25);  // a scan with a negative increment
    m_chart->Plot(m_state, 4);
    const QList<QPointF> nx = m_chart->Series(2)->points();
    ASSERT_EQ(nx.size(), 4);
    EXPECT_DOUBLE_EQ(nx.front().x(), 0.25);
    EXPECT_DOUBLE_EQ(nx.front().y(), m_state.ScanNx[4]);
    EXPECT_DOUBLE_EQ(nx.back().x(), 1.0);
    for (int i = 1; i < nx.size(); ++i) EXPECT_LT(nx[i - 1].x(), nx[i].x());
}

TEST_F(ResultsChartTest, BeforeAnyScanShowsAnEmptyChart) {
    // The scan arrays have not been filled here, so a count of 0 must not read any entry of them.
    m_chart->Plot(m_state, 0);
    EXPECT_TRUE(m_chart->isVisible());
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(m_chart->Series(k)->count(), 0);
}

TEST_F(ResultsChartTest, AnIndexOutsideTheScanArraysStopsWithThePointsSoFar) {
    // The arrays hold 2 + 2 = 4 entries. Indices 1, 2 and 3 can be read and 4 throws, so three
    // points are plotted, the last from the unused end entry. All four series stop at the same
    // count, so the failure does not leave them with different lengths.
    FillScan(m_state, 2);  // entries 0..3
    EXPECT_THROW(m_chart->Plot(m_state, 6), girovan::RangeError);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(m_chart->Series(k)->count(), 3) << k;
    EXPECT_TRUE(m_chart->isVisible());
}

TEST_F(ResultsChartTest, AxesFitTheDataAndTheirTitles) {
    FillScan(m_state, 11);
    m_chart->Plot(m_state, 11);
    QValueAxis* left = VerticalAxis(m_chart->Series(2));
    QValueAxis* right = VerticalAxis(m_chart->Series(1));
    QValueAxis* bottom = BottomAxis(m_chart->Series(1));
    ASSERT_TRUE(left && right && bottom);
    EXPECT_EQ(bottom->titleText(), QStringLiteral("Polarisability volume (\u00c5\u00b3)"));
    EXPECT_EQ(left->titleText(), QStringLiteral("Refractive index"));
    EXPECT_EQ(right->titleText(), QStringLiteral("Rho (degrees/mm)"));
    EXPECT_EQ(right->gridLinePen().style(), Qt::SolidLine);

    // The scan runs from 0.5 to 1.5. The highest index is the last Nz, 1.5530 + 0.0420 = 1.595,
    // and the lowest the first Nx, 1.54. The axes may be rounded outwards but must not cut off
    // either end.
    EXPECT_LE(bottom->min(), 0.5);
    EXPECT_GE(bottom->max(), 1.5);
    EXPECT_LE(left->min(), 1.54);
    EXPECT_GE(left->max(), 1.595);
    EXPECT_GT(left->min(), 1.3);  // fitted to the data, not to zero
    EXPECT_LE(right->min(), -20.0);
    EXPECT_GE(right->max(), 20.0);
    // The left and right grids coincide.
    EXPECT_EQ(left->tickCount(), right->tickCount());
}

TEST_F(ResultsChartTest, ButtonsAreGlyphsWithHints) {
    const char* names[] = {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5"};
    const char* hints[] = {"Drag Chart", "Zoom", "Print", "Close Graph", "Help"};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(names[k]);
        QToolButton* button = Button(names[k]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(hints[k]));
        EXPECT_EQ(button->statusTip(), QString::fromLatin1(hints[k]));
        EXPECT_EQ(button->size(), QSize(30, 30));
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_FALSE(button->icon().isNull());
    }
}

TEST_F(ResultsChartTest, DragChartFloatsThePanelAndRightPressReturnsToZoom) {
    // Zoom mode is the starting state. The two modes are exclusive: while the rubber band is
    // active the dock panel cannot be moved, and once the panel can be moved there is no rubber
    // band.
    m_chart->Plot(m_state, 0);
    QChartView* view = m_chart->View();
    EXPECT_TRUE(m_chart->ZoomMode());
    EXPECT_EQ(view->rubberBand(), QChartView::RectangleRubberBand);
    EXPECT_FALSE(m_chart->features() & QDockWidget::DockWidgetMovable);

    Button("BitBtn1")->click();
    EXPECT_FALSE(m_chart->ZoomMode());
    EXPECT_EQ(view->rubberBand(), QChartView::NoRubberBand);
    EXPECT_TRUE(m_chart->features() & QDockWidget::DockWidgetMovable);
    EXPECT_TRUE(m_chart->features() & QDockWidget::DockWidgetFloatable);

    // Hidden on purpose, so that the check after the right press shows that returning to zoom mode
    // also brings the panel back.
    m_chart->hide();
    const QPointF middle(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
    // A graphics view receives mouse input through its viewport, so the events are sent there and
    // not to the view itself.
    SendMouse(view->viewport(), QEvent::MouseButtonPress, middle, Qt::RightButton);
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, middle, Qt::RightButton);
    EXPECT_TRUE(m_chart->ZoomMode());
    EXPECT_TRUE(m_chart->isVisible());
    EXPECT_EQ(view->rubberBand(), QChartView::RectangleRubberBand);
    EXPECT_FALSE(m_chart->features() & QDockWidget::DockWidgetMovable);

    // The second way back to zoom mode, by the Zoom button rather than the right mouse button.
    Button("BitBtn1")->click();
    Button("BitBtn2")->click();
    EXPECT_TRUE(m_chart->ZoomMode());
}

TEST_F(ResultsChartTest, RubberBandZoomsInAndADragUpAndLeftShowsEverythingAgain) {
    FillScan(m_state, 11);
    m_chart->Plot(m_state, 11);
    QValueAxis* bottom = BottomAxis(m_chart->Series(1));
    const double fullMin = bottom->min(), fullMax = bottom->max();
    QWidget* viewport = m_chart->View()->viewport();
    const QRectF plot = m_chart->View()->chart()->plotArea();
    // The corners lie at 30% and 60% of the plot area, so the rectangle covers the middle 30% of
    // each direction and both ends of the visible range have to move inwards.
    const QPointF a = plot.topLeft() + QPointF(plot.width() * 0.3, plot.height() * 0.3);
    const QPointF b = plot.topLeft() + QPointF(plot.width() * 0.6, plot.height() * 0.6);

    SendMouse(viewport, QEvent::MouseButtonPress, a, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, b, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, b, Qt::LeftButton);
    EXPECT_GT(bottom->min(), fullMin);
    EXPECT_LT(bottom->max(), fullMax);

    // The right button pans the zoomed graph.
    const double zoomedMin = bottom->min();
    SendMouse(viewport, QEvent::MouseButtonPress, b, Qt::RightButton);
    SendMouse(viewport, QEvent::MouseMove, b + QPointF(40, 0), Qt::RightButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, b + QPointF(40, 0), Qt::RightButton);
    // Dragging to the right pulls the graph along, so smaller values come into view and the lower
    // end of the axis falls.
    EXPECT_LT(bottom->min(), zoomedMin);

    SendMouse(viewport, QEvent::MouseButtonPress, b, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, a, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, a, Qt::LeftButton);
    // The full range must return exactly, even though the graph was panned after the zoom. Undoing
    // a single zoom step by its factor would leave it shifted.
    EXPECT_DOUBLE_EQ(bottom->min(), fullMin);
    EXPECT_DOUBLE_EQ(bottom->max(), fullMax);
}

TEST_F(ResultsChartTest, CloseHidesAndHelpOpensTheChartTopic) {
    std::vector<int> contexts;
    m_chart->onHelp = [&contexts](int context) { contexts.push_back(context); };
    m_chart->Plot(m_state, 0);

    Button("BitBtn4")->click();
    EXPECT_FALSE(m_chart->isVisible());
    // click() works on a button whose panel is hidden, so this also checks that asking for help
    // shows the panel again.
    Button("BitBtn5")->click();
    EXPECT_TRUE(m_chart->isVisible());

    // F1 on the Close Graph button, even where a window-wide shortcut would claim the key.
    QToolButton* close = Button("BitBtn4");
    // Qt offers a key as ShortcutOverride before it looks for a matching shortcut. A widget that
    // accepts it receives the key as an ordinary key press, and the shortcut does not fire.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F1, Qt::NoModifier);
    // Events are created in the accepted state. Without this line the check below would pass even
    // if the button had not handled the event.
    override.ignore();
    QApplication::sendEvent(close, &override);
    EXPECT_TRUE(override.isAccepted());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(close, &press);
    // One call came from the Help button and one from F1, both with the same context number.
    EXPECT_EQ(contexts, (std::vector<int>{36, 36}));
}

TEST_F(ResultsChartTest, PrintCancelledChangesNothing) {
    FillScan(m_state, 5);
    m_chart->Plot(m_state, 5);
    m_chart->hide();
    FillScan(m_state, 3, 7.0, 1.0);  // a newer scan, which a print would plot
    int dialogs = 0;
    // Returning false from the hook stands for a cancelled print dialog; returning true lets the
    // printing go on with the printer as the hook has set it up.
    platform::ui::SetPrintDialogHook([&dialogs](QPrinter&) {
        ++dialogs;
        return false;
    });
    Button("BitBtn3")->click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(m_chart->isVisible());
    // The older scan must still be shown, five points from 0.5. Three points from 7.0 would mean
    // that the chart was plotted again before the user had agreed to print.
    EXPECT_EQ(m_chart->Series(2)->count(), 5);
    EXPECT_DOUBLE_EQ(m_chart->Series(2)->at(0).x(), 0.5);
}

TEST_F(ResultsChartTest, PrintPlotsAgainAndWritesTheGraphToThePrinter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("graph.pdf"));
    FillScan(m_state, 5);
    m_chart->Plot(m_state, 5);
    m_chart->hide();
    FillScan(m_state, 5, 7.0, 1.0);  // the arrays changed since the last plot
    // Directs the output to a PDF file, so the test needs no printer and can examine what was
    // written.
    platform::ui::SetPrintDialogHook([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    Button("BitBtn3")->click();
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_TRUE(m_chart->isVisible());
    EXPECT_EQ(m_chart->Series(2)->count(), 5);
    // The first point at 7.0 shows that printing reads the scan arrays afresh instead of printing
    // the chart as it was last plotted.
    EXPECT_DOUBLE_EQ(m_chart->Series(2)->at(0).x(), 7.0);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    // The size is checked as well as the signature, because a document without the drawing would
    // start with the same bytes.
    EXPECT_GT(file.size(), 2000);
}

// The graph's PDF goes through a temporary file too: a printout that cannot be written whole
// says so and leaves the file of an earlier print as it was.
TEST_F(ResultsChartTest, PrintThatCannotBeWrittenLeavesTheOldFileAndSaysSo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("graph.pdf"));
    {
        // The inner block closes the old file before printing starts, so its content is on disk
        // when the new output is attempted.
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("last week's graph");
    }
    FillScan(m_state, 5);
    m_chart->Plot(m_state, 5);
    platform::ui::SetPrintDialogHook([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    guitest::Message message;
    guitest::ExpectMessage(&message);
    {
        // The limit is smaller than the graph's PDF, so writing fails part of the way through and
        // not on opening. Its scope covers the click alone, so the limit is gone when the files
        // are examined.
        const guitest::FileSizeLimit limit(2048);
        ASSERT_TRUE(limit.Active());
        Button("BitBtn3")->click();
    }
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_TRUE(message.text.startsWith(QStringLiteral("Cannot write ") + pdf + QStringLiteral(": ")))
        << message.text.toStdString();
    EXPECT_EQ(message.icon, QMessageBox::Critical);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("last week's graph"));
    // Hidden entries are listed as well, so a leftover temporary file would show up whatever its
    // name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("graph.pdf")}));
}

TEST_F(ResultsChartTest, APrintHandlerReplacesThePrintDialog) {
    int handled = 0, dialogs = 0;
    // With a handler set, the Print button hands over to it completely: the hook, which counts
    // dialogs, must not be reached.
    m_chart->onPrintRequested = [&handled] { ++handled; };
    platform::ui::SetPrintDialogHook([&dialogs](QPrinter&) {
        ++dialogs;
        return false;
    });
    Button("BitBtn3")->click();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(ResultsChartTest, Screenshot) {
    FillScan(m_state, 21, 0.2, 0.1);
    m_chart->Plot(m_state, 21);
    Wait(700);  // let the series animation finish
    EXPECT_TRUE(guitest::SaveScreenshot(*m_chart, QStringLiteral("graph")));
}

TEST_F(ResultsChartTest, LegendNamesEachLineWithItsColourAndAxis) {
    FillScan(m_state, 5);
    m_chart->Plot(m_state, 5);
    QLegend* legend = m_chart->View()->chart()->legend();
    ASSERT_TRUE(legend->isVisible());
    // The markers are expected in the order Nx, Ny, Nz, Rho, although Rho is series 1. The series
    // column of the table below links each marker to the line it stands for.
    const QList<QLegendMarker*> markers = legend->markers();
    ASSERT_EQ(markers.size(), 4);
    const struct {
        const char* label;
        int series;
        QColor colour;
    } expected[] = {
        {"Nx (left axis)", 2, Qt::blue},
        {"Ny (left axis)", 3, Qt::red},
        {"Nz (left axis)", 4, Qt::green},
        {"Rho (right axis)", 1, Qt::black},
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(expected[k].label);
        EXPECT_TRUE(markers[k]->isVisible());
        EXPECT_EQ(markers[k]->label(), QString::fromLatin1(expected[k].label));
        EXPECT_EQ(markers[k]->series(), m_chart->Series(expected[k].series));
        EXPECT_EQ(markers[k]->brush().color(), expected[k].colour);
    }
    // Where Nx equals Ny (a uniaxial crystal) the wider Nx still shows around Ny.
    EXPECT_GT(m_chart->Series(2)->pen().widthF(), m_chart->Series(3)->pen().widthF());
}

// The Rho marks: inside the plot area, clear of the Rho line and of each other, with the scan
// table's digits (27.51944 is "27.5200" in the table, not "27.5194").
TEST_F(ResultsChartTest, RhoMarksSitInsideThePlotOffTheLineWithTheTablesDigits) {
    struct Case {
        const char* name;
        int count;
        bool zigzag;
    };
    for (const Case& c : {Case{"rising, 11 points", 11, false}, Case{"zigzag, 11 points", 11, true},
                          Case{"rising, 41 points", 41, false}}) {
        SCOPED_TRACE(c.name);
        FillScan(m_state, c.count);
        // Neighbouring points jump between about +25 and -25, which fills the plot with steep
        // lines and leaves little room for marks. The added 0.01 * i keeps the values distinct,
        // 25.02 at point 2 and 25.04 at point 4, so the marks have different texts.
        if (c.zigzag)
            for (int i = 1; i <= c.count; ++i) m_state.ScanRho[i] = (i % 2 == 0 ? 25.0 : -25.0) + 0.01 * i;
        m_state.ScanRho[1] = 27.51944;  // the first point: the top left corner, next to the frame
        m_chart->Plot(m_state, c.count);
        // The marks are placed from the plot area and the drawn line, so layout has to be finished
        // before their rectangles are read.
        Wait(50);
        const QRectF plot = m_chart->View()->chart()->plotArea();
        const QPolygonF line = m_chart->RhoLine();
        ASSERT_EQ(line.size(), c.count);
        const std::vector<QRectF> rects = m_chart->MarkRects();
        const QStringList texts = m_chart->MarkTexts();
        ASSERT_FALSE(rects.empty());
        ASSERT_EQ(rects.size(), static_cast<std::size_t>(texts.size()));
        // Marks that find no free place may be left out. At least six of eleven must remain here,
        // while 41 points are merely required to show some.
        if (c.count == 11) {
            EXPECT_GE(rects.size(), 6u);
        }
        for (std::size_t i = 0; i < rects.size(); ++i) {
            SCOPED_TRACE(texts[static_cast<int>(i)].toStdString());
            EXPECT_TRUE(plot.contains(rects[i]));
            EXPECT_FALSE(Crosses(line, rects[i]));
            // Comparing each mark with the earlier ones alone covers every pair once and never
            // compares a mark with itself.
            for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(rects[i].intersects(rects[j]));
        }
        QSet<QString> tableTexts;
        // The permitted texts are built with the formatter FormatScanRho, so a mark rounded in any
        // other way is not found in the set.
        for (int i = 1; i <= c.count; ++i)
            tableTexts.insert(QString::fromStdString(girovan::FormatScanRho(m_state.ScanRho[i])));
        for (const QString& text : texts) EXPECT_TRUE(tableTexts.contains(text)) << text.toStdString();
        // The first point's mark is demanded only for the rising lines; in the crowded zigzag it
        // may be among those left out.
        if (!c.zigzag) {
            EXPECT_TRUE(texts.contains(QStringLiteral("27.5200")));
        }
    }
}

TEST(GraphMarks, SegmentAgainstRectangle) {
    // The rectangle spans x from 10 to 30 and y from 10 to 20. The diagonal from (0, 30) to (40,
    // 0) passes through (20, 15), its centre, while the segment to (9, 30) never gets beyond x =
    // 9.
    const QRectF rect(10, 10, 20, 10);
    const struct {
        QPointF a, b;
        bool touches;
    } cases[] = {
        {{0, 0}, {40, 0}, false},     // above
        {{0, 15}, {40, 15}, true},    // straight through
        {{15, 12}, {18, 14}, true},   // wholly inside
        {{0, 0}, {9, 30}, false},     // passes beside the left edge
        {{0, 30}, {40, 0}, true},     // diagonally across
        {{31, 0}, {31, 40}, false},   // vertical, right of it
        {{20, 0}, {20, 9.9}, false},  // stops short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(girovan::SegmentTouchesRect(c.a, c.b, rect), c.touches) << c.a.x() << "," << c.a.y();
        // The answer must not depend on the direction of the segment, so each case is tried with
        // its ends exchanged.
        EXPECT_EQ(girovan::SegmentTouchesRect(c.b, c.a, rect), c.touches);
    }
}

// After a zoom and a pan the tick labels are chosen again: neighbours differ (never "1.9, 1.9")
// and each label is a number inside the visible range.
TEST_F(ResultsChartTest, TickLabelsDifferAfterZoomAndPan) {
    FillScan(m_state, 11);
    m_chart->Plot(m_state, 11);
    // Without animation the labels jump to their final places, so their positions can be read
    // after a short wait.
    m_chart->View()->chart()->setAnimationOptions(QChart::NoAnimation);
    Wait(20);
    QChart* chart = m_chart->View()->chart();
    QValueAxis* bottom = BottomAxis(m_chart->Series(1));
    QValueAxis* left = VerticalAxis(m_chart->Series(2));
    // Lets the chart settle and then reads the labels of both axes from the scene. Run after each
    // change of view, it requires at least three labels, no text twice and every number inside the
    // axis range.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        Wait(20);
        for (QValueAxis* axis : {bottom, left}) {
            const QStringList labels = TickLabels(chart, axis);
            EXPECT_GE(labels.size(), 3) << labels.join(QStringLiteral(" ")).toStdString();
            // A set drops duplicates, so the sizes agree only when all the texts differ.
            EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size())
                << labels.join(QStringLiteral(" ")).toStdString();
            for (const QString& label : labels) {
                bool number = false;
                const double value = label.toDouble(&number);
                EXPECT_TRUE(number) << label.toStdString();
                // A label is rounded text, so it can differ from the axis end by a tiny amount. A
                // millionth of the range is allowed, which scales with the zoom.
                const double slack = (axis->max() - axis->min()) * 1e-6;
                EXPECT_GE(value, axis->min() - slack) << label.toStdString();
                EXPECT_LE(value, axis->max() + slack) << label.toStdString();
            }
        }
    };
    check("whole graph");
    // Each step keeps 15% of the width and height. Four steps leave 0.15 to the fourth power,
    // about 1/2000 of the range, where labels with a fixed number of decimals would repeat. It is
    // also why the reset below must widen the axis more than a hundredfold.
    for (int zoom = 0; zoom < 4; ++zoom) {
        const QRectF plot = chart->plotArea();
        chart->zoomIn(QRectF(plot.left() + plot.width() * 0.4, plot.top() + plot.height() * 0.4, plot.width() * 0.15,
                             plot.height() * 0.15));
        check("zoomed in");
    }
    chart->scroll(37, -23);
    check("panned");

    // Reset Zoom shows the whole graph again.
    const double zoomedWidth = bottom->max() - bottom->min();
    Button("BitBtn6")->click();
    EXPECT_GT(bottom->max() - bottom->min(), zoomedWidth * 100);
    EXPECT_LE(bottom->min(), 0.5);
    EXPECT_GE(bottom->max(), 1.5);
    check("reset");
}

// All n = 1.5 (with the last bits of rounding noise): a padded range around 1.5, short labels,
// and a flat line drawn flat.
TEST_F(ResultsChartTest, ConstantDataGetAPaddedRangeAndAFlatLine) {
    FillScan(m_state, 6);
    for (int i = 1; i <= 6; ++i) {
        // 2.2e-16 is about the spacing of doubles near 1.5, so the values alternate between the
        // two neighbours of 1.5. A range fitted to the raw minimum and maximum would be some 4e-16
        // wide and would draw this noise as a zigzag over the full height.
        m_state.ScanNx[i] = m_state.ScanNy[i] = m_state.ScanNz[i] = 1.5 + (i % 2 == 0 ? 2.2e-16 : -2.2e-16);
        m_state.ScanRho[i] = 0.0;
    }
    m_chart->Plot(m_state, 6);
    m_chart->View()->chart()->setAnimationOptions(QChart::NoAnimation);
    Wait(20);
    QChart* chart = m_chart->View()->chart();
    // Series 1 is Rho, constant at 0 on the right axis; series 2 is Nx, constant at 1.5 on the
    // left. Zero is worth its own case, because padding in proportion to the value would add
    // nothing there.
    for (int number : {1, 2}) {
        QValueAxis* axis = VerticalAxis(m_chart->Series(number));
        const double value = number == 1 ? 0.0 : 1.5;
        SCOPED_TRACE(value);
        EXPECT_LT(axis->min(), value);
        EXPECT_GT(axis->max(), value);
        EXPECT_GE(axis->max() - axis->min(), 0.05);
        // The line in the middle half of the plot, flat to the pixel.
        const QRectF plot = chart->plotArea();
        for (const QPointF& point : m_chart->Series(number)->points()) {
            // Mapped with the series given, because the two vertical axes have different scales
            // and the same point would land elsewhere on the other one.
            const QPointF at = chart->mapToPosition(point, m_chart->Series(number));
            EXPECT_GT(at.y(), plot.top() + plot.height() * 0.25);
            EXPECT_LT(at.y(), plot.bottom() - plot.height() * 0.25);
            EXPECT_NEAR(at.y(), chart->mapToPosition(m_chart->Series(number)->at(0), m_chart->Series(number)).y(), 0.5);
        }
    }
    const QStringList labels = TickLabels(chart, VerticalAxis(m_chart->Series(2)));
    ASSERT_FALSE(labels.isEmpty());
    for (const QString& label : labels) EXPECT_LE(label.size(), 5) << label.toStdString();  // "1.450", not "1.4999999"
}

TEST_F(ResultsChartTest, ExportsThePictureAndTheTable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FillScan(m_state, 11);
    m_chart->Plot(m_state, 11);
    Wait(10);  // the lines' animation has just begun: the picture shows them finished all the same

    const QString png = dir.filePath(QStringLiteral("graph.png"));
    // The three Write methods return an empty string on success and the reason for the failure
    // otherwise.
    EXPECT_EQ(m_chart->WritePng(png), "");
    const QImage image(png);
    EXPECT_FALSE(image.isNull());
    // The picture is compared in device pixels, so on a scaled screen it has to be larger than the
    // view's logical size by the pixel ratio.
    EXPECT_EQ(image.size(), m_chart->View()->size() * m_chart->View()->devicePixelRatio());
    // The Nx line is drawn whole: blue pixels at the middle of its last segment.
    QXYSeries* nx = m_chart->Series(2);
    QChart* chart = m_chart->View()->chart();
    // Points 9 and 10 are the last two of eleven. The animation draws the line from its start, so
    // an unfinished picture would lack this segment.
    const QPointF middle = (nx->at(9) + nx->at(10)) / 2;
    // The data point passes through three systems in turn: the chart's coordinates, the scene's
    // and then the view's, which correspond to positions in the picture.
    const QPoint at = m_chart->View()->mapFromScene(chart->mapToScene(chart->mapToPosition(middle, nx)));
    int blue = 0;
    // Looks at a square of 7 by 7 pixels, so rounding in the mapping cannot miss the thin line.
    // The colour limits accept the softened blue of smoothed edges but not the light background or
    // the other lines.
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -3; dy <= 3; ++dy) {
            const QColor pixel = image.pixelColor(at + QPoint(dx, dy));
            if (pixel.blue() > 150 && pixel.red() < 100 && pixel.green() < 100) ++blue;
        }
    EXPECT_GT(blue, 0);
    QDir().mkpath(QStringLiteral(KERBOS_ARTIFACT_DIR "/screenshots"));
    image.save(QStringLiteral(KERBOS_ARTIFACT_DIR "/screenshots/graph-export.png"));

    const QString svg = dir.filePath(QStringLiteral("graph.svg"));
    EXPECT_EQ(m_chart->WriteSvg(svg), "");
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svgFile);
    QString root;
    int texts = 0;
    // Reads the document to its end even after the root is known, so that a cut-off or malformed
    // file shows up in hasError(). The first start element met is the root.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (root.isEmpty()) root = xml.name().toString();
            if (xml.name() == QLatin1String("text")) ++texts;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(root, QStringLiteral("svg"));
    EXPECT_GT(texts, 10);  // tick labels, titles, legend, marks

    const QString csv = dir.filePath(QStringLiteral("scan.csv"));
    EXPECT_EQ(m_chart->WriteCsv(csv), "");
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(csvFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header line and a row for each of the eleven points.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], QStringLiteral("Alpha,Nx,Ny,Nz,Rho"));
    EXPECT_EQ(lines[1], QStringLiteral("0.5,1.5400,1.5450,1.5530,-20.0000"));
    // Field 4, counted from 0, is Rho. The last row has t = 1, which gives -20 + 40 = 20.
    EXPECT_EQ(lines[11].section(QLatin1Char(','), 4), QStringLiteral("20.0000"));

    // A file that cannot be written says why.
    EXPECT_NE(m_chart->WriteCsv(dir.filePath(QStringLiteral("no/such/folder/scan.csv"))), "");
}

// From the Export menu: the save dialog, and the format's suffix added to a bare name.
TEST_F(ResultsChartTest, ExportMenuAddsTheSuffix) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FillScan(m_state, 3);
    m_chart->Plot(m_state, 3);
    auto* menu = m_chart->findChild<QMenu*>(QStringLiteral("ExportMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Button("BitBtn7")->menu(), menu);
    for (const char* name : {"ExportPng", "ExportSvg", "ExportCsv"}) {
        SCOPED_TRACE(name);
        // Cuts off the six letters of "Export", so "ExportPng" gives "png". The same text then
        // serves as the suffix expected in the filter and in the file name.
        const QString suffix = QString::fromLatin1(name).mid(6).toLower();
        // The bare name ends in "out-png" with a hyphen, not a dot, so it counts as a name without
        // an extension.
        const QString bare = dir.filePath(QStringLiteral("out-") + suffix);
        QStringList filters;
        guitest::ExpectModal([bare, &filters](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            ASSERT_NE(dialog, nullptr);
            filters = dialog->nameFilters();
            dialog->selectFile(bare);
            static_cast<QDialog*>(dialog)->accept();
        });
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(guitest::PendingModals(), 0);
        // Each export offers a single filter, that of its own format, from which the suffix for a
        // bare name can be taken.
        ASSERT_EQ(filters.size(), 1);
        EXPECT_TRUE(filters[0].contains(QStringLiteral("*.") + suffix)) << filters[0].toStdString();
        EXPECT_TRUE(QFile::exists(bare + QLatin1Char('.') + suffix));
        // The file must exist under the completed name alone; one under the bare name would mean
        // that the suffix was added too late or that the export was written twice.
        EXPECT_FALSE(QFile::exists(bare));
        EXPECT_GT(QFile(bare + QLatin1Char('.') + suffix).size(), 0);
    }
}

TEST_F(ResultsChartTest, ZoomedScreenshot) {
    FillScan(m_state, 11, 0.2, 0.1);
    m_chart->Plot(m_state, 11);
    m_chart->View()->chart()->setAnimationOptions(QChart::NoAnimation);
    QChart* chart = m_chart->View()->chart();
    const QRectF plot = chart->plotArea();
    // Enlarges a part 30% wide and 40% high, starting right of the left edge and below the top, so
    // the picture shows the lines, marks and tick labels of a zoomed graph.
    chart->zoomIn(QRectF(plot.left() + plot.width() * 0.3, plot.top() + plot.height() * 0.2, plot.width() * 0.3,
                         plot.height() * 0.4));
    Wait(50);
    EXPECT_TRUE(guitest::SaveScreenshot(*m_chart, QStringLiteral("graph-zoomed")));
}

}  // namespace

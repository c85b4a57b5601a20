// The results graph on real widgets: what Plot puts into the four series, the axes, the chart
// buttons and their modes, and printing through the print-dialog hook.
#include "girovan/shell/graph.h"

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
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <QXYSeries>

#include <memory>
#include <vector>

namespace {

using girovan::ProgramState;
using girovan::TResultsChart;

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
        const double t = count > 1 ? (i - 1.0) / (count - 1.0) : 0.0;
        state.ScanAlpha[i] = start + (i - 1) * increment;
        state.ScanNx[i] = 1.5400 + 0.0300 * t;
        state.ScanNy[i] = 1.5450 + 0.0330 * t * t;
        state.ScanNz[i] = 1.5530 + 0.0420 * t;
        state.ScanRho[i] = -20.0 + 40.0 * t;
    }
}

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
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

class ResultsChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = std::make_unique<QMainWindow>();
        m_window->setCentralWidget(new QWidget(m_window.get()));
        m_chart = new TResultsChart(m_window.get());
        m_window->addDockWidget(Qt::LeftDockWidgetArea, m_chart);
        m_window->resize(1000, 700);
        m_window->show();
        m_chart->hide();
    }
    void TearDown() override {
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
            EXPECT_DOUBLE_EQ(points[i - 1].x(), m_state.ScanAlpha[i]);
            EXPECT_DOUBLE_EQ(points[i - 1].y(), (*expected[k].y)[i]);
            EXPECT_EQ(series->pointConfiguration(i - 1).value(QXYSeries::PointConfiguration::Color).value<QColor>(),
                      expected[k].colour);
        }
        // The line shows in the colour of its points.
        EXPECT_EQ(series->pen().color(), expected[k].colour);
        QValueAxis* axis = VerticalAxis(series);
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->alignment(), expected[k].rightAxis ? Qt::AlignRight : Qt::AlignLeft);
    }
    EXPECT_EQ(m_chart->Series(0), nullptr);
    EXPECT_EQ(m_chart->Series(5), nullptr);
}

TEST_F(ResultsChartTest, PlottingAgainReplacesThePoints) {
    FillScan(m_state, 5);
    m_chart->Plot(m_state, 5);
    m_chart->Plot(m_state, 5);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(m_chart->Series(k)->count(), 5);
        EXPECT_EQ(m_chart->Series(k)->pointsConfiguration().size(), 5);
    }
    FillScan(m_state, 3, 2.0, 0.5);
    m_chart->Plot(m_state, 3);
    EXPECT_EQ(m_chart->Series(2)->count(), 3);
    EXPECT_DOUBLE_EQ(m_chart->Series(2)->at(2).x(), 3.0);
    EXPECT_EQ(m_chart->Series(2)->pointsConfiguration().size(), 3);
}

TEST_F(ResultsChartTest, KeepsThePointsInAscendingOrderOfPolarisability) {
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
    m_chart->Plot(m_state, 0);
    EXPECT_TRUE(m_chart->isVisible());
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(m_chart->Series(k)->count(), 0);
}

TEST_F(ResultsChartTest, AnIndexOutsideTheScanArraysStopsWithThePointsSoFar) {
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
    EXPECT_EQ(bottom->titleText(), QStringLiteral("Polarizability Volume"));
    EXPECT_EQ(left->titleText(), QStringLiteral("Refractive Index"));
    EXPECT_EQ(right->titleText(), QStringLiteral("Rho (degrees/mm)"));
    EXPECT_EQ(right->gridLinePen().style(), Qt::SolidLine);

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

    m_chart->hide();
    const QPointF middle(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
    SendMouse(view->viewport(), QEvent::MouseButtonPress, middle, Qt::RightButton);
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, middle, Qt::RightButton);
    EXPECT_TRUE(m_chart->ZoomMode());
    EXPECT_TRUE(m_chart->isVisible());
    EXPECT_EQ(view->rubberBand(), QChartView::RectangleRubberBand);
    EXPECT_FALSE(m_chart->features() & QDockWidget::DockWidgetMovable);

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
    EXPECT_LT(bottom->min(), zoomedMin);

    SendMouse(viewport, QEvent::MouseButtonPress, b, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, a, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, a, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(bottom->min(), fullMin);
    EXPECT_DOUBLE_EQ(bottom->max(), fullMax);
}

TEST_F(ResultsChartTest, CloseHidesAndHelpOpensTheChartTopic) {
    std::vector<int> contexts;
    m_chart->onHelp = [&contexts](int context) { contexts.push_back(context); };
    m_chart->Plot(m_state, 0);

    Button("BitBtn4")->click();
    EXPECT_FALSE(m_chart->isVisible());
    Button("BitBtn5")->click();
    EXPECT_TRUE(m_chart->isVisible());

    // F1 on the Close Graph button, even where a window-wide shortcut would claim the key.
    QToolButton* close = Button("BitBtn4");
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F1, Qt::NoModifier);
    override.ignore();
    QApplication::sendEvent(close, &override);
    EXPECT_TRUE(override.isAccepted());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(close, &press);
    EXPECT_EQ(contexts, (std::vector<int>{36, 36}));
}

TEST_F(ResultsChartTest, PrintCancelledChangesNothing) {
    FillScan(m_state, 5);
    m_chart->Plot(m_state, 5);
    m_chart->hide();
    FillScan(m_state, 3, 7.0, 1.0);  // a newer scan, which a print would plot
    int dialogs = 0;
    platform::ui::SetPrintDialogHook([&dialogs](QPrinter&) {
        ++dialogs;
        return false;
    });
    Button("BitBtn3")->click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(m_chart->isVisible());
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
    platform::ui::SetPrintDialogHook([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    Button("BitBtn3")->click();
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_TRUE(m_chart->isVisible());
    EXPECT_EQ(m_chart->Series(2)->count(), 5);
    EXPECT_DOUBLE_EQ(m_chart->Series(2)->at(0).x(), 7.0);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    EXPECT_GT(file.size(), 2000);
}

// The graph's PDF goes through a temporary file too: a printout that cannot be written whole
// says so and leaves the file of an earlier print as it was.
TEST_F(ResultsChartTest, PrintThatCannotBeWrittenLeavesTheOldFileAndSaysSo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("graph.pdf"));
    {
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
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("graph.pdf")}));
}

TEST_F(ResultsChartTest, APrintHandlerReplacesThePrintDialog) {
    int handled = 0, dialogs = 0;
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

}  // namespace

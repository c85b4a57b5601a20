#include "kerbos/cli/plot/patternplot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QSvgGenerator>

namespace kerbos::plot {
namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 700;

// The Qt GUI application the drawing needs (fonts, painting), when the process has none yet.
class GuiScope {
public:
    GuiScope() {
        if (QGuiApplication::instance()) return;
        // Without a display the tool still draws: Qt's offscreen platform needs none.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_app = std::make_unique<QGuiApplication>(m_argc, m_argv);
    }

private:
    int m_argc = 1;
    char m_name[7] = "kerbos";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QGuiApplication> m_app;
};

// A tick spacing of 1, 2 or 5 times a power of ten that gives about `ticks` intervals.
double TickStep(double span, int ticks) {
    if (!(span > 0.0)) return 1.0;
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    return power * (fraction < 1.5 ? 1.0 : fraction < 3.5 ? 2.0 : fraction < 7.5 ? 5.0 : 10.0);
}

QString Number(double value, double step) {
    // As many decimals as the tick step needs, and no "-0".
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    const double shown = std::abs(value) < step * 1e-6 ? 0.0 : value;
    return QString::number(shown, 'f', decimals);
}

struct Ranges {
    double xMin, xMax, yMin, yMax;
};

Ranges RangesOf(const PatternPlot& plot) {
    Ranges r{0.0, 1.0, 0.0, 1.0};
    if (plot.points.empty()) return r;
    r.xMin = r.xMax = plot.points.front().twoTheta;
    r.yMax = 0.0;
    for (const PatternPoint& p : plot.points) {
        r.xMin = std::min(r.xMin, p.twoTheta);
        r.xMax = std::max(r.xMax, p.twoTheta);
        r.yMin = std::min(r.yMin, p.intensity);
        r.yMax = std::max(r.yMax, p.intensity);
    }
    if (!(r.xMax > r.xMin)) {
        r.xMin -= 1.0;
        r.xMax += 1.0;
    }
    if (!(r.yMax > r.yMin)) r.yMax = r.yMin + 1.0;
    // Room above the highest peak for its label.
    r.yMax += 0.12 * (r.yMax - r.yMin);
    return r;
}

// The highest intensity within `window` degrees of x: where a mark's label goes.
double HeightNear(const PatternPlot& plot, double x, double window) {
    double height = 0.0;
    bool found = false;
    for (const PatternPoint& p : plot.points) {
        if (std::abs(p.twoTheta - x) > window) continue;
        height = found ? std::max(height, p.intensity) : p.intensity;
        found = true;
    }
    return height;
}

void Draw(QPainter& painter, const PatternPlot& plot) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, kWidth, kHeight), Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    const QFontMetricsF metrics(font);

    const QRectF area(95.0, 50.0, kWidth - 130.0, kHeight - 130.0);
    const Ranges r = RangesOf(plot);
    const auto px = [&](double x) { return area.left() + (x - r.xMin) / (r.xMax - r.xMin) * area.width(); };
    const auto py = [&](double y) { return area.bottom() - (y - r.yMin) / (r.yMax - r.yMin) * area.height(); };

    // Axes, ticks and their numbers.
    painter.setPen(QPen(Qt::black, 1.2));
    painter.drawRect(area);
    const double xStep = TickStep(r.xMax - r.xMin, 10);
    for (double x = std::ceil(r.xMin / xStep) * xStep; x <= r.xMax + xStep * 1e-9; x += xStep) {
        painter.drawLine(QPointF(px(x), area.bottom()), QPointF(px(x), area.bottom() + 6.0));
        const QString text = Number(x, xStep);
        painter.drawText(QPointF(px(x) - metrics.horizontalAdvance(text) / 2.0, area.bottom() + 24.0), text);
    }
    const double yStep = TickStep(r.yMax - r.yMin, 8);
    for (double y = std::ceil(r.yMin / yStep) * yStep; y <= r.yMax + yStep * 1e-9; y += yStep) {
        painter.drawLine(QPointF(area.left() - 6.0, py(y)), QPointF(area.left(), py(y)));
        const QString text = Number(y, yStep);
        painter.drawText(QPointF(area.left() - 10.0 - metrics.horizontalAdvance(text), py(y) + 5.0), text);
    }
    const QString xLabel = QStringLiteral("2\u03b8 (degrees)");
    painter.drawText(QPointF(area.center().x() - metrics.horizontalAdvance(xLabel) / 2.0, kHeight - 25.0), xLabel);
    painter.save();
    painter.translate(22.0, area.center().y());
    painter.rotate(-90.0);
    const QString yLabel = QStringLiteral("Intensity");
    painter.drawText(QPointF(-metrics.horizontalAdvance(yLabel) / 2.0, 0.0), yLabel);
    painter.restore();
    const QString title = QString::fromStdString(plot.title);
    painter.drawText(QPointF(area.center().x() - metrics.horizontalAdvance(title) / 2.0, 32.0), title);

    // The pattern.
    painter.setClipRect(area);
    painter.setPen(QPen(QColor(20, 60, 160), 1.3));
    if (plot.sticks) {
        for (const PatternPoint& p : plot.points)
            painter.drawLine(QPointF(px(p.twoTheta), py(std::max(0.0, r.yMin))),
                             QPointF(px(p.twoTheta), py(p.intensity)));
    } else if (!plot.points.empty()) {
        QPainterPath path(QPointF(px(plot.points.front().twoTheta), py(plot.points.front().intensity)));
        for (const PatternPoint& p : plot.points) path.lineTo(px(p.twoTheta), py(p.intensity));
        painter.drawPath(path);
    }

    // The marks: a short line above the peak and its indices.
    QFont small = font;
    small.setPixelSize(12);
    painter.setFont(small);
    const QFontMetricsF smallMetrics(small);
    painter.setPen(QPen(QColor(170, 30, 30), 1.0));
    const double window = 0.004 * (r.xMax - r.xMin);
    for (const PeakMark& mark : plot.marks) {
        const double x = px(mark.twoTheta);
        const double top = py(HeightNear(plot, mark.twoTheta, window)) - 6.0;
        painter.drawLine(QPointF(x, top), QPointF(x, top - 10.0));
        const QString label = QString::fromStdString(mark.label);
        painter.drawText(QPointF(x - smallMetrics.horizontalAdvance(label) / 2.0, top - 14.0), label);
    }
}

std::string Svg(const PatternPlot& plot) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(kWidth, kHeight));
    generator.setViewBox(QRect(0, 0, kWidth, kHeight));
    generator.setTitle(QString::fromStdString(plot.title));
    generator.setDescription(QStringLiteral("Powder pattern: intensity against 2-theta in degrees"));
    {
        QPainter painter(&generator);
        Draw(painter, plot);
    }
    return bytes.toStdString();
}

std::string Png(const PatternPlot& plot, std::string& error) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        Draw(painter, plot);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        error = "Qt could not encode the plot as PNG";
        return {};
    }
    return bytes.toStdString();
}

}  // namespace

}  // namespace kerbos::plot

extern "C" __attribute__((visibility("default"))) bool KerbosRenderPattern(
    const kerbos::plot::PatternPlot& plot, const std::vector<kerbos::plot::PlotFormat>& formats,
    std::vector<std::string>& files, std::string& error) {
    using namespace kerbos::plot;
    // No exception leaves the module.
    try {
        const GuiScope gui;
        files.clear();
        for (PlotFormat format : formats) {
            files.push_back(format == PlotFormat::Svg ? Svg(plot) : Png(plot, error));
            if (!error.empty()) return false;
        }
        return true;
    } catch (const std::exception& e) {
        error = std::string("the plot could not be drawn: ") + e.what();
    }
    return false;
}

/*
 * Draws a crystal scene with QPainter and lets the mouse turn, zoom and query it. The setters and
 * mouse handlers change the scene, rotation, zoom or display options and request a repaint.
 * Painting and hit testing both take their projection from Camera(), so the atom found under the
 * cursor matches the picture. Each paint runs from back to front (cell, bonds and atoms, direction
 * arrow, legend) and leaves a record of what it drew in m_lastPaint.
 */
#include "girovan/shell/structurecanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace girovan {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStickRadius = 0.08;      // Angstrom
constexpr double kArrowLengthShare = 0.6;  // of the longest cell edge
constexpr double kZoomPerWheelStep = 1.15;
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 40.0;

// Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ToQColor(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// Lines and text that stand out against the background.
QColor Contrast(const QColor& background) { return background.lightness() < 128 ? Qt::white : Qt::black; }

QPointF ToPoint(const ScreenPoint& p) { return {p.x, p.y}; }

// A shaded ball: the light from the upper left.
QBrush BallBrush(const QPointF& centre, double radius, const QColor& colour, int alpha = 255) {
    // The focal point lies a third of the radius up and to the left of the centre, which puts the
    // highlight there.
    QRadialGradient gradient(centre, radius, centre - QPointF(radius / 3, radius / 3));
    QColor light = colour.lighter(170);
    QColor body = colour;
    QColor dark = colour.darker(250);
    light.setAlpha(alpha);
    body.setAlpha(alpha);
    dark.setAlpha(alpha);
    gradient.setColorAt(0.0, light);
    gradient.setColorAt(0.55, body);
    gradient.setColorAt(1.0, dark);
    return QBrush(gradient);
}

double Length(const SceneVector& v) { return std::hypot(v[0], v[1], v[2]); }

SceneVector Difference(const SceneVector& a, const SceneVector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

}  // namespace

StructureCanvas::StructureCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StructureCanvas"));
    // Without tracking, move events arrive only while a button is held, and hovering would show no
    // labels.
    setMouseTracking(true);
    setMinimumSize(200, 160);
    // The start: c upright, seen a little from above and from the side, so that the three edge
    // directions stand apart. Model z (along c) goes to the view's y, model y away from the viewer.
    const SceneMatrix upright{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
    m_rotation = DragRotation(upright, 35, 20);
}

// The hovered index refers to the old scene's atoms, so it is cleared together with its tool tip.
// Rotation and zoom stay as the user left them.
void StructureCanvas::SetScene(StructureScene scene) {
    m_scene = std::move(scene);
    m_hoverAtom = -1;
    setToolTip(QString());
    update();
}

void StructureCanvas::SetEllipsoidsShown(bool shown) {
    m_showEllipsoids = shown;
    update();
}

void StructureCanvas::SetLegend(const QStringList& lines) {
    m_legend = lines;
    update();
}

void StructureCanvas::SetRotation(const SceneMatrix& rotation) {
    m_rotation = rotation;
    update();
}

// Computed afresh on each call, so a resize needs no handling of its own: the fit follows the
// current widget size and the user's zoom multiplies it.
SceneCamera StructureCanvas::Camera() const {
    SceneCamera camera = FitCamera(m_scene, m_rotation, width(), height());
    camera.scale *= m_zoom;
    return camera;
}

int StructureCanvas::AtomAt(const QPoint& position) const {
    // The qualification is needed because the member function hides the free function of the same
    // name.
    return girovan::AtomAt(m_scene, Camera(), position.x(), position.y(), m_showEllipsoids);
}

void StructureCanvas::paintEvent(QPaintEvent*) {
    CanvasPaint record;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = ToQColor(m_scene.background);
    const QColor ink = Contrast(background);
    painter.fillRect(rect(), background);
    const SceneCamera camera = Camera();

    // The cell behind everything: thin lines do not need the depth order.
    if (m_scene.drawCell) {
        painter.setPen(QPen(QColor(150, 150, 150), 1.2));
        for (const auto& edge : kCellEdges) {
            painter.drawLine(ToPoint(Project(camera, m_scene.cellVertices[edge[0]])),
                             ToPoint(Project(camera, m_scene.cellVertices[edge[1]])));
            ++record.cellEdges;
        }
    }

    // Stick width in pixels: at 40 pixels per Angstrom it is 6.4; below 12.5 the minimum of 2
    // keeps bonds visible.
    const double stick = std::max(2.0, 2 * kStickRadius * camera.scale);
    // The two halves of a bond are separate draw items and may have others between them; the bond
    // is counted when its second half is drawn.
    std::vector<int> halves(m_scene.bonds.size(), 0);
    for (const DrawItem& item : PaintersOrder(m_scene, camera)) {
        if (item.kind == DrawItem::Kind::HalfBond) {
            const SceneBond& bond = m_scene.bonds[static_cast<std::size_t>(item.index)];
            const SceneVector middle{(bond.start[0] + bond.end[0]) / 2, (bond.start[1] + bond.end[1]) / 2,
                                     (bond.start[2] + bond.end[2]) / 2};
            const SceneVector& end = item.second ? bond.end : bond.start;
            const QColor colour = ToQColor(item.second ? bond.endColour : bond.startColour);
            const QPointF from = ToPoint(Project(camera, end));
            const QPointF to = ToPoint(Project(camera, middle));
            painter.setPen(QPen(colour.darker(200), stick + 1.5, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(from, to);
            painter.setPen(QPen(colour, stick, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(from, to);
            if (++halves[static_cast<std::size_t>(item.index)] == 2) ++record.bonds;
            continue;
        }
        const SceneAtom& atom = m_scene.atoms[static_cast<std::size_t>(item.index)];
        const QColor colour = ToQColor(atom.colour);
        const QPointF centre = ToPoint(Project(camera, atom.position));
        painter.setPen(QPen(colour.darker(300), 0.8));
        // An atom without an ellipsoid is drawn as a ball even while ellipsoids are switched on.
        if (m_showEllipsoids && atom.ellipsoid) {
            const ScreenEllipse e = ProjectEllipsoid(camera, *atom.ellipsoid);
            // The record keeps the projected ellipse as computed, before the minimum size below is
            // applied.
            record.ellipses.push_back({item.index, e});
            // The ellipse is drawn in its own axes around the origin. The restore below must match
            // this save, or the following items would be shifted and turned as well.
            painter.save();
            painter.translate(centre);
            // QPainter takes degrees while the angle is in radians: pi/2 becomes 90.
            painter.rotate(e.angle * 180.0 / kPi);
            const double a = std::max(e.semiMajor, 0.5), b = std::max(e.semiMinor, 0.5);
            QRadialGradient gradient(QPointF(0, 0), std::max(a, b), QPointF(-a / 3, -b / 3));
            gradient.setColorAt(0.0, colour.lighter(170));
            gradient.setColorAt(0.6, colour);
            gradient.setColorAt(1.0, colour.darker(250));
            painter.setBrush(QBrush(gradient));
            painter.drawEllipse(QPointF(0, 0), a, b);
            // The two principal axes that lie across the view, as thin lines.
            painter.setPen(QPen(colour.darker(300), 0.8));
            painter.drawLine(QPointF(-a, 0), QPointF(a, 0));
            painter.drawLine(QPointF(0, -b), QPointF(0, b));
            painter.restore();
        } else {
            const double r = std::max(1.5, camera.scale * BallRadius(atom));
            painter.setBrush(BallBrush(centre, r, colour));
            painter.drawEllipse(centre, r, r);
        }
        ++record.atoms;
    }

    // The direction of propagation from the cell centre, over the structure.
    if (m_scene.direction) {
        double longest = 0;
        // Vertices 1 to 3 are taken as the ends of the three edges from vertex 0. Edges of 5, 5
        // and 8 give an arrow of 0.6 * 8 = 4.8; a cell without extent counts as 1, so the arrow
        // keeps a length.
        for (int k = 1; k <= 3; ++k)
            longest = std::max(longest, Length(Difference(m_scene.cellVertices[k], m_scene.cellVertices[0])));
        if (longest <= 0) longest = 1;
        const SceneVector centre = CellCentre(m_scene);
        const SceneVector& d = *m_scene.direction;
        const double length = kArrowLengthShare * longest;
        // The direction is not normalised here, so the arrow has the intended length only for a
        // unit vector.
        const SceneVector tip{centre[0] + length * d[0], centre[1] + length * d[1], centre[2] + length * d[2]};
        const QPointF from = ToPoint(Project(camera, centre));
        const QPointF to = ToPoint(Project(camera, tip));
        const QColor arrow(255, 200, 0);
        painter.setPen(QPen(arrow, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(from, to);
        const QPointF along = to - from;
        const double span = std::hypot(along.x(), along.y());
        // Seen end-on, the arrow shrinks to a point: the head is left out, which also avoids
        // dividing by a span near zero.
        if (span > 1) {
            const QPointF unit = along / span;
            const QPointF side(-unit.y(), unit.x());
            // The head is at most half the visible arrow: a span of 20 gives a head 10 long and 9
            // wide.
            const double head = std::min(14.0, span / 2);
            QPainterPath path;
            path.moveTo(to);
            path.lineTo(to - unit * head + side * head * 0.45);
            path.lineTo(to - unit * head - side * head * 0.45);
            path.closeSubpath();
            painter.setPen(Qt::NoPen);
            painter.setBrush(arrow);
            painter.drawPath(path);
        }
        painter.setPen(arrow);
        painter.drawText(to + QPointF(6, -6), QString::fromStdString(m_scene.directionLabel));
        record.arrow = true;
    }

    painter.setPen(ink);
    const int lineHeight = painter.fontMetrics().height();
    // drawText places the baseline, so the ascent is added to keep the first line's top 6 pixels
    // below the edge.
    int y = 6 + painter.fontMetrics().ascent();
    for (const QString& line : m_legend) {
        painter.drawText(8, y, line);
        y += lineHeight;
    }
    // Ellipses were recorded in drawing order, which changes with the view; sorting by atom index
    // makes the record independent of it.
    std::sort(record.ellipses.begin(), record.ellipses.end(),
              [](const DrawnEllipse& a, const DrawnEllipse& b) { return a.atom < b.atom; });
    m_lastPaint = record;
}

void StructureCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragFrom = event->position().toPoint();
    event->accept();
}

void StructureCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // The button state is checked too, so a release that never reached the canvas does not leave
    // it turning.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        const QPoint step = at - m_dragFrom;
        // Each move turns by its own step only: x positions 100, 110, 115 give steps of 10 and 5.
        // With a fixed start, earlier movement would be applied again.
        m_dragFrom = at;
        m_rotation = DragRotation(m_rotation, step.x(), step.y());
        update();
    }
    UpdateHover(at);
    event->accept();
}

void StructureCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragging = false;
    event->accept();
}

void StructureCanvas::wheelEvent(QWheelEvent* event) {
    // One wheel notch reports 120; a finer device sending 30 gives a quarter step, a factor of
    // about 1.035. Purely horizontal scrolling gives 0 and changes nothing.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) {
        m_zoom = std::clamp(m_zoom * std::pow(kZoomPerWheelStep, steps), kMinZoom, kMaxZoom);
        update();
        // The atoms move under a resting cursor, so the hovered atom is looked up again with the
        // new zoom.
        UpdateHover(event->position().toPoint());
    }
    event->accept();
}

void StructureCanvas::UpdateHover(const QPoint& position) {
    const int atom = AtomAt(position);
    // Moving within the same atom, or across empty space, leaves the tool tip alone.
    if (atom == m_hoverAtom) return;
    m_hoverAtom = atom;
    const QString label = atom < 0 ? QString()
                                   : QString::fromStdString(m_scene.atoms[static_cast<std::size_t>(atom)].label);
    setToolTip(label);
    if (label.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(mapToGlobal(position), label, this);
}

}  // namespace girovan

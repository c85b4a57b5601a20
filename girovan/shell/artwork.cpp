/*
 * Paints the program's icons and splash picture from code, without reading image files. Each icon
 * is a function that draws on a small square grid; kIcons ties the tool icons to their names, and
 * ToolIcon wraps the chosen function in a DrawnIconEngine, which runs it again for each pixmap
 * requested. The helpers leave their last pen and brush set on the painter, so a drawer has to set
 * its own before the next shape. The splash takes a separate path: SplashPicture makes one image
 * at the screen's pixel ratio and PaintSplash fills it, sharing DrawCrystal with the program icon.
 */
#include "girovan/shell/artwork.h"

#include <QFont>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace girovan {
namespace {

// Icons are drawn on a 32 x 32 design grid; the painter is scaled to the target size.
constexpr qreal kGrid = 32.0;
// Written out because M_PI is not part of standard C++.
constexpr qreal kPi = 3.14159265358979323846;

// These are constructed at program start, before any application object exists. That works for
// QColor, a plain value, but would not for a QPixmap.
const QColor kOutline(0x3a, 0x3f, 0x48);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kPaperShade(0xe4, 0xe9, 0xf0);
const QColor kWindowBlue(0x2f, 0x6b, 0xc4);

using Drawer = void (*)(QPainter&);

QPen OutlinePen(qreal width = 1.3, const QColor& colour = kOutline) {
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The gradient is fixed in painter coordinates, not to the shape it fills, so callers pass the
// shape's own top and bottom. Outside y0 .. y1 the end colours simply continue.
QBrush Vertical(const QColor& top, const QColor& bottom, qreal y0, qreal y1) {
    QLinearGradient gradient(0, y0, 0, y1);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return QBrush(gradient);
}

// A shaded sphere (an atom) with its highlight to the upper left.
void Sphere(QPainter& p, QPointF centre, qreal radius, const QColor& colour) {
    // The bright spot lies about 0.53 radii from the centre, so the far rim is about 1.53 radii
    // from it, beyond the gradient's 1.25. That side therefore gets the full dark colour.
    QRadialGradient gradient(centre + QPointF(-radius * 0.35, -radius * 0.4), radius * 1.25);
    gradient.setColorAt(0, colour.lighter(185));
    gradient.setColorAt(0.45, colour);
    gradient.setColorAt(1, colour.darker(190));
    p.setPen(OutlinePen(0.7, colour.darker(260)));
    p.setBrush(gradient);
    p.drawEllipse(centre, radius, radius);
}

// A round, lit push button filling the 32-unit icon: light at the upper left, `mid` at
// `midStop`, dark at the rim.
struct ButtonShade {
    // The three colours run from the highlight to the rim; midStop is a gradient position and has
    // to lie between 0 and 1.
    QColor light, mid, dark;
    qreal midStop;
};

void RoundButton(QPainter& p, const ButtonShade& shade, const QPen& outline) {
    const QPointF centre(16, 16);
    // The light starts at (12, 11). The far rim is about 19.4 units from there, past the
    // gradient's 17, and so is fully dark. The disc itself spans 3 to 29, which leaves room for
    // the outline inside the grid.
    QRadialGradient gradient(centre + QPointF(-4, -5), 17);
    gradient.setColorAt(0, shade.light);
    gradient.setColorAt(shade.midStop, shade.mid);
    gradient.setColorAt(1, shade.dark);
    p.setPen(outline);
    p.setBrush(gradient);
    p.drawEllipse(centre, 13, 13);
}

// A sheet of paper with a folded corner and, optionally, lines of text.
void Page(QPainter& p, const QRectF& r, qreal fold, int textLines) {
    // Goes clockwise from the top left and cuts the top right corner off at 45 degrees by the
    // length of the fold.
    QPainterPath sheet;
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    p.setPen(OutlinePen());
    p.setBrush(Vertical(kPaper, kPaperShade, r.top(), r.bottom()));
    p.drawPath(sheet);
    // This path stays open on purpose: filling closes it anyway, and the missing side is the
    // diagonal already stroked as part of the sheet.
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(QColor(0xc8, 0xd0, 0xdc));
    p.drawPath(corner);
    p.setPen(OutlinePen(1.0, QColor(0x8a, 0x96, 0xa8)));
    const qreal step = 3.0;
    for (int k = 0; k < textLines; ++k) {
        // The first line sits 2.5 below the fold and the others follow 3 apart. For the page of
        // DrawClose (top 3, fold 5) that gives 10.5, 13.5, 16.5, 19.5 and 22.5, all above its
        // limit of 25.
        const qreal y = r.top() + fold + 2.5 + k * step;
        // A count too large for the sheet is cut short here, so text never runs over the bottom
        // edge.
        if (y > r.bottom() - 2) break;
        // Each third line ends 3 units early, like the last line of a paragraph.
        const qreal right = r.right() - 2.5 - ((k % 3 == 2) ? 3.0 : 0.0);
        p.drawLine(QPointF(r.left() + 2.5, y), QPointF(right, y));
    }
}

// A small document window with a title bar.
void Window(QPainter& p, const QRectF& r) {
    p.setPen(OutlinePen(1.1));
    p.setBrush(kPaper);
    p.drawRect(r);
    // The title bar is at most a third of the window: 4 units for a height of 12, and the full 4.5
    // for a height of 22.
    const QRectF title(r.left(), r.top(), r.width(), std::min(4.5, r.height() / 3));
    p.setBrush(Vertical(kWindowBlue.lighter(130), kWindowBlue, title.top(), title.bottom()));
    p.drawRect(title);
}

// An arrow from `from` to `to` with a filled head.
void Arrow(QPainter& p, QPointF from, QPointF to, qreal width, qreal head, const QColor& colour) {
    const QPointF d = to - from;
    const qreal length = std::hypot(d.x(), d.y());
    // Without this, two equal points would divide by zero in the next line.
    if (length <= 0) return;
    const QPointF u = d / length;
    // The unit vector at right angles to the arrow; the head spreads along it to both sides.
    const QPointF n(-u.y(), u.x());
    // The head takes its length out of the arrow, so the tip lands exactly on `to`. An arrow
    // shorter than its head would start behind `from`.
    const QPointF base = to - u * head;
    p.setPen(OutlinePen(width, colour));
    // The shaft runs half a unit into the head, so that no gap shows between them after
    // antialiasing.
    p.drawLine(from, base + u * 0.5);
    QPolygonF tip;
    tip << to << base + n * head * 0.55 << base - n * head * 0.55;
    p.setPen(OutlinePen(0.6, colour));
    p.setBrush(colour);
    p.drawPolygon(tip);
}

// ---------------------------------------------------------------------------------------------
// The quartz-like crystal shared by the program icon and the splash picture: a hexagonal prism
// with pyramidal ends seen slightly from above, faces shaded for light from the upper left.

struct CrystalShape {
    QPointF centre;     // middle of the prism
    qreal halfWidth;    // half the width across the prism
    qreal halfHeight;   // half the height of the prism part
    qreal capHeight;    // height of each pyramid
    qreal tilt = 0.28;  // how far the viewer looks down on it
};

// Gives a corner of the hexagon at height y, numbered in steps of 60 degrees with 0 at the right
// and 3 at the left. Near corners move down the screen, far ones up. With half width 60 and tilt
// 0.30, corner 4 lies 30 left of the centre and about 15.6 below y.
QPointF RingPoint(const CrystalShape& c, int vertex, qreal y) {
    const qreal theta = vertex * kPi / 3.0;
    const qreal depth = std::sin(theta);  // negative: towards the viewer
    return QPointF(c.centre.x() + c.halfWidth * std::cos(theta), y - depth * c.halfWidth * c.tilt);
}

// Shades a face by the angle between its normal and the light. `upward` is 0 for the upright prism
// faces, positive for the top pyramid and negative for the bottom one; the horizontal part of the
// normal shrinks to match.
QColor FaceColour(const QColor& base, qreal normalAngle, qreal upward) {
    // Light from the upper left, towards the viewer.
    const qreal nx = std::cos(normalAngle) * (1 - std::abs(upward));
    // The sine is negative for faces towards the viewer, so the sign is turned to make those count
    // as lit.
    const qreal nz = -std::sin(normalAngle) * (1 - std::abs(upward));
    const qreal lx = -0.55, ly = 0.55, lz = 0.63;
    // Faces turned away would give a negative product; they are held at 0 and keep the base shade.
    const qreal lit = std::max<qreal>(0.0, nx * lx + upward * ly + nz * lz);
    QColor colour = base;
    // A percentage for lighter(), where values below 100 darken. On the prism the left face gets
    // 137, the middle one 123 and the right one, turned from the light, 70.
    const int factor = static_cast<int>(70 + 85 * lit);
    colour = colour.lighter(std::max(factor, 60));
    return colour;
}

// Paints from back to front without any depth test, so the order of the three loops decides what
// covers what. Both ring heights are taken on the crystal's axis; RingPoint adds the perspective
// shift for each corner.
void DrawCrystal(QPainter& p, const CrystalShape& c, const QColor& base, qreal edgeWidth, bool translucent) {
    const qreal top = c.centre.y() - c.halfHeight;
    const qreal bottom = c.centre.y() + c.halfHeight;
    const QPointF apexTop(c.centre.x(), top - c.capHeight);
    const QPointF apexBottom(c.centre.x(), bottom + c.capHeight);
    QPen edge = OutlinePen(edgeWidth, base.darker(260));
    p.setPen(edge);
    // The slight transparency lets the splash's ray and lattice shimmer through the crystal.
    const int alpha = translucent ? 225 : 255;

    // Front half: vertices 3 (left), 4, 5, 0 (right); the faces between them face the viewer.
    const std::array<int, 4> front = {3, 4, 5, 0};
    // Bottom pyramid first (it lies behind nothing), then the prism, then the top pyramid.
    for (int k = 0; k < 3; ++k) {
        // Neighbours in the list bound one face: 3-4, 4-5 and 5-0. Half a step past corner a is
        // the direction of the face's normal.
        const int a = front[k], b = front[k + 1];
        QPolygonF face;
        face << RingPoint(c, a, bottom) << RingPoint(c, b, bottom) << apexBottom;
        QColor colour = FaceColour(base, (a + 0.5) * kPi / 3.0, -0.45).darker(115);
        colour.setAlpha(alpha);
        p.setBrush(colour);
        p.drawPolygon(face);
    }
    for (int k = 0; k < 3; ++k) {
        const int a = front[k], b = front[k + 1];
        QPolygonF face;
        face << RingPoint(c, a, top) << RingPoint(c, b, top) << RingPoint(c, b, bottom) << RingPoint(c, a, bottom);
        const QPointF t = RingPoint(c, a, top), u = RingPoint(c, b, bottom);
        // The shading runs from the face's upper left corner to its lower right, so even a single
        // flat face shows a fall of light.
        QLinearGradient gradient(t, QPointF(u.x(), u.y()));
        QColor light = FaceColour(base, (a + 0.5) * kPi / 3.0, 0.0);
        QColor dark = light.darker(125);
        light.setAlpha(alpha);
        dark.setAlpha(alpha);
        gradient.setColorAt(0, light);
        gradient.setColorAt(1, dark);
        p.setBrush(gradient);
        p.drawPolygon(face);
    }
    // The top pyramid: all six faces can be seen from above; back ones first.
    const std::array<int, 6> order = {1, 2, 0, 3, 5, 4};
    for (int a : order) {
        // The remainder closes the ring: face 5 lies between corners 5 and 0. In the order above,
        // faces 1, 2 and 0 are at the back and face 4 is nearest the viewer, so it is painted
        // last.
        const int b = (a + 1) % 6;
        QPolygonF face;
        face << RingPoint(c, a, top) << RingPoint(c, b, top) << apexTop;
        QColor colour = FaceColour(base, (a + 0.5) * kPi / 3.0, 0.5);
        colour.setAlpha(alpha);
        p.setBrush(colour);
        p.drawPolygon(face);
    }
}

// ---------------------------------------------------------------------------------------------
// Tool-bar icons.

void DrawNew(QPainter& p) {
    Page(p, QRectF(7, 3, 17, 26), 6, 0);
    // A spark: this is a fresh project.
    const QPointF centre(23.5, 9);
    QPolygonF star;
    // Sixteen points 22.5 degrees apart, alternately far out and close in, make a star of eight
    // rays.
    for (int k = 0; k < 16; ++k) {
        const qreal radius = (k % 2 == 0) ? 6.5 : 2.3;
        const qreal angle = k * kPi / 8.0;
        star << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    p.setPen(OutlinePen(0.8, QColor(0xb0, 0x7a, 0x00)));
    p.setBrush(QColor(0xff, 0xd2, 0x30));
    p.drawPolygon(star);
}

// The order gives the depth: rear board, then the sheet, then the flap over the sheet's lower
// part. With `open` false the rear board is all that is drawn.
void DrawFolder(QPainter& p, bool open) {
    const QColor back(0xd9, 0x9a, 0x1e), front(0xf6, 0xc4, 0x4a);
    QPainterPath rear;
    rear.moveTo(3, 8);
    rear.lineTo(11, 8);
    rear.lineTo(13, 10.5);
    rear.lineTo(26, 10.5);
    rear.lineTo(26, 26);
    rear.lineTo(3, 26);
    rear.closeSubpath();
    p.setPen(OutlinePen(1.2, back.darker(200)));
    p.setBrush(back);
    p.drawPath(rear);
    if (open) {
        Page(p, QRectF(8, 5, 14, 15), 4, 3);
        QPolygonF flap;
        flap << QPointF(3, 26) << QPointF(7.5, 14) << QPointF(30, 14) << QPointF(25.5, 26);
        p.setPen(OutlinePen(1.2, back.darker(200)));
        p.setBrush(Vertical(front.lighter(115), front, 14, 26));
        p.drawPolygon(flap);
    }
}

void DrawOpen(QPainter& p) { DrawFolder(p, true); }

void DrawBadgeCross(QPainter& p, QPointF centre, qreal radius) {
    p.setPen(OutlinePen(0.9, QColor(0x8a, 0x10, 0x10)));
    QRadialGradient red(centre + QPointF(-radius * 0.3, -radius * 0.3), radius * 1.3);
    red.setColorAt(0, QColor(0xff, 0x7a, 0x6a));
    red.setColorAt(1, QColor(0xc8, 0x1e, 0x1e));
    p.setBrush(red);
    p.drawEllipse(centre, radius, radius);
    const qreal d = radius * 0.45;
    p.setPen(OutlinePen(radius * 0.32, Qt::white));
    p.drawLine(centre + QPointF(-d, -d), centre + QPointF(d, d));
    p.drawLine(centre + QPointF(-d, d), centre + QPointF(d, -d));
}

void DrawClose(QPainter& p) {
    Page(p, QRectF(5, 3, 17, 24), 5, 5);
    DrawBadgeCross(p, QPointF(22.5, 22.5), 7);
}

void DrawSave(QPainter& p) {
    const QColor body(0x2d, 0x5c, 0xa8);
    QPainterPath disk;
    disk.moveTo(4, 4);
    disk.lineTo(24.5, 4);
    disk.lineTo(28, 7.5);
    disk.lineTo(28, 28);
    disk.lineTo(4, 28);
    disk.closeSubpath();
    p.setPen(OutlinePen(1.2, body.darker(200)));
    p.setBrush(Vertical(body.lighter(135), body, 4, 28));
    p.drawPath(disk);
    // The shutter with its slot.
    p.setPen(OutlinePen(0.9, QColor(0x55, 0x5d, 0x68)));
    p.setBrush(Vertical(QColor(0xee, 0xf1, 0xf5), QColor(0xb4, 0xbc, 0xc6), 4, 13));
    p.drawRect(QRectF(9, 4, 14, 9));
    p.setBrush(body.darker(130));
    // The pen is switched off so that the slot has no outline of its own; the label below must set
    // a pen again.
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(18, 5.5, 3, 6));
    // The label.
    p.setPen(OutlinePen(0.9, QColor(0x55, 0x5d, 0x68)));
    p.setBrush(kPaper);
    p.drawRect(QRectF(7.5, 17, 17, 9.5));
    p.setPen(OutlinePen(0.9, QColor(0xd0, 0x40, 0x40)));
    p.drawLine(QPointF(9.5, 20), QPointF(22.5, 20));
    p.setPen(OutlinePen(0.9, QColor(0x8a, 0x96, 0xa8)));
    p.drawLine(QPointF(9.5, 23.2), QPointF(20, 23.2));
}

void DrawCut(QPainter& p) {
    const QColor steel(0x8c, 0x96, 0xa3), handle(0xd0, 0x2f, 0x3a);
    // Blades cross in the middle and open towards the top.
    p.setPen(OutlinePen(2.6, steel.darker(150)));
    p.drawLine(QPointF(11.5, 19), QPointF(21, 3.5));
    p.drawLine(QPointF(20.5, 19), QPointF(11, 3.5));
    p.setPen(OutlinePen(1.4, steel.lighter(130)));
    p.drawLine(QPointF(11.5, 19), QPointF(21, 3.5));
    p.drawLine(QPointF(20.5, 19), QPointF(11, 3.5));
    p.setPen(OutlinePen(0.6, kOutline));
    p.setBrush(steel);
    p.drawEllipse(QPointF(16, 13.2), 1.2, 1.2);
    // Finger rings.
    p.setBrush(Qt::NoBrush);
    p.setPen(OutlinePen(3.0, handle.darker(140)));
    p.drawEllipse(QPointF(9.5, 24), 4.2, 4.2);
    p.drawEllipse(QPointF(22.5, 24), 4.2, 4.2);
    p.setPen(OutlinePen(1.6, handle.lighter(120)));
    p.drawEllipse(QPointF(9.5, 24), 4.2, 4.2);
    p.drawEllipse(QPointF(22.5, 24), 4.2, 4.2);
}

void DrawCopy(QPainter& p) {
    Page(p, QRectF(4, 3, 15, 19), 4.5, 4);
    // Painted second, so this sheet lies in front and hides the overlap.
    Page(p, QRectF(13, 10, 15, 19), 4.5, 4);
}

void DrawPaste(QPainter& p) {
    const QColor board(0xb0, 0x74, 0x3c);
    p.setPen(OutlinePen(1.2, board.darker(200)));
    p.setBrush(Vertical(board.lighter(120), board, 5, 29));
    p.drawRoundedRect(QRectF(4, 5, 19, 24), 2, 2);
    p.setPen(OutlinePen(1.0, QColor(0x55, 0x5d, 0x68)));
    p.setBrush(Vertical(QColor(0xf2, 0xf4, 0xf7), QColor(0xa0, 0xa8, 0xb4), 2.5, 8));
    p.drawRoundedRect(QRectF(8.5, 2.5, 10, 5.5), 1.5, 1.5);
    // The sheet comes last and covers the lower right of the board, which makes it look as if it
    // were being taken off.
    Page(p, QRectF(13, 11, 15, 18), 4.5, 4);
}

void DrawCell(QPainter& p) {
    // A unit cell: an oblique parallelepiped with an atom at each corner.
    const QPointF o(6, 25), a(16, 0), b(6, -5), c(2.5, -15);
    // The index works as three bits: 1 adds a, 2 adds b and 4 adds c, so corner 5 is o + a + c.
    // Each edge below joins two corners that differ in one bit.
    const QPointF corners[8] = {o, o + a, o + b, o + a + b, o + c, o + a + c, o + b + c, o + a + b + c};
    const int edges[12][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6},
                              {5, 7}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // Faint faces give the box body.
    QPolygonF frontFace;
    frontFace << corners[0] << corners[1] << corners[5] << corners[4];
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9c, 0xc3, 0xf0, 90));
    p.drawPolygon(frontFace);
    QPolygonF topFace;
    // The corners go round the face; in the order 4, 5, 6, 7 the outline would cross itself.
    topFace << corners[4] << corners[5] << corners[7] << corners[6];
    p.setBrush(QColor(0xc8, 0xdc, 0xf6, 110));
    p.drawPolygon(topFace);
    for (const auto& e : edges) {
        // Corner 2 is the lower one at the back left, behind the faces, so the three edges that
        // meet there are dotted.
        const bool hidden = (e[0] == 2 || e[1] == 2);
        QPen pen = OutlinePen(1.3, QColor(0x1f, 0x3f, 0x7a));
        if (hidden) pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawLine(corners[e[0]], corners[e[1]]);
    }
    // The four corners displaced by b are farther away and come first, so nearer atoms cover them
    // where they overlap.
    const int drawOrder[8] = {2, 6, 3, 7, 0, 4, 1, 5};
    for (int k : drawOrder) Sphere(p, corners[k], 2.4, QColor(0xd8, 0x3a, 0x2e));
}

void DrawAtoms(QPainter& p) {
    // The atom list: rows of atoms with their entries.
    const QColor colours[3] = {QColor(0xd8, 0x3a, 0x2e), QColor(0x8a, 0x93, 0xa0), QColor(0x2f, 0x7b, 0xd8)};
    p.setPen(OutlinePen(1.0));
    p.setBrush(Vertical(kPaper, kPaperShade, 2, 30));
    p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 2, 2);
    for (int row = 0; row < 3; ++row) {
        // Rows lie at 8.5, 16 and 23.5, which is even about the middle of the grid. Sphere changes
        // pen and brush, hence the new pen for the lines in each row.
        const qreal y = 8.5 + row * 7.5;
        Sphere(p, QPointF(8.5, y), 3.2, colours[row]);
        p.setPen(OutlinePen(1.2, QColor(0x6a, 0x76, 0x88)));
        p.drawLine(QPointF(14, y - 1.2), QPointF(26, y - 1.2));
        p.drawLine(QPointF(14, y + 1.6), QPointF(22, y + 1.6));
    }
}

void DrawDirection(QPainter& p) {
    // Lattice points and the direction [u v w] of propagation through them.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // The points lie at 5, 12.3, 19.6 and 26.9 in both directions.
            const QPointF point(5 + i * 7.3, 5 + j * 7.3);
            p.setBrush(QColor(0x7a, 0x8a, 0xa4));
            p.drawEllipse(point, 1.4, 1.4);
        }
    // Starts on the lower left lattice point and follows the diagonal, ending just past the upper
    // right one. It is painted over the points it crosses.
    Arrow(p, QPointF(5, 26.9), QPointF(27.5, 4.5), 2.6, 7.5, QColor(0xe0, 0x5a, 0x10));
}

void DrawSymmetry(QPainter& p) {
    // A three-fold axis symbol inside the turn it generates.
    const QPointF centre(16, 16.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(OutlinePen(2.4, QColor(0x2a, 0x6f, 0xc8)));
    const QRectF ring(centre.x() - 11.5, centre.y() - 11.5, 23, 23);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
    // runs from 100 to 390 degrees and leaves a gap of 70 for the arrow head.
    p.drawArc(ring, 100 * 16, 290 * 16);
    // Arrow head at the open end of the arc (it ends at 30 degrees past 360).
    const qreal end = (100.0 + 290.0) * kPi / 180.0;
    // The y term is negative because angles grow counter-clockwise while screen y grows downwards.
    // Leaving the sign out would put the head at the mirrored place below the centre.
    const QPointF tip = centre + QPointF(11.5 * std::cos(end), -11.5 * std::sin(end));
    const QPointF along(-std::sin(end), -std::cos(end));  // travel along the arc, counter-clockwise on screen
    const QPointF out(std::cos(end), -std::sin(end));
    QPolygonF head;
    // One point lies 4.2 ahead along the arc; the other two lie 3.8 to each side and slightly
    // behind its end, so the head covers the blunt end of the stroke.
    head << tip + along * 4.2 << tip + out * 3.8 - along * 1.0 << tip - out * 3.8 - along * 1.0;
    p.setPen(OutlinePen(0.6, QColor(0x2a, 0x6f, 0xc8)));
    p.setBrush(QColor(0x2a, 0x6f, 0xc8));
    p.drawPolygon(head);
    QPolygonF triangle;
    for (int k = 0; k < 3; ++k) {
        // Starting at minus 90 degrees puts a corner at the top. The triangle reaches 6.2 above
        // its centroid but 3.1 below, so the shift of 0.8 down makes it look centred in the ring.
        const qreal angle = -kPi / 2 + k * 2 * kPi / 3;
        triangle << centre + QPointF(6.2 * std::cos(angle), 6.2 * std::sin(angle) + 0.8);
    }
    p.setPen(OutlinePen(0.8, Qt::black));
    p.setBrush(QColor(0x20, 0x20, 0x28));
    p.drawPolygon(triangle);
}

void DrawControls(QPainter& p) {
    // Check boxes and a slider: the calculation switches and parameters.
    p.setPen(OutlinePen(1.0));
    p.setBrush(Vertical(kPaper, kPaperShade, 2, 30));
    p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 2, 2);
    for (int row = 0; row < 2; ++row) {
        const qreal y = 6 + row * 8;
        p.setPen(OutlinePen(1.0));
        p.setBrush(kPaper);
        p.drawRect(QRectF(6, y, 6, 6));
        // The upper box is ticked and the lower one left empty, to show a switch in both
        // positions.
        if (row == 0) {
            p.setPen(OutlinePen(1.8, QColor(0x1f, 0x9a, 0x3c)));
            QPolygonF tick;
            // Drawn as an open line, and it passes the box's right edge at 12 to stay readable in
            // small sizes.
            tick << QPointF(7, y + 3) << QPointF(9, y + 5.2) << QPointF(13.5, y - 0.8);
            p.drawPolyline(tick);
        }
        p.setPen(OutlinePen(1.2, QColor(0x6a, 0x76, 0x88)));
        p.drawLine(QPointF(15, y + 3), QPointF(26, y + 3));
    }
    p.setPen(OutlinePen(1.6, QColor(0x6a, 0x76, 0x88)));
    p.drawLine(QPointF(6, 25), QPointF(26, 25));
    p.setPen(OutlinePen(0.9));
    p.setBrush(Vertical(QColor(0x8c, 0xc0, 0xff), QColor(0x2a, 0x6f, 0xc8), 21, 29));
    // The slider's handle comes after its track and hides the part beneath it.
    p.drawRoundedRect(QRectF(15, 21.5, 4.5, 7), 1, 1);
}

void DrawGo(QPainter& p) {
    RoundButton(p, {QColor(0x8d, 0xe8, 0x7a), QColor(0x2f, 0xa8, 0x3a), QColor(0x15, 0x6a, 0x20), 0.55},
                OutlinePen(1.1, QColor(0x10, 0x50, 0x18)));
    QPolygonF play;
    // The corners' x values average 16, so the triangle's centroid lies on the button's centre
    // even though its box sits to the right.
    play << QPointF(12.5, 9) << QPointF(23, 16) << QPointF(12.5, 23);
    p.setPen(OutlinePen(1.2, Qt::white));
    p.setBrush(Qt::white);
    p.drawPolygon(play);
}

// The shared ground of the scan and graph icons. The axes meet at (7, 25), and the bars of
// DrawScan rely on that base line.
void DrawAxes(QPainter& p) {
    p.setPen(OutlinePen(1.1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3, 3, 26, 26));
    p.setPen(OutlinePen(1.2, Qt::black));
    p.drawLine(QPointF(7, 6), QPointF(7, 25));
    p.drawLine(QPointF(7, 25), QPointF(26, 25));
}

void DrawScan(QPainter& p) {
    // Steps of polarisability: one calculation per step, the results rising.
    DrawAxes(p);
    const QColor bar(0x4a, 0x8a, 0xe0);
    for (int k = 0; k < 4; ++k) {
        // Heights are 4, 8, 12 and 16, and each bar's top is 25 less its height, so all stand on
        // the horizontal axis. The tallest reaches y = 9, the level of the arrow drawn over it.
        const qreal height = 4 + k * 4;
        const QRectF r(9.5 + k * 4.2, 25 - height, 3, height);
        p.setPen(OutlinePen(0.7, bar.darker(170)));
        p.setBrush(Vertical(bar.lighter(140), bar, r.top(), r.bottom()));
        p.drawRect(r);
    }
    Arrow(p, QPointF(9, 9), QPointF(26.5, 9), 1.4, 4.2, QColor(0xe0, 0x5a, 0x10));
}

void DrawGraph(QPainter& p) {
    DrawAxes(p);
    QPainterPath red;
    red.moveTo(8, 21);
    red.cubicTo(13, 20, 17, 9, 26, 8);
    QPainterPath blue;
    blue.moveTo(8, 12);
    blue.cubicTo(14, 24, 20, 19, 26, 16);
    // DrawAxes leaves the paper brush set; with it, each open curve would be filled down to the
    // straight line between its ends.
    p.setBrush(Qt::NoBrush);
    p.setPen(OutlinePen(1.8, QColor(0xd8, 0x2a, 0x22)));
    p.drawPath(red);
    p.setPen(OutlinePen(1.8, QColor(0x1d, 0x4f, 0xd6)));
    p.drawPath(blue);
}

// Each window is painted over the one before, so the last has its whole face visible and the
// others show their upper left parts.
void DrawCascade(QPainter& p) {
    Window(p, QRectF(3, 3, 17, 13));
    Window(p, QRectF(8, 9, 17, 13));
    Window(p, QRectF(13, 15, 16, 13));
}

// The two tilings as the window commands arrange them (platform/ui/mdi.h): horizontally means
// bands one above the other, vertically columns side by side.
void DrawTileHorizontal(QPainter& p) {
    Window(p, QRectF(4, 3, 24, 12));
    Window(p, QRectF(4, 17, 24, 12));
}

void DrawTileVertical(QPainter& p) {
    Window(p, QRectF(3, 5, 12, 22));
    Window(p, QRectF(17, 5, 12, 22));
}

// ---------------------------------------------------------------------------------------------
// Chart panel buttons.

void DrawDragChart(QPainter& p) {
    const QColor colour(0x23, 0x4a, 0x8c);
    const QPointF c(16, 16);
    Arrow(p, c, QPointF(16, 2.5), 2.2, 6, colour);
    Arrow(p, c, QPointF(16, 29.5), 2.2, 6, colour);
    Arrow(p, c, QPointF(2.5, 16), 2.2, 6, colour);
    Arrow(p, c, QPointF(29.5, 16), 2.2, 6, colour);
    p.setPen(OutlinePen(0.8, colour.darker(150)));
    p.setBrush(QColor(0xf6, 0xc4, 0x4a));
    // Painted after the arrows, the disc hides the place where the four shafts meet.
    p.drawEllipse(c, 3, 3);
}

void DrawZoom(QPainter& p) {
    const QPointF c(13, 13);
    p.setPen(OutlinePen(4.2, QColor(0x50, 0x34, 0x1c)));
    // The handle goes first, so that the lens drawn afterwards covers its rounded inner end.
    p.drawLine(QPointF(20, 20), QPointF(28, 28));
    QRadialGradient glass(c + QPointF(-3, -3), 11);
    glass.setColorAt(0, QColor(0xf4, 0xfa, 0xff));
    glass.setColorAt(1, QColor(0xa8, 0xd0, 0xf4));
    p.setPen(OutlinePen(2.2, QColor(0x4a, 0x52, 0x5e)));
    p.setBrush(glass);
    p.drawEllipse(c, 9, 9);
    p.setPen(OutlinePen(2.0, QColor(0x1d, 0x4f, 0xd6)));
    p.drawLine(QPointF(13, 8.5), QPointF(13, 17.5));
    p.drawLine(QPointF(8.5, 13), QPointF(17.5, 13));
}

void DrawPrint(QPainter& p) {
    const QColor body(0x9a, 0xa3, 0xae);
    // This sheet is drawn before the body, which covers its lower end and makes it stand in the
    // printer.
    Page(p, QRectF(9, 2.5, 14, 12), 3.5, 2);
    p.setPen(OutlinePen(1.1));
    p.setBrush(Vertical(body.lighter(135), body.darker(115), 11, 24));
    p.drawRoundedRect(QRectF(3, 11, 26, 13), 2.5, 2.5);
    p.setBrush(QColor(0x4a, 0x52, 0x5e));
    p.drawRect(QRectF(7, 19, 18, 2.5));
    p.setBrush(QColor(0x3c, 0xd0, 0x50));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(25.5, 15), 1.3, 1.3);
    // The printed sheet comes last, in front of the slot. A fold of 0.01 is too small to see, so
    // its corner looks square.
    Page(p, QRectF(8.5, 20.5, 15, 9), 0.01, 2);
}

void DrawCloseGraph(QPainter& p) { DrawBadgeCross(p, QPointF(16, 16), 12.5); }

// The magnifier of "zoom" with four corner marks around it: the whole graph again.
void DrawResetZoom(QPainter& p) {
    p.setPen(OutlinePen(2.2, QColor(0x1d, 0x4f, 0xd6)));
    p.setBrush(Qt::NoBrush);
    for (const QPointF& corner : {QPointF(3, 3), QPointF(29, 3), QPointF(3, 29), QPointF(29, 29)}) {
        // The signs make both strokes point inwards: from (29, 3) they go 6 to the left and 6
        // down.
        const qreal dx = corner.x() < 16 ? 6 : -6, dy = corner.y() < 16 ? 6 : -6;
        p.drawLine(corner, corner + QPointF(dx, 0));
        p.drawLine(corner, corner + QPointF(0, dy));
    }
    // The highlight is centred 2 units up and left of the lens at (15, 15), in keeping with the
    // light of the other icons.
    QRadialGradient glass(QPointF(13, 13), 8);
    glass.setColorAt(0, QColor(0xf4, 0xfa, 0xff));
    glass.setColorAt(1, QColor(0xa8, 0xd0, 0xf4));
    p.setPen(OutlinePen(3.2, QColor(0x50, 0x34, 0x1c)));
    p.drawLine(QPointF(19, 19), QPointF(24, 24));
    p.setPen(OutlinePen(1.8, QColor(0x4a, 0x52, 0x5e)));
    p.setBrush(glass);
    p.drawEllipse(QPointF(15, 15), 6.5, 6.5);
}

// A page with a green arrow leaving it: the graph or the table written to a file.
void DrawExport(QPainter& p) {
    Page(p, QRectF(4, 3, 17, 23), 4.5, 4);
    // The arrow is even about y = 20, with a shaft from 17 to 23 and a head from 12.5 to 27.5. It
    // begins inside the page, whose right edge is at 21, and is painted over it.
    QPainterPath arrow;
    arrow.moveTo(13, 17);
    arrow.lineTo(21, 17);
    arrow.lineTo(21, 12.5);
    arrow.lineTo(29, 20);
    arrow.lineTo(21, 27.5);
    arrow.lineTo(21, 23);
    arrow.lineTo(13, 23);
    arrow.closeSubpath();
    p.setPen(OutlinePen(1.1, QColor(0x1c, 0x5a, 0x1c)));
    p.setBrush(Vertical(QColor(0x7c, 0xd8, 0x6c), QColor(0x2e, 0x8c, 0x2e), 12, 28));
    p.drawPath(arrow);
}

void DrawHelp(QPainter& p) {
    RoundButton(p, {QColor(0x8c, 0xc0, 0xff), QColor(0x2a, 0x6f, 0xc8), QColor(0x16, 0x3f, 0x80), 0.6},
                OutlinePen(1.0, QColor(0x10, 0x30, 0x60)));
    // The question mark as a path, so it does not depend on the fonts installed.
    QPainterPath mark;
    mark.moveTo(11.5, 12.5);
    mark.cubicTo(11.5, 6.5, 21, 6.5, 20.5, 12.5);
    mark.cubicTo(20.2, 16, 16, 16, 16, 19.5);
    // The mark is an open stroke; with the button's gradient still set, its bow would be filled.
    // The dot below needs the opposite, a brush and no pen.
    p.setBrush(Qt::NoBrush);
    p.setPen(OutlinePen(3.2, Qt::white));
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 24.2), 2.0, 2.0);
}

// ---------------------------------------------------------------------------------------------
// Program icon and splash.

// The polarisation direction of the light drawn as a short double-headed bar across the ray.
void PolarisationBar(QPainter& p, QPointF at, qreal length, qreal angle, const QPen& pen) {
    // Angle 0 is upright, and a positive angle turns the bar clockwise on the screen. A length of
    // 34 at 40 degrees gives half a bar of about (10.9, -13.0).
    const QPointF d(std::sin(angle) * length / 2, -std::cos(angle) * length / 2);
    p.setPen(pen);
    p.drawLine(at - d, at + d);
}

void DrawProgramIcon(QPainter& p) {
    const QPointF c(16, 16);
    QRadialGradient badge(c + QPointF(-3, -4), 18);
    badge.setColorAt(0, QColor(0x2c, 0x4e, 0x8e));
    badge.setColorAt(1, QColor(0x0a, 0x16, 0x34));
    p.setPen(OutlinePen(1.0, QColor(0x05, 0x0b, 0x1c)));
    p.setBrush(badge);
    p.drawEllipse(c, 15, 15);
    // The ray behind and in front of the crystal.
    QPen ray(QColor(0xff, 0xe0, 0x6a), 2.0);
    ray.setCapStyle(Qt::RoundCap);
    p.setPen(ray);
    // The ray stops at x = 10 and the outgoing one starts at 22, the crystal's left and right
    // corners, so neither crosses its faces. The second is more orange, as on the splash.
    p.drawLine(QPointF(2.5, 18.5), QPointF(10, 17.2));
    CrystalShape crystal{QPointF(16, 16.5), 6.0, 6.0, 5.5, 0.28};
    DrawCrystal(p, crystal, QColor(0x9f, 0x8c, 0xe8), 0.6, false);
    QPen out(QColor(0xff, 0xb0, 0x40), 2.0);
    out.setCapStyle(Qt::RoundCap);
    p.setPen(out);
    p.drawLine(QPointF(22, 16.2), QPointF(29.5, 15));
}

// Lets QIcon use a drawing function as its source. Nothing is cached here: each request paints a
// new image at the exact size, so the icon stays sharp at any scale. The on/off state is ignored,
// and of the modes Disabled alone changes the look.
class DrawnIconEngine : public QIconEngine {
public:
    DrawnIconEngine(Drawer drawer, QString name) : m_drawer(drawer), m_name(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // On a screen with ratio 1.5 a 24-unit button gets a pixmap of 36 pixels, drawn back into
        // the 24-unit rectangle. A painter without a device counts as ratio 1.
        const qreal scale = painter->device() ? std::max<qreal>(1.0, painter->device()->devicePixelRatioF()) : 1.0;
        painter->drawPixmap(rect, scaledPixmap((QSizeF(rect.size()) * scale).toSize(), mode, state, scale));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // A size without a ratio is taken as plain pixels.
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels; `scale` is the device-pixel ratio the pixmap is meant for.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        const QSize pixels = size;
        // An empty size would give a null image, on which no painter can start.
        if (pixels.isEmpty()) return QPixmap();
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it must be cleared before anything is painted
        // with transparency.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before Fade replaces the image and before it
            // becomes a pixmap; an image must not be exchanged under an active painter.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // Keep the square design grid centred in a non-square request.
            const qreal side = std::min(pixels.width(), pixels.height());
            painter.translate((pixels.width() - side) / 2.0, (pixels.height() - side) / 2.0);
            // A request of 40 x 24 gives side 24: the drawing moves 8 to the right and is scaled
            // by 0.75. After this the drawers can use grid units alone.
            painter.scale(side / kGrid, side / kGrid);
            m_drawer(painter);
        }
        if (mode == QIcon::Disabled) Fade(image);
        QPixmap result = QPixmap::fromImage(image);
        // Marks how many pixels make one logical unit, so a high-resolution pixmap does not appear
        // enlarged.
        result.setDevicePixelRatio(std::max<qreal>(scale, 1.0));
        return result;
    }

    // Any size can be drawn exactly, so the answer is the size asked for; the list below merely
    // offers the usual ones.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }
    QString iconName() override { return m_name; }
    QString key() const override { return QStringLiteral("girovan-drawn"); }
    // The copy holds the same function pointer and name, and belongs to the caller.
    QIconEngine* clone() const override { return new DrawnIconEngine(m_drawer, m_name); }

private:
    // Disabled look: grey, lighter and half transparent.
    static void Fade(QImage& image) {
        // In the premultiplied format no colour value may exceed its alpha, and the greys written
        // below would break that on faint pixels. Plain ARGB32 keeps colour and alpha independent.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = line[x];
                // Squeezes brightness into 110 .. 220: black becomes 110 and white 220.
                // Multiplying before dividing keeps the integer division from losing the value.
                const int grey = 110 + qGray(pixel) * 110 / 255;
                // Alpha falls to 55 percent, 255 becoming 140, and fully transparent pixels stay
                // so.
                line[x] = qRgba(grey, grey, grey, qAlpha(pixel) * 11 / 20);
            }
        }
    }

    Drawer m_drawer;
    QString m_name;
};

struct NamedDrawer {
    const char* name;
    Drawer drawer;
};

// The names are the keys that ToolIcon looks up, compared exactly and in lower case, and
// ToolIconNames returns them in this order. A new icon needs just its function and one row here.
constexpr NamedDrawer kIcons[] = {
    {"new", DrawNew},
    {"open", DrawOpen},
    {"close", DrawClose},
    {"save", DrawSave},
    {"cut", DrawCut},
    {"copy", DrawCopy},
    {"paste", DrawPaste},
    {"cell", DrawCell},
    {"atoms", DrawAtoms},
    {"direction", DrawDirection},
    {"symmetry", DrawSymmetry},
    {"controls", DrawControls},
    {"go", DrawGo},
    {"scan", DrawScan},
    {"graph", DrawGraph},
    {"cascade", DrawCascade},
    {"tilehorizontal", DrawTileHorizontal},
    {"tilevertical", DrawTileVertical},
    {"dragchart", DrawDragChart},
    {"zoom", DrawZoom},
    {"print", DrawPrint},
    {"closegraph", DrawCloseGraph},
    {"help", DrawHelp},
    {"resetzoom", DrawResetZoom},
    {"export", DrawExport},
};

qreal ScreenPixelRatio() {
    // The cast gives null when there is no application yet or one without a GUI; the ratio is then
    // 1. Otherwise Qt reports the highest ratio among the screens.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::max<qreal>(1.0, app->devicePixelRatio());
    return 1.0;
}

void PaintSplash(QPainter& p, const QSizeF& size) {
    const qreal w = size.width(), h = size.height();
    // Design space 640 x 480, fitted and centred.
    const qreal s = std::min(w / 640.0, h / 480.0);

    // The background is painted before the scaling, in the picture's real size, so it also covers
    // the margins beside the design space.
    QRadialGradient sky(QPointF(w * 0.42, h * 0.55), std::max(w, h) * 0.75);
    sky.setColorAt(0, QColor(0x1c, 0x33, 0x6a));
    sky.setColorAt(0.6, QColor(0x0a, 0x16, 0x36));
    sky.setColorAt(1, QColor(0x02, 0x05, 0x10));
    p.fillRect(QRectF(0, 0, w, h), sky);

    p.save();
    p.translate((w - 640 * s) / 2, (h - 480 * s) / 2);
    p.scale(s, s);

    // A faint lattice in the background: the crystal structure behind the optics.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 13; ++j) {
            // Odd rows are shifted by 19, half the spacing of 38, which staggers the dots.
            const QPointF point(20 + i * 38 + (j % 2) * 19, 18 + j * 36);
            // Falls from 1 at (330, 250), close to the crystal, to 0 at 420 units away; the dots'
            // alpha goes from 78 down to 18.
            const qreal fade = 1.0 - std::min(1.0, std::hypot(point.x() - 330, point.y() - 250) / 420.0);
            p.setBrush(QColor(0x6f, 0x9c, 0xe8, static_cast<int>(18 + 60 * fade)));
            p.drawEllipse(point, 2.0, 2.0);
        }

    // Has to equal the y of the crystal's centre in the next line, or the ray would miss the
    // middle. The ray enters at x = 258 and leaves at 378.
    const qreal rayY = 326;
    const CrystalShape crystal{QPointF(318, 326), 60, 68, 44, 0.30};
    const qreal enterX = crystal.centre.x() - crystal.halfWidth;
    const qreal leaveX = crystal.centre.x() + crystal.halfWidth;

    // The incident ray, linearly polarised (vertical bars).
    QLinearGradient glowIn(0, rayY - 9, 0, rayY + 9);
    glowIn.setColorAt(0, QColor(0xff, 0xf0, 0xa0, 0));
    glowIn.setColorAt(0.5, QColor(0xff, 0xf0, 0xa0, 120));
    glowIn.setColorAt(1, QColor(0xff, 0xf0, 0xa0, 0));
    p.fillRect(QRectF(0, rayY - 9, enterX + 4, 18), glowIn);
    QPen core(QColor(0xff, 0xf6, 0xc8), 3.0);
    core.setCapStyle(Qt::FlatCap);
    p.setPen(core);
    p.drawLine(QPointF(0, rayY), QPointF(enterX, rayY));
    QPen bar(QColor(0xff, 0xe6, 0x80), 2.2);
    bar.setCapStyle(Qt::RoundCap);
    // Bars stand at 40, 78 and so on to 230, six in all; the limit keeps them 20 clear of the
    // crystal.
    for (qreal x = 40; x < enterX - 20; x += 38) PolarisationBar(p, QPointF(x, rayY), 34, 0.0, bar);

    // The crystal itself.
    DrawCrystal(p, crystal, QColor(0x98, 0x86, 0xe6), 1.6, true);

    // Inside the crystal the plane of polarisation turns: a helix along the ray.
    QPainterPath helix;
    const int steps = 120;
    const qreal turn = 40.0 * kPi / 180.0;  // the rotation shown, for the picture only
    for (int k = 0; k <= steps; ++k) {
        const qreal t = static_cast<qreal>(k) / steps;
        const qreal x = enterX + t * (leaveX - enterX);
        // Five half turns over the crystal's width. The second cosine below shrinks the swing from
        // 15 to about 11.5, as if the wave were turning out of the picture's plane.
        const qreal phase = t * 5.0 * kPi;
        const qreal y = rayY + 15.0 * std::cos(phase) * std::cos(t * turn);
        if (k == 0)
            helix.moveTo(x, y);
        else
            helix.lineTo(x, y);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xff, 0xf6, 0xc8, 200), 1.6));
    p.drawPath(helix);
    p.setPen(QPen(QColor(0xff, 0xf6, 0xc8, 150), 2.0));
    p.drawLine(QPointF(enterX, rayY), QPointF(leaveX, rayY));

    // The emerging ray: still linearly polarised, its plane turned by the crystal.
    QLinearGradient glowOut(0, rayY - 9, 0, rayY + 9);
    glowOut.setColorAt(0, QColor(0xff, 0xb8, 0x50, 0));
    glowOut.setColorAt(0.5, QColor(0xff, 0xb8, 0x50, 130));
    glowOut.setColorAt(1, QColor(0xff, 0xb8, 0x50, 0));
    // Starts 4 units inside the crystal, and the width 644 - leaveX makes it end exactly at 640.
    p.fillRect(QRectF(leaveX - 4, rayY - 9, 644 - leaveX, 18), glowOut);
    QPen coreOut(QColor(0xff, 0xe0, 0xa8), 3.0);
    coreOut.setCapStyle(Qt::FlatCap);
    p.setPen(coreOut);
    p.drawLine(QPointF(leaveX, rayY), QPointF(640, rayY));
    QPen barOut(QColor(0xff, 0xb0, 0x40), 2.2);
    barOut.setCapStyle(Qt::RoundCap);
    for (qreal x = leaveX + 40; x < 630; x += 38) PolarisationBar(p, QPointF(x, rayY), 34, turn, barOut);

    // The angle of rotation, marked beside the emerging ray.
    const QPointF pivot(leaveX + 154, rayY);
    p.setPen(QPen(QColor(0xd0, 0xdc, 0xf0, 170), 1.2, Qt::DashLine));
    // The dashed upright is the plane of the incident light, from which the turn is measured.
    p.drawLine(pivot, pivot + QPointF(0, -46));
    p.setPen(QPen(QColor(0xd0, 0xdc, 0xf0, 220), 1.4));
    // Begins straight up and, with a negative span, goes 40 degrees clockwise to the tilted bar.
    // The number repeats `turn` and must be changed with it.
    p.drawArc(QRectF(pivot.x() - 40, pivot.y() - 40, 80, 80), 90 * 16, -40 * 16);
    QFont greek(QStringLiteral("Serif"));
    // Sizes in pixels follow the painter's scale and not the screen's dots per inch, so the texts
    // keep their place in the design space.
    greek.setPixelSize(22);
    greek.setItalic(true);
    p.setFont(greek);
    p.setPen(QColor(0xe6, 0xee, 0xfa));
    p.drawText(QRectF(pivot.x() + 12, pivot.y() - 74, 40, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QString(QChar(0x03C1)));

    // The name.
    QFont title(QStringLiteral("Sans Serif"));
    title.setPixelSize(84);
    title.setWeight(QFont::Black);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 10);
    QPainterPath name;
    // As a path the name can take a gradient fill and an outline, which drawText does not offer.
    // Its position is corrected afterwards from the bounding box, so it is centred on (320, 112)
    // whichever font the system substitutes.
    name.addText(0, 0, title, QStringLiteral("GIROVAN"));
    const QRectF nameBox = name.boundingRect();
    name.translate(320 - nameBox.center().x(), 112 - nameBox.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    // The shadow is the same path moved by (3, 4), painted first so that the name lies over it.
    p.drawPath(name.translated(3, 4));
    QLinearGradient nameFill(0, 70, 0, 150);
    nameFill.setColorAt(0, QColor(0xff, 0xff, 0xff));
    nameFill.setColorAt(0.55, QColor(0xc8, 0xdc, 0xff));
    nameFill.setColorAt(1, QColor(0x8c, 0xa8, 0xe8));
    p.setBrush(nameFill);
    p.setPen(QPen(QColor(0x20, 0x30, 0x60), 1.2));
    p.drawPath(name);

    QFont sub(QStringLiteral("Sans Serif"));
    sub.setPixelSize(17);
    p.setFont(sub);
    p.setPen(QColor(0xc8, 0xd6, 0xf0));
    p.drawText(QRectF(0, 160, 640, 26), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Refractive indices and optical rotation from crystal structure"));
    QFont small(QStringLiteral("Sans Serif"));
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(QColor(0x9c, 0xb0, 0xd4));
    // The version is written out here and again in the About box, so both need changing together.
    p.drawText(QRectF(0, 440, 620, 24), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Version 2.7"));
    p.drawText(QRectF(20, 440, 400, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Point-dipole lattice sums"));
    p.restore();
}

}  // namespace

QIcon ToolIcon(const QString& name) {
    // A linear search is enough for a short table. An unknown name gives a null icon, which
    // callers can test with isNull(). QIcon takes ownership of the engine.
    for (const NamedDrawer& entry : kIcons)
        if (name == QLatin1String(entry.name)) return QIcon(new DrawnIconEngine(entry.drawer, name));
    return QIcon();
}

QStringList ToolIconNames() {
    QStringList names;
    for (const NamedDrawer& entry : kIcons) names << QString::fromLatin1(entry.name);
    return names;
}

// Kept out of kIcons, so ToolIcon does not find it and ToolIconNames does not list it.
QIcon ProgramIcon() { return QIcon(new DrawnIconEngine(DrawProgramIcon, QStringLiteral("girovan"))); }

QPixmap SplashPicture(QSize size) {
    if (size.isEmpty()) return QPixmap();
    const qreal ratio = ScreenPixelRatio();
    // The image is in device pixels: 640 x 480 at a ratio of 1.5 becomes 960 x 720.
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // From here PaintSplash works in logical units and need not know the ratio. The block ends
        // the painter before the image is converted.
        painter.scale(ratio, ratio);
        PaintSplash(painter, QSizeF(size));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // With the ratio set, the pixmap shows at the logical size asked for, not at its larger pixel
    // size.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace girovan

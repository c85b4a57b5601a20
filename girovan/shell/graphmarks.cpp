/*
 * Finds a rectangle beside each point of a plotted polyline where its value label can stand.
 * PlaceMarks tries eight positions per point in order of preference and tests each against the
 * area, the line, the other lines and the marks already placed. Points are handled in order, so an
 * earlier mark can take the room of a later one, and no mark is moved afterwards. The line tests
 * rest on SegmentTouchesRect, which clips a segment against the four sides.
 */
#include "girovan/shell/graphmarks.h"

#include <algorithm>
#include <cmath>

namespace girovan {

bool SegmentTouchesRect(const QPointF& a, const QPointF& b, const QRectF& rect) {
    // Clip the segment's parameter range [0, 1] against each side of the rectangle in turn.
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // A point a + t(b - a) is within side k when p[k] * t <= q[k]. From (0, 0) to (10, 0) with a
    // rectangle over x 4..6, the left side raises t0 to 0.4 and the right side lowers t1 to 0.6,
    // so the segment touches.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(), rect.bottom() - a.y()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;  // parallel to this side and outside it
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

namespace {

bool TouchesLine(const QPolygonF& line, const QRectF& rect) {
    // A single point has no segment to clip, so the point itself is tested.
    if (line.size() == 1) return rect.contains(line.front());
    for (qsizetype i = 1; i < line.size(); ++i)
        if (SegmentTouchesRect(line[i - 1], line[i], rect)) return true;
    return false;
}

}  // namespace

std::vector<QRectF> PlaceMarks(const QPolygonF& line, const std::vector<QSizeF>& sizes, const QRectF& area, qreal gap,
                               const std::vector<QPolygonF>& other) {
    std::vector<QRectF> placed(static_cast<std::size_t>(line.size()));
    std::vector<QRectF> taken;
    const auto free = [&](const QRectF& rect, bool clearOfOthers) {
        if (!area.contains(rect) || TouchesLine(line, rect)) return false;
        if (clearOfOthers &&
            std::any_of(other.begin(), other.end(), [&](const QPolygonF& o) { return TouchesLine(o, rect); }))
            return false;
        // Growing the candidate keeps neighbouring marks at least one unit apart.
        const QRectF padded = rect.adjusted(-1, -1, 1, 1);
        return std::none_of(taken.begin(), taken.end(), [&](const QRectF& mark) { return mark.intersects(padded); });
    };
    for (qsizetype i = 0; i < line.size() && static_cast<std::size_t>(i) < sizes.size(); ++i) {
        const QPointF p = line[i];
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !area.contains(p)) continue;
        const qreal w = sizes[static_cast<std::size_t>(i)].width();
        const qreal h = sizes[static_cast<std::size_t>(i)].height();
        // Above, below, the four diagonals, right, left.
        const QRectF candidates[] = {
            QRectF(p.x() - w / 2, p.y() - gap - h, w, h), QRectF(p.x() - w / 2, p.y() + gap, w, h),
            QRectF(p.x() + gap, p.y() - gap - h, w, h),   QRectF(p.x() - gap - w, p.y() - gap - h, w, h),
            QRectF(p.x() + gap, p.y() + gap, w, h),       QRectF(p.x() - gap - w, p.y() + gap, w, h),
            QRectF(p.x() + gap, p.y() - h / 2, w, h),     QRectF(p.x() - gap - w, p.y() - h / 2, w, h),
        };
        const QRectF* chosen = nullptr;
        // The second pass drops only the demand to clear the other lines.
        for (bool clearOfOthers : {true, false}) {
            for (const QRectF& rect : candidates)
                if (chosen == nullptr && free(rect, clearOfOthers)) chosen = &rect;
            if (chosen != nullptr) break;
        }
        if (chosen == nullptr) continue;
        placed[static_cast<std::size_t>(i)] = *chosen;
        taken.push_back(*chosen);
    }
    return placed;
}

}  // namespace girovan

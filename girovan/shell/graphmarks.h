// Where the value marks of a plotted line go: beside each point, inside the plot area, clear of
// the line itself and of the marks already placed.
//
// Conventions:
//  - All geometry is in one coordinate system (the chart's); `line` is the polyline as drawn,
//    points in order along it.
//  - A point whose mark fits nowhere (or that lies outside the area) gets no mark: an empty
//    QRectF. A mark is never shifted away from its point to make room.
#ifndef GIROVAN_SHELL_GRAPHMARKS_H
#define GIROVAN_SHELL_GRAPHMARKS_H

#include <QPolygonF>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace girovan {

// One rectangle per point of `line` (sizes[i] is the mark of point i), `gap` pixels away from
// its point: above it if that is free, else below, else diagonally or to either side. A place
// clear of the `other` lines too is preferred; the marks never cross their own line.
std::vector<QRectF> PlaceMarks(const QPolygonF& line, const std::vector<QSizeF>& sizes, const QRectF& area, qreal gap,
                               const std::vector<QPolygonF>& other = {});

// True when some part of the segment a-b lies inside or on `rect`.
bool SegmentTouchesRect(const QPointF& a, const QPointF& b, const QRectF& rect);

}  // namespace girovan

#endif

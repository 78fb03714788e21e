#pragma once

#include <QPointF>
#include <QRectF>

namespace tarvel {

/// Whether `rect` holds `point`, counting its left and top edges but not its right and
/// bottom ones, so that rectangles that meet share no point. (QRectF::contains counts all
/// four edges.)
inline bool containsHalfOpen(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

} // namespace tarvel

#include "Symbols.h"

#include <QHash>
#include <QImage>
#include <QPainter>

namespace tarvel::Symbols {

namespace {

// The symbols are outlines centred on the origin, sized like a 15-point symbol: about
// 14 points tall. Their corners are softened by stroking with a round join of `kSoften`.
constexpr qreal kSoften = 1.6;

QPainterPath triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

QPainterPath symbolPath(const QString& name)
{
    const qreal inset = kSoften / 2;
    if (name == QLatin1String("play.fill")) {
        // Optically centred: the bounding box, not the centroid, sits on the origin.
        return triangle({-5.5 + inset, -7 + inset * 1.3}, {-5.5 + inset, 7 - inset * 1.3},
                        {6.5 - inset * 1.6, 0});
    }
    if (name == QLatin1String("pause.fill")) {
        QPainterPath path;
        path.addRoundedRect(QRectF(-5.5 + inset, -7 + inset, 4.2 - kSoften, 14 - kSoften), 0.6,
                            0.6);
        path.addRoundedRect(QRectF(1.3 + inset, -7 + inset, 4.2 - kSoften, 14 - kSoften), 0.6, 0.6);
        return path;
    }
    // Two triangles that meet at a tip, like a tape deck's wind buttons.
    const qreal h = 6 - inset;
    QPainterPath path;
    if (name == QLatin1String("forward.fill")) {
        path.addPath(triangle({-10 + inset, -h}, {-10 + inset, h}, {0, 0}));
        path.addPath(triangle({0, -h}, {0, h}, {10 - inset * 1.6, 0}));
    } else if (name == QLatin1String("backward.fill")) {
        path.addPath(triangle({10 - inset, -h}, {10 - inset, h}, {0, 0}));
        path.addPath(triangle({0, -h}, {0, h}, {-10 + inset * 1.6, 0}));
    }
    return path;
}

} // namespace

QPainterPath outline(const QString& name)
{
    // The shape and its softened edge as one outline, so that a translucent colour fills
    // it evenly; made once per symbol (on the GUI thread only).
    static QHash<QString, QPainterPath> outlines;
    auto it = outlines.find(name);
    if (it == outlines.end()) {
        const QPainterPath symbol = symbolPath(name);
        QPainterPathStroker stroker;
        stroker.setWidth(kSoften);
        stroker.setJoinStyle(Qt::RoundJoin);
        it = outlines.insert(name, symbol.isEmpty() ? symbol
                                                    : stroker.createStroke(symbol).united(symbol));
    }
    return *it;
}

QImage image(const QString& name, QSize size, qreal devicePixelRatio, const QColor& colour)
{
    const QPainterPath shape = outline(name);
    if (shape.isEmpty() || size.isEmpty())
        return {};
    QImage result(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    const QRectF bounds = shape.boundingRect();
    const qreal scale =
        std::min(qreal(size.width()) / bounds.width(), qreal(size.height()) / bounds.height());
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(qreal(size.width()) / 2, qreal(size.height()) / 2);
    painter.scale(scale, scale);
    painter.translate(-bounds.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(shape);
    return result;
}

} // namespace tarvel::Symbols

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

// The two triangles of "forward.fill" and "backward.fill" side by side, each `width` wide.
QPainterPath windPath(const QString& name, qreal width)
{
    const qreal inset = kSoften / 2;
    const qreal h = 6 - inset;
    QPainterPath path;
    if (name == QLatin1String("forward.fill")) {
        path.addPath(triangle({-width + inset, -h}, {-width + inset, h}, {0, 0}));
        path.addPath(triangle({0, -h}, {0, h}, {width - inset * 1.6, 0}));
    } else if (name == QLatin1String("backward.fill")) {
        path.addPath(triangle({width - inset, -h}, {width - inset, h}, {0, 0}));
        path.addPath(triangle({0, -h}, {0, h}, {-width + inset * 1.6, 0}));
    }
    return path;
}

QPainterPath softened(const QPainterPath& symbol)
{
    if (symbol.isEmpty())
        return symbol;
    QPainterPathStroker stroker;
    stroker.setWidth(kSoften);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(symbol).united(symbol);
}

QImage drawn(const QPainterPath& shape, QSize size, qreal devicePixelRatio, const QColor& colour,
             qreal scale)
{
    QImage result(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(qreal(size.width()) / 2, qreal(size.height()) / 2);
    painter.scale(scale, scale);
    painter.translate(-shape.boundingRect().center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(shape);
    return result;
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
    return windPath(name, 10);
}

} // namespace

QPainterPath outline(const QString& name)
{
    // The shape and its softened edge as one outline, so that a translucent colour fills
    // it evenly; made once per symbol (on the GUI thread only).
    static QHash<QString, QPainterPath> outlines;
    auto it = outlines.find(name);
    if (it == outlines.end()) {
        it = outlines.insert(name, softened(symbolPath(name)));
    }
    return *it;
}

QImage image(const QString& name, QSize size, qreal devicePixelRatio, const QColor& colour)
{
    const QPainterPath shape = outline(name);
    if (shape.isEmpty() || size.isEmpty())
        return {};
    const QRectF bounds = shape.boundingRect();
    return drawn(
        shape, size, devicePixelRatio, colour,
        std::min(qreal(size.width()) / bounds.width(), qreal(size.height()) / bounds.height()));
}

QImage entryImage(const QString& name, QSize size, qreal devicePixelRatio, const QColor& colour)
{
    const bool wind =
        name == QLatin1String("forward.fill") || name == QLatin1String("backward.fill");
    // Fitted one by one, the wide two-triangle symbols came out half as tall as play's.
    const QPainterPath shape = wind ? softened(windPath(name, 7.5)) : outline(name);
    if (shape.isEmpty() || size.isEmpty())
        return {};
    const QRectF play = outline(QStringLiteral("play.fill")).boundingRect();
    const qreal scale = std::min({qreal(size.height()) / play.height(),
                                  qreal(size.width()) / shape.boundingRect().width(),
                                  qreal(size.height()) / shape.boundingRect().height()});
    return drawn(shape, size, devicePixelRatio, colour, scale);
}

} // namespace tarvel::Symbols

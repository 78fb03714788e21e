#include "TrayPictures.h"

#include "ui/Symbols.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace tarvel::TrayPictures {

qreal menuCoverRatio()
{
    return std::max<qreal>(qApp->devicePixelRatio(), 2);
}

QIcon patchSymbol(const QString& name, const QColor& colour)
{
    if (name.isEmpty())
        return {};
    constexpr qreal side = 16;
    constexpr qreal ratio = 2;
    QPixmap pixmap(QSize(int(side * ratio), int(side * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF circle(1.7, 1.7, side - 3.4, side - 3.4);
    if (name == QLatin1String("checkmark.circle")) {
        p.drawEllipse(circle);
        QPainterPath tick;
        tick.moveTo(5.0, 8.3);
        tick.lineTo(7.1, 10.4);
        tick.lineTo(11.0, 5.8);
        p.drawPath(tick);
    } else if (name == QLatin1String("arrow.clockwise.circle")) {
        p.drawEllipse(circle);
        const QRectF arc(4.6, 4.6, 6.8, 6.8);
        // Three quarters of a turn, open at the top right, with the head at its end.
        p.drawArc(arc, 70 * 16, 290 * 16);
        const qreal a = qDegreesToRadians(70.0);
        const QPointF end(arc.center().x() + 3.4 * std::cos(a),
                          arc.center().y() - 3.4 * std::sin(a));
        QPainterPath head;
        head.moveTo(end + QPointF(-2.2, -1.4));
        head.lineTo(end);
        head.lineTo(end + QPointF(-0.6, 2.3));
        p.drawPath(head);
    } else if (name == QLatin1String("exclamationmark.triangle")) {
        QPainterPath triangle;
        triangle.moveTo(8, 1.8);
        triangle.lineTo(14.6, 13.6);
        triangle.lineTo(1.4, 13.6);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(8, 6.0), QPointF(8, 9.4));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(8, 11.6), 0.9, 0.9);
    } else if (name == QLatin1String("circle")) {
        p.drawEllipse(circle);
    }
    p.end();
    return QIcon(pixmap);
}

namespace {

/// `glyph` on a square tray canvas with a solid dark rim over a point wide, so that a light
/// glyph reads on light panels as well as on dark ones, even once a panel has scaled it
/// down. Panels that draw a theme's symbolic icon unrecoloured show it black on dark
/// panels, so the item sends only this picture.
QImage onTrayCanvas(const QImage& glyph)
{
    const int pixels = int(traySide * trayPixelRatio);
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(trayPixelRatio);
    canvas.fill(Qt::transparent);
    if (glyph.isNull())
        return canvas;
    QImage rim = glyph.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tint(&rim);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(rim.rect(), QColor(0x1A, 0x1A, 0x1A));
    }
    QPainter p(&canvas);
    const QPointF origin((pixels - glyph.width()) / 2.0 / trayPixelRatio,
                         (pixels - glyph.height()) / 2.0 / trayPixelRatio);
    rim.setDevicePixelRatio(trayPixelRatio);
    for (int step = 0; step < 16; ++step) {
        const qreal angle = step * M_PI / 8;
        p.drawImage(origin + 1.25 * QPointF(std::cos(angle), std::sin(angle)), rim);
    }
    QImage shown = glyph;
    shown.setDevicePixelRatio(trayPixelRatio);
    p.drawImage(origin, shown);
    return canvas;
}

/// `menuEntry`: as the exported menu's playback entries show it, all three of one size.
QImage symbolOnCanvas(const QString& name, bool menuEntry = false)
{
    const QColor light(0xF4, 0xF4, 0xF4);
    return onTrayCanvas(menuEntry ? Symbols::entryImage(name, QSize(15, 13), trayPixelRatio, light)
                                  : Symbols::image(name, QSize(12, 13), trayPixelRatio, light));
}

} // namespace

QImage playPause(bool playing)
{
    return symbolOnCanvas(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
}

QByteArray exportedSymbolPng(const QString& name)
{
    static QHash<QString, QByteArray> drawn;
    auto it = drawn.find(name);
    if (it == drawn.end()) {
        QByteArray png;
        if (!Symbols::outline(name).isEmpty()) {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            symbolOnCanvas(name, true).save(&buffer, "PNG");
        }
        it = drawn.insert(name, png);
    }
    return *it;
}

QImage trayCover(const QImage& cover)
{
    return roundedImage(cover, traySide, trayCoverRadius, trayPixelRatio);
}

QIcon menuCover(const QImage& cover)
{
    return QIcon(
        QPixmap::fromImage(roundedImage(cover, menuCoverSide, menuCoverRadius, menuCoverRatio())));
}

QByteArray iconPng(const QIcon& icon, int pixels)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.pixmap(QSize(pixels, pixels)).toImage().save(&buffer, "PNG");
    return png;
}

QImage menuBarImage(const QString& resourceDirectory)
{
    QImage image;
    for (const QString& name : {QStringLiteral("MenuBar@2x.png"), QStringLiteral("MenuBar.png")}) {
        if (QFile::exists(resourceDirectory + u'/' + name) &&
            image.load(resourceDirectory + u'/' + name)) {
            image.setDevicePixelRatio(name.contains(u'@') ? 2 : 1);
            return image;
        }
    }
    return {};
}

QImage roundedImage(const QImage& image, qreal side, qreal radius, qreal devicePixelRatio)
{
    const int pixels = std::max(1, int(std::lround(side * devicePixelRatio)));
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    if (image.isNull())
        return result;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF whole(0, 0, side, side);
    // Stretched to fill: covers are square, and a stray one is not letterboxed.
    painter.drawImage(whole, image);
    // The corners are cut afterwards rather than clipped: an image drawn through an
    // antialiased clip is spread over a pool of threads that then linger for half a minute.
    QPainterPath corners;
    corners.setFillRule(Qt::OddEvenFill);
    corners.addRect(whole);
    corners.addRoundedRect(whole, radius, radius);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(corners, Qt::black);
    return result;
}

} // namespace tarvel::TrayPictures

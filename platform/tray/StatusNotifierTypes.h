#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

class QImage;

namespace tarvel {

/// One picture of a tray icon: ARGB32 pixels, each in network byte order (D-Bus a(iiay)).
struct IconPixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;

    static IconPixmap fromImage(const QImage& image);
    bool operator==(const IconPixmap&) const = default;
};
using IconPixmapList = QList<IconPixmap>;

/// A tray item's tooltip (D-Bus (sa(iiay)ss)): icon name, icon pictures, title, text.
struct ToolTip
{
    QString iconName;
    IconPixmapList iconPixmaps;
    QString title;
    QString description;
    bool operator==(const ToolTip&) const = default;
};

/// Makes the types known to Qt's D-Bus marshalling. Safe to call more than once.
void registerStatusNotifierTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const IconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, IconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const ToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, ToolTip& toolTip);

} // namespace tarvel

Q_DECLARE_METATYPE(tarvel::IconPixmap)
Q_DECLARE_METATYPE(tarvel::ToolTip)

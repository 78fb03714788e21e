#pragma once

#include "StatusNotifierTypes.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QPoint>

namespace tarvel {

/// What one tray item publishes on the bus: the generated adaptor reads these properties,
/// calls these slots and relays the "New…" signals. Owned by `StatusItem`, which sets the
/// fields and emits the signals.
class StatusNotifierItemObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(tarvel::IconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(tarvel::ToolTip ToolTip READ toolTip)
    // Hosts ask for these too, and some treat a missing one as a broken item.
    Q_PROPERTY(QString IconThemePath READ noName)
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(tarvel::IconPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(tarvel::IconPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ noName)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(QString IconAccessibleDesc READ iconDescription)
    Q_PROPERTY(QString AttentionAccessibleDesc READ noName)
public:
    using QObject::QObject;

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_id; }
    QString title() const { return m_title; }
    QString status() const
    {
        return m_active ? QStringLiteral("Active") : QStringLiteral("Passive");
    }
    int windowId() const { return 0; }
    QString iconName() const { return m_iconName; }
    IconPixmapList iconPixmap() const { return m_icon; }
    ToolTip toolTip() const { return m_toolTip; }
    QString noName() const { return {}; }
    IconPixmapList noPixmaps() const { return {}; }
    bool itemIsMenu() const { return m_itemIsMenu; }
    QDBusObjectPath menu() const { return QDBusObjectPath(m_menuPath); }
    QString label() const { return m_label; }
    QString labelGuide() const { return {}; }
    QString iconDescription() const { return m_iconDescription; }

    QString m_id;
    QString m_title = QStringLiteral("Tarvel");
    bool m_active = false;
    QString m_iconName;
    IconPixmapList m_icon;
    ToolTip m_toolTip;
    QString m_label;
    QString m_iconDescription;
    QString m_activationToken;
    bool m_itemIsMenu = false;
    // Qt's own tray icon names this path when it exports no menu; hosts know it.
    QString m_menuPath = QStringLiteral("/NO_DBUSMENU");

public Q_SLOTS:
    void ContextMenu(int x, int y) { Q_EMIT contextMenuRequested(QPoint(x, y)); }
    void Activate(int x, int y) { Q_EMIT activated(QPoint(x, y)); }
    void SecondaryActivate(int x, int y) { Q_EMIT secondaryActivated(QPoint(x, y)); }
    // Hosts that know it call this one instead of SecondaryActivate, never both.
    void XAyatanaSecondaryActivate(uint) { Q_EMIT secondaryActivated(QPoint()); }
    void ProvideXdgActivationToken(const QString& token) { m_activationToken = token; }
    void Scroll(int delta, const QString& orientation)
    {
        Q_EMIT scrolled(delta,
                        orientation.compare(QLatin1String("horizontal"), Qt::CaseInsensitive) == 0
                            ? Qt::Horizontal
                            : Qt::Vertical,
                        calledFromDBus() ? message().service() : QString());
    }

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

    void activated(QPoint position);
    void secondaryActivated(QPoint position);
    void contextMenuRequested(QPoint position);
    void scrolled(int delta, Qt::Orientation orientation, const QString& caller);
};

} // namespace tarvel

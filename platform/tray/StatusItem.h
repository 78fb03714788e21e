#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <memory>

class QDBusServiceWatcher;

namespace tarvel {

class StatusNotifierItemObject;

/// One item in the desktop's tray, published as a StatusNotifierItem on the session bus
/// under a name of its own and registered with the tray's watcher, now and whenever a
/// watcher appears later. With no session bus or no tray it keeps its state and says so
/// in the log once.
///
/// Hiding releases the item's bus name, so that the watcher drops it; its status also
/// reads "Passive" meanwhile, for hosts that still hold it. Showing takes the name again
/// and registers anew.
class StatusItem : public QObject
{
    Q_OBJECT
public:
    /// `id` is the item's stable identity, which trays use to remember its place
    /// ("Tarvel.track", "Tarvel.playPause"). Visible from the start.
    explicit StatusItem(const QString& id, QObject* parent = nullptr);
    ~StatusItem() override;

    QString id() const;
    /// The bus name the item is published under, "org.kde.StatusNotifierItem-PID-N".
    QString serviceName() const { return m_serviceName; }

    /// The application's name as trays show it in lists; "Tarvel" unless set.
    void setTitle(const QString& title);
    /// Text shown beside the icon where the tray supports it (the Ayatana label).
    void setLabel(const QString& label);
    QString label() const;
    /// The icon; a null image shows none.
    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    /// The first line becomes the tooltip's title, the rest its text; plain text.
    void setToolTip(const QString& toolTip);
    QString toolTip() const { return m_toolTip; }
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }

Q_SIGNALS:
    /// A primary click; the position is where the tray reports it, in screen coordinates
    /// (some trays report 0, 0).
    void activated(QPoint position);
    void secondaryActivated(QPoint position);
    void contextMenuRequested(QPoint position);
    void scrolled(int delta, Qt::Orientation orientation);

private:
    void publish();
    void withdraw();
    void registerWithWatcher();

    int m_number;
    std::unique_ptr<StatusNotifierItemObject> m_object;
    QString m_connectionName;
    QDBusConnection m_bus;
    QString m_serviceName;
    bool m_visible = true;
    QImage m_image;
    QString m_toolTip;
    QDBusServiceWatcher* m_watcher = nullptr;
};

} // namespace tarvel

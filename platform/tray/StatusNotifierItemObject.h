#pragma once

#include "StatusNotifierTypes.h"

#include <QDBusVirtualObject>
#include <QPoint>
#include <QVariantMap>
#include <deque>
#include <utility>

namespace tarvel {

/// What one tray item publishes on the bus: hosts read these properties and call its
/// methods. Owned by `StatusItem`, which sets the fields and then calls `changed()`.
///
/// It lives on the main thread with its owner and answers every call there, as Qt
/// delivers calls to a published object: the fields need no lock, and a call that comes
/// while the item changes what it publishes is answered all the same, from what is there
/// then. A host's GetAll is answered from one map, made again only after a change.
class StatusNotifierItemObject : public QDBusVirtualObject
{
    Q_OBJECT
public:
    using QDBusVirtualObject::QDBusVirtualObject;

    QString m_id; // set before the object is published, never after
    QString m_title = QStringLiteral("Tarvel");
    bool m_active = false;
    QString m_iconName;
    IconPixmapList m_icon;
    ToolTip m_toolTip;
    QString m_label;
    QString m_iconDescription;
    bool m_itemIsMenu = false;
    /// Whether Activate is answered as cancelled (see `activateCancelledError`).
    bool m_activateAnsweredCancelled = false;
    /// Whether the item has a `Menu` property at all. Without one, lxqt-panel and waybar
    /// call ContextMenu on a right click; given any path, they open whatever menu they
    /// find there, empty if none.
    bool m_hasMenu = true;
    // Qt's own tray icon names this path when it exports no menu; Plasma knows it.
    QString m_menuPath = QStringLiteral("/NO_DBUSMENU");

    /// To be called after a field has changed: the next read sees it.
    void changed() { m_prepared = false; }
    QString labelGuide() const { return {}; }
    /// Longer tokens are not the desktop's: real ones are a few dozen bytes, and the launch
    /// puts the token in the new process's environment.
    static constexpr qsizetype maxActivationTokenBytes = 4096;
    /// The token `sender` (a unique bus name) handed over since its last click, and none
    /// again.
    QString takeActivationToken(const QString& sender);
    /// GLib carries an error of its own domain in this name and gives the caller back the
    /// very error: G_IO_ERROR_CANCELLED, code 19.
    static QString activateCancelledError();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

Q_SIGNALS:
    /// Emitted before the call is answered: what the owner does about it is done by the
    /// time the host has its answer.
    void activated(QPoint position, const QString& activationToken);
    void secondaryActivated(QPoint position);
    void contextMenuRequested(QPoint position);
    /// `caller` is the unique name of the connection that called.
    void scrolled(int delta, bool horizontal, const QString& caller);

private:
    const QVariantMap& properties() const;
    bool handleItemCall(const QDBusMessage& message, const QDBusConnection& connection);
    bool handlePropertiesCall(const QDBusMessage& message, const QDBusConnection& connection);

    static constexpr size_t maxTokenSenders = 4;
    /// Per sender, in the order they came: the token for its next click.
    std::deque<std::pair<QString, QString>> m_activationTokens;
    mutable QVariantMap m_properties;
    mutable bool m_prepared = false;
};

} // namespace tarvel

#pragma once

#include "StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMutex>
#include <QObject>
#include <QPoint>
#include <deque>
#include <utility>

namespace tarvel {

/// What one tray item publishes on the bus, exported as it is: hosts read these properties
/// and call the scriptable slots. The scriptable signals are there for hosts that
/// introspect; `StatusItem` sends them itself, at the item's path. Owned by `StatusItem`,
/// which sets the fields.
///
/// It lives in the thread of Qt's bus connections, so that a host's read is answered there,
/// without waking the program's main thread. The fields are written only from the main
/// thread, under `m_lock`; the getters take the lock, and the main thread reads without it.
class StatusNotifierItemObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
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
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(QString IconAccessibleDesc READ iconDescription)
    Q_PROPERTY(QString AttentionAccessibleDesc READ noName)
public:
    using QObject::QObject;

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_id; }
    QString title() const { return locked(m_title); }
    QString status() const
    {
        return locked(m_active) ? QStringLiteral("Active") : QStringLiteral("Passive");
    }
    int windowId() const { return 0; }
    QString iconName() const { return locked(m_iconName); }
    IconPixmapList iconPixmap() const { return locked(m_icon); }
    ToolTip toolTip() const { return locked(m_toolTip); }
    QString noName() const { return {}; }
    IconPixmapList noPixmaps() const { return {}; }
    bool itemIsMenu() const { return locked(m_itemIsMenu); }
    QDBusObjectPath menu() const { return QDBusObjectPath(locked(m_menuPath)); }
    QString label() const { return locked(m_label); }
    QString labelGuide() const { return {}; }
    QString iconDescription() const { return locked(m_iconDescription); }
    /// Sends the answer to the oldest Scroll call still waiting for one.
    void answerScroll()
    {
        std::pair<QDBusConnection, QDBusMessage> reply{QDBusConnection(QString()), {}};
        {
            const QMutexLocker lock(&m_lock);
            if (m_scrollReplies.empty())
                return;
            reply = std::move(m_scrollReplies.front());
            m_scrollReplies.pop_front();
        }
        reply.first.send(reply.second);
    }
    /// Longer tokens are not the desktop's: real ones are a few dozen bytes, and the launch
    /// puts the token in the new process's environment.
    static constexpr qsizetype maxActivationTokenBytes = 4096;

    /// The token `sender` handed over since its last click, and none again.
    QString takeActivationToken(const QString& sender)
    {
        const QMutexLocker lock(&m_lock);
        QString token;
        std::erase_if(m_activationTokens, [&](auto& held) {
            if (held.first != sender)
                return false;
            token = std::move(held.second);
            return true;
        });
        return token;
    }

    mutable QMutex m_lock;
    QString m_id; // set before the object is published, never after
    QString m_title = QStringLiteral("Tarvel");
    bool m_active = false;
    QString m_iconName;
    IconPixmapList m_icon;
    ToolTip m_toolTip;
    QString m_label;
    QString m_iconDescription;
    bool m_itemIsMenu = false;
    bool m_activateAnsweredCancelled = false;
    // Qt's own tray icon names this path when it exports no menu; Plasma knows it.
    QString m_menuPath = QStringLiteral("/NO_DBUSMENU");

    /// Takes over what `other` holds, the host's token included. Scroll calls still waiting
    /// there are answered now: their `scrolled` may never reach the item.
    void takeOver(StatusNotifierItemObject& other)
    {
        const QMutexLocker theirs(&other.m_lock);
        const QMutexLocker lock(&m_lock);
        m_id = other.m_id;
        m_title = other.m_title;
        m_active = other.m_active;
        m_iconName = other.m_iconName;
        m_icon = other.m_icon;
        m_toolTip = other.m_toolTip;
        m_label = other.m_label;
        m_iconDescription = other.m_iconDescription;
        m_itemIsMenu = other.m_itemIsMenu;
        m_activateAnsweredCancelled = other.m_activateAnsweredCancelled;
        m_menuPath = other.m_menuPath;
        m_activationTokens = std::exchange(other.m_activationTokens, {});
        for (auto& [bus, reply] : std::exchange(other.m_scrollReplies, {}))
            bus.send(reply);
    }

public Q_SLOTS:
    Q_SCRIPTABLE void ContextMenu(int x, int y)
    {
        takeActivationToken(caller());
        Q_EMIT contextMenuRequested(QPoint(x, y));
    }
    // The token the clicking host handed over just before goes with this activation, in
    // the order the host sent them, however late the main thread gets to it. Another
    // peer's token never does: it would launch Qobuz on that peer's behalf.
    Q_SCRIPTABLE void Activate(int x, int y)
    {
        Q_EMIT activated(QPoint(x, y), takeActivationToken(caller()));
        // GNOME's extension sends Activate on every single click only while no Activate has
        // succeeded; after one, only a double click. Answered as cancelled, which it ignores
        // without a word, each click plays or pauses there as on the other trays.
        if (calledFromDBus() && locked(m_activateAnsweredCancelled))
            sendErrorReply(activateCancelledError(),
                           QStringLiteral("Done; not answered as success, so that a single "
                                          "click keeps sending Activate"));
    }
    /// GLib carries an error of its own domain in this name and gives the caller back the
    /// very error: G_IO_ERROR_CANCELLED, code 19.
    static QString activateCancelledError()
    {
        return QStringLiteral("org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19");
    }
    Q_SCRIPTABLE void SecondaryActivate(int x, int y)
    {
        takeActivationToken(caller());
        Q_EMIT secondaryActivated(QPoint(x, y));
    }
    // Hosts that know it call this one instead of SecondaryActivate, never both.
    Q_SCRIPTABLE void XAyatanaSecondaryActivate(uint)
    {
        takeActivationToken(caller());
        Q_EMIT secondaryActivated(QPoint());
    }
    // Kept per sender, for its next click only; a few senders at most.
    Q_SCRIPTABLE void ProvideXdgActivationToken(const QString& token)
    {
        const QString sender = caller();
        takeActivationToken(sender);
        if (token.isEmpty() || token.size() > maxActivationTokenBytes ||
            token.toUtf8().size() > maxActivationTokenBytes)
            return;
        const QMutexLocker lock(&m_lock);
        if (m_activationTokens.size() >= maxTokenSenders)
            m_activationTokens.pop_front();
        m_activationTokens.emplace_back(sender, token);
    }
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation)
    {
        takeActivationToken(caller());
        const bool horizontal =
            orientation.compare(QLatin1String("horizontal"), Qt::CaseInsensitive) == 0;
        if (!calledFromDBus()) {
            Q_EMIT scrolled(delta, horizontal, QString());
            return;
        }
        // Answered once the item has found out who called, while the caller is still there
        // to be asked about: a host that scrolls and quits would be gone otherwise.
        setDelayedReply(true);
        {
            const QMutexLocker lock(&m_lock);
            m_scrollReplies.push_back({connection(), message().createReply()});
        }
        Q_EMIT scrolled(delta, horizontal, message().service());
    }

Q_SIGNALS:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewAttentionIcon();
    Q_SCRIPTABLE void NewOverlayIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);
    Q_SCRIPTABLE void XAyatanaNewLabel(const QString& label, const QString& guide);

    // For the owning item; Qt offers every signal of a published object to the bus, and
    // drops these as not scriptable, so their types are ones it can write.
    void activated(QPoint position, const QString& activationToken);
    void secondaryActivated(QPoint position);
    void contextMenuRequested(QPoint position);
    void scrolled(int delta, bool horizontal, const QString& caller);

private:
    template <typename T> T locked(const T& field) const
    {
        const QMutexLocker lock(&m_lock);
        return field;
    }

    /// The bus name of the peer whose call is running; empty when not called over the bus.
    QString caller() const { return calledFromDBus() ? message().service() : QString(); }

    static constexpr size_t maxTokenSenders = 4;
    /// Per sender, in the order they came: the token for its next click.
    std::deque<std::pair<QString, QString>> m_activationTokens;
    std::deque<std::pair<QDBusConnection, QDBusMessage>> m_scrollReplies;
};

/// The item with a `Menu` property. Without one (the base class, which leaves it out of
/// GetAll and answers Get for it with an error), lxqt-panel and waybar call ContextMenu on
/// a right click; given any path, they open whatever menu they find there, empty if none.
class StatusNotifierItemWithMenu : public StatusNotifierItemObject
{
    Q_OBJECT
    // Qt would describe this class as an interface of its own ("local.…"); Menu is read
    // through the item's interface all the same.
    Q_CLASSINFO("D-Bus Introspection", "")
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    using StatusNotifierItemObject::StatusNotifierItemObject;
};

} // namespace tarvel

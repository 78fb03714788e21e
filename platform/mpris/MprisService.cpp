/*
 * Publishes the current track and playback state as a media player on the session bus and hands
 * the bus's commands to registered handlers. The setters store their value and queue one
 * announcement, which compares the player's properties with the last snapshot and signals the
 * differences. Property reads are worked out from the stored values at the time of the call, and
 * incoming commands go through `run`. The first setter or `addHandler` call claims the object path
 * and a name; if that fails, state is still kept but no signal is sent.
 */
#include "MprisService.h"

#include "BuildInfo.h"
#include "MediaPlayer2Adaptor.h"
#include "PlayerAdaptor.h"
#include "platform/Log.h"
#include "platform/qt/BusNames.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tarvel {

namespace {
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

QString statusText(PlaybackState state)
{
    switch (state) {
    case PlaybackState::playing:
        return QStringLiteral("Playing");
    case PlaybackState::paused:
        return QStringLiteral("Paused");
    // Shares the final return, which also answers for a value outside the enumeration.
    case PlaybackState::stopped:
        break;
    }
    return QStringLiteral("Stopped");
}
} // namespace

MprisService::MprisService(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
    // Both adaptors become children of this object, which owns them. ExportAdaptors publishes the
    // adaptors it finds attached here, so they must exist before the object is registered.
    new MediaPlayer2Adaptor(this);
    new PlayerAdaptor(this);
    // Starts from no track and stopped, so the first announcement carries just what differs from
    // that.
    m_announced = playerProperties();
}

void MprisService::appearOnBus()
{
    if (m_triedBus)
        return;
    // Set before the attempt, so a failure is final too: later calls neither try again nor log a
    // second time.
    m_triedBus = true;
    if (!m_connection.isConnected()) {
        log(QStringLiteral("No D-Bus session bus, so media keys and Now Playing are off: ") +
            m_connection.lastError().message());
        return;
    }
    // The object goes up before the name is requested, so a client that reacts to the name finds
    // the player already there.
    if (!m_connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors)) {
        log(QStringLiteral(
                "Publishing the media player on D-Bus failed, so media keys and Now Playing "
                "are off: ") +
            m_connection.lastError().message());
        return;
    }
    // MPRIS: a second player of the same program takes an instance name of its own.
    const QStringList names = {baseServiceName,
                               baseServiceName + QStringLiteral(".instance") +
                                   QString::number(QCoreApplication::applicationPid())};
    QString failure;
    // With process id 4242 the second candidate ends in `.instance4242`. DontQueueService makes a
    // taken name fail at once instead of leaving this process in line for it, so the loop can move
    // on.
    for (const QString& name : names) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            m_connection.interface()->registerService(
                name, QDBusConnectionInterface::DontQueueService,
                QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_serviceName = name;
            return;
        }
        failure = reply.isValid() ? QStringLiteral("the name %1 is taken").arg(name)
                                  : reply.error().message();
    }
    // Undoes the registration, since no name was won. `m_serviceName` stays empty, which is what
    // stops `announce` from sending and lets the destructor return early.
    m_connection.unregisterObject(objectPath);
    log(QStringLiteral("Publishing the media player on D-Bus failed, so media keys and Now Playing "
                       "are off: ") +
        failure);
}

QString MprisService::desktopEntry() const
{
    return BuildInfo::identifier;
}

MprisService::~MprisService()
{
    if (m_serviceName.isEmpty())
        return;
    // Nothing here waits for the bus, which may be going at the same moment (at logout).
    m_connection.unregisterObject(objectPath);
    if (m_connection.isConnected())
        releaseBusName(m_connection, m_serviceName);
}

void MprisService::setNowPlayingInfo(const std::optional<NowPlayingInfo>& info)
{
    appearOnBus();
    m_info = info;
    scheduleAnnouncement();
}

void MprisService::setPlaybackState(PlaybackState state)
{
    appearOnBus();
    // Setting the same state again is harmless: the announcement then finds no difference and
    // sends nothing.
    m_state = state;
    scheduleAnnouncement();
}

void MprisService::addHandler(RemoteCommand command, Handler handler)
{
    appearOnBus();
    m_handlers[command].push_back(std::move(handler));
}

// Hashes each text with its UTF-8 byte count in front, so "Für" goes in as `4:Für`. The first 16
// bytes of the digest become 32 hex digits, which are legal in an object path. Artwork is left
// out, so a cover that arrives later does not change the track's id.
QDBusObjectPath MprisService::trackIdFor(const NowPlayingInfo& info)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString* text : {&info.title, &info.artist, &info.album}) {
        const QByteArray bytes = text->toUtf8();
        // The length keeps ("ab", "c") apart from ("a", "bc").
        hash.addData(QByteArray(QByteArray::number(bytes.size()) + ':'));
        hash.addData(bytes);
    }
    return QDBusObjectPath(QStringLiteral("/app/tarvel/track/") +
                           QString::fromLatin1(hash.result().left(16).toHex()));
}

QString MprisService::playbackStatus() const
{
    return statusText(m_state);
}

QVariantMap MprisService::metadata() const
{
    if (!m_info)
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(noTrackId))}};
    // The artist is wrapped in a list because `xesam:artist` is a list of strings, even for one
    // name.
    QVariantMap map{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackIdFor(*m_info))},
        {QStringLiteral("xesam:title"), m_info->title},
        {QStringLiteral("xesam:artist"), QStringList{m_info->artist}},
        {QStringLiteral("xesam:album"), m_info->album},
    };
    if (m_info->artwork)
        map.insert(QStringLiteral("mpris:artUrl"),
                   m_info->artwork->location.toString(QUrl::FullyEncoded));
    return map;
}

void MprisService::run(RemoteCommand command)
{
    // MPRIS methods have no answer; the handlers' status matters only to platforms that
    // report it.
    auto it = m_handlers.find(command);
    if (it == m_handlers.end())
        return;
    // Iterating over the stored vector itself would break if a handler's `addHandler` call made it
    // reallocate. With the copy, a handler added now first runs at the next command.
    const std::vector<Handler> handlers = it->second; // a handler may add another
    for (const Handler& handler : handlers)
        handler();
}

// Holds the Player properties that depend on the stored information or state; the others return
// constants. A property that becomes changeable must be added here, or `announce` will not report
// it.
QVariantMap MprisService::playerProperties() const
{
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanGoNext"), hasTrack()},
        {QStringLiteral("CanGoPrevious"), hasTrack()},
        {QStringLiteral("CanPlay"), hasTrack()},
        {QStringLiteral("CanPause"), hasTrack()},
    };
}

void MprisService::scheduleAnnouncement()
{
    // The information and the state usually change together; one signal tells both.
    if (m_announcementPending)
        return;
    m_announcementPending = true;
    QMetaObject::invokeMethod(this, &MprisService::announce, Qt::QueuedConnection);
}

void MprisService::announce()
{
    // Cleared first, so a change made after this point queues a new announcement.
    m_announcementPending = false;
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // Going from playing to paused on the same track leaves one entry, `PlaybackStatus`.
        // Playing to paused and back before this runs leaves none.
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    // Moves on even when there is no name and nothing is sent.
    m_announced = now;
    if (changed.isEmpty() || m_serviceName.isEmpty())
        return;
    // Adaptors do not announce their properties; desktops learn of changes only from this.
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The last argument lists properties whose new value is withheld; it is empty because
    // `changed` carries the values.
    signal << playerInterface << changed << QStringList();
    m_connection.send(signal);
}

} // namespace tarvel

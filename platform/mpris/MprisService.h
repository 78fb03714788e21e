#pragma once

#include "platform/NowPlayingCenter.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <vector>

namespace tarvel {

/// The Now Playing information and the remote commands on Linux: an MPRIS 2 player on the
/// session bus, where desktops look for the current track and send their media keys.
///
/// The D-Bus names below are the interfaces' own; the adaptors generated from the XML beside
/// this file read the properties and call the methods.
class MprisService final : public QObject, public NowPlayingCenter, public RemoteCommandCenter
{
    Q_OBJECT
    // org.mpris.MediaPlayer2
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
    // org.mpris.MediaPlayer2.Player
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ hasTrack)
    Q_PROPERTY(bool CanGoPrevious READ hasTrack)
    Q_PROPERTY(bool CanPlay READ hasTrack)
    Q_PROPERTY(bool CanPause READ hasTrack)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    static inline const QString baseServiceName = QStringLiteral("org.mpris.MediaPlayer2.tarvel");
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString noTrackId =
        QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

    /// A player for `connection`. It appears on the bus at its first use, so that a process
    /// that ends before using it (a second Tarvel) never shows up as a player.
    explicit MprisService(const QDBusConnection& connection, QObject* parent = nullptr);
    ~MprisService() override;

    /// Takes the player's name on the bus, once; every setter and `addHandler` calls it. When
    /// the bus is not reachable, or no name can be had, it logs that once and the player works
    /// on without a bus: the state is kept and nothing is published.
    void appearOnBus();

    /// The bus name the player holds; empty without a bus.
    QString serviceName() const { return m_serviceName; }

    // NowPlayingCenter
    void setNowPlayingInfo(const std::optional<NowPlayingInfo>& info) override;
    void setPlaybackState(PlaybackState state) override;
    // RemoteCommandCenter
    void addHandler(RemoteCommand command, Handler handler) override;

    /// The `mpris:trackid` of a track: a stable object path made from its texts.
    static QDBusObjectPath trackIdFor(const NowPlayingInfo& info);

    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Tarvel"); }
    /// The installed applications entry, by which desktops name and show the player.
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }
    QString playbackStatus() const;
    double rate() const { return 1.0; }
    QVariantMap metadata() const;
    double volume() const { return 1.0; }
    qlonglong position() const { return 0; }
    bool hasTrack() const { return m_info.has_value(); }
    bool canSeek() const { return false; }
    bool canControl() const { return true; }

public Q_SLOTS:
    // org.mpris.MediaPlayer2
    void Raise() {}
    void Quit() {}
    // org.mpris.MediaPlayer2.Player
    void Next() { run(RemoteCommand::nextTrack); }
    void Previous() { run(RemoteCommand::previousTrack); }
    void Pause() { run(RemoteCommand::pause); }
    void PlayPause() { run(RemoteCommand::togglePlayPause); }
    void Play() { run(RemoteCommand::play); }
    // Qobuz's page can pause but not stop; CanControl is true, so Stop must do something.
    void Stop() { run(RemoteCommand::pause); }
    // Seeking and opening addresses are not offered; MPRIS asks that they do nothing.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    void run(RemoteCommand command);
    QVariantMap playerProperties() const;
    void scheduleAnnouncement();
    void announce();

    QDBusConnection m_connection;
    QString m_serviceName;
    bool m_triedBus = false;
    std::optional<NowPlayingInfo> m_info;
    PlaybackState m_state = PlaybackState::stopped;
    std::map<RemoteCommand, std::vector<Handler>> m_handlers;
    QVariantMap m_announced; // the Player properties as clients last learnt them
    bool m_announcementPending = false;
};

} // namespace tarvel

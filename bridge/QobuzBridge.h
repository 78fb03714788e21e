#pragma once

#include "bridge/NowPlaying.h"
#include "bridge/Protocol.h"
#include "platform/Clock.h"
#include "platform/FileWatcher.h"
#include "platform/Platform.h"
#include "platform/localstream/LocalStream.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <compare>
#include <deque>
#include <memory>
#include <vector>

namespace tarvel {

/// Keeps one connection to every loader socket in the support folder's `sockets` directory,
/// reads what the loaders report, sends them commands, and publishes the record of the
/// active app. Everything runs on the main thread.
class QobuzBridge : public QObject
{
    Q_OBJECT
public:
    /// When a connection's record last changed. Readings of the monotonic clock can be
    /// equal, so a sequence number orders changes made at the same reading.
    struct ChangeTime
    {
        TimePoint time = TimePoint::min();
        unsigned long long sequence = 0;
        auto operator<=>(const ChangeTime&) const = default;
        /// Earlier than any real change.
        static ChangeTime distantPast() { return {}; }
    };

    /// One loader's connection, named after its socket file.
    class Connection : public QObject
    {
    public:
        Connection(QString socketName, const QString& path);
        const QString name;
        LocalStream nw;
        FrameBuffer buffer;
        NowPlaying nowPlaying;
        ChangeTime changedAt = ChangeTime::distantPast();
    };

    /// Reads the setting, starts watching the sockets folder and scans once.
    explicit QobuzBridge(const Platform& platform);
    ~QobuzBridge() override;

    void scanSockets();
    /// Listings of the sockets folder made so far; a burst of events makes one.
    int scanCount() const { return m_scanCount; }
    /// Whether the two-second rescan runs: while a socket file has no connection, or while
    /// the sockets folder or the folders above it cannot be watched.
    bool isRescanning() const { return m_timer != nullptr; }
    void connect(const QString& name, const QString& path);
    /// As `connect`; a connection made for a socket that has just appeared is tried again
    /// within milliseconds when it is refused, since its loader may not listen yet.
    void connect(const QString& name, const QString& path, bool retryRefused);
    /// Removes `connection` if it is still the one stored under its name.
    void disconnect(Connection& connection);
    /// Sends one command to every connection.
    void send(const QString& command,
              const std::optional<CommandArgument>& argument = std::nullopt);
    void sendTo(Connection& connection, const QString& command,
                const std::optional<CommandArgument>& argument = std::nullopt);

    bool opensImmersiveOnPlay() const { return m_opensImmersiveOnPlay; }
    /// Saves the setting and tells every loader.
    void setOpensImmersiveOnPlay(bool value);

    /// The live connections, in the order they were made.
    const std::vector<std::unique_ptr<Connection>>& connections() const { return m_connections; }
    QStringList connectionNames() const;
    Connection* connection(const QString& name) const;

    /// The playing app beats a paused one; then the latest change wins; on a tie, the
    /// connection made first. None when there are no connections.
    Connection* activeConnection() const;
    void recordNowPlaying(Connection& connection, const NowPlaying& record);
    void refreshNowPlaying();
    /// The active connection's record, or the empty record.
    const NowPlaying& nowPlaying() const { return m_nowPlaying; }

    static constexpr qsizetype maxReadLength = 65536;
    /// New sockets connected in one turn of the event loop; the rest wait for the next turns.
    static constexpr int connectsPerTurn = 64;
    /// The most connections kept, made or waiting to be made: far more than anyone has
    /// Qobuz apps, and few enough that sockets others leave can never use up Tarvel's open
    /// files. Sockets beyond it are connected as connections close.
    static constexpr size_t maxConnections = 256;

Q_SIGNALS:
    /// The published record changed to `record`, just before "Tarvel.nowPlayingDidChange" is
    /// posted: the views take it from here rather than reading the bridge back.
    void nowPlayingChanged(const tarvel::NowPlaying& record);

private:
    void handleState(Connection& connection, LocalStream::State state);
    void startReceive(Connection& connection);
    void received(Connection& connection, QByteArrayView data, bool isComplete, bool failed);
    bool isStored(const Connection& connection) const;
    void watchSocketsFolder();
    void scanSoon();
    void connectWaiting();
    bool needsRescan() const;
    void updateRescan();

    const Platform& m_platform;
    std::vector<std::unique_ptr<Connection>> m_connections;
    QHash<QString, Connection*> m_byName;
    std::unique_ptr<RepeatingTimer> m_timer;
    std::unique_ptr<FileWatcher::Watch> m_socketsWatch;
    /// The folders above `sockets`, up to the home folder: where it, or they, may be replaced.
    std::vector<std::unique_ptr<FileWatcher::Watch>> m_pathWatches;
    bool m_pathWatched = false; ///< every one of them that exists is watched
    bool m_rearm = false;       ///< what the path names has changed
    struct Waiting
    {
        QString name;
        QString path;
        bool retryRefused;
    };
    std::deque<Waiting> m_waiting; ///< listed, not yet connected
    QSet<QString> m_waitingNames;
    bool m_scanQueued = false;
    bool m_connectQueued = false;
    int m_scanCount = 0;
    bool m_socketLeftOver = false; ///< a socket file is listed that has no connection
    bool m_beyondCap = false;      ///< the last scan left sockets out, at the most kept
    bool m_capLogged = false;
    bool m_outOfFilesLogged = false;
    bool m_watchFailureLogged = false;
    bool m_inRescan = false;
    NowPlaying m_nowPlaying;
    bool m_opensImmersiveOnPlay = false;
    unsigned long long m_changeSequence = 0;
};

/// The setting behind `opensImmersiveOnPlay`.
inline const QString openImmersiveOnPlayKey = QStringLiteral("openImmersiveOnPlay");

} // namespace tarvel

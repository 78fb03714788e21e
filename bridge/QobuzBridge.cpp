#include "QobuzBridge.h"

#include "platform/FileIO.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"
#include "support/SupportFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cerrno>

namespace tarvel {

QobuzBridge::Connection::Connection(QString socketName, const QString& path)
    : name(std::move(socketName)), nw(path)
{
}

QobuzBridge::QobuzBridge(const Platform& platform) : m_platform(platform)
{
    m_opensImmersiveOnPlay = m_platform.settings->boolValue(openImmersiveOnPlayKey, false);
    scanSockets();
}

QobuzBridge::~QobuzBridge() = default;

// New sockets are noticed as their files appear. The two-second rescan runs only to retry
// a socket file that has no connection (a stale file, a full backlog), or in place of the
// watches while they cannot be set.
void QobuzBridge::watchSocketsFolder()
{
    const QString directory = SupportFiles::socketsDirectory();
    const auto logFailure = [this](const QString& path, int error) {
        // A missing folder is looked for again by every scan, as before; only a folder that
        // exists and still cannot be watched is worth a line.
        if (error == ENOENT || m_watchFailureLogged)
            return;
        m_watchFailureLogged = true;
        log(QStringLiteral("Watching ") + path + QStringLiteral(" failed (") +
            watchErrorText(error) +
            QStringLiteral("); looking for sockets every two seconds instead"));
    };
    const unsigned changes =
        FileWatcher::entryAdded | FileWatcher::entryRemoved | FileWatcher::gone;
    FileWatcher::Result result =
        m_platform.fileWatcher->watch(directory, changes, [this](unsigned change, const QString&) {
            if (change & FileWatcher::gone)
                m_rearm = true;
            scanSoon();
        });
    m_socketsWatch = std::move(result.watch);
    if (!m_socketsWatch)
        logFailure(directory, result.error);

    // A watch follows links to the folder they name at the time. When `sockets`, or a folder
    // above it, is replaced or re-pointed, only the folder above that hears of it; then
    // every watch is set again on what the path names now. Folders that do not exist yet
    // are seen as they are made.
    std::vector<std::unique_ptr<FileWatcher::Watch>> above;
    m_pathWatched = true;
    const QString home = QDir::homePath() + u'/';
    for (QString child = directory, folder = QFileInfo(child).path(); folder.startsWith(home);
         child = folder, folder = QFileInfo(folder).path()) {
        result = m_platform.fileWatcher->watch(
            folder, changes,
            [this, name = QFileInfo(child).fileName()](unsigned change, const QString& entry) {
                if (change & (FileWatcher::gone | FileWatcher::lost) || entry == name) {
                    m_rearm = true;
                    scanSoon();
                }
            });
        if (result.watch) {
            above.push_back(std::move(result.watch));
        } else if (result.error != ENOENT) {
            m_pathWatched = false;
            logFailure(folder, result.error);
        }
    }
    m_pathWatches = std::move(above);
}

// Every event of a batch asks for a scan; one scan, after the batch, sees them all.
void QobuzBridge::scanSoon()
{
    if (std::exchange(m_scanQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scanQueued = false;
            scanSockets();
        },
        Qt::QueuedConnection);
}

bool QobuzBridge::needsRescan() const
{
    return !m_socketsWatch || !m_pathWatched || m_socketLeftOver;
}

void QobuzBridge::updateRescan()
{
    QPointer<QobuzBridge> weak(this);
    if (needsRescan()) {
        if (!m_timer) {
            m_timer = m_platform.clock->scheduleRepeating(std::chrono::seconds(2), [weak] {
                if (!weak)
                    return;
                weak->m_inRescan = true;
                weak->scanSockets();
                weak->m_inRescan = false;
            });
        }
    } else if (m_timer && !m_inRescan) {
        m_timer.reset();
    } else if (m_timer) {
        // Not from inside the timer's own tick; and a retry may be wanted again by then.
        m_platform.clock->runSoon([weak] {
            if (weak && !weak->needsRescan())
                weak->m_timer.reset();
        });
    }
}

void QobuzBridge::scanSockets()
{
    // Without every watch, a replaced or re-pointed folder is found by setting them again
    // at every scan.
    if (std::exchange(m_rearm, false) || !m_socketsWatch || !m_pathWatched)
        watchSocketsFolder();
    ++m_scanCount;
    m_socketLeftOver = false;
    m_beyondCap = false;
    const QString directory = SupportFiles::socketsDirectory();
    // Hidden names count too. A folder that cannot be listed lists as empty; only a lack of
    // open files is worth a line, and a retry.
    QStringList entries;
    if (const std::optional<FileError> failure = listFolder(directory, entries);
        failure && (failure->code == EMFILE || failure->code == ENFILE)) {
        m_socketLeftOver = true;
        if (!std::exchange(m_outOfFilesLogged, true))
            log(QStringLiteral("Listing ") + failure->description);
    }
    for (const QString& entry : entries) {
        const qsizetype dot = entry.lastIndexOf(u'.');
        if (dot <= 0 || QStringView(entry).mid(dot + 1) != QLatin1StringView("sock"))
            continue;
        QString name = entry.left(dot);
        if (m_byName.contains(name) || m_waitingNames.contains(name))
            continue;
        if (m_connections.size() + m_waiting.size() >= maxConnections) {
            m_beyondCap = true;
            if (!std::exchange(m_capLogged, true))
                log(QStringLiteral("Keeping no more than %1 connections; the other sockets in ")
                        .arg(maxConnections) +
                    directory + QStringLiteral(" wait until one closes"));
            break;
        }
        m_waitingNames.insert(name);
        m_waiting.push_back({std::move(name), directory + u'/' + entry, !m_inRescan});
    }
    connectWaiting();
    updateRescan();
}

// A burst of new socket files is connected a slice at a time, so that the event loop turns
// between slices and their failures.
void QobuzBridge::connectWaiting()
{
    for (int made = 0; made < connectsPerTurn && !m_waiting.empty(); ++made) {
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_waitingNames.remove(next.name);
        if (!m_byName.contains(next.name))
            connect(next.name, next.path, next.retryRefused);
    }
    if (m_waiting.empty() || std::exchange(m_connectQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_connectQueued = false;
            connectWaiting();
        },
        Qt::QueuedConnection);
}

void QobuzBridge::connect(const QString& name, const QString& path)
{
    connect(name, path, false);
}

void QobuzBridge::connect(const QString& name, const QString& path, bool retryRefused)
{
    auto owned = std::make_unique<Connection>(name, path);
    Connection& connection = *owned;
    Connection* const old = m_byName.value(name);
    m_byName.insert(name, &connection);
    if (!old) {
        m_connections.push_back(std::move(owned));
    } else {
        // One connection per name: storing under a taken name replaces the old one in its
        // place, and the old one's late callbacks find it gone from the map.
        const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                     [&](const auto& c) { return c.get() == old; });
        old->nw.cancel();
        std::exchange(*it, std::move(owned)).release()->deleteLater();
    }

    QPointer<QobuzBridge> weakBridge(this);
    QPointer<Connection> weakConnection(&connection);
    connection.nw.setStateHandler(
        [weakBridge, weakConnection](LocalStream::State state, const QString&) {
            if (weakBridge && weakConnection)
                weakBridge->handleState(*weakConnection, state);
        });
    // 1 ms, then doubling: 255 ms in all before the rescan takes over.
    if (retryRefused)
        connection.nw.retryRefused(*m_platform.clock, std::chrono::milliseconds(1), 8);
    startReceive(connection);
    connection.nw.start();
    if (old)
        refreshNowPlaying(); // the old one's record must not stay published
}

void QobuzBridge::handleState(Connection& connection, LocalStream::State state)
{
    switch (state) {
    case LocalStream::State::failed:
        // Not the peer's doing, unlike a stale file: worth a line, once until it passes.
        if ((connection.nw.error() == EMFILE || connection.nw.error() == ENFILE) &&
            !std::exchange(m_outOfFilesLogged, true))
            log(QStringLiteral("Connecting to ") + connection.name + QStringLiteral(" failed: ") +
                englishSystemMessage(connection.nw.error()));
        disconnect(connection);
        break;
    case LocalStream::State::waiting:
    case LocalStream::State::cancelled:
        disconnect(connection);
        break;
    case LocalStream::State::ready:
        m_outOfFilesLogged = false;
        log(QStringLiteral("Connected to ") + connection.name);
        sendTo(connection, commands::setOpenImmersiveOnPlay, m_opensImmersiveOnPlay);
        m_platform.notifications->post(notifications::connectionsDidChange, this);
        break;
    case LocalStream::State::setup:
    case LocalStream::State::preparing:
        break;
    }
}

void QobuzBridge::startReceive(Connection& connection)
{
    QPointer<QobuzBridge> weakBridge(this);
    QPointer<Connection> weakConnection(&connection);
    connection.nw.receive(
        maxReadLength, [weakBridge, weakConnection](QByteArrayView data, bool isComplete,
                                                    const std::optional<QString>& error) {
            if (weakBridge && weakConnection)
                weakBridge->received(*weakConnection, data, isComplete, error.has_value());
        });
}

void QobuzBridge::received(Connection& connection, QByteArrayView data, bool isComplete,
                           bool failed)
{
    if (!data.isEmpty()) {
        QPointer<QobuzBridge> self(this);
        const bool goOn = connection.buffer.append(data, [&](QByteArrayView frame) {
            const Message message = parseMessage(frame);
            if (const auto* record = std::get_if<NowPlaying>(&message))
                recordNowPlaying(connection, *record);
            else if (const auto* text = std::get_if<LogText>(&message))
                logLine(QStringLiteral("[Tarvel/") + connection.name + QStringLiteral("] ") +
                        text->text);
            // An observer of the change may have removed the connection, or more.
            return self && isStored(connection);
        });
        if (!goOn)
            return;
    }
    if (isComplete || failed) {
        disconnect(connection);
        return;
    }
    startReceive(connection);
}

void QobuzBridge::disconnect(Connection& connection)
{
    if (!isStored(connection))
        return;
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [&](const auto& c) { return c.get() == &connection; });
    m_byName.remove(connection.name);
    connection.nw.cancel();
    // The connection may be the one whose callback is running, so it goes once that returns.
    Connection* removed = it->release();
    m_connections.erase(it);
    removed->deleteLater();
    // Its file still there: no event will come for it, so the rescan retries it.
    if (QFileInfo::exists(removed->nw.path())) {
        m_socketLeftOver = true;
        updateRescan();
    }
    // A place is free for a socket the cap left out.
    if (m_beyondCap)
        scanSoon();
    // One that never had a record cannot have been the one published, nor change the choice.
    if (removed->changedAt != ChangeTime::distantPast())
        refreshNowPlaying();
    m_platform.notifications->post(notifications::connectionsDidChange, this);
}

void QobuzBridge::send(const QString& command, const std::optional<CommandArgument>& argument)
{
    for (const auto& connection : m_connections)
        sendTo(*connection, command, argument);
}

void QobuzBridge::sendTo(Connection& connection, const QString& command,
                         const std::optional<CommandArgument>& argument)
{
    QByteArray line = encodeCommand(command, argument);
    if (line.isEmpty())
        return;
    connection.nw.send(
        std::move(line), [name = connection.name](const std::optional<QString>& error) {
            if (error)
                log(QStringLiteral("Send to ") + name + QStringLiteral(" failed: ") + *error);
        });
}

void QobuzBridge::setOpensImmersiveOnPlay(bool value)
{
    m_opensImmersiveOnPlay = value;
    m_platform.settings->setBool(openImmersiveOnPlayKey, value);
    send(commands::setOpenImmersiveOnPlay, value);
}

QStringList QobuzBridge::connectionNames() const
{
    QStringList names;
    for (const auto& connection : m_connections)
        names.append(connection->name);
    return names;
}

QobuzBridge::Connection* QobuzBridge::connection(const QString& name) const
{
    return m_byName.value(name);
}

bool QobuzBridge::isStored(const Connection& connection) const
{
    return m_byName.value(connection.name) == &connection;
}

QobuzBridge::Connection* QobuzBridge::activeConnection() const
{
    Connection* candidate = nullptr;
    for (const auto& connection : m_connections) {
        if (!candidate) {
            candidate = connection.get();
            continue;
        }
        const auto key = [](const Connection& c) {
            return std::pair(c.nowPlaying.isPlaying, c.changedAt);
        };
        // Strictly greater only: on a tie the connection met first stays.
        if (key(*connection) > key(*candidate))
            candidate = connection.get();
    }
    return candidate;
}

void QobuzBridge::recordNowPlaying(Connection& connection, const NowPlaying& record)
{
    if (record != connection.nowPlaying) {
        connection.nowPlaying = record;
        connection.changedAt = {m_platform.clock->now(), ++m_changeSequence};
    }
    refreshNowPlaying();
}

void QobuzBridge::refreshNowPlaying()
{
    const Connection* active = activeConnection();
    NowPlaying chosen = active ? active->nowPlaying : NowPlaying{};
    const NowPlaying previous = std::exchange(m_nowPlaying, std::move(chosen));
    if (m_nowPlaying != previous) {
        Q_EMIT nowPlayingChanged(m_nowPlaying);
        m_platform.notifications->post(notifications::nowPlayingDidChange, this);
    }
}

} // namespace tarvel

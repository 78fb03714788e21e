/*
 * Drives a QobuzBridge against real Unix sockets and checks what it stores, logs, posts and sends.
 * A test typically puts a socket file in the sockets folder, held by a Peer or a raw descriptor,
 * builds the bridge from a TestPlatform, and lets the event loop run inside readLine, qWait or the
 * QTRY macros. Bytes from the peer come back as log lines or as the published now-playing record,
 * and commands travel the other way. Two kinds of time are in play: socket and folder events need
 * real time, while retries and rescans move with t.clock.advance. Log captures and counters are
 * made before the bridge when its start-up is to be observed. The last test runs the whole program
 * instead.
 */
#include "Peer.h"
#include "bridge/QobuzBridge.h"
#include "harness/Program.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "support/SupportFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <algorithm>
#include <vector>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Asks for the folder on each call instead of caching it, so the result follows what SupportFiles
// reports at that moment. The tests call this only once their TestPlatform or TempHome exists.
QString socketPath(const QString& fileName)
{
    return SupportFiles::socketsDirectory() + u'/' + fileName;
}

// One complete frame: compact JSON escapes a line feed inside a string, so the only raw one is the
// terminator. QJsonObject keeps its keys sorted, so the text begins with {"playing" whatever the
// insertion order here.
QByteArray nowPlayingLine(const QString& title, bool playing, const QString& source = {})
{
    QJsonObject object{{QStringLiteral("type"), QStringLiteral("nowPlaying")},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("playing"), playing}};
    // An empty source is sent as a missing key, so the usual callers also cover records without
    // one.
    if (!source.isEmpty())
        object.insert(QStringLiteral("source"), source);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// A line feed in `text` travels as the two characters \n inside the JSON string, so one call is
// one frame whatever the text holds. The bridge gets the real control character back when it
// parses the frame.
QByteArray logLineFrame(const QString& text)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("log")},
                                     {QStringLiteral("message"), text}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

/// The address of a socket file at `path`.
sockaddr_un unixAddress(const QString& path)
{
    // Zeroed first because the copy below leaves out the terminating NUL. The encoded path has to
    // fit sun_path, 108 bytes on Linux, with a byte left for that NUL.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

/// A socket file with nobody listening behind it, as a crashed loader leaves.
void makeStaleSocket(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // bind() creates the file, and closing the descriptor does not remove it. As listen() was
    // never called, a connect to the path is refused, which is the state the retry tests need.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = unixAddress(path);
    // A failed QVERIFY records the failure and returns from this helper only; the calling test
    // runs on.
    QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0);
    ::close(fd);
}

// Compared as a whole line, so counting it counts exact matches and no line that merely contains
// it.
const QString connected = QStringLiteral("[Tarvel] Connected to Qobuz");

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. The class has no fields, so tests share nothing through it. Locals are destroyed in
// reverse order, so the bridge goes before the platform it was built from, and scope guards run
// even when a failed check returns early.
class BridgeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Only a stored JSON true gives the argument true. An absent key and a value of another type,
    // such as the string "yes", both come out as false.
    void handshakeOnReady_data()
    {
        QTest::addColumn<QJsonValue>("stored"); // Null: the key is absent
        QTest::addColumn<QByteArray>("first");
        QTest::addRow("setting absent")
            << QJsonValue()
            << QByteArray(R"({"command":"setOpenImmersiveOnPlay","argument":false})"
                          "\n");
        QTest::addRow("setting true")
            << QJsonValue(true)
            << QByteArray(R"({"command":"setOpenImmersiveOnPlay","argument":true})"
                          "\n");
        QTest::addRow("setting not a boolean")
            << QJsonValue(QStringLiteral("yes"))
            << QByteArray(R"({"command":"setOpenImmersiveOnPlay","argument":false})"
                          "\n");
    }

    // Splits start-up into two phases. What the constructor does by itself is checked before any
    // event is processed; the log line, the notification and the first command are checked after
    // readLine has run the event loop.
    void handshakeOnReady()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QByteArray, first);
        TestPlatform t;
        if (!stored.isNull())
            t.settings.values.insert(openImmersiveOnPlayKey, stored);
        Peer peer(socketPath(QStringLiteral("Qobuz.sock")));
        QVERIFY(peer.isListening());
        LogCapture log;
        NotificationCounter changes(t.notifications, notifications::connectionsDidChange);

        QobuzBridge bridge(t.platform());
        // Stored at once; the handshake waits for the event loop, as start-up needs.
        QCOMPARE(bridge.connectionNames(), QStringList{QStringLiteral("Qobuz")});
        QVERIFY(log.lines.isEmpty());
        QCOMPARE(changes.count, 0);

        // This wait is what lets the handshake happen. Moving the three checks above it below this
        // line would make them fail.
        QCOMPARE(peer.readLine(), first);
        QCOMPARE(log.lines, QStringList{connected});
        QCOMPARE(changes.count, 1);
        // Reading the setting for the handshake must not write it back, not even when the stored
        // value has the wrong type.
        QCOMPARE(t.settings.writes, 0);
        // The expected value is taken from the row's command text, so the getter and the command
        // sent to the loader are held to the same answer.
        QCOMPARE(bridge.opensImmersiveOnPlay(), first.contains("true"));
    }

    void relaysLoaderLogLines()
    {
        TestPlatform t;
        Peer peer(socketPath(QStringLiteral("Qobuz.sock")));
        LogCapture log;
        QobuzBridge bridge(t.platform());
        // Waiting for the handshake puts the connected line first in the log, which the positions
        // in the expected list rely on.
        QVERIFY(!peer.readLine().isEmpty());
        // One write mixes good and bad frames. The type "Log" is ignored because the match is
        // case-sensitive, and the pretty-printed object is four separate lines, none of them a log
        // record by itself. The final record has no message and ends in CR LF, yet it still yields
        // a line with empty text. The percent signs show that relayed text is not used as a format
        // string.
        peer.write(logLineFrame(QStringLiteral("loaded %s %n")) +
                   "not json\n\n{\"type\":\"Log\"}\n" +
                   "{\n\"type\":\"log\",\n\"message\":\"pretty\"\n}\n" +
                   R"({"type":"log"})"
                   "\r\n");
        const QStringList expected{connected, QStringLiteral("[Tarvel/Qobuz] loaded %s %n"),
                                   QStringLiteral("[Tarvel/Qobuz] ")};
        QTRY_COMPARE(log.lines, expected);
        QVERIFY(bridge.connection(QStringLiteral("Qobuz"))); // malformed input closes nothing
    }

    // Relayed text is one line of the log: it can neither forge a line of Tarvel's own nor
    // cut its own line short.
    void relayedTextStaysOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::addRow("line feed")
            << u"one\n[Tarvel] Forged line"_s << u"one\\n[Tarvel] Forged line"_s;
        QTest::addRow("carriage return") << u"100%\rDone"_s << u"100%\\rDone"_s;
        QTest::addRow("CR LF") << u"a\r\nb"_s << u"a\\r\\nb"_s;
        // The _s literal takes its length from the array, so the string keeps all 12 characters,
        // including the NUL in the middle.
        QTest::addRow("NUL") << u"before\0after"_s << u"before\\0after"_s;
        QTest::addRow("tab") << u"a\tb"_s << u"a\\tb"_s;
        QTest::addRow("escape sequence") << u"\x1b[31mred"_s << u"\\u001B[31mred"_s;
        QTest::addRow("other C0") << u"\x01\x1f"_s << u"\\u0001\\u001F"_s;
        QTest::addRow("DEL") << u"x\x7f"_s << u"x\\u007F"_s;
        QTest::addRow("C1 next line") << u"a\u0085b"_s << u"a\\u0085b"_s;
        QTest::addRow("C1 CSI") << u"\u009b2J"_s << u"\\u009B2J"_s;
        // The upper edge of the escaped range: U+00A0 is the first code point after C1 and passes
        // unchanged. A backslash already in the text is not doubled, so a typed \n looks the same
        // as an escaped line feed.
        QTest::addRow("printable text unchanged")
            << u"caf\u00e9 \u2013 \u00a0 \\n stays"_s << u"caf\u00e9 \u2013 \u00a0 \\n stays"_s;
    }

    void relayedTextStaysOneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        TestPlatform t;
        Peer peer(socketPath(QStringLiteral("Qobuz.sock")));
        LogCapture log;
        QobuzBridge bridge(t.platform());
        QVERIFY(!peer.readLine().isEmpty());
        // The second frame is a marker. Three lines in total, with "next" directly after the
        // tested text, prove that the text produced exactly one line and did not swallow the one
        // behind it.
        peer.write(logLineFrame(text) + logLineFrame(QStringLiteral("next")));
        QTRY_COMPARE(log.lines.size(), 3);
        QCOMPARE(log.lines.at(1), u"[Tarvel/Qobuz] "_s + logged);
        QCOMPARE(log.lines.at(2), u"[Tarvel/Qobuz] next"_s);
    }

    // Cuts frames at awkward places to show that the bridge buffers partial input, handles
    // complete frames in order and posts only when the published record differs.
    void framesAreHandledInOrderAsTheyComplete()
    {
        TestPlatform t;
        Peer peer(socketPath(QStringLiteral("Qobuz.sock")));
        LogCapture log;
        QobuzBridge bridge(t.platform());
        QStringList seen; // what each observer call found published
        t.notifications.addObserver(notifications::nowPlayingDidChange, &bridge,
                                    [&] { seen.append(bridge.nowPlaying().title); });
        QVERIFY(!peer.readLine().isEmpty());

        const QByteArray one = nowPlayingLine(QStringLiteral("One"), true);
        // The first 10 bytes are {"playing" and contain no line feed, so nothing may be published
        // until the rest arrives.
        peer.write(one.left(10));
        QTest::qWait(30);
        QVERIFY(seen.isEmpty());
        // Completes "One", repeats it whole, adds "Two" and ends five bytes into "Three". The
        // repeat equals the published record and posts nothing, so two titles are expected from
        // three complete frames.
        peer.write(one.mid(10) + one + nowPlayingLine(QStringLiteral("Two"), true) +
                   nowPlayingLine(QStringLiteral("Three"), false).left(5));
        QTRY_COMPARE(seen, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
        // The other half of "Three", from byte 5 on; the bridge has to join it to the five bytes
        // kept from the previous write.
        peer.write(nowPlayingLine(QStringLiteral("Three"), false).mid(5));
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen.last(), QStringLiteral("Three"));
        // The record is published although it is paused, since no other connection competes with
        // it.
        QVERIFY(!bridge.nowPlaying().isPlaying);

        // Thousands of frames in one write all arrive, in order.
        QByteArray many;
        for (int i = 0; i < 3000; ++i)
            many += logLineFrame(QString::number(i));
        peer.write(many);
        // The connected line plus 3000 relayed ones. With the first and last texts checked as
        // well, a lost or doubled frame would show.
        QTRY_COMPARE(log.lines.size(), 3001);
        QCOMPARE(log.lines.at(1), QStringLiteral("[Tarvel/Qobuz] 0"));
        QCOMPARE(log.lines.last(), QStringLiteral("[Tarvel/Qobuz] 2999"));
    }

    // The second row expects two posts: one when "One" is published and one when the removal
    // clears it. Its log object has no line feed, so it never becomes a frame.
    void endOfStream_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("nowPlayingPosts");
        QTest::addRow("silent peer: published record never changes") << QByteArray() << 0;
        QTest::addRow("record, then an unterminated tail")
            << QByteArray(nowPlayingLine(QStringLiteral("One"), true) +
                          R"({"type":"log","message":"tail"})")
            << 2;
    }

    void endOfStream()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, nowPlayingPosts);
        TestPlatform t;
        Peer peer(socketPath(QStringLiteral("Qobuz.sock")));
        LogCapture log;
        NotificationCounter changes(t.notifications, notifications::connectionsDidChange);
        NotificationCounter nowPlaying(t.notifications, notifications::nowPlayingDidChange);
        QobuzBridge bridge(t.platform());
        QVERIFY(!peer.readLine().isEmpty());
        peer.write(bytes);
        // close() flushes before it disconnects, so the bridge can still read the complete record
        // ahead of the end of the stream.
        peer.close();
        QTRY_VERIFY(bridge.connections().empty());
        QCOMPARE(changes.count, 2); // ready, removed
        QCOMPARE(nowPlaying.count, nowPlayingPosts);
        // With its only connection gone, the bridge publishes the default record again and does
        // not keep the last title.
        QCOMPARE(bridge.nowPlaying(), NowPlaying{});
        // Gives a late read or callback time to show itself; without the wait, a wrongly handled
        // tail could go unnoticed.
        QTest::qWait(20);
        QCOMPARE(log.lines, QStringList{connected}); // the tail is never handled
    }

    // Follows a refused socket through both retry stages: first quick retries with doubling waits,
    // during which the connection stays stored, then removal and a rescan every two seconds.
    void staleSocketIsRetriedQuietly()
    {
        TestPlatform t;
        const QString path = socketPath(QStringLiteral("Qobuz.sock"));
        makeStaleSocket(path);
        LogCapture log;
        NotificationCounter changes(t.notifications, notifications::connectionsDidChange);
        QobuzBridge bridge(t.platform());
        QVERIFY(!bridge.isRescanning()); // nothing to retry yet
        // Refused, and tried again within milliseconds in case its loader is about to listen,
        // a bounded number of times; then the rescan tries it once each time.
        QTRY_COMPARE(t.clock.pendingCount(), 1);
        // The waits are 1, 2, 4 and so on up to 128 ms, 255 ms in total. At 254 ms seven retries
        // have failed and the eighth is still due, so the connection must still be stored and no
        // removal posted.
        t.clock.advance(254ms);
        QCOMPARE(bridge.connectionNames(), QStringList{QStringLiteral("Qobuz")});
        QCOMPARE(changes.count, 0);
        t.clock.advance(1ms);
        // One pass is one rescan period: 1900 ms is too early, and the further 100 ms completes
        // the two seconds and stores the connection again. The single try is refused without the
        // clock moving, and each removal posts once, hence attempt + 1.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTRY_VERIFY(bridge.connections().empty());
            QCOMPARE(changes.count, attempt + 1);
            QVERIFY(bridge.isRescanning());
            t.clock.advance(1900ms);
            QVERIFY(bridge.connections().empty());
            t.clock.advance(100ms);
            QCOMPARE(bridge.connectionNames(), QStringList{QStringLiteral("Qobuz")});
        }
        QTRY_VERIFY(bridge.connections().empty());
        // A refused connection is an expected state, so none of these attempts may leave a line in
        // the log.
        QVERIFY(log.lines.isEmpty());

        // The stale file goes: nothing is left to retry, and the timer stops at once.
        QVERIFY(QFile::remove(path));
        QTRY_VERIFY(!bridge.isRescanning());
        QCOMPARE(t.clock.repeatingCount(), 0);
        // A loader listening there is connected as its socket appears.
        Peer peer(path);
        QVERIFY(!peer.readLine().isEmpty());
        QCOMPARE(log.lines, QStringList{connected});
        QVERIFY(!bridge.isRescanning());
    }

    void newSocketIsConnectedAsItAppears()
    {
        TestPlatform t;
        // The folder exists before the bridge starts, so there is something to watch and no reason
        // to poll.
        QDir().mkpath(SupportFiles::socketsDirectory());
        LogCapture log;
        QobuzBridge bridge(t.platform());
        QVERIFY(!bridge.isRescanning());
        QCOMPARE(t.clock.repeatingCount(), 0);
        // Created aside and moved in, or bound in place: both are noticed; the clock stays.
        Peer moved(SupportFiles::socketsDirectory() + QStringLiteral("/../Beta.sock"));
        // A listening Unix socket belongs to its file, not to the name it was bound under, so the
        // listener stays reachable after the move. The connection takes its name from the new file
        // name.
        QVERIFY(QFile::rename(SupportFiles::socketsDirectory() + QStringLiteral("/../Beta.sock"),
                              socketPath(QStringLiteral("Qobuz Beta.sock"))));
        Peer bound(socketPath(QStringLiteral("Qobuz.sock")));
        QVERIFY(!bound.readLine().isEmpty());
        QTRY_VERIFY(bridge.connection(QStringLiteral("Qobuz Beta")));
        QCOMPARE(log.lines.count(connected), 1);
        QVERIFY(!bridge.isRescanning());
    }

    // The events of a burst come in one batch: one listing of the folder, one connection
    // per new socket file.
    void burstIsScannedOnce()
    {
        TestPlatform t;
        const QString dir = SupportFiles::socketsDirectory();
        QDir().mkpath(dir);
        NotificationCounter changes(t.notifications, notifications::connectionsDidChange);
        QobuzBridge bridge(t.platform());
        // Taken after construction so that the bridge's initial listing does not count towards the
        // burst.
        const int before = bridge.scanCount();
        // More stale sockets than one turn connects.
        const int sockets = QobuzBridge::connectsPerTurn * 2 + 10;
        // Nothing in this loop runs the event loop, so the folder events pile up and reach the
        // bridge together afterwards.
        for (int i = 0; i < 300; ++i) {
            QFile file(dir + QStringLiteral("/file %1.txt").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (i < sockets)
                makeStaleSocket(dir + QStringLiteral("/stale %1.sock").arg(i));
        }
        QTRY_COMPARE(bridge.connections().size(), size_t(sockets));
        QCOMPARE(bridge.scanCount(), before + 1);
        // Each refused once and waiting for its quick retry; none tried twice.
        QTRY_COMPARE(t.clock.pendingCount(), sockets);
        QCOMPARE(changes.count, 0);
        // Runs all the quick retries (1 + 2 + ... + 128 = 255 ms) for all the sockets at once. It
        // stays below the two-second rescan, so the scan count checked at the end must not rise.
        t.clock.advance(255ms);
        QVERIFY(bridge.connections().empty());
        QCOMPARE(changes.count, sockets);
        QVERIFY(bridge.isRescanning());
        QCOMPARE(bridge.scanCount(), before + 1);
    }

    // What the path names now is watched, whatever it named before.
    void socketsFolderReplaced_data()
    {
        // Rows combine which folder is swapped, whether its path was a symbolic link before, and
        // what takes its place. In the support folder rows the `sockets` folder itself is
        // untouched and only its parent changes.
        QTest::addColumn<bool>("ofSupportFolder"); // the support folder changes, not `sockets`
        QTest::addColumn<bool>("linkedBefore");
        QTest::addColumn<QString>("change");
        QTest::addRow("link becomes a folder") << false << true << u"folder"_s;
        QTest::addRow("link pointed elsewhere") << false << true << u"repoint"_s;
        QTest::addRow("folder becomes a link") << false << false << u"link"_s;
        QTest::addRow("folder moved aside and made again") << false << false << u"folder"_s;
        QTest::addRow("support folder: link pointed elsewhere") << true << true << u"repoint"_s;
        QTest::addRow("support folder: link becomes a folder") << true << true << u"folder"_s;
    }

    void socketsFolderReplaced()
    {
        QFETCH(bool, ofSupportFolder);
        QFETCH(bool, linkedBefore);
        QFETCH(QString, change);
        TestPlatform t;
        const QString dir =
            ofSupportFolder ? SupportFiles::directory() : SupportFiles::socketsDirectory();
        // When the support folder is swapped, both targets need a `sockets` folder inside; when
        // `sockets` itself is swapped, the targets are that folder.
        const QString inside = ofSupportFolder ? QStringLiteral("/sockets") : QString();
        const QString first = t.home.path() + QStringLiteral("/first");
        const QString second = t.home.path() + QStringLiteral("/second");
        QVERIFY(QDir().mkpath(first + inside) && QDir().mkpath(second + inside) &&
                QDir().mkpath(QFileInfo(dir).path()));
        if (linkedBefore)
            QVERIFY(QFile::link(first, dir));
        else
            QVERIFY(QDir().mkpath(dir + inside));
        LogCapture log;
        QobuzBridge bridge(t.platform());
        // Connecting this peer first proves that the original folder was being watched, so a later
        // success cannot be put down to the initial listing.
        Peer before(socketPath(QStringLiteral("Before.sock")));
        QVERIFY(!before.readLine().isEmpty());

        const QString aside = t.home.path() + QStringLiteral("/aside");
        // For a folder this moves the watched directory itself, which goes on existing under its
        // new name. A watch tied only to that directory would miss what is created at the old
        // path.
        QVERIFY(QFile::rename(dir, aside)); // a link is moved, not what it names
        if (change == u"folder") {
            QVERIFY(QDir().mkpath(dir));
        } else if (change == u"link") {
            QVERIFY(QFile::link(second, dir));
        } else { // a new link renamed over the old, as `ln -sfn` does
            // The old link is put back first so that the new one replaces it in a single step and
            // the path never goes missing in between. ::rename is used because QFile::rename
            // refuses to overwrite an existing target.
            QVERIFY(QFile::rename(aside, dir));
            const QString next = dir + QStringLiteral(".new");
            QVERIFY(QFile::link(second, next));
            QVERIFY(::rename(QFile::encodeName(next).constData(),
                             QFile::encodeName(dir).constData()) == 0);
        }
        Peer after(socketPath(QStringLiteral("After.sock")));
        QVERIFY(after.isListening());
        QVERIFY(!after.readLine().isEmpty()); // the clock never moves
        QVERIFY(!bridge.isRescanning());
        // And what appears there later as well.
        Peer later(socketPath(QStringLiteral("Later.sock")));
        QVERIFY(!later.readLine().isEmpty());
        // One line for each of the three peers; replacing the folder adds no message of its own.
        QCOMPARE(log.lines.size(), 3);
    }

    // A loader binds its socket, and with it the file, a moment before it listens.
    void lateListenerIsRetriedWithinMilliseconds_data()
    {
        QTest::addColumn<int>("refusals"); // retries that find it not listening yet
        // The number is how many retries are refused before listen() is called. Zero succeeds on
        // the 1 ms retry; seven uses up 1 + 2 + ... + 64 = 127 ms and succeeds on the eighth and
        // last retry, 128 ms later.
        QTest::addRow("listens before the first retry") << 0;
        QTest::addRow("listens before the last retry") << 7;
    }

    void lateListenerIsRetriedWithinMilliseconds()
    {
        QFETCH(int, refusals);
        TestPlatform t;
        const QString path = socketPath(QStringLiteral("Qobuz.sock"));
        QDir().mkpath(SupportFiles::socketsDirectory());
        LogCapture log;
        NotificationCounter changes(t.notifications, notifications::connectionsDidChange);
        QobuzBridge bridge(t.platform());
        const sockaddr_un address = unixAddress(path);
        // A raw socket is needed because QLocalServer binds and listens in one call, which leaves
        // no gap to test.
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto closeIt = qScopeGuard([&] { ::close(listener); });
        QVERIFY(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
        QTRY_COMPARE(t.clock.pendingCount(), 1); // refused, a retry waits
        // Each step advances exactly the wait now due, 1 << i ms, so one retry runs and is
        // refused, and the next is then queued with twice the wait.
        for (int i = 0; i < refusals; ++i)
            t.clock.advance(std::chrono::milliseconds(1 << i));
        QCOMPARE(t.clock.pendingCount(), 1);
        // The connection stays stored between refusals. Dropping it and adding it again would post
        // more than the single change expected at the end.
        QVERIFY(bridge.connection(QStringLiteral("Qobuz")));
        QVERIFY(::listen(listener, 4) == 0);
        t.clock.advance(std::chrono::milliseconds(1 << refusals)); // each wait twice the last
        QTRY_COMPARE(log.lines, QStringList{connected});
        QCOMPARE(changes.count, 1); // ready, never removed on the way
        QVERIFY(!bridge.isRescanning());
    }

    void pollsWhenTheFolderCannotBeWatched()
    {
        TestPlatform t;
        QDir().mkpath(SupportFiles::socketsDirectory());
        // Set before the bridge is built so that its first attempt to watch fails. ENOSPC is what
        // inotify reports when the limit of watches is reached.
        t.watcher.failWatches(ENOSPC);
        LogCapture log;
        QobuzBridge bridge(t.platform());
        const QString line = QStringLiteral("[Tarvel] Watching ") + SupportFiles::socketsDirectory() +
                             QStringLiteral(" failed (the limit of inotify watches is reached); looking for "
                                            "sockets every two seconds instead");
        QCOMPARE(log.lines, QStringList{line});
        QVERIFY(bridge.isRescanning());
        Peer peer(socketPath(QStringLiteral("Qobuz.sock")));
        // Real time passes but the clock does not, so a connection found here could only have come
        // from a folder event.
        QTest::qWait(50);
        QVERIFY(bridge.connections().empty()); // found by the scan only
        t.clock.advance(2s);
        QVERIFY(!peer.readLine().isEmpty());
        // Two more scans, each of which fails to set the watch again; the message must not be
        // repeated.
        t.clock.advance(4s);
        QCOMPARE(log.lines, (QStringList{line, connected})); // said once
        // Watchable again: the next scan sets the watch, and the timer stops.
        t.watcher.failWatches(0);
        t.clock.advance(2s);
        QVERIFY(!bridge.isRescanning());
    }

    // A listener with a full queue fails the connection like a refusal does, but without the quick
    // retries: the connection is gone before the clock moves, and the rescan takes over.
    void fullBacklogCountsAsFailure()
    {
        TestPlatform t;
        const QString path = socketPath(QStringLiteral("Qobuz.sock"));
        QDir().mkpath(SupportFiles::socketsDirectory());
        const sockaddr_un address = unixAddress(path);
        const auto* raw = reinterpret_cast<const sockaddr*>(&address);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(::bind(listener, raw, sizeof(address)) == 0);
        // On Linux a backlog of 0 still admits one waiting connection. The plain connect below
        // fills that place, so the bridge finds no room.
        QVERIFY(::listen(listener, 0) == 0);
        const int other = ::socket(AF_UNIX, SOCK_STREAM, 0); // takes the only place
        QVERIFY(::connect(other, raw, sizeof(address)) == 0);
        const auto closeAll = qScopeGuard([&] {
            ::close(other);
            ::close(listener);
        });

        LogCapture log;
        QobuzBridge bridge(t.platform());
        QTRY_VERIFY(bridge.connections().empty());
        QVERIFY(log.lines.isEmpty());

        QVERIFY(bridge.isRescanning());

        // Room again: the retry on the clock connects, and then nothing is left to retry.
        const int accepted = ::accept(listener, nullptr, nullptr);
        // The accept above took the waiting connection out of the queue, so this rescan finds a
        // free place.
        t.clock.advance(2s);
        QTRY_COMPARE(log.lines, QStringList{connected});
        QVERIFY(!bridge.isRescanning());
        QCOMPARE(t.clock.repeatingCount(), 0);
        ::close(accepted);
    }

    // Sockets that take a connection and never answer, more of them than Tarvel keeps: it
    // holds no more than its cap of connections, says so once, and connects another as a
    // place comes free.
    void connectionsStopAtTheCap()
    {
        TestPlatform t;
        const QString dir = SupportFiles::socketsDirectory();
        QDir().mkpath(dir);
        // Comfortably above the cap, so sockets are still waiting when one connection closes.
        const int sockets = int(QobuzBridge::maxConnections) + 20;
        // Listening, never accepting: each connection waits in its listener's queue.
        std::vector<int> listeners;
        const auto closeAll = qScopeGuard([&] {
            for (const int fd : listeners)
                ::close(fd);
        });
        for (int i = 0; i < sockets; ++i) {
            const sockaddr_un address = unixAddress(dir + QStringLiteral("/hang %1.sock").arg(i));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            listeners.push_back(fd);
            QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0);
            QVERIFY(::listen(fd, 4) == 0);
        }
        LogCapture log;
        QobuzBridge bridge(t.platform());
        const QString capped = QStringLiteral("[Tarvel] Keeping no more than %1 connections; the "
                                              "other sockets in %2 wait until one closes")
                                   .arg(QobuzBridge::maxConnections)
                                   .arg(dir);
        QTRY_COMPARE(bridge.connections().size(), QobuzBridge::maxConnections);
        // One connected line for each kept connection, plus the single line about the cap.
        QTRY_COMPARE(log.lines.size(), int(QobuzBridge::maxConnections) + 1);
        QCOMPARE(log.lines.count(capped), 1);
        // One goes away: another takes its place, and the cap is not announced again.
        const QString gone = bridge.connections().front()->name;
        // The file goes before the listener is closed. In the other order the name would still be
        // in the folder as a stale socket and could be tried again instead of leaving its place to
        // a waiting one.
        QVERIFY(QFile::remove(dir + u'/' + gone + QStringLiteral(".sock")));
        // The folder may be listed in any order, so the connection at the front says nothing about
        // its index here. The descriptor is found by asking each one for the path it is bound to.
        const auto it = std::find_if(listeners.begin(), listeners.end(), [&](int fd) {
            sockaddr_un bound{};
            socklen_t length = sizeof(bound);
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
            return QFile::decodeName(bound.sun_path).endsWith(u'/' + gone + QStringLiteral(".sock"));
        });
        QVERIFY(it != listeners.end());
        ::close(*it);
        // Taken out of the list so that the scope guard does not close the same number again,
        // which by then may belong to another file.
        listeners.erase(it);
        QTRY_VERIFY(!bridge.connection(gone));
        QTRY_COMPARE(bridge.connections().size(), QobuzBridge::maxConnections);
        // One line more than before, for the socket that took the free place.
        QTRY_COMPARE(log.lines.size(), int(QobuzBridge::maxConnections) + 2);
        QCOMPARE(log.lines.count(capped), 1);
    }

    // Out of open files, connecting and listing fail softly: one line says why, nothing
    // else breaks, and the socket is connected once files are free again.
    void outOfFilesFailsSoftly()
    {
        // The failure is provoked twice, first while connecting and then while listing the folder.
        // A success in between resets the reporting, so the second failure is told even though the
        // first silenced its repeats.
        TestPlatform t;
        const QString path = socketPath(QStringLiteral("Qobuz.sock"));
        auto peer = std::make_unique<Peer>(path);
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        std::vector<int> filler;
        const auto useUpFiles = [&] {
            rlimit tight = saved;
            // The soft limit drops to slightly above the number of files now open, so the loop
            // below needs only a few descriptors to reach it. It never exceeds the saved limit.
            tight.rlim_cur = std::min<rlim_t>(
                saved.rlim_cur, rlim_t(QDir(QStringLiteral("/proc/self/fd")).count()) + 16);
            ::setrlimit(RLIMIT_NOFILE, &tight);
            for (int fd; (fd = ::dup(0)) >= 0;)
                filler.push_back(fd);
            // Tells running out of descriptors apart from another dup failure, which would make
            // the test meaningless.
            return errno == EMFILE;
        };
        const auto freeFiles = [&] {
            // The exchange empties the list before closing, so a second call, such as the one from
            // the scope guard, closes nothing twice.
            for (const int fd : std::exchange(filler, {}))
                ::close(fd);
            ::setrlimit(RLIMIT_NOFILE, &saved);
        };
        const auto restore = qScopeGuard(freeFiles);

        LogCapture log;
        // Listed, and out of files by the time the connection is made.
        QobuzBridge bridge(t.platform());
        // Has to come between construction and the next run of the event loop: the folder is
        // already listed, but the connection still needs a descriptor.
        QVERIFY(useUpFiles());
        const QString connecting =
            QStringLiteral("[Tarvel] Connecting to Qobuz failed: Too many open files");
        QTRY_COMPARE(log.lines, QStringList{connecting});
        QTRY_VERIFY(bridge.connections().empty());
        // Tried again (the listing fails now too), without a word more.
        t.clock.advance(2s);
        t.clock.advance(2s);
        QVERIFY(bridge.connections().empty());
        QCOMPARE(log.lines, QStringList{connecting});
        freeFiles();
        // The next rescan needs no new folder event: the socket file was there all along, and only
        // the shortage kept it from being connected.
        t.clock.advance(2s);
        QTRY_COMPARE(log.lines, (QStringList{connecting, connected}));
        QVERIFY(!peer->readLine().isEmpty());

        // Once it passed, the next time is told again: here the listing of the folder.
        peer.reset();
        // bind() needs the path to be free. Destroying the Peer closed its server, and
        // QLocalServer removes its socket file when it closes.
        makeStaleSocket(path);
        // Refused, and past its quick retries.
        QTRY_VERIFY((t.clock.advance(255ms), bridge.connections().empty()));
        QVERIFY(useUpFiles());
        t.clock.advance(2s);
        const QString listing = QStringLiteral("[Tarvel] Listing ") +
                                SupportFiles::socketsDirectory() +
                                QStringLiteral(": Too many open files");
        QTRY_COMPARE(log.lines, (QStringList{connecting, connected, listing}));
        freeFiles();
        // The stale file has to go before a new Peer can bind the same path.
        QVERIFY(QFile::remove(path));
        peer = std::make_unique<Peer>(path);
        t.clock.advance(2s);
        QTRY_COMPARE(log.lines, (QStringList{connecting, connected, listing, connected}));
    }

    void scanTakesOnlySockExtension()
    {
        TestPlatform t;
        const QString dir = SupportFiles::socketsDirectory();
        Peer qobuz(socketPath(QStringLiteral("Qobuz.sock")));
        Peer dotted(socketPath(QStringLiteral("Qobuz.v2.sock")));
        // Plain files that probe the name rule: "Other.SOCK" has the wrong case, ".sock" leaves an
        // empty name and "notes.txt" has another extension. ".hidden.sock" is taken, as a hidden
        // file with a valid ending.
        for (const char* name : {"Other.SOCK", ".sock", "notes.txt", ".hidden.sock"}) {
            QFile file(dir + u'/' + QLatin1StringView(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir).mkdir(QStringLiteral("folder.sock"))); // file type is not examined

        QobuzBridge bridge(t.platform());
        QStringList names = bridge.connectionNames();
        names.sort();
        // Sorted by character code: the dot comes before upper-case Q, which comes before
        // lower-case f. Only the last extension is cut off, so "Qobuz.v2.sock" becomes "Qobuz.v2".
        QCOMPARE(names, (QStringList{QStringLiteral(".hidden"), QStringLiteral("Qobuz"),
                                     QStringLiteral("Qobuz.v2"), QStringLiteral("folder")}));
        // The two are ".hidden" and "folder": connecting to something that is not a socket is
        // refused just as a stale socket is. After their 255 ms of retries only the two real peers
        // remain.
        QTRY_COMPARE(t.clock.pendingCount(), 2); // refused: tried again shortly
        t.clock.advance(255ms);
        QTRY_COMPARE(bridge.connections().size(), size_t(2));
        QobuzBridge::Connection* first = bridge.connection(QStringLiteral("Qobuz"));
        QVERIFY(first);

        Peer beta(socketPath(QStringLiteral("Qobuz Beta.sock")));
        // The file exists, but the event loop has not run since, so no folder event has been
        // delivered. The rescan kept going by the refused names picks it up two seconds later.
        QVERIFY(!bridge.connection(QStringLiteral("Qobuz Beta")));
        t.clock.advance(2s);
        QVERIFY(bridge.connection(QStringLiteral("Qobuz Beta")));
        QVERIFY(bridge.connection(QStringLiteral("Qobuz")) == first); // not connected twice
        QVERIFY(!beta.readLine().isEmpty());
    }

    // A sockets folder that does not exist counts as empty and is not worth a log line. It is
    // found once the first Peer creates it.
    void missingSocketsFolderIsEmpty()
    {
        TestPlatform t;
        LogCapture log;
        QobuzBridge bridge(t.platform());
        t.clock.advance(2s);
        QVERIFY(bridge.connections().empty());
        Peer peer(socketPath(QStringLiteral("Qobuz.sock"))); // creates the folder
        t.clock.advance(2s);
        QVERIFY(!peer.readLine().isEmpty());
        QCOMPARE(log.lines, QStringList{connected});
    }

    void lateCallbackOfReplacedConnectionChangesNothing()
    {
        TestPlatform t;
        Peer peer(socketPath(QStringLiteral("Qobuz.sock")));
        LogCapture log;
        NotificationCounter changes(t.notifications, notifications::connectionsDidChange);
        QobuzBridge bridge(t.platform());
        QTRY_COMPARE(changes.count, 1);
        // This pointer is used after the removal, for a second disconnect and for comparison with
        // the replacement, so the test relies on the bridge keeping a removed connection allocated
        // for the time being.
        QobuzBridge::Connection* old = bridge.connection(QStringLiteral("Qobuz"));

        // Removed and replaced before the old one's cancellation is delivered.
        bridge.disconnect(*old);
        QCOMPARE(changes.count, 2);
        bridge.disconnect(*old); // a second removal does nothing
        QCOMPARE(changes.count, 2);
        // The rescan stores the replacement under the same name before the event loop has run, so
        // the old connection's callbacks arrive when the name already belongs to another object.
        t.clock.advance(2s);
        QobuzBridge::Connection* replacement = bridge.connection(QStringLiteral("Qobuz"));
        QVERIFY(replacement && replacement != old);

        QTRY_COMPARE(log.lines.count(connected), 2);
        // Leaves room for a late callback of the old connection. If the bridge went by name and
        // not by object, such a callback would remove the replacement.
        QTest::qWait(20);
        QVERIFY(bridge.connection(QStringLiteral("Qobuz")) == replacement);
        // The three are the first connection becoming ready, its removal, and the replacement
        // becoming ready.
        QCOMPARE(changes.count, 3); // only the replacement's ready

        // Connecting under a taken name replaces the stored connection, never adds a second.
        bridge.connect(QStringLiteral("Qobuz"), socketPath(QStringLiteral("Qobuz.sock")));
        QCOMPARE(bridge.connections().size(), size_t(1));
        QVERIFY(bridge.connection(QStringLiteral("Qobuz")) != replacement);
        QTRY_COMPARE(log.lines.count(connected), 3);
        QCOMPARE(bridge.connections().size(), size_t(1));
    }

    void observerMayRemoveTheConnectionMidChunk()
    {
        TestPlatform t;
        Peer peer(socketPath(QStringLiteral("Qobuz.sock")));
        LogCapture log;
        QobuzBridge bridge(t.platform());
        QVERIFY(!peer.readLine().isEmpty());
        // Removing the connection clears the published record, which posts again and enters this
        // observer a second time. The lookup then finds nothing, and that ends the recursion.
        t.notifications.addObserver(notifications::nowPlayingDidChange, &bridge, [&] {
            if (auto* c = bridge.connection(QStringLiteral("Qobuz")))
                bridge.disconnect(*c);
        });
        // Both frames arrive together. The log frame sits behind the one whose observer removes
        // the connection, so the bridge has to stop in the middle of the chunk and drop it.
        peer.write(nowPlayingLine(QStringLiteral("One"), true) +
                   logLineFrame(QStringLiteral("after")));
        QTRY_VERIFY(bridge.connections().empty());
        QTest::qWait(20);
        QCOMPARE(log.lines, QStringList{connected});
    }

    void commandsReachTheirPeers()
    {
        TestPlatform t;
        Peer qobuz(socketPath(QStringLiteral("Qobuz.sock")));
        LogCapture log;
        QobuzBridge bridge(t.platform());
        // Created after the bridge, so "Qobuz" is already stored and stays first. The togglePlay
        // command below depends on that order.
        Peer beta(socketPath(QStringLiteral("Qobuz Beta.sock")));
        // Reading the handshake lines takes them out of the peers' buffers, so the comparisons
        // below see only what the test sends.
        QVERIFY(!qobuz.readLine().isEmpty());
        QVERIFY(!beta.readLine().isEmpty());

        bridge.setOpensImmersiveOnPlay(true);
        bridge.setOpensImmersiveOnPlay(false);
        // Each call writes the setting and sends a command to both peers, even when a second call
        // follows at once; nothing is merged.
        QCOMPARE(t.settings.writes, 2);
        QCOMPARE(t.settings.values.value(openImmersiveOnPlayKey), QJsonValue(false));
        bridge.send(commands::reload);
        // No one has reported anything: commands for the active app go to the first.
        bridge.sendTo(*bridge.activeConnection(), commands::togglePlay);
        const QByteArray common = R"({"command":"setOpenImmersiveOnPlay","argument":true})"
                                  "\n"
                                  R"({"command":"setOpenImmersiveOnPlay","argument":false})"
                                  "\n"
                                  R"({"command":"reload"})"
                                  "\n";
        // received() collects without consuming, so the whole stream is compared on each try until
        // the last command is in. Only this peer gets togglePlay.
        QTRY_COMPARE(qobuz.received(), common + R"({"command":"togglePlay"})"
                                                "\n");
        QTRY_COMPARE(beta.received(), common);
        QCOMPARE(log.lines.size(), 2); // the two connections, no failures
    }

    // With no connection the setting is still stored, the command goes nowhere without a log line,
    // and there is no active connection to return.
    void settingWithoutConnections()
    {
        TestPlatform t;
        LogCapture log;
        QobuzBridge bridge(t.platform());
        bridge.setOpensImmersiveOnPlay(true);
        bridge.send(commands::reloadStyles);
        QCOMPARE(t.settings.values.value(openImmersiveOnPlayKey), QJsonValue(true));
        QCOMPARE(t.settings.writes, 1);
        QVERIFY(!bridge.activeConnection());
        QTest::qWait(10);
        QVERIFY(log.lines.isEmpty());
    }

    void activeApp_data()
    {
        // Steps: "A+title" plays, "A-title" is paused, "A0" sends the empty record.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("published");
        // Counts changes of the published record, not of the active connection or of the records
        // received.
        QTest::addColumn<int>("posts");
        using L = QStringList;
        QTest::addRow("nothing received: first connection") << L{} << u"A"_s << QString() << 0;
        // A is playing, so B's later paused record does not take over. What is published stays
        // "one", and only the first step posts.
        QTest::addRow("playing beats a later pause")
            << L{u"A+one"_s, u"B-two"_s} << u"A"_s << u"one"_s << 1;
        QTest::addRow("latest change among paused")
            << L{u"A-one"_s, u"B-two"_s} << u"B"_s << u"two"_s << 2;
        QTest::addRow("latest change among playing")
            << L{u"B+two"_s, u"A+one"_s} << u"A"_s << u"one"_s << 2;
        // While A plays, B's pause changes nothing. When A pauses too, neither is playing and A's
        // change is the latest, so A stays active. Its record went from playing to paused, which
        // is the second post.
        QTest::addRow("pause while the other was paused")
            << L{u"A+one"_s, u"B-two"_s, u"A-one"_s} << u"A"_s << u"one"_s << 2;
        // The third step equals A's stored record, so A's time of change stays where it was and B,
        // changed later, remains active.
        QTest::addRow("a repeated record moves nothing")
            << L{u"A-one"_s, u"B-two"_s, u"A-one"_s} << u"B"_s << u"two"_s << 2;
        // Same title and state, but the source goes from empty to "x". That counts as a change,
        // makes A the latest and adds a third post.
        QTest::addRow("a change of source counts")
            << L{u"A-one"_s, u"B-two"_s, u"A-one/x"_s} << u"A"_s << u"one"_s << 3;
        // B sends a record equal to the one it starts with, so it does not count as a change and A
        // keeps its place.
        QTest::addRow("the empty record is never newer")
            << L{u"A-one"_s, u"B0"_s} << u"A"_s << u"one"_s << 1;
        QTest::addRow("inactive app's change posts nothing")
            << L{u"A+one"_s, u"B-two"_s, u"B-three"_s} << u"A"_s << u"one"_s << 1;
    }

    void activeApp()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, active);
        QFETCH(QString, published);
        QFETCH(int, posts);
        TestPlatform t;
        Peer a(socketPath(QStringLiteral("A.sock")));
        // The bridge starts with A alone and finds B afterwards, which fixes their order; the
        // first row depends on A being first.
        QobuzBridge bridge(t.platform());
        Peer b(socketPath(QStringLiteral("B.sock")));
        QTRY_COMPARE(bridge.connectionNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        NotificationCounter counter(t.notifications, notifications::nowPlayingDidChange);
        // The clock never moves between steps: equal readings are ordered all the same.
        for (const QString& step : steps) {
            NowPlaying record;
            if (step.at(1) != u'0') {
                // "A-one/x" gives the title "one" and the source "x". Without a slash, value(1)
                // returns an empty string where at(1) would assert.
                const QStringList parts = step.mid(2).split(u'/');
                record.title = parts.at(0);
                record.source = parts.value(1);
                record.isPlaying = step.at(1) == u'+';
            }
            // Records go straight into the bridge and not through the sockets, because the order
            // of arrival from two sockets is not fixed.
            bridge.recordNowPlaying(*bridge.connection(step.left(1)), record);
        }
        QCOMPARE(bridge.activeConnection()->name, active);
        QCOMPARE(bridge.nowPlaying().title, published);
        QCOMPARE(counter.count, posts);
    }

    // Both apps report equal records, so the active app can change while the published record
    // stays the same. Posts follow the record alone.
    void removalPublishesTheOtherApp()
    {
        TestPlatform t;
        auto a = std::make_unique<Peer>(socketPath(QStringLiteral("A.sock")));
        QobuzBridge bridge(t.platform());
        Peer b(socketPath(QStringLiteral("B.sock")));
        QVERIFY(!a->readLine().isEmpty());
        QVERIFY(!b.readLine().isEmpty());
        NotificationCounter counter(t.notifications, notifications::nowPlayingDidChange);
        b.write(nowPlayingLine(QStringLiteral("Same"), true));
        QTRY_COMPARE(counter.count, 1);
        // Moves the clock on so that A's change is strictly later than B's, as the comparison
        // below requires.
        t.clock.advance(1s);
        a->write(nowPlayingLine(QStringLiteral("Same"), true));
        // Waits on the times of change because this step posts no notification that could be
        // counted.
        QTRY_VERIFY(bridge.connection(QStringLiteral("A"))->changedAt >
                    bridge.connection(QStringLiteral("B"))->changedAt);
        QCOMPARE(bridge.activeConnection()->name, QStringLiteral("A"));
        QCOMPARE(counter.count, 1); // the same record from another app

        a.reset(); // A's app quits: B's equal record is published without a post
        QTRY_COMPARE(bridge.connectionNames(), QStringList{QStringLiteral("B")});
        QCOMPARE(bridge.nowPlaying().title, QStringLiteral("Same"));
        QCOMPARE(counter.count, 1);
        b.close();
        QTRY_VERIFY(bridge.connections().empty());
        QCOMPARE(bridge.nowPlaying(), NowPlaying{});
        // The second post comes from clearing the record once the last connection is gone.
        QCOMPARE(counter.count, 2);
    }

    void oversizeFrameIsDroppedAndTheConnectionGoesOn()
    {
        TestPlatform t;
        Peer peer(socketPath(QStringLiteral("Qobuz.sock")));
        LogCapture log;
        QobuzBridge bridge(t.platform());
        QVERIFY(!peer.readLine().isEmpty());
        QobuzBridge::Connection* connection = bridge.connection(QStringLiteral("Qobuz"));
        const QByteArray junk(256 * 1024, 'j');
        for (int i = 0; i < 6; ++i) { // 1.5 MiB, no line feed
            // Six chunks of 256 KiB without a line feed. The short waits let the event loop carry
            // each one across, so the bridge meets the excess in the middle of a frame.
            peer.write(junk);
            QTest::qWait(5);
        }
        QTRY_VERIFY(connection->buffer.isDiscarding());
        // While discarding, the bridge holds none of the frame's bytes, so an endless line takes
        // up no growing memory.
        QCOMPARE(connection->buffer.pending().size(), 0);
        // "still junk" belongs to the oversize frame and is dropped with it. Its line feed ends
        // the discarding, and the frame behind it is handled as usual.
        peer.write("still junk\n" + logLineFrame(QStringLiteral("after")));
        QTRY_COMPARE(log.lines, (QStringList{connected, QStringLiteral("[Tarvel/Qobuz] after")}));
        QVERIFY(bridge.connection(QStringLiteral("Qobuz")) == connection);
    }

    void peerOfAnotherUserIsDropped()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to listen as another user");
        TestPlatform t;
        const QString path = socketPath(QStringLiteral("Qobuz.sock"));
        QDir().mkpath(SupportFiles::socketsDirectory());
        // The socket is bound here while still root, and only the child, running as another user,
        // listens on it. The file therefore exists with a listener of a different user behind it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = unixAddress(path);
        QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0);
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t child = ::fork();
        // The child makes only system calls and leaves through _exit, so no test or Qt clean-up
        // runs twice. The group is changed before the user, since giving up root also gives up the
        // right to change groups. The death signal is set afterwards because Linux clears it when
        // credentials change.
        if (child == 0) {
            // The listener's credentials are taken when it listens.
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0 ||
                ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::listen(fd, 8) != 0)
                ::_exit(1);
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        const auto reap = qScopeGuard([child] {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        });
        ::close(fd);
        char byte = 0;
        // Blocks until the child has written its byte, which it does after listen(). Without this
        // the bridge might be refused for want of a listener, and the test would pass for the
        // wrong reason.
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        ::close(ready[0]);
        ::close(ready[1]);

        LogCapture log;
        NotificationCounter changes(t.notifications, notifications::connectionsDidChange);
        QobuzBridge bridge(t.platform());
        QTRY_VERIFY(bridge.connections().empty());
        t.clock.advance(2s); // tried again, refused again
        // Checked directly after the advance, before the event loop runs: the rescan has stored
        // the connection again, and the next wait sees it dropped a second time.
        QVERIFY(!bridge.connections().empty());
        QTRY_VERIFY(bridge.connections().empty());
        QVERIFY(log.lines.isEmpty());
        QCOMPARE(changes.count, 2); // two removals, never ready
    }

    void programConnectsAndRelays()
    {
        // Only a temporary home is set up, with no TestPlatform: the program runs as a separate
        // process on its real clock and settings, so waits here go by its log.
        TempHome home;
        Peer peer(socketPath(QStringLiteral("Qobuz.sock")));
        QVERIFY(peer.isListening());
        Program program;
        program.start();
        QVERIFY2(program.waitForLog(connected), qPrintable(program.errorOutput()));
        QCOMPARE(peer.readLine(),
                 QByteArray(R"({"command":"setOpenImmersiveOnPlay","argument":false})"
                            "\n"));
        peer.write(logLineFrame(QStringLiteral("hello from the loader")));
        QVERIFY2(program.waitForLog(QStringLiteral("[Tarvel/Qobuz] hello from the loader")),
                 qPrintable(program.errorOutput()));
        // The program has to end with status 0 when asked to stop while a connection is still
        // open.
        QCOMPARE(program.terminate(), 0);
    }
};

// The moc output has to be included below because the Q_OBJECT class is defined in this source
// file and not in a header. It carries the meta-object through which Qt Test finds the slots.
TARVEL_TEST_MAIN(BridgeTest)
#include "tst_bridge.moc"

/*
 * Checks the whole route between a loader and the desktop. A record written to the socket passes
 * through the bridge and the media keys to the MPRIS player, where playerctl reads it back; a key
 * pressed with playerctl travels the other way and comes out of the socket as a JSON line. The
 * single test is one long sequence, each step starting from the state that the one before it left.
 * Records reach the desktop asynchronously, so after writing one the test polls playerctl until
 * the new value shows.
 */
#include "../bridge/Peer.h"
#include "bridge/QobuzBridge.h"
#include "harness/MprisClient.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "media/BridgePlayback.h"
#include "media/MediaKeys.h"
#include "platform/mpris/MprisService.h"

using namespace tarvel;
using namespace tarvel::test;

namespace {

// The title goes into the JSON text as it is, so it must hold no quote, backslash or control
// character. The closing newline ends the record.
QByteArray nowPlayingLine(const char* title, bool playing)
{
    return QByteArray(R"({"type":"nowPlaying","title":")") + title +
           R"(","artist":"Miles Davis","album":"Kind of Blue","artwork":"","playing":)" +
           (playing ? "true" : "false") + R"(,"source":"mediaSession"})" + '\n';
}

// The newline is part of the expected value, because readLine hands the line over with its
// terminator.
const QByteArray togglePlay = R"({"command":"togglePlay"})"
                              "\n";

} // namespace

/// The real bridge, fed by a loader's socket, drives the media keys and the real MPRIS player;
/// playerctl on the test's own bus is the desktop.
class BridgeMediaKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void desktopAndLoaderMeetThroughTheBridge()
    {
        TestPlatform test;
        Peer qobuz(test.home.supportFolder() + QStringLiteral("/sockets/Qobuz.sock"));
        QVERIFY(qobuz.isListening());
        MprisService player(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("player")));
        // One player fills both roles, so what playerctl reads and what it presses pass through
        // the same service.
        Platform platform = test.platform();
        platform.nowPlayingCenter = &player;
        platform.remoteCommands = &player;

        QobuzBridge bridge(platform);
        // Declared after the bridge and the player, so it is destroyed before the objects it works
        // with.
        MediaKeys keys(platform, std::make_unique<BridgePlayback>(bridge));
        // Taking this first line off the socket leaves the later reads with only what the key
        // presses cause.
        QCOMPARE(qobuz.readLine(),
                 QByteArray(R"({"command":"setOpenImmersiveOnPlay","argument":false})"
                            "\n"));
        QVERIFY(!player.serviceName().isEmpty());
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
        // Nothing is playing yet: the key is not passed on.
        playerctl({QStringLiteral("play-pause")});

        qobuz.write(nowPlayingLine("So What", true));
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}),
                                  QStringLiteral("So What"), 5000);
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("artist")}),
                 QStringLiteral("Miles Davis"));
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("album")}),
                 QStringLiteral("Kind of Blue"));
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
        // Two things show here: the key pressed before there was a track sent nothing, and taking
        // in a record sends nothing back.
        QCOMPARE(qobuz.received(), QByteArray());

        playerctl({QStringLiteral("play-pause")});
        QCOMPARE(qobuz.readLine(), togglePlay);
        // The loader answers the toggle with a new record. The status must read Paused before the
        // next presses, since pause and play are judged by that record.
        qobuz.write(nowPlayingLine("So What", false));
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"),
                                  5000);

        // Pause while paused is not passed on; play is, as a toggle.
        playerctl({QStringLiteral("pause")});
        playerctl({QStringLiteral("play")});
        // Had the pause been passed on as well, a second toggle would be waiting and the read
        // after "next" would meet it.
        QCOMPARE(qobuz.readLine(), togglePlay);
        playerctl({QStringLiteral("next")});
        QCOMPARE(qobuz.readLine(), QByteArray(R"({"command":"next"})"
                                              "\n"));
        playerctl({QStringLiteral("previous")});
        QCOMPARE(qobuz.readLine(), QByteArray(R"({"command":"previous"})"
                                              "\n"));
        qobuz.write(nowPlayingLine("Freddie Freeloader", true));
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}),
                                  QStringLiteral("Freddie Freeloader"), 5000);
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));

        // The window closes: nothing is playing any more.
        qobuz.close();
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"),
                                  5000);
        QVERIFY(bridge.connections().empty());
        // No line is left unread, so no press sent more than the one line read for it.
        QCOMPARE(qobuz.received(), QByteArray());
    }
};

TARVEL_TEST_MAIN(BridgeMediaKeysTest)
#include "tst_bridge_mediakeys.moc"

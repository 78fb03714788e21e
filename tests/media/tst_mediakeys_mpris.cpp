/*
 * Runs MediaKeys with the real player, cover downloader and cover cache, while the test still
 * plays the bridge. A local HTTP server offers a small image; the test publishes a record that
 * names it, and playerctl must then show the title, the status and a file URL below the cache
 * folder of the temporary home. Keys pressed with playerctl come back as commands that the fake
 * bridge collected. After each publish the test lets the event loop run before it asks playerctl.
 */
#include "FakeBridge.h"
#include "harness/HttpServer.h"
#include "harness/MprisClient.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "media/MediaKeys.h"
#include "platform/covers/CoverCache.h"
#include "platform/covers/CoverDownloader.h"
#include "platform/mpris/MprisService.h"

#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>

using namespace tarvel;
using namespace tarvel::test;

/// MediaKeys with the real player, downloads and cover files, driven by playerctl.
class MediaKeysMprisTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void desktopSeesTheTrackAndControlsTheApp()
    {
        TestPlatform test;
        MprisService player(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("player")));
        // Made after TestPlatform, so that the folder lies in the temporary home, as the path
        // check below expects.
        CoverCache covers(CoverCache::directoryFor(QStringLiteral("app.tarvel.Tarvel")));
        CoverDownloader downloader(covers);
        Platform platform = test.platform();
        platform.nowPlayingCenter = &player;
        platform.remoteCommands = &player;
        platform.imageDownloader = &downloader;
        // The store is the same cache that the downloader was given, so both work on one set of
        // files.
        platform.artworkStore = &covers;

        // Unequal sides and a single colour make the size and one pixel enough to recognise the
        // image, and PNG keeps the colour exact.
        QImage served(40, 30, QImage::Format_RGB32);
        served.fill(Qt::darkMagenta);
        HttpServer server;
        server.on(QStringLiteral("/cover.png"),
                  HttpServer::answer(200, "image/png", encodedImage(served)));

        FakeBridge bridge(test.notifications);
        MediaKeys keys(platform, bridge);
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));

        // The spy must exist before the publish that starts the download, or it could miss the
        // signal.
        QSignalSpy ended(&downloader, &CoverDownloader::downloadEnded);
        const CoverAddress cover(server.url(QStringLiteral("/cover.png")).toString());
        bridge.publish(track(QStringLiteral("Blue in Green"), cover));
        QVERIFY(ended.wait(5000));
        QCoreApplication::processEvents();
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}),
                 QStringLiteral("Blue in Green"));
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
        const QUrl artUrl(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")}));
        QVERIFY2(artUrl.isLocalFile(), qPrintable(artUrl.toString()));
        QVERIFY(artUrl.toLocalFile().startsWith(
            test.home.path() + QStringLiteral("/.cache/app.tarvel.Tarvel/covers/")));
        // Reads the image back through the path that the desktop was told, so a wrong or empty
        // file fails here.
        const QImage published(artUrl.toLocalFile());
        QCOMPARE(published.size(), served.size());
        QCOMPARE(published.pixelColor(5, 5), served.pixelColor(5, 5));

        // The media key reaches the app; its answer, a paused record, comes back to the desktop.
        playerctl({QStringLiteral("play-pause")});
        // The key press arrives over D-Bus while the event loop runs, so the command is polled
        // for.
        QTRY_COMPARE_WITH_TIMEOUT(bridge.sent, QStringList{QStringLiteral("togglePlay")}, 5000);
        bridge.publish(track(QStringLiteral("Blue in Green"), cover, false));
        QCoreApplication::processEvents();
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
        QCOMPARE(QUrl(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")})),
                 artUrl);
        // Still one request: the paused record shows the same file without asking the server
        // again.
        QCOMPARE(server.requests, 1);

        playerctl({QStringLiteral("next")});
        playerctl({QStringLiteral("previous")});
        // Three are the earlier toggle plus these two; mid(1) then skips the toggle.
        QTRY_COMPARE_WITH_TIMEOUT(bridge.sent.size(), 3, 5000);
        QCOMPARE(bridge.sent.mid(1),
                 (QStringList{QStringLiteral("next"), QStringLiteral("previous")}));

        // With nothing playing the keys send nothing.
        bridge.publish({});
        QCoreApplication::processEvents();
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
        playerctl({QStringLiteral("play-pause")});
        MprisClient client(QStringLiteral("client")); // one round trip after playerctl's call
        // A command that must not come cannot be waited for. The reply to this later question
        // shows that the player has got past the key press, which gives the unchanged count its
        // meaning.
        client.properties(MprisService::baseServiceName,
                          QStringLiteral("org.mpris.MediaPlayer2.Player"));
        QCOMPARE(bridge.sent.size(), 3);
        QVERIFY(QFileInfo::exists(artUrl.toLocalFile())); // the cover stays cached
    }
};

TARVEL_TEST_MAIN(MediaKeysMprisTest)
#include "tst_mediakeys_mpris.moc"

/*
 * Tests MediaKeys on its own, between a scripted bridge and platform doubles. A test publishes a
 * record through FakeBridge, which stores it and posts the change; MediaKeys then reads the
 * record, and the doubles log what it shows and what it asks to have downloaded. A download ends
 * when the test completes it, so late, cancelled and repeated covers can be put in a chosen order.
 * In the other direction a test sends a remote command and checks the returned status and the
 * commands that the bridge collected. No event loop runs in between: effects are checked right
 * after the call that causes them.
 */
#include "FakeBridge.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "media/MediaKeys.h"

using namespace tarvel;
using namespace tarvel::test;

// QTest::addColumn and QFETCH carry values through QVariant, so both enums must be declared as
// meta types before the data-driven test uses them.
Q_DECLARE_METATYPE(tarvel::RemoteCommand)
Q_DECLARE_METATYPE(tarvel::CommandStatus)

namespace {

const CoverAddress coverA(QStringLiteral("https://covers.example/a.jpg"));
const CoverAddress coverB(QStringLiteral("https://covers.example/b.jpg"));

// Follows the parsed url and not the text, so two addresses that differ in text but have equal
// urls share one location.
QString location(const CoverAddress& address)
{
    return FakeImageDownloader::locationFor(address.url).toString();
}

// The log entry for a track shown with its cover. Without a cover the entry stops after the title,
// as in "info A", so a plain string comparison tells the two apart.
QString withCover(const QString& title, const CoverAddress& address)
{
    return QStringLiteral("info ") + title + QStringLiteral(" cover ") + location(address);
}

/// The platform doubles, a bridge and the object under test.
struct Fixture
{
    // The bridge posts through the platform's own notification center, which is how its records
    // reach the keys. The member order matters: the platform is built first, and the keys, which
    // use both others, are destroyed first.
    Fixture() : bridge(platform.notifications) {}
    // Kept apart from the constructor because making MediaKeys already logs calls and registers
    // commands; a test picks the moment.
    void start() { keys = std::make_unique<MediaKeys>(platform.platform(), bridge); }
    // Hands over the log and leaves it empty, so the next check sees only the calls made since
    // this one.
    QStringList takeCalls() { return std::exchange(platform.nowPlaying.calls, {}); }

    TestPlatform platform;
    FakeBridge bridge;
    std::unique_ptr<MediaKeys> keys;
};

} // namespace

class MediaKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsClearedAndStopped()
    {
        Fixture f;
        f.start();
        // Throughout these tests "state 1" goes with a playing record, "state 2" with a paused one
        // and "state 3" with no track. A cleared player is logged before its state.
        QCOMPARE(f.takeCalls(), (QStringList{QStringLiteral("clear"), QStringLiteral("state 3")}));
        // The vectors are compared element by element, so the order of registration counts as well
        // as the set of commands.
        QCOMPARE(f.platform.nowPlaying.registrations,
                 (std::vector<RemoteCommand>{RemoteCommand::togglePlayPause, RemoteCommand::play,
                                             RemoteCommand::pause, RemoteCommand::nextTrack,
                                             RemoteCommand::previousTrack}));
        QVERIFY(f.platform.downloader.downloads.empty());
        // A record without a title is no track, even with a cover address.
        PlaybackBridge::Track untitled = track(QString(), coverA);
        f.bridge.publish(untitled);
        QCOMPARE(f.takeCalls(), (QStringList{QStringLiteral("clear"), QStringLiteral("state 3")}));
        QVERIFY(f.platform.downloader.downloads.empty());
    }

    void publishesTheTrack()
    {
        Fixture f;
        f.start();
        f.takeCalls();
        PlaybackBridge::Track record{QStringLiteral("So What"), QString(), QString(), std::nullopt,
                                     false};
        f.bridge.publish(record);
        QCOMPARE(f.takeCalls(),
                 (QStringList{QStringLiteral("info So What"), QStringLiteral("state 2")}));
        // An empty artist and album are passed on as empty strings; nothing is put in their place.
        const NowPlayingInfo expected{QStringLiteral("So What"), QString(), QString(), 1,
                                      std::nullopt};
        // Comparing optionals makes a cleared player fail the check instead of being dereferenced.
        QCOMPARE(f.platform.nowPlaying.info, std::optional(expected));
        record.artist = QStringLiteral("Miles Davis");
        record.album = QStringLiteral("Kind of Blue");
        record.isPlaying = true;
        f.bridge.publish(record);
        QCOMPARE(f.platform.nowPlaying.info->artist, QStringLiteral("Miles Davis"));
        QCOMPARE(f.platform.nowPlaying.info->album, QStringLiteral("Kind of Blue"));
        QCOMPARE(f.platform.nowPlaying.state, PlaybackState::playing);
    }

    void theCoverIsPublishedOnceItArrives()
    {
        Fixture f;
        f.start();
        f.takeCalls();
        f.bridge.publish(track(QStringLiteral("A"), coverA));
        // The title does not wait for the download: the track goes out at once without a cover,
        // and a second time when the cover is there.
        QCOMPARE(f.takeCalls(), (QStringList{QStringLiteral("info A"), QStringLiteral("state 1")}));
        QCOMPARE(f.platform.downloader.inFlight(), QStringList{coverA.text});
        // A cover file is all it needs; the image stays with the downloader.
        CoverRequest file;
        file.artwork = true;
        QCOMPARE(f.platform.downloader.downloads.at(0)->request, file);
        // The result tells whether the download could still be completed; for a cancelled one it
        // is false, which later tests rely on.
        QVERIFY(f.platform.downloader.complete(0, sampleImage(6, 5)));
        // The arriving cover causes a full republish, info and state together, not an update of
        // the artwork alone.
        QCOMPARE(f.takeCalls(),
                 (QStringList{withCover(QStringLiteral("A"), coverA), QStringLiteral("state 1")}));
        QCOMPARE(f.platform.nowPlaying.info->artwork->size, QSize(6, 5));

        // Pausing republishes with the cached cover and downloads nothing.
        f.bridge.publish(track(QStringLiteral("A"), coverA, false));
        QCOMPARE(f.takeCalls(),
                 (QStringList{withCover(QStringLiteral("A"), coverA), QStringLiteral("state 2")}));
        QCOMPARE(f.platform.downloader.downloads.size(), std::size_t(1));
        // The file is kept once, when its cover arrives. The republish on pausing does not add a
        // second entry.
        QCOMPARE(f.platform.artworkStore.kept, QStringList{location(coverA)});
    }

    // Texts that QUrl reads as one address are two covers.
    void theCachedCoverMatchesItsAddressByText()
    {
        Fixture f;
        f.start();
        f.bridge.publish(track(QStringLiteral("A"), coverA));
        QVERIFY(f.platform.downloader.complete(0, sampleImage()));
        // Scheme and host ignore case and QUrl lowers both, so the urls are equal while the texts
        // differ. The path is case-sensitive and therefore left alone.
        const CoverAddress sameURL(QStringLiteral("HTTPS://Covers.EXAMPLE/a.jpg"));
        QCOMPARE(sameURL.url, coverA.url);
        f.takeCalls();
        f.bridge.publish(track(QStringLiteral("A"), sameURL));
        // The cover cached for the first text is not used for the second, so the track goes out
        // bare and a second download starts.
        QCOMPARE(f.takeCalls(), (QStringList{QStringLiteral("info A"), QStringLiteral("state 1")}));
        QCOMPARE(f.platform.downloader.downloads.size(), std::size_t(2));
        // Its own download brings its cover.
        QVERIFY(f.platform.downloader.complete(1, sampleImage()));
        // Equal urls give equal locations, so this entry reads the same as the one for coverA
        // would. The count of two downloads is what proves that the cover was fetched anew.
        QCOMPARE(f.takeCalls().constFirst(), withCover(QStringLiteral("A"), sameURL));
    }

    void aNewAddressCancelsTheDownloadInFlight()
    {
        Fixture f;
        f.start();
        f.bridge.publish(track(QStringLiteral("A"), coverA));
        f.bridge.publish(track(QStringLiteral("B"), coverB));
        QCOMPARE(f.platform.downloader.inFlight(), QStringList{coverB.text});
        // The first download was cancelled when B replaced A, so completing it reports false and
        // brings no cover.
        QVERIFY(!f.platform.downloader.complete(0, sampleImage()));
        // A record without an address cancels too, and is published without a cover.
        f.bridge.publish(track(QStringLiteral("C")));
        QCOMPARE(f.platform.downloader.inFlight(), QStringList());
        QCOMPARE(f.platform.nowPlaying.info->artwork, std::nullopt);
        QCOMPARE(f.platform.downloader.downloads.size(), std::size_t(2));
        // Neither download was completed, so there was no file to keep.
        QVERIFY(f.platform.artworkStore.kept.isEmpty());
    }

    void aLateCoverForAnotherAddressIsDropped()
    {
        Fixture f;
        f.start();
        // B's cover is completed first so that it is the cached one when A comes and goes.
        f.bridge.publish(track(QStringLiteral("B"), coverB));
        QVERIFY(f.platform.downloader.complete(0, sampleImage()));
        f.bridge.publish(track(QStringLiteral("A"), coverA));
        // Back to B: its cover is cached, so A's download is left running…
        f.bridge.publish(track(QStringLiteral("B"), coverB));
        QCOMPARE(f.platform.downloader.inFlight(), QStringList{coverA.text});
        f.takeCalls();
        // …and when it ends, the track has moved on: nothing changes, and only B's file is
        // kept.
        QVERIFY(f.platform.downloader.complete(1, sampleImage()));
        QCOMPARE(f.takeCalls(), QStringList());
        // B's file is listed twice: once when its own cover arrived, and again when A's download
        // ended. The second entry names the cached cover, not the file just fetched.
        QCOMPARE(f.platform.artworkStore.kept, (QStringList{location(coverB), location(coverB)}));
        // A republish shows that the dropped image did not push B's cover out of the cache.
        f.bridge.publish(track(QStringLiteral("B"), coverB, false));
        QCOMPARE(f.takeCalls(),
                 (QStringList{withCover(QStringLiteral("B"), coverB), QStringLiteral("state 2")}));
    }

    void anEmptyTitleCancelsTheDownloadButKeepsTheCover()
    {
        Fixture f;
        f.start();
        f.bridge.publish(track(QStringLiteral("A"), coverA));
        QVERIFY(f.platform.downloader.complete(0, sampleImage()));
        // This leaves A's cover cached and B's download in flight, the two things that the empty
        // record must treat differently.
        f.bridge.publish(track(QStringLiteral("B"), coverB));
        f.takeCalls();
        // A default record has an empty title, which counts as no track.
        f.bridge.publish({});
        QCOMPARE(f.takeCalls(), (QStringList{QStringLiteral("clear"), QStringLiteral("state 3")}));
        QCOMPARE(f.platform.downloader.inFlight(), QStringList());
        f.bridge.publish(track(QStringLiteral("A"), coverA));
        QCOMPARE(f.takeCalls(),
                 (QStringList{withCover(QStringLiteral("A"), coverA), QStringLiteral("state 1")}));
        // The two downloads are A's first and B's cancelled one. A's return is served from the
        // cache and adds no third.
        QCOMPARE(f.platform.downloader.downloads.size(), std::size_t(2));
    }

    void aCoverThatNeverArrivesIsTriedAgain()
    {
        // A failed download never completes; any change of the record tries again.
        Fixture f;
        f.start();
        f.bridge.publish(track(QStringLiteral("A"), coverA));
        // Only the playing flag differs. With no cover cached for the address, the old download is
        // cancelled and a new one begun, so two for the same address never run side by side.
        f.bridge.publish(track(QStringLiteral("A"), coverA, false));
        QVERIFY(f.platform.downloader.downloads.at(0)->cancelled);
        QCOMPARE(f.platform.downloader.inFlight(), QStringList{coverA.text});
        f.takeCalls();
        QVERIFY(f.platform.downloader.complete(1, sampleImage()));
        // The cover joins the current record: the state is the paused one, although the first
        // request was made while the track was playing.
        QCOMPARE(f.takeCalls(),
                 (QStringList{withCover(QStringLiteral("A"), coverA), QStringLiteral("state 2")}));
    }

    // Each row sets a record and a connection, then gives the expected status and the commands
    // sent. Play and pause both go out as togglePlay, and only when they would change the state:
    // pause while playing sends the toggle, pause while paused sends nothing and still succeeds.
    void remoteCommands_data()
    {
        QTest::addColumn<RemoteCommand>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<CommandStatus>("status");
        QTest::addColumn<QStringList>("sent");
        const QString t = QStringLiteral("A");
        const QStringList toggle{QStringLiteral("togglePlay")};
        const auto ok = CommandStatus::success;
        const auto none = CommandStatus::noActionableNowPlayingItem;
        QTest::addRow("play/pause while playing")
            << RemoteCommand::togglePlayPause << t << true << true << ok << toggle;
        QTest::addRow("play/pause while paused")
            << RemoteCommand::togglePlayPause << t << false << true << ok << toggle;
        QTest::addRow("play while paused")
            << RemoteCommand::play << t << false << true << ok << toggle;
        QTest::addRow("play while playing")
            << RemoteCommand::play << t << true << true << ok << QStringList();
        QTest::addRow("pause while playing")
            << RemoteCommand::pause << t << true << true << ok << toggle;
        QTest::addRow("pause while paused")
            << RemoteCommand::pause << t << false << true << ok << QStringList();
        QTest::addRow("next") << RemoteCommand::nextTrack << t << true << true << ok
                              << QStringList{QStringLiteral("next")};
        QTest::addRow("previous") << RemoteCommand::previousTrack << t << false << true << ok
                                  << QStringList{QStringLiteral("previous")};
        // A title without a connection still answers success. The keys judge the record alone, and
        // the bridge drops the command when it has no connection.
        QTest::addRow("play/pause, no active app")
            << RemoteCommand::togglePlayPause << t << true << false << ok << QStringList();
        QTest::addRow("next, no active app")
            << RemoteCommand::nextTrack << t << true << false << ok << QStringList();
        // The title is decisive here: a record marked as playing but without a title has nothing
        // to act on, and nothing is sent.
        QTest::addRow("play/pause, no title")
            << RemoteCommand::togglePlayPause << QString() << true << true << none << QStringList();
        QTest::addRow("play, no title")
            << RemoteCommand::play << QString() << false << true << none << QStringList();
        QTest::addRow("pause, no title")
            << RemoteCommand::pause << QString() << true << true << none << QStringList();
        QTest::addRow("previous, no title")
            << RemoteCommand::previousTrack << QString() << true << true << none << QStringList();
    }

    void remoteCommands()
    {
        QFETCH(RemoteCommand, command);
        QFETCH(QString, title);
        QFETCH(bool, playing);
        QFETCH(bool, connected);
        QFETCH(CommandStatus, status);
        QFETCH(QStringList, sent);
        Fixture f;
        f.start();
        // The record is set directly, without posting a change. The status can be right only if
        // the handler asks the bridge for its record when the command arrives.
        f.bridge.track = track(title, std::nullopt, playing);
        f.bridge.hasActiveConnection = connected;
        QCOMPARE(f.platform.nowPlaying.send(command), status);
        QCOMPARE(f.bridge.sent, sent);
    }

    void nothingRunsOnceTheObjectIsGone()
    {
        Fixture f;
        f.start();
        f.bridge.publish(track(QStringLiteral("A"), coverA));
        // Held in a variable of its own so that its completion can still be called after the keys
        // are gone.
        const auto download = f.platform.downloader.downloads.at(0);
        f.keys.reset();
        // The bridge still holds a titled record, so a handler left in place would answer success.
        // The failure shows that destruction took the handlers away.
        QCOMPARE(f.platform.nowPlaying.send(RemoteCommand::togglePlayPause),
                 CommandStatus::commandFailed);
        QCOMPARE(f.platform.nowPlaying.send(RemoteCommand::nextTrack),
                 CommandStatus::commandFailed);
        QVERIFY(download->cancelled);
        // Empties the log first, so that calls made up to and during destruction do not count in
        // the check below.
        f.takeCalls();
        // A platform that delivered anyway would find nobody to tell.
        download->completion(Cover{sampleImage(), Artwork{}});
        f.bridge.publish(track(QStringLiteral("B")));
        // Covers both late arrivals: neither the completed cover nor the newly posted record
        // reaches the player.
        QCOMPARE(f.takeCalls(), QStringList());
        QVERIFY(f.bridge.sent.isEmpty());
        QVERIFY(f.platform.artworkStore.kept.isEmpty());
    }
};

TARVEL_TEST_MAIN(MediaKeysTest)
#include "tst_mediakeys.moc"

/*
 * Drives the MPRIS player service over a session bus and checks what other programs see and can
 * do. A test sets track information and playback state on a service with its own connection,
 * settle() lets the queued announcement go out, and playerctl or a client on a second connection
 * reads the result. Commands travel the other way, from playerctl over the bus to handlers that
 * the test has added. The tests share one bus and one base name, so a player must leave the bus
 * before the next test starts. The last test runs with no bus at all and calls the service
 * directly.
 */
#include "harness/Doubles.h"
#include "harness/MprisClient.h"
#include "harness/TestMain.h"
#include "platform/mpris/MprisService.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QSignalSpy>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// MPRIS splits a player into two interfaces, one for the application and one for playback, and
// their properties are fetched separately.
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Each call builds a new but equal value with no cover, which lets the tests check that equal
// information counts as the same track.
NowPlayingInfo sampleInfo(const QString& title = QStringLiteral("Blue in Green"))
{
    NowPlayingInfo info;
    info.title = title;
    info.artist = QStringLiteral("Miles Davis");
    info.album = QStringLiteral("Kind of Blue");
    return info;
}

/// A player on a connection of its own, so that each test starts from a fresh bus name.
struct Player
{
    // Qt keeps connections by name and hands back the existing one when a name is used again, so
    // two players alive at once need different names.
    explicit Player(const QString& name = QStringLiteral("player"))
        : connectionName(name),
          service(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
    }
    // This body runs before the members are destroyed, so the service still holds its connection
    // here. Dropping the name from Qt's list lets the connection close when the service goes, and
    // the bus then frees the player's name for the next test.
    ~Player() { QDBusConnection::disconnectFromBus(connectionName); }
    QString connectionName;
    MprisService service;
};

// Lets queued announcements reach the bus.
void settle()
{
    // Handles the events that are already queued and does not wait for later ones. A test that
    // needs something from another process has to wait for it in another way.
    QCoreApplication::processEvents();
}

} // namespace

class MprisTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // When this fails, Qt Test runs none of the test functions, so a missing bus gives one clear
    // message and not a row of puzzling failures.
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
                 "needs the private session bus that ctest starts (dbus-run-session with "
                 "TARVEL_TEST_PRIVATE_BUS=1)");
    }

    void fixedPropertiesBeforeAnyTrack()
    {
        Player player;
        MprisClient client(QStringLiteral("client"));
        // Nothing shows on the bus until the player is first used.
        QCOMPARE(player.service.serviceName(), QString());
        // Asks the bus itself, so the check does not rest on what the service says about its own
        // name.
        QVERIFY(!client.connection.interface()
                     ->isServiceRegistered(MprisService::baseServiceName)
                     .value());
        // Claims the name without any track, so that the defaults below can be read.
        player.service.appearOnBus();
        QCOMPARE(player.service.serviceName(), MprisService::baseServiceName);
        const QVariantMap root = client.properties(MprisService::baseServiceName, rootInterface);
        QCOMPARE(root.value(QStringLiteral("Identity")).toString(), QStringLiteral("Tarvel"));
        QCOMPARE(root.value(QStringLiteral("DesktopEntry")).toString(),
                 QStringLiteral("app.tarvel.Tarvel"));
        QCOMPARE(root.value(QStringLiteral("CanQuit")).toBool(), false);
        QCOMPARE(root.value(QStringLiteral("CanRaise")).toBool(), false);
        QCOMPARE(root.value(QStringLiteral("HasTrackList")).toBool(), false);
        QCOMPARE(root.value(QStringLiteral("SupportedUriSchemes")).toStringList(), QStringList());
        QCOMPARE(root.value(QStringLiteral("SupportedMimeTypes")).toStringList(), QStringList());

        const QVariantMap p = client.properties(MprisService::baseServiceName, playerInterface);
        QCOMPARE(p.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
        const QVariantMap metadata = p.value(QStringLiteral("Metadata")).toMap();
        // Without a track the metadata is not empty: it holds the track id alone, set to the value
        // that means no track.
        QCOMPARE(metadata.keys(), QStringList{QStringLiteral("mpris:trackid")});
        QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                 MprisService::noTrackId);
        // These follow the track and are false without one, whereas CanControl just below is true
        // even now.
        for (const char* name : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious", "CanSeek"})
            QVERIFY2(!p.value(QString::fromLatin1(name)).toBool(), name);
        QCOMPARE(p.value(QStringLiteral("CanControl")).toBool(), true);
        QCOMPARE(p.value(QStringLiteral("Rate")).toDouble(), 1.0);
        QCOMPARE(p.value(QStringLiteral("Position")).toLongLong(), 0);
    }

    void playerctlReadsTheTrack()
    {
        Player player;
        // The dash and the curly quotes are outside ASCII, so the title also shows that text
        // passes through the bus and playerctl unharmed.
        NowPlayingInfo info = sampleInfo(QStringLiteral("Flamenco Sketches – “take 2”"));
        // The space in the file name must come out as %20 in the URL that is checked below.
        info.artwork =
            Artwork{QUrl::fromLocalFile(QStringLiteral("/tmp/covers/a b.png")), QSize(4, 4)};
        // No call of appearOnBus() is needed: setting information is a first use and brings the
        // player onto the bus.
        player.service.setNowPlayingInfo(info);
        player.service.setPlaybackState(PlaybackState::playing);
        settle();

        QCOMPARE(runPlayerctl({QStringLiteral("status")}).output, QStringLiteral("Playing"));
        QCOMPARE(runPlayerctl({QStringLiteral("metadata"), QStringLiteral("title")}).output,
                 info.title);
        QCOMPARE(runPlayerctl({QStringLiteral("metadata"), QStringLiteral("artist")}).output,
                 info.artist);
        QCOMPARE(runPlayerctl({QStringLiteral("metadata"), QStringLiteral("album")}).output,
                 info.album);
        QCOMPARE(runPlayerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")}).output,
                 QStringLiteral("file:///tmp/covers/a%20b.png"));
        // With no key given, playerctl prints the whole metadata, which must hold the id computed
        // for this same information.
        const ClientRun all = runPlayerctl({QStringLiteral("metadata")});
        QCOMPARE(all.exitCode, 0);
        QVERIFY2(all.output.contains(MprisService::trackIdFor(info).path()),
                 qPrintable(all.output));

        player.service.setPlaybackState(PlaybackState::paused);
        settle();
        QCOMPARE(runPlayerctl({QStringLiteral("status")}).output, QStringLiteral("Paused"));

        // Clearing the information removes the title altogether, so playerctl prints nothing for
        // it.
        player.service.setNowPlayingInfo(std::nullopt);
        player.service.setPlaybackState(PlaybackState::stopped);
        settle();
        QCOMPARE(runPlayerctl({QStringLiteral("status")}).output, QStringLiteral("Stopped"));
        QCOMPARE(runPlayerctl({QStringLiteral("metadata"), QStringLiteral("title")}).output,
                 QString());
    }

    void playerctlCommandsReachTheHandlers_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("expected");
        QTest::addRow("play-pause")
            << QStringLiteral("play-pause") << QStringLiteral("togglePlayPause");
        QTest::addRow("play") << QStringLiteral("play") << QStringLiteral("play");
        QTest::addRow("pause") << QStringLiteral("pause") << QStringLiteral("pause");
        QTest::addRow("next") << QStringLiteral("next") << QStringLiteral("nextTrack");
        QTest::addRow("previous") << QStringLiteral("previous") << QStringLiteral("previousTrack");
        // There is no stop among the commands handled below, so a stop from outside arrives as a
        // pause.
        QTest::addRow("stop pauses") << QStringLiteral("stop") << QStringLiteral("pause");
    }

    void playerctlCommandsReachTheHandlers()
    {
        QFETCH(QString, verb);
        QFETCH(QString, expected);
        Player player;
        QStringList received;
        // Pairs each command with the name its handler records; the expected column uses the same
        // names.
        const std::pair<RemoteCommand, QString> commands[] = {
            {RemoteCommand::togglePlayPause, QStringLiteral("togglePlayPause")},
            {RemoteCommand::play, QStringLiteral("play")},
            {RemoteCommand::pause, QStringLiteral("pause")},
            {RemoteCommand::nextTrack, QStringLiteral("nextTrack")},
            {RemoteCommand::previousTrack, QStringLiteral("previousTrack")},
        };
        for (const auto& [command, name] : commands) {
            // The name is copied into the handler because the loop variable is gone when the
            // command arrives. The list is taken by reference, as the test reads it later.
            player.service.addHandler(command, [&received, name = name] {
                received.append(name);
                return CommandStatus::success;
            });
        }
        // The controls are off while there is no track, so one is set before any command is sent.
        player.service.setNowPlayingInfo(sampleInfo());
        // Every row starts from paused, so the pause row also shows that a command is passed on
        // even when the state already matches.
        player.service.setPlaybackState(PlaybackState::paused);
        settle();

        const ClientRun run = runPlayerctl({verb});
        QCOMPARE(run.exitCode, 0);
        // playerctl does not wait for an answer: the call may arrive after it has ended.
        if (expected.isEmpty()) {
            // A round trip of our own comes after playerctl's call on the bus.
            MprisClient client(QStringLiteral("client"));
            client.properties(MprisService::baseServiceName, playerInterface);
            QCOMPARE(received, QStringList());
        } else {
            // Keeps the event loop running until the list holds just the expected name, for at
            // most five seconds.
            QTRY_COMPARE_WITH_TIMEOUT(received, QStringList{expected}, 5000);
        }
    }

    // Tarvel can change neither: a Set is refused, never answered with a false success.
    void rateAndVolumeAreReadOnly_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<double>("value");
        QTest::addRow("Volume") << QStringLiteral("Volume") << 0.5;
        // Setting the value that the property already has is refused too; there is no exception
        // for a change that changes nothing.
        QTest::addRow("Volume at its value") << QStringLiteral("Volume") << 1.0;
        QTest::addRow("Rate") << QStringLiteral("Rate") << 2.0;
    }

    void rateAndVolumeAreReadOnly()
    {
        QFETCH(QString, property);
        QFETCH(double, value);
        Player player;
        player.service.setNowPlayingInfo(sampleInfo());
        player.service.setPlaybackState(PlaybackState::playing);
        settle();
        MprisClient client(QStringLiteral("client"));
        // Calls Set by hand to see the raw reply. The value is wrapped in QDBusVariant because the
        // method takes a variant; a bare double would give the call another signature.
        const QDBusMessage reply =
            client.call(MprisService::baseServiceName,
                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                        {playerInterface, property, QVariant::fromValue(QDBusVariant(value))});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"));
        // Reads the property back, since an error reply alone would not prove that the value
        // stayed at 1.0.
        QCOMPARE(client.properties(MprisService::baseServiceName, playerInterface)
                     .value(property)
                     .toDouble(),
                 1.0);
    }

    void playerctlIsToldTheVolumeIsFixed()
    {
        Player player;
        player.service.setNowPlayingInfo(sampleInfo());
        player.service.setPlaybackState(PlaybackState::playing);
        settle();
        // Tests the same refusal as a user meets it: playerctl must exit with a failure and pass
        // the reason on in its error output.
        const ClientRun set = runPlayerctl({QStringLiteral("volume"), QStringLiteral("0.5")});
        QVERIFY(set.exitCode != 0);
        QVERIFY2(set.errors.contains(QStringLiteral("read-only")), qPrintable(set.errors));
        // The six decimals are playerctl's way of printing 1.0.
        QCOMPARE(runPlayerctl({QStringLiteral("volume")}).output, QStringLiteral("1.000000"));
    }

    void changesAreAnnounced()
    {
        Player player;
        // The client has to be listening before the first change, as a signal sent earlier would
        // be lost to it.
        MprisClient client(QStringLiteral("client"));
        // Information and state set together arrive as one announcement.
        player.service.setNowPlayingInfo(sampleInfo());
        player.service.setPlaybackState(PlaybackState::playing);
        // The argument is the total number of announcements since the client was made, so it grows
        // from 1 to 4 in this test.
        QVERIFY(client.waitForChanges(1));
        QCOMPARE(client.changedInterfaces.constFirst(), playerInterface);
        // Nothing is listed as invalidated because the new values travel in the signal itself, and
        // listeners need not ask for them.
        QCOMPARE(client.invalidated.constFirst(), QStringList());
        QVariantMap first = client.changes.constFirst();
        QCOMPARE(first.value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Playing"));
        // The track switches these four on in the same announcement. CanSeek is left out of this
        // list.
        for (const char* name : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious"})
            QVERIFY2(first.value(QString::fromLatin1(name)).toBool(), name);
        const QVariantMap metadata = first.value(QStringLiteral("Metadata")).toMap();
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
                 QStringLiteral("Blue in Green"));
        // The artist is one string in the information but a list on the bus, as MPRIS wants it.
        QCOMPARE(metadata.value(QStringLiteral("xesam:artist")).toStringList(),
                 QStringList{QStringLiteral("Miles Davis")});
        QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(),
                 QStringLiteral("Kind of Blue"));
        QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>(),
                 MprisService::trackIdFor(sampleInfo()));
        // With no cover the key is left out, not sent as an empty URL.
        QVERIFY(!metadata.contains(QStringLiteral("mpris:artUrl")));

        // The same information again announces nothing; a pause announces the status alone.
        player.service.setNowPlayingInfo(sampleInfo());
        // Run before the pause, so that an announcement caused by the repeated information would
        // go out alone as number 2. The keys checked below would then differ from the single
        // PlaybackStatus.
        settle();
        player.service.setPlaybackState(PlaybackState::paused);
        // The state differs from the last one announced, so only that property is sent; the
        // metadata and the controls stay as the client knows them.
        QVERIFY(client.waitForChanges(2));
        QCOMPARE(client.changes.at(1).keys(), QStringList{QStringLiteral("PlaybackStatus")});
        QCOMPARE(client.changes.at(1).value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Paused"));

        // A cover arriving changes the metadata only.
        NowPlayingInfo withCover = sampleInfo();
        withCover.artwork = Artwork{QUrl::fromLocalFile(QStringLiteral("/tmp/c.png")), QSize(2, 2)};
        player.service.setNowPlayingInfo(withCover);
        QVERIFY(client.waitForChanges(3));
        // The state and the controls are unchanged, so the cover must not bring them along.
        QCOMPARE(client.changes.at(2).keys(), QStringList{QStringLiteral("Metadata")});
        QCOMPARE(client.changes.at(2)
                     .value(QStringLiteral("Metadata"))
                     .toMap()
                     .value(QStringLiteral("mpris:artUrl")),
                 QVariant(QStringLiteral("file:///tmp/c.png")));

        // Clearing leaves the no-track id and takes the controls away.
        player.service.setNowPlayingInfo(std::nullopt);
        // Set in the same turn as the clearing above, so both arrive in the fourth announcement
        // and not in two.
        player.service.setPlaybackState(PlaybackState::stopped);
        QVERIFY(client.waitForChanges(4));
        const QVariantMap cleared = client.changes.at(3);
        QCOMPARE(cleared.value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Stopped"));
        QCOMPARE(cleared.value(QStringLiteral("CanPlay")).toBool(), false);
        QCOMPARE(cleared.value(QStringLiteral("CanGoNext")).toBool(), false);
        QCOMPARE(cleared.value(QStringLiteral("Metadata")).toMap().keys(),
                 QStringList{QStringLiteral("mpris:trackid")});
        // A final count: an extra announcement that had slipped in during the test would make this
        // more than four.
        QCOMPARE(client.changes.size(), 4);
    }

    void trackIdsAreStableObjectPaths()
    {
        // The id is computed from the information alone, without a service or a bus.
        const QDBusObjectPath id = MprisService::trackIdFor(sampleInfo());
        // A second, equal value gives the same id, so it does not depend on a counter or on the
        // object's address.
        QCOMPARE(MprisService::trackIdFor(sampleInfo()), id);
        QVERIFY(id.path().startsWith(QStringLiteral("/app/tarvel/track/")));
        QVERIFY(MprisService::trackIdFor(sampleInfo(QStringLiteral("So What"))) != id);
        // The texts are kept apart: moving a letter from one field to the next is another track.
        NowPlayingInfo a = sampleInfo(), b = sampleInfo();
        // Joined without a separator, both tracks would read "abc" and get the same id.
        a.title = QStringLiteral("ab");
        a.artist = QStringLiteral("c");
        b.title = QStringLiteral("a");
        b.artist = QStringLiteral("bc");
        QVERIFY(MprisService::trackIdFor(a) != MprisService::trackIdFor(b));
        // The cover is no part of the track's identity.
        NowPlayingInfo withCover = sampleInfo();
        withCover.artwork = Artwork{QUrl(QStringLiteral("file:///x.png")), {}};
        // A cover that arrives late therefore does not look like a new track to clients.
        QCOMPARE(MprisService::trackIdFor(withCover), id);
    }

    void aTakenNameGetsAnInstanceSuffix()
    {
        // Two connections in one process stand in for two running copies of the program. Their
        // names differ, or both players would share one connection and never compete.
        Player first(QStringLiteral("first"));
        Player second(QStringLiteral("second"));
        // The order decides who gets the plain name: the second one to ask finds it taken.
        first.service.appearOnBus();
        second.service.appearOnBus();
        QCOMPARE(first.service.serviceName(), MprisService::baseServiceName);
        // The suffix is built from the process id: with id 4321 the name ends in ".instance4321".
        QCOMPARE(second.service.serviceName(),
                 MprisService::baseServiceName + QStringLiteral(".instance") +
                     QString::number(QCoreApplication::applicationPid()));
        second.service.setNowPlayingInfo(sampleInfo(QStringLiteral("Second")));
        second.service.setPlaybackState(PlaybackState::playing);
        settle();
        // playerctl lists players without the common MPRIS prefix, so the name to look for starts
        // at "tarvel". The output is split so that a whole line has to match.
        const ClientRun run = runClient(QStringLiteral("playerctl"), {QStringLiteral("-l")});
        QVERIFY2(
            run.output.split(u'\n').contains(QStringLiteral("tarvel.instance") +
                                             QString::number(QCoreApplication::applicationPid())),
            qPrintable(run.output));
    }

    void withoutABusItLogsOnceAndRunsOn()
    {
        TempHome home;
        LogCapture log;
        const QString name = QStringLiteral("nobus");
        {
            // No socket exists at this path in the fresh home, so the connection fails and the
            // service starts with one that is not connected.
            MprisService service(QDBusConnection::connectToBus(
                QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"), name));
            // Creating the service logs nothing; the missing bus is reported on first use.
            QCOMPARE(log.lines, QStringList());
            service.setNowPlayingInfo(sampleInfo());
            service.setPlaybackState(PlaybackState::playing);
            bool ran = false;
            service.addHandler(RemoteCommand::play, [&ran] {
                ran = true;
                return CommandStatus::success;
            });
            // Called directly, since no bus can deliver the command. The handler's effect is
            // checked after settle(), so it may also run from the queue.
            service.Play();
            settle();
            QVERIFY(ran);
            // The state is still kept without a bus, only the name stays empty.
            QCOMPARE(service.playbackStatus(), QStringLiteral("Playing"));
            QCOMPARE(service.serviceName(), QString());
        }
        // Done after the block, so the service is already gone and anything it logged while being
        // destroyed is counted below.
        QDBusConnection::disconnectFromBus(name);
        // Two setters and a command all ran without a bus, yet the message must appear once.
        QCOMPARE(log.lines.size(), 1);
        // Only the start is compared, because the reason after the colon comes from the failed
        // connection and can vary.
        QVERIFY2(log.lines.constFirst().startsWith(QStringLiteral(
                     "[Tarvel] No D-Bus session bus, so media keys and Now Playing are off: ")),
                 qPrintable(log.lines.constFirst()));
    }
};

TARVEL_TEST_MAIN(MprisTest)
#include "tst_mpris.moc"

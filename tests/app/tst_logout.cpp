// The program as a session ends: the session bus and Tarvel are told to stop at the same
// moment, as every logout does, with and without a tray and a Qobuz window.
#include "harness/Program.h"
#include "harness/ProgramHome.h"
#include "harness/TestMain.h"
#include "harness/TrayHost.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using namespace tarvel::test;

namespace {

// Runs several sessions side by side, signals each Tarvel and, in most rows, its bus at nearly the
// same moment, and expects each Tarvel to exit normally with code 0. A session is built in a fixed
// order: the bus, then the tray on it, then Tarvel, and last the Qobuz socket, whose folder Tarvel
// has to create first. Signals go out only after all sessions show what they should. This counter
// gives each session's bus connection a name of its own.
int sessionsMade = 0;

/// One user's session: a bus of its own, Tarvel in a home of its own, and, if asked for,
/// a tray and a Qobuz window (a loader's socket that sends a playing track).
struct Session
{
    // Declared first and so destroyed last, after the members whose processes and sockets use the
    // folder.
    QTemporaryDir root{QDir::tempPath() + QStringLiteral("/tst_logout-XXXXXX")};
    QProcess bus;
    QString address;
    // Qt keeps connections by name, and connecting again under a name in use would return the
    // older connection, to another session's bus.
    QString connectionName = QStringLiteral("logout-%1").arg(++sessionsMade);
    // Not connected until startBus assigns the real connection.
    QDBusConnection connection{QString()};
    std::unique_ptr<FakeStatusNotifierWatcher> tray;
    Program tarvel;
    std::unique_ptr<QLocalServer> loader;
    std::unique_ptr<QLocalSocket> window;

    QString sockets() const
    {
        return root.path() + QStringLiteral("/Library/Application Support/Tarvel/sockets");
    }
    bool startBus()
    {
        // With --nofork the daemon stays the direct child, so the process id kept by QProcess is
        // the one to signal. The address comes as a line on standard output.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        // Waits for a whole line. If the daemon ends or stays silent for ten seconds, the address
        // is empty and the connection fails, which startBus reports as false.
        while (!bus.canReadLine() && bus.waitForReadyRead(10000)) {
        }
        address = QString::fromUtf8(bus.readLine()).trimmed();
        connection = QDBusConnection::connectToBus(address, connectionName);
        return connection.isConnected();
    }
    void startTarvel()
    {
        prepareProgramHome(root.path());
        QProcessEnvironment env;
        for (const auto& [name, value] : homeVariables(root.path()))
            env.insert(QString::fromLatin1(name), QFile::decodeName(value));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        tarvel.start(env);
    }
    // The name is made of Tarvel's process id and a number, for example
    // org.kde.StatusNotifierItem-4321-2, so it can only be asked for after startTarvel.
    QString itemName(int number)
    {
        return QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
            .arg(tarvel.process().processId())
            .arg(number);
    }
    // interface() is null without a connection, so startBus must have succeeded.
    bool owned(const QString& name) { return connection.interface()->isServiceRegistered(name); }
    // Any player counts, since the bus is private to this session.
    bool playerOnBus()
    {
        const QStringList names = connection.interface()->registeredServiceNames().value();
        for (const QString& name : names)
            if (name.startsWith(u"org.mpris.MediaPlayer2."))
                return true;
        return false;
    }
    void play()
    {
        const QJsonObject record{{QStringLiteral("type"), QStringLiteral("nowPlaying")},
                                 {QStringLiteral("title"), QStringLiteral("So What")},
                                 {QStringLiteral("artist"), QStringLiteral("Miles Davis")},
                                 {QStringLiteral("playing"), true}};
        // Compact JSON contains no line breaks, so the one added here ends the record. The flush
        // hands it to the socket without waiting for the event loop.
        window->write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        window->flush();
    }
    // The tray goes first because it was made on the connection; then the handle held here is
    // dropped and the name released. The bus is killed only if it still runs, as it does in the
    // rows that leave it alone.
    ~Session()
    {
        tray.reset();
        connection = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(connectionName);
        if (bus.state() != QProcess::NotRunning) {
            bus.kill();
            bus.waitForFinished(5000);
        }
    }
};

} // namespace

class LogoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tarvelExitsCleanlyWhateverTheBusDoes_data()
    {
        QTest::addColumn<bool>("withTray");
        QTest::addColumn<bool>("withQobuz");
        QTest::addColumn<int>("signal");
        // What the bus is sent at the same moment, if anything.
        QTest::addColumn<int>("busSignal");
        QTest::addColumn<int>("sessions");
        // Logouts: seven sessions at a time of each kind, 56 in all.
        for (const bool tray : {true, false})
            for (const bool qobuz : {true, false})
                for (const int signal : {SIGTERM, SIGINT})
                    QTest::addRow("logout, %s, %s, %s", tray ? "tray" : "no tray",
                                  qobuz ? "Qobuz playing" : "no Qobuz",
                                  signal == SIGTERM ? "SIGTERM" : "SIGINT")
                        << tray << qobuz << signal << int(SIGTERM) << 7;
        // The bus gone at once, without a word.
        QTest::addRow("bus killed, tray") << true << true << int(SIGTERM) << int(SIGKILL) << 3;
        QTest::addRow("bus killed, no tray") << false << true << int(SIGTERM) << int(SIGKILL) << 3;
        // Told to stop while the bus goes on.
        QTest::addRow("SIGTERM alone") << true << true << int(SIGTERM) << 0 << 2;
        QTest::addRow("SIGINT alone") << true << true << int(SIGINT) << 0 << 2;
    }
    void tarvelExitsCleanlyWhateverTheBusDoes()
    {
        QFETCH(bool, withTray);
        QFETCH(bool, withQobuz);
        QFETCH(int, signal);
        QFETCH(int, busSignal);
        QFETCH(int, sessions);
        // Held by pointer because a Session cannot be copied or moved. A failed check returns
        // early, and the vector then cleans up the sessions made so far.
        std::vector<std::unique_ptr<Session>> all;
        for (int n = 0; n < sessions; ++n) {
            auto session = std::make_unique<Session>();
            QVERIFY(session->root.isValid());
            QVERIFY(session->startBus());
            if (withTray) {
                // On the bus before Tarvel starts, so that Tarvel finds a tray from the beginning.
                session->tray = std::make_unique<FakeStatusNotifierWatcher>(session->connection);
                QVERIFY(session->tray->registered());
            }
            session->startTarvel();
            all.push_back(std::move(session));
        }
        // A loop of its own, so that all the Tarvel processes start up in parallel instead of one
        // after another.
        for (const auto& session : all) {
            if (withQobuz) {
                QTRY_VERIFY_WITH_TIMEOUT(QDir(session->sockets()).exists(), 20000);
                session->loader = std::make_unique<QLocalServer>();
                // The test plays the server and Tarvel connects to it; listening needs the folder
                // awaited above.
                QVERIFY(session->loader->listen(session->sockets() + QStringLiteral("/Qobuz.sock")));
                QTRY_VERIFY_WITH_TIMEOUT(session->loader->hasPendingConnections(), 20000);
                // The socket is a child of its server, so it must be deleted first. It is, because
                // window is declared after loader.
                session->window.reset(session->loader->nextPendingConnection());
                session->play();
            }
        }
        // Up and showing what plays: the player on the bus, the items published and, with
        // a tray, registered with it.
        for (const auto& session : all) {
            QTRY_VERIFY_WITH_TIMEOUT(session->playerOnBus(), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(session->owned(session->itemName(2)), 20000);
            if (withQobuz)
                QTRY_VERIFY_WITH_TIMEOUT(session->owned(session->itemName(1)), 20000);
            // Item 2 is expected in each session and item 1 only with Qobuz, hence two
            // registrations or one.
            if (withTray)
                QTRY_COMPARE_WITH_TIMEOUT(session->tray->registrations.size(),
                                          withQobuz ? 2 : 1, 20000);
        }
        // Nothing is awaited between the two signals, so the program and its bus shut down in a
        // race.
        for (const auto& session : all) {
            ::kill(pid_t(session->tarvel.process().processId()), signal);
            if (busSignal != 0)
                ::kill(pid_t(session->bus.processId()), busSignal);
        }
        for (const auto& session : all) {
            QProcess& tarvel = session->tarvel.process();
            QVERIFY2(tarvel.waitForFinished(20000), "Tarvel did not end");
            // After a crash on Unix, QProcess gives the signal's number as the exit code, which is
            // how the message can name it.
            QVERIFY2(tarvel.exitStatus() == QProcess::NormalExit,
                     qPrintable(QStringLiteral("Tarvel died of signal %1:\n%2")
                                    .arg(tarvel.exitCode())
                                    .arg(session->tarvel.errorOutput())));
            QCOMPARE(tarvel.exitCode(), 0);
        }
    }
};

TARVEL_TEST_MAIN(LogoutTest)
#include "tst_logout.moc"

/*
 * Checks how the application starts, keeps to one instance per home folder and ends on a signal.
 * Two tests build an AppDelegate in this process on a TestPlatform and read its members and the
 * calls recorded by the fakes. The others run programs as children and judge them by log lines and
 * exit status. A child takes its environment from this process, so a temporary home and its
 * install have to exist before start(), and a test waits for "Patched Qobuz" before it signals the
 * program or starts a second one beside it.
 */
#include "../bridge/Peer.h"
#include "harness/TestMain.h"
#include "app/AppDelegate.h"
#include "bridge/QobuzBridge.h"
#include "media/MediaKeys.h"
#include "harness/Program.h"
#include "harness/QobuzFixture.h"
#include "harness/TestPlatform.h"
#include "patcher/Patcher.h"
#include "platform/linux/ProcessControl.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;

class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void delegateBuildsThePatcherFirst()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        AppDelegate delegate(t.platform());
        QVERIFY(!delegate.patcher);
        QVERIFY(!delegate.bridge);
        // The status is read straight after this call, without a turn of the event loop in
        // between, so the first patch has to be done by the time it returns.
        delegate.applicationDidFinishLaunching();
        QVERIFY(delegate.patcher);
        QVERIFY(delegate.bridge);
        QCOMPARE(delegate.patcher->statuses.at(app.bundleID), Patcher::Status::patched());
    }

    void mediaKeysSeeTheFirstRecordOfAnAppAlreadyRunning()
    {
        TestPlatform t;
        Peer qobuz(t.home.supportFolder() + QStringLiteral("/sockets/Qobuz.sock"));
        AppDelegate delegate(t.platform());
        delegate.applicationDidFinishLaunching();
        QVERIFY(delegate.mediaKeys);
        // Nothing has been heard yet: no information, stopped.
        QCOMPARE(t.nowPlaying.calls,
                 (QStringList{QStringLiteral("clear"), QStringLiteral("state 3")}));
        QCOMPARE(t.nowPlaying.registrations.size(), 5u);
        qobuz.write(R"({"type":"nowPlaying","title":"So What","playing":true})"
                    "\n");
        // mid(2) leaves out the two calls made at launch; the record comes in through the event
        // loop, hence the retries.
        QTRY_COMPARE(t.nowPlaying.calls.mid(2),
                     (QStringList{QStringLiteral("info So What"), QStringLiteral("state 1")}));
    }

    void programPatchesAndEndsOnSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addRow("SIGTERM") << SIGTERM;
        QTest::addRow("SIGINT") << SIGINT;
    }

    void programPatchesAndEndsOnSignal()
    {
        QFETCH(int, signal);
        TempHome home;
        const QobuzApp app = makeInstall({.folder = home.applications()});
        Program program;
        QElapsedTimer elapsed;
        elapsed.start();
        program.start();
        QVERIFY2(program.waitForLog(QStringLiteral("[Tarvel] Patched Qobuz")), qPrintable(program.errorOutput()));
        qInfo("patched %lld ms after start", elapsed.elapsed());
        QVERIFY(isPatched(QString::fromUtf8(readBytes(pagePath(app)))));
        ::kill(pid_t(program.process().processId()), signal);
        QVERIFY(program.process().waitForFinished(10000));
        // A normal exit means the program handled the signal and returned by itself; a signal left
        // to its default action would show as CrashExit.
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
    }

    // Nothing that keeps the event loop busy keeps the program from ending on the signal.
    void endsOnSignalWhileTheEventLoopIsBusy_data() { programPatchesAndEndsOnSignal_data(); }

    void endsOnSignalWhileTheEventLoopIsBusy()
    {
        QFETCH(int, signal);
        QProcess busy;
        busy.start(QStringLiteral(TARVEL_BUSY_PROGRAM), {});
        // The output shows that the program has begun its busy work, so the signal cannot arrive
        // too early to test that case. Here the process does die of the signal: QProcess then
        // reports CrashExit and gives the signal's number as the exit code, 15 for SIGTERM.
        QVERIFY(busy.waitForReadyRead(10000));
        QCOMPARE(busy.readAllStandardOutput(), QByteArray("busy\n"));
        ::kill(pid_t(busy.processId()), signal);
        QVERIFY(busy.waitForFinished(10000));
        QCOMPARE(busy.exitStatus(), QProcess::CrashExit);
        QCOMPARE(busy.exitCode(), signal);
        QVERIFY(busy.readAllStandardError().contains("Still busy after the signal to end"));
    }

    // The lock is the user's and the home folder's, whatever the rest of the environment says.
    void secondInstanceStepsAside_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value"); // relative to the home folder; "-": unset
        QTest::addRow("same environment") << QString() << QString();
        QTest::addRow("another runtime folder")
            << QStringLiteral("XDG_RUNTIME_DIR") << QStringLiteral("/other-runtime");
        QTest::addRow("no runtime folder")
            << QStringLiteral("XDG_RUNTIME_DIR") << QStringLiteral("-");
        QTest::addRow("home through a link") << QStringLiteral("HOME") << QStringLiteral("/link");
    }

    void secondInstanceStepsAside()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        TempHome home;
        makeInstall({.folder = home.applications()});
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/other-runtime")));
        // The link lies in the home folder and points back to it, so the path with /link at its
        // end is another spelling of the same home.
        QVERIFY(QFile::link(home.path(), home.path() + QStringLiteral("/link")));
        Program first;
        first.start();
        QVERIFY(first.waitForLog(QStringLiteral("[Tarvel] Patched Qobuz")));
        QProcessEnvironment changed;
        // The changes passed to start() can set a variable but not remove it, so it is removed
        // here. The first program has its own copy of the environment and notices nothing.
        if (value == QStringLiteral("-"))
            qunsetenv(qPrintable(variable)); // start() takes the environment of this process
        else if (!variable.isEmpty())
            changed.insert(variable, home.path() + value);
        Program second;
        second.start(changed);
        QVERIFY(second.process().waitForFinished(10000));
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(
            second.errorOutput().contains(QStringLiteral("[Tarvel] Tarvel is already running")),
            qPrintable(second.errorOutput()));
        QCOMPARE(first.terminate(), 0);
    }

    void anotherHomeRunsBeside()
    {
        TempHome home;
        makeInstall({.folder = home.applications()});
        Program first;
        first.start();
        QVERIFY(first.waitForLog(QStringLiteral("[Tarvel] Patched Qobuz")));
        // Has to come after first.start(): made earlier, it would give both programs the same
        // home, and the second would step aside.
        TempHome other; // the environment points here now
        makeInstall({.folder = other.applications()});
        Program second;
        second.start();
        QVERIFY2(second.waitForLog(QStringLiteral("[Tarvel] Patched Qobuz")),
                 qPrintable(second.errorOutput()));
        QCOMPARE(second.terminate(), 0);
        QCOMPARE(first.terminate(), 0);
    }

    // Anyone may take an abstract socket name; another user's holding it stops no Tarvel.
    void anotherUsersSquatterIsNoTarvel()
    {
        if (::getuid() != 0)
            QSKIP("needs root to start a process as another user");
        TempHome home;
        makeInstall({.folder = home.applications()});
        const QByteArray name = singleInstanceLockName(QStringLiteral("app.tarvel.Tarvel"));
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t squatter = ::fork();
        if (squatter == 0) {
            // Only system calls here: the child of a Qt program must not touch Qt.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(1);
            // The group was given up before the user, because a process that is no longer root may
            // not change its group.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // An abstract name starts with a zero byte, which the zeroed sun_path already has, so
            // the name goes in from the second byte. The length covers that byte and the name and
            // no more: trailing zeros would be part of the name and make it a different one.
            std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
            const auto length =
                socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
                ::listen(fd, 4) != 0)
                ::_exit(1);
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        const auto cleanup = qScopeGuard([&] {
            ::kill(squatter, SIGKILL);
            ::waitpid(squatter, nullptr, 0);
            ::close(ready[0]);
        });
        char byte = 0;
        // The byte comes after listen(), so the name is held from here on. The parent has closed
        // its own writing end, so a child that gave up makes read() return 0 and the check fails
        // instead of hanging.
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        Program program;
        program.start();
        QVERIFY2(program.waitForLog(QStringLiteral("[Tarvel] Patched Qobuz")),
                 qPrintable(program.errorOutput()));
        QVERIFY(program.errorOutput().contains(QStringLiteral(
            "[Tarvel] Another user holds Tarvel's single-instance lock; running without it")));
        QCOMPARE(program.terminate(), 0);
    }
};

TARVEL_GUI_TEST_MAIN(StartupTest)
#include "tst_startup.moc"

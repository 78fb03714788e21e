#include "../bridge/Peer.h"
#include "harness/TestMain.h"
#include "app/AppDelegate.h"
#include "bridge/QobuzBridge.h"
#include "media/MediaKeys.h"
#include "harness/Program.h"
#include "harness/QobuzFixture.h"
#include "harness/TestPlatform.h"
#include "patcher/Patcher.h"

#include <QElapsedTimer>
#include <csignal>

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
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
    }

    void secondInstanceStepsAside()
    {
        TempHome home;
        makeInstall({.folder = home.applications()});
        Program first;
        first.start();
        QVERIFY(first.waitForLog(QStringLiteral("[Tarvel] Patched Qobuz")));
        Program second;
        second.start();
        QVERIFY(second.process().waitForFinished(10000));
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY(second.errorOutput().contains(QStringLiteral("[Tarvel] Tarvel is already running")));
        QCOMPARE(first.terminate(), 0);
    }
};

TARVEL_GUI_TEST_MAIN(StartupTest)
#include "tst_startup.moc"

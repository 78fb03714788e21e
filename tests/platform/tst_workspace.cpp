// The Linux workspace with real processes: launches noticed by polling /proc on the test's
// clock, quits through pidfds, applications started in their own session and reaped.
#include "harness/TestMain.h"
#include "harness/Doubles.h"
#include "harness/Processes.h"
#include "harness/QobuzFixture.h"
#include "harness/TempHome.h"
#include "platform/linux/ProcRunningApps.h"
#include "platform/workspace/ProcWorkspace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <cstring>
#include <csignal>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace tarvel;
using namespace tarvel::test;
using namespace std::chrono_literals;

namespace {

/// Records what a workspace announces.
struct EventLog {
    explicit EventLog(Workspace& workspace) : m_workspace(workspace)
    {
        for (auto kind : {AppEvent::Kind::launched, AppEvent::Kind::terminated})
            m_tokens.push_back(workspace.addObserver(kind, [this](const AppEvent& e) { events.append(e); }));
    }
    ~EventLog()
    {
        for (auto token : m_tokens)
            m_workspace.removeObserver(token);
    }
    QList<AppEvent> of(AppEvent::Kind kind) const
    {
        QList<AppEvent> result;
        for (const AppEvent& e : events) {
            if (e.kind == kind)
                result.append(e);
        }
        return result;
    }
    QList<AppEvent> events;

private:
    Workspace& m_workspace;
    std::vector<Workspace::Token> m_tokens;
};

QobuzApp fakeInstall(const TempHome& home, const QString& name = QStringLiteral("Qobuz"),
                     const QString& id = QStringLiteral("com.qobuz.desktop"))
{
    return makeInstall({.folder = home.applications(), .name = name, .bundleID = id,
                        .executable = fakeAppPath()});
}

/// Opens the install and waits until the process has become the app.
pid_t openAndWait(ProcWorkspace& workspace, const QobuzApp& app)
{
    const QList<pid_t> before = processesInsideBundle(app.url);
    workspace.openApplication(app.url);
    const QList<pid_t> after = processesInsideBundle(app.url);
    for (pid_t pid : after) {
        if (!before.contains(pid))
            return pid;
    }
    return 0;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

/// A private X server for one test, set as DISPLAY while it lives.
struct PrivateDisplay {
    PrivateDisplay()
    {
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server.waitForStarted())
            return;
        while (!server.canReadLine() && server.waitForReadyRead(5000)) {
        }
        const QByteArray number = server.readLine().trimmed();
        if (number.isEmpty())
            return;
        name = ':' + number;
        previous = qgetenv("DISPLAY");
        qputenv("DISPLAY", name);
    }
    ~PrivateDisplay()
    {
        if (!name.isEmpty())
            qputenv("DISPLAY", previous);
        server.terminate();
        server.waitForFinished();
    }
    QProcess server;
    QByteArray name;
    QByteArray previous;
};

} // namespace

class WorkspaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void applicationIdentifier_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("isApp");
        QTest::addRow("main executable") << QStringLiteral("Qobuz.app/Contents/MacOS/Qobuz") << true;
        QTest::addRow("replaced since it started")
            << QStringLiteral("Qobuz.app/Contents/MacOS/Qobuz (deleted)") << true;
        QTest::addRow("helper deeper in the bundle")
            << QStringLiteral("Qobuz.app/Contents/Frameworks/helper") << false;
        QTest::addRow("not a bundle") << QStringLiteral("Qobuz/Contents/MacOS/Qobuz") << false;
        QTest::addRow("plain program") << QStringLiteral("bin/sleep") << false;
    }

    void applicationIdentifier()
    {
        QFETCH(QString, relative);
        QFETCH(bool, isApp);
        TempHome home;
        makeInstall({.folder = home.applications()});
        const auto id = applicationIdentifierOf(home.applications() + u'/' + relative);
        QCOMPARE(id.has_value(), isApp);
        if (isApp)
            QCOMPARE(*id, QStringLiteral("com.qobuz.desktop"));
        // A bundle without an identifier is still an application, one without a name.
        QFile::remove(home.applications() + QStringLiteral("/Qobuz.app/Contents/Info.plist"));
        QCOMPARE(applicationIdentifierOf(home.applications() + QStringLiteral("/Qobuz.app/Contents/MacOS/Qobuz")),
                 std::optional<QString>(QString()));
    }

    void refusesExecutableNames_data()
    {
        QTest::addColumn<QVariant>("executable");
        QTest::addColumn<QString>("line");
        const QString notPlain = QStringLiteral("[Tarvel] Cannot open Qobuz: CFBundleExecutable \u201c%1\u201d "
                                                "is not a plain file name in Contents/MacOS");
        const QString none = QStringLiteral("[Tarvel] Cannot open Qobuz: its Info.plist names no CFBundleExecutable");
        QTest::addRow("parent folder") << QVariant(QStringLiteral("../../../../bin/sh"))
                                       << notPlain.arg(QStringLiteral("../../../../bin/sh"));
        QTest::addRow("absolute path") << QVariant(QStringLiteral("/bin/sh")) << notPlain.arg(QStringLiteral("/bin/sh"));
        QTest::addRow("dot dot") << QVariant(QStringLiteral("..")) << notPlain.arg(QStringLiteral(".."));
        QTest::addRow("empty") << QVariant(QString()) << none;
        QTest::addRow("not text") << QVariant(7) << none;
    }

    void refusesExecutableNames()
    {
        QFETCH(QVariant, executable);
        QFETCH(QString, line);
        TempHome home;
        ManualClock clock;
        ProcWorkspace workspace(clock, {home.applications()});
        const QobuzApp app = makeInstall({.folder = home.applications(),
                                          .extraInfo = {{QStringLiteral("CFBundleExecutable"), executable}},
                                          .executable = fakeAppPath()});
        LogCapture log;
        workspace.openApplication(app.url);
        QCOMPARE(log.lines, QStringList{line});
        QCOMPARE(workspace.childCount(), 0);
        QVERIFY(processesInsideBundle(app.url).isEmpty());
    }

    void missingExecutableIsLogged()
    {
        TempHome home;
        ManualClock clock;
        ProcWorkspace workspace(clock, {home.applications()});
        const QobuzApp app = makeInstall({.folder = home.applications()});
        LogCapture log;
        workspace.openApplication(app.url);
        QCOMPARE(log.lines, QStringList{QStringLiteral("[Tarvel] Opening Qobuz failed: No such file or directory")});
        QCOMPARE(workspace.childCount(), 0);
        QCOMPARE(zombieChildren(), 0);
    }

    void opensDetachedInItsOwnSession()
    {
        TempHome home;
        ManualClock clock;
        ProcWorkspace workspace(clock, {home.applications()});
        const QobuzApp app = fakeInstall(home);
        const pid_t pid = openAndWait(workspace, app);
        QVERIFY(pid > 0);
        QCOMPARE(::getsid(pid), pid);
        // Nothing of Tarvel's is inherited: the standard descriptors lead nowhere, no others.
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        // (The dynamic loader of the new program opens its libraries for a moment.)
        QVERIFY(waitUntil([&] {
            return QDir(fds).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) ==
                   QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
        }, 2s));
        for (int fd = 0; fd < 3; ++fd)
            QCOMPARE(QFile::symLinkTarget(fds + u'/' + QString::number(fd)), QStringLiteral("/dev/null"));
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)), QStringLiteral("/"));
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)),
                 QDir(app.url).canonicalPath() + QStringLiteral("/Contents/MacOS/Qobuz"));
        ::kill(pid, SIGKILL);
        QTRY_COMPARE(workspace.childCount(), 0);
        QCOMPARE(zombieChildren(), 0);
    }

    void announcesLaunchesAndQuitsOfApplications()
    {
        TempHome home;
        ManualClock clock;
        ProcWorkspace workspace(clock, {home.applications()});
        const QobuzApp qobuz = fakeInstall(home);
        const QobuzApp other = fakeInstall(home, QStringLiteral("Other"), QStringLiteral("com.example.other"));
        // Running before anybody watched: its quit is announced, its launch was not.
        const pid_t early = openAndWait(workspace, qobuz);
        EventLog events(workspace);
        QCOMPARE(workspace.watchedCount(), 1);

        // A program outside any bundle is no application, nor is a bundle that is not installed.
        const QobuzApp downloaded = makeInstall({.folder = home.path() + QStringLiteral("/Downloads"),
                                                 .executable = fakeAppPath()});
        const pid_t notInstalled = openAndWait(workspace, downloaded);
        QVERIFY(notInstalled > 0);
        QProcess plain;
        plain.start(fakeAppPath(), {});
        QVERIFY(plain.waitForStarted());
        const pid_t late = openAndWait(workspace, qobuz);
        const pid_t stranger = openAndWait(workspace, other);
        QVERIFY(events.events.isEmpty()); // noticed by the next poll only
        clock.advance(1s);
        QCOMPARE(events.of(AppEvent::Kind::launched).size(), 2);
        QList<RunningApp> launched;
        for (const AppEvent& e : events.of(AppEvent::Kind::launched))
            launched.append(e.app);
        QVERIFY(launched.contains(RunningApp{late, qobuz.bundleID}));
        QVERIFY(launched.contains(RunningApp{stranger, other.bundleID}));
        // Each process is looked at once more in the next poll, and announced only once.
        clock.advance(3s);
        QCOMPARE(events.of(AppEvent::Kind::launched).size(), 2);

        plain.kill();
        QVERIFY(plain.waitForFinished());
        ::kill(notInstalled, SIGKILL);
        workspace.terminate({early, qobuz.bundleID});
        workspace.forceTerminate({stranger, other.bundleID});
        QTRY_COMPARE(events.of(AppEvent::Kind::terminated).size(), 2);
        QList<RunningApp> quit;
        for (const AppEvent& e : events.of(AppEvent::Kind::terminated))
            quit.append(e.app);
        QVERIFY(quit.contains(RunningApp{early, qobuz.bundleID}));
        QVERIFY(quit.contains(RunningApp{stranger, other.bundleID}));
        QVERIFY(isAlive(late));
        QCOMPARE(processesInsideBundle(qobuz.url), QList<pid_t>{late});
        workspace.terminate({late, qobuz.bundleID});
        QTRY_COMPARE(events.of(AppEvent::Kind::terminated).size(), 3);
        QTRY_COMPARE(workspace.childCount(), 0);
        QCOMPARE(workspace.watchedCount(), 0);
    }

    void processThatBecomesTheAppAfterAPollIsAnnounced()
    {
        // A launcher forks first and execs the app a moment later; a poll in between sees
        // the launcher's program under the new id.
        TempHome home;
        ManualClock clock;
        ProcWorkspace workspace(clock, {home.applications()});
        const QobuzApp app = fakeInstall(home);
        const QString exe = app.url + QStringLiteral("/Contents/MacOS/Qobuz");
        EventLog events(workspace);
        QProcess launcher;
        launcher.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read go; exec \"$0\""), exe});
        QVERIFY(launcher.waitForStarted());
        const pid_t pid = pid_t(launcher.processId());
        clock.advance(1s);
        QVERIFY(events.events.isEmpty());
        launcher.write("go\n");
        QVERIFY(waitUntil([&] { return processesInsideBundle(app.url) == QList<pid_t>{pid}; }));
        clock.advance(1s);
        QCOMPARE(events.of(AppEvent::Kind::launched).size(), 1);
        QCOMPARE(events.events.first().app, (RunningApp{pid, QStringLiteral("com.qobuz.desktop")}));
        launcher.kill();
        QVERIFY(launcher.waitForFinished());
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::terminated).size() == 1; }));
    }

    void forceTerminateEndsAnAppThatIgnoresTerminate()
    {
        TempHome home;
        ManualClock clock;
        ProcWorkspace workspace(clock, {home.applications()});
        const QobuzApp app = fakeInstall(home);
        writeBytes(app.url + QStringLiteral("/Contents/MacOS/ignore-sigterm"), {});
        EventLog events(workspace);
        const pid_t pid = openAndWait(workspace, app);
        QVERIFY(waitUntil([pid] { return ignoresSignal(pid, SIGTERM); }));
        clock.advance(1s);
        QCOMPARE(events.events.size(), 1);
        workspace.terminate({pid, app.bundleID});
        QTest::qWait(100);
        QVERIFY(isAlive(pid));
        QVERIFY(events.of(AppEvent::Kind::terminated).isEmpty());
        workspace.forceTerminate({pid, app.bundleID});
        QTRY_COMPARE(events.of(AppEvent::Kind::terminated).size(), 1);
        QTRY_COMPARE(workspace.childCount(), 0);
    }

    void activateAsksTheWindowManager()
    {
        PrivateDisplay display;
        if (display.name.isEmpty())
            QSKIP("no Xvfb here");
        TempHome home;
        ManualClock clock;
        ProcWorkspace workspace(clock, {home.applications()});
        const pid_t pid = openAndWait(workspace, fakeInstall(home));

        // The test plays the window manager: it keeps the window list and takes requests.
        xcb_connection_t* c = xcb_connect(display.name.constData(), nullptr);
        QVERIFY(!xcb_connection_has_error(c));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        QVERIFY(!xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)));
        xcb_window_t windows[2];
        for (xcb_window_t& w : windows) {
            w = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        const xcb_atom_t wmPid = internAtom(c, "_NET_WM_PID");
        const xcb_atom_t activeWindow = internAtom(c, "_NET_ACTIVE_WINDOW");
        const uint32_t otherPid = uint32_t(pid) + 1;
        const uint32_t appPid = uint32_t(pid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[0], wmPid, XCB_ATOM_CARDINAL, 32, 1, &otherPid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[1], wmPid, XCB_ATOM_CARDINAL, 32, 1, &appPid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, internAtom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                            32, 2, windows);
        xcb_flush(c);

        LogCapture log;
        workspace.activate({pid, QStringLiteral("com.qobuz.desktop")});
        QVERIFY(log.lines.isEmpty());
        bool asked = false;
        QVERIFY(waitUntil([&] {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                    asked = asked || (m->type == activeWindow && m->window == windows[1] && m->data.data32[0] == 2);
                }
                std::free(e);
            }
            return asked;
        }));

        // No window of that process: said so in the log.
        workspace.activate({pid + 2, QStringLiteral("com.qobuz.desktop")});
        QCOMPARE(log.lines,
                 QStringList{QStringLiteral("[Tarvel] Cannot bring com.qobuz.desktop to the front on this desktop")});
        xcb_disconnect(c);
        ::kill(pid, SIGKILL);
        QTRY_COMPARE(workspace.childCount(), 0);
    }

    void signalsNeverReachProcessGroups()
    {
        // Ids 0 and below address process groups or everything; they must do nothing.
        ManualClock clock;
        ProcWorkspace workspace(clock, {});
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGTERM, &ignore, &previous);
        workspace.terminate({0, QStringLiteral("com.qobuz.desktop")});
        workspace.terminate({-1, QStringLiteral("com.qobuz.desktop")});
        ::sigaction(SIGTERM, &previous, nullptr);
        QVERIFY(true);
    }

    void noZombiesNorLeakedDescriptors()
    {
        TempHome home;
        ManualClock clock;
        const QobuzApp app = fakeInstall(home);
        const int descriptors = openDescriptors();
        {
            ProcWorkspace workspace(clock, {home.applications()});
            EventLog events(workspace);
            for (int i = 1; i <= 200; ++i) {
                workspace.openApplication(app.url);
                clock.advance(1s);
                const QList<AppEvent> launched = events.of(AppEvent::Kind::launched);
                QCOMPARE(launched.size(), i);
                workspace.terminate(launched.last().app);
                QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::terminated).size() == i; }));
            }
            QTRY_COMPARE(workspace.childCount(), 0);
            QCOMPARE(workspace.watchedCount(), 0);
            QCOMPARE(zombieChildren(), 0);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(openDescriptors(), descriptors);
    }

    void pollsOnlyWhileObserved()
    {
        ManualClock clock;
        ProcWorkspace workspace(clock, {});
        QCOMPARE(clock.pendingCount(), 0);
        {
            EventLog events(workspace);
            clock.advance(1s);
        }
        // No observer left: the poll timer is gone and nothing is watched.
        QCOMPARE(workspace.watchedCount(), 0);
        clock.advance(5s);
    }
};

TARVEL_TEST_MAIN(WorkspaceTest)
#include "tst_workspace.moc"

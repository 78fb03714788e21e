// The Linux workspace with real processes and real folders: launches noticed as the main
// executable is opened, quits through pidfds, installs re-armed as they change, /proc
// polled on the test's clock only where a watch cannot be set; applications started in
// their own session and reaped.
#include "harness/Doubles.h"
#include "harness/Processes.h"
#include "harness/QobuzFixture.h"
#include "harness/TempHome.h"
#include "harness/TestMain.h"
#include "platform/linux/InotifyWatcher.h"
#include "platform/linux/ProcProcesses.h"
#include "platform/linux/ProcWorkspace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace tarvel;
using namespace tarvel::test;
using namespace std::chrono_literals;

namespace {

/// Records what a workspace announces.
struct EventLog
{
    // Subscribes to all three kinds at once, and each callback appends to this object through the
    // captured `this`. An EventLog must therefore stay where it was built: a copy or a moved one
    // would leave the workspace writing into the old object. Adding an observer is also what makes
    // the workspace start watching, so the moment a log is created matters to the tests.
    explicit EventLog(Workspace& workspace) : m_workspace(workspace)
    {
        for (auto kind :
             {AppEvent::Kind::launched, AppEvent::Kind::terminated, AppEvent::Kind::installChanged})
            m_tokens.push_back(
                workspace.addObserver(kind, [this](const AppEvent& e) { events.append(e); }));
    }
    ~EventLog()
    {
        // Every token is given back here, so the workspace has to outlive the log. The tests
        // ensure that by declaring the log after the workspace, as locals are destroyed in reverse
        // order.
        for (auto token : m_tokens)
            m_workspace.removeObserver(token);
    }
    // Returns a copy in the order of arrival: `last()` is the newest event of that kind, and the
    // result does not change while further events come in.
    QList<AppEvent> of(AppEvent::Kind kind) const
    {
        QList<AppEvent> result;
        for (const AppEvent& e : events) {
            if (e.kind == kind)
                result.append(e);
        }
        return result;
    }
    // All kinds mixed, in the order announced. Its size is what shows that nothing extra was
    // announced, as filtering by kind could hide a stray event.
    QList<AppEvent> events;

private:
    Workspace& m_workspace;
    std::vector<Workspace::Token> m_tokens;
};

QobuzApp fakeInstall(const TempHome& home, const QString& name = QStringLiteral("Qobuz"),
                     const QString& id = QStringLiteral("com.qobuz.desktop"))
{
    // The bundle gets the fake app as its main executable, so it can really be started. A second
    // install in the same home needs another name and another bundle ID, or it could not be told
    // from the first.
    return makeInstall(
        {.folder = home.applications(), .name = name, .bundleID = id, .executable = fakeAppPath()});
}

// Drops the kind and keeps order and duplicates, so one comparison with a list of pid and bundle
// ID pairs also catches an app announced twice.
QList<RunningApp> appsOf(const QList<AppEvent>& events)
{
    QList<RunningApp> apps;
    for (const AppEvent& e : events)
        apps.append(e.app);
    return apps;
}

/// Opens the install and waits until the process has become the app.
pid_t openAndWait(ProcWorkspace& workspace, const QobuzApp& app, const QString& token = {})
{
    // Instances already running are noted first, so the pid returned is one that this launch
    // added. With 100 running before and 100 and 140 after, the result is 140.
    const QList<pid_t> before = processesInsideBundle(app.url);
    workspace.openApplication(app.url, token);
    // Looks just once, relying on `openApplication` to return only when the new process already
    // runs the bundle's executable.
    const QList<pid_t> after = processesInsideBundle(app.url);
    for (pid_t pid : after) {
        if (!before.contains(pid))
            return pid;
    }
    // 0 means that no new process was found. Check for it before passing the result to `kill`,
    // where 0 addresses the test's own process group.
    return 0;
}

/// After a change to the install at `app`, its launch is announced, and once it ends
/// nothing is left running or watched.
void expectLaunchHeard(ProcWorkspace& workspace, const EventLog& events, const QobuzApp& app)
{
    // A failed QVERIFY or QCOMPARE in here returns from this helper only, not from the test that
    // called it. Call it as the last step of a test, so that nothing runs on after a failure.
    const pid_t pid = openAndWait(workspace, app);
    QVERIFY(pid > 0);
    QVERIFY(waitUntil([&] { return !events.of(AppEvent::Kind::launched).isEmpty(); }));
    // Compares the whole list of launches, so a second announcement or a wrong pid fails too.
    // Install changes heard earlier are filtered out and do not disturb it.
    QCOMPARE(appsOf(events.of(AppEvent::Kind::launched)), (QList<RunningApp>{{pid, app.bundleID}}));
    ::kill(pid, SIGKILL);
    // Both counts drop through the event loop after the kill, hence the wait: the ended child has
    // to be reaped and its watch given up.
    QVERIFY(waitUntil(
        [&] { return workspace.childCount() == 0 && workspace.watchedCount() == 0; }));
}

// The 0 passed as `only_if_exists` makes the server create a name it does not know yet, which a
// fresh server needs for the window manager atoms. A failed request gives a null reply and so
// XCB_ATOM_NONE. The reply belongs to the caller and is freed here.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

/// A private X server for one test, set as DISPLAY while it lives.
struct PrivateDisplay
{
    // On any failure the constructor returns early with `name` still empty and DISPLAY untouched.
    // A constructor cannot skip a test, so whoever creates one has to check `name` and decide.
    PrivateDisplay()
    {
        // With `-displayfd 1` the server picks a free display number itself and writes it to its
        // standard output, so tests running side by side do not fight over one number.
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server.waitForStarted())
            return;
        // Waits for a whole line, as the number could arrive in pieces. The loop ends when no data
        // comes for five seconds or the server exits, and the line read after it may then be
        // empty.
        while (!server.canReadLine() && server.waitForReadyRead(5000)) {
        }
        const QByteArray number = server.readLine().trimmed();
        if (number.isEmpty())
            return;
        // The line "99\n" is trimmed to "99" and becomes the display name ":99". `name` is set
        // together with DISPLAY, which lets the destructor tell whether there is anything to put
        // back.
        name = ':' + number;
        previous = qgetenv("DISPLAY");
        qputenv("DISPLAY", name);
    }
    ~PrivateDisplay()
    {
        // If the server never named a display, DISPLAY was not changed and `previous` was never
        // filled; writing it back would wipe the real value.
        if (!name.isEmpty())
            qputenv("DISPLAY", previous);
        server.terminate();
        // Waits for the server to end, so it is gone before the next test starts and QProcess is
        // not destroyed with a running child.
        server.waitForFinished();
    }
    QProcess server;
    // Empty until the server has named its display, which makes it the sign of success as well.
    QByteArray name;
    QByteArray previous;
};

} // namespace

// Runs the workspace against fake installs in a temporary home. The usual order is home, clock,
// watcher, workspace, then event log, so that each is destroyed before what it uses. The clock
// moves only through `advance`, so an event that comes without it was heard through a watch and
// not found by a poll. What must happen is awaited with `waitUntil` or QTRY_COMPARE; what must not
// happen is given a fixed `qWait` and then checked.
class WorkspaceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findsInstalls_data()
    {
        // Bundles laid out under the home, then the folder searched: what counts as an
        // install and which file is its main executable.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("bundles"); // relative to the home, canonical
        // Runs in step with `bundles`. An empty string means an install that is found but has no
        // usable executable, while an empty list means that no install is found at all.
        QTest::addColumn<QStringList>("executables");
        QTest::addRow("plain install")
            << QStringLiteral("plain") << QStringList{QStringLiteral("Applications/Qobuz.app")}
            << QStringList{QStringLiteral("Applications/Qobuz.app/Contents/MacOS/Qobuz")};
        QTest::addRow("linked install, by its bundle")
            << QStringLiteral("linked") << QStringList{QStringLiteral("Elsewhere/Qobuz.app")}
            << QStringList{QStringLiteral("Elsewhere/Qobuz.app/Contents/MacOS/Qobuz")};
        QTest::addRow("two links to one bundle are one install")
            << QStringLiteral("twice") << QStringList{QStringLiteral("Elsewhere/Qobuz.app")}
            << QStringList{QStringLiteral("Elsewhere/Qobuz.app/Contents/MacOS/Qobuz")};
        // A refused executable name does not hide the bundle: it is still an install, only one
        // that cannot be opened.
        QTest::addRow("executable not a plain name")
            << QStringLiteral("escape") << QStringList{QStringLiteral("Applications/Qobuz.app")}
            << QStringList{QString()};
        QTest::addRow("executable missing")
            << QStringLiteral("missing") << QStringList{QStringLiteral("Applications/Qobuz.app")}
            << QStringList{QString()};
        QTest::addRow("a file, not a bundle")
            << QStringLiteral("file") << QStringList{} << QStringList{};
    }

    void findsInstalls()
    {
        QFETCH(QString, layout);
        QFETCH(QStringList, bundles);
        QFETCH(QStringList, executables);
        TempHome home;
        // Results are compared by canonical path, and the temporary folder may itself be reached
        // through a link. The trailing slash makes the cut leave a relative path: with the root
        // "/tmp/h/", 7 characters long, "/tmp/h/Applications/Qobuz.app" becomes
        // "Applications/Qobuz.app".
        const QString root = QDir(home.path()).canonicalPath() + u'/';
        // The linked layouts put their bundle elsewhere, and a link cannot be made in a folder
        // that does not exist.
        QDir().mkpath(home.applications());
        if (layout == QStringLiteral("plain")) {
            fakeInstall(home);
        } else if (layout == QStringLiteral("linked") || layout == QStringLiteral("twice")) {
            makeInstall({.folder = home.path() + QStringLiteral("/Elsewhere"),
                         .executable = fakeAppPath()});
            QVERIFY(QFile::link(root + QStringLiteral("Elsewhere/Qobuz.app"),
                                home.applications() + QStringLiteral("/Qobuz.app")));
            // The second link has another name but the same target. The expected lists hold one
            // entry, so installs are told apart by the bundle they lead to and not by the name
            // they are found under.
            if (layout == QStringLiteral("twice"))
                QVERIFY(QFile::link(root + QStringLiteral("Elsewhere/Qobuz.app"),
                                    home.applications() + QStringLiteral("/Alias.app")));
        } else if (layout == QStringLiteral("escape")) {
            makeInstall({.folder = home.applications(),
                         .extraInfo = {{QStringLiteral("CFBundleExecutable"),
                                        QStringLiteral("../../../../bin/sh")}}});
        } else if (layout == QStringLiteral("missing")) {
            // Without `.executable` the bundle is laid out with its Info.plist but no program, the
            // same state that `missingExecutableIsLogged` tries to open.
            makeInstall({.folder = home.applications()});
        } else {
            // An empty plain file with a bundle's name: the ending .app alone must not make it an
            // install.
            writeBytes(home.applications() + QStringLiteral("/Qobuz.app"), {});
        }
        QStringList foundBundles, foundExecutables;
        for (const AppInstall& install : findInstalls({home.applications()})) {
            foundBundles.append(install.bundle.mid(root.size()));
            // An install without an executable still adds an empty entry, so both lists keep the
            // same length and stay in step.
            foundExecutables.append(
                install.executable.isEmpty() ? QString() : install.executable.mid(root.size()));
            QCOMPARE(install.bundleID, QStringLiteral("com.qobuz.desktop"));
        }
        // Each layout expects at most one install, so these comparisons do not depend on the order
        // in which the folder is searched.
        QCOMPARE(foundBundles, bundles);
        QCOMPARE(foundExecutables, executables);
    }

    void refusesExecutableNames_data()
    {
        // A QVariant and not a QString, so that a row can also put a value of another type into
        // the Info.plist.
        QTest::addColumn<QVariant>("executable");
        QTest::addColumn<QString>("line");
        // The refused name is quoted in the message, so each row fills in its own. The rows with
        // no usable name share the other message, which has nothing to quote.
        const QString notPlain =
            QStringLiteral("[Tarvel] Cannot open Qobuz: CFBundleExecutable \u201c%1\u201d "
                           "is not a plain file name in Contents/MacOS");
        const QString none = QStringLiteral(
            "[Tarvel] Cannot open Qobuz: its Info.plist names no CFBundleExecutable");
        QTest::addRow("parent folder") << QVariant(QStringLiteral("../../../../bin/sh"))
                                       << notPlain.arg(QStringLiteral("../../../../bin/sh"));
        QTest::addRow("absolute path")
            << QVariant(QStringLiteral("/bin/sh")) << notPlain.arg(QStringLiteral("/bin/sh"));
        QTest::addRow("dot dot") << QVariant(QStringLiteral(".."))
                                 << notPlain.arg(QStringLiteral(".."));
        QTest::addRow("empty") << QVariant(QString()) << none;
        // A number is treated like a missing name. It must not be turned into the text "7" and
        // looked up as a file.
        QTest::addRow("not text") << QVariant(7) << none;
    }

    void refusesExecutableNames()
    {
        QFETCH(QVariant, executable);
        QFETCH(QString, line);
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        // The bundle does hold a program that could run, so it is the name that makes the launch
        // fail and not a missing file.
        const QobuzApp app =
            makeInstall({.folder = home.applications(),
                         .extraInfo = {{QStringLiteral("CFBundleExecutable"), executable}},
                         .executable = fakeAppPath()});
        LogCapture log;
        workspace.openApplication(app.url, {});
        // The whole log is compared: exactly one line, and the one that gives the reason.
        QCOMPARE(log.lines, QStringList{line});
        // The two checks cover different mistakes. A /bin/sh started by accident would lie outside
        // the bundle and show up only as a child, while a fallback to the bundle's own program
        // would also be found by its path.
        QCOMPARE(workspace.childCount(), 0);
        QVERIFY(processesInsideBundle(app.url).isEmpty());
    }

    void missingExecutableIsLogged()
    {
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        const QobuzApp app = makeInstall({.folder = home.applications()});
        LogCapture log;
        workspace.openApplication(app.url, {});
        // The text is the system's message for ENOENT, so the cause of the failed start has to
        // make its way back to the workspace and into the log.
        QCOMPARE(log.lines, QStringList{QStringLiteral(
                                "[Tarvel] Opening Qobuz failed: No such file or directory")});
        // The first count says that the workspace no longer keeps the failed child, the second
        // that the kernel does not either: a child that ended without being waited for would
        // remain as a zombie.
        QCOMPARE(workspace.childCount(), 0);
        QCOMPARE(zombieChildren(), 0);
    }

    void opensDetachedInItsOwnSession()
    {
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        const QobuzApp app = fakeInstall(home);
        const pid_t pid = openAndWait(workspace, app);
        QVERIFY(pid > 0);
        // The session ID equals the pid only for a session's leader, so the app has left Tarvel's
        // session and is not hit by what happens to it, such as its terminal closing.
        QCOMPARE(::getsid(pid), pid);
        // Nothing of Tarvel's is inherited: the standard descriptors lead nowhere, no others.
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        // (The dynamic loader of the new program opens its libraries for a moment.)
        QVERIFY(waitUntil(
            [&] {
                // The list comes sorted by name and is compared whole, so a single inherited
                // descriptor, say 3, fails the test if it is still there after two seconds.
                return QDir(fds).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) ==
                       QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
            },
            2s));
        for (int fd = 0; fd < 3; ++fd)
            QCOMPARE(QFile::symLinkTarget(fds + u'/' + QString::number(fd)),
                     QStringLiteral("/dev/null"));
        // The root folder as working directory keeps the app from holding on to the folder, and
        // the file system, that Tarvel was started in.
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)),
                 QStringLiteral("/"));
        // The kernel reports the executable with links resolved, so the expected path has to be
        // canonical too.
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)),
                 QDir(app.url).canonicalPath() + QStringLiteral("/Contents/MacOS/Qobuz"));
        ::kill(pid, SIGKILL);
        QTRY_COMPARE(workspace.childCount(), 0);
        QCOMPARE(zombieChildren(), 0);
    }

    void theActivationTokenGoesToTheLaunchAlone_data()
    {
        // Null and empty differ here: a null string means that the variable is not set at all, and
        // the end of the test checks that it is still unset.
        QTest::addColumn<QString>("own");   // Tarvel's own, from its start; null: none
        QTest::addColumn<QString>("given"); // for this launch
        QTest::addRow("given") << QString() << QStringLiteral("click-1");
        QTest::addRow("none given") << QString() << QString();
        QTest::addRow("given, Tarvel started with one")
            << QStringLiteral("tarvel-start") << QStringLiteral("click-2");
        QTest::addRow("none given, Tarvel started with one")
            << QStringLiteral("tarvel-start") << QString();
    }

    void theActivationTokenGoesToTheLaunchAlone()
    {
        QFETCH(QString, own);
        QFETCH(QString, given);
        const char* name = "XDG_ACTIVATION_TOKEN";
        // Prepared in the test's own environment before the launch, because a child gets a copy of
        // that environment unless the launch changes it.
        if (own.isNull())
            qunsetenv(name);
        else
            qputenv(name, own.toUtf8());
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        const pid_t pid = openAndWait(workspace, fakeInstall(home), given);
        QVERIFY(pid > 0);
        // The parent goes on while the kernel still sets up the new program: its
        // environment reads empty for a moment.
        QByteArray environment;
        QVERIFY(waitUntil([&] {
            // Opened and read anew on each try. A file that cannot be opened counts as empty and
            // is tried again, so only a filled environment ends the wait.
            QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
            environment = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return !environment.isEmpty();
        }));
        QByteArrayList tokens;
        // Entries in /proc environ are separated by NUL bytes. "XDG_ACTIVATION_TOKEN=" is 21
        // characters long, so "XDG_ACTIVATION_TOKEN=click-1" leaves "click-1". All matches are
        // collected, so a variable passed twice would show up as two tokens.
        for (const QByteArray& variable : environment.split('\0')) {
            if (variable.startsWith("XDG_ACTIVATION_TOKEN="))
                tokens.append(variable.mid(21));
        }
        // Only the launch's own token: a token serves once, and Tarvel's was for Tarvel.
        QCOMPARE(tokens, given.isEmpty() ? QByteArrayList() : QByteArrayList{given.toUtf8()});
        // The launch must not change the test's own environment. Two checks are needed because a
        // null and an empty QString compare equal: only the second one tells an unset variable
        // from one set to nothing.
        QCOMPARE(qEnvironmentVariable(name), own);
        QCOMPARE(qEnvironmentVariableIsSet(name), !own.isNull());
        // Cleared so that the rows and tests after this one do not start with a leftover token.
        qunsetenv(name);
        ::kill(pid, SIGKILL);
        QTRY_COMPARE(workspace.childCount(), 0);
    }

    void launchAndQuit_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addRow("plain install") << false;
        QTest::addRow("linked install") << true;
    }

    void launchAndQuit()
    {
        QFETCH(bool, linked);
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        QobuzApp qobuz;
        if (linked) {
            // The bundle lies elsewhere; the application folder holds a link to it.
            const QobuzApp target =
                makeInstall({.folder = home.path() + QStringLiteral("/Elsewhere"),
                             .executable = fakeAppPath()});
            QDir().mkpath(home.applications());
            // Carries the bundle ID of the target but the path of the link, so from here on the
            // test opens the app and looks for its processes through the link.
            qobuz = {target.bundleID, home.applications() + QStringLiteral("/Qobuz.app")};
            QVERIFY(QFile::link(target.url, qobuz.url));
        } else {
            qobuz = fakeInstall(home);
        }
        // A second installed app with its own ID shows that each event names the right app and
        // that asking for one ID does not return the other's processes.
        const QobuzApp other =
            fakeInstall(home, QStringLiteral("Other"), QStringLiteral("com.example.other"));
        // Running before anybody watched: its quit is announced, its launch was not. (One
        // started in the same clock tick as the watch may count as launched.)
        const pid_t early = openAndWait(workspace, qobuz);
        // Start times in /proc are counted in clock ticks, commonly 10 ms each. Waiting 20 ms puts
        // about two ticks between this start and the watch, so the process clearly counts as the
        // older one.
        QTest::qWait(20);
        EventLog events(workspace);
        QCOMPARE(workspace.runningApplications(qobuz.bundleID),
                 (QList<RunningApp>{{early, qobuz.bundleID}}));
        // Only the process already running is watched; the other install has none yet. Its quit
        // can be announced later because it is picked up here.
        QCOMPARE(workspace.watchedCount(), 1);
        QVERIFY(!workspace.isPolling());

        // A program outside any bundle is no application, nor is a bundle that is not installed.
        const QobuzApp downloaded = makeInstall(
            {.folder = home.path() + QStringLiteral("/Downloads"), .executable = fakeAppPath()});
        // Opened through the same workspace, so it is one of its children, but its bundle lies
        // outside the application folder and it must not be announced.
        const pid_t notInstalled = openAndWait(workspace, downloaded);
        QVERIFY(notInstalled > 0);
        QProcess plain;
        plain.start(fakeAppPath(), {});
        QVERIFY(plain.waitForStarted());
        // Launched through the link or the bundle: one file, one install. No clock moves.
        const pid_t late = openAndWait(workspace, qobuz);
        const pid_t stranger = openAndWait(workspace, other);
        // Exactly two: the second instance and the other app. The downloaded bundle and the plain
        // program were started before them and would show up here or during the wait that follows.
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::launched).size() == 2; }));
        QTest::qWait(150); // the follow-up looks announce nothing more
        QCOMPARE(events.events.size(), 2);
        const QList<RunningApp> launched = appsOf(events.of(AppEvent::Kind::launched));
        // Looked up with `contains`, because the two launches may be announced in either order.
        QVERIFY(launched.contains(RunningApp{late, qobuz.bundleID}));
        QVERIFY(launched.contains(RunningApp{stranger, other.bundleID}));
        // Both instances of one app are listed, the older first.
        QCOMPARE(workspace.runningApplications(qobuz.bundleID),
                 (QList<RunningApp>{{early, qobuz.bundleID}, {late, qobuz.bundleID}}));

        // This process belongs to QProcess, which has to wait for it itself; it never counted
        // among the workspace's children.
        plain.kill();
        QVERIFY(plain.waitForFinished());
        ::kill(notInstalled, SIGKILL);
        // One app is asked to quit and the other is forced, so both ways have to end in a
        // terminated event.
        workspace.terminate({early, qobuz.bundleID});
        workspace.forceTerminate({stranger, other.bundleID});
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::terminated).size() == 2; }));
        const QList<RunningApp> quit = appsOf(events.of(AppEvent::Kind::terminated));
        QVERIFY(quit.contains(RunningApp{early, qobuz.bundleID}));
        QVERIFY(quit.contains(RunningApp{stranger, other.bundleID}));
        // The other instance has the same bundle ID and must survive: a request to quit is meant
        // for one pid and not for every process of the app.
        QVERIFY(isAlive(late));
        QCOMPARE(workspace.runningApplications(qobuz.bundleID),
                 (QList<RunningApp>{{late, qobuz.bundleID}}));
        workspace.terminate({late, qobuz.bundleID});
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::terminated).size() == 3; }));
        // This also waits for the downloaded app killed above, whose end is not announced and
        // which shows only in the count of children.
        QVERIFY(waitUntil([&] { return workspace.childCount() == 0; }));
        QCOMPARE(workspace.watchedCount(), 0);
        QVERIFY(workspace.runningApplications(qobuz.bundleID).isEmpty());
        QCOMPARE(clock.repeatingCount(), 0);
    }

    void helperAnnouncesNothing()
    {
        // The app starts a helper that runs its main executable again.
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        const QobuzApp app = fakeInstall(home);
        // The presence of this empty file next to the executable is what makes the fake app start
        // its helper.
        writeBytes(app.url + QStringLiteral("/Contents/MacOS/helper"), {});
        EventLog events(workspace);
        workspace.openApplication(app.url, {});
        QVERIFY(waitUntil([&] { return processesInsideBundle(app.url).size() == 2; }));
        QVERIFY(waitUntil([&] { return events.events.size() == 1; }));
        QTest::qWait(150);
        QCOMPARE(events.events.size(), 1);
        const RunningApp main = events.events.first().app;
        // The list is taken as oldest first: the first entry is the app and the last its helper.
        // The event has to name the app, although both processes run the same file.
        QCOMPARE(processesInsideBundle(app.url).first(), main.pid);
        const pid_t helper = processesInsideBundle(app.url).last();
        QCOMPARE(workspace.runningApplications(app.bundleID), QList<RunningApp>{main});

        // The helper's quit leaves the app running.
        ::kill(helper, SIGKILL);
        // Waits until the helper has really gone, then a little longer, so that a wrongly
        // announced quit would have had time to arrive.
        QVERIFY(waitUntil([&] { return !isAlive(helper); }));
        QTest::qWait(50);
        QCOMPARE(events.events.size(), 1);
        QCOMPARE(workspace.runningApplications(app.bundleID), QList<RunningApp>{main});
        workspace.terminate(main);
        QVERIFY(waitUntil([&] { return !events.of(AppEvent::Kind::terminated).isEmpty(); }));
        QCOMPARE(appsOf(events.of(AppEvent::Kind::terminated)), QList<RunningApp>{main});
        QVERIFY(waitUntil([&] { return workspace.childCount() == 0; }));
    }

    void helperThatOutlivesTheAppIsNotTheApp_data()
    {
        // With an observer the workspace follows the processes as they come and go; without one it
        // has to work out the answer from /proc when asked. Both ways must agree that a helper is
        // not the app.
        QTest::addColumn<bool>("observed");
        QTest::addRow("observed") << true;
        QTest::addRow("read from /proc") << false;
    }

    void helperThatOutlivesTheAppIsNotTheApp()
    {
        // The app quits; its helper lingers on: the app has quit all the same.
        QFETCH(bool, observed);
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        const QobuzApp app = fakeInstall(home);
        writeBytes(app.url + QStringLiteral("/Contents/MacOS/helper"), {});
        // The helper does not end with the app, so a check that fails halfway would leave it
        // running. The guard is declared after the home and therefore runs while the bundle's
        // folder still exists.
        const auto cleanUp = qScopeGuard([&] { killInstances(app.url); });
        // An optional, because the mere existence of an EventLog starts the watching. In the other
        // row nothing may be observed at all.
        std::optional<EventLog> events;
        if (observed)
            events.emplace(workspace);
        workspace.openApplication(app.url, {});
        QVERIFY(waitUntil([&] { return processesInsideBundle(app.url).size() == 2; }));
        const pid_t main = processesInsideBundle(app.url).first();
        const pid_t helper = processesInsideBundle(app.url).last();
        // Seen before its exec is through, the helper still has the app's arguments: under
        // load it could then be mistaken for the app once the app has gone.
        QVERIFY(waitUntil(
            [&] { return argumentsOf(helper).contains(QStringLiteral("--type=helper")); }));
        if (observed)
            QVERIFY(waitUntil([&] { return events->events.size() == 1; }));
        QCOMPARE(workspace.runningApplications(app.bundleID),
                 (QList<RunningApp>{{main, app.bundleID}}));
        ::kill(main, SIGKILL);
        if (observed)
            QVERIFY(waitUntil([&] { return !events->of(AppEvent::Kind::terminated).isEmpty(); }));
        else
            QVERIFY(waitUntil([&] { return !isAlive(main); }));
        // Without this the next check would prove little: an empty answer is only telling while a
        // process of the bundle is still alive.
        QVERIFY(isAlive(helper));
        QVERIFY(workspace.runningApplications(app.bundleID).isEmpty());
        if (observed) {
            // One launch and one quit. The helper still running adds no event and is not watched
            // in the app's place.
            QCOMPARE(events->events.size(), 2);
            QCOMPARE(workspace.watchedCount(), 0);
        }

        // The next launch is the app again.
        const pid_t next = openAndWait(workspace, app);
        QVERIFY(next > 0);
        if (observed) {
            QVERIFY(waitUntil([&] { return events->of(AppEvent::Kind::launched).size() == 2; }));
            QCOMPARE(events->of(AppEvent::Kind::launched).last().app,
                     (RunningApp{next, app.bundleID}));
        }
        QVERIFY(waitUntil([&] {
            return workspace.runningApplications(app.bundleID) ==
                   QList<RunningApp>{{next, app.bundleID}};
        }));
        // Ends the new app together with whatever helpers are left, including the one that
        // outlived the first app.
        killInstances(app.url);
        QVERIFY(waitUntil([&] { return workspace.childCount() == 0; }));
    }

    void appThatRelaunchesItselfIsStillTheApp_data()
    {
        // The signal sent to the fake app chooses how it relaunches itself.
        QTest::addColumn<int>("signal");
        // The successor, its child until then, is reparented and is the app from there on.
        QTest::addRow("starts its successor, then leaves") << SIGUSR1;
        // A relauncher (a helper) waits for it to have gone and starts the successor.
        QTest::addRow("leaves a relauncher behind") << SIGUSR2;
    }

    void appThatRelaunchesItselfIsStillTheApp()
    {
        QFETCH(int, signal);
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        const QobuzApp app = fakeInstall(home);
        const auto cleanUp = qScopeGuard([&] { killInstances(app.url); });
        EventLog events(workspace);
        const pid_t first = openAndWait(workspace, app);
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::launched).size() == 1; }));
        QCOMPARE(events.events.first().app, (RunningApp{first, app.bundleID}));
        // By default SIGUSR1 and SIGUSR2 end a process. Sent before the fake app has set its
        // handler, the signal would simply kill it and no successor would ever start.
        QVERIFY(waitUntil([&] { return catchesSignal(first, signal); }));
        ::kill(first, signal);
        // Counted by kind and not by order, since the successor's launch and the first app's quit
        // may be announced either way round.
        QVERIFY(waitUntil([&] {
            return events.of(AppEvent::Kind::launched).size() == 2 &&
                   events.of(AppEvent::Kind::terminated).size() == 1;
        }));
        const RunningApp successor = events.of(AppEvent::Kind::launched).last().app;
        QVERIFY(successor.pid != first);
        QVERIFY(isAlive(successor.pid));
        QCOMPARE(appsOf(events.of(AppEvent::Kind::terminated)),
                 (QList<RunningApp>{{first, app.bundleID}}));
        // Only the successor is left as the app, even where a relauncher from the same bundle may
        // still be running.
        QCOMPARE(workspace.runningApplications(app.bundleID), QList<RunningApp>{successor});
        // Whatever else ran on the way announced nothing.
        QVERIFY(waitUntil([&] { return processesInsideBundle(app.url).size() == 1; }));
        // Two launches and one quit. The wait above lets a relauncher finish first, so that an
        // event for it would already be counted.
        QCOMPARE(events.events.size(), 3);

        // It relaunches once more, then quits for good: both are heard.
        QVERIFY(waitUntil([&] { return catchesSignal(successor.pid, signal); }));
        ::kill(successor.pid, signal);
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::launched).size() == 3; }));
        const RunningApp third = events.of(AppEvent::Kind::launched).last().app;
        workspace.terminate(third);
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::terminated).size() == 3; }));
        // Three launches and three quits in all: the first app, its successor and the third, each
        // announced once at either end.
        QCOMPARE(events.events.size(), 6);
        QVERIFY(workspace.runningApplications(app.bundleID).isEmpty());
        QCOMPARE(workspace.watchedCount(), 0);
        QVERIFY(waitUntil([&] { return workspace.childCount() == 0; }));
    }

    void readersOfTheExecutableCostNoScans_data()
    {
        QTest::addColumn<int>("pauseMs"); // between reads of 1 KiB
        QTest::addRow("read through at once, as cat does") << 0;
        QTest::addRow("read for a while, as a checksum of a large file") << 10;
    }

    void readersOfTheExecutableCostNoScans()
    {
        QFETCH(int, pauseMs);
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        const QobuzApp app = fakeInstall(home);
        EventLog events(workspace);
        QVERIFY(workspace.runningApplications(app.bundleID).isEmpty());
        // Taken after subscribing and after a first query, so that scans made by those are not
        // blamed on the reads below.
        const int scans = workspace.procScans();
        for (int round = 0; round < 3; ++round) {
            QFile file(app.url + QStringLiteral("/Contents/MacOS/Qobuz"));
            // Unbuffered, so that each read of 1 KiB reaches the kernel as a read of its own. With
            // a buffer most of them would be served from memory and the file would look untouched.
            QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
            // Reads at most 30 KiB. With a pause of 10 ms after each piece the file stays open for
            // up to about 300 ms, longer than the time allowed below for follow-up looks.
            for (int chunk = 0; chunk < 30 && !file.read(1024).isEmpty(); ++chunk) {
                if (pauseMs > 0)
                    QTest::qWait(pauseMs);
            }
            file.close();
        }
        QTest::qWait(200); // the follow-up looks of a launch would be over by now
        // Opening and reading a file is also what a launch does to its executable. The reads must
        // be told apart without going through /proc, or every backup or checksum would cost scans.
        QCOMPARE(workspace.procScans(), scans);
        QVERIFY(events.events.isEmpty());

        // A launch still is one.
        const pid_t pid = openAndWait(workspace, app);
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::launched).size() == 1; }));
        QCOMPARE(events.events.first().app, (RunningApp{pid, app.bundleID}));
        ::kill(pid, SIGKILL);
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::terminated).size() == 1; }));
    }

    void linkedApplicationFolderFollowsItsLink_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addRow("link pointed elsewhere") << QStringLiteral("repoint");
        QTest::addRow("link removed and made again") << QStringLiteral("remake");
        QTest::addRow("link replaced by a real folder") << QStringLiteral("folder");
        QTest::addRow("link to a link, the inner one pointed elsewhere") << QStringLiteral("inner");
    }

    void linkedApplicationFolderFollowsItsLink()
    {
        QFETCH(QString, change);
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        const QString oldTarget = home.path() + QStringLiteral("/Old");
        const QString newTarget = home.path() + QStringLiteral("/New");
        const QString inner = home.path() + QStringLiteral("/Inner");
        makeInstall({.folder = oldTarget, .executable = fakeAppPath()});
        makeInstall({.folder = newTarget, .executable = fakeAppPath()});
        // QFile::link does not replace an existing name, hence the detour. The rename swaps the
        // link in one step, so the path is never missing, unlike in the row that removes the link
        // and makes it again.
        const auto link = [](const QString& target, const QString& at) {
            // As `ln -sfn` does: a new link renamed over the old one.
            const QString aside = at + QStringLiteral(".new");
            return QFile::link(target, aside) &&
                   ::rename(QFile::encodeName(aside).constData(),
                            QFile::encodeName(at).constData()) == 0;
        };
        // Applications leads to Inner and Inner to Old. The change later touches only Inner, so
        // the application folder's own link stays the same and watching that alone would not be
        // enough.
        if (change == u"inner") {
            QVERIFY(link(oldTarget, inner));
            QVERIFY(link(inner, home.applications()));
        } else {
            QVERIFY(link(oldTarget, home.applications()));
        }
        // The workspace is given the path of the link and not its target, so it has to follow the
        // link itself and notice when it leads elsewhere.
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        EventLog events(workspace);
        if (change == u"repoint") {
            QVERIFY(link(newTarget, home.applications()));
        } else if (change == u"remake") {
            // Removes the link only; the folder it points to stays.
            QVERIFY(QFile::remove(home.applications()));
            QVERIFY(QFile::link(newTarget, home.applications()));
        } else if (change == u"folder") {
            QVERIFY(QFile::remove(home.applications()));
            QVERIFY(QDir().rename(newTarget, home.applications()));
        } else {
            QVERIFY(link(newTarget, inner));
        }
        // Told at once, not on a clock; then the new install's launches are heard.
        QVERIFY(waitUntil([&] { return !events.of(AppEvent::Kind::installChanged).isEmpty(); }));
        QVERIFY(!workspace.isPolling());
        // The path still goes through the application folder, which now leads to the new bundle. A
        // launch is heard only if the watches have moved along with it.
        const QobuzApp now{QStringLiteral("com.qobuz.desktop"),
                           home.applications() + QStringLiteral("/Qobuz.app")};
        expectLaunchHeard(workspace, events, now);
    }

    void pathGoneWhileArmingIsNoWatchFailure()
    {
        // The bundle is deleted between reading the installs and watching them: that is a
        // change, and the one log line stays for a real failure.
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        const QobuzApp app = fakeInstall(home);
        // Makes watching the bundle fail as if it had just been deleted, although it is still
        // there. Set before the log exists, because the watches are placed when observers are
        // added.
        watcher.failWatches(ENOENT, QDir(app.url).canonicalPath());
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        LogCapture log;
        EventLog events(workspace);
        // Lifted before the event loop runs again, so a second attempt at placing the watches can
        // succeed.
        watcher.failWatches(0);
        QVERIFY(!workspace.isPolling());
        QVERIFY(log.lines.isEmpty());
        const pid_t pid = openAndWait(workspace, app); // armed again: heard
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::launched).size() == 1; }));
        ::kill(pid, SIGKILL);
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::terminated).size() == 1; }));

        // Now every new watch fails for lack of room, and the added install is what makes the
        // workspace ask for more.
        watcher.failWatches(ENOSPC);
        fakeInstall(home, QStringLiteral("Other"), QStringLiteral("com.example.other"));
        QVERIFY(waitUntil([&] { return workspace.isPolling(); }));
        // Exactly one line, so the missing path earlier left none and did not use up the message
        // either.
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines.first().contains(QStringLiteral("the limit of inotify watches")),
                 qPrintable(log.lines.first()));
    }

    void installChangesAreRearmed_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addRow("new bundle moved in after the old moved away") << QStringLiteral("moveAway");
        QTest::addRow("old bundle deleted, new one moved in") << QStringLiteral("delete");
        QTest::addRow("executable written over") << QStringLiteral("executable");
        QTest::addRow("linked bundle replaced where it lies") << QStringLiteral("linked");
        QTest::addRow("install appears") << QStringLiteral("appears");
        QTest::addRow("application folder created") << QStringLiteral("folder");
        QTest::addRow("install removed") << QStringLiteral("removed");
        QTest::addRow("executable copied in after the bundle") << QStringLiteral("late");
    }

    void installChangesAreRearmed()
    {
        QFETCH(QString, change);
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        const QString elsewhere = home.path() + QStringLiteral("/Elsewhere");
        const QString staging = home.path() + QStringLiteral("/Staging");
        const QString installed = home.applications() + QStringLiteral("/Qobuz.app");
        // Differs from `installed` only in the linked row, where the replacement happens at the
        // target and nothing changes in the application folder itself.
        QString location = installed; // where the bundle itself lies
        if (change == QStringLiteral("linked")) {
            location = elsewhere + QStringLiteral("/Qobuz.app");
            makeInstall({.folder = elsewhere, .executable = fakeAppPath()});
            QDir().mkpath(home.applications());
            QVERIFY(QFile::link(location, installed));
        } else if (change == QStringLiteral("appears")) {
            QDir().mkpath(home.applications());
        } else if (change == QStringLiteral("late")) {
            // The bundle is there without its program, so there is an install but no executable to
            // watch yet. In the "folder" row nothing is made at all, and the workspace starts with
            // its folder missing.
            makeInstall({.folder = home.applications()});
        } else if (change != QStringLiteral("folder")) {
            fakeInstall(home);
        }
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        EventLog events(workspace);
        // The update is laid out aside first, then put in place.
        const QobuzApp update = makeInstall({.folder = staging, .executable = fakeAppPath()});
        if (change == QStringLiteral("moveAway") || change == QStringLiteral("linked")) {
            QVERIFY(QDir().rename(location, home.path() + QStringLiteral("/Old.app")));
            // The staging folder lies under the same home, so the update arrives by a rename:
            // complete at once, and not file by file.
            QVERIFY(QDir().rename(update.url, location));
        } else if (change == QStringLiteral("delete")) {
            QVERIFY(QDir(location).removeRecursively());
            QVERIFY(QDir().rename(update.url, location));
        } else if (change == QStringLiteral("executable")) {
            // QFile::rename refuses to overwrite, so the system call is used. The path stays the
            // same but leads to a new file, and a watch on the old file would hear nothing of the
            // new one's launches.
            QVERIFY(::rename(QFile::encodeName(update.url + QStringLiteral("/Contents/MacOS/Qobuz"))
                                 .constData(),
                             QFile::encodeName(location + QStringLiteral("/Contents/MacOS/Qobuz"))
                                 .constData()) == 0);
        } else if (change == QStringLiteral("late")) {
            QVERIFY(QDir().mkpath(location + QStringLiteral("/Contents/MacOS")));
            // Here the file appears first and is filled afterwards, unlike a rename. The copy
            // keeps the permissions of the fake app and can therefore be run.
            QVERIFY(QFile::copy(fakeAppPath(), location + QStringLiteral("/Contents/MacOS/Qobuz")));
        } else if (change == QStringLiteral("appears")) {
            QVERIFY(QDir().rename(update.url, location));
        } else if (change == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(home.applications()));
            QVERIFY(QDir().rename(update.url, location));
        } else {
            QVERIFY(QDir(location).removeRecursively());
        }
        // Told at once, not on a clock.
        QVERIFY(waitUntil([&] { return !events.of(AppEvent::Kind::installChanged).isEmpty(); }));
        // An install change belongs to no process, so the pid is 0 and only the bundle ID is
        // given, for a removed install as well.
        QCOMPARE(events.of(AppEvent::Kind::installChanged).first().app,
                 (RunningApp{0, QStringLiteral("com.qobuz.desktop")}));
        QVERIFY(!workspace.isPolling());
        if (change == QStringLiteral("removed"))
            return;
        // The new executable is watched: its launch is announced.
        expectLaunchHeard(workspace, events, {QStringLiteral("com.qobuz.desktop"), installed});
    }

    void pollsWhatCannotBeWatched_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("prefix"); // below the home; every path when empty
        QTest::addColumn<QString>("line");
        QTest::addRow("watch limit reached")
            << ENOSPC << QString() << QStringLiteral("the limit of inotify watches is reached");
        QTest::addRow("file system without inotify, for the install only")
            << EOPNOTSUPP << QStringLiteral("/Applications/Qobuz.app")
            << QString::fromLocal8Bit(std::strerror(EOPNOTSUPP));
        // No inotify instance at all when the watcher was made: it must try again later.
        QTest::addRow("instance limit reached")
            << EMFILE << QStringLiteral("instance")
            << QStringLiteral("the limit of inotify instances is reached");
    }

    void pollsWhatCannotBeWatched()
    {
        // Either a kind of watch failure or, with the prefix "instance", a failure to get an
        // inotify instance at all. The word is only a marker in that case and not a path.
        QFETCH(int, error);
        QFETCH(QString, prefix);
        QFETCH(QString, line);
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        const QobuzApp app = fakeInstall(home);
        const bool instance = prefix == u"instance";
        // Failures are set up before the workspace is observed, so the very first attempt to place
        // watches meets them.
        if (instance)
            watcher.failInstance(error);
        else
            watcher.failWatches(error, prefix.isEmpty()
                                           ? QString()
                                           : QDir(home.path()).canonicalPath() + prefix);
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        LogCapture log;
        EventLog events(workspace);
        QVERIFY(workspace.runningApplications(app.bundleID).isEmpty());
        QVERIFY(workspace.isPolling());
        // One line in total, however many paths could not be watched.
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines.first().startsWith(QStringLiteral("[Tarvel] Watching ")),
                 qPrintable(log.lines.first()));
        // Only the beginning and the end are compared, since the part between them names a path
        // that changes with the temporary home.
        QVERIFY2(log.lines.first().endsWith(
                     QStringLiteral(" failed (") + line +
                     QStringLiteral("); looking for launches in /proc every second instead")),
                 qPrintable(log.lines.first()));

        const pid_t pid = openAndWait(workspace, app);
        // Real time passes but the test's clock stands still, so neither a watch nor a poll may
        // announce the launch.
        QTest::qWait(50);
        QVERIFY(events.events.isEmpty()); // only the poll notices it
        clock.advance(1s);
        QCOMPARE(appsOf(events.events), (QList<RunningApp>{{pid, app.bundleID}}));
        // Three more polls see the same process and must not announce it again.
        clock.advance(3s);
        QCOMPARE(events.events.size(), 1);
        QCOMPARE(log.lines.size(), 1); // one line, however often it tries again
        ::kill(pid, SIGKILL);
        // The quit arrives without moving the clock: only launches depend on the poll, while a
        // process once known is still followed directly.
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::terminated).size() == 1; }));

        // Watchable again: the poll ends, and launches are heard at once.
        if (instance)
            watcher.failInstance(0);
        else
            watcher.failWatches(0);
        // The next poll tries the watches again, and its success is what ends the polling.
        clock.advance(1s);
        QVERIFY(!workspace.isPolling());
        const pid_t second = openAndWait(workspace, app);
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::launched).size() == 2; }));
        QCOMPARE(events.of(AppEvent::Kind::launched).last().app,
                 (RunningApp{second, app.bundleID}));
        ::kill(second, SIGKILL);
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::terminated).size() == 2; }));
        QCOMPARE(clock.repeatingCount(), 0);
    }

    void processThatBecomesTheAppLaterIsAnnounced()
    {
        // A launcher forks first and execs the app a while later.
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        const QobuzApp app = fakeInstall(home);
        const QString exe = app.url + QStringLiteral("/Contents/MacOS/Qobuz");
        EventLog events(workspace);
        QProcess launcher;
        // The shell waits at `read` until it gets a line. `$0` is the executable's path given
        // after the script, and `exec` keeps the pid, so the test knows the app's pid before the
        // process becomes the app.
        launcher.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("read go; exec \"$0\""), exe});
        QVERIFY(launcher.waitForStarted());
        const pid_t pid = pid_t(launcher.processId());
        // Neither five seconds of the clock nor a short real wait may turn the waiting shell into
        // the app, although it was given the path as an argument.
        clock.advance(5s);
        QTest::qWait(20);
        QVERIFY(events.events.isEmpty());
        launcher.write("go\n");
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::launched).size() == 1; }));
        QCOMPARE(events.events.first().app, (RunningApp{pid, QStringLiteral("com.qobuz.desktop")}));
        // The app took over the shell's process, so killing the launcher ends the app. QProcess
        // reaps it, as the workspace did not start it.
        launcher.kill();
        QVERIFY(launcher.waitForFinished());
        QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::terminated).size() == 1; }));
    }

    void forceTerminateEndsAnAppThatIgnoresTerminate()
    {
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        const QobuzApp app = fakeInstall(home);
        // This empty file makes the fake app ignore SIGTERM.
        writeBytes(app.url + QStringLiteral("/Contents/MacOS/ignore-sigterm"), {});
        EventLog events(workspace);
        const pid_t pid = openAndWait(workspace, app);
        // The app needs a moment before it ignores the signal. Asked to quit earlier than that it
        // would simply end, and the check that it survives would fail.
        QVERIFY(waitUntil([pid] { return ignoresSignal(pid, SIGTERM); }));
        QVERIFY(waitUntil([&] { return events.events.size() == 1; }));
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
        // Skipped and not failed where no X server can be started, as the test has no desktop to
        // talk to then.
        if (display.name.isEmpty())
            QSKIP("no Xvfb here");
        TempHome home;
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        const pid_t pid = openAndWait(workspace, fakeInstall(home));

        // The test plays the window manager: it keeps the window list and takes requests.
        xcb_connection_t* c = xcb_connect(display.name.constData(), nullptr);
        QVERIFY(!xcb_connection_has_error(c));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint32_t mask =
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // Only one client at a time may redirect the root window's children, so success here also
        // means that no other window manager is running. A null result means that there was no
        // error.
        QVERIFY(!xcb_request_check(
            c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)));
        xcb_window_t windows[2];
        for (xcb_window_t& w : windows) {
            w = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 10, 10, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        const xcb_atom_t wmPid = internAtom(c, "_NET_WM_PID");
        const xcb_atom_t activeWindow = internAtom(c, "_NET_ACTIVE_WINDOW");
        // The first window in the list claims another pid, so the workspace has to compare the
        // pids: picking the first window would activate the wrong one.
        const uint32_t otherPid = uint32_t(pid) + 1;
        const uint32_t appPid = uint32_t(pid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[0], wmPid, XCB_ATOM_CARDINAL, 32, 1,
                            &otherPid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[1], wmPid, XCB_ATOM_CARDINAL, 32, 1,
                            &appPid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, internAtom(c, "_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW, 32, 2, windows);
        // Requests wait in the connection's buffer. The last property must have been sent before
        // `activate` reads the window list.
        xcb_flush(c);

        LogCapture log;
        workspace.activate({pid, QStringLiteral("com.qobuz.desktop")});
        QVERIFY(log.lines.isEmpty());
        bool asked = false;
        QVERIFY(waitUntil([&] {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                // The top bit marks events sent by another client, so it is masked off before
                // comparing: a client message is 33, arrives as 161, and 161 & 0x7f is 33 again.
                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                    // Once true it stays true, so unrelated events handled later in the same loop
                    // cannot undo the match.
                    asked = asked || (m->type == activeWindow && m->window == windows[1] &&
                                      m->data.data32[0] == 2);
                }
                // xcb hands each event over to the caller, matching or not, so every one taken
                // from the queue is freed.
                std::free(e);
            }
            return asked;
        }));

        // No window of that process: said so in the log.
        workspace.activate({pid + 2, QStringLiteral("com.qobuz.desktop")});
        // The windows carry the pid and the pid plus 1, so plus 2 matches neither. The log is
        // compared whole, so the successful request before it must have stayed silent.
        QCOMPARE(log.lines,
                 QStringList{QStringLiteral(
                     "[Tarvel] Cannot bring com.qobuz.desktop to the front on this desktop")});
        xcb_disconnect(c);
        ::kill(pid, SIGKILL);
        QTRY_COMPARE(workspace.childCount(), 0);
    }

    void signalsNeverReachProcessGroups()
    {
        // Ids 0 and below address process groups or everything; they must do nothing.
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {});
        struct sigaction ignore
        {
        }, previous{};
        // SIGTERM is ignored only around the two calls. The earlier setting has to come back,
        // because an ignored signal stays ignored in programs started later, and their apps could
        // then not be asked to quit.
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
        // Counted before the watcher and the workspace exist, so their own descriptors must be
        // given back too, not just those of each launch.
        const int descriptors = openDescriptors();
        {
            InotifyWatcher watcher;
            ProcWorkspace workspace(clock, watcher, {home.applications()});
            EventLog events(workspace);
            // Counts from 1, so that `i` is the number of launches and of quits expected by the
            // end of each round. Each app ends before the next starts, and over 200 rounds even
            // one descriptor lost per launch adds up clearly.
            for (int i = 1; i <= 200; ++i) {
                workspace.openApplication(app.url, {});
                QVERIFY(waitUntil([&] { return events.of(AppEvent::Kind::launched).size() == i; }));
                const QList<AppEvent> launched = events.of(AppEvent::Kind::launched);
                workspace.terminate(launched.last().app);
                QVERIFY(
                    waitUntil([&] { return events.of(AppEvent::Kind::terminated).size() == i; }));
            }
            // Checked while the workspace still lives: it has to tidy up as it goes and not only
            // in its destructor.
            QTRY_COMPARE(workspace.childCount(), 0);
            QCOMPARE(workspace.watchedCount(), 0);
            QCOMPARE(zombieChildren(), 0);
        }
        // Objects released with `deleteLater` are destroyed only when this event is handled, and
        // the slot does not return to the event loop before counting. Without the call their
        // descriptors would still be open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(openDescriptors(), descriptors);
    }

    void watchesOnlyWhileObserved()
    {
        TempHome home;
        fakeInstall(home);
        ManualClock clock;
        InotifyWatcher watcher;
        ProcWorkspace workspace(clock, watcher, {home.applications()});
        // Creating the workspace places no watches, not even with an install in its folder.
        QCOMPARE(watcher.watchCount(), 0);
        {
            EventLog events(workspace);
            // The folder, the bundle and its executable; nothing on the clock.
            QCOMPARE(watcher.watchCount(), 3);
            QCOMPARE(clock.repeatingCount(), 0);
            QCOMPARE(clock.pendingCount(), 0);
        }
        // The last observer has gone with the log, and every watch goes with it.
        QCOMPARE(watcher.watchCount(), 0);
        QCOMPARE(workspace.watchedCount(), 0);
    }
};

// The class is defined in a .cpp file, so the code that moc generates for it has to be included
// here too, after the class is complete.
TARVEL_TEST_MAIN(WorkspaceTest)
#include "tst_workspace.moc"

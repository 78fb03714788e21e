// The first start under a fresh home: the login item before any alert, the welcome
// answered by script, and an uninstall afterwards that leaves nothing of Tarvel's behind
// but its entry in the Trash.
#include "app/AppDelegate.h"
#include "platform/tray/DBusMenuObject.h"
#include "platform/tray/StatusItem.h"
#include "ui/StatusItemController.h"
#include "harness/Program.h"
#include "harness/QobuzFixture.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "onboarding/Onboarding.h"
#include "patcher/Patcher.h"
#include "platform/linux/LinuxMainBundle.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/loginitem/XdgAutostartItem.h"
#include "platform/qt/JsonFileSettings.h"
#include "support/SupportFiles.h"
#include "uninstall/Uninstaller.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

using namespace tarvel;
using namespace tarvel::test;
using namespace std::chrono_literals;

namespace {

// The application identifier. The tests build the settings path, the cache folder and the
// autostart entry from it, and compare it with the identifier read from an installed bundle.
const QString tarvelID = QStringLiteral("app.tarvel.Tarvel");
const QString allSet =
    QStringLiteral("You\u2019re all set. Tarvel is in the menubar, showing the current track.");

// Lists files and folders, hidden ones and broken links included, relative to `root`. The result
// is sorted, so two listings can be compared whatever order the file system returns. The `+ 1`
// drops the slash after the root, so "/h/a/b" under "/h" becomes "a/b"; `root` must therefore not
// end in a slash.
QStringList everythingUnder(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next().mid(root.size() + 1));
    found.sort();
    return found;
}

// Polls every 20 ms, because the file is written by another process that gives no signal here.
// Existence is tested before the deadline, so a file already there passes even with a zero
// timeout.
bool waitForFile(const QString& path, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!QFile::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

class FirstStartTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loginItemBeforeAnyAlert()
    {
        TestPlatform t;
        makeInstall({.folder = t.home.applications()});
        // The starting value tells "no alert was shown" apart from "an alert came before any
        // login-item call", which would leave an empty list.
        QStringList callsAtFirstAlert{QStringLiteral("no alert")};
        // Copies the call list while the first alert is going up. The size check keeps later
        // alerts from overwriting that copy.
        t.alerts.onShow = [&](const Alert&) {
            if (t.alerts.shown.size() == 1)
                callsAtFirstAlert = t.loginItems.calls;
        };
        // The answer is scripted before the flow runs, because the alert is both shown and
        // answered inside `runPending()`.
        t.alerts.answer(QStringLiteral("OK"));
        AppDelegate delegate(t.platform());
        delegate.applicationDidFinishLaunching();
        QVERIFY(delegate.onboarding);
        // Compares addresses: onboarding has to work on the delegate's own patcher, not on a
        // second one with its own state.
        QCOMPARE(&delegate.onboarding->patcher, delegate.patcher.get());
        // The flow starts from the main queue, after start-up has returned.
        QCOMPARE(t.alerts.shown.size(), 0);
        t.clock.runPending();
        QCOMPARE(t.alerts.shown.size(), 1);
        // Exactly one registration had been made by then, and no other call to the login item.
        QCOMPARE(callsAtFirstAlert, QStringList{QStringLiteral("register")});
        QCOMPARE(t.alerts.problems, QStringList{});
        // The menu panels draw was filled before the default: it shows the tick all the same.
        const QList<TrayMenuEntry>& exported =
            delegate.statusItemController->statusItem().exportMenu().entries();
        const auto login = std::find_if(exported.begin(), exported.end(),
                                        [](const TrayMenuEntry& e) { return e.key == u"login"; });
        QVERIFY(login != exported.end());
        QVERIFY(login->checked);
    }

    // Real settings file, real autostart entry, real install; only the alerts are scripted.
    void firstStartThenUninstall()
    {
        TestPlatform t;
        // The settings and the login item are reached through plain pointers in `platform`. They
        // are declared before the delegate so that they are destroyed after it.
        JsonFileSettings settings(settingsPathFor(tarvelID));
        const QString program = t.home.path() + QStringLiteral("/Tarvel");
        // The literal is split because a hex escape takes every hex digit that follows: unsplit,
        // the E would join `\x7f` and change the bytes.
        writeBytes(program, "\x7f"
                            "ELF");
        // Uninstalling moves the program at this location, so the file ends up in the Trash of the
        // temporary home.
        t.bundle.location = program;
        XdgAutostartItem loginItem(tarvelID, program);
        Platform platform = t.platform();
        platform.settings = &settings;
        platform.loginItems = &loginItem;

        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        const QByteArray original = readBytes(pagePath(app));
        // Taken once the program and the install exist but before the cover is cached. A cover
        // left behind by the uninstall would then show up as an extra path at the end.
        const QStringList installFiles = everythingUnder(t.home.path());
        writeBytes(t.home.path() + QStringLiteral("/.cache/") + tarvelID +
                       QStringLiteral("/cover.jpg"),
                   "x");

        t.alerts.answer(QStringLiteral("OK"));
        AppDelegate delegate(platform);
        delegate.applicationDidFinishLaunching();
        t.clock.runPending();

        const QString entry =
            t.home.configHome() + QStringLiteral("/autostart/app.tarvel.Tarvel.desktop");
        // The whole file is compared, so an added key or a changed order fails too. Exec holds the
        // path in double quotes, TryExec the bare path.
        QCOMPARE(readBytes(entry),
                 QByteArray("[Desktop Entry]\nType=Application\nName=Tarvel\nExec=\"") +
                     QFile::encodeName(program) + QByteArray("\"\nTryExec=") +
                     QFile::encodeName(program) + QByteArray("\n"));
        QCOMPARE(t.alerts.shown.size(), 1);
        const Alert& welcome = t.alerts.shown.at(0);
        qInfo("alert: %s", qPrintable(welcome.messageText));
        qInfo("text: %s", qPrintable(welcome.informativeText));
        QCOMPARE(welcome.messageText, QStringLiteral("Welcome to Tarvel"));
        QCOMPARE(welcome.informativeText, Onboarding::welcomeText + allSet);
        QCOMPARE(welcome.buttons, QStringList{});
        QVERIFY(isPatched(QString::fromUtf8(readBytes(pagePath(app)))));
        QVERIFY(QFile::exists(SupportFiles::directory() + QStringLiteral("/loader.js")));
        QVERIFY(QFileInfo(SupportFiles::socketsDirectory()).isDir());
        // The fallback is false, so a missing key fails just like a stored false.
        QCOMPARE(settings.boolValue(QStringLiteral("didShowWelcome"), false), true);
        QCOMPARE(settings.boolValue(QStringLiteral("launchAtLoginDefaultApplied"), false), true);

        QStringList sent;
        int quits = 0;
        // Queued before the call, since the uninstaller asks its question while it runs.
        t.alerts.answer(QStringLiteral("Uninstall"));
        Uninstaller::run(
            *delegate.patcher, [&](const QString& command) { sent.append(command); }, platform,
            [&] { ++quits; });
        QCOMPARE(sent, QStringList{QStringLiteral("reload")});
        QVERIFY(!QFile::exists(entry));
        // The quit is awaited on the test clock, so no real second passes. The count shows that it
        // comes once and is not repeated.
        t.clock.advance(1s);
        QCOMPARE(quits, 1);
        // Nothing may write the store back after it was deleted.
        settings.setBool(QStringLiteral("didShowWelcome"), true);

        QCOMPARE(readBytes(pagePath(app)), original);
        QStringList expected = installFiles;
        // Only the Trash and what lies in it is added. Parents such as `.local/share` and
        // `.config` must already be in the first listing, or the comparison fails.
        expected << QStringLiteral(".local/share/Trash")
                 << QStringLiteral(".local/share/Trash/files")
                 << QStringLiteral(".local/share/Trash/files/Tarvel")
                 << QStringLiteral(".local/share/Trash/info")
                 << QStringLiteral(".local/share/Trash/info/Tarvel.trashinfo");
        // The autostart folder stays, empty: Tarvel cannot tell whether the user made it.
        expected << QStringLiteral(".config/autostart");
        // Drops the program from its old place at the top of the home. `removeAll` matches whole
        // strings, so the entry ending in "files/Tarvel" stays.
        expected.removeAll(QStringLiteral("Tarvel"));
        expected.sort();
        const QStringList left = everythingUnder(t.home.path());
        qInfo("left in the home: %s", qPrintable(left.join(QStringLiteral(", "))));
        QCOMPARE(left, expected);
        QCOMPARE(t.alerts.problems, QStringList{});
    }

    // Uninstall moves an installed program to the Trash but leaves a build tree alone.
    void buildTreeIsToldApart()
    {
        QVERIFY(LinuxMainBundle(programPath()).isBuildTree());
        TempHome home;
        const QString prefix = home.path() + QStringLiteral("/prefix");
        writeBytes(prefix + QStringLiteral("/bin/tarvel"), "\x7f" "ELF");
        // `QFile::copy` creates no folders, so the target folder has to exist first.
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/share/tarvel")));
        QVERIFY(QFile::copy(QFileInfo(programPath()).absolutePath() +
                                QStringLiteral("/../share/tarvel/Info.plist"),
                            prefix + QStringLiteral("/share/tarvel/Info.plist")));
        // The prefix now has the layout of an install, `bin/tarvel` beside `share/tarvel`, and the
        // identifier can be read from the copied Info.plist.
        const LinuxMainBundle installed(prefix + QStringLiteral("/bin/tarvel"));
        QCOMPARE(installed.bundleIdentifier(), std::optional<QString>(tarvelID));
        QVERIFY(!installed.isBuildTree());
        QCOMPARE(installed.bundleLocation(), prefix + QStringLiteral("/bin/tarvel"));
    }

    // The built program itself: the entry names its absolute path, and the user's "off"
    // holds at the next start.
    void programRegistersAtFirstStartOnly()
    {
        TempHome home;
        makeInstall({.folder = home.applications()});
        const QString entry =
            home.configHome() + QStringLiteral("/autostart/app.tarvel.Tarvel.desktop");
        const QobuzApp app = locateInstalls(FolderAppLocator({home.applications()})).value(0);
        const QByteArray original = readBytes(pagePath(app));
        {
            // The inner block ends the first program before the second one starts, so the two
            // never share the home at the same time.
            Program program;
            program.start();
            QVERIFY2(program.waitForLog(QStringLiteral("[Tarvel] Patched Qobuz")),
                     qPrintable(program.errorOutput()));
            // The log line comes before the login item's step, so the entry may not exist yet when
            // the line is seen.
            QVERIFY(waitForFile(entry, 5s));
            // The entry is expected to name the path with links and ".." resolved, whichever way
            // the test itself reached the program.
            const QString path = QFileInfo(programPath()).canonicalFilePath();
            QCOMPARE(readBytes(entry),
                     QByteArray("[Desktop Entry]\nType=Application\nName=Tarvel\nExec=") +
                         XdgAutostartItem::quoteExecArgument(path).toUtf8() + "\nTryExec=" +
                         XdgAutostartItem::keyFileString(path).toUtf8() + "\n");
            // It quits on a signal while its welcome alert is open.
            QCOMPARE(program.terminate(), 0);
        }
        QVERIFY(QFile::remove(entry)); // the user turns it off
        // A fresh page again, so that the next start says when it has patched: the login
        // item's step follows in the same call.
        writeBytes(pagePath(app), original);
        Program again;
        again.start();
        QVERIFY2(again.waitForLog(QStringLiteral("[Tarvel] Patched Qobuz")),
                 qPrintable(again.errorOutput()));
        // Leaves time for the login item's step after the log line. Without the pause the missing
        // entry would prove little, as the program might have been stopped before that step.
        QThread::msleep(200);
        QCOMPARE(again.terminate(), 0);
        QVERIFY(!QFile::exists(entry));
    }
};

TARVEL_GUI_TEST_MAIN(FirstStartTest)
#include "tst_firststart.moc"

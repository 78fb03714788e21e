// Uninstall over real installs and real folders in a temporary home, with scripted alerts
// and the test's clock. Reruns itself as the user nobody when started as root, so that an
// install without write permission really refuses the unpatch.
#include "BuildInfo.h"
#include "harness/Program.h"
#include "harness/QobuzFixture.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "harness/Unprivileged.h"
#include "patcher/Patcher.h"
#include "platform/linux/LinuxMainBundle.h"
#include "support/SupportFiles.h"
#include "uninstall/Uninstaller.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;
using namespace std::chrono_literals;

namespace {

const QString releaseID = QStringLiteral("com.qobuz.desktop");
const QString betaID = QStringLiteral("com.qobuz.desktop.beta");
// Names the cache folders below and so has to equal the identifier the bundle reports: the
// uninstaller finds those folders by it.
const QString tarvelID = QStringLiteral("app.tarvel.Tarvel");

// Takes write permission from the folders on the way to the page, not from the files. Without it
// nothing in them can be created, renamed or deleted, though reading still works.
void setWritable(const QobuzApp& app, bool writable)
{
    const mode_t mode = writable ? 0755 : 0555;
    for (const QString& dir : QStringList{app.url, app.url + QStringLiteral("/Contents"),
                                          app.url + QStringLiteral("/Contents/Resources"),
                                          app.url + QStringLiteral("/Contents/Resources/app")})
        ::chmod(QFile::encodeName(dir).constData(), mode);
}

/// Everything Tarvel leaves in a home: the support folder with the user's own files, the
/// legacy folder, the caches and the application itself.
struct TarvelFiles
{
    // Writes the files at once. The support folder is asked for without naming a home, so the
    // temporary home has to be in force already; the tests make their TestPlatform first.
    explicit TarvelFiles(const TempHome& home)
    {
        const QString support = SupportFiles::directory();
        writeBytes(support + QStringLiteral("/loader.js"), "// loader\n");
        writeBytes(support + QStringLiteral("/config.json"), "{}\n");
        writeBytes(support + QStringLiteral("/custom.css"), "body {}\n");
        QDir().mkpath(SupportFiles::socketsDirectory());
        writeBytes(home.path() + QStringLiteral("/Library/Application Support/Corvale/loader.js"),
                   "// old\n");
        writeBytes(home.path() + QStringLiteral("/Library/Caches/") + tarvelID +
                       QStringLiteral("/Cache.db"),
                   "x");
        writeBytes(home.path() + QStringLiteral("/Library/HTTPStorages/") + tarvelID +
                       QStringLiteral("/h"),
                   "x");
        writeBytes(home.path() + QStringLiteral("/.cache/") + tarvelID +
                       QStringLiteral("/covers/a.jpg"),
                   "x");
        application = home.path() + QStringLiteral("/Tarvel");
        // Two literals, because a hexadecimal escape runs on as long as hexadecimal digits follow:
        // in one literal the E would become part of the number.
        writeBytes(application, "\x7f"
                                "ELF program");
    }
    // The order matters to withoutBundleIdentifier(): the first two folders are found without the
    // bundle's identifier, the other three are named by it.
    QStringList folders(const TempHome& home) const
    {
        return {SupportFiles::directory(),
                home.path() + QStringLiteral("/Library/Application Support/Corvale"),
                home.path() + QStringLiteral("/Library/Caches/") + tarvelID,
                home.path() + QStringLiteral("/Library/HTTPStorages/") + tarvelID,
                home.path() + QStringLiteral("/.cache/") + tarvelID};
    }
    // Tests put this path in the bundle's location, which makes this file the application that is
    // moved to the Trash.
    QString application;
};

/// The commands sent to every connection and the quits asked for.
struct Recorder
{
    QStringList sent;
    int quits = 0;
    // The functions handed out here and in quit() point back at this recorder. The quit comes only
    // when the clock is advanced, so the recorder has to live until after that.
    Uninstaller::SendToAll send()
    {
        return [this](const QString& command) { sent.append(command); };
    }
    Uninstaller::Quit quit()
    {
        return [this] { ++quits; };
    }
};

/// A copy installed under `prefix` as the install rules lay it out, beside another program's
/// files that must stay.
void makeInstalledCopy(const QString& prefix)
{
    // The installed paths are files except share/tarvel, which is a folder and comes into being
    // through the loader written inside it. Each file holds its own path as content.
    for (const QString& path : tarvel::BuildInfo::installedPaths)
        writeBytes(
            prefix + u'/' + path +
                (path == QStringLiteral("share/tarvel") ? QStringLiteral("/loader.js") : QString()),
            path.toUtf8());
    // Written here rather than copied from the build tree, which the user nobody that this
    // test runs as may not be able to enter.
    writePlist(prefix + QStringLiteral("/share/tarvel/Info.plist"),
               {{QStringLiteral("CFBundleIdentifier"), tarvel::BuildInfo::identifier},
                {QStringLiteral("CFBundleShortVersionString"), tarvel::BuildInfo::version}},
               PlistFormat::xml);
    writeBytes(prefix + QStringLiteral("/bin/other"), "other");
    writeBytes(prefix + QStringLiteral("/share/applications/other.desktop"), "other");
}

/// The original places recorded in the home Trash.
QStringList trashedPaths(const TempHome& home)
{
    QStringList paths;
    QDirIterator it(home.path() + QStringLiteral("/.local/share/Trash/info"),
                    {QStringLiteral("*.trashinfo")});
    while (it.hasNext()) {
        // The second line of a .trashinfo file is "Path=" and the percent-encoded place. Dropping
        // those five characters turns "Path=/home/u/a%20b" into "/home/u/a b". A file without a
        // second line gives an empty path, not a crash.
        const QList<QByteArray> lines = readBytes(it.next()).split('\n');
        paths.append(QString::fromUtf8(QByteArray::fromPercentEncoding(lines.value(1).mid(5))));
    }
    // The iterator promises no order, so callers sort what they compare with this. A home without
    // a Trash gives an empty list.
    paths.sort();
    return paths;
}

QString trashedApplication(const TempHome& home)
{
    return home.path() + QStringLiteral("/.local/share/Trash/files/Tarvel");
}

} // namespace

// Each test builds its own home, settings, login items, alerts and clock in a TestPlatform.
// Uninstaller::run() asks first, then unpatches, then leaves the removal to the clock, so a test
// scripts its answers before the call and advances the clock after it. Tests of the removal alone
// call removeEverything(), which acts at once.
class UninstallTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Root passes over permission bits, so the folders set to 0555 below would refuse nothing. A
    // failure here keeps the other tests from running.
    void initTestCase() { QVERIFY2(::geteuid() != 0, "refused writes need an unprivileged user"); }

    void confirmationTextsAndCancel()
    {
        TestPlatform t;
        // The install has to be there before the Patcher, which finds and patches it while being
        // constructed.
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        TarvelFiles files(t.home);
        t.settings.setBool(QStringLiteral("didShowWelcome"), true);
        t.loginItems.state = LoginItemService::Status::enabled;
        Patcher patcher(t.platform());
        // Read after the Patcher was made, so these are the patched bytes that a cancel must
        // leave.
        const QByteArray patched = readBytes(pagePath(app));
        Recorder recorder;
        t.alerts.answer(QStringLiteral("Cancel"));
        Uninstaller::run(patcher, recorder.send(), t.platform(), recorder.quit());

        QCOMPARE(t.alerts.shown.size(), 1);
        const Alert& confirm = t.alerts.shown.at(0);
        QCOMPARE(confirm.messageText, QStringLiteral("Uninstall Tarvel?"));
        // The escaped bytes are the UTF-8 form of the curly apostrophe, U+2019.
        QCOMPARE(
            confirm.informativeText,
            QString::fromUtf8(
                "This removes Tarvel\xE2\x80\x99s patch from Qobuz, reloads any open Qobuz window "
                "without Tarvel\xE2\x80\x99s styles, deletes Tarvel\xE2\x80\x99s settings, and "
                "moves Tarvel to the Trash."));
        QCOMPARE(confirm.buttons,
                 (QStringList{QStringLiteral("Uninstall"), QStringLiteral("Cancel")}));
        QVERIFY(confirm.firstButtonDestructive);

        QCOMPARE(readBytes(pagePath(app)), patched);
        // Cancelling must leave automatic patching on as well as the patch itself.
        QVERIFY(patcher.autoPatch);
        QCOMPARE(t.loginItems.calls, QStringList{});
        QVERIFY(!t.settings.domainRemoved);
        QCOMPARE(recorder.sent, QStringList{});
        // Nothing may be waiting on the clock, or the removal would still come a second later.
        QCOMPARE(t.clock.pendingCount(), 0);
        for (const QString& folder : files.folders(t.home))
            QVERIFY2(QFileInfo::exists(folder), qPrintable(folder));
    }

    // Everything goes, in order: the patch, the login item, the reload, and only one second
    // later the settings (before the files), the files and the application, then the quit.
    void uninstallsEverythingAfterOneSecond()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        // Has to be read before the Patcher is made, since its constructor changes the page.
        const QByteArray original = readBytes(pagePath(app));
        TarvelFiles files(t.home);
        t.settings.setBool(QStringLiteral("didShowWelcome"), true);
        t.loginItems.state = LoginItemService::Status::enabled;
        t.bundle.location = files.application;
        Patcher patcher(t.platform());
        // Shows that the page really was changed; without this the later comparison with the
        // original would pass even if nothing had been patched.
        QVERIFY(isPatched(QString::fromUtf8(readBytes(pagePath(app)))));
        // Counting starts after the first patch, so the one change expected below is the unpatch.
        NotificationCounter changes(t.notifications, notifications::patcherDidChange);
        Recorder recorder;
        t.alerts.answer(QStringLiteral("Uninstall"));
        // Started after the patching too, which keeps the lines of the first patch out of the
        // exact list compared at the end.
        LogCapture logs;
        Uninstaller::run(patcher, recorder.send(), t.platform(), recorder.quit());

        QCOMPARE(t.alerts.shown.size(), 1);
        // Up to here the clock has not moved: the unpatch, the login item and the reload all
        // happen inside run().
        QCOMPARE(readBytes(pagePath(app)), original);
        QCOMPARE(changes.count, 1);
        QCOMPARE(t.loginItems.calls, QStringList{QStringLiteral("unregister")});
        QCOMPARE(recorder.sent, QStringList{QStringLiteral("reload")});

        // One millisecond short of the delay, then the last one: 999 and 1 make the full second,
        // which pins the delay from both sides.
        t.clock.advance(999ms);
        QVERIFY(!t.settings.domainRemoved);
        QVERIFY(QFileInfo::exists(SupportFiles::directory()));
        QCOMPARE(recorder.quits, 0);

        t.clock.advance(1ms);
        QVERIFY(t.settings.domainRemoved);
        for (const QString& folder : files.folders(t.home))
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
        // The folders above the removed ones go as well once they are empty, up to Library itself.
        QVERIFY(!QFileInfo::exists(t.home.path() + QStringLiteral("/Library")));
        QVERIFY(!QFileInfo::exists(files.application));
        // The same bytes under the Trash show a move and not a deletion.
        QCOMPARE(readBytes(trashedApplication(t.home)), QByteArray("\x7f"
                                                                   "ELF program"));
        QCOMPARE(recorder.quits, 1);
        // The exact list also shows that removing the files and trashing the application say
        // nothing when they succeed.
        QCOMPARE(logs.lines, (QStringList{QStringLiteral("[Tarvel] Unpatched Qobuz"),
                                          QStringLiteral("[Tarvel] Removed icon from Qobuz")}));
        QCOMPARE(t.alerts.problems, QStringList{});
    }

    void settingsGoBeforeTheFiles()
    {
        TestPlatform t;
        TarvelFiles files(t.home);
        t.bundle.location = files.application;
        // A store that notes what was still on disk when it was deleted.
        struct WatchingSettings final : public Settings
        {
            // Reads find nothing and writes are dropped; only the deletion of the whole domain
            // matters to this test.
            std::optional<QJsonValue> value(const QString&) const override { return std::nullopt; }
            void setValue(const QString&, const QJsonValue&) override {}
            void remove(const QString&) override {}
            void removeDomain() override
            {
                supportFolderLeft = QFileInfo::exists(SupportFiles::directory());
            }
            // Unset until removeDomain() is called, so the check below fails both when the files
            // went first and when the settings were not deleted at all.
            std::optional<bool> supportFolderLeft;
        } settings;
        // The platform holds pointers to its services, so one can be exchanged in this copy while
        // the rest stay those of the TestPlatform. The replacement has to outlive the call.
        Platform platform = t.platform();
        platform.settings = &settings;
        Uninstaller::removeEverything(platform);
        QCOMPARE(settings.supportFolderLeft, std::optional<bool>(true));
        QVERIFY(!QFileInfo::exists(SupportFiles::directory()));
    }

    void noInstallGoesAhead()
    {
        TestPlatform t;
        TarvelFiles files(t.home);
        t.bundle.location = files.application;
        Patcher patcher(t.platform());
        // Without an install there is nothing that could fail to unpatch, so the uninstall must go
        // on and not stop for want of a Patcher result.
        QVERIFY(patcher.apps.isEmpty());
        Recorder recorder;
        t.alerts.answer(QStringLiteral("Uninstall"));
        Uninstaller::run(patcher, recorder.send(), t.platform(), recorder.quit());
        t.clock.advance(1s);
        QCOMPARE(recorder.quits, 1);
        QVERIFY(t.settings.domainRemoved);
        QVERIFY(QFileInfo::exists(trashedApplication(t.home)));
    }

    // Whatever cannot be unpatched stops everything else: no login item, no setting, no
    // file, no reload, nothing scheduled.
    void failedUnpatchTouchesNothing_data()
    {
        // The first two columns choose what breaks: the release loses its write permission, the
        // beta its page. The others give the start of the alert's text, its buttons and the one
        // pressed.
        QTest::addColumn<bool>("permission");
        QTest::addColumn<bool>("other");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("answer");
        // Only the beginning of the message, as the rest depends on the temporary path; the test
        // compares it with startsWith().
        const QString missing = QStringLiteral("Qobuz Beta: Cannot read ");
        // The release is reported before the beta, one line each, and one failure for permission
        // is enough to bring the settings button.
        QTest::addRow("permission and another reason, open settings")
            << true << true << QStringLiteral("Qobuz: ") + permissionReason + u'\n' + missing
            << QStringList{permissionTexts().uninstallButton, QStringLiteral("OK")}
            << permissionTexts().uninstallButton;
        QTest::addRow("permission only, OK")
            << true << false << QStringLiteral("Qobuz: ") + permissionReason
            << QStringList{permissionTexts().uninstallButton, QStringLiteral("OK")}
            << QStringLiteral("OK");
        QTest::addRow("another reason only")
            << false << true << missing << QStringList{QStringLiteral("OK")}
            << QStringLiteral("OK");
    }

    void failedUnpatchTouchesNothing()
    {
        QFETCH(bool, permission);
        QFETCH(bool, other);
        QFETCH(QString, lines);
        QFETCH(QStringList, buttons);
        QFETCH(QString, answer);

        TestPlatform t;
        const QobuzApp release = makeInstall({.folder = t.home.applications()});
        const QobuzApp beta = makeInstall({.folder = t.home.applications(),
                                           .name = QStringLiteral("Qobuz Beta"),
                                           .bundleID = betaID});
        TarvelFiles files(t.home);
        t.bundle.location = files.application;
        t.settings.setBool(QStringLiteral("didShowWelcome"), true);
        t.loginItems.state = LoginItemService::Status::enabled;
        Patcher patcher(t.platform());
        // The patched page, read before anything is broken, to compare with after the refused
        // unpatch.
        const QByteArray patchedRelease = readBytes(pagePath(release));
        // Both kinds of damage come after the Patcher was made, since it needs whole, writable
        // installs to patch.
        if (permission)
            setWritable(release, false);
        if (other)
            QVERIFY(QFile::remove(pagePath(beta)));

        Recorder recorder;
        // Answers are used in the order given: this one for the confirmation, the next for the
        // failure alert.
        t.alerts.answer(QStringLiteral("Uninstall"));
        t.alerts.answer(answer);
        Uninstaller::run(patcher, recorder.send(), t.platform(), recorder.quit());

        QCOMPARE(t.alerts.problems, QStringList{});
        QCOMPARE(t.alerts.shown.size(), 2);
        const Alert& failure = t.alerts.shown.at(1);
        QCOMPARE(failure.style, Alert::Style::warning);
        QCOMPARE(failure.messageText,
                 QStringLiteral("Tarvel couldn\u2019t remove its patch from Qobuz"));
        QVERIFY2(failure.informativeText.startsWith(lines), qPrintable(failure.informativeText));
        QVERIFY(failure.informativeText.endsWith(
            QStringLiteral("\n\nNothing has been removed. Fix this, then try again.")));
        // One line feed between two reasons, and two for the blank line before the closing
        // sentence. Both failures give 1 + 1 - 1 + 2 = 3, a single one gives 2. A reason that held
        // a line feed itself would break the count.
        QCOMPARE(failure.informativeText.count(u'\n'), int(permission) + int(other) - 1 + 2);
        QCOMPARE(failure.buttons, buttons);
        // The settings page is opened for the release alone, even when the beta failed too,
        // because only the release failed for want of permission.
        if (answer == permissionTexts().uninstallButton)
            QCOMPARE(t.urls.opened, (QList<RecordingUrlOpener::Opened>{
                                        {appManagementSettingsURL, QStringList{release.url}}}));
        else
            QCOMPARE(t.urls.opened.size(), 0);

        // The refused unpatch must not leave the page half written: it still holds the patched
        // bytes.
        if (permission)
            QCOMPARE(readBytes(pagePath(release)), patchedRelease);
        QCOMPARE(t.loginItems.calls, QStringList{});
        QCOMPARE(t.settings.values.value(QStringLiteral("didShowWelcome")), QJsonValue(true));
        QVERIFY(!t.settings.domainRemoved);
        QCOMPARE(recorder.sent, QStringList{});
        QCOMPARE(t.clock.pendingCount(), 0);
        // Far past the one second of a successful uninstall, to show that no quit was put off
        // instead of dropped.
        t.clock.advance(10s);
        QCOMPARE(recorder.quits, 0);
        for (const QString& folder : files.folders(t.home))
            QVERIFY2(QFileInfo::exists(folder), qPrintable(folder));
        QVERIFY(QFileInfo::exists(files.application));
    }

    void withoutBundleIdentifier()
    {
        TestPlatform t;
        TarvelFiles files(t.home);
        // Without an identifier the settings domain and the three folders named by it cannot be
        // told, so they are left alone; the support folder, the legacy folder and the application
        // still go.
        t.bundle.identifier.reset();
        t.bundle.location = files.application;
        t.settings.setBool(QStringLiteral("didShowWelcome"), true);
        Uninstaller::removeEverything(t.platform());
        QVERIFY(!t.settings.domainRemoved);
        const QStringList folders = files.folders(t.home);
        QVERIFY(!QFileInfo::exists(folders.at(0)));
        QVERIFY(!QFileInfo::exists(folders.at(1)));
        for (const QString& kept : folders.mid(2))
            QVERIFY2(QFileInfo::exists(kept), qPrintable(kept));
        QVERIFY(QFileInfo::exists(trashedApplication(t.home)));
    }

    // A failed removal is logged and the rest goes on; missing targets say nothing; links
    // inside a folder are removed, never followed.
    void removalFailuresAndLinks()
    {
        TestPlatform t;
        TarvelFiles files(t.home);
        t.bundle.location = files.application;
        // Taken away beforehand to be the missing target; the single log line expected below shows
        // that it is passed over in silence.
        QVERIFY(QDir(t.home.path() + QStringLiteral("/Library/Application Support/Corvale"))
                    .removeRecursively());
        const QString outside = t.home.path() + QStringLiteral("/Music");
        writeBytes(outside + QStringLiteral("/song.flac"), "music");
        // One link to a folder and one to a file. A removal that followed the first would delete
        // the song outside.
        QVERIFY(QFile::link(outside, SupportFiles::directory() + QStringLiteral("/Fonts")));
        QVERIFY(QFile::link(outside + QStringLiteral("/song.flac"),
                            SupportFiles::directory() + QStringLiteral("/f")));
        // The user's file in a folder that refuses changes stays, and says so.
        const QString locked = t.home.path() + QStringLiteral("/Library/Caches/") + tarvelID;
        ::chmod(QFile::encodeName(locked).constData(), 0555);

        // Only the removal itself is logged. The locked folder gets its permission back straight
        // after it, before a failing check can leave the function, so that the temporary home can
        // be cleared.
        LogCapture logs;
        Uninstaller::removeEverything(t.platform());
        ::chmod(QFile::encodeName(locked).constData(), 0755);

        QCOMPARE(readBytes(outside + QStringLiteral("/song.flac")), QByteArray("music"));
        QVERIFY(!QFileInfo::exists(SupportFiles::directory()));
        QVERIFY(!QFileInfo::exists(t.home.path() + QStringLiteral("/Library/HTTPStorages/") +
                                   tarvelID));
        QVERIFY(!QFileInfo::exists(t.home.path() + QStringLiteral("/.cache/") + tarvelID));
        // One line for four removals and one missing folder: a failure in one must neither stop
        // the others nor be reported twice.
        QCOMPARE(logs.lines.size(), 1);
        // The line names the folder that was to go, then the very file that refused and the
        // system's reason. Cache.db itself is writable; it is its folder's permission that forbids
        // deleting it.
        QCOMPARE(logs.lines.at(0), QStringLiteral("[Tarvel] Removing ") + locked +
                                       QStringLiteral(" failed: ") + locked +
                                       QStringLiteral("/Cache.db: Permission denied"));
        QVERIFY(QFileInfo::exists(trashedApplication(t.home)));
    }

    void trashFailureIsLogged()
    {
        TestPlatform t;
        // A path that does not exist. No other files were made either, and as missing folders say
        // nothing, the application's line is the only one.
        t.bundle.location = t.home.path() + QStringLiteral("/gone/Tarvel");
        LogCapture logs;
        Uninstaller::removeEverything(t.platform());
        QCOMPARE(logs.lines,
                 QStringList{QStringLiteral("[Tarvel] Moving Tarvel to the Trash failed: ") +
                             t.bundle.location + QStringLiteral(": No such file or directory")});
    }

    // A copy installed in the home: the program and everything installed with it go to the
    // Trash, each recorded with its own place; another program's files beside it stay.
    void perUserInstallGoesToTheTrash()
    {
        TestPlatform t;
        // A prefix inside the home with writable folders, the case in which nothing speaks against
        // moving the copy.
        const QString prefix = t.home.path() + QStringLiteral("/.local");
        makeInstalledCopy(prefix);
        LinuxMainBundle bundle(prefix + QStringLiteral("/bin/tarvel"));
        // A real bundle in place of the scripted one: it reads its identifier from the Info.plist
        // written with the copy.
        QCOMPARE(bundle.bundleIdentifier(), std::optional<QString>(tarvelID));
        Platform platform = t.platform();
        platform.bundle = &bundle;
        // No value means no reason to stay. removeEverything() answers in the same way below: no
        // value, no refusal.
        QCOMPARE(Uninstaller::whyApplicationStays(platform), std::nullopt);
        LogCapture logs;
        QCOMPARE(Uninstaller::removeEverything(platform), std::nullopt);
        // Sorted because trashedPaths() sorts too. Equal lists mean that each item has its own
        // record with its own place, and that nothing else was trashed.
        QStringList expected = bundle.installedItems();
        expected.sort();
        QCOMPARE(trashedPaths(t.home), expected);
        for (const QString& item : expected)
            QVERIFY2(!QFileInfo::exists(item), qPrintable(item));
        QCOMPARE(readBytes(prefix + QStringLiteral("/bin/other")), QByteArray("other"));
        QCOMPARE(readBytes(prefix + QStringLiteral("/share/applications/other.desktop")),
                 QByteArray("other"));
        QCOMPARE(logs.lines, QStringList{});
    }

    // A copy this user may not move (installed for the whole system): the confirmation says
    // so and how to remove it; everything else goes, the copy stays whole.
    void unremovableCopyStaysInPlace()
    {
        TestPlatform t;
        const QString prefix = t.home.path() + QStringLiteral("/usr");
        makeInstalledCopy(prefix);
        // Moving a file away needs write permission on the folder that holds it, so locking the
        // folders protects the copy. The prefix lies inside the home, which leaves permission as
        // the only reason to stay.
        for (const QString& folder : {QStringLiteral("/bin"), QStringLiteral("/share"),
                                      QStringLiteral("/share/applications")})
            ::chmod(QFile::encodeName(prefix + folder).constData(), 0555);
        LinuxMainBundle bundle(prefix + QStringLiteral("/bin/tarvel"));
        Platform platform = t.platform();
        platform.bundle = &bundle;
        TarvelFiles files(t.home);
        Patcher patcher(platform);
        Recorder recorder;
        t.alerts.answer(QStringLiteral("Uninstall"));
        LogCapture logs;
        Uninstaller::run(patcher, recorder.send(), platform, recorder.quit());
        t.clock.advance(1s);
        // Unlocked before the first check, because a failing QCOMPARE returns from the function
        // and would leave folders that cannot be cleared.
        for (const QString& folder : {QStringLiteral("/bin"), QStringLiteral("/share"),
                                      QStringLiteral("/share/applications")})
            ::chmod(QFile::encodeName(prefix + folder).constData(), 0755);

        // Only the confirmation is shown. The reason to stay is known before the question is asked
        // and is told there, so no failure alert follows the removal.
        QCOMPARE(t.alerts.shown.size(), 1);
        QCOMPARE(t.alerts.shown.at(0).informativeText,
                 QString::fromUtf8(
                     "This removes Tarvel\xE2\x80\x99s patch from Qobuz, reloads any open Qobuz "
                     "window without Tarvel\xE2\x80\x99s styles, and deletes Tarvel\xE2\x80\x99s "
                     "settings. Tarvel itself was installed for all users and stays where it "
                     "is: remove it with the package manager (for example: sudo apt remove "
                     "tarvel)."));
        QCOMPARE(recorder.quits, 1);
        QVERIFY(t.settings.domainRemoved);
        QVERIFY(!QFileInfo::exists(SupportFiles::directory()));
        for (const QString& item : bundle.installedItems())
            QVERIFY2(QFileInfo::exists(item), qPrintable(item));
        QCOMPARE(trashedPaths(t.home), QStringList{});
        // The folder that holds the program is the one named as refusing, and the line speaks of
        // leaving the copy, not of a failure.
        QCOMPARE(logs.lines,
                 QStringList{QStringLiteral("[Tarvel] Leaving Tarvel where it is, for the package "
                                            "manager: ") +
                             prefix + QStringLiteral("/bin: Permission denied")});
    }

    // A copy outside the user's home stays even when this user may move it (root may move
    // anything): the confirmation says so as for the package; nothing reaches a Trash.
    void aCopyOutsideTheHomeStays()
    {
        TestPlatform t;
        QTemporaryDir outside;
        // The test means something only if the second folder is not inside the home. The slash
        // keeps a neighbour whose name merely begins like the home's from counting as inside.
        QVERIFY(!outside.path().startsWith(t.home.path() + u'/'));
        const QString prefix = outside.path() + QStringLiteral("/usr");
        makeInstalledCopy(prefix);
        // And one reached through a link from the home: where it lies counts.
        QVERIFY(QFile::link(prefix, t.home.path() + QStringLiteral("/linked")));
        // The same copy by two paths: the second begins with the home but resolves outside it, so
        // comparing the text of the path would wrongly let it be moved.
        const QStringList programs = {prefix + QStringLiteral("/bin/tarvel"),
                                      t.home.path() + QStringLiteral("/linked/bin/tarvel")};
        for (const QString& program : programs) {
            LinuxMainBundle bundle(program);
            Platform platform = t.platform();
            platform.bundle = &bundle;
            // Written anew in each round, since the round before removed them.
            TarvelFiles files(t.home);
            Patcher patcher(platform);
            Recorder recorder;
            // The platform is shared by both rounds, so the alert of the first has to be cleared
            // for the count and the index below to hold.
            t.alerts.shown.clear();
            t.alerts.answer(QStringLiteral("Uninstall"));
            LogCapture logs;
            Uninstaller::run(patcher, recorder.send(), platform, recorder.quit());
            t.clock.advance(1s);
            QCOMPARE(t.alerts.shown.size(), 1);
            QVERIFY(t.alerts.shown.at(0).informativeText.contains(
                QStringLiteral("installed for all users and stays where it is")));
            QCOMPARE(recorder.quits, 1);
            QVERIFY(!QFileInfo::exists(SupportFiles::directory()));
            for (const QString& item : bundle.installedItems())
                QVERIFY2(QFileInfo::exists(item), qPrintable(item));
            // On a volume other than the home's, a Trash is a folder named after the user's
            // number, such as .Trash-1000, so the home's Trash is not the only place to look.
            QVERIFY(!QFileInfo::exists(outside.path() + QStringLiteral("/.Trash-%1").arg(::geteuid())));
            QCOMPARE(trashedPaths(t.home), QStringList{});
            QCOMPARE(logs.lines,
                     QStringList{QStringLiteral("[Tarvel] Leaving Tarvel where it is, for the "
                                                "package manager: ") +
                                 bundle.installedItems().first() +
                                 QStringLiteral(" lies outside the home folder ") + t.home.path()});
        }
    }

    // When the Trash refuses (here it cannot be made at all), the user hears that the
    // program is still there, after everything else has gone.
    void trashRefusalIsShown()
    {
        TestPlatform t;
        TarvelFiles files(t.home);
        t.bundle.location = files.application;
        // Without write permission here no Trash folder can be made. The application's own folder
        // stays writable, so nothing warns beforehand and the refusal shows only when the move is
        // tried.
        const QString data = t.home.path() + QStringLiteral("/.local/share");
        ::chmod(QFile::encodeName(data).constData(), 0555);
        Patcher patcher(t.platform());
        Recorder recorder;
        t.alerts.answer(QStringLiteral("Uninstall"));
        // For the second alert, which appears while the clock is advanced and not during run().
        t.alerts.answer(QStringLiteral("OK"));
        Uninstaller::run(patcher, recorder.send(), t.platform(), recorder.quit());
        t.clock.advance(1s);
        ::chmod(QFile::encodeName(data).constData(), 0755);
        // The refusal does not keep the application running: the quit follows the alert.
        QCOMPARE(recorder.quits, 1);
        QCOMPARE(t.alerts.shown.size(), 2);
        const Alert& shown = t.alerts.shown.at(1);
        QCOMPARE(shown.style, Alert::Style::warning);
        QCOMPARE(shown.messageText,
                 QString::fromUtf8("Tarvel couldn\xE2\x80\x99t move itself to the Trash"));
        // The reason in brackets names the folder that could not be made, not the application,
        // since that is where the move failed.
        QCOMPARE(
            shown.informativeText,
            QStringLiteral("Its patch, settings and files are gone, but the program stays (") +
                data +
                QStringLiteral("/Trash: Permission denied). Delete it yourself, or, if it came "
                               "from a package, remove it with the package manager (for "
                               "example: sudo apt remove tarvel)."));
        QVERIFY(QFileInfo::exists(files.application));
    }

    void buildTreeStaysInPlace()
    {
        TestPlatform t;
        TarvelFiles files(t.home);
        t.bundle.location = files.application;
        // Everything else about this copy would allow the move, so this flag alone has to hold it
        // back.
        t.bundle.buildTree = true;
        LogCapture logs;
        Uninstaller::removeEverything(t.platform());
        QVERIFY(QFileInfo::exists(files.application));
        // Not even an empty Trash may be made, which shows that the move was not started.
        QVERIFY(!QFileInfo::exists(t.home.path() + QStringLiteral("/.local/share/Trash")));
        QCOMPARE(logs.lines,
                 QStringList{QStringLiteral("[Tarvel] Not moving Tarvel to the Trash: it runs from "
                                            "the build tree at ") +
                             files.application});
    }
};

TARVEL_UNPRIVILEGED_GUI_TEST_MAIN(UninstallTest)
#include "tst_uninstall.moc"

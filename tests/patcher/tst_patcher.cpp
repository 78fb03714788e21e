/*
 * Runs Patcher against Qobuz installs laid out in a temporary home and checks what ends up on
 * disk, in the statuses and in the log. A test builds a TestPlatform, lays out one or more
 * installs where it needs them, alters the page if it must, and then constructs a Patcher, whose
 * constructor already makes the first pass. Anything that pass should meet, such as page contents,
 * running apps, the log capture or the replace hook, therefore has to be in place before the
 * Patcher. Later passes come from refresh(), unpatchAll() or the fake clock.
 */
#include "harness/QobuzFixture.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "patcher/Patcher.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;
using Status = Patcher::Status;

namespace {

// Tells a file that was left alone from one that was replaced: renaming a new file over the path
// changes the number, while a rewrite in place keeps it. A failed stat gives 0.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QString patchedSample()
{
    // The dereference relies on samplePage() having a place for the tag; insertLoader returns an
    // empty optional for a page without one.
    return *insertLoader(samplePage());
}

/// The page of a newer release, as an update brings it.
QString updatedPage(int version)
{
    // Works on a copy, since replace() edits the string it is called on. The release number makes
    // the pages differ, so a test can tell which one it finds: version 2 ends in "<!-- release 2
    // --></body>".
    return QString(samplePage())
        .replace(QStringLiteral("</body>"),
                 QStringLiteral("<!-- release %1 --></body>").arg(version));
}

/// Replaces the page the way an installer does: a new file renamed over the old one.
void renameOver(const QString& path, const QByteArray& bytes)
{
    // The new file is written beside the old one so that the rename stays within one file system,
    // where it swaps the file in a single step.
    writeBytes(path + QStringLiteral(".new"), bytes);
    QVERIFY(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                     QFile::encodeName(path).constData()) == 0);
}

/// Sets a file's modification time `seconds` into the past.
void age(const QString& path, int seconds)
{
    // The first entry is the access time and the second the modification time; both are set, so
    // 3600 makes the file an hour old. With AT_SYMLINK_NOFOLLOW a link would be aged itself, not
    // its target.
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times,
                        AT_SYMLINK_NOFOLLOW) == 0);
}

/// Clears the hook between the write and the rename when the test ends.
struct ReplaceHook
{
    // The hook is not tied to one Patcher, so it would stay set for the tests that follow if the
    // destructor did not clear it. Declare this object after the locals its function captures by
    // reference: it is then destroyed before them.
    explicit ReplaceHook(std::function<void(const QString&)> hook)
    {
        setBeforeReplaceHook(std::move(hook));
    }
    ~ReplaceHook() { setBeforeReplaceHook({}); }
};

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data fills a table first,
// and its partner then runs once for each row. The class has no fields, so tests share nothing
// through it.
class PatcherTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void patchesFreshInstall()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        // Has to exist before the Patcher, because the one notification counted below is posted
        // during construction.
        NotificationCounter changes(t.notifications, notifications::patcherDidChange);
        LogCapture log;
        Patcher patcher(t.platform());
        QCOMPARE(patcher.apps, QList<QobuzApp>{app});
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
        QCOMPARE(QString::fromUtf8(readBytes(pagePath(app))), patchedSample());
        // The order matters here: the page is patched before the icon is set.
        QCOMPARE(log.lines, (QStringList{QStringLiteral("[Tarvel] Patched Qobuz"),
                                         QStringLiteral("[Tarvel] Installed icon in Qobuz")}));
        QCOMPARE(changes.count, 1);
        QVERIFY(patcher.patchedWhileRunning.isEmpty());
    }

    void alreadyPatchedPageIsLeftAlone()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications(), .page = patchedSample()});
        // The app counts as running, so a page write would put it into patchedWhileRunning. The
        // empty set at the end shows that setting the icon alone does not.
        t.running.running[app.bundleID] = {{4242, app.bundleID}};
        const ino_t before = inodeOf(pagePath(app));
        LogCapture log;
        Patcher patcher(t.platform());
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
        QCOMPARE(inodeOf(pagePath(app)), before);
        // Only the icon, which this install did not have yet.
        QCOMPARE(log.lines, QStringList{QStringLiteral("[Tarvel] Installed icon in Qobuz")});
        QVERIFY(patcher.patchedWhileRunning.isEmpty());
    }

    void legacyTags_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("logsPatched");
        // The tag comes with its line break, so removing the tag alone would leave a stray break
        // and the result would not equal patchedSample().
        const QString legacy = legacyLoaderTags.first() + tagBreak;
        const QString withLegacy = QString(samplePage()).replace(
            QStringLiteral("<script src"), legacy + QStringLiteral("<script src"));
        QTest::addRow("legacy only: one write, legacy out, loader in")
            << withLegacy << patchedSample() << true;
        // The page does change here, yet nothing is logged: the "Patched" line stands for a loader
        // put in, not for any write.
        QTest::addRow("loader and legacy: legacy out, no log")
            << QString(patchedSample()).replace(QStringLiteral("<script src"), legacy + QStringLiteral("<script src"))
            << patchedSample() << false;
    }

    void legacyTags()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        QFETCH(bool, logsPatched);
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications(), .page = page});
        LogCapture log;
        Patcher patcher(t.platform());
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
        QCOMPARE(QString::fromUtf8(readBytes(pagePath(app))), expected);
        QCOMPARE(log.lines.contains(QStringLiteral("[Tarvel] Patched Qobuz")), logsPatched);
    }

    void patchingWhileRunningIsRecorded()
    {
        TestPlatform t;
        const QobuzApp release = makeInstall({.folder = t.home.applications()});
        // The second install needs its own bundle ID, since statuses and running apps are looked
        // up by it. Its binary Info.plist checks that both plist formats are found.
        const QobuzApp beta = makeInstall({.folder = t.home.applications(),
                                           .name = QStringLiteral("Qobuz Beta"),
                                           .bundleID = QStringLiteral("com.qobuz.desktop.beta"),
                                           .format = PlistFormat::binary});
        t.running.running[beta.bundleID] = {{77, beta.bundleID}};
        Patcher patcher(t.platform());
        QCOMPARE(patcher.apps, (QList<QobuzApp>{release, beta}));
        // Both pages were patched in this pass, but just the app that was running is recorded.
        QCOMPARE(patcher.patchedWhileRunning, QSet<QString>{beta.bundleID});
    }

    void failuresLeavePageUntouched_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("reason");
        // The bytes 0xFF and 0xFE never occur in valid UTF-8, so decoding fails although the page
        // has a body.
        QTest::addRow("invalid UTF-8") << QByteArray("<body>\xff\xfe</body>") << QVariantMap{}
                                       << QStringLiteral("app.html is not valid UTF-8 text");
        QTest::addRow("no anchor") << QByteArray("<html></html>") << QVariantMap{} << noPlaceReason;
        // The page itself could be patched; the key in Info.plist is what makes Patcher refuse it.
        QTest::addRow("reinstall key")
            << samplePage().toUtf8() << QVariantMap{{QStringLiteral("TarvelIcon"), true}} << reinstallReason;
    }

    void failuresLeavePageUntouched()
    {
        QFETCH(QByteArray, page);
        QFETCH(QVariantMap, info);
        QFETCH(QString, reason);
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications(), .extraInfo = info});
        // Written as raw bytes after the install is laid out, because the page option takes text
        // and one row is not valid text.
        writeBytes(pagePath(app), page);
        // Taken after the test's own write, so a different number later can only come from
        // Patcher.
        const ino_t before = inodeOf(pagePath(app));
        LogCapture log;
        Patcher patcher(t.platform());
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::failed(reason));
        QCOMPARE(readBytes(pagePath(app)), page);
        QCOMPARE(inodeOf(pagePath(app)), before);
        QVERIFY(log.lines.isEmpty());
        // The failure is listed with its reason, but the app is not offered as one that needs
        // permission, since none of these reasons is a permission problem.
        QCOMPARE(patcher.failures(), (QList<Patcher::Failure>{{app, reason}}));
        QVERIFY(patcher.appsNeedingPermission().isEmpty());
    }

    void missingPage()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        QFile::remove(pagePath(app));
        Patcher patcher(t.platform());
        QCOMPARE(patcher.statuses.at(app.bundleID),
                 Status::failed(QStringLiteral("Cannot read app.html: No such file or directory")));
        // With autoPatch off, refresh() only looks at the page and reports. That path gives a
        // fixed reason, while the patching pass above passes on the system's error text.
        patcher.autoPatch = false;
        patcher.refresh();
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::failed(QStringLiteral("Can't read app.html")));
        QVERIFY(!QFileInfo::exists(pagePath(app)));
    }

    void autoPatchOffOnlyReports()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        // unpatchAll() also switches autoPatch off. Otherwise the next refresh() would put the
        // loader straight back.
        QCOMPARE(patcher.unpatchAll(), QList<Patcher::Failure>{});
        QVERIFY(!patcher.autoPatch);
        QCOMPARE(readBytes(pagePath(app)), samplePage().toUtf8());
        patcher.refresh();
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::unpatched());
        QCOMPARE(readBytes(pagePath(app)), samplePage().toUtf8());
        // The loader is put in behind Patcher's back. The status follows what the page holds, not
        // what Patcher remembers doing.
        writeBytes(pagePath(app), patchedSample().toUtf8());
        patcher.refresh();
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
    }

    void unpatchRestoresExactOriginal()
    {
        TestPlatform t;
        // A byte order mark and CRLF line ends must survive the round trip too.
        const QByteArray original = "\xEF\xBB\xBF<body>\r\n\t  <script src=\"/bundle.js\"></script>\r\n</body>";
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        writeBytes(pagePath(app), original);
        Patcher patcher(t.platform());
        // Makes sure the page was really patched; without this the comparison after unpatching
        // would pass even if nothing had happened in between.
        QVERIFY(readBytes(pagePath(app)) != original);
        // Starts after construction, so the lines from patching are not in it.
        LogCapture log;
        QCOMPARE(patcher.unpatchAll(), QList<Patcher::Failure>{});
        QCOMPARE(readBytes(pagePath(app)), original);
        QCOMPARE(log.lines, (QStringList{QStringLiteral("[Tarvel] Unpatched Qobuz"),
                                         QStringLiteral("[Tarvel] Removed icon from Qobuz")}));
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::unpatched());

        // A second unpatch has nothing to remove: no write, no log.
        const ino_t before = inodeOf(pagePath(app));
        log.lines.clear();
        patcher.unpatchAll();
        QCOMPARE(inodeOf(pagePath(app)), before);
        QVERIFY(log.lines.isEmpty());
    }

    void unpatchAllWithoutInstalls()
    {
        TestPlatform t;
        Patcher patcher(t.platform());
        // Created after the Patcher, so the notification from construction is not counted. Each
        // pass then posts one even with no install to work on: 1 after unpatchAll(), 2 after
        // refresh().
        NotificationCounter changes(t.notifications, notifications::patcherDidChange, &patcher);
        QCOMPARE(patcher.unpatchAll(), QList<Patcher::Failure>{});
        QCOMPARE(changes.count, 1);
        QVERIFY(!patcher.autoPatch);
        patcher.refresh();
        QCOMPARE(changes.count, 2);
    }

    void writeKeepsPermissionBits()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        ::chmod(QFile::encodeName(pagePath(app)).constData(), 0640);
        // Patcher writes a copy and renames it over the page, so the mode has to be carried over
        // to the new file. 0640 differs from the usual 0644, which makes a default mode show up.
        Patcher patcher(t.platform());
        struct stat st {};
        ::stat(QFile::encodeName(pagePath(app)).constData(), &st);
        // The mask drops the file type and keeps the permission, set-ID and sticky bits: 0100640 &
        // 07777 is 0640.
        QCOMPARE(int(st.st_mode & 07777), 0640);
        // Nothing is left beside the page.
        QCOMPARE(QDir(QFileInfo(pagePath(app)).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("app.html")});
    }

    void removedInstallKeepsItsStatus()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        // Without its page the install gets a failed status, which the rest of the test follows
        // after the bundle is gone.
        QFile::remove(pagePath(app));
        Patcher patcher(t.platform());
        QCOMPARE(patcher.failures().size(), 1);
        QDir(app.url).removeRecursively();
        patcher.refresh();
        // The install leaves the app list but its last status stays stored. failures() no longer
        // reports it, so a caller reading statuses directly may meet entries for apps that are not
        // there.
        QVERIFY(patcher.apps.isEmpty());
        QVERIFY(patcher.statuses.at(app.bundleID).isFailed());
        QVERIFY(patcher.failures().isEmpty());
    }

    void minuteTimerRepatchesAfterUpdate()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        // An update replaces the page with one without the tag.
        writeBytes(pagePath(app), samplePage().toUtf8());
        // The clock is the test's own, so no real time passes. At 59 seconds the update is still
        // unpatched; the next second makes 60 and sets off the pass.
        t.clock.advance(std::chrono::seconds(59));
        QCOMPARE(readBytes(pagePath(app)), samplePage().toUtf8());
        t.clock.advance(std::chrono::seconds(1));
        QCOMPARE(QString::fromUtf8(readBytes(pagePath(app))), patchedSample());
    }

    void pageReplacedWhileWritingIsPatchedAnew_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<int>("replacements");
        QTest::addColumn<bool>("patched");
        QTest::addRow("renamed over once") << false << 1 << true;
        QTest::addRow("rewritten in place once") << true << 1 << true;
        // 100 is no lower than the number of attempts Patcher makes, so each attempt finds the
        // page replaced and it gives up.
        QTest::addRow("replaced at every attempt") << false << 100 << false;
    }

    void pageReplacedWhileWritingIsPatchedAnew()
    {
        QFETCH(bool, inPlace);
        QFETCH(int, replacements);
        QFETCH(bool, patched);
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        // Counts the updates that have landed. The hook captures it by reference, so it is
        // declared first and outlives the hook.
        int version = 0;
        // The update lands between Tarvel's write of its copy and the rename.
        ReplaceHook hook([&](const QString& path) {
            // Leaves other files alone and stops after the wanted number of updates. With 1
            // replacement the first call writes release 1, the second returns here, and the second
            // attempt goes through.
            if (path != pagePath(app) || version == replacements)
                return;
            const QByteArray bytes = updatedPage(++version).toUtf8();
            // The two ways leave different traces: a rewrite in place keeps the inode, a rename
            // brings a new one. Patcher has to notice both before its own rename.
            if (inPlace)
                writeBytes(path, bytes);
            else
                renameOver(path, bytes);
        });
        LogCapture log;
        Patcher patcher(t.platform());
        const QString page = QString::fromUtf8(readBytes(pagePath(app)));
        if (patched) {
            QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
            // The loader sits in release 1, not in the page read first, so a new attempt must read
            // the page again. Renaming the first copy would have undone the update.
            QCOMPARE(page, *insertLoader(updatedPage(1)));
            // Two attempts were needed, but just the one that succeeded is logged.
            QCOMPARE(log.lines.count(QStringLiteral("[Tarvel] Patched Qobuz")), 1);
        } else {
            QCOMPARE(patcher.statuses.at(app.bundleID),
                     Status::failed(QStringLiteral(
                         "Cannot write app.html: it was replaced while being written")));
            QCOMPARE(page, updatedPage(version)); // the newest page, untouched
            QVERIFY(log.lines.isEmpty());
        }
        // Neither the abandoned copies nor the final one may stay behind, whether patching worked
        // or not. Hidden files are listed because the temporary names start with a dot.
        QCOMPARE(
            QDir(QFileInfo(pagePath(app)).absolutePath()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("app.html")});
    }

    void staleTemporariesAreRemoved_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addRow("page to patch") << samplePage();
        // Here no page write is needed, so the cleaning cannot depend on one.
        QTest::addRow("page already patched") << patchedSample();
    }

    void staleTemporariesAreRemoved()
    {
        QFETCH(QString, page);
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications(), .page = page});
        const QString folder = QFileInfo(pagePath(app)).absolutePath();
        // The positions matter below. Only the first name is both old and of the right form:
        // ".app.html.tarvel-" and six characters. The others are a fresh one, another program's
        // file, one with seven characters and one for a different page.
        const QStringList names = {
            QStringLiteral(".app.html.tarvel-Ab12Cd"), // killed write, an hour ago
            QStringLiteral(".app.html.tarvel-Xy34Zw"), // a write running now
            QStringLiteral(".app.html.swp"), QStringLiteral(".app.html.tarvel-toolong"),
            QStringLiteral(".other.html.tarvel-Ab12Cd")};
        for (const QString& name : names)
            writeBytes(folder + u'/' + name, "half a page");
        // All but the second name are aged, so the last three survive because of their names and
        // not because they are young.
        age(folder + u'/' + names[0], 3600);
        age(folder + u'/' + names[2], 3600);
        age(folder + u'/' + names[3], 3600);
        age(folder + u'/' + names[4], 3600);
        Patcher patcher(t.platform());
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
        // All names but the first stay. The list is sorted because the folder listing it is
        // compared with comes in name order.
        QStringList left = names.mid(1);
        left.append(QStringLiteral("app.html"));
        left.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
    }

    void linkedPageIsWrittenThrough()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        // The target lies inside the bundle, which is what makes this link acceptable; a link
        // leading out of it is refused in pagesRefusedUnread.
        const QString target = app.url + QStringLiteral("/Contents/Resources/shared/index.html");
        writeBytes(target, samplePage().toUtf8());
        QFile::remove(pagePath(app));
        QVERIFY(QFile::link(QStringLiteral("../shared/index.html"), pagePath(app)));
        Patcher patcher(t.platform());
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
        // A rename over the page's own path would have replaced the link with a plain file, so the
        // write has to go to the target.
        QVERIFY(QFileInfo(pagePath(app)).isSymLink());
        QCOMPARE(QString::fromUtf8(readBytes(target)), patchedSample());
        // Unpatching goes through the link in the same way.
        patcher.unpatchAll();
        QVERIFY(QFileInfo(pagePath(app)).isSymLink());
        QCOMPARE(QString::fromUtf8(readBytes(target)), samplePage());
    }

    void pagesRefusedUnread_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addRow("larger than 16 MiB")
            << QStringLiteral("large")
            << QStringLiteral("Cannot read app.html: larger than 16 MiB");
        QTest::addRow("link to a file outside the bundle")
            << QStringLiteral("link")
            << QStringLiteral("app.html links to a file outside Qobuz.app; Tarvel leaves it alone");
    }

    void pagesRefusedUnread()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        const QString outside = t.home.path() + QStringLiteral("/elsewhere.html");
        writeBytes(outside, samplePage().toUtf8());
        // One byte past the limit: 16 << 20 is 16777216, so the page becomes 16777217 bytes long.
        if (kind == u"large") {
            // Sparse: the size is what counts, and nothing of it is ever read.
            QVERIFY(QFile::resize(pagePath(app), (qint64(16) << 20) + 1));
        } else {
            // A link cannot be created over an existing name, so the page has to go first.
            QFile::remove(pagePath(app));
            QVERIFY(QFile::link(outside, pagePath(app)));
        }
        const QFileInfo before(pagePath(app));
        Patcher patcher(t.platform());
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::failed(reason));
        // Unpatching has to read the page too and meets the same refusal. It also turns autoPatch
        // off, so the refresh() after it only reports, with the general reason.
        patcher.unpatchAll();
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::failed(reason));
        patcher.refresh();
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::failed(unreadablePageReason));
        const QFileInfo after(pagePath(app));
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.size(), before.size());
        QCOMPARE(readBytes(outside), samplePage().toUtf8());
    }

    void pageNearTheLimitIsPatchedOnlyIfItStaysReadable_data()
    {
        // Bytes short of the limit once the tag and its break are in.
        QTest::addColumn<int>("room");
        // The page with the loader is maxPageSize - room bytes long: 0 gives exactly the limit, -1
        // gives one byte more.
        QTest::addRow("fits exactly") << 0;
        QTest::addRow("one byte too many") << -1;
    }

    void pageNearTheLimitIsPatchedOnlyIfItStaysReadable()
    {
        QFETCH(int, room);
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        const QByteArray sample = samplePage().toUtf8();
        // Counted in UTF-8 bytes, since the limit applies to the size of the file and not to its
        // characters.
        const qsizetype added = (loaderTag + tagBreak).toUtf8().size();
        // Pads the sample with a comment. The 7 is its delimiters, 4 bytes for the opening and 3
        // for the closing one, so the whole page comes to maxPageSize - added - room bytes.
        const QByteArray original =
            sample + QByteArray("<!--") +
            QByteArray(qsizetype(maxPageSize) - added - room - sample.size() - 7, 'x') + "-->";
        writeBytes(pagePath(app), original);
        Patcher patcher(t.platform());
        if (room >= 0) {
            QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
            QCOMPARE(QFileInfo(pagePath(app)).size(), maxPageSize - room);
            // What Tarvel wrote, it reads back and takes out again.
            QCOMPARE(patcher.unpatchAll(), QList<Patcher::Failure>{});
            QVERIFY(readBytes(pagePath(app)) == original);
        } else {
            // The page is still small enough to read; the result would not be. Writing it would
            // leave a page that Patcher could no longer read to unpatch.
            QCOMPARE(patcher.statuses.at(app.bundleID),
                     Status::failed(QStringLiteral(
                         "app.html would be larger than 16 MiB with the loader")));
            QVERIFY(readBytes(pagePath(app)) == original);
        }
    }

    void failureReason_data()
    {
        // The operation travels through the table as an int and is cast back in the test, which
        // spares registering the enum as a meta type.
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("permission");
        QTest::addRow("write refused") << int(FileError::Operation::write) << EACCES << true;
        QTest::addRow("write not permitted") << int(FileError::Operation::write) << EPERM << true;
        QTest::addRow("read not permitted") << int(FileError::Operation::read) << EPERM << true;
        // EACCES counts as a permission problem for a write but not for a read, while EPERM counts
        // for both.
        QTest::addRow("read refused") << int(FileError::Operation::read) << EACCES << false;
        QTest::addRow("disk full") << int(FileError::Operation::write) << ENOSPC << false;
        QTest::addRow("read-only file system") << int(FileError::Operation::write) << EROFS << false;
    }

    void failureReason()
    {
        QFETCH(int, operation);
        QFETCH(int, code);
        QFETCH(bool, permission);
        const FileError error{FileError::Operation(operation), code, QStringLiteral("description")};
        // Permission problems get the shared permissionReason in place of the error's own text;
        // other errors keep their description unchanged.
        QCOMPARE(Patcher::failureReason(error),
                 permission ? permissionReason : QStringLiteral("description"));
    }
};

// The moc output is included after this because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing.
TARVEL_TEST_MAIN(PatcherTest)
#include "tst_patcher.moc"

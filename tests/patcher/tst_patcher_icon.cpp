// Tarvel's icon on patched installs: the marker attribute, the decision table, the folder
// icon entry, and the failures. Where a file system without user attributes is needed, the
// case re-runs itself in a private mount of a ramfs.
#include "harness/QobuzFixture.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "patcher/Patcher.h"
#include "platform/PropertyList.h"
#include "platform/workspace/FolderIcon.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;
using Status = Patcher::Status;

namespace {

// The attribute on the bundle's folder that holds the digest of the icon set there. It is spelled
// out here, so a patcher that stored it under another name would fail these tests.
const char* const markerName = "user.app.tarvel.Tarvel.icon";
// Tells fileSystemWithoutUserAttributes() that it already runs inside the private mount namespace;
// without it the child would start a child of its own, and so on.
const char* const childVariable = "TARVEL_ICON_CHILD";

// The icon a TestPlatform offers unless the test points bundle.resources elsewhere.
QString iconPath()
{
    return resourcesFolder() + QStringLiteral("/QobuzIcon/Qobuz.icns");
}

// Lower-case hexadecimal, the form the marker is stored in: 32 bytes become 64 characters.
QString digestOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

/// The marker as stored, or none.
std::optional<QByteArray> marker(const QobuzApp& app, const char* name = markerName)
{
    const QByteArray path = QFile::encodeName(app.url);
    char value[256];
    // getxattr() adds no terminating zero, so n alone bounds the value. An attribute that exists
    // but is empty gives an empty array, not nullopt; one longer than 256 bytes fails the call and
    // reads as none.
    const ssize_t n = ::getxattr(path.constData(), name, value, sizeof value);
    if (n < 0)
        return std::nullopt;
    return QByteArray(value, qsizetype(n));
}

// Writes straight to the file system, past the platform's attributes, so a test can plant a value
// the patcher would not write. Flags of 0 create the attribute or replace it.
void setMarker(const QobuzApp& app, const QByteArray& value)
{
    QCOMPARE(::setxattr(QFile::encodeName(app.url).constData(), markerName, value.constData(),
                        size_t(value.size()), 0),
             0);
}

// The file in which KDE's file managers look for a folder's icon and view settings.
QString entryPath(const QobuzApp& app)
{
    return app.url + QStringLiteral("/.directory");
}

// The name comes from the code under test, so the cases check that the copy exists and what it
// holds, not how it is called.
QString copyPath(const QobuzApp& app)
{
    return folderIconCopyPath(app.url);
}

// The exact bytes of the entry when the patcher made the whole file. Where the file had other
// contents before, these bytes come first.
QByteArray ourEntry(const QobuzApp& app)
{
    return QByteArray("[Desktop Entry]\nIcon=") + QFile::encodeName(copyPath(app)) + '\n';
}

// A file replaced by an equal one has the same bytes but another inode, so comparing inodes shows
// a needless rewrite. A missing file gives 0.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Narrows the log to lines that mention the icon in either case, so lines about other steps of
// patching do not disturb the comparisons.
QStringList iconLines(const QStringList& lines)
{
    return lines.filter(QRegularExpression(QStringLiteral("icon"), QRegularExpression::CaseInsensitiveOption));
}

/// A resources folder of the test's own, holding `icon` as the Qobuz icon.
QString resourcesWith(const TempHome& home, const QByteArray& icon)
{
    // The folder lies in the temporary home, so a test may change or delete it and leave the
    // project's resources as they are.
    const QString folder = home.path() + QStringLiteral("/Resources");
    writeBytes(folder + QStringLiteral("/QobuzIcon/Qobuz.icns"), icon);
    return folder;
}

} // namespace

// Building a Patcher already patches the installs it finds, so whatever must be there before the
// patch is set up ahead of it; refresh() repeats the pass. The outcome is then read from the
// status, the marker, the .directory entry, the icon's copy and the log.
class PatcherIconTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void patchSetsIconAndMarkerAndUnpatchTakesThemBack()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        // Started before the Patcher, whose constructor writes the lines checked below.
        LogCapture log;
        Patcher patcher(t.platform());
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
        // A missing marker becomes an empty array, which the pattern refuses, so the test fails
        // instead of reading an empty optional.
        const QByteArray stored = marker(app).value_or(QByteArray());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(QString::fromLatin1(stored)).hasMatch());
        QCOMPARE(QString::fromLatin1(stored), digestOf(readBytes(iconPath())));
        QCOMPARE(patcher.readIconMarker(app), QString::fromLatin1(stored));
        // The entry names a copy inside the bundle, not Tarvel's own file.
        QCOMPARE(readBytes(entryPath(app)), ourEntry(app));
        QCOMPARE(readBytes(copyPath(app)), readBytes(iconPath()));
        QCOMPARE(iconLines(log.lines),
                 QStringList{QStringLiteral("[Tarvel] Installed icon in Qobuz")});
        // The page and Info.plist are not this step's business.
        QVERIFY(!readBytes(infoPlistPath(app)).contains("icns"));

        // Leaves only what unpatching writes for the next comparison.
        log.lines.clear();
        QCOMPARE(patcher.unpatchAll(), QList<Patcher::Failure>{});
        QCOMPARE(marker(app), std::nullopt);
        QVERIFY(!QFileInfo::exists(entryPath(app)));
        QVERIFY(!QFileInfo::exists(copyPath(app)));
        QCOMPARE(iconLines(log.lines),
                 QStringList{QStringLiteral("[Tarvel] Removed icon from Qobuz")});
        // A marker already gone is no error.
        QCOMPARE(patcher.writeIconMarker(std::nullopt, app).has_value(), false);
    }

    void secondPatchLeavesTheIconAlone()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        const ino_t entry = inodeOf(entryPath(app));
        // Started after the first patch, so a single line from the second one shows as a
        // difference.
        LogCapture log;
        patcher.refresh();
        // Writing the same entry again by replacing the file would also fail here, though its
        // bytes would be equal.
        QCOMPARE(inodeOf(entryPath(app)), entry);
        QVERIFY(log.lines.isEmpty());
    }

    void changedIconIsSetAgain()
    {
        TestPlatform t;
        const QByteArray original = readBytes(iconPath());
        // The icon is changed later in this test, so it has to be a copy of the project's own.
        t.bundle.resources = resourcesWith(t.home, original);
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        QCOMPARE(marker(app), digestOf(original).toLatin1());
        // A different icon, written by Qt's own icon plugin.
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "icns"));
        const QByteArray changed = buffer.data();
        // The new icon must be readable, or refresh() would fail as in iconThatIsNotAnImageFails()
        // and say nothing about changed icons.
        QVERIFY(!QImage::fromData(changed).isNull());
        writeBytes(t.bundle.resources + QStringLiteral("/QobuzIcon/Qobuz.icns"), changed);
        LogCapture log;
        // The marker still holds the digest of the old icon. It differs from that of the new one,
        // so the icon is set again although a marker is there.
        patcher.refresh();
        QCOMPARE(marker(app), digestOf(changed).toLatin1());
        QCOMPARE(log.lines, QStringList{QStringLiteral("[Tarvel] Installed icon in Qobuz")});
    }

    void iconWaitsUntilTheBundleHasSettled_data()
    {
        QTest::addColumn<bool>("removed"); // by the installer that laid it out
        QTest::addRow("left in place") << false;
        QTest::addRow("removed again at once") << true;
    }

    // The page is patched at once, but the icon waits while the Contents folder has a recent
    // modification time, and a timer on the test's clock tries again. An installer that is still
    // writing, or about to remove the bundle, thus finds no files in it that are not its own.
    void iconWaitsUntilTheBundleHasSettled()
    {
        QFETCH(bool, removed);
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        // Being laid out this moment.
        const QByteArray contents = QFile::encodeName(app.url + QStringLiteral("/Contents"));
        // A null pointer for the times sets both of them to now.
        QCOMPARE(::utimensat(AT_FDCWD, contents.constData(), nullptr, 0), 0);
        LogCapture log;
        Patcher patcher(t.platform());
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
        QCOMPARE(marker(app), std::nullopt);
        // Without the Hidden flag a .directory file would go unseen. Only Contents may be there:
        // neither the entry nor the icon's copy.
        QCOMPARE(QDir(app.url).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Contents")});
        if (removed) {
            // The timer set for this install still fires; it must not bring the folder back by
            // writing an icon into it.
            QVERIFY(QDir(app.url).removeRecursively());
        } else {
            // The manual clock moves timers, not file times, so the folder is aged by hand: the
            // access time stays and the modification time goes back 60 seconds.
            const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, contents.constData(), times, 0), 0);
        }
        t.clock.advance(iconSettleTime);
        if (removed) {
            QVERIFY(!QFileInfo::exists(app.url));
            QVERIFY(iconLines(log.lines).isEmpty());
        } else {
            QCOMPARE(marker(app), digestOf(readBytes(iconPath())).toLatin1());
            QCOMPARE(iconLines(log.lines),
                     QStringList{QStringLiteral("[Tarvel] Installed icon in Qobuz")});
        }
        // The timer ran once and no other was set, for an icon now in place as for a bundle now
        // gone.
        QCOMPARE(t.clock.pendingCount(), 0);
    }

    void refreshReadsFilesOnlyWhenTheyChanged()
    {
        // The files, just written, are read as if they had been there a while.
        PropertyListCache::shared().setNow(
            [] { return PropertyListCache::wallClock() + 60'000'000'000; });
        // The cache is shared by the whole process, and a failing check returns early; the guard
        // puts its clock back either way, so later cases are not affected.
        const auto restore = qScopeGuard(
            [] { PropertyListCache::shared().setNow(PropertyListCache::wallClock); });
        TestPlatform t;
        t.bundle.resources = resourcesWith(t.home, readBytes(iconPath()));
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        QCOMPARE(marker(app), digestOf(readBytes(iconPath())).toLatin1());
        // Opens of the icon and of Info.plist from here on.
        const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // The folders are watched, not the files: the events then carry file names, and a file put
        // in place by rename is still covered.
        for (const QString& folder : QStringList{t.bundle.resources + QStringLiteral("/QobuzIcon"),
                                                 app.url + QStringLiteral("/Contents")})
            QVERIFY(::inotify_add_watch(notify, QFile::encodeName(folder).constData(), IN_OPEN) >= 0);
        // Empties the queue, so a call gives just the opens since the one before. The descriptor
        // does not block, and read() returns -1 once nothing is left, which ends the loop.
        const auto opens = [notify] {
            QStringList names;
            char buffer[4096];
            for (ssize_t n; (n = ::read(notify, buffer, sizeof buffer)) > 0;) {
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    // An open of the watched folder itself comes without a name and is not
                    // counted.
                    if (event->len)
                        names.append(QFile::decodeName(event->name));
                    // Events differ in length: the fixed part, then len bytes of name with its
                    // padding. With 16 fixed bytes and a len of 16, the next event starts 32 bytes
                    // on.
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            return names;
        };
        patcher.refresh();
        patcher.refresh();
        // Constructing the Patcher read both files; two further passes over unchanged ones must
        // open neither.
        QCOMPARE(opens(), QStringList{});

        // A new Info.plist and a new icon: each read once.
        const QString info = infoPlistPath(app);
        // Replaced by rename, so the list is never half written. The added newline changes the
        // bytes but not what the list says.
        writeBytes(info + QStringLiteral(".new"), readBytes(info) + "\n");
        QVERIFY(::rename(QFile::encodeName(info + QStringLiteral(".new")).constData(),
                         QFile::encodeName(info).constData()) == 0);
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "icns"));
        writeBytes(t.bundle.resources + QStringLiteral("/QobuzIcon/Qobuz.icns"), buffer.data());
        // (An update put the list in place a while ago: the icon may be set.)
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(app.url + QStringLiteral("/Contents")).constData(),
                             times, 0),
                 0);
        // Drops the opens made by the test's own reading and writing just above.
        opens();
        patcher.refresh();
        patcher.refresh();
        QStringList seen = opens();
        seen.sort();
        // Two passes, yet one name for each file: the second pass used what the first had read.
        // The names are sorted because the order of reading does not matter here, and a second
        // open would show as a duplicate.
        QCOMPARE(seen, (QStringList{QStringLiteral("Info.plist"), QStringLiteral("Qobuz.icns")}));
        QCOMPARE(marker(app), digestOf(buffer.data()).toLatin1());
        ::close(notify);
    }

    void somebodyElsesIconIsKept_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents");
        // The Finder keeps a folder's own icon in a file whose name ends in a carriage return.
        QTest::addRow("macOS folder icon") << QStringLiteral("Icon\r") << QByteArray("icon data");
        QTest::addRow("desktop entry")
            << QStringLiteral(".directory") << QByteArray("[Desktop Entry]\nIcon=folder-music\n");
    }

    void somebodyElsesIconIsKept()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        // Put there before the Patcher exists, so its first pass already meets the foreign icon.
        writeBytes(app.url + u'/' + file, contents);
        LogCapture log;
        Patcher patcher(t.platform());
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
        // Leaving a foreign icon alone is no failure, so the status is patched. No marker is
        // written either, and unpatching therefore has nothing to take back.
        QCOMPARE(marker(app), std::nullopt);
        QCOMPARE(readBytes(app.url + u'/' + file), contents);
        patcher.unpatchAll();
        QCOMPARE(readBytes(app.url + u'/' + file), contents);
        QVERIFY(iconLines(log.lines).isEmpty());
    }

    // The marker alone decides whether the icon is up to date. It still equals the digest here, so
    // refresh() does not put back an icon the user took off.
    void markerEqualToTheDigestStopsEvenWithoutTheIcon()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        QFile::remove(entryPath(app)); // taken off by hand
        LogCapture log;
        patcher.refresh();
        QVERIFY(!QFileInfo::exists(entryPath(app)));
        QVERIFY(log.lines.isEmpty());
    }

    void iconSurvivesTarvelMoving()
    {
        TestPlatform t;
        t.bundle.resources = resourcesWith(t.home, readBytes(iconPath()));
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        // An entry that named the file in this folder would now lead nowhere; the copy in the
        // bundle is what keeps the icon.
        QVERIFY(QDir(t.bundle.resources).removeRecursively()); // Tarvel moved or reinstalled
        const QByteArray entry = readBytes(entryPath(app));
        // Skips the five characters of "Icon=" and drops the line's end: "Icon=/a/b" gives "/a/b".
        const QString named = QFile::decodeName(entry.mid(entry.indexOf("Icon=") + 5).trimmed());
        QCOMPARE(readBytes(named), readBytes(iconPath()));
    }

    void unpatchKeepsOtherLines_data()
    {
        // The columns are the file before the patch, what is appended to it while patched, and
        // what must be left after unpatching.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<QByteArray>("after");
        // Only the Icon line goes. Its group stays, because another key now depends on the
        // heading.
        QTest::addRow("a line added to the entry") << QByteArray() << QByteArray("Comment=mine\n")
                                                   << QByteArray("[Desktop Entry]\nComment=mine\n");
        // Here nothing else is left in the group, so its heading goes too, and the blank line
        // after it.
        QTest::addRow("a file manager's group added")
            << QByteArray() << QByteArray("\n[Dolphin]\nViewMode=1\n")
            << QByteArray("[Dolphin]\nViewMode=1\n");
        QTest::addRow("view settings there before the patch")
            << QByteArray("[Dolphin]\nViewMode=1\n") << QByteArray()
            << QByteArray("[Dolphin]\nViewMode=1\n");
        // The result is exactly before followed by added, with the blank line between the two
        // groups kept.
        QTest::addRow("both")
            << QByteArray("[Settings]\nHiddenFilesShown=true\n")
            << QByteArray("\n[Dolphin]\nTimestamp=2026,1,1\n")
            << QByteArray("[Settings]\nHiddenFilesShown=true\n\n[Dolphin]\nTimestamp=2026,1,1\n");
    }

    void unpatchKeepsOtherLines()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, added);
        QFETCH(QByteArray, after);
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        // An empty value means that there is no file at all, not an empty one.
        if (!before.isEmpty())
            writeBytes(entryPath(app), before);
        Patcher patcher(t.platform());
        QVERIFY(marker(app).has_value());
        // The entry stands ahead of what was in the file, so text appended later lands behind the
        // older contents.
        QVERIFY(readBytes(entryPath(app)).startsWith(ourEntry(app)));
        writeBytes(entryPath(app), readBytes(entryPath(app)) + added);
        patcher.unpatchAll();
        QCOMPARE(readBytes(entryPath(app)), after);
        QVERIFY(!QFileInfo::exists(copyPath(app)));
        QCOMPARE(marker(app), std::nullopt);
    }

    // The marker says that an icon was set, so unpatching acts, but the entry no longer names the
    // copy in the bundle. The chosen entry therefore stays, while the copy and the marker go.
    void unpatchKeepsAnIconChosenSince()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        const QByteArray chosen("[Desktop Entry]\nIcon=folder-music\n");
        writeBytes(entryPath(app), chosen);
        patcher.unpatchAll();
        QCOMPARE(readBytes(entryPath(app)), chosen);
        QVERIFY(!QFileInfo::exists(copyPath(app)));
        QCOMPARE(marker(app), std::nullopt);
    }

    void markerGoesThroughThePlatform()
    {
        TestPlatform t;
        // Marker writes through the platform now fail with EPERM; a patcher that called the system
        // directly would succeed and fail this test.
        t.attributes.failWritesWith = EPERM;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::failed(permissionReason));
        // The status is failed because of the icon alone: the patched page is kept, and no part of
        // the icon is left behind.
        QVERIFY(pageIsPatched(app));
        QVERIFY(!QFileInfo::exists(entryPath(app)));
        QVERIFY(!QFileInfo::exists(copyPath(app)));
        t.attributes.failWritesWith.reset();
        // A failed icon is not given up: the next pass tries it again and clears the failure.
        patcher.refresh();
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
        QCOMPARE(patcher.readIconMarker(app), digestOf(readBytes(iconPath())));
    }

    void markerOfAnyValueIsTarvels()
    {
        // Another marker value: Tarvel set an older icon, so it is replaced and can be removed.
        TestPlatform t;
        // The page already carries the loader, so together with the marker the install looks like
        // one patched earlier.
        const QobuzApp app = makeInstall({.folder = t.home.applications(), .page = *insertLoader(samplePage())});
        // Neither a digest nor valid UTF-8: that a marker exists is enough to treat the icon as
        // replaceable, whatever it says.
        setMarker(app, "\xff\xfe not hex");
        Patcher patcher(t.platform());
        QCOMPARE(marker(app), digestOf(readBytes(iconPath())).toLatin1());
        QVERIFY(QFileInfo::exists(entryPath(app)));
    }

    void readIconMarkerDecodesLeniently()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        t.bundle.resources = t.home.path(); // no icon: nothing is set
        Patcher patcher(t.platform());
        QCOMPARE(patcher.readIconMarker(app), std::nullopt);
        setMarker(app, "ab\xff");
        // The byte ff cannot occur in UTF-8, so it is decoded to the replacement character instead
        // of making the whole marker unreadable.
        QCOMPARE(patcher.readIconMarker(app), QStringLiteral("ab\uFFFD"));
        // An empty marker reads as none, although the attribute itself exists.
        setMarker(app, {});
        QCOMPARE(patcher.readIconMarker(app), std::nullopt);
    }

    // The welcome names the failure and the log gives its cause, once while it lasts.
    void iconThatIsNotAnImageFails()
    {
        TestPlatform t;
        t.bundle.resources = resourcesWith(t.home, "not an icon at all");
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        LogCapture log;
        Patcher patcher(t.platform());
        const QString reason = QStringLiteral(
            "Cannot set the icon of Qobuz.app: the icon is not a readable image (Unsupported "
            "image format)");
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::failed(reason));
        // The second pass fails in the same way, and the comparison below still expects a single
        // line.
        patcher.refresh();
        QCOMPARE(log.lines.filter(QStringLiteral("icon")),
                 QStringList{QStringLiteral("[Tarvel] ") + reason});
        QVERIFY(pageIsPatched(app));
        // No marker, entry or copy may remain, or a later pass could take the icon for one already
        // set.
        QCOMPARE(marker(app), std::nullopt);
        QVERIFY(!QFileInfo::exists(entryPath(app)));
        QVERIFY(!QFileInfo::exists(copyPath(app)));
    }

    void missingIconResourceIsNoError()
    {
        TestPlatform t;
        t.bundle.resources = t.home.path() + QStringLiteral("/Resources");
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        // With no icon to set, the install simply counts as patched; it is an icon that is there
        // but unusable that makes the status failed.
        QCOMPARE(patcher.statuses.at(app.bundleID), Status::patched());
        QCOMPARE(marker(app), std::nullopt);
        // Looked up once: an icon that appears later is not seen by this process.
        writeBytes(t.bundle.resources + QStringLiteral("/QobuzIcon/Qobuz.icns"), readBytes(iconPath()));
        patcher.refresh();
        QCOMPARE(marker(app), std::nullopt);
    }

    void markerThatCannotBeWrittenTakesTheIconBack()
    {
        TestPlatform t;
        // Attribute names are limited to 255 bytes; the file system refuses a longer one.
        t.bundle.identifier = QString(300, u'x');
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        const Status status = patcher.statuses.at(app.bundleID);
        // The ending is the system's text for ERANGE, the error Linux gives for an attribute name
        // that is too long.
        QCOMPARE(status, Status::failed(QStringLiteral("Cannot record the icon on Qobuz.app: Numerical result out of range")));
        QVERIFY(pageIsPatched(app));
        // An icon left without its marker could not be told from somebody else's, and unpatching
        // would leave it in place.
        QVERIFY(!QFileInfo::exists(entryPath(app)));
        QVERIFY(!QFileInfo::exists(copyPath(app)));
    }

    // Runs twice: the outer run starts this same function in a child under unshare and checks its
    // output, and the child, known by childVariable, does the real test.
    void fileSystemWithoutUserAttributes()
    {
        if (qEnvironmentVariableIsSet(childVariable)) {
            // Inside the private mount namespace: a ramfs keeps no user attributes.
            TestPlatform t;
            // The folder must exist before something can be mounted on it, and the install is made
            // only afterwards, so that it lies on the ramfs.
            QDir().mkpath(t.home.applications());
            QCOMPARE(::mount("none", QFile::encodeName(t.home.applications()).constData(), "ramfs", 0, nullptr), 0);
            const QobuzApp app = makeInstall({.folder = t.home.applications()});
            Patcher patcher(t.platform());
            QCOMPARE(patcher.statuses.at(app.bundleID),
                     Status::failed(QStringLiteral("Cannot record the icon on Qobuz.app: Operation not supported")));
            QVERIFY(pageIsPatched(app));
            QVERIFY(!QFileInfo::exists(entryPath(app)));
            // Unpatching must succeed here too: on a file system that keeps no attributes there is
            // no marker to remove, and that is not reported as a failure.
            QCOMPARE(patcher.unpatchAll(), QList<Patcher::Failure>{});
            ::umount(QFile::encodeName(t.home.applications()).constData());
            // Ends the child's run; what follows belongs to the outer one.
            return;
        }
        // Private propagation keeps the ramfs inside the new namespace; with shared mounts it
        // could appear in the rest of the system.
        QStringList command = {QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                               QStringLiteral("private")};
        // Mounting needs root's rights. Another user gets them inside a user namespace of its own,
        // where it is mapped to root.
        if (::geteuid() != 0)
            command += {QStringLiteral("--user"), QStringLiteral("--map-root-user")};
        // Tries the same command on a program that does nothing. Where unshare is missing or
        // namespaces are forbidden the case is skipped, so a failure further on comes from the
        // test itself.
        QProcess probe;
        probe.start(command.first(), command.mid(1) + QStringList{QStringLiteral("true")});
        if (!probe.waitForFinished() || probe.exitCode() != 0)
            QSKIP("no private mount namespace here");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the function keeps the child from running the other cases as well.
        child.start(command.first(), command.mid(1) + QStringList{QCoreApplication::applicationFilePath(),
                                                                   QStringLiteral("fileSystemWithoutUserAttributes")});
        QVERIFY(child.waitForFinished(30000));
        const QString output = QString::fromUtf8(child.readAll());
        QVERIFY2(child.exitCode() == 0, qPrintable(output));
        // A skipped function also ends with exit code 0, so the line that says it passed is asked
        // for too.
        QVERIFY2(output.contains(QStringLiteral("PASS   : PatcherIconTest::fileSystemWithoutUserAttributes()")),
                 qPrintable(output));
    }

private:
    // Looks at the page on disk, not at the patcher's status, so the page can be checked even
    // where the icon made the status failed.
    static bool pageIsPatched(const QobuzApp& app) { return isPatched(QString::fromUtf8(readBytes(pagePath(app)))); }
};

// The variant without a QApplication is enough: QImage reads and writes icons without one.
TARVEL_TEST_MAIN(PatcherIconTest)
#include "tst_patcher_icon.moc"

/*
 * Runs the platform layer against real files in a temporary home and against hand-driven clocks.
 * Small builders make property lists in XML and binary form, and the tests write them to disk,
 * then read them directly, through a cache, or through the bundle locator. The cache tests swap in
 * their own file times and clock, or count file opens, to tell a cached answer from a fresh read.
 * Other tests cover the JSON settings store, atomic writes, pipes in place of files, notifications
 * and timers.
 */
#include "harness/BinaryPlist.h"
#include "harness/Doubles.h"
#include "harness/QobuzFixture.h"
#include "harness/TempHome.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "patcher/Patcher.h"
#include "platform/FileIO.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/linux/FolderAppLocator.h"
#include "platform/linux/LinuxMainBundle.h"
#include "platform/qt/JsonFileSettings.h"
#include "platform/qt/QtClock.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Leaves the plist element open, so whatever is appended must end with the closing plist tag.
const QByteArray xmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST "
    "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";

/// An XML dictionary whose one entry holds `levels` arrays, one inside the other.
QByteArray nestedXml(int levels)
{
    // The dictionary is a level of its own around the arrays: 60 arrays make 61 nested
    // collections, still within the 64 levels that the refusal message names.
    return xmlHead +
           "<dict><key>CFBundleIdentifier</key><string>com.qobuz.desktop</string><key>k</key>" +
           QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels) +
           "</dict></plist>";
}

/// A binary dictionary {"k": chain}, where each array of the chain holds `width`
/// references to the next one, `levels` deep.
QByteArray nestedBinary(int levels, int width)
{
    // The position in this list is the object's number. Object 0 is the dictionary, object 1 its
    // key and object 2 the first array; references are four bytes wide, big-endian.
    QList<QByteArray> objects;
    // 0xd1 marks a dictionary of one entry, followed by the key's reference (1) and the value's
    // (2). 0x51 marks an ASCII string of one character.
    objects << (QByteArray("\xd1") + bigEndian(1, 4) + bigEndian(2, 4)) << QByteArray("\x51k");
    for (int i = 0; i < levels; ++i) {
        // The low four bits hold the element count, so width must stay below 15: that value means
        // the count follows separately. A width of 2 gives 0xa2.
        QByteArray array(1, char(0xa0 | width));
        for (int w = 0; w < width; ++w)
            array += bigEndian(quint64(3 + i), 4);
        // Array i becomes object 2 + i and points at object 3 + i, so the first array, object 2,
        // refers to object 3.
        objects << array;
    }
    // An empty array ends the chain as object 2 + levels. Without it the last array would refer
    // past the end of the table.
    objects << QByteArray("\xa0");
    return binaryPlist(objects);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name without the suffix, which then runs once per row.
class PlatformTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void settingsKeepTypesAcrossInstances()
    {
        TempHome home;
        const QString path = home.configHome() + QStringLiteral("/app.tarvel.Tarvel.json");
        {
            // This instance lives in a block of its own, so that it is gone before the file is
            // opened again and the values below must come from disk.
            JsonFileSettings settings(path);
            settings.setBool(QStringLiteral("themeEnabled"), false);
            settings.setString(QStringLiteral("showsTrackInfo"), QStringLiteral("yes"));
            settings.setValue(QStringLiteral("didShowWelcome"), 1);
            settings.setString(QStringLiteral("accent"), QStringLiteral("#ff3b30"));
        }
        JsonFileSettings settings(path);
        QCOMPARE(settings.boolValue(QStringLiteral("themeEnabled"), true), false);
        // Present but not a boolean: each reader's own default.
        QCOMPARE(settings.boolValue(QStringLiteral("showsTrackInfo"), true), true);
        // The stored value is the integer 1. With a default of false, a reader that converted
        // numbers to booleans would return true and fail here.
        QCOMPARE(settings.boolValue(QStringLiteral("didShowWelcome"), false), false);
        // The entry itself is still there; it is the typed reader that falls back to its default.
        QVERIFY(settings.value(QStringLiteral("showsTrackInfo")).has_value());
        QCOMPARE(settings.stringValue(QStringLiteral("accent")), QStringLiteral("#ff3b30"));
        // A number is not turned into text: a value of the wrong type reads the same as a missing
        // one.
        QCOMPARE(settings.stringValue(QStringLiteral("didShowWelcome")), std::nullopt);
        QCOMPARE(settings.stringValue(QStringLiteral("missing")), std::nullopt);
    }

    void settingsRemoveDomainIsFinal()
    {
        TempHome home;
        const QString path = home.configHome() + QStringLiteral("/s.json");
        JsonFileSettings settings(path);
        settings.setBool(QStringLiteral("a"), true);
        // The file exists straight after the setter, while the instance is still alive, so saving
        // does not wait for destruction.
        QVERIFY(QFileInfo::exists(path));
        settings.removeDomain();
        QVERIFY(!QFileInfo::exists(path));
        // Once its domain is removed, the same instance must not bring the file back by saving a
        // later change.
        settings.setBool(QStringLiteral("b"), true);
        QVERIFY(!QFileInfo::exists(path));
    }

    void unreadableSettingsAreKeptAside()
    {
        TempHome home;
        const QString path = home.configHome() + QStringLiteral("/s.json");
        writeBytes(path, "{not json");
        LogCapture log;
        JsonFileSettings settings(path);
        // Opening a file that does not parse logs one line, and the store then starts out empty.
        QCOMPARE(log.lines.size(), 1);
        QCOMPARE(settings.value(QStringLiteral("a")), std::nullopt);
        settings.setBool(QStringLiteral("a"), true);
        // By the time a new value has been saved, the original bytes are under the .unreadable
        // name, so the save does not cost the user the old content.
        QCOMPARE(readBytes(path + QStringLiteral(".unreadable")), QByteArray("{not json"));
        QCOMPARE(JsonFileSettings(path).boolValue(QStringLiteral("a"), false), true);
    }

    void propertyLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The two flags give three outcomes: true/false is a dictionary that was read, false/true
        // a refusal with a reason, and false/false a list that yields no dictionary and gives no
        // reason.
        QTest::addColumn<bool>("isDictionary");
        QTest::addColumn<bool>("refused");
        QTest::addRow("xml dictionary")
            << QByteArray("<?xml version=\"1.0\"?><plist "
                          "version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                          "<string>com.qobuz.desktop</string><key>n</key><integer>3</integer></"
                          "dict></plist>")
            << true << false;
        QTest::addRow("xml array")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>") << false
            << false;
        // The length is passed because the data begins with a NUL, which would otherwise end the
        // string at zero bytes: 2 escaped bytes and 7 letters make 9.
        QTest::addRow("garbage") << QByteArray("\x00\x01garbage", 9) << false << true;
        QTest::addRow("empty") << QByteArray() << false << false;
        // It has the binary signature, but its 11 bytes are fewer than the 32-byte trailer that a
        // binary list ends with.
        QTest::addRow("truncated binary") << QByteArray("bplist00\xd1\x01\x02") << false << false;
        // Hostile lists are refused before the parser sees them; real ones still read.
        QTest::addRow("xml nested 60 deep") << nestedXml(60) << true << false;
        QTest::addRow("xml nested 1,000 deep") << nestedXml(1000) << false << true;
        // Each level takes 7 + 8 bytes of tags, so 200,000 levels make 3,000,000 bytes: past the
        // size limit as well as the depth limit.
        QTest::addRow("xml of 200,000 nested arrays (3 MB)") << nestedXml(200000) << false << true;
        // The attribute value contains the characters that end a self-closing tag. A scan that
        // ignores quotes would take each array as closed at once and count no depth.
        QTest::addRow("xml nesting hidden from a naive scan")
            << QByteArray(xmlHead + "<dict><key>k</key>" +
                          QByteArray("<array a=\"/>\">").repeated(1000) +
                          QByteArray("</array>").repeated(1000) + "</dict></plist>")
            << false << true;
        // The 100 arrays are inside a comment and the 1,000 values are siblings, so no limit
        // applies. One key followed by 1,000 values still makes no dictionary, hence false for
        // both flags.
        QTest::addRow("xml comments and self-closing tags do not nest")
            << QByteArray(xmlHead + "<dict><!-- " + QByteArray("<array>").repeated(100) +
                          " --><key>k</key>" + QByteArray("<true/>").repeated(1000) +
                          "</dict></plist>")
            << false << false;
        QTest::addRow("binary nested 60 deep") << nestedBinary(60, 1) << true << false;
        QTest::addRow("binary nested 1,000 deep") << nestedBinary(1000, 1) << false << true;
        // Only 43 objects are stored: the dictionary, its key, 40 arrays and the empty one. Each
        // array names the next twice, so following every reference reaches the last one 2^40
        // times, while the depth stays under 64.
        QTest::addRow("binary sharing one object 2^40 times")
            << nestedBinary(40, 2) << false << true;
        // Object 2 is an array whose one element is object 2, so a walk that follows references
        // without a limit would not end.
        QTest::addRow("binary object inside itself")
            << binaryPlist({QByteArray("\xd1") + bigEndian(1, 4) + bigEndian(2, 4),
                            QByteArray("\x51k"), QByteArray("\xa1") + bigEndian(2, 4)})
            << false << true;
        QTest::addRow("xml string with a NUL character")
            << QByteArray(xmlHead +
                          QByteArray("<dict><key>k</key><string>a\0b</string></dict></plist>", 52))
            << false << true;
        // The raw bytes hold no NUL here; it appears when the character reference is decoded, so
        // looking for zero bytes in the file would miss it.
        QTest::addRow("xml key with a NUL reference")
            << QByteArray(xmlHead + "<dict><key>a&#x00;b</key><true/></dict></plist>") << false
            << true;
        // The table has objects 0 to 2 and the array asks for number 99. This yields no dictionary
        // and, unlike the cycle above, no reason.
        QTest::addRow("binary reference out of range")
            << binaryPlist({QByteArray("\xd1") + bigEndian(1, 4) + bigEndian(2, 4),
                            QByteArray("\x51k"), QByteArray("\xa1") + bigEndian(99, 4)})
            << false << false;
        // 0x53 announces three characters, k, NUL and k. The length of 4 covers the marker and all
        // three; without it the literal would stop at the NUL.
        QTest::addRow("binary key with a NUL character")
            << binaryPlist({QByteArray("\xd1") + bigEndian(1, 4) + bigEndian(2, 4),
                            QByteArray("\x53k\0k", 4), QByteArray("\x09")})
            << false << true;
        // The text alone is 131,072 bytes, exactly 128 KiB, so the markup around it takes the file
        // over the limit.
        QTest::addRow("larger than 128 KiB")
            << QByteArray(xmlHead + "<dict><key>k</key><string>" + QByteArray(128 << 10, 'x') +
                          "</string></dict></plist>")
            << false << true;
        // What parsing costs grows with the objects made, not the bytes read.
        QTest::addRow("binary of 8 KB that expands to a million objects")
            << wideBinary(1000) << false << true;
        // 2,500 pairs of 19 bytes are 47,500 bytes, well below the size limit and barely nested,
        // so it is the number of entries that gets this list refused.
        QTest::addRow("xml of 5,000 plain entries")
            << QByteArray(xmlHead + "<dict>" +
                          QByteArray("<key>k</key><true/>").repeated(2500) + "</dict></plist>")
            << false << true;
        // The counterpart to the row above: 100 repeats of six elements are about 600 objects,
        // which must still be read.
        QTest::addRow("xml of a large real Info.plist")
            << QByteArray(xmlHead + "<dict>" +
                          QByteArray("<key>CFBundleURLTypes</key><array><dict><key>"
                                     "CFBundleURLSchemes</key><array><string>qobuz</string>"
                                     "</array></dict></array>")
                              .repeated(100) +
                          "</dict></plist>")
            << true << false;
    }

    // Times kept to whole seconds, as on FAT, NFS and ext3: a rewrite within the second
    // of a read, at the same size, leaves size and times as they were.
    void propertyListReadSoonAfterAChangeIsReadAgain_data()
    {
        QTest::addColumn<qint64>("readAfterMs"); // after the second the file's times name
        // Whether the first answer is still served after the rewrite, which is right only when the
        // first read came late enough after the file's time.
        QTest::addColumn<bool>("kept");
        QTest::addRow("in the same second") << qint64(300) << false;
        // Still too early: the answer is kept when the read comes two seconds after the file's
        // time, not merely in a later second.
        QTest::addRow("a second and a half later") << qint64(1500) << false;
        QTest::addRow("two seconds later") << qint64(2000) << true;
        QTest::addRow("a minute later") << qint64(60000) << true;
        // The clock is five seconds behind the file's time, so the file's age says nothing and the
        // answer must not be kept.
        QTest::addRow("times ahead of the clock") << qint64(-5000) << false;
    }

    void propertyListReadSoonAfterAChangeIsReadAgain()
    {
        QFETCH(qint64, readAfterMs);
        QFETCH(bool, kept);
        TempHome home;
        const QString path = home.path() + QStringLiteral("/Info.plist");
        // The ids used here differ only in their last letter, which keeps the file size the same
        // across rewrites.
        const auto plist = [](const char* id) {
            return QByteArray(xmlHead + "<dict><key>CFBundleIdentifier</key><string>" + id +
                              "</string></dict></plist>");
        };
        const qint64 second = qint64(1700000000) * 1000000000;
        // Everything is in nanoseconds: a row of 300 ms gives the whole second plus 300,000,000.
        qint64 now = second + readAfterMs * 1000000;
        // The cache gets two functions, one for a file's version and one for the time. The clock
        // captures now by reference, so assigning to now below moves the cache's time.
        PropertyListCache cache(
            [&](const QString& p) {
                auto version = PropertyListCache::statVersion(p);
                // The real stat supplies the rest of the version; both times are then set to the
                // same whole second, as a coarse file system would report them. A file without a
                // version is passed on as it is.
                if (version)
                    version->modified = version->changed = second;
                return version;
            },
            [&] { return now; });
        const auto idRead = [&] {
            const auto dict = cache.read(path);
            return dict ? dict->value(QStringLiteral("CFBundleIdentifier")).toString() : QString();
        };
        writeBytes(path, plist("com.qobuz.desktop"));
        QCOMPARE(idRead(), QStringLiteral("com.qobuz.desktop"));
        // Rewritten in place within the same second: nothing the cache sees has changed.
        writeBytes(path, plist("com.qobuz.desktoq"));
        // The second read comes 100 ms after the first, so the first row reads at 300 ms and then
        // at 400 ms, within the same second.
        now += 100000000;
        QCOMPARE(idRead(), kept ? QStringLiteral("com.qobuz.desktop") : QStringLiteral("com.qobuz.desktoq"));
        // Read again late enough, the answer is kept from then on.
        now = second + 3000000000;
        // Rows that kept the first answer settle on the id ending in p, the others on the one
        // ending in q. Either way, the next rewrite must not show.
        const QString settled = idRead();
        writeBytes(path, plist("com.qobuz.desktor"));
        QCOMPARE(idRead(), settled);
    }

    void propertyListIsReadOnceUntilItChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("readAgain");
        QTest::addRow("unchanged") << QStringLiteral("none") << false;
        QTest::addRow("replaced by a new file") << QStringLiteral("replace") << true;
        // The modification time can be set back but the change time cannot, so that is what gives
        // this rewrite away.
        QTest::addRow("rewritten in place, size and time kept") << QStringLiteral("inPlace")
                                                                << true;
        // A refusal is remembered as well, so a rejected file is not opened again on each request.
        QTest::addRow("refused, unchanged") << QStringLiteral("refused") << false;
    }

    void propertyListIsReadOnceUntilItChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, readAgain);
        TempHome home;
        const QString path = home.path() + QStringLiteral("/Info.plist");
        const auto plist = [](const char* id) {
            return QByteArray(xmlHead + "<dict><key>CFBundleIdentifier</key><string>" + id +
                              "</string></dict></plist>");
        };
        writeBytes(path, change == u"refused" ? nestedXml(1000) : plist("com.qobuz.desktop"));
        // Read as if a minute had passed since the file was written: a change now shows.
        PropertyListCache cache(PropertyListCache::statVersion,
                                [] { return PropertyListCache::wallClock() + 60'000'000'000; });
        // Returns the id, or the reason when there is no dictionary, so that the refused row can
        // compare its answers in the same way.
        const auto read = [&] {
            QString whyNot;
            const auto dict = cache.read(path, &whyNot);
            return dict ? dict->value(QStringLiteral("CFBundleIdentifier")).toString() : whyNot;
        };
        // Fills the cache before the watch exists, so this first open is not counted.
        const QString first = read();
        // Opens of the file from here on.
        const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // The folder is watched rather than the file, because a watch on the file would stay with
        // the old inode after a rename puts a new one in its place.
        QVERIFY(::inotify_add_watch(notify, QFile::encodeName(home.path()).constData(), IN_OPEN) >=
                0);
        QString expected = first;
        if (change == u"replace") {
            writeBytes(path + QStringLiteral(".new"), plist("com.qobuz.desktop.beta"));
            // A rename within the folder puts a different inode under the same path without
            // opening that path.
            QVERIFY(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                             QFile::encodeName(path).constData()) == 0);
            expected = QStringLiteral("com.qobuz.desktop.beta");
        } else if (change == u"inPlace") {
            struct stat before
            {
            };
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
            writeBytes(path, plist("com.qobuz.desktoq"));
            // The order is fixed by utimensat: access time first, then modification time.
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
            expected = QStringLiteral("com.qobuz.desktoq");
        }
        // Drop the opens of the change itself.
        char buffer[4096];
        // The descriptor is non-blocking, so once the queue is empty the read returns -1 and the
        // loop ends instead of waiting.
        while (::read(notify, buffer, sizeof buffer) > 0) {
        }
        QCOMPARE(read(), expected);
        QCOMPARE(read(), expected);
        int opens = 0;
        // One read can return several events, each a fixed header followed by len bytes of name,
        // so the inner loop steps by both.
        for (ssize_t n; (n = ::read(notify, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The name is padded with NULs up to len, and building the byte array from a C
                // string stops at the first. An event on the folder itself has no name and a len
                // of 0.
                if (event->len && QByteArray(event->name) == "Info.plist")
                    ++opens;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        ::close(notify);
        // Two reads followed the change, so a count of 1 shows that the first opened the file and
        // the second came from the cache.
        QCOMPARE(opens, readAgain ? 1 : 0);
    }

    void propertyLists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isDictionary);
        QFETCH(bool, refused);
        TempHome home;
        const QString path = home.path() + QStringLiteral("/Info.plist");
        writeBytes(path, bytes);
        QString whyNot;
        QCOMPARE(readPropertyListDictionary(path, &whyNot).has_value(), isDictionary);
        // A reason must be given exactly when the row expects a refusal: for refused = true, an
        // empty reason makes both sides true and the check fails.
        QVERIFY2(whyNot.isEmpty() != refused, qPrintable(whyNot));
        QVERIFY(whyNot.isEmpty() || whyNot.startsWith(QStringLiteral("Cannot read Info.plist: ")));
    }

    void locatorSkipsRefusedBundlesAndSaysSoOnce()
    {
        TempHome home;
        const QobuzApp app = makeInstall({.folder = home.applications()});
        // The refused bundle sits in the same folder as the good one, so the search has to get
        // past it.
        const QString hostile = home.applications() + QStringLiteral("/A.app");
        writeBytes(hostile + QStringLiteral("/Contents/Info.plist"), nestedXml(1000));
        FolderAppLocator locator({home.applications()});
        LogCapture log;
        QCOMPARE(locator.urlForApplication(app.bundleID), app.url);
        // The second lookup meets the same bad bundle again, yet the log below must hold a single
        // line.
        QCOMPARE(locator.urlForApplication(app.bundleID), app.url);
        QCOMPARE(
            log.lines,
            QStringList{QStringLiteral("[Tarvel] Skipping %1: Cannot read Info.plist: nested more "
                                       "than 64 levels deep")
                            .arg(hostile)});
    }

    // An expected text with %1 is completed with the app's location when the test runs.
    void fifosAreRefusedWithoutBlocking_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::addRow("app.html") << QStringLiteral("app.html")
                                  << QStringLiteral("Cannot read app.html: not a regular file");
        QTest::addRow("Info.plist")
            << QStringLiteral("Info.plist")
            << QStringLiteral("[Tarvel] Skipping %1: Cannot read Info.plist: not a regular file");
        QTest::addRow("settings")
            << QStringLiteral("settings")
            << QStringLiteral("[Tarvel] Reading settings failed: Cannot read s.json: not a "
                              "regular file");
    }

    // Opening a pipe for reading normally waits for a writer. There is none here, so a plain open
    // would hang the test instead of failing it.
    void fifosAreRefusedWithoutBlocking()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        const QString path = file == u"app.html" ? pagePath(app)
                             : file == u"Info.plist"
                                 ? infoPlistPath(app)
                                 : t.home.configHome() + QStringLiteral("/s.json");
        // mkfifo fails if the path exists, so the installed file goes first; the folder is then
        // made in case it is not there yet.
        QFile::remove(path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        LogCapture log;
        QString outcome;
        if (file == u"settings") {
            JsonFileSettings settings(path);
            QCOMPARE(settings.value(QStringLiteral("a")), std::nullopt);
            // value(0) gives an empty string when nothing was logged, so a missing line fails the
            // comparison instead of reading out of range.
            outcome = log.lines.value(0);
        } else {
            Patcher patcher(t.platform());
            if (file == u"app.html") {
                outcome = patcher.statuses.at(app.bundleID).reason;
                // With automatic patching off, a refresh reports the general unreadable-page
                // reason instead of the detailed one taken above.
                patcher.autoPatch = false;
                patcher.refresh();
                QCOMPARE(patcher.statuses.at(app.bundleID),
                         Patcher::Status::failed(unreadablePageReason));
            } else {
                // An app whose Info.plist cannot be read is left out of the list altogether, so
                // the log is where the reason shows.
                QVERIFY(patcher.apps.isEmpty());
                outcome = log.lines.value(0);
            }
        }
        // Only texts with a placeholder go through arg, which prints a warning when there is
        // nothing to replace.
        QCOMPARE(outcome, expected.contains(u'%') ? expected.arg(app.url) : expected);
        struct stat st
        {
        };
        // lstat looks at the path without opening it, and shows that the pipe is still there
        // rather than replaced by a regular file.
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }

    void binaryPropertyList()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/Info.plist");
        writePlist(path, {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.qobuz.desktop.beta")},
                          {QStringLiteral("flag"), true}},
                   PlistFormat::binary);
        // Makes sure the helper really wrote the binary form; otherwise this would repeat the XML
        // case.
        QVERIFY(readBytes(path).startsWith("bplist"));
        const auto dict = readPropertyListDictionary(path);
        QVERIFY(dict);
        QCOMPARE(dict->value(QStringLiteral("CFBundleIdentifier")).toString(),
                 QStringLiteral("com.qobuz.desktop.beta"));
        QCOMPARE(dict->value(QStringLiteral("flag")).toBool(), true);
        // The reason pointer may be left out, and a missing file gives no value.
        QVERIFY(!readPropertyListDictionary(home.path() + QStringLiteral("/missing.plist")));
    }

    void mainBundleReadsItsResources()
    {
        // The resource folder is worked out from the executable's path: build/bin/tarvel leads to
        // build/share/tarvel.
        LinuxMainBundle bundle(QStringLiteral(TARVEL_SOURCE_DIR "/build/bin/tarvel"));
        QCOMPARE(bundle.resourceDirectory(), QStringLiteral(TARVEL_SOURCE_DIR "/build/share/tarvel"));
        FakeBundle fake;
        fake.resources = QStringLiteral(TARVEL_SOURCE_DIR "/resources");
        QVERIFY(fake.resourcePath(QStringLiteral("loader"), QStringLiteral("js")).has_value());
        QVERIFY(!fake.resourcePath(QStringLiteral("Nope"), QStringLiteral("plist")).has_value());
    }

    void atomicWriteFailureLeavesOldFile()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/dir/file");
        // The path names a regular file, so using it as a folder below gives ENOTDIR.
        writeBytes(path, "old");
        // Writing beside a path whose folder is a file fails before anything is renamed.
        const auto error = writeFileAtomically(path + QStringLiteral("/x"), "new");
        QVERIFY(error.has_value());
        QCOMPARE(error->code, ENOTDIR);
        QCOMPARE(readBytes(path), QByteArray("old"));
        // No value means success, so the result is negated here.
        QVERIFY(!writeFileAtomically(path, "new"));
        QCOMPARE(readBytes(path), QByteArray("new"));
    }

    void notificationsFilterByObject()
    {
        NotificationCenter center;
        int a = 0, b = 0, any = 0;
        // Only the addresses matter: they serve as the identities of two senders.
        const int objA = 0, objB = 0;
        center.addObserver(notifications::nowPlayingDidChange, &objA, [&] { ++a; });
        center.addObserver(notifications::nowPlayingDidChange, &objB, [&] { ++b; });
        // A null object subscribes to the notification from any sender.
        const auto token = center.addObserver(notifications::nowPlayingDidChange, nullptr, [&] { ++any; });
        center.post(notifications::nowPlayingDidChange, &objA);
        center.post(notifications::connectionsDidChange, &objA);
        // The first post reaches a and any. The second has another name and reaches none of the
        // three, although its sender is the same.
        QCOMPARE((QList<int>{a, b, any}), (QList<int>{1, 0, 1}));
        center.removeObserver(token);
        center.post(notifications::nowPlayingDidChange, &objB);
        // With the catch-all observer removed, the post from objB raises b alone.
        QCOMPARE((QList<int>{a, b, any}), (QList<int>{1, 1, 1}));
    }

    void observerRemovedDuringPostIsNotCalled()
    {
        NotificationCenter center;
        int second = 0;
        NotificationCenter::Token secondToken = 0;
        // The token is captured by reference because it is assigned only on the next line. The
        // test relies on observers being called in the order they were added, so this one removes
        // the other first.
        center.addObserver(QStringLiteral("n"), nullptr, [&] { center.removeObserver(secondToken); });
        secondToken = center.addObserver(QStringLiteral("n"), nullptr, [&] { ++second; });
        center.post(QStringLiteral("n"), nullptr);
        QCOMPARE(second, 0);
    }

    void manualClockRunsInTimeOrder()
    {
        ManualClock clock;
        QStringList events;
        auto timer = clock.scheduleRepeating(std::chrono::seconds(2), [&] { events << QStringLiteral("tick"); });
        clock.runAfter(std::chrono::seconds(3), [&] { events << QStringLiteral("late"); });
        clock.runSoon([&] { events << QStringLiteral("soon"); });
        // Within four seconds the order is soon at 0, tick at 2, late at 3 and tick at 4: work due
        // exactly at the end still runs.
        clock.advance(std::chrono::seconds(4));
        QCOMPARE(events, (QStringList{QStringLiteral("soon"), QStringLiteral("tick"), QStringLiteral("late"),
                                      QStringLiteral("tick")}));
        // Releasing the handle stops the timer; otherwise ten more seconds would add five ticks.
        timer.reset();
        clock.advance(std::chrono::seconds(10));
        QCOMPARE(events.size(), 4);
    }

    void qtClockRunsOnTheEventLoop()
    {
        QtClock clock;
        int ticks = 0;
        bool ran = false;
        auto timer = clock.scheduleRepeating(std::chrono::milliseconds(5), [&] { ++ticks; });
        clock.runSoon([&] { ran = true; });
        // The callback must not run inside runSoon itself but wait for the event loop, which the
        // next check keeps running.
        QVERIFY(!ran);
        QTRY_VERIFY(ran && ticks >= 2);
    }
};

// The class is declared in a source file rather than a header, so the output of Qt's moc has to be
// included after it.
TARVEL_TEST_MAIN(PlatformTest)
#include "tst_platform.moc"

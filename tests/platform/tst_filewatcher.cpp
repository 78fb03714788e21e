// File watching through inotify, on real folders: what each watch hears, watches that
// share the kernel's descriptor for one file, and watches ended from inside a handler.
#include "harness/Processes.h"
#include "harness/TempHome.h"
#include "harness/TestMain.h"
#include "platform/linux/InotifyWatcher.h"

#include <QDir>
#include <QFile>
#include <cerrno>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Collects what one watch delivers: changes is the union of all bits heard so far, names lists the
// non-empty names in order. The handler captures this, so a Heard must outlive its watch and must
// not be copied or moved meanwhile. The tests keep to that by declaring it before the watches,
// which are then destroyed first.
struct Heard
{
    unsigned changes = 0;
    QStringList names;
    FileWatcher::Handler handler()
    {
        return [this](unsigned c, const QString& name) {
            changes |= c;
            if (!name.isEmpty())
                names.append(name);
        };
    }
};

// Creates the file, or empties one that exists; the destructor of QFile closes it. A failed
// QVERIFY returns from this helper only, and the calling test goes on.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class FileWatcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tellsWhatEachWatchAskedFor_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<unsigned>("expected"); // for a watch of the folder asking for everything
        QTest::addRow("created") << QStringLiteral("create") << unsigned(FileWatcher::entryAdded);
        QTest::addRow("moved in") << QStringLiteral("moveIn") << unsigned(FileWatcher::entryAdded);
        QTest::addRow("deleted") << QStringLiteral("delete") << unsigned(FileWatcher::entryRemoved);
        QTest::addRow("folder moved away")
            << QStringLiteral("moveSelf") << unsigned(FileWatcher::gone);
    }

    // Two watches on one folder get the same event, and the test compares what each one's mask
    // lets through.
    void tellsWhatEachWatchAskedFor()
    {
        QFETCH(QString, action);
        QFETCH(unsigned, expected);
        TempHome home;
        const QString folder = home.path() + QStringLiteral("/watched");
        QVERIFY(QDir().mkpath(folder));
        // Both files are made before the watches start, so their own creation is not heard. The
        // second lies outside the folder but in the same home, so that renaming it is a move into
        // the folder.
        touch(folder + QStringLiteral("/old.sock"));
        touch(home.path() + QStringLiteral("/aside.sock"));
        InotifyWatcher watcher;
        Heard all, addedOnly;
        auto a = watcher.watch(
            folder, FileWatcher::entryAdded | FileWatcher::entryRemoved | FileWatcher::gone,
            all.handler());
        auto b = watcher.watch(folder, FileWatcher::entryAdded, addedOnly.handler());
        QVERIFY(a.watch && b.watch);
        QCOMPARE(watcher.watchCount(), 1); // one file, one kernel descriptor

        if (action == QStringLiteral("create"))
            touch(folder + QStringLiteral("/new.sock"));
        else if (action == QStringLiteral("moveIn"))
            QVERIFY(QFile::rename(home.path() + QStringLiteral("/aside.sock"),
                                  folder + QStringLiteral("/new.sock")));
        else if (action == QStringLiteral("delete"))
            QVERIFY(QFile::remove(folder + QStringLiteral("/old.sock")));
        else
            QVERIFY(QDir().rename(folder, home.path() + QStringLiteral("/elsewhere")));
        QVERIFY(waitUntil([&] { return all.changes != 0; }));
        // The wait above ends at the first bit. These 20 ms let a stray extra event arrive, which
        // the exact comparisons below would then catch.
        QTest::qWait(20);
        // The changed bit is masked out, so a row passes whether or not it came along. For
        // "deleted" the narrower watch must have heard 0, as entryRemoved is outside its mask; for
        // "folder moved away" it must have heard gone, although it never asked for it.
        QCOMPARE(all.changes & ~unsigned(FileWatcher::changed), expected);
        // The narrower watch hears only its own kind of change.
        QCOMPARE(addedOnly.changes,
                 expected & unsigned(FileWatcher::entryAdded | FileWatcher::gone));
        // A moved folder is not expected to name an entry, and first() needs a list that is not
        // empty. A file moved in is reported under its new name, not as aside.sock.
        if (expected != FileWatcher::gone)
            QCOMPARE(all.names.first(), action == QStringLiteral("delete")
                                            ? QStringLiteral("old.sock")
                                            : QStringLiteral("new.sock"));
    }

    void sharedDescriptorOutlivesOneWatch()
    {
        TempHome home;
        InotifyWatcher watcher;
        Heard first, second;
        auto a = watcher.watch(home.path(), FileWatcher::entryAdded, first.handler());
        auto b = watcher.watch(home.path(), FileWatcher::entryAdded, second.handler());
        // Ending one watch must leave the descriptor in place while the other still uses it; the
        // count drops to 0 only with the last one.
        a.watch.reset();
        QCOMPARE(watcher.watchCount(), 1);
        touch(home.path() + QStringLiteral("/one"));
        QVERIFY(waitUntil([&] { return second.names == QStringList{QStringLiteral("one")}; }));
        // Checked after the second watch has heard the event, so the silence of the first is not
        // just a matter of being early.
        QVERIFY(first.names.isEmpty());
        b.watch.reset();
        QCOMPARE(watcher.watchCount(), 0);
    }

    void handlerMayEndWatches()
    {
        // A handler ends its own watch and the next one's before that one hears the event.
        TempHome home;
        InotifyWatcher watcher;
        // Declared ahead of the handler, which captures them by reference, and after the watcher,
        // so that they are gone before it is.
        std::unique_ptr<FileWatcher::Watch> first, second;
        int calls = 0;
        // Whichever watch is called first ends both, so the order of delivery does not matter. One
        // of the two resets destroys the watch whose handler is still running.
        const auto handler = [&](unsigned, const QString&) {
            ++calls;
            first.reset();
            second.reset();
        };
        first = watcher.watch(home.path(), FileWatcher::entryAdded, handler).watch;
        second = watcher.watch(home.path(), FileWatcher::entryAdded, handler).watch;
        touch(home.path() + QStringLiteral("/one"));
        QVERIFY(waitUntil([&] { return calls > 0; }));
        // Gives the other handler time to run if it were still going to; calls would then be 2.
        QTest::qWait(20);
        QCOMPARE(calls, 1);
        QCOMPARE(watcher.watchCount(), 0);
    }

    void failuresAreReported()
    {
        TempHome home;
        InotifyWatcher watcher;
        auto missing =
            watcher.watch(home.path() + QStringLiteral("/none"), FileWatcher::entryAdded, {});
        // A failed watch comes back as a null pointer with the errno value beside it.
        QVERIFY(!missing.watch);
        QCOMPARE(missing.error, ENOENT);
        // Nothing creates /sub, yet the expected error is ENOSPC and not ENOENT: the failure set
        // here wins for that path. The next check shows that another path can still be watched.
        watcher.failWatches(ENOSPC, home.path() + QStringLiteral("/sub"));
        QCOMPARE(
            watcher.watch(home.path() + QStringLiteral("/sub"), FileWatcher::entryAdded, {}).error,
            ENOSPC);
        QVERIFY(watcher.watch(home.path(), FileWatcher::entryAdded, {}).watch);
        QCOMPARE(watchErrorText(ENOSPC), QStringLiteral("the limit of inotify watches is reached"));
    }
};

TARVEL_TEST_MAIN(FileWatcherTest)
#include "tst_filewatcher.moc"

// Removing folders without following links, and the freedesktop Trash, in a temporary home.
#include "harness/QobuzFixture.h"
#include "harness/TestMain.h"
#include "harness/Unprivileged.h"
#include "platform/files/FileRemoval.h"
#include "platform/files/PackageFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVersionNumber>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

/// A failure's English description, as the log has it.
std::optional<QString> described(const std::optional<FileError>& error)
{
    // Success stays nullopt, so one QCOMPARE can check either outcome against an optional text.
    return error ? std::optional<QString>(error->description) : std::nullopt;
}

} // namespace

class TrashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The tree holds three links: to a folder, to a file and to nothing. Removing it must unlink
    // each of them and leave the files under keep alone.
    void removeNeverFollowsLinks()
    {
        TempHome home;
        const QString outside = home.path() + QStringLiteral("/keep");
        writeBytes(outside + QStringLiteral("/inner/file"), "keep");
        const QString tree = home.path() + QStringLiteral("/tree");
        writeBytes(tree + QStringLiteral("/a/b/c"), "x");
        // A recursion that entered this link would delete keep/inner/file, which is read back
        // after the removal.
        QVERIFY(QFile::link(outside, tree + QStringLiteral("/a/folderLink")));
        QVERIFY(QFile::link(outside + QStringLiteral("/inner/file"),
                            tree + QStringLiteral("/fileLink")));
        // A check that follows links would take this one for absent and pass it over; its parent
        // folder would then not be empty and could not be removed.
        QVERIFY(QFile::link(home.path() + QStringLiteral("/nowhere"),
                            tree + QStringLiteral("/dangling")));
        QCOMPARE(removeItem(tree), std::nullopt);
        QVERIFY(!itemExists(tree));
        QCOMPARE(readBytes(outside + QStringLiteral("/inner/file")), QByteArray("keep"));

        // A target that is itself a link: the link goes, what it names stays.
        const QString link = home.path() + QStringLiteral("/link");
        QVERIFY(QFile::link(outside, link));
        QCOMPARE(removeItem(link), std::nullopt);
        QVERIFY(!itemExists(link));
        QCOMPARE(readBytes(outside + QStringLiteral("/inner/file")), QByteArray("keep"));
    }

    // Which of a program's files a package owns, by dpkg's file lists: the exact path, or
    // the same file through a linked folder (/bin is /usr/bin); folders and files of other
    // packages, and a system without dpkg, own nothing of it.
    void packagedFilesByTheirLists()
    {
        TempHome home;
        const QString root = home.path() + QStringLiteral("/system");
        const QString info = root + QStringLiteral("/var/lib/dpkg/info");
        writeBytes(root + QStringLiteral("/usr/bin/tarvel"), "program");
        writeBytes(root + QStringLiteral("/usr/bin/other"), "other");
        QVERIFY(QFile::link(QStringLiteral("usr/bin"), root + QStringLiteral("/bin")));
        const QString usr = root + QStringLiteral("/usr");
        writeBytes(info + QStringLiteral("/tarvel:amd64.list"),
                   QFile::encodeName(QStringLiteral("/.\n%1\n%1/bin\n%1/bin/tarvel\n%1/share/tarvel\n")
                                         .arg(usr)));
        writeBytes(info + QStringLiteral("/other.list"),
                   QFile::encodeName(QStringLiteral("/.\n%1\n%1/bin\n%1/bin/other\n").arg(usr)));
        writeBytes(info + QStringLiteral("/tarvel.md5sums"),
                   QFile::encodeName(usr + QStringLiteral("/bin/elsewhere\n")));
        const struct
        {
            const char* name;
            QStringList paths;
            std::optional<PackagedFile> expected;
        } cases[] = {
            {"the program", {usr + QStringLiteral("/bin/tarvel")},
             PackagedFile{usr + QStringLiteral("/bin/tarvel"), QStringLiteral("tarvel:amd64")}},
            {"through a linked folder", {root + QStringLiteral("/bin/tarvel")},
             PackagedFile{root + QStringLiteral("/bin/tarvel"), QStringLiteral("tarvel:amd64")}},
            {"its resources, the program gone",
             {usr + QStringLiteral("/bin/gone"), usr + QStringLiteral("/share/tarvel")},
             PackagedFile{usr + QStringLiteral("/share/tarvel"), QStringLiteral("tarvel:amd64")}},
            {"a copy elsewhere", {home.path() + QStringLiteral("/.local/bin/tarvel")}, std::nullopt},
            {"only in a list that is not one of files",
             {usr + QStringLiteral("/bin/elsewhere")},
             std::nullopt},
        };
        for (const auto& c : cases)
            QVERIFY2(packagedFile(c.paths, info) == c.expected, c.name);
        QCOMPARE(packagedFile({usr + QStringLiteral("/bin/tarvel")},
                              home.path() + QStringLiteral("/no-dpkg")),
                 std::nullopt);
    }

    // Three items of the same name: three entries, each with the info file the Trash's rules
    // ask for, naming where it came from and when.
    void trashWritesInfoAndHandlesClashes()
    {
        TempHome home;
        const QString trash = home.path() + QStringLiteral("/.local/share/Trash");
        QStringList places;
        for (int i = 0; i < 3; ++i) {
            // The space in the folder name makes percent-encoding visible: "place 0" has to appear
            // as "place%200" in the info file.
            const QString folder = home.path() + QStringLiteral("/place %1").arg(i);
            // The content is the loop index, so the later read shows which of the three items
            // landed at which place.
            writeBytes(folder + QStringLiteral("/Tarvel"), QByteArray::number(i));
            QString moved;
            QCOMPARE(moveToTrash(folder + QStringLiteral("/Tarvel"), &moved), std::nullopt);
            places.append(moved);
            QVERIFY(!itemExists(folder + QStringLiteral("/Tarvel")));
        }
        // The first item keeps its plain name. For the later two the test asks just for distinct
        // names in the same folder, not for a particular suffix.
        QCOMPARE(places.at(0), trash + QStringLiteral("/files/Tarvel"));
        // The set drops duplicates, so a size of 3 means that no two items share a place.
        QCOMPARE(QSet<QString>(places.begin(), places.end()).size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(QFileInfo(places.at(i)).absolutePath(), trash + QStringLiteral("/files"));
            QCOMPARE(readBytes(places.at(i)), QByteArray::number(i));
            // The info file is looked up by the name the item got in the Trash, not by its
            // original one: an item renamed because of a clash needs its info file renamed alike.
            const QString info = QString::fromUtf8(readBytes(trash + QStringLiteral("/info/") +
                                                             QFileInfo(places.at(i)).fileName() +
                                                             QStringLiteral(".trashinfo")));
            const QStringList lines = info.split(u'\n');
            // Three lines, each ended by a newline, split into four parts; the last one is empty
            // and is checked at the end of the loop.
            QCOMPARE(lines.size(), 4);
            QCOMPARE(lines.at(0), QStringLiteral("[Trash Info]"));
            QCOMPARE(lines.at(1), QStringLiteral("Path=") + home.path() +
                                      QStringLiteral("/place%20") + QString::number(i) +
                                      QStringLiteral("/Tarvel"));
            QVERIFY(lines.at(2).startsWith(QStringLiteral("DeletionDate=")));
            // "DeletionDate=" is 13 characters long, so mid(13) leaves the time stamp. It carries
            // no zone and is read as local time, as is the current time it is compared with.
            const QDateTime when =
                QDateTime::fromString(lines.at(2).mid(13), QStringLiteral("yyyy-MM-ddThh:mm:ss"));
            QVERIFY(when.isValid());
            QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 60);
            QCOMPARE(lines.at(3), QString());
        }
    }

    // A folder goes whole; a link goes itself, and what it names stays where it is.
    void trashFoldersAndLinks()
    {
        TempHome home;
        // Both folders are called tarvel but have different parents, d0 and d1, so the second move
        // meets a name already taken.
        for (int i = 0; i < 2; ++i)
            writeBytes(home.path() + QStringLiteral("/d%1/share/tarvel/Fonts/x").arg(i), "x");
        QString first, second;
        QCOMPARE(moveToTrash(home.path() + QStringLiteral("/d0/share/tarvel"), &first),
                 std::nullopt);
        QCOMPARE(moveToTrash(home.path() + QStringLiteral("/d1/share/tarvel"), &second),
                 std::nullopt);
        QVERIFY(first != second);
        // The file below the second folder shows that the contents came along under whatever name
        // the clash led to.
        QVERIFY(itemExists(second + QStringLiteral("/Fonts/x")));

        const QString target = home.path() + QStringLiteral("/Music");
        writeBytes(target + QStringLiteral("/song.flac"), "music");
        const QString link = home.path() + QStringLiteral("/bin/tarvel");
        // QFile::link creates no parent folders, so bin has to exist first.
        QDir().mkpath(home.path() + QStringLiteral("/bin"));
        QVERIFY(QFile::link(target, link));
        QString moved;
        QCOMPARE(moveToTrash(link, &moved), std::nullopt);
        QVERIFY(!itemExists(link));
        // A link at the new place shows that the link itself was moved, not a copy of the folder
        // it names. Its target is an absolute path, so it means the same from there.
        QVERIFY(QFileInfo(moved).isSymLink());
        QCOMPARE(readBytes(target + QStringLiteral("/song.flac")), QByteArray("music"));
    }

    // A new account may have no $XDG_DATA_HOME yet; the Trash is made inside it all the same.
    void trashInFreshHome()
    {
        TempHome home;
        // Takes away the whole .local folder, so the move has to create every level from .local
        // down to Trash/files itself.
        QVERIFY(QDir(home.path() + QStringLiteral("/.local")).removeRecursively());
        writeBytes(home.path() + QStringLiteral("/Tarvel"), "x");
        QString moved;
        QCOMPARE(moveToTrash(home.path() + QStringLiteral("/Tarvel"), &moved), std::nullopt);
        QCOMPARE(moved, home.path() + QStringLiteral("/.local/share/Trash/files/Tarvel"));
    }

    // Two ways to fail: a source that does not exist, and a rename the kernel refuses. The error
    // text is the path, a colon and the system's reason.
    void failedMoveLeavesNoInfo()
    {
        TempHome home;
        const QString missing = home.path() + QStringLiteral("/missing");
        const std::optional<QString> error = described(moveToTrash(missing));
        QVERIFY(error);
        QCOMPARE(*error, missing + QStringLiteral(": No such file or directory"));
        // The name is claimed before the move; a move that then fails (here: a folder into
        // the Trash inside it) gives the name back.
        const QString local = home.path() + QStringLiteral("/.local");
        // The Trash lies at .local/share/Trash, so the destination is below the folder being
        // moved. rename(2) refuses that with EINVAL, "Invalid argument".
        const std::optional<QString> intoItself = described(moveToTrash(local));
        QVERIFY(intoItself);
        QCOMPARE(*intoItself, local + QStringLiteral(": Invalid argument"));
        // The Trash folders were made and .local is still in its place, so the failure came from
        // the move and not from preparing the Trash.
        QVERIFY(itemExists(local + QStringLiteral("/share/Trash/files")));
        const QString info = local + QStringLiteral("/share/Trash/info");
        // QDir::Hidden matters here: an info file for ".local" would itself begin with a dot, and
        // the listing would otherwise pass over it.
        QCOMPARE(QDir(info).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{});
    }

    // Where the home Trash cannot be made, nothing moves; Qt 6.4 alone would take the current
    // folder for the Trash.
    void noTrashMovesNothing()
    {
        // Root is not bound by permission bits, so the read-only folder below would stop nothing;
        // the test is run again by the helper instead.
        if (::geteuid() == 0)
            return rerunCurrentTest();
        TempHome home;
        const QString item = home.path() + QStringLiteral("/Tarvel");
        writeBytes(item, "x");
        // Without write permission on .local/share the Trash folder cannot be created in it.
        const QString data = home.path() + QStringLiteral("/.local/share");
        ::chmod(QFile::encodeName(data).constData(), 0555);
        const QString here = QDir::currentPath();
        const QString work = home.path() + QStringLiteral("/work");
        QDir().mkpath(work);
        // The current folder is an empty one during the call, so a Trash created there by mistake
        // would show up in the listing at the end.
        QDir::setCurrent(work);
        const std::optional<QString> error = described(moveToTrash(item));
        // The current folder and the permissions are put back before the first comparison, because
        // a failing QCOMPARE returns at once and would leave both changed for the tests that
        // follow.
        QDir::setCurrent(here);
        ::chmod(QFile::encodeName(data).constData(), 0755);
        QCOMPARE(error, std::optional<QString>(data + QStringLiteral("/Trash: Permission denied")));
        QCOMPARE(readBytes(item), QByteArray("x"));
        QCOMPARE(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }

    // Another file system than the home's (a tmpfs in a private mount namespace, seen by the
    // user nobody): the item goes to the Trash at that file system's top, the one an
    // administrator made or one of the user's own; where neither can be had, nothing moves.
    void trashOnAnotherFileSystem_data()
    {
        // A shell command that mounts the file system at $M, run as root before the test itself
        // continues as another user.
        QTest::addColumn<QString>("setup");
        // An empty value marks the row in which the move has to fail.
        QTest::addColumn<QString>("trash"); // relative to the mount, %1 the user id
        // With mode 1777 anybody may create entries at the top, so user 65534 can make
        // .Trash-65534 there.
        QTest::addRow("own Trash at the top")
            << QStringLiteral("mount -t tmpfs -o mode=1777 none \"$M\"")
            << QStringLiteral(".Trash-%1");
        // The top belongs to root with mode 0755, so the user cannot make a folder there, but can
        // make .Trash/65534 inside the shared sticky folder.
        QTest::addRow("administrator's Trash")
            << QStringLiteral(
                   "mount -t tmpfs -o mode=0755 none \"$M\" && mkdir -m 1777 \"$M/.Trash\"")
            << QStringLiteral(".Trash/%1");
        QTest::addRow("no Trash there")
            << QStringLiteral("mount -t tmpfs -o mode=0755 none \"$M\"") << QString();
    }

    void trashOnAnotherFileSystem()
    {
        QFETCH(QString, setup);
        QFETCH(QString, trash);
        if (qEnvironmentVariableIsSet("TARVEL_TRASH_CHILD")) {
            const QString top = qEnvironmentVariable("M");
            const QString item = top + QStringLiteral("/prefix/bin/tarvel");
            const QString homeTrash =
                QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/Trash");
            QString moved;
            const std::optional<QString> error = described(moveToTrash(item, &moved));
            if (trash.isEmpty()) {
                // Qt says why its last try failed: up to 6.4 the rename into the home Trash
                // (on another file system); from 6.8, which tries the home Trash first,
                // making the Trash at this file system's top.
                const QString reason = QLibraryInfo::version() >= QVersionNumber(6, 8)
                                           ? QStringLiteral(": Permission denied")
                                           : QStringLiteral(": Invalid cross-device link");
                QCOMPARE(error, std::optional<QString>(item + reason));
                QCOMPARE(readBytes(item), QByteArray("program"));
                QCOMPARE(QDir(homeTrash + QStringLiteral("/info"))
                             .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                         QStringList{});
                return;
            }
            QCOMPARE(error, std::nullopt);
            const QString place = top + u'/' + trash.arg(::getuid());
            QCOMPARE(moved, place + QStringLiteral("/files/tarvel"));
            QCOMPARE(readBytes(moved), QByteArray("program"));
            QVERIFY(!itemExists(item));
            QCOMPARE(QFileInfo(place).permissions() & 0x7777,
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                         QFile::WriteUser | QFile::ExeUser);
            // The path is relative to the top of the file system it lives on.
            const QStringList info =
                QString::fromUtf8(readBytes(place + QStringLiteral("/info/tarvel.trashinfo")))
                    .split(u'\n');
            QCOMPARE(info.value(1), QStringLiteral("Path=prefix/bin/tarvel"));
            QVERIFY(!itemExists(homeTrash + QStringLiteral("/files/tarvel")));
            return;
        }
        if (::geteuid() != 0)
            QSKIP("needs root for a private mount");
        QTemporaryDir top;
        ::chmod(QFile::encodeName(top.path()).constData(), 0755);
        QProcessEnvironment env;
        env.insert(QStringLiteral("TARVEL_TRASH_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("M"), top.path());
        const QString script =
            QStringLiteral("mount --make-rprivate / && ") + setup +
            QStringLiteral(" && mkdir -p \"$M/prefix/bin\" && printf program > "
                           "\"$M/prefix/bin/tarvel\" && chown -R 65534:65534 \"$M/prefix\" "
                           "&& exec \"$@\"");
        rerunCurrentTest(QStringList{QStringLiteral("unshare"), QStringLiteral("-m"),
                                     QStringLiteral("--"), QStringLiteral("sh"),
                                     QStringLiteral("-c"), script, QStringLiteral("sh")} +
                             asNobody(),
                         env);
    }
};

TARVEL_TEST_MAIN(TrashTest)
#include "tst_trash.moc"

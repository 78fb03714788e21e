// Removing folders without following links, and the freedesktop Trash, in a temporary home.
#include "harness/QobuzFixture.h"
#include "harness/TestMain.h"
#include "platform/files/FileRemoval.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

using namespace tarvel;
using namespace tarvel::test;

class TrashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void removeNeverFollowsLinks()
    {
        TempHome home;
        const QString outside = home.path() + QStringLiteral("/keep");
        writeBytes(outside + QStringLiteral("/inner/file"), "keep");
        const QString tree = home.path() + QStringLiteral("/tree");
        writeBytes(tree + QStringLiteral("/a/b/c"), "x");
        QVERIFY(QFile::link(outside, tree + QStringLiteral("/a/folderLink")));
        QVERIFY(QFile::link(outside + QStringLiteral("/inner/file"),
                            tree + QStringLiteral("/fileLink")));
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

    void trashWritesInfoAndHandlesClashes()
    {
        TempHome home;
        const QString trash = home.path() + QStringLiteral("/.local/share/Trash");
        QStringList places;
        for (int i = 0; i < 3; ++i) {
            const QString folder = home.path() + QStringLiteral("/place %1").arg(i);
            writeBytes(folder + QStringLiteral("/Tarvel"), QByteArray::number(i));
            QString moved;
            QCOMPARE(moveToTrash(folder + QStringLiteral("/Tarvel"), &moved), std::nullopt);
            places.append(moved);
            QVERIFY(!itemExists(folder + QStringLiteral("/Tarvel")));
        }
        QCOMPARE(places, (QStringList{trash + QStringLiteral("/files/Tarvel"),
                                      trash + QStringLiteral("/files/Tarvel.2"),
                                      trash + QStringLiteral("/files/Tarvel.3")}));
        QCOMPARE(readBytes(places.at(2)), QByteArray("2"));
        const QString info =
            QString::fromUtf8(readBytes(trash + QStringLiteral("/info/Tarvel.2.trashinfo")));
        const QStringList lines = info.split(u'\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("[Trash Info]"));
        QCOMPARE(lines.at(1),
                 QStringLiteral("Path=") + home.path() + QStringLiteral("/place%201/Tarvel"));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("DeletionDate=")));
        const QDateTime when =
            QDateTime::fromString(lines.at(2).mid(13), QStringLiteral("yyyy-MM-ddThh:mm:ss"));
        QVERIFY(when.isValid());
        QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(lines.at(3), QString());
    }

    void trashFolderWithExtension()
    {
        TempHome home;
        for (int i = 0; i < 2; ++i)
            writeBytes(home.path() + QStringLiteral("/d%1/Tarvel.app/Contents/x").arg(i), "x");
        QString first, second;
        QCOMPARE(moveToTrash(home.path() + QStringLiteral("/d0/Tarvel.app"), &first), std::nullopt);
        QCOMPARE(moveToTrash(home.path() + QStringLiteral("/d1/Tarvel.app"), &second),
                 std::nullopt);
        QVERIFY(first.endsWith(QStringLiteral("/files/Tarvel.app")));
        QVERIFY(second.endsWith(QStringLiteral("/files/Tarvel.2.app")));
        QVERIFY(itemExists(second + QStringLiteral("/Contents/x")));
    }

    void failedMoveLeavesNoInfo()
    {
        TempHome home;
        const QString missing = home.path() + QStringLiteral("/missing");
        const std::optional<QString> error = moveToTrash(missing);
        QVERIFY(error);
        QCOMPARE(*error, missing + QStringLiteral(": No such file or directory"));
        // The name is claimed before the move; a move that then fails (here: a folder into
        // the Trash inside it) gives the name back.
        const QString local = home.path() + QStringLiteral("/.local");
        const std::optional<QString> intoItself = moveToTrash(local);
        QVERIFY(intoItself);
        QCOMPARE(*intoItself, local + QStringLiteral(": Invalid argument"));
        QVERIFY(itemExists(local + QStringLiteral("/share/Trash/files")));
        const QString info = local + QStringLiteral("/share/Trash/info");
        QCOMPARE(QDir(info).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{});
    }
};

TARVEL_TEST_MAIN(TrashTest)
#include "tst_trash.moc"

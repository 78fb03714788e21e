// The XDG autostart entry that stands for the login item, in a temporary home.
#include "harness/QobuzFixture.h"
#include "harness/TestMain.h"
#include "platform/loginitem/XdgAutostartItem.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace tarvel;
using namespace tarvel::test;
using Status = LoginItemService::Status;

namespace {
// The entry's file name is this id with ".desktop" added.
const QString id = QStringLiteral("app.tarvel.Tarvel");
}

class LoginItemTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // TryExec: desktops skip the entry of a program that has gone, a package removed
    // without Uninstall, instead of failing to start it at every login.
    void registerWritesTheEntry()
    {
        // The temporary home comes before the item here and in the tests below, so that the entry
        // path falls under its configHome().
        TempHome home;
        XdgAutostartItem item(id, QStringLiteral("/opt/tarvel/bin/tarvel"));
        QCOMPARE(item.entryPath(),
                 home.configHome() + QStringLiteral("/autostart/app.tarvel.Tarvel.desktop"));
        QCOMPARE(item.status(), Status::notRegistered);
        // An empty optional means success; a failure carries its text instead.
        QCOMPARE(item.registerItem(), std::nullopt);
        QCOMPARE(item.status(), Status::enabled);
        // Compared byte for byte. Exec holds the path in quotes, while TryExec holds it bare,
        // since the quoting rules belong to Exec alone.
        QCOMPARE(
            readBytes(item.entryPath()),
            QByteArray("[Desktop Entry]\nType=Application\nName=Tarvel\n"
                       "Exec=\"/opt/tarvel/bin/tarvel\"\nTryExec=/opt/tarvel/bin/tarvel\n"));
    }

    // The desktop's own validator accepts the entry, whatever the program's path holds.
    void validatorAcceptsTheEntry_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addRow("plain") << QStringLiteral("/usr/bin/tarvel");
        // One path holds a space, a dollar sign, backticks, double quotes, a percent sign, an
        // apostrophe and parentheses, so their escapes are tested together.
        QTest::addRow("reserved characters")
            << QStringLiteral("/home/a b/$x/`y`/\"q\"/50%/it's (1)/tarvel");
        QTest::addRow("backslash") << QStringLiteral("/home/a\\b/tarvel");
    }

    void validatorAcceptsTheEntry()
    {
        QFETCH(QString, path);
        TempHome home;
        XdgAutostartItem item(id, path);
        QCOMPARE(item.registerItem(), std::nullopt);
        const QString validator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // A machine without the validator fails the test and does not skip it.
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate (desktop-file-utils) is missing");
        QProcess validate;
        // Joins standard error to standard output, so that readAll() below returns the messages of
        // both.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {item.entryPath()});
        QVERIFY(validate.waitForFinished());
        const QString output = QString::fromUtf8(validate.readAll());
        // Both conditions must hold. Warnings and hints pass as long as the exit code is 0 and the
        // word "error" does not appear.
        QVERIFY2(validate.exitCode() == 0 && !output.contains(QStringLiteral("error")),
                 qPrintable(output));
    }

    void offRemovesTheEntryAndGoneIsSuccess()
    {
        TempHome home;
        XdgAutostartItem item(id, QStringLiteral("/usr/bin/tarvel"));
        QCOMPARE(item.registerItem(), std::nullopt);
        QCOMPARE(item.unregisterItem(), std::nullopt);
        QVERIFY(!QFile::exists(item.entryPath()));
        QCOMPARE(item.status(), Status::notRegistered);
        // The second call finds no file and still reports success, because the wanted state is
        // already reached.
        QCOMPARE(item.unregisterItem(), std::nullopt);
        // The autostart folder is the user's too: it stays, even empty.
        QVERIFY(QFileInfo(QFileInfo(item.entryPath()).absolutePath()).isDir());
    }

    // Each row is the raw content of an entry file and the status that must be read from it. An
    // entry counts as enabled unless a key in its [Desktop Entry] group switches it off.
    void statusReadsHidden_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<Status>("status");
        QTest::addRow("plain") << QByteArray("[Desktop Entry]\nType=Application\nExec=x\n")
                               << Status::enabled;
        QTest::addRow("hidden") << QByteArray("[Desktop Entry]\nHidden=true\nExec=x\n")
                                << Status::notRegistered;
        // Spaces around the equals sign are no part of the key or the value, so "Hidden = true"
        // reads like "Hidden=true".
        QTest::addRow("hidden with spaces")
            << QByteArray("[Desktop Entry]\nHidden = true\n") << Status::notRegistered;
        QTest::addRow("hidden false")
            << QByteArray("[Desktop Entry]\nHidden=false\n") << Status::enabled;
        // The group header before the key decides: this Hidden belongs to an action and leaves the
        // entry itself enabled.
        QTest::addRow("hidden in another group")
            << QByteArray("[Desktop Entry]\nExec=x\n[Desktop Action A]\nHidden=true\n")
            << Status::enabled;
        QTest::addRow("switched off by GNOME")
            << QByteArray("[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n")
            << Status::notRegistered;
        QTest::addRow("switched off by GNOME, with spaces")
            << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled = false\n")
            << Status::notRegistered;
        QTest::addRow("switched on by GNOME")
            << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n") << Status::enabled;
        QTest::addRow("GNOME's key in another group")
            << QByteArray(
                   "[Desktop Entry]\nExec=x\n[Desktop Action A]\nX-GNOME-Autostart-enabled=false\n")
            << Status::enabled;
        // The file exists and nothing in it switches it off, so it is enabled. Only a missing file
        // gives notRegistered without any key.
        QTest::addRow("empty file") << QByteArray() << Status::enabled;
    }

    void statusReadsHidden()
    {
        QFETCH(QByteArray, entry);
        QFETCH(Status, status);
        TempHome home;
        XdgAutostartItem item(id, QStringLiteral("/usr/bin/tarvel"));
        writeBytes(item.entryPath(), entry);
        QCOMPARE(item.status(), status);
        // Turning it on replaces a hidden entry with a live one.
        QCOMPARE(item.registerItem(), std::nullopt);
        // Holds for every row, so registering must not keep the old Hidden or GNOME line: either
        // one would still read as notRegistered.
        QCOMPARE(item.status(), Status::enabled);
    }

    void registerFailureIsReported()
    {
        TempHome home;
        // A plain file takes the place of the autostart folder, so neither the folder nor an entry
        // inside it can be created.
        writeBytes(home.configHome() + QStringLiteral("/autostart"), "not a folder");
        XdgAutostartItem item(id, QStringLiteral("/usr/bin/tarvel"));
        const std::optional<QString> error = item.registerItem();
        QVERIFY(error);
        // The text has to name the path that stood in the way, or at least its last part.
        QVERIFY2(error->contains(QStringLiteral("autostart")), qPrintable(*error));
        QCOMPARE(item.status(), Status::notRegistered);
    }

    // Two layers of escaping apply in turn: first the quoting of an argument in Exec, then the
    // escapes of any string value in a desktop entry. The C++ literals double each backslash once
    // more, so "\\\\" below stands for two backslashes in the file.
    void execQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        // Even a path that needs no escape is put in double quotes.
        QTest::addRow("plain") << QStringLiteral("/usr/bin/tarvel")
                               << QStringLiteral("\"/usr/bin/tarvel\"");
        QTest::addRow("space") << QStringLiteral("/home/a b/tarvel")
                               << QStringLiteral("\"/home/a b/tarvel\"");
        // A single percent sign would start a field code such as %f, so it is doubled.
        QTest::addRow("percent") << QStringLiteral("/x/100%/tarvel")
                                 << QStringLiteral("\"/x/100%%/tarvel\"");
        // The dollar sign first becomes \$ as an argument, then \\$ as a string value; the
        // backtick goes the same way.
        QTest::addRow("dollar and backtick")
            << QStringLiteral("/x/$HOME/`id`") << QStringLiteral("\"/x/\\\\$HOME/\\\\`id\\\\`\"");
        QTest::addRow("double quote")
            << QStringLiteral("/x/\"q\"") << QStringLiteral("\"/x/\\\\\"q\\\\\"\"");
        // One backslash becomes two as an argument, and each of those becomes two again as a
        // string value, which makes four.
        QTest::addRow("backslash: four")
            << QStringLiteral("/x/a\\b") << QStringLiteral("\"/x/a\\\\\\\\b\"");
        // The line feed turns into a backslash and the letter n, since a real one would end the
        // Exec line.
        QTest::addRow("line feed") << QStringLiteral("/x/a\nb") << QStringLiteral("\"/x/a\\nb\"");
        // Neither character is special inside double quotes, so both stay as they are.
        QTest::addRow("single quote and semicolon")
            << QStringLiteral("/x/it's;ok") << QStringLiteral("\"/x/it's;ok\"");
    }

    void execQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        // A static function, so this test needs neither an item nor a temporary home.
        QCOMPARE(XdgAutostartItem::quoteExecArgument(path), exec);
    }
};

TARVEL_TEST_MAIN(LoginItemTest)
#include "tst_loginitem.moc"

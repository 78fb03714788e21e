// The command line, answered before Qt looks for a display or anything touches the bus:
// the rules as a table, then the built program run the way a shell would run it.
#include "BuildInfo.h"
#include "app/CommandLine.h"
#include "harness/Program.h"
#include "harness/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstring>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Checks what a command line and an environment are answered with, first by calling hasDisplay and
// answerCommandLine directly and then by starting the built program. Environments are written as
// lists of NAME=value strings, which the helper below turns into a QProcessEnvironment. The table
// in answers_data feeds both answers and program, so each expected exit code and text must hold
// for the function and for the process alike. The HOME rows need the folder, links and file that
// initTestCase lays out in the home folder before the first row is made.
QProcessEnvironment environment(const QStringList& entries)
{
    // Starts empty, so nothing from the environment of the test run itself can reach a row.
    QProcessEnvironment env;
    // Only the first equals sign separates: QT_QPA_PLATFORM=vnc:size=800x600 gives the value
    // vnc:size=800x600, because the second section runs to the end. DISPLAY= gives a variable that
    // is there but empty.
    for (const QString& entry : entries)
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    return env;
}

} // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Homes that cannot be used, and one reached through a link that can.
        const QString base = QDir::homePath();
        QVERIFY(QDir().mkpath(base + QStringLiteral("/real")));
        QVERIFY(QFile::link(base + QStringLiteral("/real"), base + QStringLiteral("/linked")));
        // QFile::link takes the target first and the name of the link second. This link therefore
        // points at itself, and resolving it fails with ELOOP.
        QVERIFY(QFile::link(base + QStringLiteral("/loop"), base + QStringLiteral("/loop")));
        QFile file(base + QStringLiteral("/file"));
        // Opening for writing creates the file. It stays empty, since the row that uses it as HOME
        // only needs something that is not a folder.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    void display_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<bool>("found");
        QTest::addRow("nothing") << QStringList{} << false;
        // A variable that is set but empty counts the same as a missing one.
        QTest::addRow("empty DISPLAY") << QStringList{QStringLiteral("DISPLAY=")} << false;
        QTest::addRow("X11") << QStringList{QStringLiteral("DISPLAY=:0")} << true;
        QTest::addRow("Wayland") << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0")}
                                 << true;
        // The chosen platform decides alone here: offscreen needs neither variable, so a display
        // counts as found.
        QTest::addRow("offscreen chosen")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")} << true;
        QTest::addRow("VNC with arguments")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=vnc:size=800x600")} << true;
        // A display of the other kind does not help once a platform is chosen: xcb needs DISPLAY,
        // and WAYLAND_DISPLAY is no substitute.
        QTest::addRow("xcb chosen, no X11")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb"),
                           QStringLiteral("WAYLAND_DISPLAY=wayland-0")}
            << false;
        QTest::addRow("wayland chosen, no Wayland")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland"), QStringLiteral("DISPLAY=:0")}
            << false;
        // The platforms form a list separated by semicolons, and one usable entry is enough:
        // wayland has no display here, but xcb has.
        QTest::addRow("wayland then xcb, X11 only")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland;xcb"),
                           QStringLiteral("DISPLAY=:0")}
            << true;
        QTest::addRow("wayland-egl, Wayland")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland-egl"),
                           QStringLiteral("WAYLAND_DISPLAY=w")}
            << true;
    }

    void display()
    {
        QFETCH(QStringList, env);
        QFETCH(bool, found);
        QCOMPARE(hasDisplay(environment(env)), found);
    }

    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString help = QStringLiteral(
            "Usage: tarvel [options]\n"
            "Tarvel shows what the Qobuz app plays in the panel, controls it, and restyles it.\n"
            "It runs in the background of a desktop session and takes no arguments.\n\n"
            "Options:\n"
            "  -h, --help     Displays this help.\n"
            "  -v, --version  Displays version information.\n");
        const QString version = QStringLiteral("Tarvel ") + BuildInfo::version + u'\n';
        const QStringList noDisplay;
        // The environment of the help and version rows is empty, so these answers must come before
        // the checks of display and home.
        QTest::addRow("help") << QStringList{QStringLiteral("--help")} << noDisplay << 0 << help
                              << QString();
        QTest::addRow("-h") << QStringList{QStringLiteral("-h")} << noDisplay << 0 << help
                            << QString();
        QTest::addRow("version") << QStringList{QStringLiteral("--version")} << noDisplay << 0
                                 << version << QString();
        QTest::addRow("-v") << QStringList{QStringLiteral("-v")} << noDisplay << 0 << version
                            << QString();
        // In answers() HOME is missing here too, yet the message is about the display, which fixes
        // the order: display first, home folder second.
        QTest::addRow("no display") << QStringList{} << noDisplay << 1 << QString()
                                    << QStringLiteral("tarvel: needs a graphical session, but "
                                                      "found no display (DISPLAY or "
                                                      "WAYLAND_DISPLAY)\n");
        // DISPLAY is set but HOME is not, so in answers() the complaint about the option has to
        // come before the one about the home folder.
        QTest::addRow("unknown option")
            << QStringList{QStringLiteral("--bogus")} << QStringList{QStringLiteral("DISPLAY=:0")}
            << 1 << QString()
            << QStringLiteral("tarvel: Unknown option 'bogus'.\nTry 'tarvel --help'.\n");
        QTest::addRow("an argument")
            << QStringList{QStringLiteral("song.flac")} << QStringList{QStringLiteral("DISPLAY=:0")}
            << 1 << QString()
            << QStringLiteral("tarvel: takes no arguments, but was given 'song.flac'\nTry "
                              "'tarvel --help'.\n");
        // Before anything is read or written in it.
        const QString base = QDir::homePath();
        // Adds a row for a home that is absolute but cannot be used. The expected message ends
        // with the system's own text for the given errno value, so the row also pins which error
        // is reported.
        const auto unusable = [&](const char* name, const QString& home, int error) {
            QTest::addRow("%s", name)
                << QStringList{} << QStringList{QStringLiteral("DISPLAY=:0"), u"HOME=" + home}
                << 1 << QString()
                << u"tarvel: cannot use the home folder '" + home + u"': " +
                       QString::fromLocal8Bit(std::strerror(error)) + u'\n';
        };
        // An empty HOME is reported as not set, not as a relative path.
        QTest::addRow("HOME empty") << QStringList{}
                                    << QStringList{QStringLiteral("DISPLAY=:0"),
                                                   QStringLiteral("HOME=")}
                                    << 1 << QString()
                                    << QStringLiteral("tarvel: needs a home folder, but HOME is "
                                                      "not set\n");
        QTest::addRow("HOME relative")
            << QStringList{} << QStringList{QStringLiteral("DISPLAY=:0"), QStringLiteral("HOME=relhome")}
            << 1 << QString()
            << QStringLiteral("tarvel: needs an absolute home folder, but HOME is 'relhome'\n");
        QTest::addRow("HOME dot")
            << QStringList{} << QStringList{QStringLiteral("DISPLAY=:0"), QStringLiteral("HOME=.")}
            << 1 << QString()
            << QStringLiteral("tarvel: needs an absolute home folder, but HOME is '.'\n");
        unusable("HOME a link loop", base + QStringLiteral("/loop"), ELOOP);
        // The loop is met on the way to the last component, so the error is ELOOP although nothing
        // called home exists.
        unusable("HOME inside a link loop", base + QStringLiteral("/loop/home"), ELOOP);
        unusable("HOME missing", base + QStringLiteral("/missing"), ENOENT);
        unusable("HOME a file", base + QStringLiteral("/file"), ENOTDIR);
    }

    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, env);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // The list begins with the program's own path, as argv does; the arguments under test
        // follow it.
        const auto answer = answerCommandLine(
            QStringList{QStringLiteral("/usr/bin/tarvel")} + arguments, environment(env));
        // An empty optional means that the program should go on and start. Each row here expects
        // an answer, so this must hold before the value is read.
        QVERIFY(answer);
        // The extra parentheses keep the commas inside the braces from being taken as further
        // macro arguments.
        QCOMPARE(*answer, (CommandLineAnswer{exitCode, out, err}));
    }

    void startsWithDisplayAndHome_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addRow("a folder") << QDir::homePath() + QStringLiteral("/real");
        QTest::addRow("a link to a folder") << QDir::homePath() + QStringLiteral("/linked");
        QTest::addRow("a path to clean") << QDir::homePath() + QStringLiteral("//real/./");
    }

    void startsWithDisplayAndHome()
    {
        QFETCH(QString, home);
        QCOMPARE(answerCommandLine({QStringLiteral("tarvel")},
                                   environment({QStringLiteral("DISPLAY=:0"), u"HOME=" + home})),
                 std::nullopt);
    }

    // The built program. A display and a bus that do not exist would make Qt abort, or a
    // call hang, if either were touched before the answer.
    void program_data() { answers_data(); }

    void program()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, env);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // Starts from the real environment, then takes out the display variables, so that the
        // desktop the tests run on cannot give the "no display" row a display.
        QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            system.remove(QString::fromLatin1(name));
        // The rows with variables set DISPLAY=:0, which suits xcb; rows without any get no
        // platform at all.
        if (!env.isEmpty())
            system.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Inserted after the system's variables, so a row's HOME replaces the real one.
        system.insert(environment(env));
        system.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                      QStringLiteral("unix:path=/nonexistent/bus"));
        QProcess process;
        process.setProcessEnvironment(system);
        process.start(programPath(), arguments);
        QVERIFY(process.waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        // The two channels are compared separately and whole, so a stray warning fails the row, as
        // does a message on the wrong channel.
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), out);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), err);
    }
};

TARVEL_TEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"

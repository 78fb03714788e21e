// Every Qt plugin that Tarvel loads in a normal start, on X11 with the stand-in Qobuz app
// playing and a tray, comes from a package that the Debian package depends on by name:
// Qt's plugins are not linked, so dpkg-shlibdeps never sees them.
#include "harness/MprisClient.h"
#include "harness/Program.h"
#include "harness/QobuzFixture.h"
#include "harness/TempHome.h"
#include "harness/TestMain.h"
#include "harness/TrayHost.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

using namespace tarvel::test;

namespace {

// Runs a program to its end and returns what it printed. A program that cannot start, one that
// runs past 60 seconds and one with a nonzero exit code all give the empty string, so callers need
// to test just for emptiness; a success that prints nothing looks the same as a failure.
QString output(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// The Qt plugins a process has mapped, from /proc/PID/maps.
QStringList mappedPlugins(qint64 pid)
{
    // The slash at the end keeps out a sibling folder whose name begins alike: with the prefix
    // /x/plugins/, the file /x/plugins-old/a.so does not match.
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath) + u'/';
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    // A library is mapped in several segments with a line for each, so a set folds them into one
    // entry per file.
    QSet<QString> found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // The columns before the path (addresses, permissions, offset, device, inode) hold no
        // slash, so the first slash starts the path. Anonymous memory and names such as [heap]
        // have none.
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString file = QString::fromUtf8(line.mid(slash));
        if (file.startsWith(plugins) && file.endsWith(QStringLiteral(".so")))
            found.insert(file);
    }
    QStringList list(found.begin(), found.end());
    list.sort();
    return list;
}

/// The package names of a Depends field, without versions or alternatives' extras.
QSet<QString> dependedOn(const QString& field)
{
    QSet<QString> names;
    static const QRegularExpression name(QStringLiteral(R"(^\s*([a-z0-9][a-z0-9+.-]*))"));
    // Splitting at the bar as well makes each alternative count as depended on: "liba (>= 1) |
    // libb, libc6" gives liba, libb and libc6.
    for (const QString& entry : field.split(QRegularExpression(QStringLiteral("[,|]")))) {
        const QRegularExpressionMatch match = name.match(entry);
        if (match.hasMatch())
            names.insert(match.captured(1));
    }
    return names;
}

/// A private X server, stopped with the object.
struct XServer
{
    // With -displayfd 1 Xvfb picks a free display number and prints it on standard output when it
    // is ready for clients, so reading that line both finds the display and waits for the server.
    // After a failure display stays empty, which the test checks.
    XServer()
    {
        process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!process.waitForStarted())
            return;
        // Waits for a whole line, since the number could arrive in pieces; five seconds without
        // new output end the loop.
        while (!process.canReadLine() && process.waitForReadyRead(5000)) {
        }
        const QByteArray number = process.readLine().trimmed();
        if (!number.isEmpty())
            display = u':' + QString::fromLatin1(number);
    }
    ~XServer()
    {
        process.terminate();
        process.waitForFinished();
    }
    QProcess process;
    QString display;
};

/// A child process stopped with the object.
struct Child
{
    ~Child()
    {
        // A child that has ended or never started is left alone. Otherwise it gets five seconds to
        // end before it is killed, and the last wait lets QProcess collect it before it is
        // destroyed.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;
};

} // namespace

class PluginsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyLoadedPluginIsDependedOn()
    {
        TempHome home;
        const QString bundle =
            copyInstall(QStringLiteral(TARVEL_STANDIN_BUNDLE), home.applications());
        QVERIFY2(!bundle.isEmpty(), "the stand-in app was not copied");
        XServer x;
        QVERIFY2(!x.display.isEmpty(), "Xvfb did not start");
        FakeStatusNotifierWatcher tray(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray")));
        QVERIFY(tray.registered());

        Program tarvel;
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x.display);
        tarvel.start(env);
        QVERIFY2(tarvel.waitForLog(QStringLiteral("[Tarvel] Installed icon in Qobuz")),
                 qPrintable(tarvel.errorOutput()));
        Child qobuz;
        QProcessEnvironment qobuzEnv = QProcessEnvironment::systemEnvironment();
        qobuzEnv.insert(QStringLiteral("QOBUZ_STANDIN_TRACK_SECONDS"), QStringLiteral("600"));
        qobuz.process.setProcessEnvironment(qobuzEnv);
        qobuz.process.start(bundle + QStringLiteral("/Contents/MacOS/Qobuz"), {});
        QVERIFY(qobuz.process.waitForStarted());
        QVERIFY2(tarvel.waitForLog(QStringLiteral("[Tarvel] Connected to Qobuz")),
                 qPrintable(tarvel.errorOutput()));
        // Playing: the cover, the play/pause item with its theme icon, both in the tray.
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"),
                                  15000);
        QTRY_VERIFY_WITH_TIMEOUT(tray.registrations.size() >= 2, 15000);

        // Qt loads plugins at first use and the mappings vanish with the process, so the list is
        // taken after the cover and the icons have been shown and before terminate().
        const QStringList plugins = mappedPlugins(tarvel.process().processId());
        qInfo("plugins: %s", qPrintable(plugins.join(u' ')));
        // The search works: the platform plugin and the icns reader for the Qobuz icon.
        QVERIFY2(plugins.contains(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                  QStringLiteral("/platforms/libqxcb.so")),
                 qPrintable(plugins.join(u' ')));
        QVERIFY2(std::any_of(plugins.begin(), plugins.end(),
                             [](const QString& p) { return p.endsWith(QStringLiteral("/libqicns.so")); }),
                 qPrintable(plugins.join(u' ')));
        QCOMPARE(tarvel.terminate(), 0);

        QTemporaryDir out;
        // The package goes to a temporary folder, so the one .deb found there is the one just
        // built. cpack reports its progress on standard output, so empty output means it failed.
        QVERIFY(!output(QStringLiteral("cpack"),
                        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out.path()},
                        QStringLiteral(TARVEL_BUILD_DIR))
                     .isEmpty());
        const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")});
        QCOMPARE(debs.size(), 1);
        const QString field = output(QStringLiteral("dpkg-deb"),
                                     {QStringLiteral("-f"), out.filePath(debs.at(0)),
                                      QStringLiteral("Depends")});
        const QSet<QString> depends = dependedOn(field);
        // libqt6core6t64 on Ubuntu 24.04.
        QVERIFY2(std::any_of(depends.begin(), depends.end(),
                             [](const QString& p) { return p.startsWith(QStringLiteral("libqt6core6")); }),
                 qPrintable(field));

        for (const QString& plugin : plugins) {
            // "qt6-image-formats-plugins:amd64: /usr/lib/…/libqicns.so"
            const QString owner = output(QStringLiteral("dpkg"), {QStringLiteral("-S"), plugin});
            // dpkg -S appends the architecture for some packages, while the names from
            // dependedOn() have none, so the text up to the first colon is kept. A file that no
            // package owns makes dpkg fail, and the empty answer is reported as "no package".
            const QString package = owner.section(u':', 0, 0).trimmed();
            QVERIFY2(!package.isEmpty(), qPrintable(plugin + QStringLiteral(": no package")));
            QVERIFY2(depends.contains(package),
                     qPrintable(plugin + QStringLiteral(" comes from ") + package +
                                QStringLiteral(", which the package does not depend on: ") + field));
        }
    }
};

TARVEL_TEST_MAIN(PluginsTest)
#include "tst_plugins.moc"

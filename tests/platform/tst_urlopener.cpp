// Folders and addresses opened through the desktop (xdg-open), with a stand-in xdg-open on
// PATH, and without one.
#include "harness/Doubles.h"
#include "harness/QobuzFixture.h"
#include "harness/TestMain.h"
#include "platform/urls/DesktopUrlOpener.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace tarvel;
using namespace tarvel::test;

namespace {

/// PATH holding only `folder` while it lives.
struct OnlyOnPath
{
    explicit OnlyOnPath(const QString& folder) : previous(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(folder));
    }
    ~OnlyOnPath() { qputenv("PATH", previous); }
    QByteArray previous;
};

} // namespace

class UrlOpenerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void opensTheFoldersWithXdgOpen()
    {
        TempHome home;
        const QString bin = home.path() + QStringLiteral("/bin");
        const QString opened = home.path() + QStringLiteral("/opened");
        QVERIFY(QDir().mkpath(bin));
        writeBytes(bin + QStringLiteral("/xdg-open"),
                   "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$HOME/opened\"\n");
        QVERIFY(QFile::setPermissions(bin + QStringLiteral("/xdg-open"),
                                      QFile::ReadOwner | QFile::ExeOwner));
        const QString folder = home.applications() + QStringLiteral("/Qobuz.app");
        QVERIFY(QDir().mkpath(folder));
        LogCapture log;
        OnlyOnPath path(bin + QStringLiteral(":/bin:/usr/bin"));
        QVERIFY(DesktopUrlOpener().openURL(appManagementSettingsURL, {folder}));
        QTRY_COMPARE(readBytes(opened), QUrl::fromLocalFile(folder).toEncoded() + '\n');
        QCOMPARE(log.lines, QStringList{});
    }

    // A clean system may lack xdg-utils: the failure is reported and logged with its cause.
    void withoutXdgOpenTheFailureIsToldAndLogged()
    {
        TempHome home;
        const QString folder = home.applications() + QStringLiteral("/Qobuz.app");
        QVERIFY(QDir().mkpath(folder));
        LogCapture log;
        OnlyOnPath path(home.path() + QStringLiteral("/nothing"));
        QVERIFY(!DesktopUrlOpener().openURL(appManagementSettingsURL, {folder}));
        QCOMPARE(log.lines, QStringList{QStringLiteral("[Tarvel] Opening ") + folder +
                                        QStringLiteral(" failed: xdg-open (xdg-utils) is not "
                                                       "installed")});
    }
};

// Opening needs a real platform's services (the offscreen one has none): the whole test
// runs on xcb against an X server of its own.
int main(int argc, char** argv)
{
    isolateProcessHome();
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server.waitForStarted())
        qFatal("Xvfb did not start");
    while (!server.canReadLine() && server.waitForReadyRead(5000)) {
    }
    const QByteArray number = server.readLine().trimmed();
    if (number.isEmpty())
        qFatal("Xvfb named no display");
    qputenv("DISPLAY", QByteArray(":" + number));
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt picks the desktop's own opener on KDE or GNOME; xdg-open anywhere else.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("KDE_FULL_SESSION");
    qunsetenv("DESKTOP_SESSION");
    int result = 0;
    {
        QApplication app(argc, argv);
        UrlOpenerTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    server.terminate();
    server.waitForFinished();
    return result;
}
#include "tst_urlopener.moc"

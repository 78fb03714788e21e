// The support files as start-up leaves them: through the delegate, and from the real
// program started in a temporary home.
#include "harness/TestMain.h"
#include "app/AppDelegate.h"
#include "harness/Program.h"
#include "harness/QobuzFixture.h"
#include "harness/TestPlatform.h"
#include "patcher/Patcher.h"
#include "support/SupportFiles.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/stat.h>

using namespace tarvel;
using namespace tarvel::test;

// Checks what start-up leaves in the support folder by two routes. One test drives AppDelegate
// inside the test process and reads the order of steps from the captured log; the other launches
// the built program in a temporary home, waits for its files and compares them with the resources
// that lie beside the executable. The first needs a resource folder without a loader, the second a
// shipped loader that is not empty.
class SupportStartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void supportFilesComeBeforeThePatcher()
    {
        TestPlatform t;
        t.bundle.resources = t.home.path() + QStringLiteral("/Resources"); // no loader.js in it
        QVERIFY(QDir().mkpath(t.bundle.resources));
        makeInstall({.folder = t.home.applications()});
        LogCapture log;
        AppDelegate delegate(t.platform());
        delegate.applicationDidFinishLaunching();
        // The missing loader serves as a marker: its message shows when the support files were
        // handled.
        QCOMPARE(log.lines.value(0), QStringLiteral("[Tarvel] loader.js not found"));
        // indexOf gives -1 for an absent line, so "> 0" asks both that patching happened and that
        // it came after the loader message.
        QVERIFY2(log.lines.indexOf(QStringLiteral("[Tarvel] Patched Qobuz")) > 0, qPrintable(log.lines.join(u'\n')));
        QVERIFY(QFileInfo(SupportFiles::socketsDirectory()).isDir());
    }

    void programInstallsTheShippedFiles()
    {
        TempHome home;
        const QString resources =
            QDir::cleanPath(QFileInfo(programPath()).absolutePath() + QStringLiteral("/../share/tarvel"));
        const QByteArray shippedLoader = readBytes(resources + QStringLiteral("/loader.js"));
        // An empty loader here would make the later comparison prove nothing.
        QVERIFY(!shippedLoader.isEmpty());
        const QString support = home.supportFolder();
        const QString config = support + QStringLiteral("/config.json");

        Program program;
        program.start();
        // config.json is the last file written and appears whole.
        QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(config), qPrintable(program.errorOutput()), 10000);
        QCOMPARE(readBytes(support + QStringLiteral("/loader.js")), shippedLoader);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(support + QStringLiteral("/sockets")).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0700));

        // The expectation follows what was shipped: css names the file, while fonts names the
        // folder that holds fonts.json.
        QJsonObject expected{{QStringLiteral("theme"), true}};
        if (QFileInfo::exists(resources + QStringLiteral("/custom.css")))
            expected.insert(QStringLiteral("css"), QString(resources + QStringLiteral("/custom.css")));
        if (QFileInfo::exists(resources + QStringLiteral("/Fonts/fonts.json")))
            expected.insert(QStringLiteral("fonts"), QString(resources + QStringLiteral("/Fonts")));
        QCOMPARE(QJsonDocument::fromJson(readBytes(config)).object(), expected);
        // Stopping the program first lets the last two checks cover its shutdown output too.
        QCOMPARE(program.terminate(), 0);
        QVERIFY2(!program.errorOutput().contains(QStringLiteral("failed")), qPrintable(program.errorOutput()));
        QVERIFY(!program.errorOutput().contains(QStringLiteral("loader.js not found")));
    }
};

TARVEL_GUI_TEST_MAIN(SupportStartupTest)
#include "tst_support_startup.moc"

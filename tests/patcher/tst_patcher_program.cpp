// The program itself keeps the patch in place: a Qobuz update that brings an unpatched
// page is patched again as soon as Qobuz starts.
#include "harness/TestMain.h"
#include "harness/Program.h"
#include "harness/QobuzFixture.h"
#include "patcher/PatchFormat.h"

#include <QElapsedTimer>
#include <QProcess>

using namespace tarvel;
using namespace tarvel::test;

class PatcherProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void launchOfUpdatedQobuzIsPatchedAtOnce()
    {
        TempHome home;
        const QobuzApp app = makeInstall({.folder = home.applications(), .executable = fakeAppPath()});
        Program program;
        program.start();
        QVERIFY2(program.waitForLog(QStringLiteral("[Tarvel] Patched Qobuz")), qPrintable(program.errorOutput()));
        QVERIFY(isPatched(QString::fromUtf8(readBytes(pagePath(app)))));

        writeBytes(pagePath(app), samplePage().toUtf8());
        QProcess qobuz;
        QElapsedTimer sinceLaunch;
        qobuz.start(app.url + QStringLiteral("/Contents/MacOS/Qobuz"), {});
        QVERIFY(qobuz.waitForStarted());
        sinceLaunch.start();
        while (!isPatched(QString::fromUtf8(readBytes(pagePath(app)))) && sinceLaunch.elapsed() < 10000)
            program.process().waitForReadyRead(20);
        const qint64 elapsed = sinceLaunch.elapsed();
        qInfo("patched again %lld ms after the launch", elapsed);
        // Long before the minute timer, so the launch did it. About one poll period on an idle
        // machine (printed above); the bound leaves room for a loaded CI machine.
        QVERIFY2(elapsed < 10000, qPrintable(program.errorOutput()));
        // The log line follows the write.
        const auto patchedLines = [&] { return program.errorOutput().count(QStringLiteral("[Tarvel] Patched Qobuz")); };
        for (int i = 0; i < 100 && patchedLines() < 2; ++i)
            program.process().waitForReadyRead(20);
        QCOMPARE(patchedLines(), 2);

        qobuz.kill();
        QVERIFY(qobuz.waitForFinished());
        QCOMPARE(program.terminate(), 0);
    }
};

TARVEL_TEST_MAIN(PatcherProgramTest)
#include "tst_patcher_program.moc"

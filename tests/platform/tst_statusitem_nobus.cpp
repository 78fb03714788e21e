/*
 * Runs two tray items against a session bus address that leads nowhere. The failure must be logged
 * once for both items together, while visibility, label and tooltip keep the values they were
 * given. main sets the environment before it constructs the QApplication, because Qt picks its
 * platform plugin at that point.
 */
#include "harness/Doubles.h"
#include "harness/TempHome.h"
#include "platform/tray/StatusItem.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace tarvel;
using namespace tarvel::test;

/// The tray items in a session without a bus: they say so once and keep their state.
class StatusItemNoBusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void itemsWorkWithoutABus()
    {
        LogCapture log;
        StatusItem playPause(QStringLiteral("Tarvel.playPause"));
        StatusItem track(QStringLiteral("Tarvel.track"));
        playPause.setVisible(true);
        track.setVisible(true);
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines[0].startsWith(
            QStringLiteral("[Tarvel] No session bus for the status items: ")));
        // Changes made after the failed connection must add no second log line: the count is still
        // 1 after three setters, a hide and a show.
        track.setLabel(QStringLiteral(" Song"));
        track.setToolTip(QStringLiteral("Song\nBand"));
        track.setImage(QImage(4, 4, QImage::Format_ARGB32));
        playPause.setVisible(false);
        playPause.setVisible(true);
        QCOMPARE(track.label(), QStringLiteral(" Song"));
        QCOMPARE(track.toolTip(), QStringLiteral("Song\nBand"));
        QVERIFY(playPause.isVisible());
        QCOMPARE(log.lines.size(), 1);
    }
};

int main(int argc, char** argv)
{
    tarvel::test::isolateProcessHome();
    // A bus address that leads nowhere: never the desktop's own bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvel-test-bus");
    qunsetenv("DISPLAY");
    // A platform chosen by the caller wins; offscreen needs no display server.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StatusItemNoBusTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_statusitem_nobus.moc"

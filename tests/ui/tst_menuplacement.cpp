// Where Tarvel's own menu can be placed at the tray, and where it opens there.
#include "harness/TestMain.h"
#include "ui/MenuPlacement.h"

using namespace tarvel;

// The functions under test get names, points and rectangles as arguments, so the rows can describe
// sessions and screens other than the one the tests run on.
class MenuPlacementTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void waylandAsksThePanelToDrawTheMenu_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("placed");
        QTest::addRow("X11") << "xcb"
                             << "x11"
                             << "" << true;
        QTest::addRow("no session type") << "xcb"
                                         << ""
                                         << "" << true;
        QTest::addRow("Wayland") << "wayland"
                                 << "wayland"
                                 << "wayland-1" << false;
        // The platform name alone says X11 here; the session type is what rules the own menu out.
        QTest::addRow("Xwayland") << "xcb"
                                  << "wayland"
                                  << "wayland-1" << false;
        // With the session type empty, the display name has to be enough.
        QTest::addRow("Xwayland, no session type") << "xcb"
                                                   << ""
                                                   << "wayland-0" << false;
        // Only the platform name is left, and it is not plain "wayland", so comparing with that
        // one word would miss it.
        QTest::addRow("Wayland with a shell") << "wayland-egl"
                                              << ""
                                              << "" << false;
    }

    void waylandAsksThePanelToDrawTheMenu()
    {
        QFETCH(QString, platform);
        QFETCH(QString, session);
        QFETCH(QString, display);
        QFETCH(bool, placed);
        QCOMPARE(MenuPlacement::canPlaceOwnMenu(platform, session, display), placed);
    }

    // A click inside the available rectangle is returned unchanged, even where the menu would run
    // over: in the first row 1200 + 200 is more than 1280. A click outside it, on a panel, is
    // pulled in until the whole menu fits.
    void theMenuOpensBesideThePanel_data()
    {
        QTest::addColumn<QPoint>("click");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("at");
        const QSize screen(1280, 800);
        // The menu is 200 by 300.
        QTest::addRow("no panel known")
            << QPoint(1200, 790) << QRect({0, 0}, screen) << QPoint(1200, 790);
        // The click is below the area, so y becomes 756 - 300 = 456; x stays, since 1000 + 200
        // fits.
        QTest::addRow("bottom panel")
            << QPoint(1000, 780) << QRect(0, 0, 1280, 756) << QPoint(1000, 456);
        // Both directions are limited: x becomes 1280 - 200 = 1080 and y 456.
        QTest::addRow("bottom panel, right corner")
            << QPoint(1270, 790) << QRect(0, 0, 1280, 756) << QPoint(1080, 456);
        QTest::addRow("top panel")
            << QPoint(1270, 10) << QRect(0, 28, 1280, 772) << QPoint(1080, 28);
        // x moves right to the panel's edge at 48, and y up to 800 - 300 = 500.
        QTest::addRow("left panel")
            << QPoint(10, 790) << QRect(48, 0, 1232, 800) << QPoint(48, 500);
        // x becomes 1232 - 200 = 1032.
        QTest::addRow("right panel")
            << QPoint(1270, 100) << QRect(0, 0, 1232, 800) << QPoint(1032, 100);
        QTest::addRow("inside the work area")
            << QPoint(500, 400) << QRect(0, 0, 1280, 756) << QPoint(500, 400);
    }
    void theMenuOpensBesideThePanel()
    {
        QFETCH(QPoint, click);
        QFETCH(QRect, available);
        QFETCH(QPoint, at);
        QCOMPARE(MenuPlacement::menuPosition(click, QSize(200, 300), available), at);
    }
};

TARVEL_TEST_MAIN(MenuPlacementTest)
#include "tst_menuplacement.moc"

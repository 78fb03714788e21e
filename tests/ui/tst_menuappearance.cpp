#include "harness/TestMain.h"
#include "platform/appearance/Appearance.h"
#include "ui/MenuAppearance.h"

#include <QApplication>
#include <QMenu>

using namespace tarvel;
using namespace tarvel::MenuAppearance;
Q_DECLARE_METATYPE(tarvel::ColourScheme)

namespace {

QPalette aDarkTheme()
{
    QPalette p = darkPalette();
    p.setColor(QPalette::Window, QColor(0x20, 0x20, 0x40)); // told apart from Tarvel's own
    return p;
}

} // namespace

class MenuAppearanceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contrastRatios()
    {
        QCOMPARE(qRound(contrast(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(qRound(contrast(Qt::white, Qt::black) * 100), 2100);
        // Qt's greyed text on white, as the menu drew it.
        QCOMPARE(qRound(contrast(QColor(0xBE, 0xBE, 0xBE), Qt::white) * 10), 19);
        // The faint fill of the hovered button, #E0E0E0 once laid on white.
        QColor faint(Qt::black);
        faint.setAlphaF(0.12f);
        QCOMPARE(qRound(contrast(faint, Qt::white) * 100), 132);

        for (const QColor& ground : {QColor(Qt::white), QColor(0x2F, 0x2F, 0x2F), QColor(0x80, 0x80, 0x80)}) {
            for (double ratio : {3.0, 4.5}) {
                // From the ground's own colour, which cannot be read at all.
                const QColor c = withContrast(ground, ground, ratio);
                QVERIFY2(contrast(c, ground) >= ratio, qPrintable(c.name() + u' ' + ground.name()));
                // No further than needed.
                QVERIFY(contrast(c, ground) < ratio + 0.1);
            }
        }
        const QColor already(Qt::black);
        QCOMPARE(withContrast(already, Qt::white, 4.5), already);
    }

    void palettes_data()
    {
        QTest::addColumn<QPalette>("theme");
        QTest::addColumn<ColourScheme>("scheme");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("theirs");
        QTest::newRow("no theme, light desktop") << lightPalette() << ColourScheme::light << false << true;
        QTest::newRow("no theme, no preference") << lightPalette() << ColourScheme::noPreference << false << true;
        QTest::newRow("no theme, dark desktop") << lightPalette() << ColourScheme::dark << true << false;
        QTest::newRow("dark theme, dark desktop") << aDarkTheme() << ColourScheme::dark << true << true;
        QTest::newRow("dark theme, no preference") << aDarkTheme() << ColourScheme::noPreference << true << true;
        // Where the theme went dark on its own, it knows better than the setting.
        QTest::newRow("dark theme, light desktop") << aDarkTheme() << ColourScheme::light << true << true;
    }
    void palettes()
    {
        QFETCH(QPalette, theme);
        QFETCH(ColourScheme, scheme);
        QFETCH(bool, dark);
        QFETCH(bool, theirs);
        const QPalette p = menuPalette(theme, scheme);
        QCOMPARE(isDark(p), dark);
        QCOMPARE(p.color(QPalette::Window) == theme.color(QPalette::Window), theirs);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor ground = p.color(group, QPalette::Base).lighter(108);
            const QColor window = p.color(group, QPalette::Window);
            for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
                // Greyed text too: the status lines are drawn greyed, and must be read.
                const QColor text = p.color(group, role);
                QVERIFY2(contrast(text, ground) >= kTextContrast, qPrintable(text.name()));
                QVERIFY2(contrast(text, window) >= kTextContrast, qPrintable(text.name()));
            }
            if (group == QPalette::Disabled)
                continue;
            const QColor highlight = p.color(group, QPalette::Highlight);
            QVERIFY(contrast(highlight, ground) >= kMarkContrast);
            QVERIFY(contrast(p.color(group, QPalette::HighlightedText), highlight) >= kTextContrast);
        }
        // Greyed text still reads as greyed: it stays apart from the normal text.
        QVERIFY(p.color(QPalette::Disabled, QPalette::Text) != p.color(QPalette::Active, QPalette::Text));
    }

    void fonts()
    {
        QFont general(QStringLiteral("Sans Serif"), 9);
        QFont themeMenu(QStringLiteral("Noto Sans"), 10);
        QFont desktop(QStringLiteral("Cantarell"), 11);
        // A theme's own menu font wins; then the desktop's font; then the general font at
        // the size desktops default to.
        QCOMPARE(menuFont(themeMenu, general, desktop), themeMenu);
        QCOMPARE(menuFont(general, general, desktop), desktop);
        QCOMPARE(menuFont(general, general, std::nullopt).pointSizeF(), 10.0);
        QCOMPARE(menuFont(general, general, std::nullopt).family(), general.family());
        QFont large(QStringLiteral("Sans Serif"), 12);
        QCOMPARE(menuFont(large, large, std::nullopt), large);
        QFont pixels(QStringLiteral("Sans Serif"));
        pixels.setPixelSize(15);
        QCOMPARE(menuFont(pixels, pixels, std::nullopt), pixels);
    }

    void menuFollowsTheDesktopAsItChanges()
    {
        FixedAppearance appearance;
        QMenu menu;
        auto* child = new QWidget(&menu); // a custom row, which draws with the menu's colours
        const auto follow = [&] { apply(menu, appearance); };
        QObject::connect(&appearance, &Appearance::changed, &menu, follow);
        follow();
        QCOMPARE(isDark(menu.palette()), isDark(QApplication::palette("QMenu")));
        QVERIFY(menu.font().pointSizeF() >= 10);

        appearance.set(ColourScheme::dark, QFont(QStringLiteral("Cantarell"), 12));
        QVERIFY(isDark(menu.palette()));
        QVERIFY(isDark(child->palette()));
        QCOMPARE(menu.font().family(), QStringLiteral("Cantarell"));
        QCOMPARE(child->font().pointSizeF(), 12.0);
        appearance.set(ColourScheme::light);
        QVERIFY(!isDark(menu.palette()));
        QVERIFY(contrast(menu.palette().color(QPalette::Disabled, QPalette::Text),
                         menuGround(menu.palette())) >= kTextContrast);
    }
};

TARVEL_GUI_TEST_MAIN(MenuAppearanceTest)
#include "tst_menuappearance.moc"

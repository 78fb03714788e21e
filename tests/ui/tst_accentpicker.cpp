/*
 * Drives the accent picker with simulated mouse input and checks its caption, hover, callbacks,
 * hit areas and painted pixels. The row has nine swatches: index 0 is the theme default, 1 to 7
 * are presets and 8 is the custom colour, so Swatch::colour(n) sits at index n + 1. Tests of the
 * view alone put it in a ViewHost window, where the inset stays at 28 unless a widget with the
 * same title is found. The two tests that need a font or a neighbouring entry from a menu open a
 * real QMenu instead.
 */
#include "ViewHost.h"
#include "harness/TestMain.h"
#include "ui/AccentPickerView.h"
#include "ui/LabelColours.h"

#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

using namespace tarvel;
using namespace tarvel::test;
using Swatch = AccentPickerView::Swatch;
using OptText = std::optional<QString>;
using OptSwatch = std::optional<Swatch>;
// addColumn and QFETCH pass values through Qt's meta-type system, so the optional string is
// declared to it for the accent columns.
Q_DECLARE_METATYPE(OptText)

namespace {
// The picker lines itself up with a text equal to this title in its window, so the label and the
// menu entries below repeat it.
const QString title = QStringLiteral("Use Custom Theme");

/// Centre of swatch i in whole pixels, at the unaligned inset of 28.
QPoint centreOf(int i)
{
    // A swatch is 13 wide in a step of 21, so its true middle is 6.5 in and falls in pixel 6.
    // Vertically it spans 8.25 to 21.25, whose middle, 14.75, falls in pixel 14. Swatch 2 gives x
    // = 28 + 42 + 6 = 76.
    return {28 + 21 * i + 6, 14};
}

/// The pixel on the top of swatch i's selection ring.
QPoint ringTopOf(int i)
{
    // Row 4 lies above the swatch's own top edge at 8.25, so a dark pixel here comes from the ring
    // and not from the fill.
    return {28 + 21 * i + 6, 4};
}

// Records what the view reports. The callbacks capture this object's address, so after attach() it
// must stay where it is for as long as the view can still be clicked.
struct Picks
{
    // In order of arrival; an empty optional is a click on the theme default.
    QList<OptText> picked;
    int custom = 0;
    void attach(AccentPickerView& view)
    {
        view.onPick = [this](OptText code) { picked.append(code); };
        view.onCustom = [this] { ++custom; };
    }
};
struct PickerRow
{
    QWidgetAction* action;
    AccentPickerView* view;
};

/// A picker row at the end of `menu`, as the tray menu holds one.
PickerRow addPickerRow(QMenu& menu)
{
    // Ownership runs down from the menu: the action is the menu's child, and setDefaultWidget()
    // hands the view to the action. Nothing here is deleted by hand, and the pointers in the
    // returned row die with the menu.
    auto* view = new AccentPickerView(title);
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(view);
    menu.addAction(action);
    return {action, view};
}
} // namespace

// Each test makes its own view with new. ViewHost makes it a child of its window, which deletes it
// when the host goes out of scope.
class AccentPickerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ringAndCaptionFollowTheAccent_data()
    {
        QTest::addColumn<OptText>("accent");
        QTest::addColumn<int>("ringed");
        QTest::addColumn<QString>("caption");
        QTest::addRow("absent") << OptText() << 0 << QStringLiteral("Accent: Theme Default");
        // The preset is spelled in upper case, so this row fails if the accent is compared with
        // regard to case.
        QTest::addRow("preset in lower case")
            << OptText(QStringLiteral("#ff3b30")) << 1 << QStringLiteral("Accent: Red");
        QTest::addRow("custom colour")
            << OptText(QStringLiteral("#A1B2C3")) << 8 << QStringLiteral("Accent: Custom");
        // Qt itself knows "blue" as a colour name. The picker must still ring the custom swatch
        // and paint the hue wheel there, not plain blue.
        QTest::addRow("unreadable custom")
            << OptText(QStringLiteral("blue")) << 8 << QStringLiteral("Accent: Custom");
    }
    void ringAndCaptionFollowTheAccent()
    {
        QFETCH(OptText, accent);
        QFETCH(int, ringed);
        QFETCH(QString, caption);
        auto* view = new AccentPickerView(title);
        ViewHost host(view);
        view->setAccent(accent);
        QCOMPARE(view->caption(), caption);
        const QImage image = host.render();
        // The paper is white, so red below 128 means ring ink. Going through all nine swatches
        // also proves that the others have no ring.
        for (int i = 0; i < 9; ++i)
            QCOMPARE(qRed(image.pixel(ringTopOf(i))) < 128, i == ringed);
        // The custom swatch shows the accent's colour when it has one, else the hue wheel
        // (red at its right, cyan at its left).
        const QRgb customCentre = image.pixel(centreOf(8));
        if (accent == QStringLiteral("#A1B2C3")) {
            QVERIFY(near(customCentre, qRgb(0xA1, 0xB2, 0xC3)));
        } else {
            // Five pixels either way from the centre is still inside the 13 wide swatch, near its
            // rim.
            const QRgb right = image.pixel(centreOf(8) + QPoint(5, 0));
            const QRgb left = image.pixel(centreOf(8) + QPoint(-5, 0));
            QVERIFY(qRed(right) > 200 && qBlue(right) < 120);
            QVERIFY(qRed(left) < 120 && qBlue(left) > 200);
        }
        // Preset swatches are filled with their colour.
        QVERIFY(near(image.pixel(centreOf(5)), qRgb(0x00, 0x7A, 0xFF)));
    }

    void hoverEnlargesAndNamesTheSwatch_data()
    {
        QTest::addColumn<OptText>("accent");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        // With no accent set the name ends in an ellipsis; with a custom one set, as in the next
        // row, it does not.
        QTest::addRow("custom, none set") << OptText() << 8 << QStringLiteral("Custom\u2026");
        QTest::addRow("custom, one set")
            << OptText(QStringLiteral("#A1B2C3")) << 8 << QStringLiteral("Custom");
        QTest::addRow("a preset") << OptText() << 4 << QStringLiteral("Green");
        // Orange is selected here, yet the pixel beside it must start out white, which holds
        // because the ring stands clear of the fill.
        QTest::addRow("theme default")
            << OptText(QStringLiteral("#FF9500")) << 0 << QStringLiteral("Theme Default");
    }
    void hoverEnlargesAndNamesTheSwatch()
    {
        QFETCH(OptText, accent);
        QFETCH(int, index);
        QFETCH(QString, caption);
        auto* view = new AccentPickerView(title);
        ViewHost host(view);
        view->setAccent(accent);
        // Swatch 2 begins at x = 70, so this is pixel 69. It turns orange only if hovering makes
        // the swatch grow past its usual edge.
        const QPoint justOutside(28 + 21 * 2 - 1, 14); // left of the plain orange swatch
        QCOMPARE(host.render().pixel(justOutside), qRgb(255, 255, 255));
        host.move(centreOf(index));
        QCOMPARE(view->hovered(), OptSwatch(view->swatches[index]));
        QCOMPARE(view->caption(), caption);
        host.move(centreOf(2));
        // The tolerance is wide because white may be blended in at the enlarged swatch's edge.
        QVERIFY(near(host.render().pixel(justOutside), qRgb(0xFF, 0x95, 0x00), 60));
        host.move({100, 40}); // the text line hits nothing
        QCOMPARE(view->hovered(), OptSwatch());
    }

    void clicksReportTheSwatch()
    {
        auto* view = new AccentPickerView(title);
        ViewHost host(view);
        Picks picks;
        picks.attach(*view);

        host.click(centreOf(1));
        // The accent takes the preset's own spelling.
        QCOMPARE(view->accent(), OptText(QStringLiteral("#FF3B30")));
        host.click(centreOf(1)); // already selected: reported again
        host.click(centreOf(0));
        QCOMPARE(view->accent(), OptText());
        QCOMPARE(picks.picked,
                 (QList<OptText>{QStringLiteral("#FF3B30"), QStringLiteral("#FF3B30"), {}}));

        // Setting the accent from code must not call onPick: the count of picks is still three
        // further down. The lower case spelling is kept as given, and the click on the custom
        // swatch reports through onCustom without changing the accent.
        view->setAccent(QStringLiteral("#ff9500"));
        host.click(centreOf(8));
        QCOMPARE(picks.custom, 1);
        QCOMPARE(view->accent(), OptText(QStringLiteral("#ff9500")));

        // The text line, the space after the row and outside the view do nothing.
        for (QPoint p : {QPoint(60, 40), QPoint(230, 14), QPoint(60, 70)})
            host.click(p);
        QCOMPARE(picks.picked.size(), 3);
        QCOMPARE(picks.custom, 1);

        // A swatch list with an index past the presets draws and clicks as nothing.
        view->swatches[1] = Swatch::colour(7);
        // repaint() paints before it returns, so the out-of-range index, 7 where presets end at 6,
        // really goes through the drawing code before the click tries it.
        view->repaint();
        host.click(centreOf(1));
        QCOMPARE(picks.picked.size(), 3);
        // Put back before the next click, which relies on the standard order.
        view->swatches = standardSwatches();

        // Without callbacks a click still selects.
        view->onPick = nullptr;
        host.click(centreOf(7));
        QCOMPARE(view->accent(), OptText(QStringLiteral("#8E8E93")));
    }

    void hitRectanglesTileTheRow()
    {
        auto* view = new AccentPickerView(title);
        ViewHost host(view);
        // Through the window, pixel by pixel along the row and down one column.
        for (int x = 20; x < 220; ++x) {
            host.move({x, 15});
            // Nine hit areas of 21 cover 24 to 213, as 24 + 9 * 21 = 213. For example x = 44 gives
            // 20 / 21 = 0 and x = 45 gives 21 / 21 = 1, the next swatch.
            const OptSwatch expected =
                x >= 24 && x < 213 ? OptSwatch(view->swatches[(x - 24) / 21]) : OptSwatch();
            QVERIFY2(view->hovered() == expected, qPrintable(QString::number(x)));
        }
        for (int y = 0; y < 50; ++y) {
            host.move({40, y});
            // The hit area runs from 4.25 to 25.25, so 5 is the first whole pixel in it and 25 the
            // last.
            QCOMPARE(view->hovered().has_value(), y >= 5 && y <= 25);
        }
        // The exact edges, between whole pixels: every point hits exactly one swatch.
        for (qreal y : {4.25, 10.0, 25.25 - 1.0 / 64}) {
            // Quarter steps are exact in binary, so x lands precisely on shared edges such as 45.
            // Left and top edges count as inside, right and bottom ones as outside; so 45 belongs
            // to swatch 1 alone.
            for (qreal x = 24; x < 213; x += 0.25) {
                int hits = 0;
                for (int i = 0; i < 9; ++i) {
                    // Four pixels more on each side turn the 13 wide swatch into a 21 wide hit
                    // area, equal to the step, which leaves neither gap nor overlap.
                    const QRectF hit = view->swatchRect(i).adjusted(-4, -4, 4, 4);
                    hits +=
                        x >= hit.left() && x < hit.right() && y >= hit.top() && y < hit.bottom();
                }
                QCOMPARE(hits, 1);
                QVERIFY(view->swatchAt({x, y}).has_value());
            }
        }
        // One miss past each side. The right and bottom ones lie exactly on the edge, which is
        // already outside.
        for (QPointF miss :
             {QPointF(23.99, 10), QPointF(213, 10), QPointF(100, 4.24), QPointF(100, 25.25)})
            QCOMPARE(view->swatchAt(miss), OptSwatch());
    }

    void disabledPickerIgnoresThePointer()
    {
        auto* view = new AccentPickerView(title);
        ViewHost host(view);
        Picks picks;
        picks.attach(*view);
        view->setPickerEnabled(false);
        host.click(centreOf(3));
        QCOMPARE(view->hovered(), OptSwatch());
        QCOMPARE(view->accent(), OptText());
        host.click(centreOf(8));
        QVERIFY(picks.picked.isEmpty());
        QCOMPARE(picks.custom, 0);

        // Leaving still clears a hover left over from before.
        view->setHovered(Swatch::colour(2));
        host.leave();
        QCOMPARE(view->hovered(), OptSwatch());
        view->setHovered(Swatch::colour(2));
        // The leave above was sent straight to the view, so Qt still counts the pointer as over
        // it, and this move out brings a leave through the window's own routing.
        host.move({100, 70});
        QCOMPARE(view->hovered(), OptSwatch());
    }

    void leavingWhilePressedClearsHover()
    {
        auto* view = new AccentPickerView(title);
        ViewHost host(view);
        Picks picks;
        picks.attach(*view);
        host.move(centreOf(4));
        host.press(centreOf(4));
        // While a button is held, Qt keeps sending moves to the pressed widget and holds back its
        // leave event. The view must therefore clear the hover from the position alone.
        host.move({100, 70});
        QCOMPARE(view->hovered(), OptSwatch());
        host.release({100, 70});
        QVERIFY(picks.picked.isEmpty());
    }

    void captionHangsFromItsTop()
    {
        auto* view = new AccentPickerView(title);
        ViewHost host(view);
        const QImage image = host.render();
        // The text's top line sits at 29.5, so its first ink (the top of "A") lies between
        // there and the cap height below the ascent; nothing of it reaches the row above.
        int firstInk = -1;
        // Starts below the swatches' hit area, which ends at 25.25, but above the caption, so text
        // drawn too high is found and fails the check. With no ink at all firstInk stays -1 and
        // fails as well.
        for (int y = 26; y < image.height() && firstInk < 0; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qRed(image.pixel(x, y)) < 200) {
                    firstInk = y;
                    break;
                }
            }
        }
        QFont small = view->font();
        // The caption is set at 11/13 of the view's font size; the metrics must come from that
        // size for the bound below to hold.
        small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
        const QFontMetricsF metrics(small);
        QVERIFY2(firstInk >= 29, qPrintable(QString::number(firstInk)));
        // An ascent of 12 and a cap height of 8, for instance, would allow ink to start no lower
        // than row 34.
        QVERIFY2(firstInk <= 30 + metrics.ascent() - metrics.capHeight(),
                 qPrintable(QString::number(firstInk)));
        int leftInk = image.width();
        for (int y = 29; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qRed(image.pixel(x, y)) < 200)
                    leftInk = std::min(leftInk, x);
            }
        }
        QVERIFY(leftInk >= 28 && leftInk <= 29);
    }

    void dimmedAsAWhole()
    {
        auto* view = new AccentPickerView(title);
        ViewHost host(view);
        view->setAlphaValue(0.4);
        const QRgb red = host.render().pixel(centreOf(1));
        // Each channel moves 40% of the way from white to the swatch's colour. Green is 255 -
        // int(0.4 * 196) = 177 and blue 255 - int(0.4 * 207) = 173, while red stays at 255.
        QVERIFY(near(red, qRgb(255, 255 - int(0.4 * (255 - 0x3B)), 255 - int(0.4 * (255 - 0x30)))));
        view->setAlphaValue(1);
        QVERIFY(near(host.render().pixel(centreOf(1)), qRgb(0xFF, 0x3B, 0x30)));
    }

    void alignsWithALabel()
    {
        auto* view = new AccentPickerView(title);
        ViewHost host(view);
        view->repaint();
        QCOMPARE(view->textInset(), 28.0); // no title anywhere
        auto* label = new QLabel(title, &host.window());
        // The host's origin is added because the label is placed in window coordinates; in the
        // view's own, its text begins at 41.
        label->move(host.origin.x() + 41, 60);
        label->show();
        view->repaint();
        QCOMPARE(view->textInset(), 41.0);
        // The swatches move with the inset, 41 + 21 = 62, and keep their height in the row.
        QCOMPARE(view->swatchRect(1), QRectF(62, 8.25, 13, 13));
    }

    void largeTextIsNotClipped_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addRow("usual text") << 1.0;
        QTest::addRow("text twice as large") << 2.0;
        QTest::addRow("text three times as large") << 3.0;
    }
    void largeTextIsNotClipped()
    {
        // The desktop's font reaches the row through the menu it sits in.
        QFETCH(qreal, scale);
        QMenu menu;
        QFont font = menu.font();
        font.setPointSizeF(font.pointSizeF() * scale);
        menu.setFont(font);
        menu.addAction(title);
        const auto [action, view] = addPickerRow(menu);
        menu.popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // The caption's top is fixed at 29.5 whatever the font, so larger text can only grow
        // downwards and the view must become taller.
        const qreal textBottom = 29.5 + QFontMetricsF(view->captionFont()).height();
        QVERIFY2(textBottom <= view->height(), qPrintable(QString::number(view->height())));
        QCOMPARE(menu.actionGeometry(action).height(), view->height());
        if (scale == 1.0)
            QCOMPARE(view->height(), 50);
    }

    void alignsWithTheMenuEntry()
    {
        QMenu menu;
        // Whole-pixel ink: Ubuntu's fonts default to sub-pixel rendering, whose colour fringe
        // lies a pixel beside the glyph.
        QFont font = menu.font();
        font.setStyleStrategy(QFont::NoSubpixelAntialias);
        menu.setFont(font);
        // Checkable entries make room for a check mark, which pushes the titles away from the
        // default inset of 28.
        menu.addAction(QStringLiteral("Show Track Information"))->setCheckable(true);
        // The ampersand marks the mnemonic and is not part of the visible title, so the match with
        // the picker's title has to disregard it.
        QAction* theme = menu.addAction(QStringLiteral("Use &Custom Theme"));
        theme->setCheckable(true);
        theme->setChecked(true);
        const auto [action, view] = addPickerRow(menu);
        menu.popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        view->repaint();
        QVERIFY(view->textInset() != 28.0);

        // Clicks on the row, on a swatch or beside one, leave the menu open.
        Picks picks;
        picks.attach(*view);
        // Left of the swatches, on swatch 2, then left on the text line. Only the second may pick,
        // and the last leaves nothing hovered.
        for (QPoint p : {QPoint(5, 14), view->swatchRect(2).center().toPoint(), QPoint(5, 40)}) {
            QTest::mouseMove(menu.windowHandle(), view->mapTo(&menu, p));
            QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, {}, view->mapTo(&menu, p));
            QVERIFY(menu.isVisible());
        }
        QCOMPARE(picks.picked, QList<OptText>{QStringLiteral("#FF9500")});
        QCOMPARE(view->hovered(), OptSwatch());
        QTest::mouseMove(menu.windowHandle(),
                         view->mapTo(&menu, view->swatchRect(3).center().toPoint()));
        QCOMPARE(view->hovered(), OptSwatch(Swatch::colour(2)));
        menu.close();
        QCOMPARE(view->hovered(), OptSwatch());
        // Opened again so that the grabs show the menu with nothing hovered in the picker.
        menu.popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));

        // The title's first ink is at the inset, and nothing of it lies left of there.
        const QImage shot = menu.grab().toImage();
        // Taken before the text is cleared, so both images are compared over the same rectangle.
        const QRect entry = menu.actionGeometry(theme);
        const int inset = view->mapTo(&menu, QPoint(int(view->textInset()), 0)).x();
        theme->setText(QString());
        const QImage blank = menu.grab().toImage();
        // Background and check mark are in both images and cancel out; a pixel that differs
        // belongs to the title.
        auto inkInColumn = [&](int x) {
            for (int y = entry.top(); y <= entry.bottom(); ++y) {
                if (shot.pixel(x, y) != blank.pixel(x, y))
                    return true;
            }
            return false;
        };
        QVERIFY(inkInColumn(inset));
        for (int x = entry.left(); x < inset; ++x)
            QVERIFY(!inkInColumn(x));
        menu.close();
    }
};

TARVEL_GUI_TEST_MAIN(AccentPickerTest)
#include "tst_accentpicker.moc"

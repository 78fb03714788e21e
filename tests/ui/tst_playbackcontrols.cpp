/*
 * Drives the row of playback buttons with simulated pointer events and checks its geometry, its
 * hover and press state, its drawing and its callback. Most tests put the view in a ViewHost and
 * collect the reported controls in a list, so both a missing and a doubled report fail.
 * Coordinates are the view's own, at its built size of 216 by 32. The last test puts the view in a
 * real QMenu, where the menu's handling of the pointer comes into play as well.
 */
#include "ViewHost.h"
#include "harness/TestMain.h"
#include "ui/LabelColours.h"
#include "ui/PlaybackControlsView.h"
#include "ui/Symbols.h"

#include <QMenu>
#include <QWidgetAction>

using namespace tarvel;
using namespace tarvel::test;
using Control = PlaybackControlsView::Control;
using OptControl = std::optional<Control>;
// Needed before an optional control can be a test column; an empty one stands for no button.
Q_DECLARE_METATYPE(OptControl)

class PlaybackControlsTest : public QObject
{
    Q_OBJECT
    // A point inside each button's highlight but clear of its symbol.
    static QPoint cornerOf(const PlaybackControlsView& view, Control c)
    {
        // For the first button at (18, 2) this is (21, 5).
        return view.buttonRect(c).topLeft().toPoint() + QPoint(3, 3);
    }

private Q_SLOTS:
    void buttonsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<qreal>>("lefts");
        // The outer buttons keep 18 pixels from the edges and the middle one stays centred. For
        // width 300 that gives (300 - 40) / 2 = 130 and 300 - 18 - 40 = 242.
        QTest::addRow("construction width") << 216 << QList<qreal>{18, 88, 158};
        QTest::addRow("wider menu") << 300 << QList<qreal>{18, 130, 242};
    }
    void buttonsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(QList<qreal>, lefts);
        PlaybackControlsView view;
        QCOMPARE(view.size(), QSize(216, 32));
        view.resize(width, 32);
        // The control's number is the index into lefts, so the enum order has to match the order
        // from left to right.
        for (Control c : PlaybackControlsView::allControls)
            QCOMPARE(view.buttonRect(c), QRectF(lefts[int(c)], 2, 40, 28));
    }

    void hoverHitsOnlyTheButtons_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<OptControl>("expected");
        // A button includes its left and top edge but not its right and bottom one. The first
        // covers x 18 to 57 and y 2 to 29, so x 58 and y 30 are already outside.
        QTest::addRow("previous, top left corner")
            << QPoint(18, 2) << OptControl(Control::previous);
        QTest::addRow("previous, last pixel") << QPoint(57, 29) << OptControl(Control::previous);
        QTest::addRow("previous, right edge") << QPoint(58, 15) << OptControl();
        QTest::addRow("left margin") << QPoint(17, 15) << OptControl();
        QTest::addRow("above") << QPoint(30, 1) << OptControl();
        QTest::addRow("bottom edge") << QPoint(30, 30) << OptControl();
        QTest::addRow("first gap") << QPoint(70, 15) << OptControl();
        QTest::addRow("play/pause, left edge") << QPoint(88, 15) << OptControl(Control::playPause);
        QTest::addRow("play/pause, right edge") << QPoint(128, 15) << OptControl();
        QTest::addRow("second gap") << QPoint(140, 15) << OptControl();
        QTest::addRow("next, left edge") << QPoint(158, 15) << OptControl(Control::next);
        QTest::addRow("next, last pixel") << QPoint(197, 29) << OptControl(Control::next);
        QTest::addRow("right margin") << QPoint(198, 15) << OptControl();
    }
    void hoverHitsOnlyTheButtons()
    {
        QFETCH(QPoint, point);
        QFETCH(OptControl, expected);
        auto* view = new PlaybackControlsView;
        ViewHost host(view);
        QList<Control> clicked;
        view->onControl = [&](Control c) { clicked.append(c); };
        host.move(point);
        QCOMPARE(view->hovered(), expected);
        host.press(point);
        QCOMPARE(view->pressed(), expected);
        host.release(point);
        QCOMPARE(view->pressed(), OptControl());
        // A click on a button is reported exactly once, and one beside the buttons not at all.
        QCOMPARE(clicked, expected ? QList<Control>{*expected} : QList<Control>{});
    }

    void highlightsFollowHoverAndPress()
    {
        auto* view = new PlaybackControlsView;
        ViewHost host(view);
        QList<Control> clicked;
        view->onControl = [&](Control c) { clicked.append(c); };
        const QPalette& pal = view->palette();
        const QRgb white = qRgb(255, 255, 255);
        // The rendered image is white where nothing is drawn, so the label colours are put over
        // white before they are compared.
        const QRgb faint = overWhite(LabelColours::quaternaryLabel(pal));
        const QRgb stronger = overWhite(LabelColours::tertiaryLabel(pal));
        const QPoint previous = cornerOf(*view, Control::previous);
        const QPoint next = cornerOf(*view, Control::next);

        QCOMPARE(host.render().pixel(previous), white);
        // The pointer goes to (31, 15) while the pixel read is (21, 5). Both lie in the first
        // button, so the highlight has to fill it and not just surround the pointer.
        host.move(previous + QPoint(10, 10));
        QVERIFY(near(host.render().pixel(previous), faint));
        QCOMPARE(host.render().pixel(next), white);
        host.press(previous + QPoint(10, 10));
        QVERIFY(near(host.render().pixel(previous), stronger));
        host.release(previous + QPoint(10, 10));
        QCOMPARE(clicked, QList<Control>{Control::previous});
        // The pointer is still over the button after the release, so the hover colour comes back
        // instead of white.
        QVERIFY(near(host.render().pixel(previous), faint));

        // Pressed but no longer hovered: nothing is drawn behind the button.
        host.press(previous + QPoint(10, 10));
        host.leave();
        QCOMPARE(host.render().pixel(previous), white);
    }

    void releaseReportsTheButtonUnderThePointer_data()
    {
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<OptControl>("expected");
        // The press is on the first button in each row. What counts is the button under the
        // release, so a drag from the first to the last reports Control::next.
        QTest::addRow("on next") << QPoint(170, 12) << OptControl(Control::next);
        QTest::addRow("in a gap") << QPoint(140, 12) << OptControl();
        QTest::addRow("outside the view") << QPoint(100, 50) << OptControl();
    }
    void releaseReportsTheButtonUnderThePointer()
    {
        QFETCH(QPoint, releaseAt);
        QFETCH(OptControl, expected);
        auto* view = new PlaybackControlsView;
        ViewHost host(view);
        QList<Control> clicked;
        view->onControl = [&](Control c) { clicked.append(c); };
        host.move({30, 12});
        host.press({30, 12});
        QCOMPARE(view->pressed(), OptControl(Control::previous));
        host.move(releaseAt);
        host.release(releaseAt);
        QCOMPARE(view->pressed(), OptControl());
        QCOMPARE(clicked, expected ? QList<Control>{*expected} : QList<Control>{});
    }

    void leavingWhilePressedClearsBoth()
    {
        auto* view = new PlaybackControlsView;
        ViewHost host(view);
        QList<Control> clicked;
        view->onControl = [&](Control c) { clicked.append(c); };

        // Dragged out: Qt keeps the leave event back until the release.
        host.move({100, 12});
        host.press({100, 12});
        host.move({100, 60});
        // y 60 is below the view's 32 pixels. The move itself has to clear both states, since no
        // leave event has come yet.
        QCOMPARE(view->hovered(), OptControl());
        QCOMPARE(view->pressed(), OptControl());
        host.release({100, 60});
        QVERIFY(clicked.isEmpty());

        // The window system reports the leave itself.
        host.move({30, 12});
        host.press({30, 12});
        host.leave();
        QCOMPARE(view->hovered(), OptControl());
        QCOMPARE(view->pressed(), OptControl());
        // The release lands in the gap between x 58 and 87, with the press already forgotten, so
        // nothing is reported.
        host.release({70, 12});
        QVERIFY(clicked.isEmpty());

        // Hover resumes with the next move.
        host.move({170, 12});
        QCOMPARE(view->hovered(), OptControl(Control::next));
        // Without a button held, a move outside the view ends the hover too.
        host.move({170, 60});
        QCOMPARE(view->hovered(), OptControl());
    }

    void withoutCallbackOnlyHighlightsChange()
    {
        auto* view = new PlaybackControlsView;
        ViewHost host(view);
        // onControl is unset here, so a click must not try to call it. The hover stays because the
        // pointer is still on the button.
        host.click({100, 12});
        QCOMPARE(view->hovered(), OptControl(Control::playPause));
        QCOMPARE(view->pressed(), OptControl());
    }

    void middleSymbolFollowsPlaying()
    {
        auto* view = new PlaybackControlsView;
        ViewHost host(view);
        // The middle button shows what a click would do: play while paused, pause while playing.
        // The outer two ignore the flag.
        QCOMPARE(PlaybackControlsView::symbolName(Control::playPause, false),
                 QStringLiteral("play.fill"));
        QCOMPARE(PlaybackControlsView::accessibilityDescription(Control::playPause, true),
                 QStringLiteral("Pause"));
        QCOMPARE(PlaybackControlsView::symbolName(Control::previous, true),
                 QStringLiteral("backward.fill"));
        QCOMPARE(PlaybackControlsView::accessibilityDescription(Control::next, false),
                 QStringLiteral("Next Track"));

        // Rendered inside the lambda, before the state changes back; the pointer has not entered
        // the view, so no highlight disturbs the comparison.
        const QImage playing = [&] {
            view->setPlaying(true);
            return host.render();
        }();
        view->setPlaying(false);
        const QImage paused = host.render();
        // Only the middle button changes; each symbol leaves ink at its centre.
        for (Control c : PlaybackControlsView::allControls) {
            const QRect r = view->buttonRect(c).toRect();
            // Equal images are expected for the outer buttons and different ones for the middle
            // button.
            QCOMPARE(playing.copy(r) == paused.copy(r), c != Control::playPause);
        }
        // A pause symbol has a gap in the middle, a play symbol does not.
        const QPoint centre = view->buttonRect(Control::playPause).center().toPoint();
        // The names tell the player's state, not the symbol: paused shows the play symbol, dark at
        // its centre, and playing shows the pause symbol with the white gap.
        QVERIFY(qRed(paused.pixel(centre)) < 100);
        QVERIFY(qRed(playing.pixel(centre)) > 200);
    }

    void symbolImagesForTheTray()
    {
        const QImage play = Symbols::image(QStringLiteral("play.fill"), {22, 22}, 2, Qt::white);
        // The size is given in logical pixels, so 22 at a ratio of 2 makes 44 real ones. The
        // positions read below are real pixels.
        QCOMPARE(play.size(), QSize(44, 44));
        QCOMPARE(play.devicePixelRatio(), 2.0);
        // Ink in the middle, in the colour asked for; clear in the corners.
        QCOMPARE(play.pixelColor(20, 22), QColor(Qt::white));
        QCOMPARE(play.pixelColor(1, 1).alpha(), 0);
        const QImage pause = Symbols::image(QStringLiteral("pause.fill"), {22, 22}, 2, Qt::white);
        QCOMPARE(pause.pixelColor(22, 22).alpha(), 0);
        // A name without a symbol gives a null image, which callers can test for.
        QVERIFY(Symbols::image(QStringLiteral("stop.fill"), {22, 22}, 1, Qt::white).isNull());
    }

    void inAMenuClicksKeepItOpen()
    {
        QMenu menu;
        QAction* above = menu.addAction(QStringLiteral("Show Qobuz"));
        auto* view = new PlaybackControlsView;
        auto* row = new QWidgetAction(&menu);
        // The action takes ownership of the view and the menu owns the action, so nothing is
        // deleted by hand.
        row->setDefaultWidget(view);
        menu.addAction(row);
        QList<Control> clicked;
        view->onControl = [&](Control c) { clicked.append(c); };
        menu.popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QWindow* window = menu.windowHandle();
        // Events go to the menu's window, so points in the view have to be converted first.
        auto at = [&](QPoint p) { return view->mapTo(&menu, p); };

        QTest::mouseMove(window, menu.actionGeometry(above).center());
        QCOMPARE(menu.activeAction(), above);
        // The menu follows the pointer onto the row, so the entry above loses its highlight.
        QTest::mouseMove(window, at({75, 15}));
        QCOMPARE(menu.activeAction(), row);
        // The first point is in a gap and the second on the middle button. Neither click closes
        // the menu, and just the second is reported.
        for (QPoint p : {QPoint(75, 15), QPoint(100, 15)}) {
            QTest::mouseMove(window, at(p));
            QTest::mouseClick(window, Qt::LeftButton, {}, at(p));
            QVERIFY(menu.isVisible());
        }
        QCOMPARE(clicked, QList<Control>{Control::playPause});

        // Closed while pressed under the pointer, it opens again with nothing highlighted.
        QTest::mousePress(window, Qt::LeftButton, {}, at({100, 15}));
        QCOMPARE(view->pressed(), OptControl(Control::playPause));
        // No release follows the press, so closing the menu has to clear both states by itself.
        menu.close();
        QCOMPARE(view->hovered(), OptControl());
        QCOMPARE(view->pressed(), OptControl());
    }
};

TARVEL_GUI_TEST_MAIN(PlaybackControlsTest)
#include "tst_playbackcontrols.moc"

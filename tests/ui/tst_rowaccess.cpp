/*
 * Opens real menus that hold one drawn row, the playback buttons or the accent swatches, and
 * checks that keys, the pointer and assistive tools reach the same controls. `MenuWithRow` shows
 * the menu, sends input to its window and finds the row's accessible children, while the view's
 * callbacks record what was pressed. `HeardEvents` collects the accessibility events sent while it
 * lives, and `SignalCatcher` collects what arrives over D-Bus. Controls are numbered from zero,
 * left to right, and the same number serves as accessible child and as the child in an event.
 */
#include "ViewHost.h"
#include "harness/PrivateBus.h"
#include "harness/TestMain.h"
#include "ui/AccentPickerView.h"
#include "ui/ControlRowAccessible.h"
#include "ui/LabelColours.h"
#include "ui/MenuAppearance.h"
#include "ui/PlaybackControlsView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMenu>
#include <QWidgetAction>

using namespace tarvel;
using namespace tarvel::test;
using Control = PlaybackControlsView::Control;
using OptControl = std::optional<Control>;
using OptText = std::optional<QString>;
using Swatch = AccentPickerView::Swatch;
Q_DECLARE_METATYPE(OptText)

namespace {

/// A menu with a plain entry above and below one drawn row, open and driven by its keys as
/// the window system delivers them (to the focus widget first, then to the menu).
struct MenuWithRow
{
    // The row sits second, so in a freshly opened menu two presses of Down reach it: the first
    // makes `above` current, the second `row`.
    explicit MenuWithRow(QWidget* view)
    {
        above = menu.addAction(QStringLiteral("Use Custom Theme"));
        row = new QWidgetAction(&menu);
        // The action takes ownership of `view` and the menu owns the action, so tests create the
        // view with `new` and never delete it.
        row->setDefaultWidget(view);
        menu.addAction(row);
        below = menu.addAction(QStringLiteral("Show Qobuz"));
        // Counts the plain entry's activations, which is how a test sees that Return went to the
        // entry and not to the row.
        QObject::connect(below, &QAction::triggered, [this] { ++belowTriggered; });
        menu.popup(QPoint(0, 0));
        // Keys and pointer moves are sent to the menu's window handle, so nothing can be tested
        // before the window is up. `qFatal` ends the whole run here.
        if (!QTest::qWaitForWindowExposed(&menu))
            qFatal("menu not shown");
    }
    void keys(std::initializer_list<Qt::Key> keys)
    {
        // Sends to the window and not to `view`: a key given straight to the view would reach it
        // even without the focus, and the tests would miss a row that never took it.
        for (Qt::Key key : keys)
            QTest::keyClick(menu.windowHandle(), key);
    }
    /// Moves the pointer down to `to` (in the menu) in steps, as a hand does: since Qt 6.8
    /// a menu leaves its current entry as it was after a single jump of the pointer.
    void pointTo(QPoint to)
    {
        // Eight moves, from 21 px above the target down to the target itself, 3 px apart.
        for (int step = 7; step >= 0; --step)
            QTest::mouseMove(menu.windowHandle(), to - QPoint(0, step * 3));
    }
    QAccessibleInterface* entry()
    {
        QAccessibleInterface* m = QAccessible::queryAccessibleInterface(&menu);
        // The accessible children of a menu are numbered like its actions, so the row's entry is
        // child 1 here.
        return m->child(int(menu.actions().indexOf(row)));
    }
    // Two levels down: child 0 of the entry is the drawn view, and the view's children are its
    // controls.
    QAccessibleInterface* control(int i) { return entry()->child(0)->child(i); }
    // Returns names and not a count, so a failure shows which control had the flag. `count` limits
    // the walk to real controls: the accent row has nine swatches and then a text line at index 9.
    QStringList controlStates(int count, bool (*flag)(const QAccessible::State&))
    {
        QStringList out;
        for (int i = 0; i < count; ++i) {
            if (flag(control(i)->state()))
                out.append(control(i)->text(QAccessible::Name));
        }
        return out;
    }

    QMenu menu;
    // The menu is the parent of all three actions, so these pointers stay valid as long as the
    // fixture does.
    QAction* above;
    QWidgetAction* row;
    QAction* below;
    int belowTriggered = 0;
};

// Small functions stand in for the fields, because the flags of `QAccessible::State` are
// bit-fields and cannot be pointed to.
bool focused(const QAccessible::State& s)
{
    return s.focused;
}
bool checked(const QAccessible::State& s)
{
    return s.checked;
}
bool disabled(const QAccessible::State& s)
{
    return s.disabled;
}

// Presses a control as a screen reader would, through its action interface, and requires that
// pressing is the only action it offers. A failed check returns from this helper only, so the
// calling test continues but counts as failed.
void pressThroughAccessibility(QAccessibleInterface* control)
{
    QAccessibleActionInterface* actions = control->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
}

/// The events assistive tools are sent while it lives: kind, object and child.
struct HeardEvents
{
    // `changed` says which flags a state change touched, not what they became. For other kinds of
    // event it stays empty.
    struct Event
    {
        QAccessible::Event type;
        QObject* object;
        int child;
        QAccessible::State changed;
    };
    HeardEvents()
    {
        // The list is static and outlives each object, so whatever an earlier test heard is
        // dropped first.
        heard().clear();
        setAnnouncementListener([](QAccessibleEvent& e) {
            QAccessible::State changed;
            // The type is tested before the cast, as only a state change event is an object of
            // that class.
            if (e.type() == QAccessible::StateChanged)
                changed = static_cast<QAccessibleStateChangeEvent&>(e).changedStates();
            heard().append({e.type(), e.object(), e.child(), changed});
        });
    }
    // An empty listener takes the recording one away, so events after this are no longer added.
    // The list itself is kept.
    ~HeardEvents() { setAnnouncementListener({}); }
    // Shared by all objects of this type, so two of them alive at once would write to the same
    // list and the newer one would have cleared it.
    static QList<Event>& heard()
    {
        static QList<Event> events;
        return events;
    }
    /// "rename 3", "checked 1", … for the events about `object`, in order.
    QStringList about(QObject* object) const
    {
        QStringList out;
        for (const Event& e : heard()) {
            if (e.object != object)
                continue;
            // Other kinds of event, and state changes that leave `checked` alone, are passed over.
            // A child of -1 stands for the object itself and not for one of its controls.
            if (e.type == QAccessible::NameChanged)
                out << QStringLiteral("rename %1").arg(e.child);
            else if (e.type == QAccessible::StateChanged && e.changed.checked)
                out << QStringLiteral("checked %1").arg(e.child);
        }
        return out;
    }
};

/// The signals sent to it on a bus, as a screen reader's library reads them.
class SignalCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QDBusMessage> caught;
public Q_SLOTS:
    // Has to be a slot with this exact signature: `QDBusConnection::connect` finds it by the text
    // that `SLOT` makes.
    void catchSignal(const QDBusMessage& message) { caught.append(message); }
};

} // namespace

class RowAccessTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void playbackRowByKeys()
    {
        auto* view = new PlaybackControlsView;
        MenuWithRow m(view);
        QList<Control> pressed;
        view->onControl = [&](Control c) { pressed.append(c); };

        m.keys({Qt::Key_Down, Qt::Key_Down});
        QCOMPARE(m.menu.activeAction(), m.row);
        // The value is wrapped in `OptControl` because `QCOMPARE` wants the same type on both
        // sides. Entered from above with the keys, the row starts at its first button.
        QCOMPARE(view->hovered(), OptControl(Control::previous));
        QCOMPARE(m.controlStates(3, focused), QStringList{QStringLiteral("Previous Track")});
        // The focus has to be reported from above as well: the view names the focused button as
        // its focus child, not only the button itself.
        QCOMPARE(m.entry()->child(0)->focusChild(), m.control(0));
        // The keys' place is drawn as the pointer's highlight.
        const QPoint corner =
            view->buttonRect(Control::previous).topLeft().toPoint() + QPoint(3, 3);
        // The image starts white because the expected colour is computed over white. Rendering
        // without the window background keeps the view's own ground out of the sample, which is
        // taken 3 px in from the button's corner.
        QImage drawn(view->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        view->render(&drawn, {}, {}, QWidget::DrawChildren);
        QVERIFY(
            near(drawn.pixel(corner), overWhite(LabelColours::quaternaryLabel(view->palette()))));

        m.keys({Qt::Key_Right});
        QCOMPARE(m.controlStates(3, focused), QStringList{QStringLiteral("Play")});
        // The first Right moves from Play to Next Track, and the second has nowhere to go and must
        // not wrap round.
        m.keys({Qt::Key_Right, Qt::Key_Right}); // stops at the end
        QCOMPARE(view->hovered(), OptControl(Control::next));
        // Return presses Next, Left and Space press Play, then one Left reaches Previous and
        // another stays there before Enter presses it. That gives three presses and covers the
        // three keys that press a button.
        m.keys({Qt::Key_Return, Qt::Key_Left, Qt::Key_Space, Qt::Key_Left, Qt::Key_Left,
                Qt::Key_Enter});
        QCOMPARE(pressed, (QList<Control>{Control::next, Control::playPause, Control::previous}));
        // Return on a plain entry closes the menu; on this row it must not.
        QVERIFY(m.menu.isVisible());
        QCOMPARE(m.controlStates(3, focused), QStringList{QStringLiteral("Previous Track")});

        // Up and Down still belong to the menu, and leaving the row takes its highlight.
        m.keys({Qt::Key_Down});
        QCOMPARE(m.menu.activeAction(), m.below);
        QCOMPARE(view->hovered(), OptControl());
        QVERIFY(m.controlStates(3, focused).isEmpty());
        // Up goes back through the row to the entry above it. The press count below is still 3, so
        // passing through presses nothing.
        m.keys({Qt::Key_Up, Qt::Key_Up});
        QCOMPARE(m.menu.activeAction(), m.above);
        QCOMPARE(pressed.size(), 3);

        // Closed with the keys in the row, the menu opens again with nothing focused there.
        m.keys({Qt::Key_Down});
        // Checks first that the focus really is in the row; without this the checks after
        // reopening could pass for nothing.
        QVERIFY(view->hasFocus());
        m.menu.hide();
        // The same menu and view are shown again, so any focus or highlight left over from the
        // first time would appear here.
        m.menu.popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&m.menu));
        QVERIFY(!view->hasFocus());
        QVERIFY(m.controlStates(3, focused).isEmpty());
        QCOMPARE(view->hovered(), OptControl());

        // Escape in the row closes the menu, as anywhere in it.
        m.keys({Qt::Key_Down, Qt::Key_Down});
        QVERIFY(view->hasFocus());
        m.keys({Qt::Key_Escape});
        QVERIFY(!m.menu.isVisible());
        // Escape is not taken for a press either: the count is the same as before.
        QCOMPARE(pressed.size(), 3);
    }

    void keysFollowTheMenusCurrentEntry()
    {
        // The pointer moves to another entry while the row keeps the focus: Return is the
        // entry's, not the row's.
        auto* view = new PlaybackControlsView;
        MenuWithRow m(view);
        QList<Control> pressed;
        view->onControl = [&](Control c) { pressed.append(c); };
        m.keys({Qt::Key_Down, Qt::Key_Down});
        QVERIFY(view->hasFocus());
        // The focus stays in the row while the menu's current entry changes, so the two disagree
        // from here on.
        m.pointTo(m.menu.actionGeometry(m.below).center());
        QCOMPARE(m.menu.activeAction(), m.below);
        // Right must not move to another button, and Return must activate the entry below. The
        // empty `pressed` and the count of 1 show both.
        m.keys({Qt::Key_Right, Qt::Key_Return});
        QVERIFY(pressed.isEmpty());
        QCOMPARE(m.belowTriggered, 1);
    }

    void keysAfterThePointer()
    {
        // The pointer made the row current: its keys still reach it, and Return presses
        // the button under the pointer rather than closing the menu on the whole entry.
        auto* view = new PlaybackControlsView;
        MenuWithRow m(view);
        QList<Control> pressed;
        view->onControl = [&](Control c) { pressed.append(c); };
        const QPoint next = view->buttonRect(Control::next).center().toPoint();
        // `buttonRect` is in the view's coordinates and `pointTo` expects the menu's, hence the
        // mapping.
        m.pointTo(view->mapTo(&m.menu, next));
        QCOMPARE(m.menu.activeAction(), m.row);
        m.keys({Qt::Key_Return});
        QVERIFY(m.menu.isVisible());
        QCOMPARE(pressed, QList<Control>{Control::next});
        // The keys carry on from the button under the pointer: Left from Next Track is Play.
        // Starting again at the first button would leave Left with nowhere to go, and Space would
        // press Previous.
        m.keys({Qt::Key_Left, Qt::Key_Space});
        QCOMPARE(pressed, (QList<Control>{Control::next, Control::playPause}));
        m.keys({Qt::Key_Down});
        QCOMPARE(m.menu.activeAction(), m.below);
    }

    void playbackRowToAssistiveTools()
    {
        auto* view = new PlaybackControlsView;
        MenuWithRow m(view);
        QList<Control> pressed;
        view->onControl = [&](Control c) { pressed.append(c); };

        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(&m.menu);
        QAccessibleInterface* entry = m.entry();
        QCOMPARE(entry->role(), QAccessible::MenuItem);
        // The entry has no text of its own to read, so its name is made of the three buttons'
        // names.
        QCOMPARE(entry->text(QAccessible::Name),
                 QStringLiteral("Previous Track, Play, Next Track"));
        QCOMPARE(entry->parent(), menu);
        QAccessibleInterface* row = entry->child(0);
        QCOMPARE(row->object(), view);
        // Parent and child are checked in both directions, because readers walk the tree up as
        // well as down.
        QCOMPARE(row->parent(), entry);
        QCOMPARE(entry->indexOfChild(row), 0);
        QCOMPARE(row->childCount(), 3);
        const QStringList names{QStringLiteral("Previous Track"), QStringLiteral("Play"),
                                QStringLiteral("Next Track")};
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* button = row->child(i);
            QCOMPARE(button->role(), QAccessible::Button);
            QCOMPARE(button->text(QAccessible::Name), names[i]);
            QCOMPARE(button->parent(), row);
            QCOMPARE(row->indexOfChild(button), i);
            QVERIFY(button->state().focusable);
            // `buttonRect` has fractions and is relative to the view, while an accessible
            // rectangle is in whole screen pixels. It is therefore rounded outwards, then moved to
            // the screen.
            const QRect r = view->buttonRect(Control(i)).toAlignedRect();
            QCOMPARE(button->rect(), QRect(view->mapToGlobal(r.topLeft()), r.size()));
            // Compares pointers: the lookup by position must return the very interface that
            // `child(i)` returned, not an equal one.
            QCOMPARE(row->childAt(button->rect().center().x(), button->rect().center().y()),
                     button);
            pressThroughAccessibility(button);
        }
        QCOMPARE(pressed, (QList<Control>{Control::previous, Control::playPause, Control::next}));

        // `row` and `entry` were fetched before the change and are used again after it, so the
        // names must be read afresh each time.
        view->setPlaying(true);
        QCOMPARE(row->child(1)->text(QAccessible::Name), QStringLiteral("Pause"));
        QCOMPARE(entry->text(QAccessible::Name),
                 QStringLiteral("Previous Track, Pause, Next Track"));
    }

    void accentKeysStartAtTheCurrentSwatch_data()
    {
        QTest::addColumn<OptText>("accent");
        QTest::addColumn<QString>("first");
        QTest::addRow("absent") << OptText() << QStringLiteral("Theme Default");
        // The preset's code is "#FF3B30", so matching must ignore upper and lower case.
        QTest::addRow("preset, lower case")
            << OptText(QStringLiteral("#ff3b30")) << QStringLiteral("Red");
        QTest::addRow("custom colour")
            << OptText(QStringLiteral("#A1B2C3")) << QStringLiteral("Custom");
        // Text that is no colour code still counts as a custom choice; it does not fall back to
        // the theme's default.
        QTest::addRow("unreadable custom")
            << OptText(QStringLiteral("blue")) << QStringLiteral("Custom");
    }
    void accentKeysStartAtTheCurrentSwatch()
    {
        QFETCH(OptText, accent);
        QFETCH(QString, first);
        auto* view = new AccentPickerView(QStringLiteral("Use Custom Theme"));
        view->setAccent(accent);
        MenuWithRow m(view);
        m.keys({Qt::Key_Down, Qt::Key_Down});
        // The caption, the checked mark and the focus are three separate answers, and on entering
        // the row all of them must name the chosen swatch.
        QCOMPARE(view->caption(), first);
        QCOMPARE(m.controlStates(9, checked), QStringList{first});
        QCOMPARE(m.controlStates(9, focused), QStringList{first});
    }

    void accentRowByKeys()
    {
        auto* view = new AccentPickerView(QStringLiteral("Use Custom Theme"));
        QList<OptText> picked;
        int custom = 0;
        view->onPick = [&](OptText code) { picked.append(code); };
        view->onCustom = [&] { ++custom; };
        MenuWithRow m(view);

        // With no accent set the row is entered at swatch 0, and two presses of Right lead to
        // swatch 2, Orange.
        m.keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right});
        QCOMPARE(view->hovered(), OptSwatchOf(view, 2));
        // The text line under the swatches reads what the pointer would show.
        QAccessibleInterface* line = m.control(9);
        QCOMPARE(line->role(), QAccessible::StaticText);
        QCOMPARE(line->text(QAccessible::Name), QStringLiteral("Orange"));
        m.keys({Qt::Key_Return});
        QCOMPARE(picked, QList<OptText>{QStringLiteral("#FF9500")});
        // The test never calls `setAccent`: the view moves its own mark when a swatch is picked,
        // and the entry's name follows.
        QCOMPARE(m.controlStates(9, checked), QStringList{QStringLiteral("Orange")});
        QCOMPARE(m.entry()->text(QAccessible::Name), QStringLiteral("Accent: Orange"));

        // From Orange the three presses go to Red, to Theme Default and then no further.
        m.keys({Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Space}); // stops at the start
        // Theme Default is reported as no value at all, not as a colour code or an empty string.
        QCOMPARE(picked.last(), OptText());
        QCOMPARE(view->accent(), OptText());
        // Eight steps from swatch 0 end on swatch 8. No custom colour is set, so its name carries
        // the ellipsis.
        for (int i = 0; i < 8; ++i)
            m.keys({Qt::Key_Right});
        QCOMPARE(m.controlStates(9, focused), QStringList{QStringLiteral("Custom\u2026")});
        // Right stays on the last swatch. Return there runs `onCustom` and not `onPick`, so
        // `picked` still holds the two earlier choices.
        m.keys({Qt::Key_Right, Qt::Key_Return});
        QCOMPARE(custom, 1);
        QCOMPARE(picked.size(), 2);
        QVERIFY(m.menu.isVisible());

        m.keys({Qt::Key_Down});
        QCOMPARE(m.menu.activeAction(), m.below);
        // Once the row is left, the caption goes back from the highlighted swatch to the chosen
        // accent.
        QCOMPARE(view->caption(), QStringLiteral("Accent: Theme Default"));
    }

    void accentRowToAssistiveTools()
    {
        auto* view = new AccentPickerView(QStringLiteral("Use Custom Theme"));
        view->setAccent(QStringLiteral("#A1B2C3"));
        QList<OptText> picked;
        int custom = 0;
        view->onPick = [&](OptText code) { picked.append(code); };
        view->onCustom = [&] { ++custom; };
        MenuWithRow m(view);

        QAccessibleInterface* row = m.entry()->child(0);
        QCOMPARE(m.entry()->text(QAccessible::Name), QStringLiteral("Accent: Custom"));
        // Nine swatches and the text line below them.
        QCOMPARE(row->childCount(), 10);
        // The last name has no ellipsis, because a custom colour is set before the menu opens.
        const QStringList names =
            QStringLiteral("Theme Default,Red,Orange,Yellow,Green,Blue,Purple,Grey,Custom")
                .split(u',');
        for (int i = 0; i < 9; ++i) {
            QAccessibleInterface* swatch = row->child(i);
            QCOMPARE(swatch->role(), QAccessible::RadioButton);
            QCOMPARE(swatch->text(QAccessible::Name), names[i]);
            QVERIFY(swatch->state().checkable);
            QCOMPARE(row->indexOfChild(swatch), i);
            // The lookup by position is repeated for each swatch, so neighbours whose areas
            // overlapped at a centre would be noticed.
            QCOMPARE(row->childAt(swatch->rect().center().x(), swatch->rect().center().y()),
                     swatch);
        }
        QCOMPARE(m.controlStates(9, checked), QStringList{QStringLiteral("Custom")});

        // Child 5 is Blue. Picking it replaces the custom colour, and the mark leaves the last
        // swatch.
        pressThroughAccessibility(row->child(5));
        QCOMPARE(picked, QList<OptText>{QStringLiteral("#007AFF")});
        QCOMPARE(m.controlStates(9, checked), QStringList{QStringLiteral("Blue")});
        // With no custom colour left, the custom swatch offers one.
        QCOMPARE(row->child(8)->text(QAccessible::Name), QStringLiteral("Custom\u2026"));
        pressThroughAccessibility(row->child(8));
        QCOMPARE(custom, 1);
    }

    void offPickerIsPassedOver()
    {
        auto* view = new AccentPickerView(QStringLiteral("Use Custom Theme"));
        view->setAccent(QStringLiteral("#FF3B30"));
        view->setPickerEnabled(false);
        QList<OptText> picked;
        view->onPick = [&](OptText code) { picked.append(code); };
        MenuWithRow m(view);

        // The menu still stops at the row although its picker is off, so the keys can move on from
        // there to the entry below.
        m.keys({Qt::Key_Down, Qt::Key_Down});
        QCOMPARE(m.menu.activeAction(), m.row);
        // Neither the arrows nor the pressing keys may do anything here, and Return must not close
        // the menu: the Down further on still needs it open.
        m.keys({Qt::Key_Right, Qt::Key_Return, Qt::Key_Space, Qt::Key_Left, Qt::Key_Return});
        QCOMPARE(view->hovered(), std::optional<Swatch>());
        QVERIFY(picked.isEmpty());
        // Nothing is highlighted; readers are on the chosen swatch, and hear it unavailable.
        QCOMPARE(m.controlStates(9, focused), QStringList{QStringLiteral("Red")});
        QVERIFY(m.entry()->state().disabled);
        QVERIFY(m.entry()->child(0)->state().disabled);
        QCOMPARE(m.controlStates(9, disabled).size(), 9);
        QCOMPARE(m.controlStates(9, checked), QStringList{QStringLiteral("Red")});
        // Two guards are checked: a disabled swatch offers no action, and a tool that asks for the
        // press all the same gets no pick.
        QVERIFY(m.control(3)->actionInterface()->actionNames().isEmpty());
        m.control(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(picked.isEmpty());

        m.keys({Qt::Key_Down});
        QCOMPARE(m.menu.activeAction(), m.below);
        m.keys({Qt::Key_Return});
        QCOMPARE(m.belowTriggered, 1);
    }

    void readersHearWhatChanged()
    {
        // A pick tells of the two swatches whose mark moved, the custom swatch when its
        // name changes, and the text lines; a rename of the middle button is told at once.
        auto* picker = new AccentPickerView(QStringLiteral("Use Custom Theme"));
        picker->setAccent(QStringLiteral("#FF3B30"));
        MenuWithRow m(picker);
        // Created after the first accent is set and the menu is open, so the events of those steps
        // are not in the list.
        HeardEvents events;
        // "checked 1" and "checked 2" say that the mark changed on Red and on Orange, off the one
        // and onto the other. "rename 9" is the text line, and "rename -1" is the view's own name.
        picker->setAccent(QStringLiteral("#FF9500")); // Red to Orange
        QCOMPARE(events.about(picker),
                 (QStringList{QStringLiteral("checked 1"), QStringLiteral("checked 2"),
                              QStringLiteral("rename 9"), QStringLiteral("rename -1")}));
        // The menu entry has a name of its own, "Accent: Orange", so it is announced separately,
        // with the action as its object.
        QCOMPARE(events.about(m.row), QStringList{QStringLiteral("rename -1")});
        // The recording is emptied between steps, so each comparison sees only the events of the
        // last `setAccent`.
        HeardEvents::heard().clear();
        picker->setAccent(QStringLiteral("#FF9500"));
        // Setting the same accent again must stay silent, or a reader would repeat itself.
        QVERIFY(events.about(picker).isEmpty());
        // To a custom colour: the custom swatch is renamed ("Custom…" to "Custom") as well.
        picker->setAccent(QStringLiteral("#A1B2C3"));
        // The order counts too: the swatches come first by index, then the text line, then the
        // view. Swatch 8 gets its new name before its mark.
        QCOMPARE(events.about(picker),
                 (QStringList{QStringLiteral("checked 2"), QStringLiteral("rename 8"),
                              QStringLiteral("checked 8"), QStringLiteral("rename 9"),
                              QStringLiteral("rename -1")}));
        HeardEvents::heard().clear();
        // One custom colour to another: the mark stays, nothing is renamed but the lines'
        // unchanged texts are not told again either.
        picker->setAccent(QStringLiteral("#123456"));
        QVERIFY(events.about(picker).isEmpty());
    }

    void renamedButtonIsTold()
    {
        auto* view = new PlaybackControlsView;
        MenuWithRow m(view);
        HeardEvents events;
        view->setPlaying(true);
        // Child 1 is the middle button, now "Pause". The view's own name contains the button
        // names, so it is told as well.
        QCOMPARE(events.about(view),
                 (QStringList{QStringLiteral("rename 1"), QStringLiteral("rename -1")}));
        QCOMPARE(events.about(m.row), QStringList{QStringLiteral("rename -1")});
        view->setPlaying(true);
        // Still the two events from the first call: a repeated `setPlaying(true)` adds none.
        QCOMPARE(events.about(view).size(), 2);
    }

    void renameReachesReadersWithTheNewName()
    {
        // Readers speak a rename's data as the new name, so the signal must carry the name
        // itself, in the form their library parses (siiv(so)), on the control's own path.
        test::PrivateBus bus;
        // The private bus must be up before the connections below are opened on the session bus.
        QVERIFY(bus.isRunning());
        QDBusConnection app = QDBusConnection::sessionBus();
        // A second connection with its own name plays the reader, so the signal has to be packed,
        // sent over the bus and unpacked again.
        QDBusConnection reader = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                               QStringLiteral("reader"));
        SignalCatcher catcher;
        // The empty service and path match any sender and any object. The path is compared
        // afterwards, so a signal sent from the wrong object shows up as a difference and not as
        // silence.
        QVERIFY(reader.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                               QStringLiteral("PropertyChange"), &catcher,
                               SLOT(catchSignal(QDBusMessage))));

        auto* view = new PlaybackControlsView;
        MenuWithRow m(view);
        view->setPlaying(true);
        QAccessibleInterface* button = m.entry()->child(0)->child(1);
        // Sent after the button was renamed, since the signal has to carry the new name and not
        // the one it replaces.
        QVERIFY(app.send(atspiNameChange(button, app.baseService())));
        // Delivery over the bus takes time, so this keeps handling events until the signal is
        // there or the wait runs out.
        QTRY_COMPARE(catcher.caught.size(), 1);
        const QDBusMessage& heard = catcher.caught.first();
        // The path ends in the accessible ID of the button itself, not of the row or the menu
        // entry.
        QCOMPARE(heard.path(), QStringLiteral("/org/a11y/atspi/accessible/%1")
                                   .arg(QAccessible::uniqueId(button)));
        QCOMPARE(heard.signature(), QStringLiteral("siiv(so)"));
        const QVariantList args = heard.arguments();
        QCOMPARE(args.at(0).toString(), QStringLiteral("accessible-name"));
        // The fourth argument is the "v" of the signature. It arrives wrapped in a `QDBusVariant`
        // and has to be unwrapped before it can be compared.
        QCOMPARE(args.at(3).value<QDBusVariant>().variant(), QVariant(QStringLiteral("Pause")));
        // Named connections are kept by Qt until they are closed, so the name "reader" is released
        // here.
        QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
    }

    void keyboardPlaceIsMarkedAt3To1()
    {
        auto* view = new PlaybackControlsView;
        MenuWithRow m(view);
        m.keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Right}); // the play/pause button
        QVERIFY(view->hasFocus());
        QCOMPARE(view->hovered(), OptControl(Control::playPause));
        const QImage picture = view->grab().toImage();
        // Taken as the colour of the ground, so this point has to lie outside the buttons.
        const QColor ground = picture.pixelColor(2, 2);
        const QRect r = view->buttonRect(Control::playPause).toAlignedRect();
        // Looks at the three leftmost pixels of the button at half its height and keeps the
        // strongest contrast. One clearly marked pixel is enough, so a softened edge beside it
        // does not fail the test.
        double mark = 0;
        for (int x = r.left(); x < r.left() + 3; ++x)
            mark = std::max(mark, MenuAppearance::contrast(picture.pixelColor(x, r.center().y()), ground));
        QVERIFY2(mark >= MenuAppearance::kMarkContrast, qPrintable(QString::number(mark)));
    }

private:
    // Returns an optional, since that is the type `hovered()` is compared with. `i` counts as the
    // accessible children do, so 2 is Orange; it is not checked against the number of swatches.
    static std::optional<Swatch> OptSwatchOf(AccentPickerView* view, int i)
    {
        return view->swatches[i];
    }
};

TARVEL_GUI_TEST_MAIN(RowAccessTest)
#include "tst_rowaccess.moc"

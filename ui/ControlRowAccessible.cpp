/*
 * Presents widgets that paint several controls themselves to assistive tools as groups of separate
 * controls. The factory gives a row widget its own ControlRowAccessible and gives the menu action
 * holding that row a RowEntryAccessible, so a tool walks from menu to entry to row to control. A
 * control's object stores just the row and an index and asks the row's control() afresh for each
 * answer, while a press travels back through the row to the widget. Changes go the other way: the
 * announce functions build events and tell() picks their route. The factory has to be installed
 * before Qt is first asked about a row.
 */
#include "ControlRowAccessible.h"

#include "AccentPickerView.h"
#include "PlaybackControlsView.h"

#include <QAccessibleActionInterface>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLibraryInfo>
#include <QVersionNumber>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

namespace tarvel {

namespace {

// Searches the menu's actions because a widget has no link back to the action that holds it. Gives
// null when the row's parent is not a menu or no action has the row as its default widget.
QWidgetAction* menuEntryOf(const QWidget* row)
{
    auto* menu = qobject_cast<QMenu*>(row->parentWidget());
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (auto* entry = qobject_cast<QWidgetAction*>(action);
            entry && entry->defaultWidget() == row)
            return entry;
    }
    return nullptr;
}

/// One control of a row; it has no object of its own, so the row keeps it.
class RowControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    RowControlAccessible(ControlRowAccessible* row, int index) : m_row(row), m_index(index) {}

    // The count is compared on each call because the swatch list can change while a tool still
    // holds this object: with five swatches and the text line, index 5 is the last valid one, and
    // it turns invalid if a swatch is removed.
    bool isValid() const override { return m_row->isValid() && m_index < m_row->controlCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_row->window(); }
    QAccessibleInterface* parent() const override { return m_row; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        return isValid() && t == QAccessible::Name ? m_row->control(m_index).name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        auto* widget = static_cast<QWidget*>(m_row->object());
        const QRect local = m_row->control(m_index).rect;
        // The corner is mapped to the screen and the size kept: a control at (28, 10) in a row
        // whose corner is at (100, 200) on screen is reported at (128, 210).
        return {widget->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override
    {
        return isValid() ? m_row->control(m_index).role : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s = m_row->control(m_index).state;
        // The control's own state knows nothing of the row being hidden or scrolled out, so these
        // two flags are merged in from the row. The other flags stay as control() gave them.
        const QAccessible::State row = m_row->state();
        s.invisible = s.invisible || row.invisible;
        s.offscreen = s.offscreen || row.offscreen;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast has to come before the conversion to void*: the action interface is the second
        // base class and lies at another address than the object itself.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override
    {
        return isValid() && m_row->control(m_index).pressable ? QStringList{pressAction()}
                                                              : QStringList{};
    }
    void doAction(const QString& name) override
    {
        // Tested again although actionNames() already leaves the action out, since a tool may act
        // on a list it read before the picker was switched off.
        if (name == pressAction() && isValid() && m_row->control(m_index).pressable)
            m_row->press(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    ControlRowAccessible* m_row;
    int m_index;
};

/// The menu's entry that holds a row: named like the row, with the row as its one child,
/// where a plain entry of a widget would be nameless and empty.
class RowEntryAccessible : public QAccessibleInterface
{
public:
    explicit RowEntryAccessible(QWidgetAction* entry) : m_entry(entry) {}

    // The order matters: menu() follows both the entry and its widget without checking them, so it
    // may be called only after the first two tests. The other methods call isValid() before menu()
    // for the same reason.
    bool isValid() const override { return m_entry && m_entry->defaultWidget() && menu(); }
    QObject* object() const override { return m_entry; }
    QWindow* window() const override
    {
        return isValid() ? menu()->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return isValid() ? QAccessible::queryAccessibleInterface(menu()) : nullptr;
    }
    int childCount() const override { return isValid() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return isValid() && index == 0
                   ? QAccessible::queryAccessibleInterface(m_entry->defaultWidget())
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return isValid() && child && child->object() == m_entry->defaultWidget() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // child(0) is null for an entry that is no longer valid, so this one null test also covers
        // a deleted action or a row taken out of its menu.
        QAccessibleInterface* row = child(0);
        return row && row->rect().contains(x, y) ? row : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        QAccessibleInterface* row = child(0);
        return row ? row->text(t) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        QAccessibleInterface* row = child(0);
        return row ? row->rect() : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        // The row's own answer counts as well as the action's: the accent row reports itself
        // disabled when its picker is off, even if the action is enabled.
        s.disabled = !m_entry->isEnabled() || child(0)->state().disabled;
        s.invisible = !m_entry->isVisible();
        // An entry counts as focused when it is the menu's highlighted one, whichever widget holds
        // the keyboard focus.
        s.focused = menu()->activeAction() == m_entry.data();
        return s;
    }

private:
    QMenu* menu() const { return qobject_cast<QMenu*>(m_entry->defaultWidget()->parentWidget()); }

    // Becomes null when the action is deleted, which makes isValid() false for a tool still
    // holding this object.
    QPointer<QWidgetAction> m_entry;
};

// An index is cast straight to the view's Control, so children follow the numeric order of that
// enum, and controlCount() has to agree with the number of its values.
class PlaybackControlsAccessible : public ControlRowAccessible
{
public:
    explicit PlaybackControlsAccessible(PlaybackControlsView* view)
        : ControlRowAccessible(view, QAccessible::Grouping)
    {
    }

    int controlCount() const override { return 3; }
    Control control(int index) const override
    {
        const auto c = PlaybackControlsView::Control(index);
        Control out;
        out.role = QAccessible::Button;
        out.name = PlaybackControlsView::accessibilityDescription(c, view()->isPlaying());
        out.state.focusable = true;
        // The highlight alone is not focus, as the pointer can set it too; the row must also hold
        // the keyboard focus.
        out.state.focused = view()->hasFocus() && view()->hovered() == c;
        out.state.hotTracked = view()->hovered() == c;
        out.state.pressed = view()->pressed() == c;
        // Rounds outwards to whole pixels, so no edge of the button is lost: x 10.5 with width 20
        // becomes x 10 with width 21.
        out.rect = view()->buttonRect(c).toAlignedRect();
        out.pressable = true;
        return out;
    }
    void press(int index) override { view()->press(PlaybackControlsView::Control(index)); }

    QString text(QAccessible::Text t) const override
    {
        // The row is named by what it holds: "Previous Track, Play, Next Track".
        if (t != QAccessible::Name)
            return ControlRowAccessible::text(t);
        QStringList names;
        for (PlaybackControlsView::Control c : PlaybackControlsView::allControls)
            names.append(PlaybackControlsView::accessibilityDescription(c, view()->isPlaying()));
        return names.join(QStringLiteral(", "));
    }

private:
    PlaybackControlsView* view() const { return static_cast<PlaybackControlsView*>(widget()); }
};

// Swatches are radio buttons, of which the one matching the stored accent is checked. The text
// line comes last, as static text that cannot be pressed.
class AccentPickerAccessible : public ControlRowAccessible
{
public:
    explicit AccentPickerAccessible(AccentPickerView* view)
        : ControlRowAccessible(view, QAccessible::Grouping)
    {
    }

    // The swatches, then the text line under them.
    int controlCount() const override { return int(view()->swatches.size()) + 1; }
    Control control(int index) const override
    {
        const AccentPickerView& v = *view();
        Control out;
        // Has to be handled before the list is indexed: with five swatches, 0 to 4 are swatches
        // and 5 is the text line, which would be out of range below.
        if (index == v.swatches.size()) {
            out.role = QAccessible::StaticText;
            out.name = v.caption();
            // The text line takes what is left under the swatches. In a view of 245 × 50 with
            // inset 28 and swatches ending at 20, it starts at y 24 and is 217 wide and 26 high.
            const int top = int(v.swatchRect(0).bottom()) + 4;
            out.rect =
                QRect(int(v.textInset()), top, v.width() - int(v.textInset()), v.height() - top);
            out.state.readOnly = true;
            out.state.disabled = !v.isPickerEnabled();
            return out;
        }
        const Swatch& swatch = v.swatches[index];
        out.role = QAccessible::RadioButton;
        out.name = swatch.name(v.accent());
        out.state.checkable = true;
        out.state.checked = swatch == currentSwatch(v.accent());
        out.state.disabled = !v.isPickerEnabled();
        out.state.focusable = true;
        // keyboardFocus() may hold no value, and an empty optional equals no index, so then no
        // swatch is focused. The hovered swatch below compares the same way.
        out.state.focused = v.keyboardFocus() == index;
        out.state.hotTracked = v.hovered() == swatch;
        // Four pixels are added on each side, so a swatch 16 wide at x 28 is reported as 24 wide
        // at x 24. At whole coordinates it ends just where the text line begins.
        out.rect = v.swatchRect(index).adjusted(-4, -4, 4, 4).toAlignedRect();
        out.pressable = v.isPickerEnabled();
        return out;
    }
    void press(int index) override
    {
        // The text line's index equals the number of swatches and is dropped here. Whether the
        // picker is on is left to the view's own press().
        if (index >= 0 && index < view()->swatches.size())
            view()->press(view()->swatches[index]);
    }

    QString text(QAccessible::Text t) const override
    {
        // The resting caption keeps the row's name steady while the pointer wanders over the
        // swatches; the text line's child uses caption() and does follow it.
        return t == QAccessible::Name ? view()->restingCaption() : ControlRowAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = ControlRowAccessible::state();
        s.disabled = s.disabled || !view()->isPickerEnabled();
        return s;
    }

private:
    AccentPickerView* view() const { return static_cast<AccentPickerView*>(widget()); }
};

// Qt takes ownership of what is returned, and null lets it ask other factories. A new kind of row
// needs a branch of its own here and a place in the test of the widget action's row, or its menu
// entry stays a plain one.
QAccessibleInterface* controlRowFactory(const QString&, QObject* object)
{
    // Asked once per class of the object's ancestry until one answers; these answer at once.
    if (auto* view = qobject_cast<PlaybackControlsView*>(object))
        return new PlaybackControlsAccessible(view);
    if (auto* view = qobject_cast<AccentPickerView*>(object))
        return new AccentPickerAccessible(view);
    if (auto* entry = qobject_cast<QWidgetAction*>(object)) {
        QWidget* row = entry->defaultWidget();
        if (qobject_cast<PlaybackControlsView*>(row) || qobject_cast<AccentPickerView*>(row))
            return new RowEntryAccessible(entry);
    }
    return nullptr;
}

// Returned by reference so that setAnnouncementListener() can replace it; being a local static, it
// is constructed on first use.
std::function<void(QAccessibleEvent&)>& listener()
{
    static std::function<void(QAccessibleEvent&)> current;
    return current;
}

// Lets the announce functions skip building events nobody would receive. A listener counts by
// itself, because Qt's accessibility may be inactive while one is set.
bool anyoneListens()
{
    return listener() || QAccessible::isActive();
}

const QString atspiObjectPath = QStringLiteral("/org/a11y/atspi/accessible/");

// Before 6.8 Qt's AT-SPI bridge sends a rename with the object where the new name belongs:
// Orca then has nothing to say (and takes the object for the name, so the next rename looks
// like no change). On those versions the rename goes out in the later versions' form, on
// the bridge's own connection, in place of the bridge's.
bool toldWithTheName(QAccessibleEvent& event)
{
    // Asks the Qt library in use at run time, once per process: 6.7.3 gives true, 6.8.0 gives
    // false.
    static const bool bridgeDropsNames = QLibraryInfo::version() < QVersionNumber(6, 8);
    if (event.type() != QAccessible::NameChanged || !bridgeDropsNames)
        return false;
    QDBusConnection bus(QStringLiteral("a11y")); // the name the bridge gives its connection
    QAccessibleInterface* control = event.accessibleInterface();
    // False sends the caller on to Qt's usual route, so a missing bus connection or an invalid
    // control does not swallow the event. A failed send below has the same effect.
    if (!bus.isConnected() || !control || !control->isValid())
        return false;
    return bus.send(atspiNameChange(control, bus.baseService()));
}

// An event takes one route: the listener if set, else the direct D-Bus signal for renames on older
// Qt, else Qt's own update.
void tell(QAccessibleEvent& event)
{
    if (listener())
        listener()(event);
    else if (!toldWithTheName(event))
        QAccessible::updateAccessibility(&event);
}

} // namespace

void setAnnouncementListener(std::function<void(QAccessibleEvent&)> newListener)
{
    listener() = std::move(newListener);
}

QDBusMessage atspiNameChange(QAccessibleInterface* control, const QString& service)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        atspiObjectPath + QString::number(QAccessible::uniqueId(control)),
        QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    // Service and path are wrapped as one structure, so the signal has five arguments with the
    // signature siiv(so); without it they would go out as two separate ones.
    QDBusArgument application;
    application.beginStructure();
    application << service << QDBusObjectPath(atspiObjectPath + QStringLiteral("root"));
    application.endStructure();
    // The name is wrapped in a QDBusVariant because a bare string would be sent with the type s
    // where a variant belongs.
    signal << QStringLiteral("accessible-name") << 0 << 0
           << QVariant::fromValue(QDBusVariant(control->text(QAccessible::Name)))
           << QVariant::fromValue(application);
    return signal;
}

void installControlRowAccessibility()
{
    // The static's initialiser runs once, so further rows do not add the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(controlRowFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

bool isCurrentMenuRow(const QWidget* row)
{
    auto* menu = qobject_cast<QMenu*>(row->parentWidget());
    if (!menu)
        return true;
    // With no highlighted entry, or one that is not a widget action, the cast gives null and the
    // answer is false.
    auto* current = qobject_cast<QWidgetAction*>(menu->activeAction());
    return current && current->defaultWidget() == row;
}

void announceFocus(QWidget* row, int index)
{
    // Qt announces the row itself once its focus-in handler has run; the control is told
    // after that, or a reader would take the row as the place the keys went to.
    QMetaObject::invokeMethod(
        row,
        [row, index] {
            // The call is queued, so the focus may have left the row by now. The row is also the
            // call's context object: if it is destroyed first, the call is dropped.
            if (!row->hasFocus())
                return;
            QAccessibleEvent event(row, QAccessible::Focus);
            event.setChild(index);
            tell(event);
        },
        Qt::QueuedConnection);
}

void announceRename(QWidget* row, int index)
{
    if (!anyoneListens())
        return;
    QAccessibleEvent event(row, QAccessible::NameChanged);
    event.setChild(index);
    tell(event);
    // The entry takes its text from the row, so a rename of the row renames it too. A single
    // control's rename, with index 0 or more, leaves the entry alone.
    if (QWidgetAction* entry = index < 0 ? menuEntryOf(row) : nullptr) {
        QAccessibleEvent entryEvent(entry, QAccessible::NameChanged);
        tell(entryEvent);
    }
}

void announceStateChange(QWidget* row, QAccessible::State changed, int index)
{
    if (!anyoneListens())
        return;
    // `changed` marks which flags differ, not their new values; a tool reads those from the
    // interface, so the widget must hold its new state before this is called.
    QAccessibleStateChangeEvent event(row, changed);
    event.setChild(index);
    tell(event);
    if (QWidgetAction* entry = index < 0 ? menuEntryOf(row) : nullptr) {
        QAccessibleStateChangeEvent entryEvent(entry, changed);
        tell(entryEvent);
    }
}

ControlRowAccessible::ControlRowAccessible(QWidget* row, QAccessible::Role role)
    : QAccessibleWidget(row, role)
{
}

// The children have no QObject whose end would clear them from Qt's registry, so they are removed
// here; they point back at this row and must not outlive it. An id of 0 is a child that was never
// asked for.
ControlRowAccessible::~ControlRowAccessible()
{
    for (QAccessible::Id id : std::as_const(m_children)) {
        if (id)
            QAccessible::deleteAccessibleInterface(id);
    }
}

QAccessibleInterface* ControlRowAccessible::parent() const
{
    // In a menu the row sits inside its entry, which the menu lists among its children.
    if (QWidgetAction* entry = menuEntryOf(widget()))
        return QAccessible::queryAccessibleInterface(entry);
    return QAccessibleWidget::parent();
}

int ControlRowAccessible::childCount() const
{
    return controlCount();
}

// A child is made on first request and its id kept, so a tool gets the same object each time.
// Asking first for index 3 makes four slots, three of them still 0.
QAccessibleInterface* ControlRowAccessible::child(int index) const
{
    if (index < 0 || index >= controlCount())
        return nullptr;
    if (m_children.size() <= index)
        m_children.resize(index + 1, 0);
    if (!m_children[index]) {
        auto* control = new RowControlAccessible(const_cast<ControlRowAccessible*>(this), index);
        // Registering hands the object to Qt, which is why the row keeps the id rather than the
        // pointer.
        m_children[index] = QAccessible::registerAccessibleInterface(control);
    }
    return QAccessible::accessibleInterface(m_children[index]);
}

// Compares interfaces, as the controls have no object to compare, and looks only among children
// already made: one not yet made cannot be what the caller holds.
int ControlRowAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (int i = 0; child && i < m_children.size() && i < controlCount(); ++i) {
        if (m_children[i] && QAccessible::accessibleInterface(m_children[i]) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface* ControlRowAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < controlCount(); ++i) {
        if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
            return c;
    }
    return nullptr;
}

// Asks each control's state in turn and takes the first focused one; null means the keys are on
// none of them.
QAccessibleInterface* ControlRowAccessible::focusChild() const
{
    for (int i = 0; i < controlCount(); ++i) {
        if (QAccessibleInterface* c = child(i); c && c->state().focused)
            return c;
    }
    return nullptr;
}

} // namespace tarvel

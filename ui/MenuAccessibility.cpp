/*
 * Gives a menu's checkable entries the role of a check box for assistive tools. Qt calls the
 * installed factory with an object, and the factory answers with a wrapper for a plain checkable
 * action that sits in a menu, or with null to leave the object to Qt's other factories. The
 * wrapper keeps only a guarded pointer to the action. It reads text, state and place afresh at
 * each query, and reports itself invalid once the action or its menu is gone.
 */
#include "MenuAccessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

namespace tarvel {

namespace {

/// The text without its mnemonic marks ("&&" is a plain "&").
QString withoutMnemonic(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A mark is skipped and the character after it copied unread, so "&&Rock" gives "&Rock"
        // and "&Quit" gives "Quit"; a lone mark at the end is dropped.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        out.append(text[i]);
    }
    return out;
}

/// A checkable entry of a menu, as Qt shows any entry, but with the role of a check box.
class CheckEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    explicit CheckEntryAccessible(QAction* action) : m_action(action) {}

    // The pointer is tested first because menu() dereferences it; whatever else calls menu() must
    // pass this check before.
    bool isValid() const override { return m_action && menu(); }
    QObject* object() const override { return m_action; }
    QWindow* window() const override
    {
        return isValid() ? menu()->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return isValid() ? QAccessible::queryAccessibleInterface(menu()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return withoutMnemonic(m_action->text());
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // The menu gives the geometry in its own coordinates, while assistive tools expect screen
        // coordinates.
        const QRect r = menu()->actionGeometry(m_action);
        return {menu()->mapToGlobal(r.topLeft()), r.size()};
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        QMenu* m = menu();
        s.focusable = true;
        s.checkable = true;
        s.checked = m_action->isChecked();
        s.disabled = !m_action->isEnabled();
        s.invisible = !m_action->isVisible() || !m->isVisible();
        // The menu's highlighted entry counts as the focused one, since an action has no keyboard
        // focus of its own.
        s.focused = m->activeAction() == m_action.data();
        s.hotTracked = s.focused;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override
    {
        return isValid() && m_action->isEnabled() ? QStringList{toggleAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        // A press is accepted too, though only the toggle is listed, so a tool that knows just the
        // press still works.
        if ((name == toggleAction() || name == pressAction()) && isValid() &&
            m_action->isEnabled()) {
            // As a click does: the entry's command runs and the menu closes.
            menu()->hide();
            m_action->trigger();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QMenu* menu() const
    {
        // The menu the entry sits in: the first widget showing it that is a menu.
        for (QObject* o : m_action->associatedObjects()) {
            if (auto* m = qobject_cast<QMenu*>(o))
                return m;
        }
        return nullptr;
    }

    // Becomes null when the action is deleted, which a wrapper still held by Qt can outlive.
    QPointer<QAction> m_action;
};

QAccessibleInterface* menuEntryFactory(const QString& className, QObject* object)
{
    // Qt asks once for each class an object derives from, so a widget action arrives under this
    // name as well and has to be turned away below.
    if (className != QLatin1String("QAction"))
        return nullptr;
    auto* action = qobject_cast<QAction*>(object);
    if (!action || qobject_cast<QWidgetAction*>(action) || !action->isCheckable() ||
        action->isSeparator() || action->menu())
        return nullptr;
    auto* entry = new CheckEntryAccessible(action);
    if (!entry->isValid()) {
        // A rejected wrapper was never handed to Qt, so it is freed here; a returned one belongs
        // to Qt.
        delete entry;
        return nullptr;
    }
    return entry;
}

} // namespace

void installMenuEntryAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(menuEntryFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace tarvel

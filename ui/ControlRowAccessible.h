#pragma once

#include <QAccessibleWidget>
#include <QList>
#include <functional>

class QDBusMessage;
class QWidget;

namespace tarvel {

/// Lets assistive tools see the menu's drawn rows as the controls they show. Without this a
/// row is one nameless entry. Called by the rows' constructors; safe to call again.
void installControlRowAccessibility();

/// Whether the keys are meant for this row: it is the menu's current entry, or not in a
/// menu at all. (After the pointer moves to another entry the row may still hold the focus.)
bool isCurrentMenuRow(const QWidget* row);

/// Tells assistive tools that the keys moved to control `index` of a row that has the focus.
void announceFocus(QWidget* row, int index);

/// Tells assistive tools that control `index` changed its name, or with -1 the row did (and
/// so the menu entry that holds it). Readers keep names until they are told.
void announceRename(QWidget* row, int index = -1);
/// The same for states.
void announceStateChange(QWidget* row, QAccessible::State changed, int index = -1);

/// Takes the rows' announcements in place of assistive tools while set (tests run without
/// any); an empty listener gives them back.
void setAnnouncementListener(std::function<void(QAccessibleEvent&)> listener);

/// The AT-SPI signal that `control` is now called by its current name, with that name as its
/// data, sent by the application at `service` on the accessibility bus.
QDBusMessage atspiNameChange(QAccessibleInterface* control, const QString& service);

/// A widget that draws several controls itself, seen as a group with one child per control.
/// Each child's name, state and press come from the widget's own functions, the same ones it
/// draws and reports clicks with.
class ControlRowAccessible : public QAccessibleWidget
{
public:
    struct Control
    {
        QAccessible::Role role = QAccessible::Button;
        QString name;
        QAccessible::State state;
        QRect rect; ///< in the widget's coordinates
        bool pressable = false;
    };

    ControlRowAccessible(QWidget* row, QAccessible::Role role);
    ~ControlRowAccessible() override;

    virtual int controlCount() const = 0;
    virtual Control control(int index) const = 0;
    virtual void press(int index) = 0;

    QAccessibleInterface* parent() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    mutable QList<QAccessible::Id> m_children;
};

} // namespace tarvel

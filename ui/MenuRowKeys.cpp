/*
 * Hands a menu's arrow, Return, Enter and Space presses to the drawn row that is its current
 * entry. RowKeys filters the menu's events, gives the row the focus and sends it a copy of the
 * key; once focused, the row gets keys directly and can judge them with takeRowKey().
 */
#include "MenuRowKeys.h"

#include "ControlRowAccessible.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace tarvel {

namespace {

class RowKeys : public QObject
{
public:
    explicit RowKeys(QWidget* row) : QObject(row), m_row(row)
    {
        row->installEventFilter(this);
        watchMenu();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_row && event->type() == QEvent::ParentChange) {
            watchMenu();
        } else if (watched == m_menu && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // A focused row already had this key, and Qt passes it to the menu if ignored; without
            // the focus check it would go back to the row.
            if (isRowKey(key->key()) && !m_row->hasFocus() && isCurrentMenuRow(m_row)) {
                m_row->setFocus(Qt::OtherFocusReason);
                QKeyEvent forwarded(key->type(), key->key(), key->modifiers(), key->text(),
                                    key->isAutoRepeat(), ushort(key->count()));
                QCoreApplication::sendEvent(m_row, &forwarded);
                return forwarded.isAccepted();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watchMenu()
    {
        // The row may have moved, and its old menu must stop sending keys.
        if (m_menu)
            m_menu->removeEventFilter(this);
        m_menu = qobject_cast<QMenu*>(m_row->parentWidget());
        if (m_menu)
            m_menu->installEventFilter(this);
    }

    QWidget* m_row;
    QPointer<QMenu> m_menu;
};

} // namespace

bool isRowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Return ||
           key == Qt::Key_Enter || key == Qt::Key_Space;
}

bool takeRowKey(const QWidget* row, QKeyEvent* event)
{
    if (!isCurrentMenuRow(row) || !isRowKey(event->key())) {
        event->ignore();
        return false;
    }
    event->accept();
    return true;
}

void passRowKeysFromMenu(QWidget* row)
{
    // Owned by the row and deleted with it.
    new RowKeys(row);
}

} // namespace tarvel

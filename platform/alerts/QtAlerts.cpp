#include "QtAlerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace tarvel {

namespace {

QMessageBox::Icon iconFor(Alert::Style style)
{
    switch (style) {
    case Alert::Style::warning:
        return QMessageBox::Warning;
    case Alert::Style::critical:
        return QMessageBox::Critical;
    case Alert::Style::informational:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

int QtAlerts::runModal(const Alert& alert)
{
    // An alert asked for while another is open (from the open one's event loop) waits
    // until that one has been answered, so that the two never stack.
    const qsizetype lastButton = std::max<qsizetype>(alert.buttons.size(), 1) - 1;
    const int closed = firstButtonResponse + int(lastButton);
    if (m_current) {
        // One waits its turn, no more, and never the alert already open: each would wait in
        // an event loop inside the last, and a menu entry chosen over and over (a peer can
        // choose the exported menu's) would grow the stack without end. The rest answer as
        // closed.
        if (m_waiting || alert == m_currentAlert)
            return closed;
        m_waiting = true;
        QEventLoop wait;
        QObject::connect(m_current, &QDialog::finished, &wait, &QEventLoop::quit);
        QObject::connect(m_current, &QObject::destroyed, &wait, &QEventLoop::quit);
        wait.exec();
        m_waiting = false;
        // Every frame above this one has returned by now, so an alert still open means the
        // wait was ended by the application quitting: answer as if closed.
        if (m_current)
            return closed;
    }

    QMessageBox box;
    box.setIcon(iconFor(alert.style));
    box.setWindowTitle(QStringLiteral("Tarvel"));
    // Reasons and names come from files on disk: they must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);

    const QStringList titles = alert.buttons.isEmpty()
                                   ? QStringList{QCoreApplication::translate("Alerts", "OK")}
                                   : alert.buttons;
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QMessageBox::ButtonRole role = QMessageBox::RejectRole;
        if (i == 0)
            role = alert.firstButtonDestructive ? QMessageBox::DestructiveRole
                                                : QMessageBox::AcceptRole;
        buttons.append(box.addButton(titles.at(i), role));
    }
    if (auto* first = qobject_cast<QPushButton*>(buttons.first()))
        box.setDefaultButton(first);
    box.setEscapeButton(buttons.last());

    m_current = &box;
    m_currentAlert = alert;
    QObject::connect(&box, &QDialog::finished, &box, [this] { m_current = nullptr; });
    // Tarvel has no window of its own: the alert must come to the front by itself.
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    m_current = nullptr;

    // Desktop styles reorder the buttons, so the answer is the button object, not a position.
    const qsizetype index = buttons.indexOf(box.clickedButton());
    return firstButtonResponse + int(index >= 0 ? index : buttons.size() - 1);
}

} // namespace tarvel

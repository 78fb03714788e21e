/*
 * Stands in for the user and the login-item service with answers a test prepares. Alerts take
 * queued button titles in order and turn each into a response number, and a mismatch between
 * script and alert is collected in problems instead of stopping the test.
 */
#include "ScriptedAlerts.h"

namespace tarvel::test {

int ScriptedAlerts::runModal(const Alert& alert)
{
    const QStringList buttons =
        alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    // Responses count up from firstButtonResponse, so with three buttons the last one is
    // firstButtonResponse + 2.
    const int last = firstButtonResponse + int(buttons.size()) - 1;
    // Reached when onShow itself triggers an alert; that one uses up no queued answer and is not
    // added to shown.
    if (m_showing) {
        problems.append(
            QStringLiteral("\"%1\" shown while another alert was open").arg(alert.messageText));
        return last;
    }
    shown.append(alert);
    if (onShow) {
        m_showing = true;
        onShow(alert);
        m_showing = false;
    }
    if (m_answers.empty()) {
        problems.append(QStringLiteral("no answer for \"%1\"").arg(alert.messageText));
        return last;
    }
    const QString title = m_answers.front();
    m_answers.pop_front();
    const qsizetype index = buttons.indexOf(title);
    if (index < 0) {
        problems.append(
            QStringLiteral("\"%1\" has no button \"%2\"").arg(alert.messageText, title));
        return last;
    }
    return firstButtonResponse + int(index);
}

std::optional<QString> FakeLoginItems::registerItem()
{
    calls.append(QStringLiteral("register"));
    // A failed call is still recorded in calls, but leaves state unchanged.
    if (registerError)
        return registerError;
    state = stateAfterRegister;
    return std::nullopt;
}

std::optional<QString> FakeLoginItems::unregisterItem()
{
    calls.append(QStringLiteral("unregister"));
    if (unregisterError)
        return unregisterError;
    state = Status::notRegistered;
    return std::nullopt;
}

} // namespace tarvel::test

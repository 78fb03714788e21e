#pragma once

#include <QString>
#include <QStringList>

namespace tarvel {

/// One modal alert, described the way the program's alerts are written: a message, an
/// informative text, a style and its buttons in order.
struct Alert
{
    enum class Style { informational, warning, critical };

    QString messageText;
    QString informativeText;
    Style style = Style::informational;
    /// In order; the first is the default. None gives the platform's single default button.
    QStringList buttons;
    /// The first button does something that cannot be taken back (shown as such).
    bool firstButtonDestructive = false;

    bool operator==(const Alert&) const = default;
};

/// Shows modal alerts. The response of the first button is `firstButtonResponse`, of the
/// second one more, and so on; the single default button answers `firstButtonResponse`.
class Alerts
{
public:
    static constexpr int firstButtonResponse = 1000;

    virtual ~Alerts() = default;

    /// Brings the application to the front, shows the alert and returns once it has been
    /// answered. An alert closed without a button answers as its last button. Asked for
    /// while one is open, it waits for that one; but only one waits, and the alert already
    /// open is not shown twice: those answer at once as closed.
    virtual int runModal(const Alert& alert) = 0;
    /// Whether an alert is on screen now; a second alert waits until it has gone.
    virtual bool isShowingAlert() const = 0;
};

} // namespace tarvel

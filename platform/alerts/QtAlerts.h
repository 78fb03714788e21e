#pragma once

#include "platform/alerts/Alerts.h"

#include <QMessageBox>
#include <QPointer>

namespace tarvel {

/// Alerts as `QMessageBox`es, with plain text only.
class QtAlerts final : public Alerts
{
public:
    int runModal(const Alert& alert) override;
    bool isShowingAlert() const override { return !m_current.isNull(); }

private:
    QPointer<QMessageBox> m_current;
    Alert m_currentAlert;  ///< what m_current shows
    bool m_waiting = false; ///< an alert waits for m_current to be answered
};

} // namespace tarvel

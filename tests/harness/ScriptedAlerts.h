#pragma once

#include "platform/alerts/Alerts.h"
#include "platform/loginitem/LoginItemService.h"
#include "platform/urls/UrlOpener.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>

namespace tarvel::test {

/// Alerts answered by the test: each alert takes the next queued answer and is recorded.
class ScriptedAlerts final : public Alerts
{
public:
    /// Queues a click on the button with this title; the single default button is "OK".
    void answer(const QString& buttonTitle) { m_answers.push_back(buttonTitle); }
    int runModal(const Alert& alert) override;
    bool isShowingAlert() const override { return m_showing; }

    /// The answers not used yet.
    qsizetype pendingAnswers() const { return qsizetype(m_answers.size()); }

    QList<Alert> shown;
    /// Called as each alert appears, before it is answered.
    std::function<void(const Alert&)> onShow;
    /// Alerts that found no answer queued, or an answer naming none of their buttons; they
    /// were answered with their last button, as a closed alert is.
    QStringList problems;

private:
    std::deque<QString> m_answers;
    bool m_showing = false;
};

/// Records the addresses opened.
class RecordingUrlOpener final : public UrlOpener
{
public:
    struct Opened
    {
        QString address;
        QStringList subjects;
        bool operator==(const Opened&) const = default;
    };
    bool openURL(const QString& address, const QStringList& subjects = {}) override
    {
        opened.append({address, subjects});
        return succeeds;
    }
    QList<Opened> opened;
    bool succeeds = true;
};

/// A login-item service whose state and errors the test chooses.
class FakeLoginItems final : public LoginItemService
{
public:
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;
    Status status() const override
    {
        ++statusReads;
        return state;
    }
    void openLoginItemsSettings() override { ++settingsOpened; }

    Status state = Status::notRegistered;
    /// After a successful register; a system may hold the item for approval.
    Status stateAfterRegister = Status::enabled;
    std::optional<QString> registerError;
    std::optional<QString> unregisterError;
    QStringList calls; ///< "register", "unregister"
    int settingsOpened = 0;
    /// Each read is a look at the autostart entry.
    mutable int statusReads = 0;
};

} // namespace tarvel::test

#include "Onboarding.h"

#include "patcher/Patcher.h"
#include "platform/PermissionTexts.h"
#include "platform/Settings.h"
#include "platform/alerts/Alerts.h"
#include "platform/urls/UrlOpener.h"

namespace tarvel {

const QString Onboarding::didShowWelcomeKey = QStringLiteral("didShowWelcome");
const QString Onboarding::welcomeText = QStringLiteral(
    "Tarvel adds custom styles and shortcuts to the Qobuz app, shows what\u2019s playing in "
    "the menubar, and keeps everything in place when Qobuz updates.\n\n");
const QString Onboarding::permissionText = permissionTexts().permissionText;
const QString Onboarding::qobuzWebSite = QStringLiteral("https://www.qobuz.com");

Onboarding::Onboarding(Patcher& patcher_, const Platform& platform, Restart restart)
    : patcher(patcher_), m_platform(platform), m_restart(std::move(restart))
{
}

int Onboarding::run(const Alert& alert)
{
    return m_platform.alerts->runModal(alert);
}

void Onboarding::start()
{
    const bool firstLaunch = !m_platform.settings->boolValue(didShowWelcomeKey, false);
    m_platform.settings->setBool(didShowWelcomeKey, true);
    if (!patcher.appsNeedingPermission().isEmpty())
        showPermissionAlert(firstLaunch);
    else if (firstLaunch)
        showResultAlert(true);
}

void Onboarding::showPermissionAlert(bool welcome)
{
    Alert alert;
    alert.messageText = welcome ? QStringLiteral("Welcome to Tarvel")
                                : QStringLiteral("Tarvel needs permission to modify Qobuz");
    alert.informativeText = welcome ? welcomeText + permissionText : permissionText;
    alert.buttons = {permissionTexts().openButton, QStringLiteral("Later")};
    if (run(alert) != Alerts::firstButtonResponse)
        return;
    QStringList installs;
    for (const QobuzApp& app : patcher.appsNeedingPermission())
        installs.append(app.url);
    // A folder that did not open is named, for the user to open it: the next alert must not
    // read as though it were open in front of them.
    const bool opened = m_platform.urlOpener->openURL(appManagementSettingsURL, installs);
    showTurnOnAlert(false, opened ? QStringList{} : installs);
}

void Onboarding::showTurnOnAlert(bool retry, const QStringList& unopened)
{
    // A loop rather than a call of itself, so that any number of tries keeps the stack flat.
    for (;;) {
        Alert alert;
        alert.messageText = permissionTexts().turnOnMessage;
        alert.informativeText = retry ? permissionTexts().retryText : permissionTexts().turnOnText;
        if (!retry && !unopened.isEmpty())
            alert.informativeText = QStringLiteral("Tarvel couldn\u2019t open ") +
                                    joinNames(unopened) + QStringLiteral(". Open it yourself. ") +
                                    alert.informativeText;
        alert.buttons = {QStringLiteral("Try Again"), QStringLiteral("Later")};
        if (run(alert) != Alerts::firstButtonResponse)
            return;
        patcher.autoPatch = true;
        patcher.refresh();
        if (patcher.appsNeedingPermission().isEmpty())
            return showResultAlert(false);
        retry = true;
    }
}

void Onboarding::showResultAlert(bool welcome)
{
    Alert alert;
    alert.messageText =
        welcome ? QStringLiteral("Welcome to Tarvel") : QStringLiteral("Tarvel is set up");
    QString text = welcome ? welcomeText : QString();

    const QList<Patcher::Failure> failures = patcher.failures();
    QList<QobuzApp> pending;
    for (const QobuzApp& app : std::as_const(patcher.apps)) {
        if (patcher.patchedWhileRunning.contains(app.bundleID))
            pending.append(app);
    }

    if (patcher.apps.isEmpty()) {
        alert.style = Alert::Style::warning;
        text += QStringLiteral("Tarvel can\u2019t find the Qobuz app. Install it from ") +
                qobuzWebSite + QStringLiteral(" and Tarvel will set it up automatically.");
    } else if (!failures.isEmpty()) {
        alert.style = Alert::Style::warning;
        QStringList items;
        for (const Patcher::Failure& failure : failures)
            items.append(displayName(failure.app) + QStringLiteral(" (") + failure.reason + u')');
        text += QStringLiteral("Tarvel couldn\u2019t set up ") +
                items.join(QStringLiteral(" or ")) + u'.';
    } else if (!pending.isEmpty()) {
        QStringList names;
        for (const QobuzApp& app : std::as_const(pending))
            names.append(displayName(app));
        text += joinNames(names) +
                (pending.size() == 1 ? QStringLiteral(" needs") : QStringLiteral(" need")) +
                QStringLiteral(" to restart to load Tarvel.");
        alert.buttons = {QStringLiteral("Restart Now"), QStringLiteral("Later")};
    } else {
        text += QStringLiteral(
            "You\u2019re all set. Tarvel is in the menubar, showing the current track.");
    }
    alert.informativeText = text;

    if (run(alert) == Alerts::firstButtonResponse && failures.isEmpty()) {
        for (const QobuzApp& app : std::as_const(pending))
            m_restart(app);
    }
}

QString Onboarding::joinNames(const QStringList& names)
{
    if (names.size() <= 1)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.last();
}

} // namespace tarvel

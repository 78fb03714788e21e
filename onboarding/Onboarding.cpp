/*
 * Leads the user through setup in a chain of modal alerts, each waiting for its answer. The start
 * picks the permission request, the welcome or nothing; the permission request leads to the
 * turn-on alert, which repeats until the patcher reports no permission failures, and then the
 * result is shown. What the alerts say comes from the patcher's installs and statuses, so the
 * patcher must have refreshed before the flow starts. Choosing Later ends the flow at that point.
 */
#include "Onboarding.h"

#include "patcher/Patcher.h"
#include "platform/PermissionTexts.h"
#include "platform/Settings.h"
#include "platform/Translations.h"
#include "platform/alerts/Alerts.h"
#include "platform/urls/UrlOpener.h"

#include <QCoreApplication>

namespace tarvel {

const QString Onboarding::didShowWelcomeKey = QStringLiteral("didShowWelcome");
// Ends with a blank line because the permission text or the result is appended to it.
const QString Onboarding::welcomeText = QStringLiteral(QT_TRANSLATE_NOOP(
    "Onboarding",
    "Tarvel adds custom styles and shortcuts to the Qobuz app, shows what\u2019s playing in "
    "the menubar, and keeps everything in place when Qobuz updates.\n\n"));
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
    // The flag is read before it is set, and set before any alert, so a launch that ends during
    // the welcome still counts as the first.
    const bool firstLaunch = !m_platform.settings->boolValue(didShowWelcomeKey, false);
    m_platform.settings->setBool(didShowWelcomeKey, true);
    // Missing permission is raised at every start, first launch or not. Without that problem,
    // later launches show no alert at all.
    if (!patcher.appsNeedingPermission().isEmpty())
        showPermissionAlert(firstLaunch);
    else if (firstLaunch)
        showResultAlert(true);
}

void Onboarding::showPermissionAlert(bool welcome)
{
    Alert alert;
    alert.messageText =
        welcome
            ? QCoreApplication::translate("Onboarding", "Welcome to Tarvel")
            : QCoreApplication::translate("Onboarding", "Tarvel needs permission to modify Qobuz");
    const QString permission = translatedPermissionText(permissionText);
    alert.informativeText =
        welcome ? translated("Onboarding", welcomeText) + permission : permission;
    alert.buttons = {translatedPermissionText(permissionTexts().openButton),
                     QCoreApplication::translate("Onboarding", "Later")};
    if (run(alert) != Alerts::firstButtonResponse)
        return;
    // The patcher is asked again after the alert closes, so the list matches its state now and not
    // when the alert was opened.
    QStringList installs;
    for (const QobuzApp& app : patcher.appsNeedingPermission())
        installs.append(app.url);
    // A folder that did not open is named, for the user to open it: the next alert must not
    // read as though it were open in front of them.
    const bool opened = m_platform.urlOpener->openURL(appManagementSettingsURL, installs);
    // openURL gives one answer for the whole list, so on failure every install in it is named.
    showTurnOnAlert(false, opened ? QStringList{} : installs);
}

void Onboarding::showTurnOnAlert(bool retry, const QStringList& unopened)
{
    // A loop rather than a call of itself, so that any number of tries keeps the stack flat.
    for (;;) {
        Alert alert;
        alert.messageText = translatedPermissionText(permissionTexts().turnOnMessage);
        alert.informativeText = translatedPermissionText(retry ? permissionTexts().retryText
                                                               : permissionTexts().turnOnText);
        // Only the first round names the folders; once a try has failed, the retry text stands
        // alone.
        if (!retry && !unopened.isEmpty())
            alert.informativeText =
                QCoreApplication::translate("Onboarding", "Tarvel couldn\u2019t open %1. Open it yourself.")
                    .arg(joinNames(unopened)) +
                QLatin1Char(' ') + alert.informativeText;
        alert.buttons = {QCoreApplication::translate("Onboarding", "Try Again"),
                         QCoreApplication::translate("Onboarding", "Later")};
        if (run(alert) != Alerts::firstButtonResponse)
            return;
        // This must come before the refresh, which patches only while autoPatch is on. With it
        // off, refresh merely reads the pages, and the permission failure would disappear without
        // anything having been patched.
        patcher.autoPatch = true;
        patcher.refresh();
        // Only permission failures keep the loop going. An install that now fails for another
        // reason ends it too, and the result alert names that failure.
        if (patcher.appsNeedingPermission().isEmpty())
            return showResultAlert(false);
        retry = true;
    }
}

void Onboarding::showResultAlert(bool welcome)
{
    Alert alert;
    alert.messageText = welcome ? QCoreApplication::translate("Onboarding", "Welcome to Tarvel")
                                : QCoreApplication::translate("Onboarding", "Tarvel is set up");
    QString text = welcome ? translated("Onboarding", welcomeText) : QString();

    const QList<Patcher::Failure> failures = patcher.failures();
    QList<QobuzApp> pending;
    for (const QobuzApp& app : std::as_const(patcher.apps)) {
        if (patcher.patchedWhileRunning.contains(app.bundleID))
            pending.append(app);
    }

    // The first matching case wins: no install, then failures, then pending restarts. With one
    // install failed and another waiting for a restart, only the failure is shown and no restart
    // is offered.
    if (patcher.apps.isEmpty()) {
        alert.style = Alert::Style::warning;
        text += QCoreApplication::translate(
                    "Onboarding",
                    "Tarvel can\u2019t find the Qobuz app. Install it from %1 and Tarvel will set "
                    "it up automatically.")
                    .arg(qobuzWebSite);
    } else if (!failures.isEmpty()) {
        alert.style = Alert::Style::warning;
        QStringList items;
        for (const Patcher::Failure& failure : failures)
            items.append(QCoreApplication::translate("Onboarding", "%1 (%2)")
                             .arg(displayName(failure.app), failure.displayedReason()));
        text += QCoreApplication::translate("Onboarding", "Tarvel couldn\u2019t set up %1.")
                    .arg(items.join(QCoreApplication::translate("Onboarding", " or ")));
    } else if (!pending.isEmpty()) {
        QStringList names;
        for (const QobuzApp& app : std::as_const(pending))
            names.append(displayName(app));
        // English tells one from many by the source text; other languages by their plural forms.
        const int n = int(pending.size());
        text += (n == 1 ? QCoreApplication::translate(
                              "Onboarding", "%1 needs to restart to load Tarvel.", nullptr, n)
                        : QCoreApplication::translate(
                              "Onboarding", "%1 need to restart to load Tarvel.", nullptr, n))
                    .arg(joinNames(names));
        alert.buttons = {QCoreApplication::translate("Onboarding", "Restart Now"),
                         QCoreApplication::translate("Onboarding", "Later")};
    } else {
        text += QCoreApplication::translate(
            "Onboarding",
            "You\u2019re all set. Tarvel is in the menubar, showing the current track.");
    }
    alert.informativeText = text;

    // The first button means Restart Now only in the pending case. The list may also be filled
    // when there are failures, so these rule a restart out; in the remaining cases it is empty and
    // the loop does nothing.
    if (run(alert) == Alerts::firstButtonResponse && failures.isEmpty()) {
        for (const QobuzApp& app : std::as_const(pending))
            m_restart(app);
    }
}

QString Onboarding::joinNames(const QStringList& names)
{
    // For an empty list value(0) gives an empty string, whereas last() below needs an element.
    if (names.size() <= 1)
        return names.value(0);
    // With A, B and C, mid(0, 2) joins to "A, B" and the result is "A, B and C". Filling both
    // places in one arg call leaves a "%2" inside a name untouched.
    return QCoreApplication::translate("Onboarding", "%1 and %2")
        .arg(names.mid(0, names.size() - 1).join(QCoreApplication::translate("Onboarding", ", ")),
             names.last());
}

} // namespace tarvel

#include "Uninstaller.h"

#include "app/LaunchAtLogin.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainBundle.h"
#include "platform/PermissionTexts.h"
#include "platform/Settings.h"
#include "platform/alerts/Alerts.h"
#include "platform/files/FileRemoval.h"
#include "platform/urls/UrlOpener.h"
#include "support/SupportFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <chrono>
#include <unistd.h>

namespace tarvel::Uninstaller {

namespace {

QString libraryFolder()
{
    return QDir::homePath() + QStringLiteral("/Library");
}

} // namespace

void run(Patcher& patcher, const SendToAll& sendToAll, const Platform& platform, Quit quit)
{
    Alert confirm;
    confirm.messageText = QStringLiteral("Uninstall Tarvel?");
    confirm.informativeText = QStringLiteral(
        "This removes Tarvel\u2019s patch from Qobuz, reloads any open Qobuz window without "
        "Tarvel\u2019s styles, deletes Tarvel\u2019s settings, and moves Tarvel to the Trash.");
    confirm.buttons = {QStringLiteral("Uninstall"), QStringLiteral("Cancel")};
    confirm.firstButtonDestructive = true;
    if (platform.alerts->runModal(confirm) != Alerts::firstButtonResponse)
        return;

    // Nothing else goes while any Qobuz install still carries the patch: a loader tag
    // pointing at a deleted support folder would leave Qobuz half set up.
    const QList<Patcher::Failure> failures = patcher.unpatchAll();
    if (!failures.isEmpty())
        return showUnpatchFailures(failures, platform);

    setLaunchAtLogin(platform, false);
    sendToAll(QStringLiteral("reload"));
    const Platform* where = &platform;
    platform.clock->runAfter(std::chrono::milliseconds(1000), [where, quit = std::move(quit)] {
        removeEverything(*where);
        quit();
    });
}

void showUnpatchFailures(const QList<Patcher::Failure>& failures, const Platform& platform)
{
    QStringList lines;
    QStringList needingPermission;
    for (const Patcher::Failure& failure : failures) {
        lines.append(QFileInfo(failure.app.url).completeBaseName() + QStringLiteral(": ") +
                     failure.reason);
        if (failure.reason == permissionReason)
            needingPermission.append(failure.app.url);
    }
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.messageText = QStringLiteral("Tarvel couldn\u2019t remove its patch from Qobuz");
    alert.informativeText =
        lines.join(u'\n') +
        QStringLiteral("\n\nNothing has been removed. Fix this, then try again.");
    const bool offerSettings = !needingPermission.isEmpty();
    if (offerSettings)
        alert.buttons.append(permissionTexts().uninstallButton);
    alert.buttons.append(QStringLiteral("OK"));
    const int response = platform.alerts->runModal(alert);
    if (offerSettings && response == Alerts::firstButtonResponse)
        platform.urlOpener->openURL(appManagementSettingsURL, needingPermission);
}

QStringList removalTargets(const Platform& platform)
{
    const QString library = libraryFolder();
    QStringList targets = {SupportFiles::directory(),
                           library + QStringLiteral("/Application Support/Corvale")};
    if (const std::optional<QString> id = platform.bundle->bundleIdentifier()) {
        targets.append(library + QStringLiteral("/Caches/") + *id);
        targets.append(library + QStringLiteral("/HTTPStorages/") + *id);
        targets.append(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                       u'/' + *id);
    }
    return targets;
}

void removeEverything(const Platform& platform)
{
    const QStringList targets = removalTargets(platform);
    // The settings go before the files, and the store writes nothing afterwards.
    if (platform.bundle->bundleIdentifier())
        platform.settings->removeDomain();
    for (const QString& target : targets) {
        if (!itemExists(target))
            continue;
        if (auto error = removeItem(target))
            log(QStringLiteral("Removing ") + target + QStringLiteral(" failed: ") + *error);
    }
    // ~/Library exists on this platform only for Tarvel's sake; take away the folders
    // that held its files when nothing else is left in them.
    const QString library = libraryFolder();
    const QStringList folders = {library + QStringLiteral("/Application Support"),
                                 library + QStringLiteral("/Caches"),
                                 library + QStringLiteral("/HTTPStorages"), library};
    for (const QString& folder : folders)
        ::rmdir(QFile::encodeName(folder).constData());

    if (platform.bundle->isBuildTree()) {
        log(QStringLiteral("Not moving Tarvel to the Trash: it runs from the build tree at ") +
            platform.bundle->bundleLocation());
        return;
    }
    if (auto error = moveToTrash(platform.bundle->bundleLocation()))
        log(QStringLiteral("Moving Tarvel to the Trash failed: ") + *error);
}

} // namespace tarvel::Uninstaller

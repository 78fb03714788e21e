#include "Uninstaller.h"

#include "app/LaunchAtLogin.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainBundle.h"
#include "platform/PermissionTexts.h"
#include "platform/Settings.h"
#include "platform/alerts/Alerts.h"
#include "platform/files/FileRemoval.h"
#include "platform/files/PackageFiles.h"
#include "platform/urls/UrlOpener.h"
#include "support/SupportFiles.h"

#include <QCoreApplication>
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

/// Whether `path` (itself, not what a link there names) lies inside `folder`, a canonical
/// path; nothing lies inside the root or an unknown folder.
bool liesInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || folder == u'/')
        return false;
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    return !parent.isEmpty() && QString(parent + u'/').startsWith(folder + u'/');
}

// The same English after a colon and inside a sentence; languages that start a whole
// sentence after a colon with a capital need the two apart.
enum class Place { afterColon, inSentence };

QString removeByPackageManager(Place place)
{
    return place == Place::afterColon
               ? QCoreApplication::translate("Uninstaller",
                                             "remove it with the package manager (for example: "
                                             "sudo apt remove tarvel)",
                                             "a whole sentence after a colon")
               : QCoreApplication::translate("Uninstaller",
                                             "remove it with the package manager (for example: "
                                             "sudo apt remove tarvel)",
                                             "inside a sentence");
}

} // namespace

void run(Patcher& patcher, const SendToAll& sendToAll, const Platform& platform, Quit quit)
{
    Alert confirm;
    confirm.messageText = QCoreApplication::translate("Uninstaller", "Uninstall Tarvel?");
    // A copy installed for the whole system is not this user's to move; saying so up front
    // keeps the promise of the Trash honest.
    confirm.informativeText =
        whyApplicationStays(platform)
            ? QCoreApplication::translate(
                  "Uninstaller", "This removes Tarvel’s patch from Qobuz, reloads any open Qobuz "
                                 "window without Tarvel’s styles, and deletes Tarvel’s "
                                 "settings. Tarvel itself was installed for all users and stays "
                                 "where it is: %1.")
                  .arg(removeByPackageManager(Place::afterColon))
            : QCoreApplication::translate(
                  "Uninstaller", "This removes Tarvel’s patch from Qobuz, reloads any open Qobuz "
                                 "window without Tarvel’s styles, deletes Tarvel’s "
                                 "settings, and moves Tarvel to the Trash.");
    confirm.buttons = {QCoreApplication::translate("Uninstaller", "Uninstall"),
                       QCoreApplication::translate("Uninstaller", "Cancel")};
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
        if (const std::optional<FileError> failure = removeEverything(*where))
            showTrashFailure(failure->displayed(), *where);
        quit();
    });
}

void showUnpatchFailures(const QList<Patcher::Failure>& failures, const Platform& platform)
{
    QStringList lines;
    QStringList needingPermission;
    for (const Patcher::Failure& failure : failures) {
        // Both values go into one arg call, which fills the places in a single pass, so a percent
        // sign in a file name is not taken for a placeholder. An app at "/opt/Qobuz.app" is listed
        // as "Qobuz".
        lines.append(
            QCoreApplication::translate("Uninstaller", "%1: %2")
                .arg(QFileInfo(failure.app.url).completeBaseName(), failure.displayedReason()));
        if (failure.reason == permissionReason)
            needingPermission.append(failure.app.url);
    }
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.messageText =
        QCoreApplication::translate("Uninstaller", "Tarvel couldn’t remove its patch from Qobuz");
    alert.informativeText =
        lines.join(u'\n') + QStringLiteral("\n\n") +
        QCoreApplication::translate("Uninstaller",
                                    "Nothing has been removed. Fix this, then try again.");
    // The settings button is added first and only when some install failed for lack of permission.
    // Without it, OK becomes the first button and returns the same response, which is why the test
    // below also checks this flag.
    const bool offerSettings = !needingPermission.isEmpty();
    if (offerSettings)
        alert.buttons.append(translatedPermissionText(permissionTexts().uninstallButton));
    alert.buttons.append(QCoreApplication::translate("Uninstaller", "OK"));
    const int response = platform.alerts->runModal(alert);
    if (offerSettings && response == Alerts::firstButtonResponse)
        platform.urlOpener->openURL(appManagementSettingsURL, needingPermission);
}

void showTrashFailure(const QString& failure, const Platform& platform)
{
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.messageText =
        QCoreApplication::translate("Uninstaller", "Tarvel couldn’t move itself to the Trash");
    alert.informativeText =
        QCoreApplication::translate("Uninstaller",
                                    "Its patch, settings and files are gone, but the program "
                                    "stays (%1). Delete it yourself, or, if it came from a "
                                    "package, %2.")
            .arg(failure, removeByPackageManager(Place::inSentence));
    platform.alerts->runModal(alert);
}

std::optional<QString> whyApplicationStays(const Platform& platform)
{
    if (platform.bundle->isBuildTree())
        return std::nullopt;
    // Only a copy in this user's own home, which no package manager installed, is theirs to
    // put in the Trash. Being allowed to move a copy proves nothing: root may move any.
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    QStringList present;
    for (const QString& item : platform.bundle->installedItems()) {
        if (!itemExists(item))
            continue;
        if (!liesInside(item, home))
            return item + QStringLiteral(" lies outside the home folder ") + QDir::homePath();
        if (std::optional<QString> refusal = whyNotMovable(item))
            return refusal;
        present.append(item);
    }
    if (const std::optional<PackagedFile> packaged = packagedFile(present))
        return packaged->path + QStringLiteral(" belongs to the package ") + packaged->package;
    return std::nullopt;
}

QStringList removalTargets(const Platform& platform)
{
    const QString library = libraryFolder();
    QStringList targets = {SupportFiles::directory(),
                           library + QStringLiteral("/Application Support/Corvale")};
    // The cache folders are named after the bundle identifier. Without one the list stays at two
    // entries instead of five, and no path ends in a bare parent folder.
    if (const std::optional<QString> id = platform.bundle->bundleIdentifier()) {
        targets.append(library + QStringLiteral("/Caches/") + *id);
        targets.append(library + QStringLiteral("/HTTPStorages/") + *id);
        targets.append(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                       u'/' + *id);
    }
    return targets;
}

std::optional<FileError> removeEverything(const Platform& platform)
{
    const QStringList targets = removalTargets(platform);
    // The settings go before the files, and the store writes nothing afterwards.
    if (platform.bundle->bundleIdentifier())
        platform.settings->removeDomain();
    // Absent targets are passed over silently; a failed removal is logged and the loop goes on to
    // the next.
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
    // rmdir refuses a folder that is not empty, so no check is needed and its result is ignored.
    // The parent comes last in the list because it can only go once its subfolders have: one
    // foreign file in Caches keeps both Caches and Library.
    for (const QString& folder : folders)
        ::rmdir(QFile::encodeName(folder).constData());

    if (platform.bundle->isBuildTree()) {
        log(QStringLiteral("Not moving Tarvel to the Trash: it runs from the build tree at ") +
            platform.bundle->bundleLocation());
        return std::nullopt;
    }
    if (const std::optional<QString> refusal = whyApplicationStays(platform)) {
        log(QStringLiteral("Leaving Tarvel where it is, for the package manager: ") + *refusal);
        // Leaving the program in place on purpose does not count as a failure, so the caller shows
        // no alert.
        return std::nullopt;
    }
    // The program, then what came with it; pieces the user already deleted are skipped,
    // but a missing program is worth a line.
    for (const QString& item : platform.bundle->installedItems()) {
        if (item != platform.bundle->bundleLocation() && !itemExists(item))
            continue;
        if (std::optional<FileError> error = moveToTrash(item)) {
            log(QStringLiteral("Moving Tarvel to the Trash failed: ") + error->description);
            // Only an item that is still on disk is reported to the caller, and that ends the loop
            // with later items unmoved. If the program was already missing, the error is just
            // logged and the remaining items still get their turn.
            if (itemExists(item))
                return error;
        }
    }
    return std::nullopt;
}

} // namespace tarvel::Uninstaller

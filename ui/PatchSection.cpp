/*
 * Works out the lines of the menu's patch section: a status for each install, in the order given,
 * then the notes that apply and last a single action, patching or removing the patch. `statusLine`
 * chooses an install's text, symbol and action; `patchSectionLines` gathers the facts for it and
 * adds what concerns all installs together. Nothing is stored between calls.
 */
#include "PatchSection.h"

#include "platform/Translations.h"

#include <QCoreApplication>
#include <algorithm>

namespace tarvel {

namespace {

PatchSectionLine statusLine(const QobuzApp& app, const Patcher::Status* status, bool connected,
                            bool running)
{
    const QString name = displayName(app);
    using Kind = Patcher::Status::Kind;
    // `status` is null for an install without a stored status; it falls through to "not patched"
    // below.
    if (status && status->kind == Kind::patched) {
        // A live connection proves the loader runs; it is tested before "running".
        if (connected)
            return {QCoreApplication::translate("PatchSection", "%1: styles active").arg(name),
                    QStringLiteral("checkmark.circle"),
                    false,
                    PatchSectionLine::Action::none,
                    {}};
        // Patched and running but not connected: the patch takes effect at the next start, so this
        // is the one status line that can be chosen, and it carries the identifier to restart.
        if (running)
            return {QCoreApplication::translate("PatchSection", "%1: Restart to Apply").arg(name),
                    QStringLiteral("arrow.clockwise.circle"), true,
                    PatchSectionLine::Action::restartApp, app.bundleID};
        return {QCoreApplication::translate("PatchSection", "%1: patched").arg(name),
                QStringLiteral("checkmark.circle"),
                false,
                PatchSectionLine::Action::none,
                {}};
    }
    // Both values go into one `arg` call, which fills them in a single pass; chained calls would
    // also replace a "%2" inside the name.
    if (status && status->kind == Kind::failed)
        return {QCoreApplication::translate("PatchSection", "%1: %2")
                    .arg(name, status->displayedReason()),
                QStringLiteral("exclamationmark.triangle"),
                false,
                PatchSectionLine::Action::none,
                {}};
    return {QCoreApplication::translate("PatchSection", "%1: not patched").arg(name),
            QStringLiteral("circle"),
            false,
            PatchSectionLine::Action::none,
            {}};
}

} // namespace

QList<PatchSectionLine> patchSectionLines(const QList<QobuzApp>& apps,
                                          const std::map<QString, Patcher::Status>& statuses,
                                          const QSet<QString>& connectionNames,
                                          const std::function<bool(const QString&)>& isRunning)
{
    QList<PatchSectionLine> lines;
    // Collected over all installs, so that two of them failing for want of the permission still
    // give one line for it.
    bool permissionMissing = false;
    for (const QobuzApp& app : apps) {
        const bool running = isRunning(app.bundleID);
        // Connections are matched by display name, statuses and running apps by bundle identifier.
        const bool connected = connectionNames.contains(displayName(app));
        const auto it = statuses.find(app.bundleID);
        // Points into the caller's map, which stays unchanged during the call, so no status is
        // copied.
        const Patcher::Status* status = it == statuses.end() ? nullptr : &it->second;
        lines.append(statusLine(app, status, connected, running));
        if (status && status->isFailed() && status->reason == permissionReason)
            permissionMissing = true;
    }
    // The loop added nothing in this case, so this note becomes the section's first line.
    if (apps.isEmpty())
        lines.append({translated("PatchSection", noInstallTitle),
                      QStringLiteral("exclamationmark.triangle"),
                      false,
                      PatchSectionLine::Action::none,
                      {}});
    if (permissionMissing)
        lines.append({translatedPermissionText(openAppManagementTitle),
                      {},
                      true,
                      PatchSectionLine::Action::openAppManagementSettings,
                      {}});
    // Every stored status counts, also those of installs no longer found.
    const bool anyPatched = std::any_of(statuses.begin(), statuses.end(), [](const auto& entry) {
        return entry.second.kind == Patcher::Status::Kind::patched;
    });
    // One patched install is enough: with one patched and one failed, removing is offered and
    // patching is not. With no statuses at all the test is false and patching is offered, even
    // when no install was found.
    if (anyPatched)
        lines.append({translated("PatchSection", removePatchTitle),
                      {},
                      true,
                      PatchSectionLine::Action::unpatch,
                      {}});
    else
        lines.append({translated("PatchSection", patchTitle),
                      {},
                      true,
                      PatchSectionLine::Action::patch,
                      {}});
    return lines;
}

} // namespace tarvel

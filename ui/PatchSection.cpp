#include "PatchSection.h"

#include <algorithm>

namespace tarvel {

namespace {

PatchSectionLine statusLine(const QobuzApp& app, const Patcher::Status* status, bool connected,
                            bool running)
{
    const QString name = displayName(app);
    using Kind = Patcher::Status::Kind;
    if (status && status->kind == Kind::patched) {
        // A live connection proves the loader runs; it is tested before "running".
        if (connected)
            return {name + QStringLiteral(": styles active"), QStringLiteral("checkmark.circle"), false,
                    PatchSectionLine::Action::none, {}};
        if (running)
            return {name + QStringLiteral(": Restart to Apply"), QStringLiteral("arrow.clockwise.circle"),
                    true, PatchSectionLine::Action::restartApp, app.bundleID};
        return {name + QStringLiteral(": patched"), QStringLiteral("checkmark.circle"), false,
                PatchSectionLine::Action::none, {}};
    }
    if (status && status->kind == Kind::failed)
        return {name + QStringLiteral(": ") + status->reason, QStringLiteral("exclamationmark.triangle"),
                false, PatchSectionLine::Action::none, {}};
    return {name + QStringLiteral(": not patched"), QStringLiteral("circle"), false,
            PatchSectionLine::Action::none, {}};
}

} // namespace

QList<PatchSectionLine> patchSectionLines(const QList<QobuzApp>& apps,
                                          const std::map<QString, Patcher::Status>& statuses,
                                          const QSet<QString>& connectionNames,
                                          const std::function<bool(const QString&)>& isRunning)
{
    QList<PatchSectionLine> lines;
    bool permissionMissing = false;
    for (const QobuzApp& app : apps) {
        const bool running = isRunning(app.bundleID);
        const bool connected = connectionNames.contains(displayName(app));
        const auto it = statuses.find(app.bundleID);
        const Patcher::Status* status = it == statuses.end() ? nullptr : &it->second;
        lines.append(statusLine(app, status, connected, running));
        if (status && status->isFailed() && status->reason == permissionReason)
            permissionMissing = true;
    }
    if (apps.isEmpty())
        lines.append({noInstallTitle, QStringLiteral("exclamationmark.triangle"), false,
                      PatchSectionLine::Action::none, {}});
    if (permissionMissing)
        lines.append({openAppManagementTitle, {}, true, PatchSectionLine::Action::openAppManagementSettings, {}});
    // Every stored status counts, also those of installs no longer found.
    const bool anyPatched = std::any_of(statuses.begin(), statuses.end(), [](const auto& entry) {
        return entry.second.kind == Patcher::Status::Kind::patched;
    });
    if (anyPatched)
        lines.append({removePatchTitle, {}, true, PatchSectionLine::Action::unpatch, {}});
    else
        lines.append({patchTitle, {}, true, PatchSectionLine::Action::patch, {}});
    return lines;
}

} // namespace tarvel

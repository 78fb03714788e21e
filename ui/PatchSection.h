#pragma once

#include "patcher/Patcher.h"

#include <QSet>
#include <functional>

namespace tarvel {

/// One entry of the menu's patch section, as data, so that the rules can be read and
/// tested apart from the menu.
struct PatchSectionLine
{
    enum class Action { none, restartApp, openAppManagementSettings, unpatch, patch };
    QString title;
    QString symbol; ///< logical symbol name ("checkmark.circle"), empty for none
    bool enabled = false;
    Action action = Action::none;
    QString bundleID; ///< for `restartApp`: the install to restart
    bool operator==(const PatchSectionLine&) const = default;
};

inline const QString openAppManagementTitle = permissionTexts().menuEntry;
inline const QString removePatchTitle =
    QStringLiteral(QT_TRANSLATE_NOOP("PatchSection", "Remove Patch from Qobuz"));
inline const QString patchTitle = QStringLiteral(QT_TRANSLATE_NOOP("PatchSection", "Patch Qobuz"));
inline const QString noInstallTitle =
    QStringLiteral(QT_TRANSLATE_NOOP("PatchSection", "No Qobuz app found"));

/// The section's lines for the patcher's installs and statuses, the names of the live
/// connections, and whether an application with a bundle identifier is running.
QList<PatchSectionLine> patchSectionLines(const QList<QobuzApp>& apps,
                                          const std::map<QString, Patcher::Status>& statuses,
                                          const QSet<QString>& connectionNames,
                                          const std::function<bool(const QString&)>& isRunning);

} // namespace tarvel

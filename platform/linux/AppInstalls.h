#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tarvel {

/// An install: a top-level `X.app` bundle of one of the application folders (a symbolic
/// link to a bundle elsewhere counts); its identifier is the bundle's `CFBundleIdentifier`.
struct AppInstall
{
    QString bundle;     ///< canonical path
    QString executable; ///< canonical path of the main executable; empty when it is missing
    QString expectedExecutable; ///< where `CFBundleExecutable` says it is, if a plain name
    QString bundleID;
    unsigned long long bundleInode = 0;
    unsigned long long executableInode = 0;
    bool operator==(const AppInstall&) const = default;
};

/// The installs of the application folders in search order (folders in order, names
/// sorted), one per bundle however many links lead to it.
std::vector<AppInstall> findInstalls(const QStringList& applicationFolders);

/// The identifiers of the installs that appeared, were replaced (another bundle or
/// executable, or another identifier) or went between `before` and `after`, each once.
QStringList changedInstalls(const std::vector<AppInstall>& before,
                            const std::vector<AppInstall>& after);

/// Whether `name` is a plain file name (no slash, no "..", not empty): the only form of
/// `CFBundleExecutable` that is run.
bool isPlainExecutableName(const QString& name);

/// What tells a process that runs an install's main executable apart as the application.
struct ProcessLineage
{
    QStringList arguments;                  ///< the process's own, its program first
    std::optional<QString> parentExecutable; ///< absent when the parent cannot be read
    QStringList parentArguments;
};

/// Whether a process running the main executable of the install at `bundle` is the
/// application rather than one of its helpers. Helpers of Chromium-based apps say so in
/// their arguments (`--type=renderer`, `--type=crashpad-handler`, …), and remain helpers
/// when the app quits before them; a process started by the app or by an unmarked process
/// of the install is one of its parts too. What a marked helper starts (the successor a
/// relauncher starts once the old app has gone) is the app.
bool isApplicationProcess(const QString& bundle, const ProcessLineage& lineage);

} // namespace tarvel

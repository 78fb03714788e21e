#pragma once

#include "platform/Platform.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace tarvel::SupportFiles {

/// What `config.json` tells the loader in every Qobuz window.
struct Config {
    /// Absolute path of the `custom.css` that was found.
    std::optional<QString> css;
    /// Absolute path of the folder that holds the `fonts.json` that was found, without a
    /// trailing slash.
    std::optional<QString> fonts;
    bool theme = true;
    /// The "accent" setting exactly as stored.
    std::optional<QString> accent;

    bool operator==(const Config&) const = default;
};

/// `~/Library/Application Support/Tarvel`, the folder that the loader tag names. Creates
/// nothing.
QString directory();
/// The support folder's `sockets` directory, where each running Qobuz app's loader opens
/// its socket. Creates nothing.
QString socketsDirectory();

/// The first candidate folder in which `relativePath` (which may have several components)
/// exists, joined with it; absent candidates are skipped. Files and folders both count.
std::optional<QString> locate(const QString& relativePath,
                              const QList<std::optional<QString>>& candidates);

/// Creates the support folder and its `sockets` directory, replaces `loader.js` with the
/// one among the resources and rewrites `config.json`. Failures are logged and end the
/// call; the loader already installed stays in place until a new one has been written.
void install(const Platform& platform);

/// The custom theme is on unless "themeEnabled" holds false.
bool themeEnabled(const Platform& platform);

/// The configuration as the settings and the resources found now make it.
Config currentConfig(const Platform& platform);
/// One indented JSON object; absent members are left out, never written as null.
QByteArray encode(const Config& config);

/// Replaces `config.json` in the support folder atomically with `currentConfig`. Logs a
/// failure and leaves the old file as it was; never creates the support folder.
void writeConfig(const Platform& platform);

} // namespace tarvel::SupportFiles

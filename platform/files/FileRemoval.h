#pragma once

#include "platform/FileIO.h"

#include <QString>
#include <optional>

namespace tarvel {

/// Removes a file, a symbolic link or a whole folder. A symbolic link is removed itself,
/// never followed, at any depth, so nothing outside the folder is touched. Stops at the
/// first failure and returns its description (what is already gone stays gone).
std::optional<QString> removeItem(const QString& path);

/// Whether anything (a dangling symbolic link included) is at `path`.
bool itemExists(const QString& path);

/// Why this user cannot move `path` away from its folder (the description of the refusal),
/// or nothing when they can.
std::optional<QString> whyNotMovable(const QString& path);

/// Moves a file, link or folder to the freedesktop Trash of its file system: the home
/// Trash (`$XDG_DATA_HOME/Trash`) for the home's, else one at the top of the other file
/// system, as the Trash's rules say. `resultingPath` receives its place in the Trash.
/// Returns the failure, and then nothing has moved and no info file is left.
std::optional<FileError> moveToTrash(const QString& path, QString* resultingPath = nullptr);

} // namespace tarvel

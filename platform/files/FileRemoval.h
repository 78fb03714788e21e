#pragma once

#include <QString>
#include <optional>

namespace tarvel {

/// Removes a file, a symbolic link or a whole folder. A symbolic link is removed itself,
/// never followed, at any depth, so nothing outside the folder is touched. Stops at the
/// first failure and returns its description (what is already gone stays gone).
std::optional<QString> removeItem(const QString& path);

/// Whether anything (a dangling symbolic link included) is at `path`.
bool itemExists(const QString& path);

/// Moves a file or folder to the user's freedesktop Trash (`$XDG_DATA_HOME/Trash`):
/// into `files/` under a name not yet taken there, with `info/<name>.trashinfo` naming
/// where it came from and when. `resultingPath` receives its place in the Trash. Returns
/// a description on failure, and then nothing has moved and no info file is left.
std::optional<QString> moveToTrash(const QString& path, QString* resultingPath = nullptr);

} // namespace tarvel

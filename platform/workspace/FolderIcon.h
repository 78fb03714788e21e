#pragma once

#include "platform/FileIO.h"

#include <QString>
#include <optional>

namespace tarvel {

// A folder's custom icon, the way Linux file managers read it: a `.directory` desktop entry
// inside the folder whose `Icon` names the image.

/// Whether the folder carries a custom icon: the `Icon\r` file of a macOS folder icon, or a
/// `.directory` entry.
bool hasCustomFolderIcon(const QString& folder);

/// Makes the image at `iconPath` the folder's icon.
std::optional<FileError> setFolderIcon(const QString& folder, const QString& iconPath);

/// Takes back an icon that `setFolderIcon` set: the `.directory` entry goes only while it is
/// still exactly what `setFolderIcon` writes, so an entry edited since is kept.
void removeFolderIcon(const QString& folder);

/// The text of the `.directory` entry for `iconPath`.
QByteArray folderIconEntry(const QString& iconPath);

} // namespace tarvel

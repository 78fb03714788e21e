#pragma once

#include "platform/FileIO.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarvel {

// A folder's custom icon, the way Linux file managers read it: a `.directory` desktop entry
// inside the folder whose `Icon` names the image. The image is a copy inside the folder, so
// that it moves with the folder and does not depend on where the program that set it lives.

/// The copy of the image inside the folder.
QString folderIconCopyPath(const QString& folder);

/// Whether the folder carries a custom icon: the `Icon\r` file of a macOS folder icon, or a
/// `.directory` entry that names an icon. View settings alone that a file manager keeps
/// there are no icon.
bool hasCustomFolderIcon(const QString& folder);

/// Makes `image` the folder's icon: copies it into the folder and names the copy in the
/// `.directory` entry, keeping whatever else the entry holds.
std::optional<FileError> setFolderIcon(const QString& folder, const QByteArray& image);

/// Takes back an icon that `setFolderIcon` set: its line leaves the `.directory` entry (the
/// entry goes when nothing else is left in it) and the copy is removed. Lines that others
/// added to the entry stay.
void removeFolderIcon(const QString& folder);

/// `entry` with the `Icon` of its `[Desktop Entry]` group set to `iconPath`; the group is
/// added when missing, and every other line stays as it is.
QByteArray entryWithIcon(const QByteArray& entry, const QString& iconPath);
/// `entry` without the `Icon` line that names `iconPath`, and without its `[Desktop Entry]`
/// group when that leaves the group empty. Everything else stays as it is.
QByteArray entryWithoutIcon(const QByteArray& entry, const QString& iconPath);

} // namespace tarvel

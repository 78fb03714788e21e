#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tarvel {

/// Where dpkg keeps the list of files each installed package owns (`PACKAGE.list`).
inline const QString dpkgInfoFolder = QStringLiteral("/var/lib/dpkg/info");

/// One of `paths` that an installed package owns, and that package.
struct PackagedFile
{
    QString path;
    QString package;
    bool operator==(const PackagedFile&) const = default;
};

/// The first of `paths` (absolute) that a package installed by dpkg lists among its files,
/// by the packages' file lists in `infoFolder`; none when no package owns any of them, or
/// there is no such folder (no dpkg). A path names the same file when its folder is reached
/// through a link, as `/bin` is `/usr/bin`.
std::optional<PackagedFile> packagedFile(const QStringList& paths,
                                         const QString& infoFolder = dpkgInfoFolder);

} // namespace tarvel

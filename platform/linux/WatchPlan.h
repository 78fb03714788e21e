#pragma once

#include "platform/linux/AppInstalls.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tarvel {

/// The target of the symbolic link at `path`, as written in the link; nothing when `path`
/// is no link.
std::optional<QString> readLinkTarget(const QString& path);
using LinkReader = std::function<std::optional<QString>(const QString& path)>;

/// The symbolic links that resolving `path` goes through, links to links included, each
/// once. The walk is bounded: a loop of links ends it, as does a relative path's first
/// component (it never climbs above it).
QStringList linksOnTheWay(const QString& path, const LinkReader& linkTarget = readLinkTarget);

/// What arming needs to know of one application folder.
struct ApplicationFolder
{
    QString path;               ///< as the folders are named, absolute
    QStringList linksOnTheWay;  ///< see `linksOnTheWay`
    QString canonical;          ///< empty when it does not resolve (missing, a loop)
    QStringList linkedBundleFolders; ///< canonical folders the `*.app` links in it point into
};
ApplicationFolder lookAtFolder(const QString& path);

/// One path to watch and what about it matters.
struct WatchTarget
{
    enum class Kind {
        linkHolder, ///< holds a link on the way to an application folder: its entry `name`
                    ///< added or removed (the link re-pointed or replaced)
        arrival,    ///< the nearest folder that exists on the way to a missing path: its
                    ///< entry `name` added
        folder,     ///< an application folder, or one a linked install lies in: installs
                    ///< added or removed
        bundle,     ///< an install's bundle: gone
        executable, ///< an install's main executable: opened, closed, changed, gone
    };
    Kind kind;
    QString path;
    QString name; ///< `linkHolder` and `arrival` only
    bool operator==(const WatchTarget&) const = default;
};

/// The watch for the arrival of the missing `path`: on its nearest folder that exists.
WatchTarget arrivalTarget(const QString& path, const std::function<bool(const QString&)>& isFolder);

/// What to watch so that every launch of an install and every change of the folders and
/// installs is heard, in the order the watches are set, each folder once.
std::vector<WatchTarget> watchTargets(const std::vector<ApplicationFolder>& folders,
                                      const std::vector<AppInstall>& installs,
                                      const std::function<bool(const QString&)>& isFolder);

} // namespace tarvel

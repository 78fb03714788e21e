#include "WatchPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <unistd.h>

namespace tarvel {

namespace {

/// The folder that holds `path`; `path` itself at the top ("/", or a relative path's first
/// component).
QString holderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return path;
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

std::optional<QString> readLinkTarget(const QString& path)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    if (n <= 0 || n >= ssize_t(sizeof target))
        return std::nullopt;
    return QFile::decodeName(QByteArray(target, qsizetype(n)));
}

QStringList linksOnTheWay(const QString& path, const LinkReader& linkTarget)
{
    // As many links as the kernel follows before it gives up (ELOOP), and steps enough for
    // each of them to lead through a long path.
    constexpr qsizetype maxLinks = 40;
    constexpr int maxSteps = 40 * 256;
    QStringList links;
    QStringList pending{QDir::cleanPath(path)};
    int steps = 0;
    while (!pending.isEmpty() && links.size() < maxLinks) {
        for (QString step = pending.takeFirst(); steps < maxSteps; ++steps) {
            if (!links.contains(step)) {
                if (const std::optional<QString> to = linkTarget(step)) {
                    links.append(step);
                    const bool relative = !to->startsWith(u'/') && step.contains(u'/');
                    pending.append(QDir::cleanPath(relative ? holderOf(step) + u'/' + *to : *to));
                }
            }
            const QString holder = holderOf(step);
            if (holder == step)
                break;
            step = holder;
        }
    }
    return links;
}

ApplicationFolder lookAtFolder(const QString& path)
{
    ApplicationFolder folder{path, linksOnTheWay(path), QFileInfo(path).canonicalFilePath(), {}};
    if (folder.canonical.isEmpty())
        return folder;
    const QFileInfoList entries = QDir(folder.canonical)
                                      .entryInfoList({QStringLiteral("*.app")},
                                                     QDir::AllEntries | QDir::System |
                                                         QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink())
            continue;
        const QString target =
            QFileInfo(QFileInfo(entry.symLinkTarget()).path()).canonicalFilePath();
        if (!target.isEmpty() && !folder.linkedBundleFolders.contains(target))
            folder.linkedBundleFolders.append(target);
    }
    return folder;
}

WatchTarget arrivalTarget(const QString& path, const std::function<bool(const QString&)>& isFolder)
{
    QString missing = QDir::cleanPath(path);
    QString holder = holderOf(missing);
    while (holder != missing && holder != u'/' && !isFolder(holder)) {
        missing = holder;
        holder = holderOf(missing);
    }
    return {WatchTarget::Kind::arrival, holder, nameOf(missing)};
}

std::vector<WatchTarget> watchTargets(const std::vector<ApplicationFolder>& folders,
                                      const std::vector<AppInstall>& installs,
                                      const std::function<bool(const QString&)>& isFolder)
{
    std::vector<WatchTarget> targets;
    QStringList watchedFolders;
    const auto addFolder = [&watchedFolders](const QString& folder) {
        if (!folder.isEmpty() && !watchedFolders.contains(folder))
            watchedFolders.append(folder);
    };
    for (const ApplicationFolder& folder : folders) {
        // A link on the way to the folder is re-pointed or replaced without a word to the
        // folder it led to: watch the folder that holds the link for its name.
        for (const QString& link : folder.linksOnTheWay)
            targets.push_back({WatchTarget::Kind::linkHolder, holderOf(link), nameOf(link)});
        if (folder.canonical.isEmpty()) {
            targets.push_back(arrivalTarget(folder.path, isFolder));
            continue;
        }
        addFolder(folder.canonical);
        // A linked install is replaced where its bundle lies, and its link dangles
        // meanwhile: watch the folder the link points into.
        for (const QString& linked : folder.linkedBundleFolders)
            addFolder(linked);
    }
    for (const AppInstall& install : installs)
        addFolder(holderOf(install.bundle));
    for (const QString& folder : std::as_const(watchedFolders))
        targets.push_back({WatchTarget::Kind::folder, folder, {}});
    for (const AppInstall& install : installs) {
        targets.push_back({WatchTarget::Kind::bundle, install.bundle, {}});
        if (!install.executable.isEmpty())
            targets.push_back({WatchTarget::Kind::executable, install.executable, {}});
        else if (!install.expectedExecutable.isEmpty())
            targets.push_back(arrivalTarget(install.expectedExecutable, isFolder)); // still being copied in, perhaps
    }
    return targets;
}

} // namespace tarvel

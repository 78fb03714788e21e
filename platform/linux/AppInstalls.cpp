/*
 * Finds the application bundles in a list of folders, compares two such scans, and tells an
 * application's own process from its helpers. A scan resolves each bundle to its canonical path,
 * which then serves as its identity, both for dropping duplicates and for pairing installs between
 * scans. The inodes stored beside the paths reveal a bundle or executable replaced under an
 * unchanged path. Nothing is kept between calls, so the earlier scan has to be passed back in.
 */
#include "AppInstalls.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <algorithm>
#include <sys/stat.h>

namespace tarvel {

namespace {

// Follows links. 0 stands for a path that cannot be read, so two failed reads compare equal.
unsigned long long inodeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Compares text only, so both paths must be canonical and `folder` must have no trailing slash.
// The slash check keeps `/a/X.app2/run` from counting as inside `/a/X.app`.
bool isInside(const QString& path, const QString& folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == u'/';
}

bool marksAHelper(const QStringList& arguments)
{
    // Skips the program's own name; the `min` keeps the start within an empty list.
    return std::any_of(arguments.begin() + std::min<qsizetype>(1, arguments.size()),
                       arguments.end(),
                       [](const QString& a) { return a.startsWith(QStringLiteral("--type=")); });
}

} // namespace

std::vector<AppInstall> findInstalls(const QStringList& applicationFolders)
{
    std::vector<AppInstall> installs;
    for (const QString& folder : applicationFolders) {
        const QDir dir(folder);
        const QStringList names =
            dir.entryList({QStringLiteral("*.app")},
                          QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QString& name : names) {
            AppInstall install;
            install.bundle = QFileInfo(dir.absoluteFilePath(name)).canonicalFilePath();
            if (install.bundle.isEmpty() ||
                std::any_of(installs.begin(), installs.end(),
                            [&](const auto& i) { return i.bundle == install.bundle; }))
                continue;
            const auto info =
                readPropertyListDictionary(install.bundle + QStringLiteral("/Contents/Info.plist"));
            const QVariant id =
                info ? info->value(QStringLiteral("CFBundleIdentifier")) : QVariant();
            // An install without a readable identifier is still listed, with an empty one.
            if (id.typeId() == QMetaType::QString)
                install.bundleID = id.toString();
            const QVariant executable =
                info ? info->value(QStringLiteral("CFBundleExecutable")) : QVariant();
            if (executable.typeId() == QMetaType::QString &&
                isPlainExecutableName(executable.toString())) {
                install.expectedExecutable =
                    install.bundle + QStringLiteral("/Contents/MacOS/") + executable.toString();
                // Empty when the file is missing; its inode then stays 0, and the file's later
                // appearance counts as a change.
                install.executable = QFileInfo(install.expectedExecutable).canonicalFilePath();
            }
            install.bundleInode = inodeOf(install.bundle);
            if (!install.executable.isEmpty())
                install.executableInode = inodeOf(install.executable);
            installs.push_back(std::move(install));
        }
    }
    return installs;
}

QStringList changedInstalls(const std::vector<AppInstall>& before,
                            const std::vector<AppInstall>& after)
{
    const auto sameBundle = [](const AppInstall& install) {
        return [&install](const AppInstall& i) { return i.bundle == install.bundle; };
    };
    QStringList changed;
    for (const AppInstall& install : after) {
        const auto old = std::find_if(before.begin(), before.end(), sameBundle(install));
        // Compares every field: an inode going from 41 to 57 at the same path is enough.
        if (old == before.end() || !(*old == install))
            changed.append(install.bundleID);
    }
    // An install that went, or whose bundle now names another application.
    for (const AppInstall& install : before) {
        // If a bundle's identifier went from `a` to `b`, the loop above added `b` and this one
        // adds `a`.
        if (std::none_of(after.begin(), after.end(), [&install](const AppInstall& i) {
                return i.bundle == install.bundle && i.bundleID == install.bundleID;
            }))
            changed.append(install.bundleID);
    }
    // A bundle moved between two folders is added by both loops.
    changed.removeDuplicates();
    return changed;
}

bool isPlainExecutableName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QStringLiteral("..")) &&
           !name.contains(QChar(u'\0'));
}

bool isApplicationProcess(const QString& bundle, const ProcessLineage& lineage)
{
    if (marksAHelper(lineage.arguments))
        return false;
    // A parent that cannot be read counts as an outsider, which makes the process the application.
    const bool parentIsPartOfTheApp = lineage.parentExecutable &&
                                      isInside(*lineage.parentExecutable, bundle) &&
                                      !marksAHelper(lineage.parentArguments);
    return !parentIsPartOfTheApp;
}

} // namespace tarvel

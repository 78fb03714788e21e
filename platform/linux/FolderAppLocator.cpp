/*
 * Looks for an application by identifier on disk, with no cache of results. urlForApplication
 * walks the given folders, and bundleIdentifierOf reads each candidate's Info.plist until one
 * matches. The one thing that changes between calls is the set of bundles already logged as
 * refused.
 */
#include "FolderAppLocator.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QDir>

namespace tarvel {

FolderAppLocator::FolderAppLocator(QStringList folders) : m_folders(std::move(folders)) {}

QStringList FolderAppLocator::standardFolders()
{
    return {QDir::homePath() + QStringLiteral("/Applications"), QStringLiteral("/Applications"),
            QStringLiteral("/opt")};
}

std::optional<QString> FolderAppLocator::bundleIdentifierOf(const QString& bundlePath) const
{
    QString whyNot;
    const auto info =
        readPropertyListDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"), &whyNot);
    if (!info) {
        // Looked at every minute: say it once per bundle.
        if (!whyNot.isEmpty() && !m_refused.contains(bundlePath)) {
            m_refused.insert(bundlePath);
            log(QStringLiteral("Skipping %1: %2").arg(bundlePath, whyNot));
        }
        return std::nullopt;
    }
    const QVariant id = info->value(QStringLiteral("CFBundleIdentifier"));
    // A value of another type, a number say, counts as no identifier instead of being turned into
    // text.
    if (id.typeId() != QMetaType::QString)
        return std::nullopt;
    return id.toString();
}

std::optional<QString> FolderAppLocator::urlForApplication(const QString& bundleID) const
{
    for (const QString& folder : m_folders) {
        const QDir dir(folder);
        const QStringList names = dir.entryList({QStringLiteral("*.app")},
                                                QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                QDir::Name);
        for (const QString& name : names) {
            const QString path = dir.absoluteFilePath(name);
            // An empty optional equals no string, so a bundle without a readable identifier is
            // passed over, even when bundleID is empty.
            if (bundleIdentifierOf(path) == bundleID)
                return path;
        }
    }
    return std::nullopt;
}

} // namespace tarvel

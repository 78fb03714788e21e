#pragma once

#include "platform/AppLocator.h"

#include <QSet>
#include <QStringList>

namespace tarvel {

/// Finds applications among the top-level `*.app` folders of a list of folders, searched in
/// order and by sorted name; the first bundle whose `Contents/Info.plist` names the
/// identifier wins.
class FolderAppLocator final : public AppLocator {
public:
    explicit FolderAppLocator(QStringList folders);
    /// `~/Applications`, `/Applications`, `/opt`.
    static QStringList standardFolders();

    std::optional<QString> urlForApplication(const QString& bundleID) const override;
    /// The identifier of the bundle that contains `path`, if any of ours does.
    std::optional<QString> bundleIdentifierOf(const QString& bundlePath) const;

private:
    QStringList m_folders;
    mutable QSet<QString> m_refused; ///< bundles whose refused Info.plist was logged
};

} // namespace tarvel

#pragma once

#include "platform/MainBundle.h"

namespace tarvel {

/// Tarvel as installed (`<prefix>/bin/tarvel` with `<prefix>/share/tarvel`) or as built
/// (`build/bin/tarvel` with `build/share/tarvel`, a link to the sources' `resources`).
class LinuxMainBundle final : public MainBundle
{
public:
    /// `executablePath` is the running program's absolute path.
    explicit LinuxMainBundle(const QString& executablePath);

    std::optional<QString> bundleIdentifier() const override;
    QString resourceDirectory() const override { return m_resources; }
    QString bundleLocation() const override { return m_location; }
    /// The files that the install rules put under the prefix.
    QStringList installedItems() const override;
    bool isBuildTree() const override { return m_buildTree; }
    QVariantMap infoDictionary() const override { return m_info; }

private:
    QString m_resources;
    QString m_location;
    QString m_prefix;
    QVariantMap m_info;
    bool m_buildTree = false;
};

} // namespace tarvel

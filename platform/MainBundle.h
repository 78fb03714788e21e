#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace tarvel {

/// Tarvel's own application bundle: its identity, its resources and its information
/// dictionary (`Info.plist` among the resources).
class MainBundle
{
public:
    virtual ~MainBundle() = default;

    virtual std::optional<QString> bundleIdentifier() const = 0;
    /// The folder that holds the resources; it may be missing.
    virtual QString resourceDirectory() const = 0;
    /// The installed program itself.
    virtual QString bundleLocation() const = 0;
    /// The program and everything installed with it: what uninstall moves to the Trash.
    virtual QStringList installedItems() const { return {bundleLocation()}; }
    /// Whether the program runs from the build tree it was built in rather than from an
    /// installed copy.
    virtual bool isBuildTree() const { return false; }
    virtual QVariantMap infoDictionary() const = 0;

    /// The path of `subdirectory/name.extension` among the resources, when it exists.
    std::optional<QString> resourcePath(const QString& name, const QString& extension,
                                        const QString& subdirectory = {}) const;
    /// A text entry of the information dictionary; absent when missing or not text.
    std::optional<QString> infoString(const QString& key) const;
};

} // namespace tarvel

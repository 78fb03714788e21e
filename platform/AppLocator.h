#pragma once

#include <QString>
#include <optional>

namespace tarvel {

/// Finds an installed application by its bundle identifier.
class AppLocator {
public:
    virtual ~AppLocator() = default;
    /// The application bundle directory, when one is installed.
    virtual std::optional<QString> urlForApplication(const QString& bundleID) const = 0;
};

} // namespace tarvel

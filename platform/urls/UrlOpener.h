#pragma once

#include <QString>
#include <QStringList>

namespace tarvel {

/// The system settings page where the user lets Tarvel change other applications.
inline const QString appManagementSettingsURL =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AppBundles");

/// Opens addresses with the desktop.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    /// Opens `address`. `subjects` are the files the address is about (for the App
    /// Management page, the installs that need the permission); a platform without such a
    /// page shows them instead. False when something could not be opened; the opener has
    /// logged why.
    virtual bool openURL(const QString& address, const QStringList& subjects = {}) = 0;
};

} // namespace tarvel

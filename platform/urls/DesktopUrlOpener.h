#pragma once

#include "platform/urls/UrlOpener.h"

namespace tarvel {

/// Addresses opened with `QDesktopServices`. The App Management page exists only on macOS;
/// here the folders of the installs that need the permission are opened instead, since
/// their file permissions are what the user has to change.
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool openURL(const QString& address, const QStringList& subjects = {}) override;
};

} // namespace tarvel

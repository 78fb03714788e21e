#pragma once

#include "platform/Platform.h"

#include <QString>

namespace tarvel {

/// "launchAtLoginDefaultApplied": true once the first launch has turned launch at login on.
inline const QString launchAtLoginDefaultAppliedKey = QStringLiteral("launchAtLoginDefaultApplied");

/// Turns starting Tarvel at login on or off. Failures are logged; when the system holds
/// the item for the user's approval, its login-items settings are opened.
void setLaunchAtLogin(const Platform& platform, bool enabled);

/// On the first launch ever (or after the settings were deleted), turns launch at login
/// on; after that only the user changes it.
void applyLaunchAtLoginDefault(const Platform& platform);

/// Whether Tarvel starts at login now, as the system reports it.
bool isLaunchAtLoginEnabled(const Platform& platform);

} // namespace tarvel

#include "LaunchAtLogin.h"

#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/loginitem/LoginItemService.h"

namespace tarvel {

void setLaunchAtLogin(const Platform& platform, bool enabled)
{
    LoginItemService& items = *platform.loginItems;
    if (enabled) {
        if (auto error = items.registerItem())
            log(QStringLiteral("Launch at Login ") + QStringLiteral("on") +
                QStringLiteral(" failed: ") + *error);
        // Also after an error: the system may hold the item for approval all the same.
        if (items.status() == LoginItemService::Status::requiresApproval)
            items.openLoginItemsSettings();
        return;
    }
    if (auto error = items.unregisterItem())
        log(QStringLiteral("Launch at Login ") + QStringLiteral("off") +
            QStringLiteral(" failed: ") + *error);
}

void applyLaunchAtLoginDefault(const Platform& platform)
{
    if (platform.settings->boolValue(launchAtLoginDefaultAppliedKey, false))
        return;
    // Marked first, so that a registration that fails is not retried at every launch.
    platform.settings->setBool(launchAtLoginDefaultAppliedKey, true);
    setLaunchAtLogin(platform, true);
}

bool isLaunchAtLoginEnabled(const Platform& platform)
{
    return platform.loginItems->status() == LoginItemService::Status::enabled;
}

} // namespace tarvel

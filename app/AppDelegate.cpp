#include "AppDelegate.h"

#include "app/LaunchAtLogin.h"
#include "app/MenuServicesForApp.h"
#include "app/Updater.h"
#include "bridge/QobuzBridge.h"
#include "media/BridgePlayback.h"
#include "media/MediaKeys.h"
#include "onboarding/Onboarding.h"
#include "patcher/Patcher.h"
#include "platform/Clock.h"
#include "support/SupportFiles.h"
#include "ui/StatusItemController.h"

#include <QPointer>

namespace tarvel {

AppDelegate::AppDelegate(const Platform& platform) : m_platform(platform) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // First, so that the loader and the sockets folder exist before anything looks for them.
    SupportFiles::install(m_platform);
    patcher = std::make_unique<Patcher>(m_platform);
    bridge = std::make_unique<QobuzBridge>(m_platform);
    updater = std::make_unique<Updater>(m_platform);
    statusItemController = std::make_unique<StatusItemController>(
        *bridge, *patcher, menuServices(*updater, *patcher, *bridge, m_platform), m_platform);
    mediaKeys = std::make_unique<MediaKeys>(m_platform, std::make_unique<BridgePlayback>(*bridge));

    applyLaunchAtLoginDefault(m_platform);
    // The exported menu was filled before the default was applied.
    statusItemController->refreshMenu();
    onboarding = std::make_unique<Onboarding>(
        *patcher, m_platform, [p = patcher.get()](const QobuzApp& app) { p->restart(app); });
    // After start-up has returned, so that the alerts come once the tray is up and the
    // first patch results are known.
    QPointer<Onboarding> weak(onboarding.get());
    m_platform.clock->runSoon([weak] {
        if (weak)
            weak->start();
    });
}

} // namespace tarvel

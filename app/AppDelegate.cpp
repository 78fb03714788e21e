#include "AppDelegate.h"

#include "bridge/QobuzBridge.h"
#include "patcher/Patcher.h"

namespace tarvel {

AppDelegate::AppDelegate(const Platform& platform) : m_platform(platform) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    patcher = std::make_unique<Patcher>(m_platform);
    bridge = std::make_unique<QobuzBridge>(m_platform);
}

} // namespace tarvel

#include "AppDelegate.h"

#include "app/Updater.h"
#include "patcher/Patcher.h"

namespace tarvel {

AppDelegate::AppDelegate(const Platform& platform) : m_platform(platform) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    patcher = std::make_unique<Patcher>(m_platform);
    updater = std::make_unique<Updater>(m_platform);
}

} // namespace tarvel

#include "AppDelegate.h"

#include "app/Updater.h"
#include "patcher/Patcher.h"
#include "support/SupportFiles.h"

namespace tarvel {

AppDelegate::AppDelegate(const Platform& platform) : m_platform(platform) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // First, so that the loader and the sockets folder exist before anything looks for them.
    SupportFiles::install(m_platform);
    patcher = std::make_unique<Patcher>(m_platform);
    updater = std::make_unique<Updater>(m_platform);
}

} // namespace tarvel

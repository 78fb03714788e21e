#include "LinuxPlatform.h"

#include "platform/NotificationCenter.h"
#include "platform/alerts/QtAlerts.h"
#include "platform/linux/FolderAppLocator.h"
#include "platform/linux/LinuxMainBundle.h"
#include "platform/linux/ProcRunningApps.h"
#include "platform/loginitem/XdgAutostartItem.h"
#include "platform/workspace/ProcWorkspace.h"
#include "platform/qt/JsonFileSettings.h"
#include "platform/qt/QtClock.h"
#include "platform/urls/DesktopUrlOpener.h"

#include <QStandardPaths>

namespace tarvel {

QString settingsPathFor(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + name +
           QStringLiteral(".json");
}

struct LinuxPlatform::Parts {
    explicit Parts(const QString& executablePath)
        : bundle(executablePath),
          settings(settingsPathFor(bundle.bundleIdentifier().value_or(QStringLiteral("tarvel")))),
          locator(FolderAppLocator::standardFolders()), running(locator),
          loginItems(bundle.bundleIdentifier().value_or(QStringLiteral("tarvel")), executablePath),
          workspace(clock, FolderAppLocator::standardFolders())
    {
    }
    QtClock clock;
    LinuxMainBundle bundle;
    JsonFileSettings settings;
    FolderAppLocator locator;
    ProcRunningApps running;
    QtAlerts alerts;
    DesktopUrlOpener urlOpener;
    XdgAutostartItem loginItems;
    ProcWorkspace workspace;
};

LinuxPlatform::LinuxPlatform(const QString& executablePath)
    : m_parts(std::make_unique<Parts>(executablePath))
{
    m_platform.clock = &m_parts->clock;
    m_platform.notifications = &NotificationCenter::defaultCenter();
    m_platform.settings = &m_parts->settings;
    m_platform.bundle = &m_parts->bundle;
    m_platform.appLocator = &m_parts->locator;
    m_platform.runningApps = &m_parts->running;
    m_platform.alerts = &m_parts->alerts;
    m_platform.urlOpener = &m_parts->urlOpener;
    m_platform.loginItems = &m_parts->loginItems;
    m_platform.workspace = &m_parts->workspace;
}

LinuxPlatform::~LinuxPlatform() = default;

} // namespace tarvel

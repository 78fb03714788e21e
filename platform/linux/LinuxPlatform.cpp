/*
 * Builds the Linux services and offers them through a table of plain pointers. The executable path
 * leads to the bundle, whose identifier names the settings file, the login item and the cover
 * folder. Parts owns the services on the heap, so the addresses in m_platform stay valid for as
 * long as this object lives. The notification center is the exception: it is the shared default
 * one and is not owned here.
 */
#include "LinuxPlatform.h"

#include "platform/NotificationCenter.h"
#include "platform/alerts/QtAlerts.h"
#include "platform/appearance/LinuxAppearance.h"
#include "platform/covers/CoverCache.h"
#include "platform/covers/CoverDownloader.h"
#include "platform/linux/FolderAppLocator.h"
#include "platform/linux/InotifyWatcher.h"
#include "platform/linux/LinuxExtendedAttributes.h"
#include "platform/linux/LinuxMainBundle.h"
#include "platform/loginitem/XdgAutostartItem.h"
#include "platform/mpris/MprisService.h"
#include "platform/qt/JsonFileSettings.h"
#include "platform/qt/QtClock.h"
#include "platform/urls/DesktopUrlOpener.h"
#include "platform/linux/ProcWorkspace.h"

#include <QDBusConnection>
#include <QStandardPaths>

namespace tarvel {

// The name "tarvel" gives ~/.config/tarvel.json where the configuration folder is the usual one.
QString settingsPathFor(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + name +
           QStringLiteral(".json");
}

// Members are built in the order they are declared and destroyed in reverse. So bundle must stay
// above the members that take its identifier, and coverCache above covers. Without an identifier,
// all three names fall back to "tarvel".
struct LinuxPlatform::Parts
{
    explicit Parts(const QString& executablePath)
        : bundle(executablePath),
          settings(settingsPathFor(bundle.bundleIdentifier().value_or(QStringLiteral("tarvel")))),
          locator(FolderAppLocator::standardFolders()),
          loginItems(bundle.bundleIdentifier().value_or(QStringLiteral("tarvel")), executablePath),
          workspace(clock, watcher, FolderAppLocator::standardFolders()),
          mpris(QDBusConnection::sessionBus()),
          coverCache(CoverCache::directoryFor(
              bundle.bundleIdentifier().value_or(QStringLiteral("tarvel")))),
          covers(coverCache), appearance(QDBusConnection::sessionBus())
    {
    }
    QtClock clock;
    InotifyWatcher watcher;
    LinuxMainBundle bundle;
    JsonFileSettings settings;
    FolderAppLocator locator;
    QtAlerts alerts;
    DesktopUrlOpener urlOpener;
    XdgAutostartItem loginItems;
    // Holds references to clock and watcher and drops its file watches when destroyed, so both
    // must be declared earlier to outlive it.
    ProcWorkspace workspace;
    MprisService mpris;
    CoverCache coverCache;
    CoverDownloader covers; // writes into coverCache's folder
    LinuxExtendedAttributes attributes;
    LinuxAppearance appearance;
};

LinuxPlatform::LinuxPlatform(const QString& executablePath)
    : m_parts(std::make_unique<Parts>(executablePath))
{
    m_platform.clock = &m_parts->clock;
    m_platform.fileWatcher = &m_parts->watcher;
    m_platform.notifications = &NotificationCenter::defaultCenter();
    m_platform.settings = &m_parts->settings;
    m_platform.bundle = &m_parts->bundle;
    m_platform.appLocator = &m_parts->locator;
    // The workspace knows the running apps already, without reading /proc again.
    m_platform.runningApps = &m_parts->workspace;
    m_platform.alerts = &m_parts->alerts;
    m_platform.urlOpener = &m_parts->urlOpener;
    m_platform.loginItems = &m_parts->loginItems;
    m_platform.workspace = &m_parts->workspace;
    m_platform.nowPlayingCenter = &m_parts->mpris;
    m_platform.remoteCommands = &m_parts->mpris;
    m_platform.imageDownloader = &m_parts->covers;
    m_platform.artworkStore = &m_parts->coverCache;
    m_platform.attributes = &m_parts->attributes;
    m_platform.appearance = &m_parts->appearance;
}

// Defined here because unique_ptr can delete Parts only where the type is complete.
LinuxPlatform::~LinuxPlatform() = default;

} // namespace tarvel

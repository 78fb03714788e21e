/*
 * Joins a test's doubles into one Platform by address, so what a test changes in a public member
 * is what the code under test meets from then on. The running applications also serve as the
 * workspace, and the now-playing recorder also as the remote commands.
 */
#include "TestPlatform.h"

namespace tarvel::test {

QString resourcesFolder()
{
    // A copy where the tree lies out of reach of the user a test runs as (Unprivileged.h).
    return qEnvironmentVariableIsSet("TARVEL_TEST_RESOURCES")
               ? qEnvironmentVariable("TARVEL_TEST_RESOURCES")
               : QStringLiteral(TARVEL_SOURCE_DIR "/resources");
}

// The locator is built from home's path, so home must stay declared before it.
TestPlatform::TestPlatform() : locator({home.applications()})
{
    bundle.resources = resourcesFolder();
    bundle.location = home.path() + QStringLiteral("/Tarvel");
    m_platform.clock = &clock;
    m_platform.fileWatcher = &watcher;
    m_platform.notifications = &notifications;
    m_platform.settings = &settings;
    m_platform.bundle = &bundle;
    m_platform.appLocator = &locator;
    m_platform.runningApps = &running;
    m_platform.alerts = &alerts;
    m_platform.urlOpener = &urls;
    m_platform.loginItems = &loginItems;
    m_platform.workspace = &running;
    m_platform.nowPlayingCenter = &nowPlaying;
    m_platform.remoteCommands = &nowPlaying;
    m_platform.imageDownloader = &downloader;
    m_platform.artworkStore = &artworkStore;
    m_platform.attributes = &attributes;
    m_platform.appearance = &appearance;
}

TestPlatform::~TestPlatform() = default;

} // namespace tarvel::test

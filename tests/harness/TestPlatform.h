#pragma once

#include "Doubles.h"
#include "MediaDoubles.h"
#include "ScriptedAlerts.h"
#include "TempHome.h"
#include "platform/Platform.h"
#include "platform/appearance/Appearance.h"
#include "platform/linux/FolderAppLocator.h"
#include "platform/linux/InotifyWatcher.h"

namespace tarvel::test {

/// A platform for one test: a fresh home, the manual clock, real file watching, settings in memory, a bundle
/// whose resources are the project's own, installs looked up in the home's Applications
/// folder only, running applications as the test declares them, and media services that
/// record what they are given.
class TestPlatform {
public:
    TestPlatform();
    ~TestPlatform();

    const Platform& platform() const { return m_platform; }

    TempHome home;
    ManualClock clock;
    InotifyWatcher watcher;
    NotificationCenter notifications;
    MemorySettings settings;
    FakeBundle bundle;
    FolderAppLocator locator;
    FakeRunningApps running;
    ScriptedAlerts alerts;
    RecordingUrlOpener urls;
    FakeLoginItems loginItems;
    RecordingNowPlayingCenter nowPlaying;
    FakeImageDownloader downloader;
    FakeArtworkStore artworkStore;
    FailableAttributes attributes;
    FixedAppearance appearance;

private:
    Platform m_platform;
};

/// The project's resources folder.
QString resourcesFolder();

} // namespace tarvel::test

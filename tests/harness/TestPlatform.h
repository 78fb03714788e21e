#pragma once

#include "Doubles.h"
#include "ScriptedAlerts.h"
#include "TempHome.h"
#include "platform/Platform.h"
#include "platform/linux/FolderAppLocator.h"

namespace tarvel::test {

/// A platform for one test: a fresh home, the manual clock, settings in memory, a bundle
/// whose resources are the project's own, installs looked up in the home's Applications
/// folder only, and running applications as the test declares them.
class TestPlatform {
public:
    TestPlatform();
    ~TestPlatform();

    const Platform& platform() const { return m_platform; }

    TempHome home;
    ManualClock clock;
    NotificationCenter notifications;
    MemorySettings settings;
    FakeBundle bundle;
    FolderAppLocator locator;
    FakeRunningApps running;
    ScriptedAlerts alerts;
    RecordingUrlOpener urls;
    FakeLoginItems loginItems;

private:
    Platform m_platform;
};

/// The project's resources folder.
QString resourcesFolder();

} // namespace tarvel::test

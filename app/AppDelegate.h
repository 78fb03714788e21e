#pragma once

#include "platform/Platform.h"

#include <memory>

namespace tarvel {

class MediaKeys;
class Onboarding;
class Patcher;
class QobuzBridge;
class StatusItemController;
class Updater;

/// Creates the long-lived objects in their fixed order and owns them for the life of the
/// process.
class AppDelegate {
public:
    explicit AppDelegate(const Platform& platform);
    ~AppDelegate();

    /// The start-up sequence; runs once the event loop has started.
    void applicationDidFinishLaunching();

    std::unique_ptr<Patcher> patcher;
    std::unique_ptr<QobuzBridge> bridge;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<StatusItemController> statusItemController;
    std::unique_ptr<MediaKeys> mediaKeys;
    std::unique_ptr<Onboarding> onboarding;

private:
    const Platform& m_platform;
};

} // namespace tarvel

#pragma once

#include "platform/Platform.h"

#include <memory>

namespace tarvel {

class Patcher;
class QobuzBridge;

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

private:
    const Platform& m_platform;
};

} // namespace tarvel

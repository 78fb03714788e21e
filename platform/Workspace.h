#pragma once

#include "platform/RunningApps.h"

#include <QString>
#include <functional>

namespace tarvel {

/// A launch or a quit of an application, or a change of an install. `app.bundleID` is empty
/// when the application has no bundle identifier.
struct AppEvent {
    /// `installChanged`: an install appeared, was replaced (an update) or went; `app.pid`
    /// is 0 then.
    enum class Kind { launched, terminated, installChanged };
    Kind kind = Kind::launched;
    RunningApp app;
};

/// Launching, quitting and watching applications.
class Workspace {
public:
    using Observer = std::function<void(const AppEvent&)>;
    using Token = unsigned long long;

    virtual ~Workspace() = default;

    /// Calls `observer` on the main thread for every event of `kind`, until removed.
    virtual Token addObserver(AppEvent::Kind kind, Observer observer) = 0;
    virtual void removeObserver(Token token) = 0;

    /// Asks the application to quit; it may delay or refuse.
    virtual void terminate(const RunningApp& app) = 0;
    /// Ends the application at once.
    virtual void forceTerminate(const RunningApp& app) = 0;
    /// Brings the application's window to the front where the desktop allows it.
    virtual void activate(const RunningApp& app) = 0;
    /// Launches the application bundle at `bundlePath`; the outcome is not reported. A
    /// non-empty `activationToken` (the desktop's permission to bring a window forward, from
    /// the user's click) goes into the new process's environment as XDG_ACTIVATION_TOKEN.
    virtual void openApplication(const QString& bundlePath, const QString& activationToken) = 0;
};

} // namespace tarvel

#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <sys/types.h>

class QSocketNotifier;

namespace tarvel {

/// Starts the application bundle at `bundlePath`: its `Contents/MacOS/<CFBundleExecutable>`,
/// run directly with no arguments, in a session of its own, with nothing of Tarvel's but
/// the environment. A non-empty `activationToken` goes with it as XDG_ACTIVATION_TOKEN, and
/// only that one. The process id, or 0 when it could not be started (logged).
pid_t spawnApplication(const QString& bundlePath, const QString& activationToken);

/// The processes Tarvel started, reaped as they end, so that no zombie is left. If Tarvel
/// ends first, they carry on.
class LaunchedChildren
{
public:
    LaunchedChildren();
    ~LaunchedChildren();
    LaunchedChildren(const LaunchedChildren&) = delete;
    LaunchedChildren& operator=(const LaunchedChildren&) = delete;

    void adopt(pid_t pid);
    /// Started and not yet reaped.
    int count() const { return int(m_children.size()); }

private:
    void reap(int pidfd);

    QObject m_context;
    std::map<int, std::unique_ptr<QSocketNotifier>> m_children; // by pidfd
};

/// Ends the watch of a descriptor from inside its notifier's own signal: the notifier goes
/// once that returns, and the descriptor only with it. Closed earlier, its number could be
/// handed to a new descriptor while the old notifier still claims it.
void retireNotifier(std::unique_ptr<QSocketNotifier> notifier, int fd);

} // namespace tarvel

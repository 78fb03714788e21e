#pragma once

#include "platform/RunningApps.h"

namespace tarvel {

class AppLocator;

/// Running applications read from /proc: a process belongs to an application when its
/// executable lies inside that application's bundle.
class ProcRunningApps final : public RunningApps {
public:
    explicit ProcRunningApps(const AppLocator& locator);
    QList<RunningApp> runningApplications(const QString& bundleID) const override;

private:
    const AppLocator& m_locator;
};

/// The processes whose executable lies inside `bundlePath`, first started first.
QList<pid_t> processesInsideBundle(const QString& bundlePath);

} // namespace tarvel

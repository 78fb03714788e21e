#pragma once

#include <QList>
#include <QString>
#include <sys/types.h>

namespace tarvel {

/// One running instance of an application.
struct RunningApp {
    pid_t pid = 0;
    QString bundleID;
    bool operator==(const RunningApp&) const = default;
};

/// The applications running now.
class RunningApps {
public:
    virtual ~RunningApps() = default;
    /// The running instances of the application with this identifier, first started first.
    virtual QList<RunningApp> runningApplications(const QString& bundleID) const = 0;
};

} // namespace tarvel

#pragma once

#include "platform/RunningApps.h"

namespace tarvel {

/// The processes whose executable lies inside `bundlePath`, first started first.
QList<pid_t> processesInsideBundle(const QString& bundlePath);

} // namespace tarvel

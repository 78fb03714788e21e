#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace tarvel {

/// Takes the per-user lock that keeps a second Tarvel from running. Returns false when
/// another process holds it. The lock lasts until the process exits.
bool acquireSingleInstanceLock(const QString& name);

/// Calls `onSignal` on the main thread when SIGTERM or SIGINT arrives.
void handleTerminationSignals(std::function<void()> onSignal);

} // namespace tarvel

#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace tarvel {

/// Takes the lock that keeps a second Tarvel of the same user and home folder from running.
/// Returns false when another process of this user holds it. The lock lasts until the
/// process exits.
bool acquireSingleInstanceLock(const QString& name);

/// The lock's abstract socket name: `name`, the user id and a digest of the canonical home
/// folder, so that a user's Tarvels meet whatever their XDG_RUNTIME_DIR.
QByteArray singleInstanceLockName(const QString& name);

/// Calls `onSignal` on the main thread when SIGTERM or SIGINT arrives. If the process is
/// still there `grace` later (the event loop busy, or the quit stuck), it ends as the
/// signal ends a process that does not handle it.
void handleTerminationSignals(std::function<void()> onSignal,
                              std::chrono::milliseconds grace = std::chrono::milliseconds(500));

} // namespace tarvel

#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <sys/types.h>

namespace tarvel::test {

/// Children of this process that have ended but were not reaped.
int zombieChildren();
/// Open descriptors of this process.
int openDescriptors();
/// Whether the process exists and has not ended (a zombie has ended).
bool isAlive(pid_t pid);
/// Whether the process ignores the signal (its SigIgn mask in /proc/PID/status).
bool ignoresSignal(pid_t pid, int signalNumber);
/// Whether the process has a handler for the signal (its SigCgt mask).
bool catchesSignal(pid_t pid, int signalNumber);
/// Kills every process running from inside `bundlePath`.
void killInstances(const QString& bundlePath);
/// Handles events in small steps until `condition` holds; false after `timeout`. Faster
/// than QTRY_*, whose 50 ms steps add up over hundreds of processes.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace tarvel::test

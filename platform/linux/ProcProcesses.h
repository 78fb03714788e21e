#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <climits>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace tarvel {

/// What /proc tells of the processes: the one reader of it for the workspace, its tests and
/// its benchmarks.

/// The process ids listed in /proc, sorted.
std::vector<int> listProcesses();

/// The executable of a process, without the mark the kernel adds to one replaced or removed
/// since the process started.
std::optional<QString> executableOf(int pid);

struct ProcessStat
{
    int parent = 0;
    unsigned long long startTime = ULLONG_MAX; // clock ticks since boot
};
std::optional<ProcessStat> statOf(int pid);

/// The arguments a process was started with, its program's name first; empty when they
/// cannot be read.
QStringList argumentsOf(int pid);

/// Now, in the clock ticks since boot that /proc gives start times in.
unsigned long long bootTicksNow();

/// The processes whose executable lies inside `bundlePath` (helpers too), first started first.
QList<pid_t> processesInsideBundle(const QString& bundlePath);

/// Process descriptors: a handle that stays with one process even once its id is reused.
int pidfdOpen(int pid);
int pidfdSendSignal(int pidfd, int signalNumber);
/// Whether the process of the descriptor has ended.
bool hasEnded(int pidfd);

} // namespace tarvel

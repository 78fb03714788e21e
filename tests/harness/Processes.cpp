/*
 * Answers questions about processes by reading /proc afresh at each call, and waits for
 * conditions. A process whose entry cannot be opened, perhaps because it has just ended, counts as
 * a no: not alive, no zombie, signal not in the mask. waitUntil() stands apart and needs the
 * application object, whose events it handles.
 */
#include "Processes.h"

#include "platform/linux/ProcProcesses.h"

#include <QDir>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <csignal>
#include <unistd.h>

namespace tarvel::test {

namespace {

/// State letter and parent of a process, from /proc/PID/stat.
bool statOf(pid_t pid, char& state, pid_t& parent)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program's name stands in parentheses and may hold spaces or parentheses itself, so
    // fields count from the last one: "7 (a) b) S 1" leaves "S 1", state S and parent 1.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || line.size() < close + 4)
        return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    const QByteArray first = fields.value(0);
    state = first.isEmpty() ? char(0) : first.at(0);
    parent = pid_t(fields.value(1).toInt());
    return true;
}

} // namespace

int zombieChildren()
{
    int count = 0;
    const pid_t self = ::getpid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const pid_t pid = pid_t(entry.toInt(&ok));
        char state = 0;
        pid_t parent = 0;
        if (ok && statOf(pid, state, parent) && parent == self && state == 'Z')
            ++count;
    }
    return count;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

bool isAlive(pid_t pid)
{
    char state = 0;
    pid_t parent = 0;
    return statOf(pid, state, parent) && state != 'Z' && state != 'X';
}

namespace {

bool signalMaskHas(pid_t pid, const QByteArray& field, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            const qulonglong mask = line.mid(field.size()).trimmed().toULongLong(nullptr, 16);
            // Signal n has bit n - 1: for SIGTERM, 15, a mask of 4000 (hexadecimal) shifted right
            // by 14 gives 1.
            return (mask >> (signalNumber - 1)) & 1;
        }
    }
    return false;
}

} // namespace

bool ignoresSignal(pid_t pid, int signalNumber)
{
    return signalMaskHas(pid, "SigIgn:", signalNumber);
}

bool catchesSignal(pid_t pid, int signalNumber)
{
    return signalMaskHas(pid, "SigCgt:", signalNumber);
}

void killInstances(const QString& bundlePath)
{
    for (pid_t pid : processesInsideBundle(bundlePath))
        ::kill(pid, SIGKILL);
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of zero.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents() leaves out deferred deletions; without this line objects given to
        // deleteLater() could outlive the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ::usleep(200);
    }
    return true;
}

} // namespace tarvel::test

/*
 * Reads process facts straight from /proc and wraps the pidfd system calls. Nothing is kept
 * between calls: listProcesses gives the ids, and the other readers take one id each. A process
 * may end between two such calls, so a failed read is an ordinary result, given as an empty value.
 * Ids can be reused as well, which is why a pidfd is the handle to keep for a longer time.
 */
#include "ProcProcesses.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvel {

namespace {

/// A small file of /proc, whole; empty when it cannot be read.
QByteArray readProcFile(int pid, const char* name)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/%s", pid, name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray contents;
    char buffer[4096];
    // A command line is at most a page or so in practice; enough of it is read to see every
    // argument that matters, and no more.
    while (contents.size() < 64 * 1024) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        contents.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return contents;
}

} // namespace

std::vector<int> listProcesses()
{
    std::vector<int> pids;
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return pids;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        long value = 0;
        // The bound is tested before each digit, so a long number stops the loop early. A name
        // such as "12ab" stops at the "a" and is dropped below.
        for (; *name >= '0' && *name <= '9' && value <= INT_MAX; ++name)
            value = value * 10 + (*name - '0');
        if (*name == '\0' && value <= INT_MAX)
            pids.push_back(int(value));
    }
    ::closedir(dir);
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<QString> executableOf(int pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/exe", pid);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path, target, sizeof target);
    // readlink adds no terminator and cuts silently, so a result that fills the buffer may be
    // incomplete and is refused.
    if (n <= 0 || n >= ssize_t(sizeof target))
        return std::nullopt;
    QString exe = QFile::decodeName(QByteArray(target, qsizetype(n)));
    static const QString deleted = QStringLiteral(" (deleted)");
    // A program replaced by an update thus still compares equal to its install's path.
    if (exe.endsWith(deleted))
        exe.chop(deleted.size());
    return exe;
}

std::optional<ProcessStat> statOf(int pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    const QByteArray line(buffer, qsizetype(n));
    // The command name (field 2) may hold spaces and parentheses; fields resume after the
    // last ')', with field 3.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // Skips ") ", so an index is the field number less 3: the parent, field 4, is fields[1], and
    // the start time, field 22, is fields[19].
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() <= 19)
        return std::nullopt;
    return ProcessStat{fields[1].toInt(), fields[19].toULongLong()};
}

QStringList argumentsOf(int pid)
{
    QByteArray line = readProcFile(pid, "cmdline");
    // Each argument ends in a zero byte. Left in place, the last one would make split add an empty
    // argument.
    if (line.endsWith('\0'))
        line.chop(1);
    QStringList arguments;
    if (line.isEmpty())
        return arguments;
    for (const QByteArray& argument : line.split('\0'))
        arguments.append(QFile::decodeName(argument));
    return arguments;
}

unsigned long long bootTicksNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto ticks = static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK));
    // With 100 ticks a second a tick is 10,000,000 ns, so 12.345 s gives 1200 + 34 = 1234.
    return static_cast<unsigned long long>(now.tv_sec) * ticks +
           static_cast<unsigned long long>(now.tv_nsec) / (1000000000ull / ticks);
}

QList<pid_t> processesInsideBundle(const QString& bundlePath)
{
    // The closing slash keeps /opt/A.app from matching /opt/A.app2. A path that does not exist
    // resolves to nothing, leaving a lone slash that would match every executable.
    const QString prefix = QFileInfo(bundlePath).canonicalFilePath() + u'/';
    if (prefix.size() == 1)
        return {};
    std::vector<std::pair<unsigned long long, int>> found;
    for (int pid : listProcesses()) {
        const std::optional<QString> exe = executableOf(pid);
        if (!exe || !exe->startsWith(prefix))
            continue;
        const std::optional<ProcessStat> stat = statOf(pid);
        // A process whose start time cannot be read sorts last; equal times are ordered by id.
        found.emplace_back(stat ? stat->startTime : ULLONG_MAX, pid);
    }
    std::sort(found.begin(), found.end());
    QList<pid_t> pids;
    for (const auto& [start, pid] : found)
        pids.append(pid_t(pid));
    return pids;
}

// Returns -1 on failure; otherwise the caller owns the descriptor and must close it.
int pidfdOpen(int pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int signalNumber)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0));
}

bool hasEnded(int pidfd)
{
    // A pidfd becomes readable when its process ends. The zero timeout makes this a check without
    // waiting, and a failed poll counts as not ended.
    pollfd entry{pidfd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

} // namespace tarvel

#include "ProcRunningApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <unistd.h>

namespace tarvel {

namespace {

/// Field 22 of /proc/PID/stat: the start time in clock ticks since boot.
unsigned long long startTimeOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return ULLONG_MAX;
    const QByteArray line = stat.readAll();
    // The command name (field 2) may hold spaces and parentheses; fields resume after the
    // last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return ULLONG_MAX;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    return fields.size() > 19 ? fields[19].toULongLong() : ULLONG_MAX;
}

} // namespace

QList<pid_t> processesInsideBundle(const QString& bundlePath)
{
    const QString prefix = QFileInfo(bundlePath).canonicalFilePath() + u'/';
    if (prefix.size() == 1)
        return {};
    QList<std::pair<unsigned long long, pid_t>> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        char target[PATH_MAX];
        const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLatin1();
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QString exe = QFile::decodeName(QByteArray(target, n));
        if (exe.startsWith(prefix))
            found.append({startTimeOf(pid), pid});
    }
    std::sort(found.begin(), found.end());
    QList<pid_t> pids;
    for (const auto& [start, pid] : found)
        pids.append(pid);
    return pids;
}

} // namespace tarvel

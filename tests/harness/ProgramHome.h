#pragma once

// Header-only: the benches that measure a real tarvel process use it without linking the rest
// of the harness, and build when the tests do not.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace tarvel::test {

/// Readies `root` as the home of a real tarvel process: settings that skip the welcome, and a
/// runtime folder only its owner may enter. False when the settings could not be written.
inline bool prepareProgramHome(const QString& root)
{
    QDir().mkpath(root + QStringLiteral("/.config"));
    QFile settings(root + QStringLiteral("/.config/app.tarvel.Tarvel.json"));
    const QByteArray skipWelcome =
        R"({"didShowWelcome": true, "launchAtLoginDefaultApplied": true})";
    const bool written =
        settings.open(QIODevice::WriteOnly) && settings.write(skipWelcome) == skipWelcome.size();
    settings.close();
    QDir().mkpath(root + QStringLiteral("/.runtime"));
    QFile(root + QStringLiteral("/.runtime"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return written;
}

/// HOME and the XDG folders, all inside `root`.
inline std::vector<std::pair<QByteArray, QByteArray>> homeVariables(const QString& root)
{
    const QByteArray home = QFile::encodeName(root);
    return {{"HOME", home},
            {"XDG_CONFIG_HOME", home + "/.config"},
            {"XDG_CACHE_HOME", home + "/.cache"},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"XDG_STATE_HOME", home + "/.local/state"},
            {"XDG_RUNTIME_DIR", home + "/.runtime"}};
}

/// This process's environment with HOME and the XDG folders moved into `root`, as the
/// NAME=value entries that posix_spawn takes.
inline std::vector<QByteArray> homeEnvironment(const QString& root)
{
    std::vector<QByteArray> entries;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("HOME=") && !entry.startsWith("XDG_"))
            entries.push_back(entry);
    }
    for (const auto& [name, value] : homeVariables(root))
        entries.push_back(name + '=' + value);
    return entries;
}

/// Starts `program` in the home `root` on the offscreen platform, its standard error passed
/// on; false if it did not start.
inline bool startInHome(QProcess& process, const QString& program, const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : homeVariables(root))
        env.insert(QString::fromLatin1(name), QFile::decodeName(value));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
    return process.waitForStarted();
}

/// What a bench measures, labelled: this build's program, after the one TARVEL_BASELINE
/// names, if it names one.
inline std::vector<std::pair<QString, QString>> programsToMeasure(const QString& thisBuild)
{
    std::vector<std::pair<QString, QString>> programs{{QStringLiteral("this build"), thisBuild}};
    if (qEnvironmentVariableIsSet("TARVEL_BASELINE"))
        programs.insert(programs.begin(),
                        {QStringLiteral("baseline"), qEnvironmentVariable("TARVEL_BASELINE")});
    return programs;
}

/// CPU time of every thread of a process, in milliseconds (the scheduler's own count, finer
/// than the clock ticks of /proc/PID/stat).
inline double threadCpuMillis(qint64 pid)
{
    double total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + u'/' + task + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return total;
}

} // namespace tarvel::test

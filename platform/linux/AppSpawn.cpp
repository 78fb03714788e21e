/*
 * Starts a bundle's main executable in a session of its own and reaps it once it ends. The launch
 * takes the executable's name from the Info.plist, then gives posix_spawn a prepared set of
 * descriptors, signals and environment. The resulting process id can be adopted, which turns it
 * into a pidfd watched by a socket notifier, so reaping depends on a running event loop. When the
 * child ends, the notifier and its descriptor are retired together.
 */
#include "AppSpawn.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/linux/AppInstalls.h"
#include "platform/linux/ProcProcesses.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QVariant>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarvel {

pid_t spawnApplication(const QString& bundlePath, const QString& activationToken)
{
    const QString name = QFileInfo(bundlePath).completeBaseName();
    const auto info =
        readPropertyListDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"));
    const QVariant value = info ? info->value(QStringLiteral("CFBundleExecutable")) : QVariant();
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) {
        log(QStringLiteral("Cannot open ") + name +
            QStringLiteral(": its Info.plist names no CFBundleExecutable"));
        return 0;
    }
    const QString executable = value.toString();
    if (!isPlainExecutableName(executable)) {
        log(QStringLiteral("Cannot open ") + name + QStringLiteral(": CFBundleExecutable \u201c") +
            executable + QStringLiteral("\u201d is not a plain file name in Contents/MacOS"));
        return 0;
    }
    // `argv` points into this buffer, so it must live until the spawn. The path should be
    // absolute: the child has already moved to `/` when it runs it.
    QByteArray file =
        QFile::encodeName(bundlePath + QStringLiteral("/Contents/MacOS/") + executable);
    char* argv[] = {file.data(), nullptr};

    // Nothing of Tarvel's goes with it: no descriptors beyond the standard ones, which lead
    // nowhere, no signal dispositions or mask, no terminal, no working folder.
    posix_spawn_file_actions_t actions;
    // The child carries these out in the order added: 0 is opened, then copied to 1 and 2, and
    // only then is everything from 3 up closed.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The signal sets above take effect only through these flags.
    posix_spawnattr_setflags(
        &attributes, short(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    // A token serves one launch: the one given here, never one Tarvel was started with.
    static constexpr std::string_view tokenName = "XDG_ACTIVATION_TOKEN=";
    // Holds pointers into `environ`, not copies, so the environment must not change before the
    // spawn.
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable) {
        if (!std::string_view(*variable).starts_with(tokenName))
            environment.push_back(*variable);
    }
    // Declared outside the `if` so that its bytes outlive the pointer stored in the list.
    QByteArray token;
    if (!activationToken.isEmpty()) {
        token = QByteArray(tokenName.data(), qsizetype(tokenName.size())) + activationToken.toUtf8();
        environment.push_back(token.data());
    }
    environment.push_back(nullptr);
    pid_t pid = 0;
    // glibc reports a failed exec here too.
    const int failure =
        ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than setting `errno`.
    if (failure != 0) {
        log(QStringLiteral("Opening ") + name + QStringLiteral(" failed: ") +
            QString::fromLocal8Bit(std::strerror(failure)));
        return 0;
    }
    return pid;
}

void retireNotifier(std::unique_ptr<QSocketNotifier> notifier, int fd)
{
    // The pidfd of an ended process stays readable, so the notifier would keep firing until its
    // deferred deletion.
    notifier->setEnabled(false);
    QObject::connect(notifier.get(), &QObject::destroyed, [fd] { ::close(fd); });
    notifier.release()->deleteLater();
}

LaunchedChildren::LaunchedChildren() = default;

LaunchedChildren::~LaunchedChildren()
{
    // Reaps the children that have already ended; WNOHANG leaves the running ones alone. Each
    // notifier goes before its descriptor is closed.
    for (auto& [pidfd, notifier] : m_children) {
        notifier.reset();
        siginfo_t info{};
        ::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED | WNOHANG);
        ::close(pidfd);
    }
}

// `pid` must be an unreaped child, never the 0 of a failed launch: waitpid takes 0 to mean any
// child in the process group. A child left to the thread is not in `count()`.
void LaunchedChildren::adopt(pid_t pid)
{
    const int pidfd = pidfdOpen(int(pid));
    if (pidfd < 0) {
        // No descriptor to wait on (the limit of open files, an old kernel): a thread
        // waits for this one child instead.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return;
    }
    auto notifier = std::make_unique<QSocketNotifier>(qintptr(pidfd), QSocketNotifier::Read);
    // With `m_context` as receiver, the connection ends with this object, so `this` is never used
    // after it.
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &m_context,
                     [this, pidfd] { reap(pidfd); });
    m_children.emplace(pidfd, std::move(notifier));
}

void LaunchedChildren::reap(int pidfd)
{
    const auto it = m_children.find(pidfd);
    if (it == m_children.end())
        return;
    siginfo_t info{};
    // With WNOHANG, success and a zero `si_pid` mean the child still runs. A failing waitid goes
    // on to end the watch, since there is nothing left to wait for.
    if (::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED | WNOHANG) == 0 && info.si_pid == 0)
        return; // not ended yet
    // Moved out first, because erasing the entry would otherwise destroy the notifier during its
    // own signal.
    std::unique_ptr<QSocketNotifier> notifier = std::move(it->second);
    m_children.erase(it);
    retireNotifier(std::move(notifier), pidfd);
}

} // namespace tarvel

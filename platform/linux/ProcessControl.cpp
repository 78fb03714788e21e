#include "ProcessControl.h"

#include "platform/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <semaphore.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tarvel {

QByteArray singleInstanceLockName(const QString& name)
{
    QString home = QDir::homePath();
    if (const QString canonical = QFileInfo(home).canonicalFilePath(); !canonical.isEmpty())
        home = canonical;
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(home), QCryptographicHash::Sha256).toHex();
    // An abstract name holds at most 107 bytes; half the digest keeps homes apart.
    return name.toUtf8().left(40) + ".lock." + QByteArray::number(::getuid()) + '.' +
           digest.left(32);
}

namespace {

socklen_t abstractAddress(const QByteArray& lockName, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays 0: the name lives in the abstract namespace, not in a folder.
    const auto length = std::min(size_t(lockName.size()), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, lockName.constData(), length);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

enum class Holder { thisUser, someoneElse, unknown };

// Anyone may bind an abstract name, so only a holder of this user's counts as a Tarvel.
Holder holderOf(const sockaddr_un& address, socklen_t length)
{
    // A Tarvel that has just bound the name listens a moment later; try a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return Holder::unknown;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            ucred peer{};
            socklen_t size = sizeof(peer);
            const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
            ::close(fd);
            if (!known)
                return Holder::unknown;
            return peer.uid == ::getuid() ? Holder::thisUser : Holder::someoneElse;
        }
        ::close(fd);
        ::usleep(20000);
    }
    return Holder::unknown;
}

} // namespace

bool acquireSingleInstanceLock(const QString& name)
{
    // An abstract socket rather than a lock file: it lies in no folder, so every process of
    // the user finds it whatever XDG_RUNTIME_DIR says, and the kernel drops it with the
    // process, however that ends.
    sockaddr_un address;
    const socklen_t length = abstractAddress(singleInstanceLockName(name), address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return true; // no lock to be had: better to run than to refuse
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        if (::listen(fd, 16) == 0) {
            // Answer the checks of later starts, so that they never fill the queue.
            auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
            QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
                while (true) {
                    const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (peer < 0)
                        break;
                    ::close(peer);
                }
            });
        }
        return true; // held until the process ends
    }
    const int error = errno;
    ::close(fd);
    if (error != EADDRINUSE)
        return true;
    switch (holderOf(address, length)) {
    case Holder::thisUser:
        return false;
    case Holder::someoneElse:
        log(QStringLiteral("Another user holds Tarvel's single-instance lock; running without it"));
        return true;
    case Holder::unknown:
        break;
    }
    log(QStringLiteral("Tarvel's single-instance lock is held by a process that does not answer; "
                       "running without it"));
    return true;
}

namespace {
int g_signalPipe[2] = {-1, -1};
sem_t g_signalled;
volatile sig_atomic_t g_lastSignal = 0;

extern "C" void onTerminationSignal(int signalNumber)
{
    const int saved = errno;
    g_lastSignal = signalNumber;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    ::sem_post(&g_signalled);
    errno = saved;
}

/// Ends the process as the signal would have, once `grace` has passed since it came and the
/// event loop has not finished: whatever keeps the loop busy must not keep Tarvel alive.
void endAfterGrace(std::chrono::milliseconds grace)
{
    while (::sem_wait(&g_signalled) != 0) {
    }
    std::this_thread::sleep_for(grace);
    static constexpr char line[] = "[Tarvel] Still busy after the signal to end; ending at once\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line, sizeof line - 1);
    const int signalNumber = g_lastSignal;
    ::signal(signalNumber, SIG_DFL);
    ::kill(::getpid(), signalNumber);
    ::_exit(128 + signalNumber); // if the signal is held somewhere
}
} // namespace

void handleTerminationSignals(std::function<void()> onSignal, std::chrono::milliseconds grace)
{
    // A signal handler may do almost nothing; it wakes the event loop through a socket pair.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0 ||
        ::sem_init(&g_signalled, 0, 0) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal = std::move(onSignal)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(g_signalPipe[0], &byte, 1);
        onSignal();
    });
    // Waiting before the handler is set, so that no signal finds it missing.
    std::thread(endAfterGrace, grace).detach();
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace tarvel

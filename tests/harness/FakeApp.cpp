// A stand-in application process for tests: it runs until a signal ends it. With a file
// named "ignore-sigterm" beside its executable it ignores SIGTERM, as an app that refuses
// to quit does; with one named "helper" it starts one helper process running its own
// executable again, as Electron apps do; the helper lives on until a signal ends it, even
// once the app has gone. SIGUSR1 makes it relaunch itself: it starts a new copy of itself
// and leaves. SIGUSR2 makes it relaunch as Electron does on Linux: it starts a relauncher
// (its own executable, marked as a helper) and leaves; the relauncher waits for it to have
// gone, starts the new copy and leaves a moment later. It never outlives a test by much:
// an alarm ends it after a minute.
#include <climits>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {
volatile sig_atomic_t relaunchAsked = 0;

void spawnSelf(const std::string& path, char* argv0, const char* type)
{
    std::string typeArgument = type ? type : "";
    char* arguments[] = {argv0, type ? typeArgument.data() : nullptr, nullptr};
    pid_t child = 0;
    ::posix_spawn(&child, path.c_str(), nullptr, nullptr, arguments, environ);
}
} // namespace

int main(int argc, char** argv)
{
    ::alarm(60);
    struct sigaction relaunch
    {
    };
    relaunch.sa_handler = [](int signalNumber) { relaunchAsked = signalNumber; };
    ::sigaction(SIGUSR1, &relaunch, nullptr);
    ::sigaction(SIGUSR2, &relaunch, nullptr);
    // Held until the wait below, which lets it in atomically: a request that came before
    // the first wait would otherwise be taken by the handler and the wait never end.
    sigset_t usr1;
    sigset_t waiting;
    ::sigemptyset(&usr1);
    ::sigaddset(&usr1, SIGUSR1);
    ::sigaddset(&usr1, SIGUSR2);
    ::sigprocmask(SIG_BLOCK, &usr1, &waiting);
    ::sigdelset(&waiting, SIGUSR1);
    ::sigdelset(&waiting, SIGUSR2);
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string path(exe, size_t(n > 0 ? n : 0));
    if (n > 0 && argc > 1 && std::strcmp(argv[1], "--type=relauncher") == 0) {
        const pid_t app = ::getppid();
        while (::getppid() == app)
            ::usleep(5000);
        spawnSelf(path, argv[0], nullptr);
        ::usleep(300000);
        ::_exit(0);
    }
    if (n > 0) {
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        if (::access((folder + "ignore-sigterm").c_str(), F_OK) == 0)
            ::signal(SIGTERM, SIG_IGN);
        const bool isHelper = argc > 1 && std::strcmp(argv[1], "--type=helper") == 0;
        if (!isHelper && ::access((folder + "helper").c_str(), F_OK) == 0)
            spawnSelf(path, argv[0], "--type=helper");
    }
    for (;;) {
        ::sigsuspend(&waiting);
        if (relaunchAsked == SIGUSR1 && n > 0) {
            spawnSelf(path, argv[0], nullptr);
            // Handing over takes a while: the successor has long started when this one goes.
            ::usleep(300000);
            ::_exit(0);
        }
        if (relaunchAsked == SIGUSR2 && n > 0) {
            spawnSelf(path, argv[0], "--type=relauncher");
            ::usleep(100000);
            ::_exit(0);
        }
    }
}

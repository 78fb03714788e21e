// A stand-in application process for tests: it runs until a signal ends it. With a file
// named "ignore-sigterm" beside its executable it ignores SIGTERM, as an app that refuses
// to quit does; with one named "helper" it starts one helper process running its own
// executable again, as Electron apps do. SIGUSR1 makes it relaunch itself as Electron's
// relaunch does: it starts a new copy of itself and leaves. It never outlives a test by
// much: an alarm ends it after a minute.
#include <climits>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {
volatile sig_atomic_t relaunchAsked = 0;
} // namespace

int main(int argc, char** argv)
{
    ::alarm(60);
    struct sigaction relaunch
    {
    };
    relaunch.sa_handler = [](int) { relaunchAsked = 1; };
    ::sigaction(SIGUSR1, &relaunch, nullptr);
    // Held until the wait below, which lets it in atomically: a request that came before
    // the first wait would otherwise be taken by the handler and the wait never end.
    sigset_t usr1;
    sigset_t waiting;
    ::sigemptyset(&usr1);
    ::sigaddset(&usr1, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &usr1, &waiting);
    ::sigdelset(&waiting, SIGUSR1);
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        const std::string path(exe, size_t(n));
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        if (::access((folder + "ignore-sigterm").c_str(), F_OK) == 0)
            ::signal(SIGTERM, SIG_IGN);
        const bool isHelper = argc > 1 && std::strcmp(argv[1], "--type=helper") == 0;
        if (!isHelper && ::access((folder + "helper").c_str(), F_OK) == 0) {
            char type[] = "--type=helper";
            char* helperArgv[] = {argv[0], type, nullptr};
            pid_t helper = 0;
            ::posix_spawn(&helper, path.c_str(), nullptr, nullptr, helperArgv, environ);
        }
    }
    for (;;) {
        ::sigsuspend(&waiting);
        if (relaunchAsked && n > 0) {
            char* successorArgv[] = {argv[0], nullptr};
            pid_t successor = 0;
            ::posix_spawn(&successor, std::string(exe, size_t(n)).c_str(), nullptr, nullptr,
                          successorArgv, environ);
            // Handing over takes a while: the successor has long started when this one goes.
            ::usleep(300000);
            ::_exit(0);
        }
    }
}

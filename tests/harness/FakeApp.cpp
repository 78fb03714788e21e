// A stand-in application process for tests: it runs until a signal ends it. With a file
// named "ignore-sigterm" beside its executable it ignores SIGTERM, as an app that refuses
// to quit does. It never outlives a test by much: an alarm ends it after a minute.
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

int main()
{
    ::alarm(60);
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, size_t(n));
        path = path.substr(0, path.rfind('/') + 1) + "ignore-sigterm";
        if (::access(path.c_str(), F_OK) == 0)
            ::signal(SIGTERM, SIG_IGN);
    }
    for (;;)
        ::pause();
}

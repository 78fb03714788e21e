// The stand-in Qobuz app's executable (Contents/MacOS/Qobuz). It runs the app's window, a
// Node.js program in Contents/Resources/standin, as its child and stays alive as long as the
// child does, so that the app's running process is this file inside the bundle, as with the
// real app. SIGTERM, SIGINT and SIGHUP are passed on to the child; the exit status is the
// child's.
//
// The Node.js executable is `node` from PATH, or QOBUZ_STANDIN_NODE.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t childPid = 0;

void forward(int signal)
{
    const pid_t pid = childPid;
    if (pid > 0)
        kill(pid, signal);
}

std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

int main()
{
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) {
        std::perror("[Qobuz] readlink /proc/self/exe");
        return 1;
    }
    exe[length] = '\0';
    // BUNDLE.app/Contents/MacOS/Qobuz
    const std::string bundle = parentOf(parentOf(parentOf(exe)));
    const std::string runner = bundle + "/Contents/Resources/standin/main.js";
    const char* node = std::getenv("QOBUZ_STANDIN_NODE");
    if (node == nullptr || *node == '\0')
        node = "node";
    setenv("TARVEL_APP_BUNDLE", bundle.c_str(), 1);

    const int forwarded[] = {SIGTERM, SIGINT, SIGHUP};
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int s : forwarded)
        sigaddset(&blocked, s);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &blocked, &previous);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("[Qobuz] fork");
        return 1;
    }
    if (pid == 0) {
        // The window must not outlive the app, even if the app is killed outright.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        const char* argv[] = {node, runner.c_str(), bundle.c_str(), nullptr};
        execvp(node, const_cast<char* const*>(argv));
        std::fprintf(stderr, "[Qobuz] Can't start %s: %s\n", node, std::strerror(errno));
        _exit(127);
    }

    childPid = pid;
    struct sigaction action {};
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    for (int s : forwarded)
        sigaction(s, &action, nullptr);
    sigprocmask(SIG_SETMASK, &previous, nullptr);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("[Qobuz] waitpid");
            return 1;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

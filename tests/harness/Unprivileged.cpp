#include "Unprivileged.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarvel::test {

int rerunAsNobodyWhenRoot(int argc, char** argv)
{
    if (::geteuid() != 0)
        return -1;
    namespace fs = std::filesystem;
    char folderTemplate[] = "/tmp/tarvel-unprivileged-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr)
        return -1;
    const fs::path folder(folderTemplate);
    ::chmod(folderTemplate, 0755);
    const fs::path copy = folder / fs::read_symlink("/proc/self/exe").filename();
    std::error_code error;
    fs::copy_file("/proc/self/exe", copy, error);
    if (error) {
        fs::remove_all(folder, error);
        return -1;
    }
    ::chmod(copy.c_str(), 0755);

    std::vector<std::string> words = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                      "--",      copy.string()};
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    std::vector<char*> args;
    for (std::string& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(args[0], args.data());
        std::perror("setpriv");
        ::_exit(127);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0) {
    }
    fs::remove_all(folder, error);
    if (child < 0 || !WIFEXITED(status))
        return 1;
    return WEXITSTATUS(status);
}

} // namespace tarvel::test

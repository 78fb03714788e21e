/*
 * Runs tests as user 65534 through setpriv, either the whole program, before any Qt application
 * exists, or just the current test function. Both ways first copy the executable and the resources
 * into a temporary folder opened to everyone, start the copy, wait for it and judge it by how it
 * ended. TARVEL_TEST_RESOURCES carries the place of the copied resources to the child.
 */
#include "Unprivileged.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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

namespace {

/// Copies the project's resources into `folder` and names them for the rerun program
/// (TARVEL_TEST_RESOURCES, read by resourcesFolder()): the user nobody may not be able to
/// enter the tree they lie in.
bool shareResources(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const fs::path resources = folder / "resources";
    std::error_code error;
    fs::copy(TARVEL_SOURCE_DIR "/resources", resources,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
        return false;
    return ::setenv("TARVEL_TEST_RESOURCES", resources.c_str(), 1) == 0;
}

} // namespace

int rerunAsNobodyWhenRoot(int argc, char** argv)
{
    if (::geteuid() != 0)
        return -1;
    namespace fs = std::filesystem;
    // mkdtemp() replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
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
    if (!shareResources(folder)) {
        fs::remove_all(folder, error);
        return -1;
    }

    std::vector<std::string> words = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                      "--",      copy.string()};
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    // The pointers lead into the strings of words, so they are taken only once words is complete;
    // a later growth could move the strings and leave them dangling.
    std::vector<char*> args;
    for (std::string& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);

    // What this process has buffered goes out before anything the child prints.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(args[0], args.data());
        // Reached only when setpriv could not be started; the parent then gets 127 as the status.
        std::perror("setpriv");
        ::_exit(127);
    }
    int status = 0;
    // A wait broken off by a signal is started again. After a failed fork child is -1 and the loop
    // is skipped.
    while (child > 0 && ::waitpid(child, &status, 0) < 0) {
    }
    fs::remove_all(folder, error);
    // A failed fork or a child ended by a signal gives 1, not a negative value, which would tell
    // the caller to go on in this process.
    if (child < 0 || !WIFEXITED(status))
        return 1;
    return WEXITSTATUS(status);
}

QStringList asNobody()
{
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

// A failed QVERIFY returns from this function only, so the calling test goes on with its next
// line, already marked as failed.
void rerunCurrentTest(const QStringList& wrapper, const QProcessEnvironment& extra)
{
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    QTemporaryDir copyDir;
    ::chmod(QFile::encodeName(copyDir.path()).constData(), 0755);
    const QString program = QCoreApplication::applicationFilePath();
    const QString copy = copyDir.filePath(QFileInfo(program).fileName());
    QVERIFY(QFile::copy(program, copy));
    QVERIFY(shareResources(QFile::encodeName(copyDir.path()).toStdString()));

    QProcess child;
    // Taken after shareResources(), whose variable the child must inherit. An entry in extra
    // replaces an inherited one of the same name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList command =
        wrapper + QStringList{copy, tag.isEmpty() ? function : function + u':' + tag};
    child.start(command.first(), command.mid(1));
    QVERIFY2(child.waitForFinished(60000), "child did not finish");
    const QString output = QString::fromUtf8(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    // The function must have run and passed, not been skipped.
    const QString testClass = QString::fromLatin1(QTest::testObject()->metaObject()->className());
    // For row "both" of function f in class T the line sought is "PASS   : T::f(both)"; without a
    // row the parentheses are empty.
    QVERIFY2(output.contains(QStringLiteral("PASS   : ") + testClass + QStringLiteral("::") + function + u'(' +
                             tag + u')'),
             qPrintable(output));
}

} // namespace tarvel::test

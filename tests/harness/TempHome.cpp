/*
 * Gives a test a throwaway home by redirecting environment variables, then puts the old values
 * back and deletes the folder. The constructor saves the variables before changing them, so homes
 * can be nested: with a process-wide home A and a test's home B, HOME is A again once B is
 * destroyed. The environment belongs to the whole process, so nested homes must be destroyed in
 * reverse order of creation.
 */
#include "TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <cstdlib>
#include <sys/stat.h>

namespace tarvel::test {

namespace {

const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                  "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};

QString makeTempDir()
{
    // mkdtemp replaces the six X characters in this buffer, so afterwards it holds the real folder
    // name.
    QByteArray templ = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tarvel-test-XXXXXX"));
    if (::mkdtemp(templ.data()) == nullptr)
        qFatal("cannot create a temporary home");
    return QFile::decodeName(templ);
}

// The folders are created before the variables name them, and the runtime folder is limited to its
// owner, as the XDG rules require.
void pointInto(const QString& home)
{
    QDir().mkpath(home + QStringLiteral("/.config"));
    QDir().mkpath(home + QStringLiteral("/.cache"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    QDir().mkpath(home + QStringLiteral("/.local/state"));
    QDir().mkpath(home + QStringLiteral("/.runtime"));
    ::chmod(QFile::encodeName(home + QStringLiteral("/.runtime")).constData(), 0700);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/.runtime")));
}

} // namespace

TempHome::TempHome()
{
    for (const char* name : kVariables) {
        if (qEnvironmentVariableIsSet(name))
            m_saved[name] = qgetenv(name);
        else
            m_saved[name] = std::nullopt;
    }
    m_path = makeTempDir();
    pointInto(m_path);
}

TempHome::~TempHome()
{
    // An empty optional means the variable was not set, which differs from set but empty; such a
    // variable is removed again.
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    // Tests may leave read-only folders behind; make them removable first.
    ::chmod(QFile::encodeName(m_path).constData(), 0700);
    // The Hidden filter matters because .config, .cache, .local and .runtime all start with a dot.
    QDirIterator it(m_path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ::chmod(QFile::encodeName(it.next()).constData(), 0700);
    QDir(m_path).removeRecursively();
}

void isolateProcessHome()
{
    // Held by pointer so that its end is decided by the exit handler, which runs after main has
    // returned and its local objects are gone.
    static TempHome* home = new TempHome; // removed by the process's exit handler below
    // Only a bus of the test's own: a test that did not ask for one must not publish a
    // player on the desktop's bus.
    if (!qEnvironmentVariableIsSet("TARVEL_TEST_PRIVATE_BUS"))
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::atexit([] { delete home; });
}

} // namespace tarvel::test

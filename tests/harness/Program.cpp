/*
 * Runs the built program as a child process and lets a test follow it through its standard error
 * and exit code. Output is drained into one growing string, so text read during one wait can still
 * be found by a later one. A run goes from start through waitForLog to terminate, and the
 * destructor kills a child that is still running.
 */
#include "Program.h"

#include <QElapsedTimer>
#include <csignal>

namespace tarvel::test {

QString programPath()
{
    return QStringLiteral(TARVEL_PROGRAM_PATH);
}

Program::Program() = default;

Program::~Program()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void Program::start(const QProcessEnvironment& extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
    m_process.setProgram(programPath());
    m_process.start();
    m_process.waitForStarted(5000);
}

QString Program::errorOutput()
{
    m_stderr += QString::fromUtf8(m_process.readAllStandardError());
    return m_stderr;
}

bool Program::waitForLog(const QString& text, std::chrono::milliseconds timeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!errorOutput().contains(text)) {
        // A child that has ended may have left unread output, so the text is looked for once more
        // before giving up.
        if (elapsed.elapsed() > timeout.count() || m_process.state() == QProcess::NotRunning)
            return errorOutput().contains(text);
        m_process.waitForReadyRead(50);
    }
    return true;
}

int Program::terminate()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(10000))
        return -1;
    // Keeps what the program wrote while shutting down available to later checks.
    errorOutput();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace tarvel::test

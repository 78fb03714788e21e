#pragma once

#include <QProcess>
#include <QString>
#include <chrono>

namespace tarvel::test {

/// The built program, started as a process in the current (temporary) home.
class Program {
public:
    Program();
    ~Program();

    /// Starts `build/bin/tarvel`; extra environment entries are added to the current one.
    void start(const QProcessEnvironment& extra = {});
    /// Waits until standard error holds `text`; false on timeout.
    bool waitForLog(const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    /// Sends SIGTERM and waits for the exit; returns the exit code, or -1.
    int terminate();
    QString errorOutput();
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QString m_stderr;
};

QString programPath();

} // namespace tarvel::test

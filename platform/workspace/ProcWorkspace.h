#pragma once

#include "platform/Workspace.h"

#include <QObject>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace tarvel {

class Clock;
class RepeatingTimer;

/// The workspace on Linux. An application is a process whose executable is the main
/// executable of an installed application bundle (`<folder>/X.app/Contents/MacOS/<file>`,
/// for one of the application folders); its identifier is the bundle's
/// `CFBundleIdentifier`. Launches are noticed by polling /proc once a second while somebody
/// observes; quits through a pidfd per application process.
class ProcWorkspace final : public Workspace {
public:
    ProcWorkspace(Clock& clock, QStringList applicationFolders);
    ~ProcWorkspace() override;
    ProcWorkspace(const ProcWorkspace&) = delete;
    ProcWorkspace& operator=(const ProcWorkspace&) = delete;

    Token addObserver(AppEvent::Kind kind, Observer observer) override;
    void removeObserver(Token token) override;
    void terminate(const RunningApp& app) override;
    void forceTerminate(const RunningApp& app) override;
    void activate(const RunningApp& app) override;
    void openApplication(const QString& bundlePath) override;

    /// One poll of /proc: looks at the processes not seen before and announces the
    /// applications among them.
    void scan();
    /// Application processes whose quit is being waited for.
    int watchedCount() const { return int(m_watched.size()); }
    /// Launched children not yet reaped.
    int childCount() const { return int(m_children.size()); }

private:
    struct Watch;
    struct Child;
    void start();
    void stop();
    void look(int pid, bool announce);
    void quitNoticed(int pidfd);
    void reap(int pidfd);
    void signal(const RunningApp& app, int signalNumber);
    void deliver(const AppEvent& event);

    bool isInstalled(const QString& executablePath) const;

    Clock& m_clock;
    QStringList m_folders;
    QObject m_context;
    std::unique_ptr<RepeatingTimer> m_poll;
    std::vector<int> m_settled; // sorted; seen in two polls or more
    std::vector<int> m_young;   // sorted; first seen in the last poll
    std::map<int, std::unique_ptr<Watch>> m_watched;  // by pidfd
    std::map<int, std::unique_ptr<Child>> m_children; // by pidfd
    struct Registration {
        Token token;
        AppEvent::Kind kind;
        Observer observer;
    };
    std::vector<Registration> m_observers;
    Token m_nextToken = 1;
};

/// The identifier of the application whose main executable is `executablePath`, when it is
/// one: none for a path outside `X.app/Contents/MacOS/`, an empty text for a bundle without
/// an identifier.
std::optional<QString> applicationIdentifierOf(const QString& executablePath);

/// Whether `name` is a plain file name (no slash, no "..", not empty): the only form of
/// `CFBundleExecutable` that is run.
bool isPlainExecutableName(const QString& name);

} // namespace tarvel

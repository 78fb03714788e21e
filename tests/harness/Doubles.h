#pragma once

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApps.h"
#include "platform/Settings.h"
#include "platform/Workspace.h"
#include "platform/linux/LinuxExtendedAttributes.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <memory>
#include <vector>

namespace tarvel::test {

/// A clock that moves only when the test says so. Blocks and timer ticks run, in time
/// order, from `advance`.
class ManualClock final : public Clock {
public:
    ManualClock();
    ~ManualClock() override;
    TimePoint now() const override { return m_now; }
    std::unique_ptr<RepeatingTimer> scheduleRepeating(Duration interval,
                                                      std::function<void()> tick) override;
    void runAfter(Duration delay, std::function<void()> block) override;

    /// Moves time forward, running everything that falls due on the way.
    void advance(Duration by);
    /// Runs what is due now (blocks queued with no delay).
    void runPending() { advance(Duration::zero()); }
    int pendingCount() const;
    /// Repeating timers that still run.
    int repeatingCount() const;

private:
    struct Entry;
    TimePoint m_now;
    unsigned long long m_sequence = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

/// Settings in memory.
class MemorySettings final : public Settings {
public:
    std::optional<QJsonValue> value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    void remove(const QString& key) override;
    void removeDomain() override;

    QJsonObject values;
    int writes = 0;
    bool domainRemoved = false;
};

/// The file system's own attributes, unless the test makes the next writes fail.
class FailableAttributes final : public ExtendedAttributes
{
public:
    std::optional<QByteArray> value(const QString& path, const QString& name) const override
    {
        return m_real.value(path, name);
    }
    std::optional<int> setValue(const QString& path, const QString& name,
                                const QByteArray& bytes) override
    {
        if (failWritesWith)
            return failWritesWith;
        return m_real.setValue(path, name, bytes);
    }
    std::optional<int> remove(const QString& path, const QString& name) override
    {
        if (failWritesWith)
            return failWritesWith;
        return m_real.remove(path, name);
    }

    std::optional<int> failWritesWith; ///< an error number for every write and removal

private:
    LinuxExtendedAttributes m_real;
};

/// A main bundle with a chosen resource folder and information dictionary.
class FakeBundle final : public MainBundle {
public:
    std::optional<QString> bundleIdentifier() const override { return identifier; }
    QString resourceDirectory() const override { return resources; }
    QString bundleLocation() const override { return location; }
    QStringList installedItems() const override
    {
        return items.isEmpty() ? QStringList{location} : items;
    }
    bool isBuildTree() const override { return buildTree; }
    QVariantMap infoDictionary() const override { return info; }

    std::optional<QString> identifier = QStringLiteral("app.tarvel.Tarvel");
    QString resources;
    QString location;
    QStringList items; ///< empty for the program alone
    QVariantMap info;
    bool buildTree = false;
};

/// Running applications and the workspace as the test declares them: `launch` and `quit`
/// change what runs and tell the observers, as the system would.
class FakeRunningApps final : public RunningApps, public Workspace {
public:
    QList<RunningApp> runningApplications(const QString& bundleID) const override
    {
        return running.value(bundleID);
    }
    QMap<QString, QList<RunningApp>> running;

    Token addObserver(AppEvent::Kind kind, Observer observer) override;
    void removeObserver(Token token) override;
    void terminate(const RunningApp& app) override { terminated.append(app); }
    void forceTerminate(const RunningApp& app) override { forceTerminated.append(app); }
    void activate(const RunningApp& app) override { activated.append(app); }
    void openApplication(const QString& bundlePath, const QString& activationToken) override
    {
        opened.append(bundlePath);
        activationTokens.append(activationToken);
    }

    /// Adds `app` to what runs (unless it has no identifier) and announces its launch.
    void launch(const RunningApp& app);
    /// Removes `app` from what runs and announces its quit.
    void quit(const RunningApp& app);
    /// Announces an event without changing what runs.
    void announce(const AppEvent& event);
    int observerCount() const { return int(m_observers.size()); }

    QList<RunningApp> terminated;
    QList<RunningApp> forceTerminated;
    QList<RunningApp> activated;
    QStringList opened;
    /// The activation token each opening was given.
    QStringList activationTokens;

private:
    struct Registration {
        Token token;
        AppEvent::Kind kind;
        Observer observer;
    };
    std::vector<Registration> m_observers;
    Token m_nextToken = 1;
};

/// Collects log lines while it is installed.
class LogCapture final : public LogSink {
public:
    LogCapture();
    ~LogCapture() override;
    void write(const QString& line) override { lines.append(line); }
    QStringList lines;

private:
    LogSink* m_previous;
};

/// Counts the posts of one notification.
class NotificationCounter {
public:
    NotificationCounter(NotificationCenter& center, const QString& name, const void* object = nullptr);
    ~NotificationCounter();
    int count = 0;

private:
    NotificationCenter& m_center;
    NotificationCenter::Token m_token;
};

} // namespace tarvel::test

#pragma once

#include "platform/FileWatcher.h"

#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace tarvel {

/// File watching through one inotify descriptor, read by the event loop.
class InotifyWatcher final : public FileWatcher
{
public:
    InotifyWatcher();
    ~InotifyWatcher() override;
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    Result watch(const QString& path, unsigned changes, Handler handler) override;

    /// Makes the next watches of paths that begin with `pathPrefix` fail with `error`, as
    /// when the watch limit is reached or the file system has no inotify; 0 ends that.
    void failWatches(int error, const QString& pathPrefix = {});
    /// Makes the inotify instance fail to open with `error`, as when the limit of instances
    /// is reached; 0 ends that. Only before any watch is set.
    void failInstance(int error);
    /// Watch descriptors now held.
    int watchCount() const { return int(m_byDescriptor.size()); }

private:
    struct Entry;
    class Handle;
    bool open();
    void readEvents();
    void release(const std::shared_ptr<Entry>& entry);

    int m_fd = -1;
    int m_initError = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QObject m_context;
    std::map<int, std::vector<std::shared_ptr<Entry>>> m_byDescriptor;
    int m_failure = 0;
    QString m_failurePrefix;
    int m_instanceFailure = 0;
};

} // namespace tarvel

/*
 * Turns inotify events into calls of the handlers given to watch(). Each watch is an Entry, held
 * by its Handle and listed in m_byDescriptor under the kernel's descriptor, which several entries
 * may share. When the event loop finds the instance readable, readEvents() first collects what
 * concerns each entry and only then calls the handlers. Destroying a Handle releases its entry,
 * and the last release on a descriptor ends the kernel's watch.
 */
#include "InotifyWatcher.h"

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace tarvel {

namespace {

// There is no bit for lost: the kernel reports an overflow, like an unmount or an ended watch,
// without being asked.
uint32_t maskFor(unsigned changes)
{
    uint32_t mask = 0;
    if (changes & FileWatcher::opened)
        mask |= IN_OPEN;
    if (changes & FileWatcher::entryAdded)
        mask |= IN_CREATE | IN_MOVED_TO;
    if (changes & FileWatcher::entryRemoved)
        mask |= IN_DELETE | IN_MOVED_FROM;
    if (changes & FileWatcher::changed)
        mask |= IN_ATTRIB;
    if (changes & FileWatcher::gone)
        mask |= IN_MOVE_SELF | IN_DELETE_SELF;
    if (changes & FileWatcher::closed)
        mask |= IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;
    return mask;
}

// A handler can hear gone twice for one file: a deletion brings IN_DELETE_SELF and then
// IN_IGNORED.
unsigned changesOf(uint32_t mask)
{
    unsigned changes = 0;
    if (mask & IN_OPEN)
        changes |= FileWatcher::opened;
    if (mask & (IN_CREATE | IN_MOVED_TO))
        changes |= FileWatcher::entryAdded;
    if (mask & (IN_DELETE | IN_MOVED_FROM))
        changes |= FileWatcher::entryRemoved;
    if (mask & IN_ATTRIB)
        changes |= FileWatcher::changed;
    if (mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE))
        changes |= FileWatcher::closed;
    // The file system was unmounted, or the watch ended otherwise: nothing more will come.
    if (mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED))
        changes |= FileWatcher::gone;
    return changes;
}

} // namespace

QString watchErrorText(int error)
{
    // inotify_add_watch gives ENOSPC for its watch limit, where the system's own text would speak
    // of a full disk.
    if (error == ENOSPC)
        return QStringLiteral("the limit of inotify watches is reached");
    if (error == EMFILE)
        return QStringLiteral("the limit of inotify instances is reached");
    return QString::fromLocal8Bit(std::strerror(error));
}

// Shared by the Handle, the map and the events pending in readEvents(), so it lasts until the last
// of them lets go.
struct InotifyWatcher::Entry
{
    int descriptor = -1;
    unsigned changes = 0;
    Handler handler;
    bool released = false; // its owner ended it
    bool dropped = false;  // the kernel ended it
};

class InotifyWatcher::Handle final : public FileWatcher::Watch
{
public:
    Handle(InotifyWatcher& owner, std::shared_ptr<Entry> entry)
        : m_owner(owner), m_entry(std::move(entry))
    {
    }
    ~Handle() override { m_owner.release(m_entry); }

private:
    InotifyWatcher& m_owner;
    std::shared_ptr<Entry> m_entry;
};

InotifyWatcher::InotifyWatcher()
{
    open();
}

bool InotifyWatcher::open()
{
    if (m_fd >= 0)
        return true;
    // Without an instance (the per-user limit of instances reached, say), each new watch
    // tries again, so that a watcher made early does not stay without one for good.
    m_fd = m_instanceFailure != 0 ? -1 : ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        m_initError = m_instanceFailure != 0 ? m_instanceFailure : errno;
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_fd), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &m_context,
                     [this] { readEvents(); });
    return true;
}

void InotifyWatcher::failInstance(int error)
{
    m_instanceFailure = error;
    // The instance is closed only while no descriptor is held; the next watch() then goes through
    // open() and meets the set error.
    if (error != 0 && m_fd >= 0 && m_byDescriptor.empty()) {
        m_notifier.reset();
        ::close(m_fd);
        m_fd = -1;
    }
}

InotifyWatcher::~InotifyWatcher()
{
    m_notifier.reset();
    for (auto& [descriptor, entries] : m_byDescriptor) {
        for (auto& entry : entries)
            entry->dropped = true;
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

void InotifyWatcher::failWatches(int error, const QString& pathPrefix)
{
    m_failure = error;
    m_failurePrefix = pathPrefix;
}

FileWatcher::Result InotifyWatcher::watch(const QString& path, unsigned changes, Handler handler)
{
    if (!open())
        return {nullptr, m_initError};
    if (m_failure != 0 && path.startsWith(m_failurePrefix))
        return {nullptr, m_failure};
    // Several watches of one file share the kernel's one descriptor: masks only add up,
    // and each entry picks out what it asked for.
    const int descriptor = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(),
                                               maskFor(changes) | IN_MASK_ADD);
    if (descriptor < 0)
        return {nullptr, errno};
    auto entry = std::make_shared<Entry>(Entry{descriptor, changes, std::move(handler)});
    m_byDescriptor[descriptor].push_back(entry);
    return {std::make_unique<Handle>(*this, std::move(entry)), 0};
}

void InotifyWatcher::release(const std::shared_ptr<Entry>& entry)
{
    // Set in every case, because events already collected by readEvents() check it before they
    // call the handler.
    entry->released = true;
    if (entry->dropped)
        return; // its number may belong to a newer watch by now
    const auto it = m_byDescriptor.find(entry->descriptor);
    if (it == m_byDescriptor.end())
        return;
    std::erase(it->second, entry);
    // While others still share the descriptor, the kernel keeps the combined mask, and
    // readEvents() filters out what nobody left has asked for.
    if (it->second.empty()) {
        // Forgotten before the kernel's watch ends, so the IN_IGNORED which that causes finds no
        // entry.
        m_byDescriptor.erase(it);
        ::inotify_rm_watch(m_fd, entry->descriptor);
    }
}

void InotifyWatcher::readEvents()
{
    // Room for 16 events with the longest name: 16 * (16 + 255 + 1) = 4352 bytes. A buffer too
    // small for the next event would make read() fail.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    struct Pending
    {
        std::shared_ptr<Entry> entry;
        unsigned changes;
        QString name;
    };
    std::vector<Pending> pending;
    for (;;) {
        // The instance does not block, so an empty queue gives -1 and ends the loop.
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t offset = 0; offset < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            // An overflow belongs to no descriptor (its wd is -1), so it is handled before the
            // lookup; every entry hears lost, asked for or not.
            if (event->mask & IN_Q_OVERFLOW) {
                for (const auto& [descriptor, entries] : m_byDescriptor) {
                    for (const auto& entry : entries)
                        pending.push_back({entry, lost, {}});
                }
                continue;
            }
            const auto it = m_byDescriptor.find(event->wd);
            if (it == m_byDescriptor.end())
                continue;
            const unsigned changes = changesOf(event->mask);
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            for (const auto& entry : it->second) {
                // Say one entry asked for opened and another on the same file for closed: on a
                // close the first gets closed & (opened | gone), which is 0, and is not called.
                const unsigned wanted = changes & (entry->changes | gone);
                if (wanted)
                    pending.push_back({entry, wanted, name});
            }
            if (event->mask & IN_IGNORED) {
                // The kernel dropped the watch; its number may be given out again.
                for (const auto& entry : it->second)
                    entry->dropped = true;
                // Later releases of these entries stop at dropped; pending still holds them, so
                // their last events are delivered.
                m_byDescriptor.erase(it);
            }
        }
    }
    // Handlers may end watches, their own or others'.
    for (const Pending& p : pending) {
        if (!p.entry->released)
            p.entry->handler(p.changes, p.name);
    }
}

} // namespace tarvel

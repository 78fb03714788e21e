#include "Doubles.h"

#include <algorithm>

namespace tarvel::test {

struct ManualClock::Entry {
    TimePoint due;
    // Breaks ties between entries due at the same moment, so that they run in the order they were
    // queued.
    unsigned long long sequence;
    Duration interval; // zero for a one-shot block
    std::function<void()> block;
    std::shared_ptr<bool> alive; // repeating timers only: false once the timer is destroyed
};

namespace {
class ManualTimer final : public RepeatingTimer {
public:
    explicit ManualTimer(std::shared_ptr<bool> alive) : m_alive(std::move(alive)) {}
    ~ManualTimer() override { *m_alive = false; }

private:
    std::shared_ptr<bool> m_alive;
};
} // namespace

ManualClock::ManualClock() : m_now(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)) {}
ManualClock::~ManualClock() = default;

std::unique_ptr<RepeatingTimer> ManualClock::scheduleRepeating(Duration interval,
                                                               std::function<void()> tick)
{
    // The entry and the timer handle share this flag. Destroying the handle clears it, and
    // `advance` then drops the entry, so the handle needs no pointer back to the clock.
    auto alive = std::make_shared<bool>(true);
    m_entries.push_back(
        std::make_shared<Entry>(Entry{m_now + interval, m_sequence++, interval, std::move(tick), alive}));
    return std::make_unique<ManualTimer>(alive);
}

void ManualClock::runAfter(Duration delay, std::function<void()> block)
{
    m_entries.push_back(
        std::make_shared<Entry>(Entry{m_now + delay, m_sequence++, Duration::zero(), std::move(block), {}}));
}

void ManualClock::advance(Duration by)
{
    const TimePoint target = m_now + by;
    for (;;) {
        // Repeated on each pass, because a block may destroy a timer whose tick must then not run.
        // One-shot blocks have a null flag and stay.
        std::erase_if(m_entries, [](const auto& e) { return e->alive && !*e->alive; });
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
            return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
        });
        if (next == m_entries.end() || (*next)->due > target)
            break;
        // Holds the entry while its block runs: a one-shot is already out of the queue by then,
        // and the block may queue more.
        std::shared_ptr<Entry> entry = *next;
        // A negative delay makes an entry due in the past; the clock must not step back to it.
        m_now = std::max(m_now, entry->due);
        if (entry->interval > Duration::zero()) {
            // Counted from the due time, so a long advance loses no tick: with an interval of 10
            // s, advancing 35 s ticks at 10, 20 and 30 and leaves 40 as the next.
            entry->due += entry->interval;
            entry->sequence = m_sequence++;
        } else {
            m_entries.erase(next);
        }
        entry->block();
    }
    m_now = target;
}

int ManualClock::repeatingCount() const
{
    // A destroyed timer's entry stays queued until the next `advance`, hence the look at the flag.
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) {
        return e->interval > Duration::zero() && e->alive && *e->alive;
    }));
}

int ManualClock::pendingCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const auto& e) { return e->interval == Duration::zero(); }));
}

std::optional<QJsonValue> MemorySettings::value(const QString& key) const
{
    // Tells an absent key from one that holds a JSON null.
    if (!values.contains(key))
        return std::nullopt;
    return values.value(key);
}

void MemorySettings::setValue(const QString& key, const QJsonValue& value)
{
    values.insert(key, value);
    ++writes;
}

void MemorySettings::remove(const QString& key)
{
    // Counts as a write even when the key was absent.
    values.remove(key);
    ++writes;
}

void MemorySettings::removeDomain()
{
    values = {};
    domainRemoved = true;
}

Workspace::Token FakeRunningApps::addObserver(AppEvent::Kind kind, Observer observer)
{
    const Token token = m_nextToken++;
    m_observers.push_back({token, kind, std::move(observer)});
    return token;
}

void FakeRunningApps::removeObserver(Token token)
{
    std::erase_if(m_observers, [token](const Registration& r) { return r.token == token; });
}

void FakeRunningApps::launch(const RunningApp& app)
{
    if (!app.bundleID.isEmpty())
        running[app.bundleID].append(app);
    announce({AppEvent::Kind::launched, app});
}

void FakeRunningApps::quit(const RunningApp& app)
{
    if (running.contains(app.bundleID)) {
        running[app.bundleID].removeAll(app);
        if (running[app.bundleID].isEmpty())
            running.remove(app.bundleID);
    }
    announce({AppEvent::Kind::terminated, app});
}

void FakeRunningApps::announce(const AppEvent& event)
{
    // Iterates over a copy, since an observer may add or remove registrations. One removed during
    // the loop still gets this event.
    const std::vector<Registration> observers = m_observers;
    for (const Registration& r : observers) {
        if (r.kind == event.kind)
            r.observer(event);
    }
}

LogCapture::LogCapture() : m_previous(setLogSink(this)) {}
LogCapture::~LogCapture()
{
    // Nested captures must end in reverse order, as each puts back the sink it was given at its
    // start.
    setLogSink(m_previous);
}

NotificationCounter::NotificationCounter(NotificationCenter& center, const QString& name,
                                         const void* object)
    : m_center(center), m_token(center.addObserver(name, object, [this] { ++count; }))
{
}

NotificationCounter::~NotificationCounter()
{
    // The callback holds `this`, so it must go before the counter does, and the center must
    // outlive both.
    m_center.removeObserver(m_token);
}

} // namespace tarvel::test

/*
 * Wraps QTimer for repeating and one-shot callbacks, both of which need a running event loop, and
 * reads time from the monotonic steady clock. A repeating timer ticks for as long as the caller
 * keeps the returned object.
 */
#include "QtClock.h"

#include <QTimer>

namespace tarvel {

namespace {

class QtRepeatingTimer final : public RepeatingTimer {
public:
    QtRepeatingTimer(Duration interval, std::function<void()> tick)
    {
        m_timer.setTimerType(Qt::CoarseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace

QtClock::QtClock() = default;
QtClock::~QtClock() = default;

TimePoint QtClock::now() const
{
    return std::chrono::steady_clock::now();
}

std::unique_ptr<RepeatingTimer> QtClock::scheduleRepeating(Duration interval,
                                                           std::function<void()> tick)
{
    return std::make_unique<QtRepeatingTimer>(interval, std::move(tick));
}

void QtClock::runAfter(Duration delay, std::function<void()> block)
{
    // With m_context as receiver, a block still waiting when the clock is destroyed is dropped.
    QTimer::singleShot(delay, &m_context, std::move(block));
}

} // namespace tarvel

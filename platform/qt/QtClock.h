#pragma once

#include "platform/Clock.h"

#include <QObject>

namespace tarvel {

/// The program's clock: Qt timers on the GUI thread's event loop.
class QtClock final : public Clock {
public:
    QtClock();
    ~QtClock() override;
    TimePoint now() const override;
    std::unique_ptr<RepeatingTimer> scheduleRepeating(Duration interval,
                                                      std::function<void()> tick) override;
    void runAfter(Duration delay, std::function<void()> block) override;

private:
    QObject m_context;
};

} // namespace tarvel

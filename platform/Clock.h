#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tarvel {

using Duration = std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

/// A repeating timer; it stops when destroyed.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
};

/// Time and the main queue. Every timed behaviour goes through this, so that tests can
/// advance time by hand instead of waiting.
class Clock {
public:
    virtual ~Clock() = default;

    /// Monotonic time.
    virtual TimePoint now() const = 0;

    /// Calls `tick` every `interval` on the main thread; the first call comes one interval
    /// from now.
    virtual std::unique_ptr<RepeatingTimer> scheduleRepeating(Duration interval,
                                                              std::function<void()> tick) = 0;

    /// Runs `block` once on the main queue after `delay`.
    virtual void runAfter(Duration delay, std::function<void()> block) = 0;

    /// Runs `block` on the main queue once the current work has returned.
    void runSoon(std::function<void()> block) { runAfter(Duration::zero(), std::move(block)); }
};

} // namespace tarvel

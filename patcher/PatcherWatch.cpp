#include "Patcher.h"

#include "platform/Clock.h"

#include <QPointer>

namespace tarvel {

// Keeping the patch in place over time: the minute timer (and, on platforms that report
// them, Qobuz launches and quits).
void Patcher::startWatching()
{
    QPointer<Patcher> weak(this);
    timer = m_platform.clock->scheduleRepeating(std::chrono::seconds(60), [weak] {
        if (weak)
            weak->refresh();
    });
}

} // namespace tarvel

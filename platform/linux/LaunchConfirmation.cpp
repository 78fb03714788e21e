#include "LaunchConfirmation.h"

#include <iterator>

namespace tarvel {

namespace {
constexpr int delays[] = {2, 8, 32, 128, 512}; // milliseconds, each after the last
}

LaunchConfirmation::LaunchConfirmation(Looks looks) : m_looks(std::move(looks))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this] { step(); });
}

void LaunchConfirmation::opened()
{
    // Looked into once the batch of events is handled.
    ++m_opensPending;
    m_step = 0;
    m_timer.start(0);
}

void LaunchConfirmation::closed()
{
    if (m_opensPending > 0)
        --m_opensPending;
}

void LaunchConfirmation::force()
{
    m_forced = true;
    m_step = 0;
    step();
}

void LaunchConfirmation::stop()
{
    m_timer.stop();
    m_forced = false;
    // A program holds its file open until it ends; its close must not count later.
    m_opensPending = 0;
}

void LaunchConfirmation::step()
{
    const bool last = m_step >= int(std::size(delays));
    if (!m_forced && m_opensPending == 0) {
        stop(); // all closed again: nothing ran it
        m_looks.done();
        return;
    }
    const bool watching = (m_forced || last) ? m_looks.all() : m_looks.fresh();
    if (!watching)
        return;
    if (last) {
        stop();
        m_looks.done();
    } else {
        m_timer.start(delays[m_step++]);
    }
}

} // namespace tarvel

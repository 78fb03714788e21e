#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace tarvel {

/// When to look into /proc for a launch after the kernel told of an install's executable
/// being opened, and how widely. The kernel tells of the open before the process shows its
/// new program, and a second instance may be a moment behind the first: /proc is read at
/// once and a few times more. These looks read only the processes new since the last full
/// reading; the last one, made only while the file is still held open, reads them all, for
/// a process that was there before and runs the executable now. A reader of the file (cat,
/// a checksum, a backup) closes it again, and its open costs one look at most.
class LaunchConfirmation
{
public:
    struct Looks
    {
        std::function<bool()> all;   ///< reads every process; false once watching has stopped
        std::function<bool()> fresh; ///< reads the processes new since the last full reading
        std::function<void()> done;  ///< the looks of one opening are over
    };
    explicit LaunchConfirmation(Looks looks);

    /// The executable was opened: look, and again until it is closed or the looks are done.
    void opened();
    /// It was closed again.
    void closed();
    /// Look at every process now and for a while, whatever the opens: something changed, or
    /// events were lost.
    void force();
    void stop();

private:
    void step();

    Looks m_looks;
    QObject m_context;
    QTimer m_timer;
    int m_step = 0;
    bool m_forced = false;
    int m_opensPending = 0; // opens since the first look, less closes
};

} // namespace tarvel

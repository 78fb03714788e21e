// A program that takes the signals to end as Tarvel does, then keeps its event loop from
// ever turning again, as a walk that never ends would.
#include "platform/linux/ProcessControl.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    ::alarm(60); // never outlives a test by much
    QCoreApplication app(argc, argv);
    tarvel::handleTerminationSignals([] { QCoreApplication::quit(); },
                                     std::chrono::milliseconds(50));
    QTimer::singleShot(0, [] {
        std::puts("busy");
        std::fflush(stdout);
        for (volatile unsigned long n = 0;;)
            n = n + 1;
    });
    return QCoreApplication::exec();
}

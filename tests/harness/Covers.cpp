/*
 * Builds repeatable cover images, encodes them in memory, and runs a server function in a forked
 * child whose greeting the parent collects through a pipe before it goes on.
 */
#include "Covers.h"

#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <unistd.h>

namespace tarvel::test {

QImage makeCover(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        QRadialGradient gradient(side * 0.3, side * 0.4, side);
        gradient.setColorAt(0, QColor(230, 190, 120));
        gradient.setColorAt(0.5, QColor(120, 40, 90));
        gradient.setColorAt(1, QColor(20, 30, 60));
        painter.fillRect(image.rect(), gradient);
    }
    // The seed is the side length, so a given size gets the same grain on each call. bounded(17)
    // yields 0 to 16, so the grain runs from -8 to 8.
    QRandomGenerator random{quint32(side)};
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int grain = int(random.bounded(17)) - 8;
            const QRgb p = line[x];
            line[x] =
                qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                     std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return image;
}

QByteArray encodeCover(const QImage& image, int format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, coverFormats[format], format == 1 ? 95 : -1);
    return bytes;
}

std::pair<pid_t, QList<QByteArray>> forkServer(void (*serve)(int out))
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {-1, {}};
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(pipe[0]);
        serve(pipe[1]);
        ::_exit(0);
    }
    ::close(pipe[1]);
    // The read below ends only at end of file, once no process holds the write end. The parent
    // must therefore close its own copy first, and it waits here until the child closes the other.
    QByteArray greeting;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        greeting.append(buffer, qsizetype(n));
    ::close(pipe[0]);
    return {server, greeting.trimmed().split('\n')};
}

} // namespace tarvel::test

#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <sys/types.h>

namespace tarvel::test {

/// The formats covers are served in, by index: PNG, JPEG.
inline constexpr const char* coverFormats[] = {"PNG", "JPEG"};

/// A photo-like cover: smooth shading with fine grain, which compresses as photos do.
QImage makeCover(int side);

/// PNG as Qt writes it; JPEG at the high quality that shops serve their covers at.
QByteArray encodeCover(const QImage& image, int format);

/// Forks a server process that runs `serve`, which writes its greeting (its port, then a line
/// per cover) to the descriptor it is given and closes it. Returns the server's pid and the
/// greeting's lines, or a pid of -1 when no pipe could be made.
std::pair<pid_t, QList<QByteArray>> forkServer(void (*serve)(int out));

} // namespace tarvel::test

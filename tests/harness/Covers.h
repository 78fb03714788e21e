#pragma once

#include <QByteArray>
#include <QImage>

namespace tarvel::test {

/// The formats covers are served in, by index: PNG, JPEG.
inline constexpr const char* coverFormats[] = {"PNG", "JPEG"};

/// A photo-like cover: smooth shading with fine grain, which compresses as photos do.
QImage makeCover(int side);

/// PNG as Qt writes it; JPEG at the high quality that shops serve their covers at.
QByteArray encodeCover(const QImage& image, int format);

} // namespace tarvel::test

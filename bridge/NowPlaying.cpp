#include "NowPlaying.h"

namespace tarvel {

bool canonicallyEqual(const QString& a, const QString& b)
{
    // Equal code units are the common case; normalising is only needed when they differ.
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool operator==(const NowPlaying& a, const NowPlaying& b)
{
    return a.isPlaying == b.isPlaying && a.artworkURL == b.artworkURL &&
           canonicallyEqual(a.title, b.title) && canonicallyEqual(a.artist, b.artist) &&
           canonicallyEqual(a.album, b.album) && canonicallyEqual(a.source, b.source);
}

} // namespace tarvel

#pragma once

#include "bridge/CoverAddress.h"

#include <QString>
#include <optional>

namespace tarvel {

/// What one Qobuz app reports it is playing. The empty record (empty texts, no cover, not
/// playing) means that nothing is playing.
struct NowPlaying
{
    QString title;
    QString artist;
    QString album;
    std::optional<CoverAddress> artworkURL;
    bool isPlaying = false;
    QString source;

    bool isEmpty() const { return *this == NowPlaying{}; }

    /// Texts compare as text, so canonically equivalent spellings (a precomposed letter and
    /// its decomposed form) are equal; cover addresses compare by their text.
    friend bool operator==(const NowPlaying& a, const NowPlaying& b);
};

/// Texts equal after canonical (NFC) normalisation.
bool canonicallyEqual(const QString& a, const QString& b);

} // namespace tarvel

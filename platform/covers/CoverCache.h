#pragma once

#include "platform/Artwork.h"

#include <QString>

namespace tarvel {

/// Covers as files that desktops can read: each decoded cover is written as PNG into one
/// folder, named by the SHA-256 of its address; only the latest is kept.
class CoverCache final : public ArtworkStore
{
public:
    explicit CoverCache(QString directory);

    /// `$XDG_CACHE_HOME/<bundle id>/covers`.
    static QString directoryFor(const QString& bundleIdentifier);

    QString directory() const { return m_directory; }
    /// The file that holds the cover of `address`.
    QString pathFor(const QUrl& address) const;

    std::optional<Artwork> makeArtwork(const QUrl& address, const QImage& image) override;

private:
    QString m_directory;
};

} // namespace tarvel

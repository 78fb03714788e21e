#pragma once

#include "platform/Artwork.h"

#include <QString>

namespace tarvel {

/// Covers as files that desktops can read: each cover is written as PNG into one folder,
/// named by the SHA-256 of its address, at most `fileSide` pixels on its longest side.
class CoverCache final : public ArtworkStore
{
public:
    /// Desktops show covers at a few hundred pixels at most; a 3000-pixel original would
    /// cost each of them tens of megabytes to decode.
    static constexpr int fileSide = 512;

    explicit CoverCache(QString directory);

    /// `$XDG_CACHE_HOME/<bundle id>/covers`.
    static QString directoryFor(const QString& bundleIdentifier);

    QString directory() const { return m_directory; }
    /// The file that holds the cover of `address`.
    QString pathFor(const QUrl& address) const;

    /// Writes `image` atomically as the cover file `path`, creating its folder. Touches no
    /// shared state, so any thread may call it. On failure `failure` says why.
    static std::optional<Artwork> write(const QString& path, const QImage& image, QString& failure);

    void keepOnly(const std::optional<Artwork>& current) override;

private:
    QString m_directory;
};

} // namespace tarvel

#pragma once

#include "bridge/CoverAddress.h"
#include "platform/Artwork.h"
#include "ui/ArtworkCache.h"

#include <QIcon>
#include <QImage>
#include <functional>
#include <memory>
#include <optional>

namespace tarvel {

/// The shown track's cover: loaded once per address and kept for the tracks that come
/// back, and drawn once per cover as the tray and the menu show it.
class TrackCover
{
public:
    explicit TrackCover(ImageDownloader& downloader);
    ~TrackCover();

    /// Shows the cover at `address`: at once when it is kept, else none until it arrives.
    void load(const std::optional<CoverAddress>& address);

    /// Whether a cover shows now.
    bool isShown() const { return !m_menuPicture.isNull(); }
    /// The cover as the track item shows it; only while one shows.
    const QImage& trayPicture() const { return m_trayPicture; }
    /// The cover as the menu's track line shows it; a null icon while none shows.
    const QIcon& menuPicture() const { return m_menuPicture; }

    /// The cover of the last address loaded has arrived and shows.
    std::function<void()> onArrived;

    const ArtworkCache& cache() const { return m_cache; }

private:
    void show(const std::optional<QImage>& image);
    void arrived(const CoverAddress& address, const QImage& image);

    ImageDownloader& m_downloader;
    ArtworkCache m_cache;
    std::unique_ptr<ImageDownload> m_task;
    std::optional<CoverAddress> m_address;
    /// Tracks of one album share their cover: it is drawn once for them all.
    qint64 m_source = 0;
    QImage m_trayPicture;
    QIcon m_menuCover;
    /// `m_menuCover` while it shows.
    QIcon m_menuPicture;
    /// Download completions hold this weakly.
    std::shared_ptr<TrackCover*> m_self;
};

} // namespace tarvel

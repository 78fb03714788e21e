#include "TrackCover.h"

#include "ui/TrayPictures.h"

#include <cmath>

namespace tarvel {

TrackCover::TrackCover(ImageDownloader& downloader)
    : m_downloader(downloader), m_self(std::make_shared<TrackCover*>(this))
{
}

TrackCover::~TrackCover()
{
    if (m_task)
        m_task->cancel();
}

void TrackCover::load(const std::optional<CoverAddress>& address)
{
    if (m_task)
        m_task->cancel();
    m_address = address;
    if (!address) {
        show(std::nullopt);
        return;
    }
    if (const std::optional<QImage> cached = m_cache.find(*address)) {
        show(*cached);
        return;
    }
    // The fallback icon shows while the cover loads.
    show(std::nullopt);
    // The cover comes at the size the menu shows; the tray's smaller one is drawn from it.
    CoverRequest request;
    request.imageSide =
        int(std::ceil(TrayPictures::menuCoverSide * TrayPictures::menuCoverRatio()));
    m_task = m_downloader.download(
        address->url, request,
        [weak = std::weak_ptr(m_self), address = *address](const Cover& cover) {
            if (const auto self = weak.lock())
                (*self)->arrived(address, cover.image);
        });
}

void TrackCover::arrived(const CoverAddress& address, const QImage& image)
{
    m_cache.insert(address, image);
    // A cover that arrives after the track has moved on is kept for later, not shown.
    if (!m_address || *m_address != address)
        return;
    if (const std::optional<QImage> cached = m_cache.find(address))
        show(*cached);
    else
        show(image);
    if (onArrived)
        onArrived();
}

void TrackCover::show(const std::optional<QImage>& image)
{
    if (!image || image->isNull()) {
        m_menuPicture = QIcon();
        return;
    }
    if (image->cacheKey() != m_source || m_trayPicture.isNull()) {
        m_source = image->cacheKey();
        m_trayPicture = TrayPictures::trayCover(*image);
        m_menuCover = TrayPictures::menuCover(*image);
    }
    m_menuPicture = m_menuCover;
}

} // namespace tarvel

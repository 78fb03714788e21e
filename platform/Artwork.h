#pragma once

#include <QImage>
#include <QSize>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace tarvel {

/// A cover ready to publish: where the desktop can read the image, and its size.
struct Artwork
{
    QUrl location;
    QSize size;

    friend bool operator==(const Artwork&, const Artwork&) = default;
};

/// One image download in flight. Cancelling it (or destroying it) guarantees that its
/// completion never runs.
class ImageDownload
{
public:
    virtual ~ImageDownload() = default;
    virtual void cancel() = 0;
};

/// Downloads images for covers.
class ImageDownloader
{
public:
    using Completion = std::function<void(const QImage&)>;
    virtual ~ImageDownloader() = default;
    /// Starts downloading `address`. `completion` runs once, on the main thread, with the
    /// decoded image, and only when whatever arrived could be decoded; a failed, refused,
    /// oversized or undecodable download never completes.
    virtual std::unique_ptr<ImageDownload> download(const QUrl& address, Completion completion) = 0;
};

/// Turns a downloaded image into an artwork object.
class ArtworkStore
{
public:
    virtual ~ArtworkStore() = default;
    /// The artwork for `image`, downloaded from `address`; absent when it cannot be made
    /// (the failure is logged). Only the latest artwork needs to stay valid.
    virtual std::optional<Artwork> makeArtwork(const QUrl& address, const QImage& image) = 0;
};

} // namespace tarvel

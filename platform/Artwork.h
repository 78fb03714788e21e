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

/// What one user of a cover wants made of it. Both are made off the main thread, so that
/// only small results ever reach it.
struct CoverRequest
{
    /// The longest side, in pixels, of the image wanted; 0 for no image.
    int imageSide = 0;
    /// Whether a cover file for the Now Playing information is wanted.
    bool artwork = false;

    friend bool operator==(const CoverRequest&, const CoverRequest&) = default;
};

/// A downloaded cover, made into what its request asked for.
struct Cover
{
    /// Scaled to fit the requested side, never enlarged; null when no image was asked for.
    QImage image;
    /// The cover file, when one was asked for.
    std::optional<Artwork> artwork;
};

/// One image download in flight. Cancelling it (or destroying it) guarantees that its
/// completion never runs.
class ImageDownload
{
public:
    virtual ~ImageDownload() = default;
    virtual void cancel() = 0;
};

/// Downloads covers.
class ImageDownloader
{
public:
    using Completion = std::function<void(const Cover&)>;
    virtual ~ImageDownloader() = default;
    /// Starts downloading `address` for one user. `completion` runs once, on the main thread,
    /// with what `request` asked for, and only when whatever arrived could be made into it; a
    /// failed, refused, oversized or undecodable download never completes.
    virtual std::unique_ptr<ImageDownload>
    download(const QUrl& address, const CoverRequest& request, Completion completion) = 0;
};

/// The cover files that the Now Playing information points at.
class ArtworkStore
{
public:
    virtual ~ArtworkStore() = default;
    /// Keeps the file of `current` and removes every other cover file; with none, all go.
    virtual void keepOnly(const std::optional<Artwork>& current) = 0;
};

} // namespace tarvel

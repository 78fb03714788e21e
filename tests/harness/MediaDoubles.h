#pragma once

#include "platform/Artwork.h"
#include "platform/NowPlayingCenter.h"

#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace tarvel::test {

/// Records what is published to the Now Playing information and lets the test send remote
/// commands to the registered handlers.
class RecordingNowPlayingCenter final : public NowPlayingCenter, public RemoteCommandCenter
{
public:
    void setNowPlayingInfo(const std::optional<NowPlayingInfo>& info) override;
    void setPlaybackState(PlaybackState state) override;
    void addHandler(RemoteCommand command, Handler handler) override;

    /// Runs the handlers of `command` as the system would; commandFailed when there are none.
    CommandStatus send(RemoteCommand command);
    int handlerCount(RemoteCommand command) const;

    std::optional<NowPlayingInfo> info;
    PlaybackState state = PlaybackState::stopped;
    /// Every call in order: "info <title>", "info <title> cover <location>", "clear", "state <n>".
    QStringList calls;
    /// The commands in the order their handlers were added.
    std::vector<RemoteCommand> registrations;

private:
    std::map<RemoteCommand, std::vector<Handler>> m_handlers;
};

/// Image downloads that the test completes by hand.
class FakeImageDownloader final : public ImageDownloader
{
public:
    struct Download
    {
        QUrl address;
        Completion completion;
        bool cancelled = false;
        bool completed = false;
    };

    std::unique_ptr<ImageDownload> download(const QUrl& address, Completion completion) override;

    /// Completes download `index` with `image`, unless it was cancelled; returns whether its
    /// completion ran.
    bool complete(std::size_t index, const QImage& image);
    /// The addresses of the downloads neither cancelled nor completed.
    QStringList inFlight() const;

    std::vector<std::shared_ptr<Download>> downloads;
};

/// Artwork that lives nowhere but in the test; it can be told to fail.
class FakeArtworkStore final : public ArtworkStore
{
public:
    std::optional<Artwork> makeArtwork(const QUrl& address, const QImage& image) override;
    /// The location that `makeArtwork` gives the cover of `address`.
    static QUrl locationFor(const QUrl& address);

    std::vector<QUrl> made;
    bool fails = false;
};

/// A small opaque image.
QImage sampleImage(int width = 4, int height = 3);

} // namespace tarvel::test

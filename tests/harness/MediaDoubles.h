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
        CoverRequest request;
        Completion completion;
        bool cancelled = false;
        bool completed = false;
    };

    std::unique_ptr<ImageDownload> download(const QUrl& address, const CoverRequest& request,
                                            Completion completion) override;

    /// Completes download `index` with what its request asked for, made of `image`, unless
    /// it was cancelled; returns whether its completion ran.
    bool complete(std::size_t index, const QImage& image);
    /// The addresses of the downloads neither cancelled nor completed.
    QStringList inFlight() const;
    /// The location that a completed download gives the cover file of `address`.
    static QUrl locationFor(const QUrl& address);

    std::vector<std::shared_ptr<Download>> downloads;
};

/// Records which cover file is to be kept.
class FakeArtworkStore final : public ArtworkStore
{
public:
    void keepOnly(const std::optional<Artwork>& current) override;

    /// The location kept at each call; empty when none was.
    QStringList kept;
};

/// A small opaque image.
QImage sampleImage(int width = 4, int height = 3);

} // namespace tarvel::test

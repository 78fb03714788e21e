#pragma once

#include "media/PlaybackBridge.h"
#include "platform/Artwork.h"
#include "platform/NotificationCenter.h"
#include "platform/NowPlayingCenter.h"
#include "platform/Platform.h"

#include <memory>
#include <optional>
#include <utility>

namespace tarvel {

/// Shows the bridge's track in the system's Now Playing information, with its cover, and
/// turns the system's remote commands (the media keys) into playback commands for the
/// active Qobuz app.
class MediaKeys
{
public:
    MediaKeys(const Platform& platform, PlaybackBridge& bridge);
    /// The same, keeping `bridge` for its whole life.
    MediaKeys(const Platform& platform, std::unique_ptr<PlaybackBridge> bridge);
    ~MediaKeys();
    MediaKeys(const MediaKeys&) = delete;
    MediaKeys& operator=(const MediaKeys&) = delete;

    /// Observes "Tarvel.nowPlayingDidChange": publishes the bridge's current record.
    void nowPlayingChanged();

private:
    void publish(const PlaybackBridge::Track& record);
    void loadArtwork(const std::optional<CoverAddress>& address);
    void artworkArrived(const CoverAddress& address, const Cover& cover);
    CommandStatus handleCommand(const QString& command, std::optional<bool> wantedPlaying);

    PlaybackBridge& m_bridge;
    NowPlayingCenter& m_center;
    /// The cover for exactly one image address, ready to publish.
    std::optional<std::pair<CoverAddress, Artwork>> m_artwork;
    /// The cover download in flight, if any.
    std::unique_ptr<ImageDownload> m_artworkTask;

    const Platform& m_platform;
    NotificationCenter::Token m_observer = 0;
    /// Remote-command handlers and download completions hold this weakly; once it is gone
    /// they do nothing.
    std::shared_ptr<MediaKeys*> m_self;
    std::unique_ptr<PlaybackBridge> m_ownedBridge;
};

} // namespace tarvel

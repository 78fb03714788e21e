#pragma once

#include "platform/Artwork.h"

#include <QString>
#include <functional>
#include <optional>

namespace tarvel {

/// What the system's Now Playing display shows for one track.
struct NowPlayingInfo
{
    QString title;
    QString artist;
    QString album;
    unsigned mediaType = 1; ///< 1: audio
    std::optional<Artwork> artwork;

    friend bool operator==(const NowPlayingInfo&, const NowPlayingInfo&) = default;
};

/// The values of the platform's Now Playing playback state.
enum class PlaybackState { playing = 1, paused = 2, stopped = 3 };

/// The system's Now Playing information: what is playing and whether it plays.
class NowPlayingCenter
{
public:
    virtual ~NowPlayingCenter() = default;
    /// Publishes `info`, or clears the information when it is absent.
    virtual void setNowPlayingInfo(const std::optional<NowPlayingInfo>& info) = 0;
    virtual void setPlaybackState(PlaybackState state) = 0;
};

/// The remote commands that the system's media keys and controls send.
enum class RemoteCommand { togglePlayPause, play, pause, nextTrack, previousTrack };

/// A remote-command handler's answer, with the platform's values.
enum class CommandStatus { success = 0, noActionableNowPlayingItem = 110, commandFailed = 200 };

/// Where the system's remote commands arrive.
class RemoteCommandCenter
{
public:
    using Handler = std::function<CommandStatus()>;
    virtual ~RemoteCommandCenter() = default;
    /// Adds a handler for `command`. When a command arrives its handlers run in the order
    /// they were added; the last one's status is the answer.
    virtual void addHandler(RemoteCommand command, Handler handler) = 0;
};

} // namespace tarvel

#pragma once

#include "bridge/CoverAddress.h"

#include <QString>
#include <optional>

namespace tarvel {

/// What `MediaKeys` needs of the bridge: the published now-playing record, a way to send a
/// playback command to the active app, and the object that posts
/// "Tarvel.nowPlayingDidChange".
class PlaybackBridge
{
public:
    /// The parts of the published record that the Now Playing information shows.
    struct Track
    {
        QString title;
        QString artist;
        QString album;
        std::optional<CoverAddress> artworkURL;
        bool isPlaying = false;
    };

    virtual ~PlaybackBridge() = default;

    /// The bridge's current `nowPlaying`.
    virtual Track nowPlayingTrack() const = 0;
    /// Sends `command`, with no argument, to the active connection; with no active
    /// connection nothing is sent.
    virtual void sendToActiveConnection(const QString& command) = 0;
    /// The object with which the bridge posts "Tarvel.nowPlayingDidChange".
    virtual const void* notificationObject() const = 0;
};

} // namespace tarvel

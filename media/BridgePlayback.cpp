/*
 * Lets MediaKeys read and command the live QobuzBridge through a plain reference and keeps no copy
 * of its record, so the bridge must outlive this object.
 */
#include "BridgePlayback.h"

#include "bridge/QobuzBridge.h"

namespace tarvel {

PlaybackBridge::Track BridgePlayback::nowPlayingTrack() const
{
    const NowPlaying& record = m_bridge.nowPlaying();
    // The order must follow Track's fields; swapped strings would still compile.
    return {record.title, record.artist, record.album, record.artworkURL, record.isPlaying};
}

void BridgePlayback::sendToActiveConnection(const QString& command)
{
    if (QobuzBridge::Connection* active = m_bridge.activeConnection())
        m_bridge.sendTo(*active, command);
}

const void* BridgePlayback::notificationObject() const
{
    // The bridge posts with itself as the object.
    return static_cast<const QobuzBridge*>(&m_bridge);
}

} // namespace tarvel

#pragma once

#include "media/PlaybackBridge.h"

namespace tarvel {

class QobuzBridge;

/// The real bridge as `MediaKeys` and the menu's commands see it: its published record, its
/// active connection and the bridge itself as the poster of "Tarvel.nowPlayingDidChange".
/// `sendToActiveConnection` is the one way a playback command reaches Qobuz.
class BridgePlayback final : public PlaybackBridge
{
public:
    explicit BridgePlayback(QobuzBridge& bridge) : m_bridge(bridge) {}

    Track nowPlayingTrack() const override;
    void sendToActiveConnection(const QString& command) override;
    const void* notificationObject() const override;

private:
    QobuzBridge& m_bridge;
};

} // namespace tarvel

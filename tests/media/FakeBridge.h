#pragma once

#include "media/PlaybackBridge.h"
#include "platform/NotificationCenter.h"

#include <QStringList>

namespace tarvel::test {

/// A bridge whose record the test sets; commands are collected instead of sent.
class FakeBridge final : public PlaybackBridge
{
public:
    explicit FakeBridge(NotificationCenter& center) : m_center(center) {}

    Track nowPlayingTrack() const override { return track; }
    void sendToActiveConnection(const QString& command) override
    {
        if (hasActiveConnection)
            sent.append(command);
    }
    const void* notificationObject() const override { return this; }

    /// Stores the record and posts the change, as the bridge does.
    void publish(const Track& record)
    {
        track = record;
        m_center.post(notifications::nowPlayingDidChange, this);
    }

    Track track;
    bool hasActiveConnection = true;
    QStringList sent;

private:
    NotificationCenter& m_center;
};

inline PlaybackBridge::Track
track(const QString& title, std::optional<CoverAddress> cover = std::nullopt, bool playing = true)
{
    return {title, QStringLiteral("Artist of ") + title, QStringLiteral("Album of ") + title,
            std::move(cover), playing};
}

} // namespace tarvel::test

/*
 * Mirrors the bridge's current track into the system's playback display and sends media key
 * presses back to the player. A change notification leads to publish, which shows the text and
 * either takes the cover from a one-entry cache or starts a download; a finished download fills
 * the cache and publishes again. Key presses are checked against the current record first, so a
 * press that asks for the present state sends nothing.
 */
#include "MediaKeys.h"

namespace tarvel {

MediaKeys::MediaKeys(const Platform& platform, PlaybackBridge& bridge)
    : m_bridge(bridge), m_center(*platform.nowPlayingCenter), m_platform(platform),
      m_self(std::make_shared<MediaKeys*>(this))
{
    struct Entry
    {
        RemoteCommand command;
        QString bridgeCommand;
        std::optional<bool> wantedPlaying;
    };
    // Play is sent only while paused and pause only while playing; both toggle the app.
    const Entry entries[] = {
        {RemoteCommand::togglePlayPause, QStringLiteral("togglePlay"), std::nullopt},
        {RemoteCommand::play, QStringLiteral("togglePlay"), true},
        {RemoteCommand::pause, QStringLiteral("togglePlay"), false},
        {RemoteCommand::nextTrack, QStringLiteral("next"), std::nullopt},
        {RemoteCommand::previousTrack, QStringLiteral("previous"), std::nullopt},
    };
    // The handlers own copies of their command and wanted state, since the table ends with the
    // constructor. Locking the weak pointer keeps only the stored address alive, not the MediaKeys
    // object, so handlers must not run on another thread during destruction.
    for (const Entry& entry : entries) {
        platform.remoteCommands->addHandler(entry.command, [weak = std::weak_ptr(m_self),
                                                            command = entry.bridgeCommand,
                                                            wanted = entry.wantedPlaying] {
            const std::shared_ptr<MediaKeys*> self = weak.lock();
            if (!self)
                return CommandStatus::commandFailed;
            return (*self)->handleCommand(command, wanted);
        });
    }
    // Observing starts before the first publish, so that no change is missed between the two. The
    // callback holds a bare this, which is why the destructor must remove it.
    m_observer = platform.notifications->addObserver(notifications::nowPlayingDidChange,
                                                     m_bridge.notificationObject(),
                                                     [this] { nowPlayingChanged(); });
    publish(m_bridge.nowPlayingTrack());
}

MediaKeys::MediaKeys(const Platform& platform, std::unique_ptr<PlaybackBridge> bridge)
    : MediaKeys(platform, *bridge)
{
    // Moving the pointer leaves the bridge object where it is, so the reference taken from it
    // above stays valid.
    m_ownedBridge = std::move(bridge);
}

MediaKeys::~MediaKeys()
{
    m_platform.notifications->removeObserver(m_observer);
}

void MediaKeys::nowPlayingChanged()
{
    publish(m_bridge.nowPlayingTrack());
}

CommandStatus MediaKeys::handleCommand(const QString& command, std::optional<bool> wantedPlaying)
{
    const PlaybackBridge::Track record = m_bridge.nowPlayingTrack();
    if (record.title.isEmpty())
        return CommandStatus::noActionableNowPlayingItem;
    // For pause the wanted state is false: if isPlaying is false too, sending togglePlay would
    // start playback.
    if (wantedPlaying && *wantedPlaying == record.isPlaying)
        return CommandStatus::success;
    m_bridge.sendToActiveConnection(command);
    return CommandStatus::success;
}

void MediaKeys::publish(const PlaybackBridge::Track& record)
{
    if (record.title.isEmpty()) {
        // The cover stays cached: a track that comes back shows it at once.
        if (m_artworkTask)
            m_artworkTask->cancel();
        m_center.setNowPlayingInfo(std::nullopt);
        m_center.setPlaybackState(PlaybackState::stopped);
        return;
    }
    NowPlayingInfo info;
    info.title = record.title;
    info.artist = record.artist;
    info.album = record.album;
    info.mediaType = 1;
    if (m_artwork && record.artworkURL && m_artwork->first == *record.artworkURL)
        info.artwork = m_artwork->second;
    else
        loadArtwork(record.artworkURL);
    m_center.setNowPlayingInfo(info);
    m_center.setPlaybackState(record.isPlaying ? PlaybackState::playing : PlaybackState::paused);
}

void MediaKeys::loadArtwork(const std::optional<CoverAddress>& address)
{
    if (m_artworkTask) {
        m_artworkTask->cancel();
        m_artworkTask.reset();
    }
    if (!address)
        return;
    CoverRequest request;
    request.artwork = true;
    m_artworkTask = m_platform.imageDownloader->download(
        address->url, request,
        [weak = std::weak_ptr(m_self), address = *address](const Cover& cover) {
            if (const std::shared_ptr<MediaKeys*> self = weak.lock())
                (*self)->artworkArrived(address, cover);
        });
}

void MediaKeys::artworkArrived(const CoverAddress& address, const Cover& cover)
{
    const PlaybackBridge::Track record = m_bridge.nowPlayingTrack();
    // A download can outlast its track: with A cached and B loading, a return to A hits the cache
    // and leaves B's download running, so B's cover must be dropped here.
    const bool current = record.artworkURL && *record.artworkURL == address;
    if (current && cover.artwork)
        m_artwork.emplace(address, *cover.artwork);
    // The file of a cover that came too late goes again; the published one stays.
    m_platform.artworkStore->keepOnly(m_artwork ? std::optional(m_artwork->second) : std::nullopt);
    // The cache now matches, so this publish starts no download. After a failed one it would start
    // another for the same address, again and again.
    if (current && cover.artwork)
        publish(record);
}

} // namespace tarvel

#pragma once

namespace tarvel {

class AppLocator;
class ArtworkStore;
class Clock;
class ImageDownloader;
class MainBundle;
class NotificationCenter;
class NowPlayingCenter;
class RemoteCommandCenter;
class RunningApps;
class Settings;

/// The platform services that Tarvel's objects use, handed to each at construction. The
/// program fills it with the Linux implementations; tests fill it with doubles. Every
/// pointer is set and outlives the objects that use it.
struct Platform {
    Clock* clock = nullptr;
    NotificationCenter* notifications = nullptr;
    Settings* settings = nullptr;
    MainBundle* bundle = nullptr;
    AppLocator* appLocator = nullptr;
    RunningApps* runningApps = nullptr;
    NowPlayingCenter* nowPlayingCenter = nullptr;
    RemoteCommandCenter* remoteCommands = nullptr;
    ImageDownloader* imageDownloader = nullptr;
    ArtworkStore* artworkStore = nullptr;
};

} // namespace tarvel

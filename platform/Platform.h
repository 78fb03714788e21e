#pragma once

namespace tarvel {

class Alerts;
class Appearance;
class AppLocator;
class ArtworkStore;
class Clock;
class ExtendedAttributes;
class FileWatcher;
class LoginItemService;
class ImageDownloader;
class MainBundle;
class NotificationCenter;
class NowPlayingCenter;
class RemoteCommandCenter;
class RunningApps;
class Settings;
class UrlOpener;
class Workspace;

/// The platform services that Tarvel's objects use, handed to each at construction. The
/// program fills it with the Linux implementations; tests fill it with doubles. Every
/// pointer is set and outlives the objects that use it.
struct Platform {
    Clock* clock = nullptr;
    FileWatcher* fileWatcher = nullptr;
    NotificationCenter* notifications = nullptr;
    Settings* settings = nullptr;
    MainBundle* bundle = nullptr;
    AppLocator* appLocator = nullptr;
    RunningApps* runningApps = nullptr;
    Alerts* alerts = nullptr;
    UrlOpener* urlOpener = nullptr;
    LoginItemService* loginItems = nullptr;
    Workspace* workspace = nullptr;
    NowPlayingCenter* nowPlayingCenter = nullptr;
    RemoteCommandCenter* remoteCommands = nullptr;
    ImageDownloader* imageDownloader = nullptr;
    ArtworkStore* artworkStore = nullptr;
    ExtendedAttributes* attributes = nullptr;
    Appearance* appearance = nullptr;
};

} // namespace tarvel

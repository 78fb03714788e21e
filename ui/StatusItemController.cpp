#include "StatusItemController.h"

#include "bridge/QobuzBridge.h"
#include "platform/MainBundle.h"
#include "platform/alerts/Alerts.h"
#include "platform/tray/DBusMenuObject.h"
#include "platform/tray/StatusItem.h"
#include "ui/DesktopMenu.h"
#include "ui/MenuPlacement.h"
#include "ui/MenuTexts.h"
#include "ui/TrayMenuExport.h"
#include "ui/TrayPictures.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <utility>

namespace tarvel {

namespace {

// A click on the tray that closes the open menu reaches the tray as well, a moment later,
// and must not open the menu again.
constexpr Duration kReopenGuard{400};

} // namespace

StatusItemController::StatusItemController(QobuzBridge& bridge, Patcher& patcher,
                                           MenuServices services, const Platform& platform)
    // The play/pause item first, as the autosave names are given.
    : m_playButtonItem(std::make_unique<StatusItem>(QStringLiteral("Tarvel.playPause"),
                                                    StatusItem::Connection::own,
                                                    &*platform.clock)),
      // Beside the media player, whose signal for a track change then goes first for free.
      m_statusItem(std::make_unique<StatusItem>(QStringLiteral("Tarvel.track"),
                                                StatusItem::Connection::main, &*platform.clock)),
      m_platform(platform), m_services(std::move(services)),
      m_sources(bridge, patcher, m_services, platform),
      m_commands(bridge, patcher, m_services, m_sources, platform),
      m_desktopMenu(std::make_unique<DesktopMenu>()), m_cover(*platform.imageDownloader)
{
    m_menuBarImage = TrayPictures::menuBarImage(platform.bundle->resourceDirectory());

    m_cover.onArrived = [this] {
        showCover();
        exportTrayMenu();
    };
    m_commands.onShowsTrackInfoChanged = [this] { updateDisplay(m_state.record); };
    m_commands.onOpenColourPanel = [this] { m_desktopMenu->openColourPanel(m_sources.accent()); };
    m_commands.onQuit = [this] { m_desktopMenu->quit(); };

    DesktopMenu& menu = *m_desktopMenu;
    if (platform.appearance)
        menu.followAppearance(*platform.appearance);
    menu.onCommand = [this](MenuCommand command, const std::optional<QString>& argument) {
        run(command, argument);
    };
    menu.onColourPanelChanged = [this](const QColor& colour) { colourPanelChanged(colour); };
    menu.onClosedByClick = [this] { m_closedByClickAt = m_platform.clock->now(); };
    menu.onAboutToShow = [this] {
        if (std::exchange(m_menuRefreshed, false))
            return;
        refreshMenu();
        validateMenuItems();
    };

    m_placesOwnMenu = MenuPlacement::canPlaceOwnMenu(QGuiApplication::platformName(),
                                                     qEnvironmentVariable("XDG_SESSION_TYPE"),
                                                     qEnvironmentVariable("WAYLAND_DISPLAY"));
    m_statusItem->setToolTip(MenuTexts::idleTooltip);
    // Where Tarvel cannot put its menu at the tray, the tray draws the exported one.
    m_statusItem->setItemIsMenu(!m_placesOwnMenu);
    // Only the track item has a menu: hosts that find one on the play/pause item open it
    // on a click instead of calling Activate (GNOME does).
    DBusMenuObject& exported = m_statusItem->exportMenu();
    exported.setSource([this] { return trayMenu(); });
    connect(&exported, &DBusMenuObject::aboutToShow, this, &StatusItemController::refreshMenu);
    connect(&exported, &DBusMenuObject::clicked, this, [this](const QString& key) {
        if (const MenuEntry* entry = MenuModel::find(m_state.entries, key))
            run(entry->command, entry->argument);
    });
    connect(m_statusItem.get(), &StatusItem::activated, this, [this](QPoint position) {
        const QString token = m_statusItem->takeActivationToken();
        if (m_placesOwnMenu) {
            openMenu(position);
            return;
        }
        // The host draws the menu; one that activates the item all the same (GNOME on a
        // double click) gets Qobuz brought forward, with the token it gave for that.
        m_commands.showQobuz(token);
    });
    connect(m_statusItem.get(), &StatusItem::contextMenuRequested, this,
            &StatusItemController::openMenu);
    connect(m_playButtonItem.get(), &StatusItem::activated, this, [this] {
        m_playButtonItem->takeActivationToken();
        m_commands.run(MenuCommand::togglePlayPause);
    });
    connect(m_playButtonItem.get(), &StatusItem::contextMenuRequested, this,
            &StatusItemController::openMenu);
    // A middle click plays or pauses and the wheel changes track, on either item. Hosts
    // scale the wheel's delta each their own way; only its sign is common to them. Playback
    // changes nothing the menu shows but the track, which comes with the record.
    for (StatusItem* item : {m_statusItem.get(), m_playButtonItem.get()}) {
        connect(item, &StatusItem::secondaryActivated, this,
                [this] { m_commands.run(MenuCommand::togglePlayPause); });
        connect(item, &StatusItem::scrolled, this, [this](int delta) {
            if (delta > 0)
                m_commands.run(MenuCommand::nextTrack);
            else if (delta < 0)
                m_commands.run(MenuCommand::previousTrack);
        });
    }

    // Each record the bridge publishes comes with the change; nothing is read back.
    connect(&bridge, &QobuzBridge::nowPlayingChanged, this, &StatusItemController::updateDisplay);
    const NowPlaying& initial = bridge.nowPlaying();
    m_state = TrayPresenter::present(initial, m_sources.settings(), m_sources.patchStatuses());
    updateDisplay(initial);
    // Filled in, the track item goes on the bus; the play/pause item once a track plays.
    m_statusItem->setVisible(true);
    // Hosts keep their copy of the menu: told now of what Qobuz coming or going changes in
    // the patch section, they find it current as they open it, and need not read it again
    // then. One update for a burst of changes (many sockets at once).
    for (const QString& name :
         {notifications::patcherDidChange, notifications::connectionsDidChange})
        m_observers.push_back(m_platform.notifications->addObserver(name, nullptr, [this] {
            if (std::exchange(m_publishQueued, true))
                return;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_publishQueued = false;
                    publishMenu();
                },
                Qt::QueuedConnection);
        }));
}

StatusItemController::~StatusItemController()
{
    for (const NotificationCenter::Token token : m_observers)
        m_platform.notifications->removeObserver(token);
}

void StatusItemController::publishMenu()
{
    m_state =
        TrayPresenter::present(m_state.record, m_sources.settings(), m_sources.patchStatuses());
    exportTrayMenu();
}

void StatusItemController::exportTrayMenu()
{
    m_statusItem->exportMenu().invalidate();
}

QList<TrayMenuEntry> StatusItemController::trayMenu()
{
    const QIcon& cover = m_cover.menuPicture();
    if (cover.isNull()) {
        m_exportedIconKey = 0;
        m_exportedIcon.clear();
    } else if (cover.cacheKey() != m_exportedIconKey) {
        m_exportedIconKey = cover.cacheKey();
        m_exportedIcon = TrayPictures::iconPng(cover);
    }
    // GNOME opens a submenu inside the menu, in the height the rest of it leaves.
    return trayMenuEntries(m_state.entries, m_exportedIcon, TrayPictures::exportedSymbolPng,
                           m_statusItem->host() == StatusItem::HostKind::gnome
                               ? TrayMenuLayout::compact
                               : TrayMenuLayout::full);
}

void StatusItemController::refreshMenu()
{
    publishMenu();
    m_desktopMenu->showEntries(m_state.entries, m_state.menu.accent);
}

void StatusItemController::validateMenuItems()
{
    m_desktopMenu->validate(m_state.entries);
}

void StatusItemController::updateDisplay(const NowPlaying& record)
{
    TrayPresenter::showTrack(m_state, record, m_sources.showsTrackInfo());
    m_statusItem->setLabel(m_state.label);
    m_statusItem->setToolTip(m_state.toolTip);

    QImage& symbol = m_playPauseImages[m_state.playing ? 1 : 0];
    if (symbol.isNull())
        symbol = TrayPictures::playPause(m_state.playing);
    m_playButtonItem->setImage(symbol);
    m_playButtonItem->setIconDescription(m_state.playPauseDescription);
    m_playButtonItem->setTitle(m_state.playPauseDescription);
    m_playButtonItem->setToolTip(m_state.playPauseDescription);
    m_playButtonItem->setVisible(m_state.playPauseVisible);

    m_desktopMenu->showTrack(m_state.entries, m_state.playing);
    m_cover.load(record.artworkURL);
    showCover();
    exportTrayMenu();
}

void StatusItemController::showCover()
{
    if (!m_cover.isShown()) {
        m_statusItem->setImage(m_menuBarImage);
        m_statusItem->setIconDescription(MenuTexts::idleTooltip);
    } else {
        m_statusItem->setImage(m_state.showsCover ? m_cover.trayPicture() : m_menuBarImage);
        m_statusItem->setIconDescription(m_state.coverDescription);
    }
    m_desktopMenu->setCover(m_cover.menuPicture());
}

void StatusItemController::openMenu(QPoint position)
{
    // Where it cannot be put at the item, Tarvel's menu would float loose on the screen;
    // the host draws the exported one there.
    if (!m_placesOwnMenu)
        return;
    // An open alert has the user's attention; the menu would sit under it.
    if (m_platform.alerts->isShowingAlert())
        return;
    QMenu* menu = m_desktopMenu->menu();
    if (menu->isVisible()) {
        menu->hide();
        return;
    }
    if (m_closedByClickAt && m_platform.clock->now() - *m_closedByClickAt < kReopenGuard) {
        m_closedByClickAt.reset();
        return;
    }
    m_closedByClickAt.reset();
    // Some trays report no position.
    const QPoint at = position.isNull() ? QCursor::pos() : position;
    // Measured as it will open: the refresh that opening runs changes its size (the
    // patch section).
    refreshMenu();
    validateMenuItems();
    menu->adjustSize();
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_menuRefreshed = true;
    menu->popup(screen
                    ? MenuPlacement::menuPosition(at, menu->sizeHint(), screen->availableGeometry())
                    : at);
    m_menuRefreshed = false;
}

void StatusItemController::run(MenuCommand command, const std::optional<QString>& argument)
{
    m_commands.run(command, argument);
    if (command == MenuCommand::quit)
        return;
    // Panels that draw the exported menu learn of the change now, not at their next opening.
    publishMenu();
}

void StatusItemController::colourPanelChanged(const QColor& colour)
{
    if (m_commands.colourPanelChanged(colour))
        publishMenu();
}

} // namespace tarvel

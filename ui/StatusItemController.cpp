#include "StatusItemController.h"

#include "app/LaunchAtLogin.h"
#include "app/Updater.h"
#include "bridge/QobuzBridge.h"
#include "patcher/Patcher.h"
#include "platform/MainBundle.h"
#include "platform/RunningApps.h"
#include "platform/Settings.h"
#include "platform/Translations.h"
#include "platform/Workspace.h"
#include "platform/alerts/Alerts.h"
#include "platform/tray/DBusMenuObject.h"
#include "platform/tray/StatusItem.h"
#include "platform/urls/UrlOpener.h"
#include "support/AccentColours.h"
#include "support/SupportFiles.h"
#include "ui/AccentPickerView.h"
#include "ui/LabelColours.h"
#include "ui/MenuPlacement.h"
#include "ui/MenuStyle.h"
#include "ui/MenuTexts.h"
#include "ui/PatchSection.h"
#include "ui/PlaybackControlsView.h"
#include "ui/TrayMenuExport.h"
#include "ui/TrayPictures.h"
#include "uninstall/Uninstaller.h"

#include <QApplication>
#include <QBuffer>
#include <QColorDialog>
#include <QCursor>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QWidgetAction>
#include <cmath>
#include <utility>

namespace tarvel {

const QString StatusItemController::showsTrackInfoKey = QStringLiteral("showsTrackInfo");

namespace {

const QString accentKey = QStringLiteral("accent");
const QString themeEnabledKey = QStringLiteral("themeEnabled");

// A click on the tray that closes the open menu reaches the tray as well, a moment later,
// and must not open the menu again.
constexpr Duration kReopenGuard{400};

} // namespace

StatusItemController::StatusItemController(QobuzBridge& bridge, Patcher& patcher, Updater& updater,
                                           const Platform& platform)
    // The play/pause item first, as the autosave names are given.
    : m_playButtonItem(std::make_unique<StatusItem>(QStringLiteral("Tarvel.playPause"))),
      // Beside the media player, whose signal for a track change then goes first for free.
      m_statusItem(std::make_unique<StatusItem>(QStringLiteral("Tarvel.track"),
                                                StatusItem::Connection::main)),
      m_bridge(bridge), m_patcher(patcher), m_updater(updater), m_menu(std::make_unique<QMenu>()),
      m_platform(platform), m_self(std::make_shared<StatusItemController*>(this))
{
    m_trackItem = new QAction(m_menu.get());
    m_detailItem = new QAction(m_menu.get());
    m_playbackControls = new PlaybackControlsView;
    m_immersiveItem = new QAction(m_menu.get());
    m_themeItem = new QAction(m_menu.get());
    m_accentPicker = new AccentPickerView(translated("MenuModel", MenuModel::customThemeTitle));
    m_patchSectionStart = new QAction(m_menu.get());
    m_patchSectionStart->setSeparator(true);

    m_menuBarImage = TrayPictures::menuBarImage(platform.bundle->resourceDirectory());

    buildMenu();
    m_menuStyle = std::make_unique<MenuStyle>(
        QStyleFactory::create(QApplication::style()->name()),
        [track = QPointer<QAction>(m_trackItem)](const QStyleOptionMenuItem& item) {
            return track && !track->icon().isNull() && !item.icon.isNull() &&
                   item.icon.cacheKey() == track->icon().cacheKey();
        });
    m_menu->setStyle(m_menuStyle.get());
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        if (std::exchange(m_menuRefreshed, false))
            return;
        refreshMenu();
        validateMenuItems();
    });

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
        if (const MenuEntry* entry = MenuModel::find(m_entries, key))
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
        showQobuzWith(token);
    });
    connect(m_statusItem.get(), &StatusItem::contextMenuRequested, this,
            &StatusItemController::openMenu);
    connect(m_playButtonItem.get(), &StatusItem::activated, this, [this] {
        m_playButtonItem->takeActivationToken();
        togglePlayPause();
    });
    connect(m_playButtonItem.get(), &StatusItem::contextMenuRequested, this,
            &StatusItemController::openMenu);
    // A middle click plays or pauses and the wheel changes track, on either item. Hosts
    // scale the wheel's delta each their own way; only its sign is common to them.
    for (StatusItem* item : {m_statusItem.get(), m_playButtonItem.get()}) {
        connect(item, &StatusItem::secondaryActivated, this,
                &StatusItemController::togglePlayPause);
        connect(item, &StatusItem::scrolled, this, [this](int delta) {
            if (delta > 0)
                nextTrack();
            else if (delta < 0)
                previousTrack();
        });
    }

    m_observer = platform.notifications->addObserver(notifications::nowPlayingDidChange, &m_bridge,
                                                     [this] { nowPlayingChanged(); });
    m_menuState = menuState();
    updateDisplay(m_bridge.nowPlaying());
    // Filled in, the track item goes on the bus; the play/pause item once a track plays.
    m_statusItem->setVisible(true);
}

StatusItemController::~StatusItemController()
{
    m_platform.notifications->removeObserver(m_observer);
    if (m_artworkTask)
        m_artworkTask->cancel();
    // The menu goes before its style.
    m_menu.reset();
}

bool StatusItemController::showsTrackInfo() const
{
    return m_platform.settings->boolValue(showsTrackInfoKey, true);
}

void StatusItemController::bindItem(QAction* item, const QString& key)
{
    // The model names, ticks and runs every entry; the action only shows it.
    const MenuEntry* entry = MenuModel::find(m_entries, key);
    Q_ASSERT(entry);
    item->setText(MenuTexts::menuTitle(entry->title));
    item->setCheckable(entry->tick != MenuEntry::Tick::none);
    connect(item, &QAction::triggered, this, [this, command = entry->command] { run(command); });
    m_actions.insert(key, item);
    m_keys.insert(item, key);
}

QAction* StatusItemController::makeItem(const QString& key)
{
    auto* item = new QAction(m_menu.get());
    bindItem(item, key);
    return item;
}

QAction* StatusItemController::trackInfoItem()
{
    if (!m_trackInfoItem)
        m_trackInfoItem = makeItem(MenuModel::trackInfoKey);
    return m_trackInfoItem;
}

QAction* StatusItemController::loginItem()
{
    if (!m_loginItem)
        m_loginItem = makeItem(MenuModel::loginKey);
    return m_loginItem;
}

QAction* StatusItemController::updateItem()
{
    if (!m_updateItem)
        m_updateItem = makeItem(MenuModel::updateKey);
    return m_updateItem;
}

void StatusItemController::buildMenu()
{
    QMenu& menu = *m_menu;
    const std::weak_ptr<StatusItemController*> weak = m_self;

    // The entries' shape before any state is read; each opening fills them in.
    m_entries = MenuModel::entries(MenuState{});
    bindItem(m_trackItem, MenuModel::trackKey);
    menu.addAction(m_trackItem);
    bindItem(m_detailItem, MenuModel::detailKey);
    menu.addAction(m_detailItem);
    menu.addSeparator();

    m_playbackControls->onControl = [weak](PlaybackControlsView::Control control) {
        const auto self = weak.lock();
        if (!self)
            return;
        switch (control) {
        case PlaybackControlsView::Control::previous:
            (*self)->run(MenuCommand::previousTrack);
            break;
        case PlaybackControlsView::Control::playPause:
            (*self)->run(MenuCommand::togglePlayPause);
            break;
        case PlaybackControlsView::Control::next:
            (*self)->run(MenuCommand::nextTrack);
            break;
        }
    };
    auto* controlsRow = new QWidgetAction(&menu);
    controlsRow->setDefaultWidget(m_playbackControls);
    menu.addAction(controlsRow);
    menu.addSeparator();

    menu.addAction(trackInfoItem());
    bindItem(m_immersiveItem, MenuModel::immersiveKey);
    menu.addAction(m_immersiveItem);
    bindItem(m_themeItem, MenuModel::themeKey);
    menu.addAction(m_themeItem);

    m_accentPicker->onPick = [weak](std::optional<QString> code) {
        if (const auto self = weak.lock())
            (*self)->run(MenuCommand::applyAccent, code);
    };
    m_accentPicker->onCustom = [weak] {
        if (const auto self = weak.lock())
            (*self)->run(MenuCommand::openColourPanel);
    };
    auto* accentRow = new QWidgetAction(&menu);
    accentRow->setDefaultWidget(m_accentPicker);
    menu.addAction(accentRow);
    menu.addSeparator();

    menu.addAction(makeItem(MenuModel::showQobuzKey));
    menu.addAction(makeItem(MenuModel::reloadQobuzKey));
    menu.addAction(m_patchSectionStart);
    menu.addSeparator();

    menu.addAction(loginItem());
    menu.addAction(updateItem());
    menu.addAction(makeItem(MenuModel::uninstallKey));
    menu.addSeparator();

    // Quitting is the action itself (its shortcut included); the command triggers it.
    auto* quit = new QAction(MenuModel::find(m_entries, MenuModel::quitKey)->title, &menu);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    m_actions.insert(MenuModel::quitKey, quit);
    m_keys.insert(quit, MenuModel::quitKey);
    menu.addAction(quit);
    m_quitItem = quit;
    // Qt matches the shortcuts of a menu's entries only through a window or menu bar that
    // holds the menu; this one stands alone, so the open menu answers the keys itself.
    menu.installEventFilter(this);
}

bool StatusItemController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menu.get() && event->type() == QEvent::KeyPress && m_quitItem) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (QKeySequence(key->keyCombination()) == m_quitItem->shortcut()) {
            m_menu->hide();
            m_quitItem->trigger();
            return true;
        }
    }
    if (watched == m_menu.get() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (!m_menu->rect().contains(press->position().toPoint()))
            m_closedByClickAt = m_platform.clock->now();
    }
    return QObject::eventFilter(watched, event);
}

MenuState StatusItemController::menuState() const
{
    const NowPlaying& record = m_shownRecord;
    MenuState state;
    state.title = record.title;
    state.artist = record.artist;
    state.album = record.album;
    state.isPlaying = record.isPlaying;
    state.showsTrackInfo = showsTrackInfo();
    state.opensImmersiveOnPlay = m_bridge.opensImmersiveOnPlay();
    state.themeEnabled = SupportFiles::themeEnabled(m_platform);
    state.accent = m_platform.settings->stringValue(accentKey);
    state.launchAtLogin = isLaunchAtLoginEnabled(m_platform);
    state.updateAvailable = m_updater.updateAvailable;
    state.canCheckForUpdates = m_updater.canCheck();
    QSet<QString> names;
    for (const QString& name : m_bridge.connectionNames())
        names.insert(name);
    const RunningApps& running = *m_platform.runningApps;
    state.patchSection =
        patchSectionLines(m_patcher.apps, m_patcher.statuses, names, [&](const QString& id) {
            return !running.runningApplications(id).isEmpty();
        });
    return state;
}

void StatusItemController::publishMenu()
{
    m_menuState = menuState();
    m_entries = MenuModel::entries(m_menuState);
    exportTrayMenu();
}

void StatusItemController::exportTrayMenu()
{
    m_statusItem->exportMenu().invalidate();
}

QList<TrayMenuEntry> StatusItemController::trayMenu()
{
    const QIcon trackIcon = m_trackItem->icon();
    if (trackIcon.isNull()) {
        m_exportedIconKey = 0;
        m_exportedIcon.clear();
    } else if (trackIcon.cacheKey() != m_exportedIconKey) {
        m_exportedIconKey = trackIcon.cacheKey();
        m_exportedIcon = TrayPictures::iconPng(trackIcon);
    }
    return trayMenuEntries(m_entries, m_exportedIcon, TrayPictures::exportedSymbolPng);
}

void StatusItemController::showEntry(const QString& key)
{
    const MenuEntry* entry = MenuModel::find(m_entries, key);
    QAction* action = m_actions.value(key);
    if (!entry || !action)
        return;
    action->setText(MenuTexts::menuTitle(entry->title));
    action->setVisible(!entry->hidden);
    if (entry->tick != MenuEntry::Tick::none)
        action->setChecked(entry->checked);
}

void StatusItemController::refreshMenu()
{
    publishMenu();
    for (const MenuEntry& entry : m_entries) {
        if (entry.kind == MenuEntry::Kind::item)
            showEntry(entry.key);
    }
    if (const MenuEntry* accents = MenuModel::find(m_entries, MenuModel::accentKey)) {
        m_accentPicker->setAccent(m_platform.settings->stringValue(accentKey));
        m_accentPicker->setPickerEnabled(accents->enabled);
        m_accentPicker->setAlphaValue(accents->enabled ? 1.0 : 0.4);
        m_accentPicker->setHovered(std::nullopt);
    }
    rebuildPatchSection();
}

void StatusItemController::validateMenuItems()
{
    for (QAction* action : m_menu->actions()) {
        const QString key = m_keys.value(action);
        if (key.isEmpty())
            continue;
        const MenuEntry* entry = MenuModel::find(m_entries, key);
        action->setEnabled(!entry || entry->enabled);
    }
}

void StatusItemController::nowPlayingChanged()
{
    updateDisplay(m_bridge.nowPlaying());
}

void StatusItemController::updateDisplay(const NowPlaying& record)
{
    m_statusItem->setLabel(MenuTexts::menuBarTitle(record.title, record.artist, showsTrackInfo()));
    m_statusItem->setToolTip(MenuTexts::tooltip(record.title, record.artist));

    // The symbol shows what happens now, not what a click will do.
    const QString spoken = PlaybackControlsView::accessibilityDescription(
        PlaybackControlsView::Control::playPause, record.isPlaying);
    QImage& symbol = m_playPauseImages[record.isPlaying ? 1 : 0];
    if (symbol.isNull())
        symbol = TrayPictures::playPause(record.isPlaying);
    m_playButtonItem->setImage(symbol);
    m_playButtonItem->setIconDescription(spoken);
    m_playButtonItem->setTitle(spoken);
    m_playButtonItem->setToolTip(spoken);
    m_playButtonItem->setVisible(!record.title.isEmpty());

    m_shownRecord = record;
    m_menuState.title = record.title;
    m_menuState.artist = record.artist;
    m_menuState.album = record.album;
    m_menuState.isPlaying = record.isPlaying;
    m_menuState.showsTrackInfo = showsTrackInfo();
    // Only the entries that follow the track are made again; the rest stay as they are.
    const QList<MenuEntry> track = MenuModel::trackEntries(m_menuState);
    for (qsizetype i = 0; i < track.size() && i < m_entries.size(); ++i)
        m_entries[i] = track[i];
    for (MenuEntry& entry : m_entries) {
        if (entry.key == MenuModel::trackInfoKey)
            entry.checked = m_menuState.showsTrackInfo;
    }
    showEntry(MenuModel::trackKey);
    m_trackItem->setFont(fontWithWeight(m_menu->font(), QFont::DemiBold));
    showEntry(MenuModel::detailKey);

    m_playbackControls->setPlaying(record.isPlaying);
    updateArtwork(record.artworkURL);
    exportTrayMenu();
}

void StatusItemController::updateArtwork(const std::optional<CoverAddress>& address)
{
    if (m_artworkTask)
        m_artworkTask->cancel();
    if (!address) {
        setArtwork(std::nullopt);
        return;
    }
    if (const std::optional<QImage> cached = m_artworkCache.find(*address)) {
        setArtwork(*cached);
        return;
    }
    // The fallback icon shows while the cover loads.
    setArtwork(std::nullopt);
    // The cover comes at the size the menu shows; the tray's smaller one is drawn from it.
    CoverRequest request;
    request.imageSide =
        int(std::ceil(TrayPictures::menuCoverSide * TrayPictures::menuCoverRatio()));
    m_artworkTask = m_platform.imageDownloader->download(
        address->url, request,
        [weak = std::weak_ptr(m_self), address = *address](const Cover& cover) {
            if (const auto self = weak.lock())
                (*self)->artworkArrived(address, cover.image);
        });
}

void StatusItemController::artworkArrived(const CoverAddress& address, const QImage& image)
{
    m_artworkCache.insert(address, image);
    const std::optional<CoverAddress>& current = m_bridge.nowPlaying().artworkURL;
    // A cover that arrives after the track has moved on is kept for later, not shown.
    if (!current || *current != address)
        return;
    if (const std::optional<QImage> cached = m_artworkCache.find(address))
        setArtwork(*cached);
    else
        setArtwork(image);
    exportTrayMenu();
}

void StatusItemController::setArtwork(const std::optional<QImage>& image)
{
    if (!image || image->isNull()) {
        m_statusItem->setImage(m_menuBarImage);
        m_statusItem->setIconDescription(MenuTexts::idleTooltip);
        if (!m_trackItem->icon().isNull())
            m_trackItem->setIcon(QIcon());
        return;
    }
    // Tracks of one album share their cover: it is drawn once for them all.
    if (image->cacheKey() != m_coverSource || m_trayCover.isNull()) {
        m_coverSource = image->cacheKey();
        m_trayCover = TrayPictures::trayCover(*image);
        m_menuCover = TrayPictures::menuCover(*image);
    }
    m_statusItem->setImage(showsTrackInfo() ? m_trayCover : m_menuBarImage);
    // A cover stands for the track it belongs to.
    m_statusItem->setIconDescription(showsTrackInfo() ? m_shownRecord.title
                                                      : MenuTexts::idleTooltip);
    if (m_trackItem->icon().cacheKey() != m_menuCover.cacheKey())
        m_trackItem->setIcon(m_menuCover);
}

QFont StatusItemController::fontWithWeight(const QFont& font, QFont::Weight weight)
{
    QFont weighted = font;
    weighted.setWeight(weight);
    return weighted;
}

void StatusItemController::rebuildPatchSection()
{
    QList<QAction*> actions = m_menu->actions();
    const qsizetype start = actions.indexOf(m_patchSectionStart) + 1;
    for (qsizetype i = start; i < actions.size() && !actions[i]->isSeparator(); ++i) {
        m_menu->removeAction(actions[i]);
        m_keys.remove(actions[i]);
        actions[i]->deleteLater();
    }
    QAction* before = m_menu->actions().value(start);

    const auto first = std::find_if(m_entries.cbegin(), m_entries.cend(), [](const MenuEntry& e) {
        return e.key == MenuModel::patchSectionStartKey;
    });
    const QColor symbolColour = LabelColours::label(m_menu->palette());
    for (auto it = first == m_entries.cend() ? first : first + 1;
         it != m_entries.cend() && it->kind != MenuEntry::Kind::separator; ++it) {
        const MenuEntry& line = *it;
        auto* item = new QAction(MenuTexts::menuTitle(line.title), m_menu.get());
        item->setIcon(TrayPictures::patchSymbol(line.symbol, symbolColour));
        if (line.command == MenuCommand::restartApp) {
            // The install travels with the item, as the desktop menu hands it back.
            item->setData(line.argument.value_or(QString()));
            connect(item, &QAction::triggered, this, [this, item] { restartApp(item); });
        } else if (line.command != MenuCommand::none) {
            connect(item, &QAction::triggered, this,
                    [this, command = line.command] { run(command); });
        }
        item->setEnabled(line.enabled);
        m_keys.insert(item, line.key);
        m_menu->insertAction(before, item);
    }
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
    if (m_menu->isVisible()) {
        m_menu->hide();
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
    m_menu->adjustSize();
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_menuRefreshed = true;
    m_menu->popup(
        screen ? MenuPlacement::menuPosition(at, m_menu->sizeHint(), screen->availableGeometry())
               : at);
    m_menuRefreshed = false;
}

void StatusItemController::run(MenuCommand command, const std::optional<QString>& argument)
{
    switch (command) {
    case MenuCommand::none:
        break;
    case MenuCommand::showQobuz:
        showQobuz();
        break;
    case MenuCommand::previousTrack:
        previousTrack();
        break;
    case MenuCommand::togglePlayPause:
        togglePlayPause();
        break;
    case MenuCommand::nextTrack:
        nextTrack();
        break;
    case MenuCommand::toggleTrackInfo:
        toggleTrackInfo();
        break;
    case MenuCommand::toggleOpenImmersiveOnPlay:
        toggleOpenImmersiveOnPlay();
        break;
    case MenuCommand::toggleTheme:
        toggleTheme();
        break;
    case MenuCommand::applyAccent:
        applyAccent(argument);
        break;
    case MenuCommand::openColourPanel:
        openColourPanel();
        break;
    case MenuCommand::reloadQobuz:
        reloadQobuz();
        break;
    case MenuCommand::restartApp:
        if (argument)
            restartInstall(*argument);
        break;
    case MenuCommand::openAppManagementSettings:
        openAppManagementSettings();
        break;
    case MenuCommand::patch:
        patch();
        break;
    case MenuCommand::unpatch:
        unpatch();
        break;
    case MenuCommand::toggleLaunchAtLogin:
        toggleLaunchAtLogin();
        break;
    case MenuCommand::checkForUpdates:
        checkForUpdates();
        break;
    case MenuCommand::uninstall:
        uninstall();
        break;
    case MenuCommand::quit:
        if (m_quitItem)
            m_quitItem->trigger();
        return;
    }
    // Panels that draw the exported menu learn of the change now, not at their next opening.
    publishMenu();
}

void StatusItemController::sendPlaybackCommand(const QString& command)
{
    // The menu sends even without a title, unlike the media keys.
    if (QobuzBridge::Connection* active = m_bridge.activeConnection())
        m_bridge.sendTo(*active, command);
}

void StatusItemController::togglePlayPause()
{
    sendPlaybackCommand(commands::togglePlay);
}

void StatusItemController::nextTrack()
{
    sendPlaybackCommand(commands::next);
}

void StatusItemController::previousTrack()
{
    sendPlaybackCommand(commands::previous);
}

void StatusItemController::toggleTrackInfo()
{
    m_platform.settings->setBool(showsTrackInfoKey, !showsTrackInfo());
    updateDisplay(m_bridge.nowPlaying());
}

void StatusItemController::toggleOpenImmersiveOnPlay()
{
    m_bridge.setOpensImmersiveOnPlay(!m_bridge.opensImmersiveOnPlay());
}

void StatusItemController::toggleTheme()
{
    m_platform.settings->setBool(themeEnabledKey, !SupportFiles::themeEnabled(m_platform));
    SupportFiles::writeConfig(m_platform);
    m_bridge.send(commands::reloadStyles);
}

void StatusItemController::applyAccent(const std::optional<QString>& code)
{
    if (code)
        m_platform.settings->setString(accentKey, *code);
    else
        m_platform.settings->remove(accentKey);
    SupportFiles::writeConfig(m_platform);
    if (code)
        m_bridge.send(commands::setAccent, CommandArgument(*code));
    else
        m_bridge.send(commands::setAccent);
}

void StatusItemController::openColourPanel()
{
    m_menu->hide();
    if (!m_colourPanel) {
        m_colourPanel = std::make_unique<QColorDialog>();
        m_colourPanel->setWindowTitle(translated("MenuModel", MenuModel::accentTitle));
        m_colourPanel->setOption(QColorDialog::NoButtons, true);
        connect(m_colourPanel.get(), &QColorDialog::currentColorChanged, this,
                &StatusItemController::colourPanelChanged);
    }
    m_colourPanel->setOption(QColorDialog::ShowAlphaChannel, false);
    if (const std::optional<QString> stored = m_platform.settings->stringValue(accentKey)) {
        if (const std::optional<QColor> colour = colourFromCode(*stored)) {
            // Presetting is not the user's choice: a stored "#ff3b30" must stay as it is.
            const QSignalBlocker quiet(m_colourPanel.get());
            m_colourPanel->setCurrentColor(*colour);
        }
    }
    m_colourPanel->setModal(false);
    m_colourPanel->show();
    m_colourPanel->raise();
    m_colourPanel->activateWindow();
}

void StatusItemController::colourPanelChanged(const QColor& colour)
{
    const std::optional<QString> code = codeFromColour(colour);
    if (!code)
        return;
    if (m_platform.settings->stringValue(accentKey) == code)
        return;
    applyAccent(code);
    publishMenu();
}

void StatusItemController::showQobuz()
{
    showQobuzWith({});
}

void StatusItemController::showQobuzWith(const QString& activationToken)
{
    const QList<QobuzApp>& apps = m_patcher.apps;
    const QStringList names = m_bridge.connectionNames();
    const RunningApps& running = *m_platform.runningApps;
    auto isRunning = [&](const QobuzApp& app) {
        return !running.runningApplications(app.bundleID).isEmpty();
    };
    const QobuzApp* chosen = nullptr;
    for (const QobuzApp& app : apps) {
        if (names.contains(displayName(app)) && isRunning(app)) {
            chosen = &app;
            break;
        }
    }
    for (qsizetype i = 0; !chosen && i < apps.size(); ++i) {
        if (isRunning(apps[i]))
            chosen = &apps[i];
    }
    if (chosen) {
        const QList<RunningApp> instances = running.runningApplications(chosen->bundleID);
        if (!instances.isEmpty()) {
            m_platform.workspace->activate(instances.first());
            return;
        }
    }
    // Wayland lets a new window come forward only with the token of the user's click; a
    // running app cannot be raised with it from outside.
    if (!apps.isEmpty())
        m_patcher.openInstall(apps.first(), activationToken);
}

void StatusItemController::reloadQobuz()
{
    SupportFiles::install(m_platform);
    m_bridge.send(commands::reload);
}

void StatusItemController::toggleLaunchAtLogin()
{
    setLaunchAtLogin(m_platform, !isLaunchAtLoginEnabled(m_platform));
}

void StatusItemController::checkForUpdates()
{
    m_updater.check();
}

void StatusItemController::uninstall()
{
    Uninstaller::run(
        m_patcher, [&bridge = m_bridge](const QString& command) { bridge.send(command); },
        m_platform, [] { QCoreApplication::quit(); });
}

void StatusItemController::patch()
{
    m_patcher.autoPatch = true;
    m_patcher.refresh();
}

void StatusItemController::unpatch()
{
    m_patcher.unpatchAll();
}

void StatusItemController::restartApp(QAction* item)
{
    if (!item || item->data().typeId() != QMetaType::QString)
        return;
    restartInstall(item->data().toString());
}

void StatusItemController::restartInstall(const QString& bundleID)
{
    for (const QobuzApp& app : m_patcher.apps) {
        if (app.bundleID == bundleID) {
            m_patcher.restart(app);
            return;
        }
    }
}

void StatusItemController::openAppManagementSettings()
{
    QStringList subjects;
    for (const QobuzApp& app : m_patcher.appsNeedingPermission())
        subjects.append(app.url);
    m_platform.urlOpener->openURL(appManagementSettingsURL, subjects);
}

} // namespace tarvel

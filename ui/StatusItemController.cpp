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
#include "platform/appearance/Appearance.h"
#include "platform/tray/DBusMenuObject.h"
#include "platform/tray/StatusItem.h"
#include "platform/urls/UrlOpener.h"
#include "support/AccentColours.h"
#include "support/SupportFiles.h"
#include "ui/AccentPickerView.h"
#include "ui/LabelColours.h"
#include "ui/MenuAccessibility.h"
#include "ui/MenuAppearance.h"
#include "ui/MenuTexts.h"
#include "ui/PatchSection.h"
#include "ui/PlaybackControlsView.h"
#include "ui/Symbols.h"
#include "ui/TrayMenuExport.h"
#include "uninstall/Uninstaller.h"

#include <QApplication>
#include <QBuffer>
#include <QHash>
#include <QColorDialog>
#include <QCursor>
#include <QFile>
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

constexpr qreal kTraySide = 18;
constexpr qreal kTrayCoverRadius = 3;
constexpr qreal kMenuCoverSide = 40;
constexpr qreal kMenuCoverRadius = 4;
// Tray pixmaps are made at twice the point size; trays scale them to their own.
constexpr qreal kTrayPixelRatio = 2;

// The cover line's own layout: the cover where the check marks of the other lines sit,
// the title after it.
constexpr int kCoverLeft = 6;
constexpr int kCoverPadding = 5;
constexpr int kCoverGap = 10;
constexpr int kCoverLineRight = 16;

// The menu's cover is drawn for the screen, and never below two pixels per point.
qreal menuCoverRatio()
{
    return std::max<qreal>(qApp->devicePixelRatio(), 2);
}

// Where the tick of a setting sits: the middle of the check-mark column.
constexpr qreal kTickCentre = 14;
// A click on the tray that closes the open menu reaches the tray as well, a moment later,
// and must not open the menu again.
constexpr Duration kReopenGuard{400};
// Panels draw a menu entry's icon at 16 points.
constexpr int kTrayMenuIconPixels = 32;

/// The desktop's style with one change: the track line, once it has a cover, is drawn
/// with the 40-point cover and its title beside it. Menus draw every icon at one small
/// size in one column, which would shrink the cover to a stamp.
class MenuStyle final : public QProxyStyle
{
public:
    MenuStyle(QStyle* base, std::function<bool(const QStyleOptionMenuItem&)> isCoverLine)
        : QProxyStyle(base), m_isCoverLine(std::move(isCoverLine))
    {
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type != CT_MenuItem)
            return base;
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item || !m_isCoverLine(*item))
            return base;
        const QFontMetrics metrics(item->font);
        const int text =
            metrics.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, item->text)
                .width();
        const int width = kCoverLeft + int(kMenuCoverSide) + kCoverGap + text + kCoverLineRight;
        return {std::max(base.width(), width), int(kMenuCoverSide) + 2 * kCoverPadding};
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        return menuStyleHint(hint).value_or(
            QProxyStyle::styleHint(hint, option, widget, returned));
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        drawEntry(element, option, painter, widget);
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            item && element == CE_MenuItem)
            drawInactiveEntryFocus(*item, painter);
    }

private:
    void drawEntry(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && item &&
            item->checkType != QStyleOptionMenuItem::NotCheckable && item->icon.isNull()) {
            drawTickedItem(*item, painter, widget);
            return;
        }
        if (element != CE_MenuItem || !item || !m_isCoverLine(*item)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The desktop draws the line's ground and its highlight; the cover and the title
        // go on top.
        QStyleOptionMenuItem ground = *item;
        ground.text.clear();
        ground.icon = QIcon();
        QProxyStyle::drawControl(element, &ground, painter, widget);

        const QRect& r = item->rect;
        const QRect cover(r.left() + kCoverLeft, r.top() + (r.height() - int(kMenuCoverSide)) / 2,
                          int(kMenuCoverSide), int(kMenuCoverSide));
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(cover, item->icon.pixmap(cover.size(), ratio));

        const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
        painter->save();
        painter->setFont(item->font);
        painter->setPen(item->palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect text(cover.right() + 1 + kCoverGap, r.top(),
                         r.right() - cover.right() - kCoverGap, r.height());
        painter->drawText(
            text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextShowMnemonic,
            item->text);
        painter->restore();
    }

    /// A setting drawn as menus on the desktop's other systems draw it: a tick when on,
    /// nothing when off, rather than a box.
    void drawTickedItem(const QStyleOptionMenuItem& item, QPainter* painter,
                        const QWidget* widget) const
    {
        QStyleOptionMenuItem plain = item;
        plain.checkType = QStyleOptionMenuItem::NotCheckable;
        plain.checked = false;
        QProxyStyle::drawControl(CE_MenuItem, &plain, painter, widget);
        if (!item.checked)
            return;
        const bool selected = (item.state & State_Selected) && (item.state & State_Enabled);
        QColor colour = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (!(item.state & State_Enabled))
            colour = item.palette.color(QPalette::Disabled, QPalette::Text);
        const QRect& r = item.rect;
        const QPointF centre(r.left() + kTickCentre, r.center().y() + 0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(colour, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(centre + QPointF(-4.2, 0.2));
        tick.lineTo(centre + QPointF(-1.4, 3.0));
        tick.lineTo(centre + QPointF(4.2, -3.6));
        painter->drawPath(tick);
        painter->restore();
    }

    std::function<bool(const QStyleOptionMenuItem&)> m_isCoverLine;
};

/// The patch section's symbols, drawn to read at the menu's icon size.
QIcon symbolIcon(const QString& name, const QColor& colour)
{
    if (name.isEmpty())
        return {};
    constexpr qreal side = 16;
    constexpr qreal ratio = 2;
    QPixmap pixmap(QSize(int(side * ratio), int(side * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF circle(1.7, 1.7, side - 3.4, side - 3.4);
    if (name == QLatin1String("checkmark.circle")) {
        p.drawEllipse(circle);
        QPainterPath tick;
        tick.moveTo(5.0, 8.3);
        tick.lineTo(7.1, 10.4);
        tick.lineTo(11.0, 5.8);
        p.drawPath(tick);
    } else if (name == QLatin1String("arrow.clockwise.circle")) {
        p.drawEllipse(circle);
        const QRectF arc(4.6, 4.6, 6.8, 6.8);
        // Three quarters of a turn, open at the top right, with the head at its end.
        p.drawArc(arc, 70 * 16, 290 * 16);
        const qreal a = qDegreesToRadians(70.0);
        const QPointF end(arc.center().x() + 3.4 * std::cos(a),
                          arc.center().y() - 3.4 * std::sin(a));
        QPainterPath head;
        head.moveTo(end + QPointF(-2.2, -1.4));
        head.lineTo(end);
        head.lineTo(end + QPointF(-0.6, 2.3));
        p.drawPath(head);
    } else if (name == QLatin1String("exclamationmark.triangle")) {
        QPainterPath triangle;
        triangle.moveTo(8, 1.8);
        triangle.lineTo(14.6, 13.6);
        triangle.lineTo(1.4, 13.6);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(8, 6.0), QPointF(8, 9.4));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(8, 11.6), 0.9, 0.9);
    } else if (name == QLatin1String("circle")) {
        p.drawEllipse(circle);
    }
    p.end();
    return QIcon(pixmap);
}

/// `glyph` on a square tray canvas with a solid dark rim over a point wide, so that a light
/// glyph reads on light panels as well as on dark ones, even once a panel has scaled it
/// down. Panels that draw a theme's symbolic icon unrecoloured show it black on dark
/// panels, so the item sends only this picture.
QImage onTrayCanvas(const QImage& glyph)
{
    const int pixels = int(kTraySide * kTrayPixelRatio);
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(kTrayPixelRatio);
    canvas.fill(Qt::transparent);
    if (glyph.isNull())
        return canvas;
    QImage rim = glyph.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tint(&rim);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(rim.rect(), QColor(0x1A, 0x1A, 0x1A));
    }
    QPainter p(&canvas);
    const QPointF origin((pixels - glyph.width()) / 2.0 / kTrayPixelRatio,
                         (pixels - glyph.height()) / 2.0 / kTrayPixelRatio);
    rim.setDevicePixelRatio(kTrayPixelRatio);
    for (int step = 0; step < 16; ++step) {
        const qreal angle = step * M_PI / 8;
        p.drawImage(origin + 1.25 * QPointF(std::cos(angle), std::sin(angle)), rim);
    }
    QImage shown = glyph;
    shown.setDevicePixelRatio(kTrayPixelRatio);
    p.drawImage(origin, shown);
    return canvas;
}

QImage symbolOnCanvas(const QString& name)
{
    return onTrayCanvas(
        Symbols::image(name, QSize(12, 13), kTrayPixelRatio, QColor(0xF4, 0xF4, 0xF4)));
}

QImage playPauseImage(bool playing)
{
    return symbolOnCanvas(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
}

/// The playback symbol as the exported menu's entries show it: the tray's picture, which
/// reads in light and in dark menus alike; none for another symbol. Drawn once per symbol.
QByteArray menuSymbolPng(const QString& name)
{
    static QHash<QString, QByteArray> drawn;
    auto it = drawn.find(name);
    if (it == drawn.end()) {
        QByteArray png;
        if (!Symbols::outline(name).isEmpty()) {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            symbolOnCanvas(name).save(&buffer, "PNG");
        }
        it = drawn.insert(name, png);
    }
    return *it;
}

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

    const QString resources = platform.bundle->resourceDirectory();
    for (const QString& name : {QStringLiteral("MenuBar@2x.png"), QStringLiteral("MenuBar.png")}) {
        if (QFile::exists(resources + u'/' + name) &&
            m_menuBarImage.load(resources + u'/' + name)) {
            m_menuBarImage.setDevicePixelRatio(name.contains(u'@') ? 2 : 1);
            break;
        }
    }

    buildMenu();
    m_menuStyle = std::make_unique<MenuStyle>(
        QStyleFactory::create(QApplication::style()->name()),
        [track = QPointer<QAction>(m_trackItem)](const QStyleOptionMenuItem& item) {
            return track && !track->icon().isNull() && !item.icon.isNull() &&
                   item.icon.cacheKey() == track->icon().cacheKey();
        });
    m_menu->setStyle(m_menuStyle.get());
    installMenuEntryAccessibility();
    if (platform.appearance) {
        MenuAppearance::apply(*m_menu, *platform.appearance);
        connect(platform.appearance, &Appearance::changed, this,
                [this] {
                    MenuAppearance::apply(*m_menu, *m_platform.appearance);
                    m_trackItem->setFont(fontWithWeight(m_menu->font(), QFont::DemiBold));
                });
    }
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        if (std::exchange(m_menuRefreshed, false))
            return;
        refreshMenu();
        validateMenuItems();
    });

    m_placesOwnMenu =
        canPlaceOwnMenu(QGuiApplication::platformName(), qEnvironmentVariable("XDG_SESSION_TYPE"),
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

bool StatusItemController::canPlaceOwnMenu(const QString& qtPlatform, const QString& sessionType,
                                           const QString& waylandDisplay)
{
    return qtPlatform != QLatin1String("wayland") && !qtPlatform.startsWith(u"wayland-") &&
           sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) != 0 &&
           waylandDisplay.isEmpty();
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
        m_exportedIcon.clear();
        QBuffer png(&m_exportedIcon);
        png.open(QIODevice::WriteOnly);
        trackIcon.pixmap(QSize(kTrayMenuIconPixels, kTrayMenuIconPixels))
            .toImage()
            .save(&png, "PNG");
    }
    return trayMenuEntries(m_entries, m_exportedIcon, menuSymbolPng);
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
        symbol = playPauseImage(record.isPlaying);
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
    request.imageSide = int(std::ceil(kMenuCoverSide * menuCoverRatio()));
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
        m_trayCover = roundedImage(*image, kTraySide, kTrayCoverRadius, kTrayPixelRatio);
        m_menuCover = QIcon(QPixmap::fromImage(
            roundedImage(*image, kMenuCoverSide, kMenuCoverRadius, menuCoverRatio())));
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

QImage StatusItemController::roundedImage(const QImage& image, qreal side, qreal radius,
                                          qreal devicePixelRatio)
{
    const int pixels = std::max(1, int(std::lround(side * devicePixelRatio)));
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    if (image.isNull())
        return result;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF whole(0, 0, side, side);
    // Stretched to fill: covers are square, and a stray one is not letterboxed.
    painter.drawImage(whole, image);
    // The corners are cut afterwards rather than clipped: an image drawn through an
    // antialiased clip is spread over a pool of threads that then linger for half a minute.
    QPainterPath corners;
    corners.setFillRule(Qt::OddEvenFill);
    corners.addRect(whole);
    corners.addRoundedRect(whole, radius, radius);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(corners, Qt::black);
    return result;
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
        item->setIcon(symbolIcon(line.symbol, symbolColour));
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
    m_menu->popup(screen ? menuPosition(at, m_menu->sizeHint(), screen->availableGeometry()) : at);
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

QPoint StatusItemController::menuPosition(QPoint click, QSize menu, const QRect& available)
{
    if (available.isEmpty())
        return click;
    // A click outside the work area is on a panel: the menu goes beside it, on the work
    // area's side, and stays within the work area along the panel.
    auto along = [](int at, int length, int first, int last) {
        return std::max(first, std::min(at, last - length + 1));
    };
    QPoint at = click;
    if (click.y() > available.bottom()) {
        at = {along(click.x(), menu.width(), available.left(), available.right()),
              available.bottom() - menu.height() + 1};
    } else if (click.y() < available.top()) {
        at = {along(click.x(), menu.width(), available.left(), available.right()), available.top()};
    } else if (click.x() < available.left()) {
        at = {available.left(),
              along(click.y(), menu.height(), available.top(), available.bottom())};
    } else if (click.x() > available.right()) {
        at = {available.right() - menu.width() + 1,
              along(click.y(), menu.height(), available.top(), available.bottom())};
    }
    return at;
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

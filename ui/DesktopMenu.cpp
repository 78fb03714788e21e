/*
 * Builds a standalone menu once and afterwards refreshes it from lists of MenuEntry values. Fixed
 * entries are tied to the model by key in two maps, m_actions from key to action and m_keys back,
 * while the patch lines are thrown away and made anew at each showEntries(). What the user chooses
 * leaves through choose() and onCommand, except quitting, which its action does itself. Texts,
 * ticks and visibility come from showEntries() or, for the track alone, showTrack(); whether
 * entries are enabled comes from validate().
 */
#include "DesktopMenu.h"

#include "platform/Translations.h"
#include "platform/appearance/Appearance.h"
#include "support/AccentColours.h"
#include "ui/AccentPickerView.h"
#include "ui/LabelColours.h"
#include "ui/MenuAccessibility.h"
#include "ui/MenuAppearance.h"
#include "ui/MenuStyle.h"
#include "ui/MenuTexts.h"
#include "ui/PlaybackControlsView.h"
#include "ui/TrayPictures.h"

#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QWidgetAction>

namespace tarvel {

// The actions and both row widgets are created before buildMenu(), which binds and places them.
// The rows start without a parent and pass to the menu through their widget actions.
DesktopMenu::DesktopMenu() : m_menu(std::make_unique<QMenu>())
{
    m_trackItem = new QAction(m_menu.get());
    m_detailItem = new QAction(m_menu.get());
    m_playbackControls = new PlaybackControlsView;
    m_immersiveItem = new QAction(m_menu.get());
    m_themeItem = new QAction(m_menu.get());
    m_accentPicker = new AccentPickerView(translated("MenuModel", MenuModel::customThemeTitle));
    m_patchSectionStart = new QAction(m_menu.get());
    m_patchSectionStart->setSeparator(true);

    buildMenu();
    // The style gets a new instance made from the application style's name, not the application's
    // own object. The function tells it which entry is the track: a style option carries no
    // action, so the icon's cache key serves to recognise it.
    m_style = std::make_unique<MenuStyle>(
        QStyleFactory::create(QApplication::style()->name()),
        [track = QPointer<QAction>(m_trackItem)](const QStyleOptionMenuItem& item) {
            // Null icons are ruled out first because they share one cache key; otherwise, with no
            // cover, entries without an icon would pass for the track.
            return track && !track->icon().isNull() && !item.icon.isNull() &&
                   item.icon.cacheKey() == track->icon().cacheKey();
        });
    m_menu->setStyle(m_style.get());
    installMenuEntryAccessibility();
    // The callback is looked up at each opening, so it can be set or replaced after construction.
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        if (onAboutToShow)
            onAboutToShow();
    });
}

DesktopMenu::~DesktopMenu()
{
    // The menu goes before its style.
    m_menu.reset();
}

void DesktopMenu::choose(MenuCommand command, const std::optional<QString>& argument)
{
    if (onCommand)
        onCommand(command, argument);
}

// Needs m_shape to be filled and to contain `key`. Whether the entry can be ticked is settled here
// for good; later refreshes change only the tick.
void DesktopMenu::bindItem(QAction* item, const QString& key)
{
    // The model names, ticks and runs every entry; the action only shows it.
    const MenuEntry* entry = MenuModel::find(m_shape, key);
    Q_ASSERT(entry);
    item->setText(MenuTexts::menuTitle(entry->title));
    item->setCheckable(entry->tick != MenuEntry::Tick::none);
    // The command is copied into the connection, so a click does not depend on the entry that
    // m_shape holds now.
    connect(item, &QAction::triggered, this, [this, command = entry->command] { choose(command); });
    m_actions.insert(key, item);
    m_keys.insert(item, key);
}

QAction* DesktopMenu::makeItem(const QString& key)
{
    auto* item = new QAction(m_menu.get());
    bindItem(item, key);
    return item;
}

void DesktopMenu::buildMenu()
{
    QMenu& menu = *m_menu;

    // The entries' shape before any state is read; each opening fills them in.
    m_shape = MenuModel::entries(MenuState{});
    bindItem(m_trackItem, MenuModel::trackKey);
    menu.addAction(m_trackItem);
    bindItem(m_detailItem, MenuModel::detailKey);
    menu.addAction(m_detailItem);
    menu.addSeparator();

    m_playbackControls->onControl = [this](PlaybackControlsView::Control control) {
        switch (control) {
        case PlaybackControlsView::Control::previous:
            choose(MenuCommand::previousTrack);
            break;
        case PlaybackControlsView::Control::playPause:
            choose(MenuCommand::togglePlayPause);
            break;
        case PlaybackControlsView::Control::next:
            choose(MenuCommand::nextTrack);
            break;
        }
    };
    // This action gets no key, so validate() passes over it; the accent row further down is
    // treated alike and is switched through its picker instead.
    auto* controlsRow = new QWidgetAction(&menu);
    controlsRow->setDefaultWidget(m_playbackControls);
    menu.addAction(controlsRow);
    menu.addSeparator();

    m_trackInfoItem = makeItem(MenuModel::trackInfoKey);
    menu.addAction(m_trackInfoItem);
    bindItem(m_immersiveItem, MenuModel::immersiveKey);
    menu.addAction(m_immersiveItem);
    bindItem(m_themeItem, MenuModel::themeKey);
    menu.addAction(m_themeItem);

    m_accentPicker->onPick = [this](std::optional<QString> code) {
        choose(MenuCommand::applyAccent, code);
    };
    m_accentPicker->onCustom = [this] { choose(MenuCommand::openColourPanel); };
    auto* accentRow = new QWidgetAction(&menu);
    accentRow->setDefaultWidget(m_accentPicker);
    menu.addAction(accentRow);
    menu.addSeparator();

    menu.addAction(makeItem(MenuModel::showQobuzKey));
    menu.addAction(makeItem(MenuModel::reloadQobuzKey));
    // The marker and the separator after it enclose the patch lines. They start with nothing
    // between them, and rebuildPatchSection() relies on this closing separator to know where to
    // stop.
    menu.addAction(m_patchSectionStart);
    menu.addSeparator();

    m_loginItem = makeItem(MenuModel::loginKey);
    menu.addAction(m_loginItem);
    m_updateItem = makeItem(MenuModel::updateKey);
    menu.addAction(m_updateItem);
    menu.addAction(makeItem(MenuModel::uninstallKey));
    menu.addSeparator();

    // Quitting is the action itself (its shortcut included); the command triggers it.
    auto* quit = new QAction(MenuModel::find(m_shape, MenuModel::quitKey)->title, &menu);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Queued, so the program quits from the event loop once the menu has finished with the click
    // or key, not in the middle of handling it.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // Entered by hand because quitting skips bindItem(), which would connect it to choose(). With
    // both maps filled, refreshing and validating treat it like the rest.
    m_actions.insert(MenuModel::quitKey, quit);
    m_keys.insert(quit, MenuModel::quitKey);
    menu.addAction(quit);
    m_quitItem = quit;
    // Qt matches the shortcuts of a menu's entries only through a window or menu bar that
    // holds the menu; this one stands alone, so the open menu answers the keys itself.
    menu.installEventFilter(this);
}

void DesktopMenu::quit()
{
    m_quitItem->trigger();
}

bool DesktopMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menu.get() && event->type() == QEvent::KeyPress && m_quitItem) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (QKeySequence(key->keyCombination()) == m_quitItem->shortcut()) {
            // The menu is closed before the action runs, and returning true keeps QMenu from
            // handling the same key as well.
            m_menu->hide();
            m_quitItem->trigger();
            return true;
        }
    }
    if (watched == m_menu.get() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // An open popup also receives presses made outside it, with positions outside its
        // rectangle. The event is passed on, so the menu still closes by itself.
        if (!m_menu->rect().contains(press->position().toPoint()) && onClosedByClick)
            onClosedByClick();
    }
    return QObject::eventFilter(watched, event);
}

void DesktopMenu::showEntry(const QList<MenuEntry>& entries, const QString& key)
{
    const MenuEntry* entry = MenuModel::find(entries, key);
    QAction* action = m_actions.value(key);
    // Patch lines end here: they are entered in m_keys but not in m_actions, and
    // rebuildPatchSection() gives them their texts.
    if (!entry || !action)
        return;
    // Tarvel's own menu shows a track line whole; the cut one is for the hosts' copies.
    action->setText(MenuTexts::menuTitle(entry->description.isEmpty() ? entry->title
                                                                       : entry->description));
    action->setVisible(!entry->hidden);
    // setChecked() does not emit triggered, so refreshing a tick sends no command.
    if (entry->tick != MenuEntry::Tick::none)
        action->setChecked(entry->checked);
}

void DesktopMenu::showEntries(const QList<MenuEntry>& entries, const std::optional<QString>& accent)
{
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::item)
            showEntry(entries, entry.key);
    }
    // The accent row has no entry in m_actions, so its state is handed to the widget. Clearing the
    // hovered swatch drops a highlight left from earlier use.
    if (const MenuEntry* accents = MenuModel::find(entries, MenuModel::accentKey)) {
        m_accentPicker->setAccent(accent);
        m_accentPicker->setPickerEnabled(accents->enabled);
        m_accentPicker->setAlphaValue(accents->enabled ? 1.0 : 0.4);
        m_accentPicker->setHovered(std::nullopt);
    }
    rebuildPatchSection(entries);
}

// Refreshes the track lines and the play button without touching the other entries, so the patch
// lines are not rebuilt.
void DesktopMenu::showTrack(const QList<MenuEntry>& entries, bool playing)
{
    showEntry(entries, MenuModel::trackKey);
    m_trackItem->setFont(fontWithWeight(m_menu->font(), QFont::DemiBold));
    showEntry(entries, MenuModel::detailKey);
    m_playbackControls->setPlaying(playing);
}

void DesktopMenu::followAppearance(const Appearance& appearance)
{
    // Setting the track's font belongs in here because it is derived from the menu's font, which
    // must be taken after the appearance is applied.
    const auto follow = [this, &appearance] {
        MenuAppearance::apply(*m_menu, appearance);
        m_trackItem->setFont(fontWithWeight(m_menu->font(), QFont::DemiBold));
    };
    follow();
    // Each call adds another connection, so call this once per appearance. The connection ends
    // with either object, which keeps the captured references from being used afterwards.
    connect(&appearance, &Appearance::changed, this, follow);
}

void DesktopMenu::validate(const QList<MenuEntry>& entries)
{
    for (QAction* action : m_menu->actions()) {
        const QString key = m_keys.value(action);
        if (key.isEmpty())
            continue;
        const MenuEntry* entry = MenuModel::find(entries, key);
        // An action whose key is not in the list is enabled, not left as it was. Separators and
        // the two widget rows have no key and were skipped above.
        action->setEnabled(!entry || entry->enabled);
    }
}

void DesktopMenu::setCover(const QIcon& cover)
{
    // Setting an icon makes the menu update, so an unchanged one is left alone. Copies of a QIcon
    // share a cache key, while an icon built again from the same picture has a new one and is set.
    if (m_trackItem->icon().cacheKey() != cover.cacheKey() &&
        !(cover.isNull() && m_trackItem->icon().isNull()))
        m_trackItem->setIcon(cover);
}

QFont DesktopMenu::fontWithWeight(const QFont& font, QFont::Weight weight)
{
    QFont weighted = font;
    weighted.setWeight(weight);
    return weighted;
}

void DesktopMenu::rebuildPatchSection(const QList<MenuEntry>& entries)
{
    // The loop walks this copy of the list, so removing actions from the menu does not shift the
    // indices under it.
    QList<QAction*> actions = m_menu->actions();
    const qsizetype start = actions.indexOf(m_patchSectionStart) + 1;
    for (qsizetype i = start; i < actions.size() && !actions[i]->isSeparator(); ++i) {
        m_menu->removeAction(actions[i]);
        // Forgotten before the action goes, or the map would keep a dangling pointer that a later
        // action could happen to match.
        m_keys.remove(actions[i]);
        // Deleted later rather than now, as this may run while the item's own signal is still
        // being delivered.
        actions[i]->deleteLater();
    }
    // Read from the menu again after the removal. The marker is at 12, so `start` is 13; two old
    // lines at 13 and 14 put the closing separator at 15, and once they are gone it is back at 13.
    // New lines go in before it, which keeps their order.
    QAction* before = m_menu->actions().value(start);

    const auto first = std::find_if(entries.cbegin(), entries.cend(), [](const MenuEntry& e) {
        return e.key == MenuModel::patchSectionStartKey;
    });
    const QColor symbolColour = LabelColours::label(m_menu->palette());
    // With no start entry the loop begins at the end and adds nothing; otherwise it takes the
    // entries after the start up to the next separator.
    for (auto it = first == entries.cend() ? first : first + 1;
         it != entries.cend() && it->kind != MenuEntry::Kind::separator; ++it) {
        const MenuEntry& line = *it;
        auto* item = new QAction(MenuTexts::menuTitle(line.title), m_menu.get());
        item->setIcon(TrayPictures::patchSymbol(line.symbol, symbolColour));
        if (line.command == MenuCommand::restartApp) {
            // The install travels with the item, as the desktop menu hands it back.
            item->setData(line.argument.value_or(QString()));
            // The item is the sender of this signal, so the captured pointer is valid whenever the
            // function runs. Lines without a command get no connection and do nothing when
            // clicked.
            connect(item, &QAction::triggered, this, [this, item] { restartApp(item); });
        } else if (line.command != MenuCommand::none) {
            connect(item, &QAction::triggered, this,
                    [this, command = line.command] { choose(command); });
        }
        item->setEnabled(line.enabled);
        // Entered in m_keys alone, which is enough for validate() to enable or disable the line.
        m_keys.insert(item, line.key);
        m_menu->insertAction(before, item);
    }
}

void DesktopMenu::restartApp(QAction* item)
{
    // Without this test, an action carrying no text would be turned into an empty argument and
    // sent as a restart.
    if (!item || item->data().typeId() != QMetaType::QString)
        return;
    choose(MenuCommand::restartApp, item->data().toString());
}

void DesktopMenu::openColourPanel(const std::optional<QString>& accent)
{
    // An open popup holds the mouse and keyboard, so it is closed before the panel appears.
    m_menu->hide();
    // The panel is made at the first use and then kept, so the change signal is connected once. It
    // has no buttons: each change of colour is reported as it happens.
    if (!m_colourPanel) {
        m_colourPanel = std::make_unique<QColorDialog>();
        m_colourPanel->setWindowTitle(translated("MenuModel", MenuModel::accentTitle));
        m_colourPanel->setOption(QColorDialog::NoButtons, true);
        connect(m_colourPanel.get(), &QColorDialog::currentColorChanged, this,
                [this](const QColor& colour) {
                    if (onColourPanelChanged)
                        onColourPanelChanged(colour);
                });
    }
    m_colourPanel->setOption(QColorDialog::ShowAlphaChannel, false);
    if (accent) {
        // With no accent, or a code that gives no colour, the panel keeps the colour it showed
        // last.
        if (const std::optional<QColor> colour = colourFromCode(*accent)) {
            // Presetting is not the user's choice: a stored "#ff3b30" must stay as it is.
            const QSignalBlocker quiet(m_colourPanel.get());
            m_colourPanel->setCurrentColor(*colour);
        }
    }
    // Not modal, so the rest of the program stays usable while the panel is open; raising and
    // activating bring forward one that was already open behind other windows.
    m_colourPanel->setModal(false);
    m_colourPanel->show();
    m_colourPanel->raise();
    m_colourPanel->activateWindow();
}

} // namespace tarvel

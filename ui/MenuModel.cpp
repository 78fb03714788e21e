/*
 * Turns a MenuState into the menu's entries as plain data, so a renderer has nothing to decide.
 * `entries` starts from `trackEntries` and appends the settings, the patch lines and the closing
 * actions, using small builders that set just what differs from a MenuEntry's defaults. Nothing is
 * run here: an entry carries a command, with an argument where one is needed, for whoever shows
 * the menu to run. `find` and `operator==` work on the finished lists, by key and by content.
 */
#include "MenuModel.h"

#include "platform/Translations.h"
#include "support/AccentColours.h"
#include "ui/MenuTexts.h"
#include "ui/PlaybackControlsView.h"

namespace tarvel {

// Children are compared too, through the list's own comparison, so a change in a single swatch
// makes two menus differ. A field added to MenuEntry has to be added here, or a change in it alone
// goes unnoticed.
bool operator==(const MenuEntry& a, const MenuEntry& b)
{
    return a.key == b.key && a.kind == b.kind && a.title == b.title &&
           a.description == b.description && a.symbol == b.symbol && a.enabled == b.enabled &&
           a.hidden == b.hidden && a.tick == b.tick && a.checked == b.checked &&
           a.command == b.command && a.argument == b.argument && a.children == b.children;
}

namespace MenuModel {

namespace {

MenuEntry item(const QString& key, const QString& title, MenuCommand command)
{
    MenuEntry entry;
    entry.key = key;
    entry.title = title;
    entry.command = command;
    return entry;
}

/// A track line, cut like the menu bar's text: a long title made the menu most of the
/// screen wide. The whole of it stays in the description.
MenuEntry trackLine(const QString& key, const QString& text)
{
    MenuEntry entry =
        item(key, MenuTexts::truncated(text, MenuTexts::menuBarLimit), MenuCommand::showQobuz);
    // `truncated` returns a text that fits unchanged, so any difference means it was cut. A title
    // of 40 characters is shown as its first 31 and "…", and the description keeps all 40.
    if (entry.title != text)
        entry.description = text;
    return entry;
}

// The tick's kind is set even when the setting is off, so the entry stays checkable and `checked`
// alone tells its state.
MenuEntry toggle(const QString& key, const QString& title, MenuCommand command, bool on)
{
    MenuEntry entry = item(key, title, command);
    entry.tick = MenuEntry::Tick::checkmark;
    entry.checked = on;
    return entry;
}

MenuEntry separator(const QString& key)
{
    MenuEntry entry;
    entry.key = key;
    entry.kind = MenuEntry::Kind::separator;
    entry.enabled = false;
    return entry;
}

// The row itself has neither title nor command; its children carry both. `playing` changes their
// texts and symbols but not their keys or commands, so "playPause" names the same button in both
// states.
MenuEntry playbackRow(bool playing)
{
    using Control = PlaybackControlsView::Control;
    MenuEntry row = item(playbackKey, {}, MenuCommand::none);
    row.kind = MenuEntry::Kind::playbackRow;
    const std::pair<Control, std::pair<const char*, MenuCommand>> buttons[] = {
        {Control::previous, {"previous", MenuCommand::previousTrack}},
        {Control::playPause, {"playPause", MenuCommand::togglePlayPause}},
        {Control::next, {"next", MenuCommand::nextTrack}},
    };
    for (const auto& [control, what] : buttons) {
        MenuEntry button =
            item(QString::fromLatin1(what.first),
                 PlaybackControlsView::accessibilityDescription(control, playing), what.second);
        button.symbol = PlaybackControlsView::symbolName(control, playing);
        row.children.append(button);
    }
    return row;
}

MenuEntry accentRow(bool themeEnabled, const std::optional<QString>& accent)
{
    MenuEntry row = item(accentKey, translated("MenuModel", accentTitle), MenuCommand::none);
    row.kind = MenuEntry::Kind::accentRow;
    row.enabled = themeEnabled;
    // The stored code is resolved to a swatch once, and the radio mark goes to the swatch equal to
    // it.
    const Swatch current = currentSwatch(accent);
    for (const Swatch& swatch : standardSwatches()) {
        MenuEntry entry;
        entry.title = swatch.name(accent);
        // Repeated on the children because a plain menu shows them in the row's place.
        entry.enabled = themeEnabled;
        entry.tick = MenuEntry::Tick::radio;
        entry.checked = swatch == current;
        switch (swatch.kind) {
        // The argument stays unset on purpose: applyAccent without a code means the theme's own
        // accent.
        case Swatch::Kind::themeDefault:
            entry.key = QStringLiteral("accent.theme");
            entry.command = MenuCommand::applyAccent;
            break;
        case Swatch::Kind::colour:
            entry.key = QStringLiteral("accent.%1").arg(swatch.index);
            entry.command = MenuCommand::applyAccent;
            // `index` is the swatch's position in `presets()` and must lie within it: index 2
            // gives the key "accent.2" and the code of `presets()[2]`.
            entry.argument = presets()[size_t(swatch.index)].code;
            break;
        case Swatch::Kind::custom:
            entry.key = QStringLiteral("accent.custom");
            // No code goes with this command, since the colour is not known until the user picks
            // it in the dialog.
            entry.command = MenuCommand::openColourPanel;
            break;
        }
        row.children.append(entry);
    }
    return row;
}

MenuEntry patchLine(const PatchSectionLine& line)
{
    using Action = PatchSectionLine::Action;
    MenuEntry entry;
    entry.title = line.title;
    entry.symbol = line.symbol;
    entry.enabled = line.enabled;
    switch (line.action) {
    case Action::none:
        // A status line runs nothing and is told from those of other installs by its text, so its
        // key changes when its status does.
        entry.key = QStringLiteral("patch.line.") + line.title;
        break;
    case Action::restartApp:
        // Several installs can wait for a restart at once: the identifier keeps their keys apart
        // and, as the argument, says which one to restart.
        entry.key = QStringLiteral("patch.restart.") + line.bundleID;
        entry.command = MenuCommand::restartApp;
        entry.argument = line.bundleID;
        break;
    case Action::openAppManagementSettings:
        // A fixed key is enough here and for the two actions below, since `patchSectionLines` adds
        // at most one line of each kind.
        entry.key = QStringLiteral("patch.settings");
        entry.command = MenuCommand::openAppManagementSettings;
        break;
    case Action::unpatch:
        entry.key = QStringLiteral("patch.remove");
        entry.command = MenuCommand::unpatch;
        break;
    case Action::patch:
        entry.key = QStringLiteral("patch.patch");
        entry.command = MenuCommand::patch;
        break;
    }
    return entry;
}

} // namespace

QList<MenuEntry> trackEntries(const MenuState& state)
{
    QList<MenuEntry> menu;
    menu.append(trackLine(trackKey, MenuTexts::trackLine(state.title)));
    MenuEntry detail = trackLine(detailKey, MenuTexts::detailLine(state.artist, state.album));
    // Without artist and album the line is hidden rather than left out, so this part of the menu
    // has the same four entries in the same places whatever plays.
    detail.hidden = detail.title.isEmpty();
    menu.append(detail);
    menu.append(separator(QStringLiteral("separator.track")));
    menu.append(playbackRow(state.isPlaying));
    return menu;
}

QList<MenuEntry> entries(const MenuState& state)
{
    QList<MenuEntry> menu = trackEntries(state);
    menu.append(separator(QStringLiteral("separator.playback")));
    menu.append(toggle(trackInfoKey,
                       QCoreApplication::translate("MenuModel", "Show Track Information"),
                       MenuCommand::toggleTrackInfo, state.showsTrackInfo));
    menu.append(toggle(immersiveKey,
                       QCoreApplication::translate("MenuModel", "Open Fullscreen Player on Play"),
                       MenuCommand::toggleOpenImmersiveOnPlay, state.opensImmersiveOnPlay));
    menu.append(toggle(themeKey, translated("MenuModel", customThemeTitle),
                       MenuCommand::toggleTheme, state.themeEnabled));
    menu.append(accentRow(state.themeEnabled, state.accent));
    menu.append(separator(QStringLiteral("separator.settings")));
    menu.append(item(showQobuzKey, QCoreApplication::translate("MenuModel", "Show Qobuz"),
                     MenuCommand::showQobuz));
    menu.append(item(reloadQobuzKey, QCoreApplication::translate("MenuModel", "Reload Qobuz"),
                     MenuCommand::reloadQobuz));
    // The number of patch lines varies, so the separators around them have known keys by which the
    // section's bounds can be found.
    menu.append(separator(patchSectionStartKey));
    for (const PatchSectionLine& line : state.patchSection)
        menu.append(patchLine(line));
    menu.append(separator(patchSectionEndKey));
    menu.append(toggle(loginKey, QCoreApplication::translate("MenuModel", "Launch at Login"),
                       MenuCommand::toggleLaunchAtLogin, state.launchAtLogin));
    // Both titles share one key and one command. Whether the entry can be chosen depends on
    // `canCheckForUpdates` alone, even when an update is known.
    MenuEntry update =
        item(updateKey,
             state.updateAvailable ? QCoreApplication::translate("MenuModel", "Update Available…")
                                   : QCoreApplication::translate("MenuModel", "Check for Updates…"),
             MenuCommand::checkForUpdates);
    update.enabled = state.canCheckForUpdates;
    menu.append(update);
    menu.append(item(uninstallKey, QCoreApplication::translate("MenuModel", "Uninstall Tarvel…"),
                     MenuCommand::uninstall));
    menu.append(separator(QStringLiteral("separator.quit")));
    menu.append(
        item(quitKey, QCoreApplication::translate("MenuModel", "Quit Tarvel"), MenuCommand::quit));
    return menu;
}

// Searches depth first, an entry before its children, and the first match wins. The pointer leads
// into the caller's list: it dangles once that list is changed or destroyed, so never pass a
// temporary list and keep the result.
const MenuEntry* find(const QList<MenuEntry>& entries, const QString& key)
{
    for (const MenuEntry& entry : entries) {
        if (entry.key == key)
            return &entry;
        if (const MenuEntry* child = find(entry.children, key))
            return child;
    }
    return nullptr;
}

} // namespace MenuModel

} // namespace tarvel

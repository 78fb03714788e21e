#include "TrayMenuExport.h"

#include "platform/Translations.h"

#include <QSet>

namespace tarvel {

namespace {

using SymbolIcon = std::function<QByteArray(const QString&)>;

TrayMenuEntry plain(const MenuEntry& entry, const SymbolIcon& symbolIcon)
{
    TrayMenuEntry out;
    out.key = entry.key;
    out.label = entry.title;
    out.accessibleDescription = entry.description;
    out.separator = entry.kind == MenuEntry::Kind::separator;
    out.enabled = entry.enabled;
    out.visible = !entry.hidden;
    switch (entry.tick) {
    case MenuEntry::Tick::none:
        break;
    case MenuEntry::Tick::checkmark:
        out.toggle = TrayMenuEntry::Toggle::checkmark;
        break;
    case MenuEntry::Tick::radio:
        // Check marks: some desktop themes draw no mark at all on a radio entry, so the
        // chosen one would look like the others.
        out.toggle = TrayMenuEntry::Toggle::checkmark;
        break;
    }
    out.checked = entry.checked;
    // Tarvel's own picture, not the theme's icon: LXQt draws a theme's symbolic icon in its
    // palette's text colour, black in its dark menus.
    if (!entry.symbol.isEmpty() && symbolIcon)
        out.iconData = symbolIcon(entry.symbol);
    // No "shortcut" for Quit: GTK hosts (waybar, XFCE) add it without an accelerator group
    // and log a critical warning each time, and no panel's menu answers it anyway.
    return out;
}

/// Appends `entry` as hosts show it: a row as its entries or as a submenu.
void append(QList<TrayMenuEntry>& out, const MenuEntry& entry, const QByteArray& trackIcon,
            const SymbolIcon& symbolIcon)
{
    switch (entry.kind) {
    case MenuEntry::Kind::playbackRow:
        for (const MenuEntry& button : entry.children)
            out.append(plain(button, symbolIcon));
        break;
    case MenuEntry::Kind::accentRow: {
        TrayMenuEntry submenu = plain(entry, symbolIcon);
        for (const MenuEntry& swatch : entry.children)
            submenu.children.append(plain(swatch, symbolIcon));
        out.append(submenu);
        break;
    }
    case MenuEntry::Kind::item:
    case MenuEntry::Kind::separator:
        out.append(plain(entry, symbolIcon));
        if (entry.key == MenuModel::trackKey)
            out.last().iconData = trackIcon;
        break;
    }
}

TrayMenuEntry submenu(const QString& key, const QString& title)
{
    TrayMenuEntry out;
    out.key = key;
    out.label = title;
    return out;
}

QList<TrayMenuEntry> compactEntries(const QList<MenuEntry>& entries, const QByteArray& trackIcon,
                                    const SymbolIcon& symbolIcon)
{
    using namespace MenuModel;
    static const QSet<QString> settingKeys{trackInfoKey, immersiveKey, themeKey,
                                           loginKey,     updateKey,    uninstallKey};
    static const QSet<QString> qobuzKeys{showQobuzKey, reloadQobuzKey};
    TrayMenuEntry settings = submenu(TrayMenuExport::settingsKey,
                                     translated("MenuModel", TrayMenuExport::settingsTitle));
    TrayMenuEntry qobuz = submenu(TrayMenuExport::qobuzKey, QStringLiteral("Qobuz"));
    QList<TrayMenuEntry> out;
    bool inPatchSection = false;
    for (const MenuEntry& entry : entries) {
        if (entry.key == patchSectionStartKey) {
            inPatchSection = true;
            append(qobuz.children, entry, trackIcon, symbolIcon);
        } else if (entry.key == patchSectionEndKey) {
            // Between the settings and the entries about Tarvel itself.
            inPatchSection = false;
            append(settings.children, entry, trackIcon, symbolIcon);
        } else if (inPatchSection || qobuzKeys.contains(entry.key)) {
            append(qobuz.children, entry, trackIcon, symbolIcon);
        } else if (settingKeys.contains(entry.key)) {
            append(settings.children, entry, trackIcon, symbolIcon);
        } else if (entry.key == quitKey) {
            // Every separator a host draws takes height too: the submenus and "Quit
            // Tarvel" go on without one.
            out.append(settings);
            out.append(qobuz);
            append(out, entry, trackIcon, symbolIcon);
        } else if (entry.kind != MenuEntry::Kind::separator ||
                   entry.key == QLatin1String("separator.track") ||
                   entry.key == QLatin1String("separator.playback")) {
            append(out, entry, trackIcon, symbolIcon);
        }
    }
    return out;
}

} // namespace

QList<TrayMenuEntry> trayMenuEntries(const QList<MenuEntry>& entries, const QByteArray& trackIcon,
                                     const SymbolIcon& symbolIcon, TrayMenuLayout layout)
{
    if (layout == TrayMenuLayout::compact)
        return compactEntries(entries, trackIcon, symbolIcon);
    QList<TrayMenuEntry> out;
    for (const MenuEntry& entry : entries)
        append(out, entry, trackIcon, symbolIcon);
    return out;
}

} // namespace tarvel

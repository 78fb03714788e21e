#include "TrayMenuExport.h"

namespace tarvel {

namespace {

TrayMenuEntry plain(const MenuEntry& entry,
                    const std::function<QByteArray(const QString&)>& symbolIcon)
{
    TrayMenuEntry out;
    out.key = entry.key;
    out.label = entry.title;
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

} // namespace

QList<TrayMenuEntry> trayMenuEntries(const QList<MenuEntry>& entries, const QByteArray& trackIcon,
                                     const std::function<QByteArray(const QString&)>& symbolIcon)
{
    QList<TrayMenuEntry> out;
    for (const MenuEntry& entry : entries) {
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
    return out;
}

} // namespace tarvel

#include "TrayMenuExport.h"

#include "ui/Symbols.h"

namespace tarvel {

namespace {

TrayMenuEntry plain(const MenuEntry& entry, const std::function<bool(const QString&)>& themeHas)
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
    out.iconName = Symbols::themeIconName(entry.symbol, themeHas);
    // No "shortcut" for Quit: GTK hosts (waybar, XFCE) add it without an accelerator group
    // and log a critical warning each time, and no panel's menu answers it anyway.
    return out;
}

} // namespace

QList<TrayMenuEntry> trayMenuEntries(const QList<MenuEntry>& entries, const QByteArray& trackIcon,
                                     const std::function<bool(const QString&)>& themeHas)
{
    QList<TrayMenuEntry> out;
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::playbackRow:
            for (const MenuEntry& button : entry.children)
                out.append(plain(button, themeHas));
            break;
        case MenuEntry::Kind::accentRow: {
            TrayMenuEntry submenu = plain(entry, themeHas);
            for (const MenuEntry& swatch : entry.children)
                submenu.children.append(plain(swatch, themeHas));
            out.append(submenu);
            break;
        }
        case MenuEntry::Kind::item:
        case MenuEntry::Kind::separator:
            out.append(plain(entry, themeHas));
            if (entry.key == MenuModel::trackKey)
                out.last().iconData = trackIcon;
            break;
        }
    }
    return out;
}

} // namespace tarvel

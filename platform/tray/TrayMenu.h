#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarvel {

/// One entry of a menu that the tray host draws itself, as plain data.
struct TrayMenuEntry
{
    enum class Toggle { none, checkmark, radio };

    /// Stable identity: the exported id follows it from one layout to the next, so a host
    /// holding an older layout never reaches a different entry.
    QString key;
    QString label; ///< plain text, no mnemonic
    /// What a screen reader says of the entry beyond its label (the whole text of a label
    /// that was cut); empty for nothing more.
    QString accessibleDescription;
    bool separator = false;
    bool enabled = true;
    bool visible = true;
    Toggle toggle = Toggle::none;
    bool checked = false;
    QString iconName;
    QByteArray iconData; ///< PNG
    /// Key names as the protocol spells them, e.g. {"Control", "q"}.
    QStringList shortcut;
    /// A submenu when not empty.
    QList<TrayMenuEntry> children;
};

// Written out: a defaulted comparison cannot see through the list of its own type.
inline bool operator==(const TrayMenuEntry& a, const TrayMenuEntry& b)
{
    return a.key == b.key && a.label == b.label &&
           a.accessibleDescription == b.accessibleDescription && a.separator == b.separator &&
           a.enabled == b.enabled && a.visible == b.visible && a.toggle == b.toggle &&
           a.checked == b.checked && a.iconName == b.iconName && a.iconData == b.iconData &&
           a.shortcut == b.shortcut && a.children == b.children;
}

} // namespace tarvel

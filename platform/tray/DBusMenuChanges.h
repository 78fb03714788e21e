#pragma once

#include "DBusMenuTypes.h"
#include "TrayMenu.h"

#include <map>

namespace tarvel {

/// An exported menu as hosts hold it: each entry's properties as they travel (those at the
/// protocol's default left out) and each menu's children, by exported id; 0 is the root.
struct DBusMenuSnapshot
{
    struct Item
    {
        QVariantMap properties;
        QList<int> children;
        bool operator==(const Item&) const = default;
    };
    std::map<int, Item> items;
};

/// What hosts must hear to go from one snapshot to the next.
struct DBusMenuChangeSet
{
    /// Entries present in both whose properties changed, with the new values.
    DBusMenuItemList updated;
    /// Entries present in both whose properties went back to their defaults, by name.
    DBusMenuItemKeysList removed;
    /// Menus present in both whose children changed (added, removed or reordered).
    QList<int> layouts;

    bool isEmpty() const { return updated.isEmpty() && removed.isEmpty() && layouts.isEmpty(); }
};

/// The change set from `before` to `after`. Entries that are new travel with their parent's
/// layout, and entries that went travel nowhere, so neither appears in the property lists.
DBusMenuChangeSet dbusMenuChanges(const DBusMenuSnapshot& before, const DBusMenuSnapshot& after);

/// The properties of `entry` as they travel, defaults left out; `hasChildren` makes it a
/// submenu.
QVariantMap dbusMenuProperties(const TrayMenuEntry& entry, bool hasChildren);

/// A property's value where an entry leaves it out; invalid for a name the protocol does
/// not know.
QVariant dbusMenuDefault(const QString& name);

} // namespace tarvel

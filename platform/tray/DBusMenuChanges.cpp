/*
 * Turns tray menu entries into DBusMenu property maps and works out what differs between two
 * snapshots of a menu. Properties at their protocol default are left out of the maps, and
 * `dbusMenuDefault` supplies the value for such a name. Since absent means default, a property
 * that disappears between snapshots is reported as removed, apart from those that have a new
 * value.
 */
#include "DBusMenuChanges.h"

namespace tarvel {

namespace {

/// Hosts read "_" as the mark of a mnemonic letter; a plain one is doubled.
QString protocolLabel(const QString& text)
{
    QString label = text;
    label.replace(u'_', QStringLiteral("__"));
    return label;
}

} // namespace

DBusMenuChangeSet dbusMenuChanges(const DBusMenuSnapshot& before, const DBusMenuSnapshot& after)
{
    DBusMenuChangeSet changes;
    for (const auto& [id, now] : after.items) {
        const auto old = before.items.find(id);
        // An id found in just one snapshot gets no entry of its own here; ids missing from `after`
        // are not visited at all.
        if (old == before.items.end())
            continue;
        const DBusMenuSnapshot::Item& was = old->second;
        // Checked before the shortcut below, because children can change while the entry's own
        // properties stay equal.
        if (now.children != was.children)
            changes.layouts.append(id);
        if (now.properties == was.properties)
            continue;
        QVariantMap updated;
        for (auto it = now.properties.constBegin(); it != now.properties.constEnd(); ++it) {
            const auto previous = was.properties.constFind(it.key());
            if (previous == was.properties.constEnd() || *previous != *it)
                updated.insert(it.key(), *it);
        }
        // An entry that becomes enabled again goes from `enabled` = false to no such key, so the
        // name lands here and the host falls back to true. The opposite change lands in `updated`
        // as false.
        QStringList removed;
        for (auto it = was.properties.constBegin(); it != was.properties.constEnd(); ++it) {
            if (!now.properties.contains(it.key()))
                removed.append(it.key());
        }
        if (!updated.isEmpty())
            changes.updated.append({id, updated});
        if (!removed.isEmpty())
            changes.removed.append({id, removed});
    }
    return changes;
}

QVariantMap dbusMenuProperties(const TrayMenuEntry& e, bool hasChildren)
{
    QVariantMap all;
    // A separator gets no label, even if the entry has one; neither does an entry whose key is
    // empty.
    if (e.separator)
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
    else if (!e.key.isEmpty() && !e.label.isEmpty())
        all.insert(QStringLiteral("label"), protocolLabel(e.label));
    if (!e.accessibleDescription.isEmpty())
        all.insert(QStringLiteral("accessible-desc"), e.accessibleDescription);
    if (!e.enabled)
        all.insert(QStringLiteral("enabled"), false);
    if (!e.visible)
        all.insert(QStringLiteral("visible"), false);
    if (e.toggle != TrayMenuEntry::Toggle::none) {
        all.insert(QStringLiteral("toggle-type"), e.toggle == TrayMenuEntry::Toggle::checkmark
                                                      ? QStringLiteral("checkmark")
                                                      : QStringLiteral("radio"));
        // Written for unchecked entries as well: the default is -1, not 0, so leaving it out would
        // not say "off".
        all.insert(QStringLiteral("toggle-state"), e.checked ? 1 : 0);
    }
    if (!e.iconName.isEmpty())
        all.insert(QStringLiteral("icon-name"), e.iconName);
    if (!e.iconData.isEmpty())
        all.insert(QStringLiteral("icon-data"), e.iconData);
    // The protocol takes a list of key combinations, each itself a list of strings; the entry's
    // one combination becomes the single element.
    if (!e.shortcut.isEmpty())
        all.insert(QStringLiteral("shortcut"), QVariant::fromValue(QList<QStringList>{e.shortcut}));
    if (hasChildren)
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return all;
}

// An unknown name gives an invalid QVariant. These values must agree with the conditions under
// which `dbusMenuProperties` omits a key, or a host asking for an omitted property would be told
// something else than the entry's state.
QVariant dbusMenuDefault(const QString& name)
{
    static const QVariantMap defaults{
        {QStringLiteral("type"), QStringLiteral("standard")},
        {QStringLiteral("label"), QString()},
        {QStringLiteral("enabled"), true},
        {QStringLiteral("visible"), true},
        {QStringLiteral("icon-name"), QString()},
        {QStringLiteral("icon-data"), QByteArray()},
        {QStringLiteral("shortcut"), QVariant::fromValue(QList<QStringList>{})},
        {QStringLiteral("toggle-type"), QString()},
        {QStringLiteral("toggle-state"), -1},
        {QStringLiteral("children-display"), QString()},
        {QStringLiteral("disposition"), QStringLiteral("normal")},
        {QStringLiteral("accessible-desc"), QString()},
    };
    return defaults.value(name);
}

} // namespace tarvel

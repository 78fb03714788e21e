#include "DBusMenuObject.h"

#include <QGuiApplication>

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

DBusMenuObject::DBusMenuObject(QObject* parent) : QObject(parent)
{
    registerDBusMenuTypes();
    m_nodes[0] = Node{};
}

QString DBusMenuObject::textDirection() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

void DBusMenuObject::setEntries(const QList<TrayMenuEntry>& entries)
{
    if (entries == m_entries)
        return;
    m_entries = entries;
    m_nodes.clear();
    QList<int> top;
    addNodes(m_entries, top);
    m_nodes[0] = Node{TrayMenuEntry{}, top};
    ++m_revision;
    Q_EMIT LayoutUpdated(m_revision, 0);
}

void DBusMenuObject::addNodes(const QList<TrayMenuEntry>& entries, QList<int>& into)
{
    for (const TrayMenuEntry& entry : entries) {
        auto found = m_ids.find(entry.key);
        if (found == m_ids.end())
            found = m_ids.insert(entry.key, m_nextId++);
        const int id = *found;
        Node node{entry, {}};
        node.entry.children.clear();
        addNodes(entry.children, node.children);
        m_nodes[id] = std::move(node);
        into.append(id);
    }
}

QVariantMap DBusMenuObject::properties(const Node& node, const QStringList& names) const
{
    // Only what differs from the protocol's defaults travels.
    QVariantMap all;
    const TrayMenuEntry& e = node.entry;
    if (e.separator) {
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else if (!e.key.isEmpty()) {
        all.insert(QStringLiteral("label"), protocolLabel(e.label));
    }
    if (!e.enabled)
        all.insert(QStringLiteral("enabled"), false);
    if (!e.visible)
        all.insert(QStringLiteral("visible"), false);
    if (e.toggle != TrayMenuEntry::Toggle::none) {
        all.insert(QStringLiteral("toggle-type"), e.toggle == TrayMenuEntry::Toggle::checkmark
                                                      ? QStringLiteral("checkmark")
                                                      : QStringLiteral("radio"));
        all.insert(QStringLiteral("toggle-state"), e.checked ? 1 : 0);
    }
    if (!e.iconName.isEmpty())
        all.insert(QStringLiteral("icon-name"), e.iconName);
    if (!e.iconData.isEmpty())
        all.insert(QStringLiteral("icon-data"), e.iconData);
    if (!e.shortcut.isEmpty()) {
        QDBusArgument shortcut;
        shortcut.beginArray(QMetaType::fromType<QStringList>());
        shortcut << e.shortcut;
        shortcut.endArray();
        all.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcut));
    }
    if (!node.children.isEmpty())
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (names.isEmpty())
        return all;
    QVariantMap asked;
    for (const QString& name : names) {
        const auto it = all.constFind(name);
        if (it != all.constEnd())
            asked.insert(name, *it);
    }
    return asked;
}

DBusMenuLayoutItem DBusMenuObject::layoutOf(int id, int depth, const QStringList& names) const
{
    const auto it = m_nodes.find(id);
    if (it == m_nodes.end())
        return {};
    DBusMenuLayoutItem item{id, properties(it->second, names), {}};
    if (depth != 0) {
        for (const int child : it->second.children)
            item.children.append(layoutOf(child, depth < 0 ? -1 : depth - 1, names));
    }
    return item;
}

uint DBusMenuObject::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                               DBusMenuLayoutItem& layout)
{
    layout = layoutOf(m_nodes.count(parentId) ? parentId : 0, recursionDepth, propertyNames);
    return m_revision;
}

DBusMenuItemList DBusMenuObject::GetGroupProperties(const QList<int>& ids,
                                                    const QStringList& propertyNames)
{
    DBusMenuItemList items;
    for (const int id : ids) {
        const auto it = m_nodes.find(id);
        if (it != m_nodes.end())
            items.append({id, properties(it->second, propertyNames)});
    }
    return items;
}

QDBusVariant DBusMenuObject::GetProperty(int id, const QString& name)
{
    const auto it = m_nodes.find(id);
    if (it == m_nodes.end())
        return QDBusVariant(QVariant());
    return QDBusVariant(properties(it->second, {name}).value(name));
}

bool DBusMenuObject::handleEvent(int id, const QString& eventId)
{
    const auto it = m_nodes.find(id);
    if (it == m_nodes.end())
        return false;
    const Node& node = it->second;
    if (eventId != QLatin1String("clicked") || !node.children.isEmpty() || node.entry.separator ||
        !node.entry.enabled || !node.entry.visible)
        return true;
    QMetaObject::invokeMethod(
        this, [this, key = node.entry.key] { Q_EMIT clicked(key); }, Qt::QueuedConnection);
    return true;
}

void DBusMenuObject::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    handleEvent(id, eventId);
}

QList<int> DBusMenuObject::EventGroup(const DBusMenuEventList& events)
{
    QList<int> errors;
    for (const DBusMenuEvent& event : events) {
        if (!handleEvent(event.id, event.eventId))
            errors.append(event.id);
    }
    return errors;
}

bool DBusMenuObject::AboutToShow(int)
{
    const uint before = m_revision;
    Q_EMIT aboutToShow();
    return m_revision != before;
}

QList<int> DBusMenuObject::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    idErrors.clear();
    for (const int id : ids) {
        if (!m_nodes.count(id))
            idErrors.append(id);
    }
    const uint before = m_revision;
    Q_EMIT aboutToShow();
    if (m_revision == before)
        return {};
    return QList<int>{0};
}

} // namespace tarvel

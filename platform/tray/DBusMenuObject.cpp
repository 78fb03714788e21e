#include "DBusMenuObject.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <algorithm>
#include <optional>

namespace tarvel {

namespace {

// Hosts come and go; a peer that opens connection after connection must not grow this.
constexpr size_t kMaxReaders = 16;

/// Whether the two give the same properties, children aside (but for having some).
bool sameOwnProperties(const TrayMenuEntry& a, const TrayMenuEntry& b)
{
    return a.label == b.label && a.accessibleDescription == b.accessibleDescription &&
           a.separator == b.separator && a.enabled == b.enabled &&
           a.visible == b.visible && a.toggle == b.toggle && a.checked == b.checked &&
           a.iconName == b.iconName && a.iconData == b.iconData && a.shortcut == b.shortcut &&
           a.children.isEmpty() == b.children.isEmpty();
}

/// GNOME's extension keeps drawing an entry's picture when the picture's properties are
/// removed, so an entry that loses its picture goes out as a new entry, read afresh.
bool losesPicture(const std::unordered_map<int, const TrayMenuEntry*>& before, int id,
                  const TrayMenuEntry& now)
{
    const auto was = before.find(id);
    return was != before.end() &&
           (!was->second->iconData.isEmpty() || !was->second->iconName.isEmpty()) &&
           now.iconData.isEmpty() && now.iconName.isEmpty();
}

QString unknownId(int id)
{
    return QStringLiteral("No menu entry has the id %1").arg(id);
}

} // namespace

DBusMenuObject::DBusMenuObject(QObject* parent) : QObject(parent)
{
    registerDBusMenuTypes();
    m_snapshot.items[0] = DBusMenuSnapshot::Item{};
}

QString DBusMenuObject::textDirection() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

void DBusMenuObject::invalidate()
{
    if (!m_source)
        return;
    // With no copy to keep current there is nothing to send; the first read makes the
    // snapshot from the entries as they are then.
    if (m_propertiesRead.isEmpty() && m_childrenRead.isEmpty()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    setEntries(m_source());
}

void DBusMenuObject::setEntries(const QList<TrayMenuEntry>& entries)
{
    m_stale = false;
    if (entries == m_entries)
        return;
    // The old entries stay alive until the new snapshot is made from them.
    const QList<TrayMenuEntry> before = std::exchange(m_entries, entries);
    DBusMenuChangeSet changes;
    if (sameShape(before, m_entries)) {
        // Most changes (a new track) keep every entry in its place: only the entries that
        // changed are made again, and compared.
        DBusMenuSnapshot was, now;
        updateInPlace(before, m_entries, was, now);
        changes = dbusMenuChanges(was, now);
    } else {
        const EntryIndex madeFrom = std::exchange(m_entryOf, {});
        DBusMenuSnapshot next;
        next.items[0] = DBusMenuSnapshot::Item{};
        m_actions.clear();
        addItems(m_entries, madeFrom, 0, next);
        next.items[0].properties.insert(QStringLiteral("children-display"),
                                        QStringLiteral("submenu"));
        changes = dbusMenuChanges(m_snapshot, next);
        m_snapshot = std::move(next);
    }
    if (changes.isEmpty())
        return;
    ++m_revision;

    // Property changes reach every host by signal; a host that skipped a LayoutUpdated
    // learns of the new children when it next asks AboutToShow.
    for (const int id : std::as_const(changes.layouts))
        m_changedAt[id] = m_revision;

    // Entries that left are read afresh with their menu if they come back.
    const auto gone = [this](int id) { return !isKnown(id); };
    m_propertiesRead.removeIf(gone);
    m_childrenRead.removeIf(gone);

    // Nothing for what no host has read: it reads the present state when it does.
    const auto unread = [this](const auto& item) { return !m_propertiesRead.contains(item.id); };
    changes.updated.removeIf(unread);
    changes.removed.removeIf(unread);
    changes.layouts.removeIf([this](int id) { return !m_childrenRead.contains(id); });
    for (const DBusMenuItem& item : std::as_const(changes.updated)) {
        if (item.properties.contains(QStringLiteral("toggle-state")))
            m_clickedToggles.removeAll(item.id);
    }
    if (m_answeringAboutToShow) {
        // Made while a host waits for its AboutToShow answer: sent after it, so that the
        // LayoutUpdated that host skips after re-reading is this very one, and every host
        // hears of the change once.
        for (const int id : std::as_const(changes.layouts))
            m_layoutsAfterAnswer.insert(id);
        QMetaObject::invokeMethod(
            this, [this, changes, revision = m_revision] { announce(changes, revision); },
            Qt::QueuedConnection);
        return;
    }
    announce(changes, m_revision);
}

void DBusMenuObject::announce(const DBusMenuChangeSet& changes, uint revision)
{
    if (!changes.updated.isEmpty() || !changes.removed.isEmpty())
        Q_EMIT ItemsPropertiesUpdated(changes.updated, changes.removed);
    for (const int id : std::as_const(changes.layouts))
        Q_EMIT LayoutUpdated(revision, id);
}

void DBusMenuObject::addItems(const QList<TrayMenuEntry>& entries, const EntryIndex& before,
                              int parent, DBusMenuSnapshot& into)
{
    for (const TrayMenuEntry& entry : entries) {
        auto found = m_ids.find(entry.key);
        if (found == m_ids.end())
            found = m_ids.insert(entry.key, m_nextId++);
        else if (!into.items.count(*found) && losesPicture(before, *found, entry))
            *found = m_nextId++;
        const int id = *found;
        // A key given twice names one entry: the first place it appears.
        if (into.items.count(id))
            continue;
        into.items[parent].children.append(id);
        const auto was = before.find(id);
        const auto held = m_snapshot.items.find(id);
        // Most entries are as they were: their properties are shared, not built again.
        if (was != before.end() && held != m_snapshot.items.end() &&
            sameOwnProperties(*was->second, entry))
            into.items[id] = {held->second.properties, {}};
        else
            into.items[id] = {dbusMenuProperties(entry, !entry.children.isEmpty()), {}};
        m_entryOf[id] = &entry;
        m_actions[id] = {entry.key, entry.children.isEmpty() && !entry.separator && entry.enabled &&
                                        entry.visible};
        addItems(entry.children, before, id, into);
    }
}

bool DBusMenuObject::sameShape(const QList<TrayMenuEntry>& before,
                               const QList<TrayMenuEntry>& after) const
{
    if (before.size() != after.size())
        return false;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int id = m_ids.value(before[i].key, -1);
        const auto made = m_entryOf.find(id);
        // The entry the snapshot's item was made from: not a key given twice.
        if (after[i].key != before[i].key || made == m_entryOf.end() ||
            made->second != &before[i] || losesPicture(m_entryOf, id, after[i]) ||
            !sameShape(before[i].children, after[i].children))
            return false;
    }
    return true;
}

void DBusMenuObject::updateInPlace(const QList<TrayMenuEntry>& before,
                                   const QList<TrayMenuEntry>& after, DBusMenuSnapshot& was,
                                   DBusMenuSnapshot& now)
{
    for (qsizetype i = 0; i < after.size(); ++i) {
        const TrayMenuEntry& entry = after[i];
        const int id = m_ids.value(entry.key);
        m_entryOf[id] = &entry;
        if (!sameOwnProperties(before[i], entry)) {
            QVariantMap& properties = m_snapshot.items.at(id).properties;
            was.items[id] = {properties, {}};
            properties = dbusMenuProperties(entry, !entry.children.isEmpty());
            now.items[id] = {properties, {}};
            m_actions[id] = {entry.key, entry.children.isEmpty() && !entry.separator &&
                                            entry.enabled && entry.visible};
        }
        updateInPlace(before[i].children, entry.children, was, now);
    }
}

DBusMenuObject::Reader& DBusMenuObject::reader()
{
    const QString peer = calledFromDBus() ? message().service() : QString();
    auto it = std::find_if(m_readers.begin(), m_readers.end(),
                           [&](const Reader& r) { return r.peer == peer; });
    if (it == m_readers.end()) {
        if (m_readers.size() >= kMaxReaders)
            m_readers.erase(std::min_element(
                m_readers.begin(), m_readers.end(),
                [](const Reader& a, const Reader& b) { return a.lastUse < b.lastUse; }));
        m_readers.push_back(Reader{peer, {}, 0});
        it = m_readers.end() - 1;
    }
    it->lastUse = ++m_uses;
    return *it;
}

DBusMenuObject::Names DBusMenuObject::knownNames(const QStringList& requested) const
{
    Names names;
    if (requested.isEmpty())
        return names;
    names.all = false;
    // Each name once, and only names the protocol knows, however long the request.
    for (const QString& name : requested) {
        if (dbusMenuDefault(name).isValid() && !names.names.contains(name))
            names.names.append(name);
    }
    return names;
}

QVariantMap DBusMenuObject::properties(int id, const Names& names) const
{
    const QVariantMap& all = m_snapshot.items.at(id).properties;
    if (names.all)
        return all;
    QVariantMap asked;
    for (const QString& name : names.names) {
        const auto it = all.constFind(name);
        if (it != all.constEnd())
            asked.insert(name, *it);
    }
    return asked;
}

DBusMenuLayoutItem DBusMenuObject::layoutOf(int id, int depth, const Names& names, Reader& reader,
                                            QList<int>& cutOff)
{
    const DBusMenuSnapshot::Item& node = m_snapshot.items.at(id);
    DBusMenuLayoutItem item{id, properties(id, names), {}};
    m_propertiesRead.insert(id);
    if (depth == 0) {
        if (!node.children.isEmpty())
            cutOff.append(id);
        return item;
    }
    for (const int child : node.children)
        item.children.append(layoutOf(child, depth < 0 ? -1 : depth - 1, names, reader, cutOff));
    reader.readAt[id] = m_revision;
    m_childrenRead.insert(id);
    return item;
}

uint DBusMenuObject::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                               DBusMenuLayoutItem& layout)
{
    if (!isKnown(parentId)) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, unknownId(parentId));
        return m_revision;
    }
    Reader& host = reader();
    QList<int> cutOff;
    layout = layoutOf(parentId, recursionDepth, knownNames(propertyNames), host, cutOff);
    cutOff.removeAll(parentId);
    // A host that reads one level fills a submenu only as it opens, and places it empty;
    // told now, it has the entries before the submenu is first shown. Each time, since a
    // host that reads the top level afresh may have dropped what it held below.
    announceAfterReply(cutOff);
    return m_revision;
}

DBusMenuItemList DBusMenuObject::GetGroupProperties(const QList<int>& ids,
                                                    const QStringList& propertyNames)
{
    const Names names = knownNames(propertyNames);
    DBusMenuItemList items;
    QSet<int> answered;
    for (const int id : ids) {
        if (!isKnown(id) || answered.contains(id))
            continue;
        answered.insert(id);
        items.append({id, properties(id, names)});
        m_propertiesRead.insert(id);
    }
    return items;
}

QDBusVariant DBusMenuObject::GetProperty(int id, const QString& name)
{
    const QVariant fallback = dbusMenuDefault(name);
    if (!isKnown(id) || !fallback.isValid()) {
        if (calledFromDBus())
            sendErrorReply(
                QDBusError::InvalidArgs,
                !isKnown(id)
                    ? unknownId(id)
                    : QStringLiteral("No menu property is named \"%1\"").arg(name.left(64)));
        return QDBusVariant(QString());
    }
    m_propertiesRead.insert(id);
    return QDBusVariant(m_snapshot.items.at(id).properties.value(name, fallback));
}

void DBusMenuObject::queueClick(int id, const QString& eventId)
{
    if (eventId == QLatin1String("opened"))
        Q_EMIT opened(id);
    if (eventId != QLatin1String("clicked"))
        return;
    const auto it = m_actions.find(id);
    if (it == m_actions.end() || !it->second.second || m_pendingClicks.contains(it->second.first))
        return;
    if (m_pendingClicks.isEmpty())
        QMetaObject::invokeMethod(this, &DBusMenuObject::flushClicks, Qt::QueuedConnection);
    m_pendingClicks.append(it->second.first);
    if (m_snapshot.items.at(id).properties.contains(QStringLiteral("toggle-state")))
        m_clickedToggles.append(id);
}

void DBusMenuObject::flushClicks()
{
    const QStringList keys = std::exchange(m_pendingClicks, {});
    for (const QString& key : keys)
        Q_EMIT clicked(key);
    // What the clicks left as it was goes out again, so that hosts put their marks back.
    DBusMenuItemList marks;
    for (const int id : std::exchange(m_clickedToggles, {})) {
        const auto item = m_snapshot.items.find(id);
        if (item == m_snapshot.items.end())
            continue;
        const QVariant state = item->second.properties.value(QStringLiteral("toggle-state"));
        if (state.isValid())
            marks.append({id, {{QStringLiteral("toggle-state"), state}}});
    }
    if (!marks.isEmpty())
        Q_EMIT ItemsPropertiesUpdated(marks, {});
}

void DBusMenuObject::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    if (!isKnown(id)) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, unknownId(id));
        return;
    }
    queueClick(id, eventId);
}

QList<int> DBusMenuObject::EventGroup(const DBusMenuEventList& events)
{
    QList<int> errors;
    QSet<int> seen;
    bool anyKnown = false;
    for (const DBusMenuEvent& event : events) {
        if (isKnown(event.id)) {
            anyKnown = true;
            queueClick(event.id, event.eventId);
        } else if (!seen.contains(event.id)) {
            seen.insert(event.id);
            errors.append(event.id);
        }
    }
    if (!events.isEmpty() && !anyKnown && calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No menu entry has these ids"));
    return errors;
}

bool DBusMenuObject::AboutToShow(int id)
{
    if (!isKnown(id)) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, unknownId(id));
        return false;
    }
    refreshForHost();
    if (!isKnown(id))
        return true;
    Reader& host = reader();
    const auto read = host.readAt.find(id);
    const auto changed = m_changedAt.find(id);
    const bool stale = read == host.readAt.end() ||
                       (changed != m_changedAt.end() && changed->second > read->second);
    // A host that re-reads on this answer skips the next LayoutUpdated of this menu; this
    // one is it, so that none that matters is lost.
    if (stale)
        announceAfterReply({id});
    m_layoutsAfterAnswer.clear();
    return stale;
}

QList<int> DBusMenuObject::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    idErrors.clear();
    QList<int> known;
    QSet<int> seen;
    for (const int id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        (isKnown(id) ? known : idErrors).append(id);
    }
    if (known.isEmpty()) {
        if (!ids.isEmpty() && calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No menu entry has these ids"));
        return {};
    }
    refreshForHost();
    Reader& host = reader();
    QList<int> stale;
    for (const int id : std::as_const(known)) {
        const auto read = host.readAt.find(id);
        const auto changed = m_changedAt.find(id);
        if (isKnown(id) && (read == host.readAt.end() ||
                            (changed != m_changedAt.end() && changed->second > read->second)))
            stale.append(id);
    }
    announceAfterReply(stale);
    m_layoutsAfterAnswer.clear();
    return stale;
}

void DBusMenuObject::refreshForHost()
{
    m_answeringAboutToShow = true;
    Q_EMIT aboutToShow();
    m_answeringAboutToShow = false;
}

void DBusMenuObject::announceAfterReply(QList<int> ids)
{
    // The change made as the menu was asked for already tells every host, this one too.
    ids.removeIf([this](int id) { return m_layoutsAfterAnswer.contains(id); });
    if (ids.isEmpty())
        return;
    // Only the host that asked needs to hear: sent to every host, each one's read would
    // make every other one read again.
    struct Host
    {
        QDBusConnection bus;
        QString name;
        QString path;
    };
    std::optional<Host> to;
    if (calledFromDBus())
        to.emplace(Host{connection(), message().service(), message().path()});
    QMetaObject::invokeMethod(
        this,
        [this, ids, to = std::move(to)] {
            for (const int id : ids) {
                if (!isKnown(id))
                    continue;
                if (!to) {
                    Q_EMIT LayoutUpdated(m_revision, id);
                    continue;
                }
                QDBusMessage signal = QDBusMessage::createTargetedSignal(
                    to->name, to->path, QStringLiteral("com.canonical.dbusmenu"),
                    QStringLiteral("LayoutUpdated"));
                signal << m_revision << id;
                to->bus.send(signal);
            }
        },
        Qt::QueuedConnection);
}

} // namespace tarvel

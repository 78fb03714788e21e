#pragma once

#include "DBusMenuChanges.h"
#include "DBusMenuTypes.h"
#include "TrayMenu.h"

#include <QDBusContext>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvel {

/// A menu exported over com.canonical.dbusmenu, for tray hosts that draw an item's menu
/// themselves. The generated adaptor calls these slots and relays the protocol's signals.
/// The owner hands it the entries (`setEntries`), refreshes them when a host is about to
/// show the menu (`aboutToShow`), and runs what a host reports as chosen (`clicked`).
///
/// Hosts keep a copy and never re-read it on their own, so each change of the entries goes
/// out as one set of update signals, and only for what some host has read. Every request
/// is answered at once and once per distinct id, whatever a peer sends.
class DBusMenuObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    explicit DBusMenuObject(QObject* parent = nullptr);

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    /// Replaces the menu; what changed goes to the hosts that read it, with a new revision.
    void setEntries(const QList<TrayMenuEntry>& entries);
    /// Where `invalidate` fetches the entries from.
    void setSource(std::function<QList<TrayMenuEntry>()> source) { m_source = std::move(source); }
    /// The source's entries have changed. They are fetched now only if some host holds a
    /// copy to keep current; otherwise when one first reads the menu.
    void invalidate();
    const QList<TrayMenuEntry>& entries()
    {
        bringUpToDate();
        return m_entries;
    }
    uint revision()
    {
        bringUpToDate();
        return m_revision;
    }
    /// The exported id of the entry with `key`, or -1.
    int idOf(const QString& key)
    {
        bringUpToDate();
        return m_ids.value(key, -1);
    }

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   tarvel::DBusMenuLayoutItem& layout);
    tarvel::DBusMenuItemList GetGroupProperties(const QList<int>& ids,
                                                const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const tarvel::DBusMenuEventList& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    void ItemsPropertiesUpdated(const tarvel::DBusMenuItemList& updatedProps,
                                const tarvel::DBusMenuItemKeysList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

    /// A host is about to show the menu: the owner brings the entries up to date now.
    void aboutToShow();
    /// A host reports the entry with `key` chosen; sent once the host has had its answer,
    /// so that what runs may open an alert without keeping the host waiting. Clicks that
    /// come in one burst run each entry once.
    void clicked(const QString& key);
    /// A host reports that it has opened the menu (or the submenu) `id`.
    void opened(int id);

private:
    /// What one host (one bus peer) holds: the revision at which it last read each menu's
    /// children.
    struct Reader
    {
        QString peer;
        std::map<int, uint> readAt;
        quint64 lastUse = 0;
    };
    /// Which of the properties a request names; all when it names none.
    struct Names
    {
        bool all = true;
        QStringList names;
    };

    using EntryIndex = std::unordered_map<int, const TrayMenuEntry*>;
    /// `before` holds, by id, the entries whose properties the present snapshot holds: an
    /// entry that is as it was keeps those properties.
    void addItems(const QList<TrayMenuEntry>& entries, const EntryIndex& before, int parent,
                  DBusMenuSnapshot& into);
    /// Whether `after` keeps every entry of `before`, which the snapshot was made from, in
    /// its place, with the same id.
    bool sameShape(const QList<TrayMenuEntry>& before, const QList<TrayMenuEntry>& after) const;
    /// Makes the properties of the entries of `after` that differ from `before` again, in
    /// the snapshot; `was` and `now` gather those entries' items before and after.
    void updateInPlace(const QList<TrayMenuEntry>& before, const QList<TrayMenuEntry>& after,
                       DBusMenuSnapshot& was, DBusMenuSnapshot& now);
    Names knownNames(const QStringList& requested) const;
    QVariantMap properties(int id, const Names& names) const;
    /// `cutOff` gathers the submenus whose entries the depth asked for left out.
    DBusMenuLayoutItem layoutOf(int id, int depth, const Names& names, Reader& reader,
                                QList<int>& cutOff);
    Reader& reader();
    bool isKnown(int id)
    {
        bringUpToDate();
        return m_snapshot.items.count(id) != 0;
    }
    void bringUpToDate()
    {
        if (std::exchange(m_stale, false))
            setEntries(m_source());
    }
    void queueClick(int id, const QString& eventId);
    void flushClicks();
    /// Sends LayoutUpdated for `ids`, to the host whose call this is, once it has had its
    /// answer.
    void announceAfterReply(QList<int> ids);
    /// Sends what a change set says hosts must hear.
    void announce(const DBusMenuChangeSet& changes, uint revision);
    /// Lets the owner bring the entries up to date for a host about to show the menu.
    void refreshForHost();

    QList<TrayMenuEntry> m_entries;
    std::function<QList<TrayMenuEntry>()> m_source;
    /// Whether the source has changed since m_entries was fetched.
    bool m_stale = false;
    DBusMenuSnapshot m_snapshot;
    /// The entry of m_entries each item of the snapshot was made from.
    EntryIndex m_entryOf;
    /// Per id: the entry's key and whether a click runs it.
    std::map<int, std::pair<QString, bool>> m_actions;
    QHash<QString, int> m_ids;
    int m_nextId = 1;
    uint m_revision = 1;
    /// Entries whose properties, and menus whose children, some host has read.
    QSet<int> m_propertiesRead;
    QSet<int> m_childrenRead;
    /// Per menu: the revision at which its children last changed.
    std::map<int, uint> m_changedAt;
    std::vector<Reader> m_readers;
    quint64 m_uses = 0;
    /// Set while the owner refreshes the entries for an AboutToShow call, and the menus
    /// whose LayoutUpdated that refresh sends once the call has been answered.
    bool m_answeringAboutToShow = false;
    QSet<int> m_layoutsAfterAnswer;
    QStringList m_pendingClicks;
    /// Check mark entries clicked since the last flush whose state no change set has sent
    /// since: a Qt host flips its copy's mark as the user chooses the entry, and a choice
    /// that changes nothing (the accent already chosen) would leave that mark wrong.
    QList<int> m_clickedToggles;
};

} // namespace tarvel

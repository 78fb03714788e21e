#pragma once

#include "DBusMenuTypes.h"
#include "TrayMenu.h"

#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <map>

namespace tarvel {

/// A menu exported over com.canonical.dbusmenu, for tray hosts that draw an item's menu
/// themselves. The generated adaptor calls these slots and relays the protocol's signals.
/// The owner hands it the entries (`setEntries`), refreshes them when a host is about to
/// show the menu (`aboutToShow`), and runs what a host reports as chosen (`clicked`).
class DBusMenuObject : public QObject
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

    /// Replaces the menu; a changed menu gets a new revision, announced with LayoutUpdated.
    void setEntries(const QList<TrayMenuEntry>& entries);
    const QList<TrayMenuEntry>& entries() const { return m_entries; }
    uint revision() const { return m_revision; }
    /// The exported id of the entry with `key`, or -1.
    int idOf(const QString& key) const { return m_ids.value(key, -1); }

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
    /// so that what runs may open an alert without keeping the host waiting.
    void clicked(const QString& key);

private:
    struct Node
    {
        TrayMenuEntry entry; ///< without its children
        QList<int> children;
    };
    void addNodes(const QList<TrayMenuEntry>& entries, QList<int>& into);
    QVariantMap properties(const Node& node, const QStringList& names) const;
    DBusMenuLayoutItem layoutOf(int id, int depth, const QStringList& names) const;
    bool handleEvent(int id, const QString& eventId);

    QList<TrayMenuEntry> m_entries;
    std::map<int, Node> m_nodes;
    QHash<QString, int> m_ids;
    int m_nextId = 1;
    uint m_revision = 1;
};

} // namespace tarvel

#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <map>

namespace tarvel::test {

/// A tray host's view of an exported com.canonical.dbusmenu, read straight off the wire.
struct MenuNode
{
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    bool isSeparator() const
    {
        return properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
    }
    bool enabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
    bool visible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
    /// -1 without a toggle.
    int toggleState() const { return properties.value(QStringLiteral("toggle-state"), -1).toInt(); }
    QString toggleType() const
    {
        return properties.value(QStringLiteral("toggle-type")).toString();
    }
    /// The child whose label is `label` (mnemonic marks as sent), or none.
    const MenuNode* child(const QString& label) const;
};

MenuNode readMenuNode(const QDBusArgument& argument);

/// Calls on the menu at `service`, `path` from `bus`, as a host does.
class DBusMenuReader
{
public:
    DBusMenuReader(QDBusConnection bus, QString service, QString path = QStringLiteral("/MenuBar"));

    /// GetLayout: the revision and the tree; a root with id -1 when the call failed.
    std::pair<uint, MenuNode> layout(int parent = 0, int depth = -1,
                                     const QStringList& properties = {}) const;
    bool aboutToShow(int id = 0) const;
    /// Event "clicked"; whether the call was answered without an error.
    bool click(int id) const;
    QDBusMessage call(const QString& method, const QVariantList& arguments) const;

    /// What a reader of the drawn menu sees: labels with their mnemonic marks undone, "-"
    /// for separators, "[x] " before a ticked check mark or radio entry, "[ ] " before an
    /// unticked one, "(off) " before a disabled entry, a submenu's entries indented by two
    /// spaces below it; hidden entries left out.
    static QStringList shown(const MenuNode& root);
    /// Every entry below the root with all its properties, one line each, a submenu's
    /// entries indented below it: what two copies of a menu must agree on.
    static QStringList dump(const MenuNode& root);

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
};

/// A tray host's copy of an exported menu, kept only by the protocol's rules: after its first
/// read it learns of changes from the update signals and from AboutToShow, never by reading
/// again on its own. Two kinds, after the importers desktops use:
/// - `signalsOnly` reads the whole tree, re-reads only the structure on LayoutUpdated (an
///   entry it already has keeps its properties) and takes every property change from
///   ItemsPropertiesUpdated; it asks AboutToShow(0) on opening and re-reads the structure
///   when told to. A picture it has stays until another comes: a signal that only removes
///   "icon-data" or "icon-name" leaves it drawn (GNOME's extension draws a picture only when
///   one is given).
/// - `mergePresent` reads one level at a time and merges only the properties present in a
///   reply, so a property left out keeps its old value; on LayoutUpdated it re-reads that
///   menu, except right after a re-read that AboutToShow caused, whose next LayoutUpdated
///   of the same menu it skips; it re-reads a submenu on opening only when AboutToShow
///   answers true or the submenu is empty. Like the checkable Qt action it makes of an
///   entry with a toggle, it flips that entry's mark in its copy when the user chooses it.
/// Each copy is on a bus connection of its own, as each desktop's host is.
class MenuHostCopy : public QObject
{
    Q_OBJECT
public:
    enum class Kind { signalsOnly, mergePresent };
    MenuHostCopy(Kind kind, const QString& name, QString service,
                 QString path = QStringLiteral("/MenuBar"));
    ~MenuHostCopy() override;

    /// The first read; whether it was answered.
    bool start();
    /// What a user opening the menu (or the submenu `id`) does; `pending` counts the calls
    /// until they are answered.
    void open(int id = 0);
    /// What a user choosing the entry `id` does.
    void click(int id);
    /// The copy as `DBusMenuReader::shown` describes a tree: a submenu not fetched yet
    /// shows no entries.
    QStringList shown() const;
    /// The copy as a tree.
    MenuNode tree() const;
    /// Calls that have not had their answer yet.
    int pending() const { return m_pending; }
    /// Signals heard and calls made since `start`.
    int signalsHeard = 0;
    int callsMade = 0;
    QDBusConnection bus() const { return m_bus; }

private Q_SLOTS:
    void layoutUpdated(uint revision, int parent);
    void propertiesUpdated(const QDBusMessage& signal);

private:
    struct Entry
    {
        QVariantMap properties;
        QList<int> children;
    };
    void refresh(int parent);
    void take(const MenuNode& node, bool structureOnly, int depthLeft);
    void drop(int id);

    Kind m_kind;
    QString m_name;
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    std::map<int, Entry> m_entries;
    QSet<int> m_refreshedByAboutToShow;
    int m_pending = 0;
};

} // namespace tarvel::test

#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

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

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
};

} // namespace tarvel::test

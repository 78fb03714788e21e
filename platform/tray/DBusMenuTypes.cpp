/*
 * Teaches QtDBus to write and read the menu's structures. Registration ties each type to its pair
 * of stream operators, so it has to run before a value of these types is marshalled. Each pair
 * handles the fields in the same order, which fixes the D-Bus signature: reordering one side
 * breaks decoding, and reordering both changes the protocol.
 */
#include "DBusMenuTypes.h"

#include <QDBusMetaType>

namespace tarvel {

void registerDBusMenuTypes()
{
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<DBusMenuItemList>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    // A shortcut, "aas".
    qDBusRegisterMetaType<QList<QStringList>>();
    // The adaptor's slots name the lists by these names, and QtDBus looks an input
    // parameter's type up by its name.
    qRegisterMetaType<DBusMenuItemList>("tarvel::DBusMenuItemList");
    qRegisterMetaType<DBusMenuItemKeysList>("tarvel::DBusMenuItemKeysList");
    qRegisterMetaType<DBusMenuEventList>("tarvel::DBusMenuEventList");
}

// Recurses through the variants: entry 1 with one child 2 goes out as (1, {...}, [variant of (2,
// {...}, [])]), and a leaf ends the recursion with an empty array.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is given up front so that an entry without children still has the signature
    // "av".
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // The loop below appends, so children left in a reused item would otherwise stay in front.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // A structure inside a variant arrives still undecoded, as a QDBusArgument; the cast runs
        // this operator again for the child's own subtree.
        item.children.append(
            qdbus_cast<DBusMenuLayoutItem>(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument << keys.id << keys.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    // The data stays a QDBusVariant to travel as "v", whatever type it holds.
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

} // namespace tarvel

#include "DBusMenuReader.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace tarvel::test {

const MenuNode* MenuNode::child(const QString& label) const
{
    for (const MenuNode& c : children)
        if (c.label() == label)
            return &c;
    return nullptr;
}

MenuNode readMenuNode(const QDBusArgument& argument)
{
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.append(readMenuNode(qvariant_cast<QDBusArgument>(child.variant())));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

DBusMenuReader::DBusMenuReader(QDBusConnection bus, QString service, QString path)
    : m_bus(std::move(bus)), m_service(std::move(service)), m_path(std::move(path))
{
}

QDBusMessage DBusMenuReader::call(const QString& method, const QVariantList& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        m_service, m_path, QStringLiteral("com.canonical.dbusmenu"), method);
    message.setArguments(arguments);
    // The menu answers from this thread's event loop, so the wait must keep it running.
    return m_bus.call(message, QDBus::BlockWithGui, 5000);
}

std::pair<uint, MenuNode> DBusMenuReader::layout(int parent, int depth,
                                                 const QStringList& properties) const
{
    const QDBusMessage reply =
        call(QStringLiteral("GetLayout"), {parent, depth, QVariant(properties)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2 ||
        reply.signature() != QLatin1String("u(ia{sv}av)"))
        return {0, MenuNode{-1, {}, {}}};
    return {reply.arguments().at(0).toUInt(),
            readMenuNode(qvariant_cast<QDBusArgument>(reply.arguments().at(1)))};
}

bool DBusMenuReader::aboutToShow(int id) const
{
    return call(QStringLiteral("AboutToShow"), {id}).arguments().value(0).toBool();
}

bool DBusMenuReader::click(int id) const
{
    const QDBusMessage reply =
        call(QStringLiteral("Event"),
             {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
    return reply.type() == QDBusMessage::ReplyMessage;
}

namespace {

void describe(const MenuNode& node, const QString& indent, QStringList& out)
{
    for (const MenuNode& c : node.children) {
        if (!c.visible())
            continue;
        if (c.isSeparator()) {
            out << indent + QStringLiteral("-");
            continue;
        }
        QString line = indent;
        if (!c.enabled())
            line += QStringLiteral("(off) ");
        if (c.toggleState() >= 0)
            line += c.toggleState() == 1 ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
        QString label = c.label();
        label.replace(QStringLiteral("__"), QStringLiteral("\x01"));
        label.remove(u'_');
        label.replace(u'\x01', u'_');
        out << line + label;
        describe(c, indent + QStringLiteral("  "), out);
    }
}

} // namespace

QStringList DBusMenuReader::shown(const MenuNode& root)
{
    QStringList out;
    describe(root, {}, out);
    return out;
}

} // namespace tarvel::test

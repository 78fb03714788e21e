/*
 * Reads an exported com.canonical.dbusmenu from the host's side. DBusMenuReader makes one blocking
 * call at a time and returns the answer, while MenuHostCopy keeps a map of entries by id, fed by
 * asynchronous replies and signals. In the copy, start() subscribes and then reads; open() and
 * LayoutUpdated can lead to refresh(), whose reply take() works into the map, while
 * ItemsPropertiesUpdated edits the map directly. tree() turns the map back into nodes, so both
 * classes describe a menu through the same shown().
 */
#include "DBusMenuReader.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTest>
#include <functional>

namespace tarvel::test {

// Looks at direct children only and returns the first match. The pointer leads into this node's
// own list, so it lasts only while the node and that list stay unchanged.
const MenuNode* MenuNode::child(const QString& label) const
{
    for (const MenuNode& c : children)
        if (c.label() == label)
            return &c;
    return nullptr;
}

// Each child arrives wrapped in a variant holding the same structure as its parent, hence the
// recursion. Reading moves the argument's position, so the reads must follow the wire order and
// each begin needs its end.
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
    // readMenuNode() does no checking of its own, so the reply's shape is settled here.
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
    // Qt derives the wire types from the C++ types: the wrapped QDBusVariant goes out as a variant
    // and 0u as an unsigned integer.
    const QDBusMessage reply =
        call(QStringLiteral("Event"),
             {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
    return reply.type() == QDBusMessage::ReplyMessage;
}

namespace {

// Appends a line for each visible child, then that child's own children two spaces deeper. The
// node passed in gets no line itself, and a hidden entry takes its whole submenu with it.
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
        // A doubled underscore stands for a real one and a single underscore marks the mnemonic.
        // The pairs are parked as \x01 while the marks are removed: "_Save__as" becomes
        // "_Save\x01as", then "Save\x01as", then "Save_as".
        label.replace(QStringLiteral("__"), QStringLiteral("\x01"));
        label.remove(u'_');
        label.replace(u'\x01', u'_');
        out << line + label;
        describe(c, indent + QStringLiteral("  "), out);
    }
}

} // namespace

namespace {

// Unlike describe(), this keeps hidden entries and separators. The property map iterates in key
// order, so equal maps give equal lines, and byte arrays are reduced to size and hash to keep the
// lines short.
void dumpInto(const MenuNode& node, const QString& indent, QStringList& out)
{
    for (const MenuNode& c : node.children) {
        QStringList properties;
        for (auto it = c.properties.constBegin(); it != c.properties.constEnd(); ++it) {
            const QVariant& value = it.value();
            properties << it.key() + u'=' +
                              (value.typeId() == QMetaType::QByteArray
                                   ? QStringLiteral("%1 bytes, hash %2")
                                         .arg(value.toByteArray().size())
                                         .arg(qHash(value.toByteArray()))
                                   : value.toString());
        }
        out << indent + QString::number(c.id) + u' ' + properties.join(QStringLiteral(", "));
        dumpInto(c, indent + QStringLiteral("  "), out);
    }
}

} // namespace

QStringList DBusMenuReader::dump(const MenuNode& root)
{
    QStringList out;
    dumpInto(root, {}, out);
    return out;
}

QStringList DBusMenuReader::shown(const MenuNode& root)
{
    QStringList out;
    describe(root, {}, out);
    return out;
}

} // namespace tarvel::test

namespace tarvel::test {

namespace {

const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

} // namespace

// Qt hands back the existing connection for a name it already knows, so copies alive at the same
// time need different names to have separate connections.
MenuHostCopy::MenuHostCopy(Kind kind, const QString& name, QString service, QString path)
    : m_kind(kind), m_name(name),
      m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)),
      m_service(std::move(service)), m_path(std::move(path))
{
}

MenuHostCopy::~MenuHostCopy()
{
    // A named connection closes only when the last object referring to it is gone, so the member
    // lets go before the name is disconnected.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_name);
}

bool MenuHostCopy::start()
{
    m_bus.connect(m_service, m_path, menuInterface, QStringLiteral("LayoutUpdated"), this,
                  SLOT(layoutUpdated(uint, int)));
    m_bus.connect(m_service, m_path, menuInterface, QStringLiteral("ItemsPropertiesUpdated"), this,
                  SLOT(propertiesUpdated(QDBusMessage)));
    // The root has to be in the map before the first reply, because refresh() ignores a reply for
    // an id the map does not hold.
    m_entries[0] = Entry{};
    // Not a blocking call: that would hear the signals sent after the reply before the reply.
    refresh(0);
    // The map already holds the root, so more than one entry means the reply brought children. A
    // menu without entries therefore counts as a failed start.
    return QTest::qWaitFor([this] { return m_pending == 0; }, 5000) && m_entries.size() > 1;
}

void MenuHostCopy::open(int id)
{
    ++m_pending;
    ++callsMade;
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, menuInterface,
                                                       QStringLiteral("AboutToShow"));
    call.setArguments({id});
    // The copy owns the watcher, so a call still unanswered goes away with it. An answered one is
    // deleted later, as its own signal is still running then.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // Lowered before the early return, so that every answer counts. If refresh()
                // follows, it raises the count again before control returns to the event loop, so
                // a wait for zero does not end between the two calls.
                --m_pending;
                const QDBusMessage reply = finished->reply();
                const bool needed = reply.type() == QDBusMessage::ReplyMessage &&
                                    reply.arguments().value(0).toBool();
                // The entry may have been dropped while the answer was on its way.
                const auto it = m_entries.find(id);
                if (it == m_entries.end())
                    return;
                if (m_kind == Kind::signalsOnly) {
                    if (needed)
                        refresh(0);
                } else if (needed || it->second.children.isEmpty()) {
                    // Leaves a mark for layoutUpdated(), which uses it up on the next signal for
                    // this menu.
                    m_refreshedByAboutToShow.insert(id);
                    refresh(id);
                }
            });
}

void MenuHostCopy::click(int id)
{
    const auto it = m_entries.find(id);
    // The mark flips at once, without waiting for the answer, and stays flipped if the call fails.
    // A state of 1 becomes 0; anything else, a missing state included, becomes 1.
    if (m_kind == Kind::mergePresent && it != m_entries.end() &&
        !it->second.properties.value(QStringLiteral("toggle-type")).toString().isEmpty()) {
        QVariant& state = it->second.properties[QStringLiteral("toggle-state")];
        state = state.toInt() == 1 ? 0 : 1;
    }
    ++m_pending;
    ++callsMade;
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, menuInterface,
                                                       QStringLiteral("Event"));
    call.setArguments({id, QStringLiteral("clicked"),
                       QVariant::fromValue(QDBusVariant(QString())), 0u});
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                --m_pending;
            });
}

// Asks for the layout below an entry and merges the reply when it comes. An error or a reply of
// the wrong size leaves the map as it was.
void MenuHostCopy::refresh(int parent)
{
    ++m_pending;
    ++callsMade;
    // -1 asks for the whole tree, 1 for the direct children alone.
    const int depth = m_kind == Kind::signalsOnly ? -1 : 1;
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, menuInterface,
                                                       QStringLiteral("GetLayout"));
    call.setArguments({parent, depth, QStringList()});
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, depth](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                --m_pending;
                const QDBusMessage reply = finished->reply();
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
                    return;
                const MenuNode node =
                    readMenuNode(qvariant_cast<QDBusArgument>(reply.arguments().at(1)));
                // Without this check, a late reply for a dropped entry would bring it back through
                // take(), linked to no parent.
                if (m_entries.count(node.id))
                    take(node, m_kind == Kind::signalsOnly, depth);
            });
}

// Makes the children of a node match the reply, then descends. Only the children's properties are
// taken, not those of the node the call starts from. With a depth of 1 the children are entered at
// 0 and return at once, so their known submenus survive; a depth of -1 never reaches 0 and follows
// the reply to its end.
void MenuHostCopy::take(const MenuNode& node, bool structureOnly, int depthLeft)
{
    Entry& entry = m_entries[node.id];
    if (depthLeft == 0)
        return;
    QList<int> children;
    for (const MenuNode& child : node.children)
        children.append(child.id);
    // Entries that left this menu go, along with everything below them, before the new order is
    // stored.
    for (const int old : std::as_const(entry.children)) {
        if (!children.contains(old))
            drop(old);
    }
    m_entries[node.id].children = children;
    for (const MenuNode& child : node.children) {
        const auto known = m_entries.find(child.id);
        // A new entry gets its properties in either mode; structureOnly matters only for entries
        // already known.
        if (known == m_entries.end()) {
            m_entries[child.id] = Entry{child.properties, {}};
        } else if (!structureOnly) {
            // Merged: what the reply leaves out keeps its old value.
            for (auto it = child.properties.constBegin(); it != child.properties.constEnd(); ++it)
                known->second.properties.insert(it.key(), it.value());
        }
        take(child, structureOnly, depthLeft < 0 ? -1 : depthLeft - 1);
    }
}

// Removes an entry and its whole subtree; an id that is already gone is ignored.
void MenuHostCopy::drop(int id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // Copied because erasing the entry destroys its list.
    const QList<int> children = it->second.children;
    m_entries.erase(it);
    for (const int child : children)
        drop(child);
}

void MenuHostCopy::layoutUpdated(uint, int parent)
{
    ++signalsHeard;
    // remove() both tests and clears the mark, so one mark skips one signal.
    if (m_kind == Kind::mergePresent && m_refreshedByAboutToShow.remove(parent))
        return;
    if (!m_entries.count(parent))
        return;
    refresh(m_kind == Kind::signalsOnly ? 0 : parent);
}

// Takes the whole message because the two arguments are nested arrays, read by hand: first the
// changed properties per id, then the removed property names per id.
void MenuHostCopy::propertiesUpdated(const QDBusMessage& signal)
{
    ++signalsHeard;
    if (signal.arguments().size() != 2)
        return;
    const QDBusArgument updated = qvariant_cast<QDBusArgument>(signal.arguments().at(0));
    updated.beginArray();
    while (!updated.atEnd()) {
        int id = 0;
        QVariantMap properties;
        updated.beginStructure();
        updated >> id >> properties;
        updated.endStructure();
        // The structure is closed before this lookup, so skipping an unknown id leaves the
        // position at the next element.
        const auto it = m_entries.find(id);
        if (it == m_entries.end())
            continue;
        for (auto p = properties.constBegin(); p != properties.constEnd(); ++p)
            it->second.properties.insert(p.key(), p.value());
    }
    updated.endArray();
    const QDBusArgument removed = qvariant_cast<QDBusArgument>(signal.arguments().at(1));
    removed.beginArray();
    while (!removed.atEnd()) {
        int id = 0;
        QStringList names;
        removed.beginStructure();
        removed >> id >> names;
        removed.endStructure();
        const auto it = m_entries.find(id);
        if (it == m_entries.end())
            continue;
        for (const QString& name : std::as_const(names)) {
            const bool picture = name == u"icon-data" || name == u"icon-name";
            if (m_kind == Kind::signalsOnly && picture)
                continue;
            it->second.properties.remove(name);
        }
    }
    removed.endArray();
}

// Builds the nodes from the root, id 0, by following the stored child ids. An id without an entry
// gives a bare node, so before start() the result is an empty root.
MenuNode MenuHostCopy::tree() const
{
    const std::function<MenuNode(int)> build = [&](int id) {
        MenuNode node{id, {}, {}};
        const auto it = m_entries.find(id);
        if (it == m_entries.end())
            return node;
        node.properties = it->second.properties;
        for (const int child : it->second.children)
            node.children.append(build(child));
        return node;
    };
    return build(0);
}

QStringList MenuHostCopy::shown() const
{
    return DBusMenuReader::shown(tree());
}

} // namespace tarvel::test

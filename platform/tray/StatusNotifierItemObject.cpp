/*
 * Answers the D-Bus calls that a tray host makes on one published item. Each message is sorted
 * first by interface, then by member name together with argument signature, and ends in a reply,
 * an error, or a return of false that leaves it to Qt. Reads are served from a map built out of
 * the item's public fields and reused until `changed()` is called. Clicks and scrolls become Qt
 * signals, emitted before the host gets its reply. Activation tokens are the one state carried
 * between calls: a host hands one over first, and its next click or scroll uses it up.
 */
#include "StatusNotifierItemObject.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace tarvel {

namespace {

// The introspection XML spells this name out again, so the two must change together.
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

void answer(const QDBusConnection& connection, const QDBusMessage& call, const QDBusMessage& reply)
{
    // A caller may mark its call as wanting no reply. The call is still carried out, but nothing
    // is sent back, and since errors go through here too, such a caller is not told of a failure
    // either.
    if (call.isReplyRequired())
        connection.send(reply);
}

void answerError(const QDBusConnection& connection, const QDBusMessage& call,
                 QDBusError::ErrorType type, const QString& text)
{
    answer(connection, call, call.createErrorReply(type, text));
}

} // namespace

// Removes the sender's entry while handing its token out, so a second click without a new token
// gets an empty string, the same result as for a sender that never gave one.
// ProvideXdgActivationToken drops the old entry before adding another, so a sender has at most one
// here.
QString StatusNotifierItemObject::takeActivationToken(const QString& sender)
{
    QString token;
    std::erase_if(m_activationTokens, [&](auto& held) {
        if (held.first != sender)
            return false;
        token = std::move(held.second);
        return true;
    });
    return token;
}

QString StatusNotifierItemObject::activateCancelledError()
{
    // The spelling must stay exact, because GLib reads the error domain and the code back out of
    // the name. Each `_2d` stands for a hyphen of `g-io-error-quark`.
    return QStringLiteral("org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19");
}

// Returns a reference into the cached map, which keeps its contents until a read that follows
// `changed()` assigns it anew. Callers should use it at once and not hold on to it.
const QVariantMap& StatusNotifierItemObject::properties() const
{
    if (m_prepared)
        return m_properties;
    const auto text = [](const QString& value) { return QVariant(value); };
    // The type inside each QVariant decides what goes over the bus, so it has to agree with the
    // type that `introspect()` declares: the plain 0 of WindowId is an int and travels as `i`,
    // while the two struct types need `registerStatusNotifierTypes()` to have run.
    m_properties = {
        {QStringLiteral("Category"), text(QStringLiteral("ApplicationStatus"))},
        {QStringLiteral("Id"), text(m_id)},
        {QStringLiteral("Title"), text(m_title)},
        {QStringLiteral("Status"),
         text(m_active ? QStringLiteral("Active") : QStringLiteral("Passive"))},
        {QStringLiteral("WindowId"), QVariant(0)},
        {QStringLiteral("IconName"), text(m_iconName)},
        {QStringLiteral("IconPixmap"), QVariant::fromValue(m_icon)},
        {QStringLiteral("ToolTip"), QVariant::fromValue(m_toolTip)},
        // Hosts ask for these too, and some treat a missing one as a broken item.
        {QStringLiteral("IconThemePath"), text(QString())},
        {QStringLiteral("OverlayIconName"), text(QString())},
        {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(IconPixmapList())},
        {QStringLiteral("AttentionIconName"), text(QString())},
        {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(IconPixmapList())},
        {QStringLiteral("AttentionMovieName"), text(QString())},
        {QStringLiteral("ItemIsMenu"), QVariant(m_itemIsMenu)},
        {QStringLiteral("XAyatanaLabel"), text(m_label)},
        {QStringLiteral("XAyatanaLabelGuide"), text(labelGuide())},
        {QStringLiteral("IconAccessibleDesc"), text(m_iconDescription)},
        {QStringLiteral("AttentionAccessibleDesc"), text(QString())},
    };
    // Left out altogether when there is no menu: GetAll then lacks the key and Get answers
    // UnknownProperty, which a host can tell apart from an empty path.
    if (m_hasMenu)
        m_properties.insert(QStringLiteral("Menu"),
                            QVariant::fromValue(QDBusObjectPath(m_menuPath)));
    m_prepared = true;
    return m_properties;
}

QString StatusNotifierItemObject::introspect(const QString&) const
{
    // Describes by hand what the rest of the class does. Nothing ties the text to the code, so a
    // property added to `properties()` or a method added to `handleItemCall()` needs its line here
    // as well.
    QString xml = QStringLiteral(R"xml(  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <property name="IconAccessibleDesc" type="s" access="read"/>
    <property name="AttentionAccessibleDesc" type="s" access="read"/>
)xml");
    // Follows the same flag as the map in `properties()`, so that a host never sees a Menu
    // declared that it cannot read.
    if (m_hasMenu)
        xml += QStringLiteral("    <property name=\"Menu\" type=\"o\" access=\"read\"/>\n");
    xml += QStringLiteral(R"xml(    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="XAyatanaSecondaryActivate"><arg name="timestamp" type="u" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
)xml");
    return xml;
}

bool StatusNotifierItemObject::handleMessage(const QDBusMessage& message,
                                             const QDBusConnection& connection)
{
    // False means not handled here and gives the message back to Qt; true means that this class
    // has dealt with it, whether by a reply or by an error.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interface = message.interface();
    if (interface == propertiesInterface)
        return handlePropertiesCall(message, connection);
    // D-Bus lets a caller leave the interface out, and such a call is taken as one for the item. A
    // `Get` sent that way therefore ends as an unknown method, not as a property read.
    if (interface == itemInterface || interface.isEmpty())
        return handleItemCall(message, connection);
    // Introspection is Qt's, with the interface described above.
    if (interface == QLatin1String("org.freedesktop.DBus.Introspectable"))
        return false;
    answerError(connection, message, QDBusError::UnknownInterface,
                QStringLiteral("No interface ") + interface + QStringLiteral(" here"));
    return true;
}

bool StatusNotifierItemObject::handlePropertiesCall(const QDBusMessage& message,
                                                    const QDBusConnection& connection)
{
    const QString member = message.member();
    const QString signature = message.signature();
    // `value(0)` gives an empty string when there is no argument, and an empty name counts as
    // ours. That alone lets nothing through, since each branch below also checks the signature: a
    // GetAll without arguments ends at UnknownMethod.
    const QString interface = message.arguments().value(0).toString();
    const bool ours = interface == itemInterface || interface.isEmpty();
    if (member == QLatin1String("GetAll") && signature == QLatin1String("s")) {
        if (!ours)
            answerError(connection, message, QDBusError::UnknownInterface,
                        QStringLiteral("No interface ") + interface + QStringLiteral(" here"));
        else
            answer(connection, message, message.createReply(QVariant(properties())));
        return true;
    }
    if (member == QLatin1String("Get") && signature == QLatin1String("ss")) {
        const QString name = message.arguments().value(1).toString();
        // The iterator and the reference both point into the cached map. They stay good until the
        // reply is built because nothing in between changes a field or rebuilds the map.
        const QVariantMap& all = properties();
        const auto found = all.constFind(name);
        // A foreign interface and an unknown name get the same error. The found value is wrapped
        // in QDBusVariant because Get is declared to return a variant: without the wrapper, Title
        // would arrive as a bare `s` instead of a `v`.
        if (!ours || found == all.cend())
            answerError(connection, message, QDBusError::UnknownProperty,
                        QStringLiteral("No property ") + name + QStringLiteral(" here"));
        else
            answer(connection, message,
                   message.createReply(QVariant::fromValue(QDBusVariant(found.value()))));
        return true;
    }
    // Refused whatever the interface, name or value, so the fields change only from inside the
    // program.
    if (member == QLatin1String("Set") && signature == QLatin1String("ssv")) {
        answerError(connection, message, QDBusError::PropertyReadOnly,
                    QStringLiteral("The item's properties are read-only"));
        return true;
    }
    answerError(connection, message, QDBusError::UnknownMethod,
                QStringLiteral("No method ") + member + QStringLiteral(" here"));
    return true;
}

bool StatusNotifierItemObject::handleItemCall(const QDBusMessage& message,
                                              const QDBusConnection& connection)
{
    const QString member = message.member();
    const QString signature = message.signature();
    const QVariantList arguments = message.arguments();
    // Called only in branches that have checked for `ii`, so both values are present and are
    // integers. Used elsewhere, a missing or non-numeric argument would silently become 0.
    const auto position = [&] { return QPoint(arguments.value(0).toInt(), arguments.value(1).toInt()); };
    // A known name with other argument types counts as an unknown method: Activate with one string
    // is answered "No method Activate(s) here". It also leaves the sender's token in place, since
    // only the matching branches take it.
    const bool twoNumbers = signature == QLatin1String("ii");
    // The token the clicking host handed over just before goes with this activation (calls
    // are handled in the order the host sent them); another peer's never does: it would
    // launch Qobuz on that peer's behalf. Any other click of the host's drops its token.
    const QString sender = message.service();
    if (member == QLatin1String("Activate") && twoNumbers) {
        // A directly connected slot runs to its end before the reply is made. It must not delete
        // this object, because a member is read right after the signal.
        Q_EMIT activated(position(), takeActivationToken(sender));
        // GNOME's extension sends Activate on every single click only while no Activate has
        // succeeded; after one, only a double click. Answered as cancelled, which it ignores
        // without a word, each click plays or pauses there as on the other trays.
        if (m_activateAnsweredCancelled)
            answer(connection, message,
                   message.createErrorReply(activateCancelledError(),
                                            QStringLiteral("Done; not answered as success, so "
                                                           "that a single click keeps sending "
                                                           "Activate")));
        else
            answer(connection, message, message.createReply());
        return true;
    }
    if (member == QLatin1String("SecondaryActivate") && twoNumbers) {
        takeActivationToken(sender);
        Q_EMIT secondaryActivated(position());
    } else if (member == QLatin1String("ContextMenu") && twoNumbers) {
        takeActivationToken(sender);
        Q_EMIT contextMenuRequested(position());
    } else if (member == QLatin1String("XAyatanaSecondaryActivate") &&
               signature == QLatin1String("u")) {
        // The one argument is a timestamp, not a position, so the owner gets the point (0, 0) and
        // cannot place anything by it.
        takeActivationToken(sender);
        // Hosts that know it call this one instead of SecondaryActivate, never both.
        Q_EMIT secondaryActivated(QPoint());
    } else if (member == QLatin1String("ProvideXdgActivationToken") &&
               signature == QLatin1String("s")) {
        // Kept for this sender's next click only, and for a few senders at most.
        takeActivationToken(sender);
        // The sender's earlier token is gone by now, so an empty or overlong one leaves it with
        // none, though the call is still answered as a success.
        const QString token = arguments.value(0).toString();
        // The first size test is the cheap one: UTF-8 never needs fewer bytes than the string has
        // UTF-16 units, so a huge string is refused before it is converted. The second catches
        // wide characters, such as 2000 of three bytes each, which make 6000 bytes and exceed
        // 4096.
        if (!token.isEmpty() && token.size() <= maxActivationTokenBytes &&
            token.toUtf8().size() <= maxActivationTokenBytes) {
            // With four senders held, a fifth pushes out the oldest. A sender that renews its
            // token pushes out nobody, as its own entry was just removed: A, B, C, D becomes B, C,
            // D, A.
            if (m_activationTokens.size() >= maxTokenSenders)
                m_activationTokens.pop_front();
            m_activationTokens.emplace_back(sender, token);
        }
    } else if (member == QLatin1String("Scroll") && signature == QLatin1String("is")) {
        takeActivationToken(sender);
        // Whatever is not "horizontal" in some mix of cases, an empty string included, counts as
        // vertical.
        const bool horizontal = arguments.value(1).toString().compare(
                                    QLatin1String("horizontal"), Qt::CaseInsensitive) == 0;
        // Answered once the owner has handled it: a host that scrolls and quits is still
        // there to be asked which way it counts.
        Q_EMIT scrolled(arguments.value(0).toInt(), horizontal, message.service());
    } else {
        // Returns from inside the branch, because going on to the common reply below would answer
        // the same call twice.
        answerError(connection, message, QDBusError::UnknownMethod,
                    QStringLiteral("No method ") + member + QStringLiteral("(") + signature +
                        QStringLiteral(") here"));
        return true;
    }
    answer(connection, message, message.createReply());
    return true;
}

} // namespace tarvel

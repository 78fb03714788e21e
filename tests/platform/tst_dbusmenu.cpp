// A menu exported over com.canonical.dbusmenu, as a tray host reads and clicks it.
#include "harness/DBusMenuReader.h"
#include "harness/TestMain.h"
#include "platform/tray/DBusMenuObject.h"
#include "platform/tray/StatusItem.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>

using namespace tarvel;
using namespace tarvel::test;

namespace {

TrayMenuEntry entry(const QString& key, const QString& label)
{
    TrayMenuEntry e;
    e.key = key;
    e.label = label;
    return e;
}

TrayMenuEntry separator(const QString& key)
{
    TrayMenuEntry e;
    e.key = key;
    e.separator = true;
    return e;
}

/// A small menu with one of everything.
QList<TrayMenuEntry> sample()
{
    TrayMenuEntry song = entry(QStringLiteral("track"), QStringLiteral("Rock_n_Roll & More"));
    song.iconData = QByteArray("\x89PNG", 4);
    TrayMenuEntry hidden = entry(QStringLiteral("detail"), QString());
    hidden.visible = false;
    TrayMenuEntry tick =
        entry(QStringLiteral("trackInfo"), QStringLiteral("Show Track Information"));
    tick.toggle = TrayMenuEntry::Toggle::checkmark;
    tick.checked = true;
    TrayMenuEntry off = entry(QStringLiteral("update"), QStringLiteral("Check for Updates\u2026"));
    off.enabled = false;
    TrayMenuEntry accents = entry(QStringLiteral("accent"), QStringLiteral("Accent Colour"));
    for (const auto& [key, label, on] : {std::tuple{"accent.theme", "Theme Default", false},
                                         std::tuple{"accent.0", "Red", true}}) {
        TrayMenuEntry radio = entry(QString::fromLatin1(key), QString::fromLatin1(label));
        radio.toggle = TrayMenuEntry::Toggle::radio;
        radio.checked = on;
        accents.children.append(radio);
    }
    TrayMenuEntry pause = entry(QStringLiteral("playPause"), QStringLiteral("Pause"));
    pause.iconName = QStringLiteral("media-playback-pause");
    TrayMenuEntry quit = entry(QStringLiteral("quit"), QStringLiteral("Quit Tarvel"));
    quit.shortcut = {QStringLiteral("Control"), QStringLiteral("q")};
    return {song, hidden, separator(QStringLiteral("s1")), pause, tick, accents, off, quit};
}

} // namespace

class DBusMenuTest : public QObject
{
    Q_OBJECT

    QDBusConnection host =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host"));

    struct Exported
    {
        StatusItem item{QStringLiteral("Tarvel.track")};
        DBusMenuObject& menu = item.exportMenu();
    };

private Q_SLOTS:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet("TARVEL_TEST_PRIVATE_BUS"))
            QSKIP("Needs a private session bus: run through ctest (dbus-run-session)");
        QVERIFY(host.isConnected());
    }

    void layoutAsAHostReadsIt()
    {
        Exported e;
        e.item.setVisible(true);
        e.menu.setEntries(sample());
        DBusMenuReader reader(host, e.item.serviceName());
        const auto [revision, root] = reader.layout();
        QCOMPARE(revision, e.menu.revision());
        QCOMPARE(root.id, 0);
        QCOMPARE(root.properties.value(QStringLiteral("children-display")).toString(),
                 QStringLiteral("submenu"));
        QCOMPARE(DBusMenuReader::shown(root),
                 (QStringList{QStringLiteral("Rock_n_Roll & More"), QStringLiteral("-"),
                              QStringLiteral("Pause"), QStringLiteral("[x] Show Track Information"),
                              QStringLiteral("Accent Colour"),
                              QStringLiteral("  [ ] Theme Default"), QStringLiteral("  [x] Red"),
                              QStringLiteral("(off) Check for Updates\u2026"),
                              QStringLiteral("Quit Tarvel")}));
        // Underscores would mark a mnemonic; "&" is plain text there.
        QCOMPARE(root.children[0].label(), QStringLiteral("Rock__n__Roll & More"));
        QCOMPARE(root.children[0].properties.value(QStringLiteral("icon-data")).toByteArray(),
                 QByteArray("\x89PNG", 4));
        QCOMPARE(root.children[1].visible(), false);
        QCOMPARE(root.children[3].properties.value(QStringLiteral("icon-name")).toString(),
                 QStringLiteral("media-playback-pause"));
        QCOMPARE(root.children[4].toggleType(), QStringLiteral("checkmark"));
        const MenuNode* accents = root.child(QStringLiteral("Accent Colour"));
        QVERIFY(accents);
        QCOMPARE(accents->properties.value(QStringLiteral("children-display")).toString(),
                 QStringLiteral("submenu"));
        QCOMPARE(accents->children[1].toggleType(), QStringLiteral("radio"));
        const auto shortcut =
            qvariant_cast<QDBusArgument>(root.child(QStringLiteral("Quit Tarvel"))
                                             ->properties.value(QStringLiteral("shortcut")));
        QCOMPARE(shortcut.currentSignature(), QStringLiteral("aas"));
        QList<QStringList> keys;
        shortcut >> keys;
        QCOMPARE(keys, (QList<QStringList>{{QStringLiteral("Control"), QStringLiteral("q")}}));

        // One level of one submenu, only the properties asked for.
        const auto [_, sub] = reader.layout(accents->id, 1, {QStringLiteral("label")});
        QCOMPARE(sub.id, accents->id);
        QCOMPARE(sub.children.size(), 2);
        QCOMPARE(sub.children[1].properties,
                 (QVariantMap{{QStringLiteral("label"), QStringLiteral("Red")}}));
        const auto [__, flat] = reader.layout(0, 0);
        QVERIFY(flat.children.isEmpty());

        const QDBusMessage group =
            reader.call(QStringLiteral("GetGroupProperties"),
                        {QVariant::fromValue(QList<int>{accents->children[1].id, 999}),
                         QStringList{QStringLiteral("toggle-state")}});
        QCOMPARE(group.signature(), QStringLiteral("a(ia{sv})"));
        const QDBusMessage one = reader.call(QStringLiteral("GetProperty"),
                                             {root.children[4].id, QStringLiteral("toggle-state")});
        QCOMPARE(qvariant_cast<QDBusVariant>(one.arguments().value(0)).variant().toInt(), 1);
    }

    void idsFollowKeysAcrossLayouts()
    {
        Exported e;
        e.item.setVisible(true);
        QSignalSpy updated(&e.menu, &DBusMenuObject::LayoutUpdated);
        e.menu.setEntries(sample());
        const uint first = e.menu.revision();
        const int quit = e.menu.idOf(QStringLiteral("quit"));
        QCOMPARE(updated.size(), 1);
        e.menu.setEntries(sample()); // unchanged: no new revision
        QCOMPARE(e.menu.revision(), first);
        QCOMPARE(updated.size(), 1);

        QList<TrayMenuEntry> more = sample();
        more.insert(0, entry(QStringLiteral("patch.line.Qobuz"), QStringLiteral("Qobuz: patched")));
        e.menu.setEntries(more);
        QVERIFY(e.menu.revision() > first);
        QCOMPARE(updated.size(), 2);
        QCOMPARE(updated.last().at(1).toInt(), 0);
        QCOMPARE(e.menu.idOf(QStringLiteral("quit")), quit);
        DBusMenuReader reader(host, e.item.serviceName());
        QCOMPARE(reader.layout().second.child(QStringLiteral("Quit Tarvel"))->id, quit);
    }

    void clicksAreReported()
    {
        Exported e;
        e.item.setVisible(true);
        e.menu.setEntries(sample());
        QSignalSpy clicked(&e.menu, &DBusMenuObject::clicked);
        DBusMenuReader reader(host, e.item.serviceName());
        QVERIFY(reader.click(e.menu.idOf(QStringLiteral("accent.0"))));
        QTRY_COMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0][0].toString(), QStringLiteral("accent.0"));

        // A disabled entry, a hidden one, a submenu and a separator do nothing.
        for (const char* key : {"update", "detail", "accent", "s1"})
            QVERIFY(reader.click(e.menu.idOf(QString::fromLatin1(key))));
        // An id the menu never had answers without running anything.
        QVERIFY(reader.click(4242));
        QTest::qWait(20);
        QCOMPARE(clicked.size(), 1);

        // A group of events: the unknown ids come back, the others run in order.
        const DBusMenuEventList events{
            {4242, QStringLiteral("clicked"), QDBusVariant(0), 0},
            {e.menu.idOf(QStringLiteral("accent.theme")), QStringLiteral("clicked"),
             QDBusVariant(0), 0},
            {e.menu.idOf(QStringLiteral("quit")), QStringLiteral("hovered"), QDBusVariant(0), 0},
        };
        const QDBusMessage group =
            reader.call(QStringLiteral("EventGroup"), {QVariant::fromValue(events)});
        QVERIFY2(group.type() == QDBusMessage::ReplyMessage,
                 qPrintable(group.errorMessage() + group.signature()));
        QCOMPARE(qdbus_cast<QList<int>>(group.arguments().value(0)), QList<int>{4242});
        QTRY_COMPARE(clicked.size(), 2);
        QCOMPARE(clicked[1][0].toString(), QStringLiteral("accent.theme"));
        QTest::qWait(20);
        QCOMPARE(clicked.size(), 2);
    }

    void aboutToShowLetsTheOwnerRefresh()
    {
        Exported e;
        e.item.setVisible(true);
        e.menu.setEntries(sample());
        int asked = 0;
        QString next = QStringLiteral("Pause");
        connect(&e.menu, &DBusMenuObject::aboutToShow, this, [&] {
            ++asked;
            QList<TrayMenuEntry> entries = sample();
            entries[3].label = next;
            e.menu.setEntries(entries);
        });
        DBusMenuReader reader(host, e.item.serviceName());
        QVERIFY(!reader.aboutToShow()); // the same menu: nothing to fetch again
        next = QStringLiteral("Play");
        QVERIFY(reader.aboutToShow());
        QCOMPARE(asked, 2);
        QCOMPARE(reader.layout().second.children[3].label(), QStringLiteral("Play"));
    }
};

TARVEL_GUI_TEST_MAIN(DBusMenuTest)
#include "tst_dbusmenu.moc"

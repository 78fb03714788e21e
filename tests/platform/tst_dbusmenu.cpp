// A menu exported over com.canonical.dbusmenu, as a tray host reads and clicks it.
#include "harness/DBusMenuReader.h"
#include "harness/TestMain.h"
#include "platform/tray/DBusMenuChanges.h"
#include "platform/tray/DBusMenuObject.h"
#include "platform/tray/StatusItem.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QScopeGuard>
#include <QDBusVariant>
#include <QSignalSpy>
#include <functional>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Leaves everything but key and label as TrayMenuEntry sets it by default, so a test states just
// what differs from a plain entry. The key is what the tests later look ids up by and expect
// clicks to report; the label is for display.
TrayMenuEntry entry(const QString& key, const QString& label)
{
    TrayMenuEntry e;
    e.key = key;
    e.label = label;
    return e;
}

// A separator still needs a key of its own: clicksAreReported looks up the id of "s1" to show that
// clicking it does nothing.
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
    // The length is given explicitly so that exactly these four bytes are stored.
    // layoutAsAHostReadsIt compares them byte for byte with what arrives as icon-data, so they
    // need not form a whole picture.
    song.iconData = QByteArray("\x89PNG", 4);
    // Hidden and without a label, yet still an entry with an id. It keeps position 1 in what a
    // host reads, and a later test brings it into view by giving it a label and setting visible.
    TrayMenuEntry hidden = entry(QStringLiteral("detail"), QString());
    hidden.visible = false;
    TrayMenuEntry tick =
        entry(QStringLiteral("trackInfo"), QStringLiteral("Show Track Information"));
    tick.toggle = TrayMenuEntry::Toggle::checkmark;
    tick.checked = true;
    TrayMenuEntry off = entry(QStringLiteral("update"), QStringLiteral("Check for Updates\u2026"));
    off.enabled = false;
    TrayMenuEntry accents = entry(QStringLiteral("accent"), QStringLiteral("Accent Colour"));
    // The key and label literals decay to const char* in std::tuple's deduction, so both elements
    // have the same type and can share one braced list. Red starts checked and Theme Default does
    // not, which lets a test move the tick between them.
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
    // One chord of two keys. On the bus it becomes a list of chords, so this single shortcut is
    // expected to read back as a list holding one list: Control, q.
    quit.shortcut = {QStringLiteral("Control"), QStringLiteral("q")};
    // The order matters, since tests address entries by position: 0 track, 1 detail, 2 s1, 3
    // playPause, 4 trackInfo, 5 accent, 6 update, 7 quit. Putting an entry in the middle shifts
    // the indexes used in several steps further down.
    return {song, hidden, separator(QStringLiteral("s1")), pause, tick, accents, off, quit};
}

using Item = DBusMenuSnapshot::Item;

/// A snapshot from (id, properties, children) triples; the root is id 0.
DBusMenuSnapshot snapshot(const QList<std::tuple<int, QVariantMap, QList<int>>>& items)
{
    // The children are bare ids and are not checked against the items, so an item may be present
    // without a parent listing it. An id given twice keeps its last properties and children.
    DBusMenuSnapshot s;
    for (const auto& [id, properties, children] : items)
        s.items[id] = Item{properties, children};
    return s;
}

// Takes the other properties by value and adds the text to that copy, so the shared constants
// below stay as they are. For example label("Update", off) yields enabled=false and label=Update,
// while off still holds one property.
QVariantMap label(const QString& text, QVariantMap more = {})
{
    more.insert(QStringLiteral("label"), text);
    return more;
}

// Snapshots hold properties that are away from their default. An enabled entry simply has no
// "enabled" key, so going from this map to one without it counts as a removal, not as an update to
// true.
const QVariantMap off{{QStringLiteral("enabled"), false}};
// Ticked and unticked name the same toggle-type and differ in toggle-state alone. A change from
// one to the other must therefore report the state and leave the type out.
const QVariantMap ticked{{QStringLiteral("toggle-type"), QStringLiteral("checkmark")},
                         {QStringLiteral("toggle-state"), 1}};
const QVariantMap unticked{{QStringLiteral("toggle-type"), QStringLiteral("checkmark")},
                           {QStringLiteral("toggle-state"), 0}};
const QVariantMap submenu{{QStringLiteral("children-display"), QStringLiteral("submenu")}};

} // namespace

// Lets QTest keep a snapshot in a data column and QFETCH take it out again. The macro specialises
// a template of the global namespace, so it has to stand outside the unnamed namespace above.
Q_DECLARE_METATYPE(DBusMenuSnapshot)

/// Writes down the LayoutUpdated signals a connection hears, in order.
class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    // Keeps a reference, not a copy, so the list must outlive the recorder. Sharing the list lets
    // a test append its own lines to it and check how they interleave with the signals.
    explicit SignalRecorder(QStringList& into) : m_into(into) {}
public Q_SLOTS:
    // The revision is dropped and the parent id kept, because the tests compare which part of the
    // menu was announced. The parameter types must match the signature written in the SLOT()
    // string at the connection, or the connect fails.
    void layoutUpdated(uint, int parent)
    {
        m_into.append(QStringLiteral("LayoutUpdated %1").arg(parent));
    }

private:
    QStringList& m_into;
};

// Tests of a menu as its hosts see it, from the pure comparison of two snapshots to calls and
// signals on a real session bus. The "tray-host" connection is separate from the one
// QDBusConnection::sessionBus() returns. It is opened when the object is constructed, before
// initTestCase checks that it is connected. Most bus tests make their own Exported, make the item
// visible, set entries and then read through a DBusMenuReader, since the menu starts signalling
// changes once a host has read it.
class DBusMenuTest : public QObject
{
    Q_OBJECT

    QDBusConnection host =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host"));

    // A fresh item and menu for one test, so revisions, ids and the record of who has read start
    // anew. The item must be declared first: members are initialised in declaration order, and the
    // menu reference is obtained from it.
    struct Exported
    {
        StatusItem item{QStringLiteral("Tarvel.track")};
        DBusMenuObject& menu = item.exportMenu();
    };

private Q_SLOTS:
    // Pure: what hosts must hear between two states of the menu.
    void changeSets_data()
    {
        QTest::addColumn<DBusMenuSnapshot>("before");
        QTest::addColumn<DBusMenuSnapshot>("after");
        QTest::addColumn<QString>("updated"); // "id:name=value" joined by " "
        QTest::addColumn<QString>("removed"); // "id:name" joined by " "
        QTest::addColumn<QList<int>>("layouts");
        // A flat menu of two entries, with ids 1 and 2 under the root. The last argument is the
        // order of the root's children, so passing {2, 1} reorders the menu without touching a
        // property.
        const auto menu = [](QVariantMap one, QVariantMap two, QList<int> top = {1, 2}) {
            return snapshot({{0, submenu, top}, {1, one, {}}, {2, two, {}}});
        };
        const QVariantMap song = label(QStringLiteral("Song"));
        QTest::addRow("unchanged") << menu(song, off) << menu(song, off) << ""
                                   << "" << QList<int>{};
        QTest::addRow("a new label")
            << menu(song, off) << menu(label(QStringLiteral("Next")), off) << "1:label=Next"
            << "" << QList<int>{};
        // Entry 2 goes from {enabled=false, label=Update} to {label=Update}. The missing key is
        // reported by name under removed, which tells a host to fall back to the default, and the
        // unchanged label is not repeated.
        QTest::addRow("back at the default") << menu(song, label(QStringLiteral("Update"), off))
                                             << menu(song, label(QStringLiteral("Update"))) << ""
                                             << "2:enabled" << QList<int>{};
        QTest::addRow("a label gone") << menu(song, off) << menu({}, off) << ""
                                      << "1:label" << QList<int>{};
        QTest::addRow("a tick moves") << menu(ticked, unticked) << menu(unticked, ticked)
                                      << "1:toggle-state=0 2:toggle-state=1"
                                      << "" << QList<int>{};
        // One entry may appear in both lists. Its label goes from A to B and is an update, while
        // its enabled=false disappears and is a removal.
        QTest::addRow("changed and reset at once")
            << menu(label(QStringLiteral("A"), off), song) << menu(label(QStringLiteral("B")), song)
            << "1:label=B"
            << "1:enabled" << QList<int>{};
        // Entry 2 is new, yet its enabled=false is not among the updates. The layout change of its
        // parent, 0, is what makes a host fetch it, properties included.
        QTest::addRow("an entry comes")
            << snapshot({{0, submenu, {1}}, {1, song, {}}}) << menu(song, off) << ""
            << "" << QList<int>{0};
        // The entry that goes, 2, is not listed under removed, which is for properties. Entry 1
        // stays and changes its label, so one change set carries a property update beside the
        // layout of the root.
        QTest::addRow("an entry goes")
            << menu(song, off)
            << snapshot({{0, submenu, {1}}, {1, label(QStringLiteral("Other")), {}}})
            << "1:label=Other"
            << "" << QList<int>{0};
        // The same children in another order count as a layout change, since order is part of what
        // a host draws. No property differs, so both property lists stay empty.
        QTest::addRow("reordered") << menu(song, off) << menu(song, off, {2, 1}) << ""
                                   << "" << QList<int>{0};
        // A menu with one level of nesting: the root holds 1 and 2, and 2 is a submenu whose
        // children are given by the last argument. Items 3 and 4 carry their toggles through the
        // first two.
        const auto accents = [&](QVariantMap red, QVariantMap blue, QList<int> swatches) {
            return snapshot({{0, submenu, {1, 2}},
                             {1, song, {}},
                             {2, submenu, swatches},
                             {3, label(QStringLiteral("Red"), red), {}},
                             {4, label(QStringLiteral("Blue"), blue), {}}});
        };
        QTest::addRow("in a submenu: a tick")
            << accents(ticked, unticked, {3, 4}) << accents(unticked, ticked, {3, 4})
            << "3:toggle-state=0 4:toggle-state=1"
            << "" << QList<int>{};
        // Swapping 3 and 4 changes the child list of item 2 and no other. Just that parent is
        // named, so a host can re-read the submenu without the levels above it.
        QTest::addRow("in a submenu: its entries, not the top's")
            << accents(ticked, unticked, {3, 4}) << accents(ticked, unticked, {4, 3}) << ""
            << "" << QList<int>{2};
        // Item 2 is in both snapshots, but no parent lists it before the change. Entry 1 gains
        // both a property, children-display, and its first child, so it shows up once under
        // updated and once under layouts.
        QTest::addRow("an entry becomes a submenu")
            << snapshot({{0, submenu, {1}}, {1, song, {}}, {2, song, {}}})
            << snapshot({{0, submenu, {1}},
                         {1, label(QStringLiteral("Song"), submenu), {2}},
                         {2, song, {}}})
            << "1:children-display=submenu"
            << "" << QList<int>{1};
    }

    // Flattens the change set into strings so that one comparison covers ids, names, values and
    // order. Properties sit in a QVariantMap, which iterates sorted by name, and the items are
    // taken in the order dbusMenuChanges gives them, so that order is under test as well.
    void changeSets()
    {
        QFETCH(DBusMenuSnapshot, before);
        QFETCH(DBusMenuSnapshot, after);
        QFETCH(QString, updated);
        QFETCH(QString, removed);
        QFETCH(QList<int>, layouts);
        const DBusMenuChangeSet changes = dbusMenuChanges(before, after);
        QStringList updates;
        for (const DBusMenuItem& item : changes.updated)
            for (auto it = item.properties.constBegin(); it != item.properties.constEnd(); ++it)
                updates
                    << QStringLiteral("%1:%2=%3").arg(item.id).arg(it.key(), it.value().toString());
        QStringList removals;
        for (const DBusMenuItemKeys& item : changes.removed)
            for (const QString& name : item.properties)
                removals << QStringLiteral("%1:%2").arg(item.id).arg(name);
        QCOMPARE(updates.join(u' '), updated);
        QCOMPARE(removals.join(u' '), removed);
        QCOMPARE(changes.layouts, layouts);
        // isEmpty() must agree with the three lists for each row, both ways: true for "unchanged",
        // and false for a row where just one of them has content, such as "reordered".
        QCOMPARE(changes.isEmpty(), updated.isEmpty() && removed.isEmpty() && layouts.isEmpty());
    }

    // A skip or failure here stops the whole run, because QTest runs no further test functions
    // once initTestCase has skipped or failed. That covers the snapshot comparisons too, which use
    // no bus.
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
        // The eight top entries give seven lines, as the hidden one is left out, and the two radio
        // entries add two indented ones. The text has its single underscores back, unlike the raw
        // label compared below.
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
        // The hidden entry is sent with visible=false instead of being left out. That is why the
        // positions under root.children match those in sample().
        QCOMPARE(root.children[1].visible(), false);
        QCOMPARE(root.children[3].properties.value(QStringLiteral("icon-name")).toString(),
                 QStringLiteral("media-playback-pause"));
        QCOMPARE(root.children[4].toggleType(), QStringLiteral("checkmark"));
        const MenuNode* accents = root.child(QStringLiteral("Accent Colour"));
        QVERIFY(accents);
        QCOMPARE(accents->properties.value(QStringLiteral("children-display")).toString(),
                 QStringLiteral("submenu"));
        QCOMPARE(accents->children[1].toggleType(), QStringLiteral("radio"));
        // Qt does not unpack a nested array inside a variant on its own; it arrives as a
        // QDBusArgument to be read by hand.
        const auto shortcut =
            qvariant_cast<QDBusArgument>(root.child(QStringLiteral("Quit Tarvel"))
                                             ->properties.value(QStringLiteral("shortcut")));
        // The signature has to be checked before the extraction below, as it describes what is at
        // the current read position and reading moves past it.
        QCOMPARE(shortcut.currentSignature(), QStringLiteral("aas"));
        QList<QStringList> keys;
        shortcut >> keys;
        QCOMPARE(keys, (QList<QStringList>{{QStringLiteral("Control"), QStringLiteral("q")}}));

        // One level of one submenu, only the properties asked for.
        const auto [_, sub] = reader.layout(accents->id, 1, {QStringLiteral("label")});
        // A read can start at an item other than the root, and that item is then the root of the
        // answer.
        QCOMPARE(sub.id, accents->id);
        QCOMPARE(sub.children.size(), 2);
        // The whole map is compared, not just the label: Red also has toggle-type and
        // toggle-state, and neither may come along when it was not asked for.
        QCOMPARE(sub.children[1].properties,
                 (QVariantMap{{QStringLiteral("label"), QStringLiteral("Red")}}));
        // Depth 0 means the item alone. The menu has children, but they must be absent from the
        // answer.
        const auto [__, flat] = reader.layout(0, 0);
        QVERIFY(flat.children.isEmpty());

        // The ids are wrapped as a QList<int> so that they go out as an array of integers; a
        // QVariantList would be sent as an array of variants. One id, 999, is unknown and must not
        // turn the call into an error, as the reply's signature shows.
        const QDBusMessage group =
            reader.call(QStringLiteral("GetGroupProperties"),
                        {QVariant::fromValue(QList<int>{accents->children[1].id, 999}),
                         QStringList{QStringLiteral("toggle-state")}});
        QCOMPARE(group.signature(), QStringLiteral("a(ia{sv})"));
        const QDBusMessage one = reader.call(QStringLiteral("GetProperty"),
                                             {root.children[4].id, QStringLiteral("toggle-state")});
        // A D-Bus variant is wrapped in a QDBusVariant, so it takes two steps to reach the number.
        // An error reply would leave value(0) holding something that converts to 0, and the
        // comparison with 1 would fail.
        QCOMPARE(qvariant_cast<QDBusVariant>(one.arguments().value(0)).variant().toInt(), 1);
    }

    void idsFollowKeysAcrossLayouts()
    {
        Exported e;
        e.item.setVisible(true);
        // The spy is set before the first entries, so it would also catch a signal sent while no
        // host has read the menu.
        QSignalSpy updated(&e.menu, &DBusMenuObject::LayoutUpdated);
        e.menu.setEntries(sample());
        const int quit = e.menu.idOf(QStringLiteral("quit"));
        QList<TrayMenuEntry> more = sample();
        more.insert(0, entry(QStringLiteral("patch.line.Qobuz"), QStringLiteral("Qobuz: patched")));
        // No host has read the menu yet: nothing to tell.
        e.menu.setEntries(more);
        QCOMPARE(updated.size(), 0);

        DBusMenuReader reader(host, e.item.serviceName());
        // This read is the turning point: the menu now has a reader, so later changes of layout
        // must be signalled. Its revision is the base for the two checks that follow.
        const uint first = reader.layout().first;
        e.menu.setEntries(more); // unchanged: no new revision
        QCOMPARE(e.menu.revision(), first);
        // Drops the entry inserted at the top. That is one change under the root, hence one
        // LayoutUpdated with the new revision and parent 0. The count is checked straight away,
        // without waiting, since the signal is emitted while setEntries runs.
        e.menu.setEntries(sample());
        QVERIFY(e.menu.revision() > first);
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated.last().at(0).toUInt(), e.menu.revision());
        QCOMPARE(updated.last().at(1).toInt(), 0);
        // Quit went from position 7 to 8 and back, yet its id is the one it had at the start. An
        // id belongs to the key, not to the place, so a host's click still reaches the entry it
        // was drawn for.
        QCOMPARE(e.menu.idOf(QStringLiteral("quit")), quit);
        QCOMPARE(reader.layout().second.child(QStringLiteral("Quit Tarvel"))->id, quit);
    }

    // The owner's entries change with every track; they are made only for a host to read
    // or for a copy to keep current, and what a host reads is always the present list.
    void entriesAreMadeOnlyWhenSomeHostNeedsThem()
    {
        Exported e;
        e.item.setVisible(true);
        QString song = QStringLiteral("First");
        int made = 0;
        // The source counts its own runs, which makes the laziness measurable, and reads the song
        // at the time of the call, so a late run gives the present title.
        e.menu.setSource([&] {
            ++made;
            QList<TrayMenuEntry> entries = sample();
            entries[0].label = song;
            return entries;
        });
        // Two changes with no reader only mark the entries as out of date. "Second" is never
        // built: the read below runs the source once and finds "Third".
        for (const char* next : {"Second", "Third"}) {
            song = QString::fromLatin1(next);
            e.menu.invalidate();
        }
        QCOMPARE(made, 0);
        DBusMenuReader reader(host, e.item.serviceName());
        QCOMPARE(reader.layout().second.children.value(0).label(), QStringLiteral("Third"));
        QCOMPARE(made, 1);

        // Unlike the reader above, this host listens to signals and keeps a copy, so from now on a
        // change has to be pushed to it.
        MenuHostCopy copy(MenuHostCopy::Kind::signalsOnly, QStringLiteral("host-copy"),
                          e.item.serviceName());
        QVERIFY(copy.start());
        QTRY_COMPARE(copy.pending(), 0);
        song = QStringLiteral("Fourth");
        e.menu.invalidate();
        // The count is 2 as soon as invalidate() returns, so the source ran without waiting for a
        // request. It also shows that the copy's start and this change together cost one more run.
        QCOMPARE(made, 2);
        QTRY_COMPARE(copy.shown().value(0), QStringLiteral("Fourth"));
    }

    // A menu that lives through many lists serves, for every entry, what one made from
    // the present list alone would serve: no entry keeps properties it no longer has.
    void propertiesFollowEveryList()
    {
        QList<QList<TrayMenuEntry>> lists{sample()};
        // Finds the submenu by key because its position shifts as lists are changed: 5 at first, 6
        // after the move, 7 after the insertion. The result is dereferenced unchecked, so each
        // list passed in must contain "accent".
        const auto accents = [](QList<TrayMenuEntry>& l) -> TrayMenuEntry& {
            return *std::find_if(l.begin(), l.end(), [](const TrayMenuEntry& e) {
                return e.key == QLatin1String("accent");
            });
        };
        // Each change is applied to a copy of the latest list, so the changes add up and the
        // earlier lists remain as they were for the replay below.
        const auto next = [&](const std::function<void(QList<TrayMenuEntry>&)>& change) {
            QList<TrayMenuEntry> list = lists.last();
            change(list);
            lists.append(list);
        };
        next([](auto& l) { l[0].label = QStringLiteral("Next Song"); });
        // Moved and changed at once.
        next([](auto& l) {
            // "update" moves from position 6 to 1 and is then enabled there. Its id is known from
            // before, so the menu has to drop enabled=false from an entry that also changed place.
            l.move(6, 1);
            l[1].enabled = true;
        });
        // A key given twice is its first entry; then the first gives way to another, and the
        // second, where it stood, is the entry.
        next([](auto& l) { l.insert(1, entry(QStringLiteral("track"), QStringLiteral("Other"))); });
        // The list now begins with "patch.line" and then "track" with the label "Other". The
        // earlier "track" had icon-data and this one has none, so serving the old picture with the
        // new label would be the mistake this step looks for.
        next([](auto& l) { l[0] = entry(QStringLiteral("patch.line"), QStringLiteral("Fresh")); });
        next([&](auto& l) { accents(l).children[1].checked = false; });
        // A submenu that loses its entries, and gets them back.
        next([&](auto& l) { accents(l).children.clear(); });
        // The children come from a new sample(), so Red is ticked again although the step before
        // the clearing had unticked it.
        next([&](auto& l) { accents(l).children = sample()[5].children; });

        // Both menus are called directly as objects, with no bus in between. One takes the lists
        // one after another, while a new one is made for each list as the measure.
        DBusMenuObject lived;
        for (const QList<TrayMenuEntry>& list : std::as_const(lists)) {
            lived.setEntries(list);
            DBusMenuObject fresh;
            fresh.setEntries(list);
            // Looks the id up by key in the menu being asked, since the two may have numbered
            // their entries differently. An empty list of names asks for all properties.
            const auto properties = [](DBusMenuObject& menu, const QString& key) {
                return menu.GetGroupProperties({menu.idOf(key)}, {}).value(0).properties;
            };
            // A std::function because a lambda cannot call itself by name, and the comparison has
            // to go down into submenus.
            std::function<void(const QList<TrayMenuEntry>&)> compare =
                [&](const QList<TrayMenuEntry>& entries) {
                    for (const TrayMenuEntry& e : entries) {
                        QCOMPARE(properties(lived, e.key), properties(fresh, e.key));
                        compare(e.children);
                    }
                };
            compare(list);
            // A failed QCOMPARE inside the lambda returns from the lambda alone. Without this
            // check the loop would go on to the next list after a failure.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after list %1").arg(lists.indexOf(list))));
        }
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
        // An id the menu never had is an error, and runs nothing.
        QVERIFY(!reader.click(4242));
        // Waiting with QTRY_COMPARE would pass at once, as the count is already 1. The pause gives
        // an unwanted click time to arrive before the count is checked.
        QTest::qWait(20);
        QCOMPARE(clicked.size(), 1);

        // A group of events: the unknown ids come back, the others run in order.
        const DBusMenuEventList events{
            {4242, QStringLiteral("clicked"), QDBusVariant(0), 0},
            {e.menu.idOf(QStringLiteral("accent.theme")), QStringLiteral("clicked"),
             QDBusVariant(0), 0},
            {e.menu.idOf(QStringLiteral("quit")), QStringLiteral("hovered"), QDBusVariant(0), 0},
        };
        // Three events, one of each fate: an unknown id, a click on an enabled entry, and a
        // "hovered" on quit. The reply names just 4242, and the count goes from 1 to 2, because
        // hovering is accepted but is not a click.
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
        bool patched = false;
        // Plays an owner that rebuilds its menu as it is about to open. It hands over the entries
        // during the signal, so the menu can compare them with what the host has before
        // AboutToShow is answered.
        connect(&e.menu, &DBusMenuObject::aboutToShow, this, [&] {
            ++asked;
            QList<TrayMenuEntry> entries = sample();
            entries[3].label = next;
            // The label is set through index 3 first, because inserting at 2 pushes playPause to
            // 4.
            if (patched)
                entries.insert(2, entry(QStringLiteral("patch.line"), QStringLiteral("Patched")));
            e.menu.setEntries(entries);
        });
        QSignalSpy properties(&e.menu, &DBusMenuObject::ItemsPropertiesUpdated);
        DBusMenuReader reader(host, e.item.serviceName());
        QVERIFY(reader.aboutToShow()); // never read: fetch it
        reader.layout();
        // The owner sets its entries again here, but they equal those just read, so being asked is
        // not in itself a reason to re-read.
        QVERIFY(!reader.aboutToShow()); // the same menu: nothing to fetch again
        // A new label goes out as a property change before the answer: no re-read needed.
        next = QStringLiteral("Play");
        QVERIFY(!reader.aboutToShow());
        QCOMPARE(properties.size(), 1);
        // The first argument of the signal is the list of updated items. The entry also has an
        // icon-name, which did not change and so must not be in the map.
        QCOMPARE(properties[0][0].value<DBusMenuItemList>().value(0).properties,
                 (QVariantMap{{QStringLiteral("label"), QStringLiteral("Play")}}));
        // New entries: this host must fetch the menu, until it has.
        patched = true;
        QVERIFY(reader.aboutToShow());
        // The entries do not change between the two questions, but the answer stays true. The need
        // to fetch lasts until the layout is read on the next line, not just for the first answer
        // after the change.
        QVERIFY(reader.aboutToShow());
        QVERIFY(reader.layout().second.child(QStringLiteral("Patched")));
        QVERIFY(!reader.aboutToShow());
        // Six AboutToShow calls were made above, and reading the layout twice asked the owner
        // nothing.
        QCOMPARE(asked, 6);
    }

    // Hosts that keep their copy by the protocol's rules see every change: a new label, a
    // property back at its default, a tick that moves in a submenu, entries that come and go.
    void bothKindsOfHostStayCurrent()
    {
        Exported e;
        e.item.setVisible(true);
        e.menu.setEntries(sample());
        MenuHostCopy whole(MenuHostCopy::Kind::signalsOnly, QStringLiteral("host-whole"),
                           e.item.serviceName());
        MenuHostCopy merging(MenuHostCopy::Kind::mergePresent, QStringLiteral("host-merging"),
                             e.item.serviceName());
        QVERIFY(whole.start());
        QVERIFY(merging.start());
        // Reads the complete menu over the "tray-host" connection with a new reader for every
        // call. The copies are thus compared with what the menu serves at that moment, not with a
        // stored expectation.
        const auto truth = [&] {
            return DBusMenuReader::shown(
                DBusMenuReader(host, e.item.serviceName()).layout().second);
        };
        // Pictures too, which `shown` leaves out.
        const auto everything = [&] {
            return DBusMenuReader::dump(DBusMenuReader(host, e.item.serviceName()).layout().second);
        };
        // The submenu is there before it first opens.
        QTRY_COMPARE(merging.shown(), truth());
        QCOMPARE(whole.shown(), truth());

        QSignalSpy properties(&e.menu, &DBusMenuObject::ItemsPropertiesUpdated);
        QSignalSpy layouts(&e.menu, &DBusMenuObject::LayoutUpdated);
        // The steps build on each other, and the indexes are positions in sample(). The entry
        // inserted at 2 is removed by the next step, so 5 is the accent submenu again when a child
        // is appended to it.
        const std::function<void(QList<TrayMenuEntry>&)> steps[] = {
            [](auto& m) { m[0].label = QStringLiteral("Next Song"); },
            [](auto& m) {
                // Three property changes on two entries, one of each sort: a new label, and two
                // values that return to their defaults and so have to travel as removed names. The
                // check in the loop wants them in a single ItemsPropertiesUpdated.
                m[1].label = QStringLiteral("Band \u2014 Album");
                m[1].visible = true; // back at the default
                m[6].enabled = true;
            },
            [](auto& m) { // Red to Theme Default
                m[5].children[0].checked = true;
                m[5].children[1].checked = false;
            },
            [](auto& m) {
                m.insert(2, entry(QStringLiteral("patch.line"), QStringLiteral("Patched")));
            },
            [](auto& m) { m.removeAt(2); },
            [](auto& m) {
                // Adds an entry one level down, so a host has to refresh the submenu even though
                // the root's list of children is the same.
                m[5].children.append(
                    entry(QStringLiteral("accent.custom"), QStringLiteral("Custom")));
            },
            [](auto& m) { m[0].iconData.clear(); },
        };
        QList<TrayMenuEntry> menu = sample();
        int step = 0;
        for (const auto& change : steps) {
            ++step;
            change(menu);
            // Cleared before each change so that the count covers this step alone.
            properties.clear();
            layouts.clear();
            e.menu.setEntries(menu);
            // One set of signals per change: at most one ItemsPropertiesUpdated.
            QVERIFY2(properties.size() <= 1, qPrintable(QString::number(step)));
            // No pending calls may also mean that the signal has not arrived yet. The two
            // comparisons below therefore retry, reading the menu afresh each time, until the
            // copies have caught up.
            QTRY_VERIFY(whole.pending() == 0 && merging.pending() == 0);
            QTRY_COMPARE(DBusMenuReader::dump(whole.tree()), everything());
            QTRY_COMPARE(DBusMenuReader::dump(merging.tree()), everything());
        }
        // Opening changes nothing that is already current, and costs no re-read.
        const int calls = merging.callsMade;
        merging.open(0);
        merging.open(e.menu.idOf(QStringLiteral("accent")));
        QTRY_COMPARE(merging.pending(), 0);
        QTest::qWait(20);
        QCOMPARE(merging.callsMade, calls + 2);
        QCOMPARE(merging.shown(), truth());

        // Entries that come as the menu opens: the host that re-reads on the answer skips
        // the next LayoutUpdated, and must still hear of the change after.
        const auto opening = connect(&e.menu, &DBusMenuObject::aboutToShow, this, [&] {
            // Both hosts open the menu, so this runs more than once; the test on the key keeps the
            // entry from being inserted twice. value(1) gives a default entry where the list is
            // too short, instead of reading past its end.
            if (menu.value(1).key != u"patch.restart")
                menu.insert(1, entry(QStringLiteral("patch.restart"), QStringLiteral("Restart")));
            e.menu.setEntries(menu);
        });
        merging.open(0);
        whole.open(0);
        QTRY_VERIFY(whole.pending() == 0 && merging.pending() == 0);
        // From here on no opening may put the entry back, or the removal below would be undone.
        disconnect(opening);
        QTRY_COMPARE(merging.shown(), truth());
        QTRY_COMPARE(whole.shown(), truth());
        // Lets signals of the opening that are still under way be delivered first, so that the one
        // a host skips is not the one for the removal that follows.
        QTest::qWait(20);
        menu.removeAt(1);
        e.menu.setEntries(menu);
        QTRY_VERIFY(whole.pending() == 0 && merging.pending() == 0);
        QTRY_COMPARE(merging.shown(), truth());
        QTRY_COMPARE(whole.shown(), truth());
    }

    // What one host's read or opening sends goes to that host alone; a change reaches every
    // host once. Sent to all, each host's read made every other one read again, and as many
    // peers came and went, the signals grew with the square of their number.
    void aHostsReadIsAnsweredToThatHostAlone()
    {
        Exported e;
        e.item.setVisible(true);
        QList<TrayMenuEntry> menu = sample();
        e.menu.setEntries(menu);
        const auto truth = [&] {
            return DBusMenuReader::shown(
                DBusMenuReader(host, e.item.serviceName()).layout().second);
        };
        MenuHostCopy a(MenuHostCopy::Kind::mergePresent, QStringLiteral("host-a"),
                       e.item.serviceName());
        MenuHostCopy b(MenuHostCopy::Kind::signalsOnly, QStringLiteral("host-b"),
                       e.item.serviceName());
        QVERIFY(a.start());
        QVERIFY(b.start());
        QTRY_COMPARE(a.shown(), truth());
        // Every signal sent before Tarvel answers a host's call has reached that host when
        // the answer has, and its delivery here once events are processed.
        const auto settled = [&](MenuHostCopy& copy) {
            // The call goes over the copy's own connection, because D-Bus keeps the order of
            // messages between one sender and one receiver. An answer on another connection would
            // say nothing about what this copy has received.
            DBusMenuReader(copy.bus(), e.item.serviceName())
                .call(QStringLiteral("GetProperty"), {0, QStringLiteral("children-display")});
            QCoreApplication::processEvents();
            return copy.pending() == 0;
        };
        QTRY_VERIFY(settled(a) && settled(b));
        const int heardByA = a.signalsHeard, heardByB = b.signalsHeard;

        // Hosts that come, read one level at a time and go: each fills its own submenu.
        for (int i = 0; i < 5; ++i) {
            // The copy lives for one turn of the loop, and each turn uses another connection name,
            // so the menu sees five different hosts come and go.
            MenuHostCopy newcomer(MenuHostCopy::Kind::mergePresent,
                                  QStringLiteral("newcomer-%1").arg(i), e.item.serviceName());
            QVERIFY(newcomer.start());
            QTRY_COMPARE(newcomer.shown(), truth());
        }
        QTRY_VERIFY(settled(a) && settled(b));
        // Ten counts would be the price of sending each newcomer's submenu signal to both standing
        // hosts. The counts must be exactly those taken before the loop.
        QCOMPARE(a.signalsHeard, heardByA);
        QCOMPARE(b.signalsHeard, heardByB);

        // Entries that come as one host opens the menu: that host hears its answer, then one
        // LayoutUpdated of the menu at the new revision, the one it skips after re-reading;
        // the others hear of the change once.
        QDBusConnection opener =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("opener"));
        // Connections made with connectToBus stay registered under their name until they are
        // disconnected. The guard does this on an early return too, which a failed QCOMPARE
        // causes.
        const auto closeOpener = qScopeGuard(
            [] { QDBusConnection::disconnectFromBus(QStringLiteral("opener")); });
        QStringList heard;
        SignalRecorder recorder(heard);
        QVERIFY(opener.connect(e.item.serviceName(), QStringLiteral("/MenuBar"),
                               QStringLiteral("com.canonical.dbusmenu"),
                               QStringLiteral("LayoutUpdated"), &recorder,
                               SLOT(layoutUpdated(uint, int))));
        DBusMenuReader openersReader(opener, e.item.serviceName());
        // Reads the root and its direct children, so the contents of the accent submenu are left
        // out. That omission is what brings the LayoutUpdated for accent expected below.
        openersReader.layout(0, 1);
        // A round trip on the same connection: once it is answered, signals sent before it have
        // arrived, and processEvents hands them to the recorder.
        openersReader.call(QStringLiteral("GetProperty"), {0, QStringLiteral("children-display")});
        QCoreApplication::processEvents();
        const int accent = e.menu.idOf(QStringLiteral("accent"));
        QCOMPARE(heard, QStringList{QStringLiteral("LayoutUpdated %1").arg(accent)});
        // Starts afresh, so the list below holds nothing but what the opening causes.
        heard.clear();
        const auto opening = connect(&e.menu, &DBusMenuObject::aboutToShow, this, [&] {
            if (menu.value(1).key != u"patch.restart")
                menu.insert(1, entry(QStringLiteral("patch.restart"), QStringLiteral("Restart")));
            e.menu.setEntries(menu);
        });
        // Sent asynchronously, because the order of answer and signal is under test. A blocking
        // call would return its answer ahead of signals still waiting for the event loop.
        QDBusMessage open = QDBusMessage::createMethodCall(
            e.item.serviceName(), QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
            QStringLiteral("AboutToShow"));
        open << 0;
        auto* answer = new QDBusPendingCallWatcher(opener.asyncCall(open), this);
        connect(answer, &QDBusPendingCallWatcher::finished, this, [&](QDBusPendingCallWatcher* w) {
            // Written into the list the recorder uses, so answer and signal line up as they are
            // delivered. An error reply converts to false and would leave the wait below to time
            // out.
            heard.append(w->reply().arguments().value(0).toBool()
                             ? QStringLiteral("answer true")
                             : QStringLiteral("answer false"));
            // Deleted later because this code runs inside a signal of the watcher itself.
            w->deleteLater();
        });
        QTRY_VERIFY(heard.contains(QStringLiteral("answer true")));
        disconnect(opening);
        openersReader.call(QStringLiteral("GetProperty"), {0, QStringLiteral("children-display")});
        QCoreApplication::processEvents();
        // Exact content and order: the answer comes first, then one LayoutUpdated for the root. If
        // the signal came first, a host that re-reads on the answer would have nothing left to
        // skip.
        QCOMPARE(heard, (QStringList{QStringLiteral("answer true"), QStringLiteral("LayoutUpdated 0")}));
        QTRY_VERIFY(settled(a) && settled(b));
        // The one reading a level at a time also hears of the submenu its re-read left out.
        QCOMPARE(a.signalsHeard, heardByA + 2);
        // One more than before the opening: a single LayoutUpdated for the root is enough for this
        // copy.
        QCOMPARE(b.signalsHeard, heardByB + 1);
        QTRY_COMPARE(a.shown(), truth());
        QTRY_COMPARE(b.shown(), truth());
    }

    // Peers that send too much, or what the menu never had, get a bounded answer at once.
    void hostileRequests()
    {
        Exported e;
        e.item.setVisible(true);
        e.menu.setEntries(sample());
        DBusMenuReader reader(host, e.item.serviceName());
        const int tick = e.menu.idOf(QStringLiteral("trackInfo"));
        const int red = e.menu.idOf(QStringLiteral("accent.0"));

        // 100003 ids name just three different items, one of them unknown. The reply is expected
        // to hold two: trackInfo, then Red, in the order they first appear. Repeats are dropped,
        // so its size depends on the menu and not on the request.
        QList<int> many(100000, tick);
        many << 4242 << red << red;
        const QDBusMessage group = reader.call(
            QStringLiteral("GetGroupProperties"),
            {QVariant::fromValue(many), QStringList(5000, QStringLiteral("toggle-state"))});
        QCOMPARE(group.type(), QDBusMessage::ReplyMessage);
        const auto items = qdbus_cast<DBusMenuItemList>(group.arguments().value(0));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].id, tick);
        QCOMPARE(items[1].properties, (QVariantMap{{QStringLiteral("toggle-state"), 1}}));

        // Each of these must fail with InvalidArgs. The last differs from the mixed group in
        // clicksAreReported: there one known id was enough for a reply listing the unknown ones,
        // while here no id in the group is known and the call itself is an error.
        const struct
        {
            const char* method;
            QVariantList arguments;
        } refused[] = {
            {"GetProperty", {4242, QStringLiteral("label")}},
            {"GetProperty", {tick, QStringLiteral("no-such-property")}},
            {"GetLayout", {4242, -1, QStringList()}},
            {"AboutToShow", {4242}},
            {"EventGroup",
             {QVariant::fromValue(
                 DBusMenuEventList{{4242, QStringLiteral("clicked"), QDBusVariant(0), 0}})}},
        };
        for (const auto& [method, arguments] : refused) {
            const QDBusMessage reply = reader.call(QString::fromLatin1(method), arguments);
            // The method name is the failure message, since the loop runs several cases through
            // the same line.
            QVERIFY2(reply.type() == QDBusMessage::ErrorMessage, method);
            QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        }
        // A property at its default reads as the default.
        const QDBusMessage enabled =
            reader.call(QStringLiteral("GetProperty"), {tick, QStringLiteral("enabled")});
        // trackInfo is enabled, so the property is not stored away from its default. It must still
        // read as true, while the made-up name in the refused cases is an error.
        QCOMPARE(qvariant_cast<QDBusVariant>(enabled.arguments().value(0)).variant(),
                 QVariant(true));

        // A flood of clicks runs each entry once.
        QSignalSpy clicked(&e.menu, &DBusMenuObject::clicked);
        // Even turns click trackInfo and odd ones Red, 5000 times each. As trackInfo comes first,
        // it must also be reported first, which the last two checks confirm.
        DBusMenuEventList flood;
        for (int i = 0; i < 10000; ++i)
            flood.append({i % 2 ? red : tick, QStringLiteral("clicked"), QDBusVariant(0), 0});
        flood.append({4242, QStringLiteral("clicked"), QDBusVariant(0), 0});
        flood.append({4242, QStringLiteral("clicked"), QDBusVariant(0), 0});
        const QDBusMessage floodReply =
            reader.call(QStringLiteral("EventGroup"), {QVariant::fromValue(flood)});
        // The unknown id was sent twice and comes back once, so repeats are dropped from the error
        // list as well.
        QCOMPARE(qdbus_cast<QList<int>>(floodReply.arguments().value(0)), QList<int>{4242});
        QTRY_COMPARE(clicked.size(), 2);
        QTest::qWait(20);
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked[0][0].toString(), QStringLiteral("trackInfo"));
        QCOMPARE(clicked[1][0].toString(), QStringLiteral("accent.0"));
    }
};

// Both classes with Q_OBJECT are defined in this source file and not in a header, so their moc
// output has to be included after them, as the next line does.
TARVEL_GUI_TEST_MAIN(DBusMenuTest)
#include "tst_dbusmenu.moc"

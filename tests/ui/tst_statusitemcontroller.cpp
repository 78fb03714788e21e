// The menu and the tray items as the program builds them: a real patcher on installs in a
// temporary home, a real bridge connected to a test loader on its socket, and the tray
// items on this test's private session bus.
#include "../bridge/Peer.h"
#include "app/MenuServicesForApp.h"
#include "app/Updater.h"
#include "bridge/QobuzBridge.h"
#include "harness/DBusMenuReader.h"
#include "harness/QobuzFixture.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "harness/TrayHost.h"
#include "patcher/Patcher.h"
#include "platform/loginitem/LoginItemService.h"
#include "platform/tray/DBusMenuObject.h"
#include "platform/tray/StatusItem.h"
#include "support/SupportFiles.h"
#include "ui/AccentPickerView.h"
#include "ui/ArtworkCache.h"
#include "ui/MenuAppearance.h"
#include "ui/MenuTexts.h"
#include "ui/PatchSection.h"
#include "ui/PlaybackControlsView.h"
#include "ui/DesktopMenu.h"
#include "ui/StatusItemController.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QColorDialog>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QWidgetAction>
#include <cmath>

using namespace tarvel;
using namespace tarvel::test;

// Lets MenuCommand sit in a QVariant, which is how QtTest's data table carries the "action" column
// of actionsSendTheirCommands. The macro has to stand outside any namespace and before the first
// use of the type in a column.
Q_DECLARE_METATYPE(tarvel::MenuCommand)

namespace {

// Path and interface are the same for both tray items; the raw calls below tell the items apart by
// their service name alone.
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// Compact JSON escapes control characters inside strings, so a title such as "Song\tOne\n[x]"
// still travels as one line and the added line feed remains the only one, marking the end of the
// message.
QByteArray nowPlayingLine(const QString& title, const QString& artist, const QString& album,
                          bool playing, const QString& cover = {})
{
    QJsonObject object{{QStringLiteral("type"), QStringLiteral("nowPlaying")},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("artist"), artist},
                       {QStringLiteral("album"), album},
                       {QStringLiteral("playing"), playing}};
    // An empty cover leaves the member out instead of sending an empty text. play() relies on this
    // when it waits for an address of nullopt.
    if (!cover.isEmpty())
        object.insert(QStringLiteral("artwork"), cover);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The tests compare this byte for byte with what the loader received, so the order of the members,
// the missing spaces and the closing line feed all count.
QByteArray command(const char* json)
{
    return QByteArray(json) + '\n';
}

// Reads the file anew at each call, so a test sees what is on disk at that moment. Bytes that do
// not parse as a JSON object give an empty object, whose value() is undefined and equals none of
// the expected values.
QJsonObject readConfig()
{
    return QJsonDocument::fromJson(
               readBytes(SupportFiles::directory() + QStringLiteral("/config.json")))
        .object();
}

/// The program's objects over one temporary home, with a loader listening on
/// "Qobuz.sock" unless told otherwise.
struct Menu
{
    // The order of these members is the order of construction, and reversed that of destruction:
    // the controller goes first, while the bridge and patcher it was given by reference still
    // live, and the platform that all of them were built on goes last.
    TestPlatform t;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<Patcher> patcher;
    std::unique_ptr<QobuzBridge> bridge;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<StatusItemController> controller;

    struct Options
    {
        // The defaults give one installed Qobuz, a connected loader and no update feed. A test
        // names just what differs, as in Menu m({.loader = false}).
        bool install = true;
        bool loader = true;
        bool updates = false;
    };

    // Delegates instead of giving the other constructor a default argument: Options{} needs the
    // member initialisers above, and GCC and Clang reject their use in a default argument while
    // Menu itself is still incomplete.
    Menu() : Menu(Options{}) {}
    // Whatever the objects find as they start is put in place first: the install on disk, the
    // bundle's entries, the listening loader. When this returns, an install is already patched and
    // config.json already written, which patchSectionActions and
    // toggleThemeWritesConfigBeforeReloading build on.
    explicit Menu(Options options)
    {
        if (options.install)
            makeInstall({t.home.applications()});
        // With both entries present canCheck() is true, without them false;
        // enabledStateAfterOpening checks both. The feed's address is on the loopback interface,
        // so no request leaves the machine.
        if (options.updates) {
            t.bundle.info.insert(Updater::feedUrlKey,
                                 QStringLiteral("http://127.0.0.1:9/feed.xml"));
            t.bundle.info.insert(Updater::publicKeyKey,
                                 QString::fromLatin1(QByteArray(32, 'k').toBase64()));
        }
        // Comes before the peer, whose socket lies in the sockets directory of these support
        // files.
        SupportFiles::install(t.platform());
        // The loader has to listen before the bridge is made, so that the bridge can connect to it
        // as it starts. The file's name matters too: without ".sock" it becomes the connection's
        // name, as showQobuzPrefersTheConnectedInstall shows with "Qobuz Beta".
        if (options.loader)
            peer = std::make_unique<Peer>(SupportFiles::socketsDirectory() +
                                          QStringLiteral("/Qobuz.sock"));
        patcher = std::make_unique<Patcher>(t.platform());
        bridge = std::make_unique<QobuzBridge>(t.platform());
        updater = std::make_unique<Updater>(t.platform());
        controller =
            std::make_unique<StatusItemController>(
                *bridge, *patcher, menuServices(*updater, *patcher, *bridge, t.platform()),
                t.platform());
        // Taking this line out of the peer here means that nextLine() later gives a test the lines
        // its own actions caused. Without a loader there is nothing to read.
        if (peer) {
            // The handshake: the bridge's first line.
            const QByteArray first = peer->readLine();
            // On a failure the macro marks the test as failed but leaves just this constructor;
            // the test function that made the Menu goes on. The same holds for the checks inside
            // open() and play().
            QVERIFY2(first.contains("setOpenImmersiveOnPlay"), first.constData());
        }
    }
    // A test may end with the menu open, also after a failed check. Hiding it here lets whatever
    // hangs on its closing run while the controller, bridge and patcher still exist.
    ~Menu()
    {
        if (QMenu* m = menu())
            m->hide();
    }

    // Null while there is no controller, which the destructor allows for.
    QMenu* menu() const { return controller ? controller->desktopMenu().menu() : nullptr; }

    /// Opens the menu as a click on the tray item does, and waits until it shows.
    void open()
    {
        // Calling openMenu directly works again right after a close, without moving the test
        // clock. The tray's Activate differs: after a click outside the menu it is ignored until
        // the clock has moved on, see itemsAsTheTraySeesThem.
        controller->openMenu(QPoint(40, 40));
        QTRY_VERIFY(menu()->isVisible());
    }
    void close() { menu()->hide(); }

    // Writes the line as the loader would and runs the event loop until the bridge reports it; it
    // needs a Menu with a loader. The wait looks at title, playing state and cover address, so two
    // calls in a row that differ only in artist or album would not be told apart and the second
    // could return too early.
    void play(const QString& title, const QString& artist, const QString& album = {},
              bool playing = true, const QString& cover = {})
    {
        peer->write(nowPlayingLine(title, artist, album, playing, cover));
        // An absent cover is awaited as nullopt, so going from a track with a cover to one without
        // waits until the old address has gone.
        const std::optional<CoverAddress> address =
            cover.isEmpty() ? std::nullopt : std::optional(CoverAddress(cover));
        QTRY_VERIFY(bridge->nowPlaying().title == title &&
                    bridge->nowPlaying().isPlaying == playing &&
                    bridge->nowPlaying().artworkURL == address);
    }

    // Compares the text as the QAction holds it, where an ampersand is doubled: "Rock & Roll" has
    // to be looked up as "Rock && Roll". Hidden entries are found as well, and of equal texts the
    // first one wins.
    QAction* entry(const QString& text) const
    {
        for (QAction* a : menu()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    /// The entries between the patch section's separators.
    QList<QAction*> section() const
    {
        // The walk begins one past the separator that opens the section and stops at the next
        // separator, so it copes with the two rows of a patched install as with the three of a
        // refused permission. The rows follow the patcher's state, so the tests ask again after an
        // opening that may have changed them.
        const QList<QAction*> all = menu()->actions();
        QList<QAction*> lines;
        for (qsizetype i = all.indexOf(controller->desktopMenu().patchSectionStart()) + 1;
             i < all.size() && !all[i]->isSeparator(); ++i)
            lines.append(all[i]);
        return lines;
    }

    /// The bridge's next line to the loader, or nothing when none comes soon.
    QByteArray nextLine(int timeoutMs = 1000)
    {
        // Waits for a complete line before reading, so a half-received one is not returned. Tests
        // also use it to prove silence: nextLine(100) spends its whole 100 ms when nothing comes
        // and then gives an empty array, which differs from any command as those end in a line
        // feed.
        if (!QTest::qWaitFor([&] { return peer->received().contains('\n'); }, timeoutMs))
            return {};
        return peer->readLine();
    }
};

/// What a reader of the menu sees: titles, "-" for separators, "[row]" for the views; the
/// hidden entries left out.
QStringList shown(const QMenu& menu)
{
    QStringList out;
    // A widget row is told by what it holds: a PlaybackControlsView gives "[playback]", any other
    // widget "[accent]".
    for (QAction* a : menu.actions()) {
        if (!a->isVisible())
            continue;
        if (a->isSeparator())
            out << QStringLiteral("-");
        else if (auto* row = qobject_cast<QWidgetAction*>(a))
            out << (qobject_cast<PlaybackControlsView*>(row->defaultWidget())
                        ? QStringLiteral("[playback]")
                        : QStringLiteral("[accent]"));
        else
            out << a->text();
    }
    return out;
}

/// The desktop menu in the form `DBusMenuReader::shown` gives the exported one: the rows as
/// the entries a plain menu shows for them.
QStringList shownWithTicks(const QMenu& menu)
{
    QStringList out;
    // Builds one line from up to three parts in a fixed order: "(off)" when disabled, then the
    // box, then the text. A disabled, ticked entry "A" gives "(off) [x] A"; with no tick value the
    // box is left out altogether instead of shown empty.
    auto line = [](bool enabled, std::optional<bool> tick, const QString& text) {
        QStringList parts;
        if (!enabled)
            parts << QStringLiteral("(off)");
        if (tick)
            parts << (*tick ? QStringLiteral("[x]") : QStringLiteral("[ ]"));
        parts << text;
        return parts.join(u' ');
    };
    for (QAction* a : menu.actions()) {
        if (!a->isVisible())
            continue;
        if (a->isSeparator()) {
            out << QStringLiteral("-");
        } else if (auto* row = qobject_cast<QWidgetAction*>(a)) {
            // One widget row stands for several exported entries. Each control becomes a line with
            // its spoken text, and the middle one changes with the state: "Pause" while playing,
            // "Play" otherwise.
            if (auto* controls = qobject_cast<PlaybackControlsView*>(row->defaultWidget())) {
                for (const auto control : PlaybackControlsView::allControls)
                    out << PlaybackControlsView::accessibilityDescription(control,
                                                                          controls->isPlaying());
            } else {
                // A widget row that is not the playback one has to hold an AccentPickerView, as
                // the cast's result is used directly. A new kind of row needs a branch of its own
                // before this one.
                auto* picker = qobject_cast<AccentPickerView*>(row->defaultWidget());
                const bool on = picker->isPickerEnabled();
                out << line(on, std::nullopt, QStringLiteral("Accent Colour"));
                // The swatches are the entries of a submenu in the exported menu, hence the two
                // leading spaces. The ticked one equals the swatch that currentSwatch finds for
                // the accent, so with #FF9500 stored the line is "  [x] Orange", and with the
                // theme off and another accent it is "  (off) [ ] Orange".
                for (const Swatch& swatch : picker->swatches)
                    out << QStringLiteral("  ") + line(on,
                                                       swatch == currentSwatch(picker->accent()),
                                                       swatch.name(picker->accent()));
            }
        } else {
            // A single ampersand marks a mnemonic in a QAction's text, so real ones are doubled
            // there. Undoing that makes "Band && Co" comparable with the exported label "Band &
            // Co".
            QString text = a->text();
            text.replace(QStringLiteral("&&"), QStringLiteral("&"));
            // Unchecked and not checkable must stay apart: a setting that is off shows "[ ]",
            // while a plain command gets no box at all.
            out << line(a->isEnabled(),
                        a->isCheckable() ? std::optional(a->isChecked()) : std::nullopt, text);
        }
    }
    return out;
}

bool isTransparent(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 0;
}

} // namespace

// These tests call the controller, its menu's actions or the row widgets directly and watch the
// loader's socket, the stored settings and the fakes of the platform. How the same items look from
// the session bus is left to the two classes further down, which need a private bus.
class StatusItemControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menuHasEveryEntryInOrder()
    {
        Menu m;
        // Both an artist and an album are given so that the detail line shows. With nothing
        // playing it would be hidden, shown() would leave it out and the list would be one entry
        // shorter.
        m.play(QStringLiteral("Song"), QStringLiteral("Band"), QStringLiteral("Album"));
        m.open();
        QCOMPARE(shown(*m.menu()), (QStringList{QStringLiteral("Song"),
                                                QStringLiteral("Band \u2014 Album"),
                                                QStringLiteral("-"),
                                                QStringLiteral("[playback]"),
                                                QStringLiteral("-"),
                                                QStringLiteral("Show Track Information"),
                                                QStringLiteral("Open Fullscreen Player on Play"),
                                                QStringLiteral("Use Custom Theme"),
                                                QStringLiteral("[accent]"),
                                                QStringLiteral("-"),
                                                QStringLiteral("Show Qobuz"),
                                                QStringLiteral("Reload Qobuz"),
                                                QStringLiteral("-"),
                                                QStringLiteral("Qobuz: styles active"),
                                                QStringLiteral("Remove Patch from Qobuz"),
                                                QStringLiteral("-"),
                                                QStringLiteral("Launch at Login"),
                                                QStringLiteral("Check for Updates\u2026"),
                                                QStringLiteral("Uninstall Tarvel\u2026"),
                                                QStringLiteral("-"),
                                                QStringLiteral("Quit Tarvel")}));
        QAction* quit = m.entry(QStringLiteral("Quit Tarvel"));
        QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // Goes over all actions, the hidden ones too, so that no other entry can claim a shortcut
        // unnoticed.
        for (QAction* a : m.menu()->actions())
            if (a != quit)
                QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->text()));
        // The menu's own entries are 19; only the section sits between its separators.
        QCOMPARE(m.menu()->actions().size() - m.section().size(), 19);
        QVERIFY(m.controller->desktopMenu().trackItem()->font().weight() == QFont::DemiBold);
    }

    void quitAnswersControlQWhileOpen()
    {
        Menu m({.loader = false});
        QAction* quit = m.entry(QStringLiteral("Quit Tarvel"));
        // The test process must go on: only the choice is observed.
        QObject::disconnect(quit, nullptr, qApp, nullptr);
        // The disconnect above removes the connections from this action to the application object
        // and no others, so the menu still closes on the key and this spy still counts the choice.
        QSignalSpy chosen(quit, &QAction::triggered);
        m.open();
        QTest::keyClick(m.menu(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE(chosen.count(), 1);
        QVERIFY(!m.menu()->isVisible());
        // Without the modifier it is no quit.
        m.open();
        // The count is already 1, so the comparison below would pass at once. Events are processed
        // first to give a wrongly triggered action the time to raise it to 2.
        QTest::keyClick(m.menu(), Qt::Key_Q);
        QCoreApplication::processEvents();
        QTRY_COMPARE(chosen.count(), 1);
    }

    void checkMarksFollowTheSettings_data()
    {
        QTest::addColumn<QJsonValue>("trackInfo"); // Null: absent
        QTest::addColumn<QJsonValue>("immersive");
        QTest::addColumn<QJsonValue>("theme");
        QTest::addColumn<bool>("loginEnabled");
        QTest::addColumn<QList<bool>>("ticks"); // track info, immersive, theme, login
        // A default QJsonValue is null. store() in the test skips such a value, so the key is
        // really missing from the settings instead of holding a null.
        const QJsonValue absent;
        // These are the defaults: track information and theme on, full screen on play and launch
        // at login off.
        QTest::addRow("nothing stored")
            << absent << absent << absent << false << QList<bool>{true, false, true, false};
        QTest::addRow("all off") << QJsonValue(false) << QJsonValue(false) << QJsonValue(false)
                                 << false << QList<bool>{false, false, false, false};
        QTest::addRow("all on") << QJsonValue(true) << QJsonValue(true) << QJsonValue(true) << true
                                << QList<bool>{true, true, true, true};
        // A stored value of the wrong type counts as absent, not as true or false: "no" leaves
        // track information ticked and "yes" leaves full screen on play unticked, just as in the
        // first row.
        QTest::addRow("texts instead of booleans")
            << QJsonValue(QStringLiteral("no")) << QJsonValue(QStringLiteral("yes"))
            << QJsonValue(QStringLiteral("no")) << false << QList<bool>{true, false, true, false};
    }

    void checkMarksFollowTheSettings()
    {
        QFETCH(QJsonValue, trackInfo);
        QFETCH(QJsonValue, immersive);
        QFETCH(QJsonValue, theme);
        QFETCH(bool, loginEnabled);
        QFETCH(QList<bool>, ticks);
        TestPlatform* platform = nullptr;
        Menu m({.loader = false});
        platform = &m.t;
        // Puts the value straight into the fake settings, past the program, as if it had been
        // stored in an earlier run.
        auto store = [&](const QString& key, const QJsonValue& v) {
            if (!v.isNull())
                platform->settings.values.insert(key, v);
        };
        store(StatusItemController::showsTrackInfoKey, trackInfo);
        store(QStringLiteral("themeEnabled"), theme);
        platform->loginItems.state = loginEnabled ? LoginItemService::Status::enabled
                                                  : LoginItemService::Status::notRegistered;
        if (!immersive.isNull()) {
            // The bridge reads its setting as it starts.
            store(openImmersiveOnPlayKey, immersive);
            // The controller was built with a reference to the bridge, so it has to go before the
            // bridge is replaced. Assigning a new bridge first would destroy the old one under a
            // living controller.
            m.controller.reset();
            m.bridge = std::make_unique<QobuzBridge>(platform->platform());
            m.controller = std::make_unique<StatusItemController>(*m.bridge, *m.patcher, menuServices(*m.updater, *m.patcher, *m.bridge, platform->platform()),
                                                                  platform->platform());
        }
        m.open();
        // The order has to match the "ticks" column: track information, full screen on play,
        // theme, login.
        const QList<bool> got{
            m.controller->desktopMenu().trackInfoItem()->isChecked(), m.controller->desktopMenu().immersiveItem()->isChecked(),
            m.controller->desktopMenu().themeItem()->isChecked(), m.controller->desktopMenu().loginItem()->isChecked()};
        QCOMPARE(got, ticks);
        for (QAction* a : {m.controller->desktopMenu().trackInfoItem(), m.controller->desktopMenu().immersiveItem(),
                           m.controller->desktopMenu().themeItem(), m.controller->desktopMenu().loginItem()})
            QVERIFY(a->isCheckable());
    }

    void accentRowFollowsTheThemeAtEachOpening()
    {
        Menu m({.loader = false});
        // Changed behind the controller's back after it was built, so only a refresh at the
        // opening can bring the picker to these values.
        m.t.settings.values.insert(QStringLiteral("themeEnabled"), false);
        m.t.settings.values.insert(QStringLiteral("accent"), QStringLiteral("#FF3B30"));
        m.open();
        AccentPickerView& picker = m.controller->desktopMenu().accentPicker();
        QCOMPARE(picker.accent(), std::optional<QString>(QStringLiteral("#FF3B30")));
        QVERIFY(!picker.isPickerEnabled());
        QCOMPARE(picker.alphaValue(), 0.4);
        // Leaves a hover behind on purpose. The pointer is somewhere else by the next opening, so
        // the check at the end expects the picker to have forgotten it.
        picker.setHovered(Swatch::custom());
        m.close();

        m.t.settings.values.insert(QStringLiteral("themeEnabled"), true);
        // No stored accent means the theme's own, which the picker reports as nullopt and not as
        // some default code.
        m.t.settings.values.remove(QStringLiteral("accent"));
        m.open();
        QVERIFY(picker.isPickerEnabled());
        QCOMPARE(picker.alphaValue(), 1.0);
        QCOMPARE(picker.accent(), std::nullopt);
        QCOMPARE(picker.hovered(), std::nullopt);
    }

    void enabledStateAfterOpening_data()
    {
        // "updates" says whether the bundle has a feed and a key, "available" whether a newer
        // release was found. The first decides whether the entry can be chosen, the second just
        // its title.
        QTest::addColumn<bool>("updates");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("updateTitle");
        QTest::addRow("updates off") << false << false << QStringLiteral("Check for Updates\u2026");
        QTest::addRow("updates on") << true << false << QStringLiteral("Check for Updates\u2026");
        QTest::addRow("update found") << true << true << QStringLiteral("Update Available\u2026");
    }

    void enabledStateAfterOpening()
    {
        QFETCH(bool, updates);
        QFETCH(bool, available);
        QFETCH(QString, updateTitle);
        Menu m({.updates = updates});
        QCOMPARE(m.updater->canCheck(), updates);
        // Set by hand, so no feed is asked. The new title appears when the menu is opened next,
        // and the end of the test checks the way back in the same manner.
        m.updater->updateAvailable = available;
        m.open();
        QAction* update = m.controller->desktopMenu().updateItem();
        QCOMPARE(update->text(), updateTitle);
        QCOMPARE(update->isEnabled(), updates);
        const QList<QAction*> section = m.section();
        // Expects the rule that an entry is greyed exactly when choosing it would do nothing. With
        // a connected loader the section is "Qobuz: styles active" and "Remove Patch from Qobuz":
        // the first must be greyed, the last must not, and every other visible entry, "Nothing
        // playing" among them, must be enabled.
        for (QAction* a : m.menu()->actions()) {
            // Hidden entries (the empty detail line) cannot be chosen at all.
            if (a->isSeparator() || a == update || !a->isVisible())
                continue;
            // The one status line here has no action; everything else has one.
            const bool statusLine = section.contains(a) && a != section.last();
            QVERIFY2(a->isEnabled() == !statusLine, qPrintable(a->text()));
        }
        m.close();
        m.updater->updateAvailable = false;
        m.open();
        QCOMPARE(update->text(), QStringLiteral("Check for Updates\u2026"));
    }

    void everyLineIsReachedAndRead()
    {
        Menu m;
        m.patcher->statuses[QStringLiteral("com.qobuz.desktop")] = Patcher::Status::patched();
        m.open();
        QAction* status = m.section().first();
        QVERIFY(status->text().endsWith(QStringLiteral(": styles active")));
        QVERIFY(!status->isEnabled());
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(m.menu());
        // The accessible children are expected in the order of actions(), with separators and
        // hidden entries counted, so an action's index is also its child's index.
        auto entryOf = [&](QAction* a) {
            return menu->child(int(m.menu()->actions().indexOf(a)));
        };
        // Sends the keys to the menu's window and not to the widget, so that they take the path
        // that real key presses take through Qt.
        auto key = [&](Qt::Key k) { QTest::keyClick(m.menu()->windowHandle(), k); };

        // Down from the top passes every line, the greyed status line and the greyed update
        // entry included, and comes round to the top again.
        QStringList reached;
        // Presses Down until the first line comes round again. A list of one has the same first
        // and last element, which is why a size below 2 keeps the loop going. The bound of 40 ends
        // the loop if the top is not reached again, and the checks after it then decide.
        for (int i = 0; i < 40 && (reached.isEmpty() || reached.size() < 2 ||
                                   reached.first() != reached.last());
             ++i) {
            key(Qt::Key_Down);
            QAction* active = m.menu()->activeAction();
            QVERIFY(active);
            reached << active->text();
            // The accessible focus has to move along with the active action; otherwise a screen
            // reader would stay silent while the keys walk through the menu.
            QVERIFY(entryOf(active)->state().focused);
        }
        QVERIFY(reached.contains(status->text()));
        QVERIFY(reached.contains(m.controller->desktopMenu().updateItem()->text()));

        // On the status line: read as a greyed entry with its title, marked where the keys
        // are at 3:1 against the menu, and the keys choose nothing there.
        while (m.menu()->activeAction() != status)
            key(Qt::Key_Down);
        // From here the greyed line is the active one, which the loop before could reach because
        // the walk above has already passed it.
        QAccessibleInterface* line = entryOf(status);
        QCOMPARE(line->text(QAccessible::Name), status->text());
        QVERIFY(line->state().disabled);
        QVERIFY(line->state().focused);
        const QImage picture = m.menu()->grab().toImage();
        const QRect r = m.menu()->actionGeometry(status);
        const QColor ground = MenuAppearance::menuGround(m.menu()->palette());
        double mark = 0;
        // Takes the best contrast found in the middle column of the entry's four topmost pixel
        // rows, so the mark may lie in any of those rows and may be as thin as one pixel.
        for (int y = r.top(); y < r.top() + 4; ++y)
            mark = std::max(mark, MenuAppearance::contrast(picture.pixelColor(r.center().x(), y), ground));
        QVERIFY2(mark >= MenuAppearance::kMarkContrast, qPrintable(QString::number(mark)));
        // Neither key may close the menu or trigger anything on a greyed line; the wait of 100 ms
        // after the loop proves that nothing went to the loader either.
        for (Qt::Key k : {Qt::Key_Return, Qt::Key_Space}) {
            key(k);
            QVERIFY(m.menu()->isVisible());
        }
        QCOMPARE(m.nextLine(100), QByteArray());

        // Settings are check boxes, on or off; Space chooses them as Return does.
        QAction* immersive = m.controller->desktopMenu().immersiveItem();
        QAction* trackInfo = m.controller->desktopMenu().trackInfoItem();
        // A reader has to get the state from the entry itself: the role says that it is a box,
        // "checked" follows the action, and toggling is the one action offered. "Show Qobuz" below
        // is the counterexample, a plain menu item.
        for (QAction* setting : {immersive, trackInfo, m.controller->desktopMenu().themeItem()}) {
            QAccessibleInterface* box = entryOf(setting);
            QCOMPARE(box->role(), QAccessible::CheckBox);
            QCOMPARE(box->text(QAccessible::Name), setting->text());
            QVERIFY(box->state().checkable);
            QCOMPARE(box->state().checked, setting->isChecked());
            QCOMPARE(box->actionInterface()->actionNames(),
                     QStringList{QAccessibleActionInterface::toggleAction()});
        }
        // Off by default, which makes the two changes below readable: Space turns it on, the
        // reader's toggle turns it off again.
        QVERIFY(!immersive->isChecked());
        QCOMPARE(entryOf(m.entry(QStringLiteral("Show Qobuz")))->role(), QAccessible::MenuItem);
        while (m.menu()->activeAction() != immersive)
            key(Qt::Key_Down);
        key(Qt::Key_Space);
        QTRY_VERIFY(!m.menu()->isVisible());
        QVERIFY(m.bridge->opensImmersiveOnPlay());
        m.open();
        // The same QAction lives on across openings, so its accessible entry must now report the
        // new state.
        QVERIFY(entryOf(immersive)->state().checked);
        // A reader's toggle does what a click does.
        entryOf(immersive)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!m.menu()->isVisible());
        QVERIFY(!m.bridge->opensImmersiveOnPlay());
    }

    void eachOpeningRefreshesOnce_data()
    {
        QTest::addColumn<bool>("atTheItem");
        QTest::addRow("at the item") << true;
        // By the keys, or any opening that is not the tray's click.
        QTest::addRow("popped up elsewhere") << false;
    }

    void eachOpeningRefreshesOnce()
    {
        QFETCH(bool, atTheItem);
        Menu m({.loader = false});
        // Two different states in a row show that the tick is read anew at each opening and not
        // kept from the first one.
        for (const auto state :
             {LoginItemService::Status::enabled, LoginItemService::Status::notRegistered}) {
            m.t.loginItems.state = state;
            // Reads made while the controller was built or by the round before must not count
            // towards this opening.
            m.t.loginItems.statusReads = 0;
            // popup() goes past the controller's openMenu, so the refresh must hang on the menu
            // being shown. openMenu in turn must not add a refresh of its own, or the count below
            // would be 2.
            if (atTheItem)
                m.open();
            else
                m.menu()->popup(QPoint(40, 40));
            QTRY_VERIFY(m.menu()->isVisible());
            QCOMPARE(m.t.loginItems.statusReads, 1);
            QCOMPARE(m.controller->desktopMenu().loginItem()->isChecked(),
                     state == LoginItemService::Status::enabled);
            m.close();
        }
    }

    void patchSectionRows_data()
    {
        // The number is an index into the array of statuses in patchSectionRows, so the two have
        // to keep the same order.
        QTest::addColumn<int>(
            "state"); // 0 patched, 1 permission refused, 2 other failure, 3 unpatched
        QTest::addColumn<bool>("install");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addRow("connected") << 0 << true << true << true
                                   << QStringList{QStringLiteral("Qobuz: styles active"),
                                                  QStringLiteral("Remove Patch from Qobuz")}
                                   << QList<bool>{false, true};
        // Differs from the row above in the loader alone: Qobuz runs and its files are patched,
        // yet nothing has connected, so the patch cannot be in effect. This status line has an
        // action, hence it is enabled where the others are greyed.
        QTest::addRow("patched while running")
            << 0 << true << true << false
            << QStringList{QStringLiteral("Qobuz: Restart to Apply"),
                           QStringLiteral("Remove Patch from Qobuz")}
            << QList<bool>{true, true};
        QTest::addRow("patched, not running")
            << 0 << true << false << false
            << QStringList{QStringLiteral("Qobuz: patched"),
                           QStringLiteral("Remove Patch from Qobuz")}
            << QList<bool>{false, true};
        // A refused permission is the one failure with a third row, the way to the system's
        // settings. Other failures show their reason and offer to patch again.
        QTest::addRow("no permission")
            << 1 << true << false << false
            << QStringList{QStringLiteral("Qobuz: ") + permissionReason, openAppManagementTitle,
                           QStringLiteral("Patch Qobuz")}
            << QList<bool>{false, true, true};
        QTest::addRow("other failure") << 2 << true << false << false
                                       << QStringList{QStringLiteral("Qobuz: Can't read app.html"),
                                                      QStringLiteral("Patch Qobuz")}
                                       << QList<bool>{false, true};
        QTest::addRow("unpatched")
            << 3 << true << false << false
            << QStringList{QStringLiteral("Qobuz: not patched"), QStringLiteral("Patch Qobuz")}
            << QList<bool>{false, true};
        // The state plays no part here, as no status is entered without an install. Patching can
        // still be chosen.
        QTest::addRow("no install")
            << 3 << false << false << false
            << QStringList{QStringLiteral("No Qobuz app found"), QStringLiteral("Patch Qobuz")}
            << QList<bool>{false, true};
    }

    void patchSectionRows()
    {
        QFETCH(int, state);
        QFETCH(bool, install);
        QFETCH(bool, running);
        QFETCH(bool, connected);
        QFETCH(QStringList, titles);
        QFETCH(QList<bool>, enabled);
        Menu m({.install = install, .loader = connected});
        const QString id = QStringLiteral("com.qobuz.desktop");
        // Indexed by the "state" column: 0 is patched, 1 the refused permission, 2 another
        // failure, 3 unpatched.
        const Patcher::Status statuses[] = {
            Patcher::Status::patched(), Patcher::Status::failed(permissionReason),
            Patcher::Status::failed(QStringLiteral("Can't read app.html")),
            Patcher::Status::unpatched()};
        // Drops what the patcher found on disk while the Menu was built. Opening the menu draws
        // its rows from this map, so the statuses set here last through all the openings below.
        m.patcher->statuses.clear();
        if (install)
            m.patcher->statuses[id] = statuses[state];
        // Just the fake's table of running programs is filled; no process is started.
        if (running)
            m.t.running.running[id] = {RunningApp{4242, id}};

        // However often the menu opens, one section stands between the separators.
        for (int i = 0; i < 4; ++i) {
            // Rows that were added at each opening without the old ones being removed would pile
            // up here and make the section longer than the expected titles.
            m.open();
            m.close();
        }
        m.open();
        const QList<QAction*> section = m.section();
        QStringList got;
        QList<bool> gotEnabled;
        for (QAction* a : section) {
            got << a->text();
            gotEnabled << a->isEnabled();
        }
        QCOMPARE(got, titles);
        QCOMPARE(gotEnabled, enabled);
        const QList<QAction*> all = m.menu()->actions();
        // Checks the surroundings by distance from the opening separator. With two rows the
        // closing separator is at start + 3 and "Launch at Login" at start + 4; a row placed
        // outside the section would shift them.
        const qsizetype start = all.indexOf(m.controller->desktopMenu().patchSectionStart());
        QVERIFY(all[start]->isSeparator());
        QVERIFY(all[start + section.size() + 1]->isSeparator());
        QCOMPARE(all[start - 1]->text(), QStringLiteral("Reload Qobuz"));
        QCOMPARE(all[start + section.size() + 2]->text(), QStringLiteral("Launch at Login"));
        // Status lines carry a symbol; the commands after them do not.
        QVERIFY(!section.first()->icon().isNull());
        QVERIFY(section.last()->icon().isNull());
    }

    void patchSectionActions()
    {
        Menu m({.loader = false});
        const QString id = QStringLiteral("com.qobuz.desktop");
        const QString page =
            m.patcher->apps.first().url + QStringLiteral("/Contents/Resources/app/app.html");
        // Building the Menu has already patched the install, so the test begins with the patch in
        // place and removes it first.
        QVERIFY(readBytes(page).contains("tarvel-loader"));

        m.open();
        m.section().last()->trigger(); // "Remove Patch from Qobuz"
        QVERIFY(!readBytes(page).contains("tarvel-loader"));
        // Removing the patch by hand also turns automatic patching off, as it would otherwise be
        // put back without being asked for. Patching by hand below turns it on again.
        QVERIFY(!m.patcher->autoPatch);
        // trigger() runs an action without closing the menu, and the rows change at an opening, so
        // the test closes and opens to see the new last row.
        m.close();
        m.open();
        QCOMPARE(m.section().last()->text(), QStringLiteral("Patch Qobuz"));
        m.section().last()->trigger();
        QVERIFY(readBytes(page).contains("tarvel-loader"));
        QVERIFY(m.patcher->autoPatch);
        m.close();

        // Restart to Apply restarts that install: it is asked to quit.
        m.t.running.running[id] = {RunningApp{4242, id}};
        m.open();
        QAction* restart = m.section().first();
        QCOMPARE(restart->text(), QStringLiteral("Qobuz: Restart to Apply"));
        // The row carries the install's identifier as its data. restartApp reads it from the
        // action it is given, which the two stray actions below make use of.
        QCOMPARE(restart->data().toString(), id);
        restart->trigger();
        QCOMPARE(m.t.running.terminated, (QList<RunningApp>{RunningApp{4242, id}}));
        // An item naming an install that has gone, or no text at all, does nothing.
        QAction stray;
        stray.setData(QStringLiteral("com.qobuz.gone"));
        m.controller->desktopMenu().restartApp(&stray);
        stray.setData(42);
        m.controller->desktopMenu().restartApp(&stray);
        QCOMPARE(m.t.running.terminated.size(), 1);
        m.close();

        // Overrides the status found on disk. The settings page is recorded by the fake, so
        // nothing opens on the machine that runs the test.
        m.patcher->statuses[id] = Patcher::Status::failed(permissionReason);
        m.open();
        m.entry(openAppManagementTitle)->trigger();
        QCOMPARE(m.t.urls.opened.size(), 1);
        QCOMPARE(m.t.urls.opened[0].address,
                 QStringLiteral(
                     "x-apple.systempreferences:com.apple.preference.security?Privacy_AppBundles"));
    }

    void actionsSendTheirCommands_data()
    {
        QTest::addColumn<MenuCommand>("action");
        QTest::addColumn<QByteArray>("line");
        QTest::addRow("play/pause") << MenuCommand::togglePlayPause
                                    << command(R"({"command":"togglePlay"})");
        QTest::addRow("next") << MenuCommand::nextTrack << command(R"({"command":"next"})");
        QTest::addRow("previous") << MenuCommand::previousTrack
                                  << command(R"({"command":"previous"})");
        QTest::addRow("reload") << MenuCommand::reloadQobuz << command(R"({"command":"reload"})");
        // The argument is the new value, not the old one: nothing is stored, so the setting is off
        // and the first toggle sends true.
        QTest::addRow("immersive")
            << MenuCommand::toggleOpenImmersiveOnPlay
            << command(R"({"command":"setOpenImmersiveOnPlay","argument":true})");
        // The loader is told to read its styles again, not whether the theme is on; it takes that
        // from config.json.
        QTest::addRow("theme") << MenuCommand::toggleTheme
                               << command(R"({"command":"reloadStyles"})");
    }

    void actionsSendTheirCommands()
    {
        QFETCH(MenuCommand, action);
        QFETCH(QByteArray, line);
        Menu m;
        // Runs the command without opening the menu or touching an entry. The second, empty read
        // then proves that one command gives exactly one line.
        m.controller->run(action);
        QCOMPARE(m.nextLine(), line);
        QCOMPARE(m.nextLine(100), QByteArray());
    }

    void playbackRowSendsToTheActiveApp()
    {
        Menu m;
        // No title: the menu's buttons send all the same.
        PlaybackControlsView& row = m.controller->desktopMenu().playbackControls();
        // The pairs share one type because std::pair's deduction turns each literal into a const
        // char*; as arrays of different lengths they could not stand in one initialiser list.
        for (auto [control, line] :
             {std::pair{PlaybackControlsView::Control::previous, R"({"command":"previous"})"},
              std::pair{PlaybackControlsView::Control::playPause, R"({"command":"togglePlay"})"},
              std::pair{PlaybackControlsView::Control::next, R"({"command":"next"})"}}) {
            // onControl is the callback that the row calls for its buttons, so this is the path of
            // a click without the mouse.
            row.onControl(control);
            QCOMPARE(m.nextLine(), command(line));
        }
    }

    void playPauseWithoutALoaderSendsNothing()
    {
        Menu m({.loader = false});
        // With no connection the commands have nowhere to go. They must be dropped without a crash
        // and without leaving a trace in the settings, whose count of writes is still 0 after the
        // start and both commands.
        m.controller->run(MenuCommand::togglePlayPause);
        m.controller->desktopMenu().playbackControls().onControl(PlaybackControlsView::Control::next);
        QCOMPARE(m.t.settings.writes, 0);
    }

    void toggleThemeWritesConfigBeforeReloading()
    {
        Menu m;
        QCOMPARE(readConfig().value(QStringLiteral("theme")), QJsonValue(true));
        // The toggle has three effects that must agree: the stored setting, config.json and the
        // line to the loader. The line carries no value, so a file that still held the old one
        // would make the loader show the old styles again.
        m.controller->desktopMenu().themeItem()->trigger();
        QCOMPARE(m.t.settings.values.value(QStringLiteral("themeEnabled")), QJsonValue(false));
        // When the loader hears "reloadStyles", the file it then reads is the new one.
        QCOMPARE(m.nextLine(), command(R"({"command":"reloadStyles"})"));
        QCOMPARE(readConfig().value(QStringLiteral("theme")), QJsonValue(false));
        m.controller->desktopMenu().themeItem()->trigger();
        QCOMPARE(m.nextLine(), command(R"({"command":"reloadStyles"})"));
        QCOMPARE(m.t.settings.values.value(QStringLiteral("themeEnabled")), QJsonValue(true));
        QCOMPARE(readConfig().value(QStringLiteral("theme")), QJsonValue(true));
    }

    void pickingAnAccent()
    {
        Menu m;
        AccentPickerView& picker = m.controller->desktopMenu().accentPicker();
        // Called as the picker does for a click on a swatch. The choice has to arrive in three
        // places: the line to the loader, the stored setting and config.json, which the checks
        // below go through in turn.
        picker.onPick(QStringLiteral("#FF3B30"));
        QCOMPARE(m.nextLine(), command(R"({"command":"setAccent","argument":"#FF3B30"})"));
        QCOMPARE(m.t.settings.values.value(QStringLiteral("accent")),
                 QJsonValue(QStringLiteral("#FF3B30")));
        QCOMPARE(readConfig().value(QStringLiteral("accent")),
                 QJsonValue(QStringLiteral("#FF3B30")));
        // The same swatch again still stores, writes and sends.
        picker.onPick(QStringLiteral("#FF3B30"));
        QCOMPARE(m.nextLine(), command(R"({"command":"setAccent","argument":"#FF3B30"})"));
        // The theme's own accent: the key goes, and so does the member.
        picker.onPick(std::nullopt);
        QCOMPARE(m.nextLine(), command(R"({"command":"setAccent"})"));
        QVERIFY(!m.t.settings.values.contains(QStringLiteral("accent")));
        QVERIFY(!readConfig().contains(QStringLiteral("accent")));
    }

    void trackInformationToggle()
    {
        Menu m;
        // Nothing plays yet, so the label is empty although track information is on by default.
        QCOMPARE(m.controller->statusItem().label(), QString());
        m.play(QStringLiteral("Song"), QStringLiteral("Band"));
        // The leading space belongs to the label and sets the text off from the picture beside it.
        QCOMPARE(m.controller->statusItem().label(), QStringLiteral(" Song \u2013 Band"));
        m.controller->desktopMenu().trackInfoItem()->trigger();
        QCOMPARE(m.t.settings.values.value(StatusItemController::showsTrackInfoKey),
                 QJsonValue(false));
        QCOMPARE(m.controller->statusItem().label(), QString());
        // Hiding the track information clears just the text. Whether the play/pause item shows
        // depends on there being a title, not on this setting.
        QVERIFY(m.controller->playButtonItem().isVisible());
        m.controller->desktopMenu().trackInfoItem()->trigger();
        QCOMPARE(m.t.settings.values.value(StatusItemController::showsTrackInfoKey),
                 QJsonValue(true));
        QCOMPARE(m.controller->statusItem().label(), QStringLiteral(" Song \u2013 Band"));
    }

    void launchAtLoginAndShowQobuz()
    {
        Menu m({.loader = false});
        m.controller->desktopMenu().loginItem()->trigger();
        QCOMPARE(m.t.loginItems.calls, QStringList{QStringLiteral("register")});
        // The same entry now does the opposite, because the registration before has changed the
        // fake's state to enabled.
        m.controller->desktopMenu().loginItem()->trigger();
        QCOMPARE(m.t.loginItems.calls,
                 (QStringList{QStringLiteral("register"), QStringLiteral("unregister")}));
        // Awaiting approval counts as off: register again.
        m.t.loginItems.state = LoginItemService::Status::requiresApproval;
        m.controller->run(MenuCommand::toggleLaunchAtLogin);
        QCOMPARE(m.t.loginItems.calls.last(), QStringLiteral("register"));

        // Nothing runs: the first install is opened.
        m.controller->desktopMenu().trackItem()->trigger();
        // The install is named by its location when it has to be started, while a running one is
        // named by its process, as the activation below shows.
        QCOMPARE(m.t.running.opened, QStringList{m.patcher->apps.first().url});
        const QString id = QStringLiteral("com.qobuz.desktop");
        // Two processes of one install: the first one alone is brought forward. "Show Qobuz" and
        // the track line do the same, so the two parts of this test cover both entries.
        m.t.running.running[id] = {RunningApp{7, id}, RunningApp{8, id}};
        m.entry(QStringLiteral("Show Qobuz"))->trigger();
        QCOMPARE(m.t.running.activated, (QList<RunningApp>{RunningApp{7, id}}));
    }

    void showQobuzPrefersTheConnectedInstall()
    {
        TestPlatform* t = nullptr;
        Menu m({.install = true, .loader = false});
        t = &m.t;
        // A beta install named after the loader that connects; the release one runs too.
        makeInstall({t->home.applications(), QStringLiteral("Qobuz Beta"),
                     QStringLiteral("com.qobuz.desktop.beta")});
        // Declared after the Menu and so destroyed before it, which leaves the bridge alive when
        // this connection ends.
        Peer beta(SupportFiles::socketsDirectory() + QStringLiteral("/Qobuz Beta.sock"));
        m.patcher->refresh();
        m.bridge->scanSockets();
        QTRY_COMPARE(m.bridge->connectionNames(), QStringList{QStringLiteral("Qobuz Beta")});
        const QString release = QStringLiteral("com.qobuz.desktop");
        const QString betaID = QStringLiteral("com.qobuz.desktop.beta");
        t->running.running[release] = {RunningApp{1, release}};
        t->running.running[betaID] = {RunningApp{2, betaID}};
        // Both installs run, and the release is the one that was there from the start. The
        // connection's name decides, so process 2 is brought forward and process 1 is not.
        m.controller->run(MenuCommand::showQobuz);
        QCOMPARE(t->running.activated, (QList<RunningApp>{RunningApp{2, betaID}}));
    }

    void colourPanel()
    {
        Menu m;
        m.t.settings.values.insert(QStringLiteral("accent"), QStringLiteral("#ff3b30"));
        // The count is taken after the setting was put in by hand, so it measures just what
        // opening the panel writes.
        const int writes = m.t.settings.writes;
        m.open();
        m.controller->desktopMenu().accentPicker().onCustom();
        QColorDialog* panel = m.controller->desktopMenu().colourPanel();
        QVERIFY(panel);
        QVERIFY(!m.menu()->isVisible());
        QVERIFY(panel->isVisible());
        // The panel stays open beside the rest of the program, so it must not block it.
        QVERIFY(!panel->isModal());
        // An accent is stored as six hexadecimal digits, which have no room for transparency.
        // Without OK and Cancel there is also no later moment to confirm, so a change of colour
        // counts as the choice itself.
        QVERIFY(!panel->testOption(QColorDialog::ShowAlphaChannel));
        QVERIFY(panel->testOption(QColorDialog::NoButtons));
        QCOMPARE(panel->currentColor(), QColor(0xFF, 0x3B, 0x30));
        // Presetting is not a choice: the lower-case code stays, nothing is sent.
        QCOMPARE(m.t.settings.writes, writes);
        QCOMPARE(m.nextLine(100), QByteArray());

        // The same colour reported by the panel: the upper-case code is stored once.
        panel->setCurrentColor(QColor(0x00, 0x80, 0xFF));
        QCOMPARE(m.nextLine(), command(R"({"command":"setAccent","argument":"#0080FF"})"));
        QCOMPARE(m.t.settings.values.value(QStringLiteral("accent")),
                 QJsonValue(QStringLiteral("#0080FF")));
        QCOMPARE(readConfig().value(QStringLiteral("accent")),
                 QJsonValue(QStringLiteral("#0080FF")));
        // The colour is already the stored one, so nothing is sent. This differs from a click on a
        // swatch, where picking the same accent again does send, see pickingAnAccent.
        m.controller->colourPanelChanged(QColor(0x00, 0x80, 0xFF));
        QCOMPARE(m.nextLine(100), QByteArray());
        m.controller->colourPanelChanged(QColor(0xFF, 0x3B, 0x30));
        QCOMPARE(m.nextLine(), command(R"({"command":"setAccent","argument":"#FF3B30"})"));
        panel->hide();

        // A stored text that is no colour leaves the panel's colour as it was.
        m.t.settings.values.insert(QStringLiteral("accent"), QStringLiteral("red"));
        // QColor itself would accept "red" as a name, but an accent has to be a hexadecimal code,
        // so the panel keeps the #0080FF it had before.
        m.controller->run(MenuCommand::openColourPanel);
        QCOMPARE(panel->currentColor(), QColor(0x00, 0x80, 0xFF));
        panel->hide();
    }

    void trackDisplay_data()
    {
        // The same track is shown in four places with rules of their own: the tray label, the
        // tooltip, and the menu's first and detail lines. Each row states all four.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("detail"); // empty: hidden
        QTest::addRow("song by band") << "Song"
                                      << "Band"
                                      << ""
                                      << " Song \u2013 Band"
                                      << "Song\nBand"
                                      << "Song"
                                      << "Band";
        // Without an artist the label drops the dash and the detail line holds the album alone,
        // but the tooltip keeps its line break and ends in an empty second line.
        QTest::addRow("no artist") << "Song"
                                   << ""
                                   << "Album"
                                   << " Song"
                                   << "Song\n"
                                   << "Song"
                                   << "Album";
        // Ampersands are doubled in the menu's texts alone, where a single one would be taken as a
        // mnemonic. The label and the tooltip show them as they came.
        QTest::addRow("ampersands") << "Rock & Roll"
                                    << "A & B"
                                    << ""
                                    << " Rock & Roll \u2013 A & B"
                                    << "Rock & Roll\nA & B"
                                    << "Rock && Roll"
                                    << "A && B";
        // A tab or line feed in a tag becomes a space, so foreign text cannot break the label into
        // lines or add lines to the tooltip. The one line feed left in the tooltip is the
        // program's own.
        QTest::addRow("tab and line feed") << "Song\tOne\n[x]"
                                           << "Band\nB"
                                           << "Live\tTake"
                                           << " Song One [x] \u2013 Band B"
                                           << "Song One [x]\nBand B"
                                           << "Song One [x]"
                                           << "Band B \u2014 Live Take";
        // 40 letters are cut to 31 and an ellipsis, 32 characters after the leading space, and the
        // artist falls away with the rest. The tooltip and the menu keep the whole title.
        QTest::addRow("long title") << QString(40, u'x') << "Band"
                                    << "" << u' ' + QString(31, u'x') + u'\u2026'
                                    << QString(40, u'x') + u"\nBand" << QString(40, u'x') << "Band";
        QTest::addRow("nothing playing") << ""
                                         << ""
                                         << ""
                                         << ""
                                         << "Qobuz"
                                         << "Nothing playing"
                                         << "";
        // The title decides whether something counts as playing, while the detail line goes by
        // artist and album alone. So an album without a title is still shown below "Nothing
        // playing".
        QTest::addRow("no title, an album") << ""
                                            << ""
                                            << "Album"
                                            << ""
                                            << "Qobuz"
                                            << "Nothing playing"
                                            << "Album";
    }

    void trackDisplay()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(QString, label);
        QFETCH(QString, tooltip);
        QFETCH(QString, first);
        QFETCH(QString, detail);
        Menu m;
        // Written directly because play() waits for exactly the title it sent, and some rows hold
        // characters that are replaced on the way. A fresh Menu is not playing, so isPlaying
        // turning true shows that the line has arrived.
        m.peer->write(nowPlayingLine(title, artist, album, true));
        QTRY_VERIFY(m.bridge->nowPlaying().isPlaying);
        StatusItemController& c = *m.controller;
        QCOMPARE(c.statusItem().label(), label);
        QCOMPARE(c.statusItem().toolTip(), tooltip);
        QCOMPARE(c.desktopMenu().trackItem()->text(), first);
        QCOMPARE(c.desktopMenu().detailItem()->text(), detail);
        // isVisible on a QAction is its own flag, so this holds without opening the menu.
        QCOMPARE(c.desktopMenu().detailItem()->isVisible(), !detail.isEmpty());
        QCOMPARE(c.playButtonItem().isVisible(), !title.isEmpty());
        QCOMPARE(c.desktopMenu().playbackControls().isPlaying(), true);
        // No cover: the "MenuBar" image in the tray, no image in the menu.
        QVERIFY(!c.statusItem().image().isNull());
        QVERIFY(c.desktopMenu().trackItem()->icon().isNull());
    }

    void covers()
    {
        Menu m;
        FakeImageDownloader& downloads = m.t.downloader;
        // The picture for "no cover", kept to recognise the fallback later on.
        const QImage menuBar = m.controller->statusItem().image();
        const QString a = QStringLiteral("https://covers.example/a.jpg");
        const QString b = QStringLiteral("https://covers.example/b.jpg");
        m.play(QStringLiteral("A"), QStringLiteral("Band"), {}, true, a);
        QCOMPARE(downloads.inFlight(), QStringList{a});
        QCOMPARE(m.controller->statusItem().image(), menuBar); // while it loads
        // The cover is asked for at the menu's size: 40 points at two pixels each.
        CoverRequest menuSize;
        menuSize.imageSide = 80;
        QCOMPARE(downloads.downloads[0]->request, menuSize);

        // B before A's cover came: A is cancelled; a late A goes to the cache only.
        m.play(QStringLiteral("B"), QStringLiteral("Band"), {}, true, b);
        // Downloads are numbered in the order they were asked for: 0 is A, 1 is B. The numbers
        // stay valid after a cancellation, as the late completion of 0 below uses.
        QCOMPARE(downloads.inFlight(), QStringList{b});
        QVERIFY(downloads.downloads[0]->cancelled);
        downloads.downloads[0]->completion(Cover{sampleImage(64, 64), std::nullopt});
        QCOMPARE(m.controller->statusItem().image(), menuBar);
        QVERIFY(m.controller->artworkCache().contains(CoverAddress(a)));

        QImage red(64, 64, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(downloads.complete(1, red));
        // The tray's picture is made for its own size of 36 pixels, while the menu's icon below is
        // checked at 40 points with two pixels each, so 80 by 80. Both come from the one download.
        const QImage tray = m.controller->statusItem().image();
        QCOMPARE(tray.size(), QSize(36, 36));
        // Rounded corners, the cover inside.
        QVERIFY(isTransparent(tray, 0, 0));
        QCOMPARE(QColor(tray.pixel(18, 18)), QColor(Qt::red));
        QVERIFY(!m.controller->desktopMenu().trackItem()->icon().isNull());
        QCOMPARE(m.controller->desktopMenu().trackItem()->icon().pixmap(QSize(40, 40), 2.0).size(),
                 QSize(80, 80));

        // Back to A: shown at once from the cache, no download.
        m.play(QStringLiteral("A"), QStringLiteral("Band"), {}, true, a);
        QCOMPARE(downloads.downloads.size(), std::size_t(2));
        QVERIFY(m.controller->statusItem().image() != menuBar);

        // Hidden track information: the tray shows the "MenuBar" image, the menu the cover.
        m.controller->run(MenuCommand::toggleTrackInfo);
        // The setting covers the tray alone. Turning it on again brings the cover back from the
        // cache, which the unchanged count of two downloads proves.
        QCOMPARE(m.controller->statusItem().image(), menuBar);
        QVERIFY(!m.controller->desktopMenu().trackItem()->icon().isNull());
        m.controller->run(MenuCommand::toggleTrackInfo);
        QVERIFY(m.controller->statusItem().image() != menuBar);
        QCOMPARE(downloads.downloads.size(), std::size_t(2));

        // No cover address: the fallback, and no image in the menu.
        m.play(QStringLiteral("C"), QStringLiteral("Band"));
        QCOMPARE(m.controller->statusItem().image(), menuBar);
        QVERIFY(m.controller->desktopMenu().trackItem()->icon().isNull());
    }

    // Texts that QUrl reads as one address are two covers.
    void cachedCoversMatchTheirAddressByText()
    {
        Menu m;
        const QImage menuBar = m.controller->statusItem().image();
        const QString a = QStringLiteral("https://covers.example/a.jpg");
        m.play(QStringLiteral("A"), QStringLiteral("Band"), {}, true, a);
        QVERIFY(m.t.downloader.complete(0, sampleImage(64, 64)));
        QVERIFY(m.controller->statusItem().image() != menuBar);
        // Scheme and host compare without regard to case in a QUrl, which would make this the
        // address above and serve the cached cover. The text differs, so a second download has to
        // start and the old cover must not be shown meanwhile.
        m.play(QStringLiteral("A"), QStringLiteral("Band"), {}, true,
               QStringLiteral("HTTPS://Covers.EXAMPLE/a.jpg"));
        QCOMPARE(m.t.downloader.downloads.size(), std::size_t(2));
        QCOMPARE(m.controller->statusItem().image(), menuBar); // while its own cover loads
    }

    void coverThatFailsIsTriedAgain()
    {
        Menu m;
        const QString a = QStringLiteral("https://covers.example/a.jpg");
        // The title changes from "A" to "A2" with the next call because play() needs something to
        // wait for; the cover's address stays the same.
        m.play(QStringLiteral("A"), QStringLiteral("Band"), {}, true, a);
        // A failed download never completes; the next update of the same address tries again.
        m.play(QStringLiteral("A2"), QStringLiteral("Band"), {}, true, a);
        QCOMPARE(m.t.downloader.downloads.size(), std::size_t(2));
        QVERIFY(!m.controller->artworkCache().contains(CoverAddress(a)));
    }

    void artworkCacheDropsTheLeastRecentlyUsed()
    {
        const QImage cover = sampleImage(100, 100); // 40,000 bytes as RGB32
        // Measured from a converted copy so that the capacity fits whatever a row of pixels really
        // takes: 100 by 100 pixels at 4 bytes are 40,000, and three of them are 120,000.
        const qsizetype each = QImage(cover).convertToFormat(QImage::Format_RGB32).sizeInBytes();
        ArtworkCache cache(each * 3);
        auto url = [](int n) {
            return CoverAddress(QStringLiteral("https://c.example/%1.jpg").arg(n));
        };
        for (int n = 1; n <= 3; ++n)
            cache.insert(url(n), cover.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(cache.count(), 3);
        QVERIFY(cache.find(url(1))); // 1 is now the most recent
        // The fourth cover would bring the total to 160,000 bytes against a capacity of 120,000.
        // After the lookup above the order from oldest to newest use is 2, 3, 1, so dropping
        // number 2 is enough.
        cache.insert(url(4), cover.convertToFormat(QImage::Format_RGB32));
        QVERIFY(cache.contains(url(1)));
        QVERIFY(!cache.contains(url(2)));
        QVERIFY(cache.contains(url(3)));
        QVERIFY(cache.bytes() <= cache.capacity());
        // Replacing keeps one entry per address.
        cache.insert(url(4), cover.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(cache.count(), 3);

        // Big covers are kept at menu size.
        ArtworkCache big;
        // The sides are halved in the same proportion: 3000 by 1500 is two to one, so the longer
        // side becomes maxSide and the shorter one half of it.
        big.insert(url(9), QImage(3000, 1500, QImage::Format_RGB32));
        QCOMPARE(big.find(url(9))->size(), QSize(ArtworkCache::maxSide, ArtworkCache::maxSide / 2));
    }

    void trackLineFont()
    {
        QFont font;
        font.setPointSize(13);
        // Changes the weight and keeps the other attributes, so the track line stays as large as
        // the lines around it.
        const QFont semibold = DesktopMenu::fontWithWeight(font, QFont::DemiBold);
        QCOMPARE(semibold.weight(), QFont::DemiBold);
        QCOMPARE(semibold.pointSize(), 13);
    }

    // Panels draw the items' pictures as they are, scaled to their size, on light and on
    // dark grounds (LXQt, waybar): the picture must stand out on both. So must the playback
    // entries' pictures in the exported menu, in light and dark menus (LXQt draws a theme's
    // symbolic icon black in its dark menu).
    void itemPicturesReadOnLightAndDarkPanels()
    {
        Menu m;
        // Taken before anything plays, while the track item shows its fallback. The two pictures
        // that follow come from the other item, which shows what a click would do: "play" while
        // paused, "pause" while playing.
        QList<std::pair<QString, QImage>> pictures{
            {QStringLiteral("idle note"), m.controller->statusItem().image()}};
        m.play(QStringLiteral("Song"), QStringLiteral("Band"), {}, false);
        pictures.append({QStringLiteral("play"), m.controller->playButtonItem().image()});
        m.play(QStringLiteral("Song"), QStringLiteral("Band"), {}, true);
        pictures.append({QStringLiteral("pause"), m.controller->playButtonItem().image()});
        for (const TrayMenuEntry& entry : m.controller->statusItem().exportMenu().entries()) {
            // The track's entry is left out because its icon would be a cover, which cannot be
            // held to a contrast; entries without picture data have nothing to check.
            if (entry.key == MenuModel::trackKey || entry.iconData.isEmpty())
                continue;
            // An entry that also named a theme icon would leave the choice to the host, which
            // might draw the icon black on a dark menu.
            QVERIFY2(entry.iconName.isEmpty(), qPrintable(entry.label));
            pictures.append({QStringLiteral("menu entry ") + entry.label,
                             QImage::fromData(entry.iconData, "PNG")});
        }
        QCOMPARE(pictures.size(), 6); // Previous Track, Pause, Next Track
        // Relative luminance as the WCAG contrast formula uses it: each sRGB channel is first made
        // linear, then weighted by how bright it looks. It runs from 0 for black to 1 for white.
        auto luminance = [](QRgb c) {
            auto channel = [](int v) {
                const double x = v / 255.0;
                return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) +
                   0.0722 * channel(qBlue(c));
        };
        for (const auto& [name, picture] : pictures) {
            QVERIFY2(!picture.isNull(), qPrintable(name));
            // Light and dark panels of the desktops' default themes.
            for (const int panel : {255, 246, 242, 49, 30, 0}) {
                for (const int side : {16, 22, 26}) {
                    QImage shown(side, side, QImage::Format_RGB32);
                    shown.fill(qRgb(panel, panel, panel));
                    {
                        // The painter has a scope of its own so that it has finished drawing
                        // before the pixels are read.
                        QPainter p(&shown);
                        p.setRenderHint(QPainter::SmoothPixmapTransform);
                        QImage scaled = picture;
                        // A picture meant for dense screens carries a pixel ratio of its own.
                        // Setting it to 1 makes its real pixels fill the square, as on a panel
                        // that ignores the ratio.
                        scaled.setDevicePixelRatio(1);
                        p.drawImage(QRect(0, 0, side, side), scaled);
                    }
                    const double ground = luminance(qRgb(panel, panel, panel));
                    // Counts the pixels with at least 3:1 against the plain ground. On black that
                    // means a luminance of 0.10 or more, on white 0.30 or less, so a purely light
                    // or purely dark symbol fails on one of them. The least count is an eighth of
                    // the square: 32 of 256 pixels at side 16, 84 of 676 at side 26.
                    int legible = 0;
                    for (int y = 0; y < side; ++y) {
                        for (int x = 0; x < side; ++x) {
                            const double l = luminance(shown.pixel(x, y));
                            const double ratio =
                                (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05);
                            legible += ratio >= 3.0;
                        }
                    }
                    // At least an outline's worth of the picture, not a stray pixel.
                    QVERIFY2(legible >= side * side / 8,
                             qPrintable(QStringLiteral("%1 on %2 at %3 px: %4 pixels at 3:1")
                                            .arg(name)
                                            .arg(panel)
                                            .arg(side)
                                            .arg(legible)));
                }
            }
        }
    }

    // The playback entries' pictures side by side in a host's menu, at the 16 px hosts draw
    // them: the light symbols of one height (the two-triangle ones once came out 6 px tall
    // beside a 12 px play symbol), none of them cramped.
    void playbackEntrySymbolsAreOfOneSize()
    {
        Menu m;
        // Paused, so the middle entry is labelled "Play", the name under which its height is
        // looked up below.
        m.play(QStringLiteral("Song"), QStringLiteral("Band"), {}, false);
        // A QMap keeps its keys sorted, which is why the labels are expected in alphabetical order
        // below and not in the menu's order.
        QMap<QString, QRect> ink;
        for (const TrayMenuEntry& entry : m.controller->statusItem().exportMenu().entries()) {
            if (entry.key == MenuModel::trackKey || entry.iconData.isEmpty())
                continue;
            QImage picture = QImage::fromData(entry.iconData, "PNG");
            // Scaling keeps the proportions, so only a square picture fills the 16 by 16 pixels.
            // Any other shape would come out smaller and spoil the comparison of heights.
            QVERIFY2(picture.width() == picture.height(), qPrintable(entry.label));
            picture.setDevicePixelRatio(1);
            const QImage shown =
                picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32);
            QRect box;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    const QRgb c = shown.pixel(x, y);
                    // Counts solid, light pixels alone, so soft edges and any dark surround do not
                    // enlarge the measured symbol. The box grows to enclose each such pixel; if
                    // there were none it would stay empty and fail the minimum size below.
                    if (qAlpha(c) > 128 && qGray(c) > 160)
                        box |= QRect(x, y, 1, 1);
                }
            }
            ink.insert(entry.label, box);
        }
        QCOMPARE(ink.keys(), (QStringList{QStringLiteral("Next Track"), QStringLiteral("Play"),
                                          QStringLiteral("Previous Track")}));
        const int play = ink.value(QStringLiteral("Play")).height();
        // Besides a least size of 8 by 9 pixels the heights must lie within 2 pixels of the play
        // symbol's. With a play symbol 12 pixels tall, 10 to 14 pass and 6 does not.
        for (auto it = ink.cbegin(); it != ink.cend(); ++it) {
            const QString what = it.key() + QStringLiteral(": %1x%2 px, play %3 px tall")
                                                .arg(it->width())
                                                .arg(it->height())
                                                .arg(play);
            QVERIFY2(it->height() >= 9 && it->width() >= 8, qPrintable(what));
            QVERIFY2(std::abs(it->height() - play) <= 2, qPrintable(what));
        }
    }

    void menuWaitsForAnOpenAlert()
    {
        Menu m({.loader = false});
        // Starts as true so that the test also fails if the callback is not run at all.
        bool openedDuringAlert = true;
        m.t.alerts.onShow = [&](const Alert&) {
            m.controller->openMenu(QPoint(30, 30));
            // Gives a menu that was merely delayed by the event loop the chance to appear while
            // the alert is still up.
            QCoreApplication::processEvents();
            openedDuringAlert = m.menu()->isVisible();
        };
        m.t.alerts.runModal(Alert{QStringLiteral("Hello"), {}, Alert::Style::informational, {}});
        QVERIFY(!openedDuringAlert);
        m.controller->openMenu(QPoint(30, 30));
        QTRY_VERIFY(m.menu()->isVisible());
        QCOMPARE(m.menu()->pos(), QPoint(30, 30));
        m.close();
        // A tray that reports no position: the menu opens at the pointer.
        QCursor::setPos(QPoint(120, 90));
        // QPoint() is the same value as QPoint(0, 0), so a tray that reports the origin is treated
        // like one that reports nothing.
        m.controller->openMenu(QPoint());
        QTRY_VERIFY(m.menu()->isVisible());
        QCOMPARE(m.menu()->pos(), QCursor::pos());
    }
};

/// Clicks `item` as the tray on `host` does and waits until the click has reached Tarvel:
/// the item's bus thread answers as it passes the click on, so the reply can come first.
void activateFromTray(QDBusConnection& host, StatusItem& item, QPoint at)
{
    // Made before the call, so the signal cannot slip by between the reply and the wait.
    QSignalSpy clicked(&item, &StatusItem::activated);
    QDBusMessage message = QDBusMessage::createMethodCall(item.serviceName(), itemPath,
                                                          itemInterface, QStringLiteral("Activate"));
    message.setArguments({at.x(), at.y()});
    // Blocks for the reply but keeps this process's events running, since the caller and the item
    // under test live in the same program. After 5 seconds the call gives up and the wait below
    // fails.
    host.call(message, QDBus::BlockWithGui, 5000);
    QTRY_COMPARE(clicked.size(), 1);
}

/// The tray items as a tray host sees them on the session bus.
class StatusItemsOnTheBusTest : public QObject
{
    Q_OBJECT

    QDBusConnection host =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host"));

    // Goes out on the connection named "tray-host", separate from the item's own, as a tray in
    // another process would call. An error comes back as a reply too, so a caller that cares has
    // to look at its type.
    QDBusMessage call(const QString& service, const QString& interface, const QString& method,
                      const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, itemPath, interface, method);
        message.setArguments(args);
        return host.call(message, QDBus::BlockWithGui, 5000);
    }
    void activate(StatusItem& item, QPoint at) { activateFromTray(host, item, at); }
    // A failed call gives an empty map, so a missing property and a missing service look alike
    // here; the tests use published() where that difference matters.
    QVariantMap properties(const QString& service)
    {
        const QDBusMessage reply = call(service, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("GetAll"), {itemInterface});
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    }
    // An item is on the bus as long as somebody owns its service name. Hiding the item gives up
    // the name, which is what the checks on the play/pause item look for.
    bool published(const QString& service)
    {
        return host.interface()->isServiceRegistered(service);
    }
    QString stringProperty(const QString& service, const char* name)
    {
        return properties(service).value(QString::fromLatin1(name)).toString();
    }
    QString toolTipTitle(const QString& service)
    {
        // The tooltip is one structure of icon name, list of pictures, title and text. A
        // QDBusArgument can just be read front to back, so the pictures have to be read and
        // dropped to reach the title, and each begin needs its matching end.
        const QDBusArgument tip =
            qvariant_cast<QDBusArgument>(properties(service).value(QStringLiteral("ToolTip")));
        QString iconName, title, text;
        tip.beginStructure();
        tip >> iconName;
        tip.beginArray();
        while (!tip.atEnd()) {
            tip.beginStructure();
            int w, h;
            QByteArray bytes;
            tip >> w >> h >> bytes;
            tip.endStructure();
        }
        tip.endArray();
        tip >> title >> text;
        tip.endStructure();
        return title;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping here skips the whole class. On an ordinary session bus the fake tray would
        // compete with the desktop's own for its name.
        if (!qEnvironmentVariableIsSet("TARVEL_TEST_PRIVATE_BUS"))
            QSKIP("Needs a private session bus: run through ctest (dbus-run-session)");
        QVERIFY(host.isConnected());
    }

    void itemsAsTheTraySeesThem()
    {
        // Made before the Menu, so that the items find a tray as they start.
        FakeStatusNotifierWatcher tray(host);
        QVERIFY(tray.registered());
        Menu m;
        StatusItem& playPause = m.controller->playButtonItem();
        StatusItem& track = m.controller->statusItem();
        QTRY_VERIFY(tray.registrations.contains(track.serviceName()));
        // Made first, so numbered first (by number: the count runs past 9 over the tests).
        auto number = [](const StatusItem& item) {
            return item.serviceName().section(u'-', -1).toInt();
        };
        QVERIFY(number(playPause) < number(track));
        QCOMPARE(properties(track.serviceName()).value(QStringLiteral("Id")).toString(),
                 QStringLiteral("Tarvel.track"));
        // Nothing plays: the play/pause item is off the bus and never went to the tray.
        QVERIFY(!published(playPause.serviceName()));
        QVERIFY(!tray.registrations.contains(playPause.serviceName()));
        QCOMPARE(tray.registrations, QStringList{track.serviceName()});

        m.play(QStringLiteral("Song"), QStringLiteral("Band"), {}, false);
        // Checked at once, without a retry: by the time play() returns the item has taken its
        // name. Registering with the tray takes another round over the bus, hence the wait for
        // that.
        QVERIFY(published(playPause.serviceName()));
        // Shown again, it registers with the tray again.
        QTRY_VERIFY(tray.registrations.contains(playPause.serviceName()));
        const QVariantMap props = properties(track.serviceName());
        QCOMPARE(props.value(QStringLiteral("XAyatanaLabel")).toString(),
                 QStringLiteral(" Song \u2013 Band"));
        // Read here in full instead of through toolTipTitle because the second line, the artist,
        // is checked as well.
        const QDBusArgument tip =
            qvariant_cast<QDBusArgument>(props.value(QStringLiteral("ToolTip")));
        QString iconName, title, text;
        tip.beginStructure();
        tip >> iconName;
        tip.beginArray(); // the tooltip's own pixmaps
        while (!tip.atEnd()) {
            tip.beginStructure();
            int w, h;
            QByteArray bytes;
            tip >> w >> h >> bytes;
            tip.endStructure();
        }
        tip.endArray();
        tip >> title >> text;
        tip.endStructure();
        QCOMPARE(title, QStringLiteral("Song"));
        QCOMPARE(text, QStringLiteral("Band"));
        QVERIFY(props.contains(QStringLiteral("IconPixmap")));
        QVERIFY(!track.image().isNull());

        const QVariantMap button = properties(playPause.serviceName());
        QCOMPARE(button.value(QStringLiteral("Id")).toString(), QStringLiteral("Tarvel.playPause"));
        // Only the drawn symbol, which reads on any panel (a theme's symbolic icon is black
        // on dark panels that do not recolour it), and its spoken text as description,
        // title and tooltip. No menu: hosts would open it on a click instead of playing.
        QCOMPARE(stringProperty(playPause.serviceName(), "IconName"), QString());
        // (This tray is neither GNOME's nor Plasma's: no `Menu` property, so that a right
        // click asks Tarvel.)
        QVERIFY(!button.contains(QStringLiteral("Menu")));
        QCOMPARE(button.value(QStringLiteral("ItemIsMenu")).toBool(), false);
        QCOMPARE(stringProperty(playPause.serviceName(), "IconAccessibleDesc"),
                 QStringLiteral("Play"));
        QCOMPARE(stringProperty(playPause.serviceName(), "Title"), QStringLiteral("Play"));
        QCOMPARE(toolTipTitle(playPause.serviceName()), QStringLiteral("Play"));
        QVERIFY(!playPause.image().isNull());
        // Kept for comparison: the two states must differ in the picture itself, not just in the
        // spoken text.
        const QImage paused = playPause.image();
        m.play(QStringLiteral("Song"), QStringLiteral("Band"), {}, true);
        QVERIFY(playPause.image() != paused); // pause.fill now
        QCOMPARE(stringProperty(playPause.serviceName(), "IconAccessibleDesc"),
                 QStringLiteral("Pause"));
        QCOMPARE(stringProperty(playPause.serviceName(), "Title"), QStringLiteral("Pause"));
        QCOMPARE(toolTipTitle(playPause.serviceName()), QStringLiteral("Pause"));
        // No cover: the track item shows the fallback picture, described as the app.
        QCOMPARE(stringProperty(track.serviceName(), "IconAccessibleDesc"),
                 QStringLiteral("Qobuz"));
        // On X11 Tarvel opens its own menu on a click; the panel's is for a right click.
        QCOMPARE(properties(track.serviceName()).value(QStringLiteral("ItemIsMenu")).toBool(),
                 false);
        QCOMPARE(qvariant_cast<QDBusObjectPath>(
                     properties(track.serviceName()).value(QStringLiteral("Menu")))
                     .path(),
                 QStringLiteral("/MenuBar"));

        // A click on the play/pause item reaches the loader as "togglePlay".
        const QDBusMessage reply =
            call(playPause.serviceName(), itemInterface, QStringLiteral("Activate"), {0, 0});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(m.nextLine(), command(R"({"command":"togglePlay"})"));
        // Middle clicks play or pause, on either item and by either method; the wheel
        // changes track by the sign of its delta, whatever scale the host uses.
        struct Call
        {
            const StatusItem* item;
            const char* method;
            QVariantList args;
            const char* line;
        };
        // The sign alone counts: 120 and 1 both mean one step to the next track, -2 and -120 one
        // step back, and the direction of the wheel makes no difference. The X11-style method
        // passes a time stamp instead of a position.
        const QList<Call> calls{
            {&playPause, "SecondaryActivate", {0, 0}, R"({"command":"togglePlay"})"},
            {&track, "SecondaryActivate", {10, 10}, R"({"command":"togglePlay"})"},
            {&track,
             "XAyatanaSecondaryActivate",
             {QVariant::fromValue(uint(7))},
             R"({"command":"togglePlay"})"},
            {&playPause, "Scroll", {120, QStringLiteral("vertical")}, R"({"command":"next"})"},
            {&track, "Scroll", {1, QStringLiteral("vertical")}, R"({"command":"next"})"},
            {&track, "Scroll", {-2, QStringLiteral("vertical")}, R"({"command":"previous"})"},
            {&playPause,
             "Scroll",
             {-120, QStringLiteral("horizontal")},
             R"({"command":"previous"})"},
        };
        for (const Call& c : calls) {
            call(c.item->serviceName(), itemInterface, QString::fromLatin1(c.method), c.args);
            // Reading the line after each call ties it to that call; collected at the end, a
            // missing and a doubled line could cancel out.
            QCOMPARE(m.nextLine(), command(c.line));
        }
        // A delta of zero has no sign, so it changes nothing.
        call(track.serviceName(), itemInterface, QStringLiteral("Scroll"),
             {0, QStringLiteral("vertical")});
        QCOMPARE(m.nextLine(100), QByteArray());

        // A click on the track item opens the menu where the tray says; a second one closes it.
        activate(track, {60, 50});
        QTRY_VERIFY(m.menu()->isVisible());
        QCOMPARE(m.menu()->pos(), QPoint(60, 50));
        activate(track, {60, 50});
        QTRY_VERIFY(!m.menu()->isVisible());
        // The click outside that closes the menu reaches the tray too: it stays closed.
        activate(track, {60, 50});
        QTRY_VERIFY(m.menu()->isVisible());
        // The point lies outside the menu, but an open popup receives the click all the same and
        // closes on it.
        QTest::mouseClick(m.menu(), Qt::LeftButton, {}, QPoint(-20, -20));
        QTRY_VERIFY(!m.menu()->isVisible());
        activate(track, {60, 50});
        // Can be checked at once, because activate() returns after the click has reached the item.
        // The click is ignored because the test clock has not moved since the menu closed; a
        // second later the same click opens it.
        QVERIFY(!m.menu()->isVisible());
        // A later click opens it again.
        m.t.clock.advance(std::chrono::seconds(1));
        activate(track, {60, 50});
        QTRY_VERIFY(m.menu()->isVisible());
        m.close();

        // A tray that goes and comes back hears from both items again.
        tray.registrations.clear();
        {
            FakeStatusNotifierWatcher gone(host);
        }
        FakeStatusNotifierWatcher back(host);
        QVERIFY(back.registered());
        // Compared as sets, since the order in which the two items register again is not fixed and
        // a repeated registration does no harm.
        QTRY_COMPARE(QSet<QString>(back.registrations.begin(), back.registrations.end()),
                     (QSet<QString>{playPause.serviceName(), track.serviceName()}));

        // The loader goes: nothing plays, the play/pause item leaves the bus.
        m.peer->close();
        // Each of these effects follows from the closed socket through the event loop, so they are
        // waited for one after the other. The track item stays on the bus and just loses its
        // label.
        QTRY_VERIFY(m.bridge->nowPlaying().isEmpty());
        QTRY_VERIFY(!published(playPause.serviceName()));
        QCOMPARE(properties(track.serviceName()).value(QStringLiteral("XAyatanaLabel")).toString(),
                 QString());
    }
};

/// The exported menu, as panels that draw it themselves read and click it.
class ExportedMenuTest : public QObject
{
    Q_OBJECT

    QDBusConnection host =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("menu-host"));

    static MenuNode exported(const Menu& m, QDBusConnection bus)
    {
        // Does what a panel does before it draws: announces the opening, which lets the program
        // refresh its entries, and then reads the tree. The reader is new at each call, so nothing
        // from an earlier read is reused.
        DBusMenuReader reader(bus, m.controller->statusItem().serviceName());
        reader.aboutToShow();
        return reader.layout().second;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The exported menu is reached over the session bus too, so without a private one the
        // whole class is skipped.
        if (!qEnvironmentVariableIsSet("TARVEL_TEST_PRIVATE_BUS"))
            QSKIP("Needs a private session bus: run through ctest (dbus-run-session)");
        QVERIFY(host.isConnected());
    }

    void layoutMatchesTheMenu_data()
    {
        QTest::addColumn<int>("state"); // 0 nothing, 1 playing, 2 no permission, 3 restart
        QTest::addColumn<QString>("first");
        QTest::addRow("nothing playing") << 0 << QStringLiteral("Nothing playing");
        // Underscores mark mnemonics in exported labels as ampersands do in Qt's. The title with
        // one and the artist "Band & Co" check that both come through unchanged.
        QTest::addRow("playing, theme off") << 1 << QStringLiteral("Song_1");
        QTest::addRow("no permission") << 2 << QStringLiteral("Nothing playing");
        QTest::addRow("restart to apply") << 3 << QStringLiteral("Nothing playing");
    }

    void layoutMatchesTheMenu()
    {
        QFETCH(int, state);
        QFETCH(QString, first);
        Menu m({.loader = state == 1, .updates = state == 1});
        const QString id = QStringLiteral("com.qobuz.desktop");
        if (state == 1) {
            // With the theme off the accent row and its swatches are greyed, and the stored preset
            // still has its tick, so this case covers lines with both "(off)" and "[x]".
            m.t.settings.values.insert(QStringLiteral("themeEnabled"), false);
            m.t.settings.values.insert(QStringLiteral("accent"), QStringLiteral("#FF3B30"));
            m.play(QStringLiteral("Song_1"), QStringLiteral("Band & Co"), QStringLiteral("Album"));
        } else if (state == 2) {
            m.patcher->statuses[id] = Patcher::Status::failed(permissionReason);
        } else if (state == 3) {
            m.t.running.running[id] = {RunningApp{4242, id}};
        }
        // Read before the desktop menu opens, so the exported menu cannot profit from the refresh
        // which that opening makes.
        const MenuNode root = exported(m, host);
        QCOMPARE(root.id, 0);
        m.open();
        const QStringList desktop = shownWithTicks(*m.menu());
        QCOMPARE(DBusMenuReader::shown(root), desktop);
        QCOMPARE(desktop.value(0), first);
        // GTK panels would warn about a shortcut on every opening.
        QVERIFY(!root.child(QStringLiteral("Quit Tarvel"))
                     ->properties.contains(QStringLiteral("shortcut")));
    }

    // Panels keep a copy of the exported menu and learn of changes only as the protocol
    // tells them: both kinds of copy follow the whole session.
    void panelsCopiesStayCurrent()
    {
        Menu m;
        const QString service = m.controller->statusItem().serviceName();
        DBusMenuObject& exported = m.controller->statusItem().exportMenu();
        MenuHostCopy whole(MenuHostCopy::Kind::signalsOnly, QStringLiteral("panel-whole"), service);
        MenuHostCopy merging(MenuHostCopy::Kind::mergePresent, QStringLiteral("panel-merging"),
                             service);
        QVERIFY(whole.start());
        QVERIFY(merging.start());
        DBusMenuReader reader(host, service);
        QStringList shown;
        // Waits until neither copy has a read outstanding, takes the program's present tree as the
        // truth and gives both copies time to match it. It also leaves the rendered lines in
        // `shown`, so it has to run after each change before `shown` is looked at.
        const auto current = [&] {
            QTRY_VERIFY(whole.pending() == 0 && merging.pending() == 0);
            const MenuNode truth = reader.layout().second;
            QTRY_COMPARE(DBusMenuReader::dump(whole.tree()), DBusMenuReader::dump(truth));
            QTRY_COMPARE(DBusMenuReader::dump(merging.tree()), DBusMenuReader::dump(truth));
            shown = DBusMenuReader::shown(truth);
        };
        // Looks the number up by key at each click, as the numbers are the menu's own and not
        // something a test can know.
        const auto click = [&](const char* key) {
            QVERIFY(reader.click(exported.idOf(QString::fromLatin1(key))));
        };
        const QString tick = QStringLiteral("[x] ");

        m.play(QStringLiteral("Song"), QStringLiteral("Band"), QStringLiteral("Album"));
        current();
        QCOMPARE(shown.mid(0, 2),
                 (QStringList{QStringLiteral("Song"), QStringLiteral("Band \u2014 Album")}));
        QVERIFY(shown.contains(QStringLiteral("Pause")));
        m.play(QStringLiteral("Next"), QStringLiteral("Band"), {});
        current();
        QCOMPARE(shown.mid(0, 2), (QStringList{QStringLiteral("Next"), QStringLiteral("Band")}));
        m.play(QStringLiteral("Next"), QStringLiteral("Band"), {}, false);
        current();
        QVERIFY(shown.contains(QStringLiteral("Play")));

        click("trackInfo");
        QTRY_COMPARE(m.t.settings.values.value(QStringLiteral("showsTrackInfo")),
                     QJsonValue(false));
        current();
        QVERIFY(shown.contains(QStringLiteral("[ ] Show Track Information")));
        click("accent.1");
        QTRY_COMPARE(m.t.settings.values.value(QStringLiteral("accent")),
                     QJsonValue(QStringLiteral("#FF9500")));
        current();
        // The first filter keeps the ticked lines, the second those with two spaces in a row,
        // which are the indented swatches. Exactly one must be left, so the old accent has lost
        // its tick.
        QCOMPARE(shown.filter(tick).filter(QStringLiteral("  ")),
                 QStringList{QStringLiteral("  [x] Orange")});
        // Orange chosen again on the panel, whose copy unticks it as it is clicked.
        merging.click(exported.idOf(QStringLiteral("accent.1")));
        current();
        QCOMPARE(shown.filter(tick).filter(QStringLiteral("  ")),
                 QStringList{QStringLiteral("  [x] Orange")});
        // Theme off from the panel, on again from Tarvel's own menu.
        click("theme");
        QTRY_COMPARE(m.t.settings.values.value(QStringLiteral("themeEnabled")), QJsonValue(false));
        current();
        QVERIFY(shown.contains(QStringLiteral("(off) Accent Colour")));
        m.open();
        QAction* theme = m.entry(QStringLiteral("Use Custom Theme"));
        QVERIFY(theme);
        theme->trigger();
        m.close();
        current();
        QVERIFY(shown.contains(QStringLiteral("Accent Colour")));

        // From outside, seen as the panels open their menus.
        m.t.settings.values.insert(QStringLiteral("accent"), QStringLiteral("#007AFF"));
        whole.open();
        merging.open();
        merging.open(exported.idOf(MenuModel::accentKey));
        current();
        QCOMPARE(shown.filter(tick).filter(QStringLiteral("  ")),
                 QStringList{QStringLiteral("  [x] Blue")});

        // The loader goes: nothing plays.
        m.peer->close();
        QTRY_VERIFY(m.bridge->nowPlaying().isEmpty());
        current();
        QCOMPARE(shown.value(0), QStringLiteral("Nothing playing"));
        QVERIFY(!shown.contains(QStringLiteral("Band")));
    }

    // A flood of clicks from a bus peer toggles a setting once, not ten thousand times.
    void aFloodOfClicksRunsOnce()
    {
        Menu m;
        DBusMenuReader reader(host, m.controller->statusItem().serviceName());
        const int id = m.controller->statusItem().exportMenu().idOf(MenuModel::trackInfoKey);
        // An even number on purpose: if each click ran, the setting would end as it began, at
        // true. Ending at false means that the clicks were taken together as one.
        DBusMenuEventList flood(10000, {id, QStringLiteral("clicked"), QDBusVariant(0), 0u});
        const QDBusMessage reply =
            reader.call(QStringLiteral("EventGroup"), {QVariant::fromValue(flood)});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(m.t.settings.values.value(QStringLiteral("showsTrackInfo")),
                     QJsonValue(false));
        // Clicks still waiting in the queue would flip the setting again after the first match, so
        // it is looked at once more after a pause.
        QTest::qWait(50);
        QCOMPARE(m.t.settings.values.value(QStringLiteral("showsTrackInfo")), QJsonValue(false));
    }

    void clicksRunTheMenusActions_data()
    {
        // An empty line means that nothing may be sent, an empty setting that none is checked. A
        // named setting with a null value means that its key must be gone afterwards.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QJsonValue>("stored");
        const QJsonValue none;
        QTest::addRow("play/pause")
            << "playPause" << command(R"({"command":"togglePlay"})") << QString() << none;
        QTest::addRow("previous") << "previous" << command(R"({"command":"previous"})") << QString()
                                  << none;
        QTest::addRow("next") << "next" << command(R"({"command":"next"})") << QString() << none;
        QTest::addRow("a preset") << "accent.0"
                                  << command("{\"command\":\"setAccent\",\"argument\":\"#FF3B30\"}")
                                  << "accent" << QJsonValue(QStringLiteral("#FF3B30"));
        QTest::addRow("theme default")
            << "accent.theme" << command(R"({"command":"setAccent"})") << "accent" << none;
        QTest::addRow("theme") << "theme" << command(R"({"command":"reloadStyles"})")
                               << "themeEnabled" << QJsonValue(false);
        QTest::addRow("track information")
            << "trackInfo" << QByteArray() << "showsTrackInfo" << QJsonValue(false);
        QTest::addRow("reload") << "reloadQobuz" << command(R"({"command":"reload"})") << QString()
                                << none;
    }

    void clicksRunTheMenusActions()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, line);
        QFETCH(QString, setting);
        QFETCH(QJsonValue, stored);
        Menu m;
        // An accent other than the preset and the theme's default is stored first, so that both
        // rows that change the accent have something to change or remove.
        m.t.settings.values.insert(QStringLiteral("accent"), QStringLiteral("#007AFF"));
        m.play(QStringLiteral("Song"), QStringLiteral("Band"));
        DBusMenuReader reader(host, m.controller->statusItem().serviceName());
        reader.aboutToShow();
        const int id = m.controller->statusItem().exportMenu().idOf(key);
        // Number 0 is the root of the exported tree, so an entry that can be clicked has a number
        // above it.
        QVERIFY(id > 0);
        QVERIFY(reader.click(id));
        if (!line.isEmpty())
            QCOMPARE(m.nextLine(), line);
        if (!setting.isEmpty() && stored.isNull()) // the key removed
            QTRY_VERIFY(!m.t.settings.values.contains(setting));
        else if (!setting.isEmpty())
            QTRY_COMPARE(m.t.settings.values.value(setting), stored);
        // Whatever the click did, it did it once: after the expected line, or after none, the
        // loader hears no more.
        QCOMPARE(m.nextLine(100), QByteArray());
    }

    void patchEntriesReachThePatcher()
    {
        Menu m({.loader = false});
        const QString page =
            m.patcher->apps.first().url + QStringLiteral("/Contents/Resources/app/app.html");
        DBusMenuReader reader(host, m.controller->statusItem().serviceName());
        reader.aboutToShow();
        // Building the Menu has patched the install, so the section offers removal first. The
        // click is answered before its action has run, hence the waits on the file.
        QVERIFY(reader.click(
            m.controller->statusItem().exportMenu().idOf(QStringLiteral("patch.remove"))));
        QTRY_VERIFY(!readBytes(page).contains("tarvel-loader"));
        // The next opening offers patching again, and it patches.
        reader.aboutToShow();
        // child() points into this tree, so the tree has to be kept for as long as the pointer is
        // used; a temporary would be gone before the click.
        const MenuNode root = reader.layout().second;
        const MenuNode* patch = root.child(QStringLiteral("Patch Qobuz"));
        QVERIFY(patch);
        QVERIFY(reader.click(patch->id));
        QTRY_VERIFY(readBytes(page).contains("tarvel-loader"));

        const QString id = QStringLiteral("com.qobuz.desktop");
        m.t.running.running[id] = {RunningApp{4242, id}};
        reader.aboutToShow();
        const MenuNode running = reader.layout().second;
        const MenuNode* restart = running.child(QStringLiteral("Qobuz: Restart to Apply"));
        QVERIFY(restart);
        QVERIFY(reader.click(restart->id));
        QTRY_COMPARE(m.t.running.terminated, (QList<RunningApp>{RunningApp{4242, id}}));
    }

    // Qobuz coming or going changes the patch section: hosts hear of it then, so that their
    // copy is current when they open it and AboutToShow asks for no read (LXQt's importer
    // warns that the application "did not refresh" whenever one is asked for).
    void hostsHearOfQobuzComingAndGoing()
    {
        Menu m({.loader = false});
        DBusMenuReader reader(host, m.controller->statusItem().serviceName());
        reader.aboutToShow();
        const QStringList idle = DBusMenuReader::shown(reader.layout().second);
        // The answer says whether the host has to read the menu again. False means that the copy
        // it has just read is current.
        QVERIFY(!reader.aboutToShow());
        const QString id = QStringLiteral("com.qobuz.desktop");
        m.t.running.running[id] = {RunningApp{4242, id}};
        // Changing the fake's table tells nobody. The refresh makes the patcher look, and the
        // changed section is passed on from there.
        m.patcher->refresh();
        // What the host reads as the LayoutUpdated it hears asks.
        const QStringList running = DBusMenuReader::shown(reader.layout().second);
        QVERIFY(running != idle);
        QVERIFY(!reader.aboutToShow());
        m.t.running.running.remove(id);
        m.patcher->refresh();
        QCOMPARE(DBusMenuReader::shown(reader.layout().second), idle);
        QVERIFY(!reader.aboutToShow());
    }

    void underWaylandTheTrackItemIsAMenu()
    {
        // The variable is needed just while the objects are built: they decide then whether Tarvel
        // may place its own menu, and the checks after it has been removed still see that
        // decision.
        qputenv("WAYLAND_DISPLAY", "wayland-test");
        Menu m({.loader = false});
        qunsetenv("WAYLAND_DISPLAY");
        StatusItem& track = m.controller->statusItem();
        QVERIFY(!m.controller->placesOwnMenu());
        QVERIFY(track.itemIsMenu());
        // A host that calls Activate all the same (GNOME on a double click) never gets
        // Tarvel's menu as a loose window; Qobuz comes forward, with the host's token.
        const QString id = QStringLiteral("com.qobuz.desktop");
        m.t.running.running[id] = {RunningApp{4242, id}};
        QSignalSpy contextMenus(&track, &StatusItem::contextMenuRequested);
        // Activate goes through the helper that waits for the click to arrive, so a token and the
        // click it belongs to cannot overtake the next pair. The other methods need no such wait.
        auto itemCall = [&](const QString& method, const QVariantList& args) {
            if (method == QStringLiteral("Activate"))
                return activateFromTray(host, track, {args.value(0).toInt(), args.value(1).toInt()});
            QDBusMessage message = QDBusMessage::createMethodCall(track.serviceName(), itemPath,
                                                                  itemInterface, method);
            message.setArguments(args);
            host.call(message, QDBus::BlockWithGui, 5000);
        };
        // The token goes to the launch alone: Tarvel's own environment is never touched.
        qputenv("XDG_ACTIVATION_TOKEN", "tarvel-start");
        itemCall(QStringLiteral("ProvideXdgActivationToken"), {QStringLiteral("click-1")});
        itemCall(QStringLiteral("Activate"), {5, 7});
        itemCall(QStringLiteral("ContextMenu"), {5, 7});
        // The request for a context menu does arrive, but the program leaves the drawing to the
        // host and keeps its own menu closed.
        QTRY_COMPARE(contextMenus.size(), 1);
        QVERIFY(!m.menu()->isVisible());
        QTRY_COMPARE(m.t.running.activated, (QList<RunningApp>{RunningApp{4242, id}}));
        QVERIFY(m.t.running.opened.isEmpty());
        // Not running: the install is opened with the click's token, and each token serves
        // one click (click-1 went with the raise).
        m.t.running.running.clear();
        itemCall(QStringLiteral("Activate"), {5, 7});
        itemCall(QStringLiteral("ProvideXdgActivationToken"), {QStringLiteral("click-2")});
        itemCall(QStringLiteral("Activate"), {5, 7});
        itemCall(QStringLiteral("Activate"), {5, 7});
        // Three clicks open the install. The first has no token, since click-1 was used up when
        // the running program was raised; the second takes click-2; the third finds it spent.
        QTRY_COMPARE(m.t.running.activationTokens,
                     (QStringList{QString(), QStringLiteral("click-2"), QString()}));
        QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("tarvel-start"));
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }

};

int main(int argc, char** argv)
{
    // Has to come before the application object and the tests, so that nothing reads or writes the
    // real home.
    tarvel::test::isolateProcessHome();
    // Runs without a screen by default and still lets the caller choose another platform through
    // the environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The tests open and close the menu and the colour panel. With Qt's default, closing the last
    // window would ask the application to quit in the middle of a run.
    QApplication::setQuitOnLastWindowClosed(false);
    int status = 0;
    {
        // Each test object has a scope of its own, so it and the bus connection it may hold are
        // gone before the next one is made. The results are joined by OR, so a failure in an
        // earlier class is not lost when a later one passes.
        StatusItemControllerTest menu;
        status |= QTest::qExec(&menu, argc, argv);
    }
    {
        StatusItemsOnTheBusTest bus;
        status |= QTest::qExec(&bus, argc, argv);
    }
    {
        ExportedMenuTest exported;
        status |= QTest::qExec(&exported, argc, argv);
    }
    return status;
}

#include "tst_statusitemcontroller.moc"

/*
 * Turns menu states into the entries of the menu and the tray, and compares them with lists
 * written by hand. `MenuModel::entries` builds the menu's list from a `MenuState`, and
 * `trayMenuEntries` builds the tray's list from that one, in a full or a compact layout. The two
 * `described` overloads flatten either list into lines, so one comparison covers titles, order,
 * nesting, ticks and disabled entries. Other checks go by key instead of text: a key leads to its
 * command, names one entry, and is not lost on the way to the tray.
 */
#include "harness/TestMain.h"
#include "ui/MenuModel.h"
#include "ui/MenuTexts.h"
#include "ui/TrayMenuExport.h"

using namespace tarvel;

Q_DECLARE_METATYPE(MenuState)

namespace {

/// The entries as a reader sees them: "-" for separators, "(off) " before a disabled entry,
/// "(hidden) " before a hidden one, "[x] "/"[ ] " before ticks and radios, a row's entries
/// indented below it.
QStringList described(const QList<MenuEntry>& entries, const QString& indent = {})
{
    QStringList out;
    for (const MenuEntry& e : entries) {
        // A separator ends here, so its other fields never reach the output and a difference in
        // them would not show.
        if (e.kind == MenuEntry::Kind::separator) {
            out << indent + QStringLiteral("-");
            continue;
        }
        // The marks are added in a fixed order, hidden, off, tick, and expected lines must follow
        // it: a hidden, disabled, ticked entry reads "(hidden) (off) [x] Title".
        QString line = indent;
        if (e.hidden)
            line += QStringLiteral("(hidden) ");
        if (!e.enabled)
            line += QStringLiteral("(off) ");
        // `checked` counts only for an entry that has a tick at all. Which kind of tick it is does
        // not appear in the line.
        if (e.tick != MenuEntry::Tick::none)
            line += e.checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
        // The playback row gets a fixed word in place of its title, so the title itself is not
        // compared.
        out << line + (e.kind == MenuEntry::Kind::playbackRow ? QStringLiteral("[playback]")
                                                              : e.title);
        // Children follow directly after their parent, two spaces further in. An entry without
        // children adds nothing, which is also what ends the recursion.
        out << described(e.children, indent + QStringLiteral("  "));
    }
    return out;
}

/// The tray's entries as a host draws them, in the same form as `described`, with " {d}"
/// after an entry that has an accessible description.
QStringList described(const QList<TrayMenuEntry>& entries, const QString& indent = {})
{
    QStringList out;
    for (const TrayMenuEntry& e : entries) {
        // The tray's entries say what they are through separate fields, not a kind, so a separator
        // is recognised by its flag and skips the rest here too.
        if (e.separator) {
            out << indent + QStringLiteral("-");
            continue;
        }
        QString line = indent;
        if (!e.visible)
            line += QStringLiteral("(hidden) ");
        if (!e.enabled)
            line += QStringLiteral("(off) ");
        if (e.toggle != TrayMenuEntry::Toggle::none)
            line += e.checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
        // The mark only says that a description is present. Its text is compared on its own in
        // `trayLayouts`.
        out << line + e.label +
                   (e.accessibleDescription.isEmpty() ? QString() : QStringLiteral(" {d}"));
        out << described(e.children, indent + QStringLiteral("  "));
    }
    return out;
}

/// The keys of the entries that run something, rows' entries and submenus' included.
QSet<QString> commandKeys(const QList<MenuEntry>& entries)
{
    QSet<QString> keys;
    for (const MenuEntry& e : entries) {
        // An entry that runs nothing is left out, but its children are still visited, so a command
        // below a plain submenu title is counted.
        if (e.command != MenuCommand::none)
            keys.insert(e.key);
        keys += commandKeys(e.children);
    }
    return keys;
}

QSet<QString> trayKeys(const QList<TrayMenuEntry>& entries)
{
    // Takes every key, separators and plain titles included. The extra ones do no harm, because
    // this set is only subtracted from the one `commandKeys` returns.
    QSet<QString> keys;
    for (const TrayMenuEntry& e : entries) {
        keys.insert(e.key);
        keys += trayKeys(e.children);
    }
    return keys;
}

// The bundle ID comes back twice in the tests: as the end of the key
// "patch.restart.com.qobuz.desktop" and as the argument of that entry's command.
const QobuzApp release{QStringLiteral("com.qobuz.desktop"),
                       QStringLiteral("/home/u/Applications/Qobuz.app")};

} // namespace

class MenuModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entries_data()
    {
        QTest::addColumn<MenuState>("state");
        QTest::addColumn<QStringList>("expected");

        // Puts the fixed lines and separators around the parts that vary. A change to "Show
        // Qobuz", "Reload Qobuz", the uninstall entry or the quit entry is therefore made here
        // once and reaches all rows.
        const auto menu = [](QStringList track, QStringList playback, QStringList settings,
                             QStringList accents, QStringList section, QStringList tail) {
            return track + QStringList{QStringLiteral("-")} + playback +
                   QStringList{QStringLiteral("-")} + settings + accents +
                   QStringList{QStringLiteral("-"), QStringLiteral("Show Qobuz"),
                               QStringLiteral("Reload Qobuz"), QStringLiteral("-")} +
                   section + QStringList{QStringLiteral("-")} + tail +
                   QStringList{QStringLiteral("Uninstall Tarvel\u2026"), QStringLiteral("-"),
                               QStringLiteral("Quit Tarvel")};
        };
        // The three buttons are children of the playback row, hence the two leading spaces. This
        // list and the next differ only in "Play" and "Pause".
        const QStringList stopped{QStringLiteral("[playback]"), QStringLiteral("  Previous Track"),
                                  QStringLiteral("  Play"), QStringLiteral("  Next Track")};
        const QStringList playing{QStringLiteral("[playback]"), QStringLiteral("  Previous Track"),
                                  QStringLiteral("  Pause"), QStringLiteral("  Next Track")};
        // `checked` is an index into `names`: 0 is the theme's default, 1 is Red and 8 is the
        // custom entry. With `on` false the title and each choice get "(off) ", but the tick
        // stays, so index 8 gives "  (off) [x] Custom".
        auto accents = [](bool on, int checked, const QString& custom) {
            const QString off = on ? QString() : QStringLiteral("(off) ");
            QStringList out{off + QStringLiteral("Accent Colour")};
            const QStringList names{
                QStringLiteral("Theme Default"), QStringLiteral("Red"),   QStringLiteral("Orange"),
                QStringLiteral("Yellow"),        QStringLiteral("Green"), QStringLiteral("Blue"),
                QStringLiteral("Purple"),        QStringLiteral("Grey"),  custom};
            for (int i = 0; i < names.size(); ++i)
                out << QStringLiteral("  ") + off +
                           (i == checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) +
                           names[i];
            return out;
        };
        // Written out by hand, so this row does not depend on `patchSectionLines`. The `false`
        // makes the status line disabled, which the expected text shows as "(off) ". The symbol
        // name is not part of the described line.
        const QList<PatchSectionLine> patched{
            {QStringLiteral("Qobuz: styles active"),
             QStringLiteral("checkmark.circle"),
             false,
             PatchSectionLine::Action::none,
             {}},
            {removePatchTitle, {}, true, PatchSectionLine::Action::unpatch, {}}};

        // Only the patch section is set, so this row also pins the defaults of `MenuState`: track
        // information and theme on, fullscreen and login off, and no check for updates possible.
        MenuState idle;
        // With no app passed in, the section is a disabled "No Qobuz app found" and an enabled
        // "Patch Qobuz".
        idle.patchSection = patchSectionLines({}, {}, {}, [](const QString&) { return false; });
        // The second track line is still in the list when there is no artist or album. It is
        // hidden and has no text, so its expected line is the bare "(hidden) " with the trailing
        // space.
        QTest::addRow("nothing playing, nothing stored")
            << idle
            << menu({QStringLiteral("Nothing playing"), QStringLiteral("(hidden) ")}, stopped,
                    {QStringLiteral("[x] Show Track Information"),
                     QStringLiteral("[ ] Open Fullscreen Player on Play"),
                     QStringLiteral("[x] Use Custom Theme")},
                    accents(true, 0, QStringLiteral("Custom\u2026")),
                    {QStringLiteral("(off) No Qobuz app found"), QStringLiteral("Patch Qobuz")},
                    {QStringLiteral("[ ] Launch at Login"),
                     QStringLiteral("(off) Check for Updates\u2026")});

        MenuState song;
        song.title = QStringLiteral("Song");
        song.artist = QStringLiteral("Band");
        song.album = QStringLiteral("Album");
        song.isPlaying = true;
        song.showsTrackInfo = false;
        song.opensImmersiveOnPlay = true;
        // The code of the Red preset, so index 1 is ticked and the custom entry keeps its
        // ellipsis.
        song.accent = QStringLiteral("#FF3B30");
        song.launchAtLogin = true;
        song.canCheckForUpdates = true;
        song.updateAvailable = true;
        song.patchSection = patched;
        QTest::addRow("playing, settings on")
            << song
            << menu({QStringLiteral("Song"), QStringLiteral("Band \u2014 Album")}, playing,
                    {QStringLiteral("[ ] Show Track Information"),
                     QStringLiteral("[x] Open Fullscreen Player on Play"),
                     QStringLiteral("[x] Use Custom Theme")},
                    accents(true, 1, QStringLiteral("Custom\u2026")),
                    {QStringLiteral("(off) Qobuz: styles active"),
                     QStringLiteral("Remove Patch from Qobuz")},
                    {QStringLiteral("[x] Launch at Login"),
                     QStringLiteral("Update Available\u2026")});

        MenuState themeOff;
        themeOff.title = QStringLiteral("Song");
        themeOff.themeEnabled = false;
        // No preset has this code, so the custom entry at index 8 takes the tick, and its title
        // becomes "Custom" without the ellipsis. The choice stays visible although the theme is
        // off.
        themeOff.accent = QStringLiteral("#123456");
        themeOff.canCheckForUpdates = true;
        // A patched app whose ID the callback answers with true gives an enabled "Restart to
        // Apply" line instead of the disabled status line in the row above.
        themeOff.patchSection =
            patchSectionLines({release}, {{release.bundleID, Patcher::Status::patched()}}, {},
                              [](const QString&) { return true; });
        QTest::addRow("theme off, a custom accent, restart to apply")
            << themeOff
            << menu({QStringLiteral("Song"), QStringLiteral("(hidden) ")}, stopped,
                    {QStringLiteral("[x] Show Track Information"),
                     QStringLiteral("[ ] Open Fullscreen Player on Play"),
                     QStringLiteral("[ ] Use Custom Theme")},
                    accents(false, 8, QStringLiteral("Custom")),
                    {QStringLiteral("Qobuz: Restart to Apply"),
                     QStringLiteral("Remove Patch from Qobuz")},
                    {QStringLiteral("[ ] Launch at Login"),
                     QStringLiteral("Check for Updates\u2026")});
    }

    void entries()
    {
        QFETCH(MenuState, state);
        QFETCH(QStringList, expected);
        // Whole lists are compared, so an entry added to the menu fails all rows until the
        // expected lines are changed with it.
        QCOMPARE(described(MenuModel::entries(state)), expected);
    }

    void entriesRunTheirActions()
    {
        // Nothing is playing in this state, so the "detail" entry is hidden. It is still looked up
        // below, which means that `find` must return hidden entries and that they keep their
        // command.
        MenuState state;
        state.patchSection =
            patchSectionLines({release}, {{release.bundleID, Patcher::Status::patched()}}, {},
                              [](const QString&) { return true; });
        const QList<MenuEntry> menu = MenuModel::entries(state);
        // The argument tells apart entries that share a command: "accent.theme" and "accent.0"
        // both run `applyAccent`, the first with no argument for the theme's own colour, the
        // second with Red's code. An entry that needs no argument must have none, not an empty
        // string.
        const std::tuple<const char*, MenuCommand, std::optional<QString>> expected[] = {
            {"track", MenuCommand::showQobuz, std::nullopt},
            {"detail", MenuCommand::showQobuz, std::nullopt},
            {"previous", MenuCommand::previousTrack, std::nullopt},
            {"playPause", MenuCommand::togglePlayPause, std::nullopt},
            {"next", MenuCommand::nextTrack, std::nullopt},
            {"accent.theme", MenuCommand::applyAccent, std::nullopt},
            {"accent.0", MenuCommand::applyAccent, QStringLiteral("#FF3B30")},
            {"accent.custom", MenuCommand::openColourPanel, std::nullopt},
            {"patch.restart.com.qobuz.desktop", MenuCommand::restartApp,
             QStringLiteral("com.qobuz.desktop")},
            {"patch.remove", MenuCommand::unpatch, std::nullopt},
            {"quit", MenuCommand::quit, std::nullopt},
        };
        for (const auto& [key, command, argument] : expected) {
            const MenuEntry* entry = MenuModel::find(menu, QString::fromLatin1(key));
            // Leaves the test before the null pointer is read and prints the key that was not
            // found.
            QVERIFY2(entry, key);
            QCOMPARE(entry->command, command);
            QCOMPARE(entry->argument, argument);
        }
        // Every key names one entry.
        QSet<QString> keys;
        // The lambda calls itself, so it needs a named `std::function` that it can capture by
        // reference. A failing check inside returns from that one call only; the test still counts
        // as failed.
        std::function<void(const QList<MenuEntry>&)> collect = [&](const QList<MenuEntry>& list) {
            for (const MenuEntry& e : list) {
                QVERIFY2(!keys.contains(e.key), qPrintable(e.key));
                keys.insert(e.key);
                collect(e.children);
            }
        };
        collect(menu);
    }

    // What tray hosts draw: the full layout for hosts that open submenus beside the menu,
    // the compact one for GNOME, which opens a submenu inside the menu in the height the
    // rest leaves: at 1280x768 its top level left the accents no room at all. Rows there
    // are 36 px and separators 13 px, and the menu may be at most 710 px tall: the top
    // level with the nine accents open must fit, with room to spare.
    void trayLayouts_data()
    {
        // The layout travels as an `int` and is cast back in the test, so the enum needs no
        // metatype declaration here.
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("expected");
        // Both track lines are cut to 32 characters, 31 of the text and the ellipsis. The space
        // before the ellipsis in the first line is one of them. The playback row is gone as a
        // level: its three buttons stand directly in the top level.
        const QStringList track{QStringLiteral("Symphony No. 9 in D minor, Op. \u2026 {d}"),
                                QStringLiteral("Berliner Philharmoniker, Herber\u2026 {d}"),
                                QStringLiteral("-"),
                                QStringLiteral("Previous Track"),
                                QStringLiteral("Pause"),
                                QStringLiteral("Next Track"),
                                QStringLiteral("-")};
        // Red is ticked because `trayLayouts` sets the accent to "#FF3B30". The expected lists and
        // the state built there have to be changed together.
        QStringList accents{QStringLiteral("Accent Colour"), QStringLiteral("  [ ] Theme Default"),
                            QStringLiteral("  [x] Red")};
        for (const char* name : {"Orange", "Yellow", "Green", "Blue", "Purple", "Grey"})
            accents << QStringLiteral("  [ ] ") + QString::fromLatin1(name);
        accents << QStringLiteral("  [ ] Custom\u2026");
        const QStringList settings{QStringLiteral("[x] Show Track Information"),
                                   QStringLiteral("[ ] Open Fullscreen Player on Play"),
                                   QStringLiteral("[x] Use Custom Theme")};
        const QStringList tarvel{QStringLiteral("[x] Launch at Login"),
                                 QStringLiteral("(off) Check for Updates\u2026"),
                                 QStringLiteral("Uninstall Tarvel\u2026")};
        const QStringList qobuz{QStringLiteral("Show Qobuz"), QStringLiteral("Reload Qobuz")};
        const QStringList section{QStringLiteral("(off) Qobuz: styles active"),
                                  QStringLiteral("Remove Patch from Qobuz")};
        // Moves lines one level in, the way `described` prints the children of a submenu.
        auto indented = [](const QStringList& lines) {
            QStringList out;
            for (const QString& line : lines)
                out << QStringLiteral("  ") + line;
            return out;
        };
        // Here only the accents are nested; the groups are kept apart by separators.
        QTest::addRow("full") << int(TrayMenuLayout::full)
                              << track + settings + accents + QStringList{QStringLiteral("-")} +
                                     qobuz + QStringList{QStringLiteral("-")} + section +
                                     QStringList{QStringLiteral("-")} + tarvel +
                                     QStringList{QStringLiteral("-"),
                                                 QStringLiteral("Quit Tarvel")};
        // The same entries in fewer top-level lines: the settings and Tarvel's own entries move
        // under "Settings", the app's entries and the patch section under "Qobuz". Quit stays at
        // the top, and no separators follow the accents.
        QTest::addRow("compact") << int(TrayMenuLayout::compact)
                                 << track + accents + QStringList{QStringLiteral("Settings")} +
                                        indented(settings + QStringList{QStringLiteral("-")} +
                                                 tarvel) +
                                        QStringList{QStringLiteral("Qobuz")} +
                                        indented(qobuz + QStringList{QStringLiteral("-")} +
                                                 section) +
                                        QStringList{QStringLiteral("Quit Tarvel")};
    }

    void trayLayouts()
    {
        QFETCH(int, layout);
        QFETCH(QStringList, expected);
        MenuState state;
        state.title =
            QStringLiteral("Symphony No. 9 in D minor, Op. 125 \u201cChoral\u201d: IV. Presto");
        state.artist = QStringLiteral("Berliner Philharmoniker, Herbert von Karajan");
        state.album = QStringLiteral("Beethoven: The Nine Symphonies");
        state.isPlaying = true;
        state.accent = QStringLiteral("#FF3B30");
        state.launchAtLogin = true;
        state.patchSection = {{QStringLiteral("Qobuz: styles active"),
                               QStringLiteral("checkmark.circle"),
                               false,
                               PatchSectionLine::Action::none,
                               {}},
                              {removePatchTitle, {}, true, PatchSectionLine::Action::unpatch, {}}};
        const QList<MenuEntry> model = MenuModel::entries(state);
        const QList<TrayMenuEntry> tray = trayMenuEntries(model, {}, {}, TrayMenuLayout(layout));
        // Comes before the checks by position below: once it passes, entries 0 and 1 are known to
        // be the two track lines.
        QCOMPARE(described(tray), expected);

        // The track lines cut like the menu bar's text, the whole of it said aloud.
        QCOMPARE(MenuTexts::characterCount(tray.at(0).label), MenuTexts::menuBarLimit);
        QCOMPARE(tray.at(0).accessibleDescription, state.title);
        QCOMPARE(tray.at(1).accessibleDescription,
                 state.artist + QStringLiteral(" \u2014 ") + state.album);
        // Whatever the layout, everything the menu runs can be reached.
        const QSet<QString> missing = commandKeys(model) - trayKeys(tray);
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringList(missing.begin(), missing.end()).join(u' ')));

        if (TrayMenuLayout(layout) == TrayMenuLayout::compact) {
            // Adds up the top level first: nine entries at 36 px, two separators at 13 px and the
            // padding give 324 + 26 + 20 = 370 px.
            int height = 20; // the menu's own padding
            for (const TrayMenuEntry& e : tray)
                height += e.separator ? 13 : 36;
            const auto accent = std::find_if(tray.begin(), tray.end(), [](const TrayMenuEntry& e) {
                return e.key == MenuModel::accentKey;
            });
            // Must pass before `accent` is used, as the end iterator points at no entry.
            QVERIFY(accent != tray.end());
            // The open submenu adds its nine choices, 9 * 36 = 324 px, which makes 694 px in all.
            height += 36 * int(accent->children.size());
            // The bound of 700 keeps 10 px below the 710 px the menu may take. One more top-level
            // entry or accent would give 730 px and fail.
            QVERIFY2(height <= 700, qPrintable(QString::number(height)));
        }
    }

    // A title that fits is shown whole, with nothing more to say.
    void shortTrackLinesAreShownWhole()
    {
        MenuState state;
        // Exactly 32 characters, the longest title that must pass uncut. With one more the
        // ellipsis would be needed.
        state.title = QString(32, u'x');
        state.artist = QStringLiteral("Band");
        for (const TrayMenuLayout layout : {TrayMenuLayout::full, TrayMenuLayout::compact}) {
            const QList<TrayMenuEntry> tray =
                trayMenuEntries(MenuModel::entries(state), {}, {}, layout);
            QCOMPARE(tray.at(0).label, state.title);
            // An empty description tells that the label is already complete; a copy of the title
            // here would fail as well.
            QCOMPARE(tray.at(0).accessibleDescription, QString());
            // There is no album, so the artist stands alone without the dash.
            QCOMPARE(tray.at(1).label, QStringLiteral("Band"));
            QCOMPARE(tray.at(1).accessibleDescription, QString());
        }
    }
};

TARVEL_TEST_MAIN(MenuModelTest)
#include "tst_menumodel.moc"

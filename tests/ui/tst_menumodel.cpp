/*
 * Checks the menu as plain data, without showing one. The first test turns the entries made from a
 * MenuState into indented lines of text and compares them with a complete expected menu, so a
 * wrong order, mark or title shows up as a differing line. The second looks entries up by key,
 * compares the command and argument each one carries, and then walks the whole tree to see that no
 * key occurs twice.
 */
#include "harness/TestMain.h"
#include "ui/MenuModel.h"

using namespace tarvel;

// QVariant has to know the type before it can be a test data column.
Q_DECLARE_METATYPE(MenuState)

namespace {

/// The entries as a reader sees them: "-" for separators, "(off) " before a disabled entry,
/// "(hidden) " before a hidden one, "[x] "/"[ ] " before ticks and radios, a row's entries
/// indented below it.
QStringList described(const QList<MenuEntry>& entries, const QString& indent = {})
{
    // Marks follow the indent in a fixed order: hidden, off, tick. A disabled, ticked child reads
    // "  (off) [x] Red", and a hidden entry without a title leaves just "(hidden) " with its
    // trailing space.
    QStringList out;
    for (const MenuEntry& e : entries) {
        // A separator is written without marks or children, so its other fields do not affect the
        // comparison.
        if (e.kind == MenuEntry::Kind::separator) {
            out << indent + QStringLiteral("-");
            continue;
        }
        QString line = indent;
        if (e.hidden)
            line += QStringLiteral("(hidden) ");
        if (!e.enabled)
            line += QStringLiteral("(off) ");
        // The checked flag counts only for entries that can have a tick; on others it leaves no
        // trace in the text.
        if (e.tick != MenuEntry::Tick::none)
            line += e.checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
        // The playback row gets a fixed word in place of its title, as its content is in its
        // children.
        out << line + (e.kind == MenuEntry::Kind::playbackRow ? QStringLiteral("[playback]")
                                                              : e.title);
        // Children come straight after their parent, two spaces further in, to any depth.
        out << described(e.children, indent + QStringLiteral("  "));
    }
    return out;
}

// Its bundle ID is also the end of the restart entry's key and that entry's argument in
// entriesRunTheirActions().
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

        // Holds what is the same in all three menus: the separators, the two Qobuz entries, and
        // the uninstall and quit entries. The parameters fill the gaps from top to bottom.
        // Settings and accents have no separator between them.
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
        // Differs from the playing list only in its third line, where Play stands in place of
        // Pause.
        const QStringList stopped{QStringLiteral("[playback]"), QStringLiteral("  Previous Track"),
                                  QStringLiteral("  Play"), QStringLiteral("  Next Track")};
        const QStringList playing{QStringLiteral("[playback]"), QStringLiteral("  Previous Track"),
                                  QStringLiteral("  Pause"), QStringLiteral("  Next Track")};
        // Builds the accent heading and its nine choices. When off, the heading and every choice
        // are disabled, but the tick stays: accents(false, 8, "Custom") ends in "  (off) [x]
        // Custom". The last name is a parameter because it changes with the stored accent.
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
        // Written out by hand, so this case tests how given lines become entries, apart from
        // patchSectionLines(). The first line, with false and no action, must appear disabled.
        const QList<PatchSectionLine> patched{
            {QStringLiteral("Qobuz: styles active"),
             QStringLiteral("checkmark.circle"),
             false,
             PatchSectionLine::Action::none,
             {}},
            {removePatchTitle, {}, true, PatchSectionLine::Action::unpatch, {}}};

        // Apart from the patch section this is a default state, so the row also pins the defaults:
        // track information and theme on, fullscreen on play and launch at login off, and no
        // accent stored. Without a title, the detail line is empty and hidden.
        MenuState idle;
        idle.patchSection = patchSectionLines({}, {}, {}, [](const QString&) { return false; });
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

        // Reverses the defaults except for the theme. Artist and album are joined by a dash on the
        // detail line. The accent equals the Red preset, so index 1 is ticked and the custom
        // choice keeps its ellipsis. The available update replaces the title of the check entry.
        MenuState song;
        song.title = QStringLiteral("Song");
        song.artist = QStringLiteral("Band");
        song.album = QStringLiteral("Album");
        song.isPlaying = true;
        song.showsTrackInfo = false;
        song.opensImmersiveOnPlay = true;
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

        // A title without artist or album keeps the detail line hidden. The accent matches no
        // preset, so choice 8 is ticked and named without the ellipsis, even though the theme
        // being off disables the whole group.
        MenuState themeOff;
        themeOff.title = QStringLiteral("Song");
        themeOff.themeEnabled = false;
        themeOff.accent = QStringLiteral("#123456");
        themeOff.canCheckForUpdates = true;
        // A patched app together with a callback that answers true gives the restart line, which
        // is enabled, followed by the entry that removes the patch.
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
        QCOMPARE(described(MenuModel::entries(state)), expected);
    }

    void entriesRunTheirActions()
    {
        // Nothing is playing in this state, so the detail entry is hidden, yet it must still carry
        // its command.
        MenuState state;
        state.patchSection =
            patchSectionLines({release}, {{release.bundleID, Patcher::Status::patched()}}, {},
                              [](const QString&) { return true; });
        const QList<MenuEntry> menu = MenuModel::entries(state);
        // Keys number the presets from 0 without the theme default, so "accent.0" is Red, the
        // second choice in the list. Choosing the theme default is the same command with no
        // argument, while a preset passes its colour.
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
            // The search has to go into children too, as the playback and accent entries sit below
            // a parent.
            const MenuEntry* entry = MenuModel::find(menu, QString::fromLatin1(key));
            // A failed check returns from the test here, so a missing entry is reported by its key
            // and never dereferenced.
            QVERIFY2(entry, key);
            QCOMPARE(entry->command, command);
            QCOMPARE(entry->argument, argument);
        }
        // Every key names one entry.
        QSet<QString> keys;
        // A std::function, because the lambda calls itself for the children and cannot refer to
        // itself through an auto variable.
        std::function<void(const QList<MenuEntry>&)> collect = [&](const QList<MenuEntry>& list) {
            for (const MenuEntry& e : list) {
                // Separators are checked like all other entries, so each of them needs a key of
                // its own.
                QVERIFY2(!keys.contains(e.key), qPrintable(e.key));
                keys.insert(e.key);
                collect(e.children);
            }
        };
        collect(menu);
    }
};

TARVEL_TEST_MAIN(MenuModelTest)
#include "tst_menumodel.moc"

// The tray's one plain state: what the items and the menus show for a record, the menus'
// settings and the patch statuses.
#include "harness/TestMain.h"
#include "ui/TrayPresenter.h"

using namespace tarvel;

// Lets a NowPlaying travel in a QVariant, which the test's data columns need. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(NowPlaying)
Q_DECLARE_METATYPE(MenuState)

namespace {

// Sets the four fields the rows below vary; whatever else a NowPlaying holds keeps its default, so
// two records made from the same arguments compare equal.
NowPlaying record(const QString& title, const QString& artist, const QString& album, bool playing)
{
    NowPlaying r;
    r.title = title;
    r.artist = artist;
    r.album = album;
    r.isPlaying = playing;
    return r;
}

const QobuzApp release{QStringLiteral("com.qobuz.desktop"),
                       QStringLiteral("/home/u/Applications/Qobuz.app")};

/// One install, patched, with its loader connected or not and running or not.
PatchStatuses patchedRelease(bool connected, bool running)
{
    PatchStatuses patches;
    patches.apps = {release};
    patches.statuses = {{release.bundleID, Patcher::Status::patched()}};
    if (connected)
        patches.connectionNames.insert(QStringLiteral("Qobuz"));
    // Captured by value because the function outlives this call inside the returned statuses; a
    // reference to the parameter would dangle. It answers for the one install's identifier and
    // says no to any other.
    patches.isRunning = [running](const QString& id) { return running && id == release.bundleID; };
    return patches;
}

/// The titles of the entries between the patch section's separators.
QStringList sectionTitles(const QList<MenuEntry>& entries)
{
    QStringList titles;
    bool inside = false;
    for (const MenuEntry& entry : entries) {
        // The start entry is passed over before the separator test below, so it cannot end the
        // section it opens, even if it is a separator itself. Without a start entry the list comes
        // back empty.
        if (entry.key == MenuModel::patchSectionStartKey) {
            inside = true;
            continue;
        }
        if (inside && entry.kind == MenuEntry::Kind::separator)
            break;
        if (inside)
            titles << entry.title;
    }
    return titles;
}

// Looks an entry up by its key and hands out a reference into the state's own list, good only
// while that state lives and its entries are not replaced. The key must exist: a missing one stops
// the program at the assertion instead of failing the test.
const MenuEntry& entry(const TrayState& state, const QString& key)
{
    const MenuEntry* found = MenuModel::find(state.entries, key);
    Q_ASSERT(found);
    return *found;
}

} // namespace

class TrayPresenterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void present_data()
    {
        // Each row below streams nine values in the order of these columns. Qt Test matches them
        // by position and type, so a new column needs a value at the same place in every row.
        QTest::addColumn<NowPlaying>("record");
        QTest::addColumn<bool>("showsTrackInfo");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("coverDescription");
        QTest::addColumn<QString>("playPause");
        QTest::addColumn<bool>("playPauseVisible");
        QTest::addColumn<QString>("trackLine");
        QTest::addColumn<QString>("detailLine");

        // The label joins title and artist with this en dash, while the menu's detail line joins
        // artist and album with an em dash.
        const QString dash = QStringLiteral(" \u2013 ");
        // With an empty record the tooltip falls back to the application's name, the track line
        // says that nothing plays, and the play/pause item is hidden though it still has a
        // description.
        QTest::addRow("nothing playing")
            << NowPlaying{} << true << QString() << QStringLiteral("Qobuz") << QString()
            << QStringLiteral("Play") << false << QStringLiteral("Nothing playing") << QString();
        // The play/pause description names what a click would do, not the present state: "Pause"
        // while playing, "Play" while paused.
        QTest::addRow("playing") << record(QStringLiteral("Song"), QStringLiteral("Band"),
                                           QStringLiteral("Album"), true)
                                 << true << QStringLiteral(" Song") + dash + QStringLiteral("Band")
                                 << QStringLiteral("Song\nBand") << QStringLiteral("Song")
                                 << QStringLiteral("Pause") << true << QStringLiteral("Song")
                                 << QStringLiteral("Band \u2014 Album");
        // Without an album the detail line is the artist alone, with no dash left hanging.
        QTest::addRow("paused") << record(QStringLiteral("Song"), QStringLiteral("Band"), {}, false)
                                << true << QStringLiteral(" Song") + dash + QStringLiteral("Band")
                                << QStringLiteral("Song\nBand") << QStringLiteral("Song")
                                << QStringLiteral("Play") << true << QStringLiteral("Song")
                                << QStringLiteral("Band");
        // Hidden track information: no title beside the item, and its picture is Tarvel's.
        QTest::addRow("track information hidden")
            << record(QStringLiteral("Song"), QStringLiteral("Band"), {}, true) << false
            << QString() << QStringLiteral("Song\nBand") << QStringLiteral("Qobuz")
            << QStringLiteral("Pause") << true << QStringLiteral("Song") << QStringLiteral("Band");
        // The tooltip keeps its line feed without an artist.
        QTest::addRow("no artist")
            << record(QStringLiteral("Song"), {}, {}, true) << true << QStringLiteral(" Song")
            << QStringLiteral("Song\n") << QStringLiteral("Song") << QStringLiteral("Pause") << true
            << QStringLiteral("Song") << QString();
        // Cut in the menu too: a long title made the menu most of the screen wide.
        QTest::addRow("long title, cut")
            << record(QString(40, u'x'), {}, {}, true) << true
            << u' ' + QString(31, u'x') + QChar(0x2026) << QString(40, u'x') + u'\n'
            << QString(40, u'x') << QStringLiteral("Pause") << true
            << QString(31, u'x') + QChar(0x2026) << QString();
        // The line feed becomes a space in the label, the tooltip and the track line; the cover's
        // description keeps the title as it came.
        QTest::addRow("lines of a title on one line")
            << record(QStringLiteral("Two\nLines"), QStringLiteral("Band"), {}, false) << true
            << QStringLiteral(" Two Lines") + dash + QStringLiteral("Band")
            << QStringLiteral("Two Lines\nBand") << QStringLiteral("Two\nLines")
            << QStringLiteral("Play") << true << QStringLiteral("Two Lines")
            << QStringLiteral("Band");
    }

    void present()
    {
        QFETCH(NowPlaying, record);
        QFETCH(bool, showsTrackInfo);
        MenuState settings;
        settings.showsTrackInfo = showsTrackInfo;
        // No patch statuses are given, so the rows depend on the record and the one setting alone.
        const TrayState state = TrayPresenter::present(record, settings, {});
        QTEST(state.label, "label");
        QTEST(state.toolTip, "toolTip");
        // Follows the setting and not the record: the cover counts as shown even in the row where
        // nothing plays.
        QCOMPARE(state.showsCover, showsTrackInfo);
        QTEST(state.coverDescription, "coverDescription");
        QCOMPARE(state.playing, record.isPlaying);
        QTEST(state.playPauseDescription, "playPause");
        QTEST(state.playPauseVisible, "playPauseVisible");
        QTEST(entry(state, MenuModel::trackKey).title, "trackLine");
        // The whole of a line that was cut stays in its description.
        const MenuEntry& track = entry(state, MenuModel::trackKey);
        // A closing ellipsis is taken as the mark of a cut, which holds because no title in the
        // rows ends with one itself. Forty x become 31 and the ellipsis, 32 characters, and the
        // description holds all forty; "Song" fits, so its description is empty.
        QCOMPARE(track.description,
                 track.title.endsWith(QChar(0x2026)) ? record.title : QString());
        const MenuEntry& detail = entry(state, MenuModel::detailKey);
        QTEST(detail.title, "detailLine");
        // An empty detail line stays in the list as a hidden entry, so the lookup above finds it
        // in every row and the entries after it keep their places.
        QCOMPARE(detail.hidden, detail.title.isEmpty());
        QCOMPARE(entry(state, MenuModel::trackInfoKey).checked, showsTrackInfo);
        QCOMPARE(state.record, record);

        // A track change reaches the same state as presenting the record afresh.
        TrayState changed = TrayPresenter::present(NowPlaying{}, settings, {});
        // The state starts from an empty record with the same settings, so a text that showTrack
        // left alone would still be that of "Nothing playing" and differ from the fresh one.
        TrayPresenter::showTrack(changed, record, showsTrackInfo);
        QCOMPARE(changed.entries, state.entries);
        QCOMPARE(changed.label, state.label);
        QCOMPARE(changed.toolTip, state.toolTip);
        QCOMPARE(changed.coverDescription, state.coverDescription);
        QCOMPARE(changed.playPauseDescription, state.playPauseDescription);
        QCOMPARE(changed.playPauseVisible, state.playPauseVisible);
    }

    void patchStatuses_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("section");
        const QString remove = QStringLiteral("Remove Patch from Qobuz");
        // A connected loader decides the text: the styles are active.
        QTest::addRow("connected")
            << true << true << QStringList{QStringLiteral("Qobuz: styles active"), remove};
        // An install that was already running without the loader has to start again before the
        // patch shows.
        QTest::addRow("running, loader not connected")
            << false << true << QStringList{QStringLiteral("Qobuz: Restart to Apply"), remove};
        QTest::addRow("not running")
            << false << false << QStringList{QStringLiteral("Qobuz: patched"), remove};
    }

    void patchStatuses()
    {
        QFETCH(bool, connected);
        QFETCH(bool, running);
        const TrayState state =
            TrayPresenter::present(NowPlaying{}, MenuState{}, patchedRelease(connected, running));
        QTEST(sectionTitles(state.entries), "section");
        // The entries can be built again from the menu state kept beside them, and both must name
        // the same section.
        QCOMPARE(sectionTitles(MenuModel::entries(state.menu)), sectionTitles(state.entries));
        // No test of whether an install runs: none runs.
        const TrayState unknown = TrayPresenter::present(NowPlaying{}, MenuState{}, [&] {
            PatchStatuses p = patchedRelease(connected, running);
            p.isRunning = nullptr;
            return p;
        }());
        // A missing function has to read as "not running" and must not be called. In the row that
        // is running but not connected this gives "Qobuz: patched" in place of "Qobuz: Restart to
        // Apply".
        QCOMPARE(sectionTitles(unknown.entries),
                 sectionTitles(TrayPresenter::present(NowPlaying{}, MenuState{},
                                                      patchedRelease(connected, false))
                                   .entries));
    }

    void aTrackChangeKeepsTheRest()
    {
        MenuState settings;
        settings.themeEnabled = false;
        settings.accent = QStringLiteral("#FF3B30");
        settings.launchAtLogin = true;
        settings.updateAvailable = true;
        settings.canCheckForUpdates = true;
        TrayState state =
            TrayPresenter::present(record(QStringLiteral("A"), QStringLiteral("Band"), {}, true),
                                   settings, patchedRelease(true, true));
        // A copy, since showTrack changes the state in place.
        const QList<MenuEntry> before = state.entries;
        // The track's entries come first in the menu, so this count is also the index of the first
        // entry that a track change must leave alone. Using it on both lists relies on the count
        // staying the same when the new record has no artist.
        const qsizetype track = MenuModel::trackEntries(state.menu).size();

        TrayPresenter::showTrack(state, record(QStringLiteral("B"), {}, {}, false), true);
        QCOMPARE(state.entries.mid(track), before.mid(track));
        QCOMPARE(entry(state, MenuModel::trackKey).title, QStringLiteral("B"));
        QCOMPARE(state.menu.accent, settings.accent);
        // The status line and the removal item of the one install, neither of which showTrack is
        // given again.
        QCOMPARE(state.menu.patchSection.size(), 2);
        QCOMPARE(state.playPauseDescription, QStringLiteral("Play"));

        // Hiding the track information ticks its entry off as the track changes.
        TrayPresenter::showTrack(state, state.record, false);
        QVERIFY(!entry(state, MenuModel::trackInfoKey).checked);
        // The record is the same as before; the flag alone empties the label and puts the
        // application's name in the cover's description.
        QCOMPARE(state.label, QString());
        QCOMPARE(state.coverDescription, QStringLiteral("Qobuz"));
    }
};

TARVEL_TEST_MAIN(TrayPresenterTest)
#include "tst_traypresenter.moc"

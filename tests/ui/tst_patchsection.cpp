/*
 * Checks the lines that patchSectionLines() builds from four inputs: the installs found, the
 * stored patch statuses, the names that are connected, and a test for running apps. lines_data()
 * describes the situations; lines() turns a row into those inputs and compares the whole list, so
 * the order and number of lines count as much as their content. In each row of the table the last
 * expected line is the entry that adds or removes the patch.
 */
#include "harness/TestMain.h"
#include "ui/PatchSection.h"

using namespace tarvel;
using Status = Patcher::Status;
using Line = PatchSectionLine;
using Action = PatchSectionLine::Action;

// Lets a test column hold the list. It has to stand before the first addColumn() that uses the
// type.
Q_DECLARE_METATYPE(QList<PatchSectionLine>)

namespace {

// The bundle ID is the key for statuses and running apps, while connections go by the display
// name, which here equals the file name without .app.
const QobuzApp release{QStringLiteral("com.qobuz.desktop"), QStringLiteral("/home/u/Applications/Qobuz.app")};
const QobuzApp beta{QStringLiteral("com.qobuz.desktop.beta"), QStringLiteral("/opt/Qobuz Beta.app")};

// The flag is true just for lines that carry an action; plain status lines have false and
// Action::none.
Line patchLine() { return {patchTitle, {}, true, Action::patch, {}}; }
Line removeLine() { return {removePatchTitle, {}, true, Action::unpatch, {}}; }

} // namespace

class PatchSectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QList<QobuzApp>>("apps");
        QTest::addColumn<QList<Status>>("statusList"); // one per app, then extra stored ones
        QTest::addColumn<QStringList>("connections");
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QList<PatchSectionLine>>("expected");

        const Line active{QStringLiteral("Qobuz: styles active"), QStringLiteral("checkmark.circle"), false,
                          Action::none, {}};
        QTest::addRow("patched, running and connected")
            << QList<QobuzApp>{release} << QList<Status>{Status::patched()} << QStringList{QStringLiteral("Qobuz")}
            << QStringList{release.bundleID} << QList<Line>{active, removeLine()};
        QTest::addRow("connected wins even when not running")
            << QList<QobuzApp>{release} << QList<Status>{Status::patched()} << QStringList{QStringLiteral("Qobuz")}
            << QStringList{} << QList<Line>{active, removeLine()};
        // The running app has not loaded the patch yet, so the line becomes clickable and carries
        // the bundle ID of the app to restart.
        QTest::addRow("patched while running, loader not connected")
            << QList<QobuzApp>{release} << QList<Status>{Status::patched()} << QStringList{}
            << QStringList{release.bundleID}
            << QList<Line>{{QStringLiteral("Qobuz: Restart to Apply"), QStringLiteral("arrow.clockwise.circle"), true,
                            Action::restartApp, release.bundleID},
                           removeLine()};
        QTest::addRow("patched, not running")
            << QList<QobuzApp>{release} << QList<Status>{Status::patched()} << QStringList{} << QStringList{}
            << QList<Line>{{QStringLiteral("Qobuz: patched"), QStringLiteral("checkmark.circle"), false, Action::none, {}},
                           removeLine()};
        // A failure with exactly permissionReason adds the settings entry between the status and
        // the patch entry. The next row has another reason and goes without it.
        QTest::addRow("permission refused")
            << QList<QobuzApp>{release} << QList<Status>{Status::failed(permissionReason)} << QStringList{}
            << QStringList{}
            << QList<Line>{{QStringLiteral("Qobuz: ") + permissionReason,
                            QStringLiteral("exclamationmark.triangle"), false, Action::none, {}},
                           {openAppManagementTitle, {}, true, Action::openAppManagementSettings, {}}, patchLine()};
        QTest::addRow("other failure: no settings entry")
            << QList<QobuzApp>{release} << QList<Status>{Status::failed(QStringLiteral("Can't read app.html"))}
            << QStringList{} << QStringList{}
            << QList<Line>{{QStringLiteral("Qobuz: Can't read app.html"), QStringLiteral("exclamationmark.triangle"),
                            false, Action::none, {}},
                           patchLine()};
        QTest::addRow("no install, no status")
            << QList<QobuzApp>{} << QList<Status>{} << QStringList{} << QStringList{}
            << QList<Line>{{noInstallTitle, QStringLiteral("exclamationmark.triangle"), false, Action::none, {}},
                           patchLine()};
        // With no apps, lines() stores this status under "gone.0". The last entry still offers
        // removal, so it follows the stored statuses and not the installs found.
        QTest::addRow("deleted install still patched in the map")
            << QList<QobuzApp>{} << QList<Status>{Status::patched()} << QStringList{} << QStringList{}
            << QList<Line>{{noInstallTitle, QStringLiteral("exclamationmark.triangle"), false, Action::none, {}},
                           removeLine()};
        // One patched install is enough for the removal entry, even though the other is unpatched.
        QTest::addRow("two installs, beta connected, release unpatched")
            << QList<QobuzApp>{release, beta} << QList<Status>{Status::unpatched(), Status::patched()}
            << QStringList{QStringLiteral("Qobuz Beta")} << QStringList{}
            << QList<Line>{{QStringLiteral("Qobuz: not patched"), QStringLiteral("circle"), false, Action::none, {}},
                           {QStringLiteral("Qobuz Beta: styles active"), QStringLiteral("checkmark.circle"), false,
                            Action::none, {}},
                           removeLine()};
    }

    void lines()
    {
        QFETCH(QList<QobuzApp>, apps);
        QFETCH(QList<Status>, statusList);
        QFETCH(QStringList, connections);
        QFETCH(QStringList, running);
        QFETCH(QList<PatchSectionLine>, expected);
        std::map<QString, Status> statuses;
        // Status i belongs to app i; those beyond the last app get an ID that matches no install.
        // Assigning through [] needs Status to be default constructible.
        for (qsizetype i = 0; i < statusList.size(); ++i)
            statuses[i < apps.size() ? apps[i].bundleID : QStringLiteral("gone.%1").arg(i)] = statusList[i];
        const QSet<QString> names(connections.begin(), connections.end());
        // Passing the running check in as a function lets a row decide it without any real
        // process.
        const auto lines = patchSectionLines(apps, statuses, names,
                                             [&](const QString& id) { return running.contains(id); });
        QCOMPARE(lines, expected);
    }

    void installWithoutStatusReadsNotPatched()
    {
        // The map is empty and each app counts as running. A missing status still reads as not
        // patched, and running alone does not bring up the restart line.
        const auto lines = patchSectionLines({release}, {}, {}, [](const QString&) { return true; });
        QCOMPARE(lines.first().title, QStringLiteral("Qobuz: not patched"));
    }
};

TARVEL_TEST_MAIN(PatchSectionTest)
#include "tst_patchsection.moc"

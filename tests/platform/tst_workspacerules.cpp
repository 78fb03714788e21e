// The workspace's rules without the file system or /proc: the links on the way to a folder,
// what to watch, which installs changed, and which process is the app.
#include "harness/TestMain.h"
#include "platform/linux/AppInstalls.h"
#include "platform/linux/WatchPlan.h"

#include <QTest>
#include <map>

using namespace tarvel;

using Links = std::map<QString, QString>; // link → its target, as written
using Targets = std::vector<WatchTarget>;
using Installs = std::vector<AppInstall>;
using Folders = std::vector<ApplicationFolder>;
// QTest columns and QFETCH need registered metatypes. The aliases also keep the comma of the map
// type out of the macro, which would read it as two arguments.
Q_DECLARE_METATYPE(Links)
Q_DECLARE_METATYPE(Targets)
Q_DECLARE_METATYPE(Installs)
Q_DECLARE_METATYPE(Folders)
Q_DECLARE_METATYPE(ProcessLineage)

namespace {

using Kind = WatchTarget::Kind;
// Rows that walk this path meet /home, /home/u and the folder itself, so links and missing folders
// are placed at those steps.
const QString apps = QStringLiteral("/home/u/Applications");

// Without an executable path the install counts as one whose executable is not there, and its
// executable inode is 0. Otherwise that inode is one above the bundle's: 10 gives 10 and 11, so a
// new inode argument changes both.
AppInstall install(const QString& bundle, const QString& id, const QString& executable = {},
                   unsigned long long inode = 1)
{
    // Filled by position, so the order must follow the fields of AppInstall. The third value,
    // where the executable belongs, is set even when there is none.
    return {bundle, executable, bundle + QStringLiteral("/Contents/MacOS/Qobuz"), id, inode,
            executable.isEmpty() ? 0 : inode + 1};
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name and the
// suffix _data. The rules get their view of the system through callbacks and plain values, so
// nothing on the machine affects a result.
class WorkspaceRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Expected are the paths of the links themselves, not their targets, in the order the walk
    // meets them.
    void linksOnTheWay_data()
    {
        QTest::addColumn<Links>("links");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("none") << Links{} << apps << QStringList{};
        QTest::addRow("the home is a link")
            << Links{{QStringLiteral("/home/u"), QStringLiteral("/data/u")}} << apps
            << QStringList{QStringLiteral("/home/u")};
        // The relative target counts from the folder that holds the link: /home plus ../srv/u
        // gives /srv/u. On that new path /srv is a link too, so it is reported second.
        QTest::addRow("a link to a link, relative")
            << Links{{QStringLiteral("/home/u"), QStringLiteral("../srv/u")},
                     {QStringLiteral("/srv"), QStringLiteral("/data")}}
            << apps << QStringList{QStringLiteral("/home/u"), QStringLiteral("/srv")};
        // The last component is looked up as well, not just the folders above it.
        QTest::addRow("the folder itself")
            << Links{{apps, QStringLiteral("/opt/apps")}} << apps << QStringList{apps};
        // Following u leads to v and back to u. Each link is listed once, and the walk has to end.
        QTest::addRow("two links that lead to each other")
            << Links{{QStringLiteral("/home/u"), QStringLiteral("/home/v")},
                     {QStringLiteral("/home/v"), QStringLiteral("/home/u")}}
            << apps << QStringList{QStringLiteral("/home/u"), QStringLiteral("/home/v")};
        // The target u, read relative to /home, is /home/u again.
        QTest::addRow("a link to itself")
            << Links{{QStringLiteral("/home/u"), QStringLiteral("u")}} << apps
            << QStringList{QStringLiteral("/home/u")};
        QTest::addRow("a relative path ends at its first component")
            << Links{{QStringLiteral("relhome"), QStringLiteral("/data/u")}}
            << QStringLiteral("relhome/Applications") << QStringList{QStringLiteral("relhome")};
        QTest::addRow("dot") << Links{} << QStringLiteral("./Applications") << QStringList{};
        QTest::addRow("empty") << Links{} << QString() << QStringList{};
        QTest::addRow("the root") << Links{} << QStringLiteral("/") << QStringList{};
    }

    void linksOnTheWay()
    {
        QFETCH(Links, links);
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        int reads = 0;
        // The tarvel:: is needed: inside the class the plain name would find the test slot. The
        // callback answers like a readlink, with nullopt for a path that is no link.
        const QStringList found =
            tarvel::linksOnTheWay(path, [&](const QString& p) -> std::optional<QString> {
                ++reads;
                const auto it = links.find(p);
                return it == links.end() ? std::nullopt : std::optional<QString>(it->second);
            });
        QCOMPARE(found, expected);
        // A correct list could still come from a walk that circles for a while, so the number of
        // lookups is bounded too.
        QVERIFY(reads < 100);
    }

    void linksOnTheWayEndsInAChainOfLinks()
    {
        // Each link leads to a new one, without end: the walk stops where the kernel would.
        int reads = 0;
        // Every path is called a link here, so no answer from the callback can end the walk; only
        // its own limit can.
        const QStringList found =
            tarvel::linksOnTheWay(apps, [&](const QString& p) -> std::optional<QString> {
                ++reads;
                return p + QStringLiteral("/next");
            });
        // Linux gives up on a path after following 40 symbolic links.
        QCOMPARE(found.size(), 40);
        QVERIFY(reads < 100000);
    }

    // A folder row holds the path as asked for, the links on the way, the folder it leads to
    // (empty if there is none yet) and further folders that linked bundles lie in. The order of
    // the expected targets counts.
    void watchTargets_data()
    {
        QTest::addColumn<Folders>("folders");
        QTest::addColumn<Installs>("installs");
        QTest::addColumn<QStringList>("existingFolders");
        QTest::addColumn<Targets>("expected");
        const QString bundle = apps + QStringLiteral("/Qobuz.app");
        const QString exe = bundle + QStringLiteral("/Contents/MacOS/Qobuz");
        const QString home = QStringLiteral("/home/u");
        // No folder is listed as existing, yet all three are watched: the resolved folder and the
        // executable's path are enough by themselves.
        QTest::addRow("an install")
            << Folders{{apps, {}, apps, {}}}
            << Installs{install(bundle, QStringLiteral("com.qobuz.desktop"), exe)} << QStringList{}
            << Targets{{Kind::folder, apps, {}}, {Kind::bundle, bundle, {}},
                       {Kind::executable, exe, {}}};
        // Neither /home/u/Applications nor /home/u exists, so the nearest folder that does, /home,
        // is watched for the name u.
        QTest::addRow("no folder yet: its arrival, where the path exists")
            << Folders{{apps, {}, {}, {}}} << Installs{} << QStringList{QStringLiteral("/home")}
            << Targets{{Kind::arrival, QStringLiteral("/home"), QStringLiteral("u")}};
        // The root is the last resort, and is used even though the callback does not confirm it.
        QTest::addRow("nothing of the path exists")
            << Folders{{apps, {}, {}, {}}} << Installs{} << QStringList{}
            << Targets{{Kind::arrival, QStringLiteral("/"), QStringLiteral("home")}};
        // The link /home/u is watched from its parent under its own name, and the folder under its
        // resolved path rather than the one asked for.
        QTest::addRow("a linked home: the link's name, then the folder it leads to")
            << Folders{{apps, {home}, QStringLiteral("/data/u/Applications"), {}}} << Installs{}
            << QStringList{}
            << Targets{{Kind::linkHolder, QStringLiteral("/home"), QStringLiteral("u")},
                       {Kind::folder, QStringLiteral("/data/u/Applications"), {}}};
        QTest::addRow("a linked install: the folder its bundle lies in")
            << Folders{{apps, {}, apps, {QStringLiteral("/srv/apps")}}}
            << Installs{install(QStringLiteral("/srv/apps/Qobuz.app"),
                                QStringLiteral("com.qobuz.desktop"),
                                QStringLiteral("/srv/apps/Qobuz.app/Contents/MacOS/Qobuz"))}
            << QStringList{}
            << Targets{{Kind::folder, apps, {}},
                       {Kind::folder, QStringLiteral("/srv/apps"), {}},
                       {Kind::bundle, QStringLiteral("/srv/apps/Qobuz.app"), {}},
                       {Kind::executable, QStringLiteral("/srv/apps/Qobuz.app/Contents/MacOS/Qobuz"), {}}};
        // With no executable, the path where it belongs is climbed: MacOS is missing and Contents
        // exists, so Contents is watched for MacOS. The bundle is still watched itself.
        QTest::addRow("an executable still to come")
            << Folders{{apps, {}, apps, {}}}
            << Installs{install(bundle, QStringLiteral("com.qobuz.desktop"))}
            << QStringList{apps, bundle, bundle + QStringLiteral("/Contents")}
            << Targets{{Kind::folder, apps, {}},
                       {Kind::bundle, bundle, {}},
                       {Kind::arrival, bundle + QStringLiteral("/Contents"), QStringLiteral("MacOS")}};
        QTest::addRow("two names for one folder: watched once")
            << Folders{{apps, {}, apps, {}}, {QStringLiteral("/Applications"), {}, apps, {}}}
            << Installs{} << QStringList{} << Targets{{Kind::folder, apps, {}}};
    }

    void watchTargets()
    {
        QFETCH(Folders, folders);
        QFETCH(Installs, installs);
        QFETCH(QStringList, existingFolders);
        QFETCH(Targets, expected);
        const Targets targets = tarvel::watchTargets(
            folders, installs, [&](const QString& p) { return existingFolders.contains(p); });
        // This must come before the loop: a failed QCOMPARE returns from the slot, so expected is
        // not indexed past its end.
        QCOMPARE(targets.size(), expected.size());
        for (size_t i = 0; i < targets.size(); ++i) {
            QCOMPARE(int(targets[i].kind), int(expected[i].kind));
            QCOMPARE(targets[i].path, expected[i].path);
            QCOMPARE(targets[i].name, expected[i].name);
        }
    }

    // Expected are the identifiers of the installs that differ between the two lists, not their
    // paths.
    void changedInstalls_data()
    {
        QTest::addColumn<Installs>("before");
        QTest::addColumn<Installs>("after");
        QTest::addColumn<QStringList>("expected");
        const QString qobuz = QStringLiteral("com.qobuz.desktop");
        const QString beta = QStringLiteral("com.qobuz.desktop.beta");
        const QString a = apps + QStringLiteral("/Qobuz.app");
        const QString b = apps + QStringLiteral("/Qobuz Beta.app");
        const QString exe = a + QStringLiteral("/Contents/MacOS/Qobuz");
        const AppInstall plain = install(a, qobuz, exe, 10);
        QTest::addRow("the same") << Installs{plain} << Installs{plain} << QStringList{};
        QTest::addRow("new") << Installs{} << Installs{plain} << QStringList{qobuz};
        QTest::addRow("gone") << Installs{plain} << Installs{} << QStringList{qobuz};
        // The paths and the identifier stay the same; only the inodes differ, 10 and 11 against 20
        // and 21.
        QTest::addRow("another bundle in its place")
            << Installs{plain} << Installs{install(a, qobuz, exe, 20)} << QStringList{qobuz};
        AppInstall newExecutable = plain;
        // The bundle's inode stays 10 and only the executable's moves, from 11 to 99, so the
        // bundle alone would not show this change.
        newExecutable.executableInode = 99;
        QTest::addRow("a new executable")
            << Installs{plain} << Installs{newExecutable} << QStringList{qobuz};
        QTest::addRow("its executable went")
            << Installs{plain} << Installs{install(a, qobuz, {}, 10)} << QStringList{qobuz};
        // The same bundle now carries a different identifier, so the old one is gone and the new
        // one has arrived. The new one comes first in the result, and the comparison is sensitive
        // to that order.
        QTest::addRow("another identifier: both")
            << Installs{plain} << Installs{install(a, beta, exe, 10)} << QStringList{beta, qobuz};
        // Only beta's inode moves, from 30 to 31. Comparing the lists position by position would
        // wrongly report the other install too.
        QTest::addRow("one of two, and an order that changed")
            << Installs{plain, install(b, beta, {}, 30)}
            << Installs{install(b, beta, {}, 31), plain} << QStringList{beta};
        // The identifier is gone from one path and new at another, which must not list it twice.
        QTest::addRow("moved to another bundle: once")
            << Installs{plain} << Installs{install(b, qobuz, {}, 40)} << QStringList{qobuz};
    }

    void changedInstalls()
    {
        QFETCH(Installs, before);
        QFETCH(Installs, after);
        QFETCH(QStringList, expected);
        QCOMPARE(tarvel::changedInstalls(before, after), expected);
    }

    // A lineage holds the process's own arguments, the parent's executable if known, and the
    // parent's arguments.
    void applicationProcess_data()
    {
        QTest::addColumn<ProcessLineage>("lineage");
        QTest::addColumn<bool>("isApp");
        const QString bundle = apps + QStringLiteral("/Qobuz.app");
        const QString exe = bundle + QStringLiteral("/Contents/MacOS/Qobuz");
        const QStringList plain{exe};
        const QStringList helper{exe, QStringLiteral("--type=renderer")};
        const QStringList relauncher{exe, QStringLiteral("--type=relauncher"),
                                     QStringLiteral("--")};
        QTest::addRow("started by the desktop")
            << ProcessLineage{plain, QStringLiteral("/usr/bin/gnome-shell"), {}} << true;
        QTest::addRow("parent unknown") << ProcessLineage{plain, std::nullopt, {}} << true;
        QTest::addRow("started by the app") << ProcessLineage{plain, exe, plain} << false;
        // The parent is not the main executable, but it lies inside the bundle, and that is what
        // counts.
        QTest::addRow("started by another part of the install")
            << ProcessLineage{plain, bundle + QStringLiteral("/Contents/MacOS/chrome-sandbox"),
                              {bundle + QStringLiteral("/Contents/MacOS/chrome-sandbox")}}
            << false;
        QTest::addRow("a helper of the app") << ProcessLineage{helper, exe, plain} << false;
        // The parent is now outside the bundle, so only the process's own --type argument still
        // tells it from the app.
        QTest::addRow("a helper that outlived the app")
            << ProcessLineage{helper, QStringLiteral("/usr/lib/systemd/systemd"), {}} << false;
        // The mark may stand behind other arguments, and with no parent known it alone decides.
        QTest::addRow("a helper started with its mark later on")
            << ProcessLineage{{exe, QStringLiteral("--no-sandbox"), QStringLiteral("--type=gpu-process")},
                              std::nullopt, {}}
            << false;
        // The exception to a parent inside the bundle: one marked --type=relauncher starts the
        // next app, not a helper.
        QTest::addRow("the successor a relauncher started")
            << ProcessLineage{plain, exe, relauncher} << true;
        // The first argument is the program's name, so a mark there does not count.
        QTest::addRow("a program named like the mark")
            << ProcessLineage{{QStringLiteral("--type=x")}, std::nullopt, {}} << true;
        QTest::addRow("an app of another install")
            << ProcessLineage{plain, QStringLiteral("/opt/Other.app/Contents/MacOS/Other"), {}}
            << true;
        // The text /Qobuz.app is also the start of /Qobuz.app2, so a bare prefix test would take
        // this parent for part of the install. The match has to end at a path separator.
        QTest::addRow("a bundle whose name begins like this one's")
            << ProcessLineage{plain, apps + QStringLiteral("/Qobuz.app2/Contents/MacOS/Qobuz"),
                              {}}
            << true;
    }

    void applicationProcess()
    {
        QFETCH(ProcessLineage, lineage);
        QFETCH(bool, isApp);
        QCOMPARE(isApplicationProcess(apps + QStringLiteral("/Qobuz.app"), lineage), isApp);
    }
};

// Since the class with Q_OBJECT is defined in a .cpp file, the moc output has to be included here,
// after the class.
TARVEL_TEST_MAIN(WorkspaceRulesTest)
#include "tst_workspacerules.moc"

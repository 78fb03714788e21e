// Real refusals by the file system, not doubles. As root nothing is refused, so each case
// re-runs itself in a child that has lost the power to override them: as the user nobody,
// or inside a private mount where the install is read-only.
#include "harness/TestMain.h"
#include "harness/Unprivileged.h"
#include "harness/QobuzFixture.h"
#include "harness/TestPlatform.h"
#include "patcher/Patcher.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;
using Status = Patcher::Status;

namespace {

const char* const kChildVariable = "TARVEL_PERMISSION_CHILD";
const char* const kInstallsVariable = "TARVEL_PERMISSION_INSTALLS";

bool isChild()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

/// Runs the current test function again in a child started by `wrapper`.
void runInChild(const QStringList& wrapper, const QString& installs = {})
{
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    if (!installs.isEmpty())
        env.insert(QString::fromLatin1(kInstallsVariable), installs);
    rerunCurrentTest(wrapper, env);
}

/// A folder that the user nobody may enter, for installs that root prepares.
QString sharedFolder(const TempHome& home)
{
    const QString folder = home.path() + QStringLiteral("/shared");
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(home.path()).constData(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    return folder;
}

void chmodTree(const QobuzApp& app, mode_t mode)
{
    for (const QString& dir : QStringList{app.url, app.url + QStringLiteral("/Contents"),
                               app.url + QStringLiteral("/Contents/Resources"),
                               app.url + QStringLiteral("/Contents/Resources/app")})
        ::chmod(QFile::encodeName(dir).constData(), mode);
}

/// Patches the installs in `folder` and expects every one to fail with `reason`, its page
/// untouched.
void expectPatchFailure(const QString& folder, const QString& reasonPrefix)
{
    TestPlatform t;
    t.locator = FolderAppLocator({folder});
    const QobuzApp app = locateInstalls(t.locator).value(0);
    QVERIFY(!app.url.isEmpty());
    const QByteArray before = readBytes(pagePath(app));
    Patcher patcher(t.platform());
    const Status status = patcher.statuses.at(app.bundleID);
    QVERIFY2(status.isFailed() && status.reason.startsWith(reasonPrefix), qPrintable(status.reason));
    QCOMPARE(readBytes(pagePath(app)), before);
    QCOMPARE(QDir(QFileInfo(pagePath(app)).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("app.html")});
    if (reasonPrefix == permissionReason)
        QCOMPARE(patcher.appsNeedingPermission(), QList<QobuzApp>{app});
}

} // namespace

class PatcherPermissionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writeRefused()
    {
        if (::geteuid() == 0)
            return runInChild(asNobody());
        // Unprivileged: a folder without write permission refuses the write (EACCES).
        TempHome home;
        const QobuzApp app = makeInstall({.folder = home.applications()});
        chmodTree(app, 0555);
        expectPatchFailure(home.applications(), permissionReason);
    }

    void writeNotPermitted()
    {
        if (isChild())
            return expectPatchFailure(qEnvironmentVariable(kInstallsVariable), permissionReason);
        if (::geteuid() != 0)
            QSKIP("needs root to prepare a page that another user owns");
        // In a sticky folder only a file's owner may replace it: rename gives EPERM.
        TempHome home;
        const QString folder = sharedFolder(home);
        const QobuzApp app = makeInstall({.folder = folder});
        chmodTree(app, 0755);
        ::chmod(QFile::encodeName(app.url + QStringLiteral("/Contents/Resources/app")).constData(), 01777);
        runInChild(asNobody(), folder);
    }

    void readOnlyFileSystem()
    {
        if (isChild())
            return expectPatchFailure(qEnvironmentVariable(kInstallsVariable),
                                      QStringLiteral("Cannot write app.html: Read-only file system"));
        if (::geteuid() != 0)
            QSKIP("needs root for a private read-only mount");
        TempHome home;
        makeInstall({.folder = home.applications()});
        const QString dir = home.applications();
        const QStringList wrapper = {
            QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("--"), QStringLiteral("sh"),
            QStringLiteral("-c"),
            QStringLiteral("mount --make-rprivate / && mount --bind \"$TARVEL_PERMISSION_INSTALLS\" "
                           "\"$TARVEL_PERMISSION_INSTALLS\" && mount -o remount,bind,ro "
                           "\"$TARVEL_PERMISSION_INSTALLS\" && exec \"$0\" \"$@\"")};
        runInChild(wrapper, dir);
    }

    void unpatchRefusedLeavesPagePatched()
    {
        if (::geteuid() == 0)
            return runInChild(asNobody());
        TempHome home;
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        const QByteArray patched = readBytes(pagePath(app));
        chmodTree(app, 0555);
        const QList<Patcher::Failure> failures = patcher.unpatchAll();
        QCOMPARE(failures, (QList<Patcher::Failure>{{app, permissionReason}}));
        QCOMPARE(readBytes(pagePath(app)), patched);
    }
};

TARVEL_TEST_MAIN(PatcherPermissionsTest)
#include "tst_patcher_permissions.moc"

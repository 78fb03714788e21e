// The install as a user gets it: `cmake --install` into a temporary prefix and the Debian
// package, checked with the desktop's own validators, and the installed program run.
#include "BuildInfo.h"
#include "harness/Program.h"
#include "harness/QobuzFixture.h"
#include "harness/TestMain.h"
#include "platform/linux/LinuxMainBundle.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Installs the build into a prefix and into a staging folder, packs it as a Debian package, and
// searches the built program for macOS wording. Tools and the installed program are started
// through run, which waits for the end and returns the exit code with the combined output. The
// prefix and the package are held against BuildInfo::installedPaths in both directions: each
// listed path must have arrived, and each file found must belong to a listed path. The staged
// install is compared with the manifest that CMake leaves in the build folder instead.
struct Run
{
    // Stays -1 when a program did not start, did not end in time or crashed, so a comparison with
    // 0 fails in those cases too.
    int exitCode = -1;
    QString output;
};

// Runs a program to its end, for at most a minute. A failed start or a timeout gives a default Run
// without output; a crash gives -1 but keeps what was printed. An empty folder means the current
// one.
Run run(const QString& program, const QStringList& arguments, const QString& folder = {},
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    // Validators may complain on either channel, and the callers look at one text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(env);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // On a timeout the process is still running; the QProcess destructor kills it on return.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

/// Every file and link under `root`, relative to it.
QStringList filesUnder(const QString& root)
{
    QStringList found;
    // QDir::System brings in links whose target does not exist, and QDir::Hidden the dot files;
    // without them such leftovers would go unnoticed. Folders themselves are not listed.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next().mid(root.size() + 1));
    // The iterator promises no order, and the staged install compares this list with another one
    // as a whole.
    found.sort();
    return found;
}

/// Whether `file` is one of the installed paths or lies inside one.
bool isInstalledPath(const QString& file)
{
    for (const QString& path : BuildInfo::installedPaths) {
        // The added slash keeps a name that only begins alike from matching: with share/tarvel
        // listed, share/tarvel/loader.js belongs to it but share/tarvel-old/loader.js does not.
        if (file == path || file.startsWith(path + u'/'))
            return true;
    }
    return false;
}

/// The validators' complaints: any line that is an error or a warning.
QStringList complaints(const QString& output)
{
    QStringList lines;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        // The match is wide on purpose of strictness: a line that merely mentions an error or a
        // warning, in capitals or not, counts as a complaint.
        if (line.startsWith(QStringLiteral("E:")) || line.startsWith(QStringLiteral("W:")) ||
            line.contains(QStringLiteral("error"), Qt::CaseInsensitive) ||
            line.contains(QStringLiteral("warning"), Qt::CaseInsensitive))
            lines.append(line);
    }
    return lines;
}

/// Occurrences of `text` in `bytes`, as Latin-1 and as UTF-16 (QStringLiteral's form).
bool holds(const QByteArray& bytes, const QByteArray& text, Qt::CaseSensitivity cs)
{
    QByteArray wide;
    // Puts a zero byte after each character, which is UTF-16 on a little-endian machine: "ma"
    // becomes 6D 00 61 00. This works for plain ASCII search texts, which is what the callers
    // pass.
    for (const char c : text)
        wide.append(c).append('\0');
    if (cs == Qt::CaseInsensitive) {
        // QByteArray::toLower changes only ASCII letters, so the zero bytes stay in place and the
        // wide form can still be found.
        const QByteArray lower = bytes.toLower();
        return lower.contains(text.toLower()) || lower.contains(wide.toLower());
    }
    return bytes.contains(text) || bytes.contains(wide);
}

} // namespace

// The slots that install or pack do so for themselves, so none needs files that another has left.
// They do share the build folder, where each install rewrites install_manifest.txt.
class InstallTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void installedLayout_data()
    {
        QTest::addColumn<QString>("prefixName");
        // The pattern for the path in the entry's Exec line; empty means the bare path. A path
        // with a space has to be quoted there, or it would be split into two arguments.
        QTest::addColumn<QString>("exec");
        QTest::addRow("plain prefix") << QStringLiteral("local") << QString();
        QTest::addRow("prefix with a space")
            << QStringLiteral("my apps") << QStringLiteral("\"%1\"");
    }

    void installedLayout()
    {
        QFETCH(QString, prefixName);
        QFETCH(QString, exec);
        TempHome home;
        const QString prefix = home.path() + u'/' + prefixName;
        // As the README has it: stripped, the debugging information stays in the build.
        const Run install = run(QStringLiteral(TARVEL_CMAKE),
                                {QStringLiteral("--install"), QStringLiteral(TARVEL_BUILD_DIR),
                                 QStringLiteral("--prefix"), prefix, QStringLiteral("--strip")});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
        const Run sections = run(QStringLiteral("readelf"),
                                 {QStringLiteral("-S"), prefix + QStringLiteral("/bin/tarvel")});
        // Shows that readelf could read the program. The two checks after it look for absent
        // sections and would also pass on empty output.
        QVERIFY2(sections.output.contains(QStringLiteral(".text")), qPrintable(sections.output));
        QVERIFY(!sections.output.contains(QStringLiteral(".symtab")));
        QVERIFY(!sections.output.contains(QStringLiteral(".debug_info")));

        const QStringList files = filesUnder(prefix);
        for (const QString& path : BuildInfo::installedPaths)
            QVERIFY2(QFileInfo::exists(prefix + u'/' + path), qPrintable(path));
        // A newly installed file must be listed in BuildInfo::installedPaths or lie in a folder
        // listed there, or it fails here.
        for (const QString& file : files)
            QVERIFY2(isInstalledPath(file), qPrintable(file));
        QVERIFY(files.contains(QStringLiteral("share/tarvel/loader.js")));
        QVERIFY(files.contains(QStringLiteral("share/tarvel/QobuzIcon/Qobuz.icns")));
        QVERIFY(!files.contains(QStringLiteral("share/tarvel/Info.plist.in")));
        QVERIFY(QFileInfo(prefix + QStringLiteral("/bin/tarvel")).isExecutable());

        // The entry starts the installed program and names the installed icon.
        const QString entry =
            prefix + QStringLiteral("/share/applications/app.tarvel.Tarvel.desktop");
        const Run entryCheck = run(QStringLiteral("desktop-file-validate"), {entry});
        // desktop-file-validate can print warnings and still exit with 0, so it must also be
        // silent.
        QVERIFY2(entryCheck.exitCode == 0 && entryCheck.output.isEmpty(),
                 qPrintable(entryCheck.output));
        const QString program = prefix + QStringLiteral("/bin/tarvel");
        const QString text = QString::fromUtf8(readBytes(entry));
        // The line breaks at both ends pin the whole line; without the first one, the text would
        // also be found inside TryExec=.
        QVERIFY2(text.contains(QStringLiteral("\nExec=") +
                               (exec.isEmpty() ? program : exec.arg(program)) + u'\n'),
                 qPrintable(text));
        // TryExec takes a plain path, so there are no quotes here even for the prefix with a
        // space.
        QVERIFY(text.contains(QStringLiteral("\nTryExec=") + program + u'\n'));
        QVERIFY(text.contains(QStringLiteral("\nIcon=app.tarvel.Tarvel\n")));
        const QString icons = prefix + QStringLiteral("/share/icons/hicolor/");
        QVERIFY(QFileInfo::exists(icons + QStringLiteral("scalable/apps/app.tarvel.Tarvel.svg")));
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            // Both %1 are replaced, so 16 gives 16x16/apps. An icon that is missing or cannot be
            // decoded loads as a null image of size 0 by 0 and fails the comparison.
            const QImage icon(icons + QStringLiteral("%1x%1/apps/app.tarvel.Tarvel.png").arg(size));
            QCOMPARE(icon.size(), QSize(size, size));
        }

        const QString metainfo =
            prefix + QStringLiteral("/share/metainfo/app.tarvel.Tarvel.metainfo.xml");
        const Run metaCheck =
            run(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"),
                 QStringLiteral("--pedantic"), QStringLiteral("--no-color"), metainfo});
        qInfo("appstreamcli: %s", qPrintable(metaCheck.output.trimmed()));
        // Both are needed: a warning printed along with an exit code of 0 still fails the test.
        QVERIFY2(metaCheck.exitCode == 0 && complaints(metaCheck.output).isEmpty(),
                 qPrintable(metaCheck.output));
        const QString meta = QString::fromUtf8(readBytes(metainfo));
        QVERIFY(meta.contains(QStringLiteral(
            "<launchable type=\"desktop-id\">app.tarvel.Tarvel.desktop</launchable>")));
        // The closing quote ends the version, so 0.1.0 is not satisfied by a release called
        // 0.1.01.
        QVERIFY(meta.contains(QStringLiteral("<release version=\"") + BuildInfo::version + u'"'));

        // The installed program finds its resources beside itself and tells its version.
        const LinuxMainBundle bundle(program);
        QVERIFY(!bundle.isBuildTree());
        QCOMPARE(bundle.bundleIdentifier(), std::optional<QString>(BuildInfo::identifier));
        QCOMPARE(bundle.infoString(QStringLiteral("CFBundleShortVersionString")),
                 std::optional<QString>(BuildInfo::version));
        QCOMPARE(bundle.resourcePath(QStringLiteral("loader"), QStringLiteral("js")),
                 std::optional<QString>(prefix + QStringLiteral("/share/tarvel/loader.js")));
        const Run version = run(program, {QStringLiteral("--version")});
        // The output includes standard error, so a warning printed at startup fails this too, as
        // does a program that does not start.
        QCOMPARE(version.output, QStringLiteral("Tarvel ") + BuildInfo::version + u'\n');
    }

    // A staged install (DESTDIR) records every file it wrote the same way: by its final
    // path, without the staging folder, links included.
    void stagedInstallRecordsEveryFile()
    {
        TempHome home;
        const QString stage = home.path() + QStringLiteral("/stage");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // CMake puts DESTDIR in front of the prefix when it writes, so /usr/bin/tarvel lands in
        // the stage folder as usr/bin/tarvel.
        env.insert(QStringLiteral("DESTDIR"), stage);
        const Run install = run(QStringLiteral(TARVEL_CMAKE),
                                {QStringLiteral("--install"), QStringLiteral(TARVEL_BUILD_DIR),
                                 QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                {}, env);
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
        // Each install overwrites the manifest in the build folder, so it has to be read right
        // after the install it belongs to.
        QStringList recorded =
            QString::fromUtf8(readBytes(QStringLiteral(TARVEL_BUILD_DIR "/install_manifest.txt")))
                .split(u'\n', Qt::SkipEmptyParts);
        recorded.sort();
        QStringList written = filesUnder(stage);
        // The files found are relative to the stage, such as usr/bin/tarvel; the slash turns them
        // into the final paths that the manifest uses.
        for (QString& file : written)
            file.prepend(u'/');
        QCOMPARE(recorded, written);
        QVERIFY(written.contains(QStringLiteral("/usr/share/applications/app.tarvel.Tarvel.desktop")));
        QVERIFY(written.contains(QStringLiteral("/usr/share/tarvel/Fonts/DejaVuSans.ttf")));
    }

    // The Debian package holds the same files under /usr and depends on the libraries the
    // program links, found by dpkg-shlibdeps.
    void debianPackage()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An inherited value would settle the dates by itself and hide whether the packaging does.
        // Both runs of cpack use this environment.
        env.remove(QStringLiteral("SOURCE_DATE_EPOCH"));
        QTemporaryDir out;
        // cpack finds its configuration in the working directory, hence the build folder; -B sends
        // the package elsewhere.
        const Run pack =
            run(QStringLiteral("cpack"),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out.path()},
                QStringLiteral(TARVEL_BUILD_DIR), env);
        QVERIFY2(pack.exitCode == 0, qPrintable(pack.output));
        // Named for the release it is made on: tarvel_0.1.0-1~deb13_amd64.deb.
        const QStringList debs = QDir(out.path()).entryList(
            {QStringLiteral("tarvel_") + BuildInfo::version + QStringLiteral("-1*_amd64.deb")});
        QVERIFY2(debs.size() == 1, qPrintable(QDir(out.path()).entryList().join(u' ')));
        const QString deb = out.filePath(debs.first());
        QFile osRelease(QStringLiteral("/etc/os-release"));
        QVERIFY(osRelease.open(QIODevice::ReadOnly));
        QHash<QString, QString> os;
        // Values may be quoted: VERSION_ID="24.04" is stored as 24.04. Lines without an equals
        // sign get an empty value and are not looked up.
        for (const QString& line : QString::fromUtf8(osRelease.readAll()).split(u'\n'))
            os.insert(line.section(u'=', 0, 0), line.section(u'=', 1).remove(u'"'));
        const QString id = os.value(QStringLiteral("ID")), number = os.value(QStringLiteral("VERSION_ID"));
        // ID debian with VERSION_ID 13 gives ~deb13, and ubuntu with 24.04 gives ~ubuntu24.04.
        // Another system, or one without a version number, gets no suffix.
        const QString release = number.isEmpty()                        ? QString()
                                : id == QStringLiteral("debian") ? QStringLiteral("~deb") + number
                                : id == QStringLiteral("ubuntu") ? QStringLiteral("~ubuntu") + number
                                                                 : QString();
        QCOMPARE(debs.first(), QStringLiteral("tarvel_") + BuildInfo::version + QStringLiteral("-1") +
                                   release + QStringLiteral("_amd64.deb"));

        const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
        QCOMPARE(contents.exitCode, 0);
        QStringList files;
        for (const QString& line : contents.output.split(u'\n', Qt::SkipEmptyParts)) {
            const QString path = line.section(u' ', -1);
            // The listing looks like that of tar, where a leading dash marks a regular file, so
            // folders and links are passed over. The path is the last field; without its first six
            // characters, ./usr/bin/tarvel becomes bin/tarvel.
            if (line.startsWith(u'-'))
                files.append(path.mid(QStringLiteral("./usr/").size()));
        }
        for (const QString& file : std::as_const(files))
            QVERIFY2(isInstalledPath(file), qPrintable(file));
        for (const QString& path : BuildInfo::installedPaths) {
            // The opposite direction of isInstalledPath: for a listed folder, one regular file
            // inside it is enough.
            const bool found = std::any_of(files.begin(), files.end(), [&](const QString& file) {
                return file == path || file.startsWith(path + u'/');
            });
            QVERIFY2(found, qPrintable(path));
        }

        const Run field =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
        qInfo("Depends: %s", qPrintable(field.output.trimmed()));
        // By the start of their names: libqt6core6t64 on Ubuntu 24.04, libplist-2.0-4 for
        // libplist3 since Debian 13; Qt GUI's package holds the X11 plugin too.
        for (const char* package :
             {"libqt6core6", "libqt6widgets6", "libqt6dbus6", "libqt6gui6", "libplist"})
            QVERIFY2(field.output.contains(QString::fromLatin1(package)), package);

        // With sh -c the argument after the script becomes $0, so the path of the package reaches
        // the script without being pasted into its text. The -O option makes tar print the entry
        // instead of writing it to disk.
        const Run entry = run(QStringLiteral("sh"),
                              {QStringLiteral("-c"),
                               QStringLiteral("dpkg-deb --fsys-tarfile \"$0\" | tar -xOf - "
                                              "./usr/share/applications/app.tarvel.Tarvel.desktop"),
                               deb});
        QVERIFY2(entry.output.contains(QStringLiteral("\nExec=/usr/bin/tarvel\n")),
                 qPrintable(entry.output));

        // The same commit makes the same package, whenever its files were built: the dates
        // are the last commit's even without SOURCE_DATE_EPOCH.
        QTemporaryDir again;
        const QString built = QStringLiteral(TARVEL_BUILD_DIR "/share/tarvel/Info.plist");
        QFile plist(built);
        // setFileTime needs an open file, and ReadWrite opens it without emptying it as WriteOnly
        // would.
        QVERIFY(plist.open(QIODevice::ReadWrite));
        // Dating one packaged file a day ahead stands for a build made at another time; if the
        // package took over file times, the two would differ.
        QVERIFY(plist.setFileTime(QDateTime::currentDateTimeUtc().addDays(1),
                                  QFileDevice::FileModificationTime));
        plist.close();
        const Run repack =
            run(QStringLiteral("cpack"),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), again.path()},
                QStringLiteral(TARVEL_BUILD_DIR), env);
        QVERIFY2(repack.exitCode == 0, qPrintable(repack.output));
        QVERIFY(readBytes(deb) == readBytes(again.filePath(QFileInfo(deb).fileName())));
    }

    // The Linux program never sends the user to a macOS place; "MacOS" is only the Qobuz
    // bundle's folder.
    void programNamesNoMacPlaces()
    {
        QFile file(programPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(holds(bytes, "Contents/MacOS/", Qt::CaseSensitive)); // the search works
        // Must respect case, because the folder name MacOS found just above would match otherwise.
        QVERIFY(!holds(bytes, "macOS", Qt::CaseSensitive));
        QVERIFY(!holds(bytes, "System Settings", Qt::CaseInsensitive));
        QVERIFY(!holds(bytes, "App Management", Qt::CaseInsensitive));
    }
};

TARVEL_TEST_MAIN(InstallTest)
#include "tst_install.moc"

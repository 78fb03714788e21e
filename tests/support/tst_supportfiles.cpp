// The support folder over real files in a temporary home. Each test gives the bundle a
// resource folder of its own, so the cases do not depend on what the project ships.
#include "harness/TestMain.h"
#include "harness/Unprivileged.h"
#include "harness/QobuzFixture.h"
#include "harness/TestPlatform.h"
#include "support/SupportFiles.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;
namespace SF = tarvel::SupportFiles;

namespace {

// Covers the support folder from path lookup and config encoding up to whole installs. Most tests
// build a Fixture, whose TestPlatform supplies the temporary home, the settings and a resource
// folder, then call SF::install or SF::writeConfig and compare what is left on disk and in the
// log. Tests that make a step fail install cleanly first, then change a setting or the shipped
// loader, so that old content afterwards proves nothing was replaced. An install handles the
// sockets folder, then the loader, then the config, and the expected results rely on that order.
const QByteArray loaderBytes = QByteArrayLiteral("// loader\n'use strict';\nconsole.log('\xc3\xa9');\n");

/// A platform whose resources are a folder inside its own home, holding `loader.js`.
struct Fixture {
    // The member t is built before this body runs, so t.home already has a path when resources()
    // is called. The support folder is not created here: tests that call writeConfig without an
    // install must make it themselves.
    Fixture()
    {
        t.bundle.resources = resources();
        writeBytes(resources() + QStringLiteral("/loader.js"), loaderBytes);
    }
    QString resources() const { return t.home.path() + QStringLiteral("/Resources"); }
    // Asks the code under test for the folder, so the tests do not repeat where it lies.
    QString support() const { return SF::directory(); }
    QString inSupport(const QString& name) const { return support() + u'/' + name; }
    const Platform& platform() const { return t.platform(); }

    TestPlatform t;
};

// Turns a bad file into an object with an "unreadable" member instead of an empty one, so a
// comparison fails and prints the parser's message. Valid JSON that is not an object, such as an
// array, takes the same way out.
QJsonObject readConfig(const QString& path)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(readBytes(path), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {{QStringLiteral("unreadable"), error.errorString()}};
    return doc.object();
}

// Returns the permission bits, with the set-id and sticky bits, and 0 when stat fails. The callers
// expect 0700 or 0755, so a missing path cannot pass as a match.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Lists one level of a folder. Hidden is needed to notice dot-named leftovers, and System because
// Qt counts sockets as system entries on Unix. Sorting by name is case-sensitive, so "Qobuz.sock"
// comes before "inner" in the expected lists.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

class SupportFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void locate_data()
    {
        QTest::addColumn<QStringList>("files");     // created under the home, by folder
        QTest::addColumn<QStringList>("folders");   // empty folders created under the home
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<QStringList>("candidates"); // "-" is an absent candidate
        QTest::addColumn<QString>("expected");      // empty: none
        QTest::addRow("two levels down") << QStringList{QStringLiteral("a/Fonts/fonts.json")} << QStringList{}
                                         << QStringLiteral("Fonts/fonts.json")
                                         << QStringList{QStringLiteral("a")} << QStringLiteral("a/Fonts/fonts.json");
        // Both files exist and b is listed first, so the answer must be b/x.css; picking by name
        // would give a/x.css.
        QTest::addRow("first candidate wins")
            << QStringList{QStringLiteral("a/x.css"), QStringLiteral("b/x.css")} << QStringList{}
            << QStringLiteral("x.css") << QStringList{QStringLiteral("b"), QStringLiteral("a")}
            << QStringLiteral("b/x.css");
        // Folder a exists but lacks the file, so a candidate is judged by the joined path and not
        // by its own existence.
        QTest::addRow("falls through to a later one")
            << QStringList{QStringLiteral("b/x.css")} << QStringList{QStringLiteral("a")} << QStringLiteral("x.css")
            << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QStringLiteral("b/x.css");
        // Mixes the two ways a candidate can drop out, no value at all and a folder that does not
        // exist. Neither may end the search before b is reached.
        QTest::addRow("absent candidates skipped")
            << QStringList{QStringLiteral("b/x.css")} << QStringList{} << QStringLiteral("x.css")
            << QStringList{QStringLiteral("-"), QStringLiteral("missing"), QStringLiteral("-"), QStringLiteral("b")}
            << QStringLiteral("b/x.css");
        // x.css is a folder here and is still found: the lookup asks whether the path exists, not
        // whether it is a regular file.
        QTest::addRow("a folder counts") << QStringList{} << QStringList{QStringLiteral("a/x.css")}
                                         << QStringLiteral("x.css") << QStringList{QStringLiteral("a")}
                                         << QStringLiteral("a/x.css");
        QTest::addRow("nowhere") << QStringList{QStringLiteral("a/y.css")} << QStringList{QStringLiteral("b")}
                                 << QStringLiteral("x.css")
                                 << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("-")}
                                 << QString();
        QTest::addRow("no candidates") << QStringList{} << QStringList{} << QStringLiteral("x.css")
                                       << QStringList{} << QString();
    }

    // Builds the files and folders of a row under a fresh home, then turns its relative names into
    // absolute candidates. The result must be the candidate joined with the relative path, not the
    // candidate alone: for the first row, the home followed by a/Fonts/fonts.json.
    void locate()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(QString, relativePath);
        QFETCH(QStringList, candidates);
        QFETCH(QString, expected);
        TempHome home;
        const QString root = home.path() + u'/';
        for (const QString& file : std::as_const(files))
            writeBytes(root + file, "x");
        for (const QString& folder : std::as_const(folders))
            QVERIFY(QDir().mkpath(root + folder));
        QList<std::optional<QString>> list;
        // "-" becomes an empty optional, while "missing" becomes a real path to nothing, so the
        // two cases stay distinct.
        for (const QString& c : std::as_const(candidates))
            list.append(c == u'-' ? std::nullopt : std::optional<QString>(root + c));
        const std::optional<QString> found = SF::locate(relativePath, list);
        // An empty expected string means no result, which is nullopt and not an optional holding
        // an empty path.
        QCOMPARE(found, expected.isEmpty() ? std::nullopt : std::optional<QString>(root + expected));
    }

    void config_data()
    {
        // Paths are written with $S for the support folder and $R for the resource folder.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QJsonObject>("expected");
        const auto s = [](const char* v) { return QString::fromUtf8(v); };
        QTest::addRow("every optional absent: only theme") << QStringList{} << QJsonObject{}
                                                           << QJsonObject{{s("theme"), true}};
        QTest::addRow("theme off") << QStringList{} << QJsonObject{{s("themeEnabled"), false}}
                                   << QJsonObject{{s("theme"), false}};
        QTest::addRow("theme on") << QStringList{} << QJsonObject{{s("themeEnabled"), true}}
                                  << QJsonObject{{s("theme"), true}};
        // A stored value of the wrong type counts as unset, and an unset theme is on. The text
        // "no" and the number 0 therefore both give true, although either could be taken for off.
        QTest::addRow("theme setting not a boolean: text") << QStringList{} << QJsonObject{{s("themeEnabled"), s("no")}}
                                                     << QJsonObject{{s("theme"), true}};
        QTest::addRow("theme setting not a boolean: zero") << QStringList{} << QJsonObject{{s("themeEnabled"), 0}}
                                                     << QJsonObject{{s("theme"), true}};
        QTest::addRow("accent lower case kept") << QStringList{} << QJsonObject{{s("accent"), s("#ff3b30")}}
                                                << QJsonObject{{s("theme"), true}, {s("accent"), s("#ff3b30")}};
        // The accent is passed on without a check of its form; the one condition, shown by the
        // next row, is that it is text.
        QTest::addRow("accent as stored, even if no colour")
            << QStringList{} << QJsonObject{{s("accent"), s("teal")}}
            << QJsonObject{{s("theme"), true}, {s("accent"), s("teal")}};
        QTest::addRow("accent not text reads as absent") << QStringList{} << QJsonObject{{s("accent"), 16711680}}
                                                         << QJsonObject{{s("theme"), true}};
        QTest::addRow("css in the resources only") << QStringList{s("$R/custom.css")} << QJsonObject{}
                                                   << QJsonObject{{s("css"), s("$R/custom.css")}, {s("theme"), true}};
        QTest::addRow("user's css wins")
            << QStringList{s("$R/custom.css"), s("$S/custom.css")} << QJsonObject{}
            << QJsonObject{{s("css"), s("$S/custom.css")}, {s("theme"), true}};
        // The fonts.json lying directly in the support folder is a decoy. The list has to sit
        // inside a Fonts folder, so the resource folder still wins.
        QTest::addRow("fonts in the resources only")
            << QStringList{s("$R/Fonts/fonts.json"), s("$S/fonts.json")} << QJsonObject{}
            << QJsonObject{{s("fonts"), s("$R/Fonts")}, {s("theme"), true}};
        QTest::addRow("user's fonts win")
            << QStringList{s("$R/Fonts/fonts.json"), s("$S/Fonts/fonts.json")} << QJsonObject{}
            << QJsonObject{{s("fonts"), s("$S/Fonts")}, {s("theme"), true}};
        // A font file alone does not make a font folder: without fonts.json in either place the
        // fonts member is left out.
        QTest::addRow("a Fonts folder without a list is no font list")
            << QStringList{s("$S/Fonts/Inter.woff2"), s("$R/Fonts/Inter.woff2")} << QJsonObject{}
            << QJsonObject{{s("theme"), true}};
        QTest::addRow("everything")
            << QStringList{s("$R/custom.css"), s("$R/Fonts/fonts.json")}
            << QJsonObject{{s("themeEnabled"), false}, {s("accent"), s("#0A84FF")}}
            << QJsonObject{{s("css"), s("$R/custom.css")}, {s("fonts"), s("$R/Fonts")},
                           {s("theme"), false}, {s("accent"), s("#0A84FF")}};
    }

    // Lays out the files of a row, writes the config from its settings and checks the result
    // twice: as parsed JSON for its meaning and as raw bytes for its form.
    void config()
    {
        QFETCH(QStringList, files);
        QFETCH(QJsonObject, settings);
        QFETCH(QJsonObject, expected);
        Fixture f;
        // writeConfig does not create the folder and would fail with "No such file or directory".
        QVERIFY(QDir().mkpath(f.support()));
        // Takes the text by value because replace() changes it in place; the caller's string stays
        // as it was.
        const auto expand = [&](QString text) {
            return text.replace(QStringLiteral("$S"), f.support()).replace(QStringLiteral("$R"), f.resources());
        };
        // The content is the same for css and font lists, since what these rows vary is which
        // paths exist.
        for (const QString& file : std::as_const(files))
            writeBytes(expand(file), "{}");
        f.t.settings.values = settings;
        // Strings get their placeholders expanded, and booleans are left alone. An accent such as
        // "teal" holds no placeholder and passes through unchanged.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (it.value().isString())
                it.value() = expand(it.value().toString());
        }

        LogCapture log;
        SF::writeConfig(f.platform());
        QCOMPARE(log.lines, QStringList{});
        const QByteArray written = readBytes(f.inSupport(QStringLiteral("config.json")));
        QCOMPARE(readConfig(f.inSupport(QStringLiteral("config.json"))), expected);
        // Absent options must be missing from the file, not written as null. The parsed comparison
        // covers the same rule, and this one also prints the raw text.
        QVERIFY2(!written.contains("null"), written.constData());
        // '/' stays plain and each member sits on a line of its own.
        QVERIFY2(!written.contains("\\/"), written.constData());
        // With n members the indented object has n + 2 lines, counting the two braces, and so n +
        // 1 line breaks once the end is trimmed. With theme alone that is 3 lines and 2 breaks.
        QCOMPARE(written.trimmed().count('\n'), expected.size() + 1);
        // Ties the file to the two functions behind it: its bytes are exactly the encoded current
        // config, with nothing added on the way to disk.
        QCOMPARE(written, SF::encode(SF::currentConfig(f.platform())));
    }

    // Calls encode directly, with no file or settings involved, so awkward paths can be tried
    // without having to exist. Reading the JSON back shows that the plain form loses nothing.
    void encodingKeepsPathsPlain()
    {
        SF::Config config;
        config.css = QStringLiteral("/home/zoë/Library/Application Support/Tarvel/custom.css");
        // Quotes and backslashes are the characters JSON does have to escape. The backslash stands
        // before F and not before a slash, so it cannot set off the search for an escaped slash
        // below.
        config.fonts = QStringLiteral("/opt/tarvel/share/\"quoted\"\\Fonts");
        config.theme = false;
        const QByteArray json = SF::encode(config);
        QVERIFY2(json.contains("\"/home/zo\xc3\xab/Library/Application Support/Tarvel/custom.css\""), json.constData());
        QVERIFY2(!json.contains("\\/"), json.constData());
        const QJsonObject back = QJsonDocument::fromJson(json).object();
        QCOMPARE(back.value(QStringLiteral("css")).toString(), *config.css);
        QCOMPARE(back.value(QStringLiteral("fonts")).toString(), *config.fonts);
        QCOMPARE(back.value(QStringLiteral("theme")), QJsonValue(false));
        // accent was never set and must not appear. QJsonObject returns its keys sorted, which
        // fixes the order of this list.
        QCOMPARE(back.keys(), (QStringList{QStringLiteral("css"), QStringLiteral("fonts"), QStringLiteral("theme")}));
    }

    // Starts with no support folder, so install has to make the folder as well as its contents.
    // The exact listing at the end also shows that no temporary file stays behind.
    void firstInstallCreatesEverything()
    {
        Fixture f;
        QVERIFY(!QFileInfo::exists(f.support()));
        LogCapture log;
        SF::install(f.platform());
        QCOMPARE(log.lines, QStringList{});
        QVERIFY(QFileInfo(SF::socketsDirectory()).isDir());
        QCOMPARE(modeOf(SF::socketsDirectory()), mode_t(0700));
        QCOMPARE(entries(SF::socketsDirectory()), QStringList{});
        // Compared as bytes: loaderBytes holds a character outside ASCII, so a copy that went
        // through a lossy text conversion would differ.
        QCOMPARE(readBytes(f.inSupport(QStringLiteral("loader.js"))), loaderBytes);
        QCOMPARE(readConfig(f.inSupport(QStringLiteral("config.json"))), (QJsonObject{{QStringLiteral("theme"), true}}));
        QCOMPARE(entries(f.support()), (QStringList{QStringLiteral("config.json"), QStringLiteral("loader.js"),
                                                    QStringLiteral("sockets")}));
    }

    // Shows which files an install owns. loader.js and config.json are overwritten whatever they
    // hold, while the user's custom.css is kept and its path goes into the new config.
    void secondInstallReplacesBoth()
    {
        Fixture f;
        SF::install(f.platform());
        // The user edits the installed copy; the settings and the shipped loader change.
        writeBytes(f.inSupport(QStringLiteral("loader.js")), "edited");
        writeBytes(f.inSupport(QStringLiteral("config.json")), "stale");
        const QByteArray newer = loaderBytes + "// newer\n";
        writeBytes(f.resources() + QStringLiteral("/loader.js"), newer);
        // Placed between the two installs, so the second config has to pick up a file that the
        // first could not have seen.
        writeBytes(f.inSupport(QStringLiteral("custom.css")), "body{}");
        f.t.settings.setBool(QStringLiteral("themeEnabled"), false);

        LogCapture log;
        SF::install(f.platform());
        QCOMPARE(log.lines, QStringList{});
        QCOMPARE(readBytes(f.inSupport(QStringLiteral("loader.js"))), newer);
        QCOMPARE(readConfig(f.inSupport(QStringLiteral("config.json"))),
                 (QJsonObject{{QStringLiteral("css"), f.inSupport(QStringLiteral("custom.css"))},
                              {QStringLiteral("theme"), false}}));
        // Unchanged resources are copied all the same.
        writeBytes(f.inSupport(QStringLiteral("loader.js")), "edited again");
        SF::install(f.platform());
        QCOMPARE(readBytes(f.inSupport(QStringLiteral("loader.js"))), newer);
        QCOMPARE(entries(f.support()), (QStringList{QStringLiteral("config.json"), QStringLiteral("custom.css"),
                                                    QStringLiteral("loader.js"), QStringLiteral("sockets")}));
    }

    // An existing sockets folder must be left alone: neither emptied, nor replaced, nor given new
    // permissions. Removing it would cut off a program already listening there, even if a folder
    // of the same name came back.
    void socketsSurviveAnInstall()
    {
        Fixture f;
        SF::install(f.platform());
        const QString sockets = SF::socketsDirectory();
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(server.listen(sockets + QStringLiteral("/Qobuz.sock")));
        // A plain file and a subfolder stand beside the socket, so a clean-up of any of these
        // kinds of entry would show in the listing.
        writeBytes(sockets + QStringLiteral("/notes.txt"), "keep");
        QVERIFY(QDir().mkpath(sockets + QStringLiteral("/inner")));
        ::chmod(QFile::encodeName(sockets).constData(), 0755); // as an older copy may have left it

        SF::install(f.platform());
        QCOMPARE(entries(sockets), (QStringList{QStringLiteral("Qobuz.sock"), QStringLiteral("inner"),
                                                QStringLiteral("notes.txt")}));
        QCOMPARE(readBytes(sockets + QStringLiteral("/notes.txt")), QByteArray("keep"));
        // 0700 applies when the folder is created; a mode that is already there stays.
        QCOMPARE(modeOf(sockets), mode_t(0755));
        // The name in the listing does not prove that the socket still works. Connecting through
        // the path and having the old server receive the client shows that both ends still meet.
        QLocalSocket client;
        client.connectToServer(sockets + QStringLiteral("/Qobuz.sock"));
        QVERIFY(client.waitForConnected(2000));
        QVERIFY(server.waitForNewConnection(2000));
    }

    // An absent loader has a message of its own, and an empty resource path counts as absent.
    // Other faults share the "Installing support files failed" prefix, followed by the step and
    // the system's reason.
    void failedInstallKeepsOldFiles_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expectedLog");
        QTest::addRow("loader missing from the resources")
            << QStringLiteral("missing") << QStringLiteral("[Tarvel] loader.js not found");
        QTest::addRow("no resource folder") << QStringLiteral("no resources")
                                            << QStringLiteral("[Tarvel] loader.js not found");
        // A folder named loader.js does exist, so the "not found" case is passed and the fault
        // appears when the copy tries to read it.
        QTest::addRow("resource loader unreadable")
            << QStringLiteral("folder")
            << QStringLiteral("[Tarvel] Installing support files failed: Cannot read loader.js: Is a directory");
        QTest::addRow("sockets cannot be created")
            << QStringLiteral("sockets file")
            << QStringLiteral("[Tarvel] Installing support files failed: Cannot create sockets: File exists");
    }

    // Installs cleanly, applies one fault and installs again. The second run must stop at the
    // fault with a single log line and leave both old files as they were, the config included,
    // although a changed setting was waiting to be written.
    void failedInstallKeepsOldFiles()
    {
        QFETCH(QString, fault);
        QFETCH(QString, expectedLog);
        Fixture f;
        SF::install(f.platform());
        const QString loader = f.inSupport(QStringLiteral("loader.js"));
        const QString config = f.inSupport(QStringLiteral("config.json"));
        // A different setting would show in a rewritten config.json.
        f.t.settings.setBool(QStringLiteral("themeEnabled"), false);
        if (fault == u"missing") {
            QVERIFY(QFile::remove(f.resources() + QStringLiteral("/loader.js")));
        } else if (fault == u"no resources") {
            f.t.bundle.resources.clear();
        } else if (fault == u"folder") {
            QVERIFY(QFile::remove(f.resources() + QStringLiteral("/loader.js")));
            QVERIFY(QDir().mkpath(f.resources() + QStringLiteral("/loader.js")));
        } else if (fault == u"sockets file") {
            // The folder has to go before a plain file can take its name. The path then exists but
            // is no folder, which gives "File exists".
            QVERIFY(QDir(SF::socketsDirectory()).removeRecursively());
            writeBytes(SF::socketsDirectory(), "not a folder");
        }
        // Taken after the fault, because the faults change the disk themselves: a sockets folder
        // turned into a file must count as the state before the install.
        const QStringList before = entries(f.support());
        const QByteArray oldConfig = readBytes(config);

        // Capturing starts after the clean install, so the one expected line can come only from
        // the second run.
        LogCapture log;
        SF::install(f.platform());
        QCOMPARE(log.lines, QStringList{expectedLog});
        QCOMPARE(readBytes(loader), loaderBytes);
        QCOMPARE(readBytes(config), oldConfig);
        // theme was set to false before the second run, so true shows that the config was not
        // rewritten.
        QCOMPARE(readConfig(config), (QJsonObject{{QStringLiteral("theme"), true}}));
        QCOMPARE(entries(f.support()), before); // nothing half-written left beside them
    }

    // A folder in the place of the installed loader is no error, unlike one in the resources. It
    // is removed with its contents and the file takes its place, without a log line.
    void folderInTheLoadersPlaceIsReplaced()
    {
        Fixture f;
        SF::install(f.platform());
        const QString loader = f.inSupport(QStringLiteral("loader.js"));
        QVERIFY(QFile::remove(loader));
        // The nested file makes loader.js a folder that is not empty, which a plain rmdir or
        // rename over it would refuse.
        writeBytes(loader + QStringLiteral("/inner/file"), "x");
        // The new value reaches config.json only if the install carries on past the replaced
        // loader.
        f.t.settings.setBool(QStringLiteral("themeEnabled"), false);
        LogCapture log;
        SF::install(f.platform());
        QVERIFY(log.lines.isEmpty());
        QCOMPARE(readBytes(loader), loaderBytes);
        QCOMPARE(readConfig(f.inSupport(QStringLiteral("config.json"))),
                 (QJsonObject{{QStringLiteral("theme"), false}}));
        QCOMPARE(entries(f.support()),
                 (QStringList{QStringLiteral("config.json"), QStringLiteral("loader.js"),
                              QStringLiteral("sockets")}));
    }

    // The two rows refuse opposite ends of the same copy, reading the source and writing the
    // target, and the message names the end that failed.
    void refusedCopyKeepsOldLoader_data()
    {
        QTest::addColumn<bool>("readOnlySupport");
        QTest::addColumn<QString>("expectedLog");
        QTest::addRow("shipped loader unreadable")
            << false << QStringLiteral("[Tarvel] Installing support files failed: Cannot read loader.js: Permission denied");
        QTest::addRow("support folder read-only")
            << true << QStringLiteral("[Tarvel] Installing support files failed: Cannot write loader.js: Permission denied");
    }

    // Like the fault test above, but with real permission errors. In both rows the sockets folder
    // already exists, so the loader is the first step that can be refused, and the config after it
    // must stay untouched.
    void refusedCopyKeepsOldLoader()
    {
        // Root is not held back by permission bits, so the chmod calls below would refuse nothing
        // and the install would succeed.
        if (::geteuid() == 0)
            return rerunCurrentTest();
        QFETCH(bool, readOnlySupport);
        QFETCH(QString, expectedLog);
        Fixture f;
        SF::install(f.platform());
        f.t.settings.setBool(QStringLiteral("themeEnabled"), false);
        const QString shipped = f.resources() + QStringLiteral("/loader.js");
        // The new content differs from the installed copy, so a full or partial copy would be
        // noticed.
        writeBytes(shipped, "newer");
        const QByteArray oldConfig = readBytes(f.inSupport(QStringLiteral("config.json")));
        // Mode 0555 still lets files be read but lets no entry be added, renamed or removed. The
        // refusal expected here fits a loader that is replaced through a new entry rather than
        // overwritten in place, which is what keeps the old copy whole.
        if (readOnlySupport)
            QVERIFY(::chmod(QFile::encodeName(f.support()).constData(), 0555) == 0);
        else
            QVERIFY(::chmod(QFile::encodeName(shipped).constData(), 0) == 0);

        LogCapture log;
        SF::install(f.platform());
        QCOMPARE(log.lines, QStringList{expectedLog});
        QCOMPARE(readBytes(f.inSupport(QStringLiteral("loader.js"))), loaderBytes);
        QCOMPARE(readBytes(f.inSupport(QStringLiteral("config.json"))), oldConfig);
        QCOMPARE(entries(f.support()), (QStringList{QStringLiteral("config.json"), QStringLiteral("loader.js"),
                                                    QStringLiteral("sockets")}));
    }

    // Calls writeConfig by itself, as after a change of settings, so the log line carries its own
    // prefix and not that of an install. The old file must survive complete, with no partial file
    // next to it.
    void refusedConfigWriteKeepsOldFile()
    {
        if (::geteuid() == 0)
            return rerunCurrentTest();
        Fixture f;
        SF::install(f.platform());
        const QByteArray oldConfig = readBytes(f.inSupport(QStringLiteral("config.json")));
        // The new accent would change the file, so equal bytes afterwards mean that no write took
        // place.
        f.t.settings.setString(QStringLiteral("accent"), QStringLiteral("#FF9F0A"));
        QVERIFY(::chmod(QFile::encodeName(f.support()).constData(), 0555) == 0);

        LogCapture log;
        SF::writeConfig(f.platform());
        QCOMPARE(log.lines, QStringList{QStringLiteral(
                                "[Tarvel] Writing config.json failed: Cannot write config.json: Permission denied")});
        QCOMPARE(readBytes(f.inSupport(QStringLiteral("config.json"))), oldConfig);
        QCOMPARE(entries(f.support()), (QStringList{QStringLiteral("config.json"), QStringLiteral("loader.js"),
                                                    QStringLiteral("sockets")}));
    }

    // The fixture leaves the support folder uncreated, and writeConfig must report that instead of
    // making it. Creating the folder is left to install.
    void writeConfigNeverCreatesTheFolder()
    {
        Fixture f;
        LogCapture log;
        SF::writeConfig(f.platform());
        QCOMPARE(log.lines, QStringList{QStringLiteral(
                                "[Tarvel] Writing config.json failed: Cannot write config.json: No such file or directory")});
        QVERIFY(!QFileInfo::exists(f.support()));
        // The parent must be absent too, which rules out a path that was made halfway before the
        // write failed.
        QVERIFY(!QFileInfo::exists(QFileInfo(f.support()).path()));
    }

    // The rule behind these rows is that a stored boolean false turns the theme off; an unset,
    // text or null value leaves it on.
    void themeEnabled_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("expected");
        QTest::addRow("never set") << QJsonObject{} << true;
        QTest::addRow("false") << QJsonObject{{QStringLiteral("themeEnabled"), false}} << false;
        QTest::addRow("true") << QJsonObject{{QStringLiteral("themeEnabled"), true}} << true;
        // The text "false" is not converted to a boolean, so it falls back to the default, which
        // is on.
        QTest::addRow("text \"false\"") << QJsonObject{{QStringLiteral("themeEnabled"), QStringLiteral("false")}} << true;
        QTest::addRow("null") << QJsonObject{{QStringLiteral("themeEnabled"), QJsonValue::Null}} << true;
    }

    // Asks for the setting directly, without going through a config file. It needs no loader or
    // resource folder, so a bare TestPlatform takes the place of the Fixture.
    void themeEnabled()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(bool, expected);
        TestPlatform t;
        t.settings.values = settings;
        QCOMPARE(SF::themeEnabled(t.platform()), expected);
    }
};

TARVEL_TEST_MAIN(SupportFilesTest)
#include "tst_supportfiles.moc"

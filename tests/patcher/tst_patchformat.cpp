/*
 * Pins down the text edits that put the loader tag into a page and take it out again, then the
 * plist check and the search for installs. The page cases are table driven: a data slot supplies
 * page and expected text, and the slot of the matching name makes one call and compares. Insertion
 * and removal are tied together by a round trip, so a change to the tag, the break after it or the
 * place of insertion has to keep both sides in step. The plist and install cases work on real
 * folders inside a temporary home instead of strings.
 */
#include "harness/TestMain.h"
#include "harness/QobuzFixture.h"
#include "harness/TempHome.h"
#include "patcher/PatchFormat.h"
#include "platform/linux/FolderAppLocator.h"

using namespace tarvel;
using namespace tarvel::test;

namespace {
const QString bundleScript = QStringLiteral("<script src=\"/bundle.js\"></script>");
} // namespace

// Qt Test runs the private slots as tests and feeds a slot such as `removeTags` with the rows of
// `removeTags_data`, so the two names must stay paired.
class PatchFormatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loaderTagIsExact()
    {
        // The tag is compared character for character because removal is handed this same string
        // as the text to look for.
        QCOMPARE(loaderTag,
                 QStringLiteral("<script id=\"tarvel-loader\">try{require(require('path').join(require('os')."
                                "homedir(),'Library/Application Support/Tarvel/loader.js'))}catch(e){console."
                                "error('[Tarvel] loader failed',e)}</script>"));
        // The tag stays on one line; the line break that follows it in a page is a separate
        // string, a newline and four spaces.
        QVERIFY(!loaderTag.contains(u'\n'));
        QCOMPARE(tagBreak, QStringLiteral("\n    "));
    }

    void insertLoader_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        // Insertion adds the tag and then the break, directly before the anchor. In the usual page
        // the four spaces already there end up in front of the tag, and the four in the break
        // indent the bundle script.
        const QString tag = loaderTag + tagBreak;
        QTest::addRow("usual page: own line, same indentation")
            << QStringLiteral("<body>\n    ") + bundleScript + QStringLiteral("\n</body>")
            << QStringLiteral("<body>\n    ") + tag + bundleScript + QStringLiteral("\n</body>");
        // The closing body tag sits at index 0 here, yet the insertion point is index 8, where the
        // bundle script starts.
        QTest::addRow("bundle script wins over an earlier </body>")
            << QStringLiteral("</body>x") + bundleScript
            << QStringLiteral("</body>x") + tag + bundleScript;
        QTest::addRow("only </body>: before the first one")
            << QStringLiteral("a</body>b</body>") << QStringLiteral("a") + tag + QStringLiteral("</body>b</body>");
        QTest::addRow("several bundle scripts: before the first")
            << bundleScript + bundleScript << tag + bundleScript + bundleScript;
        QTest::addRow("anchor at the very start") << bundleScript << tag + bundleScript;
        // The break does not adapt to the page: the tag keeps the two tabs, and the script after
        // it gets four spaces.
        QTest::addRow("tabs before the anchor are kept")
            << QStringLiteral("\t\t") + bundleScript << QStringLiteral("\t\t") + tag + bundleScript;
        // The clef lies outside the basic plane and takes two UTF-16 units in a QString, so an
        // offset counted in characters or UTF-8 bytes would put the tag in the wrong place.
        QTest::addRow("non-ASCII text around it")
            << QStringLiteral("é ✓ 𝄞 ") + bundleScript << QStringLiteral("é ✓ 𝄞 ") + tag + bundleScript;
    }

    void insertLoader()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        // The namespace is spelled out because the test slot of the same name hides the free
        // function inside this class.
        const auto patched = tarvel::insertLoader(page);
        QVERIFY(patched.has_value());
        QCOMPARE(*patched, expected);
        // Insert then remove gives back exactly what was there.
        QCOMPARE(tarvel::removeTags(*patched, {loaderTag}), page);
    }

    void insertLoaderWithoutAnchor_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addRow("empty") << QString();
        QTest::addRow("no anchor") << QStringLiteral("<html><script src=\"/other.js\"></script></html>");
        // The search for an anchor is case sensitive, so an upper-case closing tag gives no place
        // to insert.
        QTest::addRow("anchor in other case") << QStringLiteral("</BODY>");
    }

    void insertLoaderWithoutAnchor()
    {
        QFETCH(QString, page);
        // A page without an anchor yields an empty optional, not the unchanged page, so a caller
        // can tell the two apart.
        QVERIFY(!tarvel::insertLoader(page).has_value());
        QCOMPARE(noPlaceReason, QStringLiteral("app.html has changed; no place to add the loader"));
    }

    void removeTags_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("expected");
        const QStringList all = QStringList{loaderTag} + legacyLoaderTags;
        // `first()` needs a non-empty list, so at least one legacy tag has to remain defined for
        // these rows.
        const QString legacy = legacyLoaderTags.first();
        // The spaces before the tag stay and the break after it goes, which leaves the script
        // indented by four spaces as before.
        QTest::addRow("legacy tag with its break goes with it")
            << QStringLiteral("    ") + legacy + tagBreak + bundleScript << legacyLoaderTags
            << QStringLiteral("    ") + bundleScript;
        QTest::addRow("legacy tag without break: only the tag")
            << legacy + QStringLiteral("<p>") << legacyLoaderTags << QStringLiteral("<p>");
        QTest::addRow("loader tag twice: both go")
            << loaderTag + tagBreak + QStringLiteral("a") + loaderTag + QStringLiteral("b") << all
            << QStringLiteral("ab");
        // Just one break goes with the tag: of tag, break, break, one break is left. Matching the
        // bare tag first would leave two.
        QTest::addRow("tag plus break is taken before the bare tag")
            << loaderTag + tagBreak + tagBreak << all << tagBreak;
        // The caller's list decides what goes. With the legacy tags alone, the current tag and its
        // break survive untouched.
        QTest::addRow("patch path leaves the loader tag")
            << loaderTag + tagBreak + legacy << legacyLoaderTags << loaderTag + tagBreak;
        QTest::addRow("nothing to remove") << QStringLiteral("plain") << all << QStringLiteral("plain");
    }

    void removeTags()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, tags);
        QFETCH(QString, expected);
        QCOMPARE(tarvel::removeTags(page, tags), expected);
    }

    // The check looks for the id text and not for the whole tag, so even a comment holding the id
    // counts as patched. The match is case sensitive, and a page with just a legacy tag counts as
    // unpatched.
    void isPatched_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("patched");
        QTest::addRow("loader tag") << loaderTag << true;
        QTest::addRow("id inside a comment") << QStringLiteral("<!-- tarvel-loader -->") << true;
        QTest::addRow("legacy tag only") << legacyLoaderTags.first() << false;
        QTest::addRow("plain page") << samplePage() << false;
        QTest::addRow("id in other case") << QStringLiteral("Tarvel-Loader") << false;
    }

    void isPatched()
    {
        QFETCH(QString, page);
        QFETCH(bool, patched);
        QCOMPARE(tarvel::isPatched(page), patched);
    }

    void needsReinstall_data()
    {
        // `kind` selects how the plist is altered in the test below; 2 falls through to the
        // default branch and keeps the plist that `makeInstall` wrote.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("expected");
        QTest::addRow("key in XML plist") << 0 << true;
        QTest::addRow("key in binary plist") << 1 << true;
        QTest::addRow("no key") << 2 << false;
        QTest::addRow("not a dictionary") << 3 << false;
        QTest::addRow("missing") << 4 << false;
        QTest::addRow("garbage") << 5 << false;
    }

    void needsReinstall()
    {
        QFETCH(int, kind);
        QFETCH(bool, expected);
        TempHome home;
        const QobuzApp app = makeInstall({.folder = home.applications(),
                                          .format = kind == 1 ? PlistFormat::binary : PlistFormat::xml});
        const QString plist = infoPlistPath(app);
        switch (kind) {
        case 0:
        case 1:
            writePlist(plist, {{QStringLiteral("TarvelIcon"), QStringLiteral("x")}},
                       kind == 1 ? PlistFormat::binary : PlistFormat::xml);
            break;
        // The key's name appears here as an array entry, and in case 5 as loose bytes. Searching
        // the file for the text would answer true for both; only a key in a top-level dictionary
        // counts.
        case 3:
            writeBytes(plist, "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>TarvelIcon"
                              "</string></array></plist>");
            break;
        case 4:
            QFile::remove(plist);
            break;
        case 5:
            writeBytes(plist, "TarvelIcon\x01\x02");
            break;
        default:
            break;
        }
        QCOMPARE(tarvel::needsReinstall(app), expected);
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::addRow("plain") << QStringLiteral("/Applications/Qobuz.app") << QStringLiteral("Qobuz");
        QTest::addRow("spaces") << QStringLiteral("/opt/Qobuz Beta.app") << QStringLiteral("Qobuz Beta");
        // Only the final suffix is dropped: cutting at the first dot would turn `Qobuz.v2.app`
        // into `Qobuz`.
        QTest::addRow("dots") << QStringLiteral("/opt/Qobuz.v2.app") << QStringLiteral("Qobuz.v2");
    }

    void displayName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(tarvel::displayName({QStringLiteral("com.qobuz.desktop"), url}), name);
    }

    void locateInstalls()
    {
        TempHome home;
        // The order of the folders is their precedence, which the last comparison in this test
        // depends on.
        FolderAppLocator locator({home.applications(), home.path() + QStringLiteral("/opt")});
        QVERIFY(tarvel::locateInstalls(locator).isEmpty());

        const QobuzApp beta = makeInstall({.folder = home.path() + QStringLiteral("/opt"),
                                           .name = QStringLiteral("Qobuz Beta"),
                                           .bundleID = QStringLiteral("com.qobuz.desktop.beta"),
                                           .format = PlistFormat::binary});
        QCOMPARE(tarvel::locateInstalls(locator), QList<QobuzApp>{beta});

        // The release comes first, and the earlier folder wins for the same identifier.
        makeInstall({.folder = home.path() + QStringLiteral("/opt"), .name = QStringLiteral("Aaa")});
        // Neither this install nor `Aaa` names a bundle identifier, so both get the same default.
        // `Aaa` is made first and sorts first by name, yet it is missing from the result because
        // its folder comes second in the locator.
        const QobuzApp release = makeInstall({.folder = home.applications(), .name = QStringLiteral("Zzz")});
        QCOMPARE(tarvel::locateInstalls(locator), (QList<QobuzApp>{release, beta}));
    }
};

TARVEL_TEST_MAIN(PatchFormatTest)
#include "tst_patchformat.moc"

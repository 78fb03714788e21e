/*
 * Checks the texts that MenuTexts builds for the menu bar, the tooltip and the lines of the menu.
 * Each _data slot fills a table, and Qt Test runs the slot of the same name once per row. Beyond
 * the wording, the rows pin down how a long title is cut, what is left when a text is empty, and
 * what a line break turns into. Nothing carries over from one row to the next.
 */
#include "harness/TestMain.h"
#include "ui/MenuTexts.h"

using namespace tarvel;
using namespace Qt::StringLiterals;

class MenuTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuBarTitle_data()
    {
        // QFETCH finds the columns by name and type, so a change here has to be repeated in
        // menuBarTitle().
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<QString>("expected");
        // One length on each side of the limit: 32 characters fit, while 33 become 31 plus the
        // ellipsis, which makes 32 again.
        const QString t32 = QString(32, u'a');
        const QString t33 = QString(33, u'a');
        QTest::addRow("title and artist") << QStringLiteral("Song") << QStringLiteral("Band") << true
                                          << QStringLiteral(" Song \u2013 Band");
        QTest::addRow("exactly 32 shown whole") << t32 << QString() << true << u' ' + t32;
        QTest::addRow("33 cut to 31 and an ellipsis")
            << t33 << QString() << true << u' ' + QString(31, u'a') + QChar(0x2026);
        // When the title itself has to be cut, the dash and the artist go as well.
        QTest::addRow("long title hides the artist")
            << QString(40, u'b') << QStringLiteral("Band") << true << u' ' + QString(31, u'b') + QChar(0x2026);
        // 32 accented letters written as letter + combining accent: 64 code units, 32 characters.
        const QString combining = QString(QStringLiteral("e\u0301")).repeated(32);
        QTest::addRow("combining marks count once") << combining << QString() << true << u' ' + combining;
        // Each emoji is a surrogate pair, so this title has 66 code units. Cutting inside a pair
        // would leave half a character, so 31 whole pairs are expected.
        const QString emoji = QString(QStringLiteral("\U0001F3B5")).repeated(33);
        QTest::addRow("emoji cut whole")
            << emoji << QString() << true
            << u' ' + QString(QStringLiteral("\U0001F3B5")).repeated(31) + QChar(0x2026);
        // QCOMPARE treats a null and an empty QString as equal, so this row and the next ask for
        // no text, not for a null string.
        QTest::addRow("hidden") << QStringLiteral("Song") << QStringLiteral("Band") << false << QString();
        QTest::addRow("nothing playing") << QString() << QStringLiteral("Band") << true << QString();
    }

    void menuBarTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(bool, shows);
        QFETCH(QString, expected);
        QCOMPARE(MenuTexts::menuBarTitle(title, artist, shows), expected);
    }

    // A control character or line break in a track's texts shows as a space everywhere.
    void trackTextsStayOnOneLine_data()
    {
        QTest::addColumn<QString>("breaker");
        QTest::addColumn<QString>("spaces");
        QTest::addRow("tab") << u"\t"_s << u" "_s;
        QTest::addRow("line feed") << u"\n"_s << u" "_s;
        // Two characters give two spaces: breaks are replaced one for one, not collapsed.
        QTest::addRow("CR LF") << u"\r\n"_s << u"  "_s;
        // The _s literal knows its length, so this is a string of one NUL character and not an
        // empty one.
        QTest::addRow("NUL") << u"\0"_s << u" "_s;
        QTest::addRow("escape") << u"\x1b"_s << u" "_s;
        QTest::addRow("DEL") << u"\x7f"_s << u" "_s;
        QTest::addRow("C1 next line") << u"\u0085"_s << u" "_s;
        QTest::addRow("line separator") << u"\u2028"_s << u" "_s;
        QTest::addRow("paragraph separator") << u"\u2029"_s << u" "_s;
    }

    void trackTextsStayOnOneLine()
    {
        QFETCH(QString, breaker);
        QFETCH(QString, spaces);
        const QString title = u"Song"_s + breaker + u"One"_s;
        const QString artist = u"Band"_s + breaker + u"B"_s;
        const QString album = u"Live"_s + breaker;
        const QString shownTitle = u"Song"_s + spaces + u"One"_s;
        const QString shownArtist = u"Band"_s + spaces + u"B"_s;
        QCOMPARE(MenuTexts::menuBarTitle(title, artist, true),
                 u' ' + shownTitle + u" \u2013 "_s + shownArtist);
        // The first line is the tooltip's title, the rest its text.
        QCOMPARE(MenuTexts::tooltip(title, artist), shownTitle + u'\n' + shownArtist);
        QCOMPARE(MenuTexts::trackLine(title), shownTitle);
        // The album ends in the breaker, so the spaces at the end show that the line is not
        // trimmed.
        QCOMPARE(MenuTexts::detailLine(artist, album), shownArtist + u" \u2014 Live"_s + spaces);
        // Qt reads a single & in a menu text as a shortcut mark, so a literal one has to be
        // doubled.
        QCOMPARE(MenuTexts::menuTitle(u"A &"_s + breaker + u"B"_s), u"A &&"_s + spaces + u"B"_s);
    }

    void otherLines()
    {
        QCOMPARE(MenuTexts::tooltip(QStringLiteral("Song"), QStringLiteral("Band")), QStringLiteral("Song\nBand"));
        QCOMPARE(MenuTexts::tooltip(QStringLiteral("Song"), QString()), QStringLiteral("Song\n"));
        // Without a title the artist is ignored and the app's name stands in.
        QCOMPARE(MenuTexts::tooltip(QString(), QStringLiteral("Band")), QStringLiteral("Qobuz"));
        QCOMPARE(MenuTexts::trackLine(QString()), QStringLiteral("Nothing playing"));
        // The menu's own line has no 32 character limit, unlike the menu bar title.
        QCOMPARE(MenuTexts::trackLine(QString(50, u'x')), QString(50, u'x'));
        QCOMPARE(MenuTexts::detailLine(QStringLiteral("Band"), QStringLiteral("Album")),
                 QStringLiteral("Band \u2014 Album"));
        QCOMPARE(MenuTexts::detailLine(QString(), QStringLiteral("Album")), QStringLiteral("Album"));
        QCOMPARE(MenuTexts::detailLine(QString(), QString()), QString());
        QCOMPARE(MenuTexts::menuTitle(QStringLiteral("Simon & Garfunkel")), QStringLiteral("Simon && Garfunkel"));
    }
};

TARVEL_TEST_MAIN(MenuTextsTest)
#include "tst_menutexts.moc"

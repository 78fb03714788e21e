/*
 * Checks the French and German texts from the .ts files to what the user sees. readTs turns a file
 * into entries; tsProblems then judges completeness and placeholders, typographyProblems spaces,
 * quotes, units and capitals. Both checkers are tried on known faults and then run over the
 * project's files, the second over the desktop entry and the AppStream file as well. The remaining
 * tests choose a language from an environment, install a translator in this process and read the
 * alerts and menu lines that result, or start the program in French and read its help and its tray
 * menu.
 */
#include "harness/DBusMenuReader.h"
#include "harness/Program.h"
#include "harness/QobuzFixture.h"
#include "harness/TempHome.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "harness/TrayHost.h"
#include "onboarding/Onboarding.h"
#include "patcher/Patcher.h"
#include "platform/Translations.h"
#include "platform/files/FileRemoval.h"
#include "ui/PatchSection.h"
#include "uninstall/Uninstaller.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <optional>

using namespace tarvel;
using namespace tarvel::test;

namespace {

const QString sourceDir = QStringLiteral(TARVEL_SOURCE_DIR);
// The loops below run over this list. A further language needs its own .ts file, lines in the
// desktop files and rules in typographyProblems, where whatever is not French is judged as German.
const QStringList languages = {QStringLiteral("fr"), QStringLiteral("de")};

// Gives the numbers of the placeholders, with %n as "n" and the L of a localized number dropped:
// "%L1 of %2" gives 1 and 2. Being a set, it ignores order and repetition, so a translation may
// rearrange its placeholders.
QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%L?(\\d+|n)"));
    QSet<QString> found;
    for (const QRegularExpressionMatch& match : marker.globalMatch(text))
        found.insert(match.captured(1));
    return found;
}

/// One message of a .ts file.
struct TsEntry
{
    QString context;
    QString source;
    QString notes; ///< the disambiguation and the translators' comment
    bool numerus = false;
    bool translated = false; ///< has a translation that is neither unfinished nor obsolete
    QStringList forms;       ///< the translation, or its plural forms
};

// Reads in one pass: start tags fill the current entry and the end of a message stores it. Broken
// XML ends the pass; the entries completed until then are still returned, and the reason goes to
// error if the caller passed one. Empty input counts as broken and gives no entries.
QList<TsEntry> readTs(const QByteArray& ts, QString* error = nullptr)
{
    QList<TsEntry> entries;
    QXmlStreamReader xml(ts);
    QString context;
    TsEntry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"name") {
                // A context names itself once, ahead of its messages, so the name is kept until
                // the next one comes.
                context = xml.readElementText();
            } else if (xml.name() == u"message") {
                // A fresh entry keeps translated false when the message has no translation
                // element, and takes nothing over from the message before it.
                entry = TsEntry{};
                entry.context = context;
                entry.numerus = xml.attributes().value(QStringLiteral("numerus")) == u"yes";
            } else if (xml.name() == u"source") {
                entry.source = xml.readElementText();
            } else if (xml.name() == u"comment" || xml.name() == u"extracomment") {
                entry.notes += xml.readElementText() + u'\n';
            } else if (xml.name() == u"translation") {
                const QStringView type = xml.attributes().value(QStringLiteral("type"));
                // A finished translation has no type attribute, and its empty value differs from
                // the three types named here.
                entry.translated =
                    type != u"unfinished" && type != u"vanished" && type != u"obsolete";
                // With plural forms the text sits in numerusform children, at which
                // readElementText() would raise an error, so the children are left to the next
                // turns of the loop.
                if (!entry.numerus)
                    entry.forms.append(xml.readElementText());
            } else if (xml.name() == u"numerusform") {
                entry.forms.append(xml.readElementText());
            }
        } else if (xml.isEndElement() && xml.name() == u"message") {
            entries.append(entry);
        }
    }
    if (xml.hasError() && error)
        *error = xml.errorString();
    return entries;
}

QString where(const TsEntry& entry)
{
    return entry.context + QStringLiteral(": \"") + entry.source + u'"';
}

/// What is wrong with the .ts text `ts`, one line per message: a missing or unfinished
/// translation, an empty plural form, a placeholder dropped or made up.
QStringList tsProblems(const QByteArray& ts)
{
    QStringList problems;
    QString error;
    // readTs fills error before the loop body first runs, so what it returned up to a fault in the
    // XML is judged first and the fault itself is added after the loop.
    for (const TsEntry& entry : readTs(ts, &error)) {
        if (!entry.translated || entry.forms.isEmpty()) {
            problems.append(where(entry) + QStringLiteral(" is not translated"));
            // An entry without a translation yields this one line, not one for its forms as well.
            // An empty translation element goes on: it gives one form, the empty text, which is
            // reported below.
            continue;
        }
        // French and German both have a singular and a plural form.
        if (entry.numerus && entry.forms.size() < 2)
            problems.append(where(entry) + QStringLiteral(" lacks a plural form"));
        // Each plural form has to hold the placeholders of the source by itself. For "%1 and %2"
        // the form "%1 et" gives the set with 1 against 1 and 2, and is reported.
        for (const QString& form : entry.forms) {
            if (form.isEmpty())
                problems.append(where(entry) + QStringLiteral(" has an empty translation"));
            else if (placeholders(form) != placeholders(entry.source))
                problems.append(where(entry) + QStringLiteral(" has other placeholders in \"") +
                                form + u'"');
        }
    }
    if (!error.isEmpty())
        problems.append(QStringLiteral("not a .ts file: ") + error);
    return problems;
}

// How texts are placed in others, as the translators' notes say: the case a translation
// starts with follows from it (French starts lower case after a colon, German starts a whole
// sentence there with a capital).
const QString wholeSentenceAfterColon = QStringLiteral("A whole sentence after a colon");
// This phrase and the ones beside it are searched for inside an entry's notes, without regard to
// case. The translators' notes in the code have to keep the wording, since a note worded otherwise
// leaves the first letter unchecked.
const QString statusAfterColon = QStringLiteral("A status after a colon, not a sentence");
const QString insideSentence = QStringLiteral("inside a sentence");

// Returns the spaces themselves, not their number, so a plain space in place of a non-breaking one
// counts as a difference. A text of nothing but spaces comes back whole.
QString leadingSpace(const QString& text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isSpace())
        ++n;
    return text.left(n);
}

// Counts back from the last character; the size test comes first, so the index does not fall below
// zero.
QString trailingSpace(const QString& text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(text.size() - 1 - n).isSpace())
        ++n;
    return text.right(n);
}

/// The faults of typography and form in `translation` of `source` into `language` ("fr" or
/// "de"), one line each: what a fluent reader would stumble over.
QStringList typographyProblems(const QString& language, const QString& source,
                               const QString& translation, const QString& notes = {})
{
    QStringList problems;
    const bool french = language == QLatin1String("fr");
    // The narrow and the ordinary non-breaking space are both accepted, so a translation may use
    // either before a mark.
    auto isNarrowSpace = [](QChar c) { return c == QChar(0x00A0) || c == QChar(0x202F); };
    // Some texts are joined to others, so the spaces at the ends belong to them: without its last
    // space "the download failed: " would run into the reason that follows.
    if (leadingSpace(translation) != leadingSpace(source) ||
        trailingSpace(translation) != trailingSpace(source))
        problems.append(QStringLiteral("other spaces at its ends than the English"));
    // Comparing the two answers catches both cases with one line: an ellipsis lost and an ellipsis
    // added.
    if (source.endsWith(QChar(0x2026)) != translation.endsWith(QChar(0x2026)))
        problems.append(
            QStringLiteral("an ellipsis where the English has none, or none where it has one"));
    if (translation.contains(QStringLiteral("...")))
        problems.append(QStringLiteral("three dots for an ellipsis"));
    if (translation.contains(u'\'') || translation.contains(u'"'))
        problems.append(QStringLiteral("a typewriter apostrophe or quote"));
    // Looks for a plain space only, so "%1 octets" is reported while the same text with a
    // non-breaking space passes.
    static const QRegularExpression unitAfterNumber(
        QStringLiteral("%L?\\d+ (octets?|[KMG]io|[KMG]iB|Bytes?)\\b"));
    if (unitAfterNumber.match(translation).hasMatch())
        problems.append(QStringLiteral("a plain space between a number and its unit"));

    // After a colon: the first letter of what follows.
    static const QRegularExpression afterColon(QStringLiteral("^\\s*(\\p{L})"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // initial stays null when the text opens with something other than a letter, such as a
    // placeholder or a quote mark; startsWith then has nothing to judge and reports nothing.
    const QRegularExpressionMatch first = afterColon.match(translation);
    const QChar initial = first.hasMatch() ? first.captured(1).at(0) : QChar();
    // upper is the case wanted, while the message names the case found, so the two words look
    // swapped: a capital wanted and not met gives "starts with a small letter".
    auto startsWith = [&](bool upper, const QString& why) {
        if (!initial.isNull() && initial.isUpper() != upper)
            problems.append(
                QStringLiteral("starts with a %1 letter as %2")
                    .arg(upper ? QStringLiteral("small") : QStringLiteral("capital"), why));
    };
    if (notes.contains(wholeSentenceAfterColon, Qt::CaseInsensitive))
        startsWith(!french, QStringLiteral("a whole sentence after a colon"));
    else if (notes.contains(statusAfterColon, Qt::CaseInsensitive) ||
             notes.contains(insideSentence, Qt::CaseInsensitive))
        startsWith(false, QStringLiteral("a status or a part of a sentence"));

    if (french) {
        // Looks at the character before each mark; a mark at the very start has none and is
        // reported too. "%1 : modifié" gives one line; with a non-breaking space in place of the
        // first space it gives none.
        for (qsizetype i = 0; i < translation.size(); ++i) {
            const QChar c = translation.at(i);
            if (QStringLiteral(":;!?").contains(c) &&
                (i == 0 || !isNarrowSpace(translation.at(i - 1))))
                problems.append(QStringLiteral("no non-breaking space before \"%1\"").arg(c));
            if (c == u'\u00AB' &&
                (i + 1 == translation.size() || !isNarrowSpace(translation.at(i + 1))))
                problems.append(QStringLiteral("no non-breaking space after \"\u00AB\""));
            if (c == u'\u00BB' && (i == 0 || !isNarrowSpace(translation.at(i - 1))))
                problems.append(QStringLiteral("no non-breaking space before \"\u00BB\""));
        }
        // Compares the counts alone; their order is not looked at. The spacing inside the quotes
        // was checked in the loop.
        if (translation.count(u'\u00AB') != translation.count(u'\u00BB'))
            problems.append(QStringLiteral("unpaired \u00AB \u00BB"));
        static const QRegularExpression otherQuotes(QStringLiteral("[\u201C\u201D\u201E]"));
        if (otherQuotes.match(translation).hasMatch())
            problems.append(QStringLiteral("a quote mark other than \u00AB \u00BB"));
        // A status after "Qobuz :" goes on in lower case, as French does after a colon.
        static const QRegularExpression capitalAfterColon(
            QStringLiteral("[\\x{00A0}\\x{202F}]: (?!Qobuz|Tarvel)\\p{Lu}"),
            QRegularExpression::UseUnicodePropertiesOption);
        // The pattern wants a non-breaking space, a colon, a plain space and then a capital.
        // "Qobuz : Nécessite" spelled that way is reported, while the names Qobuz and Tarvel may
        // follow the colon with their capital.
        if (capitalAfterColon.match(translation).hasMatch())
            problems.append(QStringLiteral("a capital after a colon"));
    } else {
        static const QRegularExpression spaceBeforeMark(QStringLiteral("\\s[:;!?]"));
        if (spaceBeforeMark.match(translation).hasMatch())
            problems.append(QStringLiteral("a space before a colon or a mark"));
        // open goes up at „ and down at “. A closing mark with nothing open stops the loop at -1,
        // because going on could bring the count back to 0: “Erneut versuchen„ starts with the
        // closing mark and would end up looking paired.
        int open = 0;
        for (const QChar c : translation) {
            if (c == u'\u201E')
                ++open;
            else if (c == u'\u201C' && --open < 0)
                break;
        }
        if (open != 0)
            problems.append(QStringLiteral("unpaired \u201E \u201C"));
        // “ is absent here although the French list has it, because it is the closing quote in
        // German.
        static const QRegularExpression otherQuotes(QStringLiteral("[\u00AB\u00BB\u201D]"));
        if (otherQuotes.match(translation).hasMatch())
            problems.append(QStringLiteral("a quote mark other than \u201E \u201C"));
        static const QRegularExpression bytes(QStringLiteral("\\bBytes\\b"));
        if (bytes.match(translation).hasMatch())
            problems.append(QStringLiteral("\"Bytes\" where the unit is \"Byte\""));
    }
    return problems;
}

// Builds the smallest .ts text with one message. translation is put in as XML, so a row can give
// the element its attributes or leave it out. Both values go into one arg() call, which replaces
// in a single pass: with two calls the second would replace a placeholder that came in with the
// source.
QByteArray tsMessage(const QString& source, const QString& translation)
{
    return QStringLiteral("<TS version=\"2.1\" language=\"fr_FR\"><context><name>Menu</name>"
                          "<message><source>%1</source>%2</message></context></TS>")
        .arg(source, translation)
        .toUtf8();
}

// A file that cannot be opened gives empty bytes, which tsProblems reports as a broken file and
// the other callers catch with checks of their own.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The check below is only as good as its reading of a .ts file.
    void faultsInATranslationAreFound_data()
    {
        QTest::addColumn<QByteArray>("ts");
        QTest::addColumn<QString>("problem"); // empty: none
        // Typography is not the concern of tsProblems, so the plain space before the colon draws
        // no complaint here.
        QTest::addRow("translated")
            << tsMessage(QStringLiteral("%1: patched"),
                         QStringLiteral("<translation>%1 : modifié</translation>"))
            << QString();
        // Without a translation element at all; the row "empty" has the element but no text and
        // takes another path through the check.
        QTest::addRow("missing") << tsMessage(QStringLiteral("Quit"), QString())
                                 << QStringLiteral("is not translated");
        QTest::addRow("unfinished")
            << tsMessage(QStringLiteral("Quit"),
                         QStringLiteral("<translation type=\"unfinished\">Quitter</translation>"))
            << QStringLiteral("is not translated");
        QTest::addRow("empty") << tsMessage(QStringLiteral("Quit"),
                                            QStringLiteral("<translation></translation>"))
                               << QStringLiteral("empty translation");
        QTest::addRow("placeholder dropped")
            << tsMessage(QStringLiteral("%1 and %2"),
                         QStringLiteral("<translation>%1 et</translation>"))
            << QStringLiteral("other placeholders");
        QTest::addRow("placeholder made up")
            << tsMessage(QStringLiteral("Quit"),
                         QStringLiteral("<translation>Quitter %1</translation>"))
            << QStringLiteral("other placeholders");
        // Written out because tsMessage makes no plural messages. The first form is right and the
        // second empty, so just one problem comes out.
        QTest::addRow("plural form empty")
            << QByteArray("<TS version=\"2.1\"><context><name>M</name><message numerus=\"yes\">"
                          "<source>%1 needs</source><translation><numerusform>%1 doit</numerusform>"
                          "<numerusform></numerusform></translation></message></context></TS>")
            << QStringLiteral("empty translation");
    }

    void faultsInATranslationAreFound()
    {
        QFETCH(QByteArray, ts);
        QFETCH(QString, problem);
        const QStringList problems = tsProblems(ts);
        // A row has to trigger exactly one problem, which also shows that the other rules keep
        // quiet about it.
        if (problem.isEmpty())
            QCOMPARE(problems, QStringList{});
        else
            QVERIFY2(problems.size() == 1 && problems.first().contains(problem),
                     qPrintable(problems.join(u'\n')));
    }

    // The typography check below, shown each fault it is there to find.
    void typographyFaultsAreFound_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("problem"); // empty: none
        auto row = [](const char* name, const char* language, const char* source,
                      const char* translation, const QString& notes, const char* problem) {
            // The name is passed as an argument since addRow() takes a printf format. The texts
            // are UTF-8 literals, so fromUtf8() is needed for the accents and the special spaces.
            QTest::addRow("%s", name)
                << QString::fromLatin1(language) << QString::fromUtf8(source)
                << QString::fromUtf8(translation) << notes << QString::fromUtf8(problem);
        };
        row("fr, right", "fr", "%1: patched", "%1\u00a0: modifié", {}, "");
        row("fr, narrow space", "fr", "You’re up to date!", "Vous êtes à jour\u202f!", {}, "");
        row("fr, plain space before a colon", "fr", "%1: patched", "%1 : modifié", {},
            "no non-breaking space before \":\"");
        row("fr, none before a question mark", "fr", "Uninstall Tarvel?", "Désinstaller Tarvel?",
            {}, "no non-breaking space before \"?\"");
        row("fr, capital after a colon", "fr", "%1: %2", "Qobuz\u00a0: Nécessite", {},
            "a capital after a colon");
        row("fr, a name after a colon", "fr", "%1: %2", "%1\u00a0: Qobuz", {}, "");
        // The closing quote has its non-breaking space, so the opening one is the single fault.
        row("fr, quotes without spaces", "fr", "click Try Again.", "cliquez sur «Réessayer\u00a0».",
            {}, "no non-breaking space after \"«\"");
        row("fr, German quotes", "fr", "click Try Again.", "cliquez sur „Réessayer“.", {},
            "a quote mark other than « »");
        row("fr, typewriter apostrophe", "fr", "Can’t", "Impossible d'écrire", {},
            "a typewriter apostrophe or quote");
        row("fr, unit after a plain space", "fr", "larger than %1 bytes", "plus de %1 octets", {},
            "a plain space between a number and its unit");
        row("fr, capital sentence after a colon", "fr",
            "the download failed: ", "Le téléchargement a échoué\u00a0: ", wholeSentenceAfterColon,
            "starts with a capital letter");
        row("de, right", "de", "click Try Again.", "klicken Sie auf „Erneut versuchen“.", {}, "");
        row("de, quotes the wrong way", "de", "click Try Again.",
            "klicken Sie auf “Erneut versuchen„.", {}, "unpaired „ “");
        // Ends with open at 1. The typewriter quotes of the source do not matter, as that rule
        // looks at the translation alone.
        row("de, quote left open", "de", "given '%1'", "erhielt „%1", {}, "unpaired „ “");
        // « and » leave the German count at 0, so the pairing rule stays quiet and the rule on
        // other quotes reports the text once, however many marks it finds.
        row("de, French quotes", "de", "given '%1'", "erhielt «%1»", {},
            "a quote mark other than „ “");
        row("de, space before a colon", "de", "%1: %2", "%1 : %2", {},
            "a space before a colon or a mark");
        // The non-breaking space satisfies the rule on units, which leaves the plural as the
        // fault.
        row("de, Bytes", "de", "larger than %1 bytes", "größer als %1\u00a0Bytes", {},
            "\"Bytes\" where the unit is \"Byte\"");
        row("de, small sentence after a colon", "de",
            "the download failed: ", "der Download ist fehlgeschlagen: ", wholeSentenceAfterColon,
            "starts with a small letter");
        row("de, capital status", "de", "Needs write access to its files", "Benötigt Schreibrechte",
            statusAfterColon, "starts with a capital letter");
        row("de, capital inside a sentence", "de", "remove it with the package manager",
            "Entfernen Sie es", QStringLiteral("inside a sentence"),
            "starts with a capital letter");
        row("space lost at the end", "de",
            "the download failed: ", "Der Download ist fehlgeschlagen:", wholeSentenceAfterColon,
            "other spaces at its ends");
        row("ellipsis lost", "de", "Check for Updates…", "Nach Aktualisierungen suchen", {},
            "an ellipsis where the English has none");
        // Ends with a real ellipsis after the three dots, so the rule that compares the endings is
        // satisfied.
        row("three dots", "fr", "Check for Updates…", "Rechercher des mises à jour...…", {},
            "three dots for an ellipsis");
    }

    void typographyFaultsAreFound()
    {
        QFETCH(QString, language);
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QFETCH(QString, notes);
        QFETCH(QString, problem);
        const QStringList problems = typographyProblems(language, source, translation, notes);
        if (problem.isEmpty())
            QCOMPARE(problems, QStringList{});
        else
            QVERIFY2(problems.size() == 1 && problems.first().startsWith(problem),
                     qPrintable(problems.join(u'\n')));
    }

    // Every entry of both files, each plural form too, by the rules above.
    void everyTranslationIsSetRight()
    {
        for (const QString& language : languages) {
            const QString path =
                sourceDir + QStringLiteral("/translations/tarvel_%1.ts").arg(language);
            const QList<TsEntry> entries = readTs(readAll(path));
            // Guards against passing for want of input: an unreadable or shortened file has few
            // entries or none, and so no faults.
            QVERIFY(entries.size() > 100);
            QStringList problems;
            for (const TsEntry& entry : entries) {
                // The forms of unfinished entries are judged too, as translated is not asked here;
                // whether a text is translated at all is for everyTextIsTranslated.
                for (const QString& form : entry.forms) {
                    for (const QString& problem :
                         typographyProblems(language, entry.source, form, entry.notes))
                        problems.append(where(entry) + QStringLiteral(": ") + problem +
                                        QStringLiteral(" in \"") + form + u'"');
                }
            }
            QVERIFY2(problems.isEmpty(), qPrintable(language + u'\n' + problems.join(u'\n')));
        }
    }

    // The .ts files, brought up to date with the code as lupdate does, have every text of the
    // program translated: a new text in the code shows here as unfinished.
    void everyTextIsTranslated()
    {
        QTemporaryDir dir;
        // Texts no longer in the code are dropped; kept, they would be marked as vanished and
        // tsProblems would count them as untranslated.
        QStringList arguments = {QStringLiteral("-silent"), QStringLiteral("-locations"),
                                 QStringLiteral("none"), QStringLiteral("-no-obsolete")};
        arguments += QStringLiteral(TARVEL_TRANSLATED_SOURCES).split(u',');
        // What follows -ts is a file to update, so the sources come before it and the copies last.
        arguments += QStringLiteral("-ts");
        for (const QString& language : languages) {
            const QString copy = dir.filePath(QStringLiteral("tarvel_%1.ts").arg(language));
            QVERIFY(QFile::copy(
                sourceDir + QStringLiteral("/translations/tarvel_%1.ts").arg(language), copy));
            // copy() carries the permissions over, and lupdate has to write to the copy even if
            // the source tree is read-only.
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
            arguments += copy;
        }
        QProcess lupdate;
        lupdate.setWorkingDirectory(sourceDir);
        lupdate.start(QStringLiteral(TARVEL_LUPDATE), arguments);
        QVERIFY(lupdate.waitForFinished(60000));
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAllStandardError().constData());
        for (const QString& language : languages) {
            const QStringList problems =
                tsProblems(readAll(dir.filePath(QStringLiteral("tarvel_%1.ts").arg(language))));
            QVERIFY2(problems.isEmpty(), qPrintable(language + u'\n' + problems.join(u'\n')));
        }
    }

    // The desktop entry and the AppStream file speak both languages too.
    void desktopFilesAreTranslated()
    {
        const QString entry = QString::fromUtf8(
            readAll(sourceDir + QStringLiteral("/desktop/app.tarvel.Tarvel.desktop.in")));
        for (const QString& key : {QStringLiteral("GenericName"), QStringLiteral("Comment"),
                                   QStringLiteral("Keywords")}) {
            // The line break before the key and the "=" right after it pick out the untranslated
            // line: Comment[fr]= does not match.
            QVERIFY(entry.contains(u'\n' + key + u'='));
            for (const QString& language : languages) {
                const QRegularExpression line(
                    QStringLiteral("\n%1\\[%2\\]=(.+)\n").arg(key, language));
                QVERIFY2(line.match(entry).hasMatch(), qPrintable(key + u'[' + language + u']'));
            }
        }
        QVERIFY(
            QRegularExpression(QStringLiteral("\nKeywords\\[fr\\]=.*;\n")).match(entry).hasMatch());
        // Set as the program's own texts are (the keywords are a list, ";" ends each).
        QStringList problems;
        // Brings both texts onto one line first, so that the line breaks and indents of the XML do
        // not count as spaces. Copies are made because replace() changes its string in place.
        auto check = [&](const QString& what, const QString& language, const QString& english,
                         const QString& text) {
            // On one line, the non-breaking spaces kept.
            static const QRegularExpression breaks(QStringLiteral("[ \\t\\n]+"));
            for (const QString& problem : typographyProblems(
                     language, QString(english).replace(breaks, QStringLiteral(" ")).trimmed(),
                     QString(text).replace(breaks, QStringLiteral(" ")).trimmed()))
                problems.append(what + u'[' + language + QStringLiteral("]: ") + problem);
        };
        for (const QString& key : {QStringLiteral("GenericName"), QStringLiteral("Comment")}) {
            // Reads the value of key with a suffix, empty for English and "[fr]" for French.
            // Without escape() the brackets would be a character class and match a single letter.
            auto value = [&](const QString& suffix) {
                return QRegularExpression(QStringLiteral("\n%1%2=(.+)\n")
                                              .arg(key, QRegularExpression::escape(suffix)))
                    .match(entry)
                    .captured(1);
            };
            for (const QString& language : languages)
                check(key, language, value({}), value(u'[' + language + u']'));
        }

        const QByteArray metainfo =
            readAll(sourceDir + QStringLiteral("/desktop/app.tarvel.Tarvel.metainfo.xml.in"));
        QXmlStreamReader xml(metainfo);
        QMap<QString, int> counts;          // "summary", "summary:fr", "p:de"...
        QMap<QString, QStringList> english; // "summary", "p"
        while (!xml.atEnd()) {
            // Other elements are passed over. For these two, readElementText() moves on to the end
            // tag, so the loop goes on behind the element. Markup inside a paragraph would raise
            // an error, which the check of hasError() after the loop reports.
            if (xml.readNext() != QXmlStreamReader::StartElement ||
                (xml.name() != u"summary" && xml.name() != u"p"))
                continue;
            const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
            const QString name = xml.name().toString();
            const QString text = xml.readElementText();
            if (text.trimmed().isEmpty())
                continue;
            const QString key = lang.isEmpty() ? name : name + u':' + lang;
            // Each translation follows its English text.
            if (lang.isEmpty())
                english[name].append(text);
            else
                check(key, lang, english[name].value(counts.value(key)), text);
            // Raised after the check, so it serves as the index of the English text: the first
            // "p:fr" finds 0 and is compared with the first English paragraph, the second finds 1.
            // This depends on the translations standing in the order of the English paragraphs.
            ++counts[key];
        }
        QVERIFY(!xml.hasError());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // Without a paragraph the counts below would agree at 0.
        QVERIFY(counts.value(QStringLiteral("p")) > 0);
        for (const QString& language : languages) {
            for (const QString& name : {QStringLiteral("summary"), QStringLiteral("p")})
                QCOMPARE(counts.value(name + u':' + language), counts.value(name));
        }
    }

    void languageComesFromTheEnvironment_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("language");
        auto row = [](const char* name, std::initializer_list<const char*> environment,
                      const char* language) {
            QStringList entries;
            for (const char* entry : environment)
                entries.append(QString::fromLatin1(entry));
            QTest::addRow("%s", name) << entries << QString::fromLatin1(language);
        };
        row("LANG", {"LANG=fr_FR.UTF-8"}, "fr");
        row("country without a file of its own", {"LANG=de_AT.UTF-8"}, "de");
        row("modifier", {"LANG=fr_BE.UTF-8@euro"}, "fr");
        row("LC_ALL before LANG", {"LC_ALL=de_DE.UTF-8", "LANG=fr_FR.UTF-8"}, "de");
        row("LC_MESSAGES before LANG", {"LC_MESSAGES=fr_CH.UTF-8", "LANG=de_DE.UTF-8"}, "fr");
        row("LANGUAGE before the locale", {"LANGUAGE=de", "LANG=fr_FR.UTF-8"}, "de");
        // The first language of the list with a translation, where the locale has none.
        row("first available of LANGUAGE", {"LANGUAGE=es:it:fr_CA:de", "LANG=es_ES.UTF-8"}, "fr");
        // English is the language of the source texts and has no file, yet it ends the search when
        // it comes first; the French file is not taken.
        row("English first in LANGUAGE", {"LANGUAGE=en_GB:fr", "LANG=fr_FR.UTF-8"}, "en");
        row("LANGUAGE under the C locale", {"LANGUAGE=fr", "LANG=C"}, "en");
        // LC_ALL wins over LANG here, so the locale is C and LANGUAGE is ignored as in the row
        // above.
        row("LANGUAGE under C.UTF-8", {"LANGUAGE=de", "LC_ALL=C.UTF-8", "LANG=de_DE.UTF-8"}, "en");
        row("no translation", {"LANG=pt_BR.UTF-8"}, "en");
        row("nothing set", {}, "en");
    }

    void languageComesFromTheEnvironment()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, language);
        QTemporaryDir folder;
        // Empty files are enough, as the choice goes by which files are there. With these two in
        // the folder, Spanish and Italian count as not translated.
        for (const QString& name : languages)
            QVERIFY(QFile(folder.filePath(QStringLiteral("tarvel_%1.qm").arg(name)))
                        .open(QIODevice::WriteOnly));
        // Starts out empty, so the variables of the process running the test have no say.
        QProcessEnvironment env;
        for (const QString& entry : std::as_const(environment))
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        QCOMPARE(chooseLanguage(wantedLanguages(env), folder.path()), language);
    }

    // The restart alert names one install or several, and its verb agrees; the names join
    // with the language's own "and".
    void pluralsFollowTheNumberOfInstalls_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("both");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("buttons");
        const QStringList french = {QStringLiteral("Redémarrer maintenant"),
                                    QStringLiteral("Plus tard")};
        const QStringList german = {QStringLiteral("Jetzt neu starten"), QStringLiteral("Später")};
        QTest::addRow("fr, one") << QStringLiteral("fr") << false
                                 << QStringLiteral("Qobuz doit redémarrer pour charger Tarvel.")
                                 << french;
        QTest::addRow("fr, two")
            << QStringLiteral("fr") << true
            << QStringLiteral("Qobuz et Qobuz Beta doivent redémarrer pour charger Tarvel.")
            << french;
        QTest::addRow("de, one") << QStringLiteral("de") << false
                                 << QStringLiteral(
                                        "Qobuz muss neu gestartet werden, um Tarvel zu laden.")
                                 << german;
        QTest::addRow("de, two")
            << QStringLiteral("de") << true
            << QStringLiteral(
                   "Qobuz und Qobuz Beta müssen neu gestartet werden, um Tarvel zu laden.")
            << german;
    }

    void pluralsFollowTheNumberOfInstalls()
    {
        QFETCH(QString, language);
        QFETCH(bool, both);
        QFETCH(QString, text);
        QFETCH(QStringList, buttons);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("tarvel_") + language,
                                QStringLiteral(TARVEL_TRANSLATIONS_DIR)));
        QCoreApplication::installTranslator(&translator);
        // Runs after a failed check too, so the next test does not get its texts in this language.
        const auto removed = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });

        TestPlatform t;
        t.settings.setBool(Onboarding::didShowWelcomeKey, true);
        QStringList ids = {makeInstall({.folder = t.home.applications()}).bundleID};
        if (both)
            ids.append(makeInstall({.folder = t.home.applications(),
                                    .name = QStringLiteral("Qobuz Beta"),
                                    .bundleID = QStringLiteral("com.qobuz.desktop.beta")})
                           .bundleID);
        // Entered before the patcher is built, so the alert finds one or two running apps that
        // need a restart.
        for (const QString& id : std::as_const(ids))
            t.running.running[id] = {RunningApp{4242, id}};
        Patcher patcher(t.platform());
        Onboarding onboarding(patcher, t.platform(), [](const QobuzApp&) {});
        onboarding.showResultAlert(false);
        QCOMPARE(t.alerts.shown.size(), 1);
        QCOMPARE(t.alerts.shown.first().messageText,
                 language == QLatin1String("fr") ? QStringLiteral("Tarvel est configuré")
                                                 : QStringLiteral("Tarvel ist eingerichtet"));
        QCOMPARE(t.alerts.shown.first().informativeText, text);
        QCOMPARE(t.alerts.shown.first().buttons, buttons);
    }

    // The permission reason is compared by its English constant, so the entry and the button
    // that lead to the fix are there in every language; only what is shown is translated.
    void permissionReasonIsComparedUntranslated_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("section");
        QTest::addColumn<QStringList>("buttons");
        QTest::addRow("fr")
            << QStringLiteral("fr")
            << QStringList{QStringLiteral(
                               "Qobuz\u00a0: nécessite les droits d’écriture sur ses fichiers"),
                           QStringLiteral("Ouvrir le dossier de Qobuz…"),
                           QStringLiteral("Modifier Qobuz")}
            << QStringList{QStringLiteral("Ouvrir le dossier de Qobuz"), QStringLiteral("OK")};
        QTest::addRow("de")
            << QStringLiteral("de")
            << QStringList{QStringLiteral("Qobuz: benötigt Schreibrechte für die eigenen Dateien"),
                           QStringLiteral("Qobuz-Ordner öffnen…"), QStringLiteral("Qobuz anpassen")}
            << QStringList{QStringLiteral("Qobuz-Ordner öffnen"), QStringLiteral("OK")};
    }

    void permissionReasonIsComparedUntranslated()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, section);
        QFETCH(QStringList, buttons);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("tarvel_") + language,
                                QStringLiteral(TARVEL_TRANSLATIONS_DIR)));
        QCoreApplication::installTranslator(&translator);
        const auto removed = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });

        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        // The status carries the English constant itself, and the French or German wording comes
        // in when the lines are made.
        const std::map<QString, Patcher::Status> statuses = {
            {app.bundleID, Patcher::Status::failed(permissionReason)}};
        QStringList titles;
        QList<PatchSectionLine::Action> actions;
        for (const PatchSectionLine& line :
             patchSectionLines({app}, statuses, {}, [](const QString&) { return false; })) {
            titles.append(line.title);
            actions.append(line.action);
        }
        QCOMPARE(titles, section);
        // The second line opens the folder, and that it is offered shows that the reason was
        // recognised in spite of the translated text.
        QCOMPARE(actions.value(1), PatchSectionLine::Action::openAppManagementSettings);

        Uninstaller::showUnpatchFailures({{app, permissionReason}}, t.platform());
        QCOMPARE(t.alerts.shown.size(), 1);
        QCOMPARE(t.alerts.shown.first().buttons, buttons);
        // Drops the word before the first plain space, which is the name with its colon. In French
        // the space between Qobuz and the colon is non-breaking and does not split, so "nécessite
        // les droits…" is left there too.
        QVERIFY(t.alerts.shown.first().informativeText.contains(section.first().section(u' ', 1)));
    }

    // A file's failure shows in the user's language, the C library's message with it, while
    // the log keeps the English line. The user's locale is compiled for the test alone
    // (LOCPATH), whatever locales the system has: C.UTF-8 with LANGUAGE would not do, as
    // the C library takes no LANGUAGE under it since glibc 2.41.
    void fileFailureIsShownTranslatedAndLoggedInEnglish_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("section");
        QTest::addColumn<QStringList>("reasons");
        // after the path, with the C library's message
        QTest::addColumn<QString>("missing");
        // The C library's own messages, whose wording its releases change, stand as ERANGE
        // and ENOENT here, for what strerror gives under the test's locale.
        const QString frIcon =
            QStringLiteral("Impossible d’enregistrer l’icône sur Qobuz.app\u00a0: ERANGE");
        const QString frPage = QStringLiteral("app.html n’est pas un texte UTF-8 valide");
        // The third column has the lines of the menu, where the app's name comes first; the fourth
        // has the bare reasons, as the alert is to contain them.
        QTest::addRow("fr") << QStringLiteral("fr") << QStringLiteral("fr_FR")
                            << QStringList{QStringLiteral("Qobuz\u00a0: ") + frIcon,
                                           QStringLiteral("Qobuz Beta\u00a0: ") + frPage}
                            << QStringList{frIcon, frPage}
                            << QStringLiteral("\u00a0: ENOENT");
        const QString deIcon =
            QStringLiteral("Das Symbol kann nicht an Qobuz.app vermerkt werden: ERANGE");
        const QString dePage = QStringLiteral("app.html ist kein gültiger UTF-8-Text");
        QTest::addRow("de") << QStringLiteral("de") << QStringLiteral("de_DE")
                            << QStringList{QStringLiteral("Qobuz: ") + deIcon,
                                           QStringLiteral("Qobuz Beta: ") + dePage}
                            << QStringList{deIcon, dePage}
                            << QStringLiteral(": ENOENT");
    }

    void fileFailureIsShownTranslatedAndLoggedInEnglish()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        QFETCH(QStringList, section);
        QFETCH(QStringList, reasons);
        QFETCH(QString, missing);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("tarvel_") + language,
                                QStringLiteral(TARVEL_TRANSLATIONS_DIR)));
        QCoreApplication::installTranslator(&translator);
        QTemporaryDir locales;
        // The folder is named like the locale, because setlocale() looks for a folder of that name
        // under LOCPATH.
        const QString compiled = locales.filePath(locale + QStringLiteral(".UTF-8"));
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::MergedChannels);
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), locale, QStringLiteral("-f"), QStringLiteral("UTF-8"),
                         compiled});
        QVERIFY(localedef.waitForFinished(60000));
        // localedef's warnings about the sources set its status too: the result decides.
        QVERIFY2(QFileInfo::exists(compiled + QStringLiteral("/LC_MESSAGES")),
                 localedef.readAll().constData());
        const QList<const char*> names{"LC_ALL", "LANGUAGE", "LOCPATH"};
        QList<std::optional<QByteArray>> old;
        // Keeps an unset variable apart from one set to the empty text, since the two are restored
        // in different ways.
        for (const char* name : names)
            old.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        // The variables come first, as setlocale() with an empty name reads them. LC_ALL outranks
        // the other locale variables, and LANGUAGE is removed because it would be asked before the
        // locale for the messages.
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        qputenv("LC_ALL", (locale + QStringLiteral(".UTF-8")).toLatin1());
        qunsetenv("LANGUAGE");
        QVERIFY(std::setlocale(LC_ALL, ""));
        // The variables are put back before the last setlocale(), which reads them.
        const auto restored = qScopeGuard([&] {
            QCoreApplication::removeTranslator(&translator);
            for (qsizetype i = 0; i < names.size(); ++i)
                old.at(i) ? qputenv(names.at(i), *old.at(i)) : qunsetenv(names.at(i));
            std::setlocale(LC_ALL, "");
        });
        // strerror() may reuse its buffer, so each message is copied into a QString before the
        // next call.
        const QString range = QString::fromLocal8Bit(std::strerror(ERANGE));
        const QString noEntry = QString::fromLocal8Bit(std::strerror(ENOENT));
        // The C library speaks the language, or the test would show nothing.
        QVERIFY2(range != QStringLiteral("Numerical result out of range"), qPrintable(range));
        const auto cMessages = [&](QString text) {
            return text.replace(QStringLiteral("ERANGE"), range).replace(QStringLiteral("ENOENT"), noEntry);
        };
        for (QString& line : section)
            line = cMessages(line);
        for (QString& reason : reasons)
            reason = cMessages(reason);
        missing = cMessages(missing);

        TestPlatform t;
        // Attribute names are limited to 255 bytes: recording the icon fails with ERANGE.
        t.bundle.identifier = QString(300, u'x');
        const QobuzApp release = makeInstall({.folder = t.home.applications()});
        const QobuzApp beta = makeInstall({.folder = t.home.applications(),
                                           .name = QStringLiteral("Qobuz Beta"),
                                           .bundleID = QStringLiteral("com.qobuz.desktop.beta")});
        // The byte 0xFF does not occur in UTF-8, so this page cannot be read as text. The two
        // installs thus fail for different reasons: the first has a message of the C library in
        // it, the second does not. The page is spoiled before the patcher exists, since its
        // statuses are read right after it is built.
        writeBytes(pagePath(beta), QByteArrayLiteral("<html>\xff</html>"));
        // Set up before the patcher, so that lines written while it is built are caught too.
        LogCapture log;
        Patcher patcher(t.platform());

        QStringList titles;
        for (const PatchSectionLine& line : patchSectionLines(patcher.apps, patcher.statuses, {},
                                                              [](const QString&) { return false; }))
            titles.append(line.title);
        // The first two lines are the status lines of the installs; the entries that follow them
        // are not looked at.
        QCOMPARE(titles.mid(0, 2), section);

        Onboarding onboarding(patcher, t.platform(), [](const QobuzApp&) {});
        onboarding.showResultAlert(false);
        QCOMPARE(t.alerts.shown.size(), 1);
        for (const QString& reason : std::as_const(reasons))
            QVERIFY2(t.alerts.shown.first().informativeText.contains(reason),
                     qPrintable(t.alerts.shown.first().informativeText));

        // One line matches although two installs fail, as the icon's failure is the one worded
        // with "Cannot". It ends with the C library's English text, though strerror() speaks the
        // user's language in this process by now.
        QCOMPARE(
            log.lines.filter(QStringLiteral("Cannot")),
            QStringList{QStringLiteral(
                "[Tarvel] Cannot record the icon on Qobuz.app: Numerical result out of range")});
        QCOMPARE(
            patcher.failures().first().reason,
            QStringLiteral("Cannot record the icon on Qobuz.app: Numerical result out of range"));

        const QString gone = t.home.path() + QStringLiteral("/gone");
        const std::optional<FileError> trash = moveToTrash(gone);
        QVERIFY(trash);
        // description is the English form for the log, displayed() the translated one for the
        // alert.
        QCOMPARE(trash->description, gone + QStringLiteral(": No such file or directory"));
        Uninstaller::showTrashFailure(trash->displayed(), t.platform());
        // missing starts with the separator, so the path joins on directly; in French that is a
        // non-breaking space and a colon.
        QVERIFY2(t.alerts.shown.last().informativeText.contains(gone + missing),
                 qPrintable(t.alerts.shown.last().informativeText));
    }

    // The built program, in French, with its texts from the build tree's translations and
    // Qt's own: the help, and the menu a tray host reads over the bus.
    void programSpeaksFrench()
    {
        if (!qEnvironmentVariableIsSet("TARVEL_TEST_PRIVATE_BUS"))
            QSKIP("Needs a private session bus: run through ctest (dbus-run-session)");
        // The settings are laid over the inherited environment, which can overwrite a variable but
        // not remove one. An empty value has the effect of an unset one for these, so LANG
        // decides.
        QProcessEnvironment french;
        french.insert(QStringLiteral("LANGUAGE"), QString());
        french.insert(QStringLiteral("LC_ALL"), QString());
        french.insert(QStringLiteral("LC_MESSAGES"), QString());
        french.insert(QStringLiteral("LANG"), QStringLiteral("fr_FR.UTF-8"));

        QProcess help;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(french);
        help.setProcessEnvironment(env);
        help.start(programPath(), {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(10000));
        const QString text = QString::fromUtf8(help.readAllStandardOutput());
        // This line comes from Qt's own translation, so either kind of space before the colon is
        // accepted.
        QVERIFY2(text.startsWith(QStringLiteral("Utilisation\u00a0: tarvel [options]\n")) ||
                     text.startsWith(QStringLiteral("Utilisation : tarvel [options]\n")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Afficher cette aide.")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Afficher les informations de version.")),
                 qPrintable(text));

        // A named connection of its own lets the tray host act as a separate client on the bus,
        // apart from the default connection of this process.
        QDBusConnection host =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host"));
        // The tray has to be there before the program starts, so that the program finds one to
        // register with.
        FakeStatusNotifierWatcher tray(host);
        QVERIFY(tray.registered());
        TempHome home;
        makeInstall({.folder = home.applications()});
        Program program;
        program.start(french);
        QVERIFY2(program.waitForLog(QStringLiteral("[Tarvel] Patched Qobuz")),
                 qPrintable(program.errorOutput()));
        // The icon registers in its own time after the start, and the reader below needs the first
        // registration to find the menu.
        QTRY_VERIFY_WITH_TIMEOUT(!tray.registrations.isEmpty(), 10000);
        const DBusMenuReader reader(host, tray.registrations.first());
        // Nothing plays and no Qobuz window is open: the install is patched, not yet active.
        const QStringList expected = {
            QStringLiteral("Aucune lecture en cours"),
            QStringLiteral("-"),
            QStringLiteral("Piste précédente"),
            QStringLiteral("Lecture"),
            QStringLiteral("Piste suivante"),
            QStringLiteral("-"),
            QStringLiteral("[x] Afficher les informations de la piste"),
            QStringLiteral("[ ] Ouvrir le lecteur plein écran à la lecture"),
            QStringLiteral("[x] Utiliser le thème personnalisé"),
            QStringLiteral("Couleur d’accentuation"),
            QStringLiteral("  [x] Couleur du thème"),
            QStringLiteral("  [ ] Rouge"),
            QStringLiteral("  [ ] Orange"),
            QStringLiteral("  [ ] Jaune"),
            QStringLiteral("  [ ] Vert"),
            QStringLiteral("  [ ] Bleu"),
            QStringLiteral("  [ ] Violet"),
            QStringLiteral("  [ ] Gris"),
            QStringLiteral("  [ ] Personnalisée…"),
            QStringLiteral("-"),
            QStringLiteral("Afficher Qobuz"),
            QStringLiteral("Recharger Qobuz"),
            QStringLiteral("-"),
            QStringLiteral("(off) Qobuz\u00a0: modifié"),
            QStringLiteral("Retirer la modification de Qobuz"),
            QStringLiteral("-"),
            QStringLiteral("[x] Lancer à l’ouverture de session"), // on at the first start
            QStringLiteral("(off) Rechercher des mises à jour…"),
            QStringLiteral("Désinstaller Tarvel…"),
            QStringLiteral("-"),
            QStringLiteral("Quitter Tarvel"),
        };
        // The patch section follows the first check of the install, just after start-up.
        QTRY_COMPARE_WITH_TIMEOUT(DBusMenuReader::shown(reader.layout().second), expected, 10000);
        QCOMPARE(program.terminate(), 0);
    }
};

TARVEL_GUI_TEST_MAIN(TranslationsTest)
#include "tst_translations.moc"

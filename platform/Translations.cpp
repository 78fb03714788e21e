/*
 * Turns the locale variables into a list of languages, picks one that has a translation file and
 * installs translators for it. installTranslations runs that chain; the functions before it keep
 * no state and work only from the environment, list or folder passed in.
 */
#include "Translations.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace tarvel {

namespace {

bool isPlainLocale(const QString& locale)
{
    return locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX") ||
           locale.startsWith(QLatin1String("C."));
}

void appendLanguage(QStringList& list, QString entry)
{
    // Encoding and modifier are cut before the test, so "de_AT.UTF-8" adds "de_AT" and then "de".
    // A bare "de" gives the same name twice, and the contains() check keeps one.
    entry = entry.section(u'@', 0, 0).section(u'.', 0, 0).trimmed();
    if (isPlainLocale(entry))
        return;
    const QString language = entry.section(u'_', 0, 0);
    for (const QString& name : {entry, language}) {
        if (!name.isEmpty() && !list.contains(name))
            list.append(name);
    }
}

} // namespace

QStringList wantedLanguages(const QProcessEnvironment& environment)
{
    QString locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment.value(QString::fromLatin1(variable));
        // An empty variable counts as unset, so an empty LC_ALL still lets LANG decide.
        if (!locale.isEmpty())
            break;
    }
    QStringList list;
    // Tested before LANGUAGE is read: LANG=C.UTF-8 is cut to "C" and returns an empty list, which
    // chooseLanguage answers with "en".
    if (isPlainLocale(locale.section(u'.', 0, 0)))
        return list;
    for (const QString& entry : environment.value(QStringLiteral("LANGUAGE")).split(u':'))
        appendLanguage(list, entry);
    appendLanguage(list, locale);
    return list;
}

QString chooseLanguage(const QStringList& wanted, const QString& folder)
{
    for (const QString& language : wanted) {
        // English ends the search: for "en_GB", "en", "fr" the French file is not used even if it
        // exists.
        if (language == QLatin1String("en") || language.startsWith(QLatin1String("en_")))
            break;
        if (QFileInfo::exists(folder + QStringLiteral("/tarvel_") + language +
                              QStringLiteral(".qm")))
            return language;
    }
    return QStringLiteral("en");
}

QString installTranslations(QCoreApplication& app, const QString& folder,
                            const QProcessEnvironment& environment)
{
    const QString language = chooseLanguage(wantedLanguages(environment), folder);
    // English plurals ("needs"/"need") come from a file of their own too.
    auto* own = new QTranslator(&app);
    if (own->load(QStringLiteral("tarvel_") + language, folder))
        QCoreApplication::installTranslator(own);
    // Qt's own source texts are already English, so only another language needs its file.
    if (language != QLatin1String("en")) {
        auto* qt = new QTranslator(&app);
        if (qt->load(QStringLiteral("qtbase_") + language,
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt);
    }
    return language;
}

QString translationsFolder(const QString& executablePath)
{
    // /usr/bin/tarvel gives /usr/share/tarvel/translations.
    QDir prefix = QFileInfo(executablePath).absoluteDir();
    prefix.cdUp();
    return prefix.absoluteFilePath(QStringLiteral("share/tarvel/translations"));
}

} // namespace tarvel

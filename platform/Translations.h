#pragma once

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tarvel {

/// The languages the environment asks for, most wanted first, as gettext reads them:
/// LANGUAGE's list (ignored when the locale is C or POSIX), then the locale of LC_ALL,
/// LC_MESSAGES or LANG. Each "fr_CH.UTF-8@euro" gives "fr_CH" and then "fr".
QStringList wantedLanguages(const QProcessEnvironment& environment);

/// The first wanted language that has a file in `folder` named `tarvel_<language>.qm`,
/// or "en" where English comes first or nothing matches.
QString chooseLanguage(const QStringList& wanted, const QString& folder);

/// Loads Tarvel's texts and Qt's own (its buttons and the command line parser's) for the
/// environment's language into `app`; returns the language chosen. The translators are
/// children of `app`.
QString installTranslations(QCoreApplication& app, const QString& folder,
                            const QProcessEnvironment& environment);

/// Tarvel's translations beside its other resources, for the program at `executablePath`.
QString translationsFolder(const QString& executablePath);

/// `source` in the user's language, for texts held in constants made before the
/// translations were loaded. The constants are marked with QT_TRANSLATE_NOOP in `context`.
inline QString translated(const char* context, const QString& source, int n = -1)
{
    return QCoreApplication::translate(context, source.toUtf8().constData(), nullptr, n);
}

} // namespace tarvel

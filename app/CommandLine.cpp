/*
 * Turns a command line and an environment into either a finished answer, with exit code and text,
 * or nothing, which lets start-up go on. The checks run in a fixed order and the first that
 * applies decides: a parse error, help, version, stray arguments, a missing display, an unusable
 * home folder. Help and version therefore work without a display or HOME. Nothing is printed here;
 * main() writes out the answer and returns its exit code.
 */
#include "CommandLine.h"

#include "BuildInfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace tarvel {

bool hasDisplay(const QProcessEnvironment& environment)
{
    const bool x11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    const QString chosen = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // An empty value counts the same as an unset one, and then either kind of display will do.
    if (chosen.isEmpty())
        return x11 || wayland;
    // "wayland;xcb" tries each in turn; "vnc:size=800x600" carries arguments after the name.
    for (const QString& entry : chosen.split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        // With "wayland;xcb" and only DISPLAY set, the first entry finds no Wayland display, the
        // loop goes on, and this one returns true.
        if (name == QStringLiteral("xcb")) {
            if (x11)
                return true;
        } else if (name.startsWith(QStringLiteral("wayland"))) {
            // The prefix match also covers names such as "wayland-egl".
            if (wayland)
                return true;
        } else if (!name.isEmpty()) {
            // Other names count as needing no display; whether Qt has such a platform is not
            // checked.
            return true;
        }
    }
    // Reached when each named platform lacks its own display, even if the other kind exists: "xcb"
    // with only WAYLAND_DISPLAY set ends here.
    return false;
}

std::optional<QString> homeFolderProblem(const QProcessEnvironment& environment)
{
    const QString home = environment.value(QStringLiteral("HOME"));
    if (home.isEmpty())
        return QCoreApplication::translate("CommandLine", "needs a home folder, but HOME is not set");
    // The support folder and the loader tag are found from HOME by every process that reads
    // them, each from its own working folder.
    if (!home.startsWith(u'/'))
        return QCoreApplication::translate("CommandLine",
                                           "needs an absolute home folder, but HOME is '%1'")
            .arg(home);
    const QByteArray path = QFile::encodeName(home);
    char resolved[PATH_MAX];
    // errno is copied right after the failing call, before another call can change it. ENOTDIR is
    // set by hand, because stat() succeeds on a plain file and so leaves no error to report.
    int error = 0;
    struct stat info
    {
    };
    if (::realpath(path.constData(), resolved) == nullptr)
        error = errno;
    else if (::stat(resolved, &info) != 0)
        error = errno;
    else if (!S_ISDIR(info.st_mode))
        error = ENOTDIR;
    if (error == 0)
        return std::nullopt;
    // Both values go into one arg() call, so a "%2" inside the path itself is not taken for a
    // place to fill.
    return QCoreApplication::translate("CommandLine", "cannot use the home folder '%1': %2")
        .arg(home, QString::fromLocal8Bit(std::strerror(error)));
}

std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments,
                                                   const QProcessEnvironment& environment)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Tarvel shows what the Qobuz app plays in the panel, controls "
                       "it, and restyles it.\nIt runs in the background of a desktop "
                       "session and takes no arguments."));
    // Not addHelpOption(): its --help-all offers Qt's own options, which are not taken here.
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("CommandLine", "Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QString name = QStringLiteral("tarvel");
    // parse() returns false for an unknown option, where process() would print the error and end
    // the program itself.
    if (!parser.parse(arguments))
        return CommandLineAnswer{
            1,
            {},
            name + QStringLiteral(": ") + parser.errorText() + u'\n' +
                QCoreApplication::translate("CommandLine", "Try 'tarvel --help'.") + u'\n'};
    if (parser.isSet(help)) {
        // helpText() names the program by the path it was started with, or by nothing where
        // there is no QCoreApplication yet; the usage line is in the user's language.
        QString text = parser.helpText();
        const QString started =
            QCoreApplication::instance() ? QCoreApplication::arguments().value(0) : QString();
        const qsizetype usage = text.indexOf(QStringLiteral("Usage: "));
        if (!started.isEmpty() && text.left(text.indexOf(u'\n')).contains(started)) {
            // "/usr/bin/tarvel [options]" becomes "tarvel [options]"; only the first occurrence is
            // replaced.
            text.replace(text.indexOf(started), started.size(), name);
        } else if (usage >= 0) {
            // 7 is the length of "Usage: ". With that text at 0, everything from 7 up to "
            // [options]" gives way to the name, which is a plain insertion if nothing stands
            // between.
            const qsizetype from = usage + 7;
            text.replace(from, text.indexOf(QStringLiteral(" [options]"), from) - from, name);
        }
        return CommandLineAnswer{0, text, {}};
    }
    if (parser.isSet(version))
        return CommandLineAnswer{0, QStringLiteral("Tarvel ") + BuildInfo::version + u'\n', {}};
    // The parser leaves out the program's name, so whatever is listed here was passed by the
    // caller.
    if (!parser.positionalArguments().isEmpty())
        return CommandLineAnswer{
            1,
            {},
            name + QStringLiteral(": ") +
                QCoreApplication::translate("CommandLine", "takes no arguments, but was given '%1'")
                    .arg(parser.positionalArguments().join(u' ')) +
                u'\n' + QCoreApplication::translate("CommandLine", "Try 'tarvel --help'.") + u'\n'};
    if (!hasDisplay(environment))
        return CommandLineAnswer{
            1,
            {},
            name + QStringLiteral(": ") +
                QCoreApplication::translate("CommandLine",
                                            "needs a graphical session, but found no display "
                                            "(DISPLAY or WAYLAND_DISPLAY)") +
                u'\n'};
    if (const std::optional<QString> problem = homeFolderProblem(environment))
        return CommandLineAnswer{1, {}, name + QStringLiteral(": ") + *problem + u'\n'};
    return std::nullopt;
}

} // namespace tarvel

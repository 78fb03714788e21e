#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarvel {

/// What the command line asks before Tarvel starts: `--help` and `--version` are answered
/// and the process ends, as it does when there is no display to show a tray on or no home
/// folder to keep its files in.
struct CommandLineAnswer
{
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
    bool operator==(const CommandLineAnswer&) const = default;
};

/// The answer for `arguments` (the program's name first) in `environment`, or nothing when
/// Tarvel should start. Touches neither a display nor a bus.
std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments,
                                                   const QProcessEnvironment& environment);

/// Why the home folder in `environment` cannot be used, or nothing: HOME must name an
/// existing folder by an absolute path (links to it are fine).
std::optional<QString> homeFolderProblem(const QProcessEnvironment& environment);

/// Whether Qt can find a display in `environment`: an X11 or Wayland one, or a platform
/// chosen through QT_QPA_PLATFORM that needs none (offscreen, VNC, a framebuffer).
bool hasDisplay(const QProcessEnvironment& environment);

} // namespace tarvel

#pragma once

#include <QString>

namespace tarvel {

/// Where log lines go. Lines arrive complete, with their "[Tarvel] " or "[Tarvel/NAME] "
/// prefix, and as one line: no control characters. A line is data, never a format.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const QString& line) = 0;
};

/// Writes one line to the current sink (the system log and standard error by default), with
/// its control characters escaped by `escapedControls`.
void logLine(const QString& line);

/// `text` with every control character (C0, DEL and C1) written out as an escape: "\n",
/// "\r", "\t", "\0", and "\u001B" for the others. A peer's text can then neither start
/// a line of its own in the log nor cut the rest of its line off.
QString escapedControls(const QString& text);

/// Shorthand for `logLine("[Tarvel] " + text)`.
void log(const QString& text);

/// Replaces the sink; null restores the default. Returns the previous sink (null when it
/// was the default).
LogSink* setLogSink(LogSink* sink);

} // namespace tarvel

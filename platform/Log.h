#pragma once

#include <QString>

namespace tarvel {

/// Where log lines go. Lines arrive complete, with their "[Tarvel] " or "[Tarvel/NAME] "
/// prefix; a line is data, never a format.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const QString& line) = 0;
};

/// Writes one line to the current sink (the system log and standard error by default).
void logLine(const QString& line);

/// Shorthand for `logLine("[Tarvel] " + text)`.
void log(const QString& text);

/// Replaces the sink; null restores the default. Returns the previous sink (null when it
/// was the default).
LogSink* setLogSink(LogSink* sink);

} // namespace tarvel

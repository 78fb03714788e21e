/*
 * Turns each message into one escaped line and hands it to the current sink, looked up again for
 * every line, so a switch takes effect at the next one.
 */
#include "Log.h"

#include <algorithm>

namespace tarvel {

LogSink& systemLogSink(); // the platform's, in linux/SystemLog.cpp

namespace {
// Null means the platform's sink. The pointer is not owned: whoever set a sink keeps it alive
// until it is replaced.
LogSink* g_sink = nullptr;
}

QString escapedControls(const QString& text)
{
    const auto isControl = [](QChar c) { return c.category() == QChar::Other_Control; };
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!isControl(c)) {
            escaped += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\n':
            escaped += QLatin1StringView("\\n");
            break;
        case u'\r':
            escaped += QLatin1StringView("\\r");
            break;
        case u'\t':
            escaped += QLatin1StringView("\\t");
            break;
        case u'\0':
            escaped += QLatin1StringView("\\0");
            break;
        default:
            escaped += QString::asprintf("\\u%04X", unsigned(c.unicode()));
        }
    }
    return escaped;
}

void logLine(const QString& line)
{
    (g_sink ? *g_sink : systemLogSink()).write(escapedControls(line));
}

void log(const QString& text)
{
    logLine(QStringLiteral("[Tarvel] ") + text);
}

LogSink* setLogSink(LogSink* sink)
{
    LogSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

} // namespace tarvel

#include "Log.h"

namespace tarvel {

LogSink& systemLogSink(); // the platform's, in linux/SystemLog.cpp

namespace {
LogSink* g_sink = nullptr;
}

void logLine(const QString& line)
{
    (g_sink ? *g_sink : systemLogSink()).write(line);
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
